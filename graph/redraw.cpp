#include "graph/redraw.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "graph/graphhooks.h"
#include "graph/graphpanel.h"
#include "graph/memoryhold.h"
#include "graph/plotting.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/trace.h"

GraphEngineHooks& GraphHooks() { return platform::ModuleState<GraphEngineHooks>(); }

namespace {

struct Placement {
  int graph;     // 1..4
  int position;  // layout position code
};

// The graphs a layout draws, in drawing order.
std::span<const Placement> LayoutGraphs(const std::string& layout) {
  static constexpr std::array<Placement, 4> kAll{{{1, 1}, {2, 3}, {3, 4}, {4, 6}}};
  static constexpr std::array<Placement, 1> kOne{{{1, 0}}};
  static constexpr std::array<Placement, 2> kOneTwo{{{1, 2}, {2, 5}}};
  static constexpr std::array<Placement, 2> kThreeFour{{{3, 2}, {4, 5}}};
  if (layout == "one") return kOne;
  if (layout == "one-two") return kOneTwo;
  if (layout == "three-four") return kThreeFour;
  return kAll;
}

bool IsLayoutWord(const std::string& layout) {
  return layout == "all" || layout == "one" || layout == "one-two" || layout == "three-four";
}

void Repaint(platform::PictureBox& pic) {
  if (auto& f = GraphHooks().RepaintCachedTraces) f(pic);
}
void DrawMarkers(platform::PictureBox& pic) {
  if (auto& f = GraphHooks().DrawMarkers) f(pic);
}

// The corrected point arrays of a parameter name; S21's for any other name,
// as the re-format pass takes them.
struct PointArrays {
  const double* re;
  const double* im;
};
PointArrays Corrected(std::string_view parameter) {
  const CorrectedDataState& c = CorrectedData();
  if (parameter == "S11") return {c.S11Re.data(), c.S11Im.data()};
  if (parameter == "S12") return {c.S12Re.data(), c.S12Im.data()};
  if (parameter == "S22") return {c.S22Re.data(), c.S22Im.data()};
  return {c.S21Re.data(), c.S21Im.data()};
}

// Memory of graph g, drawn from the memory points, each first held against
// the corrected data when a hold is selected.
void DrawMemoryTrace(platform::PictureBox& pic, int g, int points, MemoryHoldOption hold) {
  GraphState& graphs = Graphs();
  const GraphSettings& s = graphs.GraphSetup(g);
  MapTrace(pic, g - 1, 1, points, false);  // the Cls below clears what PlotTrace would draw
  const bool holding = hold != MemoryHoldOption::Off && s.Format != "TD";
  const PointArrays data = Corrected(s.Parameter);
  double* memory = graphs.MemoryData.Row(g);
  for (int n = 1; n <= points; ++n) {
    double& re = memory[2 * n];
    double& im = memory[2 * n + 1];
    if (holding && TestMemoryHold(n, s.Parameter, s.Format, re, im)) {
      re = data.re[n - 1];
      im = data.im[n - 1];
    }
    FormatChannelTrace(re, im, n, s.Parameter, 1, g);
  }
  pic.Cls();
  Repaint(pic);
}

void DrawLimitTraces(platform::PictureBox& pic, int g, int points) {
  MapTrace(pic, g - 1, 2, points, false);  // the Cls below clears what PlotTrace would draw
  MapTrace(pic, g - 1, 3, points, false);
  const float* limits = Limits().LimitData.Row(g);
  for (int n = 1; n <= points; ++n) {
    StorePlotPoint(n, g - 1, 2, limits[2 * n], 0);
    StorePlotPoint(n, g - 1, 3, limits[2 * n + 1], 0);
  }
  pic.Cls();
  Repaint(pic);
}

// Formats whose result depends on how often they ran: "Group Delay" shows
// at point 1 what point 2 held before, and "TD" transforms only every
// second time while a fast sweep runs.
bool ShownInCountingFormat(const GraphState& graphs, std::string_view parameter) {
  for (int g = 1; g <= kGraphs; ++g) {
    const GraphSettings& s = graphs.GraphSetup(g);
    if (s.Parameter == parameter && (s.Format == "Group Delay" || s.Format == "TD")) return true;
  }
  return false;
}

// One re-format pass: for g = 1..4, graph g's parameter when it is `own`,
// else `other`, over all points. Formatting a parameter again in the same
// pass stores the same values, so each is formatted once, unless a graph
// showing it is in a format that counts its runs.
void FormatPass(const GraphState& graphs, int points, std::string_view own, std::string_view other) {
  std::array<std::string_view, kGraphs> done{};
  auto end = done.begin();
  for (int g = 1; g <= kGraphs; ++g) {
    const std::string_view parameter = graphs.GraphSetup(g).Parameter == own ? own : other;
    const bool repeat = std::find(done.begin(), end, parameter) != end;
    if (repeat && !ShownInCountingFormat(graphs, parameter)) continue;
    if (!repeat) *end++ = parameter;
    const PointArrays a = Corrected(parameter);
    FormatTraceBlock(a.re, a.im, 1, points, parameter, 0);
  }
}

}  // namespace

