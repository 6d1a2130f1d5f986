// The full redraw, offscreen: known traces on every layout, checked by pixels
// where the mapping rules put them (positions computed here from the rules,
// the plot rectangles read from the laid-out contexts), the order of the
// layers, and what the two-layer picture keeps.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "graph/graphpanel.h"
#include "graph/redraw.h"
#include "graph2_support.h"

namespace {

using graph2::At;
using graph2::FakeMarkers;
using graph2::Graph2Test;
using graph2::Ink;
using graph2::MarkerCall;
using graph2::Nint;

constexpr double kPi = std::numbers::pi;
constexpr int kN = 201;

double T(int n) { return (n - 1) / double(kN - 1); }
// The known traces: S11 in dB, S21 in degrees, S22 and S12 as complex values.
double S11dB(int n) { return -25 + 10 * std::sin(2 * kPi * T(n)); }
double S21Deg(int n) { return -150 + 300 * T(n); }
double S22Re(int n) { return 0.5 * std::cos(2 * kPi * T(n)); }
double S22Im(int n) { return 0.5 * std::sin(2 * kPi * T(n)); }
double S12Re(int n) { return 0.6 * (1 - 0.5 * T(n)) * std::cos(4 * kPi * T(n)); }
double S12Im(int n) { return 0.6 * (1 - 0.5 * T(n)) * std::sin(4 * kPi * T(n)); }

void FillCorrectedData() {
  CorrectedDataState& d = CorrectedData();
  for (int n = 1; n <= kN; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    d.S11Re[i] = std::pow(10.0, S11dB(n) / 20);
    d.S11Im[i] = 0;
    d.S21Re[i] = std::cos(S21Deg(n) * kPi / 180);
    d.S21Im[i] = std::sin(S21Deg(n) * kPi / 180);
    d.S22Re[i] = S22Re(n);
    d.S22Im[i] = S22Im(n);
    d.S12Re[i] = S12Re(n);
    d.S12Im[i] = S12Im(n);
  }
}

void Configure(int g, const char* parameter, const char* format, double scale, int refPosition,
               const char* units) {
  GraphSettings& s = Graphs().GraphSetup(g);
  s.Parameter = parameter;
  s.Format = format;
  s.Scale = scale;
  s.RefValue = 0;
  s.RefPosition = static_cast<int16_t>(refPosition);
  s.Units = units;
}

// Where the mapping rules put value v of point n on graph g (0..3).
QPoint RectPixel(int g, int n, double v) {
  const PlotContext& c = PlotContextOf(g);
  const int ydiv = Graphs().GraphYDivisions;
  const double scale = c.ScalePerDiv;
  const int x = Nint((n - 1) * double(c.Right - c.Left) / (kN - 1) + c.Left);
  int y = Nint(((ydiv - c.RefPosition) * scale + (v - c.RefValue)) * (c.Top - c.Bottom) / (ydiv * scale) + c.Bottom);
  y = std::clamp(y, c.Top, c.Bottom);
  return {x, y};
}
QPoint ChartPixel(int g, double re, double im, double unit) {
  const PlotContext& c = PlotContextOf(g);
  const int cx = Nint((c.Right - c.Left) / 2.0 + c.Left), cy = Nint((c.Bottom - c.Top) / 2.0 + c.Top);
  const double h = c.Bottom - c.Top;
  return {Nint(cx + h * re / unit), Nint(cy - h * im / unit)};
}

// The data trace of graph g as the known traces map it, points 1..kN.
std::vector<QPoint> ExpectedData(int g) {
  std::vector<QPoint> out;
  const GraphSettings& s = Graphs().GraphSetup(g + 1);
  for (int n = 1; n <= kN; ++n) {
    if (s.Format == "Smith") out.push_back(ChartPixel(g, S22Re(n), S22Im(n), 2));
    else if (s.Format == "Polar linear") out.push_back(ChartPixel(g, S12Re(n), S12Im(n), 10 * s.Scale));
    else if (s.Parameter == "S11") out.push_back(RectPixel(g, n, S11dB(n)));
    else out.push_back(RectPixel(g, n, S21Deg(n)));
  }
  return out;
}

// Every vertex but the last (a device-context polyline leaves out its end
// pixel) carries colour c, unless a marker symbol covers it.
void ExpectTraceAt(const QImage& im, const std::vector<QPoint>& points, OleColor c, const char* what) {
  int checked = 0;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const OleColor p = At(im, points[k].x(), points[k].y());
    if (p == FakeMarkers::kSymbol) continue;
    ++checked;
    ASSERT_EQ(p, c) << what << " point " << k + 1 << " at " << points[k].x() << "," << points[k].y();
  }
  EXPECT_GT(checked, static_cast<int>(points.size()) - 20) << what;
}

