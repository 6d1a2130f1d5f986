#include "graph/plotting.h"

#include "state/statevalues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/runtime.h"
#include "rfmath/blockmath.h"
#include "state/graphsettings.h"
#include "state/sweepstate.h"

namespace {

// The nearest Long of a v within the Long range, ties to even: adding and
// taking away 1.5 * 2^52 drops the fraction in the default rounding mode,
// which rounds half to even.
inline int32_t NearestOfSmall(double v) {
  constexpr double kShift = 6755399441055744.0;
  return static_cast<int32_t>((v + kShift) - kShift);
}

// Nearest Long, ties to even; false when the value has none (not finite or
// beyond the 32-bit range), as the conversion would overflow.
inline bool ToLong(double v, int32_t& out) {
  if (!(v >= -2147483648.5 && v < 2147483647.5)) return false;
  out = NearestOfSmall(v);
  return true;
}

// Points a block maps in one pass.
constexpr int kChunkPoints = 256;

// 1 where |v| > 2^31 - 1 or v is a NaN (ToLong might fail there), else 0.
inline uint64_t BeyondLongBit(double v) { return rfmath::BeyondBit(v, 2147483647.0); }

// Nearest pixel of v kept within lo..hi. A value with no pixel at all (NaN)
// goes to the middle, so a chart point never fails and stays on the chart.
int32_t ClampedPixel(double v, int32_t lo, int32_t hi, int32_t middle) {
  if (std::isnan(v)) return middle;
  if (v > hi) return hi;
  if (v < lo) return lo;
  int32_t r = middle;
  ToLong(v, r);
  return std::clamp(r, lo, hi);
}

// The rectangular mapping on a graph's record, with the division count of
// the layout. Constructing it floors the record's scale; the per-point part
// is Map, so a trace maps all its points with one set-up.
class RectMapper {
 public:
  RectMapper(PlotContext& c, int ydiv)
      : left_(c.Left), top_(c.Top), bottom_(c.Bottom), refValue_(c.RefValue) {
    if (std::fabs(c.ScalePerDiv) < 1e-14f) {
      const float sign = static_cast<float>((c.ScalePerDiv > 0) - (c.ScalePerDiv < 0));
      c.ScalePerDiv = sign * 1e-14f;  // a scale of exactly 0 stays 0 and fails below
    }
    if (c.PointCount == 1) return;  // no horizontal step
    dx_ = static_cast<double>(c.Right - c.Left) / (static_cast<double>(c.PointCount) - 1);
    // The division count times the Single scale is a Single product.
    const float span = static_cast<float>(ydiv) * c.ScalePerDiv;
    if (span == 0 || !std::isfinite(span)) return;
    k_ = static_cast<double>(c.Top - c.Bottom) / static_cast<double>(span);
    refOffset_ = static_cast<float>(ydiv - c.RefPosition) * c.ScalePerDiv;
    valid_ = true;
  }

  // A step that fails skips the rest; the outputs it had not reached keep
  // their previous values. y is clipped in every case.
  void Map(int32_t point, double value, int32_t& x, int32_t& y) const {
    if (valid_ && ToLong(X(point), x)) ToLong(Y(value), y);
    if (y > bottom_) y = bottom_;
    if (y < top_) y = top_;
  }

  // Map for points first .. first + n - 1, values[2 k] the value of point
  // first + k, when no step of them fails (else false, and nothing written):
  // then no pixel depends on the one before, and the loops vectorise.
  bool MapChunk(int32_t first, int n, const double* values, int32_t* x, int32_t* y) const {
    if (!valid_) return false;
    double cx[kChunkPoints], cy[kChunkPoints];
    uint64_t fails = 0;
    for (int k = 0; k < n; ++k) {
      cx[k] = X(first + k);
      cy[k] = Y(values[2 * k]);
      fails |= BeyondLongBit(cx[k]) | BeyondLongBit(cy[k]);
    }
    if (fails) return false;
    for (int k = 0; k < n; ++k) {
      x[k] = NearestOfSmall(cx[k]);
      int32_t v = NearestOfSmall(cy[k]);
      v = v > bottom_ ? bottom_ : v;
      y[k] = v < top_ ? top_ : v;
    }
    return true;
  }

 private:
  double X(int32_t point) const { return (static_cast<double>(point) - 1) * dx_ + left_; }
  double Y(double value) const {
    return (static_cast<double>(refOffset_) + (value - refValue_)) * k_ + bottom_;
  }

