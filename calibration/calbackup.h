#pragma once
// The backup of the last applied calibration's error terms with the plan they
// were measured on, so that a later plan change can get that plan back
// (RestoreTerms) or carry the calibration over by spline interpolation
// (AllNewTerms). Apply Cal takes the backup (CopyTerms) after every
// calibration it applies. None of these downloads a plan or touches a window.
//
// The backup's arrays 54..57 keep the point readers' FacNormPoint of the same
// plan; restoring and re-interpolating recompute it for the new plan
// (InterpolateFactoryCorrection) instead of copying it back.
#include <functional>

#include "state/calstate.h"

// CalPlan := the live plan; backup 0..53 := ErrorTerms, 54..57 := FacNormPoint,
// for points 1..NumPoints.
void CopyTerms();
// The live plan := CalPlan; ErrorTerms := backup 0..53 for the points of
// CalPlan; then the factory correction for that plan. A CalPlan point count
// outside 0..10001 is a subscript error before anything changes.
void RestoreTerms();
// Each of the 54 backed-up arrays (on CalPlan) interpolated onto the live
// plan by cubic spline into ErrorTerms; then the factory correction for the
// live plan. progress, when given, receives the calibration window's
// progress-bar values. The backup and CalPlan stay as they were.
void AllNewTerms(const std::function<void(int)>& progress = {});
// One array on CalPlan's points interpolated onto the live plan's points.
void InterpolateTermArray(const PointArray& source, PointArray& destination);
