/*
 * Draws lines, boxes, curves and text into a 32-bit image in memory and can restore it from a
 * second image, the picture. One-pixel pens, solid copy-mode fills and repeated captions are
 * written straight into the pixel rows; wide pens, patterned fills and new text go through a
 * QPainter that stays open between calls. The two share one buffer, so the painter is ended before
 * direct writes, or at least when the image is shared. Drawing marks tiles in two sets: the dirty
 * ones tell Cls what to copy back from the picture, the changed ones tell TakeChangedRegion what
 * to report. A null image draws nothing, yet the current point and the listeners still work.
 */
#include "platform/picturebox.h"

#include <QFontDatabase>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/kepttable.h"
#include "platform/rterror.h"

namespace platform {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kErrInvalidPropertyValue = 380;

// System colours by index, as a standard desktop scheme shows them.
constexpr std::array<QRgb, 31> kSystemColours = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

// Half to even, as every coordinate handed to the device becomes a pixel.
int Pixel(double v) {
  // nearbyint rounds halves to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The
  // range test is written negated so that NaN, which fails every comparison, is reported as an
  // overflow too.
  double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) rt::Raise(rt::ErrOverflow, "PictureBox");
  return static_cast<int>(r);
}

// Goes through OleToRgb, so system colours are looked up here as well; the result is opaque.
QColor Q(OleColor c) { return QColor::fromRgb(OleToRgb(c)); }

// The sixteen binary raster operations of pen P on destination D.
uint32_t RasterOp(int mode, uint32_t p, uint32_t d) {
  // The complemented modes also set the top byte, so the caller must mask the result to 24 bits.
  // In mode 7, pen 0x0000FF on white 0xFFFFFF gives 0xFFFF00, and a second pass brings white back.
  // Mode 13, the copy pen, takes the default.
  switch (mode) {
    case 1: return 0;
    case 2: return ~(p | d);
    case 3: return d & ~p;
    case 4: return ~p;
    case 5: return p & ~d;
    case 6: return ~d;
    case 7: return p ^ d;
    case 8: return ~(p & d);
    case 9: return p & d;
    case 10: return ~(p ^ d);
    case 11: return d;
    case 12: return d | ~p;
    case 14: return p | ~d;
    case 15: return p | d;
    case 16: return 0xFFFFFF;
    default: return p;
  }
}

// Numbered as in RasterOp, so a wide pen or a brush combines colours as the one-pixel pen does in
// the same mode. Mode 13 falls to SourceOver, which simply replaces the pixel for the opaque
// colours used here.
QPainter::CompositionMode CompositionOf(int mode) {
  switch (mode) {
    case 1: return QPainter::RasterOp_ClearDestination;
    case 2: return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3: return QPainter::RasterOp_NotSourceAndDestination;
    case 4: return QPainter::RasterOp_NotSource;
    case 5: return QPainter::RasterOp_SourceAndNotDestination;
    case 6: return QPainter::RasterOp_NotDestination;
    case 7: return QPainter::RasterOp_SourceXorDestination;
    case 8: return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9: return QPainter::RasterOp_SourceAndDestination;
    case 10: return QPainter::RasterOp_NotSourceXorDestination;
    case 11: return QPainter::CompositionMode_Destination;
    case 12: return QPainter::RasterOp_NotSourceOrDestination;
    case 14: return QPainter::RasterOp_SourceOrNotDestination;
    case 15: return QPainter::RasterOp_SourceOrDestination;
    case 16: return QPainter::RasterOp_SetDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// The device's dash lengths of a one-pixel pen, in pixels (on, off, ...).
std::span<const int> DashPattern(int style) {
  // The tables are static because the returned span only points at them. Solid and invisible
  // styles get an empty span, which BeginStroke turns into a period of 0.
  static constexpr int kDash[] = {18, 6};
  static constexpr int kDot[] = {3, 3};
  static constexpr int kDashDot[] = {9, 6, 3, 6};
  static constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case vbDash: return kDash;
    case vbDot: return kDot;
    case vbDashDot: return kDashDot;
    case vbDashDotDot: return kDashDotDot;
    default: return {};
  }
}

// Parametric angle (radians) of the point that the ray at `angle` from the
// centre meets on an ellipse with radii rx, ry: arcs end on the rays given.
double EllipseParameter(double angle, double rx, double ry) {
  // On a circle the ray's angle already is the parameter.
  if (rx == ry) return angle;
  // The point (rx cos t, ry sin t) lies on the ray when tan t = (rx / ry) tan angle. With rx 2, ry
  // 1 and a ray at 45 degrees, t is about 63.4 degrees and the point is (0.894, 0.894), which is
  // on that ray.
  double t = std::atan2(rx * std::sin(angle), ry * std::cos(angle));
  // atan2 answers in -pi .. pi; negative results move up a turn so that Circle can subtract start
  // from end.
  return t < 0 ? t + kTwoPi : t;
}

// Removing every carriage return first makes "\r\n" a single break, and a lone "\r" no break at
// all. Empty text yields one empty line, so printing it with a newline still moves down.
std::vector<QString> SplitLines(std::string_view text) {
  QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  all.remove(QLatin1Char('\r'));
  std::vector<QString> lines;
  for (const QString& part : all.split(QLatin1Char('\n'))) lines.push_back(part);
  return lines;
}

}  // namespace

// Accepts both forms of colour and returns an opaque QRgb.
QRgb OleToRgb(OleColor colour) {
  auto u = static_cast<uint32_t>(colour);
  // The top bit marks a system colour whose index is in the low 24 bits: 0x8000000F is entry 15,
  // 0xF0F0F0. An index past the table gives black.
  if (u & 0x80000000u) {
    uint32_t index = u & 0xFFFFFFu;
    return 0xFF000000u | (index < kSystemColours.size() ? kSystemColours[index] : 0u);
  }
  // Plain colours hold red in the lowest byte, the reverse of QRgb: 0x0000FF becomes 0xFFFF0000.
  return qRgb(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
              static_cast<int>((u >> 16) & 0xFF));
}

// Drops the alpha byte. A system colour that went through OleToRgb comes back as its plain RGB
// value, not as an index.
OleColor RgbToOle(QRgb rgb) { return OleRgb(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

// Registers the fonts on the first call and keeps the family name from then on. Qt's font database
// needs the application object, so that call must come after it has been created.
const QString& GraphFontFamily() {
  static const QString family = [] {
    QString name;
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
      // A file that cannot be loaded gives -1 and is passed over. The loop does not stop at the
      // first success, as the bold face must be registered too.
      int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
      QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
      if (name.isEmpty() && !families.isEmpty()) name = families.first();
    }
    // With neither file loaded the name is still requested, and Qt's font matching decides what is
    // used.
    return name.isEmpty() ? QStringLiteral("DejaVu Sans") : name;
  }();
  return family;
}

PictureBox::PictureBox(int width, int height) { Resize(width, height); }

// The painter must let go of image_ before the image is destroyed; ending it here makes that
// independent of the order in which the members are declared.
PictureBox::~PictureBox() { EndPainting(); }

// Negative sizes count as 0, and a zero width or height leaves a null image. Asking for the
// present size keeps the image, its marks and the open painter.
void PictureBox::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (image_.width() == width && image_.height() == height && !image_.isNull()) return;
  // The painter works on the old buffer, so it has to end before image_ is replaced.
  EndPainting();
  QImage grown(width, height, QImage::Format_RGB32);
  if (!grown.isNull()) {
    FillBackground(grown);
    // The old content keeps its top left corner: growing shows background at the right and bottom,
    // shrinking cuts those sides off.
    if (!image_.isNull()) {
      QPainter p(&grown);
      p.drawImage(0, 0, image_);
    }
  }
  image_ = std::move(grown);
  // The tile tables are sized from the image, so they are rebuilt after it is replaced. That
  // forgets the old marks, which is why everything is then marked.
  SetTiles();
  MarkAll();
}

