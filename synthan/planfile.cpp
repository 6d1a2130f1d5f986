// The fields of a frequency plan file.
#include "synthan/planfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "platform/rterror.h"
#include "platform/runtime.h"
#include "siggen/planvalues.h"
#include "siggen/plans.h"
#include "state/filevalues.h"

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
  namespace pv = planvalues;
  // Read into a copy: a refused file leaves the plan in force as it was.
  SynthanPlanState read_plan = plan;
  const auto refuse = [&](int line, const std::string& why) {
    rt::Raise(rt::ErrInvalidCall, reader.Name(),
              why + " (" + reader.Name() + ", line " + std::to_string(line) + ")");
  };
  // A number of a head value, checked against its row before it is held.
  const auto head = [&](const filevalues::Rule& rule) {
    const int line = reader.Line();
    filevalues::NoteItem(reader.Name(), line);
    filevalues::NoteRule(rule);
    const double v = rt::Val(reader.InputItem().text);
    if (std::string why = rule.form == filevalues::Form::Single ? pv::SingleProblem(rule, v)
                                                                : filevalues::NumberProblem(rule, v);
        !why.empty())
      refuse(line, why);
    return v;
  };
  SigGenPlanFileRead read;
  while (!reader.Eof()) {
    filevalues::NoteItem(reader.Name(), reader.Line());
    filevalues::NoteStructure();
    const std::string key = Upper(reader.InputItem().text);
    if (key == "[LEVELSWEEP]") {
      read.frequencyPlan = false;
    } else if (key == "[FREQUENCYSWEEP]") {
      read.frequencyPlan = true;
    } else if (key == "[LEVEL]") {
      read_plan.PlanLevel = std::clamp(rt::CSng(head(pv::SynthanLevel)), -25.0f, 15.0f);
    } else if (key == "[DWELL]") {
      const double us = rt::Int(head(pv::SynthanDwell));
      read_plan.PlanDwell = static_cast<int32_t>(std::clamp(us, 26.0, 65500.0));
    } else if (key == "[PLAN]") {
      read.rows = 0;
      while (!reader.Eof()) {
        const int line = reader.Line();
        const std::string text = reader.LineInput();
        if (text.empty()) continue;
        const auto fields = siggen::PlanRowFields(text);
        if (fields.size() != 2 || !HoldsNumber(fields[1])) continue;
        if (read.rows >= kSynthanPlanPoints)
          rt::Raise(rt::ErrSubscript, reader.Name(), "More than 9001 plan rows");
        filevalues::NoteItem(reader.Name(), line);
        filevalues::NoteStructure();  // the index, never used
        filevalues::NoteItem(reader.Name(), line);
        filevalues::NoteRule(pv::RowFrequency);
        // The frequency is taken as its absolute value, in MHz; one the
        // generator cannot make is refused, as an infinite one is.
        const double mhz = std::fabs(rt::Val(fields[1]));
        if (std::string why = filevalues::NumberProblem(pv::RowFrequency, mhz); !why.empty())
          refuse(line, why + " MHz");
        read_plan.PlanFrequencies[static_cast<size_t>(read.rows)] = mhz * 1e6;
        ++read.rows;
      }
    }
  }
  plan = read_plan;
  return read;
}
