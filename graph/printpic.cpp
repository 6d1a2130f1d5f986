#include "graph/printpic.h"

#include <algorithm>
#include <cmath>

#include "graph/displaycolours.h"
#include "graph/plotting.h"
#include "state/graphsettings.h"
#include "state/markerstate.h"

QImage ToStandardColours(const QImage& image) {
  const QList<QRgb> table(kStandardColours.begin(), kStandardColours.end());
  // Threshold: each pixel takes its nearest colour, no dither pattern.
  return image.convertToFormat(QImage::Format_Indexed8, table,
                               Qt::ThresholdDither | Qt::ColorOnly);
}

PrintPlacement PlaceGraphPicture(int w, int h, int HR, int VR) {
  PrintPlacement p;
  if (w <= 0 || h <= 0 || HR <= 0 || VR <= 0) return p;
  p.fill = HR < VR ? 0.95 : 0.92;
  const double across = static_cast<double>(HR) / w;
  const double down = static_cast<double>(VR) / h;
  // Halves to even, as the original's rounding does (1.5 and 2.5 both give 2).
  p.m = static_cast<int>(std::nearbyint(across));
  if (down < p.m) p.m = static_cast<int>(std::nearbyint(down));
  const QRect normal(0, h, static_cast<int>(std::nearbyint(p.fill * p.m * w)),
                     static_cast<int>(std::nearbyint(p.fill * p.m * h)));
  if (p.m >= 2 && normal.right() < HR && normal.bottom() < VR) {
    p.target = normal;
    return p;
  }
  // Scaled down to the fill of the limiting side; the top stays h down when
  // there is room, else moves up just enough.
  p.fitted = true;
  const double k = p.fill * std::min(across, down);
  const int tw = std::max(1, static_cast<int>(std::floor(k * w)));
  const int th = std::max(1, static_cast<int>(std::floor(k * h)));
  p.target = QRect(0, std::max(0, std::min(h, VR - th)), tw, th);
  return p;
}

void PrintGraphPicture(QPainter& printer) {
  const QImage& image = PicGraph().Image();
  const QPaintDevice* page = printer.device();
  if (image.isNull() || !page) return;
  const PrintPlacement p = PlaceGraphPicture(image.width(), image.height(), page->width(),
                                             page->height());
  if (p.target.isEmpty()) return;
  printer.save();
  printer.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // A PDF would otherwise get a JPEG, whose colours are not the sixteen.
  printer.setRenderHint(QPainter::LosslessImageRendering, true);
  printer.drawImage(p.target, ToStandardColours(image));
  printer.restore();
}

double UserLabelFactor(std::string_view displayLayout, bool markersOn) {
  if (displayLayout == "all") return markersOn ? 0.204 : 0.55;
  return markersOn ? 0.415 : 0.44;
}

QPointF UserLabelPosition(double W, double TW, double TH, double k) {
  return {std::floor(W * k - TW / 2), 0.1 * TH};
}

void DrawUserLabel(std::string_view text) {
  platform::PictureBox& d = PicGraph();
  const PixelRect& r = GraphPlot().GraphPixelRect;
  const double W = r.Right - r.Left;
  const double TW = d.TextWidth(text);
  const double TH = d.TextHeight(text);
  d.ForeColor = DisplayColours().GraphTextColour;
  d.DrawStyle = platform::vbSolid;
  const QPointF at = UserLabelPosition(
      W, TW, TH, UserLabelFactor(Graphs().DisplayLayout, Markers().MarkersOn));
  d.CurrentX = at.x();
  d.CurrentY = at.y();
  d.Print(text);
}
