#pragma once
// The marker set-up common to all graphs, reached through Markers(). The
// marker dialog and the graph placement work on it; the state files save and
// restore it.
#include <array>
#include <cstdint>

#include "platform/state.h"
#include "state/channelarray.h"

inline constexpr int kMarkerCount = 8;

// One marker's set-up, fields in the order the state files keep them.
struct MarkerSettings {
  bool Displayed = false;
  bool Reference = false;  // one marker at most
  bool Active = false;
  int16_t Point = 0;  // sweep point the marker is set to, from 1; 0 = not yet placed
};

struct MarkerState {
  graph::IndexedFrom1<MarkerSettings, kMarkerCount> MarkerSetup;
  bool MarkersOn = false;                   // "Display Markers"
  std::array<int16_t, 4> MarkerTraceSel{};  // trace chosen per marker readout
};

inline MarkerState& Markers() { return platform::ModuleState<MarkerState>(); }
