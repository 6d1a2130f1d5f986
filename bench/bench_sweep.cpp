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
// BM_SimModeCpuShare/kind:K/points:P: what sim mode asks of the processor
// while it sweeps, each loop kind at 201 and 10001 points at 10 kHz, on the
// real clock against the simulator at its own pace, the picture shown in
// its widget; the simulator's own model work is taken off (see below).
// BM_DemoModeCpuShare: the same of demo mode, whole.
//
// Run on demand with QT_QPA_PLATFORM=offscreen: build-dir/bench/bench_sweep;
// scripts/bench runs the sim-mode and demo-mode shares on an X server
// (xvfb-run, QT_QPA_PLATFORM=xcb), where every repaint goes to the server
// as the program's do.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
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
#include "link/demo.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftdevice.h"
#include "platform/picturebox_qt.h"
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
BENCHMARK(BM_WholeSweepFourGraphs)->MinWarmUpTime(0.5)->MinTime(2.0)->Unit(benchmark::kMillisecond);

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

// The sweep loops by the calibration that picks them.
enum LoopKind : int { kS11, kS21, kS11S21, k12Term, kUnknownThru };
constexpr const char* kLoopNames[] = {"S11", "S21", "S11+S21", "12-term", "unknown thru"};

void SelectLoop(int kind) {
  CalibrationState& cal = Cal();
  cal.CalS11 = kind == kS11;
  cal.CalS21 = kind == kS21;
  cal.CalS11S21 = kind == kS11S21;
  cal.Cal12Term = kind == k12Term || kind == kUnknownThru;
  cal.CalUnknownThru = kind == kUnknownThru;
  if (kind == kUnknownThru) {
    // A = B = identity, k = 1.
    ErrorTermTable& t = Cal().ErrorTerms;
    for (int k = 36; k <= 53; ++k) t.UTTerm(k).fill(0);
    for (int k : {36, 40, 44, 48, 52}) t.UTTerm(k).fill(1);
  }
}

// The point counter of the loop's routine.
int32_t PointsDone(int kind) {
  const SweepState& sw = Sweep();
  return kind == kS11 ? sw.PointsReceived : kind == kS21 ? sw.SweepPointIndex : sw.SweepDrawPos;
}

// The simulator's plan of `points` points from 1 MHz to 6 GHz at 10 kHz.
void LoadPlan(simulator::Simulator& sim, int32_t points) {
  platform::clock::VirtualScope clock(0, 1);
  OpenLink(&sim);
  SweepPlanState& p = Plan();
  if (p.NumPoints == points && p.SweepLoaded) return;
  p.NumPoints = points;
  p.FreqStart = 1e6;
  p.FreqStep = (6e9 - 1e6) / (points - 1);
  p.FreqStop = 6e9;
  p.IFBWIndex = 4;
  LoadFreqSweep();
  if (!p.SweepLoaded) std::abort();
}

