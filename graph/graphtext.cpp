/*
 * Lays out and prints the texts of the graph picture and records where the editable captions
 * landed. Positions are built from TextWidth and TextHeight in the picture's current font, so size
 * and weight must be set before a text is measured. Graph texts start from UseGraphRect, margin
 * texts from UsePictureRect; both overwrite the same shared rectangle, which describes whichever
 * was asked for last. For the margin, ReadoutColumnFor settles edges, font and pitch, and the
 * readout printers then centre and shrink each line within that column.
 */
#include "graph/graphtext.h"

#include <algorithm>
#include <cmath>

#include "graph/displaycolours.h"
#include "graph/graphframe.h"
#include "graph/graphpanel.h"
#include "graph/plotting.h"
#include "platform/runtime.h"
#include "state/graphsettings.h"

namespace {

using platform::PictureBox;

// The graph's plot rectangle becomes the module's current rectangle.
const PixelRect& UseGraphRect(int graph) {
  // PlotContextOf raises a subscript error for a graph out of range. The reference returned is to
  // the shared rectangle, so it must not be held across a call that selects another one.
  const PlotContext& c = PlotContextOf(graph);
  PixelRect& r = GraphPlot().GraphPixelRect;
  r = {c.Left, c.Top, c.Right, c.Bottom};
  return r;
}

// The whole picture becomes the current rectangle (the margin band texts).
const PixelRect& UsePictureRect(const PictureBox& pic) {
  PixelRect& r = GraphPlot().GraphPixelRect;
  r = {rt::CLng(pic.ScaleLeft()), rt::CLng(pic.ScaleTop()),
       rt::CLng(pic.ScaleLeft() + pic.ScaleWidth()), rt::CLng(pic.ScaleTop() + pic.ScaleHeight())};
  return r;
}

// Colour and draw style stay set after the call; the caption printers do not put them back.
void TextPen(PictureBox& d) {
  d.ForeColor = DisplayColours().GraphTextColour;
  d.DrawStyle = platform::vbSolid;
}

void PrintAt(PictureBox& d, double x, double y, std::string_view text) {
  d.CurrentX = x;
  d.CurrentY = y;
  d.Print(text);
}

// Line ends are rounded to whole pixels here, while PrintAt passes its fractions on.
void MoveTo(PictureBox& d, double x, double y) { d.MoveToEx(rt::CLng(x), rt::CLng(y)); }
void LineTo(PictureBox& d, double x, double y) { d.LineTo(rt::CLng(x), rt::CLng(y)); }

// Turns the 0..3 numbering used here into GraphSetup's 1..4.
GraphSettings& SetupOf(int graph) { return Graphs().GraphSetup(graph + 1); }

bool IsWhole(double v) { return v == std::floor(v); }

// Margin band texts use Int(8 * WinScaleY); the size to put back is kept as
// the whole number the program stores it in.
int MarginFontSize() { return static_cast<int>(rt::Int(HostWinScaleY() * 8.0)); }

}  // namespace

GridValueTexts GridValues(int refPosition, double scale, double refValue, int yDivisions) {
  GridValueTexts out;
  const int n = yDivisions == 12 ? 11 : 9;
  auto value = [&](int i) { return refValue + scale * (refPosition - i); };

  // The longest text is chosen by character count, not by pixels, and the first one wins a tie. It
  // is formatted apart from the printed texts and only sets their column width.
  out.widest = rt::Format(value(1), "#0.##");
  for (int i = 2; i <= n; ++i) {
    std::string t = rt::Format(value(i), "#0.##");
    if (t.size() > out.widest.size()) out.widest = std::move(t);
  }
  if (scale < 1) out.widest += ".0";

  // Whole numbers are printed only if both scale and reference are whole: scale 10 with reference
  // -20.5 needs one decimal. A scale below 1 gets two.
  const char* pattern = scale >= 1 ? (IsWhole(scale) && IsWhole(refValue) ? "#0" : "#0.0") : "#0.00";
  // A refPosition outside 1..n skips nothing, so up to 11 entries are filled, which is the full
  // size of lines.
  for (int i = 1; i <= n; ++i) {
    if (i == refPosition) continue;  // the pointer marks the reference line
    const double v = value(i);
    out.lines[static_cast<std::size_t>(out.count++)] = {i, rt::Format(v, pattern), v < 0};
  }
  return out;
}

