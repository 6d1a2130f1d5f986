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

std::string ScaleCaptionText(const GraphSettings& s) {
  return rt::Format(s.Scale, s.Scale >= 0.1 ? "#0.0#" : "#0.00#") + " " + s.Units + "/DIV";
}

std::string RefCaptionText(const GraphSettings& s) { return rt::Format(s.RefValue, "#0.0#") + " " + s.Units; }

std::string GraphTitleText(const GraphSettings& s) {
  const FormatFlags f = FlagsOf(s);
  if (f.smith) return s.Parameter + " Reflection Z";
  if (f.polar) return s.Parameter + " linear  " + rt::Format(s.Scale, "#0.0#") + " " + s.Units + "/div";
  if (f.td) {
    const TimeDomainState& td = TimeDomain();
    const std::string window = td.TDWindow == "Rect"      ? std::string("Rect")
                               : td.TDWindow == "KaiserB" ? "KB " + rt::CStr(td.TDKaiserOrder)
                                                          : std::string("Hann");
    return s.Parameter + "TD (" + window + ")";
  }
  return s.Parameter + " " + s.Format;
}

std::string StartLabelText(const GraphSettings& s) {
  if (FlagsOf(s).td) return rt::Format(Plan().TimeStart, "###0.0000") + " ns";
  return rt::Format(Plan().FreqStart / 1e6, "###0.0000") + " MHz";
}

std::string StopLabelText(const GraphSettings& s) {
  const SweepPlanState& plan = Plan();
  if (FlagsOf(s).td) return rt::Format(plan.TimeStop, "###0.0000") + " ns";
  if (!plan.CWMode) return rt::Format(plan.FreqStop / 1e6, "###0.0000") + " MHz";
  return rt::Format(plan.CWTimePerPoint, "###0.0") + " ms/pt";
}

MarkerLegend MarkerLegendLines() {
  MarkerLegend legend;
  auto add = [&legend](int line, std::string text) {
    legend.lines[static_cast<std::size_t>(legend.count++)] = {line, std::move(text)};
  };
  const MarkerState& markers = Markers();
  int d = 0;
  for (int m = 1; m <= kMarkerCount; ++m) {
    const MarkerSettings& ms = markers.MarkerSetup(m);
    if (!ms.Displayed || !ms.Reference) continue;
    for (int a = 1; a <= kMarkerCount; ++a)
      if (markers.MarkerSetup(a).Active) d = a;
    add(0, "delta (" + rt::CStr(d) + "-" + rt::CStr(m) + ")");
  }
  // With a delta line on top, marker m moves down to line m.
  for (int m = 1; m <= kMarkerCount; ++m) {
    if (!markers.MarkerSetup(m).Displayed) continue;
    if (d > 0) d = 1;
    add(d + m - 1, "Marker " + rt::CStr(m));
  }
  return legend;
}

void DrawGraphPanel(int graph, int position) {
  const GraphSettings& s = Graphs().GraphSetup(graph);
  const FormatFlags f = FlagsOf(s);
  const SweepPlanState& plan = Plan();
  const int g = graph - 1;
  SetPlotContext(g, s.ActiveChannel, true, f.td ? plan.TimeStart : plan.FreqStart,
                 f.td ? plan.TimeStep : plan.FreqStep, s.RefValue, s.Scale, s.RefPosition,
                 plan.NumPoints, s.Units, f.smith, f.td, f.polar);
  const bool markersOn = Markers().MarkersOn;
  DrawGraphFrame(PicGraph(), g, position, markersOn);

  if (!f.smith && !f.polar) {
    DrawReferenceMarks(PicGraph(), g, s.RefPosition, s.Scale, s.RefValue);
    PrintDivCaption(g, ScaleCaptionText(s));
    PrintRefCaption(g, RefCaptionText(s));
  }
  PrintGraphTitle(g, f.smith, f.polar, GraphTitleText(s));
  PrintStartCaption(g, f.smith, f.polar, StartLabelText(s));
  PrintStopCaption(g, f.smith, f.polar, StopLabelText(s));

  const MarkerState& markers = Markers();
  if (markersOn) {
    if (s.ActiveChannel) {
      const MarkerLegend legend = MarkerLegendLines();
      for (int k = 0; k < legend.count; ++k) {
        const MarkerLegend::Line& line = legend.lines[static_cast<std::size_t>(k)];
        PrintMarkerLegendLine(line.line, line.text);
      }
    }
    for (int m = 1; m <= kMarkerCount; ++m)
      if (!markers.MarkerSetup(m).Displayed) PlaceMarker(g, 0, -1, 0, m - 1);
  } else {
    for (int m = 1; m <= kMarkerCount; ++m) PlaceMarker(g, 0, -1, 0, m - 1);
  }
}

void PlaceGraphMarkers(int graph, bool keepMarkers) {
  const MarkerState& markers = Markers();
  if (!markers.MarkersOn) return;
  for (int m = 1; m <= kMarkerCount; ++m) {
    const MarkerSettings& ms = markers.MarkerSetup(m);
    if (!ms.Displayed) continue;
    int state = ms.Active ? 2 : 1;
    if (ms.Reference) state = MarkerStateOf(graph, m) == 4 ? 4 : 3;
    if (keepMarkers) PlaceMarker(graph - 1, -1, -1, state, m - 1);
    else PlaceMarker(graph - 1, 0, ms.Point, state, m - 1);
  }
}
