#pragma once
// The mixer calibration file's pages damaged value by value from the rows
// of mixamp/mixercalvalues.h: where each row first stands in a saved page
// (as the reader took it), and that page with one field replaced.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../filevalue_cases.h"
#include "state/filevalues.h"

namespace mixervalues {

// The fields of a line of this format: numbers end at a blank, print zones
// are blanks too.
inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}
using filevaluecases::JoinLines;
using filevaluecases::SplitLines;

// Where each row first stands; every item taken has a row or is structure.
template <class Read>
std::map<const filevalues::Rule*, filevalues::Taken> FirstPlaces(const std::string& bytes, Read read) {
  const auto lines = SplitLines(bytes);
  std::map<const filevalues::Rule*, filevalues::Taken> first;
  filevalues::RecordScope record;
  read();
  for (const filevalues::Taken& t : record.Record().items) {
    EXPECT_TRUE(t.rule || t.structure)
        << "line " << t.line << ": " << lines.at(static_cast<size_t>(t.line - 1)) << " has no row";
    if (t.rule && !first.count(t.rule)) first[t.rule] = t;
  }
  return first;
}
inline std::string WithField(const std::string& bytes, const filevalues::Taken& at, const std::string& text) {
  auto lines = SplitLines(bytes);
  auto fields = Fields(lines.at(static_cast<size_t>(at.line - 1)));
  EXPECT_LT(static_cast<size_t>(at.field), fields.size());
  if (static_cast<size_t>(at.field) < fields.size()) fields[static_cast<size_t>(at.field)] = text;
  std::string line;
  for (const std::string& f : fields) line += " " + f + " ";
  lines[static_cast<size_t>(at.line - 1)] = line;
  return JoinLines(lines);
}

}  // namespace mixervalues
