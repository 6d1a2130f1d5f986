// The marker drawing's geometry from injected text metrics: the symbol table
// above and below the trace with its room rule, the sweep tick table, the
// marker list placement per layout, the limit-fail mark, the "Ref Plane"
// caption texts, the delta pair and the Smith search window. Expected values
// are worked by hand from the table rows.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "markers/drawing.h"
#include "graph/plotting.h"
#include "markers/picking.h"
#include "platform/state.h"
#include "state/markerstate.h"

namespace {

using markers::MarkerSymbolShape;
using markers::SymbolShape;
using Extra = SymbolShape::Extra;

// States 1 to 4 are plain, active, reference and fixed, as the row names have it. The symbol goes
// above the trace while top leaves enough room. The rows put the limit at two text heights for
// states 1 and 2 (200 - 40 = 160, so a top of 159 fits and 160 does not) and at two and a half for
// states 3 and 4 (200 - 50 = 150).
struct SymbolRow {
  const char* name;
  int state;
  double x, y, top, tw, th;
  bool above;
  QPoint stickTo;
  Extra kind;
  // Just the corners listed here are compared, so an empty list leaves Shape unchecked.
  std::vector<QPoint> shape;
  QPointF label;
  // The row of the symbol's pick point, half a text height below the label's y: 162 + 20 / 2 =
  // 172.
  int symbolY;
};

// x = 100, y = 200, tw = 10, th = 20 unless a row says otherwise.
const SymbolRow kSymbols[] = {
    {"plainAbove", 1, 100, 200, 0, 10, 20, true, {100, 180}, Extra::None, {}, {94, 162}, 172},
    {"plainBelow", 1, 100, 200, 160, 10, 20, false, {100, 220}, Extra::None, {}, {94, 220}, 230},
    {"activeAbove", 2, 100, 200, 159, 10, 20, true, {100, 184}, Extra::Rectangle,
     {{95, 162}, {108, 185}}, {94, 164}, 174},
    {"activeBelow", 2, 100, 200, 160, 10, 20, false, {100, 216}, Extra::Rectangle,
     {{94, 218}, {107, 236}}, {94, 216}, 226},
    // 97.5 and 92.5 go to the even pixel.
    {"activeHalves", 2, 100, 100, 0, 5, 10, true, {100, 92}, Extra::Rectangle,
     {{98, 81}, {104, 92}}, {97, 82}, 87},
    {"referenceAbove", 3, 100, 200, 149, 10, 20, true, {100, 184}, Extra::Triangle,
     {{105, 162}, {95, 162}, {100, 150}, {105, 162}}, {94, 164}, 174},
    // Room for a plain symbol (160 > 155) is not room for a triangle (150).
    {"referenceBelow", 3, 100, 200, 155, 10, 20, false, {100, 216}, Extra::Triangle,
     {{105, 250}, {95, 250}, {100, 238}, {105, 250}}, {93, 218}, 228},
    {"fixedAbove", 4, 100, 200, 0, 10, 20, true, {100, 184}, Extra::Bars,
     {{105, 162}, {95, 162}, {105, 158}, {95, 158}}, {94, 164}, 174},
    {"fixedBelow", 4, 100, 200, 150, 10, 20, false, {100, 216}, Extra::Bars,
     {{105, 244}, {95, 244}, {105, 240}, {95, 240}}, {93, 218}, 228},
};

class Symbols : public ::testing::TestWithParam<SymbolRow> {};

TEST_P(Symbols, FollowTheTable) {
  const SymbolRow& r = GetParam();
  const std::optional<SymbolShape> s = MarkerSymbolShape(r.state, r.x, r.y, r.top, r.tw, r.th);
  // Stops the test here, before an empty optional would be dereferenced below.
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Above, r.above);
  EXPECT_EQ(s->StickFrom, QPoint(static_cast<int>(r.x), static_cast<int>(r.y)));
  EXPECT_EQ(s->StickTo, r.stickTo);
  EXPECT_EQ(s->Kind, r.kind);
  for (std::size_t k = 0; k < r.shape.size(); ++k) EXPECT_EQ(s->Shape[k], r.shape[k]) << k;
  // Label offsets are fractions of the text size, such as 0.6 widths (100 - 6 = 94). Doubles do
  // not hold such fractions exactly, hence the tolerance, while the whole pixel points are
  // compared exactly.
  EXPECT_NEAR(s->Label.x(), r.label.x(), 1e-9);
  EXPECT_NEAR(s->Label.y(), r.label.y(), 1e-9);
  EXPECT_EQ(s->SymbolY, r.symbolY);
}

