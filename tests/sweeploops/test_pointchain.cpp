// What every loop does to a point after the correction: the port extension
// (its delay and loss, scalar or per-point tables, each with its own gate),
// the fixture de-embedding and the system-impedance conversion. An ideal
// instrument with ideal terms makes the corrected point the device's own
// S-parameters; scikit-rf (chain_oracle.py) then applies the documented
// chain of each loop to the simulator's truth, and the loop must agree.
//
// Tolerance: the raw ratios are good to about 1e-5 (quantisation at
// bandwidth index 3, see the end-to-end test). The chain multiplies by the
// extension gain (at most 10^(2 x 0.25 x sqrt(3.1) / 20) = 1.25 scalar,
// 1.2 from the tables), the inverse fixture transmissions (1 / (0.9 x 0.85)
// = 1.3) and the impedance conversion (below 2): 1e-4 covers it. The delay
// routine's degrees constant (0.01745329) and the single-precision phase add
// below 1e-6.
#include <gtest/gtest.h>
#include "tests/oracle.h"
#include <unistd.h>

#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "link/cwtiming.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "link/synth.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "simulator/simulator.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "sweep/deembed.h"
#include "sweep/sweeploops.h"
#include "trace/trace.h"
#include "tests/sweeploops/sweep_reset.h"

