#pragma once
// The instrument's EEPROM tables and the level words computed from them.
//
// Read once per start-up or instrument reset: the four VCO band tables of
// the synthesizers (SetupStartTables, into SynthesizerState, synth.h), and
// the levelling, power-sensor and factory-correction tables
// (LoadLevelTables). LevelToDacWord turns a requested output level at a
// frequency into the DAC word and attenuation byte of a point record.
//
// A table that framed is still held against what the EEPROM can hold: a
// VCO band table runs one way with its sub-band (every switched band moves
// the VCO the same way; the band search relies on it), and in each
// levelling record the levels fall and the DAC words rise with the entries
// (the level search and its interpolation rely on both). A table that
// breaks this was corrupted on the way and is refused as a short read is.
//
// EEPROM reads are "P", count, address high, low, answered by count bytes.
// Each table is read under the link's counted-reply guard (exchange.h). A
// read that comes back short, or whose stream did not frame (bytes left
// over, a recovery meanwhile), stops the load: the table it belongs to, and
// every table after it, keep what they held (zeros and empty strings until
// the first good load), and the failure is reported through the return value
// and the OnEepromShortRead hook. Nothing is decoded from a shifted stream.
//
// Progress goes to a hook, which the main window points at its start-up
// progress window (EEPROMdata's ProgressBar1).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/state.h"

inline constexpr int32_t kLevelPoints = 129;               // levelling calibration frequencies
inline constexpr int32_t kLevelRecordChars = 180;          // 36 entries of 5 characters
inline constexpr int32_t kSensorCalChars = 7000;           // 1750 entries of 4 bytes
inline constexpr int32_t kFactoryCorrectionEntries = 101;  // 2 GHz + 40 MHz k, k = 0..100

// The first EEPROM read that came back short or out of step, if any.
struct EepromReadReport {
  bool complete = true;
  // False when the count came but the stream did not frame: bytes were left
  // over or a recovery ran (received then equals requested).
  bool framed = true;
  // False when the table framed but holds values no instrument's EEPROM
  // does (a byte corrupted on the way): `address` is the entry's.
  bool plausible = true;
  std::string table;  // "VCO band tables", "levelling table", "sensor table", "factory correction"
  int32_t address = 0;    // EEPROM address of the short read
  int32_t requested = 0;  // bytes asked for
  int32_t received = 0;   // bytes that came
};

struct InstrumentTablesState {
  // 129 records of 180 characters, record i at 180 (i - 1); characters are
  // byte values 0..255.
  std::string LevelingTable;
  std::string SensorCalTable;  // 7000 characters, read by its users as they need
  // Tables 1..6 at [0..5], entry k (0..100) at [k].
  std::array<std::array<float, kFactoryCorrectionEntries>, 6> FactoryCorrectionTables{};
  // A load has been attempted. Set also after a failed one: LevelToDacWord
  // would otherwise retry the whole load for every point it is asked for.
  bool LevelTablesLoaded = false;
  EepromReadReport LastEepromRead;

  // Progress of LoadLevelTables, 0..100.
  std::function<void(double percent)> OnLoadProgress;
  std::function<void(const EepromReadReport&)> OnEepromShortRead;
};

inline InstrumentTablesState& InstrumentTables() {
  return platform::ModuleState<InstrumentTablesState>();
}

// Lets window events run once, then reads the four VCO band tables, 128
// entries each, one 3-byte read per entry. Always 1. A short read leaves the
// tables as they were and is reported.
int16_t SetupStartTables();

// Reads the levelling, sensor and factory-correction tables (the factory
// records are 16 bytes instead of 24 in demo mode, where the emulator serves
// them). Returns the report also stored in LastEepromRead.
EepromReadReport LoadLevelTables();

// Level word: DAC word (0..1000) in bits 0..15, attenuation byte from bit 16.
// Senders of a 16-bit level word send its low half (the DAC word).
int32_t LevelToDacWord(double f, float level);
// One record of the levelling table; characters missing from a short record
// count as 0.
int32_t LevelRecordToWord(std::string_view record, float level);

// Calibration frequency of levelling point i (Hz).
double LevelPointFrequency(int16_t i);
// The levelling point at or below f (1 at 300 kHz, 129 from 6 GHz).
int32_t LevelPointIndex(double f);

std::string GetSensorFactorTable();
// Index 0..1749 into the sensor table; frequencies below the table's first
// entry give 0.
int16_t SensorCalFactorIndex(double f);
double SensorGainConstant();
