// The drawing surface against the semantics of the picture-box methods and
// device-context calls the graph code relies on.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegion>
#include <functional>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/picturebox.h"
#include "platform/rterror.h"
#include "tests/qt_app.h"

namespace {

using platform::LineForm;
using platform::OleColor;
using platform::OleRgb;
using platform::PictureBox;

// Painting needs the application object; the one of the run serves, and it
// is a widget application since the widget tests share the executable.
class GuiEnvironment : public ::testing::Environment {
 public:
  // gtest runs this before the first test of the run, so the tests below draw and measure text
  // without a call to App() of their own.
  void SetUp() override { kxtest::App(); }
};
::testing::Environment* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

constexpr OleColor kWhite = 0xFFFFFF;
constexpr OleColor kBlack = 0;
// Colours here are 0x00BBGGRR, with red in the low byte. A QRgb holds red above green and blue, so
// the two must not be compared without a conversion.
constexpr OleColor kRed = 0x0000FF;
constexpr OleColor kGreen = 0x00FF00;

// Reads the finished image and turns the pixel into the byte order of the constants above. x and y
// must lie inside the image, since QImage::pixel has no real colour to give beyond it.
OleColor At(const PictureBox& pic, int x, int y) {
  return platform::RgbToOle(pic.Image().pixel(x, y));
}

// "#" where the row has colour c, "." elsewhere, for columns x0..x1.
std::string Row(const PictureBox& pic, int y, int x0, int x1, OleColor c = kBlack) {
  std::string s;
  for (int x = x0; x <= x1; ++x) s += At(pic, x, y) == c ? '#' : '.';
  return s;
}
// The same as Row but from top to bottom: character k stands for pixel y0 + k, and y1 is included.
std::string Column(const PictureBox& pic, int x, int y0, int y1, OleColor c = kBlack) {
  std::string s;
  for (int y = y0; y <= y1; ++y) s += At(pic, x, y) == c ? '#' : '.';
  return s;
}

// Both corners are included, so a whole 20 x 10 picture is 0, 0, 19, 9. A result of 0 says the
// area is untouched background, which is how the tests show that a figure stays within its bounds.
int CountNot(const PictureBox& pic, OleColor background, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (At(pic, x, y) != background) ++n;
  return n;
}

// LineTo from 2 to 10 paints pixels 2 to 9, eight of them; the Line method over the same span
// paints 2 to 10, nine. The two also keep separate positions: the test reads DcPosition after the
// first and CurrentX and CurrentY after the second.
TEST(PictureBoxDevice, LineToLeavesOutItsEndPixelAndLineMethodDrawsBothEnds) {
  PictureBox pic(20, 6);
  pic.MoveToEx(2, 1);
  pic.LineTo(10, 1);
  EXPECT_EQ(Row(pic, 1, 0, 12), "..########...");
  EXPECT_EQ(pic.DcPosition(), QPoint(10, 1));

  pic.MoveToEx(10, 2);  // leftwards: still the first pixel in, the last out
  pic.LineTo(2, 2);
  EXPECT_EQ(Row(pic, 2, 0, 12), "...########..");

  pic.Line(2, 3, 10, 3);
  EXPECT_EQ(Row(pic, 3, 0, 12), "..#########..");
  EXPECT_EQ(pic.CurrentX, 10);
  EXPECT_EQ(pic.CurrentY, 3);

  // From 5 up to 0 the pixels are 5 to 1; row 0 is the end point and stays blank.
  pic.MoveToEx(5, 5);  // upwards
  pic.LineTo(5, 0);
  EXPECT_EQ(Column(pic, 5, 0, 5), ".#####");
}

// The ends are 4,000,000,000 apart in x, more than a 32-bit int holds (2,147,483,647), so a plain
// int difference would overflow. The part inside the image must still come out exact.
TEST(PictureBoxDevice, FarOffLinesCrossTheImage) {
  PictureBox pic(20, 10);
  pic.MoveToEx(-2000000000, 5);
  pic.LineTo(2000000000, 5);
  EXPECT_EQ(Row(pic, 5, 0, 19), std::string(20, '#'));
  PictureBox diagonal(20, 10);
  diagonal.MoveToEx(-1000000000, -1000000000);
  diagonal.LineTo(1000000000, 1000000000);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(At(diagonal, i, i), kBlack) << i;
  // At 45 degrees the line has one pixel in each of the 10 rows, so a total of 10 means nothing
  // was painted beside the diagonal.
  EXPECT_EQ(CountNot(diagonal, kWhite, 0, 0, 19, 9), 10);
}

TEST(PictureBoxDevice, DashPatternRunsOnAlongAPolyline) {
  PictureBox pic(40, 12);
  pic.DrawStyle = platform::vbDot;
  const QPoint corners[] = {{0, 5}, {4, 5}, {4, 9}, {12, 9}};
  pic.Polyline(corners);
  // 3 on, 3 off over the 16 pixels of the path, across both corners.
  EXPECT_EQ(Row(pic, 5, 0, 4), "###..");
  // Counting path pixels from 0, the corner (4,5) is number 4 and (4,9) is number 8. Numbers 3 to
  // 5 are off and 6 to 8 on, hence two dots and three marks. A pattern started afresh at the
  // corner would give "###.." here.
  EXPECT_EQ(Column(pic, 4, 5, 9), "..###");
  // Pixels 8 to 15 of the path, then the end point (12,9), which is left out as in LineTo: 8 on, 9
  // to 11 off, 12 to 14 on, 15 off.
  EXPECT_EQ(Row(pic, 9, 4, 12), "#...###..");
  EXPECT_EQ(pic.DcPosition(), QPoint(12, 9));
}

TEST(PictureBoxDevice, RectangleAndEllipseLeaveOutRightAndBottomEdges) {
  PictureBox pic(20, 12);
  // Covers x 2 to 11 and y 2 to 7: ten columns wide, with row 8 blank. The box form of Line,
  // tested below, includes its second corner instead.
  pic.Rectangle(2, 2, 12, 8);
  EXPECT_EQ(Row(pic, 2, 0, 13), "..##########..");
  EXPECT_EQ(Row(pic, 4, 0, 13), "..#........#..");
  EXPECT_EQ(Row(pic, 7, 0, 13), "..##########..");
  EXPECT_EQ(Row(pic, 8, 0, 13), "..............");

  PictureBox e(20, 20);
  e.Ellipse(2, 2, 13, 13);  // a circle over pixels 2..12, centre 7
  EXPECT_EQ(At(e, 2, 7), kBlack);
  EXPECT_EQ(At(e, 12, 7), kBlack);
  EXPECT_EQ(At(e, 7, 2), kBlack);
  EXPECT_EQ(At(e, 7, 12), kBlack);
  EXPECT_EQ(At(e, 13, 7), kWhite);
  EXPECT_EQ(At(e, 7, 7), kWhite);  // an outline only
}

TEST(PictureBoxDevice, FillStyleDecidesWhetherFiguresAreFilled) {
  PictureBox pic(20, 12);
  pic.FillColor = kRed;
  pic.Rectangle(2, 2, 12, 8);
  EXPECT_EQ(At(pic, 6, 5), kWhite) << "transparent by default";
  // The same rectangle is drawn again over the first, so the fill style alone accounts for the
  // change inside it.
  pic.FillStyle = platform::vbFSSolid;
  pic.Rectangle(2, 2, 12, 8);
  EXPECT_EQ(At(pic, 6, 5), kRed);
  EXPECT_EQ(At(pic, 2, 5), kBlack) << "edge in the pen colour";
  EXPECT_EQ(At(pic, 11, 7), kBlack);
  EXPECT_EQ(At(pic, 12, 5), kWhite);
}

TEST(PictureBoxMethods, BoxFormsOfLine) {
  PictureBox pic(20, 12);
  // Both corners belong to the box: x 2 to 12 is 11 pixels, where Rectangle with the same numbers
  // gives 10.
  pic.Line(2, 2, 12, 8, std::nullopt, LineForm::Box);
  EXPECT_EQ(Row(pic, 2, 0, 14), "..###########..");
  EXPECT_EQ(Row(pic, 5, 0, 14), "..#.........#..");
  EXPECT_EQ(Row(pic, 8, 0, 14), "..###########..");

  PictureBox filled(20, 12);
  filled.FillColor = kRed;  // BF fills with the line colour, not FillColor
  // The corners come in reverse, bottom right first, and must give the same area, x 2 to 12 and y
  // 2 to 8. The colour argument serves this call alone, so ForeColor is still black afterwards.
  filled.Line(12, 8, 2, 2, kGreen, LineForm::BoxFilled);
  EXPECT_EQ(Row(filled, 5, 0, 14, kGreen), "..###########..");
  EXPECT_EQ(Column(filled, 7, 0, 10, kGreen), "..#######..");
  EXPECT_EQ(filled.ForeColor, kBlack);
}

TEST(PictureBoxMethods, DrawStylePatterns) {
  struct Case {
    const char* name;
    int style;
    int width;
    std::string row;  // columns 0..29 of a line from x 0 to 30
  };
  // Run lengths in pixels: dot is 3 on, 3 off; dash is 18 on, 6 off; dashDot is 9 on, 6 off, 3 on,
  // 6 off. The last two repeat after 24 pixels, so columns 24 to 29 show the start of the next
  // round. With a pen 3 wide the dot style is drawn solid.
  const Case cases[] = {
      {"solid", platform::vbSolid, 1, std::string(30, '#')},
      {"dot", platform::vbDot, 1, "###...###...###...###...###..."},
      {"dash", platform::vbDash, 1, "##################......######"},
      {"dashDot", platform::vbDashDot, 1, "#########......###......######"},
      {"invisible", platform::vbInvisible, 1, std::string(30, '.')},
      {"wideDotIsSolid", platform::vbDot, 3, std::string(30, '#')},
  };
  for (const Case& c : cases) {
    PictureBox pic(40, 12);
    pic.DrawStyle = c.style;
    pic.DrawWidth = c.width;
    pic.MoveToEx(0, 5);
    pic.LineTo(30, 5);
    EXPECT_EQ(Row(pic, 5, 0, 29), c.row) << c.name;
  }
}

TEST(PictureBoxMethods, FractionalCoordinatesRoundHalfToEven) {
  PictureBox pic(10, 10);
  // 2.5 goes down to 2 and 3.5 up to 4, each to the even neighbour; rounding halves up would hit
  // (3,4). Rounding applies to the pixel alone: CurrentX and CurrentY keep the fractions.
  pic.PSet(2.5, 3.5, kRed);
  EXPECT_EQ(At(pic, 2, 4), kRed);
  EXPECT_EQ(CountNot(pic, kWhite, 0, 0, 9, 9), 1);
  EXPECT_EQ(pic.CurrentX, 2.5);
  EXPECT_EQ(pic.CurrentY, 3.5);
  EXPECT_EQ(pic.ForeColor, kBlack) << "a colour argument does not change ForeColor";
}

TEST(PictureBoxMethods, CircleArcsRunCounterClockwiseOnTheScreen) {
  constexpr double pi = std::numbers::pi;
  PictureBox pic(100, 100);
  // Angles are in radians from 3 o'clock. Since y grows downwards, a quarter turn from (70,50)
  // must end at (50,30), 20 pixels above the centre.
  pic.Circle(50, 50, 20, std::nullopt, 0.0, pi / 2);
  EXPECT_EQ(At(pic, 70, 50), kBlack) << "start at 3 o'clock";
  EXPECT_EQ(At(pic, 50, 30), kBlack) << "end at 12 o'clock: up the screen";
  EXPECT_GT(CountNot(pic, kWhite, 60, 30, 70, 40), 0) << "the quarter between them";
  // The blank areas start two pixels from the centre line, which leaves room for the rounding of
  // the arc's ends.
  EXPECT_EQ(CountNot(pic, kWhite, 0, 52, 99, 99), 0) << "nothing below the centre";
  EXPECT_EQ(CountNot(pic, kWhite, 0, 0, 48, 99), 0) << "nothing left of the centre";
  EXPECT_EQ(pic.CurrentX, 50);
  EXPECT_EQ(pic.CurrentY, 50);

  PictureBox wrap(100, 100);  // end below start: the arc passes through 0
  // From 6 o'clock through 3 o'clock to 12 o'clock, so the right half is drawn. Taking the angles
  // in ascending order instead would draw the left half.
  wrap.Circle(50, 50, 20, std::nullopt, 3 * pi / 2, pi / 2);
  EXPECT_EQ(At(wrap, 70, 50), kBlack);
  EXPECT_EQ(CountNot(wrap, kWhite, 0, 0, 48, 99), 0);
}

TEST(PictureBoxMethods, NegativeArcAnglesDrawTheRadius) {
  constexpr double pi = std::numbers::pi;
  PictureBox pic(100, 100);
  // The minus sign asks for a radius and the size gives the angle, so the arc still runs from pi/2
  // to pi.
  pic.Circle(50, 50, 20, std::nullopt, -pi / 2, -pi);
  // Pixels 32 to 48 are 17 and keep two clear of both the arc at 30 and the centre at 50, so the
  // radius itself is what is found.
  EXPECT_EQ(Column(pic, 50, 32, 48), std::string(17, '#')) << "radius to the start (up)";
  EXPECT_EQ(Row(pic, 50, 32, 48), std::string(17, '#')) << "radius to the end (left)";
  EXPECT_EQ(CountNot(pic, kWhite, 52, 0, 99, 99), 0) << "no radius to the right";
  EXPECT_GT(CountNot(pic, kWhite, 30, 30, 40, 40), 0) << "the arc through the upper left";
}

TEST(PictureBoxMethods, CircleAspectSetsTheOtherRadius) {
  PictureBox flat(100, 100);
  // The given radius is the larger of the two. With aspect 0.5 the width keeps 20 and the height
  // becomes 10, so the top is at y 40.
  flat.Circle(50, 50, 20, std::nullopt, std::nullopt, std::nullopt, 0.5);
  EXPECT_EQ(At(flat, 70, 50), kBlack);
  EXPECT_EQ(At(flat, 50, 40), kBlack);
  EXPECT_EQ(CountNot(flat, kWhite, 0, 0, 99, 38), 0);

  PictureBox tall(100, 100);
  // Above 1 the height keeps 20 and the width is divided: 20 / 2 = 10, so the right edge is at x
  // 60.
  tall.Circle(50, 50, 20, std::nullopt, std::nullopt, std::nullopt, 2.0);
  EXPECT_EQ(At(tall, 50, 30), kBlack);
  EXPECT_EQ(At(tall, 60, 50), kBlack);
  EXPECT_EQ(CountNot(tall, kWhite, 62, 0, 99, 99), 0);
}

TEST(PictureBoxMethods, CircleAnglesBeyondTwoPiAreRefused) {
  PictureBox pic(10, 10);
  try {
    // 7.0 is past two pi, about 6.283. The call has to throw, or FAIL on the next line ends the
    // test.
    pic.Circle(5, 5, 3, std::nullopt, 0.0, 7.0);
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrInvalidCall);
  }
}