  // The record's rectangle and reference, read once: the stores of a block
  // into the caches cannot then be taken to change them.
  int32_t left_, top_, bottom_;
  double refValue_;
  double dx_ = 0, k_ = 0;
  float refOffset_ = 0;
  bool valid_ = false;
};

void CheckGraphTrace(int graph, int trace) {
  if (graph < 0 || graph >= kGraphs || trace < 0 || trace >= kTracesPerGraph) [[unlikely]]
    rt::Raise(rt::ErrSubscript);
}

// The chart mappings share everything but the radius scale: a value of
// `unit` reaches the circle of radius h/2.
// The centre and height of the chart, read once for all points of a trace.
struct ChartFrame {
  int32_t left, top, right, bottom, h, cx = 0, cy = 0;
  explicit ChartFrame(const PlotContext& c)
      : left(c.Left), top(c.Top), right(c.Right), bottom(c.Bottom), h(c.Bottom - c.Top) {
    ToLong(static_cast<double>(c.Right - c.Left) / 2 + c.Left, cx);
    ToLong(static_cast<double>(c.Bottom - c.Top) / 2 + c.Top, cy);
  }
};

inline void MapChart(const ChartFrame& f, double re, double im, double unit, int32_t& x, int32_t& y) {
  double dx, dy;
  if (unit == 0) {  // a polar scale of 0: every value lies beyond the edge
    dx = re == 0 ? 0 : std::copysign(HUGE_VAL, re);
    dy = im == 0 ? 0 : std::copysign(HUGE_VAL, im);
  } else {
    dx = f.h * re / unit;
    dy = f.h * im / unit;
  }
  x = ClampedPixel(f.cx + dx, f.left, f.right, f.cx);
  y = ClampedPixel(f.cy - dy, f.top, f.bottom, f.cy);
}

inline void MapChart(const PlotContext& c, double re, double im, double unit, int32_t& x, int32_t& y) {
  MapChart(ChartFrame(c), re, im, unit, x, y);
}

// ClampedPixel without branches: v clipped to lo..hi first, in its order (a
// NaN stays one), then rounded, which keeps it there.
inline int32_t ClampedPixelFlat(double v, int32_t lo, int32_t hi, int32_t middle) {
  double c = v < lo ? lo : v;
  c = v > hi ? hi : c;
  return NearestOfSmall(c != c ? middle : c);
}

// MapChart for a chunk of points, values[2 k] and, with pairs, values[2 k +
// 1] the point's parts (else 0). A unit of 0 has its own rule: false, and
// nothing written.
bool MapChartChunk(const ChartFrame& f, int n, const double* values, bool pairs, double unit,
                   int32_t* x, int32_t* y) {
  if (unit == 0) return false;
  auto run = [&](auto second) {
    for (int k = 0; k < n; ++k) {
      x[k] = ClampedPixelFlat(f.cx + f.h * values[2 * k] / unit, f.left, f.right, f.cx);
      y[k] = ClampedPixelFlat(f.cy - f.h * second(k) / unit, f.top, f.bottom, f.cy);
    }
  };
  // One loop per form: a choice inside would keep it from vectorising.
  if (pairs) run([&](int k) { return values[2 * k + 1]; });
  else run([](int) { return 0.0; });
  return true;
}

// Ten divisions of the polar scale (a Single product) span the chart's height.
inline double PolarUnit(const PlotContext& c) { return static_cast<double>(10.0f * c.ScalePerDiv); }

class GraphSink final : public PlotSink {
 public:
  void StorePlotPoint(int point, int graph, int& trace, double value, double& second) override {
    ::StorePlotPoint(point, graph, trace, value, second);
  }
  void StorePlotBlock(int first, int count, int graph, int trace, const double* values,
                      bool pairs) override {
    ::StorePlotBlock(first, count, graph, trace, values, pairs);
  }
};

// The block form of StorePlotPoint's mapping and stores, with the record read
// once: the mapping of every point is MapChart's or RectMapper::Map, so the
// pixels are those of the point-by-point form.
// A chunk at a time, mapChunk(first point, n, values, x, y) maps it in one
// pass where no point of it needs the pixel before (it returns false
// otherwise), and the chunk goes point by point.
template <class MapPoint, class MapChunk>
void StoreBlock(GraphPlotState& s, int first, int count, int graph, int trace, const double* values,
                bool pairs, MapPoint map, MapChunk mapChunk) {
  double* v1 = s.TraceValues.Trace(1, graph, trace) + first;
  double* v2 = s.TraceValues.Trace(2, graph, trace) + first;
  int32_t* px = s.TracePixels.Trace(1, graph, trace) + first;
  int32_t* py = s.TracePixels.Trace(2, graph, trace) + first;
  int32_t x = s.MappedPixelX, y = s.MappedPixelY;
  for (int k0 = 0; k0 < count; k0 += kChunkPoints) {
    const int n = std::min(kChunkPoints, count - k0);
    const double* in = values + 2 * k0;
    for (int k = 0; k < n; ++k) {
      v1[k0 + k] = in[2 * k];
      v2[k0 + k] = pairs ? in[2 * k + 1] : 0.0;
    }
    if (mapChunk(first + k0, n, in, px + k0, py + k0)) {
      x = px[k0 + n - 1];
      y = py[k0 + n - 1];
      continue;
    }
    for (int k = k0; k < k0 + n; ++k) {
      map(first + k, v1[k], v2[k], x, y);
      px[k] = x;
      py[k] = y;
    }
  }
  s.MappedPixelX = x;
  s.MappedPixelY = y;
}

}  // namespace

