// TavrinLink with every row of the calibration/status file's value table at
// its edges, through the library as a client calls it: a file the library
// saved with one value at an edge, LoadCal, a new plan by SetFreqPlan,
// SaveCal and LoadCal again. What is in force is a plan SetFreqPlan could
// set, and the library's own save loads back and saves the same again.
#define KX52_AUTOMATION_IMPLEMENTATION
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kx52/tavrinlink.h"
#include "state/sweepplan.h"
#include "statefile/calfilevalues.h"
#include "statefile/calstatusfile.h"
#include "statefile/defaults.h"
#include "tests/filevalue_cases.h"
#include "tests/library_fixture.h"
#include "tests/tavrinlink/analyser_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace fv = filevalues;
namespace values = statefile::values;
using filevaluecases::Items;
using filevaluecases::Joined;
using filevaluecases::JoinLines;
using filevaluecases::SplitLines;
using kxtest::Text;

const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(
    new kxtest::LoadedLibrary(KX_TAVRINLINK_PATH, "TavrinLink_RegisterServer", "kx52-property-"));

constexpr double kTop = 6.02e9;  // Hz, the simulated instrument's top
constexpr int kPoints = 21;

using kxtest::Bytes;
// The first line where two files differ, with its number.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const auto la = SplitLines(a), lb = SplitLines(b);
  for (size_t k = 0; k < std::max(la.size(), lb.size()); ++k) {
    const std::string x = k < la.size() ? la[k] : "(none)", y = k < lb.size() ? lb[k] : "(none)";
    if (x != y) return "line " + std::to_string(k + 1) + ": " + x + " | " + y;
  }
  return "none";
}
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  for (const std::string& item : Items(text)) out.push_back(std::strtod(item.c_str(), nullptr));
  return out;
}

class LibraryProperty : public kxtest::OpenedAnalyser {
 protected:
  LibraryProperty() : OpenedAnalyser("kx_property_") {}

  std::string Cal(const char* what, const char* standard) {
    char* t = nullptr;
    if (standard) return Answer(TavrinLink_VNA_17R_MeasCal(o_, what, standard, &t, &e_), t);
    return Answer(TavrinLink_VNA_17R_AppCal(o_, what, &t, &e_), t);
  }
  std::string Saved(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    return SaveCal(file) == "OK" ? Bytes(file) : std::string();
  }

  // A plan SetFreqPlan itself could set: FREQPLAN's start, stop, step and
  // points, and the calibration's own (CFREQPLAN).
  std::string PlanProblem() {
    std::string why;
    const std::vector<double> p = Numbers(Info("FREQPLAN"));
    if (p.size() == 5) {
      const double start = p[0], stop = p[1], step = p[2], n = p[3];
      if (!(n >= 1 && n <= 10001)) why += " points " + rt::CStr(n);
      if (!(start >= values::kFreqLow && start <= stop && stop <= kTop))
        why += " plan " + rt::CStr(start) + ".." + rt::CStr(stop);
      if (n >= 2 && !(step > 0 && std::abs(start + step * (n - 1) - stop) <= std::max(1.0, 1e-9 * stop)))
        why += " step " + rt::CStr(step);
    } else if (p.size() != 4) {  // CW: frequency, points, level, time
      why += " FREQPLAN " + Info("FREQPLAN");
    }
    const std::vector<double> c = Numbers(Info("CFREQPLAN"));
    if (c.size() == 5 && c[3] > 0 && !(c[0] >= values::kFreqLow && c[0] <= c[1] && c[1] <= kTop))
      why += " calibration plan " + rt::CStr(c[0]) + ".." + rt::CStr(c[1]);
    return why;
  }

  // The round for one file: LoadCal over the saved state; when taken,
  // SetFreqPlan, SaveCal, LoadCal and SaveCal again. True when taken.
  bool Round(const std::string& bytes) {
    const fs::path file = dir_ / "edge.cal";
    { std::ofstream(file, std::ios::binary) << bytes; }
    EXPECT_EQ(LoadCal(dir_ / "saved.cal"), "OK");
    const std::string before = Saved(dir_ / "before.cal");
    const std::string loaded = LoadCal(file);
    if (loaded != "OK") {
      EXPECT_EQ(loaded, "Error reading data");
      EXPECT_EQ(Saved(dir_ / "after.cal"), before) << "a refused file changed what is in force";
      return false;
    }
    EXPECT_EQ(PlanProblem(), "") << "as loaded";
    // 3000 to 4000 MHz, outside the calibration's span: its plan comes back.
    const std::string plan = SetPlan(3000, 50, kPoints);
    EXPECT_TRUE(plan == "OK") << "SetFreqPlan: " << plan;
    EXPECT_EQ(PlanProblem(), "") << "after SetFreqPlan";
    const std::string a = Saved(dir_ / "a.cal");
    EXPECT_FALSE(a.empty()) << "SaveCal refused what is in force";
    EXPECT_EQ(LoadCal(dir_ / "a.cal"), "OK") << a.substr(0, 120);
    EXPECT_EQ(PlanProblem(), "") << "reloaded";
    EXPECT_TRUE(Saved(dir_ / "b.cal") == a) << "the reload saved another file";
    return true;
  }

};

