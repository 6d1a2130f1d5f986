// The texts built round each graph, the grid-line values, the marker legend
// and the marker states, as case tables of the values the graph display
// gives for them.
#include <array>
#include <string>

#include "graph/graphpanel.h"
#include "graph/graphtext.h"
#include "graph2_support.h"

namespace {

using graph2::Graph2Test;

// An empty scaleCaption or refCaption means that text is not checked for the row, as for the Smith
// and polar formats, not that it is expected to be empty.
struct PanelCase {
  const char* name;
  const char* parameter;
  const char* format;
  double scale, refValue;
  const char* units;
  const char* title;
  // The decimals follow the value: 0.1 shows as "0.1", 0.09 as "0.09", 0.005 as "0.005" and 2.25
  // as "2.25". The reference caption differs, rounding 0.125 to "0.13".
  const char* scaleCaption;
  const char* refCaption;
  const char* start;
  const char* stop;
};

// Plan: 300 MHz .. 1300 MHz; time axis -1.5 .. 18.25 ns; Kaiser-Bessel order 6.
const PanelCase kPanels[] = {
    {"logMag", "S21", "LogMag", 10, -20, "dB", "S21 LogMag", "10.0 dB/DIV", "-20.0 dB",
     "300.0000 MHz", "1300.0000 MHz"},
    {"scaleAtOneTenth", "S11", "LogMag", 0.1, 0, "dB", "S11 LogMag", "0.1 dB/DIV", "0.0 dB",
     "300.0000 MHz", "1300.0000 MHz"},
    {"scaleBelowOneTenth", "S11", "LogMag", 0.09, 0, "dB", "S11 LogMag", "0.09 dB/DIV", "0.0 dB",
     "300.0000 MHz", "1300.0000 MHz"},
    {"fineScaleUnits", "S21", "LinMag", 0.05, 0.125, "U", "S21 LinMag", "0.05 U/DIV", "0.13 U",
     "300.0000 MHz", "1300.0000 MHz"},
    {"threeDecimals", "S21", "LinMag", 0.005, 1, "U", "S21 LinMag", "0.005 U/DIV", "1.0 U",
     "300.0000 MHz", "1300.0000 MHz"},
    {"groupDelay", "S11", "Group Delay", 2.25, 12.5, "ns", "S11 Group Delay", "2.25 ns/DIV",
     "12.5 ns", "300.0000 MHz", "1300.0000 MHz"},
    {"smith", "S11", "Smith", 1, 0, "U", "S11 Reflection Z", "", "", "300.0000 MHz",
     "1300.0000 MHz"},
    {"polar", "S21", "Polar linear", 0.2, 0, "U", "S21 linear  0.2 U/div", "", "",
     "300.0000 MHz", "1300.0000 MHz"},
    {"timeDomainKaiser", "S11", "TD", 0.1, 0, "U", "S11TD (KB 6)", "0.1 U/DIV", "0.0 U",
     "-1.5000 ns", "18.2500 ns"},
};

class PanelTexts : public Graph2Test, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelTexts, AsComposed) {
  const PanelCase& c = GetParam();
  // The labels read this shared plan rather than the graph's own settings, so it is filled in
  // before any text is asked for.
  SweepPlanState& plan = Plan();
  plan.FreqStart = 300e6;
  // Frequencies are held in Hz and shown in MHz, 1300e6 as "1300.0000 MHz", while the times are
  // held in ns already: 18.25 gives "18.2500 ns".
  plan.FreqStop = 1300e6;
  plan.TimeStart = -1.5;
  plan.TimeStop = 18.25;
  // Set for all rows, yet expected in the TD title alone; a LogMag title must not pick it up.
  TimeDomain().TDWindow = "KaiserB";
  TimeDomain().TDKaiserOrder = 6;
  GraphSettings s;
  s.Parameter = c.parameter;
  s.Format = c.format;
  s.Scale = c.scale;
  s.RefValue = c.refValue;
  s.Units = c.units;
  EXPECT_EQ(GraphTitleText(s), c.title);
  if (*c.scaleCaption) {
    EXPECT_EQ(ScaleCaptionText(s), c.scaleCaption);
  }
  if (*c.refCaption) {
    EXPECT_EQ(RefCaptionText(s), c.refCaption);
  }
  EXPECT_EQ(StartLabelText(s), c.start);
  EXPECT_EQ(StopLabelText(s), c.stop);
}
INSTANTIATE_TEST_SUITE_P(Graph, PanelTexts, ::testing::ValuesIn(kPanels),
                         [](const auto& info) { return std::string(info.param.name); });