int CountColour(const QImage& im, OleColor c) {
  int n = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) n += At(im, x, y) == c;
  return n;
}

class Redraw : public Graph2Test {
 protected:
  void SetUp() override {
    Graph2Test::SetUp();
    Plan().NumPoints = kN;
    FillCorrectedData();
    fake.Install();
  }

  // The "all" layout with a rectangular graph of each kind, a Smith and a
  // polar chart, memory and limit lines on graph 1, two markers.
  void SceneAll() {
    GraphState& g = Graphs();
    g.DisplayLayout = "all";
    g.DisplayData = "Data+";
    Configure(1, "S11", "LogMag", 10, 4, "dB");
    Configure(2, "S21", "Phase", 45, 5, "deg");
    Configure(3, "S22", "Smith", 1, 5, "U");
    Configure(4, "S12", "Polar linear", 0.2, 5, "U");
    g.GraphSetup(1).ActiveChannel = true;
    g.GraphSetup(1).MemoryValid = true;
    g.GraphSetup(1).MemoryParameter = "S11";
    for (int n = 1; n <= kN; ++n) g.MemoryData(1, n, 1) = std::pow(10.0, -50.0 / 20);
    g.GraphSetup(1).LimitsOn = true;
    g.GraphSetup(3).LimitsOn = true;  // a Smith chart shows none
    Limits().LimitsActive = true;
    for (int n = 1; n <= kN; ++n) {
      Limits().LimitData(1, n, 1) = 10;
      Limits().LimitData(1, n, 2) = -55;
      Limits().LimitData(3, n, 1) = 0.5;
    }
    Markers().MarkersOn = true;
    Markers().MarkerSetup(1) = {true, false, true, 50};
    Markers().MarkerSetup(2) = {true, false, false, 150};
  }

  FakeMarkers fake;
};

