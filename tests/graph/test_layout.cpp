// Graph layouts, the MARKERS box and the rectangular frame and grid. The
// rectangles were worked out from the layout table's factors (rounded half
// to even: left and top first, then right and bottom from them).
#include <set>

#include "graph/graphframe.h"
#include "graph_test_support.h"

namespace {

using graphtest::At;
using graphtest::GraphTest;

// Checks where graph frames, the marker box and the rectangular grid land on the picture, and
// which pen and font sizes drawing leaves behind. The parameterized tests give a position code and
// marker flag to SetGraphLayout or DrawGraphFrame, then read the results from the plot record, the
// shared working rectangle or the image's pixels. State is shared between calls: picture, colours,
// division count and trace styles are module state that GraphTest::SetUp resets before each test.
// So a test first sizes the picture and sets its colours, then calls ResetTraceStyles, which
// copies those colours into the pens, and only then draws a frame.
struct LayoutCase {
  const char* name;
  int width, height;
  int position;
  bool markerBox;
  PixelRect rect;
};

// GraphTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class Layout : public GraphTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, PlotRectangleOfThePositionCode) {
  const LayoutCase& c = GetParam();
  PicGraph().Resize(c.width, c.height);
  PixelRect r;
  SetGraphLayout(PicGraph(), r, c.position, c.markerBox);
  EXPECT_EQ((std::array{r.Left, r.Top, r.Right, r.Bottom}),
            (std::array{c.rect.Left, c.rect.Top, c.rect.Right, c.rect.Bottom}));

  // The frame stores it in the plot record and leaves it as the working one.
  ResetTraceStyles();
  // Graph 2 rather than 0, so that a rectangle stored under a fixed index would be noticed.
  DrawGraphFrame(PicGraph(), 2, c.position, c.markerBox);
  const PlotContext& p = PlotContextOf(2);
  EXPECT_EQ((std::array{p.Left, p.Top, p.Right, p.Bottom}),
            (std::array{c.rect.Left, c.rect.Top, c.rect.Right, c.rect.Bottom}));
  EXPECT_EQ(p.Position, c.position);
  const PixelRect& g = GraphPlot().GraphPixelRect;
  EXPECT_EQ((std::array{g.Left, g.Top, g.Right, g.Bottom}),
            (std::array{c.rect.Left, c.rect.Top, c.rect.Right, c.rect.Bottom}));
  // The frame also records whether it made room for the marker box.
  EXPECT_EQ(GraphPlot().MarkerBoxShown, c.markerBox);
}

// Where the top edge is 60 or 47 it is 0.083 of the height: 0.083 * 725 = 60.175 gives 60, and
// 0.083 * 562 = 46.646 gives 47. With markers the plots end at 806 or before on the 1000-pixel
// picture, clear of the box that starts at 830. The lower half keeps its top of 422 with markers,
// while the bottom quadrants move up from 422 to 407. The name field becomes the test's name, so
// it must be unique and hold only characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    ::testing::Values(
        LayoutCase{"whole", 1000, 725, 0, false, {37, 60, 963, 692}},
        LayoutCase{"topLeft", 1000, 725, 1, false, {28, 60, 472, 330}},
        LayoutCase{"upperHalf", 1000, 725, 2, false, {37, 60, 963, 330}},
        LayoutCase{"topRight", 1000, 725, 3, false, {528, 60, 972, 330}},
        LayoutCase{"bottomLeft", 1000, 725, 4, false, {28, 422, 472, 692}},
        LayoutCase{"lowerHalf", 1000, 725, 5, false, {37, 422, 963, 692}},
        LayoutCase{"bottomRight", 1000, 725, 6, false, {528, 422, 972, 692}},
        LayoutCase{"wholeMarkers", 1000, 725, 0, true, {37, 60, 793, 692}},
        LayoutCase{"topLeftMarkers", 1000, 725, 1, true, {24, 60, 391, 330}},
        LayoutCase{"upperHalfMarkers", 1000, 725, 2, true, {37, 60, 793, 330}},
        LayoutCase{"topRightMarkers", 1000, 725, 3, true, {439, 60, 806, 330}},
        LayoutCase{"bottomLeftMarkers", 1000, 725, 4, true, {24, 407, 391, 677}},
        LayoutCase{"lowerHalfMarkersSameTop", 1000, 725, 5, true, {37, 422, 793, 692}},
        LayoutCase{"bottomRightMarkers", 1000, 725, 6, true, {439, 407, 806, 677}},
        LayoutCase{"smallWhole", 787, 562, 0, false, {29, 47, 758, 537}},
        LayoutCase{"smallTopRight", 787, 562, 3, false, {415, 47, 765, 256}},
        LayoutCase{"smallBottomRightMarkers", 787, 562, 6, true, {345, 316, 634, 525}},
        LayoutCase{"smallLowerHalfMarkers", 787, 562, 5, true, {29, 328, 624, 537}},
        LayoutCase{"unknownCodeIsThePicture", 787, 562, 7, false, {0, 0, 787, 562}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphTest, GraphFontSizesFollowTheScreenWithinTheirBounds) {
  struct Case {
    float winScaleY;
    double quadrant;  // codes 1, 3, 4, 6
    double full;      // codes 0, 2, 5
  };
  // The sizes fit 6 and 10 points times the factor, rounded and capped at 12 and 14: 1.40625 gives
  // 8.44 and 14.06, so 8 and 14, while 2.5 gives 15 and 25, so both caps apply.
  const Case cases[] = {
      {1.0f, 6, 10},
      {1.40625f, 8, 14},  // a 1080-line screen
      {2.5f, 12, 14},     // bounded
      {0.9f, 5, 9},       // the stored factor may be below 1
  };
  PicGraph().Resize(1000, 725);
  for (const Case& c : cases) {
    // The hook refers to c rather than copying it, so it is good only while the table lives; each
    // pass installs a new one before laying out.
    GraphHost().WinScaleY = [&] { return c.winScaleY; };
    PixelRect r;
    for (int code : {1, 3, 4, 6}) {
      SetGraphLayout(PicGraph(), r, code, false);
      EXPECT_EQ(PicGraph().FontSize, c.quadrant) << c.winScaleY << " code " << code;
    }
    for (int code : {0, 2, 5}) {
      SetGraphLayout(PicGraph(), r, code, true);
      EXPECT_EQ(PicGraph().FontSize, c.full) << c.winScaleY << " code " << code;
    }
  }
}

