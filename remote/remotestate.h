#pragma once
// TavrinLink's own module state beside the shared records it also uses
// (Plan(), Cal(), CalKit(), Deembedding(), CorrectedData(), Enhancement(),
// TimeDomain(), RemoteShared(), ...), and the defaults the automation
// interface starts from. Each variable lives in one record only.
// One copy per client apartment, like every module state of this build.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/state.h"
#include "rfmath/movingaver.h"
#include "state/remoteinstrument.h"
#include "state/sweepplan.h"

// Points of a time-domain readout.
inline constexpr int kTDPoints = 1024;

struct RemoteState {
  // InstReady, DcOffsets and DiagCompleted: RemoteInstrument()
  // (state/remoteinstrument.h), which the self-test window reads too.
  bool ErrFlag = false;  // the last open found no valid instrument
  bool RawMode = false;  // the next measurement returns uncorrected data
  double FreqMin = 0;    // Hz, lowest frequency a plan may start at (FreqMax is Plan()'s)

  // Derived values rebuilt on their next read, one flag per S-parameter,
  // indexed by RemoteParam (S11, S21, S12, S22; SParameterIndex is the same
  // order). Whatever changes a trace sets its flags, the reader that rebuilds
  // a table clears its flag; a measurement sets all of GroupDelayStale and
  // TimeDomainStale.
  std::array<bool, 4> GroupDelayStale{};
  std::array<bool, 4> MemGroupDelayStale{};
  std::array<bool, 4> TimeDomainStale{};
  // The time-domain values of the last computation per parameter
  // (RemoteParam), point i at index i - 1; valid while TimeDomainStale is
  // false (remote/measure.h, RemTimeDomainS11 ..).
  std::array<std::array<float, kTDPoints>, 4> TDResult{};

  // The single-shot engine (remote/measure.h): points processed in the
  // current sweep, PointsReceived by the S21 and S11+S21 kinds,
  // PointsReceivedS11 by the S11 kind, PointsReceivedAll by the two-port one.
  int16_t PointsReceived = 0;
  int16_t PointsReceivedS11 = 0;
  int16_t PointsReceivedAll = 0;
  // Averager1 .. Averager8 (n = 1..8), created on first use and kept.
  MovingAver& Averager(int n);
  // Averagers made so far (a measurement of one sweep makes none).
  int AveragersCreated() const;

  // The four receivers of each direction per point, as the last raw
  // measurement read them: receivers 1..4 forward a1, b1, a2, b2, 5..8 the
  // same of the reverse record. Receiver r (1..8) is at RawReceivers[2r - 2]
  // (re) and RawReceivers[2r - 1] (im), point n at index n - 1.
  std::array<std::array<double, kMaxPoints>, 16> RawReceivers{};

 private:
  std::array<std::shared_ptr<MovingAver>, 8> averagers_;
};

// Index of an S-parameter in the per-parameter arrays of RemoteState.
enum RemoteParam : int { kRemS11 = 0, kRemS21 = 1, kRemS12 = 2, kRemS22 = 3 };

inline RemoteState& Remote() { return platform::ModuleState<RemoteState>(); }

// Position of "S11", "S21", "S12" or "S22" in the per-parameter flags; -1 for
// any other text.
inline int SParameterIndex(std::string_view p) {
  return p == "S11" ? 0 : p == "S21" ? 1 : p == "S12" ? 2 : p == "S22" ? 3 : -1;
}

// What the engine writes into TavrinLink's windows; each window installs its
// hook when it is created. Unset hooks do nothing.
struct RemoteWindowHooks {
  std::function<void(const std::string& text)> ShowCalLevel;  // Calibration's level box
  std::function<void()> ShowSelfTest;  // the self-test window, modally
  // Creates the hidden calibration and cal kit windows, so that a file read
  // fills their boxes.
  std::function<void()> TouchCalWindows;
  // Calibration.RemoteMCal (kind, standard) and Calibration.RemoteApp (kind).
  std::function<std::string(const std::string&, const std::string&)> RemoteMCal;
  std::function<std::string(const std::string&)> RemoteApp;
  // CalKitForm.RemLoadKit and CalKitForm.StoreKit (file, port).
  std::function<std::string(const std::string&, int)> RemLoadKit;
  std::function<std::string(const std::string&, int)> StoreKit;
  std::function<std::string(const std::string&)> RemoteLoadCal;  // SaveLoad.RemoteLoadCal
  // The calibration, cal kit and Save/Load windows, each shown modally.
  std::function<void()> ShowCalibration;
  std::function<void()> ShowCalKit;
  std::function<void()> ShowSaveLoad;
};
inline RemoteWindowHooks& RemoteWindows() { return platform::ModuleState<RemoteWindowHooks>(); }

// Every group-delay table (corrected and memory) and time-domain result
// rebuilt on its next read: for changes of the traces, the plan or the
// time-domain settings that reach all four parameters at once (the defaults,
// a loaded file).
void MarkAllDerivedStale();

// The automation interface's defaults of every measurement, calibration,
// display and enhancement setting. Talks to no instrument; lets window events
// run once at the end.
void InitRemoteDefaults();