TEST_F(Redraw, FourGraphsWithTheirTracesCaptionsAndMarkers) {
  SceneAll();
  RedrawGraphs(false);
  RedrawGraphs(true);  // the data cache is valid from the first
  const QImage im = PicGraph().Image().copy();
  const QImage background = PicGraph().Picture().copy();
  graph2::SavePicture(im, "redraw-all");
  const DisplayColourState& colours = DisplayColours();

  for (int g = 0; g < 4; ++g) {
    SCOPED_TRACE(g);
    ExpectTraceAt(im, ExpectedData(g), colours.DataTraceColour, "data");
  }
  // Markers go on after the traces: the symbol covers the data at its point.
  const std::vector<QPoint> d0 = ExpectedData(0);
  EXPECT_EQ(At(im, d0[49].x(), d0[49].y()), FakeMarkers::kSymbol);
  EXPECT_EQ(At(im, d0[149].x(), d0[149].y()), FakeMarkers::kSymbol);

  // Memory and limit lines are part of the background.
  std::vector<QPoint> memory, upper, lower;
  for (int n = 1; n <= kN; ++n) {
    memory.push_back(RectPixel(0, n, -50));
    upper.push_back(RectPixel(0, n, 10));
    lower.push_back(RectPixel(0, n, -55));
  }
  ExpectTraceAt(background, memory, colours.MemoryTraceColour, "memory");
  ExpectTraceAt(background, upper, colours.LimitLineColour, "upper limit");
  ExpectTraceAt(background, lower, colours.LimitLineColour, "lower limit");
  EXPECT_EQ(CountColour(background, colours.DataTraceColour), 0);
  // Only graph 1 has limit lines; the Smith chart's are not drawn.
  const PlotContext& smith = PlotContextOf(2);
  int limitInSmith = 0;
  for (int y = smith.Top; y <= smith.Bottom; ++y)
    for (int x = smith.Left; x <= smith.Right; ++x) limitInSmith += At(background, x, y) == colours.LimitLineColour;
  EXPECT_EQ(limitInSmith, 0);

  // The captions, where their printers recorded them and where the rules put
  // the titles and stimulus labels, in the quarter-graph font.
  platform::PictureBox& pic = PicGraph();
  pic.FontSize = 6;
  pic.FontBold = false;
  for (int g : {0, 1}) {
    const GraphSettings& s = Graphs().GraphSetup(g + 1);
    SCOPED_TRACE(s.ScaleCaption);
    EXPECT_GT(Ink(background, s.ScaleCaptionLeft, s.ScaleCaptionTop, pic.TextWidth(s.ScaleCaption),
                  pic.TextHeight(s.ScaleCaption)), 10);
    EXPECT_GT(Ink(background, s.RefCaptionLeft, s.RefCaptionTop, pic.TextWidth(s.RefCaption),
                  pic.TextHeight(s.RefCaption)), 10);
    const PlotContext& c = PlotContextOf(g);
    const std::string title = GraphTitleText(s), start = StartLabelText(s), stop = StopLabelText(s);
    EXPECT_GT(Ink(background, c.Left, c.Top - 2.1 * pic.TextHeight(title), pic.TextWidth(title),
                  pic.TextHeight(title)), 10);
    EXPECT_GT(Ink(background, c.Left, c.Bottom, pic.TextWidth(start), pic.TextHeight(start)), 10);
    EXPECT_GT(Ink(background, c.Right - pic.TextWidth(stop), c.Bottom, pic.TextWidth(stop),
                  pic.TextHeight(stop)), 10);
  }
  EXPECT_EQ(Graphs().GraphSetup(1).ScaleCaption, "10.0 dB/DIV");
  EXPECT_EQ(Graphs().GraphSetup(2).RefCaption, "0.0 deg");
  EXPECT_EQ(Graphs().GraphSetup(4).ScaleCaption, "0.2 U/div");
  EXPECT_TRUE(Graphs().GraphSetup(3).ScaleCaption.empty());
  const GraphSettings& polar = Graphs().GraphSetup(4);
  EXPECT_GT(Ink(background, polar.ScaleCaptionLeft, polar.ScaleCaptionTop, pic.TextWidth("0.2 U/div"),
                pic.TextHeight("0.2 U/div")), 10);

  // The legend of the active channel in the margin band, in the bold legend
  // font: "Marker 1" on line 0.
  pic.FontSize = 8;
  pic.FontBold = true;
  const double th = pic.TextHeight("Marker 1"), tw = pic.TextWidth("Marker 1");
  EXPECT_GT(Ink(background, (0.15 * 1000 - tw) / 2 + 830, 0.15 * 725 + th, tw, th), 10);
  EXPECT_TRUE(GraphPlot().MarkerBoxShown);
}