TEST_F(GraphTest, MarkerBoxAndItsCaption) {
  platform::PictureBox& pic = PicGraph();
  pic.Resize(1000, 725);
  // Outline and text get different colours so that a pixel tells which of the two drew it. They
  // must be set before ResetTraceStyles, which loads the outline pen.
  DisplayColours().OutlineColour = 0x000080;
  DisplayColours().GraphTextColour = 0x008000;
  ResetTraceStyles();
  DrawGraphFrame(pic, 0, 1, true);
  const QImage& im = pic.Image();
  const OleColor outline = 0x000080, back = 0xFFFFFF;
  // Rectangle (830, 60) to (980, 692), its right and bottom edges excluded.
  EXPECT_EQ(At(im, 830, 300), outline);
  EXPECT_EQ(At(im, 979, 300), outline);
  EXPECT_EQ(At(im, 980, 300), back);
  EXPECT_EQ(At(im, 900, 60), outline);
  EXPECT_EQ(At(im, 900, 691), outline);
  EXPECT_EQ(At(im, 900, 692), back);
  EXPECT_EQ(At(im, 900, 300), back) << "an outline only";

  // "MARKERS" sits on the box, in the 10-point caption font (15 pixels high).
  const double top = 0.083 * 725 - 15;
  // The top of 45.175 rounds to 45, so the box examined covers rows 45 to 59 and stops just short
  // of the outline's row 60, which would otherwise count as ink that is no blend.
  const graphtest::InkCount caption = graphtest::Ink(im, 830, top, 60, 15, 0x008000, back);
  EXPECT_GT(caption.ink, 30);
  EXPECT_TRUE(caption.allBlends);
  // No caption ink may lie in the 15 rows above the caption or in columns 800 to 828 to its left,
  // which catches text that is placed too high or too far left.
  EXPECT_EQ(graphtest::Ink(im, 820, top - 15, 170, 15, 0x008000, back).ink, 0);
  EXPECT_EQ(graphtest::Ink(im, 800, top, 29, 15, 0x008000, back).ink, 0);

  // The flag follows the frame drawn last, even when that frame belongs to another graph.
  DrawGraphFrame(pic, 1, 3, false);
  EXPECT_FALSE(GraphPlot().MarkerBoxShown);
}

struct GridCase {
  const char* name;
  int16_t divisions;
  int position;
  int horizontalLines;
};

