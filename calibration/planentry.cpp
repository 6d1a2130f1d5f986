/*
 * Sorts a new sweep plan into the cases a calibration in force can meet, and picks the formats and
 * the level note that go with the plan; DelCal alone changes state.
 */
#include "calibration/planentry.h"

#include "link/senders.h"

void DelCal() {
  CalibrationState& cal = Cal();
  cal.CalS11 = cal.CalS21 = cal.CalS11S21 = cal.Cal12Term = false;
  if (auto& p = MainStatusPanels(); p.SetText) p.SetText(3, "UnCal");
}

namespace planentry {

KeptCal DecideKeptCal(const CalPlanRecord& c, double freqStart, double freqStop, int32_t numPoints,
                      double stopAsEntered) {
  // The start is tested first, so a plan outside at both ends reports the start. A calibration
  // from 1 GHz accepts 0.9995 GHz, as the limit is 0.999 GHz.
  if (c.CalFreqStart * 0.999 > freqStart) return KeptCal::RestoredStartOutside;
  // A stop the user typed as the calibration's own stop is taken as inside,
  // whatever the grid then made of it.
  if (c.CalFreqStop * 1.001 < freqStop && stopAsEntered != c.CalFreqStop)
    return KeptCal::RestoredStopOutside;
  // The 0.1 % margin does not apply here: one differing value means interpolation.
  if (numPoints != c.CalNumPoints || freqStart != c.CalFreqStart || freqStop != c.CalFreqStop)
    return KeptCal::Interpolated;
  return KeptCal::Exact;
}

BoxFormats BoxFormatsFor(double freqUnit, bool afterApplyStartStop) {
  if (freqUnit == 1000) return {"#######.0", "#######0.0"};
  if (freqUnit == 1000000 && afterApplyStartStop) return {"###0.00000", "###0.00000"};
  return {"###0.0000", "###0.0000"};
}

bool LevelNoteApplies(float testLevel, bool cwMode, double freqStart, double freqStop) {
  return testLevel > 3 && (cwMode ? freqStart : freqStop) > 4e9;
}

}  // namespace planentry
