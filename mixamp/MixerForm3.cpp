/*
 * Measures how a mixer's conversion gain falls as its RF input level rises, and finds the inputs
 * at which the output is 0.1 dB and 1 dB down. The steps share one set of plan, calibration and
 * result fields: Apply fills a plan point per level, the optional power calibration takes one
 * reading, the through stores the port-1 volts at each level, and Measure divides the IF output by
 * those volts. A new plan clears both calibration flags, so a through must follow it before
 * Measure runs. A saved page restores the plan, the through and the results together.
 */
#include "mixamp/MixerForm3.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "graph/displaycolours.h"
#include "graph/printform.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "mixamp/SelectInstrument.h"
#include "mixamp/chartkinds.h"
#include "mixamp/instrumentstate.h"
#include "mixamp/instruments_help.h"
#include "mixamp/mixercalfile.h"
#include "mixamp/mixercalpage.h"
#include "mixamp/mixercalvalues.h"
#include "mixamp/mixerframe.h"
#include "mixamp/mixerwindow_util.h"
#include "mixamp/windowinstance.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/printer.h"
#include "platform/resultchart.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "rfmath/complex.h"
#include "rfmath/cspline.h"
#include "rfmath/twoport.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace ui = platform::ui;
using mixamp_charts::ChartKind;
using mixamp_charts::StartChart;
using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::PaintBackColour;
using platform::controls::Q;
using namespace mixer_window;  // what the mixer windows share

namespace {
constexpr char kCaption3[] = "Mixer measurements 3 (output compression)";
// With 0.5 dB steps the full range gives (6 + 17) / 0.5 + 1 = 47 levels, the longest plan Apply
// can make. Widening the range or narrowing the step lengthens the arrays that are needed.
constexpr double kLowestStartDbm = -17, kHighestEndDbm = 6;  // the port-1 level range
constexpr double kStepDb = 0.5, kSearchStepDb = 0.1;
// Largest difference in dB, either way, between the meter and the internal reading that is still
// applied as a correction.
constexpr double kMeterLimitDb = 3.5;
// Blue sits in the high byte and red in the low one, so this is 0xFF0000 in blue-green-red order.
constexpr int32_t kBlue = 255 * 65536;
}  // namespace