// Runs once per GridCase; the plot rectangle comes from the layout under test, so the expected
// lines are computed from the plot record and not written out.
class RectangularGrid : public GraphTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(RectangularGrid, LinesAtTheirDivisions) {
  const GridCase& c = GetParam();
  platform::PictureBox& pic = PicGraph();
  pic.Resize(1000, 725);
  // The division count is read from the shared graph settings and not from the plot record, so it
  // has to be set before the frame is drawn.
  Graphs().GraphYDivisions = c.divisions;
  DisplayColours().GridColour = 0x00C000;
  DisplayColours().OutlineColour = 0x400000;
  ResetTraceStyles();
  SetPlotContext(0, false, true, 1e6, 1e6, 0, 10, 4, 201, "dB", false, false, false);
  DrawGraphFrame(pic, 0, c.position, false);
  const PlotContext& r = PlotContextOf(0);
  const double w = r.Right - r.Left, h = r.Bottom - r.Top;
  std::set<int> xs, ys;
  // There are nine vertical lines at tenths of the width whatever the division count. In the whole
  // layout, 37 to 963, the first is at 37 + 92.6 = 129.6, so column 130; with 12 divisions the
  // first horizontal line is at 60 + 632 / 12 = 112.67, so row 113.
  for (int i = 1; i <= 9; ++i) xs.insert(static_cast<int>(std::nearbyint(r.Left + w * i / 10)));
  for (int i = 1; i < c.divisions; ++i)
    ys.insert(static_cast<int>(std::nearbyint(r.Top + i * h / c.divisions)));
  // A set drops duplicates, so this stops the test if two expected lines round to the same row and
  // the comparison below would prove less than it seems to.
  ASSERT_EQ(static_cast<int>(ys.size()), c.horizontalLines);

  // The dotted lines start with a dot at the top and left edges.
  const QImage& im = pic.Image();
  std::set<int> foundX, foundY;
  // The scan runs one pixel inside the outline, so the outline's own colour stays out of it.
  // Comparing whole sets catches a missing, a shifted and an extra line alike.
  for (int x = r.Left + 1; x < r.Right - 1; ++x)
    if (At(im, x, r.Top + 1) == 0x00C000) foundX.insert(x);
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
    if (At(im, r.Left + 1, y) == 0x00C000) foundY.insert(y);
  EXPECT_EQ(foundX, xs);
  EXPECT_EQ(foundY, ys);

  // Outline from (left, top) to (right, bottom), right and bottom excluded.
  const int y0 = (*ys.begin() + r.Top) / 2, x0 = (*xs.begin() + r.Left) / 2;
  // x0 and y0 lie halfway between an edge and the first grid line, so no grid dot can cover the
  // outline pixel examined. In the whole layout with 12 divisions y0 is (113 + 60) / 2 = 86.
  EXPECT_EQ(At(im, r.Left, y0), 0x400000);
  EXPECT_EQ(At(im, r.Right - 1, y0), 0x400000);
  EXPECT_EQ(At(im, r.Right, y0), 0xFFFFFF);
  EXPECT_EQ(At(im, x0, r.Top), 0x400000);
  EXPECT_EQ(At(im, x0, r.Bottom - 1), 0x400000);
  EXPECT_EQ(At(im, x0, r.Bottom), 0xFFFFFF);

  // Drawing the grid changes colour and style, yet a rectangular frame must hand the picture back
  // with a black, solid, one-pixel pen.
  EXPECT_EQ(pic.ForeColor, 0);
  EXPECT_EQ(pic.DrawStyle, platform::vbSolid);
  EXPECT_EQ(pic.DrawWidth, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RectangularGrid,
                         ::testing::Values(GridCase{"oneLayout", 12, 0, 11},
                                           GridCase{"allTopLeft", 10, 1, 9},
                                           GridCase{"lowerHalf", 10, 5, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// Code that draws after a frame inherits its pen. Rectangular and Smith frames put back a solid
// black one, but a polar frame leaves the dotted grid pen in place, and this test holds that
// difference fixed.
TEST_F(GraphTest, PenLeftByEachFrame) {
  struct Case {
    const char* name;
    bool smith, polar;
    OleColor colour;
    int style;
  };
  DisplayColours().GridColour = 0x00C000;
  const Case cases[] = {
      {"rectangular", false, false, 0, platform::vbSolid},
      {"smith", true, false, 0, platform::vbSolid},
      {"polarKeepsTheGridPen", false, true, 0x00C000, platform::vbDot},
  };
  PicGraph().Resize(800, 600);
  ResetTraceStyles();
  // The cases share one picture and are not reset in between, so each frame starts from the pen
  // the previous one left.
  for (const Case& c : cases) {
    SetPlotContext(1, false, true, 0, 1, 0, 1, 5, 201, "U", c.smith, false, c.polar);
    DrawGraphFrame(PicGraph(), 1, 0, false);
    EXPECT_EQ(PicGraph().ForeColor, c.colour) << c.name;
    EXPECT_EQ(PicGraph().DrawStyle, c.style) << c.name;
    EXPECT_EQ(PicGraph().DrawWidth, 1) << c.name;
  }
}

}  // namespace
