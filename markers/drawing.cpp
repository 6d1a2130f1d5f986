#include "markers/drawing.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>
#include <utility>

#include "graph/graphframe.h"
#include "graph/graphhooks.h"
#include "graph/graphpanel.h"
#include "graph/graphtext.h"
#include "graph/plotting.h"
#include "markers/readout.h"
#include "platform/runtime.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/markerstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace markers {

namespace {

using platform::PictureBox;
using Extra = SymbolShape::Extra;

QPoint Px(double x, double y) { return {rt::CLng(x), rt::CLng(y)}; }

void SelectPen(PictureBox& pic, const TraceStyle& style, int width) {
  pic.ForeColor = style.Colour;
  pic.DrawStyle = style.DrawStyle;
  pic.DrawWidth = width;
}
void SelectDataPen(PictureBox& pic) {
  const TraceStyle& s = TraceStyleOf(0, 0);
  SelectPen(pic, s, s.DrawWidth);
}

// Points 1..n of a cached trace as one polyline; the scratch buffer is the
// graph engine's, so nothing is allocated per point.
void CachedPolyline(PictureBox& pic, int graph, int trace, int n) {
  if (n > kCachePoints - 1) n = kCachePoints - 1;
  if (n < 1) return;
  GraphPlotState& s = GraphPlot();
  const int32_t* x = s.TracePixels.Trace(1, graph, trace);
  const int32_t* y = s.TracePixels.Trace(2, graph, trace);
  QPoint* points = s.PolylineScratch.data();
  for (int p = 1; p <= n; ++p) points[p - 1] = QPoint(x[p], y[p]);
  pic.Polyline({points, static_cast<std::size_t>(n)});
}

// The entries of each graph's list between ShowMarkerListEntry and its
// printing, and the boxes they were printed in; the texts keep their
// buffers from one pass to the next.
struct MarkerListDrawing {
  std::array<std::array<std::string, kMarkerCount>, kGraphs> text;
  std::array<bool, kGraphs> chart{};
  std::array<std::array<QRect, kMarkerCount>, kGraphs> boxes{};
  std::array<int, kGraphs> printed{};
};
MarkerListDrawing& ListDrawing() { return platform::ModuleState<MarkerListDrawing>(); }

bool InCaches(int trace, int point) {
  return trace >= 0 && trace < kTracesPerGraph && point >= 1 && point < kCachePoints;
}

// Each shown graph's data trace through its points measured under the plan
// in force, and the sweep tick where the running sweep has reached. The
// tick only while a sweep runs and only on a point the trace shows: the
// counters keep the last sweep's position, which after a new plan would put
// a mark on an empty graph.
void DrawDataTraces(PictureBox& pic) {
  const CalibrationState& cal = Cal();
  const SweepState& sweep = Sweep();
  const int numPoints = Plan().NumPoints;
  const bool sweeping = !sweep.SweepIdle || sweep.SweepRunning;
  for (int g = 0; g < kGraphs; ++g) {
    const TraceStyle& style = TraceStyleOf(g, 0);
    if (!PlotContextOf(g).Shown || !style.Drawn) continue;
    SelectPen(pic, style, style.DrawWidth);
    const int shown = DataPointsShown(g, style.PointCount);
    CachedPolyline(pic, g, 0, shown);
    if (!sweeping) continue;
    const SweepTick tick = SweepTickOf(Graphs().GraphSetup(g + 1).Parameter, cal.CalS11,
                                       cal.CalS21, cal.CalS11S21, cal.Cal12Term,
                                       sweep.SweepPointIndex, sweep.PointsReceived,
                                       sweep.SweepDrawPos);
    if (!tick.Drawn || tick.Point >= numPoints || tick.Point > shown || !InCaches(0, tick.Point))
      continue;
    const GraphPlotState& s = GraphPlot();
    const int x = s.TracePixels(1, g, 0, tick.Point), y = s.TracePixels(2, g, 0, tick.Point);
    pic.MoveToEx(x, y);
    pic.LineTo(x, rt::CLng(y - pic.TextHeight("I") / 2));
  }
}

// A marker reads its trace only where the trace holds what is drawn: the
// data trace up to the points of the plan in force measured so far, the
// memory trace while a memory is stored. Elsewhere its values would be of a
// plan before, at other frequencies.
bool MarkerOnShownPoint(int graph, const GraphMarker& r) {
  if (!InCaches(r.Trace, r.Point)) return false;
  if (r.Trace == 0) return r.Point <= DataPointsShown(graph, Plan().NumPoints);
  if (r.Trace == 1) return Graphs().GraphSetup(graph + 1).MemoryValid;
  return true;
}

}  // namespace