void RedrawGraphs(bool keepMarkers) {
  GraphState& graphs = Graphs();
  platform::PictureBox& pic = PicGraph();
  const SweepPlanState& plan = Plan();
  // Point arrays hold 10001 points; a count beyond them draws what they hold.
  const int points = std::clamp<int32_t>(plan.NumPoints, 0, kMaxPoints);

  ClearGraphPicture(0);
  pic.Cls();
  pic.SetDrawMode(platform::vbCopyPen);
  ResetTraceStyles();
  if (Enhancement().ConvertToSysZo) DrawZoCaption();

  graphs.GraphYDivisions = graphs.DisplayLayout == "one" ? 12 : 10;
  if (!IsLayoutWord(graphs.DisplayLayout)) graphs.DisplayLayout = "all";
  const std::span<const Placement> layout = LayoutGraphs(graphs.DisplayLayout);

  if (graphs.DisplayLayout != "all")
    for (int g = 0; g < kGraphs; ++g)
      SetPlotContext(g, false, false, plan.FreqStart, plan.FreqStep, 0, 1, 5, plan.NumPoints, "dB",
                     false, false, false);
  for (const Placement& p : layout) {
    DrawGraphPanel(p.graph, p.position);
    PlaceGraphMarkers(p.graph, keepMarkers);
  }
  ClearGraphPicture(-1);

  for (const Placement& p : layout)
    for (int t = 1; t <= 3; ++t) ClearTraceDrawn(p.graph - 1, t);

  if (graphs.DisplayData == "Data+") {
    const auto& holdHook = GraphHooks().MemoryHold;
    const MemoryHoldOption hold = holdHook ? holdHook() : MemoryHoldOption::Off;
    for (const Placement& p : layout) {
      const GraphSettings& s = graphs.GraphSetup(p.graph);
      if (s.MemoryParameter == s.Parameter && s.MemoryValid) DrawMemoryTrace(pic, p.graph, points, hold);
    }
  }
  ClearGraphPicture(-1);
  pic.Cls();

  if (Limits().LimitsActive)
    for (const Placement& p : layout) {
      const GraphSettings& s = graphs.GraphSetup(p.graph);
      if (s.Format != "Smith" && s.LimitsOn) DrawLimitTraces(pic, p.graph, points);
    }
  ClearGraphPicture(-1);  // the background: frames, grids, captions, memory, limits

  // The data traces' polylines would only be painted over: the marker
  // drawing paints every drawn trace from the caches, and the Cls after the
  // re-format below returns to the background before the picture is shown.
  for (const Placement& p : layout) MapTrace(pic, p.graph - 1, 0, points, graphs.DataTraceCacheValid);
  graphs.DataTraceCacheValid = true;
  DrawMarkers(pic);
  pic.Refresh();

  // Every shown parameter's trace again from the corrected data, in the
  // current format. The formatting reads the arrays and never writes them.
  graphs.GraphsInitialised = false;
  FormatPass(graphs, points, "S11", "S21");
  graphs.GraphsInitialised = true;
  FormatPass(graphs, points, "S22", "S12");

  // A graph shown in another parameter or format than at its last redraw
  // has its markers placed again on the trace as now formatted: the
  // placement above read the caches before they held the new format, and a
  // fixed reference keeps what it was placed with, which would be a value
  // of the other kind. Otherwise a fixed reference stays as it was fixed.
  GraphPlotState& plot = GraphPlot();
  for (const Placement& p : layout) {
    const GraphSettings& s = graphs.GraphSetup(p.graph);
    std::string& placedOn = plot.PlacedOn[static_cast<size_t>(p.graph - 1)];
    // "Parameter Format", compared in place: a redraw at unchanged settings
    // builds no string (the assignment reuses the one it keeps).
    const std::size_t n = s.Parameter.size();
    const bool same = placedOn.size() == n + 1 + s.Format.size() &&
                      placedOn.compare(0, n, s.Parameter) == 0 && placedOn[n] == ' ' &&
                      placedOn.compare(n + 1, std::string::npos, s.Format) == 0;
    if (same) continue;
    PlaceGraphMarkers(p.graph, true);
    placedOn.assign(s.Parameter).append(1, ' ').append(s.Format);
  }

  pic.Cls();
  DrawMarkers(pic);
  pic.Refresh();
}
