// Plot records, the three value-to-pixel mappings, the trace caches and the
// start of a redraw, against the worked values of the plotting rules.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "graph_test_support.h"
#include "platform/rterror.h"

namespace {

using graphtest::At;
using graphtest::GraphTest;

// Checks how trace values become pixels, how values and pixels are cached, and how traces are
// drawn and repainted from those caches. A test first describes a graph with SetPlotContext, then
// gives it a plot rectangle here, and only then maps, stores or plots, since the mappings read
// both from the plot record. StorePlotPoint and StorePlotBlock fill the caches, PlotTrace draws
// from or overwrites them, and RepaintTracesFromCache uses the cached pixels alone. The other
// tests cover clearing the picture, trace pens, the Zo caption and the colour slots. Records,
// caches, styles and colours are module state that GraphTest::SetUp resets before each test.
void SetRect(int graph, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  PlotContext& c = PlotContextOf(graph);
  c.Left = left;
  c.Top = top;
  c.Right = right;
  c.Bottom = bottom;
}

// A plain dB graph with the Smith, time axis and polar flags off. It leaves the plot rectangle
// alone, so a test can change the scale later without calling SetRect again.
void SetRectangular(int graph, double ref, double scale, int refPosition, int32_t points) {
  SetPlotContext(graph, false, true, 1e6, 1e6, ref, scale, refPosition, points, "dB", false,
                 false, false);
}

// Returns the runtime error's number, or 0 when f finishes, so one comparison covers both
// outcomes. An exception of another type passes through and fails the test.
template <class F>
int ErrorNumber(F&& f) {
  try {
    f();
  } catch (const rt::Error& e) {
    return e.Number();
  }
  return 0;
}

// --- Rectangular mapping ----------------------------------------------------

struct RectCase {
  const char* name;
  int16_t divisions;
  int32_t bottom;  // rectangle from (0, 0) to (400, bottom)
  int32_t points;
  int refPosition;
  double scale;
  double ref;
  int32_t point;
  double value;
  int32_t x, y;
};

// Each case maps a single point of graph 0 in a rectangle whose divisions are 40 pixels high,
// which keeps the expected values easy to work out by hand.
class RectMapping : public GraphTest, public ::testing::WithParamInterface<RectCase> {};

TEST_P(RectMapping, MapsPointAndValue) {
  const RectCase& c = GetParam();
  Graphs().GraphYDivisions = c.divisions;
  SetRectangular(0, c.ref, c.scale, c.refPosition, c.points);
  SetRect(0, 0, 0, 400, c.bottom);
  // -99 is not an expected result in the table, so an output that was never written shows up.
  int32_t x = -99, y = -99;
  MapValueToPixelRect(0, c.point, c.value, x, y);
  EXPECT_EQ(x, c.x);
  EXPECT_EQ(y, c.y);
}

// x is width * (point - 1) / (points - 1), and y lies refPosition divisions below the top, less
// (value - ref) / scale divisions. For referenceOffset that is 2 * 40 = 80, plus 1.5 divisions of
// 40, so 140. The half-pixel cases land on 159.5 and 158.5 and go to the even 160 and 158. Only y
// is held to the rectangle: point 401 of 201 gives x = 800, twice the width.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectMapping,
    ::testing::Values(
        RectCase{"atReference", 10, 400, 201, 4, 10, 0, 1, 0, 0, 160},
        RectCase{"fourDivisionsAbove", 10, 400, 201, 4, 10, 0, 101, 40, 200, 0},
        RectCase{"aboveTheTopIsPinned", 10, 400, 201, 4, 10, 0, 201, 1000, 400, 0},
        RectCase{"sixDivisionsBelow", 10, 400, 201, 4, 10, 0, 51, -60, 100, 400},
        RectCase{"belowTheBottomIsPinned", 10, 400, 201, 4, 10, 0, 51, -1e6, 100, 400},
        RectCase{"halfPixelUpRoundsToEven", 10, 400, 201, 4, 10, 0, 1, 0.125, 0, 160},
        RectCase{"halfPixelDownRoundsToEven", 10, 400, 201, 4, 10, 0, 1, 0.375, 0, 158},
        RectCase{"halfStepToEvenZero", 10, 400, 801, 4, 10, 0, 2, 0, 0, 160},
        RectCase{"halfStepToEvenTwo", 10, 400, 801, 4, 10, 0, 4, 0, 2, 160},
        RectCase{"referenceOffset", 10, 400, 201, 2, 5, -20, 1, -27.5, 0, 140},
        RectCase{"twelveDivisions", 12, 480, 201, 4, 10, 0, 1, 0, 0, 160},
        RectCase{"twelveDivisionsBottom", 12, 480, 201, 4, 10, 0, 1, -80, 0, 480},
        RectCase{"pointBeyondTheCountIsNotClipped", 10, 400, 201, 4, 10, 0, 401, 0, 800, 160}),
    [](const auto& info) { return std::string(info.param.name); });