// ===================================================================== window
MixerForm3::MixerForm3(QWidget* parent, SelectInstrument* instruments)
    : QDialog(parent), instruments_(instruments) {
  mixer_window::MixerFrame frame(*this, "MixerForm3", kCaption3);
  frame.Menu("File", {{&LoadCal, "Load cal and plan"},
                      {&SaveCal, "Save cal and plan"},
                      {&SaveMixMeas, "Save measurements"},
                      {&Print, "Print"}});
  frame.Menu("Instruments", {{&InstSelect, "Select LO source and power meter"},
                             {&Cable_loss, "Set IF cable loss"}});

  auto [f1, g1] = frame.Step("Frame1", "1. Measurement plan");
  Text1 = Make<QLineEdit>(f1, "Text1", "1000.0");
  Text2 = Make<QLineEdit>(f1, "Text2", "30.0");
  Text3 = Make<QLineEdit>(f1, "Text3", "1030.0");
  // The LO box is for display: Apply works the LO out from RF, IF and the side, and writes it
  // here.
  Text3->setEnabled(false);
  Check1 = Make<QCheckBox>(f1, "Check1", "Hi side LO");
  Text4 = Make<QLineEdit>(f1, "Text4", "-17");
  Text5 = Make<QLineEdit>(f1, "Text5", "+3");
  Text6 = Make<QLineEdit>(f1, "Text6", "10.0");
  Command1 = Make<QPushButton>(f1, "Command1", "Apply");
  g1->addWidget(new QLabel("RF (MHz)", f1), 0, 0);
  g1->addWidget(Text1, 0, 1);
  g1->addWidget(new QLabel("IF (MHz)", f1), 1, 0);
  g1->addWidget(Text2, 1, 1);
  g1->addWidget(new QLabel("LO (MHz)", f1), 2, 0);
  g1->addWidget(Text3, 2, 1);
  g1->addWidget(Check1, 2, 2);
  g1->addWidget(new QLabel("RF (dBm)", f1), 3, 0);
  g1->addWidget(Text4, 3, 1);
  g1->addWidget(Text5, 3, 2);
  g1->addWidget(new QLabel("LO (dBm)", f1), 4, 0);
  g1->addWidget(Text6, 4, 1);
  g1->addWidget(Command1, 5, 0);

  auto [f2, g2] = frame.Step<QHBoxLayout>("Frame2", "2. Power calibration");
  Command2 = Make<QPushButton>(f2, "Command2", "Calibrate");
  Check2 = Make<QCheckBox>(f2, "Check2", "Skip this step",
                           "Check to skip a power calibration using an external power meter. instead use "
                           "stored instrument sensitivity values.");
  // Ticked from the start, so the through calibration can run without a power calibration until
  // the user clears the box.
  Check2->setChecked(true);
  g2->addWidget(Command2);
  g2->addWidget(Check2);

  auto [f3, g3] = frame.Step<QHBoxLayout>("Frame3", "3. Through calibration");
  Command5 = Make<QPushButton>(f3, "Command5", "Calibrate");
  g3->addWidget(Command5);

  auto [f4, g4] = frame.Step<QHBoxLayout>("Frame4", "4. Measurement");
  Command3 = Make<QPushButton>(f4, "Command3", "Measure");
  g4->addWidget(Command3);

  auto [f5, g5] = frame.Step("Frame5", "Compression values");
  Text7 = Make<QLineEdit>(f5, "Text7", "-");
  Text8 = Make<QLineEdit>(f5, "Text8", "-");
  g5->addWidget(new QLabel("Pin (dBm) for 0.1 dB compression", f5), 0, 0);
  g5->addWidget(Text7, 0, 1);
  g5->addWidget(new QLabel("Pin (dBm) for 1 dB compression", f5), 1, 0);
  g5->addWidget(Text8, 1, 1);
  for (QLineEdit* box : {Text7, Text8}) platform::controls::HoldLongestTexts(box, {"Not in range", "-123.45"});
  Command4 = Make<QPushButton>(this, "Command4", "Exit");
  frame.Left()->addWidget(Command4);

  NTGraph1 = frame.Chart("NTGraph1");

  auto click = [&frame](QPushButton* b, void (MixerForm3::*h)()) { frame.OnClick(b, h); };
  auto menu = [&frame](QAction* a, void (MixerForm3::*h)()) { frame.OnTrigger(a, h); };
  click(Command1, &MixerForm3::Command1_Click);
  click(Command2, &MixerForm3::Command2_Click);
  click(Command3, &MixerForm3::Command3_Click);
  click(Command4, &MixerForm3::Command4_Click);
  click(Command5, &MixerForm3::Command5_Click);
  // Bound to clicked, which Qt emits for a user's click but not for setChecked. Loading a page can
  // therefore set the box without wiping the power calibration flag just read. With toggled that
  // flag would be lost.
  connect(Check2, &QCheckBox::clicked, this, [this] { Check2_Click(); });
  menu(LoadCal, &MixerForm3::LoadCal_Click);
  menu(SaveCal, &MixerForm3::SaveCal_Click);
  menu(SaveMixMeas, &MixerForm3::SaveMixMeas_Click);
  menu(Print, &MixerForm3::Print_Click);
  menu(InstSelect, &MixerForm3::InstSelect_Click);
  menu(Cable_loss, &MixerForm3::Cable_loss_Click);

  Form_Load();
  // Connected last, so the texts given at construction raise no message. textChanged also fires
  // when code calls setText with a different text, so filling the boxes from a loaded page passes
  // through here as well.
  for (QLineEdit* box : {Text1, Text2, Text3, Text4, Text5, Text6})
    connect(box, &QLineEdit::textChanged, this, [] {
      if (!LoSourceReady()) ui::MsgBox(kNoLoSource);
    });
}

MixerForm3::~MixerForm3() = default;

// The fallback is looked up at each call and not stored, so constructing this form does not itself
// bring the shared instrument window into being.
SelectInstrument& MixerForm3::Inst() { return instruments_ ? *instruments_ : SelectInstrumentWindow(); }

// The active colour marks a step as done. The callers keep it in line with the -1/0 flags; the
// colour itself is never read back.
void MixerForm3::PaintButton(QPushButton* b, bool active) {
  const auto& c = DisplayColours();
  PaintBackColour(*b, active ? c.ButtonActiveColour : c.ButtonColour);
}

