// The main window's sweep controls, timers and graph-picture events,
// offscreen, with scripted dialogs on the virtual clock: against the scripted
// fake device where only the bytes sent matter, against the instrument
// simulator where a sweep must run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "graph/displaycolours.h"
#include "graph/graphhooks.h"
#include "state/graphsettings.h"
#include "graph/scaleeditor.h"
#include "state/limitstate.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "link/synth.h"
#include "link/tables.h"
#include "mainwindow/Form1.h"
#include "program/mainstate.h"
#include "mainwindow/notices.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftfake.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "measfiles/SaveMeas.h"
#include "trace/trace.h"
#include "simulator/simulator.h"
#include "sweep/sweeploops.h"
#include "state/sweepstate.h"
#include "tests/mainwindow/mouse_events.h"
#include "tests/qt_app.h"
#include "tests/mainwindow/onesweep.h"

namespace {

namespace ui = platform::ui;
namespace clk = platform::clock;

QApplication& App() { return kxtest::App(); }

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Selects an option without running its click (the state a test starts from).
void Preselect(QRadioButton* option) {
  // An option's work hangs on its toggled signal, so a plain setChecked would already redraw or
  // send. Only this button's signals are blocked; a sibling that it unchecks can still emit its
  // own.
  const QSignalBlocker block(option);
  option->setChecked(true);
}

// SetUp gives each test fresh module state and a hidden Form1 with counters wrapped around its
// hooks. A test that needs a device calls UseFake or UseSimulator first, then drives the controls
// and reads the module state, the recorded dialogs and the bytes sent. The wrappers capture this
// fixture, so they serve one test only; the next SetUp resets those hooks before it builds its own
// form.
class Form1Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // The resets come before the form is built, because building it installs its hooks in some of
    // these modules. A reset after that point would wipe them.
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<SweepEngineState>();
    platform::ResetModuleState<SenderState>();
    platform::ResetModuleState<MainWindowState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<LimitState>();
    platform::ResetModuleState<EnhancementSettings>();
    platform::ResetModuleState<PointTableState>();
    platform::ResetModuleState<InstrumentTablesState>();
    platform::ResetModuleState<SynthesizerState>();
    platform::ResetModuleState<PointReaderState>();
    platform::ResetModuleState<RawDataState>();
    platform::ResetModuleState<CorrectedDataState>();
    platform::ResetModuleState<GraphEngineHooks>();
    platform::ResetModuleState<MarkerServiceHooks>();
    platform::ResetModuleState<SweepControlServices>();
    platform::ResetModuleState<CaptionEditState>();
    // A dialog that no script answers fails the test. Boxes with just an OK button are
    // acknowledged by themselves but still recorded, which is what OnlyMessage reads.
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    ui.backend.AutoAcknowledgeOkOnly(true);
    // These two notice windows live outside the form, so one left showing by an earlier test would
    // spoil the isVisible checks.
    Updating().hide();
    Updating2().hide();
    form = std::make_unique<Form1>();
    // A full redraw runs the marker drawing (the count is of those passes);
    // the counts wrap what the main window installed.
    GraphHooks().DrawMarkers = [this, draw = GraphHooks().DrawMarkers](platform::PictureBox& pic) {
      // The count and the flag are taken before the marker drawing runs, so the vector holds
      // SmoothingActive as it stood during each redraw, not after the click has finished.
      ++redraws;
      smoothingFlagAtRedraw.push_back(MainWin().SmoothingActive);
      if (draw) draw(pic);
    };
    MarkerServices().ResetMarkerTraceCaptions = [this,
                                                 reset = MarkerServices().ResetMarkerTraceCaptions] {
      ++captionResets;
      if (reset) reset();
    };
    // Replaces the form's beep with a counter for the Timer3 test.
    form->Beep = [this] { ++beeps; };
  }
  void TearDown() override {
    // The device's traffic log is printed only for a failed test, and while the device still
    // exists.
    if (HasFailure() && sim) std::cout << sim->instrument().LogText();
    if (HasFailure() && fakeDevice) std::cout << usb.fake.Log();
    // The form goes first, taking its timers with it, before the link they use is closed.
    form.reset();
    delete &SaveMeasWindow();  // the next main window makes its own, with its hook
    // Closing comes before the provider is cleared, as the handle was opened through it. Tests
    // without a device have no handle to close.
    if (Link().UsbHandle) FT_Close(Link().UsbHandle);
    // The simulator is destroyed with the fixture, after TearDown, so the global provider must not
    // keep its address.
    platform::SetDeviceProvider(nullptr);
  }

  // A device that answers the probe and the trigger modes.
  platform::FakeFtUnit& UseFake() {
    fakeDevice = &usb.fake.Add("KX0001");
    fakeDevice->Answer("Q", "R");
    // Mode 3 gets no answer here because no option selects it, which lets the trigger tests use it
    // as a neutral starting mode.
    for (int mode : {0, 1, 2, 4}) fakeDevice->Answer(protocol::TriggerMode(mode), "*");
    EXPECT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    // Drops the bytes written while opening, so that Written() holds just what the test causes;
    // several tests compare it as a whole.
    fakeDevice->ClearWritten();
    return *fakeDevice;
  }

  // The simulator with a 51-point plan and a one-port calibration of unit
  // tracking: enough for sweeps to run.
  simulator::Instrument& UseSimulator() {
    // The provider must be in place before UsbOpen, which finds the device through it. The plan is
    // loaded last, since loading sends it over the open link.
    sim = std::make_unique<simulator::Simulator>();
    platform::SetDeviceProvider(sim.get());
    EXPECT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    sim->instrument().SetNoise(false);
    sim->instrument().SetPointTimeUs(100);
    kxtest::LoadOnePortSweep();
    EXPECT_TRUE(Plan().SweepLoaded);
    return sim->instrument();
  }

  // Gives null both for no dialog and for more than one, so a null check after it also catches a
  // message shown twice.
  const ui::ShownDialog* OnlyMessage() const {
    const auto& shown = ui.backend.Shown();
    return shown.size() == 1 ? &shown[0] : nullptr;
  }

  // Members are destroyed in reverse order, so the virtual clock, declared first, outlasts the
  // dialogs, the devices and the form that run on it.
  clk::VirtualScope clock{1000, 1};
  ui::ScriptedScope ui;
  platform::FakeFtScope usb;
  platform::FakeFtUnit* fakeDevice = nullptr;
  std::unique_ptr<simulator::Simulator> sim;
  std::unique_ptr<Form1> form;
  int redraws = 0;
  std::vector<bool> smoothingFlagAtRedraw;
  int captionResets = 0;
  int beeps = 0;
};

