/*
 * Runs the modal prompt windows through which the user measures one standard in its port
 * arrangements, plus a window of information on isolation. A button click goes through the
 * prompt's Measure to a step function of the calibration engine, and a completed step changes the
 * button's caption. The calibration window reads those captions once the prompt has closed, so
 * they are shared state and not mere decoration. The unknown-thru prompt reports through a flag
 * instead, which its caller clears before each showing. All windows are built on first use and
 * hidden, not destroyed, when closed.
 */
#include "calibration/CalStepPrompts.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "calibration/Calibration.h"
#include "calibration/calstepdata.h"
#include "calibration/calsteps.h"
#include "graph/displaycolours.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/formcontrols.h"
#include "platform/state.h"
#include "platform/ui.h"

using platform::controls::Guarded;

namespace ui = platform::ui;

void SetButtonBackColour(QPushButton& button, platform::OleColor colour) {
  platform::controls::PaintBackColour(button, colour);
}

platform::OleColor ButtonBackColour(const QPushButton& button) {
  return platform::controls::BackColour(button);
}

void ShowPromptModal(QDialog& window) { platform::controls::ShowModal(window); }

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  // No default button: Return must not start a measurement.
  b->setAutoDefault(false);
  return b;
}

// Asked at each click, not when the prompt is built, because the prompts outlive a change of kind.
// False covers the unknown-thru kind, which takes the same step variants as any kind other than
// Option7.
bool OneKitKind() { return CalibrationWindow().Option7->isChecked(); }

}  // namespace

// The not-done captions are kept as members because they are the reference for completeness: a
// button counts as unmeasured for as long as its text equals its own. The done captions must
// therefore differ from them.
StepPrompt::StepPrompt(const char* objectName, const QString& caption, const QString& notDone1,
                       const QString& notDone2, const QString& done1, const QString& done2,
                       const char* question, const char* questionTitle, bool colourDone,
                       QWidget* parent)
    : QDialog(parent),
      notDone1_(notDone1),
      notDone2_(notDone2),
      done1_(done1),
      done2_(done2),
      question_(question),
      questionTitle_(questionTitle),
      colourDone_(colourDone) {
  setObjectName(objectName);
  setWindowTitle(caption);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  Frame1 = new QGroupBox(QStringLiteral("Click to Measure"), this);
  Frame1->setObjectName("Frame1");
  auto* frameLayout = new QVBoxLayout(Frame1);
  Command1 = MakeButton(Frame1, "Command1", notDone1);
  Command2 = MakeButton(Frame1, "Command2", notDone2);
  frameLayout->addWidget(Command1);
  frameLayout->addWidget(Command2);
  Command3 = MakeButton(this, "Command3", QStringLiteral("Close"));
  layout->addWidget(Frame1);
  layout->addWidget(Command3);
  // Measure is pure virtual here, so it may be reached only from a click, once the derived
  // constructor has finished, and not from this constructor.
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Close_Click(); });
}

// The caption is the mark that counts; the colour is an extra that a prompt can switch off with
// colourDone.
void StepPrompt::Done(QPushButton& button, const QString& caption) {
  button.setText(caption);
  if (colourDone_) SetButtonBackColour(button, DisplayColours().ButtonActiveColour);
}

// A combination counts as measured only when its step completed: the step
// buttons read these captions to decide that the standard is done, and an
// aborted or failed step has kept the previous data.
void StepPrompt::Command1_Click() {
  // Starting from Refused means that a step which raises an error, and so returns no result,
  // leaves the button as it was. The caption of an earlier completed measurement also stays,
  // matching the data that was kept.
  StepResult r = StepResult::Refused;
  Guarded(questionTitle_, [&] { r = Measure(true); });
  if (r == StepResult::Completed) Done(*Command1, done1_);
}

void StepPrompt::Command2_Click() {
  StepResult r = StepResult::Refused;
  Guarded(questionTitle_, [&] { r = Measure(false); });
  if (r == StepResult::Completed) Done(*Command2, done2_);
}

void StepPrompt::Close_Click() {
  // One unmeasured button is enough to ask. An answer other than Yes leaves the window open with
  // both captions untouched.
  if (Command1->text() == notDone1_ || Command2->text() == notDone2_) {
    if (ui::MsgBox(question_, ui::vbYesNo, questionTitle_) != ui::vbYes) return;
  }
  hide();
}

// Closing by the window frame asks nothing and only hides. The event is ignored so that Qt does
// not carry out its own close; the captions must outlive the showing, as the calibration window
// reads them afterwards.
void StepPrompt::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

MatchCal::MatchCal(QWidget* parent)
    : StepPrompt("MatchCal", QStringLiteral("Load Cal"), QStringLiteral("Port 1 Load, Port 2 Short"),
                 QStringLiteral("Port 1 Short, Port 2 Load"),
                 QStringLiteral("Port 1 Load, Port 2 Short *"),
                 QStringLiteral("Port 2 Short, Port 1 Load *"),
                 "Match load cal not complete. Exit anyway?", "Match Cal", true, parent) {}

// The argument names an arrangement, not the single port that is measured: true is the first
// button, with the load on port 1 and the short on port 2, and false is the reverse.
StepResult MatchCal::Measure(bool port1) {
  return OneKitKind() ? Match_Cal4(port1) : Match_Cal5(port1);
}

ShortCal::ShortCal(QWidget* parent)
    : StepPrompt("ShortCal", QStringLiteral("Short/Open Cal"),
                 QStringLiteral("Port 1 Short, Port 2 Open"),
                 QStringLiteral("Port 1 Open, Port 2 Short"),
                 QStringLiteral("Port 1 Short, Port 2 Open *"),
                 QStringLiteral("Port 1 Open, Port 2 Short *"),
                 "Open/Short cal not complete. Exit anyway?", "Open/Short Cal", true, parent) {}

