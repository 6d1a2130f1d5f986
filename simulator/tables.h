#pragma once
// The instrument's side of the tables the host exchanges with it:
//
// - EEPROM images of the tables the host reads at start-up (identity record,
//   the four VCO band tables, the levelling table, the factory corrections),
//   built from a description in physical units, so that a test knows what
//   the host must read back;
// - the point tables the host downloads ("W", "B", "YA", "Y9"), decoded from
//   the instrument's command log back to frequencies and levels, with every
//   record's length, tags and band words checked.
//
//   sim.instrument().SetEeprom(simulator::MakeEepromImage(simulator::BelievableEepromContent()));
//   ... the host reads its tables and downloads a plan ...
//   auto d = simulator::DecodeDownload(simulator::LoggedCommands(sim.instrument()));
//   d.points[k].rf.outHz, d.points[k].levelDbm, d.problems
//
// Written from the instrument's record formats, independently of the host's
// code, so that the host's words are checked rather than echoed.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/simulator.h"

namespace simulator {

// ------------------------------------------------------------ EEPROM tables

// VCO tables in this order: RF direct, RF divided, LO direct, LO divided.
inline constexpr uint16_t kVcoTableBase[4] = {63999, 64383, 64767, 65151};
// Hz per 256 units of a stored entry. The LO divided table is stored for
// 66708864 Hz, which is also what the host decodes it with.
inline constexpr double kVcoTableScale[4] = {41943040, 67108864, 41943040, 66708864};
inline constexpr uint16_t kLevellingBase = 8152;  // 129 records of 36 entries of 5 bytes
inline constexpr uint16_t kFactoryBase = 31372;   // 101 records of six Singles

struct LevelEntry {
  int levelCentiDbm = 0;  // stored to 0.01 dB, sign and 15-bit magnitude
  int dacWord = 0;        // 0..1000
  int attenuation = 0;    // attenuation byte, dB
};

struct EepromContent {
  std::string identity = kModel;  // record 1: what the start-up's "P", 11, 0, 0 reads
  // VCO sub-band frequencies (Hz), entry 1 (highest) first.
  std::array<std::array<double, 128>, 4> vcoHz{};
  // Record i (levelling frequency i, 1..129) at [i - 1], highest level first.
  std::array<std::array<LevelEntry, 36>, 129> levelling{};
  // Per record (2 GHz + 40 MHz k) the six Singles as stored: forward switch
  // term re, im, normalisation re, im, reverse switch term re, im.
  std::array<std::array<float, 6>, 101> factory{};
};

// Levelling calibration frequency of record i (1..129), Hz.
double LevellingFrequency(int i);

// A healthy instrument: VCO sub-bands from 3.1 GHz down to about 1.43 GHz,
// spaced more closely at the top as a varactor-tuned VCO's are, each table a
// few MHz from the others; a levelling table that this simulator's source
// model reproduces (1 dB per 15 DAC counts from +10 dBm or the source's
// maximum down); unity normalisation and no switch-term corrections.
EepromContent BelievableEepromContent();

// DefaultEepromImage() with the content written over it and the checksum
// byte renewed.
std::vector<uint8_t> MakeEepromImage(const EepromContent& content);

// One stored VCO entry: (12800 +/- magnitude) x scale / 256 Hz, sign in
// bit 3 of the first byte, magnitude in 19 bits, nearest to fvHz.
std::array<uint8_t, 3> EncodeVcoEntry(double fvHz, double scale);

// ------------------------------------------------------- downloaded tables

struct DecodedSynth {
  uint32_t words[7] = {};    // as received, words 1..7 or 8..14
  bool tagsOk = false;       // low bytes of words 1..6: 16, 24, 72, 40, 40, 40
  int band = 0;              // 1..11 from word 15 (RF bits 12..15, LO bits 4..7)
  bool bandWordsOk = false;  // R, mode word and divider word are the band's
  int r = 0;
  int n = 0;
  double fraction = 0;  // of the division ratio, as received
  int gainK = 0;        // gain word fields
  int gainM = 0;
  int subBand = 0;  // VCO sub-band position 0..127 of word 6 / 13
  double vcoHz = 0;
  double outHz = 0;  // what the synthesizer makes of it
};

struct DecodedPoint {
  uint32_t address = 0;
  int lengthByte = 0;
  size_t commandBytes = 0;
  bool lengthOk = false;  // length byte 60, 65 bytes in all
  DecodedSynth rf;
  DecodedSynth lo;
  uint16_t word15 = 0;
  uint16_t word16 = 0;
  int marks = 0;     // word 15 bits 8..11: 1 band, 2 gain, 4 R, 8 N changed
  int attCode = 0;   // word 15 bits 0..3
  int dacField = 0;  // word 16 bits 4..15; 1001 = RF off
  bool rfOn = false;
  bool below2M7 = false;       // word 16 bit 0
  bool lowFreq = false;        // bit 1: read back in block form
  bool enteredBand2 = false;   // bit 2
  bool loByteChanged = false;  // bit 3
  double levelDbm = 0;         // this simulator's source output for dacField and attCode
};

struct DecodedSegment {
  uint32_t start = 0;
  int points = 0;
  int modeA = 0;
  int modeB = 0;
};

struct DecodedDownload {
  std::vector<DecodedSegment> segments;  // of the last "W"
  std::vector<DecodedPoint> points;      // every "B", in order
  int modeByte = -1;                     // last "YA"
  int flagByte = -1;                     // last "Y9"
  std::vector<std::string> problems;     // what was malformed, in order
};

DecodedPoint DecodePointCommand(std::string_view command);
DecodedDownload DecodeDownload(const std::vector<std::string>& commands);
// The complete commands of the instrument's log, in the order received.
std::vector<std::string> LoggedCommands(const Instrument& instrument);

}  // namespace simulator
