#pragma once
// The generator windows against the instrument simulator, on the virtual
// clock, every dialog scripted. The main window's temperature timer and
// trigger option are a recording. A failing test prints the USB log, each
// table record decoded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <iostream>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "link/synth.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/formcontrols.h"
#include "platform/ftd2xx.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "simulator/simulator.h"
#include "state/calstate.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "tests/qt_app.h"

namespace siggentest {

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// "YI" of the CW point at word 130064.
inline const std::string kCwOutput = Bytes({'Y', 'I', 0x01, 0xFC, 0x10});

class GeneratorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kxtest::App(); }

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
    ui.backend.AutoAcknowledgeOkOnly(true);
    Form1Host().SetTimer1Enabled = [this](bool on) {
      events.push_back(on ? "timer1 on" : "timer1 off");
    };
    Form1Host().SelectTriggerOption = [this](int mode) {
      events.push_back("trigger option " + std::to_string(mode));
    };
    Plan().FreqMax = 6.02e9;
    platform::SetDeviceProvider(&sim);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    SetupStartTables();
    LoadLevelTables();
    inst().ClearLog();
  }
  void TearDown() override {
    if (HasFailure()) std::cout << inst().LogText();
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
  }

  simulator::Instrument& inst() { return sim.instrument(); }

  // Every command since the log was cleared, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> c;
    for (const auto& e : sim_const().Log())
      if (!e.bytes.empty()) c.push_back(e.bytes);
    return c;
  }
  // Position of the first command equal to `bytes` (or beginning with it
  // when `prefix`), or -1.
  int IndexOf(const std::string& bytes, bool prefix = false) const {
    const auto c = Commands();
    for (size_t i = 0; i < c.size(); ++i)
      if (prefix ? c[i].rfind(bytes, 0) == 0 : c[i] == bytes) return static_cast<int>(i);
    return -1;
  }
  int Count(const std::string& bytes) const {
    int n = 0;
    for (const auto& c : Commands()) n += c == bytes;
    return n;
  }
  // The table records ("B", 14-byte "W") as they arrived.
  std::vector<simulator::MemoryRecord> Records() const {
    std::vector<simulator::MemoryRecord> r;
    for (const auto& e : sim_const().Log())
      if (e.record.present) r.push_back(e.record);
    return r;
  }
  std::vector<std::string> Messages() const { return ui.backend.ShownMessages(); }
  void Clear() {
    inst().ClearLog();
    events.clear();
    ui.backend.Clear();
  }
  // The analyser's plan loaded, as the main window leaves it.
  void LoadAnalyserPlan() {
    SweepPlanState& p = Plan();
    p.FreqStart = 1e9;
    p.FreqStep = 1e6;
    p.NumPoints = 11;
    p.FreqStop = p.FreqStart + p.FreqStep * 10;
    ASSERT_EQ(LoadFreqSweep(), PlanDownload::Loaded);
    Clear();
  }
  // A cable pulled when the first command of this head has arrived: it and
  // everything after it go unanswered.
  void PullCableAt(const std::string& head) {
    inst().OnCommand([this, head](const std::string& bytes) {
      if (bytes.rfind(head, 0) == 0 && sim.Plugged()) sim.Unplug();
    });
  }
  void PullCableAtProbe() { PullCableAt("Q"); }
  int NoResponses() const {
    int n = 0;
    for (const auto& d : ui.backend.Shown())
      if (d.prompt == "No Response") {
        ++n;
        EXPECT_EQ(d.title, "Signal Gen");
        EXPECT_EQ(d.style, platform::ui::vbCritical);
      }
    return n;
  }
  // The deferred deletion of windows closed by their close box.
  static void RunDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  platform::clock::VirtualScope clock{1000, 0};
  platform::ui::ScriptedScope ui;
  std::vector<std::string> events;
  simulator::Simulator sim;

 private:
  const simulator::Instrument& sim_const() const {
    return const_cast<simulator::Simulator&>(sim).instrument();
  }
};

}  // namespace siggentest