std::optional<SymbolShape> MarkerSymbolShape(int state, double x, double y, double top,
                                             double tw, double th) {
  if (state < 1 || state > 4) return std::nullopt;
  SymbolShape s;
  s.Above = y - (state <= 2 ? 2 : 2.5) * th > top;
  const double v = s.Above ? -1 : 1;  // up or down from the trace point
  s.StickFrom = Px(x, y);
  auto label = [&](double dx, double dy) { s.Label = QPointF(x + dx * tw, y + dy * th); };
  auto symbolY = [&](double dy) { s.SymbolY = rt::CLng(y + dy * th); };
  if (state == 1) {
    s.StickTo = Px(x, y + v * th);
    if (s.Above) label(-0.6, -1.9), symbolY(-1.4);
    else label(-0.6, 1), symbolY(1.5);
    return s;
  }
  s.StickTo = Px(x, y + v * 0.8 * th);
  if (state == 2) {
    s.Kind = Extra::Rectangle;
    if (s.Above) {
      s.Shape[0] = Px(x - 0.5 * tw, y - 1.9 * th);
      s.Shape[1] = Px(x + 0.8 * tw, y - 0.75 * th);
      label(-0.6, -1.8), symbolY(-1.3);
    } else {
      s.Shape[0] = Px(x - 0.6 * tw, y + 0.9 * th);
      s.Shape[1] = Px(x + 0.7 * tw, y + 1.8 * th);
      label(-0.6, 0.8), symbolY(1.3);
    }
    return s;
  }
  if (s.Above) label(-0.6, -1.8), symbolY(-1.3);
  else label(-0.7, 0.9), symbolY(1.4);
  if (state == 3) {
    // The apex points up in both placements.
    s.Kind = Extra::Triangle;
    const double base = s.Above ? -1.9 : 2.5, apex = s.Above ? -2.5 : 1.9;
    s.Shape = {Px(x + 0.5 * tw, y + base * th), Px(x - 0.5 * tw, y + base * th),
               Px(x, y + apex * th), Px(x + 0.5 * tw, y + base * th)};
    return s;
  }
  s.Kind = Extra::Bars;
  const double b1 = s.Above ? -1.9 : 2.2, b2 = s.Above ? -2.1 : 2;
  s.Shape = {Px(x + 0.5 * tw, y + b1 * th), Px(x - 0.5 * tw, y + b1 * th),
             Px(x + 0.5 * tw, y + b2 * th), Px(x - 0.5 * tw, y + b2 * th)};
  return s;
}

SweepTick SweepTickOf(std::string_view parameter, bool calS11, bool calS21, bool calS11S21,
                      bool cal12Term, int sweepPointIndex, int pointsReceived, int sweepDrawPos) {
  SweepTick t;
  if (calS21) {
    t.Point = sweepPointIndex;
    if (parameter == "S21") t.Drawn = true;
  }
  if (calS11) {
    t.Point = pointsReceived;
    if (parameter == "S11") t.Drawn = true;
  }
  if (calS11S21) {
    t.Point = sweepDrawPos;
    if (parameter == "S11" || parameter == "S21") t.Drawn = true;
  }
  if (cal12Term) {
    t.Point = sweepDrawPos;
    t.Drawn = true;
  }
  return t;
}

double MarkerListFontSize(std::string_view layout, float winScaleY) {
  return rt::Int((layout == "all" ? 6.0 : 8.0) * winScaleY);
}

