#pragma once
// Layout of the graphs on the graph picture, the MARKERS readout box, and each
// graph's frame: the rectangular frame and grid, the Smith chart or the polar
// chart.
//
// Position codes: 0 the whole plotting area, 1 top-left, 3 top-right,
// 4 bottom-left, 6 bottom-right quarter, 2 upper and 5 lower half.
#include "graph/plotting.h"
#include "platform/picturebox.h"

// Draws the marker box (when markerBox), lays out the graph's rectangle and
// font, stores the rectangle and position in the graph's PlotContext and
// draws its frame by the context's IsSmith/IsPolar. graph is 0..3. On return
// GraphPixelRect holds the plot rectangle. Pens come from GridLineStyle and
// OutlineLineStyle (ResetTraceStyles).
void DrawGraphFrame(platform::PictureBox& d, int graph, int position, bool markerBox);

// The plot rectangle of a position code on the picture, with or without the
// marker box, and the graph font size that goes with it (set on pic). An
// unknown code leaves the whole picture.
void SetGraphLayout(platform::PictureBox& pic, PixelRect& rect, int position, bool markerBox);

// The MARKERS box on the picture rectangle: the corners of its outline as a
// device-context rectangle (right and bottom edges not drawn).
PixelRect MarkerBoxRect(const PixelRect& picture);
// The graph font size of a position code at the screen's WinScaleY: what
// SetGraphLayout leaves set for the graph's texts.
double GraphFontSize(int position);
