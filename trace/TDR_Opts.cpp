#include "trace/TDR_Opts.h"

#include "state/statevalues.h"

#include <QCloseEvent>
#include <QPointer>
#include <QGridLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "state/sweepplan.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "trace/tdwindowhooks.h"
#include "trace/timedomain.h"
#include "platform/formcontrols.h"

using platform::controls::Make;

namespace ui = platform::ui;

namespace {

float TextSingle(const QLineEdit* t) { return rt::HeldSingle(rt::Val(t->text().toStdString())); }

void Show(QLineEdit* t, double value, const char* pattern) {
  t->setText(QString::fromStdString(rt::Format(value, pattern)));
}

void Call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

TDR_Opts::TDR_Opts(QWidget* parent) : QDialog(parent) {
  setObjectName("TDR_Opts");
  setWindowTitle("Time Domain Options");
  auto* layout = new QVBoxLayout(this);

  Frame1 = new QGroupBox("X-Axis Range", this);
  Frame1->setObjectName("Frame1");
  auto* g1 = new QGridLayout(Frame1);
  Option4 = Make<QRadioButton>(Frame1, "Option4", "Full");
  Option5 = Make<QRadioButton>(Frame1, "Option5", "Enter T1, T2");
  Label1 = new QLabel("T1 (ns)", Frame1);
  Label1->setObjectName("Label1");
  Label2 = new QLabel("T2 (ns)", Frame1);
  Label2->setObjectName("Label2");
  Text1 = Make<QLineEdit>(Frame1, "Text1");
  Text2 = Make<QLineEdit>(Frame1, "Text2");
  g1->addWidget(Option4, 0, 0);
  g1->addWidget(Option5, 1, 0);
  g1->addWidget(Label1, 2, 0);
  g1->addWidget(Text1, 2, 1);
  g1->addWidget(Label2, 3, 0);
  g1->addWidget(Text2, 3, 1);
  layout->addWidget(Frame1);

  Frame2 = new QGroupBox("dc Termination", this);
  Frame2->setObjectName("Frame2");
  auto* g2 = new QVBoxLayout(Frame2);
  Option6 = Make<QRadioButton>(Frame2, "Option6", "Auto", "Check to select automatic selection (typical)");
  Option7 = Make<QRadioButton>(Frame2, "Option7", "Open circuit", "Check if termination is open circuit");
  Option8 = Make<QRadioButton>(Frame2, "Option8", "Short circuit", "Check if termination is short circuit");
  Option9 = Make<QRadioButton>(Frame2, "Option9", "Resitive", "Check if termination is resistive (enter value below)");
  Text3 = Make<QLineEdit>(Frame2, "Text3", {}, "Resistive termination value");
  for (QWidget* w : {static_cast<QWidget*>(Option6), static_cast<QWidget*>(Option7),
                     static_cast<QWidget*>(Option8), static_cast<QWidget*>(Option9),
                     static_cast<QWidget*>(Text3)})
    g2->addWidget(w);
  layout->addWidget(Frame2);

  Frame3 = new QGroupBox("Window Function", this);
  Frame3->setObjectName("Frame3");
  auto* g3 = new QVBoxLayout(Frame3);
  Option1 = Make<QRadioButton>(Frame3, "Option1", "Rectangular", "Check to apply Rectangular window filtering to time domain data");
  Option2 = Make<QRadioButton>(Frame3, "Option2", "Hanning", "Check to apply Hanning window filtering to time domain data");
  Option3 = Make<QRadioButton>(Frame3, "Option3", "Kaiser Bessel", "Check to apply Kaiser Bessel window filtering to time domain data");
  Label3 = new QLabel("Order", Frame3);
  Label3->setObjectName("Label3");
  Text4 = Make<QLineEdit>(Frame3, "Text4", {}, "Kaiser Bessel window order");
  for (QWidget* w : {static_cast<QWidget*>(Option1), static_cast<QWidget*>(Option2),
                     static_cast<QWidget*>(Option3), static_cast<QWidget*>(Label3),
                     static_cast<QWidget*>(Text4)})
    g3->addWidget(w);
  layout->addWidget(Frame3);

  Command1 = new QPushButton("Apply", this);
  Command1->setObjectName("Command1");
  Command2 = new QPushButton("Close", this);
  Command2->setObjectName("Command2");
  layout->addWidget(Command1);
  layout->addWidget(Command2);

  // Typing a time (or the dialog showing one) means an entered range.
  connect(Text1, &QLineEdit::textChanged, this, [this] { Option5->setChecked(true); });
  connect(Text2, &QLineEdit::textChanged, this, [this] { Option5->setChecked(true); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

  // Load.
  Show(Text1, -5, "#0.000");
  Show(Text2, 125, "##0.000");
  Show(Text4, 5, "0");
  Show(Text3, 50, "#0.00");
  Option4->setChecked(true);
  Option6->setChecked(true);
}

void TDR_Opts::Command1_Click() {
  try {
    Apply();
  } catch (const rt::Error& e) {
    // A number too large for its setting (an overflow on conversion).
    ui::MsgBox(e.Description(), ui::vbExclamation, "TD Options");
  }
}

void TDR_Opts::Apply() {
  SweepPlanState& plan = Plan();
  TimeDomainState& td = TimeDomain();
  // The transform divides by the termination plus the 50 ohm system: a
  // termination of 0 ohm or less is a short or no termination at all, and
  // -50 would stop every sweep.
  if (Option9->isChecked() && !(TextSingle(Text3) > 0)) {
    ui::MsgBox("The resistive termination must be greater than 0 ohm", ui::vbExclamation,
               "TD Options");
    return;
  }
  // Above the state file's row it would not load back.
  if (Option9->isChecked()) {
    const std::string why = filevalues::NumberProblem(statefile::values::TDTermR, TextSingle(Text3));
    if (!why.empty()) {
      ui::MsgBox("The resistive termination is too large (" + why + " ohm)", ui::vbExclamation,
                 "TD Options");
      return;
    }
  }
  const float span = plan.TDSpan;
  // A plan of one point has no spacing; the step is then zero, not a
  // division by zero.
  auto step = [&](float t1, float t2) {
    return plan.NumPoints > 1 ? (static_cast<double>(t2) - t1) / (plan.NumPoints - 1) : 0.0;
  };

  // The full range is checked as an entered one, but with its own values:
  // read back from the three-decimal texts, T2 - T1 could exceed TDSpan by
  // the rounding and refuse the full range itself.
  std::optional<std::pair<float, float>> full;
  if (Option4->isChecked()) {
    full.emplace(-5.0f, span - 5);
    Show(Text1, full->first, "##0.000");
    Show(Text2, full->second, "##0.000");
    plan.TimeStart = full->first;
    plan.TimeStop = full->second;
    plan.TimeStep = step(full->first, full->second);
  }
  if (Option5->isChecked()) {
    float t1 = full ? full->first : TextSingle(Text1);
    float t2 = full ? full->second : TextSingle(Text2);
    if (t1 < -5) t1 = -5;
    if (t2 > span) t2 = span;
    // Equal times are no range: the axis would have no span.
    if (t1 >= t2) {
      ui::MsgBox("T2 must greater than T1", ui::vbExclamation, "TD Options");
      return;
    }
    if (t2 - t1 > span) {
      ui::MsgBox("Span cannot be >" + rt::CStr(span) + "ns", ui::vbOKOnly);
      return;
    }
    Show(Text1, t1, "##0.000");
    Show(Text2, t2, "##0.000");
    plan.TimeStart = t1;
    plan.TimeStop = t2;
    plan.TimeStep = step(t1, t2);
  }

  if (Option9->isChecked()) {
    td.TDDCMode = "Res";
    td.TDTermR = TextSingle(Text3);
  } else if (Option8->isChecked()) {
    td.TDDCMode = "Short";
  } else if (Option7->isChecked()) {
    td.TDDCMode = "Open";
  } else if (Option6->isChecked()) {
    td.TDDCMode = "Auto";
  }

  if (Option1->isChecked()) {
    td.TDWindow = "Rect";
  } else if (Option2->isChecked()) {
    td.TDWindow = "RaisedCos";
  } else if (Option3->isChecked()) {
    td.TDWindow = "KaiserB";
    // Limited before the conversion, so a huge entry cannot overflow it.
    const double order = std::clamp(rt::Int(std::abs(rt::Val(Text4->text().toStdString()))), 1.0, 10.0);
    td.TDKaiserOrder = static_cast<int16_t>(order);
    Show(Text4, td.TDKaiserOrder, "##");
  }

  Call(TDWindowHooks().RedrawGraphs);
}

// Close, Escape and the close box alike: the button's colour back, the
// dialog hidden (its selections kept) and the temperature timer running.
void TDR_Opts::Command2_Click() {
  Call(TDWindowHooks().RestoreTDOptionsButton);
  hide();
  Call(TDWindowHooks().EnableTimer1);
}

void TDR_Opts::closeEvent(QCloseEvent* event) {
  event->ignore();
  Command2_Click();
}

TDR_Opts& TDROptsDialog() {
  // Made again after a library's client apartment that made it has ended.
  static QPointer<TDR_Opts>& dialog = *new QPointer<TDR_Opts>;
  if (!dialog) dialog = new TDR_Opts;
  return *dialog;
}
