// The picture box's kept results against the plain computations they stand
// for: text drawn from the table of drawn captions against drawText every
// time, widths from the table against measuring every time, the copy pen's
// solid fills against the painter's, and Cls and SetPictureFromImage, which
// skip their copy when nothing was drawn, against what they show otherwise.
#include <gtest/gtest.h>

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/picturebox.h"
#include "tests/qt_app.h"

namespace picturebox_tables {
namespace {

using platform::LineForm;
using platform::OleColor;
using platform::PictureBox;

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { kxtest::App(); }
};
::testing::Environment* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Random pixels: text blends into them, and a pixel that one form touches
// and the other does not shows.
QImage Noise(int width, int height, unsigned seed) {
  QImage im(width, height, QImage::Format_RGB32);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) im.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
  return im;
}

// What the graphs print: grid values, captions, chart labels, the marker
// box, at the sizes (points) and weights they use and at fractional places.
struct TextCase {
  double size;
  bool bold;
  OleColor colour;
  const char* text;
  double x, y;
  bool newline;
};
const TextCase kTexts[] = {
    {8, false, 0x000000, "10.00 dB/DIV", 200.4, 12.5, true},
    {8, false, 0x000000, "-20.0 dB", 31, 12, false},
    {10, false, 0xFFFFFF, "S21 LogMag", 10.5, 40.5, true},
    {6, false, 0x00FFFF, "300.0000 MHz", 100, 70, true},
    {6, false, 0x00FFFF, "6000.3000 MHz", 230.7, 70.2, false},
    {8, true, 0x0000FF, "Marker 1", 120, 100, true},
    {8, true, 0x808000, "delta (2-1)", 122, 104, true},  // overlaps the line above
    {12, false, 0x000080, "MARKERS", 5, 130, true},
    {14, true, 0x00FF00, "S11 Reflection Z", 60, 150, false},
    {10, false, 0x000000, "-.5", 300, 20, true},
    {10, false, 0x000000, "180", -6, 90, true},   // runs off the left edge
    {10, false, 0x000000, "-90", 305, 190, true},  // and off the bottom right
    {8, false, 0xC0C0C0, "[Zo=50]", 260, 1, false},
    {11, true, 0x4080C0, "Qjy%@&", 150.5, 175, true},
};

void PrintAll(PictureBox& pic, bool reference) {
  for (const TextCase& c : kTexts) {
    pic.FontSize = c.size;
    pic.FontBold = c.bold;
    pic.ForeColor = c.colour;
    pic.CurrentX = c.x;
    pic.CurrentY = c.y;
    if (reference) pic.PrintUncached(c.text, c.newline);
    else pic.Print(c.text, c.newline);
  }
}

// The picture both boxes start from.
void Start(PictureBox& pic, const QImage& picture) {
  pic.SetPicture(picture);
  pic.Cls();
}

TEST(PictureBoxTables, CaptionsDrawTheSamePixelsAsDrawText) {
  constexpr int kW = 320, kH = 200;
  PictureBox ref(kW, kH), fast(kW, kH);
  const QImage first = Noise(kW, kH, 1), second = Noise(kW, kH, 2);
  // Pass 0 fills the table, 1 draws from it, 2 comes on other pixels below
  // the same captions, 3 on a line drawn across some of them first.
  for (int pass = 0; pass < 4; ++pass) {
    const QImage& picture = pass == 2 ? second : first;
    Start(ref, picture);
    Start(fast, picture);
    if (pass == 3)
      for (PictureBox* pic : {&ref, &fast}) pic->Line(0, 10, 319, 160, 0x123456);
    // The table first: what it keeps is the first drawing of glyphs that
    // nothing drew before (size 11 is used only here).
    PrintAll(fast, false);
    PrintAll(ref, true);
    EXPECT_TRUE(ref.Image() == fast.Image()) << "pass " << pass;
    EXPECT_EQ(ref.CurrentX, fast.CurrentX) << "pass " << pass;
    EXPECT_EQ(ref.CurrentY, fast.CurrentY) << "pass " << pass;
  }
}