// Tile counts round up, so a width one pixel over a multiple of kTileWidth gets one more, partly
// used tile. Mark indexes these tables without a further check and relies on them fitting the
// image.
void PictureBox::SetTiles() {
  tilesX_ = (image_.width() + kTileWidth - 1) / kTileWidth;
  tilesY_ = (image_.height() + kTileHeight - 1) / kTileHeight;
  const std::size_t n = static_cast<std::size_t>(tilesX_) * static_cast<std::size_t>(tilesY_);
  dirty_.assign(n, 0);
  changed_.assign(n, 0);
  lastTile_ = -1;
}

// Sets flags that override the per-tile marks instead of filling both tables. The picture is
// untouched, so the image no longer counts as equal to it.
void PictureBox::MarkAll() const {
  inSync_ = false;
  allDirty_ = allChanged_ = true;
}

// Marks the tiles under a rectangle whose right and bottom are inclusive. It is clipped to the
// image first, and one wholly outside marks nothing and leaves inSync_ as it was.
void PictureBox::Mark(int left, int top, int right, int bottom) const {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, image_.width() - 1);
  bottom = std::min(bottom, image_.height() - 1);
  if (left > right || top > bottom) return;
  inSync_ = false;
  // Not negative here: unsigned quotients are shifts.
  const int tx0 = static_cast<int>(static_cast<unsigned>(left) / kTileWidth);
  const int tx1 = static_cast<int>(static_cast<unsigned>(right) / kTileWidth);
  const int ty0 = static_cast<int>(static_cast<unsigned>(top) / kTileHeight);
  const int ty1 = static_cast<int>(static_cast<unsigned>(bottom) / kTileHeight);
  // Successive short strokes mostly stay in one tile, which is already marked. This shortcut holds
  // only while that tile's marks stand, so whoever clears dirty_ or changed_ must set lastTile_
  // back to -1.
  if (tx0 == tx1 && ty0 == ty1 && ty0 * tilesX_ + tx0 == lastTile_) return;
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx) {
      const std::size_t k = static_cast<std::size_t>(ty * tilesX_ + tx);
      // Both sets are needed because they are cleared at different times: dirty_ when image and
      // picture become equal, changed_ when the region is taken.
      dirty_[k] = changed_[k] = 1;
    }
  lastTile_ = ty1 * tilesX_ + tx1;
}

// Hands over what changed since the last call and forgets it, so a second call with no drawing
// between returns an empty region. The dirty marks stay, as Cls still needs them.
QRegion PictureBox::TakeChangedRegion() {
  QRegion region;
  const QRect whole(0, 0, image_.width(), image_.height());
  if (allChanged_) {
    region = whole;
  } else {
    // Runs of tiles along each row of tiles: y-x banded, as setRects wants.
    std::vector<QRect> rects;
    for (int ty = 0; ty < tilesY_; ++ty) {
      const uint8_t* row = changed_.data() + static_cast<std::size_t>(ty * tilesX_);
      for (int tx = 0; tx < tilesX_;) {
        if (!row[tx]) {
          ++tx;
          continue;
        }
        // Neighbouring marked tiles merge into one rectangle: tiles 2, 3 and 4 of a row become one
        // that starts at 2 * kTileWidth and is 3 * kTileWidth wide. The intersection trims the
        // part of the last tiles beyond the image.
        const int from = tx;
        while (tx < tilesX_ && row[tx]) ++tx;
        rects.push_back(QRect(from * kTileWidth, ty * kTileHeight, (tx - from) * kTileWidth,
                              kTileHeight) & whole);
      }
    }
    if (!rects.empty()) region.setRects(rects.data(), static_cast<int>(rects.size()));
  }
  std::fill(changed_.begin(), changed_.end(), uint8_t{0});
  allChanged_ = false;
  // Without this, drawing again in the last marked tile would take the shortcut in Mark and be
  // left out of the next region.
  lastTile_ = -1;
  return region;
}

// The range is checked before the assignment, because RasterOp and CompositionOf would treat any
// other number as the copy pen.
void PictureBox::SetDrawMode(int mode) {
  if (mode < 1 || mode > 16) rt::Raise(kErrInvalidPropertyValue, "PictureBox", "Invalid property value");
  drawMode_ = mode;
}

// --- QPainter: text, fills and wide pens -----------------------------------

QPainter& PictureBox::Painter() const {
  // For callers that give no bounds: the whole image counts as drawn on.
  MarkAll();  // the painter is only asked for to draw
  return Painter(QRect());
}

// The caller must pass bounds that cover all it is about to draw, since Cls restores marked tiles
// only. An empty rectangle opens the painter without marking.
QPainter& PictureBox::Painter(const QRect& bounds) const {
  Mark(bounds);
  // Opened on first use and kept, which saves setting up a painter for each call. The shapes are
  // drawn without smoothing so their edges stay on whole pixels; only text is antialiased.
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(const_cast<QImage*>(&image_));
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
  }
  return *painter_;
}

// Does nothing when no painter is open. The next one starts with Qt's defaults, so each user sets
// its own pen, brush, font and mode.
void PictureBox::EndPainting() const { painter_.reset(); }

QRect PictureBox::PenBounds(int x0, int y0, int x1, int y1) const {
  // Half the pen plus two pixels to spare: with DrawWidth 5 the margin is 4, so a line from x 10
  // to 20 marks 6 to 24.
  const int m = std::max(DrawWidth, 1) / 2 + 2;
  return QRect(QPoint(std::min(x0, x1) - m, std::min(y0, y1) - m),
               QPoint(std::max(x0, x1) + m, std::max(y0, y1) + m));
}

// Sets pen, brush and mode anew each time, since the same painter also serves brushes and text.
// The caller must draw at once, before another helper changes them.
QPainter& PictureBox::WidePen(OleColor colour, const QRect& bounds) const {
  QPainter& p = Painter(bounds);
  QPen pen(Q(colour));
  pen.setWidth(std::max(DrawWidth, 1));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  // The caller still draws, but nothing is stroked; the bounds are marked all the same.
  if (DrawStyle == vbInvisible) pen.setStyle(Qt::NoPen);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.setCompositionMode(CompositionOf(drawMode_));
  return p;
}

bool PictureBox::FillsFigures() const { return FillStyle != vbFSTransparent; }

