/*
 * Gives each test a fresh host program wired to a simulated instrument. SetUp resets the global
 * module states, routes device calls to the simulator and opens the link; a test then picks a
 * device under test and calls LoadPlan, which writes the sweep to both instrument and host state.
 * After running a step, tests compare the stored arrays with the simulator's truth and count the
 * logged commands.
 */
#pragma once
// The steps against the instrument simulator: a one-segment plan downloaded
// by hand, the link open on the virtual device, the clock virtual and every
// dialog scripted.
#include <gtest/gtest.h>

#include <complex>
#include <iostream>
#include <string>
#include <vector>

#include "../simulator/host_side.h"
#include "calibration/calkit.h"
#include "calibration/calstepdata.h"
#include "calibration/calsteps.h"
#include "link/cwtiming.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "simulator/simulator.h"
#include "state/calstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace stepstest {

using C = std::complex<double>;
using namespace simulator;

inline C At(ConstComplexPoints p, size_t i) { return {p.Re[i], p.Im[i]}; }
inline C At(ComplexPoints p, size_t i) { return {p.Re[i], p.Im[i]}; }

class StepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<PointReaderState>();
    platform::ResetModuleState<CwTimingState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<InstrumentTablesState>();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<CalStepDataState>();
    platform::ResetModuleState<CalWindowState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<CalKitState>();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    ui.backend.AutoAcknowledgeOkOnly(true);
    // The lambda captures this, so TearDown must clear it before the fixture is destroyed.
    MainStatusPanels().SetText = [this](int panel, const std::string& text) {
      if (panel == 9) panel9.push_back(text);
    };
    // The provider has to be in place before UsbOpen, which looks for the device through it.
    platform::SetDeviceProvider(&sim);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    inst.SetNoise(false);
    inst.SetPointTimeUs(100);
  }
  void TearDown() override {
    if (HasFailure()) std::cout << inst.LogText();
    MainStatusPanels().SetText = nullptr;
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
  }

  void LoadPlan(const std::vector<double>& f, int ifbw = 3) {
    UsbWrite(hostside::SegmentTable(static_cast<int>(f.size()), ifbw));
    // Records are addressed 30 apart from 256, so the third point (k = 2) goes to 316.
    for (size_t k = 0; k < f.size(); ++k)
      UsbWrite(hostside::PointRecord(256 + 30 * static_cast<uint32_t>(k), f[k]));
    // The explicit length 3 keeps the trailing NUL, which a plain C string conversion would drop.
    UsbWrite(std::string("YA\0", 3) + std::string("Y9\0", 3));
    UsbWrite(std::string("YW") + static_cast<char>(ifbw));
    platform::clock::Advance(10);
    UsbPurge();
    auto& p = Plan();
    p.IFBWIndex = static_cast<int16_t>(ifbw);
    p.NumPoints = static_cast<int32_t>(f.size());
    // A 500 kHz point gets 1 and a 30 MHz point 0; exactly 900 kHz still counts as low.
    for (size_t k = 0; k < f.size(); ++k) p.PointLowFreq[k] = f[k] <= 900e3 ? 1 : 0;
    p.SweepLoaded = true;
    // Clearing last keeps the download out of the counts Sent returns.
    inst.ClearLog();
  }

  // Commands the host sent since the plan that begin with head.
  int Sent(std::string_view head) const {
    int n = 0;
    for (const auto& e : inst.Log())
      if (!e.bytes.empty() && e.bytes.rfind(head, 0) == 0) ++n;
    return n;
  }

  std::vector<std::string> panel9;
  platform::clock::VirtualScope clock{1000, 0};
  platform::ui::ScriptedScope ui;
  Simulator sim;
  // Bound to sim, so it must stay declared after it.
  Instrument& inst = sim.instrument();
};

// Fills a pair with a marker value, so that a kept or overwritten pair shows.
inline void Mark(ComplexPoints p, double v) {
  // Opposite signs make swapped real and imaginary halves visible: 9 marks (9, -9).
  p.Re.fill(v);
  p.Im.fill(-v);
}

}  // namespace stepstest
