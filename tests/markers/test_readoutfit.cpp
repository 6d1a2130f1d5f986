// Every text of the graph picture where a reader can read it, at the smallest
// screen (1024 x 768) and the larger ones the main window scales to: the
// whole redraw with the program's marker drawing, over a table of graph
// kinds (rectangular, Smith, polar, time domain) in every layout, with 1 to
// 8 markers, with and without a delta readout, on data, memory and memory
// math traces. Each picture's texts are taken as Print draws them
// (PictureBox::PrintListener); no two may overlap, each lies inside the
// picture, the readout column lies inside its MARKERS box a few pixels clear
// of its sides with its readout lines in one font, every list entry and
// readout line the markers ask for is there, and each graph's list, its
// entries as wide as they come, stays in its graph's column and off every
// plot.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QRadioButton>
#include <QRect>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "graph/graphframe.h"
#include "graph/graphhooks.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "markers/drawing.h"
#include "markers/markers.h"
#include "markers/readout.h"
#include "mainwindow/DisplayPara.h"
#include "platform/state.h"
#include "program/layoutscale.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/markerstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/timedomain.h"
#include "trace/trace.h"
#include "tests/qt_app.h"

namespace {

struct Screen {
  int width, height;
};
constexpr Screen kScreens[] = {{1024, 768}, {1280, 800}, {1920, 1080}};

// The graph picture's size and WinScaleY on a screen, as the main window
// scales them.
struct PictureSize {
  int width, height;
  float winScaleY;
};
PictureSize PictureOn(Screen s) {
  const layout::ScreenFactors f = layout::ScreenFactorsOf(s.width * layout::kTwipsPerPixel,
                                                          s.height * layout::kTwipsPerPixel);
  layout::MainLayout m = layout::DesignLayout();
  layout::ScaleLayout(m, f);
  const layout::Geometry& g = m[layout::PicGraph];
  return {layout::ToPixels(g.Width), layout::ToPixels(g.Height), f.WinScaleY};
}

// Every format the Display dialog offers, as the graph stores it, with its
// units; a format missing here fails the enumeration below.
struct FormatRow {
  const char* listed;  // the dialog's text
  const char* format;
  const char* units;
  double scale;
};
constexpr FormatRow kFormats[] = {
    {"LogMag", "LogMag", "dB", 10},
    {"Phase", "Phase", "deg", 45},
    {"Smith (S11, S22)", "Smith", "U", 1},
    {"SWR", "SWR", "U", 1},
    {"Group Delay", "Group Delay", "ns", 1},
    {"LinMag", "LinMag", "U", 0.1},
    {"Real", "Real", "U", 0.1},
    {"Imag", "Imag", "U", 0.1},
    {"TD", "TD", "U", 0.2},
    {"Polar linear", "Polar linear", "U", 0.2},
};
// The dialog's layout buttons and the layouts they choose.
struct LayoutRow {
  const char* button;
  const char* layout;
};
constexpr LayoutRow kLayouts[] = {
    {"ALL", "all"}, {"CH1", "one"}, {"CH1, CH2", "one-two"}, {"CH3, CH4", "three-four"}};

// What the markers read: the data trace, data with a memory trace (half the
// markers on the memory), or memory math (data / memory, where a Smith
// chart's impedances run into the thousands).
enum class Traces { Data, Memory, MemoryMath };
const char* TracesName(Traces t) {
  switch (t) {
    case Traces::Data: return "data";
    case Traces::Memory: return "memory";
    case Traces::MemoryMath: return "math";
  }
  return "";
}

struct Printed {
  std::string text;
  QRect box;
};

class ReadoutFit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kxtest::App(); }
  void SetUp() override {
    platform::ResetModuleState<GraphPlotState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<GraphHostHooks>();
    platform::ResetModuleState<GraphEngineHooks>();
    platform::ResetModuleState<MarkerState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<CorrectedDataState>();
    platform::ResetModuleState<LimitState>();
    platform::ResetModuleState<TraceState>();
    platform::ResetModuleState<TraceHostHooks>();
    platform::ResetModuleState<EnhancementSettings>();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<TimeDomainState>();
    TraceHost().Plot = &GraphPlotSink();
    InstallMarkerRecords();
    markers::InstallMarkerDrawing();
  }
  void TearDown() override {
    PicGraph().PrintListener = nullptr;
    markers::RemoveMarkerDrawing();
    RemoveMarkerRecords();
  }

  // A measured sweep of 1024 points (a time-domain plan) whose S-parameters
  // all lie inside the unit circle, and a memory of each a little below it.
  static void Measure() {
    SweepPlanState& plan = Plan();
    plan.NumPoints = 1024;
    plan.FreqStart = 5.859375e6;
    plan.FreqStep = 5.859375e6;
    plan.FreqStop = plan.FreqStart * plan.NumPoints;
    plan.TDSpan = 1e9 / plan.FreqStep;  // ns
    plan.TimeStart = -5;
    plan.TimeStep = plan.TDSpan / (plan.NumPoints - 1);
    Cal().Cal12Term = true;  // every parameter measured
    CorrectedDataState& d = CorrectedData();
    GraphState& graphs = Graphs();
    for (int n = 1; n <= plan.NumPoints; ++n) {
      const double t = (n - 1) / double(plan.NumPoints - 1);
      const std::size_t i = static_cast<std::size_t>(n - 1);
      const double a = 0.2 + 0.75 * t;
      d.S11Re[i] = a * std::cos(40 * t);
      d.S11Im[i] = -a * std::sin(40 * t);
      d.S21Re[i] = 0.9 * std::cos(-60 * t);
      d.S21Im[i] = 0.9 * std::sin(-60 * t);
      d.S22Re[i] = d.S11Re[i];
      d.S22Im[i] = d.S11Im[i];
      d.S12Re[i] = d.S21Re[i];
      d.S12Im[i] = d.S21Im[i];
      for (int c = 1; c <= 4; ++c) {
        const bool reflection = c == 1 || c == 4;
        graphs.MemoryData(c, n, 1) = 0.97 * (reflection ? d.S11Re[i] : d.S21Re[i]);
        graphs.MemoryData(c, n, 2) = 0.97 * (reflection ? d.S11Im[i] : d.S21Im[i]);
      }
    }
  }

  // Graph g (1..4) in a format; a Smith chart or time domain on a
  // reflection, where their readouts are longest.
  static void SetGraph(int g, const FormatRow& f) {
    GraphSettings& s = Graphs().GraphSetup(g);
    const char* parameters[] = {"S11", "S21", "S12", "S22"};
    const std::string format = f.format;
    s.Parameter = format == "Smith" || format == "TD" ? (g % 2 ? "S11" : "S22") : parameters[g - 1];
    s.Format = format;
    s.Units = f.units;
    s.Scale = f.scale;
    s.RefValue = 0;
    s.RefPosition = 5;
    s.MemoryValid = true;
    s.MemoryParameter = s.Parameter;
    Graphs().ConvertMarkerReadout(g) = true;  // the impedance readout, the longer text
  }

  // Draws the picture and returns every text printed.
  std::vector<Printed> Draw(Screen screen, const std::string& layout, const FormatRow& format,
                            int active, int markers, bool delta, Traces traces) {
    const PictureSize size = PictureOn(screen);
    GraphHost().WinScaleY = [f = size.winScaleY] { return f; };
    PicGraph().Resize(size.width, size.height);
    Measure();
    GraphState& graphs = Graphs();
    graphs.DisplayLayout = layout;
    graphs.DisplayData = traces == Traces::Data ? "Data" : traces == Traces::Memory ? "Data+" : "Memory+";
    graphs.MemoryMathOp = "Divide";
    graphs.MemoryHasData = true;
    for (int g = 1; g <= 4; ++g) {
      SetGraph(g, format);
      graphs.GraphSetup(g).ActiveChannel = g == active;
    }
    graphs.DisplayOption = static_cast<int16_t>(active);
    MarkerState& m = Markers();
    m.MarkersOn = true;
    for (int k = 1; k <= kMarkerCount; ++k) {
      MarkerSettings& s = m.MarkerSetup(k);
      s.Displayed = k <= markers;
      s.Point = static_cast<int16_t>(1 + (Plan().NumPoints - 1) * k / 9);
      s.Active = k == markers;
      s.Reference = delta && k == 1 && markers > 1;
    }
    RedrawGraphs(false);
    if (traces == Traces::Memory)  // half the markers onto the memory trace
      for (int g = 0; g < 4; ++g)
        for (int k = 0; k < kMarkerCount; k += 2) Markers().MarkerTable(g, k).Trace = 1;
    // What the picture shows: the background's texts and those of the last
    // marker pass (each pass draws on the background again). The same text
    // printed again at the same place is one text (the MARKERS caption
    // comes with every graph's frame).
    std::vector<Printed> background, live;
    bool inPass = false;
    PicGraph().PrintListener = [&](std::string_view line, const QRect& box) {
      std::vector<Printed>& to = inPass ? live : background;
      for (const Printed& p : to)
        if (p.text == line && p.box == box) return;
      to.push_back({std::string(line), box});
    };
    auto& hook = GraphHooks().DrawMarkers;
    const auto pass = hook;
    hook = [&](platform::PictureBox& pic) {
      live.clear();
      inPass = true;
      pass(pic);
      inPass = false;
    };
    // Every list entry as wide as a user's can be: three digits and two
    // decimals, negative, in both parts (a Smith chart of memory math, a long
    // time-domain or group-delay value).
    auto& entry = markers::MarkerListPlacement().PrintMarkerListEntry;
    const auto real = entry;
    entry = [&real](platform::PictureBox& pic, int graph, int listIndex, const markers::ListEntry&,
                    const std::string& units, bool smith, bool polar) {
      real(pic, graph, listIndex, {std::to_string(listIndex + 1) + ": -999.99", "-999.99"}, units, smith,
           polar);
    };
    RedrawGraphs(true);
    entry = real;
    hook = pass;
    PicGraph().PrintListener = nullptr;
    std::vector<Printed> texts = background;
    texts.insert(texts.end(), live.begin(), live.end());
    return texts;
  }
};

