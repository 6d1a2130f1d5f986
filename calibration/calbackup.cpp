/*
 * Keeps one copy of the solved error terms with the frequency plan they belong to, and brings it
 * back either on that plan or resampled onto the live one. The operations meet in the state behind
 * Cal() and Plan(): CopyTerms fills the backup that RestoreTerms and AllNewTerms read, so it has
 * to run first. RestoreTerms overwrites the live plan, while AllNewTerms takes it as the target,
 * so a new plan must be set before that call.
 */
#include "calibration/calbackup.h"

#include <algorithm>
#include <array>

#include "link/pointreaders.h"
#include "platform/rterror.h"
#include "rfmath/cspline.h"
#include "state/sweepplan.h"

namespace {

int Bounded(int32_t points) {
  if (points < 0 || points > kMaxPoints) rt::Raise(rt::ErrSubscript);
  return points;
}

// The progress bar after every second array of the first 36.
constexpr std::array<int, 18> kProgress = {6,  11, 17, 22, 28, 34, 39, 45, 50,
                                           56, 62, 67, 73, 78, 84, 90, 95, 100};

}  // namespace

void CopyTerms() {
  CalibrationState& cal = Cal();
  const SweepPlanState& plan = Plan();
  // Checked before the first write, so a bad count leaves the previous backup whole. Entries past
  // n keep older values; CalNumPoints marks where the valid part ends.
  const int n = Bounded(plan.NumPoints);
  cal.CalPlan.CalNumPoints = static_cast<int16_t>(n);
  cal.CalPlan.CalFreqStart = plan.FreqStart;
  cal.CalPlan.CalFreqStop = plan.FreqStop;
  cal.CalPlan.CalFreqStep = plan.FreqStep;
  for (int k = 0; k < term::kCount; ++k)
    std::copy_n(cal.ErrorTerms[k].begin(), n, cal.ErrorTermsBackup[k].begin());
  const PointReaderState& readers = PointReaders();
  for (int k = 0; k < 4; ++k)
    std::copy_n(readers.FacNormPoint[k].begin(), n,
                cal.ErrorTermsBackup[kBackupFacNormPoint + k].begin());
}

void RestoreTerms() {
  CalibrationState& cal = Cal();
  SweepPlanState& plan = Plan();
  const int n = Bounded(cal.CalPlan.CalNumPoints);
  plan.FreqStart = cal.CalPlan.CalFreqStart;
  plan.FreqStop = cal.CalPlan.CalFreqStop;
  plan.NumPoints = n;
  plan.FreqStep = cal.CalPlan.CalFreqStep;
  for (int k = 0; k < term::kCount; ++k)
    std::copy_n(cal.ErrorTermsBackup[k].begin(), n, cal.ErrorTerms[k].begin());
  InterpolateFactoryCorrection(plan.FreqStart, plan.FreqStep, plan.NumPoints);
}

void InterpolateTermArray(const PointArray& source, PointArray& destination) {
  const CalPlanRecord& cp = Cal().CalPlan;
  const SweepPlanState& plan = Plan();
  const int from = Bounded(cp.CalNumPoints);
  const int to = Bounded(plan.NumPoints);
  // A CW calibration measured every point at one frequency: there is no
  // curve to follow (a spline through one abscissa divides by zero), and
  // every new point takes the mean of its points, the term at that frequency.
  if (cp.CalFreqStep == 0 || from < 2) {
    double sum = 0;
    for (int i = 0; i < from; ++i) sum += source[static_cast<size_t>(i)];
    const double mean = from > 0 ? sum / from : 0;
    for (int j = 0; j < to; ++j) destination[static_cast<size_t>(j)] = mean;
    return;
  }
  CSplineObject spline;
  spline.init();
  // The frequency axis is rebuilt from start and step: with a start of 1 MHz and a step of 2 MHz,
  // i = 3 pairs 5 MHz with source[2].
  for (int i = 1; i <= from; ++i) spline.XYAdd(cp.CalFreqStart + (i - 1) * cp.CalFreqStep, source[i - 1]);
  spline.DoCoeffs();
  for (int j = 1; j <= to; ++j)
    destination[j - 1] = spline.GetY(plan.FreqStart + (j - 1) * plan.FreqStep).value_or(0.0);
}

void AllNewTerms(const std::function<void(int)>& progress) {
  CalibrationState& cal = Cal();
  for (int k = 0; k < term::kCount; ++k) {
    InterpolateTermArray(cal.ErrorTermsBackup[k], cal.ErrorTerms[k]);
    // Odd k closes a pair: k = 1 reports 6, k = 3 reports 11, k = 35 reports 100.
    if (progress && k < term::kDefaulted && k % 2 == 1) progress(kProgress[k / 2]);
  }
  const SweepPlanState& plan = Plan();
  InterpolateFactoryCorrection(plan.FreqStart, plan.FreqStep, plan.NumPoints);
}
