#include "calibration/applycal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <utility>

#include "calibration/calbackup.h"
#include "calibration/calsolvers.h"
#include "calibration/calsteps.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "program/logfile.h"
#include "program/mainstate.h"
#include "state/calstate.h"
#include "state/statevalues.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace ui = platform::ui;

namespace {

// TavrinLink's automation window applies without the demo refusal, the
// status texts and the log line, and names its non-insertable kinds "Alln".
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
constexpr bool kTavrinLink = true;
#else
constexpr bool kTavrinLink = false;
#endif

void SetPanel(int panel, const std::string& text) {
  if constexpr (kTavrinLink) return;
  StatusPanels& p = MainStatusPanels();
  if (p.SetText) p.SetText(panel, text);
}

ApplyCalResult Warn(const char* text) {
  ui::MsgBox(text, ui::vbExclamation, applycal::kTitle);
  return ApplyCalResult::Incomplete;
}

ApplyCalResult AskIsolation() {
  return ui::MsgBox(applycal::kIsolationQuestion, ui::vbYesNo, applycal::kTitle) == ui::vbYes
             ? ApplyCalResult::Applied
             : ApplyCalResult::Declined;
}

// What the solvers may change, copied before they run.
struct SolverSnapshot {
  explicit SolverSnapshot(const CalibrationState& c)
      : terms(std::make_unique<ErrorTermTable>(c.ErrorTerms)),
        measured(std::make_unique<MeasuredStandardsArrays>(c.MeasuredStandards)),
        facNorm(std::make_unique<std::array<PointArray, 4>>(PointReaders().FacNormPoint)),
        facCorr(std::make_unique<std::array<PointArray, 4>>(PointReaders().FacCorrPoint)),
        CalOn(c.CalOn),
        CalUnknownThru(c.CalUnknownThru),
        EnhancedIsolation(c.EnhancedIsolation),
        FixedIsolation(c.FixedIsolation),
        ThruMeasured(c.ThruMeasured) {}

  void Restore(CalibrationState& c) const {
    c.ErrorTerms = *terms;
    c.MeasuredStandards = *measured;
    PointReaders().FacNormPoint = *facNorm;
    PointReaders().FacCorrPoint = *facCorr;
    c.CalOn = CalOn;
    c.CalUnknownThru = CalUnknownThru;
    c.EnhancedIsolation = EnhancedIsolation;
    c.FixedIsolation = FixedIsolation;
    c.ThruMeasured = ThruMeasured;
  }

