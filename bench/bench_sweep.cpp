// The sweep engine's cost against what the link can deliver.
//
// BM_Process12TermPerPoint: the point processing of the full two-port loop
// (read both records, average, isolation, 12-term correction, port
// extension, format for four graphs) over a 10001-point sweep, its records
// served from memory by a replay device so that only our code is timed. The
// FT240X link delivers about 15,000 two-direction points per second; the
// label states how many times faster than that the processing runs, and
// "allocs_per_point" must read 0.
//
// BM_WholeSweepFourGraphs: START to the loop's return for one 10001-point
// 12-term sweep on the virtual clock, four graphs shown, the redraw tick
// every 300 ms of real time, the end-of-sweep redraw included: the program's
// CPU time per point ("cpu_per_point"). The instrument's side is the bytes one
// simulator run produced, answered from memory ("R" to the probe, the
// records to "A"): on a real instrument computing them costs the host
// nothing, so the simulator's own work is no part of the program's figure.
// The program does all of its own: START, every read, every record, the
// ticks' redraws and the end-of-sweep redraw.
//
// BM_WholeSweepFourGraphsWithSimulator: the same against the instrument
// simulator itself, which computes the records in the same process
// ("cpu_per_point_with_simulator", the figure this file reported before).
//
// BM_SimModeSweepCpuShare: what sim mode asks of the processor while it
// sweeps. Three 10001-point 12-term sweeps on the real clock against the
// simulator at its own pace (the records come as the instrument would send
// them, about a second a sweep), with the Qt back end of the dialogs and the
// event loop, four graphs and the redraw tick on a 300 ms QTimer, as Tavrin
// runs. Per sweep, from "SWEEP ON" to the last point, the process's CPU time
// (CLOCK_PROCESS_CPUTIME_ID) less the simulator's own model work (the same
// sweep's records made again afterwards on a virtual clock, timed alike), as
// a share of the sweep's wall time: "cpu_share" the least of the three,
// "cpu_share_max" the most, "model_share" the model work's share.
//
// Run on demand with QT_QPA_PLATFORM=offscreen: build-dir/bench/bench_sweep
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/alloccount.h"
#include "bench/replaydevice.h"
#include "bench/fourgraphs.h"
#include "graph/graphhooks.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftdevice.h"
#include "platform/ui.h"
#include "platform/ui_qt.h"
#include "rfmath/movingaver.h"
#include "simulator/simulator.h"
#include "state/calstate.h"
#include "state/graphsettings.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "sweep/sweeploops.h"
#include "trace/trace.h"

namespace {

using benchdevice::OpenLink;
using benchdevice::ReplayProvider;

constexpr int32_t kPoints = 10001;
constexpr size_t kBytesPerPoint = 64;  // forward and reverse record
constexpr double kLinkPointsPerSecond = 15000;

// The instrument's side of one START from memory: "R" to the probe "Q", the
// captured records to "A"; "YE" and "YN" (and any other command) take no
// reply. Commands come a byte at a time, so they are told apart by length.
class StartReplayDevice : public benchdevice::QuietFtDevice {
 public:
  explicit StartReplayDevice(const std::vector<uint8_t>& sweep) : sweep_(sweep) {}
  uint32_t Write(const uint8_t* data, size_t n, size_t* written) override {
    for (size_t i = 0; i < n; ++i) Take(data[i]);
    *written = n;
    return platform::kFtOk;
  }
  uint32_t ReadNow(uint8_t* buf, size_t n, size_t* got) override {
    const size_t k = std::min(n, Queued());
    std::memcpy(buf, Head(), k);
    Consume(k);
    *got = k;
    return platform::kFtOk;
  }
  uint32_t QueueStatus(size_t* count) override {
    *count = Queued();
    return platform::kFtOk;
  }
  uint32_t Purge(uint32_t mask) override {
    if (mask & 1) Consume(Queued());
    return platform::kFtOk;
  }

