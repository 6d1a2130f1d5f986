// The complex sweep start of the generator window with a 9001-point plan,
// against the instrument simulator: one "W" record and its acknowledge per
// point (write-and-acknowledge exchanges per second).
// Run on demand: QT_QPA_PLATFORM=offscreen build-dir/bench/bench_siggen
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "link/link.h"
#include "link/tables.h"
#include "platform/ftdevice.h"
#include "platform/ui.h"
#include "siggen/FreqGen2.h"
#include "simulator/simulator.h"

namespace {

// Set up once, on the first call, and never deleted, so the registered provider stays valid until
// exit. The provider must be registered before UsbOpen looks for a device.
simulator::Simulator& Instrument() {
  static simulator::Simulator* sim = [] {
    auto* s = new simulator::Simulator;
    platform::SetDeviceProvider(s);
    if (UsbOpen("FT240X USB FIFO") != "OK") {
      std::fprintf(stderr, "the simulator did not open\n");
      std::abort();
    }
    Link().InstrumentConnected = true;
    SetupStartTables();
    if (!LoadLevelTables().complete) std::abort();
    return s;
  }();
  return *sim;
}

void BM_ComplexSweepStart(benchmark::State& state) {
  auto& inst = Instrument().instrument();
  platform::ui::ScriptedScope ui;
  // Message boxes with only an OK button are answered automatically, so none can stall the run;
  // the check after the loop turns any that appeared into an error.
  ui.backend.AutoAcknowledgeOkOnly(true);
  FreqGen2 w;
  auto& p = w.SigPlan;
  p.ComplexPlanLoaded = true;
  p.ComplexPlanFreq = 1e9;
  p.ComplexPlanDwell = 100;
  p.ComplexCount = siggen::kPlanPoints;
  // Both values wrap at their own period: entry 250 is {250, -10}, entry 361 is {1, -1}.
  for (int32_t i = 0; i < p.ComplexCount; ++i)
    p.ComplexList[i] = {static_cast<float>(i % 360), static_cast<float>(-(i % 20))};
  for (auto _ : state) {
    state.PauseTiming();
    // Cleared off the clock, so the log does not grow from one iteration to the next.
    inst.ClearLog();
    state.ResumeTiming();
    w.Command21_Click();
  }
  if (!ui.backend.ShownMessages().empty()) state.SkipWithError("a message was shown");
  state.SetItemsProcessed(state.iterations() * p.ComplexCount);
  state.SetLabel("exchanges");
}
BENCHMARK(BM_ComplexSweepStart)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before any widget exists, hence a hand-written main.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