// A step count of 0 stands for "no plan": Populate_MixMeas3_Form, Measure and Save cal all test
// the count before using plan point 1.
void MixerForm3::Form_Load() {
  MixCmpP01 = MixCmpP1 = MixCmpRefRatio = 0;
  MixCmpStepCount = 0;
  for (QPushButton* b : {Command1, Command2, Command3}) PaintButton(b, false);
}

// Level in dBm at the mixer's RF port for step d, counted from 1. It comes from the through
// reading and not from the nominal level: a port reading of -10.2 dBm with a meter correction of
// +0.4 dB gives -9.8 dBm. RFPortVolts must have been filled by a through or a loaded page.
double MixerForm3::InputLevel(int d) const {
  return VoltsToDbm(Enhancement().SysZo, MixCmpPlan[d - 1].RFPortVolts) + MixCmpMeterCorrection;
}

// ======================================================================= plan
void MixerForm3::Command1_Click() {
  if (busy_) return;
  const auto& ex = ExternalInstruments();
  if (!LoSourceReady()) {
    ui::MsgBox(kNoLoSource);
    return;
  }
  const double rf = BoxValue(Text1) * 1e6, ifq = BoxValue(Text2) * 1e6;
  // Clamped before narrowing because float ends near 3.4e38. An absurd entry then stays finite and
  // is refused by the LO level checks below.
  const float loLevel = rt::CSng(std::clamp(BoxValue(Text6), -1e30, 1e30));
  // The port-1 output reaches -17 .. +6 dBm: both ends are brought inside
  // before the order check, so the steps always fit the arrays and rise.
  const double start = std::max(BoxValue(Text4), kLowestStartDbm);
  const double end = std::min(BoxValue(Text5), kHighestEndDbm);
  // For RF 1000 MHz and IF 30 MHz the LO is 1030 MHz on the high side and 970 MHz on the low side.
  const double lo = Check1->isChecked() ? rf + ifq : rf - ifq;
  const char* refusal = nullptr;
  // Written as a negation so that equal levels, and a NaN, are refused too. After the clamping, 10
  // to 20 dBm becomes 10 to 6 and is refused here.
  if (!(start < end))
    refusal = "Starting RF test power level must be lower than ending power level.";
  else if (rf > kVnaMaxHz || rf < kVnaMinHz)
    refusal = "RF frequency outside the limits of the VNA.";
  else if (ifq > kVnaMaxHz)
    refusal = "IF frequency outside the limits of the VNA.";
  else if (lo < ex.LOMinFreq)
    refusal = "Resulting LO frequency below the minimum from the LO source. Please check values.";
  else if (lo > ex.LOMaxFreq)
    refusal = "Resulting LO frequency above the maximum from the LO source. Please check values.";
  else if (loLevel < ex.LOMinLevel)
    refusal = "LO power below the minimum from the LO source. Please check values.";
  else if (loLevel > ex.LOMaxLevel)
    refusal = "LO power above the maximum from the LO source. Please check values.";
  // Nothing has been stored yet, so a refused entry leaves the earlier plan and its calibrations
  // in force.
  if (refusal) {
    ui::MsgBox(refusal);
    return;
  }
  // Both ends count as steps: -17 to +3 dBm gives 20 / 0.5 + 1 = 41 levels.
  const int n = rt::CInt((end - start) / kStepDb) + 1;
  MixCmpStepCount = static_cast<int16_t>(n);
  for (int i = 0; i < n; ++i) {
    MixCmpLevels[i] = start + kStepDb * i;
    // The frequencies are the same at every point; the sweep is in level alone. Code that needs
    // just the frequencies can therefore read point 1.
    MixPlanPoint& p = MixCmpPlan[i];
    p.SweepFreq = rf;
    p.LOFreq = lo;
    p.RxFreq = ifq + kMixRxOffsetHz;
    p.IFFreq = ifq;
    p.RFLowFlag = rf <= kMixLowFreqHz ? 1 : 0;
    p.IFLowFlag = ifq <= kMixLowFreqHz ? 1 : 0;
  }
  MixCmpLOLevel = loLevel;
  Text3->setText(Q(Mhz4(lo)));
  // The boxes show the levels the plan really uses, which can differ from the entry through the
  // clamping or because the range is no whole number of steps. They are rounded to 0.1 dB for
  // display only.
  Text4->setText(Q(rt::CStr(rt::Round(MixCmpLevels[0], 1))));
  Text5->setText(Q(rt::CStr(rt::Round(MixCmpLevels[n - 1], 1))));
  MixCmpMeterCorrection = 0;
  if (ex.PowerMeterAddress != "Internal")
    ui::MsgBox("Remember to set the port 2 cable loss value. See the Instrument drop down menu.");
  MixCmpPlanSet = -1;
  // The port volts and the meter reading belong to the old levels and frequency, so both
  // calibrations have to be repeated for the new plan.
  MixCmpPowerCalDone = MixCmpThruDone = 0;
  PaintButton(Command1, true);
  PaintButton(Command2, false);
  PaintButton(Command5, false);
}