struct WindowCase {
  const char* name;
  const char* window;
  const char* parameter;
  const char* title;
};
// The title uses its own name for the window, so RaisedCos reads "Hann". The order 6 is set in
// each case but appears for KaiserB only.
const WindowCase kWindows[] = {
    {"rect", "Rect", "S22", "S22TD (Rect)"},
    {"raisedCos", "RaisedCos", "S11", "S11TD (Hann)"},
    {"kaiser", "KaiserB", "S11", "S11TD (KB 6)"},
};
class TimeDomainTitles : public Graph2Test, public ::testing::WithParamInterface<WindowCase> {};
TEST_P(TimeDomainTitles, NameTheWindow) {
  TimeDomain().TDWindow = GetParam().window;
  TimeDomain().TDKaiserOrder = 6;
  GraphSettings s;
  s.Parameter = GetParam().parameter;
  s.Format = "TD";
  EXPECT_EQ(GraphTitleText(s), GetParam().title);
}
INSTANTIATE_TEST_SUITE_P(Graph, TimeDomainTitles, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// In CW mode the stop label gives the time per point, 10 as "10.0 ms/pt", in place of a stop
// frequency. Changing the format to TD with CW mode still on brings back the time axis, 5 as
// "5.0000 ns".
TEST_F(Graph2Test, CwModeShowsTheFrequencyAndTheTimePerPoint) {
  Plan().CWMode = true;
  Plan().FreqStart = 1234.5e6;
  Plan().CWTimePerPoint = 10;
  GraphSettings s;
  EXPECT_EQ(StartLabelText(s), "1234.5000 MHz");
  EXPECT_EQ(StopLabelText(s), "10.0 ms/pt");
  s.Format = "TD";  // a time axis keeps its time labels in CW mode too
  Plan().TimeStop = 5;
  EXPECT_EQ(StopLabelText(s), "5.0000 ns");
}

struct GridCase {
  const char* name;
  int refPosition;
  double scale, refValue;
  int divisions;
  std::vector<std::pair<int, std::string>> lines;  // (grid line, text)
  const char* widest;
};

const GridCase kGrids[] = {
    {"wholeNumbers", 4, 10, 0, 10,
     {{1, "30"}, {2, "20"}, {3, "10"}, {5, "-10"}, {6, "-20"}, {7, "-30"}, {8, "-40"}, {9, "-50"}},
     "-10."},
    {"fractionalReference", 4, 10, 0.5, 10,
     {{1, "30.5"}, {2, "20.5"}, {3, "10.5"}, {5, "-9.5"}, {6, "-19.5"}, {7, "-29.5"}, {8, "-39.5"},
      {9, "-49.5"}},
     "-19.5"},
    {"scaleBelowOne", 4, 0.5, 0, 10,
     {{1, "1.50"}, {2, "1.00"}, {3, "0.50"}, {5, "-0.50"}, {6, "-1.00"}, {7, "-1.50"}, {8, "-2.00"},
      {9, "-2.50"}},
     "-0.5.0"},
    {"referenceAtTop", 0, 1, -3, 10,
     {{1, "-4"}, {2, "-5"}, {3, "-6"}, {4, "-7"}, {5, "-8"}, {6, "-9"}, {7, "-10"}, {8, "-11"},
      {9, "-12"}},
     "-10."},
    {"twelveDivisions", 6, 2, 0, 12,
     {{1, "10"}, {2, "8"}, {3, "6"}, {4, "4"}, {5, "2"}, {7, "-2"}, {8, "-4"}, {9, "-6"},
      {10, "-8"}, {11, "-10"}},
     "-10."},
    {"zeroScale", 4, 0, 7, 10,
     {{1, "7.00"}, {2, "7.00"}, {3, "7.00"}, {5, "7.00"}, {6, "7.00"}, {7, "7.00"}, {8, "7.00"},
      {9, "7.00"}},
     "7..0"},
};

// Uses the plain parameter fixture because GridValues is given its inputs as arguments, with no
// plan or graph to prepare.
class GridValueTable : public ::testing::TestWithParam<GridCase> {};
TEST_P(GridValueTable, LinesAndWidest) {
  const GridCase& c = GetParam();
  const GridValueTexts v = GridValues(c.refPosition, c.scale, c.refValue, c.divisions);
  // The loop indexes the expected list by the returned count, so a mismatch has to stop the test
  // first.
  ASSERT_EQ(v.count, static_cast<int>(c.lines.size()));
  for (int k = 0; k < v.count; ++k) {
    const auto& line = v.lines[static_cast<std::size_t>(k)];
    EXPECT_EQ(line.index, c.lines[static_cast<std::size_t>(k)].first) << k;
    EXPECT_EQ(line.text, c.lines[static_cast<std::size_t>(k)].second) << k;
    // The flag must agree with the printed sign, so a zero shown without a minus is not negative.
    EXPECT_EQ(line.negative, line.text[0] == '-') << k;
  }
  EXPECT_EQ(v.widest, c.widest);
}
INSTANTIATE_TEST_SUITE_P(Graph, GridValueTable, ::testing::ValuesIn(kGrids),
                         [](const auto& info) { return std::string(info.param.name); });

struct LegendCase {
  const char* name;
  // Per marker 1..8: displayed, reference, active.
  std::array<const char*, 8> markers;  // "d", "dr", "da", "" ...
  // The first number is the block, not a running index, and markers that are not displayed leave
  // gaps. Without a delta, marker m stands in block m - 1, so marker 3 is in block 2; with a delta
  // in block 0, marker m moves down to block m.
  std::vector<std::pair<int, std::string>> lines;
};

// The delta line names the active marker first, then the reference. With 1, 3 and 6 active and 2
// as reference it reads "delta (6-2)", although marker 6 is not displayed and gets no line of its
// own. A reference that is not displayed gives no delta, and the markers stay in their upper
// blocks.
const LegendCase kLegends[] = {
    {"noReference", {"d", "", "d", "", "", "", "", ""}, {{0, "Marker 1"}, {2, "Marker 3"}}},
    {"referenceAndActive",
     {"dr", "da", "d", "", "", "", "", ""},
     {{0, "delta (2-1)"}, {1, "Marker 1"}, {2, "Marker 2"}, {3, "Marker 3"}}},
    {"highestActiveNamesTheDelta",
     {"da", "dr", "da", "", "", "a", "", ""},
     {{0, "delta (6-2)"}, {1, "Marker 1"}, {2, "Marker 2"}, {3, "Marker 3"}}},
    {"referenceNotDisplayed", {"d", "r", "da", "", "", "", "", ""}, {{0, "Marker 1"}, {2, "Marker 3"}}},
    // As a state file can hold it: the marker drawing then puts the delta of
    // marker 1 against the reference in block 0 and every marker one down.
    {"referenceWithoutActive",
     {"d", "dr", "d", "", "", "", "", ""},
     {{0, "delta (1-2)"}, {1, "Marker 1"}, {2, "Marker 2"}, {3, "Marker 3"}}},
    {"none", {"", "", "", "", "", "", "", ""}, {}},
};

// Writes all eight markers, so an empty string clears what an earlier setup left. Markers count
// from 1 and the array from 0.
void SetMarkers(const std::array<const char*, 8>& flags) {
  for (int m = 1; m <= 8; ++m) {
    const std::string f = flags[static_cast<std::size_t>(m - 1)];
    MarkerSettings& ms = Markers().MarkerSetup(m);
    ms.Displayed = f.find('d') != std::string::npos;
    ms.Reference = f.find('r') != std::string::npos;
    ms.Active = f.find('a') != std::string::npos;
    // A different point per marker, 10 for marker 1 up to 80 for marker 8, lets a placement test
    // tell whose point was used.
    ms.Point = static_cast<int16_t>(10 * m);
  }
}

class LegendTable : public Graph2Test, public ::testing::WithParamInterface<LegendCase> {};
TEST_P(LegendTable, LinesInOrder) {
  SetMarkers(GetParam().markers);
  const MarkerLegend legend = MarkerLegendLines();
  // Checked first because the loop below reads the expected lines up to the returned count.
  ASSERT_EQ(legend.count, static_cast<int>(GetParam().lines.size()));
  for (int k = 0; k < legend.count; ++k) {
    EXPECT_EQ(legend.lines[static_cast<std::size_t>(k)].line, GetParam().lines[static_cast<std::size_t>(k)].first);
    EXPECT_EQ(legend.lines[static_cast<std::size_t>(k)].text, GetParam().lines[static_cast<std::size_t>(k)].second);
  }
}
INSTANTIATE_TEST_SUITE_P(Graph, LegendTable, ::testing::ValuesIn(kLegends),
                         [](const auto& info) { return std::string(info.param.name); });

// Markers 1 (reference), 2 (active), 3 (plain) displayed, the rest not.
class MarkerPlacement : public Graph2Test {
 protected:
  void SetUp() override {
    Graph2Test::SetUp();
    SetMarkers({"dr", "da", "d", "", "", "", "", ""});
    Markers().MarkersOn = true;
    // From here on, marker placements are recorded in fake.calls, where the tests read them back.
    fake.Install();
  }
  graph2::FakeMarkers fake;
};

TEST_F(MarkerPlacement, KeptMarkersStayOnTheirTraceAndPoint) {
  // Graph 3 arrives as index 2, and the -1 for trace and point stands for keeping the present
  // ones. The states follow the roles from the setup: 3 for the reference, 2 for the active
  // marker, 1 for the plain one.
  PlaceGraphMarkers(3, true);
  ASSERT_EQ(fake.calls.size(), 3u);
  const int states[] = {3, 2, 1};
  for (int m = 0; m < 3; ++m) {
    const graph2::MarkerCall& c = fake.calls[static_cast<std::size_t>(m)];
    EXPECT_EQ((std::array{c.graph, c.trace, c.point, c.state, c.slot}),
              (std::array{2, -1, -1, states[m], m}));
  }
}

TEST_F(MarkerPlacement, NewPlacementGoesToTheSetUpPointOnTheData) {
  // Preset before the placement, which must then pass on 4 for the first marker where it would
  // otherwise give 3.
  fake.table[0][0].state = 4;  // a fixed reference stays fixed
  PlaceGraphMarkers(1, false);
  ASSERT_EQ(fake.calls.size(), 3u);
  const int states[] = {4, 2, 1};
  for (int m = 0; m < 3; ++m) {
    const graph2::MarkerCall& c = fake.calls[static_cast<std::size_t>(m)];
    // The points are those SetMarkers stored, 10, 20 and 30, now on trace 0 rather than kept.
    // Comparing whole arrays shows all five fields of a call at once on failure.
    EXPECT_EQ((std::array{c.graph, c.trace, c.point, c.state, c.slot}),
              (std::array{0, 0, 10 * (m + 1), states[m], m}));
  }
}

// No calls at all: this function leaves the markers alone when they are off. Switching them off is
// the panel drawing's work, as the last test checks.
TEST_F(MarkerPlacement, NothingWithMarkersOff) {
  Markers().MarkersOn = false;
  PlaceGraphMarkers(1, false);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(MarkerPlacement, PanelSwitchesOffTheMarkersNotDisplayed) {
  Graphs().GraphSetup(2).ActiveChannel = false;
  DrawGraphPanel(2, 3);
  // Markers 1 to 3 are displayed, so the five calls are for slots 3 to 7, markers 4 to 8, each
  // with state 0 on graph index 1.
  ASSERT_EQ(fake.calls.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    const graph2::MarkerCall& c = fake.calls[static_cast<std::size_t>(k)];
    EXPECT_EQ((std::array{c.graph, c.trace, c.point, c.state, c.slot}), (std::array{1, 0, -1, 0, k + 3}));
  }
  // Not the active channel: no legend in the margin band.
  const QImage& im = PicGraph().Image();
  // The region is given as fractions of a 1000 by 725 picture: from x 835, 140 wide, and from y
  // 108.75, 507.5 high.
  EXPECT_EQ(graph2::Ink(im, 0.835 * 1000, 0.15 * 725, 0.14 * 1000, 0.7 * 725), 0);
}

// Three markers are still set as displayed here, yet MarkersOn overrules that: all eight slots get
// state 0 and the marker box is not shown.
TEST_F(MarkerPlacement, PanelWithMarkersOffSwitchesOffAllEight) {
  Markers().MarkersOn = false;
  DrawGraphPanel(1, 1);
  ASSERT_EQ(fake.calls.size(), 8u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(fake.calls[static_cast<std::size_t>(k)].state, 0);
  EXPECT_FALSE(GraphPlot().MarkerBoxShown);
}

}  // namespace