void DrawReferenceMarks(PictureBox& d, int graph, int refPosition, double scale, double refValue) {
  const PixelRect r = UseGraphRect(graph);
  const double left = r.Left, top = r.Top;
  const double gh = r.Bottom - r.Top;
  const int ydiv = Graphs().GraphYDivisions;
  const double tw = d.TextWidth("R"), th = d.TextHeight("R");
  TextPen(d);

  // Legend arrow, pointing right at the reference caption.
  MoveTo(d, left, top - 0.8 * th);
  LineTo(d, left, top - 0.2 * th);
  LineTo(d, left + tw, top - 0.5 * th);
  LineTo(d, left, top - 0.8 * th);

  // Divisions count down from the top edge: a height of 400 with 10 divisions and refPosition 5
  // puts the pointer 200 pixels down, with DivisionPixels 40.
  const double yRef = top + refPosition * gh / ydiv;
  MoveTo(d, left - 1.1 * tw, yRef - 0.3 * th);
  LineTo(d, left - 1.1 * tw, yRef + 0.3 * th);
  LineTo(d, left - 0.3 * tw, yRef);
  LineTo(d, left - 1.1 * tw, yRef - 0.3 * th);

  // The pick point is midway between the pointer's base (1.1 tw) and its tip (0.3 tw). It is
  // recorded before the ShowGraphValues test, so it is current even when no values are printed.
  GraphSettings& s = SetupOf(graph);
  s.RefMarkerX = rt::CInt(left - 0.7 * tw);
  s.RefMarkerY = rt::CInt(yRef);
  s.DivisionPixels = rt::CInt(gh / ydiv);

  if (!Graphs().ShowGraphValues) return;
  const GridValueTexts values = GridValues(refPosition, scale, refValue, ydiv);
  const double lw = d.TextWidth(values.widest);
  d.FontBold = false;
  for (int k = 0; k < values.count; ++k) {
    const GridValueTexts::Line& line = values.lines[static_cast<std::size_t>(k)];
    // The text starts 0.3 of a text height above its grid line, so the line's level runs through
    // the text. Negative values start a tenth of the width further left to make room for the sign.
    const double y = top - 0.3 * th + line.index * gh / ydiv;
    PrintAt(d, line.negative ? left - 1.1 * lw : left - lw, y, line.text);
  }
}

void PrintDivCaption(int graph, std::string_view text) {
  PictureBox& d = PicGraph();
  const double tw = d.TextWidth(text), th = d.TextHeight(text);
  const PixelRect& r = UseGraphRect(graph);
  TextPen(d);
  PrintAt(d, r.Right - tw, r.Top - th, text);
  // The pick point is a quarter of the text in from its left: with the right edge at 600 and a
  // width of 80, the caption starts at 520 and is picked at 540.
  GraphSettings& s = SetupOf(graph);
  s.ScaleCaptionLeft = rt::CInt(r.Right - tw);
  s.ScaleCaptionTop = rt::CInt(r.Top - th);
  s.ScaleCaptionX = rt::CInt(r.Right - 0.75 * tw);
  s.ScaleCaptionY = rt::CInt(r.Top - 0.5 * th);
  s.ScaleCaption.assign(text);
}

void PrintRefCaption(int graph, std::string_view text) {
  PictureBox& d = PicGraph();
  const double tw = d.TextWidth(text), th = d.TextHeight(text);
  const double m = d.TextWidth("Re");
  const PixelRect& r = UseGraphRect(graph);
  TextPen(d);
  PrintAt(d, r.Left + m, r.Top - th, text);
  GraphSettings& s = SetupOf(graph);
  s.RefCaptionLeft = rt::CInt(r.Left + m);
  s.RefCaptionTop = rt::CInt(r.Top - th);
  s.RefCaptionX = rt::CInt(r.Left + m + 0.25 * tw);
  s.RefCaptionY = rt::CInt(r.Top - 0.5 * th);
  s.RefCaption.assign(text);
}

