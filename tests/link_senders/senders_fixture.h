#pragma once
// The set-up senders against a virtual instrument: the simulator (what the
// instrument makes of the bytes) or the scripted fake device (replies the
// simulator never gives: silence, short replies). The main window's status
// bar and timers are a recording; dialogs are scripted; time is virtual.
// A failing test prints what went over the link.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "link/synth.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftfake.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "simulator/simulator.h"
#include "state/calstate.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

inline constexpr const char* kBridge = "FT240X USB FIFO";

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// The main window as the senders see it.
struct MainWindowRecording {
  std::array<std::string, 11> panel{};  // panel n at [n]
  std::vector<std::string> events;      // in order: "panel 3 UNCAL", "timer1 off", ...
  bool timer1 = true;
  bool timer3 = true;

  void Install() {
    MainStatusPanels().SetText = [this](int n, const std::string& text) {
      panel.at(static_cast<size_t>(n)) = text;
      events.push_back("panel " + std::to_string(n) + " " + text);
    };
    MainStatusPanels().Refresh = [this] { events.push_back("refresh"); };
    Form1Host().SetTimer1Enabled = [this](bool on) {
      timer1 = on;
      events.push_back(on ? "timer1 on" : "timer1 off");
    };
    Form1Host().SetTimer3Enabled = [this](bool on) {
      timer3 = on;
      events.push_back(on ? "timer3 on" : "timer3 off");
    };
    Form1Host().SelectTriggerOption = [this](int mode) {
      events.push_back("trigger option " + std::to_string(mode));
    };
    Form1Host().SetSettlingText = [this](const std::string& text) {
      events.push_back("settling box " + text);
    };
  }
};

class SendersTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<LimitState>();
    platform::ResetModuleState<SenderState>();
    platform::ResetModuleState<StatusPanels>();
    platform::ResetModuleState<Form1Hooks>();
    platform::ResetModuleState<PointTableState>();
    platform::ResetModuleState<InstrumentTablesState>();
    platform::ResetModuleState<SynthesizerState>();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    window.Install();
  }

  // A plan of n points from start in steps of step (Hz), at level dBm.
  static void SetPlan(double start, double step, int32_t n, float level = 0) {
    SweepPlanState& p = Plan();
    p.FreqStart = start;
    p.FreqStep = step;
    p.NumPoints = n;
    p.FreqStop = start + step * (n - 1);
    p.TestLevel = level;
  }

  platform::clock::VirtualScope clock{1000, 0};
  platform::ui::ScriptedScope ui;
  MainWindowRecording window;
};

// The simulator as the instrument.
class SimulatedSenders : public SendersTestBase {
 protected:
  void SetUp() override {
    SendersTestBase::SetUp();
    platform::SetDeviceProvider(&sim);
    ASSERT_EQ(UsbOpen(kBridge), "OK");
    Link().InstrumentConnected = true;
    inst().ClearLog();
  }
  void TearDown() override {
    if (HasFailure()) std::cout << inst().LogText();
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
  }

  simulator::Instrument& inst() { return sim.instrument(); }

  // Every command the instrument took since the log was cleared, in order.
  std::vector<std::string> Commands() {
    std::vector<std::string> c;
    for (const auto& e : inst().Log())
      if (!e.bytes.empty()) c.push_back(e.bytes);
    return c;
  }

  // The levelling tables read and a plan downloaded, logs cleared.
  void LoadPlan(double start, double step, int32_t n, float level = 0) {
    SetPlan(start, step, n, level);
    LoadLevelTables();
    LoadFreqSweep();
    ASSERT_TRUE(Plan().SweepLoaded);
    inst().ClearLog();
    window.events.clear();
  }

  simulator::Simulator sim;
};

// The scripted fake device as the instrument.
class FakeSenders : public SendersTestBase {
 protected:
  void TearDown() override {
    if (HasFailure()) std::cout << usb.fake.Log();
    FT_Close(Link().UsbHandle);
  }

  platform::FakeFtUnit& Connect() {
    auto& dev = usb.fake.Add("KX0001");
    EXPECT_EQ(UsbOpen(kBridge), "OK");
    Link().InstrumentConnected = true;
    dev.ClearCalls();
    dev.ClearWritten();
    return dev;
  }

  platform::FakeFtScope usb;
};
