#pragma once
// Every value of the calibration/status file, one row each, in the order the
// writers put them (the kit values of [calkit] are the kit file's rows,
// calibration/kitvalues.h). The reader checks each value it takes against its
// row, and every window or command that sets one of these values checks it
// against the same row, so that a state the program holds always saves and
// loads back; a row's range is what the instrument and the window that shows
// the value can hold.
#include "state/calstate.h"
#include "state/filevalues.h"
#include "state/graphsettings.h"

namespace statefile::values {

using filevalues::Form;
using filevalues::Rule;
namespace fv = filevalues;

inline constexpr double kFreqLow = 300000;  // Hz, the instrument's lowest frequency
inline constexpr double kFreqHigh = 1e11;   // Hz, above any instrument's top (the top itself is checked too)
// Error terms and the settings of a graph's axis: raw receiver values stay
// far below this, and the correction's products of two stay finite.
inline constexpr double kData = 1e12;
// Corrected and formatted data: what the correction makes of terms inside
// kData divided by a tracking term at kTrackingFloor, with room; their
// products of two stay finite.
inline constexpr double kMeasured = 1e150;
// Any Single: the rows a Single array or box holds as it is.
inline constexpr double kSingleTop = 3.4028234663852886e38;
// Below this a tracking term turns the correction's quotient into an overflow.
inline constexpr double kTrackingFloor = 1e-20;
inline constexpr double kLength = 1000;   // m of reference-plane extension
inline constexpr double kDelay = 1e-5;    // s, kLength at the speed of light, with room
inline constexpr double kLossDb = 1000;   // dB of reference-plane loss
// ns of a time-domain axis: the full range of 4096 points 0.1 Hz apart.
inline constexpr double kTime = 1e10;
inline constexpr double kColourTop = 0xFFFFFF;  // an RGB OLE colour

// The highest port-1 level any setter takes at a plan's start: "POWR" takes
// +10 dBm with a start at or below 3 GHz; above it every setter stops at +6
// (SetFreqPlan, SetCWmode and the plan entry anywhere, the enhancement box
// at +3 above 4 GHz).
inline constexpr double kLevelHighBandHz = 3e9;
inline constexpr double LevelTop(double startHz) { return startHz > kLevelHighBandHz ? 6 : 10; }

// [sweepplan]
inline constexpr Rule NumPoints{"NumPoints", Form::Long, 1, 10001, 0, {}, 9};
inline constexpr Rule FreqUnit{"FreqUnit", Form::Double, 1e3, 1e9, fv::kUnits};
inline constexpr Rule NumAverages{"NumAverages", Form::Integer, 1, 255};
inline constexpr Rule FreqStart{"FreqStart", Form::Double, kFreqLow, kFreqHigh, fv::kAtMostTop};
inline constexpr Rule FreqStop{"FreqStop", Form::Double, kFreqLow, kFreqHigh,
                               fv::kAtMostTop | fv::kNotBelowStart};
inline constexpr Rule FreqStep{"FreqStep", Form::Double, 0, kFreqHigh, fv::kAtMostSpan | fv::kOnGrid};
inline constexpr Rule SweepLoaded{"SweepLoaded", Form::Flag};
// [calibration]
inline constexpr Rule CalOn{"CalOn", Form::Flag};
inline constexpr Rule CalS11{"CalS11", Form::Flag, 0, 0, fv::kOneKind};
inline constexpr Rule CalS21{"CalS21", Form::Flag, 0, 0, fv::kOneKind};
inline constexpr Rule CalS11S21{"CalS11S21", Form::Flag, 0, 0, fv::kOneKind};
inline constexpr Rule Cal12Term{"Cal12Term", Form::Flag, 0, 0, fv::kOneKind};
inline constexpr Rule CalUnknownThru{"CalUnknownThru", Form::Flag};
// [enhancement]
inline constexpr Rule IFBWIndex{"IFBWIndex", Form::Integer, 0, 10, 0, {}, 9};
inline constexpr Rule AveragesFlag{"AveragesSetFlag", Form::Flag};
inline constexpr Rule SmoothOn{"SmoothOn", Form::Flag};
inline constexpr Rule TriggerMode{"TriggerMode", Form::Integer, 0, 4, fv::kTriggerModes};
inline constexpr Rule TriggerModeNew{"TriggerModeNew", Form::Integer, 0, 4, fv::kTriggerModes};
inline constexpr Rule CWMode{"CWMode", Form::Flag};
inline constexpr Rule CWTimePerPoint{"CWTimePerPoint", Form::Single, 0.5, 60};
inline constexpr Rule CalTypeWord{"CalTypeWord", Form::Word, 0, 0, 0, "|S11|S21|both|All"};
inline constexpr Rule GraphsInitialised{"GraphsInitialised", Form::Flag};
inline constexpr Rule SweepStatusText{"SweepStatusText", Form::Text};
inline constexpr Rule MemoryFlag{"MemoryHasData", Form::Flag};
inline constexpr Rule DisplayData{"DisplayData", Form::Word, 0, 0, 0, "Data|Data+|Memory+"};
inline constexpr Rule MemoryMathOp{"MemoryMathOp", Form::Word, 0, 0, 0, "|Plus|Subtract|Divide"};
// The port-1 level, at most what a setter puts in force at the plan's start
// (LevelTop); the calibration's level against its own plan's start or the
// plan in force.
inline constexpr Rule TestLevel{"TestLevel", Form::Single, -20, 10, fv::kLevelAtStart};
inline constexpr Rule LevelReserved{"LevelReserved", Form::Integer, -32768, 32767};
inline constexpr Rule CalLevel{"CalLevel", Form::Integer, -20, 10, fv::kLevelAtStart};
inline constexpr Rule CalAverages{"CalAverages", Form::Integer, 0, 255};
inline constexpr Rule SmoothPercent{"SmoothPercent", Form::Integer, 0, 10};
inline constexpr Rule RefPlaneUnits{"RefPlaneUnits", Form::Word, 0, 0, 0, "cm|mm|ns|ps"};
inline constexpr Rule RefPlane{"RefPlane", Form::Double, -kLength, kLength};
inline constexpr Rule RefPlaneLength{"RefPlaneSet length", Form::Double, -kLength, kLength};
inline constexpr Rule RefPlaneDelay{"RefPlaneSet delay", Form::Double, -kDelay, kDelay};
inline constexpr Rule DisplayLayout{"DisplayLayout", Form::Word, 0, 0, 0,
                                    "|all|one|one-two|three-four"};
// What the enhancement and time-domain windows take (Auto Ref ends at 50,
// inside it): a value the program saves loads back as it was.
inline constexpr Rule RefPlaneEr{"RefPlaneEr", Form::Single, 1, 625};
// [enhancedrefplane]
inline constexpr Rule RefPlaneMode{"RefPlaneMode", Form::Integer, 0, 1};
inline constexpr Rule RefPlaneAuto{"RefPlaneAuto", Form::Double, -kLossDb, kLossDb};
inline constexpr Rule RefPlaneLoss{"RefPlaneS11..S22", Form::Double, -kLossDb, kLossDb};
inline constexpr Rule RefPlaneTable{"RefPlaneTable", Form::Double, -kData, kData};
// [extrasynthsettling]
inline constexpr Rule ExtraSynthSettling{"ExtraSynthSettling", Form::Double, 0, 255};
// [systemimpedance]
// No impedance is 0 or negative; one outside 10..200 ohms is taken and put
// back to 50 by the refresh, as specified.
inline constexpr Rule SysZo{"SysZo", Form::Single, 1e-6, 1e6};
inline constexpr Rule ExtZoMatch{"ExtZoMatch", Form::Flag};
inline constexpr Rule EnhStore{"EnhStore", Form::Double, -kMeasured, kMeasured};
// [memorytraces]
inline constexpr Rule MemoryTrace{"memory trace", Form::Double, -kMeasured, kMeasured};
// [TDR]
inline constexpr Rule TDWindow{"TDWindow", Form::Word, 0, 0, 0, "Rect|RaisedCos|KaiserB"};
inline constexpr Rule TDTermR{"TDTermR", Form::Single, 0, 1e6};
inline constexpr Rule TDDCMode{"TDDCMode", Form::Word, 0, 0, 0, "Short|Open|Auto|Res"};
// 0 where the window is not Kaiser-Bessel (TavrinLink's "TDP" sets it so).
inline constexpr Rule TDKaiserOrder{"TDKaiserOrder", Form::Integer, 0, 10};
inline constexpr Rule TimeStart{"TimeStart", Form::Double, -kTime, kTime};
inline constexpr Rule TimeStop{"TimeStop", Form::Double, -kTime, kTime, fv::kAfterStart};
// The tracking terms, and which of them each calibration kind divides by
// (1 S11, 2 S21, 3 S11 + S21, 4 12-term).
inline bool IsTrackingTerm(int k) {
  return k == term::ERTRe || k == term::ERTIm || k == term::ETTRe || k == term::ETTIm ||
         k == term::ERTRevRe || k == term::ERTRevIm || k == term::ETTRevRe ||
         k == term::ETTRevIm;
}
inline bool DividesBy(int kind, int k) {
  const bool ert = k == term::ERTRe || k == term::ERTIm;
  const bool ett = k == term::ETTRe || k == term::ETTIm;
  switch (kind) {
    case 1: return ert;
    case 2: return ett;
    case 3: return ert || ett;
    case 4: return IsTrackingTerm(k);
    default: return false;
  }
}
// [errorterms] and the backup of [interpolation]
inline constexpr Rule ErrorTerm{"error term", Form::Double, -kData, kData};
// What the correction divides by where its calibration uses it.
inline constexpr Rule TrackingTerm{"tracking term", Form::Double, -kData, kData, fv::kDivisor};
inline constexpr Rule CorrectedData{"corrected data", Form::Double, -kMeasured, kMeasured};
// [displaydata]
inline constexpr Rule Units{"Units", Form::Word, 0, 0, 0, "ps|ns|us|U|mU|dB|deg"};
inline constexpr Rule RefValue{"RefValue", Form::Double, -kData, kData};
inline constexpr Rule RefPosition{"RefPosition", Form::Integer, 0, 9, 0, {}, 9};
inline constexpr Rule Scale{"Scale", Form::Double, kSmallestGraphScale, kData, fv::kNotZero};
inline constexpr Rule Parameter{"Parameter", Form::Word, 0, 0, 0, "S11|S21|S12|S22"};
inline constexpr Rule Format{"Format", Form::Word, 0, 0, 0,
                             "LogMag|Phase|Smith|SWR|Group Delay|LinMag|Real|Imag|TD|Polar linear"};
inline constexpr Rule ActiveChannel{"ActiveChannel", Form::Flag};
inline constexpr Rule MemoryValid{"MemoryValid", Form::Flag};
inline constexpr Rule MemoryParameter{"MemoryParameter", Form::Word, 0, 0, 0, "|S11|S21|S12|S22"};
inline constexpr Rule LimitsOn{"LimitsOn", Form::Flag};
inline constexpr Rule TraceData{"TraceData", Form::Double, -kMeasured, kMeasured};
inline constexpr Rule MemoryData{"MemoryData", Form::Double, -kMeasured, kMeasured};
inline constexpr Rule LimitData{"LimitData", Form::Single, -kData, kData};
inline constexpr Rule TraceDataF{"TraceDataF", Form::Single, -kSingleTop, kSingleTop};
inline constexpr Rule TraceDataF2{"TraceDataF2", Form::Single, -kSingleTop, kSingleTop};
// [markers]
inline constexpr Rule MarkerDisplayed{"marker displayed", Form::Flag};
inline constexpr Rule MarkerReference{"marker reference", Form::Flag};
inline constexpr Rule MarkerActive{"marker active", Form::Flag};
// 0 is "not placed yet".
inline constexpr Rule MarkerPoint{"marker point", Form::Integer, 0, 10001, 0, {}, 9};
inline constexpr Rule MarkersOn{"MarkersOn", Form::Flag};
// [limits]
inline constexpr Rule LimitsActive{"LimitsActive", Form::Flag};
// The older limit window's boxes as typed, applied or not: any Single.
inline constexpr Rule LimitsSetText{"LimitsSet text", Form::Single, -kSingleTop, kSingleTop};
inline constexpr Rule LimitsBox{"limit box", Form::Box, 0, 2, 0, {}, 380};
// [display]
inline constexpr Rule DisplayOption{"DisplayOption", Form::Integer, 1, 4, 0, {}, 9};
inline constexpr Rule Colour{"colour", Form::Long, -2147483648.0, kColourTop, fv::kOleColour};
inline constexpr Rule LabelText{"label text", Form::Text};
inline constexpr Rule LabelBox{"label box", Form::Box, 0, 2, 0, {}, 380};
inline constexpr Rule UserLabel{"UserLabels", Form::Text};
inline constexpr Rule ShowGraphValues{"ShowGraphValues", Form::Flag};
// [interpolation]
inline constexpr Rule CalInterpolated{"CalInterpolated", Form::Flag};
inline constexpr Rule CalFreqStart{"CalFreqStart", Form::Double, kFreqLow, kFreqHigh, fv::kAtMostTop};
inline constexpr Rule CalFreqStop{"CalFreqStop", Form::Double, kFreqLow, kFreqHigh,
                                  fv::kAtMostTop | fv::kNotBelowStart};
// 0: no calibration plan.
inline constexpr Rule CalNumPoints{"CalNumPoints", Form::Integer, 0, 10001, 0, {}, 9};
// On its grid with a calibration kind set outside CW mode: the plan entry
// and SetFreqPlan put it back in force as the swept plan.
inline constexpr Rule CalFreqStep{"CalFreqStep", Form::Double, 0, kFreqHigh,
                                  fv::kAtMostSpan | fv::kOnGrid};
// [calkit], beyond the kit file's values
inline constexpr Rule LoadTableRead{"LoadTableRead", Form::Flag};
inline constexpr Rule EnhancedIsolation{"EnhancedIsolation", Form::Integer, 0, 1};

}  // namespace statefile::values