// Brings the boxes and button colours into line with the stored state, as after loading a page.
// With no plan it leaves the form as it is.
void MixerForm3::Populate_MixMeas3_Form() {
  if (MixCmpStepCount < 1) return;
  const int n = std::min<int>(MixCmpStepCount, kMixMaxPoints);
  const MixPlanPoint& p = MixCmpPlan[0];
  Text1->setText(Q(Mhz4(p.SweepFreq)));
  Text2->setText(Q(Mhz4(p.IFFreq)));
  Text3->setText(Q(Mhz4(p.LOFreq)));
  Text4->setText(Q(rt::CStr(MixCmpLevels[0])));
  Text5->setText(Q(rt::CStr(MixCmpLevels[n - 1])));
  Text6->setText(Q(rt::CStr(MixCmpLOLevel)));
  PaintButton(Command1, MixCmpPlanSet != 0);
  PaintButton(Command2, MixCmpPowerCalDone != 0);
  PaintButton(Command5, MixCmpThruDone != 0);
  Text7->setText(Q(rt::CStr(rt::Round(MixCmpP01, 2))));
  Text8->setText(Q(rt::CStr(rt::Round(MixCmpP1, 2))));
}

// =============================================================== calibrations
bool MixerForm3::CalibrationGuards() {
  if (!LoSourceReady()) {
    ui::MsgBox(kNoInstruments);
    return false;
  }
  if (MixCmpPlanSet == 0) {
    ui::MsgBox("No measurement plan set.");
    return false;
  }
  return true;
}

// Takes one meter reading at a single level, for the through calibration to compare with its own
// reading at the same step. The correction is worked out there, so a new power calibration takes
// effect only once the through is run again.
void MixerForm3::Command2_Click() {
  if (busy_) return;
  UsbWrite("YL");
  if (!CalibrationGuards()) return;
  // The power calibration reads the chosen meter.
  const bool internal = Inst().Get_PwrMeter_adrs() == "Internal";
  if (ui::MsgBox(mixer_window::LevelReadingPrompt(internal), ui::vbOKCancel) != ui::vbOK) return;
  // DoEvents below lets further clicks in while the reading is under way; the busy_ test at the
  // top of the handlers turns them away.
  BusyScope scope(busy_);
  const int n = MixCmpStepCount;
  // Takes the level three steps below the top, or the top one in a plan of three steps or fewer.
  // With 41 steps from -17 dBm, k is 38 and the level is -17 + 0.5 * 37 = 1.5 dBm.
  const int k = n > 3 ? n - 3 : n;
  const MixPlanPoint& p = MixCmpPlan[0];
  SetCwPoint(p.SweepFreq, p.SweepFreq + kMixRxOffsetHz, MixCmpLevels[k - 1]);
  DelayMs(1000);
  ui::DoEvents();
  const float reading = Inst().GetPowerLev(p.SweepFreq, p.RFLowFlag);
  MixCmpMeterVolts = DbmToVolts(Enhancement().SysZo, reading);
  // Kept because the through must compare this reading with the same step's port volts; any other
  // step would put the level difference into the correction.
  MixCmpMeterStep = static_cast<int16_t>(k);
  PaintButton(Command2, true);
  MixCmpPowerCalDone = -1;
}

// A click either way drops the power calibration, so clearing the box means that calibration must
// be run before the through is allowed.
void MixerForm3::Check2_Click() {
  MixCmpPowerCalDone = 0;
  PaintButton(Command2, false);
}