namespace {

using C = std::complex<double>;
using namespace simulator;
namespace ui = platform::ui;

constexpr double kTol = 1e-4;
constexpr double kStartHz = 100e6, kStepHz = 150e6;
constexpr int kPoints = 21;  // to 3.1 GHz

enum class Loop { S11, S21, S11S21, All };

// An asymmetric mismatched two-port: series R-L, a 38-ohm line, shunt C and a 6 dB pad.
Dut Device() {
  const double k = std::pow(10.0, 6.0 / 20);
  return dut::Network("mismatched network",
                      {{.kind = Element::kSeries, .r = 12, .l = 0.7e-9},
                       {.kind = Element::kLine, .z0 = 38, .delayS = 0.15e-9, .lossDbAt1GHz = 0.3},
                       {.kind = Element::kShunt, .c = 0.4e-12},
                       {.kind = Element::kShunt, .r = 50 * (k + 1) / (k - 1)},
                       {.kind = Element::kSeries, .r = 50 * (k * k - 1) / (2 * k)},
                       {.kind = Element::kShunt, .r = 50 * (k + 1) / (k - 1)}});
}

C Turn(double f, double delayS) { return std::polar(1.0, -2 * std::numbers::pi * f * delayS); }

// The two fixture networks: slightly mismatched, lossy, reciprocal lines.
std::array<C, 4> Fixture1(double f) {  // S11, S21, S12, S22
  const C t = 0.9 * Turn(f, 80e-12);
  return {0.05 * Turn(f, 30e-12), t, t, C(0.04, -0.01)};
}
std::array<C, 4> Fixture2(double f) {
  const C t = 0.85 * Turn(f, 60e-12);
  return {C(0.03, 0.02), t, t, 0.06 * Turn(f, -20e-12)};
}

struct ChainRow {
  const char* name;
  bool extension = false;  // lengths set: delays on (and the reflection losses)
  bool losses = false;     // losses set
  bool tables = false;     // RefPlaneMode: per-point delays and losses
  bool deembedPort1 = false, deembedPort2 = false;
  bool sysZo = false;      // converted to 75 ohms
};

const ChainRow kRows[] = {
    {.name = "scalarExtension", .extension = true, .losses = true},
    // Lengths 0: the loss is gated by the length for the reflections and
    // the S11 + S21 loop's S21, by the loss itself elsewhere.
    {.name = "lossWithoutLength", .losses = true},
    {.name = "tableExtension", .extension = true, .losses = true, .tables = true},
    {.name = "deembedBothPorts", .deembedPort1 = true, .deembedPort2 = true},
    // The reflection loop applies only the port-1 network: here none.
    {.name = "deembedPort2Only", .deembedPort2 = true},
    {.name = "sysZo75", .sysZo = true},
    {.name = "everything", .extension = true, .losses = true, .deembedPort1 = true,
     .deembedPort2 = true, .sysZo = true},
};

struct Case {
  Loop loop;
  ChainRow row;
};

class PointChain : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ResetSweepEngine();
    platform::ResetModuleState<DeembedState>();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    ui.backend.AutoAcknowledgeOkOnly(true);
    platform::SetDeviceProvider(&sim);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    inst.SetNoise(false);
    inst.SetPointTimeUs(100);
    inst.SetErrorModel(IdealErrorModel());
    inst.SetDut(Device());
  }
  void TearDown() override {
    if (HasFailure()) std::cout << inst.LogText();
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
  }

  // The plan, the ideal terms of the loop's kind, the settings of the row.
  void Prepare(const Case& c) {
    SweepPlanState& p = Plan();
    p.FreqStart = kStartHz;
    p.FreqStep = kStepHz;
    p.NumPoints = kPoints;
    p.FreqStop = kStartHz + kStepHz * (kPoints - 1);
    p.IFBWIndex = 3;
    SetupStartTables();  // the start-up's VCO band tables, which the words use
    LoadLevelTables();
    LoadFreqSweep();
    ASSERT_TRUE(p.SweepLoaded);

    CalibrationState& cal = Cal();
    ErrorTermTable& t = cal.ErrorTerms;
    for (int k = 0; k < kPoints; ++k) {
      t.ERTRe()[k] = t.ETTRe()[k] = t.ERTRevRe()[k] = t.ETTRevRe()[k] = 1;
    }
    cal.CalOn = cal.ThruMeasured = true;
    cal.CalS11 = c.loop == Loop::S11;
    cal.CalS21 = c.loop == Loop::S21;
    cal.CalS11S21 = c.loop == Loop::S11S21;
    cal.Cal12Term = c.loop == Loop::All;

    const ChainRow& r = c.row;
    EnhancementSettings& e = Enhancement();
    if (r.extension) {
      e.RefPlaneSet.S11Length = e.RefPlaneSet.S21Length = e.RefPlaneSet.S12Length = e.RefPlaneSet.S22Length = 0.02;
      e.RefPlaneSet.S11Delay = 40e-12, e.RefPlaneSet.S21Delay = 55e-12;
      e.RefPlaneSet.S12Delay = 65e-12, e.RefPlaneSet.S22Delay = 35e-12;
    }
    if (r.losses) e.RefPlaneLossS11 = 0.15, e.RefPlaneLossS21 = 0.2, e.RefPlaneLossS12 = 0.25, e.RefPlaneLossS22 = 0.1;
    e.RefPlaneMode = r.tables ? 1 : 0;
    for (int k = 0; k < kPoints; ++k)
      for (int p4 = 0; p4 < 4; ++p4) {
        e.RefPlaneTable[static_cast<size_t>(kDelayRow[p4])][static_cast<size_t>(k)] =
            (20 + 10 * p4) * 1e-12 + k * 0.5e-12;
        e.RefPlaneTable[static_cast<size_t>(kLossRow[p4])][static_cast<size_t>(k)] =
            0.05 + 0.01 * p4 + 0.002 * k;
      }
    DeembedState& d = Deembedding();
    d.DeembedOn = r.deembedPort1 || r.deembedPort2;
    d.DeembedPort1 = r.deembedPort1;
    d.DeembedPort2 = r.deembedPort2;
    for (int k = 0; k < kPoints; ++k) {
      const double f = kStartHz + kStepHz * k;
      const auto a = Fixture1(f), b = Fixture2(f);
      for (int q = 0; q < 4; ++q) {
        d.FixtureNet[static_cast<size_t>(fixture::kPort1 + 2 * q)][static_cast<size_t>(k)] = a[q].real();
        d.FixtureNet[static_cast<size_t>(fixture::kPort1 + 2 * q + 1)][static_cast<size_t>(k)] = a[q].imag();
        d.FixtureNet[static_cast<size_t>(fixture::kPort2 + 2 * q)][static_cast<size_t>(k)] = b[q].real();
        d.FixtureNet[static_cast<size_t>(fixture::kPort2 + 2 * q + 1)][static_cast<size_t>(k)] = b[q].imag();
      }
    }
    e.ConvertToSysZo = r.sysZo;
    e.ExtZoMatch = false;
    e.SysZo = r.sysZo ? 75 : 50;
  }

  // START, and STOP once one sweep is complete.
  void SweepOnce(Loop loop) {
    int16_t SweepState::*counter = loop == Loop::S11   ? &SweepState::PointsReceived
                                   : loop == Loop::S21 ? &SweepState::SweepPointIndex
                                                       : &SweepState::SweepDrawPos;
    ui.backend.onDoEvents = [counter] {
      if (Sweep().*counter == Plan().NumPoints && Sweep().SweepRunning) StopMeasurement_Click();
    };
    StartMeasurement_Click();
    ui.backend.onDoEvents = nullptr;
  }

  // scikit-rf's chain on the simulator's truth: per point S11, S21, S12, S22.
  std::vector<std::array<C, 4>> Oracle(const Case& c) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("pointchain_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path in = dir / "in.txt", out = dir / "out.txt";
    {
      const EnhancementSettings& e = Enhancement();
      const DeembedState& d = Deembedding();
      std::ofstream f(in);
      f << std::setprecision(17);
      f << e.RefPlaneMode << ' ' << d.DeembedOn << ' ' << d.DeembedPort1 << ' ' << d.DeembedPort2
        << ' ' << (e.ConvertToSysZo && !e.ExtZoMatch) << ' ' << e.SysZo;
      const double ext[4][3] = {{e.RefPlaneSet.S11Length, e.RefPlaneSet.S11Delay, e.RefPlaneLossS11},
                                {e.RefPlaneSet.S21Length, e.RefPlaneSet.S21Delay, e.RefPlaneLossS21},
                                {e.RefPlaneSet.S12Length, e.RefPlaneSet.S12Delay, e.RefPlaneLossS12},
                                {e.RefPlaneSet.S22Length, e.RefPlaneSet.S22Delay, e.RefPlaneLossS22}};
      for (const auto& x : ext) f << ' ' << x[0] << ' ' << x[1] << ' ' << x[2];
      f << '\n';
      const auto& truth = inst.SweepTruth();
      for (size_t k = 0; k < truth.size(); ++k) {
        const double fHz = kStartHz + kStepHz * static_cast<double>(k);
        const SParams& s = truth[k].dut;
        const auto a = Fixture1(fHz), b = Fixture2(fHz);
        const C v[12] = {s.s11, s.s21, s.s12, s.s22, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]};
        f << fHz;
        for (const C& x : v) f << ' ' << x.real() << ' ' << x.imag();
        for (int p4 = 0; p4 < 4; ++p4)
          f << ' ' << e.RefPlaneTable[static_cast<size_t>(kDelayRow[p4])][k] << ' '
            << e.RefPlaneTable[static_cast<size_t>(kLossRow[p4])][k];
        f << '\n';
      }
    }
    const char* kind = c.loop == Loop::S11      ? "S11"
                       : c.loop == Loop::S21    ? "S21"
                       : c.loop == Loop::S11S21 ? "S121"
                                                : "ALL";
    std::vector<std::array<C, 4>> result;
    for (const auto& row : RunOracle("sweeploops/chain_oracle.py", kind, in, out)) {
      std::array<C, 4> v{};
      std::copy_n(row.begin(), std::min<size_t>(row.size(), 4), v.begin());
      result.push_back(v);
    }
    std::filesystem::remove_all(dir);
    return result;
  }

  // RefPlaneTable rows of S11, S21, S12, S22.
  static constexpr int kDelayRow[4] = {4, 5, 9, 8};
  static constexpr int kLossRow[4] = {11, 12, 13, 14};

  platform::clock::VirtualScope clock{1000, 1};
  ui::ScriptedScope ui;
  Simulator sim;
  Instrument& inst = sim.instrument();
};