// True is the short on port 1 with the open on port 2, false the reverse, so the two presses
// together give both standards on both ports.
StepResult ShortCal::Measure(bool port1) {
  return OneKitKind() ? ShortOpen_Cal(port1) : ShortOpen_Cal2(port1);
}

OpenCal::OpenCal(QWidget* parent)
    : StepPrompt("OpenCal", QStringLiteral("Open Calibration"), QStringLiteral("Port 1 Open"),
                 QStringLiteral("Port 2 Open"), QStringLiteral("Port 1 Open *"),
                 QStringLiteral("Port 2 Open *"), "Open cal not complete. Exit anyway?",
                 "Open Cal", false, parent) {}

StepResult OpenCal::Measure(bool port1) { return Open_Cal4(port1); }

// Not a StepPrompt, since there is one button and no pair to complete. Whether the through was
// measured is told by measured_, not by the caption, which can still show an earlier showing's
// mark.
ThruCalForm::ThruCalForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ThruCalForm");
  setWindowTitle(QStringLiteral("Through Cal (unknown thru calibration)"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  Frame1 = new QGroupBox(QStringLiteral("Click to Measure"), this);
  Frame1->setObjectName("Frame1");
  auto* frameLayout = new QVBoxLayout(Frame1);
  Command1 = MakeButton(Frame1, "Command1", QStringLiteral("Measure"));
  frameLayout->addWidget(Command1);
  Command2 = MakeButton(this, "Command2", QStringLiteral("Close"));
  layout->addWidget(Frame1);
  // In the other build Frame2, Text1 and Text2 stay null, and code that uses them has to test for
  // that, as Command1_Click does.
  if constexpr (platform::kTavrinLinkBuild) {
    // TavrinLink shows the solver's starting values, locked: it estimates them.
    Frame2 = new QGroupBox(QStringLiteral("Unknown thru' default values"), this);
    Frame2->setObjectName("Frame2");
    auto* g = new QGridLayout(Frame2);
    Text1 = platform::controls::Make<QLineEdit>(Frame2, "Text1", "16.0");
    Text2 = platform::controls::Make<QLineEdit>(Frame2, "Text2", "1.0");
    for (QLineEdit* box : {Text1, Text2}) {
      box->setEnabled(false);
      box->setReadOnly(true);
    }
    g->addWidget(new QLabel(QStringLiteral("Appx length (mm)"), Frame2), 0, 0);
    g->addWidget(Text1, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Appx eff dielectric"), Frame2), 1, 0);
    g->addWidget(Text2, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Above values will be estimated automatically during calibration"),
                            Frame2),
                 2, 0, 1, 2);
    layout->addWidget(Frame2);
  }
  layout->addWidget(Command2);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { hide(); });
}

void ThruCalForm::Command1_Click() {
  auto& d = CalSteps();
  // Without the boxes the fixed estimates apply, and they equal the texts the locked boxes are
  // built with: "16.0" reads as 16 mm and "1.0" as a dielectric constant of 1. Both are set before
  // the step that starts from them.
  d.UnknownThruLength = Text1 ? rt::Val(Text1->text().toStdString()) : 16;
  d.UnknownThruEr = Text2 ? rt::Val(Text2->text().toStdString()) : 1;
  StepResult r = StepResult::Refused;
  Guarded("Through Cal", [&] { r = ThruCal5(); });
  // Set here and cleared only by BeginShowing, so one completed press counts for the whole
  // showing, even if a later press fails.
  if (r == StepResult::Completed) measured_ = true;
  // The caption follows the calibration's own record, not this press: after a failed repeat it
  // still shows the mark if the calibration holds a measured through.
  if (Cal().ThruMeasured) {
    Command1->setText(QStringLiteral("Measure *"));
    SetButtonBackColour(*Command1, DisplayColours().ButtonActiveColour);
  }
}

void ThruCalForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

Iso_Info::Iso_Info(QWidget* parent) : QDialog(parent) {
  setObjectName("Iso_Info");
  setWindowTitle(QStringLiteral("Enhanced isolation cal information"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(
      QStringLiteral(
          "Enhanced isolation fits a model of the leakage between the ports to the "
          "transmission read while the reflection standards terminate them, so that "
          "DUTs with poor match are corrected for isolation as well. Measure the "
          "isolation step with a short on port 1 and an open on port 2. Best results "
          "with an IF bandwidth below 1 kHz."),
      this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Command1 = MakeButton(this, "Command1", QStringLiteral("Close"));
  layout->addWidget(Label1);
  layout->addWidget(Command1);
  connect(Command1, &QPushButton::clicked, this, [this] { hide(); });
}

void Iso_Info::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

namespace {
// One of each window per program (TavrinLink: per client apartment).
template <class W>
struct PromptSlot {
  // QPointer turns null if the window is destroyed, so the next request builds a new one instead
  // of using a dangling pointer.
  QPointer<W> window;
};
// The slot type depends on W, which gives each window class its own entry in the module state. The
// window is created without a parent, so no other widget deletes it.
template <class W>
W& Instance() {
  QPointer<W>& window = platform::ModuleState<PromptSlot<W>>().window;
  if (!window) window = new W;
  return *window;
}
}  // namespace

MatchCal& MatchCalWindow() { return Instance<MatchCal>(); }
ShortCal& ShortCalWindow() { return Instance<ShortCal>(); }
OpenCal& OpenCalWindow() { return Instance<OpenCal>(); }
ThruCalForm& ThruCalFormWindow() { return Instance<ThruCalForm>(); }
Iso_Info& Iso_InfoWindow() { return Instance<Iso_Info>(); }
