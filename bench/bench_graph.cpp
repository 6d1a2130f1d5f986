// Trace plotting of the graph engine: four graphs of 10001 points (the
// mapping into the caches, then the polylines), against QPainter drawing the
// same four polylines of pre-mapped points on an image of the same size.
// BM_PlotVersusPolyline reports the ratio; "allocs" counts the heap
// allocations of one engine pass (it must stay 0).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/alloccount.h"
#include "graph/graphframe.h"
#include "graph/plotting.h"
#include "state/graphsettings.h"

namespace {

constexpr int kPoints = 10001;
constexpr int kWidth = 1000, kHeight = 725;

struct Data {
  std::vector<double> logMag, phase, re, im;
};

const Data& TraceData() {
  static const Data d = [] {
    Data d;
    for (int p = 1; p <= kPoints; ++p) {
      const double t = (p - 1) / double(kPoints - 1);
      d.logMag.push_back(-20 - 25 * t + 3 * std::sin(200 * t));
      d.phase.push_back(std::fmod(-3600 * t, 360.0) + 180);
      d.re.push_back(0.8 * (1 - t) * std::cos(60 * t));
      d.im.push_back(-0.8 * (1 - t) * std::sin(60 * t));
    }
    return d;
  }();
  return d;
}

// The "all" layout: two rectangular graphs, a Smith chart and a polar chart.
void SetUpGraphs() {
  PicGraph().Resize(kWidth, kHeight);
  Graphs().GraphYDivisions = 10;
  ResetTraceStyles();
  ClearGraphPicture(0);
  const double scale[] = {10, 45, 1, 0.2};
  const double ref[] = {-20, 0, 0, 0};
  const bool smith[] = {false, false, true, false}, polar[] = {false, false, false, true};
  const int position[] = {1, 3, 4, 6};
  for (int g = 0; g < 4; ++g) {
    SetPlotContext(g, g == 0, true, 3e5, 6e5, ref[g], scale[g], 5, kPoints, "dB", smith[g], false,
                   polar[g]);
    DrawGraphFrame(PicGraph(), g, position[g], false);
  }
  ClearGraphPicture(-1);
}

void EnginePass() {
  const Data& d = TraceData();
  platform::PictureBox& pic = PicGraph();
  for (int p = 1; p <= kPoints; ++p) {
    StorePlotPoint(p, 0, 0, d.logMag[p - 1], 0);
    StorePlotPoint(p, 1, 0, d.phase[p - 1], 0);
    StorePlotPoint(p, 2, 0, d.re[p - 1], d.im[p - 1]);
    StorePlotPoint(p, 3, 0, d.re[p - 1], d.im[p - 1]);
  }
  for (int g = 0; g < 4; ++g) PlotTrace(pic, g, 0, kPoints, true);
}

struct Baseline {
  QImage image{kWidth, kHeight, QImage::Format_RGB32};
  std::vector<QPoint> points[4];

  Baseline() {
    image.fill(Qt::white);
    for (int g = 0; g < 4; ++g) {
      const int32_t* x = GraphPlot().TracePixels.Trace(1, g, 0);
      const int32_t* y = GraphPlot().TracePixels.Trace(2, g, 0);
      for (int p = 1; p <= kPoints; ++p) points[g].emplace_back(x[p], y[p]);
    }
  }
  void Pass() {
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0, 0, 128), 1));
    for (const auto& trace : points) painter.drawPolyline(trace.data(), static_cast<int>(trace.size()));
  }
};

void BM_GraphEngineFourGraphs(benchmark::State& state) {
  SetUpGraphs();
  EnginePass();
  for (auto _ : state) {
    EnginePass();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 4 * kPoints);
}
BENCHMARK(BM_GraphEngineFourGraphs)->Unit(benchmark::kMillisecond);

void BM_QPainterPolylineFourGraphs(benchmark::State& state) {
  SetUpGraphs();
  EnginePass();
  Baseline baseline;
  for (auto _ : state) {
    baseline.Pass();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 4 * kPoints);
}
BENCHMARK(BM_QPainterPolylineFourGraphs)->Unit(benchmark::kMillisecond);

void BM_PlotVersusPolyline(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  SetUpGraphs();
  EnginePass();
  Baseline baseline;
  double engine = 0, polyline = 0;
  long allocs = 0;
  for (auto _ : state) {
    const long before = HeapAllocations();
    auto t0 = Clock::now();
    EnginePass();
    auto t1 = Clock::now();
    allocs += HeapAllocations() - before;
    baseline.Pass();
    auto t2 = Clock::now();
    engine += std::chrono::duration<double>(t1 - t0).count();
    polyline += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = engine / polyline;
  state.counters["engine_ms"] = 1e3 * engine / static_cast<double>(state.iterations());
  state.counters["polyline_ms"] = 1e3 * polyline / static_cast<double>(state.iterations());
  state.counters["allocs"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlotVersusPolyline)->Unit(benchmark::kMillisecond);

}  // namespace

// Text of the frames needs the font database of a GUI application, which
// must end before the process's own statics do.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
