#pragma once
// The amplifier windows as the main window's Utilities menu opens them,
// against the instrument simulator's amplifier and bench, under an S21
// calibration made by the program's own thru step. The user at the bench
// connects what the prompts ask for, as sim mode's operator reads them: the
// through for "Connect through ...", the amplifier for "Connect DUT". The clock is virtual, every dialog
// scripted; a failing test prints the end of the USB log.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calibration/calsolvers.h"
#include "calibration/calsteps.h"
#include "link/senders.h"
#include "mainwindow/Form1.h"
#include "mainwindow/windowregistry.h"
#include "mixamp/AMtoPM.h"
#include "mixamp/P1dBForm.h"
#include "platform/formcontrols.h"
#include "platform/resultchart.h"
#include "platform/ui.h"
#include "simulator/simulator.h"
#include "statefile_fixture.h"
#include "tests/bench_operator.h"
#include "tests/qt_app.h"

namespace amptest {

namespace ui = platform::ui;
using simulator::Connection;

// The scripted dialogs, with an action per message text.
class BenchBackend : public ui::ScriptedBackend {
 public:
  std::map<std::string, std::function<void()>> onMessage;
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    if (auto it = onMessage.find(prompt); it != onMessage.end()) it->second();
    return ScriptedBackend::MsgBox(prompt, style, title);
  }
};

// Blanks after text up to column `col` (from 1), as a print zone puts them.
inline std::string PadTo(std::string s, size_t col) {
  if (s.size() < col - 1)
    s.append(col - 1 - s.size(), ' ');
  else
    s.push_back(' ');
  return s;
}

inline constexpr char kReplug[] = "USB error. Unplug and replug the USB connector to continue";
inline constexpr char kConnectThru[] = "Connect through (exclude DUT and IN/OUT attenuators)";

class AmpTest : public StateFileTest {
 protected:
  static void SetUpTestSuite() { kxtest::App(); }
  void SetUp() override {
    StateFileTest::SetUp();
    bench.onUnscripted = [](const std::string& what) { ADD_FAILURE() << "unscripted: " << what; };
    bench.AutoAcknowledgeOkOnly(true);
    ui::SetBackend(&bench);
    platform::controls::ModalWindowHost().ShowModal = [this](QDialog& d) {
      modal.push_back(d.objectName().toStdString());
    };
    form = std::make_unique<Form1>();
    form->Beep = [this] { ++beeps; };
    bench_ = std::make_unique<kxtest::OperatorScope>(inst);
    amplifier.s11 = 0.03;  // well matched: the response calibration leaves its mismatch
    amplifier.s22 = 0.04;
    inst.SetAmplifier(amplifier);
  }
  void TearDown() override {
    bench_.reset();
    form.reset();
    delete &P1dBFormWindow();
    delete &AMtoPMWindow();
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    ui::SetBackend(&ui.backend);
    StateFileTest::TearDown();
  }

  // The plan downloaded as the program does it, with the start-up's tables
  // (the sensor table among them).
  void LoadPlan(double startHz, double stepHz, int points, int16_t ifbw = 3) {
    SweepPlanState& p = Plan();
    p.FreqStart = startHz;
    p.FreqStep = stepHz;
    p.NumPoints = points;
    p.FreqStop = startHz + stepHz * (points - 1);
    SetupStartTables();
    LoadLevelTables();
    ASSERT_EQ(LoadFreqSweep(), PlanDownload::Loaded);
    // The single readings are scaled by the bandwidth in force ("YW").
    Senders().IFBWIndexSet = ifbw;
    SetBandwidth();
  }
  // The S21 response calibration of the calibration window's thru step,
  // on the joined cables, without isolation.
  void CalibrateS21() {
    inst.SetConnection(Connection::kCablesJoined);
    ASSERT_EQ(ThruCal(), StepResult::Completed);
    CalcResponseIsoTerms(false);
    CalibrationState& c = Cal();
    c.CalOn = c.CalS21 = true;
    c.CalTypeWord = "S21";
  }
  void CalibratedPlan(double startHz, double stepHz, int points) {
    LoadPlan(startHz, stepHz, points);
    CalibrateS21();
    inst.ClearLog();
    bench.Clear();
  }

  // The menu entry opens its window (modally, through the seam).
  template <class W>
  W& Open(const char* entry, W& (*accessor)()) {
    EXPECT_TRUE(windows::WindowRegistry().Run(entry)) << entry;
    return accessor();
  }
  static void Type(QLineEdit* box, const std::string& text) {
    box->setText(QString::fromStdString(text));
  }
  static std::string Text(const QLineEdit* box) { return box->text().toStdString(); }
  std::vector<std::string> Messages() const { return bench.ShownMessages(); }
  // The messages less the link's own plea to replug a pulled cable and the
  // level sender's own "No Response".
  std::vector<std::string> WindowMessages() const {
    std::vector<std::string> out;
    for (const auto& d : bench.Shown())
      if (d.kind == ui::ShownDialog::Message && d.prompt != kReplug &&
          d.title != "Port 1 Level Set")
        out.push_back(d.prompt + (d.title.empty() ? "" : " | " + d.title));
    return out;
  }
  // The start folder of the file dialog shown last.
  std::string LastFileDialogFolder() const {
    std::string folder = "(no file dialog)";
    for (const auto& d : bench.Shown())
      if (d.kind == ui::ShownDialog::OpenFile || d.kind == ui::ShownDialog::SaveFile) folder = d.file.initialDir;
    return folder;
  }
  // The cable pulled when the message appears (the user at the bench).
  void PullCableAt(const std::string& message) {
    bench.onMessage[message] = [this] { sim.Unplug(); };
  }
  bool Timer1Running() const { return form->Timer1.isActive(); }

  simulator::AmplifierModel amplifier;  // 20 dB, P1dB +10 dBm out
  BenchBackend bench;
  std::unique_ptr<Form1> form;
  std::unique_ptr<kxtest::OperatorScope> bench_;
  std::vector<std::string> modal;
  int beeps = 0;
};

}  // namespace amptest
