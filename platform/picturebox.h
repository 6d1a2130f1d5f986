#pragma once
// A picture box as the graph code knows it: a drawing surface on a QImage
// with the persistent image that everything draws into, a background picture
// that Cls returns to, a current position, pen and fill properties, text in
// the bundled DejaVu Sans, and the device-context calls (MoveToEx, LineTo,
// Rectangle, Ellipse) the drawing routines issue directly.
//
// Coordinates are pixels, y downwards (scale mode pixels, origin 0, 0).
// Fractional coordinates become pixels by rounding half to even. Angles are
// radians, counter-clockwise on the screen from the direction of increasing
// x. Colours are OLE colours: 0x00BBGGRR, or 0x80000000 plus a system colour
// index.
//
// Two families of calls, with the semantics of the two interfaces they stand
// in for:
//  - picture-box methods (Line, PSet, Circle, Print, Cls): coordinates are
//    inclusive, Line and Circle move CurrentX/CurrentY;
//  - device-context calls (MoveToEx, LineTo, Polyline, Rectangle, Ellipse):
//    integer coordinates, the end pixel of a line and the right and bottom
//    edges of a rectangle's or ellipse's bounding box are not drawn, and a
//    figure is filled only when FillStyle asks for it.
// Both use the same pen (ForeColor, DrawStyle, DrawWidth, DrawMode).
//
// Nothing here needs widgets: a widget that shows the surface (see
// picturebox_qt.h) only copies Image() to the screen.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using OleColor = int32_t;  // stored as the Long the program keeps colours in

