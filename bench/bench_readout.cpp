// TavrinLink's text read-out at 10001 points: GetData of every point as
// "LOGMAG" and as "GD" (the group-delay table rebuilt each time, as after a
// measurement), and the "PK" search that reads every point through the text
// read-out. "allocs" counts heap allocations per call: the answer's buffer
// only, never one per point.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/alloccount.h"
#include "remote/readout.h"
#include "remote/remotestate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace {

constexpr int kPoints = 10001;

void SetUp() {
  SweepPlanState& plan = Plan();
  plan.NumPoints = kPoints;
  plan.FreqStart = 3e5;
  plan.FreqStep = (6e9 - 3e5) / (kPoints - 1);
  plan.FreqStop = 6e9;
  plan.FreqMax = 6.01e9;
  Remote().FreqMin = 3e5;
  CorrectedDataState& d = CorrectedData();
  for (int n = 1; n <= kPoints; ++n) {
    const double t = (n - 1) / double(kPoints - 1);
    const auto i = static_cast<std::size_t>(n - 1);
    const double a = std::pow(10.0, (-3 - 20 * t + 3 * std::sin(50 * t)) / 20);
    d.S21Re[i] = a * std::cos(-900 * t);
    d.S21Im[i] = a * std::sin(-900 * t);
  }
}

template <class F>
void Run(benchmark::State& state, F&& call) {
  SetUp();
  long allocations = 0;
  for (auto _ : state) {
    const long before = HeapAllocations();
    benchmark::DoNotOptimize(call());
    allocations += HeapAllocations() - before;
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) /
                                                static_cast<double>(state.iterations()));
  state.counters["points/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}

void BM_GetDataLogMagAllPoints(benchmark::State& state) {
  Run(state, [] { return GetDataValue("S21", "LOGMAG", 0); });
}
BENCHMARK(BM_GetDataLogMagAllPoints)->Unit(benchmark::kMillisecond);

void BM_GetDataGroupDelayAllPoints(benchmark::State& state) {
  Run(state, [] {
    Remote().GroupDelayStale.fill(true);
    return GetDataValue("S21", "GD", 0);
  });
}
BENCHMARK(BM_GetDataGroupDelayAllPoints)->Unit(benchmark::kMillisecond);

void BM_FindPeak(benchmark::State& state) {
  Run(state, [] { return FindTracePoint(1000, "S21", "LOGMAG", "PK"); });
}
BENCHMARK(BM_FindPeak)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
