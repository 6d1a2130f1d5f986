#include "platform/picturebox.h"

#include <QFontDatabase>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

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
  double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) rt::Raise(rt::ErrOverflow, "PictureBox");
  return static_cast<int>(r);
}

QColor Q(OleColor c) { return QColor::fromRgb(OleToRgb(c)); }

QPainter::CompositionMode RasterOp(int mode) {
  switch (mode) {
    case 1: return QPainter::RasterOp_ClearDestination;           // black
    case 2: return QPainter::RasterOp_NotSourceAndNotDestination;  // not (pen or dest)
    case 3: return QPainter::RasterOp_NotSourceAndDestination;     // dest and not pen
    case 4: return QPainter::RasterOp_NotSource;                   // not pen
    case 5: return QPainter::RasterOp_SourceAndNotDestination;     // pen and not dest
    case 6: return QPainter::RasterOp_NotDestination;              // invert
    case 7: return QPainter::RasterOp_SourceXorDestination;        // xor pen
    case 8: return QPainter::RasterOp_NotSourceOrNotDestination;   // not (pen and dest)
    case 9: return QPainter::RasterOp_SourceAndDestination;        // pen and dest
    case 10: return QPainter::RasterOp_NotSourceXorDestination;    // not xor pen
    case 11: return QPainter::CompositionMode_Destination;         // no operation
    case 12: return QPainter::RasterOp_NotSourceOrDestination;     // dest or not pen
    case 14: return QPainter::RasterOp_SourceOrNotDestination;     // pen or not dest
    case 15: return QPainter::RasterOp_SourceOrDestination;        // pen or dest
    case 16: return QPainter::RasterOp_SetDestination;             // white
    default: return QPainter::CompositionMode_SourceOver;          // copy pen
  }
}

// The device's dash lengths of a one-pixel pen, in pixels (on, off, ...);
// wider pens draw every style solid.
std::span<const int> DashPattern(int style, int width) {
  static constexpr int kDash[] = {18, 6};
  static constexpr int kDot[] = {3, 3};
  static constexpr int kDashDot[] = {9, 6, 3, 6};
  static constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  if (width != 1) return {};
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
  if (rx == ry) return angle;
  double t = std::atan2(rx * std::sin(angle), ry * std::cos(angle));
  return t < 0 ? t + kTwoPi : t;
}

std::vector<QString> SplitLines(std::string_view text) {
  QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  all.remove(QLatin1Char('\r'));
  std::vector<QString> lines;
  for (const QString& part : all.split(QLatin1Char('\n'))) lines.push_back(part);
  return lines;
}

}  // namespace

QRgb OleToRgb(OleColor colour) {
  auto u = static_cast<uint32_t>(colour);
  if (u & 0x80000000u) {
    uint32_t index = u & 0xFFFFFFu;
    return 0xFF000000u | (index < kSystemColours.size() ? kSystemColours[index] : 0u);
  }
  return qRgb(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
              static_cast<int>((u >> 16) & 0xFF));
}

OleColor RgbToOle(QRgb rgb) { return OleRgb(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

const QString& GraphFontFamily() {
  static const QString family = [] {
    QString name;
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
      int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
      QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
      if (name.isEmpty() && !families.isEmpty()) name = families.first();
    }
    return name.isEmpty() ? QStringLiteral("DejaVu Sans") : name;
  }();
  return family;
}

PictureBox::PictureBox(int width, int height) { Resize(width, height); }

PictureBox::~PictureBox() { EndPainting(); }

void PictureBox::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (!image_.isNull() && image_.width() == width && image_.height() == height) return;
  EndPainting();
  QImage grown(width, height, QImage::Format_RGB32);
  if (!grown.isNull()) {
    FillBackground(grown);
    if (!image_.isNull()) {
      QPainter p(&grown);
      p.drawImage(0, 0, image_);
    }
  }
  image_ = std::move(grown);
}

void PictureBox::SetDrawMode(int mode) {
  if (mode < 1 || mode > 16) rt::Raise(kErrInvalidPropertyValue, "PictureBox", "Invalid property value");
  drawMode_ = mode;
}

