#pragma once
// The graph picture on paper and the user label along its top edge.
//
// PrintGraphPicture converts the picture's persistent image to the sixteen
// standard colours (no dithering; the print colour set lies among them) and
// enlarges it on the page by a whole factor m, the page's printable width
// over the picture's, halves to even (the height's ratio when that is the
// smaller), filling 95 % of it on a portrait page and 92 % otherwise, with its
// top edge h printer pixels down (h: the picture's own height). What is
// printed always lies whole on the printable area: when m is below 2, or the
// rectangle would run off the page, the picture is scaled down, aspect kept,
// to fit; it is never left blank or clipped.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <array>
#include <string>
#include <string_view>

#include "platform/picture.h"
#include "platform/picturebox.h"

// The sixteen standard colours, as RGB (the GIF writer keeps them too).
using platform::kStandardColours;
// An indexed image of the sixteen standard colours, each pixel the nearest.
QImage ToStandardColours(const QImage& image);

struct PrintPlacement {
  int m = 0;          // the whole enlargement factor
  double fill = 0;    // 0.95 portrait, 0.92 otherwise
  QRect target;       // where the picture goes, printer pixels
  bool fitted = false;  // scaled down to lie whole on the page
};
// Where a picture of w x h pixels goes on a printable area of HR x VR.
PrintPlacement PlaceGraphPicture(int w, int h, int HR, int VR);

// Prints PicGraph's persistent image on the page the painter paints (its
// device's size is the printable area).
void PrintGraphPicture(QPainter& printer);

// The k of the label's centre: by "all" layout and markers shown.
double UserLabelFactor(std::string_view displayLayout, bool markersOn);
// x = floor(W * k - TW / 2), y = 0.1 * TH, from the picture's top-left.
QPointF UserLabelPosition(double W, double TW, double TH, double k);
// Writes the label on PicGraph in GraphTextColour, solid pen (both left set),
// in the picture's current font; W is GraphPixelRect's width as the drawing
// left it.
void DrawUserLabel(std::string_view text);
