/*
 * Finds the output level at which an amplifier's gain has dropped by 1 dB, at one frequency or
 * across the sweep plan. Calibrate steps the source level with a through connected and stores a
 * complex reference per point and level in RefThru; Start repeats the steps with the device in
 * place, divides by that reference and fits the compression point. The last point's levels stay in
 * LevelGain and LevelPout and the per-point results in PointGain, PointP1dB and pointFound_, from
 * which the charts and Save work. Calibrate comes before Start, or Start asks whether to go on
 * without it. Both loops let events in, so busy_ keeps the other handlers out meanwhile.
 */
#include "mixamp/P1dBForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "graph/printform.h"
#include "link/link.h"
#include "mixamp/ampwindow_util.h"
#include "mixamp/chartkinds.h"
#include "mixamp/windowinstance.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/printer.h"
#include "platform/resultchart.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/complex.h"
#include "state/calstate.h"

namespace ui = platform::ui;
using mixamp_charts::ChartKind;
using mixamp_charts::StartChart;
using platform::controls::Make;
using platform::controls::MakeFrame;
using amp_window::CalibrationRefused;
using amp_window::kNoGain;
using amp_window::kNoP1dB;
using amp_window::Round2;
using amp_window::Show;

namespace amp {

namespace {
constexpr char kDataFilter[] = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
}  // namespace

// Holds Timer1 off for the length of a run and remembers the pointer. As a scope object it undoes
// both on early returns and exceptions too. The destructor switches the timer on whatever its
// state was before.
RunScope::RunScope() : pointer_(ui::Current().MousePointer()) { EnableTimer1(false); }
RunScope::~RunScope() {
  ui::Current().SetMousePointer(pointer_);
  EnableTimer1(true);
}
// Kept apart from the constructor so that the checks and message boxes ahead of a run still show
// the usual pointer; the destructor puts the old one back.
void RunScope::Hourglass() { ui::Current().SetMousePointer(ui::vbHourglass); }

// Prints a picture of the window. Cancelling the printer dialog ends it quietly, while a job that
// fails to begin or end shows its own error text.
void PrintAmplifierWindow(QWidget& window) {
  ui::BusyPointerScope busy;
  const std::optional<ui::PrinterChoice> choice = ui::PrinterDialog();
  if (!choice) return;
  platform::PrintJob job(*choice);
  if (!job.Begin()) {
    ui::MsgBox(job.ErrorText());
    return;
  }
  job.PrintLine(" ");
  // The capture takes whatever window is in front, and the printer dialog has just been there, so
  // this window must be active and redrawn before the picture is taken.
  window.activateWindow();
  window.setFocus();
  window.repaint();
  QImage picture = CaptureForegroundWindow();
  // Offscreen, or with another program in front, the window itself.
  if (picture.isNull()) picture = GrabWindowArea(window, false, 0, 0, window.width(), window.height());
  PrintPictureScaledToPage(job.Painter(), picture);
  if (!job.End()) ui::MsgBox(job.ErrorText(), ui::vbExclamation);
}

// An empty result means there is nothing to write: the user cancelled, or the demo mode refused
// and has already said so. Callers just return.
std::optional<std::filesystem::path> ChooseResultFile() {
  if (!kLinkBuild && Link().DemoActive) {
    ui::MsgBox(kNotInDemoMode);
    return std::nullopt;
  }
  const std::filesystem::path folder = platform::paths::DataFolder();
  // The error code keeps a missing folder from throwing; the dialog is given the same folder by
  // initialDir in any case.
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
  ui::FileDialogOptions o;
  o.initialDir = folder.string();
  o.overwritePrompt = true;
  o.filter = kDataFilter;
  o.filterIndex = 2;
  const std::optional<std::string> chosen = ui::SaveFileDialog(o);
  if (!chosen) return std::nullopt;
  return std::filesystem::path(*chosen);
}

// Three lines open a result file: the title, the date and time in print zones, and a line holding
// just a carriage return.
void WriteResultHead(rt::TextWriter& w, const std::string& title) {
  w.LinePrint(title);
  w.Print(rt::DateText()).Zone().Print(rt::TimeText()).EndLine();
  w.LinePrint("\r");
}

// The writer is given its path only here, after the whole text has been built. A failure is shown
// to the user but not returned, so the caller cannot tell it from success.
void CommitResultFile(const rt::TextWriter& w, const std::filesystem::path& path,
                      const char* errorTitle) {
  std::string why;
  if (!w.Commit(path, &why)) ui::MsgBox(why, ui::vbExclamation, errorTitle);
}

}  // namespace amp

