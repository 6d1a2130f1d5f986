/*
 * Turns a start frequency and a point count into a sweep plan in two stages. Calculate limits the
 * entries, writes the corrected values back into the text boxes, keeps the plan in members and
 * stores TDSpan in the shared plan at once, where the time-domain options dialog takes it as its
 * upper limit. ApplyToCalibration refuses until a calculation has finished, then passes the stored
 * plan on through the window hooks, but reads the dielectric constant or velocity factor afresh
 * from the text boxes. The button handlers wrap both stages and show an rt::Error as a message.
 */
#include "trace/TDR_Freq_settings.h"

#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "trace/tdwindowhooks.h"
#include "platform/formcontrols.h"

using platform::controls::Make;

namespace ui = platform::ui;

namespace {

// Highest frequency of a harmonic plan, MHz, and the lowest start.
constexpr double kTopMHz = 6010;
constexpr double kLowestMHz = 0.3;
// Metres per second; Calculate multiplies it by nanoseconds, hence the 1e-9 there.
constexpr double kLightSpeed = 2.998e8;

double Value(const QLineEdit* t) { return rt::Val(t->text().toStdString()); }

// The leading asterisk of the "*0.000" and "*0.00" patterns is a fill mark
// that a text box has no width to fill: the digits show alone.
std::string Fmt(double value, const char* pattern) {
  if (*pattern == '*') ++pattern;
  return rt::Format(value, pattern);
}
void ShowValue(QLineEdit* t, double value, const char* pattern) {
  t->setText(QString::fromStdString(Fmt(value, pattern)));
}

}  // namespace

TDR_Freq_settings::TDR_Freq_settings(QWidget* parent) : QDialog(parent) {
  setObjectName("TDR_Freq_settings");
  setWindowTitle("TDR Sweep settings");
  setModal(true);
  auto* layout = new QGridLayout(this);

  Label1 = Make<QLabel>(this, "Label1", "Enter start freq (MHz)");
  Text1 = Make<QLineEdit>(this, "Text1", "5.85937");
  Label2 = Make<QLabel>(this, "Label2", "Enter stop freq (MHz)");
  Text2 = Make<QLineEdit>(this, "Text2", "6000.0");
  layout->addWidget(Label1, 0, 0);
  layout->addWidget(Text1, 0, 1);
  layout->addWidget(Label2, 1, 0);
  layout->addWidget(Text2, 1, 1);

  Frame1 = new QGroupBox("Select number of sweep points", this);
  Frame1->setObjectName("Frame1");
  auto* f1 = new QVBoxLayout(Frame1);
  Option1 = Make<QRadioButton>(Frame1, "Option1", "512");
  Option2 = Make<QRadioButton>(Frame1, "Option2", "1024");
  Option3 = Make<QRadioButton>(Frame1, "Option3", "2048");
  Option4 = Make<QRadioButton>(Frame1, "Option4", "4096");
  for (auto* o : {Option1, Option2, Option3, Option4}) f1->addWidget(o);
  layout->addWidget(Frame1, 2, 0, 1, 2);

  // The two velocity options form their own group, apart from the frame's.
  auto* velocity = new QWidget(this);
  auto* v = new QGridLayout(velocity);
  Option5 = Make<QRadioButton>(velocity, "Option5", "Effective dielectric constant");
  Text3 = Make<QLineEdit>(velocity, "Text3", "1.0");
  Option6 = Make<QRadioButton>(velocity, "Option6", "Velocity factor");
  Text7 = Make<QLineEdit>(velocity, "Text7", "1.0");
  v->addWidget(Option5, 0, 0);
  v->addWidget(Text3, 0, 1);
  v->addWidget(Option6, 1, 0);
  v->addWidget(Text7, 1, 1);
  layout->addWidget(velocity, 3, 0, 1, 2);

  Label4 = Make<QLabel>(this, "Label4", "range, ns");
  Text4 = Make<QLineEdit>(this, "Text4", "125.0");
  Label5 = Make<QLabel>(this, "Label5", "metres");
  Text5 = Make<QLineEdit>(this, "Text5", "37.475");
  Label6 = Make<QLabel>(this, "Label6", "resolution, ps");
  Text6 = Make<QLineEdit>(this, "Text6", "122.0");
  layout->addWidget(Label4, 4, 0);
  layout->addWidget(Text4, 4, 1);
  layout->addWidget(Label5, 5, 0);
  layout->addWidget(Text5, 5, 1);
  layout->addWidget(Label6, 6, 0);
  layout->addWidget(Text6, 6, 1);

  Command1 = new QPushButton("Calculate range", this);
  Command1->setObjectName("Command1");
  Command2 = new QPushButton("Apply parameters to calibration window", this);
  Command2->setObjectName("Command2");
  Command3 = new QPushButton("Close", this);
  Command3->setObjectName("Command3");
  layout->addWidget(Command1, 7, 0, 1, 2);
  layout->addWidget(Command2, 8, 0, 1, 2);
  layout->addWidget(Command3, 9, 0, 1, 2);

  // Connected before Option5 is checked below, so that first toggle already disables Text7 and
  // just one of the two entries can be edited.
  connect(Option5, &QRadioButton::toggled, this, [this](bool on) {
    Text3->setEnabled(on);
    Text7->setEnabled(!on);
  });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

  // Load: the dielectric constant is the entry at first.
  Option5->setChecked(true);
  RangeCalculated = 0;
}