std::string Describe(const Printed& p) {
  return "\"" + p.text + "\" at " + std::to_string(p.box.x()) + "," + std::to_string(p.box.y()) + " " +
         std::to_string(p.box.width()) + "x" + std::to_string(p.box.height());
}


bool IsListEntry(const std::string& t) {
  return t.size() > 2 && t[0] >= '1' && t[0] <= '8' && t[1] == ':';
}
// A readout line of the MARKERS box: not the caption's title and reference
// plane, not a legend label.
bool IsReadoutLine(const std::string& t) {
  static const QRegularExpression other("^(Graph [1-4] |Ref Plane |Marker [1-8]$|delta \\()");
  return !other.match(QString::fromStdString(t)).hasMatch();
}
// A marker symbol's label (" 3") stands on the trace, wherever that runs.
bool IsSymbolLabel(const std::string& t) { return t.size() == 2 && t[0] == ' ' && t[1] >= '1' && t[1] <= '8'; }

struct Case {
  Screen screen;
  const LayoutRow* layout;
  const FormatRow* format;
  int markers;
  bool delta;
  Traces traces;
};
std::string Name(const Case& c) {
  return std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height) + " " + c.layout->layout +
         " " + c.format->format + " " + std::to_string(c.markers) + " markers" + (c.delta ? " delta" : "") +
         " " + TracesName(c.traces);
}