namespace {

constexpr char kP1dBTitle[] = "P1dB Test";
constexpr char kAttTip[] = "Tick to read from file (Freq, mag and phase format)";
// Start refuses single frequencies above this (MHz).
constexpr double kStartMaxMhz = amp::kLinkBuild ? 8192 : 6010;
constexpr const char* kStartMaxText = amp::kLinkBuild ? "Max Freq is 8192 MHz" : "Max Freq is 6010 MHz";
constexpr int kP1dBLast = amp::kP1dBLevels - 1;  // index of -20 dBm

}  // namespace

// Builds the controls, connects them and fills in the starting values last. The handlers are
// already connected by then, but the boxes are still unticked, so unticking them in Form_Load
// emits no signal.
P1dBForm::P1dBForm(QWidget* parent) : QDialog(parent) {
  setObjectName("P1dBForm");
  setWindowTitle("P1dB Utility");
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  top->addLayout(left);

  Frame2 = MakeFrame(this, "Frame2", "Enter Values (port1 sweeps -20 to +3 dBm)");
  auto* entries = new QGridLayout(Frame2);
  auto label = [&](const char* name, const char* text, int row) {
    entries->addWidget(Make<QLabel>(Frame2, name, text), row, 0);
  };
  label("Label7", "Measurement Title", 0);
  Text7 = Make<QLineEdit>(Frame2, "Text7");
  entries->addWidget(Text7, 0, 1, 1, 2);
  label("Label1", "Test Freq (MHz)", 1);
  Text1 = Make<QLineEdit>(Frame2, "Text1");
  entries->addWidget(Text1, 1, 1);
  Check1 = Make<QCheckBox>(Frame2, "Check1", "Use sweep plan",
                           "Tick to use current sweep plan instead of single frequency point");
  entries->addWidget(Check1, 1, 2);
  label("Label2", "Input Attenuation (dB)", 2);
  Text2 = Make<QLineEdit>(Frame2, "Text2");
  entries->addWidget(Text2, 2, 1);
  Check2 = Make<QCheckBox>(Frame2, "Check2", "Read from file", kAttTip);
  entries->addWidget(Check2, 2, 2);
  label("Label3", "Output Attenuation (dB)", 3);
  Text3 = Make<QLineEdit>(Frame2, "Text3");
  entries->addWidget(Text3, 3, 1);
  Check3 = Make<QCheckBox>(Frame2, "Check3", "Read from file", kAttTip);
  entries->addWidget(Check3, 3, 2);
  label("Label5", "Input Cable Loss (dB)", 4);
  Text5 = Make<QLineEdit>(Frame2, "Text5");
  entries->addWidget(Text5, 4, 1);
  left->addWidget(Frame2);

  Frame1 = MakeFrame(this, "Frame1", "Measure");
  auto* measure = new QGridLayout(Frame1);
  Command5 = Make<QPushButton>(Frame1, "Command5", "Calibrate", "Click to calibrate set up");
  Command1 = Make<QPushButton>(Frame1, "Command1", "Start", "Click to start a measurement");
  Command4 = Make<QPushButton>(Frame1, "Command4", "Save", "Click to save data to disk");
  Command3 = Make<QPushButton>(Frame1, "Command3", "Print", "Click to print graphics");
  Command2 = Make<QPushButton>(Frame1, "Command2", "Close", "Click to close form and exit");
  QPushButton* buttons[] = {Command5, Command1, Command4, Command3, Command2};
  for (int i = 0; i < 5; ++i) {
    // Push buttons in a QDialog are auto-default, so without this Enter in a text box could press
    // one of them and start a calibration.
    buttons[i]->setAutoDefault(false);
    measure->addWidget(buttons[i], 0, i);
  }
  ProgressBar1 = Make<QProgressBar>(Frame1, "ProgressBar1");
  ProgressBar1->setRange(0, 100);
  measure->addWidget(ProgressBar1, 1, 0, 1, 5);
  measure->addWidget(Make<QLabel>(Frame1, "Label4", " P1dB (dBm)"), 2, 0);
  Text4 = Make<QLineEdit>(Frame1, "Text4");
  measure->addWidget(Text4, 2, 1);
  measure->addWidget(Make<QLabel>(Frame1, "Label6", "Gain (dB)"), 2, 2);
  Text6 = Make<QLineEdit>(Frame1, "Text6");
  measure->addWidget(Text6, 2, 3);
  // A doubtful result keeps its value and says so (" ?").
  platform::controls::HoldLongestTexts(Text4, {"-123.45 ?"});
  platform::controls::HoldLongestTexts(Text6, {"-123.45"});
  left->addWidget(Frame1);

  NTGraph1 = new platform::ResultChart(this);
  NTGraph1->setObjectName("NTGraph1");
  NTGraph1->setMinimumSize(420, 320);
  top->addWidget(NTGraph1, 1);

  // Makes the slot for a button or box. While busy_ is set the call is dropped, Close included, so
  // a run cannot be started inside another one. The member pointer is copied into the inner lambda
  // because that lambda outlives this call.
  auto guarded = [this](void (P1dBForm::*f)()) {
    return [this, f] {
      if (busy_) return;  // a run lets events in after each point
      platform::controls::Guarded(kP1dBTitle, [&] { (this->*f)(); });
    };
  };
  connect(Check1, &QCheckBox::toggled, this, guarded(&P1dBForm::Check1_Click));
  connect(Check2, &QCheckBox::toggled, this, guarded(&P1dBForm::Check2_Click));
  connect(Check3, &QCheckBox::toggled, this, guarded(&P1dBForm::Check3_Click));
  connect(Command5, &QPushButton::clicked, this, guarded(&P1dBForm::Command5_Click));
  connect(Command1, &QPushButton::clicked, this, guarded(&P1dBForm::Command1_Click));
  connect(Command4, &QPushButton::clicked, this, guarded(&P1dBForm::Command4_Click));
  connect(Command3, &QPushButton::clicked, this, guarded(&P1dBForm::Command3_Click));
  connect(Command2, &QPushButton::clicked, this, guarded(&P1dBForm::Command2_Click));
  Form_Load();
}

