// The insertable solve's block path against its point-by-point form on
// random readings: the terms go to the calibration file, so every term must
// be the same bits, and a reading that faults must raise at the same point
// with the same terms written before it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "calibration/calsolvers.h"
#include "platform/rterror.h"
#include "tests/calibration/calsetup.h"

using namespace calsetup;

namespace {

struct BlockSolveCase {
  const char* name;
  int points;       // not a whole number of blocks
  bool cw;
  bool kitTables;   // port 1's short and open from tables
  int16_t enhanced; // isolation model
  int faultAt;      // index of a faulty reading, or -1
  bool faultInThru; // that reading the thru's (else port 2's open)
  bool fixedIsolation;
  // The faulty reading: NaN, or huge (with port 2's short as large, so that
  // products overflow inside the one-port solve's determinants).
  bool huge = false;
};

class InsertableBlockSolve : public testing::TestWithParam<BlockSolveCase> {};

template <class T>
void Randomise(T& arrays, std::mt19937_64& rng) {
  static_assert(sizeof(T) % sizeof(PointArray) == 0);
  std::uniform_real_distribution<double> u(-1, 1);
  auto* a = reinterpret_cast<PointArray*>(&arrays);
  for (std::size_t k = 0; k < sizeof(T) / sizeof(PointArray); ++k)
    for (double& v : a[k]) v = u(rng);
}

// The terms after one solve from the readings given; the error it raised, if any.
struct Outcome {
  std::unique_ptr<ErrorTermTable> terms;
  int error = 0;
};
Outcome Solve(const CalibrationState& readings, const CalStepDataState& steps, void (*solver)()) {
  Cal() = readings;
  CalSteps() = steps;
  Outcome o;
  try {
    solver();
  } catch (const rt::Error& e) {
    o.error = e.Number();
  }
  o.terms = std::make_unique<ErrorTermTable>(Cal().ErrorTerms);
  return o;
}

TEST_P(InsertableBlockSolve, GivesThePointByPointTermsBitForBit) {
  const BlockSolveCase& c = GetParam();
  ResetAll();
  SetPlan(1e6, 6e9, c.points, c.cw);
  KitDef k1 = LossyOffsetKit();
  if (c.kitTables) {
    k1.shortTable = [](double f) { return -calmodel::Expj(-4 * calmodel::kPi * f * 30e-12); };
    k1.openTable = [](double f) { return C(0.99, 0) * calmodel::Expj(-4 * calmodel::kPi * f * 28e-12); };
  }
  SetKit(1, k1);
  SetKit(2, SecondKit());
  std::mt19937_64 rng(static_cast<unsigned>(c.points));
  auto readings = std::make_unique<CalibrationState>();
  Randomise(readings->MeasuredStandards, rng);
  for (int k = 0; k < term::kCount; ++k) Randomise(readings->ErrorTerms[k], rng);
  readings->EnhancedIsolation = c.enhanced;
  readings->FixedIsolation = c.fixedIsolation;
  auto steps = std::make_unique<CalStepDataState>(CalSteps());
  Randomise(steps->LeakageReadings, rng);
  MeasuredStandardsArrays& m = readings->MeasuredStandards;
  if (c.faultAt >= 0)
    (c.faultInThru ? m.MeasThruS11Re : m.MeasOpen2Im)[c.faultAt] =
        c.huge ? 1e200 : std::numeric_limits<double>::quiet_NaN();
  if (c.huge) m.MeasShort2Re[c.faultAt] = 1e200;

  const Outcome want = Solve(*readings, *steps, CalcTerms12InsertablePerPoint);
  const Outcome got = Solve(*readings, *steps, CalcTerms12Insertable);
  EXPECT_EQ(got.error, want.error);
  if (c.faultAt >= 0) {
    EXPECT_NE(want.error, 0);
  }
  for (int k = 0; k < term::kCount; ++k)
    for (int i = 0; i < kMaxPoints; ++i) {
      const double a = (*got.terms)[k][i], b = (*want.terms)[k][i];
      if (std::memcmp(&a, &b, sizeof a) != 0 && !(std::isnan(a) && std::isnan(b))) {
        ADD_FAILURE() << "term " << k << " index " << i << ": " << a << " against " << b;
        break;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InsertableBlockSolve,
    testing::Values(BlockSolveCase{"models", 1001, false, false, 0, -1, false, false},
                    BlockSolveCase{"tables", 333, false, true, 0, -1, false, false},
                    BlockSolveCase{"cw", 130, true, false, 0, -1, false, false},
                    BlockSolveCase{"isolationModel", 201, false, false, 1, -1, false, false},
                    BlockSolveCase{"fixedIsolation", 257, false, false, 0, -1, false, true},
                    BlockSolveCase{"faultInOnePortSolve", 500, false, false, 0, 300, false, false},
                    BlockSolveCase{"faultInThru", 500, false, false, 0, 77, true, false},
                    BlockSolveCase{"overflowInOnePortSolve", 500, false, false, 0, 200, false, false, true}),
    [](const testing::TestParamInfo<BlockSolveCase>& i) { return i.param.name; });

}  // namespace
