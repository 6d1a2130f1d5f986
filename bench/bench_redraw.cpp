// The full redraw of four graphs ("all": log magnitude, phase, Smith and
// polar) of up to 10001 points, and the cost of what the sweep's 300 ms tick
// does when only the data traces change (format the new sweep into the
// caches, clear to the background, draw the data traces). Both are set
// against QPainter drawing the same four polylines of pre-mapped points on
// an image of the same size, as bench_graph does. The marker drawing is
// stood in for by its data-trace pass (the polylines from the pixel cache).
// "allocs" counts heap allocations per pass: they come from the captions and
// must not grow with the point count.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/alloccount.h"
#include "bench/fourgraphs.h"
#include "graph/graphhooks.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/trace.h"

namespace {

constexpr int kWidth = 1000, kHeight = 725;
std::array<QPoint, 10001> scratch;

void CachedPolyline(platform::PictureBox& d, int g, int t) {
  const TraceStyle& style = TraceStyleOf(g, t);
  if (!style.Drawn || style.PointCount < 2) return;
  d.ForeColor = style.Colour;
  d.DrawStyle = style.DrawStyle;
  d.DrawWidth = style.DrawWidth;
  const int32_t* x = GraphPlot().TracePixels.Trace(1, g, t);
  const int32_t* y = GraphPlot().TracePixels.Trace(2, g, t);
  for (int p = 1; p <= style.PointCount; ++p) scratch[static_cast<std::size_t>(p - 1)] = QPoint(x[p], y[p]);
  d.Polyline({scratch.data(), static_cast<std::size_t>(style.PointCount)});
}

void SetUp(int points, bool memoryAndLimits) {
  PicGraph().Resize(kWidth, kHeight);
  TraceHost().Plot = &GraphPlotSink();
  GraphEngineHooks& hooks = GraphHooks();
  hooks.DrawMarkers = [](platform::PictureBox& d) {
    for (int g = 0; g < 4; ++g)
      if (PlotContextOf(g).Shown) CachedPolyline(d, g, 0);
  };
  hooks.RepaintCachedTraces = [](platform::PictureBox& d) {
    for (int g = 0; g < 4; ++g)
      if (PlotContextOf(g).Shown)
        for (int t = 1; t <= 3; ++t) CachedPolyline(d, g, t);
  };
  SweepPlanState& plan = Plan();
  plan.NumPoints = points;
  plan.FreqStart = 3e5;
  plan.FreqStep = 6e9 / (points - 1);
  plan.FreqStop = plan.FreqStart + plan.FreqStep * (points - 1);

  ShowFourGraphs();
  GraphState& graphs = Graphs();
  CorrectedDataState& d = CorrectedData();
  for (int n = 1; n <= points; ++n) {
    const double t = (n - 1) / double(points - 1);
    const std::size_t i = static_cast<std::size_t>(n - 1);
    const double a = std::pow(10.0, (-20 - 25 * t + 3 * std::sin(200 * t)) / 20);
    d.S11Re[i] = a * std::cos(40 * t);
    d.S11Im[i] = a * std::sin(40 * t);
    d.S21Re[i] = std::cos(-60 * t);
    d.S21Im[i] = std::sin(-60 * t);
    d.S22Re[i] = 0.8 * (1 - t) * std::cos(60 * t);
    d.S22Im[i] = -0.8 * (1 - t) * std::sin(60 * t);
    d.S12Re[i] = d.S22Re[i];
    d.S12Im[i] = d.S22Im[i];
  }
  if (memoryAndLimits) {
    graphs.DisplayData = "Data+";
    graphs.GraphSetup(1).MemoryValid = true;
    graphs.GraphSetup(1).MemoryParameter = "S11";
    graphs.GraphSetup(1).LimitsOn = true;
    graphs.GraphSetup(2).LimitsOn = true;
    Limits().LimitsActive = true;
    for (int n = 1; n <= points; ++n) {
      graphs.MemoryData(1, n, 1) = 0.01;
      Limits().LimitData(1, n, 1) = -10;
      Limits().LimitData(1, n, 2) = -60;
      Limits().LimitData(2, n, 1) = 150;
    }
  }
  RedrawGraphs(true);
  RedrawGraphs(true);
}

// What the sweep does with a finished sweep between redraws: every point
// formatted into the caches, then back to the background and the data
// traces on top.
void DataTracesPass() {
  const CorrectedDataState& d = CorrectedData();
  const int n = Plan().NumPoints;
  FormatTraceBlock(d.S11Re.data(), d.S11Im.data(), 1, n, "S11", 0);
  FormatTraceBlock(d.S21Re.data(), d.S21Im.data(), 1, n, "S21", 0);
  FormatTraceBlock(d.S12Re.data(), d.S12Im.data(), 1, n, "S12", 0);
  FormatTraceBlock(d.S22Re.data(), d.S22Im.data(), 1, n, "S22", 0);
  platform::PictureBox& pic = PicGraph();
  pic.Cls();
  GraphHooks().DrawMarkers(pic);
  pic.Refresh();
}

struct Baseline {
  QImage image{kWidth, kHeight, QImage::Format_RGB32};
  std::vector<QPoint> points[4];
  Baseline() {
    image.fill(Qt::white);
    for (int g = 0; g < 4; ++g) {
      const int32_t* x = GraphPlot().TracePixels.Trace(1, g, 0);
      const int32_t* y = GraphPlot().TracePixels.Trace(2, g, 0);
      for (int p = 1; p <= Plan().NumPoints; ++p) points[g].emplace_back(x[p], y[p]);
    }
  }
  void Pass() {
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0, 0, 128), 1));
    for (const auto& trace : points) painter.drawPolyline(trace.data(), static_cast<int>(trace.size()));
  }
};

template <class Pass>
void Measure(benchmark::State& state, Pass pass) {
  using Clock = std::chrono::steady_clock;
  Baseline baseline;
  double engine = 0, polyline = 0;
  long allocs = 0;
  for (auto _ : state) {
    const long before = HeapAllocations();
    const auto t0 = Clock::now();
    pass();
    const auto t1 = Clock::now();
    allocs += HeapAllocations() - before;
    baseline.Pass();
    const auto t2 = Clock::now();
    engine += std::chrono::duration<double>(t1 - t0).count();
    polyline += std::chrono::duration<double>(t2 - t1).count();
    benchmark::ClobberMemory();
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["ms"] = 1e3 * engine / it;
  state.counters["polyline_ms"] = 1e3 * polyline / it;
  state.counters["ratio"] = engine / polyline;
  state.counters["allocs"] = static_cast<double>(allocs) / it;
}

void BM_RedrawGraphs(benchmark::State& state) {
  SetUp(static_cast<int>(state.range(0)), state.range(1) != 0);
  Measure(state, [] { RedrawGraphs(true); });
}
BENCHMARK(BM_RedrawGraphs)
    ->ArgNames({"points", "memoryAndLimits"})
    ->Args({201, 0})
    ->Args({10001, 0})
    ->Args({10001, 1})
    ->Unit(benchmark::kMillisecond);

void BM_DataTracesOnly(benchmark::State& state) {
  SetUp(static_cast<int>(state.range(0)), false);
  Measure(state, [] { DataTracesPass(); });
}
BENCHMARK(BM_DataTracesOnly)->ArgName("points")->Arg(201)->Arg(10001)->Unit(benchmark::kMillisecond);

}  // namespace

// Text needs the font database of a GUI application, which must end before
// the process's own statics do.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