// A scale that is not zero but smaller than 1e-14 in size is raised to that floor with its sign
// kept, and the mapping writes the result back into the plot record. A caller that reads the scale
// after mapping therefore sees the raised value.
TEST_F(GraphTest, RectMappingRaisesTinyScalesToTheFloorInTheRecord) {
  struct Case {
    double scale;
    float stored;
  };
  for (const Case& c : {Case{1e-20, 1e-14f}, Case{-1e-20, -1e-14f}, Case{0.5, 0.5f}}) {
    SetRectangular(0, 0, c.scale, 4, 201);
    SetRect(0, 0, 0, 400, 400);
    int32_t x = 0, y = 0;
    MapValueToPixelRect(0, 1, 0, x, y);
    EXPECT_EQ(PlotContextOf(0).ScalePerDiv, c.stored) << c.scale;
    // The second call starts from the value already raised and must not change it again.
    MapValueToPixelRect(0, 1, 0, x, y);
    EXPECT_EQ(PlotContextOf(0).ScalePerDiv, c.stored) << "stays so";
  }
}

// A zero scale or a single point leaves a division by zero, so no new pixel comes out. x keeps the
// caller's value, but y is still held to the rectangle: 999 becomes 400 and -5 becomes 0, while
// 123 is inside and stays.
TEST_F(GraphTest, RectMappingThatCannotComputeKeepsOutputsAndClipsY) {
  struct Case {
    const char* name;
    double scale;
    int32_t points;
    int32_t yBefore;
    int32_t yAfter;
  };
  const Case cases[] = {
      {"zeroScaleInside", 0, 201, 123, 123},
      {"zeroScaleBelow", 0, 201, 999, 400},
      {"zeroScaleAbove", 0, 201, -5, 0},
      {"onePoint", 10, 1, 999, 400},
  };
  for (const Case& c : cases) {
    SetRectangular(0, 0, c.scale, 4, c.points);
    SetRect(0, 0, 0, 400, 400);
    // The outputs also act as inputs here, since whatever they hold on entry is what remains when
    // the mapping fails.
    int32_t x = 7, y = c.yBefore;
    MapValueToPixelRect(0, 5, 3, x, y);
    EXPECT_EQ(x, 7) << c.name;
    EXPECT_EQ(y, c.yAfter) << c.name;
    // A scale of exactly zero is not raised to the floor as a tiny one is.
    EXPECT_EQ(PlotContextOf(0).ScalePerDiv, static_cast<float>(c.scale)) << c.name;
  }
}

// x comes from the point alone, 400 * 100 / 200 = 200, and is set before the value is looked at.
// NaN and 1e300 have no 32-bit pixel, so y keeps the 250 it came in with.
TEST_F(GraphTest, RectMappingOfAValueWithNoPixelKeepsY) {
  SetRectangular(0, 0, 10, 4, 201);
  SetRect(0, 0, 0, 400, 400);
  int32_t x = 7, y = 250;
  MapValueToPixelRect(0, 101, std::numeric_limits<double>::quiet_NaN(), x, y);
  EXPECT_EQ(x, 200) << "x was computed before the failing step";
  EXPECT_EQ(y, 250);
  MapValueToPixelRect(0, 101, 1e300, x, y);
  EXPECT_EQ(y, 250);
}

// --- Smith and polar mappings -----------------------------------------------

struct ChartCase {
  const char* name;
  bool polar;
  double scale;  // polar only
  double re, im;
  int32_t x, y;
};

// The rectangle is wider than high, so a mapping that took its radius from the width, or stretched
// the two axes separately, would miss the expected pixels.
class ChartMapping : public GraphTest, public ::testing::WithParamInterface<ChartCase> {};

TEST_P(ChartMapping, MapsTheReflectionPlane) {
  const ChartCase& c = GetParam();
  // One flag chooses between the two charts. The Smith cases carry a scale as well, but their
  // expected pixels do not depend on it.
  SetPlotContext(0, false, true, 0, 0, 0, c.scale, 0, 201, "U", !c.polar, false, c.polar);
  SetRect(0, 0, 0, 600, 400);
  int32_t x = -99, y = -99;
  if (c.polar) MapValueToPixelPolar(0, c.re, c.im, x, y);
  else MapValueToPixelSmith(0, c.re, c.im, x, y);
  EXPECT_EQ(x, c.x);
  EXPECT_EQ(y, c.y);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The centre is (300, 200) and the unit circle's radius is half the shorter side, 200, with
// positive imaginary parts going up. Polar charts put five divisions on that radius, so at 0.2 per
// division magnitude 1 lies at 500. Clipping is to the rectangle and not to the circle: 1.2 gives
// 540 and stays, while 2 would give 700 and becomes 600. A NaN must give the centre and not keep
// the old pixel, unlike the rectangular mapping.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChartMapping,
    ::testing::Values(ChartCase{"smithCentre", false, 1, 0, 0, 300, 200},
                      ChartCase{"smithOpen", false, 1, 1, 0, 500, 200},
                      ChartCase{"smithShort", false, 1, -1, 0, 100, 200},
                      ChartCase{"smithPlusJ", false, 1, 0, 1, 300, 0},
                      ChartCase{"smithBeyondRightClipped", false, 1, 2, 0, 600, 200},
                      ChartCase{"smithBeyondBottomClipped", false, 1, 0, -3, 300, 400},
                      ChartCase{"smithOutsideCircleNotPulledIn", false, 1, 1.2, 0, 540, 200},
                      ChartCase{"polarMagnitudeOne", true, 0.2, 1, 0, 500, 200},
                      ChartCase{"polarDown", true, 0.2, 0, -0.5, 300, 300},
                      ChartCase{"polarZeroScaleGoesToTheEdge", true, 0, 1, 0, 600, 200},
                      ChartCase{"polarZeroScaleCentre", true, 0, 0, 0, 300, 200},
                      ChartCase{"smithNoValueStaysOnTheChart", false, 1, kNaN, kNaN, 300, 200}),
    [](const auto& info) { return std::string(info.param.name); });

