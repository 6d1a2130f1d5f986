// Each calibration kind in sim mode, in a program session of its own, as a
// user who starts the program to calibrate (simbench_cal.h: the steps
// through the windows and the tolerance).
#include <cstdlib>
#include <string>

#include "simbench_cal.h"

namespace simbench {
namespace {

using calkinds::KindRow;

class EveryKind : public SimBenchTest, public ::testing::WithParamInterface<KindRow> {};

TEST_P(EveryKind, CorrectedDeviceEqualsTheSimulatorsTruth) {
  const KindRow& row = GetParam();
  const char* session = std::getenv("KX52_SIMBENCH_SESSION");
  if (!session || std::string(session) != row.name)
    GTEST_SKIP() << "runs in a program session of its own: test_simbench_" << row.name;
  calkinds::CalibrateAndCompare(row, row.name);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::ValuesIn(calkinds::kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace simbench