TEST_F(Redraw, LayersInTheirOrder) {
  SceneAll();
  RedrawGraphs(false);
  // Marker placements while the panels are drawn, then the memory repaint,
  // the limit repaint, and the two marker drawings last.
  std::vector<MarkerCall::Kind> kinds;
  for (const MarkerCall& c : fake.calls)
    if (kinds.empty() || kinds.back() != c.kind || c.kind != MarkerCall::Place) kinds.push_back(c.kind);
  // The markers are placed again on the re-formatted data before the last.
  EXPECT_EQ(kinds, (std::vector{MarkerCall::Place, MarkerCall::Repaint, MarkerCall::Repaint,
                                MarkerCall::Draw, MarkerCall::Place, MarkerCall::Draw}));
  ASSERT_EQ(fake.drawnAtRepaint.size(), 2u);
  EXPECT_EQ(fake.drawnAtRepaint[0], (std::array{true, false, false}));  // memory first
  EXPECT_EQ(fake.drawnAtRepaint[1], (std::array{true, true, true}));    // then the limits

  // Per graph in layout order: the panel switches off markers 3..8, then the
  // two displayed ones are placed at their set-up points on the data trace.
  int k = 0;
  for (int g = 0; g < 4; ++g) {
    for (int m = 2; m < 8; ++m, ++k) {
      const MarkerCall& c = fake.calls[static_cast<std::size_t>(k)];
      EXPECT_EQ((std::array{c.graph, c.state, c.slot}), (std::array{g, 0, m}));
    }
    for (int m = 0; m < 2; ++m, ++k) {
      const MarkerCall& c = fake.calls[static_cast<std::size_t>(k)];
      EXPECT_EQ((std::array{c.graph, c.trace, c.point, c.state, c.slot}),
                (std::array{g, 0, m == 0 ? 50 : 150, m == 0 ? 2 : 1, m}));
    }
  }

  // Both drawings see the finished background without any data trace, and
  // paint the data traces themselves on an image that is still just that
  // background. The first sees the data as the first redraw resets it (on
  // the reference line), the second the data re-formatted from the
  // corrected points.
  ASSERT_EQ(fake.backgroundAtDraw.size(), 2u);
  for (const QImage& b : fake.backgroundAtDraw) EXPECT_EQ(CountColour(b, DisplayColours().DataTraceColour), 0);
  EXPECT_EQ(fake.backgroundAtDraw[0], fake.backgroundAtDraw[1]);
  for (const QImage& i : fake.imageAtDraw) EXPECT_EQ(i, fake.backgroundAtDraw[0]);
  const int refY = RectPixel(0, 1, 0).y();
  for (int n = 1; n <= kN; ++n) {
    EXPECT_EQ(fake.dataValuesAtDraw[0][static_cast<std::size_t>(n)], 0) << n;
    EXPECT_EQ(fake.dataYAtDraw[0][static_cast<std::size_t>(n)], refY) << n;
    EXPECT_NEAR(fake.dataValuesAtDraw[1][static_cast<std::size_t>(n)], S11dB(n), 1e-9) << n;
  }
  // What is shown: the data traces over the background.
  EXPECT_GT(CountColour(PicGraph().Image(), DisplayColours().DataTraceColour), 0);
  EXPECT_TRUE(Graphs().DataTraceCacheValid);
  EXPECT_TRUE(Graphs().GraphsInitialised);
}

// A fixed reference read in the previous format would show a value of the
// wrong kind (a real part labelled as an SWR).
TEST_F(Redraw, FixedReferenceTakesTheValueOfTheNewFormat) {
  SceneAll();
  Markers().MarkerSetup(2) = {true, true, false, 150};
  RedrawGraphs(false);
  ASSERT_EQ(fake.table[0][1].state, 3);
  fake.table[0][1].state = 4;  // fixed
  Configure(1, "S11", "Real", 0.1, 5, "U");
  fake.calls.clear();
  RedrawGraphs(true);
  const MarkerCall* last = nullptr;
  for (const MarkerCall& c : fake.calls)
    if (c.kind == MarkerCall::Place && c.graph == 0 && c.slot == 1) last = &c;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->state, 4);
  EXPECT_NEAR(last->value, CorrectedData().S11Re[149], 1e-6);  // single-precision formatting
  EXPECT_EQ(fake.calls.back().kind, MarkerCall::Draw);
}

// Point 1 of a group delay shows what point 2 held when it was formatted.
// S21 is formatted for graphs 2, 3 and 4 in the first pass: from the second
// time on, point 1 shows the group delay of this data, not of none.
TEST_F(Redraw, GroupDelayPointOneShowsTheDataJustFormatted) {
  SceneAll();
  Configure(2, "S21", "Group Delay", 1, 5, "ns");
  Plan().FreqStart = 1e9;
  Plan().FreqStep = 10e6;
  RedrawGraphs(true);
  // 300 degrees over kN - 1 steps of 10 MHz: a delay of -300 / 360 / 2 GHz.
  const double delayNs = -300.0 / 360 / ((kN - 1) * 10e6) * 1e9;
  const double* v = GraphPlot().TraceValues.Trace(1, 1, 0);
  EXPECT_NEAR(v[2], delayNs, 1e-4);
  EXPECT_EQ(v[1], v[2]);
}

TEST_F(Redraw, KeptMarkersAreNotMovedBack) {
  SceneAll();
  RedrawGraphs(true);
  for (const MarkerCall& c : fake.calls)
    if (c.kind == MarkerCall::Place && c.state != 0) {
      EXPECT_EQ((std::array{c.trace, c.point}), (std::array{-1, -1}));
    }
}

