// The readers end to end against the instrument simulator: its sweeps and
// single readings of known devices, decoded by the readers through the link,
// against the truth the simulator reports.
#include <gtest/gtest.h>

#include <complex>
#include <iostream>
#include <vector>

#include "../simulator/host_side.h"
#include "link/cwtiming.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "simulator/simulator.h"
#include "state/sweepplan.h"

namespace {

using C = std::complex<double>;
using namespace simulator;

class SimReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<PointReaderState>();
    platform::ResetModuleState<CwTimingState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<InstrumentTablesState>();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    platform::SetDeviceProvider(&sim);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    inst.SetNoise(false);
    inst.SetPointTimeUs(100);
  }
  void TearDown() override {
    if (HasFailure()) std::cout << inst.LogText();
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
  }

  // A one-segment plan of these frequencies, acknowledgements dropped.
  void LoadPlan(const std::vector<double>& f, int ifbw) {
    UsbWrite(hostside::SegmentTable(static_cast<int>(f.size()), ifbw));
    for (size_t k = 0; k < f.size(); ++k)
      UsbWrite(hostside::PointRecord(256 + 30 * static_cast<uint32_t>(k), f[k]));
    UsbWrite(std::string("YA\0", 3) + std::string("Y9\0", 3));
    UsbWrite(std::string("YW") + static_cast<char>(ifbw));
    UsbPurge();
    Plan().IFBWIndex = static_cast<int16_t>(ifbw);
  }

  // Starts a sweep and lets the clock run until it is all sent (asking what
  // is waiting is what lets the instrument send).
  void Sweep(const char* command) {
    UsbWrite(command);
    platform::clock::Advance(20);
    UsbBytesWaiting();
  }

  static int16_t LowFreq(double f) { return f <= 900e3 ? 1 : 0; }
  // An "A" sweep of the loaded plan read back point by point with both
  // directions: the switch-corrected device the firmware measured, within
  // the receivers' quantisation at these bandwidths.
  void ExpectBothDirectionsSwitchCorrected(const std::vector<double>& f, int ifbw) {
    Sweep("A");
    const auto& truth = inst.SweepTruth();
    ASSERT_EQ(truth.size(), f.size());
    for (size_t k = 0; k < f.size(); ++k) {
      double o[8];
      ASSERT_TRUE(ReadPointBoth(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], ifbw, LowFreq(f[k]),
                                static_cast<int16_t>(k + 1)))
          << f[k];
      const SParams& m = truth[k].measured;
      const double tol = 1e-4;
      EXPECT_NEAR(std::abs(Cx(o[0], o[1]) - m.s11), 0, tol) << f[k];
      EXPECT_NEAR(std::abs(Cx(o[2], o[3]) - m.s21), 0, tol) << f[k];
      EXPECT_NEAR(std::abs(Cx(o[4], o[5]) - m.s12), 0, tol) << f[k];
      EXPECT_NEAR(std::abs(Cx(o[6], o[7]) - m.s22), 0, tol) << f[k];
    }
  }
  static C Cx(double re, double im) { return {re, im}; }

  platform::clock::VirtualScope clock{1000, 0};
  platform::ui::ScriptedScope ui;
  Simulator sim;
  Instrument& inst = sim.instrument();
};

// The default instrument without leakage, so that the switch-corrected
// ratios are exactly its 8-term embedding of the device.
ErrorModel WithoutLeakage() {
  ErrorModel m = DefaultErrorModel();
  m.name += " without leakage";
  m.at = [](double f) {
    ErrorBoxes e = DefaultErrorModel().at(f);
    e.leakageForward = e.leakageReverse = 0;
    return e;
  };
  return m;
}

// Values that encode their position, so a transposition shows.
const SParams kCoded{C(0.11, 0.011), C(0.21, 0.021), C(0.12, 0.012), C(0.22, 0.022)};

TEST_F(SimReaders, BothDirectionsGiveTheSwitchCorrectedDevice) {
  inst.SetErrorModel(WithoutLeakage());
  inst.SetDut(dut::Constant(kCoded));
  const std::vector<double> f = {500e3, 30e6, 1e9, 3e9, 5.5e9};
  const int ifbw = 3;
  LoadPlan(f, ifbw);
  ExpectBothDirectionsSwitchCorrected(f, ifbw);
  EXPECT_EQ(UsbBytesWaiting(), 0);
}

// The factory instrument: its far port's receivers read through a path
// that rises and lags from 2 GHz up (FactoryNormalisation), which its
// normalisation tables hold. That path is in both transmission ratios and
// in neither switch term nor reflection ratio, so with the tables
// interpolated onto the plan the four results are again the switch-corrected
// device: each product of the two transmissions taken normalised, in S22 as
// in S11. The transmissive device makes the products large, the coded one
// shows a transposition.
TEST_F(SimReaders, BothDirectionsOfTheFactoryInstrumentGiveTheSwitchCorrectedDevice) {
  ErrorModel model = FactoryErrorModel();
  model.at = [](double f) {
    ErrorBoxes e = FactoryErrorModel().at(f);
    e.leakageForward = e.leakageReverse = 0;
    return e;
  };
  inst.SetErrorModel(model);
  auto& tables = InstrumentTables().FactoryCorrectionTables;
  for (int k = 0; k < kFactoryCorrectionEntries; ++k) {
    const C n = FactoryNormalisation(kFactoryStartHz + kFactoryStepHz * k);
    tables[4][static_cast<size_t>(k)] = static_cast<float>(n.real());
    tables[5][static_cast<size_t>(k)] = static_cast<float>(n.imag());
  }
  const double start = 1e9, step = 1.2e9;
  const std::vector<double> f = {start, start + step, start + 2 * step, start + 3 * step,
                                 start + 4 * step};
  const int ifbw = 3;
  LoadPlan(f, ifbw);
  InterpolateFactoryCorrection(start, step, static_cast<int32_t>(f.size()));
  const SParams transmissive{C(0.05, -0.02), C(0.62, -0.55), C(0.62, -0.55), C(-0.03, 0.04)};
  for (const SParams& device : {transmissive, kCoded}) {
    inst.SetDut(dut::Constant(device));
    ExpectBothDirectionsSwitchCorrected(f, ifbw);
  }
  EXPECT_EQ(UsbBytesWaiting(), 0);
}

