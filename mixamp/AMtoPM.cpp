/*
 * Measures, at one plan point, how phase shifts with output power by comparing two level runs, one
 * over a through and one over the DUT. Calibrate and Start share a path: snap the typed frequency
 * to the plan, take over the attenuations, prompt the operator, probe, park on the point and call
 * RunAMPMSweep. Calibrate leaves RefPhase plus CalDone, CalPoint and thru_, which Start checks
 * before it uses that reference. Start then turns readings into dBm, phases into slopes, and
 * slopes into a chart and one fitted value, which Save writes out.
 */
#include "mixamp/AMtoPM.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "link/link.h"
#include "mixamp/chartkinds.h"
#include "mixamp/P1dBForm.h"
#include "mixamp/ampwindow_util.h"
#include "mixamp/windowinstance.h"
#include "platform/formcontrols.h"
#include "platform/resultchart.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/complex.h"
#include "state/sweepplan.h"

namespace ui = platform::ui;
using mixamp_charts::ChartKind;
using mixamp_charts::StartChart;
using platform::controls::Make;
using platform::controls::MakeFrame;
using amp_window::kAmPmLast;
using amp_window::Round2;
using amp_window::Show;

namespace {

constexpr char kAmPmTitle[] = "AM to PM Test";
constexpr char kNoResponseTitle[] = "AM-PM Test";
constexpr const char* kMaxFreqText =
    amp::kLinkBuild ? "Max Freq exceeded" : "Max Freq exceeds maximum allowed";

}  // namespace

AMtoPM::AMtoPM(QWidget* parent) : QDialog(parent) {
  setObjectName("AMtoPM");
  setWindowTitle("AM to PM Utility");
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  top->addLayout(left);

  Frame1 = MakeFrame(this, "Frame1", "Enter Values (Port1 Sweeps -20 to 0 dBm)");
  auto* entries = new QGridLayout(Frame1);
  struct Entry {
    QLineEdit* AMtoPM::*box;
    const char* name;
    const char* label;
    const char* labelText;
    const char* tip;
  };
  const Entry kEntries[] = {
      {&AMtoPM::Text7, "Text7", "Label1", "Measurement Title", "Title of measurement"},
      {&AMtoPM::Text1, "Text1", "Label2", "Test Freq (MHz)",
       "Frequency measurement will be carried out"},
      {&AMtoPM::Text2, "Text2", "Label3", "Input Attenuation (dB)",
       "Attenuation at the input of the DUT"},
      {&AMtoPM::Text3, "Text3", "Label4", "Output Attenuation (dB)",
       "Attenuation at the output of the DUT"},
      {&AMtoPM::Text6, "Text6", "Label8", "Pin (dBm) for Readout",
       "Enter power at DUT for AM-PM measurement"},
  };
  int row = 0;
  for (const Entry& e : kEntries) {
    entries->addWidget(Make<QLabel>(Frame1, e.label, e.labelText), row, 0);
    this->*e.box = Make<QLineEdit>(Frame1, e.name, {}, e.tip);
    entries->addWidget(this->*e.box, row++, 1);
  }
  left->addWidget(Frame1);

  Frame2 = MakeFrame(this, "Frame2", "Measure");
  auto* measure = new QGridLayout(Frame2);
  Command5 = Make<QPushButton>(Frame2, "Command5", "Calibrate", "Click to calibrate");
  Command1 = Make<QPushButton>(Frame2, "Command1", "Start", "Click to take measurement");
  Command2 = Make<QPushButton>(Frame2, "Command2", "Save", "Click to save data to disk");
  Command3 = Make<QPushButton>(Frame2, "Command3", "Print", "Click to print graphics");
  Command4 = Make<QPushButton>(Frame2, "Command4", "Close", "Click to exit");
  QPushButton* buttons[] = {Command5, Command1, Command2, Command3, Command4};
  for (int i = 0; i < 5; ++i) {
    // A push button in a QDialog is auto-default unless told otherwise, so Enter in one of the
    // text boxes would click a button, perhaps starting a run.
    buttons[i]->setAutoDefault(false);
    measure->addWidget(buttons[i], 0, i);
  }
  measure->addWidget(Make<QLabel>(Frame2, "Label6", "AM-PM deg/dB"), 1, 0);
  Text4 = Make<QLineEdit>(Frame2, "Text4", {}, "Measured AM-PM coefficient");
  measure->addWidget(Text4, 1, 1);
  platform::controls::HoldLongestTexts(Text4, {"-123.45"});
  left->addWidget(Frame2);

  NTGraph1 = new platform::ResultChart(this);
  NTGraph1->setObjectName("NTGraph1");
  NTGraph1->setMinimumSize(420, 320);
  top->addWidget(NTGraph1, 1);

  // Wraps a handler so that busy_ is tested when the click arrives: a click during a run is
  // dropped, not queued, and that goes for Close as well.
  auto guarded = [this](void (AMtoPM::*f)()) {
    return [this, f] {
      if (busy_) return;  // a run lets events in after each level run
      platform::controls::Guarded(kAmPmTitle, [&] { (this->*f)(); });
    };
  };
  connect(Command5, &QPushButton::clicked, this, guarded(&AMtoPM::Command5_Click));
  connect(Command1, &QPushButton::clicked, this, guarded(&AMtoPM::Command1_Click));
  connect(Command2, &QPushButton::clicked, this, guarded(&AMtoPM::Command2_Click));
  connect(Command3, &QPushButton::clicked, this, guarded(&AMtoPM::Command3_Click));
  connect(Command4, &QPushButton::clicked, this, guarded(&AMtoPM::Command4_Click));
  Form_Load();
}