void PrintGraphTitle(int graph, bool isSmith, bool isPolar, std::string_view text) {
  PictureBox& d = PicGraph();
  const PixelRect& r = UseGraphRect(graph);
  const double w = r.Right - r.Left, h = r.Bottom - r.Top;
  // A chart's circle has radius h / 2 about the middle, so its left end is at 0.5 w - 0.5 h. With
  // w 500 and h 300 that is 100, and the title starts at 50.
  const double x0 = isSmith || isPolar ? r.Left + 0.4 * w - 0.5 * h : r.Left;
  TextPen(d);
  if (!isPolar) {
    PrintAt(d, x0, r.Top - 2.1 * d.TextHeight(text), text);
    return;
  }
  // The value part (scale and units) is what the scale editor picks.
  const std::size_t lastR = text.rfind('r');
  // A title "Polar: 0.2" has its last r at index 4, giving a label of 7 characters, "Polar: ", and
  // the value "0.2". Without an r the label is the first 3 characters; min keeps substr within a
  // short text.
  const std::size_t labelLength = std::min(text.size(), (lastR == std::string_view::npos ? 1 : lastR + 1) + 2);
  const std::string_view label = text.substr(0, labelLength);
  const std::string_view value = text.substr(labelLength);
  const double lw = d.TextWidth(label), lh = d.TextHeight(label);
  const double vw = d.TextWidth(value), vh = d.TextHeight(value);
  const double y = r.Top - 2.1 * lh;
  PrintAt(d, x0, y, label);
  // These are the fields PrintDivCaption fills too, so whichever of the two runs last for a graph
  // decides what is picked.
  GraphSettings& s = SetupOf(graph);
  s.ScaleCaptionLeft = rt::CInt(x0 + lw);
  s.ScaleCaptionTop = rt::CInt(y);
  s.ScaleCaptionX = rt::CInt(s.ScaleCaptionLeft + 0.2 * vw);
  s.ScaleCaptionY = rt::CInt(s.ScaleCaptionTop + 0.5 * vh);
  s.ScaleCaption.assign(value);
  PrintAt(d, x0 + lw, y, value);
}

void PrintStartCaption(int graph, bool isSmith, bool isPolar, std::string_view text) {
  PictureBox& d = PicGraph();
  const PixelRect& r = UseGraphRect(graph);
  const double w = r.Right - r.Left, h = r.Bottom - r.Top;
  TextPen(d);
  const double x = isSmith || isPolar ? r.Left + 0.4 * w - 0.5 * h : r.Left;
  PrintAt(d, x, r.Bottom, text);
  // Rounded up here, and down for the stop caption's left end, so the recorded extents never cut
  // into the printed text.
  PlotContextOf(graph).StartCaptionRight = rt::CLng(std::ceil(x + d.TextWidth(text)));
}

void PrintStopCaption(int graph, bool isSmith, bool isPolar, std::string_view text) {
  PictureBox& d = PicGraph();
  const PixelRect& r = UseGraphRect(graph);
  const double w = r.Right - r.Left, h = r.Bottom - r.Top;
  const double tw = d.TextWidth(text);
  TextPen(d);
  const double x = isSmith || isPolar ? r.Right - tw - 0.4 * w + 0.5 * h : r.Right - tw;
  PrintAt(d, x, r.Bottom, text);
  PlotContextOf(graph).StopCaptionLeft = rt::CLng(std::floor(x));
}

// Tries fonts from the margin size downwards and measures the line height anew for each, then puts
// the picture's font size back.
ReadoutColumn ReadoutColumnFor(PictureBox& d, int blocks) {
  const PixelRect& r = UsePictureRect(d);
  const PixelRect box = MarkerBoxRect(r);
  ReadoutColumn c;
  // Four pixels clear of the outline's sides (its right line is the pixel
  // before the rectangle's right edge): a line as wide as the column does
  // not run into them. Clear of the foot, whose line is the pixel before
  // the rectangle's bottom edge.
  c.left = box.Left + 5;
  c.right = box.Right - 5;
  c.top = r.Top + 0.15 * (r.Bottom - r.Top);
  c.bottom = box.Bottom - 3;
  const double kept = d.FontSize;
  for (double size = MarginFontSize();; --size) {
    d.FontSize = size;
    c.fontSize = size;
    c.lineHeight = d.TextHeight("Marker 8");
    c.pitch = 3.6;
    // With one block or none there is no distance between blocks to fit, and the division below by
    // blocks - 1 would fail for one.
    if (blocks <= 1) break;
    // The foot of line 3 of the last block: top + lineHeight (4 + pitch (blocks - 1)).
    const double fitted = ((c.bottom - c.top) / c.lineHeight - 4) / (blocks - 1);
    if (fitted >= 3.6) break;
    c.pitch = fitted;
    if (fitted >= 3 || size <= 6) {
      c.pitch = std::max(fitted, 3.0);
      break;
    }
  }
  d.FontSize = kept;
  return c;
}

