// The fields of a frequency plan file.
#include "synthan/planfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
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

}  // namespace

SigGenPlanFileRead SigGenParsePlanFile(rt::TextReader& reader, SynthanPlanState& plan) {
  namespace pv = planvalues;
  // Read into a copy: a refused file leaves the plan in force as it was.
  SynthanPlanState read_plan = plan;
  // The first value that refuses the file, raised once it shows itself a
  // frequency plan.
  pv::Problem problem;
  // A number of a head value: wholly a number, a Single for the level; the
  // range is held afterwards, as specified.
  const auto head = [&](const filevalues::Rule& rule) -> std::optional<double> {
    const int line = reader.Line();
    filevalues::NoteItem(reader.Name(), line);
    filevalues::NoteRule(rule);
    std::string why;
    std::optional<double> v = pv::NumberField(rule, reader.InputItem().text, &why);
    if (v && rule.form == filevalues::Form::Single) why = pv::SingleProblem(rule, *v);
    if (!why.empty()) {
      problem.Note(line, why);
      return std::nullopt;
    }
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
      if (const auto v = head(pv::SynthanLevel))
        read_plan.PlanLevel = std::clamp(rt::CSng(*v), -25.0f, 15.0f);
    } else if (key == "[DWELL]") {
      if (const auto v = head(pv::SynthanDwell))
        read_plan.PlanDwell = static_cast<int32_t>(std::clamp(rt::Int(*v), 26.0, 65500.0));
    } else if (key == "[PLAN]") {
      read.rows = 0;
      while (!reader.Eof()) {
        const int line = reader.Line();
        const std::string text = reader.LineInput();
        if (text.empty()) continue;
        // A row is an index and a frequency in MHz, both wholly numbers; a
        // row of other fields is a damaged row, never one to pass over.
        const auto fields = siggen::PlanRowFields(text);
        if (fields.size() != 2) {
          problem.Note(line, "Plan row of " + std::to_string(fields.size()) +
                                 " fields, not an index and a frequency");
          continue;
        }
        if (read.rows >= kSynthanPlanPoints)
          rt::Raise(rt::ErrSubscript, reader.Name(),
                    "More than 9001 plan rows (" + reader.Name() + ", line " + std::to_string(line) + ")");
        filevalues::NoteItem(reader.Name(), line);
        filevalues::NoteStructure();  // the index, never used
        std::string why;
        if (!pv::NumberField(pv::RowIndex, fields[0], &why)) problem.Note(line, why);
        filevalues::NoteItem(reader.Name(), line);
        filevalues::NoteRule(pv::RowFrequency);
        const std::optional<double> mhz = pv::RowFrequencyField(fields[1], &why);
        if (!mhz) problem.Note(line, why);
        read_plan.PlanFrequencies[static_cast<size_t>(read.rows)] = mhz ? *mhz * 1e6 : 0;
        ++read.rows;
      }
    }
  }
  if (read.frequencyPlan) problem.Raise(reader.Name());
  plan = read_plan;
  return read;
}
