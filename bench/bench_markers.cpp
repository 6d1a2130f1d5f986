// The live layer of one 300 ms redraw tick with markers: back to the
// background, then DrawMarkers with eight markers (one active, one reference)
// on four graphs ("all": log magnitude, phase, Smith and polar), set against
// QPainter drawing the same four polylines of pre-mapped points on an image
// of the same size. "allocs" counts heap allocations per tick: they come from
// the readout and list texts and must not grow with the point count.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench/alloccount.h"
#include "bench/fourgraphs.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "markers/drawing.h"
#include "markers/markers.h"
#include "state/graphsettings.h"
#include "state/markerstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/trace.h"

namespace {

constexpr int kWidth = 1000, kHeight = 725;

void SetUp(int points) {
  PicGraph().Resize(kWidth, kHeight);
  TraceHost().Plot = &GraphPlotSink();
  InstallMarkerRecords();
  markers::InstallMarkerDrawing();
  SweepPlanState& plan = Plan();
  plan.NumPoints = points;
  plan.FreqStart = 3e5;
  plan.FreqStep = 6e9 / (points - 1);
  plan.FreqStop = plan.FreqStart + plan.FreqStep * (points - 1);
  ShowFourGraphs();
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
  MarkerState& m = Markers();
  m.MarkersOn = true;
  for (int k = 1; k <= kMarkerCount; ++k) {
    MarkerSettings& s = m.MarkerSetup(k);
    s.Displayed = true;
    s.Point = static_cast<int16_t>(1 + (points - 1) * k / 9);
    s.Active = k == 1;
    s.Reference = k == 2;
  }
  RedrawGraphs(false);
  RedrawGraphs(true);
}

void Tick() {
  platform::PictureBox& pic = PicGraph();
  pic.Cls();
  markers::DrawMarkers(pic);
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

void BM_MarkerTick(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  SetUp(static_cast<int>(state.range(0)));
  Baseline baseline;
  double engine = 0, polyline = 0;
  long allocs = 0;
  for (auto _ : state) {
    const long before = HeapAllocations();
    const auto t0 = Clock::now();
    Tick();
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
BENCHMARK(BM_MarkerTick)->ArgName("points")->Arg(201)->Arg(10001)->Unit(benchmark::kMillisecond);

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