// --- Painter and pens -------------------------------------------------------

QPainter& PictureBox::Painter() const {
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(const_cast<QImage*>(&image_));
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    pen_.reset();
    brushKey_ = -1;
  }
  return *painter_;
}

void PictureBox::EndPainting() const { painter_.reset(); }

void PictureBox::ApplyPen(OleColor colour) const {
  PenKey key{colour, std::max(DrawWidth, 1), DrawStyle, drawMode_};
  if (pen_ && *pen_ == key) return;
  QPainter& p = Painter();
  QPen pen(Q(colour));
  pen.setWidth(key.width);
  pen.setCosmetic(true);
  if (key.width == 1) {
    // A one-pixel line stops short of its end pixel, as device lines do.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    const std::span<const int> dashes = DashPattern(key.style, 1);
    if (!dashes.empty()) pen.setDashPattern(QList<qreal>(dashes.begin(), dashes.end()));
  } else {
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  }
  if (key.style == vbInvisible) pen.setStyle(Qt::NoPen);
  p.setPen(pen);
  p.setCompositionMode(RasterOp(key.mode));
  pen_ = key;
}

void PictureBox::ApplyBrush() const {
  QPainter& p = Painter();
  if (brushKey_ == FillStyle && (FillStyle == vbFSTransparent || brushColour_ == FillColor)) return;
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
  p.setBrush(QBrush(Q(FillColor), style));
  brushKey_ = FillStyle;
  brushColour_ = FillColor;
}

void PictureBox::NoBrush() const {
  if (brushKey_ == vbFSTransparent) return;
  Painter().setBrush(Qt::NoBrush);
  brushKey_ = vbFSTransparent;
}

const QFont& PictureBox::CurrentFont() const {
  if (fontSizeApplied_ != FontSize || fontBoldApplied_ != FontBold) {
    QFont f(GraphFontFamily());
    // Points at 96 pixels per inch, as the original screens measured them.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(FontSize * 96.0 / 72.0))));
    f.setBold(FontBold);
    // Unhinted outlines give the same advances on every machine.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);  // text extents are plain sums of advances
    f.setStyleStrategy(QFont::NoFontMerging);
    font_ = f;
    metrics_.emplace(font_);
    fontSizeApplied_ = FontSize;
    fontBoldApplied_ = FontBold;
  }
  return font_;
}

const QFontMetrics& PictureBox::Metrics() const {
  CurrentFont();
  return *metrics_;
}

void PictureBox::FillBackground(QImage& target) const { target.fill(Q(BackColor)); }

// --- Picture-box methods ----------------------------------------------------

void PictureBox::Line(double x1, double y1, double x2, double y2, std::optional<OleColor> colour,
                      LineForm form) {
  int ax = Pixel(x1), ay = Pixel(y1), bx = Pixel(x2), by = Pixel(y2);
  CurrentX = x2;
  CurrentY = y2;
  if (image_.isNull()) return;
  OleColor c = colour.value_or(ForeColor);
  QPainter& p = Painter();
  ApplyPen(c);
  if (form == LineForm::Line) {
    NoBrush();
    p.drawLine(ax, ay, bx, by);
    if (DrawWidth <= 1) p.drawPoint(bx, by);  // both ends belong to the line
    return;
  }
  QRect box(QPoint(std::min(ax, bx), std::min(ay, by)), QPoint(std::max(ax, bx), std::max(ay, by)));
  if (form == LineForm::BoxFilled) {
    p.fillRect(box, Q(c));
    return;
  }
  ApplyBrush();
  p.drawRect(box.x(), box.y(), box.width() - 1, box.height() - 1);
}

void PictureBox::PSet(double x, double y, std::optional<OleColor> colour) {
  int px = Pixel(x), py = Pixel(y);
  CurrentX = x;
  CurrentY = y;
  if (image_.isNull()) return;
  ApplyPen(colour.value_or(ForeColor));
  Painter().drawPoint(px, py);
}

