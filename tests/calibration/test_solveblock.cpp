// The insertable solve's block path against its point-by-point form on
// random readings: the terms go to the calibration file, so every term must
// be the same bits, and a reading that faults must raise at the same point
// with the same terms written before it. (What a raising solve leaves from
// the fault on is no one's: Apply Cal puts the previous calibration back.)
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

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Points 0 .. points - 1 of every term.
void ExpectSameBits(const ErrorTermTable& got, const ErrorTermTable& want, int points = kMaxPoints) {
  for (int k = 0; k < term::kCount; ++k)
    for (int i = 0; i < points; ++i)
      if (!SameBits(got[k][i], want[k][i])) {
        ADD_FAILURE() << "term " << k << " index " << i << ": " << got[k][i] << " against "
                      << want[k][i];
        break;
      }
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
  ExpectSameBits(*got.terms, *want.terms, c.faultAt >= 0 ? c.faultAt : kMaxPoints);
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

// The kits' standards at the plan's points are kept from one solve to the
// next; whatever they depend on, changed between two solves, must show in
// the second.
struct KeptStandardsCase {
  const char* name;
  void (*change)();
};

class KeptStandards : public testing::TestWithParam<KeptStandardsCase> {};

TEST_P(KeptStandards, AChangeBetweenSolvesGivesThePointByPointTerms) {
  ResetAll();
  SetPlan(1e6, 6e9, 300);
  KitDef k1 = LossyOffsetKit();
  k1.openTable = [](double f) { return C(0.99, 0) * calmodel::Expj(-4 * calmodel::kPi * f * 28e-12); };
  k1.shortTable = [](double f) { return -calmodel::Expj(-4 * calmodel::kPi * f * 30e-12); };
  SetKit(1, k1);
  SetKit(2, SecondKit());
  std::mt19937_64 rng(7);
  auto readings = std::make_unique<CalibrationState>();
  Randomise(readings->MeasuredStandards, rng);
  for (int k = 0; k < term::kCount; ++k) Randomise(readings->ErrorTerms[k], rng);
  auto steps = std::make_unique<CalStepDataState>(CalSteps());

  const Outcome before = Solve(*readings, *steps, CalcTerms12Insertable);
  GetParam().change();
  const Outcome want = Solve(*readings, *steps, CalcTerms12InsertablePerPoint);
  const Outcome got = Solve(*readings, *steps, CalcTerms12Insertable);
  ASSERT_EQ(want.error, 0);
  EXPECT_EQ(got.error, 0);
  ExpectSameBits(*got.terms, *want.terms);
  // The change must matter, or the case shows nothing (the source match
  // of either port: with an ideal load a port's directivity is its measured
  // load whatever the open and short).
  bool changed = false;
  for (int i = 0; i < 300; ++i) changed |= !SameBits(want.terms->ESRe()[i], before.terms->ESRe()[i]) ||
                                           !SameBits(want.terms->ESRevRe()[i], before.terms->ESRevRe()[i]);
  EXPECT_TRUE(changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptStandards,
    testing::Values(
        KeptStandardsCase{"openTableEditedInPlace", [] { CalKit().Kit1OpenData(100, 1) += 0.01f; }},
        KeptStandardsCase{"loadTableOff", [] { CalKit().Kit1LoadData = false; }},
        KeptStandardsCase{"secondKitsShortDelay", [] { CalKit().Kit2ShortDelay *= 1.01; }},
        KeptStandardsCase{"secondKitsCapacitance", [] { CalKit().Kit2CF1 *= 1.5; }},
        KeptStandardsCase{"planStep", [] { Plan().FreqStep *= 0.999; }},
        KeptStandardsCase{"systemImpedance", [] { Enhancement().SysZo = 75; }}),
    [](const testing::TestParamInfo<KeptStandardsCase>& i) { return i.param.name; });

}  // namespace

// A kit table the spline cannot take (a value that is no number, two rows
// at one frequency) raises in the block solve as in the point-by-point one,
// with the same terms left: its splines are built when first asked for, in
// the block path as in the other.
struct BadTableCase {
  const char* name;
  void (*spoil)(CalKitState&);
};
class BadKitTable : public testing::TestWithParam<BadTableCase> {};

TEST_P(BadKitTable, RaisesAsThePointByPointForm) {
  ResetAll();
  SetPlan(1e6, 6e9, 333);
  KitDef k1 = LossyOffsetKit();
  k1.shortTable = [](double f) { return -calmodel::Expj(-4 * calmodel::kPi * f * 30e-12); };
  k1.openTable = [](double f) { return C(0.99, 0) * calmodel::Expj(-4 * calmodel::kPi * f * 28e-12); };
  SetKit(1, k1);
  SetKit(2, SecondKit());
  GetParam().spoil(CalKit());
  std::mt19937_64 rng(11);
  auto readings = std::make_unique<CalibrationState>();
  Randomise(readings->MeasuredStandards, rng);
  for (int k = 0; k < term::kCount; ++k) Randomise(readings->ErrorTerms[k], rng);
  auto steps = std::make_unique<CalStepDataState>(CalSteps());
  const Outcome want = Solve(*readings, *steps, CalcTerms12InsertablePerPoint);
  const Outcome got = Solve(*readings, *steps, CalcTerms12Insertable);
  EXPECT_NE(want.error, 0);
  EXPECT_EQ(got.error, want.error);
  ExpectSameBits(*got.terms, *want.terms);
  // The same again: the second solve finds the first one's kept standards.
  const Outcome again = Solve(*readings, *steps, CalcTerms12Insertable);
  EXPECT_EQ(again.error, want.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadKitTable,
    testing::Values(
        BadTableCase{"openValueNaN",
                     [](CalKitState& k) { k.Kit1OpenData(50, 1) = std::numeric_limits<float>::quiet_NaN(); }},
        BadTableCase{"shortValueInfinite",
                     [](CalKitState& k) { k.Kit1ShortData(200, 2) = std::numeric_limits<float>::infinity(); }},
        BadTableCase{"openRowsAtOneFrequency",
                     [](CalKitState& k) { k.Kit1OpenData(11, 0) = k.Kit1OpenData(10, 0); }},
        BadTableCase{"shortFrequencyNaN",
                     [](CalKitState& k) { k.Kit1ShortData(0, 0) = std::numeric_limits<float>::quiet_NaN(); }}),
    [](const testing::TestParamInfo<BadTableCase>& i) { return i.param.name; });
