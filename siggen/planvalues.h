#pragma once
// Every value of a generator plan file, one row each: the head's level,
// dwell and fixed frequency (held to their ranges on reading, as the
// windows hold them) and the rows' frequencies, levels and phases. The
// window's readers (siggen/plans.cpp) and Synthan's (synthan/planfile.cpp)
// check what they take against these rows.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rterror.h"
#include "platform/runtime.h"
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

// A row's index: never used, but a number as a whole like every field (the
// reader records it as the row's structure).
inline constexpr Rule RowIndex{"plan index", Form::Double, -3.4e38, 3.4e38};

inline constexpr const Rule* kSynthan[] = {&SynthanLevel, &SynthanDwell, &RowFrequency};
inline constexpr const Rule* kWindow[] = {&FreqPlanLevel, &PlanDwell, &ComplexDwell, &FixedFrequency,
                                          &RowLevel,      &RowPhase,  &RowFrequency};

// A number a Single cannot hold is no level: the reason, or empty.
inline std::string SingleProblem(const Rule& r, double v) {
  if (!std::isfinite(v) || std::fabs(v) > 3.402823466e38)
    return std::string(r.item) + " " + rt::CStr(v) + " is beyond a Single";
  return {};
}

// A field of a plan file as the number it must wholly be: decimal and finite
// ("100abc", "&H10", "NaN", "1.#INF", "" and an overflow are none; only a
// number is ever held to a range). The number, or nullopt with the reason
// in *why.
inline std::optional<double> NumberField(const Rule& r, std::string_view text, std::string* why) {
  std::string_view t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  std::optional<double> n;
  if (!t.empty() && t.front() != '&') {
    try {
      n = rt::ParseNumber(t);
    } catch (const rt::Error&) {
      n.reset();  // beyond a Double
    }
  }
  if (n && std::isfinite(*n)) return n;
  *why = std::string(r.item) + " \"" + std::string(text) + "\" is not a number";
  return std::nullopt;
}

// A row frequency: a number, not negative, inside the source's range.
inline std::optional<double> RowFrequencyField(std::string_view text, std::string* why) {
  const std::optional<double> mhz = NumberField(RowFrequency, text, why);
  if (!mhz) return mhz;
  if (std::string problem = filevalues::NumberProblem(RowFrequency, *mhz); !problem.empty()) {
    *why = problem + " MHz";
    return std::nullopt;
  }
  return mhz;
}

// The first value of a plan file that refuses it, kept until the file shows
// it is of the reader's kind (a file of another kind is no plan to refuse).
struct Problem {
  int line = 0;  // 0: none
  std::string why;
  void Note(int at, std::string reason) {
    if (line) return;
    line = at;
    why = std::move(reason);
  }
  // rt::Error 5 naming the value, the file and its line.
  void Raise(const std::string& file) const {
    if (line)
      rt::Raise(rt::ErrInvalidCall, file, why + " (" + file + ", line " + std::to_string(line) + ")");
  }
};

}  // namespace planvalues
