/*
 * Renders a widget into an image and paints an image onto a printer page; the two halves share no
 * state, so the caller carries the QImage between them.
 */
#include "graph/printform.h"

#include <QApplication>
#include <QWidget>

QImage BitmapToPicture(const QPixmap& bitmap) { return bitmap.toImage(); }

QImage GrabWindowArea(QWidget& window, bool clientOnly, int left, int top, int width,
                      int height) {
  // grab() takes widget coordinates, so a client-relative origin must be shifted by the contents
  // margins.
  QPoint origin(left, top);
  if (clientOnly) origin += window.contentsRect().topLeft();
  return BitmapToPicture(window.grab(QRect(origin, QSize(width, height))));
}

QImage CaptureForegroundWindow() {
  QWidget* window = QApplication::activeWindow();
  if (!window) return {};
  return GrabWindowArea(*window, false, 0, 0, window->width(), window->height());
}

QRectF PictureScaledToPageRect(QSizeF picture, QSizeF printable) {
  // Guards the divisions below; the empty result makes PrintPictureScaledToPage draw nothing.
  if (picture.isEmpty() || printable.isEmpty()) return {};
  const double r = picture.width() / picture.height();
  const double Wp = 0.8 * printable.width();
  const double Hp = 0.8 * printable.height();
  double w = 0, h = 0;
  // A 400 x 200 picture on 1000 x 1000 has r = 2 against 1, so width limits: 800 x 400 at (80,
  // 40).
  if (r >= Wp / Hp) {
    w = Wp;
    h = Wp / r;
  } else {
    h = Hp;
    w = Hp * r;
  }
  return {0.1 * w, 0.1 * h, w, h};
}

void PrintPictureScaledToPage(QPainter& printer, const QImage& picture) {
  const QPaintDevice* page = printer.device();
  if (picture.isNull() || !page) return;
  const QRectF target = PictureScaledToPageRect(QSizeF(picture.size()),
                                                QSizeF(page->width(), page->height()));
  if (target.isEmpty()) return;
  // Keeps the render hint from outliving this call on the caller's painter.
  printer.save();
  printer.setRenderHint(QPainter::LosslessImageRendering, true);  // no JPEG in a PDF
  printer.drawImage(target, picture);
  printer.restore();
}