// --- StorePlotPoint and the caches --------------------------------------------

TEST_F(GraphTest, StorePlotPointMapsByTheGraphsFormatAndCaches) {
  // Three graphs with three formats are set up together, so the format has to be looked up by
  // graph number for each point stored.
  SetRectangular(0, 0, 10, 4, 201);
  SetRect(0, 0, 0, 400, 400);
  SetPlotContext(1, false, true, 0, 0, 0, 1, 0, 201, "U", true, false, false);
  SetRect(1, 0, 0, 600, 400);
  SetPlotContext(2, false, true, 0, 0, 0, 0.2, 0, 201, "U", false, false, true);
  SetRect(2, 0, 0, 600, 400);

  struct Case {
    int graph, trace, point;
    double value, second;
    int32_t x, y;
  };
  // The rectangular case gives x = 400 * 100 / 200 = 200 and y = 160 + 2 * 40 = 240. Its second
  // value of 7 has no effect on the pixel but must still be cached.
  const Case cases[] = {
      {0, 1, 101, -20, 7, 200, 240},     // rectangular: the point is the x axis
      {1, 0, 5, 0.5, -0.5, 400, 300},    // Smith: (value, second) is the plane
      {2, 3, 10001, 1, 0, 500, 200},     // polar, the last point there is
  };
  GraphPlotState& s = GraphPlot();
  for (const Case& c : cases) {
    StorePlotPoint(c.point, c.graph, c.trace, c.value, c.second);
    // The first index picks the half of the pair: 1 is the value or the x pixel, 2 the second
    // value or the y pixel.
    EXPECT_EQ(s.TraceValues(1, c.graph, c.trace, c.point), c.value);
    EXPECT_EQ(s.TraceValues(2, c.graph, c.trace, c.point), c.second);
    EXPECT_EQ(s.TracePixels(1, c.graph, c.trace, c.point), c.x) << c.graph;
    EXPECT_EQ(s.TracePixels(2, c.graph, c.trace, c.point), c.y) << c.graph;
    // The last mapped pixel is also kept outside the caches. A later mapping that fails carries it
    // on, so it must follow each store.
    EXPECT_EQ(s.MappedPixelX, c.x);
    EXPECT_EQ(s.MappedPixelY, c.y);
  }
  // Neighbouring traces and graphs are left alone.
  EXPECT_EQ(s.TraceValues(1, 0, 0, 101), 0);
  EXPECT_EQ(s.TraceValues(1, 1, 1, 101), 0);
}

// Points run up to 10001, and graphs and traces from 0 to 3. An index just outside at either end
// must raise the subscript error instead of reaching a neighbour's cache entry.
TEST_F(GraphTest, StorePlotPointChecksItsIndices) {
  struct Case {
    int point, graph, trace;
  };
  for (const Case& c : {Case{10002, 0, 0}, Case{-1, 0, 0}, Case{1, 4, 0}, Case{1, -1, 0},
                        Case{1, 0, 4}, Case{1, 0, -1}})
    EXPECT_EQ(ErrorNumber([&] { StorePlotPoint(c.point, c.graph, c.trace, 1, 2); }),
              rt::ErrSubscript)
        << c.point << " " << c.graph << " " << c.trace;
}

// The trace formatting reaches the cache through the sink and not by a direct call, so this shows
// that the arguments arrive in the right order. Point 201 is the last column, 400, and -60 lies
// six divisions below the reference: 160 + 240 = 400.
TEST_F(GraphTest, TheSinkOfTheTraceFormattingStoresPoints) {
  SetRectangular(3, 0, 10, 4, 201);
  SetRect(3, 0, 0, 400, 400);
  int trace = 0;
  double second = 0.25;
  GraphPlotSink().StorePlotPoint(201, 3, trace, -60, second);
  EXPECT_EQ(GraphPlot().TraceValues(1, 3, 0, 201), -60);
  EXPECT_EQ(GraphPlot().TraceValues(2, 3, 0, 201), 0.25);
  EXPECT_EQ(GraphPlot().TracePixels(1, 3, 0, 201), 400);
  EXPECT_EQ(GraphPlot().TracePixels(2, 3, 0, 201), 400);
}