GraphHostHooks& GraphHost() { return platform::ModuleState<GraphHostHooks>(); }
float HostWinScaleY() {
  auto& f = GraphHost().WinScaleY;
  return f ? f() : 1.0f;
}
float HostSysZo() {
  auto& f = GraphHost().SysZo;
  return f ? f() : 50.0f;
}

GraphPlotState& GraphPlot() { return platform::ModuleState<GraphPlotState>(); }
platform::PictureBox& PicGraph() { return GraphPlot().PicGraph; }

PlotContext& PlotContextOf(int graph) {
  if (graph < 0 || graph >= kGraphs) [[unlikely]]
    rt::Raise(rt::ErrSubscript);
  return GraphPlot().PlotContexts[static_cast<std::size_t>(graph)];
}

TraceStyle& TraceStyleOf(int graph, int trace) {
  CheckGraphTrace(graph, trace);
  return GraphPlot().TraceStyles[static_cast<std::size_t>(graph + 4 * trace)];
}

void ApplyLineStyle(platform::PictureBox& d, const LineStyle& style) {
  d.ForeColor = style.Colour;
  d.DrawStyle = style.DrawStyle;
  d.DrawWidth = style.DrawWidth;
}

namespace {
constexpr int kMostDivisions = 12;
bool FitsSingle(double v) {
  return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}
}  // namespace

// Both hold what the state file's rows hold too: a graph the program draws
// saves and loads back.
bool ScaleFitsGraph(double scale) {
  return std::fabs(scale) >= kSmallestGraphScale && FitsSingle(scale * kMostDivisions) &&
         filevalues::NumberProblem(statefile::values::Scale, std::fabs(scale)).empty();
}

bool ReferenceFitsGraph(double refValue, double scale, int refPosition) {
  for (int line = 0; line <= kMostDivisions; ++line)
    if (!FitsSingle(refValue + scale * (refPosition - line))) return false;
  return FitsSingle(refValue) &&
         filevalues::NumberProblem(statefile::values::RefValue, refValue).empty();
}

void SetPlotContext(int graph, bool active, bool shown, double axisStart, double axisStep,
                    double refValue, double scalePerDiv, int refPosition, int32_t pointCount,
                    std::string_view units, bool isSmith, bool isTimeAxis, bool isPolar) {
  PlotContext& c = PlotContextOf(graph);
  c.Shown = shown;
  c.Active = active;
  c.IsSmith = isSmith;
  c.IsPolar = isPolar;
  c.IsTimeAxis = isTimeAxis;
  c.ScalePerDiv = rt::CSng(scalePerDiv);
  c.RefValue = refValue;
  c.RefPosition = rt::CInt(refPosition);
  c.PointCount = pointCount;
  c.Units.assign(units);
  if (isTimeAxis) {
    c.AxisStartTD = rt::CSng(axisStart);
    c.AxisStepTD = rt::CSng(axisStep);
  } else {
    c.AxisStart = axisStart;
    c.AxisStep = axisStep;
  }
}

