#pragma once
// The external instruments of the mixer measurements: the two fixed lists
// the operator picks the LO source and the power meter from, and the
// selection state the last Apply of SelectInstrument leaves, which the mixer
// windows read before they drive an instrument.
#include <array>
#include <cstdint>
#include <string>

struct LoSourceRow {
  const char* text;  // the list's text
  const char* kind;  // LOSourceKind: "DLL", "USB_COM" or "GPIB"
  const char* id;    // LOSourceId
  double minFreq, maxFreq;  // Hz
  float maxLevel, minLevel;  // dBm
};

inline constexpr std::array<LoSourceRow, 7> kLoSourceRows = {{
    {"Mini Circuits SSG-15G-RC, 50M - 15G (USB)", "DLL", "SSG-15G-RC", 50e6, 15e9, 16, -35},
    {"Mini Circuits SSG-15G-RC, 10M - 50M (USB)", "DLL", "SSG-15G-RC", 10e6, 50e6, 8, -35},
    {"Mini Circuits SSG-6001RC (USB)", "DLL", "SSG-6001RC", 1e6, 6e9, 15, -35},
    {"Mini Circuits SSG-6000RC (USB)", "DLL", "SSG-6000RC", 25e6, 6e9, 14, -35},
    {"Vexa QM406", "DLL", "vexasynth", 300e3, 8e9, 17, -15},
    {"TTi TGR6000 (USB COM)", "USB_COM", "TGR6000", 10e6, 6e9, 7, -35},
    {"TTi TGR6000 (GPIB)", "GPIB", "TGR6000", 10e6, 6e9, 7, -35},
}};

struct PowerMeterRow {
  const char* text;
  const char* kind;     // PowerMeterKind: "USB" or "Internal"
  const char* address;  // PowerMeterAddress before the search
};

inline constexpr std::array<PowerMeterRow, 5> kPowerMeterRows = {{
    {"Agilent U8480 series sensor", "USB", "USB?*::0x0957::0x?*18::?*INSTR"},
    {"Agilent U2000 series sensor", "USB", "USB?*::0x0957::0x?*18::?*INSTR"},
    {"Keysight U8480 series sensor", "USB", "USB?*::0x2A8D::0x?*18::?*INSTR"},
    {"Keysight U2000 series sensor", "USB", "USB?*::0x2A8D::0x?*18::?*INSTR"},
    {"Internal level calibration", "Internal", "Internal"},
}};

struct ExternalInstrumentState {
  std::string LOSourceKind;
  std::string LOSourceId;
  double LOMinFreq = 0, LOMaxFreq = 0;  // Hz
  float LOMaxLevel = 0, LOMinLevel = 0;  // dBm
  int16_t LOSourceFound = 0;      // -1: the last Apply's LO source is open
  int16_t LOSourceConnected = 0;  // -1: the last Apply found the source and the meter
  std::string PowerMeterKind;
  std::string PowerMeterAddress;
};

ExternalInstrumentState& ExternalInstruments();