// With the cables joined, steps through the planned levels and stores the volts read internally at
// each. These are both the input axis of the measurement and the divisor of its gain, so Measure
// refuses to run without them.
void MixerForm3::Command5_Click() {
  if (busy_) return;
  UsbWrite("YL");
  if (!CalibrationGuards()) return;
  if (MixCmpPowerCalDone == 0 && !Check2->isChecked()) {
    ui::MsgBox("Power cal (step 1) not completed yet.");
    return;
  }
  if (ui::MsgBox(mixer_window::kJoinCablesPrompt, ui::vbOKCancel) != ui::vbOK) return;
  BusyScope scope(busy_);
  const int n = MixCmpStepCount;
  const float z0 = Enhancement().SysZo;
  StartChart(*NTGraph1, ChartKind::CompressionThru);
  // Both axes span the planned levels, so readings that match the nominal levels fall on the
  // diagonal.
  NTGraph1->SetRange(MixCmpLevels[0], MixCmpLevels[n - 1], MixCmpLevels[0], MixCmpLevels[n - 1]);
  NTGraph1->SetElementLineColor(kBlue);
  NTGraph1->SetElementName("");
  SelectInstrument& inst = Inst();
  for (int i = 1; i <= n; ++i) {
    MixPlanPoint& p = MixCmpPlan[i - 1];
    const double level = MixCmpLevels[i - 1];
    SetCwPoint(p.SweepFreq, p.SweepFreq + kMixRxOffsetHz, level);
    if (i == 1) {
      DelayMs(50);
      ui::DoEvents();
    }
    // The lowest levels get a longer wait before the reading. At -17 dBm as the first step this
    // adds to the wait above, 100 ms in all.
    if (level < -14) DelayMs(50);
    const float P = inst.GetPowerLev_Int(p.SweepFreq, p.RFLowFlag);
    p.RFPortVolts = DbmToVolts(z0, P);
    NTGraph1->PlotXY(level, P, 0);
    ui::DoEvents();
  }
  // Without a usable meter reading, or with the step skipped, the internal readings stand alone
  // and the correction is 0 dB.
  if (MixCmpPowerCalDone == 0 || MixCmpMeterStep < 1 || Check2->isChecked()) {
    MixCmpMeterVolts = 0;
    MixCmpMeterStep = 1;
    MixCmpMeterCorrection = 0;
  } else {
    // One ratio at one level serves as the correction for all levels. Meter volts of 0.25 against
    // 0.24 read internally give 20 * log10(1.0417) = +0.35 dB; a ratio of 1.5 gives 3.52 dB, which
    // is over the limit and is dropped.
    MixCmpMeterCorrection = 20 * Log10Floor(MixCmpMeterVolts / MixCmpPlan[MixCmpMeterStep - 1].RFPortVolts);
    if (std::fabs(MixCmpMeterCorrection) > kMeterLimitDb) {
      ui::MsgBox(
          "Unusually large difference between power meter values and internal instrument values. Check "
          "connections/set up. Meter correction wont be applied.");
      MixCmpMeterCorrection = 0;
    }
  }
  PaintButton(Command5, true);
  MixCmpThruDone = -1;
}

