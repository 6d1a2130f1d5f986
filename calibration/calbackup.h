#pragma once
// The backup of the last applied calibration's error terms with the plan they
// were measured on, so that a later plan change can get that plan back
// (RestoreTerms) or carry the calibration over by spline interpolation
// (AllNewTerms). Apply Cal takes the backup (CopyTerms) after every
// calibration it applies. None of these downloads a plan or touches a window.
#include <array>
#include <cstdint>
#include <functional>

#include "calibration/calstate.h"
#include "platform/state.h"

// The factory transmission normalisation at the sweep points, in the order
// S21 real, S21 imaginary, S12 real, S12 imaginary. The point readers apply
// it; the backup keeps a copy in arrays 54..57.
struct FactoryNormState {
  std::array<PointArray, 4> FacNormPoint{};
};
inline FactoryNormState& FactoryNorm() { return platform::ModuleState<FactoryNormState>(); }

// The point readers' InterpolateFactoryCorrection(start Hz, step Hz, points),
// which recomputes the factory correction for a plan. RestoreTerms and
// AllNewTerms call it through this hook; until one is installed the call does
// nothing. Pass an empty function to remove it.
using InterpolateFactoryCorrectionFn = std::function<void(double, double, int32_t)>;
void SetInterpolateFactoryCorrectionHook(InterpolateFactoryCorrectionFn hook);
void InterpolateFactoryCorrectionHook(double start, double step, int32_t points);

// CalPlan := the live plan; backup 0..53 := ErrorTerms, 54..57 := FacNormPoint,
// for points 1..NumPoints.
void CopyTerms();
// The live plan := CalPlan; ErrorTerms := backup 0..53 for the points of
// CalPlan; then the factory correction for that plan. A CalPlan point count
// outside 0..10001 is a subscript error before anything changes.
void RestoreTerms();
// Each of the 54 backed-up arrays (on CalPlan) interpolated onto the live
// plan by cubic spline into ErrorTerms; then the factory correction for the
// live plan. progress, when given, receives the window's progress-bar values.
// The backup and CalPlan stay as they were.
void AllNewTerms(const std::function<void(int)>& progress = {});
// One array on CalPlan's points interpolated onto the live plan's points.
void InterpolateTermArray(const PointArray& source, PointArray& destination);
