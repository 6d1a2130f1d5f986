// The main window's wiring to the windows it creates and the commands of its
// menus: the Calibration button, the File menu's loads and saves through the
// real menu actions, the time-domain dialogs a state file fills, the Tools
// menu's kit window and the "TD Options" button, and the hooks that go with
// the window when it is destroyed. Offscreen, against the instrument
// simulator, on the virtual clock, every dialog scripted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <fstream>
#include <functional>
#include <tuple>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "simulator/circuits.h"
#include "calibration/CalKitForm.h"
#include "calibration/CalStepPrompts.h"
#include "calibration/Calibration.h"
#include "calibration/applycal.h"
#include "limits/NewLimitsSet.h"
#include "link/tables.h"
#include "mainwindow/DisplayPara.h"
#include "mainwindow/EnhancePara.h"
#include "mainwindow/Form1.h"
#include "mainwindow/MemoryPara.h"
#include "mainwindow/windowregistry.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "program/logfile.h"
#include "program/mainstate.h"
#include "state/graphsettings.h"
#include "graph/graphhooks.h"
#include "markers/MarkersSet.h"
#include "state/markerstate.h"
#include "trace/TDR_Freq_settings.h"
#include "trace/TDR_Opts.h"
#include "trace/tdwindowhooks.h"
#include "statefile_fixture.h"
#include "sweep/sweeploops.h"
#include "tests/qt_app.h"
#include "tests/mainwindow/onesweep.h"

namespace {

namespace ui = platform::ui;

// The buttons carry their colour in the dynamic property "BackColor". A button without that
// property reads as 0, because toInt() on an invalid QVariant gives 0.
OleColor BackColour(const QPushButton* b) {
  return static_cast<OleColor>(b->property("BackColor").toInt());
}

// Each test starts as the program does: a new main window, which creates its
// windows; they go again at the end, so no test sees another's windows.
class WindowWiring : public StateFileTest {
 protected:
  // Qt needs its application object before the first widget is constructed, and SetUp creates
  // Form1 for each test.
  static void SetUpTestSuite() {
    kxtest::App();
  }
  // The order matters: the hook tables are emptied before Form1 is created, because the main
  // window's hooks are in place as soon as SetUp ends. A reset after the construction would wipe
  // them, and the buttons and commands under test would reach nothing.
  void SetUp() override {
    StateFileTest::SetUp();
    platform::ResetModuleState<ApplyCalHooksState>();
    platform::ResetModuleState<TDWindowHooksState>();
    platform::ResetModuleState<NewLimitsSetHostHooks>();
    platform::ResetModuleState<SweepHostHooks>();
    ui.backend.AutoAcknowledgeOkOnly(true);
    // Stands in for the modal loop: it records the dialog's object name, lets the test's onModal
    // act as the user, and returns at once. Whatever a user would do while the window is open,
    // closing included, has to happen inside onModal. It captures the fixture, so TearDown must
    // take it out again.
    platform::controls::ModalWindowHost().ShowModal = [this](QDialog& d) {
      modal.push_back(d.objectName().toStdString());
      if (onModal) onModal(d);
    };
    form = std::make_unique<Form1>();
    // The colour checks compare a button with one of these two colours; if they were equal, an
    // active button could not be told from an idle one.
    ASSERT_NE(DisplayColours().ButtonColour, DisplayColours().ButtonActiveColour);
  }
  void TearDown() override {
    // The main window goes first, while the other windows still exist, because some of its hooks
    // sit in those windows, such as DisplayPara's OnHide. A test may already have destroyed it,
    // and resetting an empty pointer does nothing.
    form.reset();
    // These windows outlive the main window, so destroying Form1 does not free them. The accessors
    // return references, hence the address taken for each delete.
    delete &CalibrationWindow();
    delete &EnhanceParaWindow();
    delete &DisplayParaWindow();
    delete &NewLimitsSetWindow();
    delete &CalKitFormWindow();
    delete &MarkersSetWindow();
    // This dialog is only hidden, so the fixture does not give the next test a fresh one. A test
    // that checks its controls must first set them to something other than the result it expects.
    TDROptsDialog().hide();
    // The handler captures this fixture, so it must not stay installed once the fixture is gone.
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    StateFileTest::TearDown();
  }

  // The menu item of that name; its caption is the command's own.
  QAction* Item(const char* name, const char* caption) {
    // Checked with EXPECT because the ASSERT macros cannot be used in a function that returns a
    // value. The lookup goes by object name, and the caption is compared separately, so a renamed
    // entry and a reworded one fail differently.
    auto* action = form->findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    if (action) {
      EXPECT_EQ(action->text().toStdString(), caption);
    }
    return action;
  }
  // The answer is queued before the command is triggered, because trigger() runs the whole save
  // and asks for the file name before it returns.
  void SaveCal(const fs::path& file) {
    ui.backend.AnswerSaveFile(file.string());
    Item("SaveCal", "Save Cal and Status")->trigger();
  }
  // As in SaveCal, the file name must be waiting before the trigger; when this returns, the load
  // has ended, whether the file was accepted or refused.
  void LoadCal(const fs::path& file) {
    ui.backend.AnswerOpenFile(file.string());
    Item("LoadCal", "Load Cal and Status")->trigger();
  }

  // Gives the simulator noise-free readings and loads a one-port sweep plan, without which a test
  // has no sweep to start. The ASSERT leaves only this helper, so a failure is recorded but the
  // calling test goes on.
  void SweepReady() {
    inst.SetNoise(false);
    kxtest::LoadOnePortSweep();
    ASSERT_TRUE(Plan().SweepLoaded);
  }

