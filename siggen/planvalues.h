#pragma once
// Every value of a generator plan file, one row each: the head's level,
// dwell and fixed frequency (held to their ranges on reading, as the
// windows hold them) and the rows' frequencies, levels and phases. The
// window's readers (siggen/plans.cpp) and Synthan's (synthan/planfile.cpp)
// check what they take against these rows.
#include <string>

#include "state/filevalues.h"

namespace planvalues {

using filevalues::Form;
using filevalues::Rule;

// The source's range, in MHz as the files hold it; a row frequency is taken
// as its absolute value.
inline constexpr double kLowMHz = 0.3;
inline constexpr double kTopMHz = 8192;

// Synthan's frequency plan.
inline constexpr Rule SynthanLevel{"plan level", Form::Single, -25, 15, filevalues::kClamped};
inline constexpr Rule SynthanDwell{"plan dwell", Form::Long, 26, 65500, filevalues::kClamped};
// The window's plans.
inline constexpr Rule FreqPlanLevel{"plan level", Form::Single, -20, 10, filevalues::kClamped};
inline constexpr Rule PlanDwell{"plan dwell", Form::Long, 26, 65500, filevalues::kClamped};
inline constexpr Rule ComplexDwell{"plan dwell", Form::Long, 20, 65500, filevalues::kClamped};
inline constexpr Rule FixedFrequency{"plan frequency", Form::Double, kLowMHz, kTopMHz, filevalues::kClamped};
inline constexpr Rule RowLevel{"point level", Form::Single, -20, 10, filevalues::kClamped};
inline constexpr Rule RowPhase{"point phase", Form::Single, 0, 3.4e38};  // negative: not a complex plan
// Both: a row's frequency, refused outside the source's range.
inline constexpr Rule RowFrequency{"plan frequency", Form::Double, kLowMHz, kTopMHz};

inline constexpr const Rule* kSynthan[] = {&SynthanLevel, &SynthanDwell, &RowFrequency};
inline constexpr const Rule* kWindow[] = {&FreqPlanLevel, &PlanDwell, &ComplexDwell, &FixedFrequency,
                                          &RowLevel,      &RowPhase,  &RowFrequency};

// A number a Single cannot hold is no level: the reason, or empty.
inline std::string SingleProblem(const Rule& r, double v) {
  if (!std::isfinite(v) || std::fabs(v) > 3.402823466e38)
    return std::string(r.item) + " " + rt::CStr(v) + " is beyond a Single";
  return {};
}

}  // namespace planvalues