std::optional<QPointF> MarkerListPosition(std::string_view layout, int graph, bool smithOrPolar,
                                          int n, double left, double top, double w, double h,
                                          double rw, double lh) {
  if (layout == "one") return std::nullopt;
  if (layout == "all") {
    const double x = (graph % 2 == 0 ? 0.025 : 0.44) * w + 1.2 * n * rw;
    const double y = (graph < 2 ? 0.485 : 0.96) * h;
    return QPointF(left + x, top + y);
  }
  // "one-two" and "three-four": the upper graph is 1 or 3, the lower 2 or 4.
  const bool upper = graph % 2 == 0;
  if (smithOrPolar)
    return upper ? QPointF(left + 0.05 * w, top + 0.05 * h + 1.2 * n * lh)
                 : QPointF(left + 0.23 * w, top + 0.6 * h + 1.2 * n * lh);
  return QPointF(left + 0.05 * w + 1.2 * n * rw, top + (upper ? 0.42 : 0.92) * h);
}

std::array<QPoint, 29> LimitFailMarkPoints(int x0, int y0, double sx, double sy) {
  static constexpr float kMark[29][2] = {
      {-3.5f, 7.5f}, {-2, 6.7f},     {-0.8f, 5.6f},  {0, 4.3f},      {0.7f, 3.3f},  {1, 2.3f},
      {1.3f, 1},     {1.5f, 0},      {1.4f, -1},     {1.3f, -2},     {1, -2.9f},    {0.5f, -3.7f},
      {0, -4},       {-1, -4.5f},    {-1.5f, -4.6f}, {-2, -4.5f},    {-2.5f, -4.2f}, {-3, -3.3f},
      {-3.1f, -2.8f}, {-3.05f, -1.8f}, {-3, -1},     {-2.6f, 0},     {-2.3f, 1},    {-1.9f, 2},
      {-1.4f, 3},    {-0.9f, 4},     {0, 5.3f},      {1, 6.9f},      {1.9f, 8}};
  std::array<QPoint, 29> out;
  for (int i = 0; i < 29; ++i)
    out[static_cast<std::size_t>(i)] =
        QPoint(x0 + static_cast<int>(rt::Int(0.25 * sx * kMark[i][0])),
               y0 + static_cast<int>(rt::Int(-0.25 * sy * kMark[i][1])));
  return out;
}

bool LayoutShowsGraph(std::string_view layout, int graph) {
  if (layout == "one") return graph == 0;
  if (layout == "one-two") return graph == 0 || graph == 1;
  if (layout == "three-four") return graph == 2 || graph == 3;
  return true;
}

std::string RefPlaneTitle(int graph, std::string_view parameter) {
  std::string t = "Graph ";
  t += static_cast<char>('0' + graph);
  t += ' ';
  t += parameter;
  return t;
}

std::string RefPlaneValueText(double refPlane, float er) {
  // A dielectric constant of 0 or below has no meaning; it reads as air.
  const double root = er > 0 ? std::sqrt(static_cast<double>(er)) : 1.0;
  return rt::Format(refPlane * 1000 / root, "###0.00") + " mm";
}

void DrawMarkerSymbol(PictureBox& pic, int graph, int slot) {
  GraphMarker& r = Markers().MarkerTable(graph, slot);
  if (!InCaches(r.Trace, r.Point)) return;
  const GraphPlotState& s = GraphPlot();
  if (r.State < 4) {
    r.PixelX = s.TracePixels(1, graph, r.Trace, r.Point);
    r.PixelY = s.TracePixels(2, graph, r.Trace, r.Point);
    r.Value1 = s.TraceValues(1, graph, r.Trace, r.Point);
    r.Value2 = s.TraceValues(2, graph, r.Trace, r.Point);
  }
  SelectPen(pic, TraceStyleOf(graph, r.Trace), 1);
  char label[8];
  const int len = std::snprintf(label, sizeof label, " %d", r.Number);
  const std::string_view text(label, static_cast<std::size_t>(len));
  const double tw = pic.TextWidth(text), th = pic.TextHeight(text);
  const std::optional<SymbolShape> shape =
      MarkerSymbolShape(r.State, r.PixelX, r.PixelY, PlotContextOf(graph).Top, tw, th);
  if (shape) {
    pic.MoveToEx(shape->StickFrom.x(), shape->StickFrom.y());
    pic.LineTo(shape->StickTo.x(), shape->StickTo.y());
    const auto& p = shape->Shape;
    switch (shape->Kind) {
      case Extra::Rectangle:
        pic.Rectangle(p[0].x(), p[0].y(), p[1].x(), p[1].y());
        break;
      case Extra::Triangle:
        pic.MoveToEx(p[0].x(), p[0].y());
        for (int k = 1; k < 4; ++k) pic.LineTo(p[k].x(), p[k].y());
        break;
      case Extra::Bars:
        pic.MoveToEx(p[0].x(), p[0].y());
        pic.LineTo(p[1].x(), p[1].y());
        pic.MoveToEx(p[2].x(), p[2].y());
        pic.LineTo(p[3].x(), p[3].y());
        break;
      case Extra::None:
        break;
    }
    pic.CurrentX = shape->Label.x();
    pic.CurrentY = shape->Label.y();
    pic.Print(text);
    r.SymbolY = shape->SymbolY;
  }
  SelectDataPen(pic);
}