// The block store against StorePlotPoint point by point (the reference) on
// random values, with the out-of-range and overflowing values that make a
// mapping step fail and carry the previous pixel: the same caches and the
// same last pixel, bit for bit.
TEST_F(GraphTest, StorePlotBlockStoresWhatStorePlotPointDoes) {
  struct Case {
    const char* name;
    bool smith, polar;
    double scale;
    int32_t points;
  };
  const Case cases[] = {
      {"rectangular", false, false, 10, 10001}, {"rectangularOnePoint", false, false, 10, 1},
      {"rectangularZeroScale", false, false, 0, 201}, {"smith", true, false, 1, 10001},
      {"polar", false, true, 0.2, 10001},        {"polarZeroScale", false, true, 0, 201},
  };
  // The fixed seed makes a failure repeatable from run to run with the same standard library.
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> value(-120, 60), plane(-1.5, 1.5);
  constexpr double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300, 0};
  // Special values all through the block, or only in its middle, so that
  // the runs before and after have none.
  for (const Case& c : cases)
  for (const bool middleOnly : {false, true}) {
    const int n = 600;
    // Value and second value alternate, so point k sits at 2k and 2k + 1. The block store steps
    // over both even when pairs is false.
    std::vector<double> values(2 * n);
    for (int k = 0; k < n; ++k) {
      values[2 * k] = c.smith || c.polar ? plane(rng) : value(rng);
      values[2 * k + 1] = plane(rng);
      // The special values fall on k = 7, 57, 107 and so on, taking turns through the four. With
      // middleOnly just k = 307 qualifies, and it takes -1e300.
      if (k % 50 == 7 && (!middleOnly || (k > 280 && k < 320))) values[2 * k] = kSpecial[(k / 50) % 4];
    }
    SCOPED_TRACE(middleOnly ? "special values in the middle" : "special values throughout");
    // Without pairs the second value counts as 0 whatever the array holds, which is why the
    // reference loop passes 0.0.
    for (bool pairs : {false, true}) {
      std::array<std::vector<int32_t>, 2> pixels;
      std::array<std::vector<double>, 2> stored;
      std::array<std::pair<int32_t, int32_t>, 2> last;
      // Form 0 stores point by point and form 1 as one block. Both begin with fresh caches and the
      // same plot record, so a difference can only come from the way of storing.
      for (int form = 0; form < 2; ++form) {
        platform::ResetModuleState<GraphPlotState>();
        SetPlotContext(1, false, true, 1e6, 1e6, -30, c.scale, 3, c.points, "dB", c.smith, false,
                       c.polar);
        SetRect(1, 37, 21, 481, 333);
        // Mapping state was just reset, so both forms need the same starting pixel here; 5 and 9
        // are easily told from the 0 of an untouched cache.
        GraphPlot().MappedPixelX = 5;  // what a failing first step keeps
        GraphPlot().MappedPixelY = 9;
        const int first = kCachePoints - n;  // a block that ends at the last point there is
        if (form == 0) {
          for (int k = 0; k < n; ++k)
            StorePlotPoint(first + k, 1, 2, values[2 * k], pairs ? values[2 * k + 1] : 0.0);
        } else {
          StorePlotBlock(first, n, 1, 2, values.data(), pairs);
        }
        const GraphPlotState& s = GraphPlot();
        // The whole trace is compared and not just the block, so that a write before its first
        // point is noticed too.
        for (int p = 0; p < kCachePoints; ++p) {
          pixels[form].push_back(s.TracePixels(1, 1, 2, p));
          pixels[form].push_back(s.TracePixels(2, 1, 2, p));
          stored[form].push_back(s.TraceValues(1, 1, 2, p));
          stored[form].push_back(s.TraceValues(2, 1, 2, p));
        }
        // The next store would carry this pixel on if its mapping failed, so both forms must also
        // leave the same one behind.
        last[form] = {s.MappedPixelX, s.MappedPixelY};
      }
      EXPECT_EQ(pixels[0], pixels[1]) << c.name << " pairs " << pairs;
      EXPECT_EQ(last[0], last[1]) << c.name << " pairs " << pairs;
      ASSERT_EQ(stored[0].size(), stored[1].size());
      // The bytes are compared because NaN does not equal itself, and because == cannot tell 0
      // from -0.
      for (std::size_t i = 0; i < stored[0].size(); ++i)
        ASSERT_EQ(std::memcmp(&stored[0][i], &stored[1][i], sizeof(double)), 0) << c.name << " " << i;
    }
  }
}

// A block that runs over the end is not refused as a whole: the two points that fit are stored
// before the third raises, so a caller that catches the error finds the cache partly changed.
TEST_F(GraphTest, StorePlotBlockPastTheCacheStoresUpToThereThenRaises) {
  SetRectangular(0, 0, 10, 4, 201);
  SetRect(0, 0, 0, 400, 400);
  const double values[] = {-10, 0, -20, 0, -30, 0};
  EXPECT_EQ(ErrorNumber([&] { StorePlotBlock(kCachePoints - 2, 3, 0, 0, values, false); }),
            rt::ErrSubscript);
  // The last valid point holds the second value, -20, which shows that storing went on right up to
  // the limit.
  EXPECT_EQ(GraphPlot().TraceValues(1, 0, 0, kCachePoints - 1), -20);
  EXPECT_EQ(ErrorNumber([&] { StorePlotBlock(1, 3, 0, 4, values, false); }), rt::ErrSubscript);
}

