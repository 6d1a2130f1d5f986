// TavrinLink's remote entry points of the amplifier windows: the runs of the
// windows' own buttons (RunP1dBCal, RunP1dBTest, RunAMPMSweep) driven by an
// automation client, with the operator's prompts and status or result texts.
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <cmath>
#include <optional>

#include "mixamp/AMtoPM.h"
#include "mixamp/P1dBForm.h"
#include "mixamp/ampwindow_util.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "state/calstate.h"
#include "state/sweepplan.h"

namespace ui = platform::ui;
using amp_window::CalibrationRefused;
using amp_window::kAmPmLast;
using amp_window::kNoGain;
using amp_window::kNoP1dB;

namespace {
constexpr char kThroughPrompt[] = "Connect through (exclude DUT and IN/OUT attenuators)";

// The plan point (from 0) nearest f MHz, halfway rounding up; nothing
// outside the plan (or for a plan without a step).
std::optional<int32_t> NearestPoint(double mhz) {
  const SweepPlanState& plan = Plan();
  const double at = std::floor((mhz * 1e6 - plan.FreqStart) / plan.FreqStep + 0.5);
  if (!std::isfinite(at) || at < 0 || at > plan.NumPoints - 1) return std::nullopt;
  return static_cast<int32_t>(at);
}
}  // namespace

std::string P1dBForm::RemP1dBCal(float Loss1, float Loss2, double Ftest, double freqMinHz) {
  const SweepPlanState& plan = Plan();
  if (CalibrationRefused()) return "Error";
  SingleFrequency = Ftest > 0;
  if (SingleFrequency) {
    if (Ftest < freqMinHz / 1e6 || Ftest > plan.FreqMax / 1e6) return "Error (invalid freq)";
    const std::optional<int32_t> point = NearestPoint(Ftest);
    if (!point) return "Error (freq outside current cal span)";
    TestPoint = *point;
  }
  amp::RunScope scope;
  const amp::RunningFlag running(busy_);
  CalDone = false;
  thru_.Clear();
  AttIn = rt::Round(Loss1, 2);
  AttOut = rt::Round(Loss2, 2);
  RemFlagWord = 0;
  ui::MsgBox(kThroughPrompt, ui::vbInformation, "P1dB Calibration");
  if (!amp::Probe()) {
    ui::MsgBox("No Response", ui::vbCritical, "P1dB Calibrate");
    return "Error";
  }
  // Ftest <= 0 uses the whole plan.
  if (!SingleFrequency) TestPoint = 0;
  const int32_t first = TestPoint;
  const int32_t count = SingleFrequency ? 1 : plan.NumPoints;
  scope.Hourglass();
  // The window's bar follows a remote run as it follows its own.
  ProgressBar1->setValue(0);
  bool everyPoint = true;
  for (int32_t i = 0; i < count; ++i) {
    const auto n = static_cast<int16_t>(TestPoint + 1);
    amp::ParkOnPoint(n);
    P1dBResult = kNoP1dB;
    GainResult = kNoGain;
    everyPoint = RunP1dBCal(n, AttIn, AttOut, RemFlagWord) && everyPoint;
    ++TestPoint;
    ProgressBar1->setValue(static_cast<int>(rt::Int(static_cast<double>(i + 1) / count * 100)));
    ui::DoEvents();
  }
  if (SingleFrequency) --TestPoint;
  CalPoint = TestPoint;
  // A point without its reference is no calibration, whatever the others.
  if (!everyPoint) return "Error";
  CalDone = true;
  thru_.Capture(first, count, !SingleFrequency);
  return "OK";
}

std::string P1dBForm::RemP1dBMeas() {
  if (!CalDone) return "No cal";
  if (SingleFrequency && TestPoint != CalPoint) return "No valid cal";
  ui::MsgBox("Connect DUT", ui::vbInformation, "P1dB Test");
  if (!amp::Probe()) return "No Response (P1dB Test)";
  amp::RunScope scope;
  const amp::RunningFlag running(busy_);
  const SweepPlanState& plan = Plan();
  {
    // What a routine sets only changes what the window shows.
    const QSignalBlocker quiet(Check1);
    Check1->setChecked(!SingleFrequency);
  }
  if (SingleFrequency)
    Text1->setText(QString::fromStdString(
        rt::Format((plan.FreqStart + plan.FreqStep * TestPoint) / 1e6, "#0.000")));
  else
    TestPoint = 0;
  const int32_t count = SingleFrequency ? 1 : std::min<int32_t>(plan.NumPoints, kMaxPoints);
  scope.Hourglass();
  ProgressBar1->setValue(0);
  std::string answer;
  for (int32_t i = 0; i < count; ++i) {
    const auto n = static_cast<int16_t>(TestPoint + 1);
    amp::ParkOnPoint(n);
    P1dBResult = kNoP1dB;
    GainResult = kNoGain;
    RunP1dBTest(n, AttIn, AttOut, RemFlagWord, GainResult, P1dBResult);
    if (SingleFrequency) {
      answer = rt::Format(P1dBResult, "#0.00") + (ResultDoubtful ? " ?" : "");
    } else {
      answer += rt::Format((plan.FreqStart + plan.FreqStep * TestPoint) / 1e6, "###0.000");
      answer += ", " + rt::Format(P1dBResult, "#0.00") + ", ";
    }
    PointGain[static_cast<size_t>(i)] = GainResult;
    PointP1dB[static_cast<size_t>(i)] = P1dBResult;
    ++TestPoint;
    ProgressBar1->setValue(static_cast<int>(rt::Int(static_cast<double>(i + 1) / count * 100)));
    ui::DoEvents();
  }
  --TestPoint;
  return answer;
}