TEST(PictureBoxTables, ACaptionFollowsSizeWeightColourAndPictureSize) {
  PictureBox ref(200, 60), fast(200, 60);
  const QImage picture = Noise(200, 60, 3);
  struct Change {
    const char* name;
    void (*apply)(PictureBox&);
  };
  const Change changes[] = {
      {"as before", [](PictureBox&) {}},
      {"size", [](PictureBox& p) { p.FontSize = 10; }},
      {"bold", [](PictureBox& p) { p.FontBold = true; }},
      {"colour", [](PictureBox& p) { p.ForeColor = 0x0000FF; }},
      {"resize", [](PictureBox& p) { p.Resize(150, 50); }},
  };
  for (const Change& c : changes) {
    for (PictureBox* pic : {&ref, &fast}) {
      pic->Resize(200, 60);
      Start(*pic, picture);
      pic->FontSize = 8;
      pic->FontBold = false;
      pic->ForeColor = 0;
      pic->CurrentX = 140;  // past the right edge of the smaller picture
      pic->CurrentY = 40;
    }
    fast.Print("-12.5 dB");  // the entry the change must not reuse
    Start(fast, picture);
    for (PictureBox* pic : {&ref, &fast}) {
      c.apply(*pic);
      if (pic->Width() != 200) pic->ClearPicture(), pic->Cls();
      pic->CurrentX = 140;
      pic->CurrentY = 40;
    }
    ref.PrintUncached("-12.5 dB");
    fast.Print("-12.5 dB");
    EXPECT_TRUE(ref.Image() == fast.Image()) << c.name;
  }
}

TEST(PictureBoxTables, MoreCaptionsThanTheTableHoldsStillDrawRight) {
  PictureBox ref(400, 300), fast(400, 300);
  const QImage picture = Noise(400, 300, 4);
  for (int pass = 0; pass < 2; ++pass) {
    Start(ref, picture);
    Start(fast, picture);
    for (PictureBox* pic : {&ref, &fast}) pic->FontSize = 8;
    for (int k = 0; k < 300; ++k) {
      const std::string text = std::to_string(k * 37 % 1000) + " MHz";
      for (PictureBox* pic : {&ref, &fast}) {
        pic->CurrentX = (k * 53) % 360;
        pic->CurrentY = (k * 29) % 290;
      }
      ref.PrintUncached(text, false);
      fast.Print(text, false);
    }
    EXPECT_TRUE(ref.Image() == fast.Image()) << "pass " << pass;
  }
}

TEST(PictureBoxTables, TextWidthAndHeightGiveWhatMeasuringGives) {
  PictureBox pic(10, 10);
  std::mt19937 rng(5);
  const std::vector<std::string> pieces = {"0", "1", "9", "-", ".", " ", "dB", "MHz", "/DIV",
                                           "\xC2\xB5", "S21", "W", "i", "\n", "\r\n", "\r"};
  std::vector<std::string> texts = {"", "R", "Re", "MARKERS", "a\r\nb", "R\nMARKERS", "\n"};
  for (int k = 0; k < 200; ++k) {
    std::string t;
    const int n = static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) t += pieces[rng() % pieces.size()];
    texts.push_back(t);
  }
  for (int pass = 0; pass < 2; ++pass)
    for (double size : {6.0, 8.0, 10.0, 12.0, 14.0})
      for (bool bold : {false, true}) {
        pic.FontSize = size;
        pic.FontBold = bold;
        for (const std::string& t : texts) {
          ASSERT_EQ(pic.TextWidth(t), pic.TextWidthUncached(t)) << size << " " << bold << " [" << t << "]";
          QString q = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
          q.remove(QLatin1Char('\r'));
          const double lines = static_cast<double>(q.split(QLatin1Char('\n')).size());
          ASSERT_EQ(pic.TextHeight(t), pic.TextHeight("R") * lines) << "[" << t << "]";
        }
      }
}