TEST_F(LibraryProperty, EveryRowsEdgesSurviveSetFreqPlanASaveAndAReload) {
  // A through calibration in force on 100 to 300 MHz, as a client makes it.
  ASSERT_EQ(SetPlan(100, 10, kPoints), "OK");
  ASSERT_EQ(Cal("S21", "THRU"), "OK");
  ASSERT_EQ(Cal("S21", nullptr), "OK");
  const std::string saved = Saved(dir_ / "saved.cal");
  ASSERT_FALSE(saved.empty());

  // Where each row first stands, by the same reader in this process.
  std::map<const fv::Rule*, fv::Taken> first;
  {
    statefile::SetDefaultSettings();
    Plan().FreqMax = kTop;
    fv::RecordScope record;
    rt::TextReader in(saved, "saved.cal");
    statefile::ReadOptions o;
    o.dialect = statefile::Dialect::TavrinLink;
    o.checkOnly = true;
    const statefile::ReadOutcome r = statefile::ReadCalStatus(in, o);
    ASSERT_EQ(r.kind, statefile::ReadOutcome::Read) << r.description;
    for (const fv::Taken& t : record.Record().items)
      if (t.rule && !first.count(t.rule)) first[t.rule] = t;
  }

  const auto lines = SplitLines(saved);
  std::set<const fv::Rule*> taken;
  for (const fv::Rule* rule : values::kAll) {
    if (!first.count(rule)) continue;  // only Tavrin's files hold it
    const fv::Taken at = first[rule];
    for (const std::string& text : filevaluecases::InsideTexts(*rule, kTop)) {
      SCOPED_TRACE(std::string(rule->item) + " <- " + text.substr(0, 40) + " (line " +
                   std::to_string(at.line) + ")");
      ASSERT_LT(static_cast<size_t>(at.field), Items(lines.at(static_cast<size_t>(at.line - 1))).size());
      const auto changed = filevaluecases::WithValue(lines, at, *rule, text);
      if (Round(JoinLines(changed))) taken.insert(rule);
    }
  }

  // The plans' start, stop and step as whole grids (the counts stay).
  struct GridLine {
    const char* section;
    size_t line;
    std::array<size_t, 3> items;
    std::vector<const fv::Rule*> rows;
  };
  const GridLine grids[] = {
      {"[sweepplan]", 1, {3, 4, 5}, {&values::FreqStart, &values::FreqStop, &values::FreqStep}},
      {"[interpolation]", 2, {0, 1, 3},
       {&values::CalFreqStart, &values::CalFreqStop, &values::CalFreqStep}},
  };
  for (const GridLine& g : grids) {
    size_t at = 0;
    while (at < lines.size() && lines[at] != '"' + std::string(g.section) + '"') ++at;
    ASSERT_LT(at + g.line, lines.size()) << g.section;
    for (const auto& v : filevaluecases::GridEdges(kPoints, kTop)) {
      SCOPED_TRACE(std::string(g.section) + " <- " + v[0] + ", " + v[1] + ", " + v[2]);
      auto changed = lines;
      auto items = Items(changed[at + g.line]);
      for (size_t k = 0; k < 3; ++k) items.at(g.items[k]) = v[k];
      changed[at + g.line] = Joined(items);
      if (Round(JoinLines(changed)))
        for (const fv::Rule* r : g.rows) taken.insert(r);
    }
  }

  for (const fv::Rule* rule : values::kAll)
    if (first.count(rule) && rule != &values::NumPoints && rule != &values::CalNumPoints) {
      EXPECT_TRUE(taken.count(rule)) << rule->item << ": none of its values taken";
    }
}

