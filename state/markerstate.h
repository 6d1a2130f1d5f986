#pragma once
// The marker set-up common to all graphs and the live marker table of each
// graph, reached through Markers(). The marker dialog and the searches work
// on the set-up; the graph redraw places the table from it; the state files
// save and restore the set-up (the table is rebuilt at every redraw).
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/rterror.h"
#include "platform/state.h"
#include "state/channelarray.h"

inline constexpr int kMarkerCount = 8;
inline constexpr int kMarkerSlots = 9;  // slot 8 (marker 9) is never placed
inline constexpr int kMarkerGraphs = 4;

// One marker's set-up, fields in the order the state files keep them.
struct MarkerSettings {
  bool Displayed = false;
  bool Reference = false;  // one marker at most
  bool Active = false;
  int16_t Point = 0;  // sweep point the marker is set to, from 1; 0 = not yet placed
};

// A marker as it stands on one graph.
struct GraphMarker {
  int16_t Number = 0;  // marker number, slot + 1
  int16_t State = 0;   // 0 off, 1 shown, 2 active, 3 reference, 4 fixed reference
  int16_t Trace = 0;   // 0 data, 1 memory (index into the trace caches)
  int16_t Point = 0;   // 1..NumPoints on that trace
  double Value1 = 0;   // plotted values of the point (cache blocks 1 and 2)
  double Value2 = 0;
  int32_t PixelX = 0;
  int32_t PixelY = 0;
  int32_t SymbolY = 0;  // where the symbol was last drawn; picking compares with it
};

// MarkerTable(graph 0..3, slot 0..8); error 9 outside.
struct MarkerTableArray {
  std::array<std::array<GraphMarker, kMarkerSlots>, kMarkerGraphs> Items{};

  GraphMarker& operator()(int graph, int slot) {
    if (graph < 0 || graph >= kMarkerGraphs || slot < 0 || slot >= kMarkerSlots) [[unlikely]]
      rt::Raise(rt::ErrSubscript);
    return Items[static_cast<std::size_t>(graph)][static_cast<std::size_t>(slot)];
  }
  const GraphMarker& operator()(int graph, int slot) const {
    return const_cast<MarkerTableArray&>(*this)(graph, slot);
  }
};

struct MarkerState {
  graph::IndexedFrom1<MarkerSettings, kMarkerCount> MarkerSetup;
  bool MarkersOn = false;                   // "Display Markers"
  std::array<int16_t, 4> MarkerTraceSel{};  // trace chosen per marker readout
  MarkerTableArray MarkerTable;
  // Frequency (MHz) of the last frequency stimulus line; the value line of
  // the same readout block takes its capacitance or inductance at it.
  double MarkerFreqMHz = 0;
};

inline MarkerState& Markers() { return platform::ModuleState<MarkerState>(); }
