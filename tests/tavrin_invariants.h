#pragma once
// What must hold of the main window whatever the user did before: each a
// function of the state in force, returning the mismatches as readable
// lines (empty when all holds). The window walker calls them after every
// step; the scenario tests call them at their end states.
//
//   EXPECT_THAT(kxinv::StatusPanelMismatches(form), ::testing::IsEmpty());
//
// They read the module state and the main window only, never what a test
// knows of the steps that led there; the one exception is the data-trace
// check, which takes how many points of the plan in force have been measured
// (the walker counts them itself, a test knows them).
#include <QImage>
#include <QPushButton>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/calkit.h"
#include "graph/displaycolours.h"
#include "graph/plotting.h"
#include "limits/NewLimitsSet.h"
#include "markers/drawing.h"
#include "link/link.h"
#include "link/senders.h"
#include "mainwindow/Form1.h"
#include "mainwindow/windowregistry.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"
#include "program/mainstate.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/markerstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "statefile/calstatusfile.h"
#include "state/hooks.h"

namespace kxinv {

using Mismatches = std::vector<std::string>;

inline std::string Quoted(const QString& s) { return "\"" + s.toStdString() + "\""; }
inline std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The calibration status texts panel 3 may read for the kinds in force: the
// plain text, with "?" (the status restore, a file's load) or " ?" (a plan
// download, a level change) when the terms are not exact for the plan or
// level. The status restore and the end of a limit failure mark only
// interpolated terms, so a level of another calibration may read plain.
// With no kind in force "UNCAL", or "UnCal" as a deleted calibration leaves
// it.
inline std::vector<std::string> CalStatusTexts() {
  const CalibrationState& c = Cal();
  const SweepPlanState& p = Plan();
  std::vector<std::string> plain;
  if (c.CalS11) plain.push_back("S11 Cal");
  if (c.CalS21) plain.push_back("S21 Cal");
  if (c.Cal12Term) plain.push_back(c.CalUnknownThru ? "12 Term Cal (U/T)" : "12 Term Cal");
  if (c.CalS11S21) plain.push_back("S11+S21 Cal");
  if (plain.empty()) return {"UNCAL", "UnCal", c.CalInterpolated ? "UNCAL?" : "UNCAL"};
  const bool doubtful = sweepplan::LevelDiffersFromCal(p) || c.CalInterpolated;
  std::vector<std::string> texts;
  for (const std::string& t : plain) {
    if (!c.CalInterpolated) texts.push_back(t);
    if (!doubtful) continue;
    texts.push_back(t + "?");
    // The downloads write the unknown-thru text with "?" alone.
    texts.push_back(t.back() == ')' ? t + "?" : t + " ?");
  }
  return texts;
}

inline std::string StepPanelText(const SweepPlanState& p) {
  if (p.CWMode) return " CW";
  if (p.FreqStep > 1e5) return rt::Format(p.FreqStep / 1e6, "###0.0000") + " MHz";
  return rt::Format(p.FreqStep / 1e3, "###0.0000") + " kHz";
}

// Transient texts of panel 3 that the status restore (Timer2) or the next
// status refresh takes back: an overload warning, a limit failure.
inline bool TransientCalPanelText(const Form1& f, const std::string& text) {
  if (text == "Port 1 Overload!" || text == "Port 2 Overload!") return f.Timer2.isActive();
  if (Limits().LimitFail) return text.find(" fail, Ch ") != std::string::npos;
  return false;
}

// The panels against the state in force, with no sweep active (a sweep
// writes its own counts into them as it goes). Which panel shows what: 1 the
// serial number, 2 the link, 3 the calibration kind, 4 the port-1 level,
// 5 the sweep status, 6 the frequency step, 7 the points, 8 the receiver
// bandwidth, 9 the averages.
inline Mismatches StatusPanelMismatches(const Form1& f) {
  Mismatches out;
  const SweepPlanState& p = Plan();
  const SweepState& s = Sweep();
  auto mismatch = [&](int n, const std::string& expected) {
    out.push_back("panel " + std::to_string(n) + " reads " + Quoted(f.PanelText(n)) +
                  " where the state in force gives " + Quoted(expected));
  };
  auto is = [&](int n, const std::string& text) { return f.PanelText(n).toStdString() == text; };

  if (MainWin().SerialNumber != 0 && !is(1, MainWin().SerialNumberText))
    mismatch(1, MainWin().SerialNumberText);

  const std::string panel3 = f.PanelText(3).toStdString();
  const std::vector<std::string> cal = CalStatusTexts();
  bool calOk = TransientCalPanelText(f, panel3);
  for (const std::string& t : cal) calOk = calOk || panel3 == t;
  if (!calOk) {
    std::string any;
    for (const std::string& t : cal) any += (any.empty() ? "" : " or ") + Quoted(t);
    out.push_back("panel 3 reads " + Quoted(panel3) + " where the calibration in force gives " + any);
  }

  // Written "#0.0" by the plan entry and the enhancement window, "#0" by the
  // loads and Apply Cal.
  const std::string level1 = "P1 Level: " + rt::Format(p.TestLevel, "#0.0") + "dBm";
  const std::string level2 = "P1 Level: " + rt::Format(p.TestLevel, "#0") + "dBm";
  if (!is(4, level1) && !is(4, level2)) mismatch(4, level1 + "\" or \"" + level2);

  // No sweep runs: the panel, and the text a redraw of a time-domain graph,
  // the diagnostics log and the calibration's log line take from the state,
  // say so.
  if (!is(5, "Sweep Off")) mismatch(5, "Sweep Off");
  if (s.SweepStatusText != "Sweep Off")
    out.push_back("the sweep status in force reads " + Quoted(s.SweepStatusText) +
                  " with no sweep running");
  if (!is(6, StepPanelText(p))) mismatch(6, StepPanelText(p));
  if (!is(7, "Pts: " + std::to_string(p.NumPoints))) mismatch(7, "Pts: " + std::to_string(p.NumPoints));
  if (p.IFBWIndex >= 0 && p.IFBWIndex <= 10) {
    const std::string bw = senders::kBandwidthTexts[static_cast<size_t>(p.IFBWIndex)];
    if (!is(8, bw)) mismatch(8, bw);
  }
  // A sweep that averaged leaves its last count (from 0) standing.
  const std::string panel9 = f.PanelText(9).toStdString();
  bool averagesOk = panel9 == "Averages: " + std::to_string(s.NumAverages);
  if (!averagesOk && s.NumAverages > 1 && panel9.rfind("Averages: ", 0) == 0) {
    const int shown = std::atoi(panel9.c_str() + 10);
    averagesOk = shown >= 0 && shown <= s.NumAverages;
  }
  if (!averagesOk) mismatch(9, "Averages: " + std::to_string(s.NumAverages));
  return out;
}

// Every shown graph's axis is the plan in force: its first point, its step
// (frequency, or time for the time-domain format) and its point count; the
// data trace holds no point beyond the plan, and none of its drawn pixels
// lies outside its graph.
inline Mismatches GraphAxisMismatches() {
  Mismatches out;
  const SweepPlanState& p = Plan();
  for (int g = 0; g < kGraphs; ++g) {
    const PlotContext& c = PlotContextOf(g);
    if (!c.Shown) continue;
    const std::string name = "graph " + std::to_string(g + 1);
    if (c.PointCount != p.NumPoints)
      out.push_back(name + "'s axis has " + std::to_string(c.PointCount) + " points, the plan " +
                    std::to_string(p.NumPoints));
    if (!c.IsSmith && !c.IsPolar) {
      // A time axis is held in Single precision.
      const double start = c.IsTimeAxis ? static_cast<float>(p.TimeStart) : p.FreqStart;
      const double step = c.IsTimeAxis ? static_cast<float>(p.TimeStep) : p.FreqStep;
      const double axisStart = c.IsTimeAxis ? c.AxisStartTD : c.AxisStart;
      const double axisStep = c.IsTimeAxis ? c.AxisStepTD : c.AxisStep;
      if (axisStart != start || axisStep != step) {
        std::ostringstream m;
        m.precision(12);
        m << name << "'s " << (c.IsTimeAxis ? "time" : "frequency") << " axis starts at "
          << axisStart << " by " << axisStep << ", the plan in force at " << start << " by " << step;
        out.push_back(m.str());
      }
    }
    const TraceStyle& data = TraceStyleOf(g, 0);
    if (data.Drawn && data.PointCount > p.NumPoints)
      out.push_back(name + "'s data trace has " + std::to_string(data.PointCount) +
                    " points, the plan " + std::to_string(p.NumPoints));
    if (data.Drawn && !c.IsSmith && !c.IsPolar) {
      const int32_t n = std::min(DataPointsShown(g, data.PointCount), p.NumPoints);
      for (int32_t k = 1; k <= n; ++k) {
        const int32_t x = GraphPlot().TracePixels(1, g, 0, k);
        if (x < c.Left - 1 || x > c.Right + 1) {
          out.push_back(name + "'s data point " + std::to_string(k) + " is drawn at x " +
                        std::to_string(x) + ", outside the graph's " + std::to_string(c.Left) +
                        ".." + std::to_string(c.Right));
          break;
        }
      }
    }
  }
  return out;
}

// Pixels of the data trace's colour inside graph g's (0..3) plot area, by
// column: what the picture shows of the data.
// The marker lists of the rectangular graphs are printed in the data trace's
// colour on rows of the picture (where the last marker pass printed them,
// markers::MarkerListBoxes); those rows are text, not the trace, and are
// left out.
struct RowBand {
  int from = 0, to = -1;
};
// Markers are drawn whenever one is set, whether or not their box is shown.
inline bool AnyMarkerSet() {
  for (int g = 0; g < kGraphs; ++g)
    for (int m = 0; m < kMarkerCount; ++m)
      if (Markers().MarkerTable(g, m).State > 0) return true;
  return false;
}

inline std::vector<RowBand> MarkerListRows() {
  std::vector<RowBand> bands;
  for (int g = 0; g < kGraphs; ++g) {
    const PlotContext& c = PlotContextOf(g);
    if (!c.Shown || c.IsSmith || c.IsPolar) continue;
    for (const QRect& box : markers::MarkerListBoxes(g)) bands.push_back({box.top() - 1, box.bottom() + 2});
  }
  return bands;
}

inline std::vector<int> DataTraceColumns(int g) {
  const QImage& im = PicGraph().Image();
  const PlotContext& c = PlotContextOf(g);
  const QRgb ink = platform::OleToRgb(DisplayColours().DataTraceColour) & 0xFFFFFF;
  std::vector<int> columns;
  if (im.isNull()) return columns;
  const std::vector<RowBand> text = MarkerListRows();
  const auto inText = [&](int y) {
    return std::any_of(text.begin(), text.end(),
                       [y](const RowBand& b) { return y >= b.from && y <= b.to; });
  };
  for (int x = std::max(c.Left + 1, 0); x < c.Right && x < im.width(); ++x)
    for (int y = std::max(c.Top + 1, 0); y < c.Bottom && y < im.height(); ++y)
      if ((im.pixel(x, y) & 0xFFFFFF) == ink && !inText(y)) {
        columns.push_back(x);
        break;
      }
  return columns;
}

// No graph shows data of another plan: with `measured` points of the plan
// in force measured (or loaded) so far, pixels of the data trace's colour
// lie only where those points are drawn (a rectangular graph: up to the
// column of point `measured`, with the pen's width), and nowhere when none
// is. Colours shared with other items make the check meaningless; it is
// left out then.
inline Mismatches DataTraceMismatches(int32_t measured) {
  Mismatches out;
  const DisplayColourState& colours = DisplayColours();
  const OleColor ink = colours.DataTraceColour;
  if (ink == colours.GraphBackColour || ink == colours.GridColour || ink == colours.GraphTextColour ||
      ink == colours.OutlineColour || ink == colours.MemoryTraceColour ||
      ink == colours.LimitLineColour)
    return out;
  const int32_t points = Plan().NumPoints;
  for (int g = 0; g < kGraphs; ++g) {
    const PlotContext& c = PlotContextOf(g);
    if (!c.Shown) continue;
    const std::vector<int> columns = DataTraceColumns(g);
    if (columns.empty()) continue;
    const std::string name = "graph " + std::to_string(g + 1);
    if (measured <= 0) {
      out.push_back(name + " shows " + std::to_string(columns.size()) +
                    " columns of data-trace pixels (from x " + std::to_string(columns.front()) +
                    ") with no point of the plan in force measured");
      continue;
    }
    if (c.IsSmith || c.IsPolar || c.IsTimeAxis || measured >= points || points < 2) continue;
    const double last =
        c.Left + static_cast<double>(measured - 1) * (c.Right - c.Left) / (points - 1);
    // A marker on a point measured draws its symbol and number about it, in
    // the trace's colour: up to 1.4 widths of its label right of the point.
    const int symbol =
        AnyMarkerSet() ? static_cast<int>(std::ceil(1.4 * PicGraph().TextWidth(" 8"))) + 2 : 0;
    const int allowed =
        static_cast<int>(std::ceil(last)) + std::max(TraceStyleOf(g, 0).DrawWidth + 1, symbol);
    if (columns.back() > allowed)
      out.push_back(name + " shows data-trace pixels up to x " + std::to_string(columns.back()) +
                    " with points 1.." + std::to_string(measured) + " of " +
                    std::to_string(points) + " measured (drawn up to x " +
                    std::to_string(allowed) + ")");
  }
  return out;
}

// The Limit Lines window shows the limit test in force: a channel ticked,
// applied and enabled there tests the trace exactly while LimitsActive is
// set (a file's half-ticked "Enable Limits" counts as enabling, as its
// reader takes it; Apply wants it ticked).
inline Mismatches LimitWindowMismatches() {
  Mismatches out;
  windows::WindowRegistry().ForEachWindow(
      [&](const windows::Window&, QWidget& window) {
        auto* w = dynamic_cast<NewLimitsSet*>(&window);
        if (!w) return;
        const Qt::CheckState enable = w->Check37->checkState();
        bool byLoad = false, byApply = false;
        for (int c = 1; c <= 4; ++c) {
          const bool shown = w->ShowLimits(c)->checkState() == Qt::Checked &&
                             w->LimitsApplied[static_cast<size_t>(c - 1)];
          byLoad = byLoad || (shown && enable != Qt::Unchecked);
          byApply = byApply || (shown && enable == Qt::Checked);
        }
        const bool active = Limits().LimitsActive;
        if (active && !byLoad)
          out.push_back("the limit test is on, and the Limit Lines window shows no channel enabled");
        if (!active && byApply)
          out.push_back("the limit test is off, and the Limit Lines window shows a channel ticked, "
                        "applied and enabled");
      },
      [](const windows::Window& w) { return w.name == "NewLimitsSet"; });
  return out;
}

// Each Set Parameters button shows ButtonActiveColour while its window is
// open and ButtonColour otherwise; the Calibration button also while the
// window is asked for during a sweep (it opens when the loop returns). The
// colour scheme, applied while a window is open, gives its button
// ButtonColour: `repainted` names the windows (registry names) open when it
// was last applied and open since.
inline Mismatches ButtonLookMismatches(const Form1& f, const std::vector<std::string>& repainted = {}) {
  Mismatches out;
  const DisplayColourState& c = DisplayColours();
  if (c.ButtonActiveColour == c.ButtonColour) return out;
  windows::WindowRegistry().ForEachWindow(
      [&](const windows::Window& w, QWidget& window) {
        auto* button = f.findChild<QPushButton*>(QString::fromStdString(w.button));
        if (!button) {
          out.push_back(w.name + "'s button " + w.button + " is not on the main window");
          return;
        }
        const OleColor shown = platform::controls::BackColour(*button);
        const bool open = window.isVisible();
        const bool pending = w.button == "SetCal" && Sweep().CalStepState;
        const bool active = shown == c.ButtonActiveColour;
        const bool schemed =
            std::find(repainted.begin(), repainted.end(), w.name) != repainted.end();
        if (open && schemed) {
          if (shown != c.ButtonColour)
            out.push_back(w.button + " does not show ButtonColour while " + w.name +
                          " is open after the colour scheme was applied");
        } else if (open && !active)
          out.push_back(w.button + " does not show the active colour while " + w.name + " is open");
        else if (!open && !pending && shown != c.ButtonColour)
          out.push_back(w.button + (active ? " shows the active colour" : " shows another colour") +
                        " while " + w.name + " is closed");
      },
      [](const windows::Window& w) { return !w.button.empty(); });
  return out;
}

// ------------------------------------------------------------ state records
// The state a start restores from what File > Exit saved, as "name = value"
// lines: the plan, the calibration and a digest of its terms, the graphs,
// markers, limits, enhancement, colours and kits.

inline uint64_t Digest(const void* data, size_t bytes, uint64_t h = 1469598103934665603ull) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

template <class T>
std::string Val(const T& v) {
  std::ostringstream s;
  s.precision(15);
  s << v;
  return s.str();
}

inline std::vector<std::string> StateRecords() {
  std::vector<std::string> r;
  auto add = [&](const std::string& name, const std::string& value) { r.push_back(name + " = " + value); };
  const SweepPlanState& p = Plan();
  add("NumPoints", Val(p.NumPoints));
  add("FreqStart", Val(p.FreqStart));
  add("FreqStop", Val(p.FreqStop));
  add("FreqStep", Val(p.FreqStep));
  add("CWMode", Val(p.CWMode));
  if (p.CWMode) add("CWTimePerPoint", Val(p.CWTimePerPoint));
  add("TestLevel", Val(p.TestLevel));
  add("IFBWIndex", Val(p.IFBWIndex));
  add("TimeStart", Val(p.TimeStart));
  add("TimeStop", Val(p.TimeStop));
  const CalibrationState& c = Cal();
  add("CalS11", Val(c.CalS11));
  add("CalS21", Val(c.CalS21));
  add("CalS11S21", Val(c.CalS11S21));
  add("Cal12Term", Val(c.Cal12Term));
  add("CalUnknownThru", Val(c.CalUnknownThru));
  add("CalInterpolated", Val(c.CalInterpolated));
  if (c.CalInForce()) {
    add("CalLevel", Val(p.CalLevel));
    add("CalPlan", Val(c.CalPlan.CalFreqStart) + " " + Val(c.CalPlan.CalFreqStop) + " " +
                       Val(c.CalPlan.CalNumPoints));
    const size_t n = static_cast<size_t>(std::clamp(p.NumPoints, 0, kMaxPoints));
    // The unknown-thru terms are the calibration's only when it is of that
    // kind (the file keeps them then only).
    const int terms = c.CalUnknownThru ? term::kCount : term::UTTerm36;
    for (int k = 0; k < terms; ++k) {
      // The file keeps the terms as text: compared to 9 digits.
      uint64_t h = 1469598103934665603ull;
      for (size_t i = 0; i < n; ++i) {
        float v = static_cast<float>(c.ErrorTerms[k][i]);
        if (v == 0) v = 0;  // -0 is written as 0
        h = Digest(&v, sizeof v, h);
      }
      auto asWritten = [&](size_t i) {
        const float v = static_cast<float>(c.ErrorTerms[k][i]);
        return v == 0 ? 0.0f : v;
      };
      add("ErrorTerm " + std::to_string(k),
          n ? "first " + Val(asWritten(0)) + ", last " + Val(asWritten(n - 1)) + ", digest " +
                  Val(h)
            : "none");
    }
  }
  const GraphState& g = Graphs();
  for (int n = 1; n <= graph::kChannels; ++n) {
    const GraphSettings& s = g.GraphSetup(n);
    add("Graph" + std::to_string(n), s.Parameter + " " + s.Format + " " + s.Units + " ref " +
                                         Val(s.RefValue) + " at " + Val(s.RefPosition) + " scale " +
                                         Val(s.Scale) + (s.ActiveChannel ? " active" : "") +
                                         (s.LimitsOn ? " limits" : "") +
                                         (s.MemoryValid ? " memory " + s.MemoryParameter : ""));
  }
  add("DisplayLayout", g.DisplayLayout);
  add("DisplayData", g.DisplayData);
  add("MemoryHasData", Val(g.MemoryHasData));
  add("DisplayOption", Val(g.DisplayOption));
  const MarkerState& m = Markers();
  add("MarkersOn", Val(m.MarkersOn));
  for (int k = 1; k <= kMarkerCount; ++k) {
    const MarkerSettings& s = m.MarkerSetup(k);
    // A marker not shown has no place of its own: the markers window's
    // start takes marker 1's from the graph, where it is not drawn.
    add("Marker" + std::to_string(k), std::string(s.Displayed ? "shown" : "-") +
                                          (s.Reference ? " reference" : "") +
                                          (s.Active ? " active" : "") +
                                          (s.Displayed ? " at " + Val(s.Point) : ""));
  }
  const LimitState& l = Limits();
  add("LimitsActive", Val(l.LimitsActive));
  // The alarm is kept as the limit window's boxes, which the next start
  // applies: ticked and not yet applied, it is on after the start.
  const NewLimitsSet& limitsWindow = NewLimitsSetWindow();
  add("LimitBoxes", std::string(limitsWindow.Check37->isChecked() ? "enabled" : "-") +
                        (limitsWindow.Check38->isChecked() ? " alarm" : ""));
  uint64_t lh = 1469598103934665603ull;
  for (int ch = 1; ch <= graph::kChannels; ++ch)
    lh = Digest(l.LimitData.Row(ch), sizeof(float) * 2 * graph::kChannelPoints, lh);
  add("LimitData", Val(lh));
  const EnhancementSettings& e = Enhancement();
  add("SysZo", Val(e.SysZo));
  add("ConvertToSysZo", Val(e.ConvertToSysZo));
  // The file keeps the relative permittivity as a Single.
  add("RefPlane", Val(e.RefPlane) + " er " + Val(static_cast<float>(e.RefPlaneEr)) + " " +
                      e.RefPlaneUnits);
  add("RefPlaneMode", Val(e.RefPlaneMode));
  const DisplayColourState& col = DisplayColours();
  add("Colours", Val(col.GraphBackColour) + " " + Val(col.GridColour) + " " + Val(col.DataTraceColour) +
                     " " + Val(col.MemoryTraceColour) + " " + Val(col.GraphTextColour) + " " +
                     Val(col.OutlineColour) + " " + Val(col.LimitLineColour) + " " +
                     Val(col.BackgroundColour) + " " + Val(col.ButtonColour) + " " +
                     Val(col.ButtonActiveColour));
  add("Kits", CalKit().Kit1Name + " / " + CalKit().Kit2Name);
  return r;
}

// The records that differ between two takes, as "name: before -> after".
inline Mismatches StateRecordMismatches(const std::vector<std::string>& before,
                                        const std::vector<std::string>& after) {
  Mismatches out;
  auto split = [](const std::string& line) {
    const size_t at = line.find(" = ");
    return std::pair{line.substr(0, at), at == std::string::npos ? "" : line.substr(at + 3)};
  };
  std::vector<std::pair<std::string, std::string>> b, a;
  for (const auto& l : before) b.push_back(split(l));
  for (const auto& l : after) a.push_back(split(l));
  for (const auto& record : b) {
    const std::string& name = record.first;
    auto it = std::find_if(a.begin(), a.end(), [&](const auto& x) { return x.first == name; });
    if (it == a.end())
      out.push_back(name + ": " + record.second + " -> (none)");
    else if (it->second != record.second)
      out.push_back(name + ": " + record.second + " -> " + it->second);
  }
  for (const auto& record : a)
    if (std::none_of(b.begin(), b.end(), [&](const auto& x) { return x.first == record.first; }))
      out.push_back(record.first + ": (none) -> " + record.second);
  return out;
}

// The state in force, written as Save Cal and Status writes it, reads back:
// a value the writer puts out that the reader refuses costs the user the
// whole file (at the next start, DefCal.cal).
inline Mismatches SavedStateMismatches() {
  Mismatches out;
  // The writer first takes the markers' points from the graphs: not the
  // walk's to change.
  auto& copy = StateFileHost().CopyMarkerPoints;
  const std::function<void()> kept = copy;
  copy = nullptr;
  rt::TextWriter w;
  try {
    statefile::EmitCalFile(w);
  } catch (const std::exception& e) {
    out.push_back(std::string("the state in force cannot be saved: ") + e.what());
  }
  copy = kept;
  if (!out.empty()) return out;
  rt::TextReader in(w.Bytes(), "saved.cal");
  statefile::ReadOptions o;
  o.checkOnly = true;
  const statefile::ReadOutcome r = statefile::ReadCalStatus(in, o);
  if (r.kind != statefile::ReadOutcome::Read)
    out.push_back("the state in force, saved, would not load: " + r.description);
  return out;
}

}  // namespace kxinv