  std::unique_ptr<ErrorTermTable> terms;
  std::unique_ptr<MeasuredStandardsArrays> measured;
  std::unique_ptr<std::array<PointArray, 4>> facNorm, facCorr;
  bool CalOn, CalUnknownThru;
  int16_t EnhancedIsolation;
  bool FixedIsolation, ThruMeasured;
};

// The isolation a two-port calibration solves with is its own, never what
// an earlier calibration of the session left in the flags and the stored
// isolation: the measured one when its isolation step ran in this
// calibration (the flag that keeps it is set then, and only then); else
// the insertable kind's load step (D, D'), which every such calibration
// measures; else, for the kinds whose steps store no isolation, none, as
// the response kind takes it. The model of enhanced isolation fits itself
// from this calibration's readings, and the insertable kind fits it only
// from its isolation step's.
//
// The non-insertable kinds' stored isolation D, D' is then that same
// isolation (the unknown-thru isolation step already copies it there): a
// calibration file keeps the terms but not the flag, and read back, the
// sweep takes D, D'.
void OwnIsolation(const ApplyCalSelections& s) {
  CalibrationState& cal = Cal();
  cal.FixedIsolation = s.IsoDone;
  if (s.kind == CalKind::Insertable) {
    if (!s.IsoDone) cal.EnhancedIsolation = 0;
    return;
  }
  if (s.enhancedIsolationTicked) return;
  const int32_t n = Plan().NumPoints;
  if (n < 0 || n > kMaxPoints) rt::Raise(rt::ErrSubscript);
  ErrorTermTable& t = cal.ErrorTerms;
  const std::pair<PointArray*, const PointArray*> stored[] = {{&t.EXStoredRe(), &t.EXRe()},
                                                              {&t.EXStoredIm(), &t.EXIm()},
                                                              {&t.EXStoredRevRe(), &t.EXRevRe()},
                                                              {&t.EXStoredRevIm(), &t.EXRevIm()}};
  for (const auto& [d, measured] : stored) {
    if (s.IsoDone)
      std::copy_n(measured->begin(), n, d->begin());
    else
      std::fill_n(d->begin(), n, 0.0);
  }
}

// The solvers of the kind (first and second), with the flags they set.
// False when the user cancelled a prompt of the solver.
bool RunSolvers(const ApplyCalSelections& s) {
  CalibrationState& cal = Cal();
  const int16_t boxIsolation = s.enhancedIsolationTicked ? 1 : 0;
  if (s.kind == CalKind::Insertable || s.kind == CalKind::NonInsertable ||
      s.kind == CalKind::UnknownThru)
    OwnIsolation(s);
  switch (s.kind) {
    case CalKind::S11:
      CalcOnePortTerms();
      cal.CalUnknownThru = false;
      return true;
    case CalKind::S11S21:
      CalcOnePortTerms();
      cal.CalUnknownThru = false;
      cal.EnhancedIsolation = 1;
      CalcEnhancedResponseTerms(s.enhancedIsolationTicked);
      return true;
    case CalKind::S21:
      CalcResponseIsoTerms(s.IsoDone);
      return true;
    case CalKind::Insertable:
      CalcTerms12Insertable();
      cal.CalUnknownThru = false;
      return true;
    case CalKind::NonInsertable:
      cal.EnhancedIsolation = boxIsolation;
      cal.CalUnknownThru = false;
      CalcTerms12NonInsertable(s.enhancedIsolationTicked);
      return true;
    case CalKind::UnknownThru: {
      cal.EnhancedIsolation = boxIsolation;
      cal.CalUnknownThru = true;
      const SweepPlanState& plan = Plan();
      if (!Link().CorrectionsOff)
        InterpolateFactoryCorrection(plan.FreqStart, plan.FreqStep, plan.NumPoints);
      return CalcTermsUnknownThru(s.enhancedIsolationTicked) == UnknownThruResult::Solved;
    }
  }
  return false;
}

// Applied when the kind's standards are there (or the user goes on without
// the isolation), else why not.
ApplyCalResult Complete(const ApplyCalSelections& s) {
  const bool reflections = s.LoadDone && s.ShortDone && s.OpenDone;
  switch (s.kind) {
    case CalKind::S11:
      return reflections ? ApplyCalResult::Applied : Warn(applycal::kS11IncompleteText);
    case CalKind::S11S21:
      if (!(reflections && s.ThruDone)) return Warn(applycal::kIncompleteText);
      return s.IsoDone || s.isolationOptional ? ApplyCalResult::Applied : AskIsolation();
    case CalKind::Insertable:
    case CalKind::NonInsertable:
    case CalKind::UnknownThru:
      return reflections && s.ThruDone ? ApplyCalResult::Applied : Warn(applycal::kIncompleteText);
    case CalKind::S21:
      if (!s.ThruDone) return Warn(applycal::kThruNotDoneText);
      return s.IsoDone || s.isolationOptional ? ApplyCalResult::Applied : AskIsolation();
  }
  return ApplyCalResult::Incomplete;
}

// --- Standards measured alike ---------------------------------------------
//
// Two readings of one standard differ by the receivers' noise only. The
// receivers' rms noise of a complex reading is 5e-7 in 10 Hz, growing with
// the root of the IF bandwidth, where a 0 dBm reference reads 0.8 (the
// instrument's receivers as the simulator models them); taken at the widest
// bandwidth (140 kHz: 5.9e-5), whatever the steps used, so the bound holds
// for each. A ratio's noise is that over the reference's reading at the test
// level, and the difference of two ratios has sqrt(2) of it; its magnitude
// exceeds 4 of its rms with probability exp(-16), 1e-7 a point. Standards
// that differ by less are alike.
constexpr double kReceiverNoiseAt10Hz = 5e-7;
constexpr double kReferenceAt0Dbm = 0.8;
constexpr double kWidestIfbwHz = 140e3;
constexpr double kNoiseRmsMultiple = 4;
// Behind a port's error box, ideal open, short and load (+1, -1, 0) keep the
// smallest of their three distances at least (1 - |ES|) / 2 of the largest,
// 0.34 with the worst source match of this class (-10 dB); a real kit's load
// of 75 ohms still 0.4. One standard measured in place of another comes to
// the noise: a tenth of the largest is far from both.
constexpr double kLeastDistanceRatio = 0.1;

double NoiseDistance() {
  const double noise = kReceiverNoiseAt10Hz * std::sqrt(kWidestIfbwHz / 10);
  const double reference = kReferenceAt0Dbm * std::pow(10.0, Plan().TestLevel / 20.0);
  return kNoiseRmsMultiple * std::sqrt(2.0) * noise / reference;
}

struct PointPair {
  const PointArray& re;
  const PointArray& im;
  std::complex<double> At(int i) const {
    return {re[static_cast<size_t>(i)], im[static_cast<size_t>(i)]};
  }
};

// A port's load, short and open alike at more than half the points.
bool ReflectionsAlike(PointPair load, PointPair shortStd, PointPair open, int n, double noise) {
  int alike = 0;
  for (int i = 0; i < n; ++i) {
    const std::complex<double> l = load.At(i), s = shortStd.At(i), o = open.At(i);
    const double ls = std::abs(l - s), lo = std::abs(l - o), so = std::abs(s - o);
    const double least = std::min({ls, lo, so}), most = std::max({ls, lo, so});
    if (least < std::max(noise, kLeastDistanceRatio * most)) ++alike;
  }
  return 2 * alike > n;
}

bool TwoAlike(PointPair a, PointPair b, int n, double noise) {
  int alike = 0;
  for (int i = 0; i < n; ++i)
    if (std::abs(a.At(i) - b.At(i)) < noise) ++alike;
  return 2 * alike > n;
}

void WriteLogLine(const std::string& calStatus) {
  if constexpr (kTavrinLink) return;
  const int32_t serial = MainWin().SerialNumber;
  const bool written = logfile::Append(
      serial, logfile::CalCompleteLine(calStatus, Sweep().SweepStatusText, rt::DateText(),
                                       rt::TimeText()));
  // The calibration is complete without its log line; the user is told
  // where the line was to go.
  if (!written)
    ui::MsgBox(applycal::kLogFailedText + logfile::FullName(serial).string(), ui::vbExclamation,
               applycal::kTitle);
}

}  // namespace