// Close only hides the window, so the sweep plan may have changed by the next show. When
// planMiddle_ gives no text, the frequency in Text1 stays as it was.
void P1dBForm::showEvent(QShowEvent* e) {
  if (const auto middle = planMiddle_.TextIfPlanChanged()) Show(Text1, *middle);
  QDialog::showEvent(e);
}

// Puts the entries and result boxes back to their starting values. The calibration and the
// measured arrays are not touched here.
void P1dBForm::Form_Load() {
  planMiddle_ = {};
  if (const auto middle = planMiddle_.TextIfPlanChanged()) Show(Text1, *middle);
  Show(Text2, rt::Format(0, "#0.0"));
  Show(Text3, rt::Format(0, "#0.0"));
  Show(Text5, rt::Format(0, "#0.0"));
  Show(Text4, rt::Format(-99, "#0.00"));
  Show(Text6, rt::Format(-99, "#0.00"));
  Show(Text7, "P1dB Test");
  Command5->setText("Calibrate");
  Text1->setEnabled(true);
  // Unticking a ticked box runs its handler, which enables the matching text box again.
  for (QCheckBox* box : {Check1, Check2, Check3}) box->setChecked(false);
  AttFileNoteShown = false;
}

void P1dBForm::Check1_Click() { Text1->setEnabled(!Check1->isChecked()); }
void P1dBForm::Check2_Click() { ReadAttenuationFile(true); }
void P1dBForm::Check3_Click() { ReadAttenuationFile(false); }
// Hiding instead of destroying keeps the reference, the results and the entries for the next show.
void P1dBForm::Command2_Click() { hide(); }
void P1dBForm::Command3_Click() { amp::PrintAmplifierWindow(*this); }

