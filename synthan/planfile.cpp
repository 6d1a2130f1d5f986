// The fields of a frequency plan file.
#include "synthan/planfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "platform/rterror.h"
#include "platform/runtime.h"
#include "siggen/plans.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Whether Val finds a number at the start of the field: a heading such as
// "MHz" holds none and is not a point at 0 Hz.
bool HoldsNumber(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  auto at = [&](size_t k) { return k < field.size() ? static_cast<unsigned char>(field[k]) : '\0'; };
  if (at(i) == '&') {
    const int radix = std::toupper(at(i + 1));
    if (radix == 'H') return std::isxdigit(at(i + 2)) != 0;
    if (radix == 'O') return at(i + 2) >= '0' && at(i + 2) <= '7';
  }
  if (at(i) == '+' || at(i) == '-') ++i;
  if (at(i) == '.') ++i;
  return std::isdigit(at(i)) != 0;
}

}  // namespace

SigGenPlanFileRead SigGenParsePlanFile(rt::TextReader& reader, SynthanPlanState& plan) {
  SigGenPlanFileRead read;
  while (!reader.Eof()) {
    const std::string key = Upper(reader.InputItem().text);
    if (key == "[LEVELSWEEP]") {
      read.frequencyPlan = false;
    } else if (key == "[FREQUENCYSWEEP]") {
      read.frequencyPlan = true;
    } else if (key == "[LEVEL]") {
      plan.PlanLevel = std::clamp(rt::CSng(rt::Val(reader.InputItem().text)), -25.0f, 15.0f);
    } else if (key == "[DWELL]") {
      const double us = rt::Int(rt::Val(reader.InputItem().text));
      plan.PlanDwell = static_cast<int32_t>(std::clamp(us, 26.0, 65500.0));
    } else if (key == "[PLAN]") {
      read.rows = 0;
      while (!reader.Eof()) {
        const std::string line = reader.LineInput();
        if (line.empty()) continue;
        const auto fields = siggen::PlanRowFields(line);
        if (fields.size() != 2 || !HoldsNumber(fields[1])) continue;
        if (read.rows >= kSynthanPlanPoints)
          rt::Raise(rt::ErrSubscript, reader.Name(), "More than 9001 plan rows");
        // Scaling a value near the top of the Double range overflows, as
        // the arithmetic does in the runtime; never an infinite frequency.
        const double hz = std::fabs(rt::Val(fields[1])) * 1e6;
        if (!std::isfinite(hz)) rt::Raise(rt::ErrOverflow, reader.Name(), "Plan frequency out of range");
        plan.PlanFrequencies[static_cast<size_t>(read.rows)] = hz;
        ++read.rows;
      }
    }
  }
  return read;
}