// --- PlotTrace ----------------------------------------------------------------

class PlotTraceTest : public GraphTest {
 protected:
  // The base must come first because it resets the state. ResetTraceStyles then gives the traces
  // their pens, which PlotTrace draws with.
  void SetUp() override {
    GraphTest::SetUp();
    PicGraph().Resize(700, 500);
    ResetTraceStyles();
  }
};

// Plotting without the cache does not leave it alone: the stored data are overwritten by the
// reference value, and the pixels follow as a level line. Someone who needs the measured values
// must not pass false.
TEST_F(PlotTraceTest, WithoutCacheARectangularTraceBecomesTheReferenceLine) {
  SetRectangular(0, -3, 10, 4, 201);
  SetRect(0, 50, 40, 450, 440);
  for (int p = 1; p <= 201; ++p) StorePlotPoint(p, 0, 1, p * 0.1, 0);
  PlotTrace(PicGraph(), 0, 1, 201, false);
  const GraphPlotState& s = GraphPlot();
  for (int p = 1; p <= 201; ++p) {
    ASSERT_EQ(s.TraceValues(1, 0, 1, p), -3) << p;
    ASSERT_EQ(s.TracePixels(1, 0, 1, p), 50 + 2 * (p - 1)) << p;
    ASSERT_EQ(s.TracePixels(2, 0, 1, p), 200) << p;  // four divisions of 40 below the top
  }
  EXPECT_TRUE(TraceStyleOf(0, 1).Drawn);
  EXPECT_EQ(TraceStyleOf(0, 1).PointCount, 201);
  EXPECT_EQ(s.PlottedPointCount, 201);
  const QImage& im = PicGraph().Image();
  EXPECT_EQ(At(im, 50, 200), DisplayColours().MemoryTraceColour);
  // The line runs to x = 450, but a line leaves out its end pixel, so 449 is the last column
  // drawn.
  EXPECT_EQ(At(im, 449, 200), DisplayColours().MemoryTraceColour);
}

// Rectangular pixels are worked out again from the cached values, so a change of scale needs no
// new data. At 10 per division -10 lies one division below the reference, 160 + 40 = 200; at 5 it
// lies two below, 240.
TEST_F(PlotTraceTest, FromCacheARectangularTraceIsMappedAgain) {
  SetRectangular(0, 0, 10, 4, 201);
  SetRect(0, 0, 0, 400, 400);
  StorePlotPoint(101, 0, 0, -10, 0);
  EXPECT_EQ(GraphPlot().TracePixels(2, 0, 0, 101), 200);
  SetRectangular(0, 0, 5, 4, 201);  // a new scale, no new data
  PlotTrace(PicGraph(), 0, 0, 201, true);
  EXPECT_EQ(GraphPlot().TraceValues(1, 0, 0, 101), -10);
  EXPECT_EQ(GraphPlot().TracePixels(2, 0, 0, 101), 240);
}

// A chart has no reference line, so without the cache each point becomes (0, 0), the centre.
// Points are first stored away from it, so that leftovers would show.
TEST_F(PlotTraceTest, WithoutCacheAChartTraceIsADotAtTheCentre) {
  for (bool polar : {false, true}) {
    SetPlotContext(1, false, true, 0, 0, 0, 0.2, 0, 51, "U", !polar, false, polar);
    SetRect(1, 0, 0, 600, 400);
    for (int p = 1; p <= 51; ++p) StorePlotPoint(p, 1, 0, 0.5, -0.3);
    PlotTrace(PicGraph(), 1, 0, 51, false);
    for (int p = 1; p <= 51; ++p) {
      ASSERT_EQ(GraphPlot().TraceValues(1, 1, 0, p), 0);
      ASSERT_EQ(GraphPlot().TraceValues(2, 1, 0, p), 0);
      ASSERT_EQ(GraphPlot().TracePixels(1, 1, 0, p), 300);
      ASSERT_EQ(GraphPlot().TracePixels(2, 1, 0, p), 200);
    }
  }
}

// Chart traces are not mapped again as rectangular ones are: the pixels stored under the old
// rectangle are drawn as they stand. After a chart moves or changes size its points must be stored
// again before they appear in the new place.
TEST_F(PlotTraceTest, FromCacheAChartTraceKeepsItsPixels) {
  SetPlotContext(1, false, true, 0, 0, 0, 1, 0, 51, "U", true, false, false);
  SetRect(1, 0, 0, 600, 400);
  StorePlotPoint(1, 1, 0, 0.5, 0);
  StorePlotPoint(2, 1, 0, 0, 0.5);
  SetRect(1, 100, 100, 300, 300);  // reframed since
  PlotTrace(PicGraph(), 1, 0, 2, true);
  EXPECT_EQ(GraphPlot().TracePixels(1, 1, 0, 1), 400);
  EXPECT_EQ(GraphPlot().TracePixels(2, 1, 0, 2), 100);
  // (350, 150) is the middle of the straight line from the old pixels (400, 200) to (300, 100).
  EXPECT_EQ(At(PicGraph().Image(), 350, 150), DisplayColours().DataTraceColour);
}