namespace applycal {

KindState StateOfKind(CalKind kind) {
  const char* twelveTermWord = kTavrinLink ? "Alln" : "All";
  switch (kind) {
    case CalKind::S11:
      return {"S11 Cal", true, false, false, false, false, "S11"};
    case CalKind::S21:
      return {"S21 Cal", false, true, false, false, false, "S21"};
    case CalKind::Insertable:
      return {"12 Term Cal", false, false, false, true, false, "All"};
    case CalKind::NonInsertable:
      return {"12 Term Cal", false, false, false, true, false, twelveTermWord};
    case CalKind::UnknownThru:
      return {"12 Term Cal (U/T)", false, false, false, true, true, twelveTermWord};
    case CalKind::S11S21:
      return {"S11+S21 Cal", false, false, true, false, false, "both"};
  }
  rt::Raise(rt::ErrInvalidCall);
}

bool StandardsAlike(const ApplyCalSelections& s) {
  const int n = Plan().NumPoints;
  if (n < 1 || n > kMaxPoints) return false;
  const CalibrationState& cal = Cal();
  const MeasuredStandardsArrays& m = cal.MeasuredStandards;
  const double noise = NoiseDistance();
  const PointPair load1{m.MeasLoad1Re, m.MeasLoad1Im}, short1{m.MeasShort1Re, m.MeasShort1Im},
      open1{m.MeasOpen1Re, m.MeasOpen1Im};
  const PointPair load2{m.MeasLoad2Re, m.MeasLoad2Im}, short2{m.MeasShort2Re, m.MeasShort2Im},
      open2{m.MeasOpen2Re, m.MeasOpen2Im};
  switch (s.kind) {
    case CalKind::S11:
    case CalKind::S11S21:
      return ReflectionsAlike(load1, short1, open1, n, noise);
    case CalKind::Insertable:
    case CalKind::NonInsertable:
    case CalKind::UnknownThru:
      return ReflectionsAlike(load1, short1, open1, n, noise) ||
             ReflectionsAlike(load2, short2, open2, n, noise);
    case CalKind::S21: {
      // The raw thru and the isolation, before the solver subtracts one
      // from the other.
      if (!s.IsoDone) return false;
      const ErrorTermTable& t = cal.ErrorTerms;
      return TwoAlike({t.ETTRe(), t.ETTIm()}, {t.EXRe(), t.EXIm()}, n, noise);
    }
  }
  return false;
}

}  // namespace applycal

ApplyCalSelections SelectionsFromCalWindow(CalKind kind, bool enhancedIsolationTicked) {
  const CalWindowState& w = CalWindow();
  ApplyCalSelections s;
  s.kind = kind;
  s.enhancedIsolationTicked = enhancedIsolationTicked;
  s.LoadDone = w.LoadDone;
  s.ShortDone = w.ShortDone;
  s.OpenDone = w.OpenDone;
  s.IsoDone = w.IsoDone;
  s.ThruDone = w.ThruDone;
  s.CalStepRunning = w.CalStepRunning;
  return s;
}

