// The graph picture on a page and the user label: the enlargement factor and
// fill of the page, the sixteen-colour conversion, the decision that what is
// printed lies whole on the page, and where the label goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "graph/displaycolours.h"
#include "graph/plotting.h"
#include "graph/printform.h"
#include "graph/printpic.h"
#include "platform/state.h"
#include "state/graphsettings.h"
#include "state/markerstate.h"
#include "tests/qt_app.h"

namespace {

constexpr int kW = 400;  // picture pixels
constexpr int kH = 300;

struct PlaceCase {
  const char* label;
  int HR, VR;
  int m;
  double fill;
  bool fitted;
  QRect target;  // checked when not fitted
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, FactorFillAndRectangle) {
  const PlaceCase& c = GetParam();
  const PrintPlacement p = PlaceGraphPicture(kW, kH, c.HR, c.VR);
  EXPECT_EQ(p.m, c.m);
  EXPECT_DOUBLE_EQ(p.fill, c.fill);
  EXPECT_EQ(p.fitted, c.fitted);
  if (!c.fitted) {
    EXPECT_EQ(p.target, c.target);
    return;
  }
  // Whole on the page, never blank, aspect kept to the pixel the sizes are
  // rounded to.
  ASSERT_FALSE(p.target.isEmpty());
  EXPECT_GE(p.target.left(), 0);
  EXPECT_GE(p.target.top(), 0);
  EXPECT_LT(p.target.right(), c.HR);
  EXPECT_LT(p.target.bottom(), c.VR);
  EXPECT_NEAR(p.target.width() * kH, p.target.height() * kW, std::max(kW, kH));
  // Scaled down from the rectangle that did not fit, filling the limiting side.
  const double k = c.fill * std::min(double(c.HR) / kW, double(c.VR) / kH);
  EXPECT_NEAR(p.target.width(), k * kW, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Placement,
    ::testing::Values(
        // 1.5 rounds to 2; 0.95 x 2 x 400 = 760 is wider than 600: fitted.
        PlaceCase{"HalfRoundsUp", 600, 3000, 2, 0.95, true, {}},
        // 2.5 rounds to 2: 760 x 570 from y = h.
        PlaceCase{"HalfRoundsToEven", 1000, 3000, 2, 0.95, false, QRect(0, 300, 760, 570)},
        // 2.6 gives 3; 2.9 is below 3 and also rounds to 3. 0.92 x 3 x 300 = 828
        // from y = 300 runs 1128 down a page of 870: fitted.
        PlaceCase{"HeightBelowButSameFactor", 1040, 870, 3, 0.92, true, {}},
        // The height limits: 1.6 rounds to 2.
        PlaceCase{"HeightLimits", 4000, 480, 2, 0.92, true, {}},
        // A square page fills 92 %.
        PlaceCase{"Square", 2000, 2000, 5, 0.92, false, QRect(0, 300, 1840, 1380)},
        PlaceCase{"Landscape", 3300, 2500, 8, 0.92, true, {}},
        PlaceCase{"LandscapeRoomy", 3300, 3000, 8, 0.92, false, QRect(0, 300, 2944, 2208)},
        // 1.4 rounds to 1: scaled down to fit instead of an empty page.
        PlaceCase{"BelowTwo", 560, 3000, 1, 0.95, true, {}}),
    [](const auto& info) { return std::string(info.param.label); });

class PrintPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    kxtest::App();
    platform::ResetModuleState<GraphPlotState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<MarkerState>();
    platform::ResetModuleState<DisplayColourState>();
  }
};

TEST_F(PrintPicture, PrintColourSetSurvivesTheSixteenColours) {
  for (int slot = 1; slot <= 7; ++slot) {
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(platform::OleToRgb(kDefaultColours[static_cast<size_t>(slot - 1)]));
    const QImage four = ToStandardColours(one);
    EXPECT_EQ(four.format(), QImage::Format_Indexed8);
    EXPECT_EQ(four.pixel(0, 0), one.pixel(0, 0)) << "slot " << slot;
  }
}

TEST_F(PrintPicture, PageHoldsTheEnlargedPictureInSixteenColours) {
  platform::PictureBox& d = PicGraph();
  d.Resize(40, 30);
  d.BackColor = platform::OleRgb(255, 255, 255);
  d.Cls();
  d.Line(0, 0, 19, 14, platform::OleRgb(0, 0, 128), platform::LineForm::BoxFilled);
  d.Line(20, 15, 39, 29, platform::OleRgb(10, 20, 240), platform::LineForm::BoxFilled);  // not standard
  QImage page(100, 300, QImage::Format_RGB32);  // HR/w 2.5 -> m 2, portrait
  page.fill(Qt::white);
  {
    QPainter p(&page);
    PrintGraphPicture(p);
  }
  const std::set<QRgb> sixteen(kStandardColours.begin(), kStandardColours.end());
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      ASSERT_TRUE(sixteen.count(page.pixel(x, y))) << x << "," << y;
  // 76 x 57 from y = 30: the navy quarter top left, the blue one bottom right.
  EXPECT_EQ(page.pixel(10, 40), qRgb(0, 0, 128));
  EXPECT_EQ(page.pixel(60, 80), qRgb(0, 0, 255));
  EXPECT_EQ(page.pixel(60, 40), qRgb(255, 255, 255));
  EXPECT_EQ(page.pixel(10, 29), qRgb(255, 255, 255));  // above y = h
  EXPECT_EQ(page.pixel(10, 87), qRgb(255, 255, 255));  // below 30 + 57
  EXPECT_EQ(page.pixel(76, 40), qRgb(255, 255, 255));  // right of 76
}