void PictureBox::Circle(double x, double y, double radius, std::optional<OleColor> colour,
                        std::optional<double> start, std::optional<double> end, double aspect) {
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
  if (aspect < 1) ry = radius * aspect;
  else rx = radius / aspect;

  const OleColor c = colour.value_or(ForeColor);
  if (!start && !end) {
    FillCurve(x, y, rx, ry, 0, kTwoPi, false);
    ApplyPen(c);
    StrokeCurve(x, y, rx, ry, 0, kTwoPi);
    return;
  }
  double s = start.value_or(0), e = end.value_or(kTwoPi);
  const bool lineToStart = s < 0, lineToEnd = e < 0;
  s = std::abs(s);
  e = std::abs(e);
  const double ts = EllipseParameter(s, rx, ry), te = EllipseParameter(e, rx, ry);
  double sweep = te - ts;
  while (sweep <= 0) sweep += kTwoPi;
  if (sweep > kTwoPi) sweep -= kTwoPi;
  // Only a pie (both radii drawn) is a closed figure to fill.
  if (lineToStart && lineToEnd) FillCurve(x, y, rx, ry, ts, sweep, true);
  ApplyPen(c);
  StrokeCurve(x, y, rx, ry, ts, sweep);
  QPainter& p = Painter();
  const QPoint centre(Pixel(x), Pixel(y));
  if (lineToStart)
    p.drawLine(centre, QPoint(Pixel(x + rx * std::cos(ts)), Pixel(y - ry * std::sin(ts))));
  if (lineToEnd) {
    const double tEnd = ts + sweep;
    p.drawLine(centre, QPoint(Pixel(x + rx * std::cos(tEnd)), Pixel(y - ry * std::sin(tEnd))));
  }
}

void PictureBox::StrokeCurve(double cx, double cy, double rx, double ry, double t0,
                             double sweep) const {
  // Pixels along the curve, each the nearest to a point of it, at steps short
  // enough to leave no gap; a pixel that only turns a corner is dropped, so
  // the outline is one pixel thin and lies exactly on the rounded curve.
  const double longest = std::max({rx, ry, 0.5});
  const double n = std::min(std::ceil(sweep * longest / 0.4), double{1 << 21});
  const int steps = static_cast<int>(std::max(n, 1.0));
  curve_.clear();
  for (int i = 0; i <= steps; ++i) {
    const double t = t0 + sweep * i / steps;
    const double px = std::nearbyint(cx + rx * std::cos(t)), py = std::nearbyint(cy - ry * std::sin(t));
    if (!(std::fabs(px) < 1e9 && std::fabs(py) < 1e9)) continue;
    const QPoint q(static_cast<int>(px), static_cast<int>(py));
    if (!curve_.empty() && curve_.back() == q) continue;
    const std::size_t k = curve_.size();
    if (k >= 2 && std::abs(curve_[k - 2].x() - q.x()) <= 1 && std::abs(curve_[k - 2].y() - q.y()) <= 1)
      curve_.back() = q;
    else
      curve_.push_back(q);
  }
  if (curve_.size() > 1 && curve_.back() == curve_.front()) curve_.pop_back();

  // The pen's dash pattern runs along the pixels.
  const std::span<const int> dashes = DashPattern(DrawStyle, std::max(DrawWidth, 1));
  if (!dashes.empty()) {
    int period = 0;
    for (int d : dashes) period += d;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < curve_.size(); ++i) {
      int pos = static_cast<int>(i % static_cast<std::size_t>(period));
      bool on = true;
      for (std::size_t d = 0; d < dashes.size(); ++d) {
        if (pos < dashes[d]) {
          on = d % 2 == 0;
          break;
        }
        pos -= dashes[d];
      }
      if (on) curve_[kept++] = curve_[i];
    }
    curve_.resize(kept);
  }
  if (!curve_.empty()) Painter().drawPoints(curve_.data(), static_cast<int>(curve_.size()));
}