// What a call printed on stderr (the unattended boxes' lines).
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(::fileno(file_), 2);
  }
  std::string Text() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
    std::string out;
    std::rewind(file_);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) out.append(buf, n);
    return out;
  }
  ~StderrCapture() {
    if (saved_ >= 0) Text();
    std::fclose(file_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

 private:
  std::FILE* file_;
  int saved_ = -1;
};

// The values of the users' report through LoadCal, each where its row first
// stands in a file the library saved with both kits' tables: "Error reading
// data", the reader's message with the value and line on the box (its line
// on stderr here), and the calibration in force as it was. (The graphs'
// scales and colours are Tavrin's only.)
TEST_F(LibraryProperty, TheReportedValuesAreRefusedByLoadCal) {
  ASSERT_EQ(SelectKit(KX_SHIPPED_KITS "/Simulator.kit", 1), "OK");  // a through table
  ASSERT_EQ(SelectKit(KX_SHIPPED_KITS "/Typical SMA with data.kit", 2), "OK");  // a load table
  ASSERT_EQ(SetPlan(100, 10, kPoints), "OK");
  // A one-port calibration in force, whose correction divides by its
  // tracking term.
  for (const char* standard : {"LOAD", "SHORT", "OPEN"}) ASSERT_EQ(Cal("S11", standard), "OK");
  ASSERT_EQ(Cal("S11", nullptr), "OK");
  const std::string saved = Saved(dir_ / "saved.cal");
  ASSERT_FALSE(saved.empty());
  std::map<const fv::Rule*, fv::Taken> first;
  {
    statefile::SetDefaultSettings();
    Plan().FreqMax = kTop;
    fv::RecordScope record;
    rt::TextReader in(saved, "saved.cal");
    statefile::ReadOptions o;
    o.dialect = statefile::Dialect::TavrinLink;
    o.checkOnly = true;
    ASSERT_EQ(statefile::ReadCalStatus(in, o).kind, statefile::ReadOutcome::Read);
    for (const fv::Taken& t : record.Record().items)
      if (t.rule && !first.count(t.rule)) first[t.rule] = t;
  }
  struct Case {
    const fv::Rule* rule;
    const char* text;
    const char* partner = nullptr;
    const char* reason = nullptr;  // nullptr: the row's item
  };
  namespace kv = kitvalues;
  const Case cases[] = {
      {&values::CalFreqStart, "1E+308"},
      {&values::CalFreqStep, "1E+308"},
      {&values::ErrorTerm, "1E+308"},
      {&values::TrackingTerm, "0", "0"},
      {&values::RefPlane, "1E+308"},
      {&values::TimeStart, "-1E+308"},
      {&values::SmoothPercent, "-50"},
      {&values::SysZo, "0"},
      {&values::SysZo, "-50"},
      {&values::ExtraSynthSettling, "1E+308"},
      {&kv::Name, "\"C:\"", nullptr, "A kit name holds no drive"},
      {&kv::Transmission, "1E+30"},
      {&kv::Reflection, "1E+30"},
      {&kv::OpenLoss, "1E+30"},
      {&kv::ShortOffset, "1E+30"},
  };
  const std::string before = Saved(dir_ / "before.cal");
  const auto lines = SplitLines(saved);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule->item) + " <- " + c.text);
    ASSERT_TRUE(first.count(c.rule));
    const fv::Taken at = first[c.rule];
    auto changed = lines;
    auto items = Items(changed.at(static_cast<size_t>(at.line - 1)));
    items.at(static_cast<size_t>(at.field)) = c.text;
    if (c.partner) items.at(static_cast<size_t>(at.field + 1)) = c.partner;
    changed[static_cast<size_t>(at.line - 1)] = Joined(items);
    const fs::path file = dir_ / "report.cal";
    { std::ofstream(file, std::ios::binary) << JoinLines(changed); }
    std::string said;
    {
      StderrCapture err;
      EXPECT_EQ(LoadCal(file), "Error reading data");
      said = err.Text();
    }
    EXPECT_NE(said.find("Not a Valid Cal File (" + std::string(c.reason ? c.reason : c.rule->item)),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("report.cal, line " + std::to_string(at.line)), std::string::npos) << said;
    EXPECT_EQ(Saved(dir_ / "after.cal"), before);
  }
}