 private:
  // Either a short reply or the sweep's records is queued at a time.
  size_t Queued() const { return sweeping_ ? sweep_.size() - at_ : replying_ ? 1 - at_ : 0; }
  const uint8_t* Head() const { return (sweeping_ ? sweep_.data() : &kProbeReply) + at_; }
  void Consume(size_t k) {
    at_ += k;
    if (Queued() == 0) {
      sweeping_ = replying_ = false;
      at_ = 0;
    }
  }
  void Take(uint8_t b) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (afterY_) {
      afterY_ = false;
      if (b == 'N') skip_ = 2;  // "YN" and its count word
      return;
    }
    if (b == 'Y') {
      afterY_ = true;
    } else if (b == 'Q' && Queued() == 0) {
      replying_ = true;
      at_ = 0;
    } else if (b == 'A' && Queued() == 0) {
      sweeping_ = true;
      at_ = 0;
    }
  }

  static constexpr uint8_t kProbeReply = 'R';
  const std::vector<uint8_t>& sweep_;
  bool replying_ = false;
  bool sweeping_ = false;
  size_t at_ = 0;
  bool afterY_ = false;
  int skip_ = 0;
};

class StartReplayProvider : public platform::FtDeviceProvider {
 public:
  explicit StartReplayProvider(const std::vector<uint8_t>& sweep) : sweep_(sweep) {}
  std::unique_ptr<platform::FtDevice> Open(int, const std::string&, uint32_t* status) override {
    *status = platform::kFtOk;
    return std::make_unique<StartReplayDevice>(sweep_);
  }

 private:
  const std::vector<uint8_t>& sweep_;
};

void Fill(PointArray& re, PointArray& im, double r, double i) {
  re.fill(r);
  im.fill(i);
}

// Four graphs of the four parameters, terms of a believable 12-term
// calibration (constant over frequency: the cost does not depend on them).
void SetUpDisplayAndTerms() {
  PicGraph().Resize(1000, 725);
  ShowFourGraphs();
  ErrorTermTable& t = Cal().ErrorTerms;
  Fill(t.EDRe(), t.EDIm(), 0.03, 0.01);
  Fill(t.ESRe(), t.ESIm(), 0.1, -0.05);
  Fill(t.ERTRe(), t.ERTIm(), 0.9, 0.1);
  Fill(t.ELRe(), t.ELIm(), 0.08, 0.02);
  Fill(t.ETTRe(), t.ETTIm(), 0.85, -0.1);
  Fill(t.EXRe(), t.EXIm(), 1e-5, 0);
  Fill(t.EXStoredRe(), t.EXStoredIm(), 1e-5, 0);
  Fill(t.EDRevRe(), t.EDRevIm(), 0.02, -0.01);
  Fill(t.ESRevRe(), t.ESRevIm(), 0.09, 0.04);
  Fill(t.ERTRevRe(), t.ERTRevIm(), 0.88, -0.05);
  Fill(t.ELRevRe(), t.ELRevIm(), 0.07, -0.03);
  Fill(t.ETTRevRe(), t.ETTRevIm(), 0.86, 0.08);
  Fill(t.EXStoredRevRe(), t.EXStoredRevIm(), 1e-5, 0);
  CalibrationState& cal = Cal();
  cal.CalOn = cal.Cal12Term = cal.ThruMeasured = true;
}

// One simulated instrument with a 10001-point plan above the low-frequency
// points, loaded once; and one sweep's records captured from it.
struct Rig {
  simulator::Simulator sim;
  ReplayProvider replay;
  StartReplayProvider start{replay.buffer.bytes};

