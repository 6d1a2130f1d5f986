/*
 * Turns a press, moves and a release on the graph picture into changes of marker points, reference
 * positions, scales and reference values. The press records the item under the mouse in
 * MarkerPick() as a number from 1, with 0 for none; the moves act on whichever field is set, and
 * the release clears them, so a move without a hit does nothing. A marker drag repaints only the
 * live layer over the kept background, while the other drags change graph settings and redraw the
 * graphs.
 */
#include "markers/picking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graph/graphhooks.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "graph/scaleeditor.h"
#include "markers/AdjMarkers.h"
#include "markers/MarkersSet.h"
#include "markers/drawing.h"
#include "markers/markers.h"
#include "platform/runtime.h"
#include "state/graphsettings.h"
#include "state/hooks.h"
#include "state/markerstate.h"
#include "state/sweepplan.h"

namespace {

// The limit is exclusive: a reach of 10 accepts distances up to 9 pixels.
bool Near(int a, int b, int reach) { return std::abs(a - b) < reach; }

// Calling an empty std::function throws, so a hook nobody has set is skipped here.
void Call(const std::function<void()>& f) {
  if (f) f();
}

void ShowActiveChannel() { Call(StateRefreshHost().Markers.ShowActiveChannel); }

// Graph n (1..4) becomes the active channel, its reference plane the
// enhancement dialog's, and every graph is drawn again.
void ActivateChannel(int n) {
  // The active flags are written before the redraw, which therefore runs with channel n active,
  // and they leave exactly one channel flagged.
  GraphState& graphs = Graphs();
  for (int g = 1; g <= graph::kChannels; ++g) graphs.GraphSetup(g).ActiveChannel = g == n;
  if (auto& f = MarkerPickHost().ShowChannelRefPlane) f(n);
  graphs.DisplayOption = static_cast<int16_t>(n);
  if (auto& f = StateRefreshHost().DisplayPara.SelectActiveChannel) f(n - 1);
  RedrawGraphs(true);
  ShowActiveChannel();
}

// Relies on PickGraphItem having zeroed PickedMarker, since the result is read from that field.
// The loops do not stop at a hit: where symbols overlap, the highest slot of the last matching
// graph wins. Markers in state 4 cannot be picked.
bool PickMarker(int x, int y) {
  MarkerPickState& pick = MarkerPick();
  for (int g = 0; g < kGraphs; ++g) {
    if (!PlotContextOf(g).Shown) continue;
    for (int m = 0; m < kMarkerCount; ++m) {
      const GraphMarker& r = Markers().MarkerTable(g, m);
      if (r.State < 1 || r.State > 3) continue;
      if (Near(y, r.SymbolY, 10) && Near(x, r.PixelX, 10)) {
        pick.PickedMarker = static_cast<int16_t>(m + 1);
        pick.PickedGraph = static_cast<int16_t>(g + 1);
      }
    }
  }
  return pick.PickedMarker > 0;
}

// The first hit ends the search, so the reference pointer goes before the scale caption, and that
// before the reference caption. Only the scale caption can be picked on a polar graph, and a Smith
// chart offers none of the three.
void PickCaption(int x, int y) {
  MarkerPickState& pick = MarkerPick();
  for (int g = 0; g < kGraphs; ++g) {
    const PlotContext& c = PlotContextOf(g);
    const GraphSettings& s = Graphs().GraphSetup(g + 1);
    if (c.Shown && !c.IsSmith && !c.IsPolar && Near(x, s.RefMarkerX, 10) &&
        Near(y, s.RefMarkerY, 10)) {
      pick.PickedRefPointer = static_cast<int16_t>(g + 1);
      return;
    }
  }
  for (int g = 0; g < kGraphs; ++g) {
    const PlotContext& c = PlotContextOf(g);
    const GraphSettings& s = Graphs().GraphSetup(g + 1);
    if (c.Shown && !c.IsSmith && Near(x, s.ScaleCaptionX, 20) && Near(y, s.ScaleCaptionY, 10)) {
      pick.PickedScaleCaption = static_cast<int16_t>(g + 1);
      pick.PickedScale = static_cast<float>(s.Scale);
      // The drag measures from the caption's own y, not from where the mouse was pressed.
      pick.PickCaptionY = s.ScaleCaptionY;
      return;
    }
  }
  for (int g = 0; g < kGraphs; ++g) {
    const PlotContext& c = PlotContextOf(g);
    const GraphSettings& s = Graphs().GraphSetup(g + 1);
    if (c.Shown && !c.IsSmith && !c.IsPolar && Near(x, s.RefCaptionX, 20) &&
        Near(y, s.RefCaptionY, 10)) {
      pick.PickedRefCaption = static_cast<int16_t>(g + 1);
      pick.PickCaptionY = s.RefCaptionY;
      return;
    }
  }
}

void DragMarker(int x, int y) {
  const MarkerPickState& pick = MarkerPick();
  const int slot = pick.PickedMarker - 1;
  double p = FindNearestTracePoint(x, y, pick.PickedGraph - 1, slot);
  // The point must be inside the plotted data and also index the caches, whose last point is
  // kCachePoints - 1. The lower limit is applied last, so a search result of 0 or an empty plot
  // gives point 1.
  const double last = std::min<double>(rt::CInt(GraphPlot().PlottedPointCount), kCachePoints - 1);
  if (p > last) p = last;
  if (p < 1) p = 1;
  // The same slot moves on every graph, shown or not, so the marker keeps one sweep point
  // throughout. Graph index 0, which CopyMarkerPoints reads below, is therefore up to date too.
  for (int g = 0; g < kGraphs; ++g) Markers().MarkerTable(g, slot).Point = static_cast<int16_t>(p);
  platform::PictureBox& pic = PicGraph();
  // Cls returns to the frozen background, which removes the markers at their old place without a
  // full redraw.
  pic.Cls();
  markers::DrawMarkers(pic);
  pic.Refresh();
  MarkersSetWindow().Form_Load();
  CopyMarkerPoints();
}

void DragRefPointer(int y) {
  GraphSettings& s = Graphs().GraphSetup(MarkerPick().PickedRefPointer);
  const int r = s.RefPosition, divisions = Graphs().GraphYDivisions;
  const int py = s.RefMarkerY, step = s.DivisionPixels;
  if (step <= 0) return;  // not drawn as a rectangular graph yet
  // Picture y grows downwards and so does RefPosition. Nothing moves until the mouse is a whole
  // division away from the pointer: with 40 pixels per division, 90 pixels down gives Round(2.25)
  // = 2 divisions. Downwards the position stops at divisions - 1.
  if (y - py >= step && r < divisions - 1) {
    int k = static_cast<int>(rt::Round(double(y - py) / step));
    if (r + k >= divisions) k = divisions - 1 - r;
    s.RefPosition = static_cast<int16_t>(r + k);
  } else if (py - y >= step && r > 0) {
    int k = static_cast<int>(rt::Round(double(py - y) / step));
    if (r - k < 0) k = 0;
    s.RefPosition = static_cast<int16_t>(r - k);
  } else {
    return;
  }
  RedrawGraphs(true);
}

void DragScaleCaption(int y) {
  MarkerPickState& pick = MarkerPick();
  GraphSettings& s = Graphs().GraphSetup(pick.PickedScaleCaption);
  // One step needs a fifth of a division: 8 pixels where a division is 40. Moving up raises the
  // scale, moving down lowers it.
  const double reach = 0.2 * s.DivisionPixels;
  bool up;
  if (pick.PickCaptionY - y >= reach) up = true;
  else if (y - pick.PickCaptionY >= reach) up = false;
  else return;
  s.Scale = ScaleStep(s.Scale, pick.PickedScale, up);
  // The new scale sets the step size of the next move, and the new y its starting place, so a long
  // drag goes on in steps instead of repeating one at every mouse event.
  pick.PickedScale = static_cast<float>(s.Scale);
  pick.PickCaptionY = static_cast<int16_t>(y);
  RedrawGraphs(true);
}

void DragRefCaption(int y) {
  MarkerPickState& pick = MarkerPick();
  GraphSettings& s = Graphs().GraphSetup(pick.PickedRefCaption);
  const double reach = 0.2 * s.DivisionPixels;
  // Moving down lowers the reference value and moving up raises it, by one scale unit for each
  // fifth of a division.
  if (y - pick.PickCaptionY >= reach) s.RefValue = RefValueStep(s.RefValue, s.Scale, false);
  else if (pick.PickCaptionY - y >= reach) s.RefValue = RefValueStep(s.RefValue, s.Scale, true);
  else return;
  pick.PickCaptionY = static_cast<int16_t>(y);
  RedrawGraphs(true);
}

}  // namespace