// Has no pen, so only the interior is painted and the outline remains a separate step after it. A
// FillStyle outside the list gives no brush.
QPainter& PictureBox::BrushPainter(const QRect& bounds) const {
  QPainter& p = Painter(bounds);
  Qt::BrushStyle style = Qt::NoBrush;
  switch (FillStyle) {
    case vbFSSolid: style = Qt::SolidPattern; break;
    case vbHorizontalLine: style = Qt::HorPattern; break;
    case vbVerticalLine: style = Qt::VerPattern; break;
    case vbUpwardDiagonal: style = Qt::BDiagPattern; break;
    case vbDownwardDiagonal: style = Qt::FDiagPattern; break;
    case vbCross: style = Qt::CrossPattern; break;
    case vbDiagonalCross: style = Qt::DiagCrossPattern; break;
    default: break;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QBrush(Q(FillColor), style));
  p.setCompositionMode(CompositionOf(drawMode_));
  return p;
}

// Follows FontSize and FontBold, which callers change freely: the font is looked up again only
// when one differs from the values last applied. It also sets fontPixelSize_ and fontBoldApplied_,
// which the text caches use in their keys.
const QFont& PictureBox::CurrentFont() const {
  if (fontSizeApplied_ != FontSize || fontBoldApplied_ != FontBold || !metrics_) {
    // Points at 96 pixels per inch, as the original screens measured them.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(FontSize * 96.0 / 72.0)));
    const FontSlot* slot = nullptr;
    for (const FontSlot& f : fonts_)
      if (f.pixelSize == pixelSize && f.bold == FontBold) slot = &f;
    if (!slot) {
      // Reserving the full capacity once keeps emplace_back from moving the slots, because
      // metrics_ points into one of them.
      if (fonts_.capacity() < kFontSlots) fonts_.reserve(kFontSlots);
      // A full table is emptied as a whole. metrics_ then points at a removed slot until it is set
      // again below, so nothing may use it in between.
      if (fonts_.size() == kFontSlots) fonts_.clear();
      QFont f(GraphFontFamily());
      f.setPixelSize(pixelSize);
      f.setBold(FontBold);
      // Unhinted outlines give the same advances on every machine.
      f.setHintingPreference(QFont::PreferNoHinting);
      f.setKerning(false);  // text extents are plain sums of advances
      f.setStyleStrategy(QFont::NoFontMerging);
      slot = &fonts_.emplace_back(FontSlot{pixelSize, FontBold, f, QFontMetrics(f)});
    }
    font_ = slot->font;
    metrics_ = &slot->metrics;
    fontPixelSize_ = pixelSize;
    fontSizeApplied_ = FontSize;
    fontBoldApplied_ = FontBold;
  }
  return font_;
}

// CurrentFont must run first, as it sets metrics_ and follows a changed size. The reference points
// into the font table, so it should not be kept across a font change.
const QFontMetrics& PictureBox::Metrics() const {
  CurrentFont();
  return *metrics_;
}

// Takes the target as a parameter so that Resize can clear the new image before it replaces the
// old one.
void PictureBox::FillBackground(QImage& target) const { target.fill(Q(BackColor)); }

// --- One-pixel pens, pixel by pixel -----------------------------------------
// Device lines include their first pixel and leave out their last, whatever
// their direction; the dash pattern runs on along a polyline. Drawing them
// here, rather than through QPainter (which orders a line's pixels by
// direction), gives those rules exactly.

void PictureBox::BeginStroke(OleColor colour) {
  EndPainting();
  // bits() gives a shared image its own copy, which moves the pixels, so the pointer is fetched
  // for every stroke.
  stroke_.pixels = image_.isNull() ? nullptr : image_.bits();
  stroke_.stride = image_.bytesPerLine();
  stroke_.width = image_.width();
  stroke_.height = image_.height();
  stroke_.colour = OleToRgb(colour) & 0xFFFFFFu;
  stroke_.mode = drawMode_;
  stroke_.visible = DrawStyle != vbInvisible;
  int k = 0;
  bool on = true;
  // Spreads the dash lengths into one flag per pixel: vbDash fills 18 true and 6 false, a period
  // of 24.
  for (int d : DashPattern(DrawStyle)) {
    for (int i = 0; i < d; ++i) stroke_.on[static_cast<std::size_t>(k++)] = on;
    on = !on;
  }
  // No pattern leaves 0, which the stroke code reads as an unbroken pen.
  stroke_.period = k;
  // Callers that continue an earlier line, such as LineTo, overwrite this after the call.
  stroke_.phase = 0;
  stroke_.solidCopy = k == 0 && stroke_.mode == vbCopyPen && stroke_.visible && stroke_.pixels;
}

inline void PictureBox::StrokePixel(int x, int y) {
  // Counted before any test, so pixels off the image, in a gap or of an invisible pen still move
  // the dash pattern on. The pixel is not marked here; the caller does that.
  const int64_t phase = stroke_.phase++;
  if (x < 0 || y < 0 || x >= stroke_.width || y >= stroke_.height || !stroke_.visible) return;
  if (stroke_.period > 0 && !stroke_.on[static_cast<std::size_t>(phase % stroke_.period)]) return;
  auto* row = reinterpret_cast<uint32_t*>(stroke_.pixels + static_cast<std::ptrdiff_t>(y) * stroke_.stride);
  // Only the low 24 bits come from the operation; the top byte of an RGB32 pixel stays 0xFF, which
  // the complemented modes would otherwise upset.
  row[x] = 0xFF000000u | (RasterOp(stroke_.mode, stroke_.colour, row[x]) & 0xFFFFFFu);
}