  // Held by pointer so that a test can destroy the main window early and look at what remains.
  std::unique_ptr<Form1> form;
  // Object names of the dialogs shown modally, in the order they were shown; it starts empty for
  // each test.
  std::vector<std::string> modal;
  // What the user does in a modal dialog. When it is left empty, the dialog counts as shown and
  // control goes straight back to the caller.
  std::function<void(QDialog&)> onModal;
};

// --- The Calibration button ---------------------------------------------------

TEST_F(WindowWiring, CalibrationWhenIdleShowsTheWindowModallyUntilClosed) {
  const DisplayColourState& c = DisplayColours();
  OleColor start = 0, stop = 0, cal = 0;
  // The colours are sampled in here because they hold only while the window is open; by the time
  // SetCal->click() returns, the window has been closed and the button is back to its idle colour.
  onModal = [&](QDialog& d) {
    start = BackColour(form->StartMeasurement);
    stop = BackColour(form->StopMeasurement);
    cal = BackColour(form->SetCal);
    EXPECT_TRUE(CalibrationWindow().Placed());  // over the button, the first time
    static_cast<Calibration&>(d).Cls_Cal->click();
  };
  form->SetCal->click();

  EXPECT_EQ(modal, std::vector<std::string>{"Calibration"});
  EXPECT_EQ(start, c.ButtonColour);
  EXPECT_EQ(stop, c.ButtonActiveColour);
  EXPECT_EQ(cal, c.ButtonActiveColour);
  EXPECT_EQ(BackColour(form->SetCal), c.ButtonColour);  // "Close" gives it back
  EXPECT_FALSE(CalibrationWindow().isVisible());
  EXPECT_TRUE(ui.backend.Shown().empty());
}

TEST_F(WindowWiring, CalibrationDuringASweepEndsItAndTheLoopShowsTheWindow) {
  platform::clock::UseVirtual(1000, 1);
  SweepReady();
  const DisplayColourState& c = DisplayColours();
  // Each flag starts at the opposite of what is expected, and the count at 99 where 0 is expected.
  // If the hook never reached its click, the checks would fail and not pass by accident.
  bool clicked = false, runningAfter = true, stepState = false, triggersBefore = true;
  bool triggersAfter = false;
  size_t modalAtClick = 99;
  OleColor calColour = 0, startColour = 0;
  ui.backend.onDoEvents = [&] {
    // Acts once, when ten points of the sweep are in. The flag is set before the click, so that
    // events processed during the click cannot bring the hook back in here to click again.
    if (clicked || Sweep().PointsReceived != 10) return;
    clicked = true;
    triggersBefore = form->FreeRun->isEnabled();
    // During a sweep the click does not open the window. It clears SweepRunning, sets CalStepState
    // and returns to the sweep loop, which shows the window once it has wound down. The values
    // read next are the state between those two moments.
    form->SetCal->click();
    const SweepState& sw = Sweep();
    runningAfter = sw.SweepRunning;
    stepState = sw.CalStepState;
    triggersAfter = form->FreeRun->isEnabled() && form->PosTrigger->isEnabled() &&
                    form->NegTrigger->isEnabled() && form->ManTrigger->isEnabled();
    modalAtClick = modal.size();
    calColour = BackColour(form->SetCal);
    startColour = BackColour(form->StartMeasurement);
  };
  // Again started at the opposite of the expected values, so that they must be set from inside the
  // modal window.
  bool idleAtShow = false, stepStateAtShow = true;
  onModal = [&](QDialog& d) {
    idleAtShow = Sweep().SweepIdle;
    stepStateAtShow = Sweep().CalStepState;
    static_cast<Calibration&>(d).Cls_Cal->click();
  };
  // Runs the whole sweep loop before it returns, including the click on Calibration made from
  // onDoEvents and the window that the loop then shows. The checks below therefore see the
  // finished state.
  form->StartMeasurement->click();

  ASSERT_TRUE(clicked);
  EXPECT_FALSE(triggersBefore);
  EXPECT_FALSE(runningAfter);
  EXPECT_TRUE(stepState);
  EXPECT_TRUE(triggersAfter);
  EXPECT_EQ(modalAtClick, 0u);  // not while the sweep still runs
  EXPECT_EQ(calColour, c.ButtonActiveColour);
  EXPECT_EQ(startColour, c.ButtonColour);
  EXPECT_EQ(modal, std::vector<std::string>{"Calibration"});
  EXPECT_TRUE(idleAtShow);
  // CalStepState carries the request from the click to the loop: it was true right after the click
  // and has to be cleared again by the time the window is shown.
  EXPECT_FALSE(stepStateAtShow);
  EXPECT_EQ(BackColour(form->SetCal), c.ButtonColour);
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_TRUE(ui.backend.Shown().empty());
}

TEST_F(WindowWiring, ApplyCalGivesTheCalibrationButtonItsColourBackInItsOwnFace) {
  form->show();
  SweepReady();
  const DisplayColourState& c = DisplayColours();
  OleColor whileOpen = 0;
  onModal = [&](QDialog& d) {
    auto& w = static_cast<Calibration&>(d);
    w.Option3->setChecked(true);  // S11
    // Each standard is connected before the button that measures it: load for M_Cal, short for
    // S_Cal, open for O_Cal. The second argument stays a load throughout. Swapping a line with its
    // click would measure the wrong standard.
    inst.SetDut(simulator::dut::Reflect(simulator::dut::Load(), simulator::dut::Load()));
    w.M_Cal->click();
    inst.SetDut(simulator::dut::Reflect(simulator::dut::Short(), simulator::dut::Load()));
    w.S_Cal->click();
    inst.SetDut(simulator::dut::Reflect(simulator::dut::Open(), simulator::dut::Load()));
    w.O_Cal->click();
    // Sampled before App_Cal is clicked, because applying the calibration also closes the window
    // and gives the button its idle colour back.
    whileOpen = BackColour(form->SetCal);
    w.App_Cal->click();
  };
  form->SetCal->click();

  EXPECT_EQ(modal, std::vector<std::string>{"Calibration"});
  EXPECT_EQ(whileOpen, c.ButtonActiveColour);
  EXPECT_TRUE(Cal().CalOn && Cal().CalS11) << "the calibration was applied";
  EXPECT_FALSE(CalibrationWindow().isVisible());
  EXPECT_EQ(BackColour(form->SetCal), c.ButtonColour);
  // Its caption keeps the face of the other buttons.
  EXPECT_EQ(form->SetCal->fontInfo().pixelSize(), form->SetMemory->fontInfo().pixelSize());
  EXPECT_EQ(form->SetCal->font(), form->SetMemory->font());
}

// --- File menu ----------------------------------------------------------------

// The [enhancement] line that holds the smoothing option.
std::string SmoothingLine(const std::string& file) {
  const std::vector<std::string> lines = SplitLines(file);
  for (size_t i = 0; i + 3 < lines.size(); ++i)
    if (lines[i] == "\"[enhancement]\"") return lines[i + 3];
  // Matches neither "True" nor "False" in quotes, so a file without the section fails the
  // comparison and the message shows why.
  return "<no [enhancement]>";
}

// One option button taken through a save, a change and a load. The buttons are pointers to members
// because the table is built before there is a Form1; each test applies them to its own window.
struct OptionRow {
  const char* name;
  QRadioButton* Form1::*saved;    // selected before the save
  QRadioButton* Form1::*changed;  // selected between save and load
  // Equals the saved button except in the smoothing row, where SmoothOn is saved and SmoothOff is
  // expected.
  QRadioButton* Form1::*loaded;   // selected after the load
  const char* smoothingLine;      // what the file holds for SmoothOn
  // Expected Sweep().NumAverages after the load. The test sets AveragesSetting to 4 for every row,
  // so 4 comes out only where averaging was saved as on, and 1 elsewhere.
  int16_t numAverages;
  const char* displayData;
};

const OptionRow kOptionRows[] = {
    {"averagingOn", &Form1::AverOn, &Form1::AverOff, &Form1::AverOn, "\"False\"", 4, "Data"},
    {"dataAndMemory", &Form1::DisplayMem_Data, &Form1::DisplayData, &Form1::DisplayMem_Data,
     "\"False\"", 1, "Data+"},
    {"memoryMath", &Form1::MemoryMath, &Form1::DisplayData, &Form1::MemoryMath, "\"False\"", 1,
     "Memory+"},
    // The file carries the option, but every read ends with smoothing off.
    {"smoothingOn", &Form1::SmoothOn, &Form1::SmoothOff, &Form1::SmoothOff, "\"True\"", 1,
     "Data"},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// besides the one WindowWiring already derives from.
class FileOptions : public WindowWiring, public ::testing::WithParamInterface<OptionRow> {};

TEST_P(FileOptions, SaveThenLoadRestoresTheWindowsOptions) {
  const OptionRow& row = GetParam();
  Sweep().AveragesSetting = 4;
  Graphs().MemoryHasData = true;
  Plan().TestLevel = -7;
  CalKit().Kit1Name = "Saved kit";
  ((*form).*row.saved)->setChecked(true);
  const fs::path file = dataDir / "state.cal";
  SaveCal(file);
  ASSERT_TRUE(fs::exists(file));
  const std::string bytes = ReadBytes(file);
  EXPECT_EQ(SplitLines(bytes).front(), "\"calfile04\"");
  EXPECT_EQ(SmoothingLine(bytes), row.smoothingLine);

  ((*form).*row.changed)->setChecked(true);
  // The level and the kit name are overwritten between save and load, so the old values can only
  // come back from the file: -7 is saved, 3 is in force, and -7 is expected again.
  Plan().TestLevel = 3;
  CalKit().Kit1Name = "Other kit";
  LoadCal(file);

  // Compared with an empty list and not tested with empty(), so that a failure prints the message
  // the load gave.
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  EXPECT_TRUE(((*form).*row.loaded)->isChecked());
  EXPECT_EQ(Sweep().NumAverages, row.numAverages);
  // The averaging button follows from the count: 4 > 1 means on in the averaging row, while 1
  // means off in the other rows.
  EXPECT_EQ(form->AverOn->isChecked(), row.numAverages > 1);
  EXPECT_EQ(Graphs().DisplayData, row.displayData);
  EXPECT_TRUE(form->SmoothOff->isChecked());
  EXPECT_EQ(Plan().TestLevel, -7);
  EXPECT_EQ(CalKit().Kit1Name, "Saved kit");
  EXPECT_EQ(form->PanelText(4), "P1 Level: -7dBm");
  EXPECT_EQ(Sweep().Timer1Ticks, 1);  // the load ends with one temperature tick
}

// The row's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores. New rows need names of that kind.
INSTANTIATE_TEST_SUITE_P(Options, FileOptions, ::testing::ValuesIn(kOptionRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowWiring, SaveStatusWritesTheStateForm) {
  const fs::path file = dataDir / "state.sta";
  ui.backend.AnswerSaveFile(file.string());
  Item("SaveStatus", "Save Status")->trigger();
  ASSERT_TRUE(fs::exists(file));
  const std::vector<std::string> lines = SplitLines(ReadBytes(file));
  EXPECT_EQ(lines.front(), "\"statusfile04\"");
  EXPECT_EQ(lines.back(), "\"EOF\"");
  // Exactly one dialog, the file selection: no message came before or after the save.
  EXPECT_TRUE(ui.backend.Shown().size() == 1 &&
              ui.backend.Shown()[0].kind == ui::ShownDialog::SaveFile);
}

// The load's hourglass is put back on both ways out; a refused file's
// message comes after it.
TEST_F(WindowWiring, LoadCalShowsTheHourglassAndPutsThePointerBack) {
  const fs::path good = dataDir / "state.cal";
  SaveCal(good);
  const fs::path bad = dataDir / "bad.cal";
  // The header line is a valid one, so the load gets past it and fails on the text where a number
  // belongs. Binary mode keeps the line ends as written, and the temporary stream closes at the
  // end of the statement, before the file is loaded.
  std::ofstream(bad, std::ios::binary) << "\"calfile04\"\r\n\"[sweepplan]\"\r\nnot a number\r\n";
  for (const fs::path& f : {good, bad}) {
    // The backend's list of pointer changes goes on growing, so each pass looks only at the
    // entries added by its own load.
    const size_t before = ui.backend.PointerChanges().size();
    LoadCal(f);
    const std::vector<int> changes(ui.backend.PointerChanges().begin() + static_cast<long>(before),
                                   ui.backend.PointerChanges().end());
    EXPECT_EQ(changes, (std::vector<int>{ui::vbHourglass, ui::vbDefault})) << f;
    EXPECT_EQ(ui.backend.MousePointer(), ui::vbDefault);
    // The messages are not cleared between the passes, so the order of the files counts: the good
    // file runs first and must leave the list empty, then the bad one must put a message there.
    EXPECT_EQ(ui.backend.ShownMessages().empty(), f == good) << f;
  }
}

TEST_F(WindowWiring, LoadFactoryCalWithoutTheFileReportsItAndChangesNothing) {
  CalKit().Kit1Name = "Kit in force";
  Item("LoadFacCal", "Load factory cal")->trigger();
  const auto& shown = ui.backend.Shown();
  ASSERT_EQ(shown.size(), 1u);
  // rfind with start position 0 matches only at the beginning, so this checks the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(shown[0].prompt.rfind("File not found", 0), 0u) << shown[0].prompt;
  EXPECT_EQ(shown[0].title, "Load Cal");
  EXPECT_EQ(shown[0].style, ui::vbExclamation);
  EXPECT_EQ(CalKit().Kit1Name, "Kit in force");
  // A completed load ends with one tick, as FileOptions checks; 0 shows that the command stopped
  // before that point.
  EXPECT_EQ(Sweep().Timer1Ticks, 0);
}

// --- A state file read into the windows the main window created -------------

TEST_F(WindowWiring, ReadStateLandsInTheTimeDomainAndEnhancementWindows) {
  TimeDomainState& td = TimeDomain();
  td.TDDCMode = "Short";
  td.TDWindow = "KaiserB";
  td.TDKaiserOrder = 7;
  Plan().TimeStart = -2.5;
  Plan().TimeStop = 40;
  Enhancement().RefPlaneEr = 2.25f;
  Plan().TestLevel = -7.5f;
  const fs::path file = dataDir / "td.cal";
  SaveCal(file);

  // Other values in force and in the boxes before the read.
  td.TDDCMode = "Auto";
  // With these values in the state as well as in the boxes, neither can supply the expected
  // results; they have to come from the file.
  td.TDWindow = "Rect";
  td.TDKaiserOrder = 5;
  Enhancement().RefPlaneEr = 1;
  TDR_Opts& opts = TDROptsDialog();
  // Option8 and Option3 are expected after the load, so other choices are selected first. The
  // dialog is kept from test to test and could still hold the expected ones.
  opts.Option6->setChecked(true);
  opts.Option1->setChecked(true);
  opts.Text4->setText("5");
  opts.Text1->setText("-5.000");
  opts.Text2->setText("125.000");
  TDRFreqSettingsDialog().Text3->setText("1.00");
  TDRFreqSettingsDialog().Text7->setText("1.00");
  LoadCal(file);
  ASSERT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});

  struct Box {
    const char* name;
    QLineEdit* box;
    const char* text;
  };
  // Expected box texts after the read. With an Er of 2.25 the root is 1.5, and 1 / 1.5 = 0.667 is
  // shown with two decimals. The same Er must arrive in two windows, TDR_Freq_settings and
  // EnhancePara.
  const Box boxes[] = {
      {"TDR_Opts.Text4", opts.Text4, "7"},
      {"TDR_Opts.Text1", opts.Text1, "-2.5"},
      {"TDR_Opts.Text2", opts.Text2, "40"},
      {"TDR_Freq_settings.Text3", TDRFreqSettingsDialog().Text3, "2.25"},
      {"TDR_Freq_settings.Text7", TDRFreqSettingsDialog().Text7, "0.67"},  // 1 / sqrt(2.25)
      {"EnhancePara.Text4", EnhanceParaWindow().Text4, "2.25"},
      {"EnhancePara.Text2", EnhanceParaWindow().Text2, "-7.5"},
  };
  for (const Box& b : boxes) EXPECT_EQ(b.box->text().toStdString(), b.text) << b.name;
  EXPECT_TRUE(opts.Option8->isChecked());  // "Short circuit"
  EXPECT_TRUE(opts.Option3->isChecked());  // "Kaiser Bessel"
  // The read fills the boxes of both dialogs without bringing either on screen.
  EXPECT_FALSE(opts.isVisible());
  EXPECT_FALSE(TDRFreqSettingsDialog().isVisible());
}

// --- Tools menu and the "TD Options" button ------------------------------------

TEST_F(WindowWiring, CalibrationKitShowsTheKitWindowWithoutAnOwner) {
  Item("CalKit", "Calibration Kit")->trigger();
  CalKitForm& kit = CalKitFormWindow();
  EXPECT_TRUE(kit.isVisible());
  // With no parent widget, Qt does not delete the window along with the main window, which is why
  // TearDown deletes it itself.
  EXPECT_EQ(kit.parentWidget(), nullptr);
  EXPECT_EQ(kit.windowModality(), Qt::NonModal);
  EXPECT_TRUE(ui.backend.Shown().empty());
}

// One way to close the time-domain dialog and the timer state it must leave. The lambdas capture
// nothing, so they fit a plain function pointer and the table can be a constant.
struct TDCloseRow {
  const char* name;
  void (*close)(TDR_Opts&);
  bool timer1Enabled;
};

// Close and the frame's close request end the dialog one way: the button's
// colour back and the temperature timer running.
const TDCloseRow kTDCloseRows[] = {
    {"closeButton", [](TDR_Opts& d) { d.Command2->click(); }, true},
    {"frameClose", [](TDR_Opts& d) { d.close(); }, true},
};

class TDOptionsClose : public WindowWiring, public ::testing::WithParamInterface<TDCloseRow> {};

TEST_P(TDOptionsClose, ButtonIsActiveWhileTheDialogIsOpen) {
  const TDCloseRow& row = GetParam();
  const DisplayColourState& c = DisplayColours();
  // Stopped first, so that a running timer at the end must have been started again after this
  // point and is not just left over from the window's creation.
  form->Timer1.stop();
  form->SetDomain->click();
  TDR_Opts& dialog = TDROptsDialog();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.windowModality(), Qt::NonModal);
  EXPECT_EQ(BackColour(form->SetDomain), c.ButtonActiveColour);