// --- START -------------------------------------------------------------------

TEST_F(Form1Controls, RefusedStartLeavesTimer4RunningAt300ms) {
  // Nothing has set a calibration since the reset, so the click ends in the message and no sweep
  // starts: SweepIdle stays true while Timer4 is left active.
  form->StartMeasurement->click();
  const ui::ShownDialog* m = OnlyMessage();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->prompt, "No Calibration");
  EXPECT_EQ(m->title, "Start Measurement");
  EXPECT_EQ(m->style, ui::vbExclamation);
  EXPECT_TRUE(form->Timer4.isActive());
  EXPECT_EQ(form->Timer4.interval(), 300);
  EXPECT_TRUE(Sweep().SweepIdle);
}

// The colours are read from the BackColor property, not from painted pixels. The first pair is set
// through the sweep's host hook, without any sweep, and the click on Stop must then swap the two
// buttons.
TEST_F(Form1Controls, SweepButtonsTakeTheSchemeColours) {
  const DisplayColourState& c = DisplayColours();
  const auto colour = [](QPushButton* b) { return static_cast<OleColor>(b->property("BackColor").toInt()); };
  SweepHost().PaintSweepButtons(true);
  EXPECT_EQ(colour(form->StartMeasurement), c.ButtonActiveColour);
  EXPECT_EQ(colour(form->StopMeasurement), c.ButtonColour);
  form->StopMeasurement->click();
  EXPECT_EQ(colour(form->StartMeasurement), c.ButtonColour);
  EXPECT_EQ(colour(form->StopMeasurement), c.ButtonActiveColour);
}

// --- Averaging -----------------------------------------------------------------

struct AverRow {
  const char* name;
  bool sweeping;
  bool on;  // AverOn selected, else AverOff
  int16_t setting;
  int16_t numAverages;  // afterwards; 2 before
  bool changePending, offPending;
  const char* message;  // "" for none
  bool updatingShown;
};

