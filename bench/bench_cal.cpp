// Solving a full 12-term (insertable) calibration at 10001 points and
// applying its terms to a 10001-point two-port measurement, as the sweep
// applies them (separate real and imaginary arrays, CMul/CDiv per point).
// bench/skrf_cal_bench.py times scikit-rf's TwelveTerm on the same readings;
// scripts/bench-cal runs both and prints the ratio.
//
//   bench_cal --dump-data=FILE   writes the readings for the Python side and exits
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "calibration/calmath.h"
#include "calibration/calsolvers.h"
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
  Data() {
    ResetAll();
    SetPlan(10e6, 6e9, kPoints);
    rig.kit1 = LossyOffsetKit();
    rig.kit2 = SecondKit();
    SetKit(1, rig.kit1);
    SetKit(2, rig.kit2);
    rig.InsertableSteps(false);
    raw = std::make_unique<CalibrationState>(Cal());
    for (int i = 0; i < kPoints; ++i) {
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
    for (int k : {0, 1, 2, 3, 18, 19, 20, 21}) t[k] = raw->ErrorTerms[k];
  }
};

Data& Shared() {
  static Data d;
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

// The 12-term correction of every point.
void BM_Apply12Term(benchmark::State& state) {
  Data& d = Shared();
  d.RestoreRaw();
  CalcTerms12Insertable();
  const ErrorTermTable& t = Cal().ErrorTerms;
  using namespace calmath;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      const Cx s11{d.dut[0][i], d.dut[1][i]}, s21{d.dut[2][i], d.dut[3][i]};
      const Cx s12{d.dut[4][i], d.dut[5][i]}, s22{d.dut[6][i], d.dut[7][i]};
      const Cx ES = At(t.ES(), i), ESr = At(t.ESRev(), i), EL = At(t.EL(), i),
               ELr = At(t.ELRev(), i);
      const Cx a = (s11 - At(t.ED(), i)) / At(t.ERT(), i);
      const Cx b = (s22 - At(t.EDRev(), i)) / At(t.ERTRev(), i);
      const Cx c = (s21 - At(t.EX(), i)) / At(t.ETT(), i);
      const Cx e = (s12 - At(t.EXRev(), i)) / At(t.ETTRev(), i);
      const Cx one = Real(1);
      const Cx D = (one + a * ES) * (one + b * ESr) - c * EL * ELr * e;
      const Cx r21 = c * (one + b * (ESr - EL)) / D;
      const Cx r11 = (a * (one + b * ESr) - c * EL * e) / D;
      const Cx r12 = e * (one + a * (ES - ELr)) / D;
      const Cx r22 = (b * (one + a * ES) - c * ELr * e) / D;
      const Cx res[4] = {r11, r21, r12, r22};
      for (int k = 0; k < 4; ++k) {
        d.out[2 * k][i] = res[k].re;
        d.out[2 * k + 1][i] = res[k].im;
      }
    }
    benchmark::DoNotOptimize(d.out.data());
    benchmark::ClobberMemory();
  }
  state.counters["time_per_point"] =
      benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_Apply12Term)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kDump = "--dump-data=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kDump, std::strlen(kDump)) == 0) {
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
