// One picture per format, drawn offscreen as a redraw draws it: background,
// frame and grid fixed as the background picture, then a known trace from
// the caches. The pixels are checked where the geometry puts them; the
// expected positions are computed here from the mapping rules, not taken
// from the engine.
#include <cmath>
#include <complex>
#include <numbers>

#include "graph/graphframe.h"
#include "graph_test_support.h"

namespace {

using graphtest::At;
using graphtest::GraphTest;
using graphtest::Near;

constexpr OleColor kBack = 0xFFFFFF;
constexpr double kPi = std::numbers::pi;

int Nint(double v) { return static_cast<int>(std::nearbyint(v)); }

class Render : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    PicGraph().Resize(1000, 725);
    ResetTraceStyles();
    ClearGraphPicture(0);
  }
  const DisplayColourState& Colours() const { return DisplayColours(); }
};

TEST_F(Render, RectangularTraceOnItsGrid) {
  platform::PictureBox& pic = PicGraph();
  Graphs().GraphYDivisions = 12;  // the "one" layout
  SetPlotContext(0, true, true, 1e6, 5e6, 0, 10, 6, 201, "dB", false, false, false);
  DrawGraphFrame(pic, 0, 0, false);
  ClearGraphPicture(-1);
  const PlotContext& c = PlotContextOf(0);
  ASSERT_EQ((std::array{c.Left, c.Top, c.Right, c.Bottom}), (std::array{37, 60, 963, 692}));

  // A memory trace reset to the reference line, and a data trace of +-3
  // divisions about it.
  PlotTrace(pic, 0, 1, 201, false);
  for (int p = 1; p <= 201; ++p) StorePlotPoint(p, 0, 0, 30 * std::sin(2 * kPi * (p - 1) / 100), 0);
  PlotTrace(pic, 0, 0, 201, true);
  const QImage im = pic.Image().copy();
  graphtest::SavePicture(im, "graph-rectangular");

  const double k = (60.0 - 692.0) / 120.0;  // pixels per unit: 12 divisions of 10
  for (int p = 1; p < 201; ++p) {           // the polyline stops short of its last pixel
    const double v = 30 * std::sin(2 * kPi * (p - 1) / 100);
    const int x = Nint((p - 1) * (926.0 / 200) + 37), y = Nint((60 + v) * k + 692);
    ASSERT_EQ(At(im, x, y), Colours().DataTraceColour) << "point " << p;
  }
  const int refY = Nint(60 * k + 692);
  EXPECT_EQ(refY, 376);
  EXPECT_EQ(At(im, 100, refY), Colours().MemoryTraceColour);
  EXPECT_EQ(At(im, 100, refY - 1), kBack);

  // The grid under them, in the background picture.
  const QImage& background = pic.Picture();
  for (int i = 1; i <= 9; ++i)
    EXPECT_EQ(At(background, Nint(37 + 926.0 * i / 10), 61), Colours().GridColour) << i;
  for (int i = 1; i <= 11; ++i)
    EXPECT_EQ(At(background, 38, Nint(60 + 632.0 * i / 12)), Colours().GridColour) << i;
  EXPECT_EQ(At(background, 37, 100), Colours().OutlineColour);

  // A clear returns to the frame without the traces.
  pic.Cls();
  EXPECT_EQ(At(pic.Image(), 100, refY), kBack);
  EXPECT_EQ(At(pic.Image(), Nint(37 + 926.0 / 10), 61), Colours().GridColour);
}

