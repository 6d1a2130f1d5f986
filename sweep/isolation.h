#pragma once
// The isolation (crosstalk) terms in use, EX and EX', brought up to date for
// one point just before it is corrected. After an enhanced-isolation
// calibration they follow the model EX = C1 x + D + C2 y (and the primed
// one), x and y being the uncorrected port-1 and port-2 reflections of the
// same point and sweep; otherwise they are the stored D, D' or, after an
// isolation step, the measured values themselves.
//
// Works on the error terms of Cal() (state/calstate.h).
#include <cstdint>

// EX and EX' of point (from 1): the model when EnhancedIsolation is 1 (any
// other value is off); else D, D' unless FixedIsolation is set, which keeps
// them. A point outside 1..10001 is a subscript error before anything is
// written.
void UpdateIsolationTerms(double xRe, double xIm, double yRe, double yIm, int16_t point);
// EX alone: C1 x + D with the model, else D whatever FixedIsolation holds.
void UpdateForwardIsolationTerm(double xRe, double xIm, int16_t point);
