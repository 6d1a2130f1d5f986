#pragma once
// Windows on paper: a window's own picture (what the desktop draws round it,
// title bar and frame, is not the program's to capture) printed at 80 % of
// the printable area, aspect kept, offset by a tenth of its printed size.
// The utility windows' "Print" buttons use it; TavrinLink builds it too.
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>

class QWidget;

// The picture object made from a grabbed bitmap.
QImage BitmapToPicture(const QPixmap& bitmap);
// width x height pixels from (left, top) of the window: of its client area
// (inside its contents margins) when clientOnly, else of the whole widget.
QImage GrabWindowArea(QWidget& window, bool clientOnly, int left, int top, int width,
                      int height);
// The program's active window, whole; a null picture when none is active.
QImage CaptureForegroundWindow();
// Where PrintPictureScaledToPage puts a picture of this size on a printable
// area of that size (both in one unit).
QRectF PictureScaledToPageRect(QSizeF picture, QSizeF printable);
// Paints the picture on the painter's page (device pixels).
void PrintPictureScaledToPage(QPainter& printer, const QImage& picture);