// Loads attenuation per plan point into AttInTable or AttOutTable, which a sweep-plan run uses in
// place of the typed value. Rows are matched to points by position alone: the first row goes to
// point 0, whatever frequency it names. Unticking enables the text box again and leaves the table
// as it is.
void P1dBForm::ReadAttenuationFile(bool input) {
  QCheckBox* box = input ? Check2 : Check3;
  QLineEdit* text = input ? Text2 : Text3;
  if (!box->isChecked()) {
    text->setEnabled(true);
    return;
  }
  if (!AttFileNoteShown) {
    ui::MsgBox("Note: data file must match (number of points and frequency) sweep plan exactly.");
    AttFileNoteShown = true;
  }
  // Clearing the box runs this handler again, which enables its text box.
  auto refuse = [&] { box->setChecked(false); };
  try {
    const std::filesystem::path folder = platform::paths::DataFolder();
    std::error_code ec;
    std::filesystem::current_path(folder, ec);
    ui::FileDialogOptions o;
    o.initialDir = folder.string();
    o.overwritePrompt = false;
    o.filter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
    o.filterIndex = 2;
    const std::optional<std::string> chosen = ui::OpenFileDialog(o);
    if (!chosen) return refuse();

    // Into a copy: a file that ends early or does not read changes nothing.
    std::array<float, kMaxPoints>& table = input ? AttInTable : AttOutTable;
    auto copy = std::make_unique<std::array<float, kMaxPoints>>(table);
    rt::TextReader in = rt::TextReader::Open(std::filesystem::path(*chosen));
    bool warned = false;
    // The limit keeps a long plan from running past the table; a plan of zero points reads
    // nothing.
    const int32_t n = std::clamp<int32_t>(Plan().NumPoints, 0, kMaxPoints);
    for (int32_t i = 0; i < n; ++i) {
      in.InputDouble();  // frequency
      // The sign is dropped, so a file that gives a 10 dB pad as -10 and one that gives it as 10
      // both load 10.
      const double mag = std::abs(in.InputDouble());
      in.InputDouble();  // phase
      // A value above 60 dB is not stored: the point keeps the entry the copy began with. The
      // warning comes once per file, not once per row.
      if (mag > 60) {
        if (!warned) ui::MsgBox("Suspect attenuation value (>60 dB). Check file data.");
        warned = true;
        continue;
      }
      (*copy)[static_cast<size_t>(i)] = static_cast<float>(mag);
    }
    table = *copy;
    text->setEnabled(false);
  } catch (const rt::Error& e) {
    refuse();
    ui::MsgBox(e.Description(), ui::vbExclamation, input ? "Read AttIn" : "Read AttOut");
  }
}

// Takes the typed losses for the coming run and writes them back rounded, so the boxes show the
// numbers used. Both Calibrate and Start call it, so a loss changed after calibrating counts from
// the next Start.
void P1dBForm::ReadAttenuations() {
  AttIn = Round2(Text2);
  AttOut = Round2(Text3);
  InCableLoss = rt::HeldSingle(Round2(Text5));
  Show(Text2, rt::Format(AttIn, "#0.00"));
  Show(Text3, rt::Format(AttOut, "#0.00"));
  Show(Text5, rt::Format(InCableLoss, "#0.00"));
  repaint();
}

// Stores the through reference for one point or for the whole plan. The checks come first, so a
// refusal among them leaves an earlier calibration usable; once the reference is cleared further
// down, only a run in which all points succeed sets CalDone again.
void P1dBForm::Command5_Click() {
  if (!amp::kLinkBuild && Link().DemoActive) {
    ui::MsgBox(kNotInDemoMode);
    return;
  }
  amp::RunScope scope;
  const amp::RunningFlag running(busy_);
  const SweepPlanState& plan = Plan();
  if (CalibrationRefused()) return;
  const bool overPlan = Check1->isChecked();
  if (overPlan && plan.NumPoints > 201) {
    ui::MsgBox("This utility only supports up to 201 measurement points. Change your sweep plan.");
    return;
  }
  if (overPlan && plan.IFBWIndex > 6) {
    ui::MsgBox(
        "This utility only supports bandwidths of 1kHz or higher. Adjust the measurement "
        "bandwidth.");
    return;
  }
  if (!overPlan) {
    const double mhz = rt::Val(Text1->text().toStdString());
    if (mhz > plan.FreqMax / 1e6) {
      ui::MsgBox("Max Freq exceeded", ui::vbExclamation, kP1dBTitle);
      return;
    }
    const std::optional<int32_t> point = amp::SnapToPlan(mhz);
    if (!point) {
      ui::MsgBox("Test Frequency Outisde Cal Range", ui::vbExclamation, "P1dB Calibrate");
      return;
    }
    TestPoint = *point;
    // The typed frequency gives way to that of the plan point chosen, so the user sees where the
    // calibration is really made.
    Show(Text1, amp::PointFrequencyText(TestPoint));
  }
  Command5->setText("Calibrate");
  // From here the old reference counts as gone, since the loop overwrites its rows; no response
  // from the analyser therefore leaves the window uncalibrated.
  CalDone = false;
  thru_.Clear();
  ReadAttenuations();
  ui::MsgBox("Connect through (exclude DUT and IN/OUT attenuators)", ui::vbInformation,
             "P1dB Calibration");
  if (!amp::Probe()) {
    ui::MsgBox("No Response", ui::vbCritical, "P1dB Calibrate.");
    return;
  }
  if (overPlan) TestPoint = 0;
  const int32_t first = TestPoint;
  const int32_t count = overPlan ? plan.NumPoints : 1;
  scope.Hourglass();
  ProgressBar1->setValue(0);
  bool everyPoint = true;
  for (int32_t i = 1; i <= count; ++i) {
    // TestPoint counts from 0 and the analyser calls from 1: TestPoint 0 is passed as point 1, and
    // RunP1dBCal stores it in row 0 again.
    amp::ParkOnPoint(static_cast<int16_t>(TestPoint + 1));
    // A failed point does not stop the loop; the rest are still read, but the calibration as a
    // whole is not accepted.
    if (!RunP1dBCal(static_cast<int16_t>(TestPoint + 1), AttIn, AttOut, InCableLoss))
      everyPoint = false;
    ++TestPoint;
    ProgressBar1->setValue(static_cast<int>(rt::Int(static_cast<double>(i) / count * 100)));
    ui::DoEvents();
  }
  // Complete only when every point has its reference.
  if (everyPoint) {
    Command5->setText("Calibrate*");
    CalDone = true;
    // Records which points the reference covers, for Start to test through StillHolds, OverPlan
    // and Covers.
    thru_.Capture(first, count, overPlan);
  }
  // The loop leaves TestPoint one past the point calibrated: for point 57 it ends at 58, so 57 is
  // kept.
  if (!overPlan) CalPoint = TestPoint - 1;
}