// Extents of the bundled DejaVu Sans: sums of the font's advance widths and
// its rounded ascent plus descent (units per em 2048, ascender 1901,
// descender 483), read from the font file's tables.
TEST(PictureBoxText, ExtentsFollowTheBundledFont) {
  struct Case {
    double points;
    const char* text;
    double width;
    double height;
  };
  // The pixel size is points x 96 / 72, rounded: 8 points give 10.67, so 11 px. There the ascent
  // 1901 x 11 / 2048 = 10.21 rounds to 10 and the descent 2.59 to 3, which makes the height 13.
  const Case cases[] = {
      {6, "MARKERS", 39, 9},   // 8 px: 38.87
      {8, "MARKERS", 53, 13},  // 11 px: 53.45
      {8, "[Zo=75]", 46, 13},  // 46.06
      {10, "-.5", 17, 15},     // 13 px: 17.09
      {14, "R", 13, 22},       // 19 px: 13.20
  };
  PictureBox pic(10, 10);
  for (const Case& c : cases) {
    pic.FontSize = c.points;
    EXPECT_EQ(pic.TextWidth(c.text), c.width) << c.points << " " << c.text;
    EXPECT_EQ(pic.TextHeight(c.text), c.height) << c.points << " " << c.text;
  }
  pic.FontSize = 8;
  // CR LF counts as one break, so there are two lines of 13. An empty text still has the height of
  // one line, and the width of several lines is that of the widest.
  EXPECT_EQ(pic.TextHeight("a\r\nb"), 26);
  EXPECT_EQ(pic.TextHeight(""), 13);
  EXPECT_EQ(pic.TextWidth("R\nMARKERS"), 53);
}