// The copy pen's solid fills against the painter's aliased fills, on random
// boxes, some reaching past the edges.
TEST(PictureBoxTables, SolidFillsCoverThePaintersPixels) {
  constexpr int kW = 120, kH = 90;
  std::mt19937 rng(6);
  std::uniform_int_distribution<int> coord(-30, 150);
  const QImage picture = Noise(kW, kH, 7);
  for (int k = 0; k < 200; ++k) {
    const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    const OleColor colour = static_cast<OleColor>(rng() & 0xFFFFFF);
    const bool boxFilled = k % 2 == 0;
    PictureBox pic(kW, kH);
    Start(pic, picture);
    QImage expected = picture.copy();
    QPainter p(&expected);
    const QColor q = QColor::fromRgb(platform::OleToRgb(colour));
    if (boxFilled) {
      pic.Line(x1, y1, x2, y2, colour, LineForm::BoxFilled);
      p.fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))), q);
    } else {
      pic.FillStyle = platform::vbFSSolid;
      pic.FillColor = colour;
      pic.DrawStyle = platform::vbInvisible;  // the fill alone
      pic.Rectangle(x1, y1, x2, y2);
      const int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
      if (r - l >= 1 && b - t >= 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(q, Qt::SolidPattern));
        p.drawRect(QRect(l, t, r - l, b - t));
      }
    }
    p.end();
    ASSERT_TRUE(pic.Image() == expected) << k << ": " << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

