// Solving a full 12-term (insertable) calibration at 10001 points and
// applying its terms to a 10001-point two-port measurement through the
// sweep's correction (correction::Correct12Term), and to 100001 points
// against the memory's bandwidth.
// bench/skrf_cal_bench.py times scikit-rf's TwelveTerm on the same readings;
// scripts/bench-cal runs both and prints the ratio. scikit-rf is handed its
// ideal standards; the solve here models them from the kits, once per kit and
// plan: Solve12TermInsertable is a solve again with the same kits and plan
// (a step re-measured and applied again), Solve12TermInsertableNewKits the
// first solve after the kits changed, which models every standard anew.
//
//   bench_cal --dump-data=FILE       writes the readings for the Python side and exits
//   bench_cal --dump-data-101=FILE   the same for a 101-point plan
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>
#include <memory>
#include <string>

#include "calibration/calmath.h"
#include "calibration/calsolvers.h"
#include "calibration/correction.h"
#include "calibration/standardsblock.h"
#include "rfmath/complex.h"
#include "tests/calibration/calsetup.h"

using namespace calsetup;

namespace {

constexpr int kPoints = 10001;

SP Dut(double f) { return calmodel::LowPassFilter(f); }
SP Flush(double) { return {0, 1, 1, 0}; }

// The readings of the calibration steps and of the device, made once.
struct Data {
  Rig rig;
  std::unique_ptr<CalibrationState> raw;  // the state the steps leave
  std::array<PointArray, 8> dut{};       // S11, S21, S12, S22 (re, im) as measured
  std::array<PointArray, 8> out{};
  explicit Data(int points = kPoints) {
    ResetAll();
    n = points;
    SetPlan(10e6, 6e9, points);
    rig.kit1 = LossyOffsetKit();
    rig.kit2 = SecondKit();
    SetKit(1, rig.kit1);
    SetKit(2, rig.kit2);
    rig.InsertableSteps(false);
    raw = std::make_unique<CalibrationState>(Cal());
    for (int i = 0; i < points; ++i) {
      const calmodel::Raw r = rig.Read(Freq(i), Dut(Freq(i)));
      const C v[4] = {r.m11, r.m21, r.m12, r.m22};
      for (int k = 0; k < 4; ++k) {
        dut[2 * k][i] = v[k].real();
        dut[2 * k + 1][i] = v[k].imag();
      }
    }
  }
  // The solver consumes the raw thru and isolation in place.
  void RestoreRaw() {
    ErrorTermTable& t = Cal().ErrorTerms;
    for (int k : {0, 1, 2, 3, 18, 19, 20, 21})
      std::copy_n(raw->ErrorTerms[k].begin(), n, t[k].begin());
  }
  int n = kPoints;
};

Data& Shared() {
  static Data d;
  return d;
}

// A 101-point plan: the fixed cost of a solve weighs more. It sets the
// shared state up anew, so its benchmark runs after every other one.
constexpr int kFewPoints = 101;
Data& SharedFew() {
  static Data d(kFewPoints);
  return d;
}

void BM_Solve12TermInsertable(benchmark::State& state) {
  Data& d = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    d.RestoreRaw();
    state.ResumeTiming();
    CalcTerms12Insertable();
    benchmark::ClobberMemory();
  }
  state.counters["time_per_point"] =
      benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_Solve12TermInsertable)->Unit(benchmark::kMillisecond);