// The solid copy pen on a segment with both ends on the image (so every
// step too): the steps of the general walk below, in plain integers, straight
// into the rows. False when the segment needs the general walk.
inline bool PictureBox::StrokeInside(int x0, int y0, int x1, int y1, bool includeEnd) {
  const int w = stroke_.width, h = stroke_.height;
  // As unsigned, a negative coordinate becomes a huge number, so one comparison rejects both
  // sides.
  if (!stroke_.solidCopy || static_cast<unsigned>(x0) >= static_cast<unsigned>(w) ||
      static_cast<unsigned>(x1) >= static_cast<unsigned>(w) ||
      static_cast<unsigned>(y0) >= static_cast<unsigned>(h) || static_cast<unsigned>(y1) >= static_cast<unsigned>(h))
    return false;
  const int dx = x1 - x0, dy = y1 - y0;
  const int n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  const int count = includeEnd ? n + 1 : n;
  // The solid pen has no dashes, but LineTo keeps this count, so a later dashed line carries on as
  // after the general walk.
  stroke_.phase += count;
  Mark(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  const uint32_t c = 0xFF000000u | stroke_.colour;
  uchar* const pixels = stroke_.pixels;
  const qsizetype stride = stroke_.stride;
  // Step i lands on x0 + floor((2 i dx + n) / 2n), likewise y: a quotient
  // and a remainder in 0 .. 2n - 1 per axis.
  const int den = 2 * std::max(n, 1), sx = 2 * dx, sy = 2 * dy;
  // Starting the remainder at n is what rounds to the nearest pixel, halves up. From (0, 0) to (4,
  // 2), n is 4, den 8 and sy 4; ry starts at 4 and y runs 0, 1, 1, 2, 2.
  int qx = 0, rx = n, qy = 0, ry = n;
  for (int i = 0; i < count; ++i) {
    reinterpret_cast<uint32_t*>(pixels + static_cast<qsizetype>(y0 + qy) * stride)[x0 + qx] = c;
    rx += sx;
    // One correction is enough, because a step is at most 2n, the same as den.
    if (rx >= den) rx -= den, ++qx;
    else if (rx < 0) rx += den, --qx;
    ry += sy;
    if (ry >= den) ry -= den, ++qy;
    else if (ry < 0) ry += den, --qy;
  }
  return true;
}

// Draws a segment in the stroke set up by BeginStroke. Without includeEnd the last pixel is left
// for the next segment, and the phase moves on by the full step count however much of it is off
// the image.
void PictureBox::StrokeSegment(int x0, int y0, int x1, int y1, bool includeEnd) {
  if (StrokeInside(x0, y0, x1, y1, includeEnd)) return;
  Mark(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  // In 64 bits, as the distance between two int coordinates may not fit an int.
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  const int64_t n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  const int64_t count = includeEnd ? n + 1 : n;
  // A segment of no length without its end has no pixel and takes no dash step.
  if (count <= 0) return;
  // Only the steps that can land on the image are walked; the dash phase
  // still counts the others.
  const int w = stroke_.width, h = stroke_.height;
  // The range of steps to walk, first to last; clip narrows it for each axis.
  double lo = 0, hi = static_cast<double>(count - 1);
  const bool inside = x0 >= 0 && y0 >= 0 && x0 < w && y0 < h && x1 >= 0 && y1 >= 0 && x1 < w && y1 < h;
  if (!inside && n > 0) {
    auto clip = [&](double c0, double d, int size) {
      if (d == 0) {
        // The coordinate never changes on this axis: if it is outside, no step can land, and hi
        // below lo ends it.
        if (c0 < 0 || c0 > size - 1) hi = -1;
        return;
      }
      // The steps at which the coordinate reaches -1 and size, one pixel beyond either edge; floor
      // and ceil widen the range so rounding loses no pixel. For x from -100 to 100 on a width of
      // 50, n is 200 and steps 99 to 150 remain.
      const double t1 = (-1 - c0) * static_cast<double>(n) / d;
      const double t2 = (size - c0) * static_cast<double>(n) / d;
      lo = std::max(lo, std::floor(std::min(t1, t2)));
      hi = std::min(hi, std::ceil(std::max(t1, t2)));
    };
    clip(x0, static_cast<double>(dx), w);
    clip(y0, static_cast<double>(dy), h);
  }
  // Step i has dash phase phase0 + i, so the steps skipped at the front are counted without being
  // walked.
  const int64_t phase0 = stroke_.phase;
  const auto first = static_cast<int64_t>(lo), last = static_cast<int64_t>(hi);
  if (first <= last) {
    // Step i lands on x0 + round(i dx / n), y0 + round(i dy / n), halves up:
    // floor((2 i d + n) / 2n), kept as a quotient and remainder per axis.
    const int64_t den = 2 * std::max<int64_t>(n, 1);
    struct Axis {
      int64_t q, r, step;
    };
    // Jumps straight to the quotient and remainder of step `first`, which advance then carries on.
    auto start = [&](int64_t d) {
      int64_t q, r;
      if (first == 0) {
        q = 0;  // n / 2n, n % 2n without the divisions (0 <= n < den)
        r = n;
      } else {
        // 2 * first * d can pass 2^63 for far-off coordinates.
        const __int128 num = static_cast<__int128>(2 * first) * d + n;
        q = static_cast<int64_t>(num / den);
        r = static_cast<int64_t>(num % den);
      }
      // C++ division truncates towards zero, while the rule needs the floor: -3 over 8 gives 0
      // remainder -3, corrected to -1 remainder 5.
      if (r < 0) {
        r += den;
        --q;
      }
      return Axis{q, r, 2 * d};
    };
    // The step 2d is never larger than den in size, so one correction brings the remainder back
    // into 0 .. den - 1.
    auto advance = [&](Axis& a) {
      a.r += a.step;
      if (a.r >= den) {
        a.r -= den;
        ++a.q;
      } else if (a.r < 0) {
        a.r += den;
        --a.q;
      }
    };
    Axis ax = start(dx), ay = start(dy);
    if (stroke_.period == 0 && stroke_.mode == vbCopyPen && stroke_.visible && inside) {
      // Solid copy pen, the traces' pen, on a segment within the image (every
      // step lies between its ends): straight into the rows.
      const uint32_t c = 0xFF000000u | stroke_.colour;
      for (int64_t i = first; i <= last; ++i) {
        reinterpret_cast<uint32_t*>(stroke_.pixels + (y0 + ay.q) * stroke_.stride)[x0 + ax.q] = c;
        advance(ax);
        advance(ay);
      }
    } else if (stroke_.period == 0 && stroke_.mode == vbCopyPen && stroke_.visible) {
      const uint32_t c = 0xFF000000u | stroke_.colour;
      for (int64_t i = first; i <= last; ++i) {
        const int64_t x = x0 + ax.q, y = y0 + ay.q;
        // The range was widened by clip, so its first and last steps may lie just off the image
        // and each pixel is tested before the write.
        if (x >= 0 && y >= 0 && x < w && y < h)
          reinterpret_cast<uint32_t*>(stroke_.pixels + y * stroke_.stride)[x] = c;
        advance(ax);
        advance(ay);
      }
    } else {
      for (int64_t i = first; i <= last; ++i) {
        // StrokePixel advances the phase by itself; setting it from i keeps it right after skipped
        // steps.
        stroke_.phase = phase0 + i;
        StrokePixel(static_cast<int>(x0 + ax.q), static_cast<int>(y0 + ay.q));
        advance(ax);
        advance(ay);
      }
    }
  }
  // As if every step had been drawn: the next segment continues the dashes where an unclipped line
  // would have left them.
  stroke_.phase = phase0 + count;
}

// --- Picture-box methods ----------------------------------------------------

void PictureBox::Line(double x1, double y1, double x2, double y2, std::optional<OleColor> colour,
                      LineForm form) {
  // All four are converted before the current point changes, so a coordinate that does not fit is
  // reported first. The current point then keeps the unrounded values.
  const int ax = Pixel(x1), ay = Pixel(y1), bx = Pixel(x2), by = Pixel(y2);
  CurrentX = x2;
  CurrentY = y2;
  if (image_.isNull()) return;
  const OleColor c = colour.value_or(ForeColor);
  const int l = std::min(ax, bx), r = std::max(ax, bx), t = std::min(ay, by), b = std::max(ay, by);
  switch (form) {
    case LineForm::Line:
      if (DrawWidth > 1) {
        WidePen(c, PenBounds(ax, ay, bx, by)).drawLine(ax, ay, bx, by);
      } else {
        BeginStroke(c);
        // This method draws both end pixels, unlike LineTo and Polyline, which leave out the last.
        StrokeSegment(ax, ay, bx, by, true);
      }
      return;
    case LineForm::BoxFilled: {
      // A filled box uses the line's colour, not FillColor, and includes both corners: (2, 2) to
      // (5, 4) covers 4 by 3 pixels. The other modes must combine with what is there, which the
      // painter does.
      if (drawMode_ == vbCopyPen) {
        FillSolid(QRect(QPoint(l, t), QPoint(r, b)), c);
        return;
      }
      QPainter& p = Painter(QRect(QPoint(l, t), QPoint(r, b)));
      p.setCompositionMode(CompositionOf(drawMode_));
      p.fillRect(QRect(QPoint(l, t), QPoint(r, b)), Q(c));
      return;
    }
    case LineForm::Box:
      // OutlineBox takes right and bottom as exclusive, hence one more on each.
      OutlineBox(l, t, r + 1, b + 1, c);
      return;
  }
}

bool PictureBox::FillsSolidCopy() const { return FillStyle == vbFSSolid && drawMode_ == vbCopyPen; }

// Copy mode only: whatever was there is replaced. The box is clipped first, so the row pointers
// stay within the image.
void PictureBox::FillSolid(const QRect& box, OleColor colour) {
  const QRect r = box & QRect(0, 0, image_.width(), image_.height());
  if (r.isEmpty()) return;
  Mark(r);
  // On an unshared image bits() does not move the buffer, so the painter may stay open for the
  // next call.
  if (!image_.isDetached()) EndPainting();  // bits() would copy the image away from the painter
  const uint32_t c = 0xFF000000u | OleToRgb(colour);
  if (r == image_.rect()) {
    image_.fill(c);
    return;
  }
  uchar* bits = image_.bits();
  const qsizetype stride = image_.bytesPerLine();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(bits + static_cast<qsizetype>(y) * stride) + r.left();
    std::fill(row, row + r.width(), c);
  }
}

// The interior comes first and the outline on top. Right and bottom are exclusive here, as in a
// device rectangle.
void PictureBox::OutlineBox(int left, int top, int right, int bottom, OleColor colour) {
  // A solid brush in the copy pen covers exactly the box's pixels, as the
  // painter's aliased fill does: filled straight into the rows.
  if (FillsSolidCopy()) FillSolid(QRect(left, top, right - left, bottom - top), FillColor);
  else if (FillsFigures())
    BrushPainter(PenBounds(left, top, right, bottom)).drawRect(QRect(left, top, right - left, bottom - top));
  if (DrawWidth > 1) {
    // Qt strokes a rectangle's outline at left and at left + width, so one less puts the pen's
    // centre on the last pixel column and row.
    WidePen(colour, PenBounds(left, top, right, bottom))
        .drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    return;
  }
  // One stroke for all four sides, so the dashes run on round the corners. Each side leaves its
  // last pixel to the next: a 4 by 3 box draws 3 + 2 + 3 + 2 = 10 pixels, its exact border, with
  // no corner twice, which would undo itself in the xor mode.
  BeginStroke(colour);
  StrokeSegment(left, top, right - 1, top, false);
  StrokeSegment(right - 1, top, right - 1, bottom - 1, false);
  StrokeSegment(right - 1, bottom - 1, left, bottom - 1, false);
  StrokeSegment(left, bottom - 1, left, top, false);
  // In a box of a single pixel all four sides have no length, so that pixel is drawn here.
  if (right - left == 1 && bottom - top == 1) StrokeSegment(left, top, left, top, true);
}

void PictureBox::PSet(double x, double y, std::optional<OleColor> colour) {
  const int px = Pixel(x), py = Pixel(y);
  CurrentX = x;
  CurrentY = y;
  if (image_.isNull()) return;
  const OleColor c = colour.value_or(ForeColor);
  if (DrawWidth > 1) {
    WidePen(c, PenBounds(px, py, px, py)).drawPoint(px, py);
    return;
  }
  BeginStroke(c);
  stroke_.period = 0;  // a point is never a gap of a dash
  // StrokePixel does not mark, so the tile is marked here; a point off the image is clipped away
  // by both.
  Mark(px, py, px, py);
  StrokePixel(px, py);
}

// Angles are radians, counter-clockwise from the right. A negative one means its size as the
// angle, plus a line from the centre to that end of the arc; 0 has no sign and so never draws that
// line.
void PictureBox::Circle(double x, double y, double radius, std::optional<OleColor> colour,
                        std::optional<double> start, std::optional<double> end, double aspect) {
  // Written negated so that NaN is refused as well.
  for (const auto& a : {start, end})
    if (a && !(*a >= -kTwoPi && *a <= kTwoPi)) rt::Raise(rt::ErrInvalidCall, "PictureBox");
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) || !std::isfinite(aspect))
    rt::Raise(rt::ErrOverflow, "PictureBox");
  CurrentX = x;
  CurrentY = y;
  if (image_.isNull()) return;
  radius = std::abs(radius);
  aspect = std::abs(aspect);
  double rx = radius, ry = radius;
  // The aspect is height over width, and `radius` is always the longer half: radius 10 with aspect
  // 0.5 gives rx 10, ry 5; with aspect 2 it gives rx 5, ry 10.
  if (aspect < 1) ry = radius * aspect;
  else rx = radius / aspect;

  const OleColor c = colour.value_or(ForeColor);
  if (!start && !end) {
    FillCurve(x, y, rx, ry, 0, kTwoPi, false);
    StrokeCurve(x, y, rx, ry, 0, kTwoPi, c);
    return;
  }
  double s = start.value_or(0), e = end.value_or(kTwoPi);
  // The signs must be read before abs removes them below.
  const bool lineToStart = s < 0, lineToEnd = e < 0;
  s = std::abs(s);
  e = std::abs(e);
  const double ts = EllipseParameter(s, rx, ry), te = EllipseParameter(e, rx, ry);
  // The arc runs counter-clockwise from start to end, so a difference of zero or less gains a
  // turn. On a circle from 3 pi / 2 to pi / 2, -pi becomes pi, passing through 0; equal angles
  // give the full curve.
  double sweep = te - ts;
  while (sweep <= 0) sweep += kTwoPi;
  if (sweep > kTwoPi) sweep -= kTwoPi;
  // Only a pie (both radii drawn) is a closed figure to fill.
  if (lineToStart && lineToEnd) FillCurve(x, y, rx, ry, ts, sweep, true);
  StrokeCurve(x, y, rx, ry, ts, sweep, c);
  const int cx = Pixel(x), cy = Pixel(y);
  auto radiusTo = [&](double t) {
    // The same formula as the curve's own pixels, so the radius ends on the arc. Sine is
    // subtracted because y grows downwards in the image.
    const int ex = Pixel(x + rx * std::cos(t)), ey = Pixel(y - ry * std::sin(t));
    if (DrawWidth > 1) {
      WidePen(c, PenBounds(cx, cy, ex, ey)).drawLine(cx, cy, ex, ey);
    } else {
      BeginStroke(c);
      StrokeSegment(cx, cy, ex, ey, true);
    }
  };
  if (lineToStart) radiusTo(ts);
  if (lineToEnd) radiusTo(ts + sweep);
}