ApplyCalResult ApplyCal(const ApplyCalSelections& s) {
  if (!kTavrinLink && Link().DemoActive) {
    ui::MsgBox(applycal::kDemoText, ui::vbOKOnly);
    return ApplyCalResult::DemoRefused;
  }
  if (s.CalStepRunning) {
    // The running step sees the request after its next point and ends itself.
    CalWindow().CalAbortRequested = true;
    return ApplyCalResult::AbortRequested;
  }
  if (const ApplyCalResult ready = Complete(s); ready != ApplyCalResult::Applied) return ready;
  // The automation interface asks nothing, as with the isolation.
  if (!s.isolationOptional && applycal::StandardsAlike(s) &&
      ui::MsgBox(applycal::kAlikeQuestion, ui::vbYesNo + ui::vbExclamation, applycal::kTitle) !=
          ui::vbYes)
    return ApplyCalResult::Declined;

  CalibrationState& cal = Cal();
  {
    const SolverSnapshot before(cal);
    try {
      if (!RunSolvers(s)) {
        // The solver has told the user the calibration was not changed.
        before.Restore(cal);
        return ApplyCalResult::Cancelled;
      }
    } catch (const rt::Error& e) {
      before.Restore(cal);
      ui::MsgBox("Calibration not applied: " + e.Description() + "." + applycal::kFailedTail,
                 ui::vbCritical, applycal::kTitle);
      return ApplyCalResult::Failed;
    }
    // Terms the correction cannot use, or the state file cannot hold (a
    // tracking term of 0 after standards that measured alike), are refused
    // as a solver's error: the calibration in force stays.
    if (const std::string why = applycal::TermsProblem(s.kind, cal, Plan().NumPoints);
        !why.empty()) {
      before.Restore(cal);
      ui::MsgBox("Calibration not applied: " + why + "." + applycal::kFailedTail, ui::vbCritical,
                 applycal::kTitle);
      return ApplyCalResult::Failed;
    }
  }

  const applycal::KindState k = applycal::StateOfKind(s.kind);
  cal.CalOn = true;
  cal.CalS11 = k.CalS11;
  cal.CalS21 = k.CalS21;
  cal.CalS11S21 = k.CalS11S21;
  cal.Cal12Term = k.Cal12Term;
  cal.CalUnknownThru = k.CalUnknownThru;
  cal.CalTypeWord = k.CalTypeWord;
  SetPanel(3, k.panel3);
  SetPanel(4, sweepplan::LevelPanelText(Plan().TestLevel));

  ApplyCalHooksState& hooks = ApplyCalHooks();
  if (hooks.ResetWindow) hooks.ResetWindow(s.kind);
  CalWindowState& w = CalWindow();
  w.LoadDone = w.ShortDone = w.OpenDone = w.IsoDone = w.ThruDone = false;
  w.SysZoWarningArmed = true;

  EnhancementSettings& enh = Enhancement();
  enh.RefPlane = 0;
  enh.RefPlaneSet = {};
  if (hooks.SetTimeInputText) hooks.SetTimeInputText("0");

  Plan().CalLevel = rt::CInt(Plan().TestLevel);
  Plan().CalLevelApplied = Plan().TestLevel;
  if (hooks.RedrawGraphs) hooks.RedrawGraphs();
  WriteLogLine(k.panel3);
  CopyTerms();
  cal.CalInterpolated = false;
  if (hooks.CloseCalibrationWindow) hooks.CloseCalibrationWindow();
  return ApplyCalResult::Applied;
}

namespace applycal {

std::string TermsProblem(CalKind kind, const CalibrationState& cal, int32_t points) {
  const int divides = kind == CalKind::S11 ? 1 : kind == CalKind::S21 ? 2 : kind == CalKind::S11S21 ? 3 : 4;
  const int last = kind == CalKind::UnknownThru ? term::kCount : term::kDefaulted;
  const int n = std::clamp<int32_t>(points, 0, static_cast<int32_t>(cal.ErrorTerms[0].size()));
  namespace v = statefile::values;
  for (int k = 0; k < last; ++k) {
    const v::Rule& rule = v::IsTrackingTerm(k) ? v::TrackingTerm : v::ErrorTerm;
    const PointArray& a = cal.ErrorTerms[k];
    for (int i = 0; i < n; ++i) {
      const std::string why = filevalues::NumberProblem(rule, a[static_cast<size_t>(i)]);
      if (!why.empty()) return why + " at point " + std::to_string(i + 1);
    }
  }
  const int pairs[4][2] = {{term::ERTRe, term::ERTIm}, {term::ETTRe, term::ETTIm},
                           {term::ERTRevRe, term::ERTRevIm}, {term::ETTRevRe, term::ETTRevIm}};
  for (const auto& p : pairs) {
    if (!v::DividesBy(divides, p[0])) continue;
    for (int i = 0; i < n; ++i)
      if (!(std::hypot(cal.ErrorTerms[p[0]][static_cast<size_t>(i)],
                       cal.ErrorTerms[p[1]][static_cast<size_t>(i)]) >= v::kTrackingFloor))
        return "a tracking term is 0 at point " + std::to_string(i + 1) +
               " (the standards measured alike)";
  }
  return {};
}

}  // namespace applycal