// The error is caught here because an exception must not travel back through Qt's signal delivery.
void TDR_Freq_settings::Command1_Click() {
  try {
    Calculate();
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbExclamation, "TDR Sweep settings");
  }
}

void TDR_Freq_settings::Command2_Click() {
  try {
    ApplyToCalibration();
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbExclamation, "TDR Sweep settings");
  }
}

void TDR_Freq_settings::Command3_Click() { hide(); }

void TDR_Freq_settings::Calculate() {
  auto limit = [](double mhz) {
    // The negated comparison also catches a NaN, which a plain "less than" would let through.
    if (!(mhz >= kLowestMHz)) mhz = kLowestMHz;
    if (mhz > kTopMHz) mhz = kTopMHz;
    return mhz;
  };
  // The stop is limited as entered but plays no part: the plan's stop
  // follows from the start and the point count.
  (void)limit(Value(Text2));
  double start = limit(Value(Text1));

  if (Option1->isChecked()) {
    PlanPoints = 512;
  } else if (Option2->isChecked()) {
    PlanPoints = 1024;
  } else if (Option3->isChecked()) {
    PlanPoints = 2048;
  } else {
    ui::MsgBox(
        "Warning: 4096 points will significantly slow TD computation time. Consider using fewer "
        "points.",
        ui::vbOKOnly);
    PlanPoints = 4096;
  }
  // The last harmonic is the start times the point count. 6 MHz with 1024 points would reach 6144
  // MHz, so the start drops to 6010 / 1024 = 5.869 MHz. Even 4096 points leave 1.467 MHz, still
  // above the lowest start.
  if (start * PlanPoints > kTopMHz) {
    ui::MsgBox("Start frequency is too high for the number of points chosen. Value adjusted.",
               ui::vbOKOnly);
    start = kTopMHz / PlanPoints;
  }
  // The start is kept in whole hertz, so the six decimals shown in MHz lose nothing. 5.85937 MHz
  // with 1024 points gives a stop of 5999.994880 MHz.
  PlanStartHz = rt::Round(start * 1e6);
  PlanStopHz = PlanPoints * PlanStartHz;
  ShowValue(Text1, PlanStartHz / 1e6, "0.000000");
  ShowValue(Text2, PlanStopHz / 1e6, "0.000000");

  // The checked option decides which entry is limited and which is derived. The limits match: a
  // constant of 625 is a velocity factor of 1 / 25 = 0.04.
  if (Option5->isChecked()) {
    if (!(Value(Text3) >= 1)) Text3->setText("1");
    if (Value(Text3) > 625) Text3->setText("625");
    ShowValue(Text7, 1 / std::sqrt(Value(Text3)), "#0.00");
  } else {
    if (Value(Text7) > 1) Text7->setText("1");
    if (!(Value(Text7) >= 0.04)) Text7->setText("0.04");
    const double vf = Value(Text7);
    ShowValue(Text3, (1 / vf) * (1 / vf), "#0.00");
  }

  // The start is at least 0.3 MHz, so the plan's width is never zero.
  Plan().TDSpan = rt::CSng((PlanPoints - 1) / (PlanStopHz - PlanStartHz) / 1e-9);
  // With equal steps the span is 1 / start, whatever the point count. 8 MHz and 512 points give
  // 125 ns, 37.475 m at a constant of 1, and a resolution of 122.07 ps.
  const float span = Plan().TDSpan;
  ShowValue(Text4, span, "*0.000");
  // Read back from the text, so a constant derived from a velocity factor enters the distance with
  // two decimals: 0.66 gives 2.30.
  double er = Value(Text3);
  if (!(er >= 1)) er = 1;
  ShowValue(Text3, er, "*0.00");
  ShowValue(Text5, span * (kLightSpeed / std::sqrt(er)) * 1e-9, "*0.000");
  ShowValue(Text6, 1 / (2 * PlanPoints * PlanStartHz) / 1e-12, "0.00");
  // Set last, so an error during the first calculation leaves Apply refusing.
  RangeCalculated = 1;
}