// Reads all levels at point n, counted from 1, and stores the complex readings in row n - 1 of
// RefThru. The row is written even when the reading fails, so the caller must heed the return
// value. The losses take no part: the reference is of the bare through, and they are added to the
// results later.
bool P1dBForm::RunP1dBCal(int16_t n, double /*attIn*/, double /*attOut*/, float /*inCableLoss*/) {
  amp::LevelRun run;
  run.point = n;
  run.highestDbm = amp::kP1dBHighestDbm;
  run.levels = amp::kP1dBLevels;
  run.waitMs = true;
  run.title = kP1dBTitle;
  amp::LevelReadings r;
  const bool ok = amp::ReadLevelsAtPoint(run, r);
  const size_t p = static_cast<size_t>(n - 1);
  for (int k = 0; k < amp::kP1dBLevels; ++k) {
    RefThru->Re[p][static_cast<size_t>(k)] = static_cast<float>(r.SRe[static_cast<size_t>(k)]);
    RefThru->Im[p][static_cast<size_t>(k)] = static_cast<float>(r.SIm[static_cast<size_t>(k)]);
  }
  return ok;
}

// Measures the device at one point or over the plan. It first settles whether the reference fits
// what is to be measured, then reads the losses, asks for the device and runs the points, keeping
// each result by index. A single-frequency run draws its chart in RunP1dBTest, a plan run at the
// end.
void P1dBForm::Command1_Click() {
  if (!amp::kLinkBuild && Link().DemoActive) {
    ui::MsgBox(kNotInDemoMode);
    return;
  }
  amp::RunScope scope;
  const amp::RunningFlag running(busy_);
  const SweepPlanState& plan = Plan();
  const bool overPlan = Check1->isChecked();
  if (!overPlan) {
    const double mhz = rt::Val(Text1->text().toStdString());
    if (mhz > kStartMaxMhz) {
      ui::MsgBox(kStartMaxText, ui::vbExclamation, kP1dBTitle);
      return;
    }
    const std::optional<int32_t> point = amp::SnapToPlan(mhz);
    if (!point) {
      ui::MsgBox("Test Frequency Outisde Cal Range", ui::vbExclamation, kP1dBTitle);
      return;
    }
    TestPoint = *point;
    Show(Text1, amp::PointFrequencyText(TestPoint));
  }
  // A reference made under another plan or analyser calibration no longer
  // corrects the same path.
  const bool calHolds = CalDone && thru_.StillHolds();
  if (!calHolds) {
    if (ui::MsgBox("Cal Not Done. Continue?", ui::vbYesNo, kP1dBTitle) == ui::vbNo) return;
  } else if (overPlan && !thru_.OverPlan()) {
    // Points without a reference would give meaningless gains.
    ui::MsgBox("Cal Not at Correct Freq. Unable to continue");
    return;
  } else if (!overPlan && !thru_.Covers(TestPoint)) {
    if constexpr (amp::kLinkBuild) {
      if (ui::MsgBox("Cal Not at Correct Freq. Continue?", ui::vbYesNo, kP1dBTitle) == ui::vbNo) return;
    } else {
      ui::MsgBox("Cal Not at Correct Freq. Unable to continue");
      return;
    }
  }
  ReadAttenuations();
  ui::MsgBox("Connect DUT", ui::vbInformation, kP1dBTitle);
  if (!amp::Probe()) {
    ui::MsgBox("No Response", ui::vbCritical, kP1dBTitle);
    return;
  }
  if (overPlan) TestPoint = 0;
  const int32_t count = overPlan ? std::clamp<int32_t>(plan.NumPoints, 1, kMaxPoints) : 1;
  scope.Hourglass();
  ProgressBar1->setValue(0);
  for (int32_t i = 1; i <= count; ++i) {
    // Results are filed by loop index. In a plan run this equals TestPoint; a single-frequency run
    // fills entry 0 whichever point it measures.
    const size_t at = static_cast<size_t>(i - 1);
    amp::ParkOnPoint(static_cast<int16_t>(TestPoint + 1));
    // Both results are reset before each point, because RunP1dBTest leaves them alone where it
    // fails and the last point's values would otherwise pass for this one's.
    P1dBResult = kNoP1dB;
    GainResult = kNoGain;
    if (overPlan && Check2->isChecked()) AttIn = AttInTable[at];
    if (overPlan && Check3->isChecked()) AttOut = AttOutTable[at];
    const bool measured = RunP1dBTest(static_cast<int16_t>(TestPoint + 1), AttIn, AttOut,
                                      InCableLoss, GainResult, P1dBResult);
    Show(Text4, rt::Format(P1dBResult, "#0.00") + (ResultDoubtful ? " ?" : ""));
    // GainResult spans the attenuators as well as the device, so their losses are added back: -12
    // dB measured with 10 dB before and 20 dB after the device shows as 18.00.
    Show(Text6, rt::Format(GainResult + AttIn + AttOut, "#0.00"));
    ++TestPoint;
    ProgressBar1->setValue(static_cast<int>(rt::Int(static_cast<double>(i) / count * 100)));
    ui::DoEvents();
    PointGain[at] = GainResult;
    PointP1dB[at] = P1dBResult;
    // Both tests are needed: RunP1dBTest also returns true when the readings succeeded but no
    // compression point came out, and P1dBResult then still holds kNoP1dB.
    pointFound_[at] = measured && P1dBResult != kNoP1dB;
  }
  if (overPlan) DrawPlanChart();
}