void PictureBox::StrokeCurve(double cx, double cy, double rx, double ry, double t0, double sweep,
                             OleColor colour) {
  // Pixels along the curve, each the nearest to a point of it, at steps short
  // enough to leave no gap; a pixel that only turns a corner is dropped, so
  // the outline is one pixel thin and lies exactly on the rounded curve.
  // The charts draw the same rings and arcs on every redraw: their pixels
  // are kept per curve in a small table, least recently used entry replaced.
  const std::array<double, 6> key{cx, cy, rx, ry, t0, sweep};
  // Compared byte by byte, so a hit needs the very same numbers. Colour, pen width and draw mode
  // are left out because the points do not depend on them.
  if (const CurveEntry* e = FindKept(curves_, textClock_, [&](const CurveEntry& c) {
        return std::memcmp(c.key.data(), key.data(), sizeof key) == 0;
      })) {
    // StrokeCurvePixels reads curve_, so a kept curve is copied there first.
    curve_.assign(e->points.begin(), e->points.end());
    StrokeCurvePixels(colour);
    return;
  }
  CurvePixels(cx, cy, rx, ry, t0, sweep);
  if (curve_.size() <= kCurveMaxPoints) {  // a far-off giant is not worth its memory
    CurveEntry& e = ClaimKept(curves_, kCurveEntries, textClock_);
    e.key = key;
    e.points.assign(curve_.begin(), curve_.end());
  }
  StrokeCurvePixels(colour);
}

