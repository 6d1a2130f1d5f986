// Synthan's frequency plan file against its rows (siggen/planvalues.h):
// every value the reader takes has its row, and each row's boundary cases
// are refused with file, line and reason and leave the plan in force as it
// was; through SigGenReadPlanFile too, the path of ReadFplan and
// "READFREQPLAN".
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "../filevalue_cases.h"
#include "platform/rterror.h"
#include "platform/textfile.h"
#include "siggen/planvalues.h"
#include "synthan/planfile.h"

namespace {

using namespace filevaluecases;
namespace pv = planvalues;

const char kGood[] = "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n-5\r\n[DWELL]\r\n200\r\n[PLAN]\r\n1,1000\r\n2,1500.5\r\n3,2000\r\n";


// A plan in force that no file of the cases holds.
SynthanPlanState InForce() {
  SynthanPlanState p;
  p.PlanFrequencies.fill(123e6);
  p.PlanPointCount = 4;
  p.PlanLevel = 1.5f;
  p.PlanDwell = 77;
  return p;
}
bool Same(const SynthanPlanState& a, const SynthanPlanState& b) {
  return a.PlanFrequencies == b.PlanFrequencies && a.PlanPointCount == b.PlanPointCount &&
         a.PlanLevel == b.PlanLevel && a.PlanDwell == b.PlanDwell;
}

TEST(SynthanPlanValues, EveryValueHasARowAndItsBoundaryCasesAreRefused) {
  const auto lines = SplitLines(kGood);
  std::map<const filevalues::Rule*, filevalues::Taken> first;
  {
    filevalues::RecordScope record;
    rt::TextReader in(kGood, "plan.dat");
    SynthanPlanState plan = InForce();
    const SigGenPlanFileRead read = SigGenParsePlanFile(in, plan);
    ASSERT_TRUE(read.frequencyPlan);
    ASSERT_EQ(read.rows, 3);
    EXPECT_EQ(plan.PlanLevel, -5);
    EXPECT_EQ(plan.PlanDwell, 200);
    EXPECT_EQ(plan.PlanFrequencies[1], 1500.5e6);
    for (const filevalues::Taken& t : record.Record().items) {
      ASSERT_TRUE(t.rule || t.structure) << "line " << t.line << ": " << lines.at(t.line - 1);
      if (t.rule && !first.count(t.rule)) first[t.rule] = t;
    }
  }
  for (const filevalues::Rule* r : pv::kSynthan) EXPECT_TRUE(first.count(r)) << r->item << " never read";
  int cases = 0;
  for (const auto& [rule, at] : first) {
    std::vector<Mutation> mutations = Mutations(*rule);
    // The clamped head values: a number no Single holds is still refused.
    if (rule->relations & filevalues::kClamped && rule->form == filevalues::Form::Single)
      for (const char* v : {"1E+308", "-1E+308"}) mutations.push_back({v, true});
    for (const Mutation& m : mutations) {
      // A clamped value holds its range for numbers only: a number inside
      // or beyond it is taken.
      if (!(rule->relations & filevalues::kClamped) && Inside(*rule, rt::Val(m.text))) continue;
      SCOPED_TRACE(std::string(rule->item) + " <- " + m.text);
      auto changed = lines;
      auto items = Items(changed.at(at.line - 1));
      items.at(static_cast<size_t>(at.field)) = m.text;
      changed[at.line - 1] = Joined(items);
      rt::TextReader in(JoinLines(changed), "bad.dat");
      SynthanPlanState plan = InForce();
      ++cases;
      try {
        SigGenParsePlanFile(in, plan);
        ADD_FAILURE() << "taken";
      } catch (const rt::Error& e) {
        EXPECT_NE(e.Description().find("(bad.dat, line " + std::to_string(at.line) + ")"),
                  std::string::npos)
            << e.Description();
        EXPECT_EQ(e.Description().rfind(std::string(rule->item), 0), 0u) << e.Description();
      }
      EXPECT_TRUE(Same(plan, InForce())) << "the plan in force changed";
    }
  }
  EXPECT_GE(cases, 6);
}

// Held to their ranges, as the plan entry holds them: taken, never refused.
TEST(SynthanPlanValues, LevelAndDwellAreHeldToTheirRanges) {
  for (const auto& [level, dwell, wantLevel, wantDwell] :
       {std::tuple{"99", "1E+308", 15.0f, 65500}, std::tuple{"-99", "-1E+308", -25.0f, 26},
        std::tuple{"1E+38", "0", 15.0f, 26}}) {
    std::string bytes = std::string("[FREQUENCYSWEEP]\r\n[LEVEL]\r\n") + level + "\r\n[DWELL]\r\n" + dwell +
                        "\r\n[PLAN]\r\n1,1000\r\n2,2000\r\n";
    rt::TextReader in(bytes, "p.dat");
    SynthanPlanState plan = InForce();
    SigGenParsePlanFile(in, plan);
    EXPECT_EQ(plan.PlanLevel, wantLevel) << level;
    EXPECT_EQ(plan.PlanDwell, wantDwell) << dwell;
  }
}

}  // namespace