// Measures point n, counted from 1, and works out its gain and compression point. It returns false
// only when the levels could not be read; without a usable fit it returns true and leaves p1db as
// the caller set it. LevelGain and LevelPout are overwritten by each point.
bool P1dBForm::RunP1dBTest(int16_t n, double attIn, double attOut, float inCableLoss, float& gain,
                           double& p1db) {
  amp::LevelRun run;
  run.point = n;
  run.highestDbm = amp::kP1dBHighestDbm;
  run.levels = amp::kP1dBLevels;
  run.measurement = true;
  run.waitMs = true;
  run.overloadWatch = !amp::kLinkBuild;
  run.title = kP1dBTitle;
  amp::LevelReadings r;
  if (!amp::ReadLevelsAtPoint(run, r)) return false;

  const size_t p = static_cast<size_t>(n - 1);
  for (size_t k = 0; k <= kP1dBLast; ++k) {
    double qRe, qIm;
    // Dividing by the through reading of the same point and level removes the response of the test
    // path, leaving the device and its attenuators.
    CDiv(r.SRe[k], r.SIm[k], RefThru->Re[p][k], RefThru->Im[p][k], qRe, qIm);
    LevelGain[k] = CdB(qRe, qIm);
    // Not yet dBm: until the conversion further down, LevelPout holds scaled receiver magnitudes,
    // the unit in which the fit gives its result and the level table is entered.
    LevelPout[k] = r.B2[k] * 1e4;
  }
  // The lowest level, -20 dBm, compresses the device least, so its gain serves as the uncompressed
  // gain G0.
  const float g0 = static_cast<float>(LevelGain[kP1dBLast]);
  gain = g0;

  const std::span<const double> gains(LevelGain.data(), kP1dBLast + 1);
  const int k = amp::CompressionLevel(gains, g0);
  // If the gain at the chosen level has fallen by less than 0.5 dB, the 1 dB point is not well
  // supported: with G0 at 20.0 and 19.7 there, the drop is 0.3 and the result is marked.
  ResultDoubtful = g0 - LevelGain[k] < 0.5;
  // The receiver magnitude as a function of the gain, read at G0 - 1 dB.
  const std::optional<double> y1 =
      amp::QuadraticAt(P1dBFit, gains, std::span<const double>(LevelPout.data(), kP1dBLast + 1),
                       amp::FitWindowAround(k, kP1dBLast), g0 - 1.0);
  if (!y1) ResultDoubtful = true;

  // Point n lies n - 1 steps above the start: from 100 MHz in 1 MHz steps, point 3 is 102 MHz. For
  // a single frequency Text1 already holds the plan point's own value, put there by Start.
  const double f = Check1->isChecked() ? Plan().FreqStart + (n - 1) * Plan().FreqStep
                                       : rt::Val(Text1->text().toStdString()) * 1e6;
  try {
    amp::BuildLevelTable(LevelTable);
    // The receiver sits behind the output attenuator, so its loss is added to give the level at
    // the device: -8 dBm read through 20 dB means 12 dBm.
    const double found = y1 ? amp::ReceiverLevelDbm(LevelTable, f, *y1) + attOut : p1db;
    for (int j = kP1dBLast; j >= 0; --j) LevelPout[j] = amp::ReceiverLevelDbm(LevelTable, f, LevelPout[j]);
    // Assigned last, so an error raised in the table work leaves p1db at the caller's value and
    // the point is not taken as found.
    p1db = found;
  } catch (const rt::Error&) {
    ui::MsgBox("I/O File Error", ui::vbCritical, kP1dBTitle);
    return true;
  }
  if (!Check1->isChecked()) DrawLevelChart(attIn, inCableLoss);
  return true;
}

