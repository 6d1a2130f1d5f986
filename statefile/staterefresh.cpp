/*
 * Carries a calibration/status file that has just been read into the shared state through to the
 * windows, the status bar and the instrument. RefreshStateAfterRead walks one fixed sequence over
 * the state objects, derives what depends on the values read, and pushes results out through
 * optional hooks and option controls. Pushing a control or calling a hook can overwrite state, so
 * values at risk are saved beforehand and put back. Divisions go through Divide, so a degenerate
 * plan raises an error, which leaves the earlier steps applied and the later ones undone.
 */
#include "statefile/staterefresh.h"

#include <cmath>
#include <string>

#include "calibration/calkit.h"
#include "calibration/kitfile.h"
#include "link/cwtiming.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "state/markerstate.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/filecontrols.h"
#include "state/graphsettings.h"
#include "state/hooks.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/timedomain.h"
#include "trace/trace.h"

namespace statefile {
namespace {

// Skips a hook nobody has installed, so the refresh also runs without windows. The arguments are
// evaluated before the test: a Divide or Format among them runs, and may raise, even when the hook
// is empty.
template <class F, class... A>
void CallRefresh(const F& hook, A&&... args) {
  if (hook) hook(std::forward<A>(args)...);
}

void RefreshPanel(int n, const std::string& text) {
  if (const auto& set = MainStatusPanels().SetText) set(n, text);
}

// a / b as the runtime divides: x / 0 is a division by zero, 0 / 0 an overflow.
double Divide(double a, double b) {
  if (b == 0) rt::Raise(a == 0 ? rt::ErrOverflow : rt::ErrDivByZero);
  const double q = a / b;
  // Catches a quotient beyond the range of a double, such as 1e300 / 1e-300, as well as operands
  // that are already infinite or NaN.
  if (!std::isfinite(q)) rt::Raise(rt::ErrOverflow);
  return q;
}

// The field is stored before the control is pushed, so whatever the push sets off finds the new
// value. Only SmoothOn and AverOn have a field here; another control would be pushed with its
// state unchanged.
void Select(FileControl control, bool value) {
  FileControlsState& c = FileControls();
  if (control == FileControl::SmoothOn) c.SmoothOn = value;
  if (control == FileControl::AverOn) c.AverOn = value;
  PushControl(control);
}

// The modes used below are 0 for "Data", 1 for "Data+" and 2 for "Memory+".
void SelectDisplayMode(int mode) {
  FileControls().DisplayMode = mode;
  PushControl(FileControl::DisplayMode);
}

}  // namespace

float TimeDomainSpanNs(int32_t numPoints, double freqStart, double freqStop, bool cwMode) {
  // Every CW point stands at the start; its stop is the swept plan's.
  if (cwMode && freqStop == freqStart) return 0;
  // This is the reciprocal of the frequency step. With 201 points over 2 GHz, 200 / 2e9 is 1e-7 s,
  // and dividing by 1e-9 gives 100 ns.
  return rt::CSng(Divide(Divide(numPoints - 1.0, freqStop - freqStart), 1e-9));
}

// There is one interval fewer than there are points: -1 to 6 ns over 201 points gives 7 / 200 =
// 0.035 ns.
double TimeStepNs(int32_t numPoints, double timeStart, double timeStop) {
  return Divide(timeStop - timeStart, numPoints - 1.0);
}

void RefreshStateAfterRead() {
  const StateRefreshHooks& h = StateRefreshHost();
  CalibrationState& cal = Cal();
  CalKitState& kit = CalKit();
  SweepPlanState& plan = Plan();
  SweepState& sweep = Sweep();
  EnhancementSettings& enh = Enhancement();

  // 1-2. Calibration window and the thru flag.
  CallRefresh(h.Calibration.ShowEnhancedIsolation, cal.EnhancedIsolation == 1);
  // Any calibration that includes S21 implies a measured thru. With calibration off the flag keeps
  // the value it had.
  if (cal.CalOn) cal.ThruMeasured = cal.CalS21 || cal.Cal12Term || cal.CalS11S21;

  // 3-5. Kits; the delays follow the lengths, whatever the file held.
  CallRefresh(h.CalKitForm.ShowKitName, 1, kit.Kit1Name);
  CallRefresh(h.Calibration.ShowKitName, 1, kit.Kit1Name);
  CallRefresh(h.CalKitForm.ShowKitValues, 1);
  // Koff2 is the short's offset length and Koff the open's, against the order of the numbers; the
  // same pairing holds for port 2.
  kit.Kit1ShortDelay = static_cast<KitOffsetValue>(kit.Kit1Koff2 / kKitLightSpeed);
  kit.Kit1OpenDelay = static_cast<KitOffsetValue>(kit.Kit1Koff / kKitLightSpeed);
  CallRefresh(h.CalKitForm.ShowKitName, 2, kit.Kit2Name);
  CallRefresh(h.Calibration.ShowKitName, 2, kit.Kit2Name);
  if (cal.CalUnknownThru) {
    CallRefresh(h.Calibration.SelectUnknownThruKind);
    // The grid passed is the one just read, so the interpolated correction lines up with the
    // file's plan points.
    InterpolateFactoryCorrection(plan.FreqStart, plan.FreqStep, plan.NumPoints);
  }
  CallRefresh(h.CalKitForm.ShowKitValues, 2);
  kit.Kit2ShortDelay = static_cast<KitOffsetValue>(kit.Kit2Koff2 / kKitLightSpeed);
  kit.Kit2OpenDelay = static_cast<KitOffsetValue>(kit.Kit2Koff / kKitLightSpeed);

  // 6. Enhancement window; smoothing is off after every read.
  const int16_t smooth = Traces().SmoothPercent;
  CallRefresh(h.EnhancePara.ShowSmoothingAndAverages, rt::Format(smooth, "#0"), rt::Format(sweep.NumAverages, "#0"));
  // Only the switch is cleared. The percentage read stays in place and still sets the aperture
  // below.
  Select(FileControl::SmoothOn, false);
  CallRefresh(h.EnhancePara.SelectBandwidth, static_cast<int>(plan.IFBWIndex));
  // SetBandwidth takes no argument, so the requested index has to be stored before the call.
  Senders().IFBWIndexSet = plan.IFBWIndex;
  SetBandwidth();
  const std::string level = rt::Format(plan.TestLevel, "#0.0");
  CallRefresh(h.EnhancePara.ShowTestLevel, level);
  CallRefresh(h.Calibration.ShowTestLevel, level);
  // The aperture is the percentage of the points, rounded down and at least 1: 5 % of 201 is
  // 10.05, so 10.
  int32_t aperture =
      static_cast<int32_t>(rt::Int(static_cast<double>(smooth) * plan.NumPoints / 100));
  if (aperture < 1) aperture = 1;
  // Even apertures above 3 drop to the odd number below, so 10 becomes 9, while 2 stays 2.
  if (aperture > 3 && aperture % 2 == 0) aperture -= 1;
  CallRefresh(h.EnhancePara.ShowSmoothAperture, rt::Format(aperture, "##0"));

  // 7. Averaging: the off option's click sets one average; the count read
  // comes back and switches averaging on when above 1.
  sweep.AveragesSetting = sweep.NumAverages;
  Select(FileControl::AverOn, false);
  // If the file held 16, the click has left 1 here, and the saved setting brings 16 back before
  // the count is shown.
  sweep.NumAverages = sweep.AveragesSetting;
  ShowAveragesCount();
  CallRefresh(h.EnhancePara.ShowAverages, rt::Format(sweep.NumAverages, "##0"));
  if (sweep.NumAverages > 1) Select(FileControl::AverOn, true);

  // 8. Display mode. The "Data" option's click sets DisplayData itself, so
  // the value read is taken first.
  const std::string data = Graphs().DisplayData;
  // Mode 0 is selected unconditionally, so any text other than "Data+" or "Memory+" ends there.
  // The string above is a copy because this click overwrites DisplayData.
  SelectDisplayMode(0);
  if (data == "Data+") SelectDisplayMode(1);
  if (data == "Memory+") SelectDisplayMode(2);

  // 9. Display dialog; the channel labels keep the markers where they are.
  CallRefresh(h.DisplayPara.SelectActiveChannel, Graphs().DisplayOption - 1);
  for (int g = 1; g <= 4; ++g) CallRefresh(h.DisplayPara.ShowChannelDisplaySettings, g);
  CallRefresh(h.DisplayPara.ShowSelectedChannel);
  // The positions are copied out before ShowActiveChannel runs and written back afterwards, so
  // markers moved by that hook return to their points. Markers count from 1, the array from 0.
  std::array<int16_t, kMarkerCount> points{};
  for (int m = 1; m <= kMarkerCount; ++m)
    points[static_cast<size_t>(m - 1)] = Markers().MarkerSetup(m).Point;
  CallRefresh(h.Markers.ShowActiveChannel);
  for (int m = 1; m <= kMarkerCount; ++m)
    Markers().MarkerSetup(m).Point = points[static_cast<size_t>(m - 1)];

  // 10. Points list.
  for (size_t i = 0; i < sweepplan::kPointCounts.size(); ++i)
    if (sweepplan::kPointCounts[i].count == plan.NumPoints)
      CallRefresh(h.Calibration.SelectPointCount, static_cast<int>(i));

  // 11. Frequency boxes, for kHz and MHz only.
  if (plan.FreqUnit == 1000) {
    // Both layouts resolve 100 Hz: one decimal in kHz, four in MHz. With any other unit the boxes
    // are left alone.
    CallRefresh(h.Calibration.ShowPlanFrequencies, rt::Format(plan.FreqStart / plan.FreqUnit, "#######.0"),
         rt::Format(plan.FreqStop / plan.FreqUnit, "#######.0"),
         rt::Format(plan.FreqStep / plan.FreqUnit, "#######0.0"));
  } else if (plan.FreqUnit == 1000000) {
    CallRefresh(h.Calibration.ShowPlanFrequencies, rt::Format(plan.FreqStart / plan.FreqUnit, "###0.0000"),
         rt::Format(plan.FreqStop / plan.FreqUnit, "###0.0000"),
         rt::Format(plan.FreqStep / plan.FreqUnit, "###0.0000"));
  }

  // 12. Time-domain options.
  const TimeDomainState& td = TimeDomain();
  // The DC mode picks among options 6 to 9 and the window among 1 to 3. A text that matches none
  // selects nothing.
  if (td.TDDCMode == "Short") CallRefresh(h.TDR_Opts.SelectTDOption, std::string("Option8"));
  if (td.TDDCMode == "Open") CallRefresh(h.TDR_Opts.SelectTDOption, std::string("Option7"));
  if (td.TDDCMode == "Auto") CallRefresh(h.TDR_Opts.SelectTDOption, std::string("Option6"));
  if (td.TDDCMode == "Res") CallRefresh(h.TDR_Opts.SelectTDOption, std::string("Option9"));
  CallRefresh(h.TDR_Opts.ShowTermination, rt::Format(td.TDTermR, "#0.00"));
  if (td.TDWindow == "Rect") CallRefresh(h.TDR_Opts.SelectTDOption, std::string("Option1"));
  if (td.TDWindow == "RaisedCos") CallRefresh(h.TDR_Opts.SelectTDOption, std::string("Option2"));
  if (td.TDWindow == "KaiserB") CallRefresh(h.TDR_Opts.SelectTDOption, std::string("Option3"));
  CallRefresh(h.TDR_Opts.ShowKaiserOrder, rt::Format(td.TDKaiserOrder, "##"));

  // 13. Time-domain span and step.
  plan.TDSpan = TimeDomainSpanNs(plan.NumPoints, plan.FreqStart, plan.FreqStop, plan.CWMode);
  // A single point raises here, and equal start and stop outside CW mode already raise in the span
  // above; either way the remaining steps do not run.
  plan.TimeStep = TimeStepNs(plan.NumPoints, plan.TimeStart, plan.TimeStop);
  // The window stores its times as Singles: one of those shows as the Single
  // it is (28.3667, not 28.36669921875), also after the file's 15 digits.
  const auto timeText = [](double t) {
    const float single = static_cast<float>(t);
    std::string text = rt::CStr(t);
    // The Single's shorter text is used only if widening it gives the same digits. A plain 0.1
    // widens to 0.100000001490116, which differs, so its own text stays.
    return rt::CStr(static_cast<double>(single)) == text ? rt::CStr(single) : text;
  };
  CallRefresh(h.TDR_Opts.ShowTimeAxis, timeText(plan.TimeStart), timeText(plan.TimeStop));

  // 14. Limit editor.
  CallRefresh(h.NewLimitsSet.ReloadLimits);

  // 15-16. Reference plane in its unit, then in the line's own length.
  std::string refText;
  bool refShown = false;
  struct Unit {
    const char* name;
    double metres;
  };
  // Metres per unit, in the order of the indices SelectRefPlaneUnit receives. For ns and ps it is
  // the distance light covers in vacuum, so 0.3 m shows as 30.000 cm or 1.001 ns.
  constexpr Unit kUnits[] = {
      {"cm", 0.01}, {"mm", 0.001}, {"ns", 0.299792458}, {"ps", 0.000299792458}};
  for (int i = 0; i < 4; ++i) {
    if (enh.RefPlaneUnits != kUnits[i].name) continue;
    refText = rt::Format(enh.RefPlane / kUnits[i].metres, "###0.000");
    CallRefresh(h.EnhancePara.SelectRefPlaneUnit, i);
    CallRefresh(h.EnhancePara.ShowRefPlaneValue, refText);
    refShown = true;
  }
  const double er = enh.RefPlaneEr;
  // A negative value is stopped before the square root could yield NaN. Zero passes this test and
  // raises in the Divide below.
  if (er < 0) rt::Raise(rt::ErrInvalidCall);
  const double root = std::sqrt(er);
  // The velocity factor is 1 / sqrt(er): 2.25 gives 1 / 1.5, shown as 0.67.
  const std::string velocity = rt::Format(Divide(1, root), "#0.00");
  const std::string erText = rt::Format(er, "#0.00");
  CallRefresh(h.EnhancePara.ShowDielectric, velocity, erText);
  CallRefresh(h.TDR_Freq_settings.ShowDielectric, velocity, erText);
  // Text held by the window takes precedence over the text formatted above, and counts as shown
  // even if no unit matched.
  if (h.EnhancePara.RefPlaneValueText) {
    refText = h.EnhancePara.RefPlaneValueText();
    refShown = true;
  }
  // The box ends with the free-space value divided by the root: 30.000 at 2.25 becomes 20. Only
  // the display changes; enh.RefPlane keeps the value read.
  if (refShown) CallRefresh(h.EnhancePara.ShowRefPlaneValue, rt::CStr(Divide(rt::Val(refText), root)));

  // 17. CW mode.
  if (plan.CWMode) {
    SetCwTimePerPoint(true, plan.CWTimePerPoint);
    CallRefresh(h.Calibration.ShowCwMode, true);
    RefreshPanel(6, " CW");
  } else {
    // Outside CW mode a fixed 10 is passed, whatever CWTimePerPoint the file held.
    SetCwTimePerPoint(false, 10);
    CallRefresh(h.Calibration.ShowCwMode, false);
    RefreshPanel(7, "Pts: " + rt::CStr(plan.NumPoints));
  }

  // 18-19. System impedance: whole ohms from 10 to 200, else none.
  float zo = enh.SysZo;
  // 75 is kept, while 5, 250 and 75.5 become 50. NaN also becomes 50, because it never equals its
  // own floor.
  if (zo < 10 || zo > 200 || zo != std::floor(zo)) zo = 50;
  enh.SysZo = zo;
  if (zo != 50) {
    enh.ConvertToSysZo = true;
    CallRefresh(h.EnhancePara.SetConvertToSysZoBox, true);
  } else {
    enh.ConvertToSysZo = false;
    // Setting the box before clearing it makes it pass through a change whatever it showed, and it
    // ends cleared.
    CallRefresh(h.EnhancePara.SetConvertToSysZoBox, true);
    CallRefresh(h.EnhancePara.SetConvertToSysZoBox, false);
  }
  CallRefresh(h.EnhancePara.ShowSysZo, rt::Format(zo, "##0"));
  CallRefresh(h.EnhancePara.SetExtZoMatchBox, enh.ExtZoMatch);

  // 20. Plan span and centre.
  plan.FreqSpan = plan.FreqStop - plan.FreqStart;
  // From 6 MHz to 6 GHz the span is 5.994 GHz and the centre 3.003 GHz.
  plan.FreqCentre = plan.FreqStart + (plan.FreqStop - plan.FreqStart) / 2;
}

}  // namespace statefile
