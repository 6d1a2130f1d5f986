// The calibration window's button states per kind, the step-prompt windows'
// captions and close questions, and the Through button, against the simulator.
#include <QApplication>

#include "calibration/CalStepPrompts.h"
#include "calibration/Calibration.h"
#include "graph/displaycolours.h"
#include "steps_fixture.h"
#include "tests/qt_app.h"

namespace stepstest {
namespace {

// The cal reference is bound while each fixture object is constructed, so every test here reaches
// for the calibration window before its own body runs.
class Windows : public StepsTest {
 protected:
  // Qt needs its application object before a widget is created. GoogleTest runs this suite hook
  // before it constructs the first fixture, whose cal initialiser already asks for a window.
  static void SetUpTestSuite() {
    kxtest::App();
  }
  Calibration& cal = CalibrationWindow();
};

struct KindRow {
  const char* name;
  // A pointer to member rather than a widget, because the parameter table is built at static
  // initialisation, before a window may exist. The test applies it to cal later.
  QRadioButton* Calibration::*option;
  // Tick state of Check3 just before the kind is chosen. It matters for Option7, whose button
  // states depend on it.
  bool check3Before;
  // Iso, Thru, Load, Short, Open, Check3 enabled, Check3 ticked, Text5 enabled
  std::array<bool, 8> state;
  const char* shortCaption;
  // Whether LoadDone and ThruDone, both set beforehand, survive the change of kind.
  bool doneKept;
};

class KindTable : public Windows, public ::testing::WithParamInterface<KindRow> {};

TEST_P(KindTable, SetCalTypeButtons) {
  const KindRow& row = GetParam();
  auto& w = CalWindow();
  cal.Option3->setChecked(true);  // away from the row's kind, so its toggle fires
  cal.Check3->setEnabled(true);
  cal.Check3->setChecked(row.check3Before);
  // The one-kit kind needs a kit with a characterised thru; without one it
  // falls back to the insertable kind.
  CalKit().KitThruData = true;
  // Both flags start true so that a kind which clears them can be told from one which keeps them.
  w.LoadDone = w.ThruDone = true;
  // Starts false, so the later check proves that choosing the kind armed it.
  w.SysZoWarningArmed = false;
  // An arbitrary colour and, below, a starred caption stand for a load already measured. Choosing
  // the kind must put both back to their unmeasured look, even in the rows that keep LoadDone.
  SetButtonBackColour(*cal.M_Cal, 0x123456);
  MatchCalWindow().Command2->setText("Port 2 Short, Port 1 Load *");
  (cal.*row.option)->setChecked(true);

  // The order must match the state array in KindRow. For S21 the expected 1,1,0,0,0,0,0,0 means
  // only Iso_Cal and Thru_Cal stay enabled, and the tick set beforehand is gone.
  const std::array<bool, 8> got = {cal.Iso_Cal->isEnabled(), cal.Thru_Cal->isEnabled(),
                                   cal.M_Cal->isEnabled(),   cal.S_Cal->isEnabled(),
                                   cal.O_Cal->isEnabled(),   cal.Check3->isEnabled(),
                                   cal.Check3->isChecked(),  cal.Text5->isEnabled()};
  EXPECT_EQ(got, row.state);
  EXPECT_EQ(cal.S_Cal->text().toStdString(), row.shortCaption);
  EXPECT_EQ(w.LoadDone, row.doneKept);
  EXPECT_EQ(w.ThruDone, row.doneKept);
  EXPECT_TRUE(w.SysZoWarningArmed);
  EXPECT_EQ(ButtonBackColour(*cal.M_Cal), DisplayColours().ButtonColour);
  EXPECT_EQ(MatchCalWindow().Command2->text().toStdString(), "Port 1 Short, Port 2 Load");
}

using C8 = std::array<bool, 8>;
// Option7 appears twice, differing in the earlier tick: ticked, it disables Iso_Cal and keeps the
// tick; unticked, it leaves Iso_Cal enabled. S11S21 starts unticked and ends ticked but disabled,
// so that kind forces the box on.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTable,
    ::testing::Values(
        KindRow{"S21", &Calibration::Option4, true, C8{1, 1, 0, 0, 0, 0, 0, 0}, "Short", false},
        KindRow{"S11S21", &Calibration::Option6, false, C8{0, 1, 1, 1, 1, 0, 1, 0}, "Short", false},
        KindRow{"Insertable", &Calibration::Option5, true, C8{1, 1, 1, 1, 1, 1, 1, 1}, "Short",
                false},
        KindRow{"OneKitEnhanced", &Calibration::Option7, true, C8{0, 1, 1, 1, 0, 1, 1, 0},
                "Short/Open", true},
        KindRow{"OneKitPlain", &Calibration::Option7, false, C8{1, 1, 1, 1, 0, 1, 0, 0},
                "Short/Open", true},
        KindRow{"UnknownThru", &Calibration::Option9, false, C8{1, 1, 1, 1, 0, 1, 0, 0},
                "Short/Open", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Windows, S11KindDisablesTransmissionAndClearsTheBox) {
  cal.Option4->setChecked(true);
  // Ticked only after Option4 is chosen, since that kind clears the box itself. Setting it from
  // code works even while the box is disabled.
  cal.Check3->setChecked(true);
  cal.Option3->setChecked(true);
  EXPECT_FALSE(cal.Iso_Cal->isEnabled());
  EXPECT_FALSE(cal.Thru_Cal->isEnabled());
  EXPECT_TRUE(cal.O_Cal->isEnabled());
  EXPECT_FALSE(cal.Check3->isChecked());
  EXPECT_FALSE(cal.Check3->isEnabled());
}

TEST_F(Windows, MatchPromptMarksItsButtonsAndAsksOnClose) {
  inst.SetDut(dut::Reflect(dut::Short(), dut::Load()));
  LoadPlan({30e6, 1e9, 3e9});
  cal.Option7->setChecked(true);
  MatchCal& m = MatchCalWindow();
  m.Command2_Click();  // Match_Cal4(False)
  EXPECT_EQ(m.Command2->text().toStdString(), "Port 2 Short, Port 1 Load *");
  EXPECT_EQ(ButtonBackColour(*m.Command2), DisplayColours().ButtonActiveColour);
  EXPECT_EQ(ui.backend.Shown().back().prompt, "Matched Load on Port 2 / Short on Port 1");
  // A nonzero first point shows that the step stored a reading, not just that it changed the
  // caption.
  EXPECT_NE(Cal().MeasuredStandards.MeasLoad2Re[0], 0);

  m.show();
  // The answer has to be queued before the click, because the question is raised and answered
  // inside Close_Click.
  ui.backend.AnswerMsgBox(platform::ui::vbNo);
  m.Close_Click();
  EXPECT_EQ(ui.backend.Shown().back().prompt, "Match load cal not complete. Exit anyway?");
  EXPECT_EQ(ui.backend.Shown().back().title, "Match Cal");
  EXPECT_TRUE(m.isVisible());
  // The other pairing. With both captions marked, closing no longer needs to ask.
  m.Command1_Click();
  // Counted after the step, so that anything the step itself shows is left out of the comparison.
  const size_t shown = ui.backend.Shown().size();
  m.Close_Click();  // both done: no question
  EXPECT_EQ(ui.backend.Shown().size(), shown);
  EXPECT_FALSE(m.isVisible());
}

TEST_F(Windows, OpenPromptKeepsItsColour) {
  inst.SetDut(dut::Reflect(dut::Open(), dut::Open()));
  LoadPlan({30e6, 1e9});
  OpenCal& o = OpenCalWindow();
  // A colour no step would choose. It must survive, because this prompt marks completion by
  // caption alone, unlike the match prompt.
  SetButtonBackColour(*o.Command2, 0x010203);
  o.Command2_Click();
  EXPECT_EQ(o.Command2->text().toStdString(), "Port 2 Open *");
  EXPECT_EQ(ButtonBackColour(*o.Command2), 0x010203);
  EXPECT_EQ(o.windowTitle().toStdString(), "Open Calibration");
}

// A port pairing is marked measured only when its step completed. Here the
// second pairing completes and the first gets no answer (the instrument
// unplugged) or is aborted: its button keeps the not-done caption, Close
// asks, and the standard's button of the calibration window (where one shows
// the prompt) does not count the standard measured.
enum class Fault { Unplugged, Aborted };

// These wrappers give the three prompts one function type. A function returning a derived
// reference does not convert to a pointer to one returning StepPrompt&, so the accessors could not
// go into the table directly.
StepPrompt& MatchCalPrompt() { return MatchCalWindow(); }
StepPrompt& ShortCalPrompt() { return ShortCalWindow(); }
StepPrompt& OpenCalPrompt() { return OpenCalWindow(); }

struct PromptFaultRow {
  const char* name;
  StepPrompt& (*window)();
  QRadioButton* Calibration::*kind;
  QPushButton* Calibration::*button;  // nullptr: no standard button shows this prompt
  Fault fault;
  const char* question;
};

// GoogleTest finds this by argument lookup and prints the row's name in failures instead of its
// raw bytes.
void PrintTo(const PromptFaultRow& row, std::ostream* os) { *os << row.name; }

class PromptFaults : public Windows, public ::testing::WithParamInterface<PromptFaultRow> {
 protected:
  // The ShowModal hook captures locals of the test body by reference, so it must not outlive the
  // test. Both hooks are cleared before the base teardown runs.
  void TearDown() override {
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    ui.backend.onDoEvents = nullptr;
    Windows::TearDown();
  }
};

TEST_P(PromptFaults, FailedPairingKeepsItsNotDoneCaption) {
  const PromptFaultRow& row = GetParam();
  CalKit().KitThruData = true;
  inst.SetDut(dut::Reflect(dut::Short(), dut::Load()));
  LoadPlan({30e6, 1e9, 3e9});
  (cal.*row.kind)->setChecked(true);
  StepPrompt& p = row.window();
  p.Command1->setText(p.NotDone1());  // an earlier showing may have marked them
  p.Command2->setText(p.NotDone2());

  // The checks inside the hook would be skipped silently if the prompt never opened; this flag
  // turns that into a failure.
  bool shown = false;
  // Stands in for the modal loop: the dialog is shown without blocking, and the hook plays the
  // user until it closes.
  platform::controls::ModalWindowHost().ShowModal = [&](QDialog& d) {
    ASSERT_EQ(&d, &p);
    shown = true;
    d.show();
    // Runs before the fault is in place, so one pairing is truly done and the close question must
    // come from the other.
    p.Command2->click();
    EXPECT_TRUE(p.Command2->text().endsWith(" *")) << p.Command2->text().toStdString();
    if (row.fault == Fault::Unplugged) {
      sim.Unplug();
    } else {
      // Raises the abort from inside the running step, whenever it pumps events.
      ui.backend.onDoEvents = [] { CalWindow().CalAbortRequested = true; };
    }
    p.Command1->click();
    ui.backend.onDoEvents = nullptr;
    if (row.fault == Fault::Unplugged) {
      EXPECT_EQ(ui.backend.ShownMessages().back(), "No Response");
    } else {
      EXPECT_EQ(Sent("O"), 1) << "the step was not aborted";
    }
    // The step has ended; only the captions are left to judge by.
    CalWindow().CalAbortRequested = false;
    EXPECT_EQ(p.Command1->text(), p.NotDone1());
    // Yes lets the prompt close despite the missing pairing, which returns control to the code
    // that opened it.
    ui.backend.AnswerMsgBox(platform::ui::vbYes);
    p.Command3->click();
    EXPECT_EQ(ui.backend.Shown().back().prompt, row.question);
    EXPECT_FALSE(p.isVisible());
  };
  // Going through the standard's button also tests what it does after the prompt returns: its
  // caption must stay unmarked.
  if (row.button) {
    QPushButton* b = cal.*row.button;
    const QString caption = b->text();
    b->click();
    EXPECT_EQ(b->text(), caption);
    const auto& w = CalWindow();
    EXPECT_FALSE(w.LoadDone || w.ShortDone || w.OpenDone);
  } else {
    ShowPromptModal(p);
  }
  EXPECT_TRUE(shown);
}

// Each prompt meets both faults. The open rows have no button because Option7 disables O_Cal, so
// they open the prompt directly.
INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptFaults,
    ::testing::Values(PromptFaultRow{"LoadOneKitUnplugged", MatchCalPrompt, &Calibration::Option7,
                                     &Calibration::M_Cal, Fault::Unplugged,
                                     "Match load cal not complete. Exit anyway?"},
                      PromptFaultRow{"LoadUnknownThruAborted", MatchCalPrompt,
                                     &Calibration::Option9, &Calibration::M_Cal, Fault::Aborted,
                                     "Match load cal not complete. Exit anyway?"},
                      PromptFaultRow{"ShortOpenOneKitAborted", ShortCalPrompt,
                                     &Calibration::Option7, &Calibration::S_Cal, Fault::Aborted,
                                     "Open/Short cal not complete. Exit anyway?"},
                      PromptFaultRow{"ShortOpenUnknownThruUnplugged", ShortCalPrompt,
                                     &Calibration::Option9, &Calibration::S_Cal, Fault::Unplugged,
                                     "Open/Short cal not complete. Exit anyway?"},
                      PromptFaultRow{"OpenUnplugged", OpenCalPrompt, &Calibration::Option7, nullptr,
                                     Fault::Unplugged, "Open cal not complete. Exit anyway?"},
                      PromptFaultRow{"OpenAborted", OpenCalPrompt, &Calibration::Option7, nullptr,
                                     Fault::Aborted, "Open cal not complete. Exit anyway?"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Windows, ThroughButtonCompletesAndMarksItsCaption) {
  inst.SetDut(dut::Thru());
  LoadPlan({30e6, 1e9, 3e9});
  cal.Option5->setChecked(true);
  std::vector<QString> applyCaptions;
  // Samples the caption while the step runs, when App_Cal serves as the abort button; it is back
  // to Apply Cal afterwards.
  ui.backend.onDoEvents = [&] { applyCaptions.push_back(cal.App_Cal->text()); };
  cal.Thru_Cal_Click();
  EXPECT_EQ(cal.Thru_Cal->text().toStdString(), "Through *");
  EXPECT_EQ(ButtonBackColour(*cal.Thru_Cal), DisplayColours().ButtonActiveColour);
  EXPECT_TRUE(CalWindow().ThruDone);
  EXPECT_TRUE(Cal().ThruMeasured);
  ASSERT_FALSE(applyCaptions.empty());
  EXPECT_EQ(applyCaptions.front().toStdString(), "Abort Cal");
  EXPECT_EQ(cal.App_Cal->text().toStdString(), "Apply Cal");
  EXPECT_FALSE(CalWindow().CalStepRunning);
}

TEST_F(Windows, ThroughButtonAbortedReturnsToNotDone) {
  inst.SetDut(dut::Thru());
  LoadPlan({30e6, 1e9, 3e9});
  cal.Option4->setChecked(true);
  ui.backend.onDoEvents = [&] { CalWindow().CalAbortRequested = true; };
  cal.Thru_Cal_Click();
  EXPECT_EQ(cal.Thru_Cal->text().toStdString(), "Through");
  EXPECT_EQ(cal.ProgressBar1->value(), 0);
  EXPECT_FALSE(CalWindow().ThruDone);
  // The step must consume the request, or it would still be pending for the next one.
  EXPECT_FALSE(CalWindow().CalAbortRequested);
}

TEST_F(Windows, ThroughButtonInDemoOnlyAnimates) {
  Link().DemoActive = true;
  std::vector<float> progress;
  CalWindow().SetProgress = [&](float v) { progress.push_back(v); };
  cal.Thru_Cal_Click();
  // One call per percent, from 1 to 100. The assertion also guards front() and back(), which are
  // undefined on an empty vector.
  ASSERT_EQ(progress.size(), 100u);
  EXPECT_EQ(progress.front(), 1);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(cal.Thru_Cal->text().toStdString(), "Through *");
  // The caption is marked, but the demo measures nothing, so the standard does not count as done.
  EXPECT_FALSE(CalWindow().ThruDone);
  Link().DemoActive = false;
}

TEST_F(Windows, UpdateCalFreqParametersInKilohertz) {
  auto& p = Plan();
  // The plan holds hertz and the boxes show it divided by this unit with two decimals: 300000 /
  // 1000 gives 300.00 and 2500 / 1000 gives 2.50.
  p.FreqUnit = 1e3;
  p.FreqStart = 300000;
  p.FreqStop = 1300000;
  p.FreqStep = 2500;
  p.NumPoints = 512;
  // Ticked first so that the update can be seen to clear it.
  cal.Check1->setChecked(true);
  cal.UpdateCalFreqParameters();
  EXPECT_EQ(cal.Text1->text().toStdString(), "300.00");
  EXPECT_EQ(cal.Text2->text().toStdString(), "1300.00");
  EXPECT_EQ(cal.Text3->text().toStdString(), "2.50");
  EXPECT_TRUE(cal.Option2->isChecked());
  EXPECT_EQ(cal.PntsCombo->currentText().toStdString(), "512 (TDR)");
  EXPECT_FALSE(cal.Check1->isChecked());
  p.NumPoints = 250;  // not in the list: selection kept
  cal.UpdateCalFreqParameters();
  EXPECT_EQ(cal.PntsCombo->currentText().toStdString(), "512 (TDR)");
}

}  // namespace
}  // namespace stepstest