void MapValueToPixelRect(int graph, int32_t point, double value, int32_t& x, int32_t& y) {
  RectMapper(PlotContextOf(graph), Graphs().GraphYDivisions).Map(point, value, x, y);
}

void MapValueToPixelSmith(int graph, double re, double im, int32_t& x, int32_t& y) {
  MapChart(PlotContextOf(graph), re, im, 2.0, x, y);
}

void MapValueToPixelPolar(int graph, double re, double im, int32_t& x, int32_t& y) {
  const PlotContext& c = PlotContextOf(graph);
  MapChart(c, re, im, PolarUnit(c), x, y);
}

void StorePlotPoint(int point, int graph, int trace, double value, double second) {
  CheckGraphTrace(graph, trace);
  if (point < 0 || point >= kCachePoints) [[unlikely]]
    rt::Raise(rt::ErrSubscript);
  GraphPlotState& s = GraphPlot();
  PlotContext& c = s.PlotContexts[static_cast<std::size_t>(graph)];
  if (c.IsSmith) MapChart(c, value, second, 2.0, s.MappedPixelX, s.MappedPixelY);
  else if (c.IsPolar) MapChart(c, value, second, PolarUnit(c), s.MappedPixelX, s.MappedPixelY);
  else RectMapper(c, Graphs().GraphYDivisions).Map(point, value, s.MappedPixelX, s.MappedPixelY);
  s.TraceValues.Trace(1, graph, trace)[point] = value;
  s.TraceValues.Trace(2, graph, trace)[point] = second;
  s.TracePixels.Trace(1, graph, trace)[point] = s.MappedPixelX;
  s.TracePixels.Trace(2, graph, trace)[point] = s.MappedPixelY;
}

void StorePlotBlock(int first, int count, int graph, int trace, const double* values, bool pairs) {
  CheckGraphTrace(graph, trace);
  if (count <= 0) return;
  if (first < 0 || first > kCachePoints - count) [[unlikely]] {
    // Stores the points before the first bad one, then raises there.
    for (int k = 0; k < count; ++k)
      StorePlotPoint(first + k, graph, trace, values[2 * k], pairs ? values[2 * k + 1] : 0.0);
    return;
  }
  GraphPlotState& s = GraphPlot();
  PlotContext& c = s.PlotContexts[static_cast<std::size_t>(graph)];
  if (c.IsSmith || c.IsPolar) {
    // A copy: the stores into the caches cannot be taken to change it.
    const ChartFrame chart(c);
    const double unit = c.IsSmith ? 2.0 : PolarUnit(c);
    StoreBlock(
        s, first, count, graph, trace, values, pairs,
        [&](int, double re, double im, int32_t& x, int32_t& y) { MapChart(chart, re, im, unit, x, y); },
        [&](int, int n, const double* in, int32_t* x, int32_t* y) {
          return MapChartChunk(chart, n, in, pairs, unit, x, y);
        });
  } else {
    const RectMapper mapper(c, Graphs().GraphYDivisions);
    StoreBlock(
        s, first, count, graph, trace, values, pairs,
        [&](int point, double value, double, int32_t& x, int32_t& y) { mapper.Map(point, value, x, y); },
        [&](int point, int n, const double* in, int32_t* x, int32_t* y) {
          return mapper.MapChunk(point, n, in, x, y);
        });
  }
}

