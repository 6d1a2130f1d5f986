/*
 * Keeps the marker records tied to the trace caches, and converts between sweep points and the
 * positions shown or typed for them. Placing a marker settles the trace and point first, then
 * copies the values and pixel from the caches into the record. The install function hands the
 * record procedures to the graph redraw and state-file hooks, and the remove function empties
 * those hooks again.
 */
#include "markers/markers.h"

#include <cmath>

#include "state/sweepplan.h"
#include "graph/graphhooks.h"
#include "state/graphsettings.h"
#include "graph/plotting.h"
#include "state/markerstate.h"
#include "platform/runtime.h"
#include "state/hooks.h"

// MarkerSetup counts from 1 and the table's slots from 0, so marker k takes its point from slot k
// - 1.
void CopyMarkerPoints() {
  MarkerState& m = Markers();
  for (int k = 1; k <= kMarkerCount; ++k) m.MarkerSetup(k).Point = m.MarkerTable(0, k - 1).Point;
}

int GetMarkerPoint(int graphIndex, int slot) {
  return Markers().MarkerTable(graphIndex < 0 ? 0 : graphIndex, slot).Point;
}

int GetMarkerState(int graph, int marker) {
  return Markers().MarkerTable(graph - 1, marker - 1).State;
}

void PlaceMarkerOnTrace(int graph, int trace, int point, int state, int slot) {
  GraphMarker& r = Markers().MarkerTable(graph, slot);
  const int middle = Plan().NumPoints / 2;
  // Only -1 keeps the record's trace; another index out of range becomes 0. The next check catches
  // a record that itself holds a bad trace.
  if (trace < 0 || trace >= kTracesPerGraph) trace = trace == -1 ? r.Trace : 0;
  if (trace < 0 || trace >= kTracesPerGraph) trace = 0;
  if (point == -1) {
    point = r.Point;
    if (point == 0 || point > Plan().NumPoints) point = middle;
  }
  // A point of 0, or one the caches do not hold, goes to the middle; the
  // values are read where the marker then stands.
  if (point <= 0 || point >= kCachePoints) point = middle;
  // A middle point beyond the caches falls back to index 0, so the reads below stay inside them.
  if (point < 0 || point >= kCachePoints) point = 0;
  const GraphPlotState& plot = GraphPlot();
  r.Number = static_cast<int16_t>(slot + 1);
  r.State = static_cast<int16_t>(state);
  r.Trace = static_cast<int16_t>(trace);
  r.Point = static_cast<int16_t>(point);
  r.Value1 = plot.TraceValues(1, graph, trace, point);
  r.Value2 = plot.TraceValues(2, graph, trace, point);
  r.PixelX = plot.TracePixels(1, graph, trace, point);
  r.PixelY = plot.TracePixels(2, graph, trace, point);
}

void InstallMarkerRecords() {
  GraphHooks().PlaceMarkerOnTrace = PlaceMarkerOnTrace;
  GraphHooks().GetMarkerState = GetMarkerState;
  StateFileHost().CopyMarkerPoints = CopyMarkerPoints;
}

void RemoveMarkerRecords() {
  GraphHooks().PlaceMarkerOnTrace = nullptr;
  GraphHooks().GetMarkerState = nullptr;
  StateFileHost().CopyMarkerPoints = nullptr;
}

std::string MarkerPositionText(int point, bool time) {
  const SweepPlanState& plan = Plan();
  if (time) return rt::Format((point - 1) * plan.TimeStep + plan.TimeStart, "##0.000");
  return rt::Format(((point - 1) * plan.FreqStep + plan.FreqStart) / 1e6, "###0.0000");
}

bool ActiveChannelIsTime() {
  for (int g = 1; g <= graph::kChannels; ++g) {
    const GraphSettings& s = Graphs().GraphSetup(g);
    if (s.ActiveChannel && s.Format == "TD") return true;
  }
  return false;
}

// Inverts MarkerPositionText and rounds to the nearest point. With a start of 100 MHz and a step
// of 10 MHz, an entry of 124 gives x = 2.4, and floor(2.9) + 1 = point 3, which stands at 120 MHz.
int SnapMarkerPoint(double entry, bool time) {
  const SweepPlanState& plan = Plan();
  const double step = time ? plan.TimeStep : plan.FreqStep;
  double x = 0;
  if (step != 0) x = time ? (entry - plan.TimeStart) / step : (entry * 1e6 - plan.FreqStart) / step;
  double p = std::floor(x + 0.5) + 1;
  if (!(p >= 1)) p = 1;  // also NaN
  if (p > plan.NumPoints) p = plan.NumPoints;
  return static_cast<int>(p);
}
