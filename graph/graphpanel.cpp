/*
 * Turns a graph's settings into captions and draws the graph's frame, texts and marker legend.
 * DrawGraphPanel fills the plot context first, lets DrawGraphFrame choose the rectangle and font
 * from it, and only then prints the captions, so these steps cannot change places. Graphs and
 * markers count from 1 in the settings, but the plot context and PlaceMarkerOnTrace count both
 * from 0. The text makers write into the caller's buffer, and the overloads that return a string
 * wrap them.
 */
#include "graph/graphpanel.h"

#include "graph/graphframe.h"
#include "graph/graphhooks.h"
#include "graph/graphtext.h"
#include "graph/plotting.h"
#include "state/markerstate.h"
#include "platform/runtime.h"
#include "state/sweepplan.h"
#include "trace/timedomain.h"

namespace {

struct FormatFlags {
  bool smith, polar, td;
};
// The match is on the exact text, so at most one flag is set; any other format is drawn as a plain
// rectangular graph.
FormatFlags FlagsOf(const GraphSettings& s) {
  return {s.Format == "Smith", s.Format == "Polar linear", s.Format == "TD"};
}

void PlaceMarker(int graph, int trace, int point, int state, int slot) {
  if (auto& f = GraphHooks().PlaceMarkerOnTrace) f(graph, trace, point, state, slot);
}

int MarkerStateOf(int graph, int marker) {
  auto& f = GraphHooks().GetMarkerState;
  return f ? f(graph, marker) : 0;
}

}  // namespace

// Scales below 0.1 get a third decimal: 0.5 reads "0.5", and 0.025 reads "0.025", which two
// decimals could not show.
void ScaleCaptionText(const GraphSettings& s, std::string& out) {
  out.assign(rt::Format(s.Scale, s.Scale >= 0.1 ? "#0.0#" : "#0.00#")).append(" ").append(s.Units).append("/DIV");
}

void RefCaptionText(const GraphSettings& s, std::string& out) {
  out.assign(rt::Format(s.RefValue, "#0.0#")).append(" ").append(s.Units);
}

// A polar title carries the scale because DrawGraphPanel prints no scale caption for that format.
// Any time-domain window name other than Rect or KaiserB reads as Hann.
void GraphTitleText(const GraphSettings& s, std::string& out) {
  const FormatFlags f = FlagsOf(s);
  out.assign(s.Parameter);
  if (f.smith) {
    out.append(" Reflection Z");
  } else if (f.polar) {
    out.append(" linear  ").append(rt::Format(s.Scale, "#0.0#")).append(" ").append(s.Units).append("/div");
  } else if (f.td) {
    const TimeDomainState& td = TimeDomain();
    out.append("TD (");
    if (td.TDWindow == "Rect") out.append("Rect");
    else if (td.TDWindow == "KaiserB") out.append("KB ").append(rt::CStr(td.TDKaiserOrder));
    else out.append("Hann");
    out.append(")");
  } else {
    out.append(" ").append(s.Format);
  }
}

// The frequency is divided by 1e6 for display: 1.5e9 reads "1500.0000 MHz".
void StartLabelText(const GraphSettings& s, std::string& out) {
  if (FlagsOf(s).td) out.assign(rt::Format(Plan().TimeStart, "###0.0000")).append(" ns");
  else out.assign(rt::Format(Plan().FreqStart / 1e6, "###0.0000")).append(" MHz");
}

// In CW mode the time per point takes the place of the stop frequency. Time domain is tested first
// and so keeps its stop time even then.
void StopLabelText(const GraphSettings& s, std::string& out) {
  const SweepPlanState& plan = Plan();
  if (FlagsOf(s).td) out.assign(rt::Format(plan.TimeStop, "###0.0000")).append(" ns");
  else if (!plan.CWMode) out.assign(rt::Format(plan.FreqStop / 1e6, "###0.0000")).append(" MHz");
  else out.assign(rt::Format(plan.CWTimePerPoint, "###0.0")).append(" ms/pt");
}

namespace {
// The type of the template parameter selects the two-argument overload, so a wrapper below does
// not end up calling itself.
template <void (*Text)(const GraphSettings&, std::string&)>
std::string Returned(const GraphSettings& s) {
  std::string out;
  Text(s, out);
  return out;
}
}  // namespace

std::string ScaleCaptionText(const GraphSettings& s) { return Returned<ScaleCaptionText>(s); }
std::string RefCaptionText(const GraphSettings& s) { return Returned<RefCaptionText>(s); }
std::string GraphTitleText(const GraphSettings& s) { return Returned<GraphTitleText>(s); }
std::string StartLabelText(const GraphSettings& s) { return Returned<StartLabelText>(s); }
std::string StopLabelText(const GraphSettings& s) { return Returned<StopLabelText>(s); }

bool LegendHasDeltaBlock() {
  for (int m = 1; m <= kMarkerCount; ++m) {
    const MarkerSettings& ms = Markers().MarkerSetup(m);
    if (ms.Displayed && ms.Reference) return true;
  }
  return false;
}