TEST_P(PointChain, AgreesWithScikitRf) {
  const Case& c = GetParam();
  Prepare(c);
  ASSERT_FALSE(HasFatalFailure());
  SweepOnce(c.loop);
  ASSERT_EQ(inst.SweepTruth().size(), static_cast<size_t>(kPoints));
  const auto want = Oracle(c);
  ASSERT_EQ(want.size(), static_cast<size_t>(kPoints));

  const CorrectedDataState& d = CorrectedData();
  const bool reported[4] = {c.loop != Loop::S21, c.loop != Loop::S11, c.loop == Loop::All,
                            c.loop == Loop::All};
  const std::array<const PointArray*, 8> arrays = {&d.S11Re, &d.S11Im, &d.S21Re, &d.S21Im,
                                                   &d.S12Re, &d.S12Im, &d.S22Re, &d.S22Im};
  static constexpr const char* kNames[] = {"S11", "S21", "S12", "S22"};
  double moved = 0;  // how far the chain took the points from the device
  for (int k = 0; k < kPoints; ++k) {
    const SParams& s = inst.SweepTruth()[static_cast<size_t>(k)].dut;
    const C device[4] = {s.s11, s.s21, s.s12, s.s22};
    for (int p = 0; p < 4; ++p) {
      if (!reported[p]) continue;
      const C got((*arrays[2 * p])[static_cast<size_t>(k)], (*arrays[2 * p + 1])[static_cast<size_t>(k)]);
      EXPECT_LT(std::abs(got - want[static_cast<size_t>(k)][p]), kTol)
          << kNames[p] << " at point " << k + 1 << ": " << got << ", scikit-rf "
          << want[static_cast<size_t>(k)][p];
      moved = std::max(moved, std::abs(want[static_cast<size_t>(k)][p] - device[p]));
    }
  }
  // What a one-direction loop does not measure holds the placeholders (a
  // signal 120 dB down), not what an earlier sweep left in the arrays.
  if (c.loop != Loop::All && !c.row.sysZo) {
    for (int k = 0; k < kPoints; ++k)
      for (int p = 0; p < 4; ++p) {
        if (reported[p]) continue;
        const double im = p == 2 && c.loop == Loop::S21 ? 1e-6 : 0;
        EXPECT_EQ((*arrays[2 * p])[static_cast<size_t>(k)], 1e-6) << kNames[p] << " at point " << k + 1;
        EXPECT_EQ((*arrays[2 * p + 1])[static_cast<size_t>(k)], im) << kNames[p] << " at point " << k + 1;
      }
  }
  // Every row but the one the loop ignores moves the points by far more
  // than the tolerance, so the comparison can fail.
  // The rows a loop passes over: its reflection loss waits for a length,
  // and the reflection loop never applies the port-2 network.
  const std::string row = c.row.name;
  const bool passedOver =
      (row == "lossWithoutLength" && (c.loop == Loop::S11 || c.loop == Loop::S11S21)) ||
      (row == "deembedPort2Only" && c.loop == Loop::S11);
  if (passedOver)
    EXPECT_EQ(moved, 0.0);
  else
    EXPECT_GT(moved, 100 * kTol);
}

std::vector<Case> Cases() {
  std::vector<Case> v;
  for (Loop l : {Loop::S11, Loop::S21, Loop::S11S21, Loop::All})
    for (const ChainRow& r : kRows) v.push_back({l, r});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Loops, PointChain, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                           const Loop l = info.param.loop;
                           const char* loop = l == Loop::S11      ? "S11"
                                              : l == Loop::S21    ? "S21"
                                              : l == Loop::S11S21 ? "S11S21"
                                                                  : "All";
                           return std::string(loop) + "_" + info.param.row.name;
                         });

}  // namespace