// Every format and layout the Display dialog offers is one this test knows.
TEST_F(ReadoutFit, TheTableHoldsEveryFormatAndLayoutOfTheDisplayDialog) {
  DisplayPara& dialog = DisplayParaWindow();
  ASSERT_GT(dialog.ListGraphType->count(), 0);
  for (int i = 0; i < dialog.ListGraphType->count(); ++i) {
    const std::string listed = dialog.ListGraphType->itemText(i).toStdString();
    EXPECT_TRUE(std::any_of(std::begin(kFormats), std::end(kFormats),
                            [&](const FormatRow& f) { return listed == f.listed; }))
        << "format \"" << listed << "\" has no row in kFormats";
  }
  EXPECT_EQ(static_cast<std::size_t>(dialog.ListGraphType->count()), std::size(kFormats));
  const std::array<QRadioButton*, 4> buttons = {dialog.Option1, dialog.Option2, dialog.Option3,
                                                dialog.Option4};
  for (QRadioButton* b : buttons)
    EXPECT_TRUE(std::any_of(std::begin(kLayouts), std::end(kLayouts),
                            [&](const LayoutRow& l) { return b->text().toStdString() == l.button; }))
        << "layout \"" << b->text().toStdString() << "\" has no row in kLayouts";
  EXPECT_EQ(dialog.findChildren<QRadioButton*>(QRegularExpression("^Option[0-9]+$")).size(),
            static_cast<qsizetype>(std::size(kLayouts)));
}