void PictureBox::FillCurve(double cx, double cy, double rx, double ry, double t0, double sweep,
                           bool pie) const {
  if (FillStyle == vbFSTransparent) return;
  QPainter& p = Painter();
  pen_.reset();
  p.setPen(Qt::NoPen);
  p.setCompositionMode(RasterOp(drawMode_));
  ApplyBrush();
  // Pixel centres inside the curve are filled.
  QRectF box(cx - rx + 0.5, cy - ry + 0.5, 2 * rx, 2 * ry);
  QPainterPath path;
  if (pie) {
    const double deg = 180 / std::numbers::pi;
    path.moveTo(cx + 0.5, cy + 0.5);
    path.arcTo(box, t0 * deg, sweep * deg);
    path.closeSubpath();
  } else {
    path.addEllipse(box);
  }
  p.drawPath(path);
}

void PictureBox::Print(std::string_view text, bool newline) {
  std::vector<QString> lines = SplitLines(text);
  const QFontMetrics& fm = Metrics();
  bool drawing = !image_.isNull();
  if (drawing) {
    QPainter& p = Painter();
    if (p.font() != font_) p.setFont(font_);
    pen_.reset();
    p.setPen(Q(ForeColor));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (drawing && !lines[i].isEmpty())
      Painter().drawText(Pixel(CurrentX), Pixel(CurrentY) + fm.ascent(), lines[i]);
    bool last = i + 1 == lines.size();
    if (!last || newline) {
      CurrentX = ScaleLeft();
      CurrentY += fm.height();
    } else {
      CurrentX += fm.horizontalAdvance(lines[i]);
    }
  }
}

double PictureBox::TextWidth(std::string_view text) const {
  const QFontMetrics& fm = Metrics();
  int widest = 0;
  for (const QString& line : SplitLines(text)) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

double PictureBox::TextHeight(std::string_view text) const {
  return static_cast<double>(Metrics().height()) * static_cast<double>(SplitLines(text).size());
}

void PictureBox::Cls() {
  EndPainting();
  CurrentX = 0;
  CurrentY = 0;
  if (image_.isNull()) return;
  if (!picture_.isNull() && picture_.size() == image_.size() && picture_.format() == image_.format()) {
    std::memcpy(image_.bits(), picture_.constBits(), static_cast<std::size_t>(image_.sizeInBytes()));
    return;
  }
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

void PictureBox::MoveToEx(int x, int y) { dcPos_ = QPoint(x, y); }

void PictureBox::LineTo(int x, int y) {
  QPoint to(x, y);
  if (!image_.isNull()) {
    ApplyPen(ForeColor);
    Painter().drawLine(dcPos_, to);
  }
  dcPos_ = to;
}

void PictureBox::Polyline(std::span<const QPoint> points) {
  if (points.empty()) return;
  if (points.size() > 1 && !image_.isNull()) {
    ApplyPen(ForeColor);
    NoBrush();
    Painter().drawPolyline(points.data(), static_cast<int>(points.size()));
  }
  dcPos_ = points.back();
}

void PictureBox::Rectangle(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (image_.isNull() || right - left < 1 || bottom - top < 1) return;
  ApplyPen(ForeColor);
  ApplyBrush();
  Painter().drawRect(left, top, right - left - 1, bottom - top - 1);
}

void PictureBox::Ellipse(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (image_.isNull() || right - left < 1 || bottom - top < 1) return;
  // Inscribed in the pixels left..right-1, top..bottom-1.
  const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  const double rx = (right - 1 - left) / 2.0, ry = (bottom - 1 - top) / 2.0;
  FillCurve(cx, cy, rx, ry, 0, kTwoPi, false);
  ApplyPen(ForeColor);
  StrokeCurve(cx, cy, rx, ry, 0, kTwoPi);
}

// --- Layers -----------------------------------------------------------------

const QImage& PictureBox::Image() const {
  EndPainting();
  return image_;
}

void PictureBox::SetPictureFromImage() {
  EndPainting();
  if (!picture_.isNull() && picture_.size() == image_.size() && picture_.format() == image_.format()) {
    std::memcpy(picture_.bits(), image_.constBits(), static_cast<std::size_t>(image_.sizeInBytes()));
    return;
  }
  picture_ = image_.copy();
}

void PictureBox::SetPicture(const QImage& picture) {
  picture_ = picture.convertToFormat(QImage::Format_RGB32);
}

void PictureBox::ClearPicture() { picture_ = QImage(); }

}  // namespace platform