void AMtoPM::showEvent(QShowEvent* e) {
  if (const auto middle = planMiddle_.TextIfPlanChanged()) Show(Text1, *middle);
  QDialog::showEvent(e);
}

void AMtoPM::Form_Load() {
  CalDone = false;
  CalPoint = -1;
  thru_.Clear();
  Command5->setText("Calibrate");
  planMiddle_ = {};
  if (const auto middle = planMiddle_.TextIfPlanChanged()) Show(Text1, *middle);
  Show(Text2, rt::Format(0, "#0.0"));
  Show(Text3, rt::Format(0, "#0.0"));
  Show(Text4, rt::Format(0, "#0.00"));
  Show(Text6, rt::Format(-6, "#0.00"));
  Show(Text7, "AM-PM Test");
  StartChart(*NTGraph1, ChartKind::AmPm);
}

void AMtoPM::Command4_Click() { hide(); }
void AMtoPM::Command3_Click() { amp::PrintAmplifierWindow(*this); }

void AMtoPM::ReadAttenuations() {
  AttIn = Round2(Text2);
  AttOut = Round2(Text3);
  Show(Text2, rt::Format(AttIn, "#0.00"));
  Show(Text3, rt::Format(AttOut, "#0.00"));
  repaint();
}

// On success TestPoint holds the plan point, counted from 0, and Text1 shows that point's
// frequency in place of the typed one; on failure both keep their old contents and the caller must
// stop.
bool AMtoPM::SnapTestFrequency(const char* title) {
  const std::optional<int32_t> point = amp::SnapToPlan(rt::Val(Text1->text().toStdString()));
  if (!point) {
    ui::MsgBox("Test Frequency Outisde Cal Range", ui::vbExclamation, title);
    return false;
  }
  TestPoint = *point;
  Show(Text1, amp::PointFrequencyText(TestPoint));
  return true;
}

// The calibration flag picks the phase array; LevelS21 and LevelPout are overwritten by both kinds
// of run. The copy loop runs even when the read failed, so a caller has to test the result before
// it uses the arrays.
bool AMtoPM::RunAMPMSweep(int16_t n, bool calibration) {
  amp::LevelRun run;
  run.point = n;
  run.highestDbm = amp::kAmPmHighestDbm;
  run.levels = amp::kAmPmLevels;
  run.measurement = true;
  run.overloadWatch = !amp::kLinkBuild;
  run.title = kNoResponseTitle;
  amp::LevelReadings r;
  const bool ok = amp::ReadLevelsAtPoint(run, r);
  for (size_t i = 0; i <= kAmPmLast; ++i) {
    LevelS21[i] = CdB(r.SRe[i], r.SIm[i]);
    // Scaled receiver readings, not dBm yet: Command1_Click converts them through the level table,
    // and Pin(i) is not a power before that.
    LevelPout[i] = r.B2[i] * 1e4;
    (calibration ? RefPhase : DutPhase)[i] = PhaseDeg(r.SRe[i], r.SIm[i]);
  }
  return ok;
}