  Rig() {
    platform::clock::VirtualScope clock(0, 1);
    sim.instrument().SetNoise(false);
    sim.instrument().SetPointTimeUs(10);
    OpenLink(&sim);
    SweepPlanState& p = Plan();
    p.NumPoints = kPoints;
    p.FreqStart = 1e6;
    p.FreqStep = (6e9 - 1e6) / (kPoints - 1);
    p.FreqStop = 6e9;
    SetupStartTables();  // the VCO band tables the point words are made from
    LoadLevelTables();
    LoadFreqSweep();
    if (!p.SweepLoaded) std::abort();
    SetUpDisplayAndTerms();

    UsbWrite(protocol::TwoDirectionSetup());
    UsbWrite(protocol::SweepAll());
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

void BM_Process12TermPerPoint(benchmark::State& state) {
  Rig& rig = TheRig();
  OpenLink(&rig.replay);
  TraceHost().Plot = nullptr;
  SweepState& sw = Sweep();
  sw.NumAverages = static_cast<int16_t>(state.range(0));
  if (sw.NumAverages > 1)
    for (MovingAver* a : {&sw.SweepAver1(), &sw.SweepAver2(), &sw.SweepAver3(), &sw.SweepAver4()})
      a->init(kPoints, sw.NumAverages);
  long allocs = 0;
  for (auto _ : state) {
    rig.replay.buffer.at = 0;
    sw.SweepDrawPos = 0;
    const long before = HeapAllocations();
    // A discarded sweep reads no further point: say so rather than spin.
    while (sw.SweepDrawPos < kPoints && SweepEngine().Fault == FrameFault::None)
      ProcessAll12TermBlock();
    if (SweepEngine().Fault != FrameFault::None) {
      state.SkipWithError(FrameFaultText(SweepEngine().Fault).c_str());
      break;
    }
    allocs += HeapAllocations() - before;
  }
  const double points = static_cast<double>(state.iterations()) * kPoints;
  state.counters["points_per_s"] = benchmark::Counter(points, benchmark::Counter::kIsRate);
  state.counters["allocs_per_point"] = static_cast<double>(allocs) / points;
  sw.NumAverages = 1;
}
BENCHMARK(BM_Process12TermPerPoint)->ArgName("averages")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void WholeSweep(benchmark::State& state, platform::FtDeviceProvider& device, const char* counter) {
  platform::clock::VirtualScope clock(0, 1);
  OpenLink(&device);
  TraceHost().Plot = &GraphPlotSink();
  GraphEngineHooks& graph = GraphHooks();
  graph.DrawMarkers = [](platform::PictureBox& d) { RepaintTracesFromCache(d); };
  graph.RepaintCachedTraces = [](platform::PictureBox& d) { RepaintMemoryAndLimitTraces(d); };
  SweepHostHooks& host = SweepHost();
  host.RedrawGraphs = [](bool keep) { RedrawGraphs(keep); };
  host.DrawMarkers = [] {
    platform::PictureBox& d = PicGraph();
    d.Cls();
    GraphHooks().DrawMarkers(d);
    d.Refresh();
  };
  RedrawGraphs(true);

  platform::ui::ScriptedScope ui;
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastTick = Clock::now();
  ui.backend.onDoEvents = [&] {
    if (Clock::now() - lastTick >= std::chrono::milliseconds(300)) {
      lastTick = Clock::now();
      Timer4_Timer();
    }
    if (Sweep().SweepDrawPos >= kPoints && Sweep().SweepRunning) StopMeasurement_Click();
  };
  for (auto _ : state) {
    Sweep().SweepDrawPos = 0;
    StartMeasurement_Click();
    if (Sweep().SweepDrawPos < kPoints) {
      std::fprintf(stderr, "the sweep did not complete\n");
      std::abort();
    }
  }

  const double points = static_cast<double>(state.iterations()) * kPoints;
  state.counters[counter] =
      benchmark::Counter(points, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  TraceHost().Plot = nullptr;
  SweepHost() = {};
}

void BM_WholeSweepFourGraphs(benchmark::State& state) {
  Rig& rig = TheRig();
  WholeSweep(state, rig.start, "cpu_per_point");
}
BENCHMARK(BM_WholeSweepFourGraphs)->Unit(benchmark::kMillisecond);

void BM_WholeSweepFourGraphsWithSimulator(benchmark::State& state) {
  Rig& rig = TheRig();
  WholeSweep(state, rig.sim, "cpu_per_point_with_simulator");
}
BENCHMARK(BM_WholeSweepFourGraphsWithSimulator)->Unit(benchmark::kMillisecond);

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The simulator's model work of one sweep of the loaded plan: "A" and every
// record made and taken, on a virtual clock so that nothing waits. What the
// simulator spends besides, answering the program's queue polls and reads
// as they come, counts on the program's side.
double ModelCpuSeconds(simulator::Simulator& sim) {
  platform::clock::VirtualScope clock(0, 0);
  OpenLink(&sim);
  const double t0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  UsbWrite(protocol::SweepAll());
  ByteString bytes;
  size_t got = 0;
  while (got < kPoints * kBytesPerPoint) {
    const int32_t waiting = UsbBytesWaiting();
    if (waiting > 0) {
      UsbRead(std::min<int32_t>(waiting, 65536), bytes);
      got += bytes.size();
    } else {
      platform::clock::Advance(std::max<uint32_t>(1, UsbArrivalWaitMs()));
    }
  }
  return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - t0;
}

void BM_SimModeSweepCpuShare(benchmark::State& state) {
  Rig& rig = TheRig();
  simulator::Instrument& inst = rig.sim.instrument();
  inst.SetPointTimeUs(0);  // the pace of the plan's IF bandwidth
  platform::ui::InstallQtBackend();
  TraceHost().Plot = &GraphPlotSink();
  GraphEngineHooks& graph = GraphHooks();
  graph.DrawMarkers = [](platform::PictureBox& d) { RepaintTracesFromCache(d); };
  graph.RepaintCachedTraces = [](platform::PictureBox& d) { RepaintMemoryAndLimitTraces(d); };

  struct Mark {
    double cpu = 0;
    std::chrono::steady_clock::time_point wall;
    bool set = false;
    void Now() {
      cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
      wall = std::chrono::steady_clock::now();
      set = true;
    }
  } start, end;
  SweepHostHooks& host = SweepHost();
  host.RedrawGraphs = [](bool keep) { RedrawGraphs(keep); };
  // The last point's repaint: the sweep is done, STOP as the user would.
  host.DrawMarkers = [&] {
    platform::PictureBox& d = PicGraph();
    d.Cls();
    GraphHooks().DrawMarkers(d);
    d.Refresh();
    if (Sweep().SweepDrawPos >= kPoints && Sweep().SweepRunning) {
      end.Now();
      StopMeasurement_Click();
    }
  };
  // The panel shows it again with every block of points.
  MainStatusPanels().SetText = [&](int panel, const std::string& text) {
    if (panel == 5 && text == "SWEEP ON" && !start.set) start.Now();
  };
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [] { Timer4_Timer(); });
  tick.start(300);

  double least = 1e9, most = 0, model = 0;
  for (auto _ : state) {
    for (int run = 0; run < 3; ++run) {
      OpenLink(&rig.sim);
      RedrawGraphs(true);
      start.set = end.set = false;
      Sweep().SweepDrawPos = 0;
      StartMeasurement_Click();
      if (Sweep().SweepDrawPos < kPoints || !start.set || !end.set) {
        std::fprintf(stderr, "the sweep did not complete\n");
        std::abort();
      }
      const double wall = std::chrono::duration<double>(end.wall - start.wall).count();
      const double work = ModelCpuSeconds(rig.sim);
      const double share = (end.cpu - start.cpu - work) / wall;
      least = std::min(least, share);
      most = std::max(most, share);
      model = std::max(model, work / wall);
    }
  }
  tick.stop();
  state.counters["cpu_share"] = least;
  state.counters["cpu_share_max"] = most;
  state.counters["model_share"] = model;
  inst.SetPointTimeUs(10);
  MainStatusPanels() = {};
  TraceHost().Plot = nullptr;
  SweepHost() = {};
  platform::ui::SetBackend(nullptr);
}
BENCHMARK(BM_SimModeSweepCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);

// The processing rate set against what the link can deliver, printed once
// the runs are done.
class HeadroomReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const auto it = r.counters.find("points_per_s");
      if (it == r.counters.end() || r.run_type != Run::RT_Iteration) continue;
      std::printf("  %s: %.0f points/s, %.1fx the link's ~%.0f two-direction points/s\n",
                  r.benchmark_name().c_str(), it->second.value, it->second.value / kLinkPointsPerSecond,
                  kLinkPointsPerSecond);
    }
  }
};

}  // namespace

// Text needs the font database of a GUI application, which must end before
// the process's own statics do.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  HeadroomReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