// The simulator's model work of one sweep of the loaded plan: the sweep
// command and every record made and taken, on a virtual clock so that
// nothing waits. What the simulator spends besides, answering the program's
// queue polls and reads as they come, counts on the program's side.
double ModelCpuSeconds(simulator::Simulator& sim, bool twoDirection) {
  platform::clock::VirtualScope clock(0, 0);
  OpenLink(&sim);
  const double t0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  UsbWrite(twoDirection ? protocol::SweepAll() : protocol::SweepForward());
  const size_t want = static_cast<size_t>(Plan().NumPoints) * (twoDirection ? 64 : 32);
  ByteString bytes;
  size_t got = 0;
  while (got < want) {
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

// Sweeps as Tavrin runs them on the real clock: the Qt back end of the
// dialogs and the event loop, the graph picture in its widget (so that
// every repaint reaches the screen's backing store), four graphs, the
// redraw tick on a 300 ms QTimer. After a first sweep, the process's CPU
// time over `sweeps` more as a share of their wall time.
struct PacedRun {
  double cpu = 0, wall = 0;
};
PacedRun RunPaced(int kind, int sweeps) {
  platform::ui::InstallQtBackend();
  TraceHost().Plot = &GraphPlotSink();
  GraphEngineHooks& graph = GraphHooks();
  graph.DrawMarkers = [](platform::PictureBox& d) { RepaintTracesFromCache(d); };
  graph.RepaintCachedTraces = [](platform::PictureBox& d) { RepaintMemoryAndLimitTraces(d); };
  platform::PictureBoxWidget widget(PicGraph());
  widget.resize(PicGraph().Width(), PicGraph().Height());
  widget.show();

  int ends = 0;
  double cpu0 = 0;
  auto wall0 = std::chrono::steady_clock::now();
  PacedRun run;
  SweepHostHooks& host = SweepHost();
  host.RedrawGraphs = [](bool keep) { RedrawGraphs(keep); };
  const int32_t points = Plan().NumPoints;
  host.DrawMarkers = [&] {
    platform::PictureBox& d = PicGraph();
    d.Cls();
    GraphHooks().DrawMarkers(d);
    d.Refresh();
    if (PointsDone(kind) < points || !Sweep().SweepRunning) return;
    if (ends++ == 0) {
      cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
      wall0 = std::chrono::steady_clock::now();
    } else if (ends == sweeps + 1) {
      run.cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
      run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
      StopMeasurement_Click();
    }
  };
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [] { Timer4_Timer(); });
  tick.start(300);
  RedrawGraphs(true);
  StartMeasurement_Click();
  tick.stop();
  if (ends < sweeps + 1) {
    std::fprintf(stderr, "the sweeps did not complete\n");
    std::abort();
  }
  TraceHost().Plot = nullptr;
  SweepHost() = {};
  platform::ui::SetBackend(nullptr);
  return run;
}

// BM_SimModeCpuShare/kind:K/points:P: what sim mode asks of the processor
// while the loop of kind K sweeps P points at 10 kHz continuously, against
// the simulator at its own pace (the records come as the instrument would
// send them): the process's CPU time less the simulator's own model work
// (the same sweeps' records made again on a virtual clock, timed alike), as
// a share of the wall time. "cpu_share" the median of three runs (what the
// program asks while it runs, as /proc shows it, not its best),
// "cpu_share_max" the most, "model_share" the model work's share.
void BM_SimModeCpuShare(benchmark::State& state) {
  Rig& rig = TheRig();
  const int kind = static_cast<int>(state.range(0));
  const int32_t points = static_cast<int32_t>(state.range(1));
  simulator::Instrument& inst = rig.sim.instrument();
  inst.SetPointTimeUs(0);  // the pace of the plan's IF bandwidth
  LoadPlan(rig.sim, points);
  SelectLoop(kind);
  // About a second of sweeping a run.
  const int sweeps = points > 1000 ? 1 : 12;
  std::vector<double> shares;
  double model = 0;
  for (auto _ : state) {
    for (int r = 0; r < 3; ++r) {
      OpenLink(&rig.sim);
      const PacedRun run = RunPaced(kind, sweeps);
      const double work = sweeps * ModelCpuSeconds(rig.sim, kind >= k12Term);
      shares.push_back((run.cpu - work) / run.wall);
      model = std::max(model, work / run.wall);
    }
  }
  std::sort(shares.begin(), shares.end());
  state.SetLabel(kLoopNames[kind]);
  state.counters["cpu_share"] = shares[shares.size() / 2];
  state.counters["cpu_share_max"] = shares.back();
  state.counters["model_share"] = model;
  inst.SetPointTimeUs(10);
  SelectLoop(k12Term);
  LoadPlan(rig.sim, kPoints);
}
BENCHMARK(BM_SimModeCpuShare)
    ->ArgNames({"kind", "points"})
    ->ArgsProduct({{kS11, kS21, kS11S21, k12Term, kUnknownThru}, {201, 10001}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// BM_DemoModeCpuShare: demo mode sweeping the 201-point recording of the
// simulator at 10 kHz (the demo plays it at the instrument's pace): the
// process's CPU time as a share of the wall time, the median of three runs
// ("cpu_share") and the most ("cpu_share_max").
void BM_DemoModeCpuShare(benchmark::State& state) {
  Rig& rig = TheRig();
  constexpr int32_t points = 201;
  simulator::Instrument& inst = rig.sim.instrument();
  inst.SetPointTimeUs(10);
  LoadPlan(rig.sim, points);
  // One sweep's records as the demo's recording of set 2 at 10 kHz.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kx52-bench-demo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Support");
  {
    platform::clock::VirtualScope clock(0, 0);
    OpenLink(&rig.sim);
    UsbWrite(protocol::SweepAll());
    std::string all;
    while (all.size() < points * kBytesPerPoint) {
      const int32_t waiting = UsbBytesWaiting();
      if (waiting > 0) all += UsbRead(waiting);
      else platform::clock::Advance(std::max<uint32_t>(1, UsbArrivalWaitMs()));
    }
    std::ofstream out(dir / "Support" / "Demo_dat2_10k.dat", std::ios::binary);
    for (size_t i = 0; i < points * kBytesPerPoint; ++i)
      out << static_cast<int>(static_cast<uint8_t>(all[i])) << (i % 16 == 15 ? "\r\n" : ",");
  }
  setenv("KX52_DATA_DIR", dir.c_str(), 1);
  Link().DemoActive = true;
  DemoInit();
  Emulator().DemoDataSet = 2;
  SelectLoop(k12Term);
  std::vector<double> shares;
  for (auto _ : state)
    for (int r = 0; r < 3; ++r) {
      const PacedRun run = RunPaced(k12Term, 12);
      shares.push_back(run.cpu / run.wall);
    }
  std::sort(shares.begin(), shares.end());
  state.counters["cpu_share"] = shares[shares.size() / 2];
  state.counters["cpu_share_max"] = shares.back();
  DemoInit();
  Link().DemoActive = false;
  unsetenv("KX52_DATA_DIR");
  std::filesystem::remove_all(dir);
  LoadPlan(rig.sim, kPoints);
}
BENCHMARK(BM_DemoModeCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);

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