// The old calibration survives a refused frequency, because CalDone is cleared after those checks.
// From there on, a failed probe or level run leaves the window without a calibration and the
// button without its asterisk.
void AMtoPM::Command5_Click() {
  if (!amp::kLinkBuild && Link().DemoActive) {
    ui::MsgBox(kNotInDemoMode);
    return;
  }
  amp::RunScope scope;
  const amp::RunningFlag running(busy_);
  constexpr char kCalTitle[] = "AM to PM Calibration";
  if (rt::Val(Text1->text().toStdString()) > Plan().FreqMax / 1e6) {
    ui::MsgBox(kMaxFreqText, ui::vbExclamation, kCalTitle);
    return;
  }
  if (!SnapTestFrequency(kCalTitle)) return;
  Command5->setText("Calibrate");
  // The reference phases are about to be rewritten.
  CalDone = false;
  thru_.Clear();
  ReadAttenuations();
  ui::MsgBox("Connect through (exclude DUT and IN/OUT attenuators)", ui::vbInformation, kAmPmTitle);
  if (!amp::Probe()) {
    ui::MsgBox("No Response", ui::vbCritical, kNoResponseTitle);
    return;
  }
  scope.Hourglass();
  // TestPoint counts from 0 but the analyser calls count from 1: TestPoint 0 is parked and swept
  // as point 1.
  amp::ParkOnPoint(static_cast<int16_t>(TestPoint + 1));
  const bool ok = RunAMPMSweep(static_cast<int16_t>(TestPoint + 1), true);
  if (!ok) return;  // a level without its reference is no calibration
  CalDone = true;
  CalPoint = TestPoint;
  thru_.Capture(TestPoint, 1, false);
  Command5->setText("Calibrate*");
}

void AMtoPM::Command1_Click() {
  if (!amp::kLinkBuild && Link().DemoActive) {
    ui::MsgBox(kNotInDemoMode);
    return;
  }
  amp::RunScope scope;
  const amp::RunningFlag running(busy_);
  // A reference made under another plan or analyser calibration no longer
  // corrects the same path.
  const bool calHolds = CalDone && thru_.StillHolds();
  // Going on without a calibration is allowed: RefPhase is still subtracted as it stands, and
  // ResultDoubtful adds a " ?" to the result.
  if (!calHolds && ui::MsgBox("Cal Not Done. Continue?", ui::vbYesNo, kAmPmTitle) == ui::vbNo) return;
  if (rt::Val(Text1->text().toStdString()) > Plan().FreqMax / 1e6) {
    ui::MsgBox(kMaxFreqText, ui::vbExclamation, kAmPmTitle);
    return;
  }
  if (!SnapTestFrequency(kAmPmTitle)) return;
  if (calHolds && TestPoint != CalPoint &&
      ui::MsgBox("Cal Not at Correct Freq. Continue?", ui::vbYesNo, kAmPmTitle) == ui::vbNo)
    return;
  ReadAttenuations();
  ui::MsgBox("Connect DUT", ui::vbInformation, kAmPmTitle);
  if (!amp::Probe()) {
    ui::MsgBox("No Response", ui::vbCritical, kNoResponseTitle);
    return;
  }
  scope.Hourglass();
  amp::ParkOnPoint(static_cast<int16_t>(TestPoint + 1));
  // Stands until the fit replaces it: when no parabola can be fitted, Text4 shows "100.00 ?".
  AmpmResult = 100;
  const bool ok = RunAMPMSweep(static_cast<int16_t>(TestPoint + 1), false);
  if (!ok) return;  // levels not read hold nothing to take slopes of

  try {
    amp::BuildLevelTable(LevelTable);
    const SweepPlanState& plan = Plan();
    const double f = plan.FreqStart + TestPoint * plan.FreqStep;
    // Converted into a separate array, so an rt::Error halfway through leaves LevelPout as raw
    // readings rather than a mix of units.
    std::array<double, amp::kAmPmLevels> dbm{};
    for (int i = kAmPmLast; i >= 0; --i) dbm[i] = amp::ReceiverLevelDbm(LevelTable, f, LevelPout[i]);
    // Pin(i) is usable from here on. With 4 dBm at port 2, an S21 of 10 dB and 3 dB of input
    // attenuation it gives 4 - 10 - 3 = -9 dBm.
    LevelPout = dbm;
  } catch (const rt::Error&) {
    ui::MsgBox("I/O File Error", ui::vbCritical, kAmPmTitle);
    return;
  }

  // 2 dB steps, 18..0 then 17..1. The phases come in -180..+180, so a step
  // across the boundary is folded back, for the DUT and the through alike.
  auto slope = [this](int i) {
    // DUT phases of -179 and 178 differ by -357, which folds to 3 degrees; a through change of 1
    // leaves 2, and over 2 dB of output power the slope is 1 deg/dB. Index i is the higher port-1
    // level of the step.
    const double dD = amp::FoldDegrees(static_cast<float>(DutPhase[i] - DutPhase[i + 2]));
    const double dR = amp::FoldDegrees(static_cast<float>(RefPhase[i] - RefPhase[i + 2]));
    const double c = dD - dR;
    const double dP = LevelPout[i] - LevelPout[i + 2];
    // In hard compression the output power may hardly move. A change of 1e-6 dB or less counts as
    // 1e-6, so 0.5 degrees gives 500000 rather than a division by zero.
    AmpmSlope[i] = std::abs(dP) > 1e-6 ? c / dP : c * 1e6;
  };
  for (int i = 18; i >= 0; i -= 2) slope(i);
  for (int i = 17; i >= 1; i -= 2) slope(i);
  // Levels 19 and 20 have no level 2 dB below them, so they repeat the slope of 18. Index 19 must
  // be set first, as 20 copies it.
  AmpmSlope[19] = AmpmSlope[18];
  AmpmSlope[20] = AmpmSlope[19];

  double yLower = 100, yUpper = -100, xLower = 100, xUpper = -100;
  for (int i = kAmPmLast; i >= 0; --i) {
    yLower = std::min(yLower, AmpmSlope[i]);
    yUpper = std::max(yUpper, AmpmSlope[i]);
    xLower = std::min(xLower, Pin(i));
    xUpper = std::max(xUpper, Pin(i));
  }
  platform::ResultChart& c = *NTGraph1;
  StartChart(c, ChartKind::AmPm);
  c.SetRange(amp::ChartLower(xLower), amp::ChartUpper(xUpper), amp::ChartLower(yLower),
             amp::ChartUpper(yUpper));
  c.SetElementLineColor(255 * 65536);
  for (int i = kAmPmLast; i >= 0; --i) c.PlotXY(Pin(i), AmpmSlope[i], 0);

  const double r = rt::Val(Text6->text().toStdString());
  ResultDoubtful = r < Pin(kAmPmLast) || r > Pin(0) || !calHolds || TestPoint != CalPoint;
  // A reference used outside its own conditions is given up: the next Start asks about the missing
  // calibration, even back at the old CalPoint.
  if (!calHolds || TestPoint != CalPoint) {
    CalDone = false;
    Command5->setText("Calibrate");
  }

  // The level nearest the readout power; a tie keeps the lower level.
  int k = kAmPmLast;
  // Scanning from index 20 with a strict comparison settles the tie: for r = -9.5 and powers of
  // -10 at index 11 and -9 at index 10, index 11 is met first and stays.
  double best = 1000;
  std::array<double, amp::kAmPmLevels> pin{};
  for (int i = kAmPmLast; i >= 0; --i) {
    pin[i] = Pin(i);
    const double d = std::abs(pin[i] - r);
    if (d < best) {
      best = d;
      k = i;
    }
  }
  // The slope is not simply taken at k: a parabola through the levels around it is evaluated at r,
  // so a power between two levels gets a value of its own.
  if (const std::optional<double> v =
          amp::QuadraticAt(AmpmFit, pin, AmpmSlope, amp::FitWindowAround(k, kAmPmLast), r))
    AmpmResult = *v;
  else
    ResultDoubtful = true;  // no parabola through fewer than three powers
  Show(Text4, rt::Format(AmpmResult, "#0.00") + (ResultDoubtful ? " ?" : ""));
}

