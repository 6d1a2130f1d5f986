// TavrinLink's single-shot engine against what the link can deliver.
//
// BM_RemoteTwoPortPerPoint: the two-port block processors (read both
// records, average, isolation, 12-term or unknown-thru correction, delays,
// Z0 step, one yield per point) over a 10001-point sweep whose records are
// served from memory by a replay device, so that only our code is timed.
// The FT240X link delivers about 15,000 two-direction points per second;
// "x_link_rate" states how many times faster the processing runs, and
// "allocs_per_point" must read 0.
//
// BM_RemoteTimeDomain: one time-domain computation of a 1024-point trace
// (pre-shift, 1025 x 2048 transform, spline over the step response,
// 1024 resampled values).
//
// Run on demand: build-dir/bench/bench_remote
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloccount.h"
#include "bench/replaydevice.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftdevice.h"
#include "remote/commands.h"
#include "remote/measure.h"
#include "remote/remotestate.h"
#include "simulator/simulator.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/timedomain.h"

namespace {

using benchdevice::OpenLink;
using benchdevice::ReplayProvider;

constexpr int32_t kPoints = 10001;
constexpr size_t kBytesPerPoint = 64;  // forward and reverse record
constexpr double kLinkPointsPerSecond = 15000;

void Fill(PointArray& re, PointArray& im, double r, double i) {
  re.fill(r);
  im.fill(i);
}

// Terms of a believable calibration, constant over frequency (the cost does
// not depend on them), both two-port kinds at once.
void SetUpTerms() {
  ErrorTermTable& t = Cal().ErrorTerms;
  Fill(t.EDRe(), t.EDIm(), 0.03, 0.01);
  Fill(t.ESRe(), t.ESIm(), 0.1, -0.05);
  Fill(t.ERTRe(), t.ERTIm(), 0.9, 0.1);
  Fill(t.ELRe(), t.ELIm(), 0.08, 0.02);
  Fill(t.ETTRe(), t.ETTIm(), 0.85, -0.1);
  Fill(t.EXStoredRe(), t.EXStoredIm(), 1e-5, 0);
  Fill(t.EDRevRe(), t.EDRevIm(), 0.02, -0.01);
  Fill(t.ESRevRe(), t.ESRevIm(), 0.09, 0.04);
  Fill(t.ERTRevRe(), t.ERTRevIm(), 0.88, -0.05);
  Fill(t.ELRevRe(), t.ELRevIm(), 0.07, -0.03);
  Fill(t.ETTRevRe(), t.ETTRevIm(), 0.86, 0.08);
  Fill(t.EXStoredRevRe(), t.EXStoredRevIm(), 1e-5, 0);
  for (auto p : {t.A11(), t.A22(), t.B11(), t.B22(), t.K()}) Fill(p.Re, p.Im, 0.95, 0.05);
  for (auto p : {t.A12(), t.A21(), t.B12(), t.B21()}) Fill(p.Re, p.Im, 0.02, -0.01);
  CalibrationState& cal = Cal();
  cal.CalOn = cal.Cal12Term = true;
  cal.EnhancedIsolation = 0;
  RefPlaneRecord& ref = Enhancement().RefPlaneSet;
  ref.S11Length = ref.S21Length = ref.S12Length = ref.S22Length = 0.01;
  ref.S11Delay = ref.S21Delay = ref.S12Delay = ref.S22Delay = 3.3e-11;
}

// One simulated instrument with a 10001-point plan, and one two-port
// sweep's records captured from it.
struct Rig {
  simulator::Simulator sim;
  ReplayProvider replay;

  Rig() {
    platform::clock::VirtualScope clock(0, 1);
    sim.instrument().SetNoise(false);
    sim.instrument().SetPointTimeUs(10);
    OpenLink(&sim);
    InitRemoteDefaults();
    SweepPlanState& p = Plan();
    p.NumPoints = kPoints;
    p.FreqStart = 1e6;
    p.FreqStep = (6e9 - 1e6) / (kPoints - 1);
    RemLoadFreqSweep();
    if (!p.SweepLoaded) std::abort();
    SetUpTerms();
    UsbWrite("A");
    std::string all;
    const size_t want = kPoints * kBytesPerPoint;
    while (all.size() < want) {
      const int32_t waiting = UsbBytesWaiting();
      if (waiting > 0) all += UsbRead(std::min<int32_t>(waiting, 4096));
      else platform::clock::Advance(1);
    }
    replay.buffer.bytes.assign(all.begin(), all.begin() + static_cast<long>(want));
  }
};

Rig& TheRig() {
  static Rig* rig = new Rig;
  return *rig;
}

void BM_RemoteTwoPortPerPoint(benchmark::State& state) {
  Rig& rig = TheRig();
  OpenLink(&rig.replay);
  const bool unknownThru = state.range(0) != 0;
  Cal().CalUnknownThru = unknownThru;
  RemoteState& remote = Remote();
  long allocs = 0;
  for (auto _ : state) {
    rig.replay.buffer.at = 0;
    remote.PointsReceivedAll = 0;
    const long before = HeapAllocations();
    while (remote.PointsReceivedAll < kPoints)
      unknownThru ? RemProcessAllUTBlock() : RemProcessAllBlock();
    allocs += HeapAllocations() - before;
  }
  const double points = static_cast<double>(state.iterations()) * kPoints;
  state.counters["points_per_s"] = benchmark::Counter(points, benchmark::Counter::kIsRate);
  state.counters["x_link_rate"] =
      benchmark::Counter(points / kLinkPointsPerSecond, benchmark::Counter::kIsRate);
  state.counters["allocs_per_point"] = static_cast<double>(allocs) / points;
}
BENCHMARK(BM_RemoteTwoPortPerPoint)->ArgName("unknown_thru")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RemoteTimeDomain(benchmark::State& state) {
  TheRig();
  SweepPlanState& p = Plan();
  const int32_t points = p.NumPoints;
  p.NumPoints = kTDPoints;
  CorrectedDataState& d = CorrectedData();
  for (int k = 0; k < kTDPoints; ++k) {
    d.S21Re[static_cast<size_t>(k)] = 0.5 * std::cos(0.01 * k);
    d.S21Im[static_cast<size_t>(k)] = -0.5 * std::sin(0.01 * k);
  }
  RemTimeDomainS21();  // work areas sized once
  long allocs = 0;
  for (auto _ : state) {
    Remote().TimeDomainStale.fill(true);
    const long before = HeapAllocations();
    benchmark::DoNotOptimize(RemTimeDomainS21());
    allocs += HeapAllocations() - before;
  }
  state.counters["allocs_per_transform"] =
      static_cast<double>(allocs) / static_cast<double>(state.iterations());
  p.NumPoints = points;
}
BENCHMARK(BM_RemoteTimeDomain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