std::array<QPointF, kMarkerCount> MarkerListPlaces(std::string_view layout, int graph, bool chart,
                                                   const std::array<double, kMarkerCount>& widths,
                                                   double left, double top, double w, double h,
                                                   double rw, double lh, const ListRoom& room,
                                                   double gap) {
  std::array<QPointF, kMarkerCount> at{};
  const std::optional<QPointF> first =
      MarkerListPosition(layout, graph, chart, 0, left, top, w, h, rw, lh);
  if (!first) return at;
  int last = -1;
  double widest = 0;
  for (int n = 0; n < kMarkerCount; ++n)
    if (widths[static_cast<std::size_t>(n)] > 0) {
      last = n;
      widest = std::max(widest, widths[static_cast<std::size_t>(n)]);
    }
  if (last < 0) return at;
  // The layout's place, moved into the room where it lies outside it (a
  // rectangular graph's place in the two-graph layouts is on its grid).
  double x0 = std::max(first->x(), room.left), y0 = std::max(first->y(), room.top);
  const bool column = chart && layout != "all";
  // Rows (or the column's entries) one below the other, 1.2 lines apart as
  // placed, closer where that passes the room's foot, and moved up where
  // even one line apart passes it.
  auto fitDown = [&](int rows, double pitch) {
    double height = (rows - 1) * pitch + lh;
    if (rows > 1 && y0 + height > room.bottom) {
      pitch = std::max(lh, (room.bottom - y0 - lh) / (rows - 1));
      height = (rows - 1) * pitch + lh;
    }
    if (y0 + height > room.bottom) y0 = std::max(room.top, room.bottom - height);
    return pitch;
  };
  if (column) {
    if (x0 + widest > room.right) x0 = std::max(room.left, room.right - widest);
    const double pitch = fitDown(last + 1, 1.2 * lh);
    for (int n = 0; n <= last; ++n) at[static_cast<std::size_t>(n)] = QPointF(x0, y0 + n * pitch);
    return at;
  }
  // A row 1.2 reference widths a place, or the widest entry and the gap
  // where entries are wider.
  const double pitch = std::max(1.2 * rw, widest + gap * rw);
  bool fits = true;
  for (int n = 0; n <= last; ++n)
    fits = fits && x0 + n * pitch + widths[static_cast<std::size_t>(n)] <= room.right;
  int perRow = last + 1;
  if (!fits) {
    if (x0 + widest > room.right) x0 = std::max(room.left, room.right - widest);
    perRow = std::max(1, static_cast<int>(std::floor((room.right - x0 - widest) / pitch)) + 1);
    perRow = std::min(perRow, last + 1);
    // As many on each row as the rows need, not a short last row.
    const int rows = (last + perRow) / perRow;
    perRow = (last + rows) / rows;
  }
  const double rowPitch = fitDown(last / perRow + 1, 1.2 * lh);
  for (int n = 0; n <= last; ++n)
    at[static_cast<std::size_t>(n)] = QPointF(x0 + (n % perRow) * pitch, y0 + (n / perRow) * rowPitch);
  return at;
}