// Counts up to the highest shown marker, gaps included. With markers 1 and 3 shown the result is
// 3, and 4 if one of them is the reference, although marker 2's block stays empty.
int ReadoutBlocksInUse() {
  // As MarkerLegendLines numbers them, without making its texts.
  int highest = 0, d = 0;
  for (int m = 1; m <= kMarkerCount; ++m) {
    const MarkerSettings& ms = Markers().MarkerSetup(m);
    if (!ms.Displayed) continue;
    highest = m;
    if (ms.Reference) d = 1;
  }
  return highest == 0 ? 0 : d + highest;
}

// Each line carries its own block number, so hidden markers leave gaps on the display but none in
// the array. The array needs room for a line per shown marker and a delta line per shown
// reference.
MarkerLegend MarkerLegendLines() {
  MarkerLegend legend;
  auto add = [&legend](int line, std::string text) {
    legend.lines[static_cast<std::size_t>(legend.count++)] = {line, std::move(text)};
  };
  const MarkerState& markers = Markers();
  // The marker drawing's rule: a shown reference puts the delta in block 0
  // and every marker one block down; the delta compares the highest active
  // marker, or marker 1 when none is active, with the reference.
  int active = 1;
  // Later hits overwrite earlier ones, which is how the highest active marker wins. Whether it is
  // displayed is not asked.
  for (int a = 1; a <= kMarkerCount; ++a)
    if (markers.MarkerSetup(a).Active) active = a;
  int d = 0;
  for (int m = 1; m <= kMarkerCount; ++m) {
    const MarkerSettings& ms = markers.MarkerSetup(m);
    if (!ms.Displayed || !ms.Reference) continue;
    d = 1;
    add(0, "delta (" + rt::CStr(active) + "-" + rt::CStr(m) + ")");
  }
  for (int m = 1; m <= kMarkerCount; ++m)
    if (markers.MarkerSetup(m).Displayed) add(d + m - 1, "Marker " + rt::CStr(m));
  return legend;
}

void DrawGraphPanel(int graph, int position) {
  const GraphSettings& s = Graphs().GraphSetup(graph);
  const FormatFlags f = FlagsOf(s);
  const SweepPlanState& plan = Plan();
  // Used for the plot context, the captions and marker placement, all of which count graphs from
  // 0.
  const int g = graph - 1;
  // Must come before DrawGraphFrame, which reads the Smith and polar flags from this context. A
  // time-domain graph gets the time start and step for its horizontal axis.
  SetPlotContext(g, s.ActiveChannel, true, f.td ? plan.TimeStart : plan.FreqStart,
                 f.td ? plan.TimeStep : plan.FreqStep, s.RefValue, s.Scale, s.RefPosition,
                 plan.NumPoints, s.Units, f.smith, f.td, f.polar);
  const bool markersOn = Markers().MarkersOn;
  // The marker switch also narrows the plot to leave room for the readout box.
  DrawGraphFrame(PicGraph(), g, position, markersOn);

  // The caption buffers live on: once grown they take no new memory.
  thread_local std::string text;
  // Smith and polar charts have no vertical scale, so they get no reference marks and no scale or
  // reference captions.
  if (!f.smith && !f.polar) {
    DrawReferenceMarks(PicGraph(), g, s.RefPosition, s.Scale, s.RefValue);
    ScaleCaptionText(s, text);
    PrintDivCaption(g, text);
    RefCaptionText(s, text);
    PrintRefCaption(g, text);
  }
  GraphTitleText(s, text);
  PrintGraphTitle(g, f.smith, f.polar, text);
  StartLabelText(s, text);
  PrintStartCaption(g, f.smith, f.polar, text);
  StopLabelText(s, text);
  PrintStopCaption(g, f.smith, f.polar, text);

  const MarkerState& markers = Markers();
  if (markersOn) {
    // All graphs share one readout box, so only the active channel writes the legend.
    if (s.ActiveChannel) {
      const MarkerLegend legend = MarkerLegendLines();
      for (int k = 0; k < legend.count; ++k) {
        const MarkerLegend::Line& line = legend.lines[static_cast<std::size_t>(k)];
        PrintMarkerLegendLine(line.line, line.text);
      }
    }
    // State 0 switches a hidden marker off, and the point -1 keeps its place. Shown markers are
    // left for PlaceGraphMarkers.
    for (int m = 1; m <= kMarkerCount; ++m)
      if (!markers.MarkerSetup(m).Displayed) PlaceMarker(g, 0, -1, 0, m - 1);
  } else {
    for (int m = 1; m <= kMarkerCount; ++m) PlaceMarker(g, 0, -1, 0, m - 1);
  }
}

// Sets the state of each shown marker. With keepMarkers, trace and point are passed as -1 and stay
// as they are; otherwise the marker goes to trace 0 at its stored point.
void PlaceGraphMarkers(int graph, bool keepMarkers) {
  const MarkerState& markers = Markers();
  if (!markers.MarkersOn) return;
  for (int m = 1; m <= kMarkerCount; ++m) {
    const MarkerSettings& ms = markers.MarkerSetup(m);
    if (!ms.Displayed) continue;
    int state = ms.Active ? 2 : 1;
    // Being the reference outranks being active. A marker already in state 4 stays a fixed
    // reference; without this check each call would turn it back into an ordinary one, state 3.
    if (ms.Reference) state = MarkerStateOf(graph, m) == 4 ? 4 : 3;
    if (keepMarkers) PlaceMarker(graph - 1, -1, -1, state, m - 1);
    else PlaceMarker(graph - 1, 0, ms.Point, state, m - 1);
  }
}
