#pragma once
// The demo emulator: a recording that plays the instrument. In demo mode the
// link hands it every byte-level write and read; it answers the EEPROM reads
// ("P"), the firmware version ("V"), the two-direction sweep ("A") and the
// stop ("O") from files of recorded replies in the support folder, and takes
// every other command without a reply.
//
// A sweep's records come at the pace the instrument would send them for the
// plan's points and IF bandwidth (the simulator's timing model), so a demo
// sweep takes as long as a real one and the loop waits between records.
//
// Reply files hold decimal byte values 0..255 separated by commas or line
// ends: "eeprom_read1.dat" (every "P", consecutively across calls),
// "ver_read1.dat" (its first 3 values) and "Demo_dat<set>_<bandwidth>.dat"
// (NumPoints x 64 values per sweep, consecutively across sweeps).
//
// A missing or bad reply file, or a sweep too large for the reply buffer,
// shows "Unexpected erorr encountered. Check folder <support folder> is
// installed." once per run; that command and every later failing one answer
// "Error" with nothing to read. The program goes on: ending it from inside a
// byte write would lose the user's unsaved work for a file the start-up can
// restore.
#include <array>
#include <cstdint>
#include <fstream>
#include <string>

#include "link/link.h"
#include "platform/state.h"

inline constexpr int32_t kDemoBufferBytes = 65536;  // an "A" of at most 1024 points

struct EmulatorState {
  // "ReadEeprom", "ReadVersion", "MeasureAll", "AbortSweep" or empty.
  std::string DemoCommand;
  int32_t DemoAvailable = 0;  // reply bytes held for the current command
  int32_t DemoReadPos = 0;    // position of the next reply byte, from 1
  std::array<uint8_t, kDemoBufferBytes> DemoBuffer{};  // position p at index p - 1
  bool DemoEepromOpen = false;  // EepromFile is open, after the last value served
  bool DemoDataOpen = false;    // DataFile is open, after the last sweep served
  int32_t DemoDataBandwidth = -1;  // the IF bandwidth index DataFile was recorded at
  int16_t DemoDataSet = 2;      // demonstration device 1..4
  int16_t DemoSelection = 2;    // the choice made in the selection dialog
  bool DemoFailureShown = false;  // the support-folder message has been shown this run
  // The sweep's pace: its "A" came at DemoSweepStartMs (platform::clock) and
  // each point's records come DemoPointUs after the one before, as the
  // instrument would send them for the plan's bandwidth.
  uint32_t DemoSweepStartMs = 0;
  double DemoPointUs = 0;
  std::ifstream EepromFile;
  std::ifstream DataFile;
};

inline EmulatorState& Emulator() { return platform::ModuleState<EmulatorState>(); }

void DemoInit();
// Forgets the sweep file, so the next "A" opens the file of a new DemoDataSet.
void DemoClose();
// "OK", or "Error" for an empty command or a reply file that failed.
std::string DemoWrite(const ByteString& command);
// The next n reply bytes, or empty when nothing is held.
ByteString DemoRead(int32_t n);
// The reply bytes that have come: a sweep's records come at the
// instrument's pace, point by point; every other reply at once.
int32_t DemoQueueCount();
// After a queue count of 0: the ms until the next point of the sweep comes
// (platform::kFtNothingDue when no reply is on its way).
uint32_t DemoMsUntilBytes();
std::string DemoPurge();  // "OK"; the reply files keep their positions

// The start-up's rule after the selection dialog: DemoDataSet := DemoSelection
// when it is 1..4, else 2.
void ApplyDemoSelection();