// Searches about 5 % of the points to each side, but 20 points where that share is below 10. With
// 201 points and p0 = 100, h is 10 and the window 90..110. With p0 = 25, the first point 15 is
// below 20 and opens to 1, giving 1..35.
SearchWindow ChartSearchWindow(int p0, int numPoints) {
  int h = static_cast<int>(rt::Round(0.05 * numPoints));
  if (h < 10) h = 20;
  SearchWindow w;
  w.First = p0 - h;
  if (w.First < 20) w.First = 1;
  w.Last = p0 + h;
  if (w.Last < 20) w.Last = 20;
  if (w.Last > numPoints) w.Last = numPoints;
  return w;
}

// The step follows the size of the picked scale: a scale of 10 has a tenth of 1 and moves by 1, to
// 11 or 9. From 98 a step of 5 would give 103 and is held at 100. Rounding leaves no decimals from
// 10 up, one from 1 up and two below.
double ScaleStep(double scale, float pickedScale, bool up) {
  const float tenth = 0.1f * pickedScale;
  const double t = tenth >= 2.0f ? 5 : tenth >= 0.5f ? 1 : tenth >= 0.2f ? 0.5 : tenth >= 0.02f ? 0.1 : 0.02;
  // The limits hold against the way the mouse goes only: a scale already
  // beyond one stays or moves back, never jumps to it.
  double s = up ? std::min(scale + t, std::max(scale, 100.0))
                : std::max(scale - t, std::min(scale, 0.01));
  return rt::Round(s, s >= 10 ? 0 : s >= 1 ? 1 : 2);
}