namespace {
void MapTraceCaches(int graph, int trace, int32_t pointCount, bool fromCache) {
  CheckGraphTrace(graph, trace);
  if (pointCount >= kCachePoints) [[unlikely]]
    rt::Raise(rt::ErrSubscript);
  GraphPlotState& s = GraphPlot();
  const int32_t n = std::max<int32_t>(pointCount, 0);
  s.PlottedPointCount = static_cast<float>(pointCount);
  TraceStyle& style = s.TraceStyles[static_cast<std::size_t>(graph + 4 * trace)];
  style.Drawn = true;
  style.PointCount = pointCount;

  const PlotContext& c = s.PlotContexts[static_cast<std::size_t>(graph)];
  const double refValue = c.RefValue;
  double* v1 = s.TraceValues.Trace(1, graph, trace);
  double* v2 = s.TraceValues.Trace(2, graph, trace);
  int32_t* px = s.TracePixels.Trace(1, graph, trace);
  int32_t* py = s.TracePixels.Trace(2, graph, trace);
  if (!c.IsSmith && !c.IsPolar) {
    if (n > 0) {
      const RectMapper mapper(s.PlotContexts[static_cast<std::size_t>(graph)], Graphs().GraphYDivisions);
      for (int32_t p = 1; p <= n; ++p) {
        const double v = fromCache ? v1[p] : (v1[p] = refValue);
        mapper.Map(p, v, s.MappedPixelX, s.MappedPixelY);
        // The cache holds the pixels as 16-bit values.
        if (s.MappedPixelX < -32768 || s.MappedPixelX > 32767 || s.MappedPixelY < -32768 ||
            s.MappedPixelY > 32767) [[unlikely]]
          rt::Raise(rt::ErrOverflow, "PlotTrace");
        px[p] = s.MappedPixelX;
        py[p] = s.MappedPixelY;
      }
    }
  } else if (!fromCache) {
    if (c.IsSmith) MapValueToPixelSmith(graph, 0, 0, s.MappedPixelX, s.MappedPixelY);
    else MapValueToPixelPolar(graph, 0, 0, s.MappedPixelX, s.MappedPixelY);
    for (int32_t p = 1; p <= n; ++p) {
      v1[p] = 0;
      v2[p] = 0;
      px[p] = s.MappedPixelX;
      py[p] = s.MappedPixelY;
    }
  }
}

// The trace's pen on d, at its first point.
void TracePen(platform::PictureBox& d, int graph, int trace) {
  GraphPlotState& s = GraphPlot();
  const TraceStyle& style = s.TraceStyles[static_cast<std::size_t>(graph + 4 * trace)];
  d.ForeColor = style.Colour;
  d.DrawStyle = style.DrawStyle;
  d.DrawWidth = style.DrawWidth;
  d.MoveToEx(s.TracePixels.Trace(1, graph, trace)[1], s.TracePixels.Trace(2, graph, trace)[1]);
}
}  // namespace

void MapTrace(platform::PictureBox& d, int graph, int trace, int32_t pointCount, bool fromCache) {
  MapTraceCaches(graph, trace, pointCount, fromCache);
  TracePen(d, graph, trace);
  if (pointCount < 2) return;
  GraphPlotState& s = GraphPlot();
  d.MoveToEx(s.TracePixels.Trace(1, graph, trace)[pointCount], s.TracePixels.Trace(2, graph, trace)[pointCount]);
}

void PlotTrace(platform::PictureBox& d, int graph, int trace, int32_t pointCount, bool fromCache) {
  MapTraceCaches(graph, trace, pointCount, fromCache);
  TracePen(d, graph, trace);
  const int32_t n = std::max<int32_t>(pointCount, 0);
  if (n < 2) return;
  GraphPlotState& s = GraphPlot();
  const int32_t* px = s.TracePixels.Trace(1, graph, trace);
  const int32_t* py = s.TracePixels.Trace(2, graph, trace);
  QPoint* points = s.PolylineScratch.data();
  for (int32_t p = 1; p <= n; ++p) points[p - 1] = QPoint(px[p], py[p]);
  d.Polyline({points, static_cast<std::size_t>(n)});
}

void ClearTraceDrawn(int graph, int trace) { TraceStyleOf(graph, trace).Drawn = false; }

void ClearGraphPicture(int mode) {
  platform::PictureBox& pic = PicGraph();
  if (mode != -1) {
    const int fillStyle = pic.FillStyle;
    const OleColor fillColour = pic.FillColor, foreColour = pic.ForeColor;
    pic.FillStyle = platform::vbFSSolid;
    pic.FillColor = DisplayColours().GraphBackColour;
    pic.ForeColor = DisplayColours().GraphBackColour;
    pic.Rectangle(0, 0, rt::CLng(pic.ScaleLeft() + pic.ScaleWidth()),
                  rt::CLng(pic.ScaleTop() + pic.ScaleHeight()));
    pic.FillStyle = fillStyle;
    pic.FillColor = fillColour;
    pic.ForeColor = foreColour;
  }
  pic.SetPictureFromImage();
}

void ResetTraceStyles() {
  GraphPlotState& s = GraphPlot();
  const DisplayColourState& colours = DisplayColours();
  for (int g = 0; g < kGraphs; ++g) {
    for (int t = 0; t < kTracesPerGraph; ++t) {
      TraceStyle& style = s.TraceStyles[static_cast<std::size_t>(g + 4 * t)];
      style.DrawWidth = 1;
      style.DrawStyle = 0;
      style.Colour = t == 0   ? colours.DataTraceColour
                     : t == 1 ? colours.MemoryTraceColour
                              : colours.LimitLineColour;
    }
  }
  s.GridLineStyle = {colours.GridColour, platform::vbDot, 1};
  s.OutlineLineStyle = {colours.OutlineColour, platform::vbSolid, 1};
}

