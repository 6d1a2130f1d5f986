// Kit files against the kit value table (calibration/kitvalues.h): every
// item the reader takes from the kits the program ships has its row, and
// each row's boundary cases, put into a shipped kit one at a time, are
// refused by the load with file, line and reason while the kits in force
// stay as they were.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../filevalue_cases.h"
#include "calibration/kitfile.h"
#include "calibration/kitvalues.h"
#include "kit_test_support.h"
#include "platform/rterror.h"
#include "support/supportfiles.h"

namespace {

using namespace filevaluecases;
using kittest::DataFolderTest;
namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string l = bytes.substr(start, end - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
    start = end + 1;
  }
  return out;
}
std::string Bytes(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

bool InTable(const fv::Rule* r) {
  for (const fv::Rule* k : kitvalues::kAll)
    if (k == r) return true;
  return false;
}

class KitValues : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    shipped_ = support::WriteDefaultCalKits(dir_ / "shipped");
  }
  fs::path Shipped(const std::string& name) const {
    for (const fs::path& p : shipped_)
      if (p.filename() == name) return p;
    ADD_FAILURE() << name << " not shipped";
    return {};
  }
  std::vector<fs::path> shipped_;
};

TEST_F(KitValues, EveryItemOfTheShippedKitsHasARow) {
  std::set<const fv::Rule*> seen;
  for (const fs::path& p : shipped_) {
    if (p.extension() != ".kit") continue;
    SCOPED_TRACE(p.filename().string());
    fv::RecordScope record;
    ReadKitFile(p);
    const auto lines = Lines(DataFolderTest::Read(p));
    for (const fv::Taken& t : record.Record().items) {
      ASSERT_TRUE(t.rule || t.structure)
          << "line " << t.line << ": " << lines.at(static_cast<size_t>(t.line - 1));
      if (t.rule) {
        EXPECT_TRUE(InTable(t.rule)) << t.rule->item;
        seen.insert(t.rule);
      }
    }
  }
  for (const fv::Rule* r : kitvalues::kAll) EXPECT_TRUE(seen.count(r)) << r->item << " never read";
}

TEST_F(KitValues, EveryRowsBoundaryCasesAreRefusedByTheLoadAndChangeNothing) {
  int cases = 0;
  for (const fs::path& p : shipped_) {
    if (p.extension() != ".kit") continue;
    const std::string bytes = DataFolderTest::Read(p);
    const auto lines = Lines(bytes);
    std::map<const fv::Rule*, fv::Taken> first;
    {
      fv::RecordScope record;
      ReadKitFile(p);
      for (const fv::Taken& t : record.Record().items)
        if (t.rule && !first.count(t.rule)) first[t.rule] = t;
    }
    for (const auto& [rule, at] : first) {
      for (const Mutation& m : Mutations(*rule)) {
        SCOPED_TRACE(p.filename().string() + ": " + std::string(rule->item) + " <- " +
                     m.text.substr(0, 40));
        auto changed = lines;
        std::string& line = changed.at(static_cast<size_t>(at.line - 1));
        auto items = Items(line);
        items.at(static_cast<size_t>(at.field)) = m.text;
        line = Joined(items);
        const fs::path bad = Write("bad.kit", Bytes(changed));
        CalKitState kits;
        kittest::FillKits(kits);
        const CalKitState before = kits;
        ++cases;
        try {
          LoadKitIntoPort(kits, 1, bad);
          ADD_FAILURE() << "taken";
        } catch (const rt::Error& e) {
          const std::string d = e.Description();
          const bool blank = m.text.empty() && static_cast<size_t>(at.field) + 1 == items.size();
          const std::string here = "bad.kit, line " + std::to_string(at.line);
          const std::string next = "bad.kit, line " + std::to_string(at.line + 1);
          EXPECT_TRUE(d.find(here) != std::string::npos ||
                      (blank && d.find(next) != std::string::npos))
              << d;
          EXPECT_NE(d.rfind(" (", 0), 0u) << "no reason: " << d;
          if (m.namesItem) {
            EXPECT_NE(d.find(rule->item), std::string::npos) << d;
          }
        }
        kittest::ExpectSameKits(kits, before);
      }
    }
  }
  EXPECT_GT(cases, 0);
}

