#pragma once
// The error-term solvers that Apply Cal runs, one per calibration kind. Each
// turns the raw readings the steps left (the measured standards, and the raw
// thru and isolation in ETT, ETT', EX, EX') into error terms in place, so a
// solver runs once per set of step data.
//
// The standards are modelled from the kits at the system impedance SysZo.
// Every complex quotient goes through CDiv, whose divisor floor keeps
// singular data finite; a floating-point fault raises rt::Error to the caller.
// No solver shows a message, except the unknown-thru solver's length prompts.
//
// What the solvers read of the calibration window (its "Enhanced isolation"
// box, its isolation-done flag) is passed in, so that they stay free of
// widgets.
#include "calibration/calkit.h"
#include "calibration/calstepdata.h"
#include "calibration/isolationmodel.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"

// S11 kind, and the first solver of the S11 + S21 kind: ED, ES, ERT (terms
// 12-17) of every point from the port-1 load, short and open; sets CalOn.
void CalcOnePortTerms();

// S21 kind: ETT = thru - isolation; the isolation is taken as zero (and EX
// zeroed) when the isolation step was not measured.
void CalcResponseIsoTerms(bool IsoDone);

// S11 + S21 kind, after CalcOnePortTerms: sets EnhancedIsolation from the
// box, sets EX for the thru's conditions, corrects MeasThruS11 with the
// one-port terms and ETT for the source match seen through the thru. Does
// not set CalOn.
void CalcEnhancedResponseTerms(bool enhancedIsolationTicked);

// Insertable kind (two kits, flush thru): terms 0-3, 10-21, 28-35; sets
// CalOn. Uses EnhancedIsolation as the isolation step left it.
void CalcTerms12Insertable();
// The same solved point by point: the form CalcTerms12Insertable is tested
// against.
void CalcTerms12InsertablePerPoint();

// Non-insertable kind (one kit for both ports, the kit's characterised
// thru): the same terms; sets EnhancedIsolation from the box first.
void CalcTerms12NonInsertable(bool enhancedIsolationTicked);

// Unknown-thru kind: terms 0-3, 12-21, 30-53, UnknownThruLength and
// UnknownThruEr; EL, EL' are not written. Estimates the thru's length, asks
// the user to confirm it or to enter length and dielectric constant. The
// solve runs on a copy of the terms and commits only when it completes: a
// Cancel on a prompt (or a fault) leaves the calibration as it was.
enum class UnknownThruResult { Solved, Cancelled };
UnknownThruResult CalcTermsUnknownThru(bool enhancedIsolationTicked);

// The message shown when the user cancels a length prompt.
inline constexpr const char* kUnknownThruCancelledText =
    "Unknown through calibration cancelled. The calibration was not changed.";