// Plots gain and output power against the device's input power for the levels of the last point.
// It needs LevelPout already in dBm.
void P1dBForm::DrawLevelChart(double attIn, float inCableLoss) {
  double lower = 100, upper = -100;
  for (int k = kP1dBLast; k >= 0; --k) {
    const double gain = LevelGain[k] + AttIn + AttOut, pout = LevelPout[k] + AttOut;
    lower = std::min({lower, gain, pout});
    upper = std::max({upper, gain, pout});
  }
  // The nominal -20 to +3 dBm sweep gets a margin of 2 dB below and 1 dB above, then moves down by
  // the input losses: 10 dB of attenuation and no cable loss give -32 to -6.
  double xLower = rt::Int(-22 - attIn - inCableLoss);
  double xUpper = rt::Int(4 - attIn - inCableLoss);
  if (xLower == 0) xLower = -0.5;
  // An edge falling on 0 is moved outward by half a unit: 4 dB of input loss would put the upper
  // edge at 0, and it becomes 0.5.
  if (xUpper == 0) xUpper = 0.5;
  // The levels stepped place the x range; it widens to every input power
  // measured, so that each is seen: without a through calibration every
  // gain is the -220 dB floor and the input powers lie 220 dB further on.
  double pinLower = xLower, pinUpper = xUpper;
  for (int k = kP1dBLast; k >= 0; --k) {
    // Output level less total gain is the level sent into the input attenuator; taking off AttIn
    // gives the device's input. With -10 dBm read, a total gain of -5 dB and 10 dB of attenuation,
    // this is -15 dBm.
    const double pin = LevelPout[k] - LevelGain[k] - AttIn;
    // An infinite value would stretch the axis without limit, so it has no say in the range.
    if (!std::isfinite(pin)) continue;
    pinLower = std::min(pinLower, pin);
    pinUpper = std::max(pinUpper, pin);
  }
  if (pinLower < xLower) xLower = amp::ChartLower(pinLower);
  if (pinUpper > xUpper) xUpper = amp::ChartUpper(pinUpper);
  platform::ResultChart& c = *NTGraph1;
  StartChart(c, ChartKind::P1dBLevels);
  c.SetRange(xLower, xUpper, amp::ChartLower(lower), amp::ChartUpper(upper));
  // The colour and name go to the current element: first element 0, the gain, then the one
  // AddElement creates, element 1. PlotXY picks the curve by these numbers.
  c.SetElementLineColor(255 * 65536);
  c.SetElementName("Gain");
  c.AddElement();
  c.SetElementLineColor(255);
  c.SetElementName("Pout");
  c.ShowElements(true);
  for (int k = kP1dBLast; k >= 0; --k) {
    const double pin = LevelPout[k] - LevelGain[k] - AttIn;
    c.PlotXY(pin, LevelGain[k] + AttIn + AttOut, 0);
    c.PlotXY(pin, LevelPout[k] + AttOut, 1);
  }
}

// After a plan run with file values AttIn holds the last point's attenuation, so the chart and the
// report look up each point's own here.
double P1dBForm::PointAttIn(int32_t i) const {
  return Check2->isChecked() ? AttInTable[static_cast<size_t>(i)] : AttIn;
}
double P1dBForm::PointAttOut(int32_t i) const {
  return Check3->isChecked() ? AttOutTable[static_cast<size_t>(i)] : AttOut;
}

