// Several calibration kinds one after another in one program session, as a
// user who calibrates one kind, then another, without restarting: each
// calibration must stand on its own standards alone, whatever the kinds
// before it left in the terms, the measured standards, the flags and the
// plan's backup. Each is checked against the simulator's truth with its
// kind's bound (simbench_cal.h).
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "simbench_cal.h"

namespace simbench {
namespace {

struct SessionRow {
  const char* name;
  std::vector<std::string> kinds;  // in the order the user calibrates them
  const char* dut = "bandpass";    // KX52_SIM_DUT, as its CTest entry sets it
};

void PrintTo(const SessionRow& row, std::ostream* os) { *os << row.name; }

const SessionRow kSessions[] = {
    // The two 12-term kinds leave their load matches, stored isolation and
    // flags behind them; the unknown thru must not take any of it.
    {"TwelveTermThenUnknownThru", {"Insertable", "NonInsertable", "UnknownThru"}},
    // Every kind after others, a 12-term one after the unknown thru's.
    {"EveryKindInTurn",
     {"S11", "S21", "S11S21", "Insertable", "NonInsertable", "UnknownThru", "UnknownThruIsolated",
      "Insertable"}},
    // A device that passes everywhere: the unknown thru's switch-corrected
    // readings above 2 GHz, where the factory normalisation is not 1.
    {"EveryKindOnAttenuator",
     {"UnknownThru", "S11", "S21", "S11S21", "Insertable", "NonInsertable", "UnknownThruIsolated"},
     "attenuator"},
};

class SeveralKinds : public SimBenchTest, public ::testing::WithParamInterface<SessionRow> {};

TEST_P(SeveralKinds, EachCalibrationEqualsTheSimulatorsTruth) {
  const SessionRow& row = GetParam();
  const char* session = std::getenv("KX52_SIMBENCH_SESSION");
  if (!session || std::string(session) != row.name)
    GTEST_SKIP() << "runs in a program session of its own: test_simbench_" << row.name;
  const char* dut = std::getenv("KX52_SIM_DUT");
  ASSERT_EQ(std::string(dut ? dut : simulator::kDefaultSimulatedDut), row.dut)
      << "the session's device under test";
  for (size_t k = 0; k < row.kinds.size(); ++k) {
    calkinds::CalibrateAndCompare(
        calkinds::Row(row.kinds[k]),
        "calibration " + std::to_string(k + 1) + " of the session: " + row.kinds[k]);
    ASSERT_FALSE(HasFatalFailure());
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, SeveralKinds, ::testing::ValuesIn(kSessions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace simbench
