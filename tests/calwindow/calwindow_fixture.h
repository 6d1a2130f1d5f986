#pragma once
// The calibration window against the instrument simulator: the link open on
// the virtual device with its levelling tables read, the clock virtual, the
// main window's status bar a recording, every dialog scripted and every
// modal window replaced by a scripted action. Each test gets a fresh window,
// created when it first asks for it (so its load sees the test's state).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <array>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "calibration/CalStepPrompts.h"
#include "calibration/Calibration.h"
#include "calibration/applycal.h"
#include "calibration/calbackup.h"
#include "calibration/calkit.h"
#include "calibration/calstepdata.h"
#include "calibration/calsteps.h"
#include "calibration/planentry.h"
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
#include "state/hooks.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "tests/qt_app.h"
#include "trace/tdwindowhooks.h"

namespace calwindowtest {

namespace ui = platform::ui;

class CalWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kxtest::App();
  }

  void SetUp() override {
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<PointReaderState>();
    platform::ResetModuleState<CwTimingState>();
    platform::ResetModuleState<CwTimingHooks>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<InstrumentTablesState>();
    platform::ResetModuleState<PointTableState>();
    platform::ResetModuleState<SynthesizerState>();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<CalStepDataState>();
    platform::ResetModuleState<CalWindowState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<CalKitState>();
    platform::ResetModuleState<SenderState>();
    platform::ResetModuleState<StatusPanels>();
    platform::ResetModuleState<Form1Hooks>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<LimitState>();
    platform::ResetModuleState<EnhancementSettings>();
    platform::ResetModuleState<ApplyCalHooksState>();
    platform::ResetModuleState<StateRefreshHooks>();
    platform::ResetModuleState<StateFileHooks>();
    platform::ResetModuleState<TDWindowHooksState>();
    platform::ResetModuleState<PlanEntryHooksState>();
    ui_.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    ui_.backend.AutoAcknowledgeOkOnly(true);
    MainStatusPanels().SetText = [this](int n, const std::string& text) {
      panel.at(static_cast<size_t>(n)) = text;
    };
    platform::controls::ModalWindowHost().ShowModal = [this](QDialog& d) {
      modalShown.push_back(d.objectName().toStdString());
      if (onModal) onModal(d);
    };
    CalibrationHost().SetMainCalButtonColour = [this](int c) { mainButtonColour = c; };
    platform::SetDeviceProvider(&sim);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    inst.SetNoise(false);
    inst.SetPointTimeUs(100);
    // The start-up's tables: without the VCO bands the synthesizers would
    // not lock and the steps would read no source at all.
    SetupStartTables();
    LoadLevelTables();
    Plan().FreqMax = 6.02e9;
    Plan().FreqUnit = 1e6;
    inst.ClearLog();
  }

  void TearDown() override {
    if (HasFailure()) std::cout << inst.LogText();
    if (created_) delete &CalibrationWindow();
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    CalibrationHost().SetMainCalButtonColour = nullptr;
    MainStatusPanels().SetText = nullptr;
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
  }

  Calibration& Win() {
    created_ = true;
    return CalibrationWindow();
  }

  // The plan boxes, the points list entry and the level, then "Apply".
  void EnterPlan(const char* start, const char* stop, int listIndex, const char* level = "0.0") {
    Calibration& w = Win();
    w.Text1->setText(start);
    w.Text2->setText(stop);
    w.PntsCombo->setCurrentIndex(listIndex);
    w.Text6->setText(level);
    w.Command1_Click();
  }

  std::vector<std::string> Messages() const { return ui_.backend.ShownMessages(); }
  int CountShown(const std::string& text) const {
    int n = 0;
    for (const auto& m : Messages()) n += m == text;
    return n;
  }
  // Commands the instrument took since the log was cleared that begin with head.
  int Sent(std::string_view head) const {
    int n = 0;
    for (const auto& e : inst.Log())
      if (!e.bytes.empty() && e.bytes.rfind(head, 0) == 0) ++n;
    return n;
  }

  // A calibration of the S11 kind in force on 10 MHz to 1 GHz in 201 points,
  // its terms and backup a straight line in frequency, term k at f: k + f/1 GHz.
  void CalibrationInForce() {
    SweepPlanState& p = Plan();
    p.FreqStart = 10e6;
    p.FreqStep = 4.95e6;
    p.NumPoints = 201;
    p.FreqStop = p.FreqStart + p.FreqStep * 200;
    for (int k = 0; k < term::kCount; ++k)
      for (int i = 0; i < 201; ++i)
        Cal().ErrorTerms[k][static_cast<size_t>(i)] = k + (p.FreqStart + p.FreqStep * i) / 1e9;
    CopyTerms();
    Cal().CalOn = Cal().CalS11 = true;
    Cal().CalTypeWord = "S11";
  }

  std::array<std::string, 11> panel{};
  std::vector<std::string> modalShown;
  std::function<void(QDialog&)> onModal;
  int mainButtonColour = -1;
  platform::clock::VirtualScope clock_{1000, 0};
  platform::ui::ScriptedScope ui_;
  simulator::Simulator sim;
  simulator::Instrument& inst = sim.instrument();

 private:
  bool created_ = false;
};

}  // namespace calwindowtest