// The same after each kit has changed (as after loading a kit or changing
// the plan): the kits' standards at the plan's points are made anew, where
// the solve above, like a re-measured step applied again, finds them kept
// from the solve before (and scikit-rf is handed its ideals).
// A solve of a few points takes about as long as pausing the timer twice
// (a system call here); there the raw terms are put back inside the timed
// part, which then holds that copy too.
void SolveWithNewKits(benchmark::State& state, Data& d, int points) {
  CalKitState& kit = CalKit();
  // Each open capacitance one unit in the last place up and back: both kits
  // differ from the solve before, so both ports' standards are made anew (an
  // absolute nudge smaller than half a unit of one kit's value would leave
  // that kit as it was).
  const double cf1 = kit.Kit1CF0, cf2 = kit.Kit2CF0;
  const double up1 = std::nextafter(cf1, 1.0), up2 = std::nextafter(cf2, 1.0);
  const bool pause = points > 1000;
  bool nudged = false;
  for (auto _ : state) {
    if (pause) state.PauseTiming();
    d.RestoreRaw();
    nudged = !nudged;
    kit.Kit1CF0 = nudged ? up1 : cf1;
    kit.Kit2CF0 = nudged ? up2 : cf2;
    if (pause) state.ResumeTiming();
    CalcTerms12Insertable();
    benchmark::ClobberMemory();
  }
  kit.Kit1CF0 = cf1;
  kit.Kit2CF0 = cf2;
  state.counters["time_per_point"] =
      benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}
void BM_Solve12TermInsertableNewKits(benchmark::State& state) {
  SolveWithNewKits(state, Shared(), kPoints);
}
BENCHMARK(BM_Solve12TermInsertableNewKits)->Unit(benchmark::kMillisecond);