ListRoom MarkerListRoom(PictureBox& pic, int graph, bool chart, double rw) {
  const std::string& layout = Graphs().DisplayLayout;
  const PlotContext& c = PlotContextOf(graph);
  const double L = pic.ScaleLeft(), T = pic.ScaleTop(), W = pic.ScaleWidth(), H = pic.ScaleHeight();
  const double gap = 0.2 * rw;
  // The graph's own texts: the title 2.1 lines above it, the start and stop
  // captions (and a polar chart's "-90") on the line below it, a chart's
  // angle labels up to 3.5 widths of "0" left of its circle.
  const double kept = pic.FontSize;
  pic.FontSize = GraphFontSize(c.Position);
  const double th = pic.TextHeight("0"), tw0 = pic.TextWidth("0");
  pic.FontSize = kept;
  const PixelRect picture{rt::CLng(L), rt::CLng(T), rt::CLng(L + W), rt::CLng(T + H)};
  const double besideBox = (GraphPlot().MarkerBoxShown ? MarkerBoxRect(picture).Left : L + W) - gap;
  // A list stays in its graph's column: left of the graph's right edge, and
  // in "all" right of the left neighbour's.
  const double right = std::min<double>(c.Right, besideBox);
  ListRoom room{L, T, right, T + H};
  if (layout == "all") {
    if (graph % 2 == 1) room.left = PlotContextOf(graph - 1).Right + gap;
    room.top = c.Bottom + 1.1 * th;
    if (graph < 2 && PlotContextOf(graph + 2).Shown) room.bottom = PlotContextOf(graph + 2).Top - 2.1 * th;
    return room;
  }
  const bool upper = graph % 2 == 0;
  if (!chart) {
    // Off the grid: on the caption line between the start and stop
    // captions, rows below it down to the lower graph's title.
    const double start = c.StartCaptionRight > c.Left ? c.StartCaptionRight : c.Left;
    const double stop = c.StopCaptionLeft > start ? c.StopCaptionLeft : c.Right;
    room.left = start + gap;
    room.right = std::min(right, stop - gap);
    room.top = c.Bottom + 1.0;
    if (upper && PlotContextOf(graph + 1).Shown) room.bottom = PlotContextOf(graph + 1).Top - 2.1 * th;
    return room;
  }
  const double w = c.Right - c.Left, h = c.Bottom - c.Top;
  room.left = L + gap;
  room.right = c.Left + w / 2 - h / 2 - 3.5 * tw0 - gap;
  room.top = upper ? T : c.Top;
  room.bottom = c.Bottom;
  return room;
}

std::span<const QRect> MarkerListBoxes(int graph) {
  const MarkerListDrawing& d = ListDrawing();
  const std::size_t g = static_cast<std::size_t>(graph);
  return {d.boxes[g].data(), static_cast<std::size_t>(d.printed[g])};
}

void PrintMarkerListEntry(PictureBox&, int graph, int listIndex, std::string_view entry,
                          std::string_view second, std::string_view units, bool smith,
                          bool polar) {
  if (graph < 0 || graph >= kGraphs || listIndex < 0 || listIndex >= kMarkerCount) return;
  MarkerListDrawing& d = ListDrawing();
  d.text[static_cast<std::size_t>(graph)][static_cast<std::size_t>(listIndex)] =
      JoinMarkerListEntry({std::string(entry), std::string(second)}, units, smith, polar);
  d.chart[static_cast<std::size_t>(graph)] = smith || polar;
}

