/*
 * Builds TavrinLink's calibration window and its step windows, and runs the calibration behind
 * both their buttons and the automation calls. A click is turned into a kind word and a standard
 * word and goes through RemoteMCal, the same path a remote caller takes, so both leave the same
 * marks in CalWindow() and on the window. RemoteApp needs those marks before it solves, and clears
 * them once the apply succeeded. The windows are created on first use and shared through
 * Windows(), and the installed hooks let the sweep, kit and state code write to the calibration
 * window's controls.
 */
#include "calibration/LinkCalibration.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <optional>

#include "calibration/applycal.h"
#include "calibration/calkit.h"
#include "calibration/calstepdata.h"
#include "calibration/calsteps.h"
#include "link/cwtiming.h"
#include "link/pointtable.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "platform/state.h"
#include "state/calstate.h"
#include "state/hooks.h"
#include "state/sweepplan.h"

using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::Q;

namespace tavrinlink {

// Builds the controls, clears the marks and connects the handlers. It must not call
// CalibrationWindow(), even indirectly: that function stores the pointer only after this
// constructor returned, so the call would start building another window.
Calibration::Calibration(QWidget* parent) : QDialog(parent) {
  setObjectName("Calibration");
  setWindowTitle(QStringLiteral("Calibration"));
  auto* top = new QGridLayout(this);

  Frame1 = MakeFrame(this, "Frame1", "Set Sweep Frequency");
  auto* g1 = new QGridLayout(Frame1);
  Text1 = Make<QLineEdit>(Frame1, "Text1", {}, "Start frequency");
  Text2 = Make<QLineEdit>(Frame1, "Text2", {}, "Stop frequency");
  Text3 = Make<QLineEdit>(Frame1, "Text3", {}, "Calculated frequency step");
  Text3->setEnabled(false);
  PntsCombo = Make<QComboBox>(Frame1, "PntsCombo", {}, "Number of points in the sweep");
  // Items are added in the order of kPointCounts, so an index in the box is also an index in that
  // table. ShowPlan and the SelectPointCount hook depend on this.
  for (const auto& e : sweepplan::kPointCounts) PntsCombo->addItem(QString::fromUtf8(e.text));
  Text6 = Make<QLineEdit>(Frame1, "Text6", "0.0");
  Check2 = Make<QCheckBox>(Frame1, "Check2", {}, "Set CW (time) sweep. CW Frequency is Sart value above");
  Text7 = Make<QLineEdit>(Frame1, "Text7", "10");
  Text7->setEnabled(false);
  int r = 0;
  // Lays out one row and moves r on, so the calls below set the order on screen. A caption after
  // the box gets the label's name with "b" added, such as "Label6b" for the level range.
  auto labelled = [&](const char* name, const char* caption, QWidget* w, const char* after) {
    g1->addWidget(Make<QLabel>(Frame1, name, caption), r, 0);
    g1->addWidget(w, r, 1);
    if (after) g1->addWidget(Make<QLabel>(Frame1, QString(name) + "b", after), r, 2);
    ++r;
  };
  labelled("Label1", "Start (MHz)", Text1, nullptr);
  labelled("Label2", "Stop (MHz)", Text2, nullptr);
  labelled("Label3", "Step (MHz)", Text3, nullptr);
  labelled("Label4", "Sweep Points", PntsCombo, nullptr);
  labelled("Label6", "Level (dBm)", Text6, "(+6 to -20)");
  labelled("Label12", "CW mode", Check2, "use Start freq");
  labelled("Label10", "Time /point (ms)", Text7, nullptr);

  Frame2 = MakeFrame(this, "Frame2", "Measurement");
  auto* g2 = new QVBoxLayout(Frame2);
  Option3 = Make<QRadioButton>(Frame2, "Option3", "S11", "Reflection calibration (1 port correction)");
  Option4 = Make<QRadioButton>(Frame2, "Option4", "S21", "Frequency response and isolation correction");
  Option6 = Make<QRadioButton>(
      Frame2, "Option6", "S11 + S21",
      "One port correction plus frequency response, isolation and source match correction");
  Option5 = Make<QRadioButton>(Frame2, "Option5", "Insertable DUT(2 cal kits)",
                               "Select to carry out a full 12-term calibration (2 cal kits required)");
  Option7 = Make<QRadioButton>(Frame2, "Option7", "Non-insertable DUT (1 cal kit)");
  Option9 = Make<QRadioButton>(Frame2, "Option9", "Non-insertable DUT (unknown thru cal)");
  // The group is exclusive by default, so checking one option clears the others. KindWord relies
  // on at most one being checked.
  auto* kinds = new QButtonGroup(this);
  for (QRadioButton* o : {Option3, Option4, Option6, Option5, Option7, Option9}) {
    kinds->addButton(o);
    g2->addWidget(o);
  }
  // The starting kind is set before the handlers are connected, and setChecked does not emit
  // clicked in any case, so this choice does not run SetCalTypeButtons.
  Option4->setChecked(true);

  Frame3 = MakeFrame(this, "Frame3", "Cal Kit Loaded");
  auto* g3 = new QGridLayout(Frame3);
  Text4 = Make<QLineEdit>(Frame3, "Text4", {}, "Kit used on port 1 / 2");
  Text4->setReadOnly(true);
  Text5 = Make<QLineEdit>(Frame3, "Text5", {}, "Kit used on port 2");
  Text5->setReadOnly(true);
  g3->addWidget(Make<QLabel>(Frame3, "Label5", "Port 1 / Port 2"), 0, 0), g3->addWidget(Text4, 0, 1);
  g3->addWidget(Make<QLabel>(Frame3, "Label7", "Port 2"), 1, 0), g3->addWidget(Text5, 1, 1);

  Frame4 = MakeFrame(this, "Frame4", "Reflection");
  auto* g4 = new QVBoxLayout(Frame4);
  M_Cal = Make<QPushButton>(Frame4, "M_Cal", "Load", "Click to measure matched load Standard");
  S_Cal = Make<QPushButton>(Frame4, "S_Cal", "Short", "Click to measure short (and open) circuit Standard");
  O_Cal = Make<QPushButton>(Frame4, "O_Cal", "Open", "Click to measure open circuit Standard");
  for (QWidget* b : {M_Cal, S_Cal, O_Cal}) g4->addWidget(b);

  Frame5 = MakeFrame(this, "Frame5", "Transmission");
  auto* g5 = new QVBoxLayout(Frame5);
  Iso_Cal = Make<QPushButton>(Frame5, "Iso_Cal", "Isolation", "Click to measure isolation");
  Thru_Cal = Make<QPushButton>(Frame5, "Thru_Cal", "Through", "Click to measure through connection");
  Check3 = Make<QCheckBox>(Frame5, "Check3", "Enhanced isolation",
                           "Check for enhanced isolation calibration for  DUTs with poor match - "
                           "best when using  IF bandwidth < 1 kHz");
  for (QWidget* b : {static_cast<QWidget*>(Iso_Cal), static_cast<QWidget*>(Thru_Cal),
                     static_cast<QWidget*>(Check3)})
    g5->addWidget(b);

  ProgressBar1 = Make<QProgressBar>(this, "ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  App_Cal = Make<QPushButton>(this, "App_Cal", "Apply Cal", "Click to apply calibration");
  Cls_Cal = Make<QPushButton>(this, "Cls_Cal", "Close", "Click to exit");
  // No default button: Return in a box must not start a step.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

  // Frame1 spans both upper rows of the first column, and the progress bar takes the whole third
  // row across the three columns.
  top->addWidget(Frame1, 0, 0, 2, 1);
  top->addWidget(Frame2, 0, 1);
  top->addWidget(Frame3, 1, 1);
  top->addWidget(Frame4, 0, 2);
  top->addWidget(Frame5, 1, 2);
  top->addWidget(ProgressBar1, 2, 0, 1, 3);
  top->addWidget(App_Cal, 3, 1);
  top->addWidget(Cls_Cal, 3, 2);

  // A new window's marks are all clear.
  CalWindowState& marks = CalWindow();
  marks.LoadDone = marks.ShortDone = marks.OpenDone = marks.IsoDone = marks.ThruDone = false;
  // Stays disarmed until SetCalTypeButtons runs, which happens when the user picks a kind or after
  // a successful RemoteApp.
  marks.SysZoWarningArmed = false;

  // A kind picked by the user starts its steps afresh; one picked by code
  // (a file read, a remote step) only shows it.
  for (QRadioButton* o : {Option3, Option4, Option6, Option5, Option7, Option9})
    connect(o, &QRadioButton::clicked, this, [this] { SetCalTypeButtons(); });
  connect(M_Cal, &QPushButton::clicked, this, [this] { StepClicked("LOAD"); });
  connect(S_Cal, &QPushButton::clicked, this, [this] { StepClicked("SHORT"); });
  connect(O_Cal, &QPushButton::clicked, this, [this] { StepClicked("OPEN"); });
  connect(Iso_Cal, &QPushButton::clicked, this, [this] { StepClicked("ISOLATION"); });
  connect(Thru_Cal, &QPushButton::clicked, this, [this] { StepClicked("THRU"); });
  connect(App_Cal, &QPushButton::clicked, this, [this] { ApplyClicked(); });
  // Closing only hides the window, so its fields and the marks are still there at the next
  // showing.
  connect(Cls_Cal, &QPushButton::clicked, this, [this] { hide(); });
}

// Gives the kind in the exact spelling that KindOfWord compares and the table rows use. "S21" is
// the fallback, so it covers Option4 as well as the case that nothing is checked.
std::string Calibration::KindWord() const {
  if (Option3->isChecked()) return "S11";
  if (Option6->isChecked()) return "S11+S21";
  if (Option5->isChecked()) return "ALL";
  if (Option7->isChecked()) return "ALLN";
  if (Option9->isChecked()) return "ALLUT";
  return "S21";
}

// Fills the boxes from the plan in force. Frequencies are divided by 1e6 to suit the MHz captions:
// a FreqStart of 1500000 is formatted as 1.5.
void Calibration::ShowPlan() {
  const SweepPlanState& plan = Plan();
  Text1->setText(Q(rt::Format(plan.FreqStart / 1e6, "###0.0000")));
  Text2->setText(Q(rt::Format(plan.FreqStop / 1e6, "###0.0000")));
  Text3->setText(Q(rt::Format(plan.FreqStep / 1e6, "###0.0000")));
  // A point count that is not in the table matches no entry, and the box then keeps its previous
  // selection.
  for (size_t i = 0; i < sweepplan::kPointCounts.size(); ++i)
    if (sweepplan::kPointCounts[i].count == plan.NumPoints) PntsCombo->setCurrentIndex(static_cast<int>(i));
  Text6->setText(Q(rt::Format(plan.TestLevel, "#0.0")));
  Check2->setChecked(plan.CWMode);
  // The time per point is open for entry only in CW mode. Its text is not written here; it arrives
  // through the ShowCalCwTime hook.
  Text7->setEnabled(plan.CWMode);
  // The kit names are stored as Windows-1252 text and have to be converted before Q makes a
  // QString of them.
  Text4->setText(Q(rt::FromCp1252(CalKit().Kit1Name)));
  Text5->setText(Q(rt::FromCp1252(CalKit().Kit2Name)));
  // Sets enables only. Calling SetCalTypeButtons here instead would clear the marks each time the
  // plan is shown.
  ShowKindButtons();
}

// Enables the standards the selected kind uses. S11 leaves Load, Short and Open; S21 leaves
// Isolation and Through. The one-kit kinds lose the separate Open, because their opens are
// measured together with the shorts.
void Calibration::ShowKindButtons() {
  const bool s11 = Option3->isChecked(), s21 = Option4->isChecked();
  const bool oneKit = Option7->isChecked() || Option9->isChecked();
  M_Cal->setEnabled(!s21);
  S_Cal->setEnabled(!s21);
  O_Cal->setEnabled(!s21 && !oneKit);
  Iso_Cal->setEnabled(!s11);
  Thru_Cal->setEnabled(!s11);
}

// Starts the selected kind afresh: writing the captions again drops any " *" that MarkDone added,
// and the five kind marks are cleared with them so that captions and marks agree.
void Calibration::SetCalTypeButtons() {
  ShowKindButtons();
  const bool oneKit = Option7->isChecked() || Option9->isChecked();
  M_Cal->setText("Load");
  S_Cal->setText(oneKit ? "Short/Open" : "Short");
  O_Cal->setText("Open");
  Iso_Cal->setText("Isolation");
  Thru_Cal->setText("Through");
  Thru_Cal->setStyleSheet({});
  CalWindowState& marks = CalWindow();
  marks.LoadDone = marks.ShortDone = marks.OpenDone = marks.IsoDone = marks.ThruDone = false;
  marks.SysZoWarningArmed = true;
}

// Builds a window with one or two measure buttons above "Exit". With an empty second caption no
// second button is made, so code that uses Command2 must know the window has one or test the
// pointer, as Step does.
StepWindow::StepWindow(const char* objectName, const QString& caption, const QString& first,
                       const QString& second) {
  setObjectName(objectName);
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  Frame1 = MakeFrame(this, "Frame1", "Click to Measure");
  auto* measure = new QVBoxLayout(Frame1);
  Command1 = Make<QPushButton>(Frame1, "Command1", first);
  measure->addWidget(Command1);
  if (!second.isEmpty()) {
    Command2 = Make<QPushButton>(Frame1, "Command2", second);
    measure->addWidget(Command2);
  }
  layout->addWidget(Frame1);
  Command3 = Make<QPushButton>(this, "Command3", "Exit");
  layout->addWidget(Command3);
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  // Hiding instead of deleting keeps the " *" on buttons already measured for when the window is
  // opened again.
  connect(Command3, &QPushButton::clicked, this, [this] { hide(); });
}

namespace {

// A QPointer turns null when its window is destroyed, so the accessors' tests for an empty slot
// build a new window instead of using a dangling pointer.
struct LinkCalibrationWindows {
  QPointer<Calibration> calibration;
  QPointer<StepWindow> open, shortCal, match, thru;
};
LinkCalibrationWindows& Windows() { return platform::ModuleState<LinkCalibrationWindows>(); }

// The test keeps a repeated measurement from adding a second mark: "Load" becomes "Load *" and
// stays so.
void MarkDone(QPushButton& button) {
  if (!button.text().endsWith(" *")) button.setText(button.text() + " *");
}

// A measure button of a step window: the standard of the kind selected in
// the calibration window.
void MeasureFromStepWindow(QPushButton& button, const char* standard) {
  // The kind is read at the click, not when the window was built, because the short/open and load
  // windows serve both "ALLN" and "ALLUT". Any answer other than "OK" leaves the caption unmarked.
  platform::controls::Guarded("Calibration", [&] {
    if (RemoteMCal(CalibrationWindow().KindWord(), standard) == "OK") MarkDone(button);
  });
}

// Returns the slot's window, building it on the first call; once it exists the other arguments
// have no effect. The handlers are connected inside the same branch, since connecting on each call
// would make one click measure several times.
StepWindow& Step(QPointer<StepWindow>& slot, const char* name, const char* caption,
                 const char* first, const char* second, const char* firstStandard = nullptr,
                 const char* secondStandard = nullptr) {
  if (!slot) {
    slot = new StepWindow(name, caption, first, second);
    // The lambdas capture this plain pointer, not the slot. The window is also the context object
    // of the connections, so they end when it is destroyed. The captured standard words are string
    // literals and outlive it.
    StepWindow* w = slot;
    if (firstStandard)
      QObject::connect(w->Command1, &QPushButton::clicked, w,
                       [w, firstStandard] { MeasureFromStepWindow(*w->Command1, firstStandard); });
    if (secondStandard && w->Command2)
      QObject::connect(w->Command2, &QPushButton::clicked, w,
                       [w, secondStandard] { MeasureFromStepWindow(*w->Command2, secondStandard); });
  }
  return *slot;
}

}  // namespace

Calibration& CalibrationWindow() {
  QPointer<Calibration>& w = Windows().calibration;
  if (!w) w = new Calibration;
  return *w;
}
StepWindow& OpenCalWindow() {
  return Step(Windows().open, "OpenCal", "Open Calibration", "Port 1 Open", "Port 2 Open");
}
// The two standard words have table rows only for "ALLN" and "ALLUT"; under another selected kind
// RemoteMCal finds no row and answers "Error".
StepWindow& ShortCalWindow() {
  return Step(Windows().shortCal, "ShortCal", "Short/Open Cal", "Port 1 Short, Port 2 Open",
              "Port 1 Open, Port 2 Short", "SHORTP1OPENP2", "OPENP1SHORTP2");
}
StepWindow& MatchCalWindow() {
  // TavrinLink's load prompt names the loaded port first.
  return Step(Windows().match, "MatchCal", "Load Cal", "Port 1 Load / Port 2 Short",
              "Port 2 Load / Port 1 Short", "LOADP1SHORTP2", "LOADP2SHORTP1");
}
// Built without Step because its button does more than name a standard: it also has to store the
// starting length and dielectric constant first.
StepWindow& ThruCalFormWindow() {
  QPointer<StepWindow>& slot = Windows().thru;
  if (!slot) {
    slot = new StepWindow("ThruCalForm", "Through Cal (unknown thru calibration)", "Measure", {});
    // Refers to the window object itself, not to the slot, so the reference captured by the
    // handler below stays valid for as long as the window exists.
    StepWindow& w = *slot;
    // The solver's starting values, shown and locked: it estimates them.
    w.Frame2 = MakeFrame(&w, "Frame2", "Unknown thru' default values");
    auto* g = new QGridLayout(w.Frame2);
    w.Text1 = Make<QLineEdit>(w.Frame2, "Text1", "16.0");
    w.Text2 = Make<QLineEdit>(w.Frame2, "Text2", "1.0");
    for (QLineEdit* box : {w.Text1, w.Text2}) {
      box->setEnabled(false);
      box->setReadOnly(true);
    }
    g->addWidget(Make<QLabel>(w.Frame2, "Label1", "Appx length (mm)"), 0, 0), g->addWidget(w.Text1, 0, 1);
    g->addWidget(Make<QLabel>(w.Frame2, "Label2", "Appx eff dielectric"), 1, 0), g->addWidget(w.Text2, 1, 1);
    g->addWidget(Make<QLabel>(w.Frame2, "Label3",
                              "Above values will be estimated automatically during calibration"),
                 2, 0, 1, 2);
    // Index 1 puts the values between the measure frame and "Exit". The cast relies on the
    // StepWindow constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(w.layout())->insertWidget(1, w.Frame2);
    QObject::connect(w.Command1, &QPushButton::clicked, &w, [&w] {
      platform::controls::Guarded("Calibration", [&w] {
        CalStepDataState& steps = CalSteps();
        // Stored before RemoteMCal so that the values are in place when the step runs. Each click
        // writes them again from the boxes, 16.0 and 1.0 as built.
        steps.UnknownThruLength = rt::Val(w.Text1->text().toStdString());
        steps.UnknownThruEr = rt::Val(w.Text2->text().toStdString());
        // The kind is fixed here because StepClicked opens this window for "ALLUT" alone.
        if (RemoteMCal("ALLUT", "THRU") == "OK") MarkDone(*w.Command1);
      });
    });
  }
  return *slot;
}

namespace {

// Lets RemoteMCal take its words in any case, so "s11+s21" finds the "S11+S21" rows. The unsigned
// char parameter keeps bytes of 0x80 and above from reaching toupper as negative values, which is
// undefined.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// What a completed step marks.
enum class Marks { Load, Short, Open, Iso, Thru, Short1Open2, Open1Short2, Load1, Load2 };
enum class Box { Keep, Tick, Untick };

// The row ties a pair of words to its step, to the marks set on success and to the isolation
// setting needed beforehand. A new standard needs a row here, and a case in SetMarks if it brings
// a new mark.
struct MeasureRow {
  const char* kind;
  const char* standard;
  StepResult (*step)();
  Marks marks;
  Box box;  // "Enhanced isolation" and EnhancedIsolation before the step
};

// The unknown-thru kind's short/open is its own kind's step (ShortOpen_Cal2):
// its reader is the one of the kind's other steps and of its measurements.
const MeasureRow kMeasureRows[] = {
    {"S11", "OPEN", Open_Cal, Marks::Open, Box::Keep},
    {"S11", "SHORT", Short_Cal, Marks::Short, Box::Keep},
    {"S11", "LOAD", Match_Cal, Marks::Load, Box::Keep},
    {"S21", "THRU", ThruCal, Marks::Thru, Box::Keep},
    {"S21", "ISOLATION", IsoCal, Marks::Iso, Box::Keep},
    {"S11+S21", "OPEN", Open_Cal3, Marks::Open, Box::Keep},
    {"S11+S21", "SHORT", Short_Cal3, Marks::Short, Box::Keep},
    {"S11+S21", "LOAD", Match_Cal3, Marks::Load, Box::Keep},
    {"S11+S21", "THRU", ThruCal3, Marks::Thru, Box::Keep},
    {"S11+S21", "ISOLATION", IsoCal3, Marks::Iso, Box::Keep},
    {"ALL", "OPEN", Open_Cal2, Marks::Open, Box::Keep},
    {"ALL", "SHORT", Short_Cal2, Marks::Short, Box::Keep},
    {"ALL", "LOAD", Match_Cal2, Marks::Load, Box::Keep},
    {"ALL", "THRU", ThruCal2, Marks::Thru, Box::Keep},
    {"ALL", "ISOLATION0", IsoCal2, Marks::Iso, Box::Untick},
    {"ALL", "ISOLATION1", IsoCal2, Marks::Iso, Box::Tick},
    {"ALLN", "SHORTP1OPENP2", [] { return ShortOpen_Cal(true); }, Marks::Short1Open2, Box::Keep},
    {"ALLN", "OPENP1SHORTP2", [] { return ShortOpen_Cal(false); }, Marks::Open1Short2, Box::Keep},
    {"ALLN", "LOADP1SHORTP2", [] { return Match_Cal4(true); }, Marks::Load1, Box::Keep},
    {"ALLN", "LOADP2SHORTP1", [] { return Match_Cal4(false); }, Marks::Load2, Box::Keep},
    {"ALLN", "THRU", ThruCal4, Marks::Thru, Box::Keep},
    {"ALLUT", "SHORTP1OPENP2", [] { return ShortOpen_Cal2(true); }, Marks::Short1Open2, Box::Keep},
    {"ALLUT", "OPENP1SHORTP2", [] { return ShortOpen_Cal2(false); }, Marks::Open1Short2, Box::Keep},
    {"ALLUT", "LOADP1SHORTP2", [] { return Match_Cal5(true); }, Marks::Load1, Box::Keep},
    {"ALLUT", "LOADP2SHORTP1", [] { return Match_Cal5(false); }, Marks::Load2, Box::Keep},
    {"ALLUT", "THRU", ThruCal5, Marks::Thru, Box::Keep},
};

// The box and the stored setting change together: RemoteApp and the EnhancedIsolationTicked hook
// read the box, while Cal() keeps 1 or 0.
void SetEnhancedIsolation(Calibration& w, bool on) {
  w.Check3->setChecked(on);
  Cal().EnhancedIsolation = on ? 1 : 0;
}

// Records a completed step. A whole standard sets its kind mark at once; a one-kit step sets
// per-port marks first, and the kind mark follows when both ports are there. After "LOADP1SHORTP2"
// alone LoadDone is unchanged; "LOADP2SHORTP1" then sets LoadDone and IsoDone.
void SetMarks(Calibration& w, Marks m) {
  CalWindowState& s = CalWindow();
  switch (m) {
    case Marks::Load: s.LoadDone = true; break;
    case Marks::Short: s.ShortDone = true; break;
    case Marks::Open: s.OpenDone = true; break;
    case Marks::Iso: s.IsoDone = true; break;
    case Marks::Thru: s.ThruDone = true; break;
    case Marks::Short1Open2: w.ShortP1Done = w.OpenP2Done = true; break;
    case Marks::Open1Short2: w.ShortP2Done = w.OpenP1Done = true; break;
    case Marks::Load1: w.LoadP1Done = true; break;
    case Marks::Load2: w.LoadP2Done = true; break;
  }
  if (m == Marks::Short1Open2 || m == Marks::Open1Short2) {
    if (w.ShortP1Done && w.ShortP2Done) s.ShortDone = true;
    if (w.OpenP1Done && w.OpenP2Done) s.OpenDone = true;
  }
  // The two loads with the short opposite also give the isolation.
  if ((m == Marks::Load1 || m == Marks::Load2) && w.LoadP1Done && w.LoadP2Done)
    s.LoadDone = s.IsoDone = true;
}

// No case conversion here: "alln" yields nullopt and RemoteApp answers "Error", although
// RemoteMCal takes the same spelling.
std::optional<CalKind> KindOfWord(const std::string& kind) {
  if (kind == "S11") return CalKind::S11;
  if (kind == "S21") return CalKind::S21;
  if (kind == "S11+S21") return CalKind::S11S21;
  if (kind == "ALL") return CalKind::Insertable;
  if (kind == "ALLN") return CalKind::NonInsertable;
  if (kind == "ALLUT") return CalKind::UnknownThru;
  return std::nullopt;
}

// S11 needs load, short and open, S21 just the through, and the remaining kinds all four. A
// missing isolation does not hold up an apply.
bool Complete(CalKind kind) {
  const CalWindowState& s = CalWindow();
  const bool reflections = s.LoadDone && s.ShortDone && s.OpenDone;
  switch (kind) {
    case CalKind::S11: return reflections;
    case CalKind::S21: return s.ThruDone;
    default: return reflections && s.ThruDone;
  }
}

// The step windows' and buttons' captions after an apply.
void ResetCaptions(CalKind kind) {
  // Writes the plain captions first, which also removes the " *" marks, then replaces some of them
  // for the one-kit kinds. It goes by the kind that was applied, which after a remote call need
  // not be the one selected in the window.
  Calibration& w = CalibrationWindow();
  w.M_Cal->setText("Load");
  w.S_Cal->setText("Short");
  w.O_Cal->setText("Open");
  w.Iso_Cal->setText("Isolation");
  w.Thru_Cal->setText("Through");
  StepWindow& open = OpenCalWindow();
  // Command2 can be used without a test in these three windows because each is created with a
  // second caption; the through window is not.
  open.Command1->setText("Port 1 Open");
  open.Command2->setText("Port 2 Open");
  StepWindow& shortCal = ShortCalWindow();
  shortCal.Command1->setText("Port 1 Short");
  shortCal.Command2->setText("Port 2 Short");
  StepWindow& match = MatchCalWindow();
  match.Command1->setText("Port 1 Load / Port 2 Short");
  match.Command2->setText("Port 2 Load / Port 1 Short");
  if (kind != CalKind::NonInsertable && kind != CalKind::UnknownThru) return;
  shortCal.Command1->setText("Port 1 Short, Port 2 Open");
  shortCal.Command2->setText("Port 1 Open, Port 2 Short");
  ThruCalFormWindow().Command1->setText("Measure");
  w.O_Cal->setEnabled(false);
  w.Iso_Cal->setEnabled(true);
  w.S_Cal->setText("Short/Open");
}

}  // namespace

// Runs one measurement for the buttons and the automation interface alike. Each refusal returns
// before SetMarks, so marks from earlier steps stay valid and the caller can repeat just the
// failed standard.
std::string RemoteMCal(const std::string& kindText, const std::string& standardText) {
  Calibration& w = CalibrationWindow();
  w.Check3->setChecked(true);
  const std::string kind = Upper(kindText), standard = Upper(standardText);
  if (kind == "ALLN") {
    if (!CalKit().KitThruData) return "Error";
    SetEnhancedIsolation(w, true);
  } else if (kind == "ALLUT") {
    SetEnhancedIsolation(w, true);
  }
  const auto row = std::find_if(std::begin(kMeasureRows), std::end(kMeasureRows),
                                [&](const MeasureRow& r) { return kind == r.kind && standard == r.standard; });
  if (row == std::end(kMeasureRows)) return "Error";
  // Comes after the tick above and before the step, so "ISOLATION0" overrides that tick and the
  // step already runs with the row's setting.
  if (row->box != Box::Keep) SetEnhancedIsolation(w, row->box == Box::Tick);
  // A step that did not complete has told the user why and committed
  // nothing: marking it would let an apply solve from missing data.
  if (row->step() != StepResult::Completed) return "Error";
  SetMarks(w, row->marks);
  return "OK";
}

// Applies a kind from the marks. If ApplyCal does not answer Applied, the function returns before
// it resets captions and marks, so it does not itself discard the measured standards.
std::string RemoteApp(const std::string& kindText) {
  const std::optional<CalKind> kind = KindOfWord(kindText);
  if (!kind) return "Error";
  if (!Complete(*kind)) return "Error (incomplete cal)";
  Calibration& w = CalibrationWindow();
  ApplyCalSelections s = SelectionsFromCalWindow(*kind, w.Check3->isChecked());
  s.isolationOptional = true;
  // The S11+S21 kind is applied as if enhanced isolation were ticked, and the box is ticked
  // afterwards to show the same.
  if (*kind == CalKind::S11S21) s.enhancedIsolationTicked = true;
  if (ApplyCal(s) != ApplyCalResult::Applied) return "Error";
  if (*kind == CalKind::S11S21) w.Check3->setChecked(true);
  // This must come before ResetCaptions. It sets captions and enables by the selected kind, and
  // ResetCaptions then corrects them for the applied one: with "ALLN" applied while S11 is
  // selected, S_Cal first reads "Short" and ends as "Short/Open".
  w.SetCalTypeButtons();
  ResetCaptions(*kind);
  // Cleared with the kind marks, so a later single one-kit step does not
  // complete its pair from the calibration just applied.
  w.ShortP1Done = w.ShortP2Done = w.OpenP1Done = w.OpenP2Done = w.LoadP1Done = w.LoadP2Done = false;
  return "OK";
}

// Points the hooks of other modules at the window. Each one calls CalibrationWindow() when it runs
// instead of keeping a pointer, so installing them does not build the window and a hook cannot
// hold on to a destroyed one.
void InstallCalibrationHooks() {
  PointTableDownload().OnDownloadProgress = [](int32_t percent) {
    CalibrationWindow().ProgressBar1->setValue(percent);
  };
  auto& w = CalWindow();
  // The cast drops the fraction, so 99.7 shows as 99. The bar's range is 0 to 100, and
  // QProgressBar ignores values outside it.
  w.SetProgress = [](float v) { CalibrationWindow().ProgressBar1->setValue(static_cast<int>(v)); };
  w.EnhancedIsolationTicked = [] { return CalibrationWindow().Check3->isChecked(); };

  auto& kinds = CalWindowHooks();
  kinds.OneKitKindSelected = [] { return CalibrationWindow().Option7->isChecked(); };
  kinds.SelectInsertableKind = [] { CalibrationWindow().Option5->setChecked(true); };
  kinds.ShowKitNames = [](const std::string& port1, const std::string& port2) {
    Calibration& c = CalibrationWindow();
    c.Text4->setText(Q(port1));
    c.Text5->setText(Q(port2));
  };

  auto& refresh = StateRefreshHost().Calibration;
  // Unticks first, and for a setting that is not enhanced that is all. An enhanced one also locks
  // "Isolation", which stays locked until ShowKindButtons or a one-kit apply enables it again.
  refresh.ShowEnhancedIsolation = [](bool enhanced) {
    Calibration& c = CalibrationWindow();
    c.Check3->setChecked(false);
    if (!enhanced) return;
    c.Check3->setChecked(true);
    c.Iso_Cal->setEnabled(false);
  };
  refresh.ShowKitName = [](int port, const std::string& name) {
    Calibration& c = CalibrationWindow();
    (port == 1 ? c.Text4 : c.Text5)->setText(Q(name));
  };
  refresh.SelectUnknownThruKind = [] { CalibrationWindow().Option9->setChecked(true); };
  refresh.ShowTestLevel = [](const std::string& level) {
    CalibrationWindow().Text6->setText(Q(level));
  };
  // The index is a position in kPointCounts counted from 0, not a number of points.
  refresh.SelectPointCount = [](int index) { CalibrationWindow().PntsCombo->setCurrentIndex(index); };
  refresh.ShowPlanFrequencies = [](const std::string& a, const std::string& b,
                                   const std::string& c) {
    Calibration& w = CalibrationWindow();
    w.Text1->setText(Q(a));
    w.Text2->setText(Q(b));
    w.Text3->setText(Q(c));
  };
  // Keeps the same rule as ShowPlan: the time box can be edited only while CW is ticked.
  refresh.ShowCwMode = [](bool cw) {
    Calibration& c = CalibrationWindow();
    c.Text7->setEnabled(cw);
    c.Check2->setChecked(cw);
  };
  CwTimingHost().ShowCalCwTime = [](const std::string& ms) {
    CalibrationWindow().Text7->setText(Q(ms));
  };
}

// Handles the five standard buttons. Depending on the kind it either opens a step window, whose
// own buttons measure, or measures directly through RemoteMCal.
void Calibration::StepClicked(const char* standard) {
  platform::controls::Guarded("Calibration", [&] {
    const std::string kind = KindWord();
    const std::string word = standard;
    const bool oneKit = kind == "ALLN" || kind == "ALLUT";
    QPushButton* button = word == "LOAD"    ? M_Cal
                          : word == "SHORT" ? S_Cal
                          : word == "OPEN"  ? O_Cal
                          : word == "THRU"  ? Thru_Cal
                                            : Iso_Cal;
    // The one-kit kinds measure their loads and short/opens one port pair at
    // a time in their step windows, and the unknown thru in its own.
    StepWindow* prompt = nullptr;
    if (oneKit && word == "LOAD") prompt = &MatchCalWindow();
    if (oneKit && word == "SHORT") prompt = &ShortCalWindow();
    if (kind == "ALLUT" && word == "THRU") prompt = &ThruCalFormWindow();
    if (prompt) {
      platform::controls::ShowModal(*prompt);
      // The marks decide, not the fact that the window was opened: leaving it after just one of
      // the two loads finds LoadDone still false, and the button gets no " *".
      const CalWindowState& marks = CalWindow();
      const bool done = word == "LOAD" ? marks.LoadDone : word == "SHORT" ? marks.ShortDone : marks.ThruDone;
      if (done) MarkDone(*button);
      if (done && word == "THRU") button->setStyleSheet("background-color: #00ff00");
      return;
    }
    std::string measured = word;
    // Only "ALL" has two isolation rows, so the box picks between them. It has to be read before
    // RemoteMCal, which ticks it on entry.
    if (kind == "ALL" && word == "ISOLATION") measured = Check3->isChecked() ? "ISOLATION1" : "ISOLATION0";
    const bool ticked = Check3->isChecked();
    const std::string answer = RemoteMCal(kind, measured);
    // Undoes RemoteMCal's tick, and does so before the answer is tested so that a failed step
    // restores the box too. The one-kit kinds keep the tick, because RemoteMCal switched their
    // enhanced isolation on.
    if (kind != "ALLN" && kind != "ALLUT") Check3->setChecked(ticked);  // the user's choice
    if (answer != "OK") return;
    MarkDone(*button);
    if (word == "THRU") button->setStyleSheet("background-color: #00ff00");
  });
}

// The text compared here must stay identical to the one RemoteApp returns for missing standards,
// or the message no longer appears. A plain "Error" ends quietly here and leaves the through
// button's colour and the progress bar alone.
void Calibration::ApplyClicked() {
  platform::controls::Guarded("Calibration", [&] {
    const std::string answer = RemoteApp(KindWord());
    if (answer == "Error (incomplete cal)")
      platform::ui::MsgBox("Calibration not complete: measure every standard of the calibration type first.",
                           platform::ui::vbExclamation, "Apply Cal");
    if (answer != "OK") return;
    Thru_Cal->setStyleSheet({});
    ProgressBar1->setValue(0);
  });
}

}  // namespace tavrinlink