TEST_F(Render, SmithChartWithAReflectionTrace) {
  platform::PictureBox& pic = PicGraph();
  SetPlotContext(0, true, true, 1e6, 5e6, 0, 1, 5, 201, "U", true, false, false);
  DrawGraphFrame(pic, 0, 0, false);
  ClearGraphPicture(-1);
  // The chart fills the height of (37, 60)-(963, 692): centre (500, 376), radius 316.
  const double cx = 500, cy = 376, R = 316;

  auto gamma = [](int p) {
    return std::polar(0.7 * (1 - 0.3 * (p - 1) / 200.0), -4 * kPi * (p - 1) / 200.0);
  };
  for (int p = 1; p <= 201; ++p) StorePlotPoint(p, 0, 0, gamma(p).real(), gamma(p).imag());
  PlotTrace(pic, 0, 0, 201, true);
  const QImage im = pic.Image().copy();
  graphtest::SavePicture(im, "graph-smith");

  for (int p = 1; p < 201; ++p) {
    const int x = Nint(500 + 632 * gamma(p).real() / 2), y = Nint(376 - 632 * gamma(p).imag() / 2);
    ASSERT_EQ(At(im, x, y), Colours().DataTraceColour) << "point " << p;
  }

  // Outer circle, solid, touching the top and bottom of the rectangle.
  const OleColor outline = Colours().OutlineColour, grid = Colours().GridColour;
  EXPECT_TRUE(Near(im, 499.5, 60, outline, 1));
  EXPECT_TRUE(Near(im, 499.5, 691, outline, 1));
  EXPECT_TRUE(Near(im, cx + R * std::cos(0.7), cy - R * std::sin(0.7), outline, 1));
  EXPECT_FALSE(Near(im, 499.5, 57, outline, 2));
  // Axis, resistance circles at their tops, reactance arcs at their middles.
  EXPECT_TRUE(Near(im, 300, cy, grid, 3));
  for (double r : {5.0, 2.0, 1.0, 0.5, 0.2})
    EXPECT_TRUE(Near(im, cx + R * r / (1 + r), cy - R / (1 + r), grid, 3)) << "r " << r;
  struct Arc {
    double x, start, end;
  };
  const Arc arcs[] = {{5, 1.9656, 4.71239}, {-5, 1.5708, 4.3176}, {2, 2.4981, 4.0689},
                      {-2, 2.2143, 3.7851}, {1, 3.15, 4.382},     {-1, 1.9012, 3.14159},
                      {0.5, 3.7851, 4.5461}, {-0.5, 1.7371, 2.4981}, {0.2, 4.3176, 4.6457},
                      {-0.2, 1.6375, 1.9656}};
  for (const Arc& a : arcs) {
    const double mid = (a.start + a.end) / 2, rr = R / std::abs(a.x);
    EXPECT_TRUE(Near(im, cx + R + rr * std::cos(mid), cy - R / a.x - rr * std::sin(mid), grid, 3))
        << "x " << a.x;
  }
  // The x = 1 arc stops at the r = 5 circle.
  EXPECT_FALSE(Near(im, cx + R + R * std::cos(4.5), cy - R - R * std::sin(4.5), grid, 2));
  // Nothing of the chart beside the circle.
  EXPECT_EQ(graphtest::Ink(im, 830, 100, 120, 500, grid, kBack).ink, 0);

  // Labels in the grid colour, at their corners (10-point font).
  struct Label {
    const char* text;
    double x, y;  // top-left corner
  };
  const double tw0 = pic.TextWidth("0"), th0 = pic.TextHeight("0");
  const double twm1 = pic.TextWidth("-1"), thm1 = pic.TextHeight("-1");
  const double th1 = pic.TextHeight("1");
  const Label labels[] = {
      {"0", cx - R - 1.5 * tw0, cy - th0 / 2},
      {"1", cx + R * std::cos(1.5708), cy - R * std::sin(1.5708) - th1},
      {"-1", cx + R * std::cos(1.5708) - twm1 / 2, cy + R * std::sin(1.5708) + thm1 / 10},
  };
  for (const Label& l : labels) {
    const graphtest::InkCount ink =
        graphtest::Ink(im, l.x, l.y, pic.TextWidth(l.text), pic.TextHeight(l.text), grid, kBack);
    EXPECT_GT(ink.ink, 5) << l.text;
    EXPECT_TRUE(ink.allBlends) << l.text;
  }
}