void TDR_Freq_settings::ApplyToCalibration() {
  if (RangeCalculated == 0) {
    ui::MsgBox("Please click on calculate range first. No changes made.", ui::vbOKOnly);
    return;
  }
  TDWindowHooksState& hooks = TDWindowHooks();
  // The first and third texts are the same because the step equals the start. Each hook is tested
  // before its call, as it may be unset.
  if (hooks.SetCalPlanTexts)
    hooks.SetCalPlanTexts(Fmt(PlanStartHz / 1e6, "0.00000"), Fmt(PlanStopHz / 1e6, "0.00000"),
                          Fmt(PlanStartHz / 1e6, "0.00000"));
  // The hook takes a list position, not a count. After Calculate the last branch can only mean
  // 4096.
  const int listIndex = PlanPoints == 512    ? 4
                        : PlanPoints == 1024 ? 7
                        : PlanPoints == 2048 ? 9
                                             : 12;
  if (hooks.SetCalPointsList) hooks.SetCalPointsList(listIndex);

  // A reference into the shared state: the assignments below change RefPlaneEr itself.
  float& er = Enhancement().RefPlaneEr;
  const bool erEntered = Option5->isChecked();
  // The entries may have been edited since the calculation, so the limits are applied again.
  if (erEntered) {
    double e = Value(Text3);
    if (!(e >= 1)) e = 1;
    if (e > 625) e = 625;
    er = static_cast<float>(e);
  } else {
    double vf = Value(Text7);
    if (vf > 1) vf = 1;
    if (!(vf >= 0.04)) vf = 0.04;
    ShowValue(Text7, vf, "#0.00");
    er = static_cast<float>((1 / vf) * (1 / vf));
  }
  ShowValue(Text3, er, "#0.00");
  // Only the derived factor is rewritten; an entered one was already shown above. RefPlaneEr keeps
  // the unrounded value, about 2.2957 for a factor of 0.66, while the text shows 2.30.
  if (erEntered) ShowValue(Text7, 1 / std::sqrt(er), "#0.00");
  if (hooks.SetEnhancementErTexts)
    hooks.SetEnhancementErTexts(Fmt(er, "#0.00"), Fmt(1 / std::sqrt(er), "#0.00"));
}

TDR_Freq_settings& TDRFreqSettingsDialog() {
  // Made again after a library's client apartment that made it has ended.
  static QPointer<TDR_Freq_settings>& dialog = *new QPointer<TDR_Freq_settings>;
  // QPointer turns null when the dialog is destroyed. The replacement starts with no calculated
  // plan, so Calculate must run again before Apply.
  if (!dialog) dialog = new TDR_Freq_settings;
  return *dialog;
}