void DrawZoCaption() {
  GraphPlotState& s = GraphPlot();
  platform::PictureBox& pic = s.PicGraph;
  s.GraphPixelRect = {rt::CLng(pic.ScaleLeft()), rt::CLng(pic.ScaleTop()),
                      rt::CLng(pic.ScaleLeft() + pic.ScaleWidth()),
                      rt::CLng(pic.ScaleTop() + pic.ScaleHeight())};
  const PixelRect& r = s.GraphPixelRect;
  std::string text = "[Zo=" + rt::Format(HostSysZo(), "##0") + "]";
  pic.CurrentX = (r.Right - r.Left) - 1.1 * pic.TextWidth(text) + r.Left;
  pic.CurrentY = 0.1 * pic.TextHeight(text) + r.Top;
  pic.ForeColor = DisplayColours().GraphTextColour;
  pic.Print(text);
}

PlotSink& GraphPlotSink() {
  static GraphSink sink;
  return sink;
}

void LimitPolylines(platform::PictureBox& d, int graph, int trace, int n) {
  CheckGraphTrace(graph, trace);
  n = std::min(n, kCachePoints - 1);
  GraphPlotState& s = GraphPlot();
  const double* v = s.TraceValues.Trace(1, graph, trace);
  const int32_t* x = s.TracePixels.Trace(1, graph, trace);
  const int32_t* y = s.TracePixels.Trace(2, graph, trace);
  const bool upper = trace == 2;
  auto limited = [&](int p) { return upper ? v[p] < 1000 : v[p] > -1000; };
  QPoint* points = s.PolylineScratch.data();
  for (int p = 1; p <= n;) {
    if (!limited(p)) {
      ++p;
      continue;
    }
    int count = 0;
    for (; p <= n && limited(p); ++p) points[count++] = QPoint(x[p], y[p]);
    if (count == 1) points[count++] = points[0];  // one limited point: a dot
    d.Polyline({points, static_cast<std::size_t>(count)});
  }
}

int32_t DataPointsShown(int graph, int32_t pointCount) {
  const int32_t measured = CorrectedData().PlanPoints;
  if (measured >= pointCount) return pointCount;
  return PlotContextOf(graph).IsTimeAxis ? 0 : std::max<int32_t>(measured, 0);
}

namespace {
void RepaintTraces(platform::PictureBox& d, int firstTrace) {
  GraphPlotState& s = GraphPlot();
  for (int g = 0; g < 4; ++g) {
    if (!PlotContextOf(g).Shown) continue;
    for (int t = firstTrace; t < 4; ++t) {
      const TraceStyle& style = TraceStyleOf(g, t);
      const int32_t n = t == 0 ? DataPointsShown(g, style.PointCount) : style.PointCount;
      if (!style.Drawn || n < 2) continue;
      d.ForeColor = style.Colour;
      d.DrawStyle = style.DrawStyle;
      d.DrawWidth = style.DrawWidth;
      if (t >= 2) {
        LimitPolylines(d, g, t, n);
        continue;
      }
      const int32_t* x = s.TracePixels.Trace(1, g, t);
      const int32_t* y = s.TracePixels.Trace(2, g, t);
      if (style.DrawWidth > 1) {
        d.MoveToEx(x[1], y[1]);
        for (int p = 2; p <= n; ++p) d.LineTo(x[p], y[p]);
        continue;
      }
      // A one-pixel pen: one Polyline is MoveToEx and a LineTo per point,
      // pixel for pixel, without setting the pen up again at every point.
      static std::vector<QPoint> points;
      points.resize(static_cast<std::size_t>(n));
      for (int p = 1; p <= n; ++p)
        points[static_cast<std::size_t>(p - 1)] = QPoint(x[p], y[p]);
      d.Polyline(points);
    }
  }
}
}  // namespace

void RepaintTracesFromCache(platform::PictureBox& d) { RepaintTraces(d, 0); }
void RepaintMemoryAndLimitTraces(platform::PictureBox& d) { RepaintTraces(d, 1); }
