// The calibration window's own rules: the standard buttons' refusals, notes
// and outcomes per kind, the prompt-driven steps of the non-insertable kinds,
// demo marks, the kind options, the load and how the main window opens it.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "calwindow_fixture.h"
#include "graph/displaycolours.h"

namespace calwindowtest {
namespace {

using M = std::vector<std::string>;
using Button = QPushButton* Calibration::*;
using Option = QRadioButton* Calibration::*;

// Steps refuse to run without a loaded plan, so tests that need one to run call LoadPlan first. It
// creates the window, so state that the window's load should see must be set before it.
class Window : public CalWindowTest {
 protected:
  // A 51-point plan downloaded through "Apply"; the log and dialogs cleared.
  void LoadPlan() {
    EnterPlan("30", "1000", 0);
    // A failed ASSERT in a helper leaves only the helper, so the calling test would still run on
    // after it.
    ASSERT_TRUE(Plan().SweepLoaded);
    ui_.backend.Clear();
    inst.ClearLog();
  }
};

// ---------------------------------------------------------------------------
// A standard button that may not run: one message, nothing measured or sent.
struct RefusalRow {
  const char* name;
  // Pointers to members let a table row name a widget before any window exists; each test applies
  // them to its own fresh window.
  Button button;
  Option kind;
  bool sweepLoaded;
  int16_t triggerMode;
  const char* message;
  const char* title;
};

// Window already derives from the gtest base class, so only the parameter interface is added here;
// TestWithParam would bring in a second base.
class StandardRefusal : public Window, public ::testing::WithParamInterface<RefusalRow> {};

// Every refusal must come before any side effect, so the test checks the dialog, the caption, the
// armed note, the command log and the done flags.
TEST_P(StandardRefusal, ShowsItsMessageOnly) {
  const RefusalRow& r = GetParam();
  Calibration& w = Win();
  (w.*r.kind)->setChecked(true);
  // The flag is set by hand, without a download, so the trigger rows get past the plan check while
  // the log stays empty.
  Plan().SweepLoaded = r.sweepLoaded;
  Sweep().TriggerMode = r.triggerMode;
  Enhancement().SysZo = 75;  // the note comes after the refusals
  QPushButton* b = w.*r.button;
  const QString caption = b->text();
  b->click();
  // An ASSERT, because the next lines index the first dialog.
  ASSERT_EQ(Messages(), M{r.message});
  EXPECT_EQ(ui_.backend.Shown()[0].title, r.title);
  EXPECT_EQ(ui_.backend.Shown()[0].style, ui::vbExclamation);
  EXPECT_EQ(b->text(), caption);
  // A refused click must not use up the impedance note, which is still due on the next step that
  // runs.
  EXPECT_TRUE(CalWindow().SysZoWarningArmed);
  // SetUp clears the log as its last act, so this also proves that creating the window and
  // choosing the kind sent nothing.
  EXPECT_EQ(inst.Log().size(), 0u);
  const auto& cw = CalWindow();
  EXPECT_FALSE(cw.LoadDone || cw.ShortDone || cw.OpenDone || cw.IsoDone || cw.ThruDone);
}

// The NoPlan rows keep trigger mode 0 so that only the missing plan can refuse them. The lambda
// makes each row's name the test's suffix, so names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Calibration, StandardRefusal,
    ::testing::Values(
        RefusalRow{"loadNoPlan", &Calibration::M_Cal, &Calibration::Option3, false, 0,
                   "Set Freq Sweep First", "Load Cal"},
        RefusalRow{"shortNoPlan", &Calibration::S_Cal, &Calibration::Option3, false, 0,
                   "Set Freq Sweep First", "Short Cal"},
        RefusalRow{"openNoPlan", &Calibration::O_Cal, &Calibration::Option5, false, 0,
                   "Set Freq Sweep First", "Open Cal"},
        RefusalRow{"isolationNoPlan", &Calibration::Iso_Cal, &Calibration::Option4, false, 0,
                   "Set Freq Sweep First", "Isolation Cal"},
        RefusalRow{"loadExternalTrigger", &Calibration::M_Cal, &Calibration::Option3, true, 1,
                   "Set Trigger to Free Run First", "Load Cal"},
        RefusalRow{"isolationManualTrigger", &Calibration::Iso_Cal, &Calibration::Option4, true,
                   4, "Set Trigger to Free Run First", "Isolation Cal"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Demo mode: the progress run and the " *" caption, nothing measured.
struct DemoRow {
  const char* name;
  Button button;
  Option kind;
  const char* caption;
};

class DemoMarks : public Window, public ::testing::WithParamInterface<DemoRow> {};

TEST_P(DemoMarks, CaptionOnlyAfterTheProgressRun) {
  const DemoRow& r = GetParam();
  // Must be set before the kind is chosen: without through data Option7 falls back to Option5, and
  // the shortOpen row would test the wrong kind.
  CalKit().KitThruData = true;
  Calibration& w = Win();
  (w.*r.kind)->setChecked(true);
  // Demo mode covers just the click; the window's load and the choice of kind run outside it.
  Link().DemoActive = true;
  int progress = 0;
  // The hook ignores the value it is given and counts calls, so the 100 expected below is a number
  // of updates, not a final percentage.
  CalWindow().SetProgress = [&](float) { ++progress; };
  (w.*r.button)->click();
  Link().DemoActive = false;
  EXPECT_EQ((w.*r.button)->text().toStdString(), r.caption);
  EXPECT_EQ(progress, 100);
  const auto& cw = CalWindow();
  EXPECT_FALSE(cw.LoadDone || cw.ShortDone || cw.OpenDone || cw.IsoDone);
  // No plan was downloaded in this test, yet no refusal appears: the demo run does not ask for
  // one.
  EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calibration, DemoMarks,
    ::testing::Values(DemoRow{"load", &Calibration::M_Cal, &Calibration::Option3, "Load *"},
                      DemoRow{"short", &Calibration::S_Cal, &Calibration::Option5, "Short *"},
                      DemoRow{"shortOpen", &Calibration::S_Cal, &Calibration::Option7,
                              "Short/Open *"},
                      DemoRow{"open", &Calibration::O_Cal, &Calibration::Option6, "Open *"},
                      DemoRow{"isolation", &Calibration::Iso_Cal, &Calibration::Option4,
                              "Isolation *"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Completed steps.

TEST_F(Window, CompletedLoadMarksItsButtonAndFlag) {
  inst.SetDut(simulator::dut::Reflect(simulator::dut::Load(), simulator::dut::Load()));
  LoadPlan();
  Calibration& w = Win();
  w.Option3->setChecked(true);
  w.M_Cal->click();
  EXPECT_EQ(w.M_Cal->text(), "Load *");
  EXPECT_EQ(ButtonBackColour(*w.M_Cal), DisplayColours().ButtonActiveColour);
  EXPECT_TRUE(CalWindow().LoadDone);
  // Contrast with Option6 in the next test, where the same button sets both flags.
  EXPECT_FALSE(CalWindow().IsoDone);
  EXPECT_EQ(w.App_Cal->text(), "Apply Cal");
  EXPECT_FALSE(CalWindow().CalStepRunning);
  // LoadPlan cleared the log after its download, so this counts only what the step itself sent.
  EXPECT_EQ(Sent("F"), 1);
}

TEST_F(Window, SOneOneSTwoOneLoadAlsoMarksTheIsolation) {
  LoadPlan();
  Calibration& w = Win();
  w.Option6->setChecked(true);
  w.M_Cal->click();
  EXPECT_TRUE(CalWindow().LoadDone);
  EXPECT_TRUE(CalWindow().IsoDone);
}

TEST_F(Window, ApplyCalDuringAStepAbortsIt) {
  LoadPlan();
  Calibration& w = Win();
  w.Option5->setChecked(true);
  // click() returns only when the step has ended, so the test gets in through the hook run
  // whenever the step pumps events. The CalStepRunning guard matters because outside a step this
  // button applies the calibration instead of aborting.
  ui_.backend.onDoEvents = [&] {
    if (CalWindow().CalStepRunning) w.App_Cal->click();
  };
  w.S_Cal->click();
  // The hook captures locals by reference, so it is removed before they go out of scope.
  ui_.backend.onDoEvents = nullptr;
  EXPECT_EQ(w.S_Cal->text(), "Short");
  EXPECT_EQ(ButtonBackColour(*w.S_Cal), static_cast<platform::OleColor>(0x8000000F));
  EXPECT_EQ(w.ProgressBar1->value(), 0);
  EXPECT_FALSE(CalWindow().ShortDone);
  // The request must be used up by the step it stopped, or it could also stop the next one.
  EXPECT_FALSE(CalWindow().CalAbortRequested);
  EXPECT_FALSE(Cal().CalInForce()) << "the click applied nothing";
}

// Close, Escape or the close box during a step: the window stays up, so the
// step never runs on in a hidden window and its result is seen; Close works
// again once the step has ended.
TEST_F(Window, CloseDuringAStepWaitsForTheStep) {
  LoadPlan();
  Calibration& w = Win();
  w.show();
  w.Option5->setChecked(true);
  // The two results start true and are ANDed on each pump, so a single lapse sticks. They would
  // also stay true if the hook never saw a running step, which is why asked is asserted
  // afterwards.
  bool asked = false, visibleWhileRunning = true, closeOffWhileRunning = true;
  ui_.backend.onDoEvents = [&] {
    if (!CalWindow().CalStepRunning) return;
    if (!asked) {
      asked = true;
      // All three ways out are tried once, in the same pump, and the checks below then run at
      // once. Qt ignores click() on a disabled button, while close() and reject() do not depend on
      // the button.
      w.Cls_Cal->click();
      w.close();
      // QDialog turns Escape into reject(), which is virtual, so the call through the base still
      // reaches an override.
      static_cast<QDialog&>(w).reject();  // Escape
    }
    visibleWhileRunning = visibleWhileRunning && w.isVisible();
    closeOffWhileRunning = closeOffWhileRunning && !w.Cls_Cal->isEnabled();
  };
  w.S_Cal->click();
  ui_.backend.onDoEvents = nullptr;
  ASSERT_TRUE(asked);
  EXPECT_TRUE(visibleWhileRunning);
  EXPECT_TRUE(closeOffWhileRunning);
  EXPECT_TRUE(CalWindow().ShortDone) << "the step ran to its end";
  EXPECT_TRUE(w.isVisible()) << "the window shows the step's result";
  EXPECT_EQ(w.S_Cal->text(), "Short *");
  // The fixture starts the colour at -1, so this value means the host hook has not been called.
  EXPECT_EQ(mainButtonColour, -1) << "the main button keeps its colour while the window is up";
  ASSERT_TRUE(w.Cls_Cal->isEnabled());
  w.Cls_Cal->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(mainButtonColour, static_cast<int>(DisplayColours().ButtonColour));
}

TEST_F(Window, PlanApplyDuringAStepIsIgnored) {
  LoadPlan();
  Calibration& w = Win();
  w.Option5->setChecked(true);
  const double start = Plan().FreqStart;
  // The typed start must differ from the plan's, or an applied plan would go unnoticed: from 30
  // MHz the box goes to about 31.
  w.Text1->setText(QString::number(start / 1e6 + 1));  // another plan typed meanwhile
  bool clicked = false;
  ui_.backend.onDoEvents = [&] {
    if (CalWindow().CalStepRunning && !clicked) {
      clicked = true;
      // One click is enough, and the flag proves the hook did reach a running step.
      w.Command1->click();
    }
  };
  w.S_Cal->click();
  ui_.backend.onDoEvents = nullptr;
  ASSERT_TRUE(clicked);
  EXPECT_EQ(Plan().FreqStart, start) << "no plan went to the instrument mid-step";
  EXPECT_TRUE(CalWindow().ShortDone) << "the step measured over its one plan";
}

TEST_F(Window, FiftyOhmNoteOncePerArming) {
  const std::string note =
      "System impedance not set to 50 ohms. Ensure your cal kit suits the value chosen.";
  // Set before the window exists; LoadPlan then clears the dialogs, so the counts below cover only
  // the steps.
  Enhancement().SysZo = 75;
  LoadPlan();
  Calibration& w = Win();
  w.Option3->setChecked(true);
  w.M_Cal->click();
  w.S_Cal->click();
  // The first step shows the note and disarms it, so the second step adds none.
  EXPECT_EQ(CountShown(note), 1);
  for (const auto& d : ui_.backend.Shown())
    if (d.prompt == note) {
      EXPECT_EQ(d.title, "Calibration");
      EXPECT_EQ(d.style, ui::vbInformation);
    }
  // The detour through Option4 is needed because checking a radio button that is already checked
  // emits no signal.
  w.Option4->setChecked(true);  // a kind change arms it again
  w.Option3->setChecked(true);
  w.O_Cal->click();
  // The dialogs were not cleared in between, so this is the total: one note per arming.
  EXPECT_EQ(CountShown(note), 2);
}

// ---------------------------------------------------------------------------
// The prompt-driven steps of the non-insertable kinds.

TEST_F(Window, HalfMeasuredLoadPairsLeaveTheLoadUnmeasured) {
  CalKit().KitThruData = true;
  LoadPlan();
  Calibration& w = Win();
  w.Option7->setChecked(true);
  // The modal window is replaced by this action, which runs inside the click on M_Cal. The cast
  // holds only while this kind opens MatchCal, as the modalShown check confirms.
  onModal = [](QDialog& d) { static_cast<MatchCal&>(d).Command1_Click(); };
  w.M_Cal->click();
  EXPECT_EQ(modalShown, M{"MatchCal"});
  EXPECT_EQ(w.M_Cal->text(), "Load");
  EXPECT_FALSE(CalWindow().LoadDone);

  // This second opening presses only the other button, so the pass relies on the first half being
  // kept from the earlier prompt.
  onModal = [](QDialog& d) { static_cast<MatchCal&>(d).Command2_Click(); };
  w.M_Cal->click();
  EXPECT_EQ(w.M_Cal->text(), "Load *");
  EXPECT_TRUE(CalWindow().LoadDone);

  ui_.backend.Clear();
  // Only the load has been measured, so applying must be refused.
  w.App_Cal->click();
  EXPECT_EQ(Messages(), M{"Calibration Not Complete"});
}

TEST_F(Window, ShortOpenPairsMarkShortAndOpen) {
  CalKit().KitThruData = true;
  LoadPlan();
  Calibration& w = Win();
  w.Option9->setChecked(true);
  // Both halves are measured in one opening of the prompt, unlike the load test above, which
  // spreads them over two.
  onModal = [](QDialog& d) {
    auto& s = static_cast<ShortCal&>(d);
    s.Command1_Click();
    s.Command2_Click();
  };
  w.S_Cal->click();
  EXPECT_EQ(modalShown, M{"ShortCal"});
  EXPECT_EQ(w.S_Cal->text(), "Short/Open *");
  EXPECT_TRUE(CalWindow().ShortDone);
  // One button covers both standards in this kind, so it must set both flags, and O_Cal has
  // nothing left to do.
  EXPECT_TRUE(CalWindow().OpenDone);
  EXPECT_FALSE(w.O_Cal->isEnabled());
}

// ---------------------------------------------------------------------------
// Kind options, boxes, load and showing.

TEST_F(Window, OneKitKindWithoutThroughDataFallsBackToInsertable) {
  Calibration& w = Win();
  // KitThruData is left unset here, which is what triggers the message and the move to Option5.
  w.Option7->setChecked(true);
  EXPECT_EQ(Messages(), M{"Cal kit (Port 1/2) does not have calibrated Thru Standard."});
  EXPECT_EQ(ui_.backend.Shown()[0].title, "Calibration");
  EXPECT_EQ(ui_.backend.Shown()[0].style, ui::vbExclamation);
  EXPECT_TRUE(w.Option5->isChecked());
  EXPECT_TRUE(w.O_Cal->isEnabled());
  EXPECT_TRUE(w.Text5->isEnabled());
}

TEST_F(Window, EnhancedIsolationBoxGatesTheIsolationButton) {
  CalKit().KitThruData = true;
  Calibration& w = Win();
  w.Option7->setChecked(true);
  w.Check3->setChecked(true);
  EXPECT_FALSE(w.Iso_Cal->isEnabled());
  w.Check3->setChecked(false);
  EXPECT_TRUE(w.Iso_Cal->isEnabled());
  // Under Option5 ticking the box leaves the isolation button usable, so the gating depends on the
  // kind as well as on the box.
  w.Option5->setChecked(true);
  w.Check3->setChecked(true);
  EXPECT_TRUE(w.Iso_Cal->isEnabled());
}

TEST_F(Window, LoadShowsDefaultsAndTheCalibrationKind) {
  Cal().CalTypeWord = "S11";
  CalKit().Kit1Name = "Kit A";
  CalKit().Kit2Name = "Kit B";
  // The load takes over a pending change of averages: the setting of 8 becomes NumAverages,
  // checked below.
  Sweep().AverChangePending = true;
  Sweep().AveragesSetting = 8;
  // The first call creates the window and runs its load, so all the state above has to be in place
  // by now.
  Calibration& w = Win();
  EXPECT_EQ(w.Text1->text(), "0.300");
  EXPECT_EQ(w.Text2->text(), "6000.000");
  EXPECT_EQ(w.Text3->text(), "59.997");  // (6000 - 0.3) MHz / 100
  EXPECT_EQ(w.PntsCombo->currentText(), "101");
  EXPECT_TRUE(w.Option3->isChecked());
  EXPECT_FALSE(w.Thru_Cal->isEnabled());
  EXPECT_FALSE(w.Iso_Cal->isEnabled());
  EXPECT_EQ(w.Text4->text(), "Kit A");
  EXPECT_EQ(w.Text5->text(), "Kit B");
  EXPECT_EQ(Sweep().NumAverages, 8);
  EXPECT_FALSE(w.Text7->isEnabled());
}

TEST_F(Window, LoadWithATwelveTermCalibrationLeavesIsolationOff) {
  Cal().CalTypeWord = "S21";
  Cal().Cal12Term = true;
  SweepPlanState& p = Plan();
  // The step deliberately does not match the count: 1000 MHz over 249 intervals would be about
  // 4.016 MHz. Text3 showing 2.500 proves that the load shows the stored step and does not work it
  // out again.
  p.FreqStart = 500e6, p.FreqStop = 1500e6, p.FreqStep = 2.5e6, p.NumPoints = 250;
  p.CWMode = true, p.CWTimePerPoint = 2.5f;
  Calibration& w = Win();
  // The word S21 together with Cal12Term selects Option5, not a one-way kind.
  EXPECT_TRUE(w.Option5->isChecked());
  EXPECT_TRUE(w.Thru_Cal->isEnabled());
  EXPECT_FALSE(w.Iso_Cal->isEnabled());
  EXPECT_EQ(w.Text1->text(), "500.000");
  EXPECT_EQ(w.Text3->text(), "2.500");
  EXPECT_EQ(w.PntsCombo->currentIndex(), -1);  // a count the list does not hold
  EXPECT_TRUE(w.Check2->isChecked());
  EXPECT_EQ(w.Text7->text(), "2.5");
  EXPECT_TRUE(Messages().empty()) << "the load's own CW setting warns of nothing";
}

TEST_F(Window, CalibrationButtonDuringASweepHandsOverToTheLoop) {
  Sweep().SweepIdle = false;
  Sweep().SweepRunning = true;
  QPushButton button;
  // With a sweep running the window must not open at once: the call returns false, stops the sweep
  // and leaves CalStepState set for the loop.
  EXPECT_FALSE(ShowCalibrationFromMain(&button));
  EXPECT_FALSE(Sweep().SweepRunning);
  EXPECT_TRUE(Sweep().CalStepState);
  EXPECT_TRUE(modalShown.empty());
}

TEST_F(Window, CalibrationButtonShowsThePlacedWindowAndCloseHidesIt) {
  QWidget main;
  main.resize(1200, 900);
  auto* button = new QPushButton("Calibration", &main);
  button->setGeometry(600, 700, 100, 30);
  main.show();
  onModal = [&](QDialog& d) {
    // Win() also marks the window as created. ShowCalibrationFromMain makes it without the fixture
    // knowing, and TearDown would otherwise leave it alive for the next test.
    EXPECT_EQ(&d, &Win());
    // The replaced modal call shows nothing by itself, so the window is shown here to make the
    // later isVisible check mean something.
    d.show();
    static_cast<Calibration&>(d).Cls_Cal->click();
  };
  EXPECT_TRUE(ShowCalibrationFromMain(button));
  EXPECT_EQ(modalShown, M{"Calibration"});
  EXPECT_TRUE(Win().Placed());
  EXPECT_FALSE(Win().isVisible());
  EXPECT_EQ(mainButtonColour, static_cast<int>(DisplayColours().ButtonColour));
}

// Return in a window without a default button clicks nothing: no dialog
// opens and no step starts, whichever control has the focus.
struct ReturnRow {
  const char* name;
  // A function rather than a pointer, because the rows are built before the QApplication exists
  // and no widget may be created then.
  QDialog& (*window)();
  QWidget* (*focus)(QDialog&);  // nullptr: the window itself
};

// Without this gtest would print the row as raw bytes in its test listings and failure messages.
void PrintTo(const ReturnRow& row, std::ostream* os) { *os << row.name; }

class ReturnKey : public Window, public ::testing::WithParamInterface<ReturnRow> {};

TEST_P(ReturnKey, ClicksNothing) {
  const ReturnRow& r = GetParam();
  // Called in the prompt rows too, so that the calibration window exists and TearDown deletes it.
  Win();
  QDialog& d = r.window();
  QWidget* target = r.focus ? r.focus(d) : &d;
  target->setFocus();
  d.show();
  QApplication::processEvents();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Qt passes a key event that the target does not accept on to its parents, so Return in a box
  // can reach the dialog, where a default button would be clicked.
  QApplication::sendEvent(target, &press);
  // The streamed front() is evaluated only when the check fails, so it never runs on an empty
  // list.
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  EXPECT_TRUE(modalShown.empty()) << modalShown.front();
  EXPECT_TRUE(d.isVisible());
  d.hide();
}

INSTANTIATE_TEST_SUITE_P(
    Calibration, ReturnKey,
    ::testing::Values(
        ReturnRow{"levelBox", []() -> QDialog& { return CalibrationWindow(); },
                  [](QDialog& d) -> QWidget* { return static_cast<Calibration&>(d).Text6; }},
        ReturnRow{"loadPrompt", []() -> QDialog& { return MatchCalWindow(); }, nullptr},
        ReturnRow{"throughPrompt", []() -> QDialog& { return ThruCalFormWindow(); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window, StateFileHooksReachTheWindow) {
  // The window must exist first; the hooks under test are the ones that reach it.
  Calibration& w = Win();
  auto& r = StateRefreshHost().Calibration;
  // Asserted because the hooks are called directly below.
  ASSERT_TRUE(r.ShowKitName && r.ShowCwMode && r.ShowEnhancedIsolation);
  r.ShowKitName(2, "Port two kit");
  EXPECT_EQ(w.Text5->text(), "Port two kit");
  r.ShowCwMode(true);
  EXPECT_TRUE(w.Check2->isChecked());
  EXPECT_TRUE(w.Text7->isEnabled());
  w.Option5->setChecked(true);
  r.ShowEnhancedIsolation(true);
  EXPECT_TRUE(w.Check3->isChecked());
  // Ticking the box directly under Option5 leaves this button enabled in
  // EnhancedIsolationBoxGatesTheIsolationButton, while here it ends up disabled; do not assume
  // that the two routes behave alike.
  EXPECT_FALSE(w.Iso_Cal->isEnabled());
  StateFileHost().SelectCalKind(3);
  EXPECT_TRUE(w.Option3->isChecked());
  // The argument is an index into the points list, not a count: 12 picks the 4096-point entry.
  TDWindowHooks().SetCalPointsList(12);
  EXPECT_EQ(w.PntsCombo->currentText(), "4096 (TD)");
}

}  // namespace
}  // namespace calwindowtest