// The report's kits: values each inside its own range, tables that no
// passive standard makes.
struct TableCase {
  const char* name;
  const char* kit;
  int line;  // from 1
  const char* text;
  const char* reason;
  int reportedLine;  // 0: the line changed
};

class KitTables : public KitValues, public ::testing::WithParamInterface<TableCase> {};

TEST_P(KitTables, RefusedWithTheirLine) {
  const TableCase& c = GetParam();
  auto lines = Lines(DataFolderTest::Read(Shipped(c.kit)));
  ASSERT_LT(static_cast<size_t>(c.line), lines.size());
  lines[static_cast<size_t>(c.line - 1)] = c.text;
  const fs::path bad = Write("bad.kit", Bytes(lines));
  CalKitState kits;
  kittest::FillKits(kits);
  const CalKitState before = kits;
  try {
    LoadKitIntoPort(kits, 1, bad);
    ADD_FAILURE() << "taken";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Description().rfind(c.reason, 0), 0u) << e.Description();
    const int line = c.reportedLine ? c.reportedLine : c.line;
    const std::string where = "bad.kit, line " + std::to_string(line);
    const size_t at = e.Description().find(where);
    ASSERT_NE(at, std::string::npos) << e.Description();
    EXPECT_NE(std::string(":)").find(e.Description()[at + where.size()]), std::string::npos)
        << e.Description();
  }
  kittest::ExpectSameKits(kits, before);
}

// Simulator.kit: name, sex, the model lines 3 to 5, the load flag "False"
// at 6, the thru flag at 7 and its rows from 8 (3000.3 MHz at 108); Typical
// SMA with data.kit: its load rows from 7 (1500.3 MHz at 57).
INSTANTIATE_TEST_SUITE_P(
    Cases, KitTables,
    ::testing::Values(
        TableCase{"thruOf1E30", "Simulator.kit", 108, "3000.3,0,0,1E+30,0,1E+30,0,0,0",
                  "through parameter 1E+30 outside", 0},
        TableCase{"thruGain", "Simulator.kit", 108, "3000.3,0,0,1,.5,1,0,0,0",
                  "through parameter magnitude", 0},
        TableCase{"rowAt9000", "Simulator.kit", 108, "9000,0,0,1,0,1,0,0,0",
                  "table frequency", 109},
        TableCase{"loadAbove1", "Typical SMA with data.kit", 57, "1500.3,1.2,0", "reflection 1.2 outside",
                  0},
        // A row of other columns is named at its own line, with its count.
        TableCase{"loadRowShort", "Typical SMA with data.kit", 57, "1500.3,.2",
                  "Kit table row of 2 values, not 3", 0},
        TableCase{"loadRowLong", "Typical SMA with data.kit", 57, "1500.3,.2,0,0",
                  "Kit table row of more than 3 values, not 3", 0},
        TableCase{"thruRowShort", "Simulator.kit", 108, "3000.3,0,0,1,0,1,0,0",
                  "Kit table row of 8 values, not 9", 0},
        // In the MHz the file holds.
        TableCase{"rowAboveTheTop", "Simulator.kit", 108, "150000,0,0,1,0,1,0,0,0",
                  "table frequency 150000 MHz outside 0..100000 MHz", 0},
        TableCase{"shortOffsetOf1E30", "Simulator.kit", 3, "1E+30,0,0,0,0,0,0,0",
                  "short offset 1E+30 outside", 0},
        TableCase{"openLossOf1E30", "Simulator.kit", 5, "0,1E+30", "open offset loss 1E+30 outside",
                  0},
        TableCase{"drive", "Simulator.kit", 1, "\"D:evilkit\"", "A kit name holds no drive", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