TEST(PictureBoxText, PrintPlacesTheTopLeftCornerAndAdvances) {
  PictureBox pic(200, 60);
  pic.FontSize = 8;
  pic.ForeColor = kRed;
  pic.CurrentX = 20;
  pic.CurrentY = 10;
  // Measured before printing, so the checks below tie Print to the same extents that TextWidth and
  // TextHeight report.
  const double tw = pic.TextWidth("MARKERS"), th = pic.TextHeight("MARKERS");
  pic.Print("MARKERS", false);
  EXPECT_EQ(pic.CurrentX, 20 + tw);
  EXPECT_EQ(pic.CurrentY, 10);
  EXPECT_GT(CountNot(pic, kWhite, 20, 10, 20 + tw - 1, 10 + th - 1), 20);
  EXPECT_EQ(CountNot(pic, kWhite, 0, 0, 199, 9), 0) << "nothing above the top edge";
  EXPECT_EQ(CountNot(pic, kWhite, 0, 0, 19, 59), 0) << "nothing left of CurrentX";
  EXPECT_EQ(CountNot(pic, kWhite, 0, 10 + th, 199, 59), 0) << "nothing below the line";

  // Without the false argument Print ends the line: CurrentX returns to 0, not to the 20 where the
  // text began, and CurrentY moves down by one line height.
  pic.Print("R");
  EXPECT_EQ(pic.CurrentX, 0);
  EXPECT_EQ(pic.CurrentY, 10 + th);
}

