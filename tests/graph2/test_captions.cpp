// Where the caption printers put their texts and the pick points they
// record, computed here from the placement rules with the picture's own text
// measurements, and the ink found there.
#include <string>

#include "graph/graphframe.h"
#include "graph/graphpanel.h"
#include "graph/graphtext.h"
#include "graph2_support.h"

namespace {

using graph2::FirstInkRow;
using graph2::Graph2Test;
using graph2::Ink;
using graph2::Nint;

// Leftmost column of the box holding a pixel other than white; -1 if none.
int FirstInkColumn(const QImage& im, int left, int top, int right, int bottom) {
  // Columns are the outer loop, so the first hit is the leftmost one whatever its row. Right and
  // bottom are exclusive, and a negative value from At does not count as ink.
  for (int x = left; x < right; ++x)
    for (int y = top; y < bottom; ++y)
      if (graph2::At(im, x, y) >= 0 && graph2::At(im, x, y) != 0xFFFFFF) return x;
  return -1;
}

class Captions : public Graph2Test {
 protected:
  void SetUp() override {
    Graph2Test::SetUp();
    ResetTraceStyles();
    ClearGraphPicture(0);
  }
  // The graph font of the full-size layout (10 points at screen scale 1).
  platform::PictureBox& Measure(double size = 10, bool bold = false) {
    // The font is set on the shared graph picture and stays set, so call this only after drawing
    // and after any check that a printer restored the font.
    PicGraph().FontSize = size;
    PicGraph().FontBold = bold;
    return PicGraph();
  }
};

TEST_F(Captions, RectangularGraphRecordsItsMarksAndCaptions) {
  Graphs().DisplayLayout = "one";
  Graphs().GraphYDivisions = 12;
  GraphSettings& s = Graphs().GraphSetup(1);
  s.RefPosition = 5;
  s.Scale = 0.05;
  s.RefValue = -0.25;
  s.Units = "U";
  s.Format = "LinMag";
  DrawGraphPanel(1, 0);
  const QImage im = PicGraph().Image().copy();
  graph2::SavePicture(im, "captions-rectangular");
  const PlotContext& c = PlotContextOf(0);
  const double gh = c.Bottom - c.Top;

  platform::PictureBox& pic = Measure();
  const double rw = pic.TextWidth("R"), rh = pic.TextHeight("R");
  EXPECT_EQ(s.RefMarkerX, Nint(c.Left - 0.7 * rw));
  EXPECT_EQ(s.RefMarkerY, Nint(c.Top + 5 * gh / 12));
  EXPECT_EQ(s.DivisionPixels, Nint(gh / 12));

  EXPECT_EQ(s.ScaleCaption, "0.05 U/DIV");
  const double sw = pic.TextWidth(s.ScaleCaption), sh = pic.TextHeight(s.ScaleCaption);
  // The caption ends flush with the frame's right edge and stands on its top edge; the pick point
  // is a quarter of the width in and halfway down. A caption 40 wide and 12 high starts at Right -
  // 40, Top - 12 and is picked at Right - 30, Top - 6.
  EXPECT_EQ((std::array<int, 4>{s.ScaleCaptionLeft, s.ScaleCaptionTop, s.ScaleCaptionX, s.ScaleCaptionY}),
            (std::array{Nint(c.Right - sw), Nint(c.Top - sh), Nint(c.Right - 0.75 * sw), Nint(c.Top - 0.5 * sh)}));
  EXPECT_GT(Ink(im, c.Right - sw, c.Top - sh, sw, sh), 20);

  EXPECT_EQ(s.RefCaption, "-0.25 U");
  const double m = pic.TextWidth("Re");
  const double fw = pic.TextWidth(s.RefCaption), fh = pic.TextHeight(s.RefCaption);
  EXPECT_EQ((std::array<int, 4>{s.RefCaptionLeft, s.RefCaptionTop, s.RefCaptionX, s.RefCaptionY}),
            (std::array{Nint(c.Left + m), Nint(c.Top - fh), Nint(c.Left + m + 0.25 * fw), Nint(c.Top - 0.5 * fh)}));
  EXPECT_GT(Ink(im, c.Left + m, c.Top - fh, fw, fh), 20);

  // The two arrows: the legend arrow's tip and the pointer's tip.
  EXPECT_EQ(graph2::At(im, Nint(c.Left), Nint(c.Top - 0.5 * rh)), DisplayColours().GraphTextColour);
  EXPECT_EQ(graph2::At(im, Nint(c.Left - 0.3 * rw), Nint(c.Top + 5 * gh / 12)), DisplayColours().GraphTextColour);
  // No grid values unless asked for.
  EXPECT_EQ(Ink(im, c.Left - 6 * rw, c.Top + 0.5 * gh / 12, 4 * rw, gh), 0);
}

TEST_F(Captions, GridValuesStandLeftOfTheFrame) {
  Graphs().ShowGraphValues = true;
  Graphs().GraphYDivisions = 10;
  GraphSettings& s = Graphs().GraphSetup(1);
  s.RefPosition = 4;
  s.Scale = 10;
  s.RefValue = 0;
  DrawGraphPanel(1, 2);
  const QImage im = PicGraph().Image().copy();
  graph2::SavePicture(im, "captions-grid-values");
  const PlotContext& c = PlotContextOf(0);
  const double gh = c.Bottom - c.Top;
  platform::PictureBox& pic = Measure();
  const double rh = pic.TextHeight("R"), rw = pic.TextWidth("R");
  const double lw = pic.TextWidth("-10.");  // the widest of "#0.##": 30. 20. 10. 0. -10. ...
  for (int i = 0; i <= 10; ++i) {
    SCOPED_TRACE(i);
    // Each label's box starts 0.3 of a text height above its grid line. The search below stops 1.2
    // R widths short of the frame, so the frame line itself is not taken for label ink.
    const double y = c.Top - 0.3 * rh + i * gh / 10;
    const int inkLeft = FirstInkColumn(im, Nint(c.Left - 3 * lw), Nint(y), Nint(c.Left - 1.2 * rw), Nint(y + rh));
    if (i == 0 || i == 4 || i == 10) {
      EXPECT_EQ(inkLeft, -1);  // the edges and the reference line carry none
      continue;
    }
    const double v = 10.0 * (4 - i);
    // Labels start at a fixed column, one width of "-10." left of the frame, and negative ones a
    // tenth of that further left, rather than being right-aligned by their own width.
    const double x = v < 0 ? c.Left - 1.1 * lw : c.Left - lw;
    EXPECT_GE(inkLeft, Nint(x));
    EXPECT_LE(inkLeft, Nint(x) + 2);
  }
}

TEST_F(Captions, PolarTitleIsSplitAtItsValuePart) {
  Graphs().GraphYDivisions = 10;
  GraphSettings& s = Graphs().GraphSetup(2);
  s.Parameter = "S11";
  s.Format = "Polar linear";
  s.Scale = 0.2;
  s.Units = "U";
  DrawGraphPanel(2, 3);
  const QImage im = PicGraph().Image().copy();
  graph2::SavePicture(im, "captions-polar");
  const PlotContext& c = PlotContextOf(1);
  platform::PictureBox& pic = Measure(6);
  const double w = c.Right - c.Left, h = c.Bottom - c.Top;
  // The title starts 0.4 of the width in, less half the height: a graph 400 wide and 300 high
  // gives c.Left + 10.
  const double x0 = c.Left + 0.4 * w - 0.5 * h;
  const std::string label = "S11 linear  ", value = "0.2 U/div";
  const double y = c.Top - 2.1 * pic.TextHeight(label);
  EXPECT_EQ(s.ScaleCaption, value);
  // The corner is rounded before the pick point is derived from it, and the order matters: a
  // corner at 10.4 with an offset of 5.2 gives 10 + 5.2, rounded to 15, where the unrounded sum
  // 15.6 would give 16.
  const int left = Nint(x0 + pic.TextWidth(label)), top = Nint(y);
  EXPECT_EQ((std::array<int, 4>{s.ScaleCaptionLeft, s.ScaleCaptionTop, s.ScaleCaptionX, s.ScaleCaptionY}),
            (std::array{left, top, Nint(left + 0.2 * pic.TextWidth(value)), Nint(top + 0.5 * pic.TextHeight(value))}));
  EXPECT_GT(Ink(im, x0, y, pic.TextWidth(label), pic.TextHeight(label)), 20);
  EXPECT_GT(Ink(im, left, top, pic.TextWidth(value), pic.TextHeight(value)), 20);
  // A chart carries no reference marks or reference caption.
  EXPECT_TRUE(s.RefCaption.empty());
  EXPECT_EQ(s.RefMarkerX, 0);
}

// With no r in "S11 xyz" the label is the first three characters, and the rest, its leading space
// included, becomes the scale caption. "S11 linear" in the test above splits two characters past
// its r instead.
TEST_F(Captions, PolarTitleWithoutAnRSplitsAfterThreeCharacters) {
  SetPlotContext(0, true, true, 0, 1, 0, 1, 5, 101, "U", false, false, true);
  DrawGraphFrame(PicGraph(), 0, 1, false);
  PrintGraphTitle(0, false, true, "S11 xyz");
  EXPECT_EQ(Graphs().GraphSetup(1).ScaleCaption, " xyz");
  PrintGraphTitle(0, false, true, "Sr");  // nothing after the two characters
  EXPECT_EQ(Graphs().GraphSetup(1).ScaleCaption, "");
}

// The caption stays aligned to the right edge whatever its length, so one wider than the graph
// runs out past the left edge with its text kept whole.
TEST_F(Captions, AWideScaleCaptionStartsLeftOfTheGraph) {
  SetPlotContext(0, true, true, 0, 1, 0, 1, 5, 101, "dB", false, false, false);
  DrawGraphFrame(PicGraph(), 0, 1, false);
  const std::string wide(120, 'W');
  PrintDivCaption(0, wide);
  EXPECT_LT(Graphs().GraphSetup(1).ScaleCaptionLeft, PlotContextOf(0).Left);
  EXPECT_EQ(Graphs().GraphSetup(1).ScaleCaption, wide);
}

TEST_F(Captions, StimulusLabelsOfAChartStandOutsideItsCircle) {
  SetPlotContext(0, true, true, 0, 1, 0, 1, 5, 101, "U", true, false, false);
  DrawGraphFrame(PicGraph(), 0, 2, false);
  PrintStartCaption(0, true, false, "1.0000 MHz");
  PrintStopCaption(0, true, false, "9.0000 MHz");
  const QImage im = PicGraph().Image().copy();
  const PlotContext& c = PlotContextOf(0);
  platform::PictureBox& pic = Measure();
  const double w = c.Right - c.Left, h = c.Bottom - c.Top, th = pic.TextHeight("1");
  const int startX = FirstInkColumn(im, 0, c.Bottom, 1000, Nint(c.Bottom + th));
  // The labels mirror each other: start begins at Left + 0.4w - 0.5h and stop ends at Right - 0.4w
  // + 0.5h. With w 800 and h 600 that is 20 in from either side, while a centred circle of
  // diameter h begins 100 in.
  EXPECT_GE(startX, Nint(c.Left + 0.4 * w - 0.5 * h));
  EXPECT_LE(startX, Nint(c.Left + 0.4 * w - 0.5 * h) + 2);
  const double stopLeft = c.Right - pic.TextWidth("9.0000 MHz") - 0.4 * w + 0.5 * h;
  EXPECT_GT(Ink(im, stopLeft, c.Bottom, pic.TextWidth("9.0000 MHz"), th), 20);
  EXPECT_EQ(Ink(im, stopLeft + pic.TextWidth("9.0000 MHz") + 2, c.Bottom, 50, th), 0);
}

TEST_F(Captions, LegendLinesAreThreePointSixLinesApart) {
  platform::PictureBox& pic = PicGraph();
  pic.FontSize = 7;
  pic.ForeColor = 0x123456;
  PrintMarkerLegendLine(0, "Marker 1");
  PrintMarkerLegendLine(1, "Marker 2");
  EXPECT_EQ(pic.FontSize, 7);
  EXPECT_FALSE(pic.FontBold);
  EXPECT_EQ(pic.ForeColor, 0x123456);
  const QImage im = pic.Image().copy();
  graph2::SavePicture(im, "captions-legend");
  Measure(8, true);
  const double th = pic.TextHeight("Marker 1"), tw = pic.TextWidth("Marker 1");
  // The picture is 725 high, and the first line starts 0.15 of that plus one text height down.
  // With th 12, y0 is 120.75 rounded to 121 and y1 is 163.95 rounded to 164.
  const int y0 = Nint(0.15 * 725 + th), y1 = Nint(0.15 * 725 + th + 3.6 * th);
  const int row0 = FirstInkRow(im, 800, y0, 1000, y0 + Nint(th));
  const int row1 = FirstInkRow(im, 800, y1, 1000, y1 + Nint(th));
  ASSERT_GE(row0, 0);
  EXPECT_NEAR(row1 - row0, 3.6 * th, 1.0);
  const int x = FirstInkColumn(im, 800, y0, 1000, y0 + Nint(th));
  // Centred in a band 0.15 of the 1000 wide picture, then moved right by 830: a text 60 wide
  // starts at (150 - 60) / 2 + 830 = 875.
  EXPECT_NEAR(x, (0.15 * 1000 - tw) / 2 + 830, 2);
  EXPECT_EQ(FirstInkRow(im, 0, 0, 800, 725), -1);  // all of it in the margin band
}

TEST_F(Captions, ReadoutPrintsABoldTitleAndAValueLine) {
  platform::PictureBox& pic = PicGraph();
  pic.FontSize = 7;
  pic.ForeColor = 0x123456;
  PrintColouredText("Graph 1 S11", "Ref Plane", "12.50 mm");
  EXPECT_EQ(pic.FontSize, 7);
  EXPECT_EQ(pic.ForeColor, 0x123456);
  const QImage im = pic.Image().copy();
  Measure(8);
  const double th = pic.TextHeight("Graph 1 S11");
  const double vw = pic.TextWidth("Ref Plane 12.50 mm");
  const int titleTop = Nint(0.083 * 725 + 0.7 * th), valueTop = Nint(0.083 * 725 + 1.7 * th);
  EXPECT_GT(Ink(im, 800, titleTop, 200, valueTop - titleTop), 20);
  // The top 0.4 of the value line is skipped, so that ink reaching down from the bold title cannot
  // pass for the value's left edge.
  const int x = FirstInkColumn(im, 800, valueTop + Nint(0.4 * th), 1000, valueTop + Nint(th));
  EXPECT_NEAR(x, (0.15 * 1000 - vw) / 2 + 830, 2);
}

}  // namespace