TEST_F(PrintPicture, SmallPageStillGetsThePicture) {
  platform::PictureBox& d = PicGraph();
  d.Resize(40, 30);
  d.BackColor = platform::OleRgb(0, 0, 0);
  d.Cls();
  QImage page(50, 60, QImage::Format_RGB32);  // HR/w 1.25: m 1
  page.fill(Qt::white);
  {
    QPainter p(&page);
    PrintGraphPicture(p);
  }
  EXPECT_EQ(page.pixel(20, 40), qRgb(0, 0, 0));
  EXPECT_EQ(page.pixel(49, 59), qRgb(255, 255, 255));
}

struct FactorCase {
  const char* layout;
  bool markers;
  double k;
};
TEST(UserLabel, FactorByLayoutAndMarkers) {
  for (const FactorCase& c : {FactorCase{"all", true, 0.204}, FactorCase{"all", false, 0.55},
                              FactorCase{"one", true, 0.415}, FactorCase{"one-two", false, 0.44},
                              FactorCase{"", true, 0.415}, FactorCase{"", false, 0.44},
                              FactorCase{"ALL", false, 0.44}})
    EXPECT_DOUBLE_EQ(UserLabelFactor(c.layout, c.markers), c.k) << c.layout << c.markers;
}

TEST(UserLabel, PositionFromWidths) {
  // floor(1000 x 0.55 - 101 / 2) = floor(499.5); 0.1 x 20.
  EXPECT_EQ(UserLabelPosition(1000, 101, 20, 0.55), QPointF(499, 2));
  // Wider than 2kW: left of the picture.
  EXPECT_EQ(UserLabelPosition(100, 300, 16, 0.44), QPointF(-106, 1.6));
}

TEST_F(PrintPicture, LabelDrawnAtItsPlaceInTheTextColour) {
  platform::PictureBox& d = PicGraph();
  d.Resize(900, 400);
  d.BackColor = platform::OleRgb(255, 255, 255);
  d.Cls();
  d.FontSize = 10;
  d.DrawStyle = platform::vbDash;
  GraphPlot().GraphPixelRect = {10, 20, 810, 380};  // W 800
  Graphs().DisplayLayout = "one";
  DisplayColours().GraphTextColour = platform::OleRgb(255, 0, 0);
  const std::string text = "IIII label";
  const double x = std::floor(800 * 0.44 - d.TextWidth(text) / 2);
  const double th = d.TextHeight(text);
  DrawUserLabel(text);
  EXPECT_EQ(d.ForeColor, platform::OleRgb(255, 0, 0));
  EXPECT_EQ(d.DrawStyle, platform::vbSolid);
  const QImage im = d.Image().convertToFormat(QImage::Format_RGB32);
  int left = im.width(), top = im.height(), bottom = -1;
  bool red = false;
  for (int y = 0; y < im.height(); ++y)
    for (int xx = 0; xx < im.width(); ++xx)
      if (im.pixel(xx, y) != qRgb(255, 255, 255)) {
        left = std::min(left, xx);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        red = red || im.pixel(xx, y) == qRgb(255, 0, 0);
      }
  EXPECT_TRUE(red);
  // The first stem starts within its side bearing of x; the ink lies in the
  // line that starts 0.1 x TH down.
  EXPECT_GE(left, x);
  EXPECT_LE(left, x + 3);
  EXPECT_GE(top, std::floor(0.1 * th));
  EXPECT_LE(bottom, std::ceil(1.1 * th));
}

TEST(PrintForm, EightyPercentOffsetByATenth) {
  // Wider than the page's shape: the width limits.
  EXPECT_EQ(PictureScaledToPageRect({400, 100}, {1000, 1000}), QRectF(80, 20, 800, 200));
  // Taller: the height limits.
  EXPECT_EQ(PictureScaledToPageRect({100, 400}, {1000, 1000}), QRectF(20, 80, 200, 800));
  // Same shape as the page.
  EXPECT_EQ(PictureScaledToPageRect({50, 100}, {500, 1000}), QRectF(40, 80, 400, 800));
}

TEST(PrintForm, CapturesTheActiveWindowAndPrintsItScaled) {
  kxtest::App();
  QWidget window;
  window.resize(200, 100);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, QColor(255, 0, 0));
  window.setPalette(pal);
  window.setAutoFillBackground(true);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_EQ(QApplication::activeWindow(), &window);
  const QImage picture = CaptureForegroundWindow();
  ASSERT_EQ(picture.size(), QSize(200, 100));
  EXPECT_EQ(picture.pixel(100, 50), qRgb(255, 0, 0));

  QImage page(1000, 1000, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    PrintPictureScaledToPage(p, picture);
  }
  // 800 x 400 at (80, 40).
  EXPECT_EQ(page.pixel(81, 41), qRgb(255, 0, 0));
  EXPECT_EQ(page.pixel(878, 438), qRgb(255, 0, 0));
  EXPECT_EQ(page.pixel(78, 41), qRgb(255, 255, 255));
  EXPECT_EQ(page.pixel(500, 442), qRgb(255, 255, 255));
}

}  // namespace
