/*
 * Builds the signal generator utility's window and turns its entries into output from the source.
 * A button or option handler reads the text boxes, brings the values into range, writes them back
 * and then downloads a CW point, sends a phase word or loads and starts a modulation table.
 * FreqGen2Host's hooks can replace the output, trigger and modulation steps; where a hook is
 * unset, the code here talks to the instrument itself. The handlers share Plan().TestLevel, the
 * timer, ModulationOn and ReloadSweepOnExit, and Exit puts the last three back before it hides the
 * window. The constructor builds the controls before the load step, and the accessors at the end
 * keep one window per process or apartment.
 */
#include "siggen/FreqGen2.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "link/link.h"
#include "link/pointtable.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "siggen/siggen_ui.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace ui = platform::ui;
using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::Q;
using siggen_window::kCwStepHz;
using siggen_window::kLinkBuild;
using siggen_window::kMinHz;
using siggen_window::kTitle;
using siggen_window::Number;
using siggen_window::Put;

using siggen_window::kSynthan;

namespace {

// The upper limit outside TavrinLink's build, used alike for CW, FM and AM entries.
constexpr double kMaxHz = 8.192e9;
constexpr double kLinkMaxHz = 6.08e9;  // TavrinLink's steps, Set level, FM and AM

// CheckInstrument leaves its result in the link state, so it has to run right before
// InstrumentNotFound is read; the flag alone would tell of an earlier check.
bool ProbeFailed() {
  CheckInstrument();
  return Link().InstrumentNotFound;
}

// The phase word divided for the synthesizer band of f MHz (above 125 MHz).
int32_t BandDivided(int32_t word, double mhz) {
  // Each band includes its lower edge. A word of 4096 at 1000 MHz is divided by 50: 81.92 gives
  // 82. At 999 MHz the divisor is 25, and 163.84 gives 164. At 125 MHz and below the word goes out
  // undivided.
  if (!(mhz > 125)) return word;
  const double f = std::fabs(mhz);
  const double divisor = f >= 4000   ? 200
                         : f >= 2000 ? 100
                         : f >= 1000 ? 50
                         : f >= 500  ? 25
                         : f >= 250  ? 12.5
                                     : 6.25;
  return static_cast<int32_t>(std::floor(word / divisor + 0.5));
}

// Synthan's window of the apartment (the class's state is per apartment).
struct FreqGen2Slot {
  // The pointer turns null by itself when the window is deleted, so the accessor then sees an
  // empty slot and creates a new window.
  QPointer<FreqGen2> window;
};
// Used only in Synthan's build.
[[maybe_unused]] FreqGen2Slot& Slot() { return platform::ModuleState<FreqGen2Slot>(); }

}  // namespace

// One set of hooks for the process, while Synthan's and TavrinLink's windows are kept per
// apartment. The callers test a hook before using it, so an unset one means the built-in
// behaviour. Load is looked up only while a window is constructed, so it must be set before the
// first call of FreqGen2Window.
FreqGen2Hooks& FreqGen2Host() {
  static FreqGen2Hooks& hooks = *new FreqGen2Hooks;  // never destroyed: see HACKING, statics
  return hooks;
}

FreqGen2::FreqGen2(QWidget* parent) : QDialog(parent) {
  setObjectName("FreqGen2");
  setWindowTitle(kSynthan ? "KX52-44-17 Signal generator utility" : "Signal generator utility");
  // The load handler's routines may reach the window through its accessor.
  if constexpr (kSynthan) Slot().window = this;
  // The controls must exist first: Form_Load writes the status into Panel1 and hands the window to
  // the Load hook.
  BuildControls();
  Form_Load();
}

