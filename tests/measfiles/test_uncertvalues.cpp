// The uncertainty table file against its rows (measfiles/uncertaintyvalues.h):
// every value the reader takes from the shipped simulator budget (with a
// polynomial entry added, as a user writes one) has its row, and each row's
// boundary cases are refused with file, line and reason.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../filevalue_cases.h"
#include "measfiles/uncertainty.h"
#include "measfiles/uncertaintyvalues.h"
#include "platform/rterror.h"
#include "platform/textfile.h"

namespace {

using namespace filevaluecases;
namespace uv = measfiles::uncertvalues;

std::string Shipped() {
  std::ifstream f(std::string(kKxTestBinaryDir) + "/data/Cal kits/Simulator uncertainty.dat",
                  std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str() +
         "[TRANSMISSION]\r\n[RANGEDB]\r\n-100,0\r\n[FREQ]\r\n0.3,6000\r\n[MAGDB]\r\n[POLY]\r\n"
         ".1,.01,.001\r\n[PHASE]\r\n1,.1,.01\r\n";
}
bool IsNumber(const std::string& t) {
  return !t.empty() && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-' || t[0] == '.');
}

TEST(UncertaintyValues, EveryValueHasARowAndItsBoundaryCasesAreRefused) {
  const std::string good = Shipped();
  const auto lines = SplitLines(good);
  std::map<const filevalues::Rule*, filevalues::Taken> first;
  {
    filevalues::RecordScope record;
    rt::TextReader in(good, "budget.dat");
    const measfiles::UncertFile f = measfiles::ReadUncertEntries(in);
    ASSERT_GT(f.ReflCount, 0);
    for (const filevalues::Taken& t : record.Record().items) {
      ASSERT_TRUE(t.rule || t.structure) << "line " << t.line << ": " << lines.at(t.line - 1);
      if (t.rule && !first.count(t.rule)) first[t.rule] = t;
    }
  }
  for (const filevalues::Rule* r : uv::kAll) EXPECT_TRUE(first.count(r)) << r->item << " never read";
  int cases = 0;
  for (const auto& [rule, at] : first) {
    // The band edges stand in the file in MHz.
    const double scale = rule == &uv::BandEdge ? 1e6 : 1;
    std::vector<Mutation> mutations = Mutations(*rule);
    for (double v : {rule->lo - std::max(std::abs(rule->lo), 1.0), rule->hi * 2 + 1})
      mutations.push_back({rt::CStr(v / scale), true});
    for (const Mutation& m : mutations) {
      // A field that is no number reads as 0, as specified: taken where 0 is.
      if (!IsNumber(m.text) && Inside(*rule, 0)) continue;
      SCOPED_TRACE(std::string(rule->item) + " <- " + m.text);
      auto changed = lines;
      auto items = Items(changed.at(at.line - 1));
      items.at(static_cast<size_t>(at.field)) = m.text;
      changed[at.line - 1] = Joined(items);
      rt::TextReader in(JoinLines(changed), "bad.dat");
      ++cases;
      try {
        measfiles::ReadUncertEntries(in);
        ADD_FAILURE() << "taken";
      } catch (const rt::Error& e) {
        EXPECT_NE(e.Description().find("(bad.dat, line " + std::to_string(at.line) + ")"),
                  std::string::npos)
            << e.Description();
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
  EXPECT_GT(cases, 0);
}

// What the rows relate: a level range or a band that runs downwards.
TEST(UncertaintyValues, RangesThatRunDownwardsAreRefused) {
  for (const auto& [from, to, why] :
       {std::tuple{"-100,-80", "-80,-100", "level range"}, std::tuple{"0.3,6000", "6000,0.3", "band"}}) {
    std::string bytes = Shipped();
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, std::string(from).size(), to);
    rt::TextReader in(bytes, "bad.dat");
    try {
      measfiles::ReadUncertEntries(in);
      ADD_FAILURE() << "taken";
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.Description().rfind(why, 0), 0u) << e.Description();
    }
  }
}

}  // namespace
