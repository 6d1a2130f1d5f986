#pragma once
// Picking and dragging on the graph picture: a left press picks a marker of
// any shown graph (making its graph the active channel), the reference
// pointer, the scale caption or the reference caption; moves drag it; the
// release ends the drag and shows the display dialog's channel again. The
// main window's picture handlers reach these through MarkerServices(), which
// InstallMarkerServices fills (with the Trace Markers window's right click).
#include <cstdint>
#include <functional>

#include "platform/state.h"

// Kept between the mouse events of one drag, and shared with the Trace
// Markers window (PickedGraph, RightClickMarker, TraceMarkersGraph).
struct MarkerPickState {
  int16_t PickedMarker = 0;        // slot + 1 being dragged
  int16_t PickedGraph = 0;         // graph 1..4 of the marker last picked
  int16_t PickedRefPointer = 0;    // graph + 1
  int16_t PickedScaleCaption = 0;  // graph + 1
  int16_t PickedRefCaption = 0;    // graph + 1
  float PickedScale = 0;           // scale of the dragged scale caption's graph
  int16_t PickCaptionY = 0;        // y of the last step of a caption drag
  int16_t RightClickMarker = 0;    // marker 1..8 under the last right click
  int16_t TraceMarkersGraph = 0;   // graph 1..4 the Trace Markers window edits
};
inline MarkerPickState& MarkerPick() { return platform::ModuleState<MarkerPickState>(); }

// What a pick reaches in the windows above the markers; the main window
// installs them, unset ones do nothing.
struct MarkerPickHostHooks {
  // The enhancement dialog's reference plane follows channel 1..4.
  std::function<void(int channel)> ShowChannelRefPlane;
  // The display dialog shows again the record of the channel it has selected.
  std::function<void()> RestoreDisplay;
};
inline MarkerPickHostHooks& MarkerPickHost() {
  return platform::ModuleState<MarkerPickHostHooks>();
}

void PickGraphItem(int16_t x, int16_t y);
void DragGraphItem(int16_t x, int16_t y);
void EndGraphDrag();
// The point of the marker's trace (graph 0..3, slot 0..8) nearest the
// mouse; 0 when the search window is empty.
int FindNearestTracePoint(int x, int y, int graph, int slot);

// The Smith and polar search window about point p0 of `numPoints`: first and
// last point searched (first > last: none).
struct SearchWindow {
  int First = 1, Last = 0;
};
SearchWindow ChartSearchWindow(int p0, int numPoints);
// The scale after one step of a scale-caption drag (up: increase).
double ScaleStep(double scale, float pickedScale, bool up);
// The reference value after one step (up: increase by the scale).
double RefValueStep(double refValue, double scale, bool up);

// MarkerServices(): the pick, drag and release, the right click and the
// reset of the markers' traces.
void InstallMarkerServices();
void RemoveMarkerServices();