TEST(PictureBoxLayers, ClsReturnsToThePictureOrTheBackColour) {
  PictureBox pic(30, 20);
  pic.BackColor = kGreen;
  pic.Line(0, 0, 29, 19, kRed, LineForm::BoxFilled);
  pic.Cls();
  EXPECT_EQ(CountNot(pic, kGreen, 0, 0, 29, 19), 0) << "no picture: back colour";

  pic.Line(5, 5, 9, 9, kRed, LineForm::BoxFilled);
  // From here on Cls goes back to this drawing, the red box on green, and no longer to the bare
  // back colour.
  pic.SetPictureFromImage();
  pic.Line(0, 0, 29, 0, kBlack);
  pic.CurrentX = 7;
  pic.Cls();
  EXPECT_EQ(At(pic, 7, 7), kRed) << "the fixed drawing comes back";
  EXPECT_EQ(At(pic, 3, 0), kGreen) << "what came after it goes";
  EXPECT_EQ(pic.CurrentX, 0);
  EXPECT_TRUE(pic.Picture() == pic.Image());
}

// Cls copies back only the tiles drawn on, and the widget is shown only the
// changed ones: a figure whose pixels were not all marked would leave them
// behind after Cls, or off the screen. Each figure, drawn over a picture:
// every pixel it changed lies in the changed region, and Cls gives back the
// picture exactly; a second figure after that Cls likewise.
TEST(PictureBoxLayers, ClsAndTheChangedRegionCoverEveryFigure) {
  using Draw = std::function<void(PictureBox&)>;
  const QPoint trace[] = {{3, 200}, {40, 30}, {41, 31}, {90, 180}, {150, 5}, {299, 120}};
  const struct {
    const char* name;
    // Each figure sets the pen, fill and position it needs; the reset in the loop below gives it a
    // known start.
    Draw draw;
  } figures[] = {
      {"device line", [](PictureBox& p) { p.MoveToEx(-20, 10); p.LineTo(250, 190); }},
      {"polyline", [&](PictureBox& p) { p.Polyline(trace); }},
      {"wide polyline", [&](PictureBox& p) { p.DrawWidth = 3; p.Polyline(trace); }},
      {"wide device line", [](PictureBox& p) { p.DrawWidth = 4; p.MoveToEx(70, 60); p.LineTo(71, 160); }},
      {"dashed line", [](PictureBox& p) { p.DrawStyle = platform::vbDash; p.Line(5, 100, 290, 110); }},
      {"filled box", [](PictureBox& p) { p.Line(100, 50, 140, 90, kRed, LineForm::BoxFilled); }},
      {"xor box", [](PictureBox& p) { p.SetDrawMode(7); p.Line(10, 10, 60, 40, kRed, LineForm::BoxFilled); }},
      {"box", [](PictureBox& p) { p.Line(200, 150, 260, 170, kRed, LineForm::Box); }},
      {"point", [](PictureBox& p) { p.PSet(33, 44, kRed); }},
      {"wide point", [](PictureBox& p) { p.DrawWidth = 5; p.PSet(290, 205, kRed); }},
      {"filled circle", [](PictureBox& p) {
         p.FillStyle = platform::vbFSSolid;
         p.FillColor = kGreen;
         p.Circle(150, 100, 37);
       }},
      {"wide arc with radii", [](PictureBox& p) {
         p.DrawWidth = 2;
         p.Circle(80, 150, 30, kRed, -0.5, -2.5);
       }},
      {"ellipse", [](PictureBox& p) {
         p.FillStyle = platform::vbCross;
         p.Ellipse(210, 20, 280, 95);
       }},
      {"caption", [](PictureBox& p) {
         p.CurrentX = 120;
         p.CurrentY = 190;
         p.Print("-30.00 dB", false);
       }},
      {"two lines of text", [](PictureBox& p) {
         p.CurrentX = 5;
         p.CurrentY = 60;
         p.Print("S21\nLog Mag");
       }},
      {"large bold text", [](PictureBox& p) {
         p.FontSize = 30;
         p.FontBold = true;
         p.CurrentX = 40;
         p.CurrentY = 70;
         p.Print("\xc3\x85jgy|W\xe2\x80\x94", false);
         // The reset before each pass does not touch the font, so this figure sets it back itself.
         p.FontSize = 8;
         p.FontBold = false;
       }},
      {"very wide line", [](PictureBox& p) { p.DrawWidth = 11; p.Line(60, 40, 200, 41, kRed); }},
      {"very wide xor line", [](PictureBox& p) {
         p.DrawWidth = 10;
         p.SetDrawMode(7);
         p.Line(30, 180, 270, 20, kRed);
       }},
      {"very wide circle", [](PictureBox& p) { p.DrawWidth = 9; p.Circle(150, 105, 60, kRed); }},
      {"filled pie, wide pen", [](PictureBox& p) {
         p.DrawWidth = 6;
         p.FillStyle = platform::vbDiagonalCross;
         p.FillColor = kGreen;
         // Negative angles add both radii, which closes the arc into a pie that can be filled. The
         // aspect 0.6 makes the height radius 42, and the pen of 6 reaches beyond that outline.
         p.Circle(150, 105, 70, kRed, -0.3, -4.0, 0.6);
       }},
      {"wide rectangle", [](PictureBox& p) { p.DrawWidth = 8; p.Rectangle(20, 20, 120, 90); }},
      {"wide box", [](PictureBox& p) { p.DrawWidth = 7; p.Line(150, 100, 250, 180, kRed, LineForm::Box); }},
  };
  // Lists the pixels that differ, taking the size from a; b must be at least as large.
  auto differing = [](const QImage& a, const QImage& b) {
    std::vector<QPoint> out;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) out.emplace_back(x, y);
    return out;
  };
  for (const auto& f : figures) {
    SCOPED_TRACE(f.name);
    PictureBox pic(300, 210);
    // Grey lines every 25 pixels make the picture differ from a blank one, so a Cls that merely
    // filled with the back colour would be caught.
    for (int x = 0; x < 300; x += 25) pic.Line(x, 0, x, 209, 0x808080);
    pic.SetPictureFromImage();
    // A deep copy, so that later drawing cannot change what the result of Cls is compared with.
    const QImage picture = pic.Picture().copy();
    // Discards the region marked by the grid lines. Left in, it would count towards the first
    // figure's area and could hide pixels the figure failed to mark.
    pic.TakeChangedRegion();
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      const QImage before = pic.Image().copy();
      PictureBox& p = pic;
      // The first pass leaves its pen, fill style and draw mode behind, so they are set back
      // before the second.
      p.DrawWidth = 1;
      p.DrawStyle = platform::vbSolid;
      p.FillStyle = platform::vbFSTransparent;
      p.SetDrawMode(platform::vbCopyPen);
      f.draw(p);
      const std::vector<QPoint> drawn = differing(before, pic.Image());
      // A figure that painted nothing would pass the checks below without testing them.
      EXPECT_FALSE(drawn.empty());
      const QRegion changed = pic.TakeChangedRegion();
      int outside = 0;
      for (const QPoint& q : drawn) outside += !changed.contains(q);
      EXPECT_EQ(outside, 0);
      // Only tiles near the figure: far less than the whole picture.
      EXPECT_LT(changed.rectCount() == 0 ? 0 : [&] {
        // The rectangles of a QRegion do not overlap, so their areas add up to the region's area.
        // It must stay below 300 x 210 = 63000, which marking everything would reach.
        long area = 0;
        for (const QRect& r : changed) area += long{r.width()} * r.height();
        return area;
      }(), 300L * 210);
      pic.Cls();
      EXPECT_TRUE(differing(picture, pic.Image()).empty());
      // What Cls gave back is changed too.
      const QRegion back = pic.TakeChangedRegion();
      outside = 0;
      // The region was taken before Cls, so these pixels have to be marked a second time;
      // otherwise the figure would stay on the screen after it had gone from the image.
      for (const QPoint& q : drawn) outside += !back.contains(q);
      EXPECT_EQ(outside, 0);
    }
  }
}