// The table: at 1024 x 768 every format in every layout with 1 to 8
// markers and a delta, and with 8 markers without it and on memory and
// memory math traces; on the larger screens 8 markers with a delta on the
// data and memory math.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const LayoutRow& l : kLayouts)
    for (const FormatRow& f : kFormats) {
      for (int n = 1; n <= kMarkerCount; ++n) cases.push_back({kScreens[0], &l, &f, n, n > 1, Traces::Data});
      for (const Traces t : {Traces::Data, Traces::Memory, Traces::MemoryMath}) {
        cases.push_back({kScreens[0], &l, &f, kMarkerCount, false, t});
        if (t != Traces::Data) cases.push_back({kScreens[0], &l, &f, kMarkerCount, true, t});
      }
      for (std::size_t s = 1; s < std::size(kScreens); ++s)
        for (const Traces t : {Traces::Data, Traces::MemoryMath})
          cases.push_back({kScreens[s], &l, &f, kMarkerCount, true, t});
    }
  return cases;
}

TEST_F(ReadoutFit, EveryReadoutAndListEntryIsWholeAndClearOfTheOthers) {
  const char* look = std::getenv("KX_SAVE_PICTURES");
  int k = 0;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(Name(c));
    const std::string layout = c.layout->layout;
    const int active = 1 + k++ % 4;
    const int shownActive = layout == "one" ? 1 : layout == "one-two" ? 1 + (active - 1) % 2
                            : layout == "three-four"                  ? 3 + (active - 1) % 2
                                                                       : active;
    const std::vector<Printed> texts = Draw(c.screen, layout, *c.format, shownActive, c.markers, c.delta, c.traces);
    const platform::PictureBox& pic = PicGraph();
    if (look)
      pic.Image().save(QString("%1/readouts_%2.png").arg(look).arg(QString::fromStdString(Name(c)).replace(' ', '_')));
    const QRect picture(0, 0, pic.Width(), pic.Height());
    const PixelRect box = MarkerBoxRect({0, 0, pic.Width(), pic.Height()});
    // Inside the outline, a few pixels clear of its lines (the right and
    // bottom lines are the pixels before the rectangle's edges).
    constexpr int kClear = 3;
    const QRect inside(box.Left + 1, box.Top + 1, box.Right - box.Left - 3, box.Bottom - box.Top - 3);
    const QRect clear = inside.adjusted(kClear, 0, -kClear, 0);
    int inColumn = 0, entries = 0;
    std::vector<const Printed*> readoutLines;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const Printed& t = texts[i];
      EXPECT_TRUE(picture.contains(t.box)) << Describe(t) << " leaves the picture";
      if (t.box.right() >= box.Left && t.box.bottom() >= box.Top) {
        ++inColumn;
        EXPECT_TRUE(inside.contains(t.box)) << Describe(t) << " crosses the MARKERS box";
        EXPECT_TRUE(clear.contains(t.box)) << Describe(t) << " runs within " << kClear
                                           << " pixels of the MARKERS box's sides";
        if (IsReadoutLine(t.text)) readoutLines.push_back(&t);
      }
      if (IsListEntry(t.text)) ++entries;
      if (IsSymbolLabel(t.text)) continue;
      for (std::size_t j = i + 1; j < texts.size(); ++j)
        if (!IsSymbolLabel(texts[j].text) && t.box.intersects(texts[j].box))
          ADD_FAILURE() << Describe(t) << " overlaps " << Describe(texts[j]);
    }
    // The readout lines of the box in one font: a line of another height is
    // one stepped down or up alone.
    for (const Printed* t : readoutLines)
      EXPECT_EQ(t->box.height(), readoutLines.front()->box.height())
          << Describe(*t) << " is in another font than " << Describe(*readoutLines.front());
    // Everything the markers ask for is there: the caption's two lines, a
    // legend line and two readout lines a block, and each graph's list
    // whole (a chart lists markers 1 to 6).
    const bool delta = c.delta && c.markers > 1;
    EXPECT_EQ(inColumn, 2 + 3 * c.markers + (delta ? 3 : 0));
    const bool chart = std::string(c.format->format) == "Smith" || std::string(c.format->format) == "Polar linear";
    const int graphs = layout == "one" ? 0 : layout == "all" ? 4 : 2;
    EXPECT_EQ(entries, graphs * (chart ? std::min(c.markers, 6) : c.markers));
    // Each list lies in its graph's column, left of the graph's right edge
    // (and right of the left neighbour's), and off every plot: a rectangular
    // graph's grid, a chart's circle and the angle labels round it.
    std::vector<std::pair<int, QRect>> plots;
    for (int g = 0; g < 4; ++g) {
      const PlotContext& p = PlotContextOf(g);
      if (!p.Shown) continue;
      if (p.IsSmith || p.IsPolar) {
        const double r = (p.Bottom - p.Top) / 2.0, cx = (p.Left + p.Right) / 2.0;
        plots.push_back({g, QRect(static_cast<int>(cx - r - 0.03 * pic.Width()), p.Top,
                                  static_cast<int>(2 * r + 0.06 * pic.Width()), p.Bottom - p.Top)});
      } else {
        plots.push_back({g, QRect(QPoint(p.Left, p.Top), QPoint(p.Right, p.Bottom))});
      }
    }
    for (int g = 0; g < 4; ++g) {
      const PlotContext& p = PlotContextOf(g);
      if (!p.Shown) continue;
      const int from = layout == "all" && g % 2 == 1 ? PlotContextOf(g - 1).Right + 1 : 0;
      for (const QRect& e : markers::MarkerListBoxes(g)) {
        EXPECT_TRUE(e.left() >= from && e.right() <= p.Right)
            << "graph " << g + 1 << "'s list entry at " << e.x() << "," << e.y() << " " << e.width()
            << " wide leaves its column " << from << ".." << p.Right;
        for (const auto& [other, plot] : plots)
          EXPECT_FALSE(e.intersects(plot)) << "graph " << g + 1 << "'s list entry at " << e.x() << ","
                                           << e.y() << " lies on graph " << other + 1 << "'s plot";
      }
    }
    if (::testing::Test::HasFailure()) break;  // one picture's faults say enough
  }
}

}  // namespace