// Draws gain and compression point over the plan's frequencies, then puts the frequency, level and
// gain of the highest compression point into the text boxes. A first pass finds the range, because
// the chart needs it before anything is plotted.
void P1dBForm::DrawPlanChart() {
  const SweepPlanState& plan = Plan();
  const int32_t n = std::clamp<int32_t>(plan.NumPoints, 1, kMaxPoints);
  double lower = 100, upper = -100;
  for (int32_t i = 0; i < n; ++i) {
    // Points without a result hold marker values, which would distort the vertical scale.
    if (!pointFound_[static_cast<size_t>(i)]) continue;
    // Only the gain needs the attenuators added: PointP1dB already includes the output attenuation
    // from RunP1dBTest.
    const double g = PointGain[static_cast<size_t>(i)] + PointAttIn(i) + PointAttOut(i);
    lower = std::min({lower, g, PointP1dB[static_cast<size_t>(i)]});
    upper = std::max({upper, g, PointP1dB[static_cast<size_t>(i)]});
  }
  platform::ResultChart& c = *NTGraph1;
  StartChart(c, ChartKind::P1dBPlan);
  c.SetRange(plan.FreqStart / 1e6, plan.FreqStop / 1e6, amp::ChartLower(lower),
             amp::ChartUpper(upper));
  c.SetElementLineColor(255 * 65536);
  c.SetElementName("Gain");
  c.AddElement();
  c.SetElementLineColor(255);
  c.SetElementName("P1dB");
  c.ShowElements(true);
  double best = 0, bestGain = 0;
  for (int32_t i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(i);
    if (!pointFound_[at]) continue;  // a failed point is neither drawn nor the best
    const double x = (i * plan.FreqStep + plan.FreqStart) / 1e6;
    const double g = PointGain[at] + PointAttIn(i) + PointAttOut(i);
    c.PlotXY(x, g, 0);
    c.PlotXY(x, PointP1dB[at], 1);
    if (PointP1dB[at] > best) {
      best = PointP1dB[at];
      bestGain = g;
      Show(Text1, rt::Format(x, "###0.0000"));
    }
  }
  Show(Text4, rt::Format(best, "#0.00"));
  Show(Text6, rt::Format(bestGain, "#0.00"));
}

// Writes the held results without measuring again: one row per level for a single frequency, one
// row per plan point when the sweep plan is ticked.
void P1dBForm::Command4_Click() {
  const std::optional<std::filesystem::path> path = amp::ChooseResultFile();
  if (!path) return;
  rt::TextWriter w;
  amp::WriteResultHead(w, Text7->text().toStdString());
  if (!Check1->isChecked()) {
    w.LinePrint("Test Frequency (MHz)=" +
                rt::Format(rt::Val(Text1->text().toStdString()), "###0.0000"));
    w.LinePrint("Measured P1dB (dBm)=" + rt::Format(P1dBResult, "#0.00") +
                (ResultDoubtful ? " ?" : ""));
    w.EndLine();
    w.LinePrint("  Pin(dBm)   Gain(dB)    Pout(dBm)");
    // Index kP1dBLast is the lowest level, so counting down lists the rows by rising source level.
    // The columns use the same sums as the level chart.
    for (int k = kP1dBLast; k >= 0; --k) {
      w.Print(rt::Format(LevelPout[k] - LevelGain[k] - AttIn, "#0.00"))
          .Zone()
          .Print(rt::Format(LevelGain[k] + AttIn + AttOut, "#0.00"))
          .Zone()
          .Print(rt::Format(LevelPout[k] + AttOut, "#0.00"))
          .EndLine();
    }
  } else {
    const SweepPlanState& plan = Plan();
    w.LinePrint("Frequency(MHz)  Gain(dB)   P1dB(dBm)");
    const int32_t n = std::clamp<int32_t>(plan.NumPoints, 0, kMaxPoints);
    // Each plan point gets a row, including those without a result, which show the marker values,
    // so rows stay in step with the plan.
    for (int32_t i = 1; i <= n; ++i) {
      const size_t at = static_cast<size_t>(i - 1);
      const double g = PointGain[at] + PointAttIn(i - 1) + PointAttOut(i - 1);
      // The frequency is rounded to 1 kHz. The tab stops put the other two columns one place to
      // the right of where their headings start, at 17 and 28.
      w.Print(rt::Round(((i - 1) * plan.FreqStep + plan.FreqStart) / 1e6, 3))
          .Tab(18)
          .Print(rt::Format(g, "#0.0"))
          .Tab(29)
          .Print(rt::Format(PointP1dB[at], "#0.0"))
          .EndLine();
    }
  }
  amp::CommitResultFile(w, *path, "Save P1dB");
}

P1dBForm& P1dBFormWindow() { return mixamp_window::TheWindow<P1dBForm>(); }