// GoogleTest takes these names as parts of the test names, so each must be unique in the table and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, Symbols, ::testing::ValuesIn(kSymbols),
                         [](const auto& info) { return std::string(info.param.name); });

// With 200 pixels of room above, nothing but the state can make the result empty. 0 and 5 are the
// values next to the valid range.
TEST(SymbolsOutside, StatesBeyondOneToFourDrawNothing) {
  EXPECT_FALSE(MarkerSymbolShape(0, 100, 200, 0, 10, 20));
  EXPECT_FALSE(MarkerSymbolShape(5, 100, 200, 0, 10, 20));
}

// --- sweep tick -------------------------------------------------------------

struct TickRow {
  const char* name;
  const char* parameter;
  // The flags settle two separate things: which counter gives the point and whether the parameter
  // shows the tick. s21 takes 11, s11 takes 22 and the other two take 33. With s11 and s21 both
  // set, the s11 rule comes later and gives 22, although S21 is drawn because of the s21 rule.
  bool s11, s21, s11s21, twelve;
  // Compared even where the tick is not drawn. With no flag set it stays at 1.
  int point;
  bool drawn;
};

// SweepPointIndex 11, PointsReceived 22, SweepDrawPos 33.
const TickRow kTicks[] = {
    {"onePortOnS11", "S11", true, false, false, false, 22, true},
    {"onePortNotOnS21", "S21", true, false, false, false, 22, false},
    {"responseOnS21", "S21", false, true, false, false, 11, true},
    {"responseNotOnS11", "S11", false, true, false, false, 11, false},
    {"enhancedOnS11", "S11", false, false, true, false, 33, true},
    {"enhancedOnS21", "S21", false, false, true, false, 33, true},
    {"enhancedNotOnS22", "S22", false, false, true, false, 33, false},
    {"twelveTermEverywhere", "S12", false, false, false, true, 33, true},
    {"noCalibration", "S11", false, false, false, false, 1, false},
    // Each rule that applies sets the point; the last one wins.
    {"laterRuleSetsThePoint", "S21", true, true, false, false, 22, true},
};

class Ticks : public ::testing::TestWithParam<TickRow> {};

TEST_P(Ticks, FollowTheTable) {
  const TickRow& r = GetParam();
  // The three counters get different values, so a wrong choice shows up in Point.
  const markers::SweepTick t =
      markers::SweepTickOf(r.parameter, r.s11, r.s21, r.s11s21, r.twelve, 11, 22, 33);
  EXPECT_EQ(t.Point, r.point);
  EXPECT_EQ(t.Drawn, r.drawn);
}

INSTANTIATE_TEST_SUITE_P(Rows, Ticks, ::testing::ValuesIn(kTicks),
                         [](const auto& info) { return std::string(info.param.name); });

// --- marker lists -----------------------------------------------------------

struct ListRow {
  const char* name;
  const char* layout;
  int graph;  // 0..3
  // In the two-graph layouts a chart has its list as a column, with entries 1.2 line heights apart
  // (2 x 12 = 24 down). Other graphs have a row, with entries 1.2 widths apart (2 x 60 = 120
  // across). In "all" the chart of allGraph2 still gets a row.
  bool chart;
  double x, y;
};

// Entry n = 2 on a 1000 x 700 picture at (0, 0); rw = 50, lh = 10.
const ListRow kLists[] = {
    {"allGraph1", "all", 0, false, 25 + 120, 339.5},
    {"allGraph2", "all", 1, true, 440 + 120, 339.5},
    {"allGraph3", "all", 2, false, 25 + 120, 672},
    {"allGraph4", "all", 3, false, 440 + 120, 672},
    {"oneTwoUpperRow", "one-two", 0, false, 50 + 120, 294},
    {"oneTwoLowerRow", "one-two", 1, false, 50 + 120, 644},
    {"oneTwoUpperColumn", "one-two", 0, true, 50, 35 + 24},
    {"oneTwoLowerColumn", "one-two", 1, true, 230, 420 + 24},
    {"threeFourUpperRow", "three-four", 2, false, 50 + 120, 294},
    {"threeFourLowerColumn", "three-four", 3, true, 230, 420 + 24},
};

