#pragma once
// TavrinLink's read-out engine: the corrected, raw and memory traces as text
// (GetData, GetMem), the point search (FndPt), memory math, the automatic
// reference-plane extension, the system-impedance conversion of the stored
// data, and the limit segments of SetLimits/TestLimits.
//
// Numbers are general text (rt::CStr): a period as decimal separator in every
// locale, as in GetInfo, because the answers are comma-joined lists that a
// comma separator would split inside a value.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/state.h"
#include "state/sweepplan.h"

struct LimitSegment {
  double FreqLow = 0;   // Hz
  double FreqHigh = 0;  // Hz; a segment left at 0, 0 covers no sweep point
  float MaxLimit = 0;   // in the unit of the format TestLimits is asked for
  float MinLimit = 0;
};

struct ReadoutState {
  using PointArray = std::array<double, kMaxPoints>;
  // Per S-parameter (SParameterIndex order), point n at index n - 1.
  // The formatted values of the window around the point being smoothed.
  std::array<PointArray, 4> SmoothWork{};
  // Group delay (s) of every point of the corrected and the memory traces;
  // rebuilt when Remote().GroupDelayStale / MemGroupDelayStale says so.
  std::array<PointArray, 4> GroupDelayTable{};
  std::array<PointArray, 4> MemGroupDelayTable{};
  // The trace as it was before the last memory math on that parameter.
  std::array<PointArray, 4> MathBackupRe{}, MathBackupIm{};
  // A "/", "+" or "-" has run on that parameter, so RESTORE has something to undo.
  std::array<bool, 4> MathBackupValid{};
  // SetLimits' tables, segments 1..8 at 0..7. InitVar leaves them alone.
  std::array<std::array<LimitSegment, 8>, 4> Limits{};
};

inline ReadoutState& Readout() { return platform::ModuleState<ReadoutState>(); }

// --- Trace data access ---------------------------------------------------------

// `para` "S11".."S22" or "RAWDATA", `MeasType` a format (both upper-cased by
// the caller), `Pnt` a point from 1, or <= 0 for all points; "Error" for a
// point above NumPoints.
std::string GetDataValue(std::string_view para, std::string_view MeasType, int16_t Pnt);
// The same for the memory traces, one point 1..NumPoints only.
std::string GetMemValue(std::string_view para, std::string_view MeasType, int16_t Pnt);
// Group delay (s) of point n of the corrected / memory trace; -1 for another `para`.
double GroupDelayValue(std::string_view para, int n);
double MemGroupDelayValue(std::string_view para, int n);
// The weighted mean of SmoothWork of `para` around point n; 0 for another `para`.
double SmoothPointValue(std::string_view para, int n);
// General text with every "," replaced by ".".
std::string PointDecimalText(double x);

// GetDataValue appended to `out`, the form the search and the limit test use
// so that reading every point allocates nothing.
void AppendDataValue(std::string& out, std::string_view para, std::string_view MeasType,
                     int16_t Pnt);

// --- Point search ------------------------------------------------------------

// `Freq` in MHz; `Func` "NORMAL", "PK", "MIN", "-3DB", "-6DB", "+3DB" or
// "+6DB". A band search on more than 1024 points raises error 9.
std::string FindTracePoint(float Freq, std::string_view para, std::string_view MeasType,
                           std::string_view Func);

// --- Memory math, reference extension, system impedance ------------------------

// "/", "+", "-" or "RESTORE" on the corrected trace of `para`: "OK" or "Error".
std::string DoMemoryMath(std::string_view para, std::string_view Func);
// The new electrical length (m) of `para`'s extension, or "No Cal". Raises
// error 9 on a plan of more than 1024 points, before anything changes.
std::variant<float, std::string> AutoRefExtension(std::string_view para);
// SetSysZo's engine: Z 11..199 ohm, ExMatch the external-match flag.
std::string ApplySystemZo(int16_t Z, bool ExMatch);

// --- Seams to the measurement engine ---------------------------------------------

// One single-shot measurement (MeasureOnce) and its status text.
std::string RunMeasurement();
// The time-domain value (Single) of point n of "S11".."S22" (index 0..3);
// false when the plan does not allow the transform.
bool TimeDomainPointValue(int parameter, int n, float& value);