// Each row starts with 2 averages. Idle, the choice applies at once: the setting 4 gives 4, and
// off gives 1. During a sweep the count stays 2 and only the pending flags change; off raises both
// of them. A setting of 1 makes "on" pointless, so the user gets a message instead of the updating
// notice, yet the change is still marked pending.
const AverRow kAverRows[] = {
    {"onIdle", false, true, 4, 4, false, false, "", false},
    {"offIdle", false, false, 4, 1, false, false, "", false},
    {"onDuringSweep", true, true, 4, 2, true, false, "", true},
    {"onDuringSweepWithOneAverage", true, true, 1, 2, true, false, "Averages currently set to 1", false},
    {"offDuringSweep", true, false, 4, 2, true, true, "", true},
};

class Averaging : public Form1Controls, public ::testing::WithParamInterface<AverRow> {};

// The running sweep is only simulated here by its two state flags, which are set as opposites; no
// device is opened.
TEST_P(Averaging, ActsAtOnceOnlyWithoutASweep) {
  const AverRow& row = GetParam();
  SweepState& sw = Sweep();
  sw.NumAverages = 2;
  sw.AveragesSetting = row.setting;
  sw.SweepIdle = !row.sweeping;
  sw.SweepRunning = row.sweeping;
  // The opposite option is selected first, because setChecked emits toggled only when the state
  // changes. If the wanted option were already on, its handler would not run.
  Preselect(row.on ? form->AverOff : form->AverOn);
  (row.on ? form->AverOn : form->AverOff)->setChecked(true);

  EXPECT_EQ(sw.NumAverages, row.numAverages);
  EXPECT_EQ(sw.AverChangePending, row.changePending);
  EXPECT_EQ(sw.AverOffPending, row.offPending);
  EXPECT_EQ(Updating().isVisible(), row.updatingShown);
  // Panel 9 is checked only in the idle rows, where the new count takes effect at once.
  if (!row.sweeping) {
    EXPECT_EQ(form->PanelText(9), QString("Averages: %1").arg(row.numAverages));
  }
  if (*row.message) {
    const ui::ShownDialog* m = OnlyMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->prompt, row.message);
    EXPECT_EQ(m->title, "Set Averages");
    EXPECT_EQ(m->style, ui::vbExclamation);
  } else {
    EXPECT_TRUE(ui.backend.Shown().empty());
  }
}

// The row names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Options, Averaging, ::testing::ValuesIn(kAverRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The options are pointers to members, so the static table can name buttons before any Form1
// exists; the test applies them to its own form with ->*-style access.
struct AverOrderRow {
  const char* name;
  bool startOn;
  QRadioButton* Form1::*first;
  QRadioButton* Form1::*second;
  int16_t numAverages;   // in the second sweep
  bool offPending;       // in the second sweep
  const char* panel9;    // at the second sweep's second point
};

// Both clicks fall in the same sweep and the second one wins. On then off ends with 1 average and
// nothing pending. Off then on ends with the setting 4, and AverOffPending is still up in the
// second sweep.
const AverOrderRow kAverOrders[] = {
    {"onThenOff", false, &Form1::AverOn, &Form1::AverOff, 1, false, nullptr},
    // The averagers start again: the count is back at 1.
    {"offThenOn", true, &Form1::AverOff, &Form1::AverOn, 4, true, "Averages: 1"},
};

class AveragingDuringSweep : public Form1Controls,
                             public ::testing::WithParamInterface<AverOrderRow> {};

