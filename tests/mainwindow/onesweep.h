#pragma once
// A 51-point plan loaded into the instrument and a one-port calibration of
// unit tracking: enough for the main window's sweeps to run.
#include "link/senders.h"
#include "link/tables.h"
#include "state/calstate.h"
#include "state/sweepplan.h"

namespace kxtest {

inline void LoadOnePortSweep() {
  SweepPlanState& p = Plan();
  p.FreqStart = 10e6;
  p.FreqStep = 10e6;
  p.NumPoints = 51;
  p.FreqStop = p.FreqStart + p.FreqStep * 50;
  SetupStartTables();  // the start-up's VCO band tables, which the words use
  LoadLevelTables();
  LoadFreqSweep();
  CalibrationState& cal = Cal();
  cal.ErrorTerms.ERTRe().fill(1);
  cal.CalOn = cal.CalS11 = true;
}

}  // namespace kxtest
