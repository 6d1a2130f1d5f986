/*
 * Gives range-checked access to the unknown-thru arrays and puts the calibration flags and
 * ordinary error terms back to their defaults.
 */
#include "state/calstate.h"

#include "platform/rterror.h"

PointArray& ErrorTermTable::UTTerm(int k) {
  // The only bound check here, as rows_ is indexed directly.
  if (k < term::UTTerm36 || k > term::UTTerm53) rt::Raise(rt::ErrSubscript);
  return rows_[k];
}

const PointArray& ErrorTermTable::UTTerm(int k) const {
  if (k < term::UTTerm36 || k > term::UTTerm53) rt::Raise(rt::ErrSubscript);
  return rows_[k];
}

void SetCalibrationDefaults(CalibrationState& s) {
  s.CalOn = s.CalS11 = s.CalS21 = s.CalS11S21 = s.Cal12Term = false;
  s.EnhancedIsolation = 0;
  s.CalInterpolated = false;
  s.CalTypeWord = "both";
  for (int k = 0; k < term::kDefaulted; ++k) s.ErrorTerms[k].fill(0.0);
}