ReadoutColumn ReadoutColumnInUse(PictureBox& d) { return ReadoutColumnFor(d, ReadoutBlocksInUse()); }

void PrintInReadoutColumn(PictureBox& d, const ReadoutColumn& c, double y, double size,
                          std::string_view text) {
  const double kept = d.FontSize;
  d.FontSize = size;
  const double room = c.right - c.left;
  double tw = d.TextWidth(text);
  while (tw > room && d.FontSize > 6) {
    d.FontSize = d.FontSize - 1;
    tw = d.TextWidth(text);
  }
  // A text still too wide at 6 points makes the offset negative and sticks out equally on both
  // sides.
  PrintAt(d, c.left + (room - tw) / 2, y, text);
  d.FontSize = kept;
}

// Measures with bold off, so the result holds for lines printed in normal weight. An empty list
// keeps the column's font.
double ReadoutLinesFontSize(PictureBox& d, const ReadoutColumn& c,
                            std::span<const std::string_view> texts) {
  const double kept = d.FontSize;
  const bool keptBold = d.FontBold;
  d.FontBold = false;
  double size = c.fontSize;
  auto widest = [&] {
    double w = 0;
    for (std::string_view t : texts) w = std::max(w, d.TextWidth(t));
    return w;
  };
  d.FontSize = size;
  while (size > 6 && widest() > c.right - c.left) d.FontSize = --size;
  d.FontSize = kept;
  d.FontBold = keptBold;
  return size;
}

void PrintReadoutColumnLine(PictureBox& d, const ReadoutColumn& c, int block, int line,
                            std::string_view text, bool bold) {
  const bool keptBold = d.FontBold;
  const double kept = d.FontSize;
  d.FontBold = bold;
  // A line in a smaller font keeps the middle of its place.
  d.FontSize = c.fontSize;
  const double room = c.right - c.left;
  while (d.TextWidth(text) > room && d.FontSize > 6) d.FontSize = d.FontSize - 1;
  // Whole pixels taken downwards alike, so that lines a line height apart
  // meet without overlapping.
  const double shift = std::floor((c.lineHeight - d.TextHeight(text)) / 2);
  const double y = std::floor(c.top + c.lineHeight * (line + c.pitch * block)) + shift;
  // The font already fits, so passing the current size keeps the callee from shrinking it again,
  // which would spoil the vertical shift.
  PrintInReadoutColumn(d, c, y, d.FontSize, text);
  d.FontSize = kept;
  d.FontBold = keptBold;
}

void PrintMarkerLegendLine(int line, std::string_view text) {
  PictureBox& d = PicGraph();
  const int keptSize = rt::CInt(d.FontSize);
  const OleColor keptColour = d.ForeColor;
  d.ForeColor = DisplayColours().GraphTextColour;
  PrintReadoutColumnLine(d, ReadoutColumnInUse(d), line, 1, text, true);
  d.ForeColor = keptColour;
  d.FontSize = keptSize;
}

void PrintColouredText(std::string_view title, std::string_view value, std::string_view unit) {
  PictureBox& d = PicGraph();
  const int keptSize = rt::CInt(d.FontSize);
  const OleColor keptColour = d.ForeColor;
  d.FontSize = MarginFontSize();
  d.ForeColor = DisplayColours().GraphTextColour;
  const PixelRect& r = UsePictureRect(d);
  const double h = r.Bottom - r.Top;

  const double th = d.TextHeight(title);
  const double top = 0.083 * h + r.Top;
  // Only the left and right edges are used, so 0 blocks is enough and no pitch is fitted.
  const ReadoutColumn column = ReadoutColumnFor(d, 0);
  d.FontBold = true;
  PrintInReadoutColumn(d, column, top + 0.7 * th, d.FontSize, title);
  d.FontBold = false;

  std::string s;
  s.reserve(value.size() + 1 + unit.size());
  s.append(value).append(" ").append(unit);
  const double vh = d.TextHeight(value);
  // With equal text heights, 1.7 against the title's 0.7 puts the value exactly one line below it.
  PrintInReadoutColumn(d, column, top + 1.7 * vh, d.FontSize, s);

  d.ForeColor = keptColour;
  d.FontSize = keptSize;
}
