#pragma once
// What the graph redraw reaches in subsystems that sit above the graph
// engine: the marker drawing and placement, and the memory dialog's hold
// option. Each is installed by its owner when it is created; an unset hook
// does nothing (a marker state reads 0, the hold reads "Off"), so the graphs
// redraw the same way headless.
#include <cstdint>
#include <functional>

#include "platform/picturebox.h"
#include "platform/state.h"

// MemoryPara.Holdoff / Holdmax / Holdmin: the one that is selected.
enum class MemoryHoldOption { Off, Max, Min };

struct GraphEngineHooks {
  // Data traces from the pixel cache, marker symbols and readouts, limit-fail
  // marks, on top of the current picture.
  std::function<void(platform::PictureBox& d)> DrawMarkers;
  // The memory and limit traces marked drawn, from the pixel cache.
  std::function<void(platform::PictureBox& d)> RepaintCachedTraces;
  // Marker table entry of graph 0..3, slot 0..7: trace 0..3 or -1 (kept),
  // point or -1 (kept), state 0 (off) .. 4 (fixed reference).
  std::function<void(int graph, int trace, int point, int state, int slot)> PlaceMarkerOnTrace;
  // State 0..4 of marker 1..9 on graph 1..4.
  std::function<int(int graph, int marker)> GetMarkerState;
  // Read live at every redraw.
  std::function<MemoryHoldOption()> MemoryHold;
};

GraphEngineHooks& GraphHooks();

// The marker services the main window's graph picture and display options
// call. The marker subsystem installs them; unset, a press, a drag or a
// caption reset does nothing and UpdateTraceMarkersForm reads false (so a
// right click goes on to the scale editor).
struct MarkerServiceHooks {
  // Left button down at whole pixels: picks a marker or a scale caption to
  // drag and makes the clicked graph the active channel.
  std::function<void(int16_t x, int16_t y)> PickGraphItem;
  // Any mouse move at whole pixels: moves the picked item, if any.
  std::function<void(int16_t x, int16_t y)> DragGraphItem;
  // Left button up: ends the drag.
  std::function<void()> EndGraphDrag;
  // Right button down: true when a marker lay near (x, y) and the Trace
  // Markers window took the click.
  std::function<bool(float x, float y)> UpdateTraceMarkersForm;
  // Every marker back on the data trace, captions "Data".
  std::function<void()> ResetMarkerTraceCaptions;
};

inline MarkerServiceHooks& MarkerServices() { return platform::ModuleState<MarkerServiceHooks>(); }