// ================================================================ measurement
void MixerForm3::Command3_Click() {
  if (busy_) return;
  // Without a through reading (or a loaded page without one) every
  // compression would divide by zero.
  if (MixCmpThruDone == 0 || MixCmpStepCount < 1 || MixCmpPlan[0].RFPortVolts == 0) {
    ui::MsgBox("No calibration.");
    return;
  }
  // The run measures the mixer in its test arrangement; no prompt names it.
  ui::ShowSetup(kTypicalMixerSetup);
  BusyScope scope(busy_);
  const int n = MixCmpStepCount;
  CSplineObject spline;
  spline.init();
  StartChart(*NTGraph1, ChartKind::Compression);
  NTGraph1->SetRange(MixCmpLevels[0], MixCmpLevels[n - 1], -4, 1);
  NTGraph1->SetElementLineColor(kBlue);
  NTGraph1->SetElementName("");
  SelectInstrument& inst = Inst();
  // The bandwidth index comes from the program's sweep plan, not from this form's, which is why
  // the calibration page stores it and loading puts it back.
  const int16_t bw = Plan().IFBWIndex;
  int splinePoints = 0;
  double lastX = 0;
  for (int d = 1; d <= n; ++d) {
    const int k = d - 1;
    const MixPlanPoint& p = MixCmpPlan[k];
    // The source stays at the RF while the receiver is tuned to the IF plus its offset. The
    // calibrations tuned both to the RF.
    SetCwPoint(p.SweepFreq, p.RxFreq, MixCmpLevels[k]);
    inst.SetLOSigGen(p.LOFreq, MixCmpLOLevel);
    UsbWrite("Yl");
    double a1r = 0, a1i = 0, b1r = 0, b1i = 0, a2r = 0, a2i = 0, b2r = 0, b2i = 0;
    RequireCwReading(p.IFLowFlag, [&] {
      return ReadPointReceivers(a1r, a1i, b1r, b1i, a2r, a2i, b2r, b2i, bw, p.IFLowFlag);
    });
    // The magnitude is enough, since compression is a ratio of levels; the phase is not used.
    MixCmpIFVolts[k] = CMag(b2r, b2i);
    // The lowest level sets the reference gain, and its compression is 0 by definition. The other
    // values are relative to it, so a plan that starts where the mixer already compresses reads
    // too little compression.
    if (d == 1) {
      MixCmpRefRatio = MixCmpIFVolts[0] / p.RFPortVolts;
      MixCmpCompression[0] = 0;
      // Every later step divides by this ratio, so a first reading of zero ends the run.
      if (MixCmpRefRatio == 0) {
        ui::MsgBox("No calibration.");
        return;
      }
    } else {
      // Compression comes out negative. With a reference ratio of 0.5, a step whose ratio is
      // 0.4456 gives 20 * log10(0.891) = -1.0 dB. The meter correction is left out because a
      // constant factor would cancel in this division.
      MixCmpCompression[k] = 20 * Log10Floor(MixCmpIFVolts[k] / p.RFPortVolts / MixCmpRefRatio);
    }
    const double x = InputLevel(d);
    // The spline needs rising abscissas: a step whose input did not rise
    // is plotted and kept, but left out of the curve.
    if (splinePoints == 0 || x > lastX) {
      spline.XYAdd(x, MixCmpCompression[k]);
      ++splinePoints;
      lastX = x;
    }
    NTGraph1->PlotXY(x, MixCmpCompression[k], 0);
    ui::DoEvents();
  }
  // Set before the search, so a target that no point comes near keeps the "not found" value.
  MixCmpP01 = MixCmpP1 = kMixCmpNotFound;
  if (splinePoints >= 2) {
    spline.DoCoeffs();
    // The starting values double as tolerances: a curve value counts for 0.1 dB only within 0.025
    // dB of -0.1, and for 1 dB only within 0.1 dB of -1. After that only a closer point replaces
    // it, so equal distances keep the lower input.
    double best01 = 0.025, best1 = 0.1;
    // xn cannot pass the last abscissa in the spline: if the final step was left out, its input
    // was no higher than lastX. The search therefore stays on the curve.
    const double x1 = InputLevel(1), xn = InputLevel(n);
    for (int j = 0;; ++j) {
      // Multiplied out from x1 rather than summed, so rounding does not build up over the steps.
      // The 1e-9 below keeps the end point in when x lands a hair above xn. Results fall on this
      // 0.1 dB grid, counted from x1.
      const double x = x1 + kSearchStepDb * j;
      if (x > xn + 1e-9) break;
      // A point with no curve value counts as 0 dB. That is 0.1 and 1 dB from the two targets,
      // outside both tolerances, so it can never be taken as a result.
      const double y = spline.GetY(x).value_or(0.0);
      if (std::fabs(y + 0.1) < best01) {
        best01 = std::fabs(y + 0.1);
        MixCmpP01 = x;
      }
      if (std::fabs(y + 1) < best1) {
        best1 = std::fabs(y + 1);
        MixCmpP1 = x;
      }
    }
  }
  // The exact comparison works because the "not found" value is assigned, never calculated.
  auto shown = [](double v) { return v == kMixCmpNotFound ? std::string("Not in range") : rt::CStr(rt::Round(v, 2)); };
  Text7->setText(Q(shown(MixCmpP01)));
  Text8->setText(Q(shown(MixCmpP1)));
}