TEST(PictureBoxLayers, ResizeKeepsTheDrawing) {
  PictureBox pic(10, 10);
  pic.PSet(4, 4, kRed);
  // The old drawing keeps its place at the top left. (15,12) lies outside the former 10 x 10 and
  // shows that the added area is blank.
  pic.Resize(20, 15);
  EXPECT_EQ(pic.ScaleWidth(), 20);
  EXPECT_EQ(pic.ScaleHeight(), 15);
  EXPECT_EQ(At(pic, 4, 4), kRed);
  EXPECT_EQ(At(pic, 15, 12), kWhite);
}

TEST(PictureBoxProperties, DrawModeXorTwiceRestores) {
  PictureBox pic(20, 10);
  pic.Line(0, 5, 19, 5, kRed);
  // Mode 7 is xor: 0x0000FF with 0xFFFFFF gives 0xFFFF00, and the same line once more gives
  // 0x0000FF back.
  pic.SetDrawMode(7);
  pic.ForeColor = 0xFFFFFF;
  pic.Line(0, 5, 19, 5);
  EXPECT_EQ(At(pic, 3, 5), 0xFFFF00);  // red xor white
  pic.Line(0, 5, 19, 5);
  EXPECT_EQ(At(pic, 3, 5), kRed);
  try {
    pic.SetDrawMode(0);
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), 380);
  }
  // The refused value must not be stored: the mode set before the error still holds.
  EXPECT_EQ(pic.DrawMode(), 7);
}

TEST(PictureBoxColours, OleColours) {
  EXPECT_EQ(platform::OleToRgb(OleRgb(1, 2, 3)), qRgb(1, 2, 3));
  EXPECT_EQ(platform::OleToRgb(0x800000), qRgb(0, 0, 128)) << "0x00BBGGRR";
  // A set high bit marks the low part as the number of a system colour, so the bytes must not be
  // read as blue, green and red.
  EXPECT_EQ(platform::OleToRgb(static_cast<OleColor>(0x80000005)), qRgb(255, 255, 255))
      << "system window colour";
  EXPECT_EQ(platform::RgbToOle(qRgb(0, 0, 128)), 0x800000);
}

}  // namespace
