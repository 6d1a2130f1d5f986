// Every value of the calibration and status files against its row of the
// value table (statefile/calfilevalues.h): each item the reader takes from a
// file the program saved is checked by a row, and each row's boundary cases,
// put into such a file one at a time, are refused with file, line and
// reason while nothing in force changes.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../filevalue_cases.h"
#include "fill_state.h"
#include "statefile/calfilevalues.h"
#include "statefile/loadsave.h"

namespace {

namespace fv = filevalues;
using namespace filevaluecases;
namespace values = sf::values;
using Kind = sf::ReadOutcome::Kind;

FillOptions Everything() {
  FillOptions o;
  o.shortOpen1 = true;
  o.shortOpen2 = true;
  return o;
}

bool InTable(const fv::Rule* r) {
  for (const fv::Rule* k : values::kAll)
    if (k == r) return true;
  return false;
}

class FileValues : public StateFileTest {
 protected:
  std::string Saved(sf::Dialect d = sf::Dialect::Tavrin, bool status = false) {
    FillState(Everything());
    const std::string bytes = status ? WrittenStatus() : Written(d);
    BackToDefaults();
    return bytes;
  }
  void BackToDefaults() {
    ResetProgramState();
    sf::SetDefaultSettings();
    Plan().FreqMax = 6.02e9;
  }
  // The items the reader takes from `bytes`, with the row that checked each.
  static std::vector<fv::Taken> Taken(const std::string& bytes, sf::ReadOptions o) {
    fv::RecordScope record;
    const sf::ReadOutcome r = Read(bytes, o);
    EXPECT_EQ(r.kind, Kind::Read) << r.description;
    return record.Record().items;
  }
};

// A value written without a row is a value no reader checks: every item of
// every form and dialect the writers make has its row, and every row is one
// of the table's.
TEST_F(FileValues, EveryItemTheWritersWriteHasARow) {
  struct Form {
    const char* name;
    sf::Dialect dialect;
    bool status;
  };
  std::set<const fv::Rule*> seen;
  for (const Form& f : {Form{"Tavrin", sf::Dialect::Tavrin, false},
                        Form{"TavrinLink", sf::Dialect::TavrinLink, false},
                        Form{"status", sf::Dialect::Tavrin, true}}) {
    SCOPED_TRACE(f.name);
    const std::string bytes = Saved(f.dialect, f.status);
    Plan().NumPoints = Everything().n;  // a status file is read on the plan it was saved on
    const auto lines = SplitLines(bytes);
    const auto taken = Taken(bytes, NoRefresh(f.dialect));
    ASSERT_FALSE(taken.empty());
    size_t items = 0;
    for (const std::string& l : lines) items += Items(l).size();
    // Every item of the file is taken once (a blank line is one empty item).
    EXPECT_EQ(taken.size(), items);
    for (const fv::Taken& t : taken) {
      ASSERT_TRUE(t.rule || t.structure)
          << "line " << t.line << " item " << t.field << ": "
          << lines.at(static_cast<size_t>(t.line - 1)) << " has no row";
      if (t.rule) {
        EXPECT_TRUE(InTable(t.rule)) << t.rule->item << " is not in the table's list";
        seen.insert(t.rule);
      }
    }
  }
  // And every row of the table stands in some saved file, so that the
  // mutations below reach it.
  for (const fv::Rule* r : values::kAll) EXPECT_TRUE(seen.count(r)) << r->item << " never written";
}

TEST_F(FileValues, EveryRowsBoundaryCasesAreRefusedAndChangeNothing) {
  const std::string saved = Saved();
  const auto lines = SplitLines(saved);
  const auto taken = Taken(saved, NoRefresh());
  // The first place each row stands.
  std::map<const fv::Rule*, fv::Taken> first;
  for (const fv::Taken& t : taken)
    if (t.rule && !first.count(t.rule)) first[t.rule] = t;

  // A calibration in force that no refused file may touch.
  FillState({});
  const std::string before = Written();
  int cases = 0;
  for (const fv::Rule* rule : values::kAll) {
    if (!first.count(rule)) continue;  // the test above names it
    const fv::Taken at = first[rule];
    for (const Mutation& m : Mutations(*rule)) {
      SCOPED_TRACE(std::string(rule->item) + " <- " + m.text.substr(0, 40));
      auto changed = lines;
      std::string& line = changed.at(static_cast<size_t>(at.line - 1));
      auto items = Items(line);
      ASSERT_LT(static_cast<size_t>(at.field), items.size());
      items[static_cast<size_t>(at.field)] = m.text;
      line = Joined(items);
      const sf::ReadOutcome r = Read(JoinLines(changed));
      ++cases;
      ASSERT_NE(r.kind, Kind::Read);
      EXPECT_NE(r.kind, Kind::RefreshError) << r.description;
      // An empty last item of a line is no item (a blank line is passed
      // over): the next line's first item stands in its place.
      const bool blank = m.text.empty() && static_cast<size_t>(at.field) + 1 == items.size();
      size_t found = r.description.find("(test.cal, line " + std::to_string(at.line));
      if (blank && found == std::string::npos)
        found = r.description.find("(test.cal, line " + std::to_string(at.line + 1));
      EXPECT_NE(found, std::string::npos) << r.description;
      EXPECT_GT(found, 0u) << "no reason: " << r.description;
      if (m.namesItem) {
        EXPECT_NE(r.description.find(rule->item), std::string::npos) << r.description;
      }
      EXPECT_EQ(Written(), before);
    }
  }
  EXPECT_GT(cases, 0);
}

// What the rows relate: each relation, broken in a file the program saved
// while every value stays in its own range.
struct RelationCase {
  const char* name;
  const char* section;
  int line;  // from the section word
  int item;
  const char* text;
  const char* reason;  // the start of the description
};

class Relations : public FileValues, public ::testing::WithParamInterface<RelationCase> {};

TEST_P(Relations, RefusedWithTheirLine) {
  const RelationCase& c = GetParam();
  auto lines = SplitLines(Saved());
  size_t at = 0;
  while (at < lines.size() && lines[at] != '"' + std::string(c.section) + '"') ++at;
  ASSERT_LT(at, lines.size());
  at += static_cast<size_t>(c.line);
  auto items = Items(lines[at]);
  if (c.item < 0) {
    lines[at] = c.text;
  } else {
    items.at(static_cast<size_t>(c.item)) = c.text;
    lines[at] = Joined(items);
  }
  FillState({});
  const std::string before = Written();
  const sf::ReadOutcome r = Read(JoinLines(lines));
  EXPECT_NE(r.kind, Kind::Read);
  EXPECT_EQ(r.description.rfind(c.reason, 0), 0u) << r.description;
  const size_t line = at + 1 + (std::string(c.name) == "kitRowOutOfOrder" ? 1 : 0);
  EXPECT_NE(r.description.find("(test.cal, line " + std::to_string(line)), std::string::npos)
      << r.description;
  EXPECT_EQ(Written(), before);
}

// The filled file: plan 1.5 MHz + 6 x 10 MHz; calibration plan 2..34 MHz,
// 5 points, 8 MHz step; a 12-term calibration with an unknown thru.
INSTANTIATE_TEST_SUITE_P(
    Cases, Relations,
    ::testing::Values(
        RelationCase{"calPlanStartAboveStop", "[interpolation]", 2, 0, "60000000",
                     "CalFreqStop 34000000 below its start"},
        RelationCase{"calPlanStepAboveSpan", "[interpolation]", 2, 3, "50000000",
                     "Step 50000000 above the span"},
        RelationCase{"calPlanAboveTheTop", "[interpolation]", 2, 1, "7000000000",
                     "Calibration plan above the instrument's"},
        // The plan the kept calibration goes back to follows the swept rules.
        RelationCase{"calPlanStepNotTheGrid", "[interpolation]", 2, 3, "9000000",
                     "Calibration plan step does not match start, stop and points"},
        RelationCase{"calPlanStepZero", "[interpolation]", 2, 3, "0",
                     "Calibration plan step 0 outside CW mode"},
        RelationCase{"planStopBelowStart", "[sweepplan]", 1, 4, "1000000", "FreqStop 1000000 below"},
        RelationCase{"twoKinds", "[calibration]", 2, -1, "\"True\"",
                     "Calibration kinds CalS11, CalS21, CalS11S21, Cal12Term: more than one"},
        RelationCase{"timeStopAtStart", "[TDR]", 6, -1, "-2.5", "TimeStop -2.5 not above TimeStart"},
        RelationCase{"trackingZero", "[errorterms]", 2, -1, "0,0", "tracking term 0 at point 1"},
        RelationCase{"reverseTrackingZero", "[errorterms]", 9 * 7 + 2, -1, "0,0",
                     "tracking term 0 at point 1"},
        RelationCase{"backupTrackingZero", "[interpolation]", 4, -1, "0,0",
                     "tracking term 0 at point 1"},
        // Named at the row below it, the first one out of order.
        RelationCase{"kitRowOutOfOrder", "[calkit]", 100, 0, "9000", "table frequency"},
        RelationCase{"thruNotPassive", "[calkit]", 417 + 50, -1, "500.3,0,0,1,1,0,0,0,0",
                     "through parameter magnitude 1.41"},
        RelationCase{"loadNotPassive", "[calkit]", 20, -1, "130,1,1", "reflection magnitude"},
        RelationCase{"kitRowShort", "[calkit]", 20, -1, "130,.1", "Kit table row of 2 values, not 3"},
        RelationCase{"kitRowLong", "[calkit]", 20, -1, "130,.1,.1,0",
                     "Kit table row of more than 3 values, not 3"},
        RelationCase{"kitRowInMHz", "[calkit]", 20, -1, "150000,.1,.1",
                     "table frequency 150000 MHz outside 0..100000 MHz"},
        // The instrument's top, not the format's.
        RelationCase{"planStartInfinite", "[sweepplan]", 1, 3, "1E+308",
                     "FreqStart 1E+308 outside 300000..6020000000"},
        RelationCase{"colourNegative", "[display]", 3, -1, "-99999999",
                     "colour -99999999 is neither"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file an editor saved with a UTF-8 byte order mark reads as without it.
TEST_F(FileValues, AByteOrderMarkBeforeTheFormWordIsNoPartOfIt) {
  const std::string saved = Saved();
  ASSERT_EQ(Read(saved).kind, Kind::Read);
  const std::string without = Written();
  BackToDefaults();
  const sf::ReadOutcome r = Read("\xEF\xBB\xBF" + saved);
  ASSERT_EQ(r.kind, Kind::Read) << r.description;
  EXPECT_TRUE(Written() == without) << "not the state the file without it puts in force";
}

// The port-1 levels against their plans' starts: what a setter can put in
// force there loads back, one step beyond it is refused at the level's line.
// "POWR" takes +10 dBm up to a 3 GHz start, every setter +6 above it.
struct LevelCase {
  const char* name;
  const fv::Rule* rule;
  const char* level;
  double start;     // Hz, of the plan in force
  double calStart;  // Hz, of the calibration's plan
  bool cw;
  bool taken;
};

class Levels : public FileValues, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(Levels, HeldToWhatTheSettersTakeAtThePlanStart) {
  const LevelCase& c = GetParam();
  const std::string saved = Saved();
  auto lines = SplitLines(saved);
  std::map<const fv::Rule*, fv::Taken> at;
  for (const fv::Taken& t : Taken(saved, NoRefresh()))
    if (t.rule && !at.count(t.rule)) at[t.rule] = t;
  auto put = [&](const fv::Rule& rule, int offset, const std::string& text) {
    ASSERT_TRUE(at.count(&rule)) << rule.item;
    std::string& line = lines.at(static_cast<size_t>(at[&rule].line - 1));
    auto items = Items(line);
    items.at(static_cast<size_t>(at[&rule].field + offset)) = text;
    line = Joined(items);
  };
  // The saved plans keep their grids: 7 points 10 MHz apart, 5 points 8 MHz apart.
  put(values::FreqStart, 0, rt::CStr(c.start));
  put(values::FreqStart, 1, rt::CStr(c.start + 60e6));
  put(values::CalFreqStart, 0, rt::CStr(c.calStart));
  put(values::CalFreqStart, 1, rt::CStr(c.calStart + 32e6));
  if (c.cw) put(values::CWMode, 0, "\"True\"");
  put(*c.rule, 0, c.level);
  FillState({});
  const std::string before = Written();
  BackToDefaults();
  const sf::ReadOutcome taken = Read(JoinLines(lines), NoRefresh());
  if (c.taken) {
    EXPECT_EQ(taken.kind, Kind::Read) << taken.description;
    return;
  }
  EXPECT_NE(taken.kind, Kind::Read);
  FillState({});
  const sf::ReadOutcome r = Read(JoinLines(lines));
  EXPECT_NE(r.kind, Kind::Read);
  EXPECT_EQ(r.description.rfind(std::string(c.rule->item) + " " + c.level + " above", 0), 0u)
      << r.description;
  EXPECT_NE(r.description.find("(test.cal, line " + std::to_string(at[c.rule].line)),
            std::string::npos)
      << r.description;
  EXPECT_EQ(Written(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Levels,
    ::testing::Values(
        LevelCase{"tenAt3GHz", &values::TestLevel, "10", 3e9, 3e9, false, true},
        LevelCase{"tenAbove3GHz", &values::TestLevel, "10", 3.1e9, 3.1e9, false, false},
        LevelCase{"sixAt5GHz", &values::TestLevel, "6", 5e9, 5e9, false, true},
        LevelCase{"aboveSixAt5GHz", &values::TestLevel, "6.1", 5e9, 5e9, false, false},
        LevelCase{"cwTenAt5GHz", &values::TestLevel, "10", 5e9, 5e9, true, false},
        LevelCase{"cwSixAt5GHz", &values::TestLevel, "6", 5e9, 5e9, true, true},
        LevelCase{"calTenWithPlansAt5GHz", &values::CalLevel, "10", 5e9, 5e9, false, false},
        LevelCase{"calSevenWithPlansAt5GHz", &values::CalLevel, "7", 5e9, 5e9, false, false},
        // Calibrated at 1 GHz, the plan moved to 5 GHz with the calibration kept.
        LevelCase{"calTenFromA1GHzCalibration", &values::CalLevel, "10", 5e9, 1e9, false, true},
        LevelCase{"calTenAt1GHz", &values::CalLevel, "10", 1e9, 1e9, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The values of the users' report, each put where its row first stands in a
// file the program saved and read by File > Load Cal and Status: refused,
// the box naming the value, the file and its line, nothing in force changed.
TEST_F(FileValues, TheReportedValuesAreRefusedByTheLoadMenu) {
  const std::string saved = Saved();
  std::map<const fv::Rule*, fv::Taken> first;
  for (const fv::Taken& t : Taken(saved, NoRefresh()))
    if (t.rule && !first.count(t.rule)) first[t.rule] = t;
  struct Case {
    const fv::Rule* rule;
    const char* text;
    const char* partner = nullptr;  // the pair's other part
    const char* reason = nullptr;   // the box's start; nullptr: the row's item
  };
  namespace kv = kitvalues;
  const Case cases[] = {
      {&values::CalFreqStart, "1E+308"},
      {&values::CalFreqStart, "5900000000", nullptr, "CalFreqStop"},  // above its stop
      {&values::CalFreqStep, "1E+308"},
      {&values::ErrorTerm, "1E+308"},
      {&values::TrackingTerm, "0", "0"},
      {&values::RefPlane, "1E+308"},
      {&values::TimeStart, "-1E+308"},
      {&values::TimeStop, "-1E+308"},
      {&values::SmoothPercent, "-50"},
      {&values::SmoothPercent, "1000"},
      {&values::Scale, "0"},
      {&values::Scale, "1E-300"},  // 0 as the graph's Single
      {&values::Scale, "1E-39"},   // a denormal Single
      {&values::CalS11, "\"True\"", nullptr, "Calibration kinds"},
      {&values::Colour, "-99999999"},
      {&values::SysZo, "0"},
      {&values::SysZo, "-50"},
      {&values::ExtraSynthSettling, "1E+308"},
      {&values::ExtraSynthSettling, "-1"},
      {&kv::Name, "\"D:evilkit\"", nullptr, "A kit name holds no drive"},
      {&kv::Name, "\"C:\"", nullptr, "A kit name holds no drive"},
      {&kv::Transmission, "1E+30"},
      {&kv::Reflection, "1E+30"},
      {&kv::OpenLoss, "1E+30"},
      {&kv::ShortLoss, "1E+30"},
      {&kv::ShortOffset, "1E+30"},
      {&kv::TableFreq, "9000", nullptr, "table frequency"},
  };
  FillState({});
  const std::string before = Written();
  WriteBytes(dataDir / "report.cal", "");
  ui.backend.AutoAcknowledgeOkOnly(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule->item) + " <- " + c.text);
    ASSERT_TRUE(first.count(c.rule));
    const fv::Taken at = first[c.rule];
    auto lines = SplitLines(saved);
    auto items = Items(lines.at(static_cast<size_t>(at.line - 1)));
    items.at(static_cast<size_t>(at.field)) = c.text;
    if (c.partner) items.at(static_cast<size_t>(at.field + 1)) = c.partner;
    lines[static_cast<size_t>(at.line - 1)] = Joined(items);
    WriteBytes(dataDir / "report.cal", JoinLines(lines));
    ui.backend.Clear();
    ui.backend.AnswerOpenFile((dataDir / "report.cal").string());
    sf::LoadCalClick();
    const auto shown = ui.backend.ShownMessages();
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    const std::string head = "Not a Valid Cal File (" + std::string(c.reason ? c.reason : c.rule->item);
    EXPECT_EQ(shown[0].rfind(head, 0), 0u) << shown[0];
    // A table row out of order is named at the row after the one it follows.
    const int line = c.rule == &kv::TableFreq ? at.line + 1 : at.line;
    EXPECT_NE(shown[0].find("report.cal, line " + std::to_string(line)), std::string::npos)
        << shown[0];
    EXPECT_EQ(Written(), before);
  }
}

// Through the user's commands: File > Load Cal and Status and the start-up
// restore refuse the report's files with file, line and reason.
TEST_F(FileValues, TheLoadMenuAndTheStartUpRefuseAnOverflowingPlan) {
  auto lines = SplitLines(Saved());
  size_t at = 0;
  while (lines[at] != "\"[interpolation]\"") ++at;
  auto items = Items(lines[at + 2]);
  items[0] = "1E+308";
  lines[at + 2] = Joined(items);
  const std::string file = JoinLines(lines);
  const std::string line = "line " + std::to_string(at + 3);

  WriteBytes(dataDir / "bad.cal", file);
  FillState({});
  const std::string before = Written();
  ui.backend.AutoAcknowledgeOkOnly(true);
  ui.backend.AnswerOpenFile((dataDir / "bad.cal").string());
  sf::LoadCalClick();
  auto shown = ui.backend.ShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Not a Valid Cal File (CalFreqStart 1E+308 outside", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("bad.cal, " + line), std::string::npos) << shown[0];
  EXPECT_EQ(Written(), before);

  ui.backend.Clear();
  WriteBytes(dataDir / "DefCal.cal", file);
  sf::RestoreLastCal();
  shown = ui.backend.ShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Not a Valid Cal File (CalFreqStart 1E+308 outside", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("DefCal.cal, " + line), std::string::npos) << shown[0];
}

}  // namespace