TEST_F(Redraw, ClearReturnsToTheBackgroundAfterAMarkerWasDrawn) {
  SceneAll();
  RedrawGraphs(true);
  RedrawGraphs(true);
  platform::PictureBox& pic = PicGraph();
  const QImage background = pic.Picture().copy();
  // The marker code draws between redraws, then clears back.
  const QPoint p = ExpectedData(0)[100];
  pic.Line(p.x() - 3, p.y() - 3, p.x() + 3, p.y() + 3, FakeMarkers::kSymbol, platform::LineForm::BoxFilled);
  ASSERT_EQ(At(pic.Image(), p.x(), p.y()), FakeMarkers::kSymbol);
  pic.Cls();
  EXPECT_EQ(pic.Image(), background);
  EXPECT_EQ(At(pic.Image(), p.x(), p.y()), At(background, p.x(), p.y()));
  EXPECT_EQ(CountColour(pic.Image(), FakeMarkers::kSymbol), 0);
  // Frames, captions and memory are still there; the data comes back with
  // the next marker drawing.
  EXPECT_EQ(At(pic.Image(), RectPixel(0, 101, -50).x(), RectPixel(0, 101, -50).y()),
            DisplayColours().MemoryTraceColour);
  GraphHooks().DrawMarkers(pic);
  EXPECT_EQ(At(pic.Image(), ExpectedData(0)[10].x(), ExpectedData(0)[10].y()), DisplayColours().DataTraceColour);
}

struct LayoutCase {
  const char* name;
  const char* layout;
  std::vector<int> drawn;  // graphs 1..4
  int divisions;
};
const LayoutCase kLayouts[] = {
    {"one", "one", {1}, 12},
    {"oneTwo", "one-two", {1, 2}, 10},
    {"threeFour", "three-four", {3, 4}, 10},
    {"all", "all", {1, 2, 3, 4}, 10},
    {"emptyIsAll", "", {1, 2, 3, 4}, 10},
    {"unknownIsAll", "two", {1, 2, 3, 4}, 10},
};

class Layouts : public Redraw, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layouts, DrawTheirGraphsOnly) {
  const LayoutCase& c = GetParam();
  // Rectangular graphs of S11 in dB and S21 in degrees alternate.
  Configure(1, "S11", "LogMag", 10, 4, "dB");
  Configure(2, "S21", "Phase", 45, 5, "deg");
  Configure(3, "S11", "LogMag", 5, 2, "dB");
  Configure(4, "S21", "Phase", 90, 5, "deg");
  Graphs().DisplayLayout = c.layout;
  RedrawGraphs(true);
  RedrawGraphs(true);
  EXPECT_EQ(Graphs().DisplayLayout, *c.layout && std::string(c.layout) != "two" ? c.layout : "all");
  EXPECT_EQ(Graphs().GraphYDivisions, c.divisions);
  const QImage im = PicGraph().Image().copy();
  graph2::SavePicture(im, std::string("redraw-layout-") + c.name);
  for (int g = 1; g <= 4; ++g) {
    const bool drawn = std::find(c.drawn.begin(), c.drawn.end(), g) != c.drawn.end();
    EXPECT_EQ(PlotContextOf(g - 1).Shown, drawn) << g;
    if (drawn) {
      ExpectTraceAt(im, ExpectedData(g - 1), DisplayColours().DataTraceColour, "data");
    }
  }
  // Nothing of a hidden graph's data reaches the picture: every data pixel
  // lies in a drawn graph's rectangle.
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) {
      if (At(im, x, y) != DisplayColours().DataTraceColour) continue;
      bool inside = false;
      for (int g : c.drawn) {
        const PlotContext& r = PlotContextOf(g - 1);
        inside |= x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
      }
      ASSERT_TRUE(inside) << x << "," << y;
    }
}
INSTANTIATE_TEST_SUITE_P(Graph, Layouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Redraw, MemoryOfAnotherParameterIsNotShownNorHeld) {
  SceneAll();
  Graphs().GraphSetup(1).MemoryParameter = "S21";
  GraphHooks().MemoryHold = [] { return MemoryHoldOption::Max; };
  const auto before = Graphs().MemoryData;
  RedrawGraphs(true);
  EXPECT_EQ(CountColour(PicGraph().Picture(), DisplayColours().MemoryTraceColour), 0);
  EXPECT_EQ(Graphs().MemoryData.Cells, before.Cells);
}