// SelectKit of the report's kits: "Error", and the kit reader's reason with
// the file and line, as LoadCal shows its reader's.
TEST_F(LibraryProperty, SelectKitSaysWhyAKitIsRefused) {
  const std::string kit = Bytes(KX_SHIPPED_KITS "/Simulator.kit");
  ASSERT_FALSE(kit.empty());
  ASSERT_EQ(SelectKit(KX_SHIPPED_KITS "/Simulator.kit", 1), "OK");
  const std::string before = Saved(dir_ / "before.cal");
  // Simulator.kit: the name, the sex, the model (line 3), the losses (5),
  // the through's rows from line 8 (3000.3 MHz at 108).
  const struct {
    int line;
    const char* text;
    const char* reason;
  } cases[] = {
      {108, "3000.3,0,0,1E+30,0,1E+30,0,0,0", "through parameter 1E+30 outside"},
      {108, "9000,0,0,1,0,1,0,0,0", "table frequency"},
      {3, "1E+30,0,0,0,0,0,0,0", "short offset 1E+30 outside"},
      {5, "0,1E+30", "open offset loss 1E+30 outside"},
      {1, "\"D:evilkit\"", "A kit name holds no drive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto lines = SplitLines(kit);
    lines.at(static_cast<size_t>(c.line - 1)) = c.text;
    const fs::path bad = dir_ / "bad.kit";
    { std::ofstream(bad, std::ios::binary) << JoinLines(lines); }
    std::string said;
    {
      StderrCapture err;
      EXPECT_EQ(SelectKit(bad, 1), "Error");
      said = err.Text();
    }
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    EXPECT_NE(said.find("bad.kit, line "), std::string::npos) << said;
    EXPECT_EQ(Saved(dir_ / "after.cal"), before);
  }
}

// What the setting methods take, SaveCal writes and LoadCal takes back: each
// at the edges of what it takes and beyond them (a method may refuse; what
// it takes must round-trip).
TEST_F(LibraryProperty, WhatTheSettingMethodsTakeLoadsBack) {
  ASSERT_EQ(SetPlan(100, 10, kPoints), "OK");
  // A state a load has been through (a load sets the averaging flags).
  ASSERT_FALSE(Saved(dir_ / "base.cal").empty());
  ASSERT_EQ(LoadCal(dir_ / "base.cal"), "OK");
  ASSERT_FALSE(Saved(dir_ / "base.cal").empty());
  const struct {
    const char* method;  // "SetEnhance" or "SetRef"
    const char* para;
    const char* value;
  } cases[] = {
      {"SetEnhance", "TDP", "RES,0,RECT"},          {"SetEnhance", "TDP", "RES,1000000,RECT"},
      {"SetEnhance", "TDP", "RES,1E+30,RECT"},      {"SetEnhance", "TDP", "RES,3.4E+38,RECT"},
      {"SetEnhance", "TDP", "AUTO,KAISERB,1"},      {"SetEnhance", "TDP", "AUTO,KAISERB,10"},
      {"SetEnhance", "TDP", "AUTO,KAISERB,1000"},   {"SetEnhance", "TDP", "AUTO,KAISERB,0"},
      {"SetEnhance", "TDP", "AUTO,KAISERB,-5"},     {"SetEnhance", "TDTIME", "-5,161.667"},
      {"SetEnhance", "TDTIME", "1E+30,1E+30"},      {"SetEnhance", "EFFD", "50"},
      {"SetEnhance", "EFFD", "1"},                  {"SetEnhance", "SMOO", "10"},
      {"SetEnhance", "SMOO", "0"},                  {"SetEnhance", "AVER", "254"},
      {"SetEnhance", "SYNDWELL", "255"},            {"SetEnhance", "SYNDWELL", "0"},
      {"SetEnhance", "POWR", "10"},                 {"SetEnhance", "POWR", "-20"},
      {"SetRef", "S11", "9.99"},                    {"SetRef", "S21", "-9.99"},
      {"SetRef", "S22", "1E-300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + "(" + c.para + ", " + c.value + ")");
    ASSERT_EQ(LoadCal(dir_ / "base.cal"), "OK");
    const kx52_variant para = kx52_text(c.para), value = kx52_text(c.value);
    char* t = nullptr;
    const std::string answer =
        std::string(c.method) == "SetRef"
            ? Answer(TavrinLink_VNA_17R_SetRef(o_, &para, &value, &t, &e_), t)
            : Answer(TavrinLink_VNA_17R_SetEnhance(o_, &para, &value, &t, &e_), t);
    const std::string a = Saved(dir_ / "a.cal");
    ASSERT_FALSE(a.empty()) << "SaveCal refused what " << c.method << " answered " << answer;
    EXPECT_EQ(LoadCal(dir_ / "a.cal"), "OK") << "after " << c.method << " answered " << answer;
    const std::string b = Saved(dir_ / "b.cal");
    EXPECT_TRUE(b == a) << "the reload saved another file: " << FirstDifference(a, b);
  }
}

}  // namespace
