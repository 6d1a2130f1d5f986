// Per-point two-port conversions over a full 10001-point trace, held as the
// sweep holds it: separate real and imaginary arrays per parameter.
// bench/skrf_bench.py times scikit-rf's vectorised equivalents on the same
// data; scripts/bench runs both and prints the ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "rfmath/complex.h"
#include "rfmath/twoport.h"

namespace {

constexpr int kPoints = 10001;

// Four complex parameters (11, 12, 21, 22) of a trace.
struct Trace {
  // Indexed by parameter first, then by point; sizing both sets here makes every later write by
  // index valid.
  std::array<std::vector<double>, 4> re, im;
  Trace() {
    for (auto& v : re) v.assign(kPoints, 0);
    for (auto& v : im) v.assign(kPoints, 0);
  }
  void Set(int p, int i, std::complex<double> z) {
    re[p][i] = z.real();
    im[p][i] = z.imag();
  }
};

// The same closed-form data as skrf_bench.py builds.
struct Data {
  // Each benchmark takes its input from s, z or t and writes its results to out.
  Trace s, z, t, out;
  Data() {
    using std::polar;
    for (int i = 0; i < kPoints; ++i) {
      const double th = 2 * std::numbers::pi * i / kPoints;
      // th makes one turn over the trace, so its factor is the number of turns a phase winds: at i
      // = 5000 the first parameter has wound almost 3.5 of its 7.
      s.Set(0, i, polar(0.3, 7 * th));
      s.Set(1, i, polar(0.8, -3 * th));
      s.Set(2, i, polar(0.8, -3 * th));
      s.Set(3, i, polar(0.25, 5 * th + 1));
      z.Set(0, i, {60, 20 * std::cos(th)});
      z.Set(1, i, {10, 5 * std::sin(th)});
      z.Set(2, i, {10, 5 * std::sin(th)});
      z.Set(3, i, {45, -15 * std::sin(2 * th)});
    }
    // Needs s complete; t then describes the same networks as s, which gives TToS consistent
    // input.
    for (int i = 0; i < kPoints; ++i)
      SToT(s.re[0][i], s.im[0][i], s.re[1][i], s.im[1][i], s.re[2][i], s.im[2][i], s.re[3][i],
           s.im[3][i], t.re[0][i], t.im[0][i], t.re[1][i], t.im[1][i], t.re[2][i], t.im[2][i],
           t.re[3][i], t.im[3][i]);
  }
};

// Built on the first call, which Run makes before its timed loop, so filling the arrays is not
// measured.
Data& Shared() {
  static Data d;
  return d;
}

void PerPoint(benchmark::State& state) {
  // Multiplies kPoints by the iterations, divides by the elapsed time and inverts, giving seconds
  // per point: a 1 ms pass shows about 100 ns.
  state.counters["time_per_point"] = benchmark::Counter(
      kPoints, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Expands to eight element expressions, usable as inputs or as outputs taken by reference. Both
// arguments are pasted repeatedly without parentheses, so pass simple expressions without side
// effects.
#define IN8(tr, i)                                                                           \
  tr.re[0][i], tr.im[0][i], tr.re[1][i], tr.im[1][i], tr.re[2][i], tr.im[2][i], tr.re[3][i], \
      tr.im[3][i]

template <class F>
void Run(benchmark::State& state, F convert) {
  Data& d = Shared();
  for (auto _ : state) {
    // One iteration covers the whole trace, as PerPoint assumes. The escaped pointer and the
    // clobber keep the compiler from dropping the stores.
    for (int i = 0; i < kPoints; ++i) convert(d, i);
    benchmark::DoNotOptimize(d.out.re[0].data());
    benchmark::ClobberMemory();
  }
  PerPoint(state);
}

void BM_CDiv(benchmark::State& state) {
  Run(state, [](Data& d, int i) {
    CDiv(d.s.re[0][i], d.s.im[0][i], d.s.re[2][i], d.s.im[2][i], d.out.re[0][i], d.out.im[0][i]);
  });
}

void BM_SToZ(benchmark::State& state) {
  Run(state, [](Data& d, int i) { SToZ(50, IN8(d.s, i), IN8(d.out, i)); });
}

void BM_ZToS(benchmark::State& state) {
  Run(state, [](Data& d, int i) { ZToS(50, IN8(d.z, i), IN8(d.out, i)); });
}

void BM_RenormaliseZ0(benchmark::State& state) {
  Run(state, [](Data& d, int i) { RenormaliseZ0(50, 75, IN8(d.s, i), IN8(d.out, i)); });
}

void BM_SToT(benchmark::State& state) {
  Run(state, [](Data& d, int i) { SToT(IN8(d.s, i), IN8(d.out, i)); });
}

void BM_TToS(benchmark::State& state) {
  Run(state, [](Data& d, int i) { TToS(IN8(d.t, i), IN8(d.out, i)); });
}

}  // namespace

BENCHMARK(BM_CDiv);
BENCHMARK(BM_SToZ);
BENCHMARK(BM_ZToS);
BENCHMARK(BM_RenormaliseZ0);
BENCHMARK(BM_SToT);
BENCHMARK(BM_TToS);

BENCHMARK_MAIN();
