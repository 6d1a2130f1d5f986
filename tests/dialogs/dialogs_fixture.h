#pragma once
// The settings dialogs and the menus as the program wires them: a new main
// window per test, which creates its windows and fills the window registry;
// offscreen, against the instrument simulator, on the virtual clock, every
// dialog scripted and every modal window recorded at the one modal seam.
#include <gtest/gtest.h>

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calibration/CalKitForm.h"
#include "calibration/Calibration.h"
#include "calibration/applycal.h"
#include "graph/displaycolours.h"
#include "graph/graphhooks.h"
#include "limits/NewLimitsSet.h"
#include "mainwindow/DisplayPara.h"
#include "mainwindow/EnhancePara.h"
#include "mainwindow/Form1.h"
#include "mainwindow/MemoryPara.h"
#include "mainwindow/windowregistry.h"
#include "markers/MarkersSet.h"
#include "platform/formcontrols.h"
#include "statefile_fixture.h"
#include "sweep/sweeploops.h"
#include "tests/mainwindow/onesweep.h"
#include "tests/qt_app.h"
#include "trace/tdwindowhooks.h"

namespace kxtest {

inline OleColor BackColour(const QPushButton* b) {
  return static_cast<OleColor>(b->property("BackColor").toInt());
}

class DialogsTest : public StateFileTest {
 protected:
  static void SetUpTestSuite() { kxtest::App(); }
  void SetUp() override {
    StateFileTest::SetUp();
    platform::ResetModuleState<ApplyCalHooksState>();
    platform::ResetModuleState<TDWindowHooksState>();
    platform::ResetModuleState<NewLimitsSetHostHooks>();
    platform::ResetModuleState<SweepHostHooks>();
    ui.backend.AutoAcknowledgeOkOnly(true);
    platform::controls::ModalWindowHost().ShowModal = [this](QDialog& d) {
      modal.push_back(d.objectName().toStdString());
      if (onModal) onModal(d);
    };
    form = std::make_unique<Form1>();
  }
  void TearDown() override {
    form.reset();
    delete &CalibrationWindow();
    delete &EnhanceParaWindow();
    delete &DisplayParaWindow();
    delete &MemoryParaWindow();
    delete &NewLimitsSetWindow();
    delete &CalKitFormWindow();
    delete &MarkersSetWindow();
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    StateFileTest::TearDown();
  }

  // The plan and one-port calibration the main window's sweeps need.
  void SweepReady() {
    inst.SetNoise(false);
    kxtest::LoadOnePortSweep();
    ASSERT_TRUE(Plan().SweepLoaded);
  }
  // START, stopped by STOP once `sweeps` whole sweeps have come in.
  void RunSweeps(int sweeps) {
    platform::clock::UseVirtual(1000, 1);
    const int first = inst.SweepCount();
    ui.backend.onDoEvents = [this, first, sweeps] {
      if (inst.SweepCount() >= first + sweeps + 1 && Sweep().SweepRunning)
        form->StopMeasurement->click();
    };
    form->StartMeasurement->click();
    ui.backend.onDoEvents = nullptr;
  }

  std::unique_ptr<Form1> form;
  std::vector<std::string> modal;
  std::function<void(QDialog&)> onModal;
};

}  // namespace kxtest