void PictureBox::CurvePixels(double cx, double cy, double rx, double ry, double t0, double sweep) const {
  // At least half a pixel, so that a curve of no size still gets some steps.
  const double longest = std::max({rx, ry, 0.5});
  // Steps of at most 0.4 pixel along the longer radius: a full circle of radius 10 takes 62.83 /
  // 0.4, rounded up to 158. The cap of 2^21 bounds the work for giant radii.
  const double n = std::min(std::ceil(sweep * longest / 0.4), double{1 << 21});
  const int steps = static_cast<int>(std::max(n, 1.0));
  curve_.clear();
  for (int i = 0; i <= steps; ++i) {
    const double t = t0 + sweep * i / steps;
    const double px = std::nearbyint(cx + rx * std::cos(t)), py = std::nearbyint(cy - ry * std::sin(t));
    // Keeps the conversion to int below within range; such points are simply left out.
    if (!(std::fabs(px) < 1e9 && std::fabs(py) < 1e9)) continue;
    const QPoint q(static_cast<int>(px), static_cast<int>(py));
    if (!curve_.empty() && curve_.back() == q) continue;
    const std::size_t k = curve_.size();
    // If the new pixel touches the last but one, the pixel between only turned a corner and is
    // replaced. After (5, 0) and (5, 1), the pixel (4, 1) touches (5, 0), so (5, 1) goes.
    if (k >= 2 && std::abs(curve_[k - 2].x() - q.x()) <= 1 && std::abs(curve_[k - 2].y() - q.y()) <= 1)
      curve_.back() = q;
    else
      curve_.push_back(q);
  }
  // A closed curve comes back to its first pixel; drawn twice, it would cancel itself in the xor
  // mode.
  if (curve_.size() > 1 && curve_.back() == curve_.front()) curve_.pop_back();
}

void PictureBox::StrokeCurvePixels(OleColor colour) {
  if (curve_.empty()) return;
  int l = curve_[0].x(), r = l, t = curve_[0].y(), b = t;
  for (const QPoint& q : curve_) {
    l = std::min(l, q.x()), r = std::max(r, q.x());
    t = std::min(t, q.y()), b = std::max(b, q.y());
  }
  const QRect bounds = PenBounds(l, t, r, b);

  if (DrawWidth > 1) {
    // With a wide round pen each point becomes a dot, and the dots one pixel apart merge into the
    // ring.
    WidePen(colour, bounds).drawPoints(curve_.data(), static_cast<int>(curve_.size()));
    return;
  }
  BeginStroke(colour);
  // Marked once for the whole curve, since StrokePixel does not mark. Dashes advance by one for
  // each pixel of the curve.
  Mark(bounds);
  for (const QPoint& q : curve_) StrokePixel(q.x(), q.y());
}

void PictureBox::FillCurve(double cx, double cy, double rx, double ry, double t0, double sweep,
                           bool pie) const {
  // Leaves before touching the painter, so an unfilled curve does not open one or mark anything.
  if (!FillsFigures()) return;
  QPainter& p = BrushPainter(PenBounds(static_cast<int>(std::floor(cx - rx)), static_cast<int>(std::floor(cy - ry)),
                                       static_cast<int>(std::ceil(cx + rx)), static_cast<int>(std::ceil(cy + ry))));
  // Pixel centres inside the curve are filled.
  QRectF box(cx - rx + 0.5, cy - ry + 0.5, 2 * rx, 2 * ry);
  // The half-pixel shift in the box is there because the painter puts the centre of pixel 0 at
  // 0.5, while the curve's coordinates count pixel centres as whole numbers.
  QPainterPath path;
  if (pie) {
    // arcTo wants degrees, and counts them as Circle does, counter-clockwise from the right.
    // Starting at the centre and closing the path adds the two straight sides.
    const double deg = 180 / std::numbers::pi;
    path.moveTo(cx + 0.5, cy + 0.5);
    path.arcTo(box, t0 * deg, sweep * deg);
    path.closeSubpath();
  } else {
    path.addEllipse(box);
  }
  p.drawPath(path);
}

// Prints text that may hold line breaks, each line drawn and reported separately at the current
// point.
void PictureBox::PrintUncached(std::string_view text, bool newline) {
  std::vector<QString> lines = SplitLines(text);
  const QFontMetrics& fm = Metrics();
  const bool drawing = !image_.isNull();
  if (drawing) {
    // Opens the painter without marking; each line below marks only its own box.
    QPainter& p = Painter(QRect());
    if (p.font() != font_) p.setFont(font_);
    p.setPen(Q(ForeColor));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (drawing && !lines[i].isEmpty()) {
      // The advance box and the glyphs' ink, with a margin for the
      // antialiased edge (as DrawLine keeps).
      const int x = Pixel(CurrentX), y = Pixel(CurrentY) + fm.ascent();
      const QRect advance(x, y - fm.ascent(), fm.horizontalAdvance(lines[i]), fm.height());
      const QRect ink = fm.boundingRect(lines[i]).translated(x, y);
      Painter(advance.united(ink).adjusted(-3, -3, 3, 3)).drawText(x, y, lines[i]);
    }
    if (PrintListener && !lines[i].isEmpty())
      PrintListener(lines[i].toStdString(),
                    QRect(Pixel(CurrentX), Pixel(CurrentY), fm.horizontalAdvance(lines[i]), fm.height()));
    // Each break returns to the left edge and moves down; only a last line without newline moves
    // the point to the right. "a\nb" without newline ends one line lower, after the "b".
    const bool last = i + 1 == lines.size();
    if (!last || newline) {
      CurrentX = ScaleLeft();
      CurrentY += fm.height();
    } else {
      CurrentX += fm.horizontalAdvance(lines[i]);
    }
  }
}

