#pragma once
// The live layer of the graph picture: DrawMarkers draws, over the background
// that Cls returns to, each shown graph's data trace from the pixel cache
// (its points measured under the plan in force), the sweep tick while a
// sweep runs, the marker symbols, the
// active graph's readout column with its "Ref Plane" caption, the marker
// lists and the limit-fail marks. It
// draws only; it never clears or refreshes the picture. RepaintCachedTraces
// is what the full redraw freezes into that background (memory and limit
// traces).
//
// The geometry of each element is a function of its inputs (the point, the
// text metrics, the picture's size), so it can be checked without a picture.
// InstallMarkerDrawing puts the drawing where the graph redraw, the sweep's
// redraw tick and the readouts call it.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <span>

#include <QPoint>
#include <QPointF>
#include <QRect>

#include "platform/picturebox.h"
#include "state/markerstate.h"

namespace markers {

// One marker symbol at the record's pixel (x, y), from text metrics tw, th
// of its label and the graph's top edge. Coordinates are whole pixels but the
// label's corner, which Print places.
struct SymbolShape {
  enum class Extra { None, Rectangle, Triangle, Bars };
  bool Above = true;
  QPoint StickFrom, StickTo;
  Extra Kind = Extra::None;
  // Rectangle: [0] top-left, [1] bottom-right corner. Triangle: the three
  // corners in drawing order and [3] back to the first. Bars: [0]-[1] and
  // [2]-[3].
  std::array<QPoint, 4> Shape{};
  QPointF Label;
  int SymbolY = 0;
};
// None for a state outside 1..4.
std::optional<SymbolShape> MarkerSymbolShape(int state, double x, double y, double graphTop,
                                             double tw, double th);

// The sweep tick of a graph showing `parameter`: the point p it stands at and
// whether it is drawn at all (before the test p < NumPoints).
struct SweepTick {
  int Point = 1;
  bool Drawn = false;
};
SweepTick SweepTickOf(std::string_view parameter, bool calS11, bool calS21, bool calS11S21,
                      bool cal12Term, int sweepPointIndex, int pointsReceived, int sweepDrawPos);

// Where entry n of graph 0..3's marker list goes in a layout, on a picture of
// (left, top, w, h): rw is the reference width, lh the entry's line height.
// None in layout "one".
std::optional<QPointF> MarkerListPosition(std::string_view layout, int graph, bool smithOrPolar,
                                          int n, double left, double top, double w, double h,
                                          double rw, double lh);
// The list font size of a layout: Int(6 x WinScaleY) in "all", else Int(8 x).
double MarkerListFontSize(std::string_view layout, float winScaleY);

// The part of the picture one graph's marker list may take: in its graph's
// column, off every plot (grid or chart), clear of the other graphs' lists,
// the MARKERS box and the graph texts round it.
struct ListRoom {
  double left = 0, top = 0, right = 0, bottom = 0;
};
// Where each entry of one graph's list goes, by list index: the layout's
// place (MarkerListPosition) wherever the list fits its room there, moved
// into the room where that place lies outside it. Entries wider than the
// reference width space a row out to the widest and gap x rw; a row that
// would pass the room's right edge wraps into further rows as even as they
// can be, and rows or a column that would pass the room's foot close up
// (down to one line apart) and then move up; a column that would reach past
// the right edge moves left. widths[n] is entry n's width, 0 where there is
// none.
std::array<QPointF, kMarkerCount> MarkerListPlaces(std::string_view layout, int graph,
                                                   bool smithOrPolar,
                                                   const std::array<double, kMarkerCount>& widths,
                                                   double left, double top, double w, double h,
                                                   double rw, double lh, const ListRoom& room,
                                                   double gap = 0.2);
// The room of graph 0..3's list, from the graphs the last redraw framed.
ListRoom MarkerListRoom(platform::PictureBox& pic, int graph, bool smithOrPolar, double rw);
// The boxes of the list entries the last DrawMarkers printed for graph 0..3.
std::span<const QRect> MarkerListBoxes(int graph);

// The 29 corners of the limit-fail mark at (x0, y0) for sx = 3 x the width
// and sy = the height of "F".
std::array<QPoint, 29> LimitFailMarkPoints(int x0, int y0, double sx, double sy);
// Whether a layout shows graph 0..3 (the fail mark's rule).
bool LayoutShowsGraph(std::string_view layout, int graph);

// The title of the "Ref Plane" caption: "Graph 2 S21".
std::string RefPlaneTitle(int graph, std::string_view parameter);
// RefPlane x 1000 / sqrt(Er) as "###0.00" & " mm".
std::string RefPlaneValueText(double refPlane, float er);

// The reference slot (the last with state 3 or 4) and the active slot (the
// last with state 2, else slot 0) over every shown graph, in drawing order.
struct DeltaPair {
  bool HasReference = false;
  int Reference = 0, Active = 0;
};
DeltaPair DeltaPairOfTable();

// The four passes on the picture.
void DrawMarkers(platform::PictureBox& pic);
// One marker's symbol (graph 0..3, slot 0..7); refreshes the record from the
// caches below state 4 and stores SymbolY. Not drawn when its trace or point
// lies outside the caches.
void DrawMarkerSymbol(platform::PictureBox& pic, int graph, int slot);
// Takes one list entry of a graph for its list; PrintMarkerList places and
// prints the graph's entries together in the list font of the layout.
void PrintMarkerListEntry(platform::PictureBox& pic, int graph, int listIndex,
                          std::string_view entry, std::string_view second,
                          std::string_view units, bool smith, bool polar);
void PrintMarkerList(platform::PictureBox& pic, int graph);
void DrawLimitFailMark(platform::PictureBox& pic, int graph, int point);
// Traces 1..3 marked drawn on every shown graph, then graph 1's data pen.
void RepaintCachedTraces(platform::PictureBox& pic);

// GraphHooks().DrawMarkers / RepaintCachedTraces and the list placement.
void InstallMarkerDrawing();
void RemoveMarkerDrawing();

}  // namespace markers