void PrintMarkerList(PictureBox& pic, int graph) {
  MarkerListDrawing& d = ListDrawing();
  const std::size_t g = static_cast<std::size_t>(graph);
  std::array<std::string, kMarkerCount>& texts = d.text[g];
  d.printed[g] = 0;
  const std::string& layout = Graphs().DisplayLayout;
  bool any = false;
  for (const std::string& t : texts) any = any || !t.empty();
  if (!any || layout == "one") {
    for (std::string& t : texts) t.clear();
    return;
  }
  const double keptSize = pic.FontSize;
  const bool chart = d.chart[g];
  // The layout's font where the list fits its room, its entries a fifth of
  // the reference width apart, else a tenth apart, else a point smaller at a
  // time (down to 6, or 5 where the layout's is 6), so that every entry
  // stays whole and apart.
  const double design = MarkerListFontSize(layout, HostWinScaleY());
  const double smallest = std::min(design, design > 6 ? 6.0 : 5.0);
  std::array<double, kMarkerCount> widths{};
  std::array<QPointF, kMarkerCount> at{};
  double lh = 0;
  for (double size = design;; --size) {
    pic.FontSize = size;
    const double rw = pic.TextWidth(chart ? "2:-100.00,-10.00j" : "2:-120.00");
    lh = pic.TextHeight("2:-120.00");
    for (std::size_t n = 0; n < texts.size(); ++n)
      widths[n] = texts[n].empty() ? 0 : pic.TextWidth(texts[n]);
    const ListRoom room = MarkerListRoom(pic, graph, chart, rw);
    bool fits = false;
    for (const double gap : {0.2, 0.1}) {
      at = MarkerListPlaces(layout, graph, chart, widths, pic.ScaleLeft(), pic.ScaleTop(), pic.ScaleWidth(),
                            pic.ScaleHeight(), rw, lh, room, gap);
      fits = true;
      for (std::size_t n = 0; n < texts.size(); ++n)
        fits = fits && (widths[n] == 0 ||
                        (at[n].x() >= room.left - 0.5 && at[n].x() + widths[n] <= room.right + 0.5 &&
                         at[n].y() >= room.top - 0.5 && at[n].y() + lh <= room.bottom + 0.5));
      if (fits) break;
    }
    if (fits || size - 1 < smallest) break;
  }
  for (std::size_t n = 0; n < texts.size(); ++n) {
    if (texts[n].empty()) continue;
    pic.CurrentX = at[n].x();
    pic.CurrentY = at[n].y();
    pic.Print(texts[n]);
    d.boxes[g][static_cast<std::size_t>(d.printed[g]++)] =
        QRect(rt::CLng(at[n].x()), rt::CLng(at[n].y()), static_cast<int>(std::ceil(widths[n])),
              static_cast<int>(std::ceil(lh)));
    texts[n].clear();
  }
  pic.FontSize = keptSize;
}

void DrawLimitFailMark(PictureBox& pic, int graph, int point) {
  // The mark stands on a point of the data trace: one the trace shows.
  if (!LayoutShowsGraph(Graphs().DisplayLayout, graph) || !InCaches(0, point) ||
      point > DataPointsShown(graph, Plan().NumPoints))
    return;
  const GraphPlotState& s = GraphPlot();
  const int x0 = s.TracePixels(1, graph, 0, point), y0 = s.TracePixels(2, graph, 0, point);
  pic.ForeColor = platform::OleRgb(255, 0, 0);
  pic.DrawStyle = TraceStyleOf(graph, 0).DrawStyle;
  pic.DrawWidth = 1;
  const std::array<QPoint, 29> p =
      LimitFailMarkPoints(x0, y0, 3 * pic.TextWidth("F"), pic.TextHeight("F"));
  pic.MoveToEx(p[0].x(), p[0].y());
  for (std::size_t k = 1; k < p.size(); ++k) pic.LineTo(p[k].x(), p[k].y());
  SelectDataPen(pic);
}

void RepaintCachedTraces(PictureBox& pic) {
  for (int g = 0; g < kGraphs; ++g) {
    if (!PlotContextOf(g).Shown) continue;
    for (int t = 1; t <= 3; ++t) {
      const TraceStyle& style = TraceStyleOf(g, t);
      if (!style.Drawn) continue;
      SelectPen(pic, style, style.DrawWidth);
      if (t >= 2)
        LimitPolylines(pic, g, t, style.PointCount);
      else
        CachedPolyline(pic, g, t, style.PointCount);
    }
  }
  SelectDataPen(pic);
}

DeltaPair DeltaPairOfTable() {
  DeltaPair pair;
  for (int g = 0; g < kGraphs; ++g) {
    if (!PlotContextOf(g).Shown) continue;
    for (int m = 0; m < kMarkerCount; ++m) {
      const int state = Markers().MarkerTable(g, m).State;
      if (state == 3 || state == 4) pair.Reference = m, pair.HasReference = true;
      if (state == 2) pair.Active = m;
    }
  }
  return pair;
}