// ============================================================ other commands
void MixerForm3::Command4_Click() {
  if (busy_) return;
  Inst().CloseLOSigGen();
  hide();
  if (MixerForm1Host().HideChooser) MixerForm1Host().HideChooser();
}
void MixerForm3::InstSelect_Click() { platform::controls::ShowModal(Inst()); }
void MixerForm3::Cable_loss_Click() { platform::controls::ShowModal(IFCableLossWindow()); }

std::string MixerForm3::MeasurementReport() const {
  const int n = std::clamp<int>(MixCmpStepCount, 0, kMixMaxPoints);
  const MixPlanPoint& p = MixCmpPlan[0];
  rt::TextWriter w;
  w.LinePrint(rt::FullYearDateText());
  w.EndLine();
  w.LinePrint("RF freq (MHz) = " + Mhz4(p.SweepFreq) + "   IF (MHz) = " + Mhz4(p.IFFreq));
  w.LinePrint("LO freq (MHz) = " + Mhz4(p.LOFreq));
  w.LinePrint("LO level (dBm) = " + rt::CStr(rt::Round(MixCmpLOLevel, 2)));
  w.EndLine();
  w.LinePrint("RF Pin (dBm)  Compression (dB)");
  // The input column is the calibrated level from InputLevel, not the nominal plan level, so it
  // matches the axis of the chart.
  for (int d = 1; d <= n; ++d)
    w.Print(rt::Round(InputLevel(d), 2)).Zone().Print(rt::Round(MixCmpCompression[d - 1], 3)).EndLine();
  w.EndLine();
  if (MixCmpP01 < 60)
    w.LinePrint("RF Power input for 0.1 dB compression = " + rt::CStr(rt::Round(MixCmpP01, 2)) + " dBm");
  if (MixCmpP1 < 60)
    w.LinePrint("RF Power input for   1 dB compression = " + rt::CStr(rt::Round(MixCmpP1, 2)) + " dBm");
  return w.Bytes();
}

void MixerForm3::SaveMixMeas_Click() {
  SaveMeasurementReport([this] { return MeasurementReport(); });
}

void MixerForm3::Print_Click() {
  PrintWindowPicture(*this);
}

// ============================================================= page 3 of the file
std::string MixerForm3::CalFilePage() const {
  SelectInstrument& inst = const_cast<MixerForm3*>(this)->Inst();
  const int n = std::clamp<int>(MixCmpStepCount, 0, kMixMaxPoints);
  rt::TextWriter w;
  w.SetRoundTrip(true);  // the values read back as they were
  mixamp::WriteMixerCalFrame(w, 3);
  w.LinePrint("[instruments]");
  w.Print(inst.LoRow()).Print(inst.MeterRow()).EndLine();
  w.Print(inst.Get_LO_GPIB_Add()).EndLine();
  w.LinePrint("[sweepplan]");
  // The count comes before the rows because the reader uses it to know how many to take, both here
  // and in [measvalues].
  w.Print(MixCmpStepCount).EndLine();
  for (int k = 0; k < n; ++k) {
    const MixPlanPoint& p = MixCmpPlan[k];
    w.Print(MixCmpLevels[k]).Print(p.SweepFreq).Print(p.RFLowFlag).Print(p.LOFreq).Print(p.IFFreq)
        .Print(p.IFLowFlag).Print(p.RxFreq).EndLine();
  }
  w.Print(Plan().IFBWIndex).EndLine();
  w.Print(MixCmpLOLevel).EndLine();
  for (int16_t f : {MixCmpPlanSet, MixCmpPowerCalDone, MixCmpThruDone}) w.Print(f ? 1 : 0).EndLine();
  w.LinePrint("[options]");
  w.Print(Check1->isChecked() ? 1 : 0).Print(Check2->isChecked() ? 1 : 0).EndLine();
  w.LinePrint("[measvalues]");
  w.Print(MixCmpRefRatio).Print(MixCmpMeterCorrection).Print(MixCmpP01).Print(MixCmpP1).EndLine();
  // Compression and port volts share a row per step. The port volts are what let a loaded page be
  // measured without a new through.
  for (int k = 0; k < n; ++k) w.Print(MixCmpCompression[k]).Print(MixCmpPlan[k].RFPortVolts).EndLine();
  w.LinePrint("[P2Cable]");
  w.Print(inst.Get_P2_CableLoss()).EndLine();
  return w.Bytes();
}

