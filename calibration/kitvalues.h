#pragma once
#include <algorithm>
#include <limits>
// Every value of a kit file, one row each; [calkit] of the calibration file
// holds the same values per port. A kit describes passive standards on
// lines of laboratory length, so its ranges are far narrower than the
// format's numbers.
#include <array>
#include <cmath>
#include <string>

#include "calibration/calkit.h"
#include "state/filevalues.h"

namespace kitvalues {

using filevalues::Form;
using filevalues::Rule;
namespace fv = filevalues;

inline constexpr double kOffsetM = 10;         // m of offset line
inline constexpr double kOffsetS = 1e-7;       // s, kOffsetM at the speed of light, with room
inline constexpr double kLossGohm = 1000;      // Gohm/s of offset loss
inline constexpr double kTableTop = 1e11;      // Hz of a table row

inline constexpr Rule Name{"kit name", Form::Name};
inline constexpr Rule Male{"kit male", Form::Flag};
inline constexpr Rule ShortOffset{"short offset", Form::Single, -kOffsetM, kOffsetM};
inline constexpr Rule ShortDelay{"short delay", Form::Double, -kOffsetS, kOffsetS};
inline constexpr Rule OpenOffset{"open offset", Form::Single, -kOffsetM, kOffsetM};
inline constexpr Rule OpenDelay{"open delay", Form::Double, -kOffsetS, kOffsetS};
inline constexpr Rule CF0{"CF0", Form::Double, -1e-9, 1e-9};
inline constexpr Rule CF1{"CF1", Form::Double, -1e-18, 1e-18};
inline constexpr Rule CF2{"CF2", Form::Double, -1e-27, 1e-27};
inline constexpr Rule CF3{"CF3", Form::Double, -1e-36, 1e-36};
inline constexpr Rule ShortL{"short inductance", Form::Double, -1e-6, 1e-6};
inline constexpr Rule ShortLoss{"short offset loss", Form::Double, -kLossGohm, kLossGohm};
inline constexpr Rule OpenLoss{"open offset loss", Form::Double, -kLossGohm, kLossGohm};
inline constexpr Rule LoadData{"load data", Form::Flag};
inline constexpr Rule ThruData{"thru data", Form::Flag};
inline constexpr Rule ShortOpenFlag{"short/open data", Form::Flag};
// Table rows: a frequency that rises row by row, then the standard's
// reflection (or the through's four parameters) as real and imaginary parts.
inline constexpr Rule TableFreq{"table frequency", Form::Single, 0, kTableTop, fv::kRising};
inline constexpr Rule Reflection{"reflection", Form::Single, -fv::kPassiveMargin,
                                 fv::kPassiveMargin, fv::kPassive};
inline constexpr Rule Transmission{"through parameter", Form::Single, -fv::kPassiveMargin,
                                   fv::kPassiveMargin, fv::kPassive};

// A typed offset (mm) in metres as the kit holds it, a Single: one no Single
// holds is held to the largest, which the rows then refuse with their range
// (not an overflow of the conversion).
inline float OffsetMetres(double mm) {
  constexpr double top = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(mm / 1000, -top, top));
}

inline constexpr const Rule* kAll[] = {&Name,     &Male,      &ShortOffset, &ShortDelay, &OpenOffset,
                                       &OpenDelay, &CF0,      &CF1,         &CF2,        &CF3,
                                       &ShortL,   &ShortLoss, &OpenLoss,    &LoadData,   &ThruData,
                                       &ShortOpenFlag, &TableFreq, &Reflection, &Transmission};

// A table frequency's own test, worded in the MHz the files hold.
inline std::string TableFreqProblem(double hz) {
  if (fv::NumberProblem(TableFreq, hz).empty()) return {};
  if (!std::isfinite(hz)) return std::string(TableFreq.item) + " is not a finite number";
  return std::string(TableFreq.item) + " " + rt::CStr(hz / 1e6) + " MHz outside " +
         rt::CStr(TableFreq.lo / 1e6) + ".." + rt::CStr(TableFreq.hi / 1e6) + " MHz";
}

// A table row is one line of a frequency and cols - 1 values.
inline std::string RowShapeProblem(int values, int cols) {
  return "Kit table row of " + std::string(values > cols ? "more than " + std::to_string(cols)
                                                          : std::to_string(values)) +
         " values, not " + std::to_string(cols);
}

// Why one port's model, as a window or method sets it (offsets in m, delays
// in s, coefficients, inductance, losses), is one the kit and calibration
// files' readers would refuse: each value against its row, then the model
// as a whole. Empty when they take it.
inline std::string ModelValuesProblem(double shortOffset, double shortDelay, double openOffset,
                                      double openDelay, double cf0, double cf1, double cf2,
                                      double cf3, double shortL, double shortLoss,
                                      double openLoss) {
  const struct {
    const Rule& rule;
    double value;
  } values[] = {{ShortOffset, shortOffset}, {ShortDelay, shortDelay}, {OpenOffset, openOffset},
                {OpenDelay, openDelay},     {CF0, cf0},               {CF1, cf1},
                {CF2, cf2},                 {CF3, cf3},               {ShortL, shortL},
                {ShortLoss, shortLoss},     {OpenLoss, openLoss}};
  for (const auto& v : values)
    if (std::string why = fv::NumberProblem(v.rule, v.value); !why.empty()) return why;
  return KitModelProblem(cf0, cf1, cf2, cf3, shortL, shortDelay, openDelay, shortLoss, openLoss);
}

// The rules a table in use must follow beyond each value's own range: its
// frequencies rise, and each complex value is passive. Empty when it
// holds, else the reason with the row (from 1) it stands on in *row.
template <int Cols>
std::string TableProblem(const KitTable<Cols>& t, const Rule& value, int* row) {
  for (int r = 0; r < kKitRows; ++r) {
    *row = r + 1;
    const double f = t(r, 0);
    if (r > 0 && !(f > static_cast<double>(t(r - 1, 0))))
      return std::string(TableFreq.item) + " " + rt::CStr(f / 1e6) + " MHz not above the row before";
    for (int c = 1; c + 1 < Cols; c += 2) {
      const double re = t(r, c), im = t(r, c + 1);
      if (!(std::hypot(re, im) <= fv::kPassiveMargin))
        return std::string(value.item) + " magnitude " + rt::CStr(std::hypot(re, im)) +
               " above " + rt::CStr(fv::kPassiveMargin) + " (no passive standard)";
    }
  }
  *row = 0;
  return {};
}

}  // namespace kitvalues