std::string AMtoPM::RemAMPMCal(float Loss1, float Loss2, double Ftest) {
  const SweepPlanState& plan = Plan();
  if (!(Ftest >= 0.3 && Ftest <= plan.FreqMax / 1e6)) return "Error";
  const std::optional<int32_t> point = NearestPoint(Ftest);
  if (!point) return "Error";
  TestPoint = *point;
  AttIn = rt::Round(Loss1, 2);
  AttOut = rt::Round(Loss2, 2);
  amp::RunScope scope;
  const amp::RunningFlag running(busy_);
  CalDone = false;
  thru_.Clear();
  ui::MsgBox(kThroughPrompt, ui::vbInformation, "AM to PM Test");
  if (!amp::Probe()) {
    ui::MsgBox("No Response", ui::vbCritical, "AM-PM Cal");
    return "Error";
  }
  scope.Hourglass();
  const auto n = static_cast<int16_t>(TestPoint + 1);
  amp::ParkOnPoint(n);
  AmpmResult = 100;
  // A level without its reference is no calibration.
  if (!RunAMPMSweep(n, true)) return "Error";
  CalDone = true;
  CalPoint = TestPoint;
  thru_.Capture(TestPoint, 1, false);
  return "OK";
}

std::string AMtoPM::RemAMPMMeas(float Ptest) {
  if (Ptest < -60 || Ptest > 30) return "Invalid level (AM to PM)";
  if (!CalDone) return "No calibration (AM to PM)";
  if (TestPoint != CalPoint) return "No valid cal (AM to PM)";
  constexpr char kTitle[] = "AM to PM Test";
  ui::MsgBox("Connect DUT", ui::vbInformation, kTitle);
  if (!amp::Probe()) {
    ui::MsgBox("No Response", ui::vbCritical, "AM-PM Test");
    return "";
  }
  amp::RunScope scope;
  const amp::RunningFlag running(busy_);
  scope.Hourglass();
  const auto n = static_cast<int16_t>(TestPoint + 1);
  amp::ParkOnPoint(n);
  AmpmResult = 100;
  if (!RunAMPMSweep(n, false)) return "";  // levels not read hold nothing to take slopes of

  // Port-2 levels through the level table; an entry of scale 0 is as
  // unusable as a table too short.
  try {
    amp::BuildLevelTable(LevelTable);
    const SweepPlanState& plan = Plan();
    const double f = plan.FreqStart + TestPoint * plan.FreqStep;
    for (int i = 0; i <= kAmPmLast; ++i) LevelPout[i] = amp::ReceiverLevelDbm(LevelTable, f, LevelPout[i]);
  } catch (const rt::Error&) {
    ui::MsgBox("I/O File Error", ui::vbCritical, kTitle);
    return "";
  }

  // Phase change over 2 dB steps less the through's, per dB of output
  // power; each difference wrapped into -180..+180.
  auto slope = [this](int i) {
    const double dD = amp::FoldDegrees(DutPhase[i] - DutPhase[i + 2]);
    const double dR = amp::FoldDegrees(RefPhase[i] - RefPhase[i + 2]);
    const double dP = LevelPout[i] - LevelPout[i + 2];
    AmpmSlope[i] = std::abs(dP) > 1e-6 ? (dD - dR) / dP : (dD - dR) * 1e6;
  };
  for (int i = 18; i >= 0; i -= 2) slope(i);
  for (int i = 17; i >= 1; i -= 2) slope(i);
  AmpmSlope[19] = AmpmSlope[18];
  AmpmSlope[20] = AmpmSlope[19];

  // The step whose input power is nearest Ptest; a tie keeps the lower step.
  std::array<double, amp::kAmPmLevels> pin{};
  int c = 0;
  double best = 1000;
  for (int i = 0; i <= kAmPmLast; ++i) {
    pin[i] = Pin(i);
    const double d = std::abs(pin[i] - Ptest);
    if (d < best) {
      best = d;
      c = i;
    }
  }
  if (const std::optional<double> v =
          amp::QuadraticAt(AmpmFit, pin, AmpmSlope, amp::FitWindowAround(c, kAmPmLast), Ptest))
    AmpmResult = *v;
  return rt::CStr(AmpmResult);
}

#endif