void DrawMarkers(PictureBox& pic) {
  DrawDataTraces(pic);

  MarkerState& markers = Markers();
  // Markers with nothing of the plan in force to read are left out, until a
  // sweep reaches their points.
  const auto shown = [&](int g, int m) {
    const GraphMarker& r = markers.MarkerTable(g, m);
    return r.State > 0 && MarkerOnShownPoint(g, r);
  };
  for (int g = 0; g < kGraphs; ++g) {
    if (!PlotContextOf(g).Shown) continue;
    for (int m = 0; m < kMarkerCount; ++m)
      if (shown(g, m)) DrawMarkerSymbol(pic, g, m);
  }
  const DeltaPair pair = DeltaPairOfTable();

  ListDrawing().printed = {};
  for (int g = 0; g < kGraphs; ++g) {
    const PlotContext& c = PlotContextOf(g);
    if (!c.Shown) continue;
    if (!c.Active) {
      for (int m = 0; m < kMarkerCount; ++m)
        if (shown(g, m)) ShowMarkerListEntry(pic, g, m, m);
      PrintMarkerList(pic, g);
      continue;
    }
    // The blocks as the legend heads them: with a reference displayed the
    // delta has block 0 whether or not its two markers are swept yet, and a
    // marker's readout stands under its own heading. The column's readout
    // lines all in one font, the size the widest needs: a line stepped down
    // alone reads as of another kind.
    const int d = LegendHasDeltaBlock() ? 1 : 0;
    std::array<std::pair<int, ReadoutLines>, kMarkerCount + 1> blocks;
    std::array<std::string_view, 2 * (kMarkerCount + 1)> lines;
    std::size_t count = 0;
    auto add = [&](int block, ReadoutLines l) {
      blocks[count] = {block, std::move(l)};
      lines[2 * count] = blocks[count].second.Stimulus;
      lines[2 * count + 1] = blocks[count].second.Value;
      ++count;
    };
    if (pair.HasReference && shown(g, pair.Reference) && shown(g, pair.Active))
      add(0, DeltaReadoutOf(g, pair.Reference, pair.Active));
    for (int m = 0; m < kMarkerCount; ++m) {
      if (!shown(g, m)) continue;
      add(m + d, MarkerReadoutOf(g, m));
      ShowMarkerListEntry(pic, g, m, m);
    }
    const bool anyOn = count > 0;  // the delta needs two markers shown
    ReadoutColumn column = ReadoutColumnInUse(pic);
    column.fontSize = ReadoutLinesFontSize(pic, column, std::span(lines.data(), 2 * count));
    for (std::size_t k = 0; k < count; ++k)
      PrintReadoutLines(pic, column, blocks[k].first, blocks[k].second);
    PrintMarkerList(pic, g);
    if (anyOn) {
      const EnhancementSettings& e = Enhancement();
      PrintColouredText(RefPlaneTitle(g + 1, Graphs().GraphSetup(g + 1).Parameter), "Ref Plane",
                        RefPlaneValueText(e.RefPlane, e.RefPlaneEr));
    }
  }

  const LimitState& limits = Limits();
  if (limits.LimitsActive && limits.LimitAlarm && limits.LimitFail)
    for (int n = 1; n <= kGraphs; ++n)
      if (limits.ChannelLimitFail(n)) DrawLimitFailMark(pic, n - 1, limits.LimitFailPoint(n));
}

void InstallMarkerDrawing() {
  GraphEngineHooks& hooks = GraphHooks();
  hooks.DrawMarkers = [](PictureBox& pic) { DrawMarkers(pic); };
  hooks.RepaintCachedTraces = [](PictureBox& pic) { RepaintCachedTraces(pic); };
  MarkerListPlacement().PrintMarkerListEntry = [](PictureBox& pic, int graph, int listIndex,
                                                  const ListEntry& e, const std::string& units,
                                                  bool smith, bool polar) {
    PrintMarkerListEntry(pic, graph, listIndex, e.Entry, e.Second, units, smith, polar);
  };
}

void RemoveMarkerDrawing() {
  GraphEngineHooks& hooks = GraphHooks();
  hooks.DrawMarkers = nullptr;
  hooks.RepaintCachedTraces = nullptr;
  MarkerListPlacement().PrintMarkerListEntry = nullptr;
}

}  // namespace markers