void MixerForm3::ReadCalFilePage(rt::TextReader& r) {
  // Values are read into a copy of the state, so a page that fails halfway leaves the form
  // untouched. Fields the page does not carry keep their present values through the copy.
  MixerForm3Data d = *this;
  mixer_window::MixerCalShared shared;
  int16_t bwIndex = 0;
  // Every value against its row of mixamp/mixercalvalues.h.
  namespace mv = mixamp::values;
  auto flag = [&] { return mv::FlagValue(r); };
  auto plan = [&] {
    const int16_t n = mv::IntValue(r, mv::StepCount);
    d.MixCmpStepCount = n;
    for (int k = 0; k < n; ++k) {
      MixPlanPoint& p = d.MixCmpPlan[k];
      d.MixCmpLevels[k] = mv::Value(r, mv::StepLevel);
      p.SweepFreq = mv::Value(r, mv::LoFreq);
      p.RFLowFlag = mv::IntValue(r, mv::LowFlag);
      p.LOFreq = mv::Value(r, mv::LoFreq);
      p.IFFreq = mv::Value(r, mv::MeasuredFreq);
      p.IFLowFlag = mv::IntValue(r, mv::LowFlag);
      p.RxFreq = mv::Value(r, mv::MeasuredFreq);
    }
    bwIndex = mv::IntValue(r, mv::IfbwIndex);
    d.MixCmpLOLevel = mv::SingleValue(r, mv::LoLevel);
    d.MixCmpPlanSet = flag();
    d.MixCmpPowerCalDone = flag();
    d.MixCmpThruDone = flag();
  };
  // Depends on the step count set by the plan section, so [sweepplan] has to be read first; the
  // old count would take the wrong number of rows.
  auto meas = [&] {
    d.MixCmpRefRatio = mv::Value(r, mv::Measured);
    d.MixCmpMeterCorrection = mv::Value(r, mv::Measured);
    d.MixCmpP01 = mv::Value(r, mv::Measured);
    d.MixCmpP1 = mv::Value(r, mv::Measured);
    for (int k = 0; k < std::clamp<int>(d.MixCmpStepCount, 0, kMixMaxPoints); ++k) {
      d.MixCmpCompression[k] = mv::Value(r, mv::Measured);
      d.MixCmpPlan[k].RFPortVolts = mv::Value(r, mv::PortVolts);
    }
  };
  // A false return ends here, before the copy, the instruments or the boxes are touched.
  if (!mixer_window::ReadMixerCalPage(
          r, 3, "Data in file not as expected. May not be a mixer compression file (expecting page 3). Aborting.",
          shared, {{"[sweepplan]", plan}, {"[measvalues]", meas}}))
    return;

  // The whole page was read: it comes into force.
  static_cast<MixerForm3Data&>(*this) = d;
  SelectInstrument& inst = Inst();
  mixer_window::SelectPageInstruments(inst, shared.loRow, shared.meterRow, shared.gpib);
  Check1->setChecked(shared.check1);
  Check2->setChecked(shared.check2);
  mixer_window::ApplyPageBandwidth(bwIndex, false);
  // Runs after the state has been replaced, since it fills the boxes and colours the buttons from
  // the members and not from the values read.
  Populate_MixMeas3_Form();
  mixer_window::ConnectPageInstruments(inst, &shared.cable, true);
}

void MixerForm3::SaveCal_Click() {
  if (RefusedInDemo()) return;
  // A page is saved only with a completed through and at least two steps, the fewest from which
  // Measure can form a curve.
  if (MixCmpStepCount < 2 || MixCmpThruDone == 0) {
    ui::MsgBox("No calibration to save.");
    return;
  }
  SaveCalPage([this] { return CalFilePage(); });
}

void MixerForm3::LoadCal_Click() {
  if (RefusedInDemo()) return;
  LoadCalPage([this](rt::TextReader& r) { ReadCalFilePage(r); });
}

MixerForm3& MixerForm3Window() { return mixamp_window::TheWindow<MixerForm3>(); }
