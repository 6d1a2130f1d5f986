#include "sweep/isolation.h"

#include "calibration/isolationmodel.h"
#include "state/calstate.h"

// The rule itself lives with the isolation model, which the unknown-thru solve
// also applies to its working copy of the terms; the sweep applies it to the
// terms in force.
void UpdateIsolationTerms(double xRe, double xIm, double yRe, double yIm, int16_t point) {
  CalibrationState& cal = Cal();
  UpdateIsolationTerms(cal.ErrorTerms, cal.EnhancedIsolation, cal.FixedIsolation, xRe, xIm, yRe,
                       yIm, point);
}

void UpdateForwardIsolationTerm(double xRe, double xIm, int16_t point) {
  CalibrationState& cal = Cal();
  UpdateForwardIsolationTerm(cal.ErrorTerms, cal.EnhancedIsolation, xRe, xIm, point);
}
