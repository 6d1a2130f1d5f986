#pragma once
// Where each of the four graphs lies on the graph picture and how its values
// map to pixels (PlotContext), how each of its four traces is drawn
// (TraceStyle), and the caches of every plotted point's value and pixel.
// On these: the rectangular, Smith and polar mappings, StorePlotPoint (one
// formatted point into the caches), PlotTrace (one trace as a polyline), and
// the start of a redraw (ClearGraphPicture, ResetTraceStyles, DrawZoCaption).
//
// Graphs are 0..3 here (GraphSetup(n) is graph n - 1); traces 0..3 are data,
// memory, upper and lower limit line. Points are 1..10001 (0 exists, unused).
// Pixels are rounded to the nearest integer, ties to even.
#include <QPoint>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "graph/displaycolours.h"
#include "platform/picturebox.h"
#include "platform/rterror.h"
#include "platform/state.h"
#include "trace/trace.h"

inline constexpr int kGraphs = 4;
inline constexpr int kTracesPerGraph = 4;
inline constexpr int kTraceSlots = kGraphs * kTracesPerGraph;  // element g + 4*t
inline constexpr int kCachePoints = 10002;                     // points 0..10001

struct PixelRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

struct PlotContext {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // plot rectangle, pixels
  int16_t Position = 0;       // layout position code
  bool Active = false;        // the graph is the active channel
  bool Shown = false;         // drawn in the current layout
  bool IsSmith = false;       // format "Smith"
  bool IsPolar = false;       // format "Polar linear"
  bool IsTimeAxis = false;    // format "TD": the axis is the Single pair below
  float ScalePerDiv = 0;      // value per division
  double RefValue = 0;
  int16_t RefPosition = 0;    // divisions below the top edge
  double AxisStart = 0;       // Hz, point 1 on a frequency axis
  double AxisStep = 0;        // Hz per point
  float AxisStartTD = 0;      // ns, point 1 on a time axis
  float AxisStepTD = 0;       // ns per point
  int32_t PointCount = 0;     // points across the horizontal axis
  std::string Units;
  // Where the start caption below the graph ends and the stop caption
  // begins, pixels, as the last frame printed them.
  int32_t StartCaptionRight = 0, StopCaptionLeft = 0;
};

struct TraceStyle {
  int32_t PointCount = 0;  // points PlotTrace drew last
  int16_t DrawWidth = 0;
  int16_t DrawStyle = 0;   // 0 solid, 2 dotted
  OleColor Colour = 0;
  bool Drawn = false;      // repainted from the pixel cache while set
};

struct LineStyle {
  OleColor Colour = 0;
  int32_t DrawStyle = 0;
  int32_t DrawWidth = 0;
};

// Two blocks per (graph, trace, point). Each trace's points lie side by side
// so that a trace is one contiguous run for the per-point loops.
template <class T>
struct TraceCache {
  std::array<T, 2 * kTraceSlots * kCachePoints> Cells{};

  // block 1 or 2; raises error 9 (subscript) outside the bounds.
  T& operator()(int block, int graph, int trace, int point) {
    if (point < 0 || point >= kCachePoints) [[unlikely]]
      rt::Raise(rt::ErrSubscript);
    return Trace(block, graph, trace)[point];
  }
  const T& operator()(int block, int graph, int trace, int point) const {
    return const_cast<TraceCache&>(*this)(block, graph, trace, point);
  }
  // Points 0..10001 of one block of one trace.
  T* Trace(int block, int graph, int trace) {
    if (block < 1 || block > 2 || graph < 0 || graph >= kGraphs || trace < 0 ||
        trace >= kTracesPerGraph) [[unlikely]]
      rt::Raise(rt::ErrSubscript);
    std::size_t slot = static_cast<std::size_t>((block - 1) * kTraceSlots + graph + 4 * trace);
    return Cells.data() + slot * kCachePoints;
  }
};
using TraceValueCache = TraceCache<double>;  // block 1 value or real part, 2 imaginary
using TracePixelCache = TraceCache<int32_t>;  // block 1 x, block 2 y

// What the graph engine reads of the main window, which sets these at
// start-up; unset ones read as 1 (screen scale) and 50 ohms.
struct GraphHostHooks {
  std::function<float()> WinScaleY;  // screen height in twips / 11520
  std::function<float()> SysZo;      // system impedance, ohms
};
GraphHostHooks& GraphHost();
float HostWinScaleY();
float HostSysZo();

struct GraphPlotState {
  // The main window's graph picture: every graph is drawn here.
  platform::PictureBox PicGraph;

  std::array<PlotContext, kGraphs> PlotContexts{};
  std::array<TraceStyle, kTraceSlots> TraceStyles{};  // element g + 4*t
  TraceValueCache TraceValues;
  TracePixelCache TracePixels;
  LineStyle GridLineStyle;
  LineStyle OutlineLineStyle;
  int32_t MappedPixelX = 0;  // outputs of the last mapping
  int32_t MappedPixelY = 0;
  float PlottedPointCount = 0;  // point count of the trace PlotTrace drew last
  PixelRect GraphPixelRect;     // the module's current rectangle
  bool MarkerBoxShown = false;  // the last DrawGraphFrame drew the MARKERS box
  // Per graph, the parameter and format its markers were last placed on by a
  // full redraw ("S11 LogMag"); empty before the first.
  std::array<std::string, kGraphs> PlacedOn{};

