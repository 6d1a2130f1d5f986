#pragma once
// TavrinLink's own values that its calibration file carries beside the
// shared records ([enhancement] lines 2 and 9, and the memory traces), kept
// here once so that the engine (remote/) and the file's writer and reader
// (statefile/) use the same variables. Its smoothing flag is
// FileControls().SmoothOn and its display mode Graphs().DisplayData, as in
// Tavrin. The rest of TavrinLink's state is RemoteState (remote/remotestate.h).
#include <array>

#include "platform/state.h"
#include "state/sweepplan.h"

struct RemoteSharedState {
  bool AveragesUpdated = false;  // an averages change was put in force
  // A trace has been stored into a memory trace; one flag for all four.
  bool MemoryValid = false;
  // The memory traces, point n at index n - 1.
  std::array<double, kMaxPoints> MemS11Re{}, MemS11Im{}, MemS21Re{}, MemS21Im{};
  std::array<double, kMaxPoints> MemS12Re{}, MemS12Im{}, MemS22Re{}, MemS22Im{};
};

inline RemoteSharedState& RemoteShared() { return platform::ModuleState<RemoteSharedState>(); }
