// The point table download of a 10001-point sweep: computing and sending
// every record through the link to the instrument simulator, against the
// computation of the same records alone. The download must be limited by
// the link, not by the words: the computation should be a small fraction.
// Run on demand: build-dir/bench/bench_pointtable
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "link/link.h"
#include "link/pointtable.h"
#include "link/synth.h"
#include "link/tables.h"
#include "platform/ftd2xx.h"
#include "platform/ftdevice.h"
#include "simulator/simulator.h"
#include "simulator/tables.h"
#include "state/sweepplan.h"

namespace {

constexpr int32_t kPoints = kMaxPoints;
constexpr double kStart = 300e3;
constexpr double kStep = (6e9 - 300e3) / (kPoints - 1);
constexpr double kIf = 1337500;
constexpr int kWordsPerPoint = 16;

// One simulated instrument for the whole run, its tables read as at start-up.
simulator::Simulator& Instrument() {
  static simulator::Simulator* sim = [] {
    auto* s = new simulator::Simulator;
    s->instrument().SetEeprom(simulator::MakeEepromImage(simulator::BelievableEepromContent()));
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

void BM_DownloadPointTable(benchmark::State& state) {
  auto& inst = Instrument().instrument();
  for (auto _ : state) {
    state.PauseTiming();
    inst.ClearLog();
    state.ResumeTiming();
    if (!DownloadPointTable(kSweepTableAddress, kPoints, kStart, kStep, kIf, 0.0f))
      state.SkipWithError("download stopped");
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kWordsPerPoint);
  state.SetBytesProcessed(state.iterations() * kPoints * (5 + protocol::kPointPayloadBytes));
  state.SetLabel("words");
}
BENCHMARK(BM_DownloadPointTable)->Unit(benchmark::kMillisecond);

// The same records without the link: words, level words, the change mark
// and the byte packing.
void BM_ComputePointTable(benchmark::State& state) {
  Instrument();
  PointRecord words;
  std::array<uint8_t, protocol::kPointPayloadBytes> payload{};
  for (auto _ : state) {
    ResetBandTracking();
    int32_t last = 99;
    for (int32_t n = 0; n < kPoints; ++n) {
      const double f = kStart + kStep * n;
      CalcPointRegisters(f, f + kIf, n != 0, words);
      SetPointLevelWords(f, 0.0, words);
      const int32_t low = static_cast<int32_t>(words(15)) & 0xFF;
      words(16) = low == last ? (static_cast<int32_t>(words(16)) & 0xFFF7)
                              : (static_cast<int32_t>(words(16)) | 8);
      last = low;
      PackPointRecord(words, payload);
      benchmark::DoNotOptimize(payload.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kWordsPerPoint);
  state.SetLabel("words");
}
BENCHMARK(BM_ComputePointTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