void SetPointCounter(benchmark::State& state, int points) {
  state.counters["time_per_point"] = benchmark::Counter(
      points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Both ports' kit standards alone at every point, as the first solve after
// a kit change makes them (the part of it that scikit-rf is handed).
void BM_KitStandards(benchmark::State& state) {
  Shared();
  const PlanPoint plan{Plan().FreqStart, Plan().FreqStep, Plan().CWMode};
  standardsblock::Standards g;
  for (auto _ : state) {
    const KitStandards kit1(KitPort(CalKit(), 1), 1e-20, Enhancement().SysZo);
    const KitStandards kit2(KitPort(CalKit(), 2), 1e-20, Enhancement().SysZo);
    for (int i0 = 0; i0 < kPoints; i0 += standardsblock::kBlock) {
      standardsblock::BlockPoints points(plan, i0 + 1, std::min(standardsblock::kBlock, kPoints - i0));
      benchmark::DoNotOptimize(kit1.AtBlock(plan, points, g));
      benchmark::DoNotOptimize(kit2.AtBlock(plan, points, g));
      benchmark::ClobberMemory();
    }
  }
  SetPointCounter(state, kPoints);
}
BENCHMARK(BM_KitStandards)->Unit(benchmark::kMillisecond);

correction::TwoPortIn In(const std::array<PointArray, 8>& v) {
  return {v[0].data(), v[1].data(), v[2].data(), v[3].data(),
          v[4].data(), v[5].data(), v[6].data(), v[7].data()};
}
correction::TwoPortOut Out(std::array<PointArray, 8>& v) {
  return {v[0].data(), v[1].data(), v[2].data(), v[3].data(),
          v[4].data(), v[5].data(), v[6].data(), v[7].data()};
}

// The 12-term correction of every point, as the sweep runs it.
void BM_Apply12Term(benchmark::State& state) {
  Data& d = Shared();
  d.RestoreRaw();
  CalcTerms12Insertable();
  const correction::Terms12 t = correction::TermsOf(Cal().ErrorTerms);
  for (auto _ : state) {
    correction::Correct12Term(t, In(d.dut), Out(d.out), 0, kPoints);
    benchmark::DoNotOptimize(d.out.data());
    benchmark::ClobberMemory();
  }
  SetPointCounter(state, kPoints);
}
BENCHMARK(BM_Apply12Term)->Unit(benchmark::kMillisecond);

// The point-by-point form it is tested against.
void BM_Apply12TermPerPoint(benchmark::State& state) {
  Data& d = Shared();
  d.RestoreRaw();
  CalcTerms12Insertable();
  const correction::Terms12 t = correction::TermsOf(Cal().ErrorTerms);
  for (auto _ : state) {
    correction::Correct12TermPerPoint(t, In(d.dut), Out(d.out), 0, kPoints);
    benchmark::DoNotOptimize(d.out.data());
    benchmark::ClobberMemory();
  }
  SetPointCounter(state, kPoints);
}
BENCHMARK(BM_Apply12TermPerPoint)->Unit(benchmark::kMillisecond);

// 100001 points: the 32 arrays read (24 of terms, 8 of readings) and 8
// written no longer fit in the caches, so this one meets the memory's
// bandwidth (the "bandwidth_ns" counter: the bytes moved per point at the
// speed of a plain copy of the same size measured alongside).
void BM_Apply12Term100001(benchmark::State& state) {
  constexpr int kBig = 100001;
  Data& d = Shared();
  d.RestoreRaw();
  CalcTerms12Insertable();
  const ErrorTermTable& table = Cal().ErrorTerms;
  const correction::Terms12 small = correction::TermsOf(table);
  // Each array repeats the 10001 points' values ten times over.
  std::vector<std::vector<double>> terms(24, std::vector<double>(kBig));
  std::vector<std::vector<double>> in(8, std::vector<double>(kBig)), out(8, std::vector<double>(kBig));
  const double* const* src = &small.edRe;
  for (int a = 0; a < 24; ++a)
    for (int k = 0; k < kBig; ++k) terms[a][k] = src[a][k % kPoints];
  for (int a = 0; a < 8; ++a)
    for (int k = 0; k < kBig; ++k) in[a][k] = d.dut[a][k % kPoints];
  correction::Terms12 t = small;
  const double** dst = &t.edRe;
  for (int a = 0; a < 24; ++a) dst[a] = terms[a].data();
  const correction::TwoPortIn m{in[0].data(), in[1].data(), in[2].data(), in[3].data(),
                                in[4].data(), in[5].data(), in[6].data(), in[7].data()};
  const correction::TwoPortOut s{out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                                 out[4].data(), out[5].data(), out[6].data(), out[7].data()};
  for (auto _ : state) {
    correction::Correct12Term(t, m, s, 0, kBig);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetPointCounter(state, kBig);
  // The memory bound: the same 40 arrays' bytes streamed by memcpy.
  std::vector<double> from(32 * static_cast<size_t>(kBig)), to(8 * static_cast<size_t>(kBig));
  // CPU time of this thread, as the benchmark's own time_per_point counts,
  // so that a busy machine does not stretch one side of the ratio only.
  auto cpuNs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
  };
  const double t0 = cpuNs();
  constexpr int kCopies = 20;
  for (int r = 0; r < kCopies; ++r) {
    // 32 arrays read, 8 written: 8 of the 32 copied, each line of the
    // other 24 read once.
    for (int a = 0; a < 8; ++a)
      std::memcpy(to.data() + a * static_cast<size_t>(kBig),
                  from.data() + 4 * a * static_cast<size_t>(kBig), sizeof(double) * kBig);
    double sum = 0;
    for (int a = 0; a < 32; ++a) {
      if (a % 4 == 0) continue;
      const double* p = from.data() + a * static_cast<size_t>(kBig);
      for (int k = 0; k < kBig; k += 8) sum += p[k];
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  const double ns = cpuNs() - t0;
  state.counters["bandwidth_ns"] = ns / kCopies / kBig;
}
BENCHMARK(BM_Apply12Term100001)->Unit(benchmark::kMillisecond);

// Registered last: see SharedFew.
void BM_Solve12TermInsertableNewKits101(benchmark::State& state) {
  SolveWithNewKits(state, SharedFew(), kFewPoints);
}
BENCHMARK(BM_Solve12TermInsertableNewKits101)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kDump = "--dump-data=";
  constexpr const char* kDumpFew = "--dump-data-101=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kDumpFew, std::strlen(kDumpFew)) == 0) {
      Data& d = SharedFew();
      Cal() = *d.raw;
      WriteOracleInput(argv[i] + std::strlen(kDumpFew), OracleRows(d.rig, d.rig.kit2, Flush, Dut));
      return 0;
    } else if (std::strncmp(argv[i], kDump, std::strlen(kDump)) == 0) {
      Data& d = Shared();
      Cal() = *d.raw;
      WriteOracleInput(argv[i] + std::strlen(kDump), OracleRows(d.rig, d.rig.kit2, Flush, Dut));
      return 0;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