  row.close(dialog);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(BackColour(form->SetDomain), c.ButtonColour);
  EXPECT_EQ(form->Timer1.isActive(), row.timer1Enabled);
  EXPECT_TRUE(ui.backend.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Closes, TDOptionsClose, ::testing::ValuesIn(kTDCloseRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The "Markers" button and the marker dialog ----------------------------------

struct MarkersCloseRow {
  const char* name;
  // Takes the dialog as an argument, so the row holds no reference to a window that belongs to one
  // test.
  void (*close)(MarkersSet&);
};
const MarkersCloseRow kMarkersCloseRows[] = {
    {"closeButton", [](MarkersSet& d) { d.Command1->click(); }},
    {"frameClose", [](MarkersSet& d) { d.close(); }},
};

class MarkersClose : public WindowWiring, public ::testing::WithParamInterface<MarkersCloseRow> {};

TEST_P(MarkersClose, ButtonIsActiveWhileTheDialogIsOpenAndTimer1RunsAfter) {
  const DisplayColourState& c = DisplayColours();
  // As in the time-domain test, the timer has to be off beforehand for the last check on it to
  // mean anything.
  form->Timer1.stop();
  form->Cursors->click();
  MarkersSet& dialog = MarkersSetWindow();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.windowModality(), Qt::NonModal);
  EXPECT_EQ(BackColour(form->Cursors), c.ButtonActiveColour);

  GetParam().close(dialog);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(BackColour(form->Cursors), c.ButtonColour);
  EXPECT_TRUE(form->Timer1.isActive());
  // Hidden, not destroyed: the controls keep their state.
  EXPECT_EQ(&MarkersSetWindow(), &dialog);
}

INSTANTIATE_TEST_SUITE_P(Closes, MarkersClose, ::testing::ValuesIn(kMarkersCloseRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowWiring, ReadStateLandsInTheMarkerDialog) {
  MarkerState& m = Markers();
  m.MarkersOn = true;
  // The setups count markers from 1, while MarkerTable counts graphs and markers from 0, so marker
  // 3 is column 2 and marker 5 is column 4. Judged by the boxes checked below, the flags are
  // displayed, reference and active. The point is left at 0 here, so the 42 and 17 found after the
  // load must have come from the table.
  m.MarkerSetup(3) = {true, false, true, 0};
  m.MarkerSetup(5) = {true, true, false, 0};
  // The writers save the points where the markers stand on graph 1.
  m.MarkerTable(0, 2).Point = 42;
  m.MarkerTable(0, 4).Point = 17;
  const fs::path file = dataDir / "markers.cal";
  SaveCal(file);

  m.MarkersOn = false;
  // Clears the setups of all markers, from 1 up to and including kMarkerCount, so that what is
  // found after the load was read from the file.
  for (int k = 1; k <= kMarkerCount; ++k) m.MarkerSetup(k) = {};
  MarkersSet& dialog = MarkersSetWindow();
  // Selects the other choice first; Option1 is then checked only if the read has switched it.
  dialog.Option2->setChecked(true);
  LoadCal(file);
  ASSERT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  EXPECT_EQ(m.MarkerSetup(3).Point, 42);
  EXPECT_EQ(m.MarkerSetup(5).Point, 17);
  EXPECT_TRUE(dialog.Option1->isChecked());
  EXPECT_TRUE(dialog.MarkerOption(3)->isChecked());
  EXPECT_TRUE(dialog.DisplayBox(3)->isChecked() && dialog.DisplayBox(5)->isChecked());
  EXPECT_TRUE(dialog.RefBox(5)->isChecked());
  EXPECT_FALSE(dialog.RefBox(3)->isEnabled());
  // The redraw after the read placed them on every graph.
  EXPECT_EQ(m.MarkerTable(3, 2).Point, 42);
  // Row 3 is the fourth graph. The test itself filled only row 0, so entries here show that the
  // markers were placed beyond the graph they were saved from.
  EXPECT_EQ(m.MarkerTable(3, 4).State, 3);
}

// The state file's refresh fills the display dialog from every graph in
// turn; opened from its button, the dialog shows the selected channel's own
// graph, and Apply with nothing edited changes no graph.
TEST_F(WindowWiring, DisplayAfterAStateLoadShowsTheSelectedChannelsGraph) {
  struct Setting {
    const char* parameter;
    const char* format;
    const char* units;
    double scale, ref;
  };
  // The four scales all differ, so the scale box alone tells which graph the dialog shows. If it
  // were left on the last graph of the refresh, it would show Phase, deg and 45 where channel 1
  // needs LogMag, dB and 10.
  const Setting kGraphs[4] = {{"S11", "LogMag", "dB", 10, -20},
                              {"S21", "LogMag", "dB", 5, 0},
                              {"S11", "Smith", "U", 1, 0},
                              {"S21", "Phase", "deg", 45, 90}};
  GraphState& graphs = Graphs();
  graphs.DisplayLayout = "all";
  for (int g = 1; g <= 4; ++g) {
    GraphSettings& s = graphs.GraphSetup(g);
    const Setting& k = kGraphs[g - 1];
    s.Parameter = k.parameter;
    s.Format = k.format;
    s.Units = k.units;
    s.Scale = k.scale;
    s.RefValue = k.ref;
    s.RefPosition = 4;
    // Only graph 1 is active in the saved file, so the dialog has to open on channel 1.
    s.ActiveChannel = g == 1;
  }
  graphs.DisplayOption = 1;
  const fs::path file = dataDir / "display.cal";
  SaveCal(file);
  LoadCal(file);
  ASSERT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  // Copies taken after the load, so Apply is judged against what the read produced and not against
  // the table above.
  const std::array<GraphSettings, 4> before = {graphs.GraphSetup(1), graphs.GraphSetup(2),
                                               graphs.GraphSetup(3), graphs.GraphSetup(4)};

  form->SetDisplay->click();
  DisplayPara& d = DisplayParaWindow();
  ASSERT_TRUE(d.isVisible());
  // The first pass checks the dialog as its button opened it. At its end, channel 2 is selected
  // and the file is loaded again, so the second pass checks that the open dialog stays on channel
  // 2 although the file names graph 1 as active.
  for (const int channel : {1, 2}) {
    SCOPED_TRACE(channel);
    ASSERT_TRUE(d.CHSelect[static_cast<size_t>(channel - 1)]->isChecked());
    const Setting& k = kGraphs[channel - 1];
    EXPECT_EQ(d.ListParameters->currentText().toStdString(), k.parameter);
    EXPECT_EQ(d.ListGraphType->currentText().toStdString(), k.format);
    EXPECT_EQ(d.ListUnits->currentText().toStdString(), k.units);
    // Compared as a number, so the way the box formats the scale does not matter.
    EXPECT_EQ(rt::Val(d.SensInput->text().toStdString()), k.scale);
    d.ApplyDisplay->click();
    EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
    for (int g = 1; g <= 4; ++g) {
      const GraphSettings& s = graphs.GraphSetup(g);
      const GraphSettings& b = before[static_cast<size_t>(g - 1)];
      // Compares the six settings of each graph, including those the dialog is not showing, since
      // Apply could write to the wrong one. ActiveChannel is not compared.
      EXPECT_EQ(std::tie(s.Parameter, s.Format, s.Units, s.Scale, s.RefValue, s.RefPosition),
                std::tie(b.Parameter, b.Format, b.Units, b.Scale, b.RefValue, b.RefPosition))
          << g;
    }
    // Another load while the dialog stays open: the second channel.
    d.CHSelect[1]->setChecked(true);
    LoadCal(file);
  }
  d.CloseDisplayPara->click();
}

// Tools > View Log hands the log to the desktop; where no program shows text
// files, the user learns where the log is.
TEST_F(WindowWiring, ViewLogOpensTheLogOrSaysWhereItIs) {
  // The log's name is formed from the serial number, so it must be set before the command runs,
  // and to the same number that FullName gets here.
  MainWin().SerialNumber = 101;
  const fs::path log = logfile::FullName(101);
  fs::create_directories(log.parent_path());
  std::ofstream(log) << " \r\nSystem Started: \r\n";
  QAction* item = Item("ViewLog", "View Log");
  item->trigger();
  EXPECT_EQ(ui.backend.OpenedDocuments(), std::vector<std::string>{log.string()});
  EXPECT_TRUE(ui.backend.ShownMessages().empty());

  // Forgets the opened document and the dialogs so far, so that the second trigger is judged by
  // itself.
  ui.backend.Clear();
  ui.backend.SetDocumentViewer(false);
  item->trigger();
  // Set back before the checks, so the desktop is as it was whatever they find.
  ui.backend.SetDocumentViewer(true);
  EXPECT_EQ(ui.backend.ShownMessages(),
            std::vector<std::string>{
                "No program is registered to show text files. The log file is " + log.string()});
  EXPECT_EQ(ui.backend.Shown().back().title, "System Log");
}

// The documents the program opens (Help > Users Guide, the Enhancement
// window's Help) go to the desktop's program for PDF files; where there is
// none, the user learns which file it is, as View Log tells of the log.
TEST_F(WindowWiring, DocumentsOpenOrSayWhichFileTheyAre) {
  // Here open is a std::function, because the lambdas capture the fixture to reach its menu and
  // window; a plain function pointer cannot hold them.
  struct Row {
    const char* name;
    const char* file;
    std::function<void()> open;
  };
  const Row rows[] = {
      {"Help > Users Guide", "UsersManual.pdf", [&] { Item("UsersGuide", "Users Guide")->trigger(); }},
      {"Enhancement > Help", "ZoConversion.pdf",
       [&] {
         // The Help button belongs to the Enhancement window, so that window is opened first. An
         // ASSERT in here leaves only the lambda; the checks after open() still run and then
         // report that no document was opened.
         form->SetEnhancement->click();
         ASSERT_TRUE(EnhanceParaWindow().isVisible());
         ASSERT_EQ(EnhanceParaWindow().Command2->text(), "Help");
         EnhanceParaWindow().Command2->click();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both commands are expected to look for their document in the program's data folder, so the
    // file is put there under the name each of them uses.
    const fs::path file = platform::paths::DataFolder() / row.file;
    std::ofstream(file) << "%PDF-1.4\n";
    ui.backend.Clear();
    row.open();
    EXPECT_EQ(ui.backend.OpenedDocuments(), std::vector<std::string>{file.string()});
    EXPECT_TRUE(ui.backend.ShownMessages().empty());

    ui.backend.Clear();
    ui.backend.SetDocumentViewer(false);
    row.open();
    ui.backend.SetDocumentViewer(true);
    EXPECT_EQ(ui.backend.ShownMessages(),
              std::vector<std::string>{"No program is registered to show PDF files. The file is " +
                                       file.string()});
  }
}

// --- Hooks go with the main window ----------------------------------------------

struct HookRow {
  // Shown when a check fails; the tables are walked in a loop, so without it a failure would not
  // tell which hook is meant.
  const char* name;
  // Asks the host afresh on every call, so the same constant table can be checked before and after
  // the main window is destroyed.
  bool (*installed)();
};

// What the main window installs for the windows and commands.
const HookRow kForm1Hooks[] = {
    {"SweepHost.ShowCalibrationWindow", [] { return bool(SweepHost().ShowCalibrationWindow); }},
    {"CalibrationHost.SetMainCalButtonColour",
     [] { return bool(CalibrationHost().SetMainCalButtonColour); }},
    {"ApplyCalHooks.RedrawGraphs", [] { return bool(ApplyCalHooks().RedrawGraphs); }},
    {"TDWindowHooks.RestoreTDOptionsButton",
     [] { return bool(TDWindowHooks().RestoreTDOptionsButton); }},
    {"TDWindowHooks.EnableTimer1", [] { return bool(TDWindowHooks().EnableTimer1); }},
    {"TDWindowHooks.RedrawGraphs", [] { return bool(TDWindowHooks().RedrawGraphs); }},
    {"TDR_Opts.SelectTDOption", [] { return bool(StateRefreshHost().TDR_Opts.SelectTDOption); }},
    {"TDR_Opts.ShowKaiserOrder", [] { return bool(StateRefreshHost().TDR_Opts.ShowKaiserOrder); }},
    {"TDR_Opts.ShowTimeAxis", [] { return bool(StateRefreshHost().TDR_Opts.ShowTimeAxis); }},
    {"TDR_Opts.ShowTermination", [] { return bool(StateRefreshHost().TDR_Opts.ShowTermination); }},
    {"TDR_Freq_settings.ShowDielectric",
     [] { return bool(StateRefreshHost().TDR_Freq_settings.ShowDielectric); }},
    {"FileControlHost[Form1].Push",
     [] { return bool(FileControlHost()[FileControlWindow::Form1].Push); }},
    {"FileControlHost[Form1].Pull",
     [] { return bool(FileControlHost()[FileControlWindow::Form1].Pull); }},
    {"NewLimitsSetHost.SetLimiLinesButtonColour",
     [] { return bool(NewLimitsSetHost().SetLimiLinesButtonColour); }},
    {"NewLimitsSetHost.RedrawGraphs", [] { return bool(NewLimitsSetHost().RedrawGraphs); }},
    {"StateFileHost.Timer1Tick", [] { return bool(StateFileHost().Timer1Tick); }},
    {"GraphHooks.PlaceMarkerOnTrace", [] { return bool(GraphHooks().PlaceMarkerOnTrace); }},
    {"GraphHooks.GetMarkerState", [] { return bool(GraphHooks().GetMarkerState); }},
    {"StateFileHost.CopyMarkerPoints", [] { return bool(StateFileHost().CopyMarkerPoints); }},
    {"MarkersSetHost.SetCursorsButtonColour",
     [] { return bool(MarkersSetHost().SetCursorsButtonColour); }},
    {"MarkersSetHost.EnableTimer1", [] { return bool(MarkersSetHost().EnableTimer1); }},
    {"StateRefreshHost.Markers.ShowActiveChannel",
     [] { return bool(StateRefreshHost().Markers.ShowActiveChannel); }},
    {"DisplayPara.OnHide", [] { return bool(DisplayParaWindow().OnHide); }},
    {"MemoryPara.OnHide", [] { return bool(MemoryParaWindow().OnHide); }},
    {"MemoryPara.SelectDisplayData", [] { return bool(MemoryParaWindow().SelectDisplayData); }},
    // The menu entries' commands reach the main window.
    {"WindowRegistry entries", [] { return !windows::WindowRegistry().Entries().empty(); }},
    {"WindowRegistry.Changed", [] { return bool(windows::WindowRegistry().Changed); }},
};

// What the windows install for themselves: they outlive the main window.
const HookRow kWindowHooks[] = {
    {"Calibration: ApplyCalHooks.CloseCalibrationWindow",
     [] { return bool(ApplyCalHooks().CloseCalibrationWindow); }},
    {"Calibration: TDWindowHooks.SetCalPlanTexts",
     [] { return bool(TDWindowHooks().SetCalPlanTexts); }},
    {"Calibration: StateFileHost.SelectCalKind", [] { return bool(StateFileHost().SelectCalKind); }},
    {"EnhancePara: TDWindowHooks.SetEnhancementErTexts",
     [] { return bool(TDWindowHooks().SetEnhancementErTexts); }},
    {"EnhancePara: StateRefreshHost.EnhancePara.ShowTestLevel",
     [] { return bool(StateRefreshHost().EnhancePara.ShowTestLevel); }},
    {"DisplayPara: StateRefreshHost.DisplayPara.SelectActiveChannel",
     [] { return bool(StateRefreshHost().DisplayPara.SelectActiveChannel); }},
    {"NewLimitsSet: StateRefreshHost.NewLimitsSet.ReloadLimits",
     [] { return bool(StateRefreshHost().NewLimitsSet.ReloadLimits); }},
    {"MarkersSet: StateFileHost.MarkersSetFormLoad",
     [] { return bool(StateFileHost().MarkersSetFormLoad); }},
};

// A sweep whose records took stray bytes is discarded: the main window
// shows why in the calibration status panel and writes it to the log file.
TEST_F(WindowWiring, DiscardedSweepIsReportedInThePanelAndTheLog) {
  SweepReady();
  platform::clock::UseVirtual(1000, 1);  // the sweep's records come as time passes
  // The number gives the log its name: 7 becomes 0007-log.txt, the file read below.
  MainWin().SerialNumber = 7;
  // The fault is tied to the number of the next sweep, so it must be injected before Start. Two
  // extra bytes go into that sweep's data and the sweeps after it are left alone.
  inst.InjectFault({simulator::LinkFault::kInsert, inst.SweepCount() + 1, 100, "\x01\x02", 0, 0});
  const int first = inst.SweepCount() + 1;
  ui.backend.onDoEvents = [&] {
    // Stops the run in the sweep after the spoiled one: if no sweep has been made yet, the fault
    // hits sweep 1 and the click comes at point 51 of sweep 2. By then the spoiled sweep has been
    // dealt with. Without this click the loop would go on sweeping and the click on Start would
    // not return.
    if (inst.SweepCount() == first + 1 && Sweep().PointsReceived == 51 && Sweep().SweepRunning)
      form->StopMeasurement->click();
  };
  form->StartMeasurement->click();

  // The stray bytes shift the records after them: their readings give the
  // sweep away before the count does.
  const std::string text = "Sweep discarded: a point record held readings no receiver gives";
  EXPECT_EQ(form->PanelText(3).toStdString(), text);
  EXPECT_TRUE(form->Timer2.isActive());  // the calibration status comes back
  std::ifstream log(dataDir / "0007-log.txt", std::ios::binary);
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  // The log line begins with the panel's text and a full stop; what follows is detail that the
  // panel does not show and this test does not fix.
  EXPECT_EQ(line.rfind(text + ". ", 0), 0u) << line;
  EXPECT_FALSE(std::getline(log, line)) << "told once";
}

TEST_F(WindowWiring, DestroyingTheMainWindowRemovesItsHooksOnly) {
  // Both tables are checked before the window goes. Otherwise a hook that was never installed
  // would pass the later check that it has been removed.
  for (const HookRow& h : kForm1Hooks) EXPECT_TRUE(h.installed()) << h.name;
  for (const HookRow& h : kWindowHooks) EXPECT_TRUE(h.installed()) << h.name;
  // The windows themselves stay alive, so hooks stored in them, such as the OnHide ones, can still
  // be asked for. TearDown later finds the pointer empty.
  form.reset();
  for (const HookRow& h : kForm1Hooks) EXPECT_FALSE(h.installed()) << h.name;
  for (const HookRow& h : kWindowHooks) EXPECT_TRUE(h.installed()) << h.name;

  // The windows' closes and a state read now reach no main window.
  TDROptsDialog().show();
  // The close normally restores the button's colour and starts the timer through hooks that are
  // now empty; it has to get by without them.
  TDROptsDialog().Command2->click();
  CalibrationWindow().Cls_Cal->click();
  const fs::path file = dataDir / "after.cal";
  ui.backend.AnswerSaveFile(file.string());
  // The menu went with the main window, so the commands behind it are called directly. The save
  // comes first because the load reads the file it writes.
  statefile::SaveCalClick();
  ui.backend.AnswerOpenFile(file.string());
  statefile::LoadCalClick();
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
}

}  // namespace