// Title, frequency and readout power are read from the boxes at the moment of saving; the result
// and the rows come from the members. A cancelled choice returns before any text is gathered.
void AMtoPM::Command2_Click() {
  const std::optional<std::filesystem::path> path = amp::ChooseResultFile();
  if (!path) return;
  rt::TextWriter w;
  amp::WriteResultHead(w, Text7->text().toStdString());
  w.LinePrint("Test Frequency (MHz)=" +
              rt::Format(rt::Val(Text1->text().toStdString()), "###0.0000"));
  w.LinePrint("Measured AM to PM (deg/dB)=" + rt::Format(AmpmResult, "#0.00") +
              (ResultDoubtful ? " ?" : "") + " at Pin= " +
              rt::Format(rt::Val(Text6->text().toStdString()), "#0.00") + " dBm");
  w.EndLine();
  w.LinePrint("  Pin(dBm)   AM to PM (deg/dB)");
  for (int i = kAmPmLast; i >= 0; --i)
    w.Print(rt::Format(Pin(i), "#0.00")).Zone().Print(rt::Format(AmpmSlope[i], "#0.00")).EndLine();
  amp::CommitResultFile(w, *path, "Save AM to PM");
}

AMtoPM& AMtoPMWindow() { return mixamp_window::TheWindow<AMtoPM>(); }