class Lists : public ::testing::TestWithParam<ListRow> {};

TEST_P(Lists, PlaceTheEntry) {
  const ListRow& r = GetParam();
  const std::optional<QPointF> at =
      markers::MarkerListPosition(r.layout, r.graph, r.chart, 2, 0, 0, 1000, 700, 50, 10);
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->x(), r.x, 1e-9);
  EXPECT_NEAR(at->y(), r.y, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rows, Lists, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListsElse, LayoutOneHasNoListAndOffsetsMove) {
  EXPECT_FALSE(markers::MarkerListPosition("one", 0, false, 0, 0, 0, 1000, 700, 50, 10));
  // Entry 0 adds no step along the row, so the result is the list's start, (440, 672), moved by
  // the picture's offset (10, 20).
  const std::optional<QPointF> at =
      markers::MarkerListPosition("all", 3, false, 0, 10, 20, 1000, 700, 50, 10);
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->x(), 450, 1e-9);
  EXPECT_NEAR(at->y(), 692, 1e-9);
  // 9 is 6 x 1.5 and 12 is 8 x 1.5: the four-graph layout uses smaller text at the same scale.
  EXPECT_EQ(markers::MarkerListFontSize("all", 1.5f), 9);
  EXPECT_EQ(markers::MarkerListFontSize("one-two", 1.5f), 12);
}

// --- limit-fail mark --------------------------------------------------------

TEST(FailMark, CornersFloorTowardsMinusInfinity) {
  // sx = 12, sy = 16 at (100, 100): (x0 + Int(3u), y0 + Int(-4v)).
  const std::array<QPoint, 29> p = markers::LimitFailMarkPoints(100, 100, 12, 16);
  // One unit is a quarter of the mark's size, 12 / 4 = 3 pixels across and 16 / 4 = 4 down.
  // Truncating -10.5 towards zero would give 90 here instead of 89.
  EXPECT_EQ(p[0], QPoint(89, 70));    // (-3.5, 7.5): Int(-10.5) = -11
  EXPECT_EQ(p[2], QPoint(97, 77));    // (-0.8, 5.6): Int(-2.4) = -3, Int(-22.4) = -23
  // Positive offsets round down as well: 3 x 1.3 = 3.9 gives 103, not 104.
  EXPECT_EQ(p[6], QPoint(103, 96));   // (1.3, 1)
  EXPECT_EQ(p[12], QPoint(100, 116));  // (0, -4)
  EXPECT_EQ(p[19], QPoint(90, 107));  // (-3.05, -1.8): Int(-9.15) = -10, Int(7.2) = 7
  EXPECT_EQ(p[28], QPoint(105, 68));  // (1.9, 8)
}

TEST(FailMark, LayoutsShowTheirGraphs) {
  const struct {
    const char* layout;
    // Indexed from 0, so "three-four" shows indexes 2 and 3.
    std::array<bool, 4> shown;
  } rows[] = {{"one", {true, false, false, false}},
              {"one-two", {true, true, false, false}},
              {"three-four", {false, false, true, true}},
              {"all", {true, true, true, true}}};
  for (const auto& r : rows)
    for (int g = 0; g < 4; ++g)
      EXPECT_EQ(markers::LayoutShowsGraph(r.layout, g), r.shown[static_cast<std::size_t>(g)])
          << r.layout << " graph " << g;
}

// --- "Ref Plane" caption ----------------------------------------------------

