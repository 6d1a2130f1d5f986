#pragma once
// TavrinLink's own module state beside the shared records it also uses
// (Plan(), Cal(), CalKit(), Deembedding(), CorrectedData(), Enhancement(),
// TimeDomain(), ...), and the defaults the automation interface starts from.
// One copy per client apartment, like every module state of this build.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/state.h"
#include "state/sweepplan.h"

struct RemoteState {
  // The serial number the last open read; 0 = no instrument found and
  // accepted. Serial numbers run to 99999, so 16 bits would not hold them.
  int32_t InstReady = 0;
  bool ErrFlag = false;  // the last open found no valid instrument
  bool RawMode = false;  // the next measurement returns uncorrected data
  double FreqMin = 0;    // Hz, lowest frequency a plan may start at (FreqMax is Plan()'s)
  bool DiagCompleted = false;  // the self-test window ran to its end

  bool AveragesUpdated = false;
  bool SmoothOn = false;
  std::string DisplayData;  // "Data" after the defaults

  // Derived values rebuilt on their next read.
  bool GroupDelayStale = false;
  bool MemGroupDelayStale = false;
  bool TimeDomainStale = false;

  // Receiver DC offsets: ReadDcOffsetPair takes off the first two.
  std::array<double, 4> DcOffsets{};

  bool MemoryValid = false;
  std::array<double, kMaxPoints> MemS11Re{}, MemS11Im{}, MemS21Re{}, MemS21Im{};
  std::array<double, kMaxPoints> MemS12Re{}, MemS12Im{}, MemS22Re{}, MemS22Im{};
  // The four receivers of each direction per point, as the last raw
  // measurement read them: forward a1, b1, a2, b2, then reverse, re and im.
  std::array<std::array<double, kMaxPoints>, 16> RawReceivers{};
};

inline RemoteState& Remote() { return platform::ModuleState<RemoteState>(); }

// What the engine writes into TavrinLink's windows; each window installs its
// hook when it is created. Unset hooks do nothing.
struct RemoteWindowHooks {
  std::function<void(const std::string& text)> ShowCalLevel;  // Calibration's level box
  std::function<void()> ShowSelfTest;  // the self-test window, modally
  // Creates the hidden calibration and cal kit windows, so that a file read
  // fills their boxes.
  std::function<void()> TouchCalWindows;
};
inline RemoteWindowHooks& RemoteWindows() { return platform::ModuleState<RemoteWindowHooks>(); }

// The automation interface's defaults of every measurement, calibration,
// display and enhancement setting. Talks to no instrument; lets window events
// run once at the end.
void InitRemoteDefaults();