// The limits of 100 and -100 also hold only in the direction of travel: from 98 with a scale of 5,
// up gives 100, while a value of 120 stays there going up and goes to 115 going down.
double RefValueStep(double refValue, double scale, bool up) {
  const double step = static_cast<float>(scale);
  return up ? std::min(refValue + step, std::max(refValue, 100.0))
            : std::max(refValue - step, std::min(refValue, -100.0));
}

int FindNearestTracePoint(int x, int y, int graph, int slot) {
  const PlotContext& c = PlotContextOf(graph);
  const GraphMarker& r = Markers().MarkerTable(graph, slot);
  if (c.IsSmith || c.IsPolar) {
    if (r.Trace < 0 || r.Trace >= kTracesPerGraph) return 0;
    // The window lies round the marker's present point, which DragMarker updates on each move, so
    // it travels with the drag. A distant part of the trace that passes close to the mouse does
    // not attract the marker. Capping the count keeps the pixel reads inside the caches.
    const SearchWindow w =
        ChartSearchWindow(r.Point, std::min<int>(Plan().NumPoints, kCachePoints - 1));
    GraphPlotState& s = GraphPlot();
    const int32_t* px = s.TracePixels.Trace(1, graph, r.Trace);
    const int32_t* py = s.TracePixels.Trace(2, graph, r.Trace);
    float best = 1e6f;
    int point = 0;
    for (int i = std::max(w.First, 0); i <= w.Last; ++i) {
      const float dx = static_cast<float>(x - px[i]), dy = static_cast<float>(y - py[i]);
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d < best) best = d, point = i;
    }
    return point;
  }
  if (c.PointCount <= 1) return 1;
  // A rectangular plot uses x alone. From Left = 50 to Right = 450 with 201 points, w is 2 pixels
  // per point, and x = 150 gives 100 / 2 + 1 = point 51.
  const float w = static_cast<float>(c.Right - c.Left) / static_cast<float>(c.PointCount - 1);
  if (w == 0) return 1;
  const float p = static_cast<float>(x - c.Left) / w + 1;
  // A mouse far outside the plot gives points below 1 or past the end; the clamp bounds the number
  // before the conversion, and DragMarker limits it to the trace.
  return static_cast<int>(rt::Round(std::clamp(p, -32768.0f, 32767.0f)));
}

void PickGraphItem(int16_t x, int16_t y) {
  MarkerPickState& pick = MarkerPick();
  // Cleared first, so at most one of the four is set after a press and DragGraphItem has a single
  // item to act on. PickedGraph keeps its old value and is read only after a marker hit.
  pick.PickedMarker = pick.PickedRefPointer = pick.PickedScaleCaption = pick.PickedRefCaption = 0;
  CaptionEditor().CaptionEditActive = false;
  if (!PickMarker(x, y)) {
    PickCaption(x, y);
    return;
  }
  const int n = pick.PickedGraph;
  // A marker on the active channel needs no change of channel, so the redraw is saved.
  if (Graphs().GraphSetup(n).ActiveChannel) {
    ShowActiveChannel();
    return;
  }
  ActivateChannel(n);
}

void DragGraphItem(int16_t x, int16_t y) {
  const MarkerPickState& pick = MarkerPick();
  if (pick.PickedMarker > 0) DragMarker(x, y);
  else if (pick.PickedRefPointer > 0) DragRefPointer(y);
  else if (pick.PickedScaleCaption > 0) DragScaleCaption(y);
  else if (pick.PickedRefCaption > 0) DragRefCaption(y);
}

void EndGraphDrag() {
  MarkerPickState& pick = MarkerPick();
  pick.PickedMarker = pick.RightClickMarker = pick.PickedGraph = 0;
  pick.PickedRefPointer = pick.PickedScaleCaption = pick.PickedRefCaption = 0;
  // Runs after the fields are cleared, so the hook finds no drag in progress.
  Call(MarkerPickHost().RestoreDisplay);
}

void InstallMarkerServices() {
  MarkerServiceHooks& s = MarkerServices();
  s.PickGraphItem = PickGraphItem;
  s.DragGraphItem = DragGraphItem;
  s.EndGraphDrag = EndGraphDrag;
  // The form reports its result as a number; the hook's caller gets true only for 1.
  s.UpdateTraceMarkersForm = [](float x, float y) { return markers::UpdateTraceMarkersForm(x, y) == 1; };
  s.ResetMarkerTraceCaptions = markers::ResetMarkerTraceCaptions;
}

void RemoveMarkerServices() { MarkerServices() = {}; }
