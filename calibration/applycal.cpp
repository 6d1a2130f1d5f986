#include "calibration/applycal.h"

#include <algorithm>
#include <memory>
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

std::string LevelPanelText(float testLevel) {
  return "P1 Level: " + rt::Format(testLevel, "#0") + "dBm";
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
  SetPanel(4, applycal::LevelPanelText(Plan().TestLevel));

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
  if (hooks.RedrawGraphs) hooks.RedrawGraphs();
  WriteLogLine(k.panel3);
  CopyTerms();
  cal.CalInterpolated = false;
  if (hooks.CloseCalibrationWindow) hooks.CloseCalibrationWindow();
  return ApplyCalResult::Applied;
}