// Creates the controls, selects the initial options and only then connects the handlers. That
// order matters: with the handlers connected first, outside Synthan's build, selecting the two
// modulation "Off" options would run ModulationOff and send a command while the window is still
// being built. Controls made only for Synthan stay null elsewhere, which is why they are tested
// before use.
void FreqGen2::BuildControls() {
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  top->addLayout(grid);

  auto box = [](QWidget* parent, const char* name, const char* text, const char* tip = "") {
    return Make<QLineEdit>(parent, name, text, tip);
  };
  auto button = [](QWidget* parent, const char* name, const char* text) {
    auto* b = Make<QPushButton>(parent, name, text);
    // In a QDialog, Enter presses an auto-default button. With that turned off, Enter in a text
    // box does not start an output.
    b->setAutoDefault(false);
    return b;
  };
  // A frame of boxes in one row and buttons in the next.
  auto rows = [](QGroupBox* frame, std::initializer_list<QWidget*> first,
                 std::initializer_list<QWidget*> second) {
    auto* v = new QVBoxLayout(frame);
    // The first list becomes item 0 of the frame's layout and the second item 1, even when a list
    // is empty. The additions for Synthan below rely on these positions.
    for (auto list : {first, second}) {
      auto* h = new QHBoxLayout;
      for (QWidget* w : list) h->addWidget(w);
      v->addLayout(h);
    }
  };

  Frame1 = MakeFrame(this, "Frame1", "Frequency set");
  Text1 = box(Frame1, "Text1", "1000.00");
  Text2 = box(Frame1, "Text2", "10.00");
  Command1 = button(Frame1, "Command1", "Set frequency");
  Command2 = button(Frame1, "Command2", "Up");
  Command3 = button(Frame1, "Command3", "Down");
  rows(Frame1, {Text1, Text2}, {Command1, Command2, Command3});

  Frame2 = MakeFrame(this, "Frame2", "Phase set");
  Text3 = box(Frame2, "Text3", "0.00");
  Text4 = box(Frame2, "Text4", "10.00");
  Command4 = button(Frame2, "Command4", "Set phase");
  Command5 = button(Frame2, "Command5", "Up");
  Command6 = button(Frame2, "Command6", "Down");
  rows(Frame2, {Text3, Text4}, {Command4, Command5, Command6});

  Frame3 = MakeFrame(this, "Frame3", "Amplitude set");
  Text5 = box(Frame3, "Text5", "0.0");
  Text6 = box(Frame3, "Text6", "0.5");
  Command7 = button(Frame3, "Command7", "Set level");
  Command8 = button(Frame3, "Command8", "Up");
  Command9 = button(Frame3, "Command9", "Down");
  rows(Frame3, {Text5, Text6}, {Command7, Command8, Command9});

  Frame4 = MakeFrame(this, "Frame4", "FM Modulation");
  Option1 = Make<QRadioButton>(Frame4, "Option1", "Off", "Turn off FM");
  Option2 = Make<QRadioButton>(Frame4, "Option2", "400Hz", "Click to turn on 400Hz FM");
  Option3 = Make<QRadioButton>(Frame4, "Option3", "1kHz", "Click to turn on 1kHz FM");
  Text7 = box(Frame4, "Text7", "10.0", "Enter deviation value (200kHz max)");
  rows(Frame4, {Option1, Option2, Option3}, {Text7});

  Frame10 = MakeFrame(this, "Frame10", "AM Modulation");
  Option10 = Make<QRadioButton>(Frame10, "Option10", "Off", "Turn off AM");
  Option11 = Make<QRadioButton>(Frame10, "Option11", "400Hz", "Click to turn on 400Hz AM");
  Option12 = Make<QRadioButton>(Frame10, "Option12", "1kHz", "Click to turn on 1kHz AM");
  Text24 = box(Frame10, "Text24", "50", "Enter modulation depth value (90% max)");
  rows(Frame10, {Option10, Option11, Option12}, {Text24});

  Frame5 = MakeFrame(this, "Frame5", "Frequency sweep");
  Text8 = box(Frame5, "Text8", "1000.000");
  Text9 = box(Frame5, "Text9", "2000.000");
  Text10 = box(Frame5, "Text10", "10.00");
  Text11 = box(Frame5, "Text11", "100");
  Command11 = button(Frame5, "Command11", "Start");
  Command12 = button(Frame5, "Command12", "Stop");
  Check1 = Make<QCheckBox>(Frame5, "Check1", "Get plan from file");
  Option4 = Make<QRadioButton>(Frame5, "Option4", "Free run");
  Option5 = Make<QRadioButton>(Frame5, "Option5", "Ext +edge");
  Option6 = Make<QRadioButton>(Frame5, "Option6", "Ext -edge");
  rows(Frame5, {Text8, Text9, Text10, Text11},
       {Command11, Command12, Check1, Option4, Option5, Option6});

  Frame6 = MakeFrame(this, "Frame6", "Level sweep");
  Text20 = box(Frame6, "Text20", "0.0");
  Text21 = box(Frame6, "Text21", "-10.0");
  Text22 = box(Frame6, "Text22", "1.0");
  Text23 = box(Frame6, "Text23", "100");
  Command19 = button(Frame6, "Command19", "Start");
  Command20 = button(Frame6, "Command20", "Stop");
  Check2 = Make<QCheckBox>(Frame6, "Check2", "Get plan from file");
  Option7 = Make<QRadioButton>(Frame6, "Option7", "Free run");
  Option8 = Make<QRadioButton>(Frame6, "Option8", "Ext +edge");
  Option9 = Make<QRadioButton>(Frame6, "Option9", "Ext -edge");
  rows(Frame6, {Text20, Text21, Text22, Text23},
       {Command19, Command20, Check2, Option7, Option8, Option9});

  constexpr const char* kDwellTip = "Enter dwell time between 25 and 65500 us";
  Frame7 = MakeFrame(this, "Frame7", "Frequency hop");
  Text12 = box(Frame7, "Text12", "1000.000");
  Text13 = box(Frame7, "Text13", "1010.000");
  Text14 = box(Frame7, "Text14", "100", kDwellTip);
  Command13 = button(Frame7, "Command13", "Start");
  Command14 = button(Frame7, "Command14", "Stop");
  rows(Frame7, {Text12, Text13, Text14}, {Command13, Command14});

  Frame8 = MakeFrame(this, "Frame8", "Phase hop");
  Text15 = box(Frame8, "Text15", "45");
  Text16 = box(Frame8, "Text16", "100", kDwellTip);
  Command15 = button(Frame8, "Command15", "Start");
  Command16 = button(Frame8, "Command16", "Stop");
  rows(Frame8, {Text15, Text16}, {Command15, Command16});

  Frame9 = MakeFrame(this, "Frame9", "Level hop");
  Text17 = box(Frame9, "Text17", "0.0");
  Text18 = box(Frame9, "Text18", "-10.0");
  Text19 = box(Frame9, "Text19", "100");
  Command17 = button(Frame9, "Command17", "Start");
  Command18 = button(Frame9, "Command18", "Stop");
  rows(Frame9, {Text17, Text18, Text19}, {Command17, Command18});

  Frame11 = MakeFrame(this, "Frame11", "Complex sweep");
  Command21 = button(Frame11, "Command21", "Start");
  Command22 = button(Frame11, "Command22", "Stop");
  Check3 = Make<QCheckBox>(Frame11, "Check3", "Get plan from file",
                           "Click to load phase & amplitude sweep plan from file");
  rows(Frame11, {Check3}, {Command21, Command22});

  if constexpr (kSynthan) {
    // In the frames they belong to, so that each option group stays exclusive.
    Option13 = Make<QRadioButton>(Frame4, "Option13", "Ext");
    // Item 0 is the first row laid by rows(), item 1 the second. A change to the row order in
    // rows() would move these added controls to the wrong row.
    Frame4->layout()->itemAt(0)->layout()->addWidget(Option13);
    Option14 = Make<QRadioButton>(Frame10, "Option14", "Ext");
    Frame10->layout()->itemAt(0)->layout()->addWidget(Option14);
    Check4 = Make<QCheckBox>(Frame5, "Check4", "Step mode");
    Frame5->layout()->itemAt(1)->layout()->addWidget(Check4);
    Check5 = Make<QCheckBox>(Frame6, "Check5", "Step mode");
    Frame6->layout()->itemAt(1)->layout()->addWidget(Check5);
    Check6 = Make<QCheckBox>(Frame11, "Check6", "Step mode");
    Frame11->layout()->itemAt(0)->layout()->addWidget(Check6);
    Frame12 = MakeFrame(this, "Frame12", "Swtich RF Off");
    Command23 = button(Frame12, "Command23", "ON");
    rows(Frame12, {Command23}, {});
  }

  grid->addWidget(Frame1, 0, 0);
  grid->addWidget(Frame2, 0, 1);
  grid->addWidget(Frame3, 0, 2);
  grid->addWidget(Frame4, 1, 0);
  grid->addWidget(Frame10, 1, 1);
  grid->addWidget(Frame11, 1, 2);
  grid->addWidget(Frame5, 2, 0, 1, 2);
  grid->addWidget(Frame7, 2, 2);
  grid->addWidget(Frame6, 3, 0, 1, 2);
  grid->addWidget(Frame8, 3, 2);
  grid->addWidget(Frame9, 4, 2);
  if (Frame12) grid->addWidget(Frame12, 4, 0);

  Command10 = button(this, "Command10", kLinkBuild ? "Exit" : "Close window");
  top->addWidget(Command10);
  StatusBar1 = Make<QStatusBar>(this, "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  Panel1 = Make<QLabel>(StatusBar1, "Panel1", "Status : CW");
  Panel2 = Make<QLabel>(StatusBar1, "Panel2", "Trg: Free run");
  StatusBar1->addWidget(Panel1, 1);
  StatusBar1->addWidget(Panel2, 1);
  if constexpr (kSynthan) {
    QLabel** panels[] = {&Panel3, &Panel4, &Panel5, &Panel6, &Panel7};
    // The array holds the addresses of the members, so the loop fills the members themselves: i =
    // 0 makes Panel3 and i = 4 makes Panel7.
    for (int i = 0; i < 5; ++i) {
      *panels[i] = Make<QLabel>(StatusBar1, ("Panel" + std::to_string(i + 3)).c_str(), "");
      StatusBar1->addWidget(*panels[i], 1);
    }
  }
  top->addWidget(StatusBar1);

  // Selected when the window is created, before any handler is connected.
  Option1->setChecked(true);
  Option10->setChecked(true);
  Option4->setChecked(true);
  Option7->setChecked(true);

  auto click = [this](QPushButton* b, void (FreqGen2::*handler)()) {
    connect(b, &QPushButton::clicked, this,
            [this, handler] { Guarded(kTitle, [&] { (this->*handler)(); }); });
  };
  click(Command1, &FreqGen2::Command1_Click);
  click(Command2, &FreqGen2::Command2_Click);
  click(Command3, &FreqGen2::Command3_Click);
  click(Command4, &FreqGen2::Command4_Click);
  click(Command5, &FreqGen2::Command5_Click);
  click(Command6, &FreqGen2::Command6_Click);
  click(Command7, &FreqGen2::Command7_Click);
  click(Command8, &FreqGen2::Command8_Click);
  click(Command9, &FreqGen2::Command9_Click);
  click(Command10, &FreqGen2::Command10_Click);
  click(Command11, &FreqGen2::Command11_Click);
  click(Command12, &FreqGen2::Command12_Click);
  click(Command13, &FreqGen2::Command13_Click);
  click(Command14, &FreqGen2::Command14_Click);
  click(Command15, &FreqGen2::Command15_Click);
  click(Command16, &FreqGen2::Command16_Click);
  click(Command17, &FreqGen2::Command17_Click);
  click(Command18, &FreqGen2::Command18_Click);
  click(Command19, &FreqGen2::Command19_Click);
  click(Command20, &FreqGen2::Command20_Click);
  click(Command21, &FreqGen2::Command21_Click);
  click(Command22, &FreqGen2::Command22_Click);
  if (Command23) click(Command23, &FreqGen2::Command23_Click);

  // An option's handler runs when it becomes selected, by the user or by code.
  auto selected = [this](QRadioButton* o, void (FreqGen2::*handler)()) {
    // toggled also fires for the option that loses its selection. Going from "Off" to "400Hz"
    // fires it twice, and the test on the flag lets only the handler of "400Hz" run. It does not
    // fire when the option was already selected.
    connect(o, &QRadioButton::toggled, this, [this, handler](bool on) {
      if (on) Guarded(kTitle, [&] { (this->*handler)(); });
    });
  };
  // Synthan's routines select the modulation options and tick the plan boxes
  // only to show a state: there those handlers run on the user's click alone.
  auto userSelected = [this](QRadioButton* o, void (FreqGen2::*handler)()) {
    // clicked does not fire on setChecked, but does fire when the user clicks an option that is
    // already selected, so a repeated click runs the handler again.
    connect(o, &QRadioButton::clicked, this, [this, handler](bool on) {
      if (on) Guarded(kTitle, [&] { (this->*handler)(); });
    });
  };
  auto modulation = [&](QRadioButton* o, void (FreqGen2::*handler)()) {
    if constexpr (kSynthan)
      userSelected(o, handler);
    else
      selected(o, handler);
  };
  modulation(Option1, &FreqGen2::Option1_Click);
  modulation(Option2, &FreqGen2::Option2_Click);
  modulation(Option3, &FreqGen2::Option3_Click);
  modulation(Option10, &FreqGen2::Option10_Click);
  modulation(Option11, &FreqGen2::Option11_Click);
  modulation(Option12, &FreqGen2::Option12_Click);
  if (Option13) userSelected(Option13, &FreqGen2::Option13_Click);
  if (Option14) userSelected(Option14, &FreqGen2::Option14_Click);
  selected(Option4, &FreqGen2::Option4_Click);
  selected(Option5, &FreqGen2::Option5_Click);
  selected(Option6, &FreqGen2::Option6_Click);
  selected(Option7, &FreqGen2::Option7_Click);
  selected(Option8, &FreqGen2::Option8_Click);
  selected(Option9, &FreqGen2::Option9_Click);
  // A check box's handler runs on every change of its tick.
  auto changed = [this](QCheckBox* c, void (FreqGen2::*handler)()) {
    // The handler runs for ticking and unticking alike and has to read the box to know which. With
    // toggled, a setChecked(false) in FmOn or AmOn also runs it if the box was ticked; with
    // clicked it does not.
    if constexpr (kSynthan)
      connect(c, &QCheckBox::clicked, this,
              [this, handler](bool) { Guarded(kTitle, [&] { (this->*handler)(); }); });
    else
      connect(c, &QCheckBox::toggled, this,
              [this, handler](bool) { Guarded(kTitle, [&] { (this->*handler)(); }); });
  };
  changed(Check1, &FreqGen2::Check1_Click);
  changed(Check2, &FreqGen2::Check2_Click);
  changed(Check3, &FreqGen2::Check3_Click);
}

// Runs once per window, from the constructor; reopening a hidden window does not come here, so its
// entries and loaded plans remain. The Load hook goes last and may change what was set before it.
void FreqGen2::Form_Load() {
  ReloadSweepOnExit = false;
  ModulationOn = false;
  ResetPlanState();
  Sweep().RestartTimer1 = true;
  ShowStatus("Status: CW");
  if (const auto& load = FreqGen2Host().Load) Guarded(kTitle, [&] { load(*this); });
}

// Only the loaded marks and the frequency count are cleared; the other contents of SigPlan stay,
// so they must not be used without checking the marks.
void FreqGen2::ResetPlanState() {
  SigPlan.FreqPlanLoaded = false;
  SigPlan.LevelPlanLoaded = false;
  SigPlan.ComplexPlanLoaded = false;
  SigPlan.FreqCount = 0;
}

// The panel's text also serves as state: the CW and phase handlers read it back as the previous
// status and pass it to AfterOutput.
void FreqGen2::ShowStatus(const char* text) { Panel1->setText(text); }

// The Stop buttons named in the calls belong to the frequency sweep (Command12), frequency hop
// (14), phase hop (16), level hop (18) and level sweep (20).
void FreqGen2::ClearStopBold(std::initializer_list<QPushButton*> buttons) {
  for (QPushButton* b : buttons) platform::controls::SetBold(b, false);
}

// ---------------------------------------------------------------- entries

double FreqGen2::FrequencyEntry(Entry entry) {
  const bool stepped = entry == Entry::FrequencyUp || entry == Entry::FrequencyDown;
  // Set frequency and Set level take the box as typed. The step buttons first round it to 10 Hz,
  // the last digit of the box's format: 1000.000006 MHz becomes 1000.00001 MHz.
  const bool rounded = entry != Entry::SetFrequency && entry != Entry::SetLevel;
  double f = Number(Text1) * 1e6;
  if (rounded) f = std::floor(f / 10 + 0.5) * 10;
  if (stepped) {
    // The sign of the step is dropped, so Up raises and Down lowers the frequency even when a
    // negative step was typed.
    double step = std::floor(std::fabs(Number(Text2)) * 1e6 / 10 + 0.5) * 10;
    if (step < 5) step = 0;
    f += entry == Entry::FrequencyUp ? step : -step;
  }
  // The limits are applied after the step. From 1 MHz, a step of 10 MHz down gives -9 MHz, which
  // brings the message and ends at the minimum.
  if (f < kMinHz) {
    ui::MsgBox("Value < 0.3MHz not allowed", ui::vbExclamation, kTitle);
    f = kMinHz;
  } else if (kLinkBuild && entry == Entry::SetFrequency) {
    // In TavrinLink's build the button decides the limit: Set frequency is held to the plan's
    // FreqMax, while the steps and Set level are held to 6.08 GHz.
    if (f > Plan().FreqMax) {
      ui::MsgBox("Max frequency exceeded", ui::vbExclamation, kTitle);
      f = Plan().FreqMax;
    }
  } else if (kLinkBuild) {
    if (f > kLinkMaxHz) {
      ui::MsgBox("Value > 6.08 GHz not allowed", ui::vbExclamation, kTitle);
      f = kLinkMaxHz;
    }
  } else if (f > kMaxHz) {
    ui::MsgBox("Value > 8.192GHz not allowed", ui::vbExclamation, kTitle);
    f = kMaxHz;
  }
  Put(Text1, f / 1e6, "###0.00000");
  return f;
}

float FreqGen2::LevelEntry(Entry entry, double f) {
  // The level is rounded to 0.1 dB before a step is added, and the range is applied to the sum:
  // -19.8 dBm less a step of 0.5 dB gives -20.3 and is set to -20. The step loses its sign and is
  // at most 10 dB. f must be the frequency already brought into range, because the 3 dBm limit
  // above 4 GHz depends on it; at exactly 4 GHz up to 6 dBm is still allowed.
  float level = rt::HeldSingle(rt::Round(Number(Text5), 1));
  if (entry == Entry::LevelUp || entry == Entry::LevelDown) {
    const float step = std::min(rt::HeldSingle(std::fabs(Number(Text6))), 10.0f);
    Put(Text6, step, "#0.0");
    level += entry == Entry::LevelUp ? step : -step;
  }
  if constexpr (kSynthan) {
    // The VexaSource generator's own range, as SetFrequency takes it.
    level = std::clamp(level, -25.0f, 17.0f);
  } else {
    if (level < -20) level = -20;
    if (level > 6) level = 6;
    if (level > 3 && f > 4e9) {
      ui::MsgBox("Maximum level is +3 dBm above 4GHz");
      level = 3;
    }
  }
  Put(Text5, level, "#0.0");
  return level;
}

// ---------------------------------------------------------------- CW output

bool FreqGen2::CwOutput(double f, float level) {
  // The hook takes over the whole output, and its result decides, as the built-in one does,
  // whether the caller goes on to update the window.
  if (const auto& out = FreqGen2Host().CwOutput) {
    return out(*this, f, level);
  }
  SweepPlanState& plan = Plan();
  // TestLevel belongs to the shared sweep plan and is borrowed for this download. It is put back
  // whether or not the instrument answered, so the plan keeps its own level.
  const float kept = plan.TestLevel;
  plan.TestLevel = level;
  // A download that lost its acknowledgement has already said "No
  // Response"; the probe would only say it again.
  bool answered = DownloadPointTable(protocol::kCwOutputAddress, 1, f, kCwStepHz,
                                     siggen::kGeneratorIfHz, plan.TestLevel, kTitle);
  // The order is download, probe, output. The command that switches to the new point is sent only
  // after both earlier steps succeeded; otherwise false goes back and the caller stops there.
  if (answered) {
    answered = !ProbeFailed();
    if (!answered)
      ui::MsgBox("No Response", ui::vbCritical, kTitle);
    else
      UsbWrite(protocol::OutputPoint(protocol::kCwOutputAddress));
  }
  plan.TestLevel = kept;
  return answered;
}

// Serves Set frequency and Set level. For both the timer is off before the output and stays off
// until Exit. Unlike StepCw, it also returns FM and AM to "Off".
void FreqGen2::SetCw(Entry entry) {
  // Taken before anything else, because selecting the "Off" options below can run ModulationOff,
  // which overwrites the panel.
  const std::string previous = Panel1->text().toStdString();
  if (entry == Entry::SetLevel) EnableTimer1(false);
  ClearStopBold({Command12, Command14, Command16, Command18, Command20});
  if (entry == Entry::SetFrequency) EnableTimer1(false);
  const double f = FrequencyEntry(entry);
  const float level = LevelEntry(entry, f);
  // After a failure the modulation options and the status stay as they were, though the boxes
  // already show the corrected values.
  if (!CwOutput(f, level)) return;
  // Outside Synthan's build this is also what ends a running modulation: an "Off" option that was
  // not selected runs ModulationOff, which sends TableMode(0). If both are already selected,
  // nothing is sent.
  Option1->setChecked(true);
  Option10->setChecked(true);
  AfterOutput(true, previous, f);
}

// Serves the Up and Down buttons of frequency and level. The modulation options are not touched. A
// frequency step clears the sweep's Stop button before the output, a level step only after it
// succeeded.
void FreqGen2::StepCw(Entry entry) {
  const std::string previous = Panel1->text().toStdString();
  EnableTimer1(false);
  const bool frequencyStep = entry == Entry::FrequencyUp || entry == Entry::FrequencyDown;
  if (frequencyStep) ClearStopBold({Command12});
  const double f = FrequencyEntry(entry);
  const float level = LevelEntry(entry, f);
  if (!CwOutput(f, level)) return;
  if (!frequencyStep) ClearStopBold({Command12});
  AfterOutput(!frequencyStep, previous, f);
}

// Without the hook nothing happens here. Set frequency, Set level and the level steps pass lock as
// true; frequency steps and phase changes pass false.
void FreqGen2::AfterOutput(bool lock, const std::string& previous, double f) {
  if (const auto& after = FreqGen2Host().AfterOutput) after(*this, lock, previous, f);
}

// For commands that go out in every build, such as the phase word and table mode 0. The CW, FM and
// AM paths write to USB directly, because their own hooks have returned before that point.
void FreqGen2::SendToSource(const std::string& command) {
  if (const auto& send = FreqGen2Host().Send)
    send(command);
  else
    UsbWrite(command);
}

void FreqGen2::SendTrigger(int16_t mode) {
  if (const auto& send = FreqGen2Host().SendTrigger) {
    send(mode);
    return;
  }
  // SetTriggerMode takes no argument, so the mode must be stored before the call.
  Sweep().TriggerModeNew = mode;
  SetTriggerMode();
}

void FreqGen2::Command23_Click() {
  if (const auto& h = FreqGen2Host().Command23_Click) h(*this);
}
void FreqGen2::Option13_Click() {
  if (const auto& h = FreqGen2Host().Option13_Click) h(*this);
}
void FreqGen2::Option14_Click() {
  if (const auto& h = FreqGen2Host().Option14_Click) h(*this);
}

void FreqGen2::Command1_Click() { SetCw(Entry::SetFrequency); }
void FreqGen2::Command7_Click() { SetCw(Entry::SetLevel); }
void FreqGen2::Command2_Click() { StepCw(Entry::FrequencyUp); }
void FreqGen2::Command3_Click() { StepCw(Entry::FrequencyDown); }
void FreqGen2::Command8_Click() { StepCw(Entry::LevelUp); }
void FreqGen2::Command9_Click() { StepCw(Entry::LevelDown); }

// ---------------------------------------------------------------- phase

void FreqGen2::SendPhase(double phaseDegrees) {
  // A full turn is 16384 units: 90 degrees gives 4096 and 360 degrees gives 16384, which is not
  // folded to 0. The band division comes afterwards, on the rounded word.
  const auto word = static_cast<int32_t>(rt::Round(phaseDegrees * 16384 / 360));
  // The band is that of the frequency box: the sweeps, hops and their Stops
  // leave the output elsewhere than any CW set made before them.
  SendToSource(protocol::Phase(BandDivided(word, Number(Text1))));
}

// Sets an absolute phase. The sign is dropped and the value held to 360, so -90 is sent as 90 and
// 400 as 360. No reply is awaited, so the options and AfterOutput follow in any case.
void FreqGen2::Command4_Click() {
  const std::string previous = Panel1->text().toStdString();
  ClearStopBold({Command12, Command14, Command16, Command18, Command20});
  EnableTimer1(false);
  const float p = std::min(rt::HeldSingle(std::fabs(Number(Text3))), 360.0f);
  Put(Text3, p, "##0.00");
  SendPhase(p);
  // As in SetCw, outside Synthan's build this ends a running modulation, here after the phase word
  // has been sent.
  Option1->setChecked(true);
  Option10->setChecked(true);
  AfterOutput(false, previous, std::fabs(Number(Text1)) * 1e6);
}

// Works in whole degrees, unlike Set phase, which keeps fractions, and leaves the timer and the
// modulation options alone.
void FreqGen2::StepPhase(int direction) {
  const std::string previous = Panel1->text().toStdString();
  double p = std::min(rt::Round(std::fabs(Number(Text3))), 360.0);
  const double step = std::min(rt::Round(std::fabs(Number(Text4))), 180.0);
  Put(Text4, step, "#0.00");
  // One correction is enough, since the phase is at most 360 and the step at most 180. 350 + 20 =
  // 370 becomes 10, and 5 - 10 = -5 becomes 355. A sum of exactly 360 stays 360.
  if (direction > 0) {
    p += step;
    if (p > 360) p -= 360;
  } else {
    p -= step;
    if (p < 0) p += 360;
  }
  Put(Text3, p, "##0.00");
  SendPhase(p);
  ClearStopBold({Command12});
  AfterOutput(false, previous, std::fabs(Number(Text1)) * 1e6);
}

void FreqGen2::Command5_Click() { StepPhase(+1); }
void FreqGen2::Command6_Click() { StepPhase(-1); }

// ---------------------------------------------------------------- modulation

void FreqGen2::SetFreeRunTrigger() {
  SendTrigger(0);
  // Selecting an option runs its handler at once if it was not selected before. The flag is up
  // just for these two changes, which marks them as made by code after the trigger has been sent.
  selectingFreeRun_ = true;
  Option4->setChecked(true);
  Option7->setChecked(true);
  selectingFreeRun_ = false;
}

void FreqGen2::FmOn(const siggen::ModulationRate& rate, const char* status) {
  // The hook gets false for FM (AmOn passes true) and whether the rate is 400 Hz. The rate is
  // recognised by its number of points, so the two rates must keep different counts.
  if (const auto& on = FreqGen2Host().Modulation) {
    on(*this, false, rate.points == siggen::k400Hz.points);
    return;
  }
  double carrier = Number(Text1) * 1e6;
  const double maxHz = kLinkBuild ? kLinkMaxHz : kMaxHz;
  if (carrier < kMinHz) {
    ui::MsgBox("Value < 0.3MHz not allowed", ui::vbExclamation, kTitle);
    carrier = kMinHz;
  } else if (carrier > maxHz) {
    ui::MsgBox(kLinkBuild ? "Value > 6.08 GHz not allowed" : "Value > 8.192GHz not allowed",
               ui::vbExclamation, kTitle);
    carrier = maxHz;
  }
  Put(Text1, carrier / 1e6, "###0.00000");

  EnableTimer1(false);
  SweepPlanState& plan = Plan();
  const float kept = plan.TestLevel;
  Sweep().RestartTimer1 = true;
  // SetFrequency here only tells LevelEntry to add no step; the level still comes from the
  // amplitude box and is corrected there for this carrier.
  plan.TestLevel = LevelEntry(Entry::SetFrequency, carrier);

  double deviation = std::fabs(Number(Text7));
  if (deviation > 200) deviation = 200;
  Put(Text7, deviation, "##0.000");

  // The deviation box is in kHz and the table takes Hz: an entry of 250 is held to 200 and passed
  // as 200000.
  siggen::MakeFmTable(siggen::kModulationAddress, rate.points, carrier, deviation * 1000,
                      siggen::kGeneratorIfHz, plan.TestLevel, 3.0f);
  UsbWrite(protocol::TableMode(1));
  SetFreeRunTrigger();
  // Switched off again after the trigger step, so that the timer is off when the table starts,
  // whatever the option handlers did.
  EnableTimer1(false);
  UsbWrite(protocol::SourceTableStart(siggen::kModulationAddress, rate.points, rate.dwellCode));
  plan.TestLevel = kept;

  ReloadSweepOnExit = true;
  ModulationOn = true;
  ShowStatus(status);
  ClearStopBold({Command20, Command18, Command16, Command14, Command12});
  // With AM's "Off" deselected, a click on it is a change again and runs its handler, which ends
  // the modulation. If it stayed selected, toggled would not fire.
  platform::controls::ClearOptions({Option10});
  if constexpr (!kLinkBuild) {
    Check1->setChecked(false);
    Check2->setChecked(false);
  }
  Check3->setChecked(false);
}

void FreqGen2::AmOn(const siggen::ModulationRate& rate, const char* status) {
  if (const auto& on = FreqGen2Host().Modulation) {
    on(*this, true, rate.points == siggen::k400Hz.points);
    return;
  }
  double carrierMHz = std::fabs(Number(Text1));
  // Unlike FM, AM corrects the carrier without a message.
  carrierMHz = std::clamp(carrierMHz, 0.3, kLinkBuild ? kLinkMaxHz / 1e6 : kMaxHz / 1e6);
  Put(Text1, carrierMHz, "###0.00000");
  const double f = carrierMHz * 1e6;

  EnableTimer1(false);
  Sweep().RestartTimer1 = true;

  float depth = rt::HeldSingle(std::fabs(Number(Text24)));
  if (depth < 5) {
    ui::MsgBox("Minimum modulation depth is 5%. Value reset.");
    depth = 5;
  } else if (depth > 90) {
    ui::MsgBox("Maximum modulation depth is 90%. Value reset.");
    depth = 90;
  }
  depth = rt::CSng(rt::Round(depth, 1));
  Put(Text24, depth, "#0.0");

  // AM has its own level range and does not write the result back to the box. Up to 3 GHz 10 dBm
  // is allowed, above it 6: an entry of 8 stays 8 at 1 GHz and becomes 6 at 4 GHz.
  float level = rt::HeldSingle(Number(Text5));
  if (level < -20) level = -20;
  if (level > 6 && f > 3e9) level = 6;
  if (level > 10) level = 10;

  const float amplitude = siggen::AmCarrierAmplitude(f, level, depth);
  // The table is a run of one-point records at the same frequency, kSourceRecordWords apart, which
  // differ only in level. If one fails, the method returns before table mode is switched on, so an
  // incomplete table is not started and ModulationOn and the status keep their values.
  for (int32_t i = 0; i < rate.points; ++i) {
    const float pointLevel = siggen::AmPointLevel(amplitude, depth, i, rate.points);
    // A lost acknowledgement has been reported once; the rest of the table
    // would only repeat it.
    if (!DownloadPointTable(siggen::kModulationAddress + siggen::kSourceRecordWords * i, 1, f, 100,
                            siggen::kGeneratorIfHz, pointLevel, kTitle))
      return;
  }
  UsbWrite(protocol::TableMode(1));
  SetFreeRunTrigger();
  EnableTimer1(false);
  UsbWrite(protocol::SourceTableStart(siggen::kModulationAddress, rate.points, rate.dwellCode));

  ShowStatus(status);
  ClearStopBold({Command20, Command18, Command16, Command14, Command12});
  ReloadSweepOnExit = true;
  ModulationOn = true;
  // Exit ends AM as well as FM by selecting FM's "Off". That runs a handler only if the option was
  // not selected, so it has to be cleared here.
  platform::controls::ClearOptions({Option1});
  if constexpr (!kLinkBuild) {
    Check1->setChecked(false);
    Check2->setChecked(false);
  }
  Check3->setChecked(false);
}

// Leaves ReloadSweepOnExit and the timer as they are: the sweep is still reloaded, and the timer
// started again, when the window is left.
void FreqGen2::ModulationOff(bool am) {
  SendToSource(protocol::TableMode(0));
  ModulationOn = false;
  ClearStopBold({Command12, Command14, Command16, Command18});
  if (am) ClearStopBold({Command20});
  ShowStatus("Status: CW");
}

void FreqGen2::Option1_Click() { ModulationOff(false); }
void FreqGen2::Option10_Click() { ModulationOff(true); }
void FreqGen2::Option2_Click() { FmOn(siggen::k400Hz, "Status: FM 400Hz"); }
void FreqGen2::Option3_Click() { FmOn(siggen::k1kHz, "Status: FM 1kHz"); }
void FreqGen2::Option11_Click() { AmOn(siggen::k400Hz, "Status: AM 400Hz"); }
void FreqGen2::Option12_Click() { AmOn(siggen::k1kHz, "Status: AM 1kHz"); }

// ---------------------------------------------------------------- exit

void FreqGen2::Exit() {
  // The modulation is ended before the sweep is reloaded and the trigger reset.
  if (ModulationOn) {
    if constexpr (kSynthan) {
      GeneratorProbe();
      // Selected from code, Synthan's FM "Off" runs nothing by itself.
      Option1->setChecked(true);
      Option1_Click();
    } else {
      UsbWrite(protocol::Probe());
      UsbRead(1);
      // Outside Synthan's build this selection runs Option1_Click, which sends TableMode(0) and
      // clears ModulationOn, for AM too, because AmOn has cleared the option.
      Option1->setChecked(true);
    }
  }
  Sweep().RestartTimer1 = false;
  // Only the analyser has a sweep of its own to reload.
  if (!kSynthan && Plan().SweepLoaded && ReloadSweepOnExit) {
    // FM and AM set ReloadSweepOnExit. It is cleared at the end, so leaving the window again
    // without a new table does not repeat the download.
    LoadFreqSweep();
    SendYNCount();
  }
  SendTrigger(0);
  Option4->setChecked(true);
  Option7->setChecked(true);
  ShowStatus("Status: CW");
  ClearStopBold({Command12, Command14, Command16, Command18, Command20});
  Option1->setChecked(true);
  // After FM or AM this is a change as well, so outside Synthan's build ModulationOff runs a
  // second time and sends TableMode(0) again.
  Option10->setChecked(true);
  EnableTimer1(true);
  ReloadSweepOnExit = false;
  hide();
}

void FreqGen2::Command10_Click() { Exit(); }

// The close box and Escape end the window as its Close does; it survives,
// hidden.
void FreqGen2::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the window itself; Exit hides it as its last step.
  event->ignore();
  Guarded(kTitle, [this] { Exit(); });
}