// Runs real sweeps in the simulator. The options are clicked at point 10 of the first sweep, the
// state is sampled at point 2 of the second, and the sweep is then stopped from the same hook.
TEST_P(AveragingDuringSweep, TheLastChoiceHoldsFromTheNextSweep) {
  const AverOrderRow& row = GetParam();
  UseSimulator();
  Sweep().AveragesSetting = 4;
  if (row.startOn) form->AverOn->setChecked(true);
  // Selecting AverOn while idle applies the setting at once, giving 4; without it the count is 1.
  ASSERT_EQ(Sweep().NumAverages, row.startOn ? 4 : 1);

  int completed = 0;
  int16_t last = -1;
  bool clicked = false, updatingDuring = false;
  int16_t numAveragesNext = 0;
  // The starting values of the two flags are the opposite of what is expected, so the test fails
  // if the second sweep is never reached.
  bool offPendingNext = false, changePendingNext = true, updatingNext = true;
  QString panel9Next;
  // The sweep loop runs inside the Start click and calls this hook whenever it lets events
  // through. That makes the hook the one place where the test can act in the middle of a sweep.
  ui.backend.onDoEvents = [&] {
    SweepState& sw = Sweep();
    const int16_t now = sw.PointsReceived;
    // Counts a sweep only on the step to the last point, 51. The hook may run several times with
    // the same point count, and comparing with the previous value keeps such repeats from counting
    // twice.
    if (now == Plan().NumPoints && last != now) ++completed;
    last = now;
    if (completed == 0 && now == 10 && !clicked) {
      clicked = true;
      ((*form).*row.first)->setChecked(true);
      ((*form).*row.second)->setChecked(true);
      updatingDuring = Updating().isVisible();
    }
    if (completed == 1 && now == 2) {
      numAveragesNext = sw.NumAverages;
      offPendingNext = sw.AverOffPending;
      changePendingNext = sw.AverChangePending;
      updatingNext = Updating().isVisible();
      panel9Next = form->PanelText(9);
      // Stopping here ends the loop and lets the Start click below return; otherwise the sweeps
      // would go on.
      if (sw.SweepRunning) StopMeasurement_Click();
    }
  };
  form->StartMeasurement->click();

  ASSERT_TRUE(clicked);
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_TRUE(updatingDuring);
  EXPECT_FALSE(updatingNext);
  EXPECT_EQ(numAveragesNext, row.numAverages);
  EXPECT_EQ(offPendingNext, row.offPending);
  EXPECT_FALSE(changePendingNext);
  // The selected option must agree with the averages in use, also after the pending change has
  // been applied.
  EXPECT_EQ(form->AverOn->isChecked(), row.numAverages > 1);
  if (row.panel9) {
    EXPECT_EQ(panel9Next, row.panel9);
  }
  EXPECT_TRUE(Sweep().SweepIdle);
}