  std::array<QPoint, kCachePoints> PolylineScratch{};
};

GraphPlotState& GraphPlot();
platform::PictureBox& PicGraph();

// Range-checked access (graph 0..3, trace 0..3; error 9 otherwise).
PlotContext& PlotContextOf(int graph);
TraceStyle& TraceStyleOf(int graph, int trace);

// How many of points 1..pointCount of graph 0..3's data trace show data of
// the plan in force (CorrectedData().PlanPoints): the points a sweep has
// measured so far, none of a plan before. A time-domain trace is the
// transform of the whole sweep: all or none.
int32_t DataPointsShown(int graph, int32_t pointCount);

// Draws again, from the pixel caches, every trace still marked drawn on every
// shown graph (what the marker drawing does first after a clear).
void RepaintTracesFromCache(platform::PictureBox& d);
// The same for the memory and limit traces only (traces 1..3): what the
// redraw freezes into the background. A data trace drawn there would stay
// behind when the data or the scale change.
void RepaintMemoryAndLimitTraces(platform::PictureBox& d);

// A limit trace (2 upper, 3 lower) from the caches, points 1..n: only where a
// limit is set. The +1000 upper and -1000 lower placeholders mean no limit on
// that side and draw nothing, rather than a line along the graph's edge.
void LimitPolylines(platform::PictureBox& d, int graph, int trace, int n);

// Fills PlotContexts(graph) except the rectangle and Position. The axis goes
// to the Double pair, or with isTimeAxis to the Single pair.
// Whether a rectangular or polar graph can draw this vertical axis. The graph
// works in Single precision: the scale per division times the divisions,
// the reference and the value of every grid line (12 divisions at most)
// must be finite Singles, else the redraw fails and every graph is lost; and
// the scale at least kSmallestGraphScale, else the graph draws nothing.
bool ScaleFitsGraph(double scale);
bool ReferenceFitsGraph(double refValue, double scale, int refPosition);

void SetPlotContext(int graph, bool active, bool shown, double axisStart, double axisStep,
                    double refValue, double scalePerDiv, int refPosition, int32_t pointCount,
                    std::string_view units, bool isSmith, bool isTimeAxis, bool isPolar);

// Rectangular mapping of (point, value). Never raises: a zero scale, a point
// count of 1 or an overflow leaves the outputs not yet computed as they were;
// y is always clipped to the rectangle. Scales below 1e-14 are raised to it
// in the record.
void MapValueToPixelRect(int graph, int32_t point, double value, int32_t& x, int32_t& y);
// Reflection plane on the Smith chart: unit circle of radius h/2 about the
// rectangle's centre; clipped to the rectangle.
void MapValueToPixelSmith(int graph, double re, double im, int32_t& x, int32_t& y);
// As the Smith mapping, five divisions from the centre to the outer ring.
void MapValueToPixelPolar(int graph, double re, double im, int32_t& x, int32_t& y);

// Maps one point by the graph's format and stores its values and pixel;
// draws nothing.
void StorePlotPoint(int point, int graph, int trace, double value, double second);
// StorePlotPoint for points first .. first + count - 1, point first + k with
// value values[2 * k] and second value values[2 * k + 1] with pairs, else 0:
// the same stores and pixels, with the graph's mapping set up once.
void StorePlotBlock(int first, int count, int graph, int trace, const double* values, bool pairs);
// Maps (rectangular) or resets (fromCache false) every point 1..pointCount of
// the trace and draws it as one polyline on d. A rectangular pixel outside
// the 16-bit range is error 6; a count above 10001 is error 9.
void PlotTrace(platform::PictureBox& d, int graph, int trace, int32_t pointCount, bool fromCache);
// PlotTrace without the polyline: the same caches, style, pen and errors, and
// the current position at the trace's end, for a caller whose next drawing
// clears the picture or paints the trace from the caches anyway.
void MapTrace(platform::PictureBox& d, int graph, int trace, int32_t pointCount, bool fromCache);
void ClearTraceDrawn(int graph, int trace);
// Unless mode is -1, fills the picture with GraphBackColour; in every case
// the drawing so far becomes the background that Cls returns to.
void ClearGraphPicture(int mode);
// Default pens of all traces, the grid and the outline.
void ResetTraceStyles();
// "[Zo=" & SysZo & "]" at the top right of the picture.
void DrawZoCaption();

// The trace formatting's way into the caches: StorePlotPoint above. The
// program installs it as TraceHost().Plot.
PlotSink& GraphPlotSink();

// The picture's pen from a line style.
void ApplyLineStyle(platform::PictureBox& d, const LineStyle& style);
