// Trace formatting of four 10001-point channels and the time-domain transform
// of a 4096-point sweep. bench/trace_numpy_bench.py does the same on the same
// data with numpy; scripts/bench-trace runs both and prints the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numbers>
#include <vector>

#include "state/graphsettings.h"
#include "state/sweepplan.h"
#include "trace/timedomain.h"
#include "trace/trace.h"

namespace {

constexpr int kPoints = 10001;
constexpr const char* kParameters[4] = {"S11", "S21", "S12", "S22"};
// One format per channel, the costlier ones (group delay, SWR) included.
constexpr const char* kFormats[4] = {"LogMag", "Phase", "Group Delay", "SWR"};
constexpr const char* kUnits[4] = {"dB", "deg", "ns", "U"};

// Parameter p at point i (from 0): magnitude and phase change along the
// trace, as the numpy script builds them.
void Point(int p, int i, double& re, double& im) {
  const double th = 2 * std::numbers::pi * i / kPoints;
  const double mag = 0.2 + 0.15 * (p + 1) * (1 + std::cos(3 * th)) / 2;
  const double ph = -(p + 1) * 40 * th;
  re = mag * std::cos(ph);
  im = mag * std::sin(ph);
}

struct TraceData4 {
  std::vector<double> re[4], im[4];
  TraceData4() {
    for (int p = 0; p < 4; ++p) {
      re[p].resize(kPoints);
      im[p].resize(kPoints);
      for (int i = 0; i < kPoints; ++i) Point(p, i, re[p][i], im[p][i]);
    }
  }
};

void SetUpChannels() {
  Plan().NumPoints = kPoints;
  Plan().FreqStart = 1e6;
  Plan().FreqStep = 6e5;
  Graphs().DisplayLayout = "all";
  for (int c = 1; c <= 4; ++c) {
    Graphs().GraphSetup(c).Parameter = kParameters[c - 1];
    Graphs().GraphSetup(c).Format = kFormats[c - 1];
    Graphs().GraphSetup(c).Units = kUnits[c - 1];
  }
}

void BM_FormatFourTraces(benchmark::State& state) {
  static const TraceData4 d;
  SetUpChannels();
  for (auto _ : state) {
    for (int p = 0; p < 4; ++p)
      FormatTraceBlock(d.re[p].data(), d.im[p].data(), 1, kPoints, kParameters[p], 0);
    benchmark::DoNotOptimize(Traces().TraceData(4, kPoints, 1));
  }
  state.counters["points"] = 4 * kPoints;
}
BENCHMARK(BM_FormatFourTraces)->MinWarmUpTime(0.2)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

// The same through the per-point entry the sweep loops use.
void BM_FormatFourTracesPerPoint(benchmark::State& state) {
  static const TraceData4 d;
  SetUpChannels();
  for (auto _ : state) {
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < kPoints; ++i)
        FormatTraces(d.re[p][i], d.im[p][i], i + 1, kParameters[p], 0);
    benchmark::DoNotOptimize(Traces().TraceData(4, kPoints, 1));
  }
}
BENCHMARK(BM_FormatFourTracesPerPoint)->Unit(benchmark::kMicrosecond);

// Harmonic k of a 4096-point sweep: a reflection at 30 ns of 0.5 and one at
// 80 ns of -0.3, with the 5 ns of the view's delay.
void FillTdInput() {
  TimeDomainState& td = TimeDomain();
  const double df = 1.4648e6;
  for (int k = 1; k <= 4096; ++k) {
    const double w = 2 * std::numbers::pi * k * df;
    td.TDInputRe[k] = 0.5 * std::cos(w * 35e-9) - 0.3 * std::cos(w * 85e-9);
    td.TDInputIm[k] = -0.5 * std::sin(w * 35e-9) + 0.3 * std::sin(w * 85e-9);
  }
}

void BM_TimeDomainTransform4096(benchmark::State& state) {
  Plan().NumPoints = 4096;
  FillTdInput();
  for (auto _ : state) {
    TimeDomainTransform("KaiserB", "Auto", 5, 50);
    benchmark::DoNotOptimize(TimeDomain().TDStep[8192]);
  }
}
// Warm: the plan is made before the timing starts (its first transform is
// a row of its own, --first-transform below).
BENCHMARK(BM_TimeDomainTransform4096)->MinWarmUpTime(0.2)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

double CpuUs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return 1e6 * static_cast<double>(t.tv_sec) + 1e-3 * static_cast<double>(t.tv_nsec);
}

// --first-transform: in this fresh process, the CPU time of the first 4096-
// point transform (its plan made, the process's first use of FFTW and of
// the time-domain state) and of the fastest of 50 after it; then of the
// first 1024-point transform (a new size: its plan and window weights) and
// the fastest of 50 after it, as one line of JSON.
double FirstAndWarm(int points, double& warm) {
  Plan().NumPoints = points;
  FillTdInput();
  double t0 = CpuUs();
  TimeDomainTransform("KaiserB", "Auto", 5, 50);
  const double first = CpuUs() - t0;
  warm = 1e30;
  for (int k = 0; k < 50; ++k) {
    t0 = CpuUs();
    TimeDomainTransform("KaiserB", "Auto", 5, 50);
    warm = std::min(warm, CpuUs() - t0);
  }
  return first;
}

int FirstTransform() {
  double warm = 0, sizeWarm = 0;
  const double first = FirstAndWarm(4096, warm);
  const double sizeFirst = FirstAndWarm(1024, sizeWarm);
  std::printf("{\"first_us\": %.1f, \"warm_us\": %.1f, \"size_first_us\": %.1f, \"size_warm_us\": %.1f}\n",
              first, warm, sizeFirst, sizeWarm);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--first-transform") == 0) return FirstTransform();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