// Drawn and PointCount are separate: a trace with no points still counts as drawn, and
// ClearTraceDrawn takes back only the flag.
TEST_F(PlotTraceTest, ZeroPointsDrawNothingButMarkTheTraceDrawn) {
  SetRectangular(2, 0, 10, 4, 201);
  SetRect(2, 0, 0, 400, 400);
  // A copy, so that later drawing on the picture cannot alter what is compared against.
  const QImage before = PicGraph().Image().copy();
  PlotTrace(PicGraph(), 2, 3, 0, true);
  EXPECT_TRUE(TraceStyleOf(2, 3).Drawn);
  EXPECT_EQ(TraceStyleOf(2, 3).PointCount, 0);
  EXPECT_TRUE(PicGraph().Image() == before);
  ClearTraceDrawn(2, 3);
  EXPECT_FALSE(TraceStyleOf(2, 3).Drawn);
  EXPECT_EQ(TraceStyleOf(2, 3).PointCount, 0);
}

TEST_F(PlotTraceTest, PixelsBeyondSixteenBitsAndTooManyPointsAreErrors) {
  // Point p lies at 400 * (p - 1). With 81 points the last x is 32000, which fits in 16 bits; with
  // 83 it is 32800, above 32767, and the overflow error is raised.
  SetRectangular(0, 0, 10, 4, 2);  // 400 pixels per point
  SetRect(0, 0, 0, 400, 400);
  EXPECT_EQ(ErrorNumber([] { PlotTrace(PicGraph(), 0, 0, 81, true); }), 0);  // x 32000
  EXPECT_EQ(ErrorNumber([] { PlotTrace(PicGraph(), 0, 0, 83, true); }), rt::ErrOverflow);
  // With 10001 points the columns stay within 400 pixels, so overflow is ruled out and the count
  // alone decides the next two results.
  SetRectangular(0, 0, 10, 4, 10001);
  EXPECT_EQ(ErrorNumber([] { PlotTrace(PicGraph(), 0, 0, 10001, true); }), 0);
  EXPECT_EQ(ErrorNumber([] { PlotTrace(PicGraph(), 0, 0, 10002, true); }), rt::ErrSubscript);
  EXPECT_EQ(ErrorNumber([] { PlotTrace(PicGraph(), 0, 4, 1, true); }), rt::ErrSubscript);
}

// The reference line lies four divisions of 10 pixels below the top of 10, at 50, and a pen three
// wide covers rows 49 to 51. The picture keeps the trace's colour and width afterwards.
TEST_F(PlotTraceTest, ThePenComesFromTheTraceStyle) {
  SetRectangular(0, 0, 10, 4, 3);
  SetRect(0, 10, 10, 210, 110);
  TraceStyle& style = TraceStyleOf(0, 2);
  style.DrawWidth = 3;
  style.Colour = 0x00FF00;
  PlotTrace(PicGraph(), 0, 2, 3, false);
  EXPECT_EQ(PicGraph().ForeColor, 0x00FF00);
  EXPECT_EQ(PicGraph().DrawWidth, 3);
  const QImage& im = PicGraph().Image();
  for (int dy : {-1, 0, 1}) EXPECT_EQ(At(im, 110, 50 + dy), 0x00FF00) << dy;
}

// --- Start of a redraw ------------------------------------------------------

TEST_F(GraphTest, ClearGraphPictureFillsThenFixesTheBackground) {
  platform::PictureBox& pic = PicGraph();
  pic.Resize(120, 80);
  DisplayColours().GraphBackColour = 0x123456;
  // Fill and pen get settings that differ from what the clear needs, so the checks below show that
  // it puts them back.
  pic.FillStyle = platform::vbFSTransparent;
  pic.FillColor = 0x0000FF;
  pic.ForeColor = 0x00FF00;
  ClearGraphPicture(0);
  const QImage& im = pic.Image();
  for (int y : {0, 40, 79})
    for (int x : {0, 60, 119}) EXPECT_EQ(At(im, x, y), 0x123456) << x << "," << y;
  EXPECT_EQ(pic.FillStyle, platform::vbFSTransparent);
  EXPECT_EQ(pic.FillColor, 0x0000FF);
  EXPECT_EQ(pic.ForeColor, 0x00FF00);
  // The filled image is also made the picture's background, which is what a later Cls returns to.
  EXPECT_TRUE(pic.Picture() == pic.Image());

  pic.Line(10, 10, 50, 10);
  const QImage drawn = pic.Image().copy();
  // -1 skips the fill but still fixes the present drawing as the background, so the first line
  // survives the Cls below and the second does not.
  ClearGraphPicture(-1);
  EXPECT_TRUE(pic.Image() == drawn) << "-1 leaves the drawing as it is";
  pic.Line(10, 30, 50, 30);
  pic.Cls();
  EXPECT_TRUE(pic.Image() == drawn) << "and a clear returns to it";
}

