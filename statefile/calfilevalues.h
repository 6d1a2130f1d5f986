#pragma once
// The calibration/status file's rows (state/statevalues.h) with the kit
// file's rows its [calkit] section holds.
#include "calibration/kitvalues.h"
#include "state/statevalues.h"

namespace statefile::values {

// Every row the reader of this file kind uses, for the tests that walk them.
inline constexpr const Rule* kAll[] = {
    &NumPoints, &FreqUnit, &NumAverages, &FreqStart, &FreqStop, &FreqStep, &SweepLoaded,
    &CalOn, &CalS11, &CalS21, &CalS11S21, &Cal12Term, &CalUnknownThru,
    &IFBWIndex, &AveragesFlag, &SmoothOn, &TriggerMode, &TriggerModeNew, &CWMode,
    &CWTimePerPoint, &CalTypeWord, &GraphsInitialised, &SweepStatusText, &MemoryFlag,
    &DisplayData, &MemoryMathOp, &TestLevel, &LevelReserved, &CalLevel, &CalAverages,
    &SmoothPercent, &RefPlaneUnits, &RefPlane, &RefPlaneLength, &RefPlaneDelay, &DisplayLayout,
    &RefPlaneEr,
    &RefPlaneMode, &RefPlaneAuto, &RefPlaneLoss, &RefPlaneTable,
    &ExtraSynthSettling,
    &SysZo, &ExtZoMatch, &EnhStore,
    &MemoryTrace,
    &TDWindow, &TDTermR, &TDDCMode, &TDKaiserOrder, &TimeStart, &TimeStop,
    &ErrorTerm, &TrackingTerm, &CorrectedData,
    &Units, &RefValue, &RefPosition, &Scale, &Parameter, &Format, &ActiveChannel, &MemoryValid,
    &MemoryParameter, &LimitsOn, &TraceData, &MemoryData, &LimitData, &TraceDataF, &TraceDataF2,
    &MarkerDisplayed, &MarkerReference, &MarkerActive, &MarkerPoint, &MarkersOn,
    &LimitsActive, &LimitsSetText, &LimitsBox,
    &DisplayOption, &Colour, &LabelText, &LabelBox, &UserLabel, &ShowGraphValues,
    &CalInterpolated, &CalFreqStart, &CalFreqStop, &CalNumPoints, &CalFreqStep,
    &LoadTableRead, &EnhancedIsolation,
    &kitvalues::Name, &kitvalues::Male, &kitvalues::ShortOffset, &kitvalues::ShortDelay,
    &kitvalues::OpenOffset, &kitvalues::OpenDelay, &kitvalues::CF0, &kitvalues::CF1,
    &kitvalues::CF2, &kitvalues::CF3, &kitvalues::ShortL, &kitvalues::ShortLoss,
    &kitvalues::OpenLoss, &kitvalues::LoadData, &kitvalues::ThruData, &kitvalues::ShortOpenFlag,
    &kitvalues::TableFreq, &kitvalues::Reflection, &kitvalues::Transmission,
};

}  // namespace statefile::values