TEST(RefPlaneCaption, TitleAndValue) {
  // The graph number counts from 1 here, unlike the graph indexes in the list and layout tests
  // above.
  EXPECT_EQ(markers::RefPlaneTitle(2, "S21"), "Graph 2 S21");
  EXPECT_EQ(markers::RefPlaneTitle(1, "S11"), "Graph 1 S11");
  // 12.5 mm through a dielectric of 2.25: 12.5 / 1.5.
  EXPECT_EQ(markers::RefPlaneValueText(0.0125, 2.25f), "8.33 mm");
  EXPECT_EQ(markers::RefPlaneValueText(0, 1), "0.00 mm");
}

// --- Smith and polar search window ------------------------------------------

struct WindowRow {
  const char* name;
  int p0, points, first, last;
};

// The half width does not grow steadily with the number of points: 20 for 101, 10 for 200 and 50
// for 1001. The bounds are then adjusted: 25 - 10 = 15 becomes 1 near the start, 2 + 10 = 12 is
// raised to 20, and 195 + 10 = 205 is cut to 200.
const WindowRow kWindows[] = {
    {"points101AreTwentyEachWay", 50, 101, 30, 70},
    {"points200AreTenEachWay", 50, 200, 40, 60},
    {"points1001AreFiftyEachWay", 500, 1001, 450, 550},
    {"nearTheStartFromPointOne", 25, 200, 1, 35},
    {"lastAtLeastTwenty", 2, 200, 1, 20},
    {"lastAtMostTheCount", 195, 200, 185, 200},
};

class Windows : public ::testing::TestWithParam<WindowRow> {};

TEST_P(Windows, Bounds) {
  const WindowRow& r = GetParam();
  const SearchWindow w = ChartSearchWindow(r.p0, r.points);
  EXPECT_EQ(w.First, r.first);
  EXPECT_EQ(w.Last, r.last);
}

INSTANTIATE_TEST_SUITE_P(Rows, Windows, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// --- the delta pair -----------------------------------------------------------

class DeltaPairs : public ::testing::Test {
 protected:
  // The marker table and the plot contexts are module state that outlives a test, so both are
  // reset first. The graphs are marked shown after the reset, so that it cannot undo this.
  void SetUp() override {
    platform::ResetModuleState<MarkerState>();
    platform::ResetModuleState<GraphPlotState>();
    for (int g = 0; g < 4; ++g) PlotContextOf(g).Shown = true;
  }
  static void State(int graph, int slot, int state) {
    // A negative graph runs over 0 to 3, any other value over itself alone: 3 gives the single
    // pass g = 3.
    for (int g = graph < 0 ? 0 : graph; g < (graph < 0 ? 4 : graph + 1); ++g)
      Markers().MarkerTable(g, slot).State = static_cast<int16_t>(state);
  }
};

TEST_F(DeltaPairs, ReferenceWithoutActiveComparesSlotZero) {
  State(-1, 1, 3);
  State(-1, 4, 1);
  const markers::DeltaPair p = markers::DeltaPairOfTable();
  EXPECT_TRUE(p.HasReference);
  EXPECT_EQ(p.Reference, 1);
  // Slot 4 is in use but plain, so it does not stand in for the missing active marker. The result
  // falls back on slot 0, although this test never set that slot.
  EXPECT_EQ(p.Active, 0);
}

TEST_F(DeltaPairs, LastShownGraphDecides) {
  State(-1, 2, 2);
  // State 4, a fixed reference, counts as the reference just as state 3 does.
  State(-1, 5, 4);
  // Graph 4 now has two slots in state 2, namely 2 and 6. While it is hidden, graph 3 decides and
  // gives 2. Once it is shown, its slot 6 wins over slot 2.
  State(3, 6, 2);  // only on graph 4
  PlotContextOf(3).Shown = false;
  markers::DeltaPair p = markers::DeltaPairOfTable();
  EXPECT_EQ(p.Active, 2);
  EXPECT_EQ(p.Reference, 5);
  PlotContextOf(3).Shown = true;
  p = markers::DeltaPairOfTable();
  EXPECT_EQ(p.Active, 6);
}

// An active marker alone makes no pair. HasReference is what tells a caller so; the slot numbers
// are not checked in this case.
TEST_F(DeltaPairs, NoReferenceNoDelta) {
  State(-1, 0, 2);
  EXPECT_FALSE(markers::DeltaPairOfTable().HasReference);
}

}  // namespace