TEST_F(GraphTest, ResetTraceStylesSetsThePensFromTheColours) {
  DisplayColourState& c = DisplayColours();
  c.DataTraceColour = 0x000001;
  c.MemoryTraceColour = 0x000002;
  c.LimitLineColour = 0x000003;
  c.GridColour = 0x000004;
  c.OutlineColour = 0x000005;
  // Drawn and PointCount describe the trace and must survive the reset, while DrawStyle belongs to
  // the pen and must go back to 0. Setting all three first tells the two groups apart.
  TraceStyleOf(1, 2).Drawn = true;
  TraceStyleOf(1, 2).PointCount = 77;
  TraceStyleOf(1, 2).DrawStyle = 2;
  ResetTraceStyles();
  for (int g = 0; g < 4; ++g) {
    // Traces 2 and 3 both take the limit line colour.
    const OleColor expected[] = {1, 2, 3, 3};
    for (int t = 0; t < 4; ++t) {
      EXPECT_EQ(TraceStyleOf(g, t).Colour, expected[t]);
      EXPECT_EQ(TraceStyleOf(g, t).DrawWidth, 1);
      EXPECT_EQ(TraceStyleOf(g, t).DrawStyle, 0);
    }
  }
  EXPECT_TRUE(TraceStyleOf(1, 2).Drawn);
  EXPECT_EQ(TraceStyleOf(1, 2).PointCount, 77);
  const LineStyle& grid = GraphPlot().GridLineStyle;
  const LineStyle& outline = GraphPlot().OutlineLineStyle;
  EXPECT_EQ((std::array{grid.Colour, grid.DrawStyle, grid.DrawWidth}), (std::array{4, 2, 1}));
  EXPECT_EQ((std::array{outline.Colour, outline.DrawStyle, outline.DrawWidth}),
            (std::array{5, 0, 1}));
}

// Zo is shown as a whole number, so 49.6 becomes 50. The caption is compared with one drawn on a
// second picture, which avoids fixed glyph pixels that would depend on the fonts installed.
TEST_F(GraphTest, ZoCaptionStandsAtTheTopRight) {
  struct Case {
    float sysZo;
    const char* text;
  };
  for (const Case& c : {Case{75, "[Zo=75]"}, Case{49.6f, "[Zo=50]"}, Case{100, "[Zo=100]"}}) {
    GraphHost().SysZo = [&] { return c.sysZo; };
    platform::PictureBox& pic = PicGraph();
    pic.Resize(400, 100);
    // Both the background and the drawing are cleared, or the caption of the previous pass would
    // show through and the pictures would differ.
    pic.ClearPicture();
    pic.Cls();
    pic.FontSize = 8;
    DisplayColours().GraphTextColour = 0x0000FF;
    DrawZoCaption();

    platform::PictureBox oracle(400, 100);
    oracle.FontSize = 8;
    oracle.ForeColor = 0x0000FF;
    // The text starts 1.1 of its widths from the right edge, leaving a tenth as margin: a caption
    // 40 pixels wide would start at 356.
    oracle.CurrentX = 400 - 1.1 * oracle.TextWidth(c.text);
    oracle.CurrentY = 0.1 * oracle.TextHeight(c.text);
    oracle.Print(c.text);
    EXPECT_TRUE(pic.Image() == oracle.Image()) << c.text;
    // Drawing the caption also makes the whole picture the working rectangle, so code that relies
    // on a plot's rectangle must set it again afterwards.
    const PixelRect& r = GraphPlot().GraphPixelRect;
    EXPECT_EQ((std::array{r.Left, r.Top, r.Right, r.Bottom}), (std::array{0, 0, 400, 100}));
    EXPECT_EQ(pic.ForeColor, 0x0000FF);
  }
}

TEST_F(GraphTest, SetPlotContextFillsOneAxisPair) {
  // The time flag decides which start and step pair a call fills. The first call sets the
  // frequency pair and the second only the time pair, while units, scale and reference are shared
  // and belong to the last call.
  SetPlotContext(2, true, true, 3e5, 29997e3, -1.5, 0.25, 7, 201, "deg", false, false, false);
  SetPlotContext(2, 5, true, 0.5, 0.1, -1.5, 0.25, 7, 201, "ns", false, true, false);
  const PlotContext& c = PlotContextOf(2);
  EXPECT_TRUE(c.Active) << "any non-zero value";
  EXPECT_EQ(c.AxisStart, 3e5) << "the frequency pair keeps its values";
  EXPECT_EQ(c.AxisStep, 29997e3);
  // The time pair is held in single precision, so 0.1 has to be compared as 0.1f.
  EXPECT_EQ(c.AxisStartTD, 0.5f);
  EXPECT_EQ(c.AxisStepTD, 0.1f);
  EXPECT_TRUE(c.IsTimeAxis);
  EXPECT_EQ(c.ScalePerDiv, 0.25f);
  EXPECT_EQ(c.RefValue, -1.5);
  EXPECT_EQ(c.RefPosition, 7);
  EXPECT_EQ(c.Units, "ns");
  EXPECT_EQ(ErrorNumber([] { PlotContextOf(4); }), rt::ErrSubscript);
}

// --- Colour slots -------------------------------------------------------------