TEST_F(Redraw, MemoryOnlyInDataPlusMode) {
  SceneAll();
  Graphs().DisplayData = "Data";
  RedrawGraphs(true);
  EXPECT_EQ(CountColour(PicGraph().Picture(), DisplayColours().MemoryTraceColour), 0);
}

struct HoldRedrawCase {
  const char* name;
  const char* format;
  MemoryHoldOption hold;
  bool held;  // the memory takes the data (which lies above it everywhere)
};
const HoldRedrawCase kHoldRedraws[] = {
    {"off", "LogMag", MemoryHoldOption::Off, false},
    {"max", "LogMag", MemoryHoldOption::Max, true},
    {"min", "LogMag", MemoryHoldOption::Min, false},
    {"timeDomainNever", "TD", MemoryHoldOption::Max, false},
};
class HoldInRedraw : public Redraw, public ::testing::WithParamInterface<HoldRedrawCase> {};
TEST_P(HoldInRedraw, ChangesTheStoredMemory) {
  SceneAll();
  Graphs().GraphSetup(1).Format = GetParam().format;
  const MemoryHoldOption hold = GetParam().hold;
  GraphHooks().MemoryHold = [hold] { return hold; };
  RedrawGraphs(true);
  const CorrectedDataState& d = CorrectedData();
  for (int n = 1; n <= kN; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    const double re = Graphs().MemoryData(1, n, 1), im = Graphs().MemoryData(1, n, 2);
    if (GetParam().held) {
      ASSERT_EQ((std::array{re, im}), (std::array{d.S11Re[i], d.S11Im[i]})) << n;
    } else {
      ASSERT_EQ((std::array{re, im}), (std::array{std::pow(10.0, -50.0 / 20), 0.0})) << n;
    }
  }
  if (GetParam().held) {  // the held memory is drawn where the data lies
    const QImage& b = PicGraph().Picture();
    const std::vector<QPoint> data = ExpectedData(0);
    EXPECT_EQ(At(b, data[20].x(), data[20].y()), DisplayColours().MemoryTraceColour);
  }
}
INSTANTIATE_TEST_SUITE_P(Graph, HoldInRedraw, ::testing::ValuesIn(kHoldRedraws),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Redraw, NoLimitLinesWhenLimitsAreInactive) {
  SceneAll();
  Limits().LimitsActive = false;
  RedrawGraphs(true);
  EXPECT_EQ(CountColour(PicGraph().Picture(), DisplayColours().LimitLineColour), 0);
  EXPECT_EQ(fake.Count(MarkerCall::Repaint), 1);  // the memory only
}

TEST_F(Redraw, MemoryMathLeavesTheCorrectedDataAlone) {
  SceneAll();
  Graphs().DisplayData = "Memory+";
  Graphs().MemoryMathOp = "Divide";
  const CorrectedDataState before = CorrectedData();
  RedrawGraphs(true);
  RedrawGraphs(true);
  EXPECT_EQ(CorrectedData().S11Re, before.S11Re);
  EXPECT_EQ(CorrectedData().S11Im, before.S11Im);
  EXPECT_EQ(CorrectedData().S21Im, before.S21Im);
  EXPECT_EQ(CorrectedData().S12Im, before.S12Im);
  EXPECT_EQ(CorrectedData().S22Im, before.S22Im);
  // The graph shows data / memory: 50 dB above the data's own level.
  EXPECT_NEAR(GraphPlot().TraceValues(1, 0, 0, 30), S11dB(30) + 50, 1e-9);
}

TEST_F(Redraw, ZoCaptionOnlyWhenConverting) {
  SceneAll();
  GraphHost().SysZo = [] { return 75.0f; };
  RedrawGraphs(true);
  EXPECT_EQ(Ink(PicGraph().Picture(), 850, 0, 150, 30), 0);
  Enhancement().ConvertToSysZo = true;
  RedrawGraphs(true);
  EXPECT_GT(Ink(PicGraph().Picture(), 850, 0, 150, 30), 10);
}

}  // namespace