INSTANTIATE_TEST_SUITE_P(Orders, AveragingDuringSweep, ::testing::ValuesIn(kAverOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Smoothing -----------------------------------------------------------------

struct SmoothRow {
  const char* name;
  bool running;
  int32_t points;
  bool refusedFlag;  // a refusal's redraw still running
  enum { Accepted, Refused, Ignored } outcome;
};

// The limit lies between 2001 and 2002 points and counts only while a sweep runs: 2002 points are
// accepted when idle. The last row starts with the flag already up, as during a refusal, and there
// the click must do nothing.
const SmoothRow kSmoothRows[] = {
    {"points2001", true, 2001, false, SmoothRow::Accepted},
    {"points2002", true, 2002, false, SmoothRow::Refused},
    {"points2002NoSweep", false, 2002, false, SmoothRow::Accepted},
    {"secondClickDuringRefusal", true, 2002, true, SmoothRow::Ignored},
};

class Smoothing : public Form1Controls, public ::testing::WithParamInterface<SmoothRow> {};

TEST_P(Smoothing, OnIsRefusedForLargeSweepsWhileTheyRun) {
  const SmoothRow& row = GetParam();
  Plan().NumPoints = row.points;
  Sweep().SweepRunning = row.running;
  Sweep().SweepIdle = !row.running;
  // Raising the flag by hand puts the form in the state it has while a refusal's redraw is
  // running, without having to nest two clicks.
  MainWin().SmoothingActive = row.refusedFlag;
  form->SmoothOn->setChecked(true);

  switch (row.outcome) {
    case SmoothRow::Accepted:
      EXPECT_TRUE(ui.backend.Shown().empty());
      EXPECT_TRUE(form->SmoothOn->isChecked());
      // An accepted click redraws, and both the notice and the flag are down again by the time it
      // returns.
      EXPECT_GT(redraws, 0);
      EXPECT_FALSE(Updating2().isVisible());
      EXPECT_FALSE(MainWin().SmoothingActive);
      break;
    case SmoothRow::Refused: {
      const ui::ShownDialog* m = OnlyMessage();
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->prompt, "Using a large number of sweep points, please stop sweep first.");
      EXPECT_EQ(m->style, ui::vbOKOnly);
      EXPECT_EQ(m->title, "");
      EXPECT_TRUE(form->SmoothOff->isChecked());
      // The flag is up while SmoothOff redraws and cleared after.
      ASSERT_FALSE(smoothingFlagAtRedraw.empty());
      for (bool flag : smoothingFlagAtRedraw) EXPECT_TRUE(flag);
      EXPECT_FALSE(MainWin().SmoothingActive);
      break;
    }
    // With the flag up the click returns early: no message, no redraw, and the flag is left for
    // the refusal that raised it to clear. The option itself stays selected, as Qt had checked it
    // before the handler ran.
    case SmoothRow::Ignored:
      EXPECT_TRUE(ui.backend.Shown().empty());
      EXPECT_TRUE(form->SmoothOn->isChecked());
      EXPECT_EQ(redraws, 0);
      EXPECT_TRUE(MainWin().SmoothingActive);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Smoothing, ::testing::ValuesIn(kSmoothRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Form1Controls, TraceFormattingSmoothsWhileSmoothOnIsSelected) {
  // Checks that the form installed the hook before calling it, since calling an empty
  // std::function throws. The hook follows the option as it is at each call, not as it was when
  // installed.
  ASSERT_TRUE(TraceHost().SmoothOn);
  EXPECT_FALSE(TraceHost().SmoothOn());
  form->SmoothOn->setChecked(true);
  EXPECT_TRUE(TraceHost().SmoothOn());
}

// --- Display ---------------------------------------------------------------------

struct DisplayRow {
  const char* name;
  QRadioButton* Form1::*option;
  bool memory;
  const char* display;       // DisplayData afterwards
  const char* messageTitle;  // "No Data in Memory" with this title; "" none
  bool dataSelected;         // fell back to the Data option
  int captionResets;
  bool check5;               // SaveMeas.Check5 enabled at the end
};

// The two memory options fall back to Data with a message when there is no memory, and then reset
// the marker captions once, like Data itself. Data and memory together keep the captions, so the
// count there is 0. Check5 ends enabled only when memory math is really in effect.
const DisplayRow kDisplayRows[] = {
    {"data", &Form1::DisplayData, true, "Data", "", true, 1, false},
    {"dataAndMemory", &Form1::DisplayMem_Data, true, "Data+", "", false, 0, false},
    {"dataAndMemoryWithoutMemory", &Form1::DisplayMem_Data, false, "Data", "Display Memory", true, 1,
     false},
    {"memoryMath", &Form1::MemoryMath, true, "Memory+", "", false, 1, true},
    {"memoryMathWithoutMemory", &Form1::MemoryMath, false, "Data", "Memory Math", true, 1, false},
};

class Display : public Form1Controls, public ::testing::WithParamInterface<DisplayRow> {};

TEST_P(Display, ShowsMemoryOnlyWhenThereIsSome) {
  const DisplayRow& row = GetParam();
  Graphs().MemoryHasData = row.memory;
  // Starts from an option other than the one under test, so that selecting it is a change and its
  // handler runs.
  Preselect(row.option == &Form1::MemoryMath ? form->DisplayMem_Data : form->MemoryMath);
  ((*form).*row.option)->setChecked(true);

  EXPECT_EQ(Graphs().DisplayData, row.display);
  EXPECT_EQ(form->DisplayData->isChecked(), row.dataSelected);
  EXPECT_EQ(captionResets, row.captionResets);
  // Only the fact of a redraw is checked, not the number, because a fallback passes through a
  // second option.
  EXPECT_GT(redraws, 0);
  EXPECT_EQ(SaveMeasWindow().Check5->isEnabled(), row.check5);
  if (*row.messageTitle) {
    const ui::ShownDialog* m = OnlyMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->prompt, "No Data in Memory");
    EXPECT_EQ(m->title, row.messageTitle);
    EXPECT_EQ(m->style, ui::vbExclamation);
  } else {
    EXPECT_TRUE(ui.backend.Shown().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Options, Display, ::testing::ValuesIn(kDisplayRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Trigger -----------------------------------------------------------------------

struct TriggerRow {
  const char* name;
  QRadioButton* Form1::*option;
  int16_t mode;
  bool sweeping;
};

// The four idle rows cover each option's mode number; the fifth repeats mode 2 during a sweep,
// where nothing may be sent.
const TriggerRow kTriggerRows[] = {
    {"freeRun", &Form1::FreeRun, 0, false},     {"positive", &Form1::PosTrigger, 1, false},
    {"negative", &Form1::NegTrigger, 2, false}, {"manual", &Form1::ManTrigger, 4, false},
    {"duringSweep", &Form1::NegTrigger, 2, true},
};

class TriggerOptions : public Form1Controls, public ::testing::WithParamInterface<TriggerRow> {};

TEST_P(TriggerOptions, SendTheModeOnceOnlyWithoutASweep) {
  const TriggerRow& row = GetParam();
  auto& dev = UseFake();
  // With 3 in both fields each option is a real change of mode, and the sweeping row can tell an
  // untouched TriggerModeNew from one set to 2.
  Sweep().TriggerMode = Sweep().TriggerModeNew = 3;  // none of the options
  Sweep().SweepIdle = !row.sweeping;
  Preselect(row.option == &Form1::FreeRun ? form->PosTrigger : form->FreeRun);
  ((*form).*row.option)->setChecked(true);

  if (row.sweeping) {
    EXPECT_EQ(dev.Written(), "");
    EXPECT_EQ(Sweep().TriggerModeNew, 3);
  } else {
    // Exactly one match is required, because selecting the option and sending the mode could each
    // trigger the other and send it twice.
    EXPECT_EQ(Count(dev.Written(), protocol::TriggerMode(row.mode)), 1u) << dev.Written();
    EXPECT_EQ(Sweep().TriggerMode, row.mode);
    EXPECT_TRUE(((*form).*row.option)->isChecked());
  }
}

INSTANTIATE_TEST_SUITE_P(Options, TriggerOptions, ::testing::ValuesIn(kTriggerRows),
                         [](const auto& info) { return std::string(info.param.name); });

// SetTriggerMode sends the mode and then selects the matching option, whose own handler would send
// it again. The single match shows that this loop is broken.
TEST_F(Form1Controls, ModeSentElsewhereSelectsItsOptionWithoutSendingAgain) {
  auto& dev = UseFake();
  Sweep().TriggerModeNew = 2;
  SetTriggerMode();
  EXPECT_TRUE(form->NegTrigger->isChecked());
  EXPECT_EQ(Count(dev.Written(), protocol::TriggerMode(2)), 1u) << dev.Written();
}

struct ManualRow {
  const char* name;
  int16_t mode;
  QRadioButton* Form1::*selected;
  const char* sent;
};

// The D goes out only when the mode in force is 4 and the manual option is selected; each of the
// other rows meets just one of the two conditions.
const ManualRow kManualRows[] = {
    {"manualModeAndOption", 4, &Form1::ManTrigger, "D"},
    {"manualModeOtherOption", 4, &Form1::FreeRun, ""},
    {"optionWithoutManualMode", 0, &Form1::ManTrigger, ""},
};

class ManualTrigger : public Form1Controls, public ::testing::WithParamInterface<ManualRow> {};

TEST_P(ManualTrigger, SendsDOnlyInManualModeWithItsOption) {
  const ManualRow& row = GetParam();
  auto& dev = UseFake();
  Preselect(form->PosTrigger);
  Preselect((*form).*row.selected);
  // The mode is written straight into the state, so it can disagree with the selected option, and
  // no mode command mixes with the bytes compared below.
  Sweep().TriggerMode = row.mode;
  form->ManTrigButton->click();
  EXPECT_EQ(dev.Written(), row.sent);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManualTrigger, ::testing::ValuesIn(kManualRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Timers ------------------------------------------------------------------------

struct CalTextRow {
  const char* name;
  bool s11, s21, s11s21, twelveTerm, unknownThru, interpolated;
  const char* text;
};

// The rows fix which text wins when several flags are set: S11 over S21, and S11+S21 over all,
// even over 12 Term. Unknown thru only adds "(U/T)" to the 12 Term text and means nothing alone,
// and interpolation adds a "?".
const CalTextRow kCalTexts[] = {
    {"none", false, false, false, false, false, false, "UNCAL"},
    {"s21", false, true, false, false, false, false, "S21 Cal"},
    {"s11OverS21", true, true, false, false, false, false, "S11 Cal"},
    {"unknownThruAlone", false, false, false, false, true, false, "UNCAL"},
    {"twelveTerm", false, false, false, true, false, false, "12 Term Cal"},
    {"twelveTermUnknownThru", false, false, false, true, true, false, "12 Term Cal (U/T)"},
    {"s11s21Last", true, false, true, true, false, false, "S11+S21 Cal"},
    {"s11s21Interpolated", false, false, true, false, false, true, "S11+S21 Cal?"},
};

class Timer2Text : public Form1Controls, public ::testing::WithParamInterface<CalTextRow> {};

TEST_P(Timer2Text, RestoresTheCalibrationStatusOnce) {
  const CalTextRow& row = GetParam();
  CalibrationState& c = Cal();
  c.CalS11 = row.s11;
  c.CalS21 = row.s21;
  c.CalS11S21 = row.s11s21;
  c.Cal12Term = row.twelveTerm;
  c.CalUnknownThru = row.unknownThru;
  c.CalInterpolated = row.interpolated;
  // Panel 3 is shared between overload warnings and the calibration status, so the handler has to
  // replace the warning.
  form->SetPanelText(3, "Port 2 Overload!");
  form->Timer2.start(5000);
  // The handler is called directly instead of waiting 5 seconds. It must also stop its timer,
  // which would otherwise fire again every 5 seconds.
  form->Timer2_Timer();
  EXPECT_EQ(form->PanelText(3), row.text);
  EXPECT_FALSE(form->Timer2.isActive());
}

INSTANTIATE_TEST_SUITE_P(Flags, Timer2Text, ::testing::ValuesIn(kCalTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// The first 59 ticks keep the 10-second interval; the 60th switches to 60 seconds. The counter
// then stays at 60, as the tick after it shows.
TEST_F(Form1Controls, Timer1ShowsTheDemoTemperatureAndSlowsDownAfterSixtyTicks) {
  Link().DemoActive = true;
  form->Timer1.setInterval(10000);
  form->Timer1.start();
  for (int tick = 1; tick <= 59; ++tick) form->Timer1_Timer();
  EXPECT_EQ(form->PanelText(10), "35.0 degC");
  EXPECT_EQ(Sweep().Timer1Ticks, 59);
  EXPECT_EQ(form->Timer1.interval(), 10000);
  form->Timer1_Timer();
  EXPECT_EQ(Sweep().Timer1Ticks, 60);
  EXPECT_EQ(form->Timer1.interval(), 60000);
  form->Timer1_Timer();
  EXPECT_EQ(Sweep().Timer1Ticks, 60);
}

TEST_F(Form1Controls, Timer1ReadsTheInstrumentOnlyWithoutASweep) {
  simulator::Instrument& inst = UseSimulator();
  inst.SetTemperature(41.5);
  // Drops the traffic of opening and loading, so that an empty log proves the tick sent nothing
  // during the sweep.
  inst.ClearLog();
  Sweep().SweepIdle = false;
  form->SetPanelText(10, "20 degC");
  form->Timer1_Timer();
  EXPECT_TRUE(inst.Log().empty());
  EXPECT_EQ(form->PanelText(10), "20 degC");
  EXPECT_EQ(Sweep().Timer1Ticks, 1);  // counted all the same

  Sweep().SweepIdle = true;
  form->Timer1_Timer();
  EXPECT_EQ(form->PanelText(10), "41.5 degC");
  EXPECT_EQ(Sweep().Timer1Ticks, 2);
}

// The handler must stay silent without a sweep even though Timer3 is running; with one, it beeps
// once per call.
TEST_F(Form1Controls, Timer3BeepsOnlyWhileASweepRuns) {
  form->Timer3.start(2000);
  form->Timer3_Timer();
  EXPECT_EQ(beeps, 0);
  Sweep().SweepRunning = true;
  form->Timer3_Timer();
  form->Timer3_Timer();
  EXPECT_EQ(beeps, 2);
}

TEST_F(Form1Controls, Timer5IsTheScaleEditorsCaret) {
  EXPECT_EQ(CaptionEditor().Timer5, &form->Timer5);
  CaptionEditor().BlinkToggle = 0;
  std::vector<int> phases;
  for (int i = 0; i < 3; ++i) {
    // Emits the timer's timeout by name, so the slot the form connected runs without waiting.
    // Starting from 0, three ticks give the phases 1, 0, 1.
    ASSERT_TRUE(QMetaObject::invokeMethod(&form->Timer5, "timeout"));
    phases.push_back(CaptionEditor().BlinkToggle);
  }
  EXPECT_EQ(phases, (std::vector<int>{1, 0, 1}));
}

// --- Graph picture -----------------------------------------------------------------

using mainwindow_test::Mouse;

TEST_F(Form1Controls, LeftButtonPicksDragsAndEndsAtWholePixels) {
  std::vector<std::pair<int, int>> picks, drags;
  int ends = 0;
  MarkerServiceHooks& m = MarkerServices();
  // Recording hooks replace the ones in place, so the test sees exactly the coordinates the form
  // hands on.
  m.PickGraphItem = [&](int16_t x, int16_t y) { picks.emplace_back(x, y); };
  m.DragGraphItem = [&](int16_t x, int16_t y) { drags.emplace_back(x, y); };
  m.EndGraphDrag = [&] { ++ends; };
  QWidget* pic = form->PicGraph;
  Mouse(pic, QEvent::MouseButtonPress, Qt::LeftButton, {2.5, 3.5});   // halves to even
  Mouse(pic, QEvent::MouseMove, Qt::NoButton, {10.5, 11.5});
  Mouse(pic, QEvent::MouseButtonRelease, Qt::LeftButton, {10.5, 11.5});
  Mouse(pic, QEvent::MouseButtonRelease, Qt::RightButton, {10, 11});
  // Ties round to the even number: 2.5 and 3.5 become 2 and 4, while 10.5 and 11.5 become 10 and
  // 12. The right button's release must not end the drag, so the left one's is the only end
  // counted.
  EXPECT_EQ(picks, (std::vector<std::pair<int, int>>{{2, 4}}));
  EXPECT_EQ(drags, (std::vector<std::pair<int, int>>{{10, 12}}));
  EXPECT_EQ(ends, 1);
}

struct RightClickRow {
  const char* name;
  bool hookInstalled;
  bool markerHit;
  bool editorOpens;
};

// Only a marker hit keeps the editor closed. The last row leaves the marker hook as SetUp left it,
// and the click must then still reach the editor.
const RightClickRow kRightClicks[] = {
    {"onMarker", true, true, false},
    {"offMarker", true, false, true},
    {"noMarkerSubsystem", false, false, true},
};

class RightClick : public Form1Controls, public ::testing::WithParamInterface<RightClickRow> {};

TEST_P(RightClick, OpensTheScaleEditorOnlyWhenNoMarkerTookIt) {
  const RightClickRow& row = GetParam();
  GraphSettings& g = Graphs().GraphSetup(1);
  g.Format = "LogMag";
  g.Scale = 10;
  // The caption says 5 while the scale is 10. An editor that opens and gets Enter takes the
  // caption's number, so a scale of 5 afterwards proves that it opened, and 10 that it did not.
  g.ScaleCaption = "5.000 dB/";
  g.ScaleCaptionX = 100;
  g.ScaleCaptionY = 50;
  std::vector<std::pair<float, float>> asked;
  if (row.hookInstalled)
    MarkerServices().UpdateTraceMarkersForm = [&](float x, float y) {
      asked.emplace_back(x, y);
      return row.markerHit;
    };
  // An editor that opens takes Enter at once and keeps the caption's number.
  QTimer::singleShot(0, [] { EditKeyAscii(13); });
  Mouse(form->PicGraph, QEvent::MouseButtonPress, Qt::RightButton, {100.25, 50.75});
  if (row.hookInstalled) {
    // Unlike the left button's whole pixels, the position arrives here unrounded; 100.25 and 50.75
    // are exact as floats, so they can be compared directly.
    EXPECT_EQ(asked, (std::vector<std::pair<float, float>>{{100.25f, 50.75f}}));
  }
  EXPECT_EQ(g.Scale, row.editorOpens ? 5.0 : 10.0);
  // If no editor opened, the queued Enter is still waiting; it is run here so that it does not
  // fire in a later test.
  QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Cases, RightClick, ::testing::ValuesIn(kRightClicks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Form1Controls, KeysReachTheScaleEditor) {
  QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
  QApplication::sendEvent(form->PicGraph, &seven);
  EXPECT_EQ(CaptionEditor().LastKeyAscii, '7');
  // For a digit the key code equals the character code, so 7 gives 55 in both fields.
  EXPECT_EQ(CaptionEditor().LastKeyCode, 55);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(form->PicGraph, &del);
  EXPECT_EQ(CaptionEditor().LastKeyCode, 46);
  // Delete carries no text, so only the key code changes. Its code 46 is also the character code
  // of a full stop, and the kept '7' shows that it was not taken for one.
  EXPECT_EQ(CaptionEditor().LastKeyAscii, '7');
}

}  // namespace