TEST_F(GraphTest, ColourSlotsStartAtTheirDefaults) {
  // Slots count from 1, hence the slot - 1 below. The eighth default has its top bit set, which
  // marks an OLE system colour and not an RGB value; it needs the cast because it does not fit a
  // signed 32-bit integer.
  const OleColor defaults[] = {0xFFFFFF, 0x808080, 0x800000, 0x008080, 0x000000,
                               0x000000, 0x000080, static_cast<OleColor>(0x80000005),
                               0xDFDFDF, 0xAFAFAF};
  for (int slot = 1; slot <= 10; ++slot) EXPECT_EQ(ColourSlot(slot), defaults[slot - 1]) << slot;
  EXPECT_TRUE(DisplayColours().PrintWithDefaultColours);
  EXPECT_EQ(ErrorNumber([] { ColourSlot(0); }), rt::ErrSubscript);
  EXPECT_EQ(ErrorNumber([] { ColourSlot(11); }), rt::ErrSubscript);
}

TEST_F(GraphTest, PrintingWithDefaultColoursSwapsAllTenSlotsAndBack) {
  // Each slot gets its own grey, so a slot that is restored from the wrong place is noticed.
  for (int slot = 1; slot <= 10; ++slot) ColourSlot(slot) = 0x010101 * slot;
  // 1 saves the ten colours and puts the defaults in their place; 0 brings the saved ones back. A
  // second 0 must do nothing, or it would overwrite the user's colours with stale ones.
  SwapPrintColours(1);
  for (int slot = 1; slot <= 10; ++slot) EXPECT_EQ(ColourSlot(slot), kDefaultColours[slot - 1]);
  SwapPrintColours(0);
  for (int slot = 1; slot <= 10; ++slot) EXPECT_EQ(ColourSlot(slot), 0x010101 * slot) << slot;
  SwapPrintColours(0);  // nothing saved any more
  for (int slot = 1; slot <= 10; ++slot) EXPECT_EQ(ColourSlot(slot), 0x010101 * slot) << slot;
  EXPECT_TRUE(DisplayColours().PrintWithDefaultColours);
}

// --- Repainting from the pixel caches ---------------------------------------

// The repaint against its straightforward form, MoveToEx and a LineTo per
// cached point, on random pixels (some off the picture) in every pen the
// traces take: the same picture.
TEST_F(PlotTraceTest, RepaintFromCacheDrawsWhatALineToPerPointDraws) {
  std::mt19937 rng(3);
  // The ranges go 40 pixels past each side of the 700 by 500 picture, so lines that need clipping
  // are drawn as well.
  std::uniform_int_distribution<int> px(-40, 740), py(-40, 540);
  const int16_t pens[][2] = {{1, platform::vbSolid}, {1, platform::vbDot}, {1, platform::vbDash},
                             {2, platform::vbSolid}};
  GraphPlotState& s = GraphPlot();
  for (int g = 0; g < 4; ++g) {
    // The loop that serves as reference draws all sixteen traces, so each graph is marked shown
    // and each trace drawn, for the repaint to cover the same ones.
    PlotContextOf(g).Shown = true;
    for (int t = 0; t < 4; ++t) {
      TraceStyle& style = TraceStyleOf(g, t);
      style.Drawn = true;
      // The counts differ from trace to trace, from 50 to 50 + 37 * 15 = 605, so a count taken
      // from the wrong trace changes the picture.
      style.PointCount = 50 + 37 * (4 * g + t);
      // The sum g + t shifts the pens by one per graph, so each graph uses all four and each trace
      // number meets each pen once.
      style.DrawWidth = pens[(g + t) % 4][0];
      style.DrawStyle = pens[(g + t) % 4][1];
      style.Colour = platform::OleRgb(40 * g, 50 * t, 200);
      for (int p = 1; p <= style.PointCount; ++p) {
        s.TracePixels(1, g, t, p) = px(rng);
        s.TracePixels(2, g, t, p) = py(rng);
      }
    }
  }
  platform::PictureBox& pic = PicGraph();
  pic.Cls();
  const QImage blank = pic.Image().copy();
  RepaintTracesFromCache(pic);
  const QImage fast = pic.Image().copy();
  // Without this check a repaint that drew nothing could only be told from a correct one by the
  // final comparison; here it fails with a clear cause.
  EXPECT_FALSE(fast == blank);
  pic.Cls();
  for (int g = 0; g < 4; ++g)
    for (int t = 0; t < 4; ++t) {
      const TraceStyle& style = TraceStyleOf(g, t);
      pic.ForeColor = style.Colour;
      pic.DrawStyle = style.DrawStyle;
      pic.DrawWidth = style.DrawWidth;
      // Traces overlap, so they must be drawn in the same order as the repaint, by graph and then
      // by trace, for the same colour to end up on top.
      pic.MoveToEx(s.TracePixels(1, g, t, 1), s.TracePixels(2, g, t, 1));
      for (int p = 2; p <= style.PointCount; ++p)
        pic.LineTo(s.TracePixels(1, g, t, p), s.TracePixels(2, g, t, p));
    }
  EXPECT_TRUE(pic.Image() == fast);
}

}  // namespace
