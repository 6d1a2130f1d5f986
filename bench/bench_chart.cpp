// The result chart of the P1dB and mixer windows as a plan run ends: a
// cleared chart takes a 6..6000 MHz range, a 201-point element and is drawn.
// The labels its axes build are counted in the same run ("labels"); the
// reference is one set of 201 points drawn as a QPainter polyline on an
// image of the chart's size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <chrono>
#include <cmath>

#include "platform/resultchart.h"

namespace {

constexpr int kPoints = 201;
constexpr double kStartMhz = 6, kStopMhz = 6000;

double Gain(int i) { return 20 - 0.002 * i * i / 40 + std::sin(i / 9.0); }

int TextItems(platform::ResultChart& c) {
  int n = 0;
  for (QGraphicsItem* item : c.findChild<QChartView*>()->scene()->items())
    n += dynamic_cast<QGraphicsSimpleTextItem*>(item) || dynamic_cast<QGraphicsTextItem*>(item);
  return n;
}

void BM_ResultChartPlanRange(benchmark::State& state) {
  platform::ResultChart chart;
  chart.resize(640, 420);
  chart.show();
  QCoreApplication::processEvents();
  QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
  using Clock = std::chrono::steady_clock;
  double chartSeconds = 0, polylineSeconds = 0;
  int labels = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    chart.ClearGraph();
    chart.SetXLabel("Freq (MHz)");
    chart.SetYLabel("Gain (dB)");
    // From the chart's first range, or from a narrow one, as a window's
    // first run and a run after a CW test do.
    chart.SetRange(0, 1, 0, 1);
    chart.SetRange(kStartMhz, kStopMhz, -10, 30);
    const double step = (kStopMhz - kStartMhz) / (kPoints - 1);
    for (int i = 0; i < kPoints; ++i) chart.PlotXY(kStartMhz + step * i, Gain(i), 0);
    chart.render(&target);
    const Clock::time_point t1 = Clock::now();
    {
      QPolygonF line;
      for (int i = 0; i < kPoints; ++i)
        line << QPointF(40 + 560.0 * i / (kPoints - 1), 380 - 8 * Gain(i));
      QPainter p(&target);
      p.setRenderHint(QPainter::Antialiasing);
      p.drawPolyline(line);
    }
    const Clock::time_point t2 = Clock::now();
    chartSeconds += std::chrono::duration<double>(t1 - t0).count();
    polylineSeconds += std::chrono::duration<double>(t2 - t1).count();
    labels = TextItems(chart);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["ms"] = 1e3 * chartSeconds / it;
  state.counters["polyline_ms"] = 1e3 * polylineSeconds / it;
  state.counters["labels"] = labels;
}
BENCHMARK(BM_ResultChartPlanRange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