// One-pixel device lines and polylines against the rule they draw by: step i
// of a line with the larger extent n lands on x0 + round(i dx / n),
// y0 + round(i dy / n), halves up, for i = 0 .. n - 1; on random segments
// within the image and crossing its edges, solid and in the xor pen.
TEST(PictureBoxTables, DeviceLinesLandOnTheRoundedSteps) {
  constexpr int kW = 64, kH = 48;
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> inside(0, 47), outside(-40, 100);
  auto floorDiv = [](long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  for (int k = 0; k < 400; ++k) {
    const bool xorPen = k % 4 == 3;
    std::vector<QPoint> points;
    for (int i = 0; i < 5; ++i)
      points.emplace_back(k % 2 ? outside(rng) : inside(rng), k % 2 ? outside(rng) : inside(rng));
    PictureBox pic(kW, kH);
    if (xorPen) pic.SetDrawMode(7);
    pic.ForeColor = 0x0000FF;
    QImage expected = pic.Image().copy();
    for (std::size_t i = 1; i < points.size(); ++i) {
      const QPoint a = points[i - 1], b = points[i];
      const long dx = b.x() - a.x(), dy = b.y() - a.y(), n = std::max(std::labs(dx), std::labs(dy));
      for (long s = 0; s < n; ++s) {
        const long x = a.x() + floorDiv(2 * s * dx + n, 2 * n), y = a.y() + floorDiv(2 * s * dy + n, 2 * n);
        if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
        const uint32_t d = expected.pixel(static_cast<int>(x), static_cast<int>(y));
        expected.setPixel(static_cast<int>(x), static_cast<int>(y),
                          xorPen ? 0xFF000000u | ((d ^ 0xFF0000u) & 0xFFFFFFu) : 0xFFFF0000u);
      }
    }
    if (k % 8 < 4) {
      pic.Polyline(points);
    } else {
      pic.MoveToEx(points[0].x(), points[0].y());
      for (std::size_t i = 1; i < points.size(); ++i) pic.LineTo(points[i].x(), points[i].y());
    }
    ASSERT_TRUE(pic.Image() == expected) << k;
  }
}

// Rings and arcs from the table of curves against the same curves drawn by
// a picture box that has never drawn them, more of them than the table
// holds, one-pixel and wide.
TEST(PictureBoxTables, CurvesFromTheTableDrawWhatNewOnesDo) {
  constexpr int kW = 200, kH = 160;
  const QImage picture = Noise(kW, kH, 10);
  struct Curve {
    double x, y, r, start, end;
    int width;
  };
  std::vector<Curve> curves;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(-20, 220), radius(0.2, 150), angle(-6.28, 6.28);
  for (int k = 0; k < 60; ++k)
    curves.push_back({at(rng), at(rng), radius(rng), k % 3 ? angle(rng) : 0, k % 3 ? angle(rng) : 0, k % 5 ? 1 : 3});
  PictureBox kept(kW, kH);
  for (int pass = 0; pass < 3; ++pass) {
    Start(kept, picture);
    QImage expected = picture.copy();
    for (std::size_t k = 0; k < curves.size(); ++k) {
      const Curve& c = curves[(k * 7 + static_cast<std::size_t>(pass)) % curves.size()];
      PictureBox fresh(kW, kH);
      fresh.SetPicture(expected);
      fresh.Cls();
      for (PictureBox* pic : {&fresh, &kept}) {
        pic->DrawWidth = c.width;
        if (c.start == 0) pic->Circle(c.x, c.y, c.r, 0x00FF00);
        else pic->Circle(c.x, c.y, c.r, 0x00FF00, c.start, c.end, 0.7);
      }
      expected = fresh.Image().copy();
    }
    EXPECT_TRUE(kept.Image() == expected) << "pass " << pass;
  }
}

// Whatever draws after the image and the picture were made equal is taken
// away again by Cls, also text from the table and the direct fills.
TEST(PictureBoxTables, ClsAfterAnyDrawingReturnsToThePicture) {
  const QImage picture = Noise(100, 60, 8);
  struct Case {
    const char* name;
    void (*draw)(PictureBox&);
  };
  const Case cases[] = {
      {"caption from the table", [](PictureBox& p) { p.CurrentX = 10, p.CurrentY = 10, p.Print("10.0 dB"); }},
      {"box filled", [](PictureBox& p) { p.Line(3, 3, 40, 20, 0x0000FF, LineForm::BoxFilled); }},
      {"solid rectangle", [](PictureBox& p) { p.FillStyle = platform::vbFSSolid, p.Rectangle(5, 5, 30, 30); }},
      {"line", [](PictureBox& p) { p.Line(0, 0, 99, 59, 0x00FF00); }},
      {"wide line", [](PictureBox& p) { p.DrawWidth = 3, p.Line(0, 59, 99, 0, 0x00FF00); }},
      {"circle", [](PictureBox& p) { p.Circle(50, 30, 20, 0xFF0000); }},
  };
  for (const Case& c : cases) {
    PictureBox pic(100, 60);
    Start(pic, picture);
    c.draw(pic);  // once, so that a caption is in the table
    pic.Cls();
    pic.Cls();  // nothing drawn in between
    EXPECT_TRUE(pic.Image() == picture) << c.name;
    c.draw(pic);
    EXPECT_FALSE(pic.Image() == picture) << c.name;
    pic.Cls();
    EXPECT_TRUE(pic.Image() == picture) << c.name;
    // The drawing made the background, then a new picture.
    c.draw(pic);
    pic.SetPictureFromImage();
    const QImage drawn = pic.Image().copy();
    pic.SetPictureFromImage();
    pic.Cls();
    EXPECT_TRUE(pic.Image() == drawn) << c.name;
    pic.SetPicture(picture);
    pic.Cls();
    EXPECT_TRUE(pic.Image() == picture) << c.name;
  }
  // A resized image no longer holds the picture: Cls shows the back colour
  // with the picture over it.
  PictureBox pic(100, 60);
  Start(pic, picture);
  pic.Resize(120, 60);
  pic.Cls();
  EXPECT_EQ(pic.Image().pixel(110, 5), 0xFFFFFFFFu);
  EXPECT_EQ(pic.Image().pixel(5, 5), picture.pixel(5, 5));
}

}  // namespace
}  // namespace picturebox_tables