// QDialog's own reject is not called, so no rejected signal is sent; hiding the window is enough
// to end a modal exec.
void FreqGen2::reject() {
  Guarded(kTitle, [this] { Exit(); });
}

namespace {
struct FreqGen2LinkSlot {
  QPointer<FreqGen2> window;
};
}  // namespace

FreqGen2& FreqGen2Window() {
  if constexpr (kSynthan) {
    // The constructor puts itself in the slot before its load handler runs.
    if (!Slot().window) new FreqGen2;
    return *Slot().window;
  }
  if constexpr (kLinkBuild) {
    // Module state is the apartment's: a thread_local would be the window
    // thread's, shared by every client and never deleted.
    QPointer<FreqGen2>& window = platform::ModuleState<FreqGen2LinkSlot>().window;
    if (!window) window = new FreqGen2;
    return *window;
  }
  // The pointer object is allocated and never freed, so no destructor touches it at program end.
  // The window has no parent and stays alive, hidden, between openings.
  static QPointer<FreqGen2>& window = *new QPointer<FreqGen2>;
  if (!window) window = new FreqGen2;
  return *window;
}

// For callers that must not create a window just by asking. The result is null when none exists,
// and in builds other than Synthan's.
FreqGen2* FreqGen2IfLoaded() {
  if constexpr (kSynthan) return Slot().window.data();
  return nullptr;
}

// Deleting empties the slot, so the next FreqGen2Window call builds a fresh window and runs the
// Load hook again. Without a window the delete does nothing.
void DiscardFreqGen2Window() {
  if constexpr (kSynthan) delete Slot().window.data();
}