double PictureBox::TextWidthUncached(std::string_view text) const {
  const QFontMetrics& fm = Metrics();
  int widest = 0;
  for (const QString& line : SplitLines(text)) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

// Gives the same movement of the current point as PrintUncached, but takes the drawing and the
// width from the kept tables.
void PictureBox::Print(std::string_view text, bool newline) {
  // Text with line breaks keeps the plain form; a caption is one line.
  if (text.find_first_of("\r\n") != std::string_view::npos) {
    PrintUncached(text, newline);
    return;
  }
  const QFontMetrics& fm = Metrics();
  if (!image_.isNull() && !text.empty()) DrawLine(text, Pixel(CurrentX), Pixel(CurrentY) + fm.ascent());
  if (PrintListener && !text.empty())
    PrintListener(text, QRect(Pixel(CurrentX), Pixel(CurrentY), CachedWidth(text), fm.height()));
  if (newline) {
    CurrentX = ScaleLeft();
    CurrentY += fm.height();
  } else {
    CurrentX += CachedWidth(text);
  }
}

int PictureBox::CachedWidth(std::string_view text) const {
  // Must come before the search: it brings fontPixelSize_ and fontBoldApplied_, both part of the
  // key, up to date.
  CurrentFont();
  if (const TextWidthEntry* e = FindKept(widths_, textClock_, [&](const TextWidthEntry& w) {
        return w.pixelSize == fontPixelSize_ && w.bold == fontBoldApplied_ && w.text == text;
      }))
    return e->width;
  const int width = static_cast<int>(TextWidthUncached(text));
  // The entry may have held another text, so every field is written.
  TextWidthEntry& e = ClaimKept(widths_, kTextWidthEntries, textClock_);
  e.text.assign(text);
  e.pixelSize = fontPixelSize_;
  e.bold = fontBoldApplied_;
  e.width = width;
  return width;
}

// Draws one line with its baseline at y, replaying kept pixels where it can. An entry holds the
// box before and after the text was drawn; antialiased edges blend with the background, so the
// result is reused only if the background is identical. The draw mode is not in the key, as text
// is always drawn in SourceOver.
void PictureBox::DrawLine(std::string_view line, int x, int y) {
  const QRgb colour = OleToRgb(ForeColor);
  const QSize size = image_.size();
  const qsizetype stride = image_.bytesPerLine();
  // Asks for the address on every call, because opening a painter on a shared image may move the
  // pixels. constBits() itself never copies.
  auto row = [&](int r) {
    return reinterpret_cast<const uint32_t*>(image_.constBits() + static_cast<qsizetype>(r) * stride);
  };
  // The image size belongs to the key because the kept box was clipped to the image.
  TextDrawEntry* entry = FindKept(drawn_, textClock_, [&](const TextDrawEntry& e) {
    return e.x == x && e.y == y && e.colour == colour && e.pixelSize == fontPixelSize_ &&
           e.bold == fontBoldApplied_ && e.imageSize == size && e.text == line;
  });
  if (entry) {
    const QRect& b = entry->box;
    const std::size_t w = static_cast<std::size_t>(b.width());
    bool same = true;
    // If any row differs, the same entry is used again below: the text is drawn afresh and both
    // pixel copies are replaced.
    for (int r = 0; r < b.height() && same; ++r)
      same = std::memcmp(row(b.top() + r) + b.left(), entry->before.data() + static_cast<std::size_t>(r) * w,
                         w * sizeof(uint32_t)) == 0;
    if (same) {
      // What drawText gave on these very pixels. A shared image would be
      // copied by bits(), away from the painter's buffer: end it first.
      if (!image_.isDetached()) EndPainting();
      Mark(b);
      uchar* bits = image_.bits();
      for (int r = 0; r < b.height(); ++r)
        std::memcpy(reinterpret_cast<uint32_t*>(bits + static_cast<qsizetype>(b.top() + r) * stride) + b.left(),
                    entry->after.data() + static_cast<std::size_t>(r) * w, w * sizeof(uint32_t));
      return;
    }
  } else {
    // Only the key is filled in here; the box and the pixels follow in the drawing below, shared
    // with the case of a changed background.
    entry = &ClaimKept(drawn_, kTextDrawEntries, textClock_);
    entry->text.assign(line);
    entry->x = x;
    entry->y = y;
    entry->colour = colour;
    entry->pixelSize = fontPixelSize_;
    entry->bold = fontBoldApplied_;
    entry->imageSize = size;
  }

  // Drawn as ever, with the box's pixels kept either side. The box holds the
  // advance box and the glyphs' ink with a margin for the antialiased edge.
  const QString s = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  const QFontMetrics& fm = Metrics();
  const QRect advance(x, y - fm.ascent(), fm.horizontalAdvance(s), fm.height());
  const QRect ink = fm.boundingRect(s).translated(x, y);
  // Clipped to the image so the row copies stay inside it. Text wholly outside ends with an empty
  // box, for which no pixels are kept or compared.
  const QRect b = advance.united(ink).adjusted(-3, -3, 3, 3) & QRect(QPoint(0, 0), size);
  entry->box = b.isValid() ? b : QRect();
  const std::size_t w = static_cast<std::size_t>(std::max(entry->box.width(), 0));
  const std::size_t h = static_cast<std::size_t>(std::max(entry->box.height(), 0));
  entry->before.resize(w * h);
  entry->after.resize(w * h);
  // Has to happen before drawText, while the background is still there.
  for (std::size_t r = 0; r < h; ++r)
    std::memcpy(entry->before.data() + r * w, row(entry->box.top() + static_cast<int>(r)) + entry->box.left(),
                w * sizeof(uint32_t));
  QPainter& p = Painter(entry->box);
  if (p.font() != font_) p.setFont(font_);
  p.setPen(Q(ForeColor));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.drawText(x, y, s);
  // Copied once the text is drawn: these pixels are what a later hit writes back.
  for (std::size_t r = 0; r < h; ++r)
    std::memcpy(entry->after.data() + r * w, row(entry->box.top() + static_cast<int>(r)) + entry->box.left(),
                w * sizeof(uint32_t));
}

double PictureBox::TextWidth(std::string_view text) const {
  // The widest line, kept per text: a caption is measured on every redraw.
  return CachedWidth(text);
}

double PictureBox::TextHeight(std::string_view text) const {
  // One line per line break, as the text splits into lines.
  const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
  // Counts "\n" only, so "\r\n" is one break. Empty text is one line high and "a\n" is two.
  return static_cast<double>(Metrics().height()) * static_cast<double>(lines);
}

// Brings the image back to the picture, or to the background colour without one, and moves the
// current point to 0, 0.
void PictureBox::Cls() {
  CurrentX = 0;
  CurrentY = 0;
  // Nothing drawn since the image and the picture were made equal.
  if (inSync_) return;
  EndPainting();
  if (image_.isNull()) return;
  // With equal size and format the pixels can be copied as bytes; otherwise the image is rebuilt
  // below.
  if (!picture_.isNull() && picture_.size() == image_.size() && picture_.format() == image_.format()) {
    if (allDirty_) {
      std::memcpy(image_.bits(), picture_.constBits(), static_cast<std::size_t>(image_.sizeInBytes()));
      allChanged_ = true;
    } else {
      // Only the tiles drawn on, a run of them along a row of tiles at a time.
      uchar* to = image_.bits();
      const uchar* from = picture_.constBits();
      const qsizetype stride = image_.bytesPerLine();
      for (int ty = 0; ty < tilesY_; ++ty) {
        uint8_t* row = dirty_.data() + static_cast<std::size_t>(ty * tilesX_);
        const int y0 = ty * kTileHeight, y1 = std::min(y0 + kTileHeight, image_.height());
        for (int tx = 0; tx < tilesX_;) {
          if (!row[tx]) {
            ++tx;
            continue;
          }
          // A restored tile differs from what was last reported, so it is also marked as changed.
          const int first = tx;
          while (tx < tilesX_ && row[tx]) changed_[static_cast<std::size_t>(ty * tilesX_ + tx++)] = 1;
          // The last tile of a row may stick out past the image, so the copy ends at the image's
          // width.
          const int x0 = first * kTileWidth, x1 = std::min(tx * kTileWidth, image_.width());
          const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * sizeof(uint32_t);
          for (int y = y0; y < y1; ++y) {
            const qsizetype at = static_cast<qsizetype>(y) * stride + static_cast<qsizetype>(x0) * 4;
            std::memcpy(to + at, from + at, bytes);
          }
        }
      }
    }
    // Image and picture are now equal, so all dirty marks go and the next Cls returns early unless
    // something is drawn.
    std::fill(dirty_.begin(), dirty_.end(), uint8_t{0});
    allDirty_ = false;
    lastTile_ = -1;
    inSync_ = true;
    return;
  }
  // Without a picture of the same size the image takes the background, with any picture at the top
  // left. inSync_ stays false, so the next Cls does this again.
  MarkAll();
  FillBackground(image_);
  if (!picture_.isNull()) {
    QPainter p(&image_);
    p.drawImage(0, 0, picture_);
  }
}

void PictureBox::Refresh() {
  if (RefreshListener) RefreshListener();
}

// --- Device context ---------------------------------------------------------

void PictureBox::MoveToEx(int x, int y) {
  // A new starting point also restarts the dash pattern.
  dcPos_ = QPoint(x, y);
  dcPhase_ = 0;
}

void PictureBox::LineTo(int x, int y) {
  const QPoint to(x, y);
  if (!image_.isNull()) {
    if (DrawWidth > 1) {
      WidePen(ForeColor, PenBounds(dcPos_.x(), dcPos_.y(), x, y)).drawLine(dcPos_, to);
    } else {
      BeginStroke(ForeColor);
      // Carries the dashes on from the previous LineTo: after 10 pixels of vbDash, the next line
      // has 8 more drawn pixels before its gap.
      stroke_.phase = dcPhase_;
      // The end pixel is left out because the next LineTo begins on it and would otherwise draw it
      // twice.
      StrokeSegment(dcPos_.x(), dcPos_.y(), x, y, false);
      dcPhase_ = stroke_.phase;
    }
  }
  // Moves on even when nothing could be drawn.
  dcPos_ = to;
}

// Joins the points in one stroke, with the dashes starting afresh and running through all
// segments. The very last pixel is not drawn, and a single point draws nothing but still becomes
// the position.
void PictureBox::Polyline(std::span<const QPoint> points) {
  if (points.empty()) return;
  dcPhase_ = 0;
  if (points.size() > 1 && !image_.isNull()) {
    if (DrawWidth > 1) {
      int l = points[0].x(), r = l, t = points[0].y(), b = t;
      for (const QPoint& q : points) {
        l = std::min(l, q.x()), r = std::max(r, q.x());
        t = std::min(t, q.y()), b = std::max(b, q.y());
      }
      WidePen(ForeColor, PenBounds(l, t, r, b)).drawPolyline(points.data(), static_cast<int>(points.size()));
    } else {
      BeginStroke(ForeColor);
      for (std::size_t i = 1; i < points.size(); ++i) {
        const QPoint a = points[i - 1], b = points[i];
        if (a == b) continue;  // no pixel, no dash step: a trace's points often share one
        // Most segments of a solid trace pass the quick test; StrokeSegment takes those it
        // refuses.
        if (!StrokeInside(a.x(), a.y(), b.x(), b.y(), false)) StrokeSegment(a.x(), a.y(), b.x(), b.y(), false);
      }
      dcPhase_ = stroke_.phase;
    }
  }
  dcPos_ = points.back();
}

// Corners may come in any order; right and bottom are exclusive, so (2, 2, 5, 4) covers 3 by 2
// pixels and equal edges draw nothing.
void PictureBox::Rectangle(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (image_.isNull() || right - left < 1 || bottom - top < 1) return;
  OutlineBox(left, top, right, bottom, ForeColor);
}

void PictureBox::Ellipse(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (image_.isNull() || right - left < 1 || bottom - top < 1) return;
  // Inscribed in the pixels left..right-1, top..bottom-1.
  const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  const double rx = (right - 1 - left) / 2.0, ry = (bottom - 1 - top) / 2.0;
  FillCurve(cx, cy, rx, ry, 0, kTwoPi, false);
  StrokeCurve(cx, cy, rx, ry, 0, kTwoPi, ForeColor);
}

// --- Layers -----------------------------------------------------------------

const QImage& PictureBox::Image() const {
  // Ended first, so a caller who copies the result does not share a buffer with an open painter.
  EndPainting();
  return image_;
}

// Makes what is drawn now the state that Cls returns to. The image itself does not change, so the
// changed marks are left alone.
void PictureBox::SetPictureFromImage() {
  if (inSync_) return;
  EndPainting();
  if (!picture_.isNull() && picture_.size() == image_.size() && picture_.format() == image_.format()) {
    std::memcpy(picture_.bits(), image_.constBits(), static_cast<std::size_t>(image_.sizeInBytes()));
  } else {
    // A deep copy, not a shared one: sharing would make the next write to the image copy it all.
    picture_ = image_.copy();
  }
  // A null image never counts as equal, which keeps Cls from returning early on that account.
  inSync_ = !image_.isNull();
  std::fill(dirty_.begin(), dirty_.end(), uint8_t{0});
  allDirty_ = !inSync_;
  lastTile_ = -1;
}

void PictureBox::SetPicture(const QImage& picture) {
  // The same format as the image, which lets Cls copy bytes. The image shows the new picture only
  // after the next Cls.
  picture_ = picture.convertToFormat(QImage::Format_RGB32);
  inSync_ = false;
  // Any tile may now differ from the picture, whatever the tile marks say.
  allDirty_ = true;
}

// The image stays as it is until the next Cls, which then finds no picture and fills the
// background.
void PictureBox::ClearPicture() {
  picture_ = QImage();
  inSync_ = false;
  allDirty_ = true;
}

}  // namespace platform