inline constexpr OleColor OleRgb(int r, int g, int b) {
  return static_cast<OleColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// An OLE colour as a screen colour (system colours with their standard
// values; an unknown system index gives black).
QRgb OleToRgb(OleColor colour);
OleColor RgbToOle(QRgb rgb);

// The family name of the bundled graph font; loads the regular and bold
// faces from the Debian package on first use. Needs a QGuiApplication.
const QString& GraphFontFamily();

// DrawStyle values.
enum DrawStyles : int {
  vbSolid = 0,
  vbDash = 1,
  vbDot = 2,
  vbDashDot = 3,
  vbDashDotDot = 4,
  vbInvisible = 5,
  vbInsideSolid = 6,
};
// FillStyle values.
enum FillStyles : int {
  vbFSSolid = 0,
  vbFSTransparent = 1,
  vbHorizontalLine = 2,
  vbVerticalLine = 3,
  vbUpwardDiagonal = 4,
  vbDownwardDiagonal = 5,
  vbCross = 6,
  vbDiagonalCross = 7,
};
// DrawMode values are the sixteen binary raster operations, 1..16.
inline constexpr int vbCopyPen = 13;

// Forms of the Line method.
enum class LineForm { Line, Box /* "B" */, BoxFilled /* "BF" */ };

class PictureBox {
 public:
  explicit PictureBox(int width = 0, int height = 0);
  ~PictureBox();
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;

  // --- Size and scale (pixels) ----------------------------------------------
  // The persistent image keeps what it held; new area is BackColor.
  void Resize(int width, int height);
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  double ScaleLeft() const { return 0; }
  double ScaleTop() const { return 0; }
  double ScaleWidth() const { return image_.width(); }
  double ScaleHeight() const { return image_.height(); }

  // --- Properties -----------------------------------------------------------
  OleColor BackColor = OleRgb(255, 255, 255);  // what Cls shows without a picture
  OleColor ForeColor = 0;                      // pen and text colour
  OleColor FillColor = 0;
  int FillStyle = vbFSTransparent;
  int DrawWidth = 1;  // pixels; styles 1..4 draw solid when above 1
  int DrawStyle = vbSolid;
  double CurrentX = 0;
  double CurrentY = 0;
  double FontSize = 8;  // points, at 96 pixels per inch
  bool FontBold = false;

  int DrawMode() const { return drawMode_; }
  // 1..16; any other value is error 380 ("Invalid property value").
  void SetDrawMode(int mode);

  // --- Picture-box methods ----------------------------------------------------
  // A line from (x1, y1) to (x2, y2), both ends drawn; "B" draws the box with
  // those corners (filled by FillStyle/FillColor), "BF" fills it with the
  // line colour. CurrentX/CurrentY end at (x2, y2).
  void Line(double x1, double y1, double x2, double y2, std::optional<OleColor> colour = {},
            LineForm form = LineForm::Line);
  // One point, a dot DrawWidth wide; CurrentX/CurrentY move to it.
  void PSet(double x, double y, std::optional<OleColor> colour = {});
  // A circle, ellipse or arc about (x, y). The radius is the horizontal one
  // when aspect is below 1 and the vertical one otherwise (aspect = vertical
  // / horizontal). With start and end the arc runs counter-clockwise from
  // start to end; a negative angle also draws the radius to that end (its
  // magnitude is the angle). Angles lie in -2*pi..2*pi, else error 5.
  // CurrentX/CurrentY move to the centre.
  void Circle(double x, double y, double radius, std::optional<OleColor> colour = {},
              std::optional<double> start = {}, std::optional<double> end = {},
              double aspect = 1.0);
  // Text (UTF-8) with its top-left corner at CurrentX/CurrentY, in ForeColor,
  // background left as it is. With newline CurrentX returns to ScaleLeft and
  // CurrentY moves down a line; without (the ";" form) CurrentX moves past
  // the text. Line breaks inside the text start new lines at ScaleLeft.
  void Print(std::string_view text, bool newline = true);
  // Pixels, in the current font: the widest line, and the height of all lines
  // (one line for an empty text).
  double TextWidth(std::string_view text) const;
  double TextHeight(std::string_view text) const;
  // Back to the background picture (BackColor where it has none); CurrentX
  // and CurrentY to 0.
  void Cls();
  // Shows what has been drawn: calls the refresh listener (the widget).
  void Refresh();

  // --- Device context -------------------------------------------------------
  void MoveToEx(int x, int y);
  void LineTo(int x, int y);
  // MoveToEx to the first point, LineTo each further point: one pass, with
  // the dash pattern running on across the corners.
  void Polyline(std::span<const QPoint> points);
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  QPoint DcPosition() const { return dcPos_; }

  // --- The two layers -------------------------------------------------------
  // What has been drawn (the persistent image).
  const QImage& Image() const;
  // The background picture; null when there is none.
  const QImage& Picture() const { return picture_; }
  // Picture = Image: the drawing so far becomes what Cls returns to.
  void SetPictureFromImage();
  void SetPicture(const QImage& picture);
  void ClearPicture();

  // Called by Refresh (and by nothing else): the widget repaints.
  std::function<void()> RefreshListener;
  // Told of each line of text Print draws, with its box: the advance width
  // by the font's height, from the line's top-left corner. Lets a check see
  // where every text of a picture went without reading pixels.
  std::function<void(std::string_view line, const QRect& box)> PrintListener;

  // What of the image changed since the last call (drawn on, or returned to
  // the picture by Cls), in tiles of kTileWidth x kTileHeight pixels: the
  // widget repaints only that. The whole image at first and after a resize.
  QRegion TakeChangedRegion();
  // Rows of 8: a trace crosses fewer pixels of its tiles than in rows of 16
  // (a fifth less CPU a sweep in the window at 201 points), and the regions
  // stay few enough for the server; narrower or lower tiles cost more.
  static constexpr int kTileWidth = 32, kTileHeight = 8;

 private:
  // The painter for a figure within bounds (those pixels marked as drawn);
  // without bounds, the whole image is.
  QPainter& Painter() const;
  QPainter& Painter(const QRect& bounds) const;
  void EndPainting() const;
  QPainter& WidePen(OleColor colour, const QRect& bounds) const;
  QPainter& BrushPainter(const QRect& bounds) const;
  // The box of a wide pen's figure through these corners.
  QRect PenBounds(int x0, int y0, int x1, int y1) const;
  bool FillsFigures() const;
  bool FillsSolidCopy() const;
  // The box's pixels (clipped to the image) in the colour, straight into the
  // rows: the copy pen's fill of a solid rectangle.
  void FillSolid(const QRect& box, OleColor colour);
  const QFont& CurrentFont() const;
  const QFontMetrics& Metrics() const;
  void FillBackground(QImage& target) const;
  // One-pixel pens are drawn pixel by pixel: device lines keep their first
  // pixel and leave out their last whatever their direction.
  void BeginStroke(OleColor colour);
  void StrokePixel(int x, int y);
  void StrokeSegment(int x0, int y0, int x1, int y1, bool includeEnd);
  bool StrokeInside(int x0, int y0, int x1, int y1, bool includeEnd);
  // The outline (and fill) of the box of pixels left..right-1, top..bottom-1.
  void OutlineBox(int left, int top, int right, int bottom, OleColor colour);
  // Ellipse arcs from parametric angle t0 over sweep radians, counter-clockwise
  // on the screen: the outline in the pen, the fill in the brush.
  void StrokeCurve(double cx, double cy, double rx, double ry, double t0, double sweep,
                   OleColor colour);
  // The curve's pixels into curve_, and curve_ in the pen.
  void CurvePixels(double cx, double cy, double rx, double ry, double t0, double sweep) const;
  void StrokeCurvePixels(OleColor colour);
  struct CurveEntry {
    std::array<double, 6> key{};  // cx, cy, rx, ry, t0, sweep
    std::vector<QPoint> points;
    uint64_t used = 0;
  };
  static constexpr std::size_t kCurveEntries = 32;
  static constexpr std::size_t kCurveMaxPoints = 1 << 14;
  std::vector<CurveEntry> curves_;
  void FillCurve(double cx, double cy, double rx, double ry, double t0, double sweep,
                 bool pie) const;

  QImage image_;
  QImage picture_;
  int drawMode_ = vbCopyPen;
  QPoint dcPos_{0, 0};
  int64_t dcPhase_ = 0;  // the dash pattern runs on from one LineTo to the next

  // The painter stays open between calls; reading the image, or drawing pixel
  // by pixel, ends it.
  mutable std::unique_ptr<QPainter> painter_;
  // The image holds exactly the picture (same size and pixels): nothing has
  // been drawn since Cls or SetPictureFromImage made them equal, so both
  // have nothing to copy. Everything that draws clears it (through Mark).
  mutable bool inSync_ = false;
  // The tiles drawn on since the image last equalled the picture (dirty_,
  // what Cls copies back) and since TakeChangedRegion (changed_, what the
  // screen lacks); all of them when the flag is set. A sweep's repaint
  // draws its traces over a small part of the picture, so returning and
  // showing only those tiles saves copying the whole picture twice.
  mutable std::vector<uint8_t> dirty_, changed_;
  mutable int tilesX_ = 0, tilesY_ = 0;
  mutable bool allDirty_ = true, allChanged_ = true;
  mutable int lastTile_ = -1;  // marked last: a trace's next segment is often in it
  // The pixels left..right, top..bottom (inclusive; clipped here) drawn on.
  void Mark(int left, int top, int right, int bottom) const;
  void Mark(const QRect& r) const { Mark(r.left(), r.top(), r.right(), r.bottom()); }
  void MarkAll() const;
  void SetTiles();
  struct Stroke {
    uchar* pixels = nullptr;
    qsizetype stride = 0;
    int width = 0, height = 0;  // of the image
    uint32_t colour = 0;
    int mode = vbCopyPen;
    bool visible = true;
    std::array<bool, 24> on{};  // dash pattern, one entry per pixel
    int period = 0;             // 0: solid
    int64_t phase = 0;
    bool solidCopy = false;  // solid, copy pen, visible, on an image
  } stroke_;
  mutable std::vector<QPoint> curve_;  // reused: curves allocate once

  mutable QFont font_;
  mutable const QFontMetrics* metrics_ = nullptr;
  mutable double fontSizeApplied_ = -1;
  mutable bool fontBoldApplied_ = false;

  // The fonts of the sizes and weights used so far, each made once: the
  // graphs switch between a few of them on every redraw.
  struct FontSlot {
    int pixelSize;
    bool bold;
    QFont font;
    QFontMetrics metrics;
  };
  static constexpr std::size_t kFontSlots = 16;
  mutable std::vector<FontSlot> fonts_;  // reserved to kFontSlots: metrics_ stays valid
  mutable int fontPixelSize_ = 0;

  // Text results kept for the captions that every redraw measures and draws
  // again: a small table per picture, least recently used entry replaced.
  // Each is what the plain computation gave for its key, so a hit returns
  // the same numbers and pixels.
  struct TextWidthEntry {
    std::string text;
    int pixelSize = 0;
    bool bold = false;
    int width = 0;
    uint64_t used = 0;
  };
  // One line drawn at an integer baseline origin: the pixels of its box
  // before and after drawText. Text blends into what lies below it, so an
  // entry is used only where the box holds the same pixels as before.
  struct TextDrawEntry {
    std::string text;
    int pixelSize = 0;
    bool bold = false;
    QRgb colour = 0;
    int x = 0, y = 0;
    QSize imageSize;
    QRect box;  // within the image; may be empty
    std::vector<uint32_t> before, after;
    uint64_t used = 0;
  };
  static constexpr std::size_t kTextWidthEntries = 64;
  static constexpr std::size_t kTextDrawEntries = 96;
  mutable std::vector<TextWidthEntry> widths_;
  std::vector<TextDrawEntry> drawn_;
  mutable uint64_t textClock_ = 0;
  int CachedWidth(std::string_view line) const;
  // One line without line breaks, at baseline origin (x, y).
  void DrawLine(std::string_view line, int x, int y);

 public:
  // The plain forms that the tables keep the results of: Print's and
  // TextWidth's computation, every time, with no table (for the tests that
  // hold the tables to them).
  void PrintUncached(std::string_view text, bool newline = true);
  double TextWidthUncached(std::string_view text) const;
};

}  // namespace platform