TEST_F(Render, PolarChartWithATrace) {
  platform::PictureBox& pic = PicGraph();
  // Graph 4 of the "all" layout, beside the MARKERS box.
  SetPlotContext(3, false, true, 1e6, 5e6, 0, 0.2, 5, 101, "U", false, false, true);
  DrawGraphFrame(pic, 3, 6, true);
  ClearGraphPicture(-1);
  const PlotContext& c = PlotContextOf(3);
  ASSERT_EQ((std::array{c.Left, c.Top, c.Right, c.Bottom}), (std::array{439, 407, 806, 677}));
  const double cx = 439 + 367 / 2.0, cy = 407 + 135, R = 135;

  auto gamma = [](int p) { return 0.2 + std::polar(0.5, 2 * kPi * (p - 1) / 100.0); };
  for (int p = 1; p <= 101; ++p) StorePlotPoint(p, 3, 0, gamma(p).real(), gamma(p).imag());
  PlotTrace(pic, 3, 0, 101, true);
  const QImage im = pic.Image().copy();
  graphtest::SavePicture(im, "graph-polar");

  // Five divisions of 0.2 from the centre to the outer ring.
  for (int p = 1; p < 101; ++p) {
    const int x = Nint(622 + 270 * gamma(p).real() / 2), y = Nint(542 - 270 * gamma(p).imag() / 2);
    ASSERT_EQ(At(im, x, y), Colours().DataTraceColour) << "point " << p;
  }

  const OleColor outline = Colours().OutlineColour, grid = Colours().GridColour;
  for (double f : {1.0, 0.8, 0.6, 0.4, 0.2})
    EXPECT_TRUE(Near(im, cx + f * R * std::cos(1.2), cy - f * R * std::sin(1.2), outline, 1)) << f;
  EXPECT_FALSE(Near(im, cx + 0.9 * R * std::cos(1.2), cy - 0.9 * R * std::sin(1.2), outline, 3));
  for (double a : {0.0, kPi / 4, kPi / 2, 3 * kPi / 4, 5 * kPi / 4, 7 * kPi / 4})
    EXPECT_TRUE(Near(im, cx + 0.9 * R * std::cos(a), cy - 0.9 * R * std::sin(a), grid, 3)) << a;

  const double tw0 = pic.TextWidth("0"), th0 = pic.TextHeight("0");
  const double tw1 = pic.TextWidth("1"), th1 = pic.TextHeight("1");
  struct Label {
    const char* text;
    double x, y;
  };
  const Label labels[] = {
      {"180", cx - R - 3.5 * tw0, cy - th0 / 2},
      {"0", cx + R + 0.5 * tw0, cy - th0 / 2},
      {"90", cx + R * std::cos(1.5708) - tw1, cy - R * std::sin(1.5708) - th1},
  };
  for (const Label& l : labels) {
    const graphtest::InkCount ink =
        graphtest::Ink(im, l.x, l.y, pic.TextWidth(l.text), pic.TextHeight(l.text), grid, kBack);
    EXPECT_GT(ink.ink, 5) << l.text;
    EXPECT_TRUE(ink.allBlends) << l.text;
  }
  EXPECT_EQ(pic.FontSize, 6) << "a quadrant's font";
}

// The four frames of the "all" layout together, for the eye; each graph
// stands in its own quadrant.
TEST_F(Render, AllLayoutWithEveryFrame) {
  platform::PictureBox& pic = PicGraph();
  const bool smith[] = {false, true, false, false};
  const bool polar[] = {false, false, true, false};
  const int positions[] = {1, 3, 4, 6};
  for (int g = 0; g < 4; ++g) {
    const double scale = polar[g] ? 0.2 : 10;
    SetPlotContext(g, g == 0, true, 1e6, 5e6, -20, scale, 4, 201, "dB", smith[g], false, polar[g]);
    DrawGraphFrame(pic, g, positions[g], true);
  }
  ClearGraphPicture(-1);
  for (int g = 0; g < 4; ++g) {
    for (int p = 1; p <= 201; ++p) {
      const double t = (p - 1) / 200.0;
      if (smith[g] || polar[g])
        StorePlotPoint(p, g, 0, 0.8 * (1 - t) * std::cos(6 * t), -0.8 * (1 - t) * std::sin(6 * t));
      else
        StorePlotPoint(p, g, 0, -20 - 25 * t + 3 * std::sin(20 * t), 0);
    }
    PlotTrace(pic, g, 0, 201, true);
  }
  graphtest::SavePicture(pic.Image(), "graph-all");
  for (int g = 0; g < 4; ++g) {
    const PlotContext& c = PlotContextOf(g);
    const int mid = (c.Left + c.Right) / 2;
    EXPECT_TRUE(Near(pic.Image(), mid, c.Top, Colours().OutlineColour, 1) ||
                Near(pic.Image(), mid, c.Top, Colours().GridColour, 1))
        << g;
  }
}

}  // namespace