// Receivers in point and block form, and the one-direction ratios, for a
// circuit device through the default instrument.
TEST_F(SimReaders, ForwardSweepReceiversAndRatios) {
  inst.SetDut(dut::SteppedLine({{75, 0.3e-9}, {35, 0.2e-9}}, 0.3));
  const std::vector<double> f = {400e3, 800e3, 30e6, 700e6, 2.2e9, 4.9e9};
  const int ifbw = 6;
  LoadPlan(f, ifbw);
  Sweep("F");
  const auto truth = inst.SweepTruth();
  ASSERT_EQ(truth.size(), f.size());
  for (size_t k = 0; k < f.size(); ++k) {
    double v[8];
    ASSERT_TRUE(
        ReadPointReceivers(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], ifbw, LowFreq(f[k])));
    const Receivers& r = truth[k].forward;
    const double tol = 1e-5;
    EXPECT_NEAR(std::abs(Cx(v[0], v[1]) - r.a1), 0, tol) << f[k];
    EXPECT_NEAR(std::abs(Cx(v[2], v[3]) - r.b1), 0, tol) << f[k];
    EXPECT_NEAR(std::abs(Cx(v[4], v[5]) - r.a2), 0, tol) << f[k];
    EXPECT_NEAR(std::abs(Cx(v[6], v[7]) - r.b2), 0, tol) << f[k];
  }

  Sweep("F");
  for (size_t k = 0; k < f.size(); ++k) {
    double s11Re, s11Im, s21Re, s21Im;
    ASSERT_TRUE(ReadPointPort2(s11Re, s11Im, s21Re, s21Im, ifbw, LowFreq(f[k])));
    const Receivers& r = truth[k].forward;
    EXPECT_NEAR(std::abs(Cx(s11Re, s11Im) - r.b1 / r.a1), 0, 1e-4) << f[k];
    EXPECT_NEAR(std::abs(Cx(s21Re, s21Im) - r.b2 / r.a1), 0, 1e-4) << f[k];
  }
}

TEST_F(SimReaders, SingleReadingsAtTheOutputPoint) {
  inst.SetDut(dut::BandPass(3, 1e9, 200e6, 0.1, 80));
  const int ifbw = 5;
  LoadPlan({1.05e9}, ifbw);
  const PlanPoint p = inst.Plan()[0];
  const PointTruth want = inst.Expected(p.fHz, p.levelDbm, ifbw);

  // Port 2 driving: the reverse ratios.
  UsbWrite("YM");
  UsbWrite("YU");
  double s22Re, s22Im, s12Re, s12Im;
  ASSERT_TRUE(ReadPointPort1(s22Re, s22Im, s12Re, s12Im, ifbw, 0));
  const Receivers& r = want.reverse;
  EXPECT_NEAR(std::abs(Cx(s22Re, s22Im) - r.b2 / r.a2), 0, 1e-5);
  EXPECT_NEAR(std::abs(Cx(s12Re, s12Im) - r.b1 / r.a2), 0, 1e-5);

  // Port 1 driving: the CW readings.
  UsbWrite("YL");
  const Receivers& fw = want.forward;
  double re, im, mag;
  ASSERT_TRUE(ReadCwIncident(re, im));
  EXPECT_NEAR(std::abs(Cx(re, im) - fw.a1), 0, 1e-6);
  ASSERT_TRUE(ReadCwReceived(re, im));
  EXPECT_NEAR(std::abs(Cx(re, im) - fw.b2), 0, 1e-6);
  ASSERT_TRUE(ReadCwRatio(re, im, mag));
  EXPECT_NEAR(std::abs(Cx(re, im) - fw.b2 / fw.a1), 0, 1e-5);
  EXPECT_NEAR(mag, std::abs(fw.b2), 1e-6);
}

TEST_F(SimReaders, DiagnosticsGiveBothRecordsReceivers) {
  Link().CorrectionsOff = true;
  inst.SetDut(dut::Attenuator(6));
  const std::vector<double> f = {600e3, 2.5e9};
  const int ifbw = 4;
  LoadPlan(f, ifbw);
  Sweep("A");
  const auto& truth = inst.SweepTruth();
  ASSERT_EQ(truth.size(), f.size());
  for (size_t k = 0; k < f.size(); ++k) {
    double o[16];
    ASSERT_TRUE(ReadPointDiagnostics(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9],
                                     o[10], o[11], o[12], o[13], o[14], o[15], ifbw, LowFreq(f[k]),
                                     static_cast<int16_t>(k + 1)));
    const Receivers& fw = truth[k].forward;
    const Receivers& rv = truth[k].reverse;
    const C want[8] = {fw.a1, fw.b1, fw.a2, fw.b2, rv.a1, rv.b1, rv.a2, rv.b2};
    for (int i = 0; i < 8; ++i)
      EXPECT_NEAR(std::abs(Cx(o[2 * i], o[2 * i + 1]) - want[i]), 0, 1e-5) << f[k] << " " << i;
  }
}

}  // namespace
