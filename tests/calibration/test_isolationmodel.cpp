// The isolation model: its per-point update, the exact solves per kind and
// the refinement with its cost, parabola step and stopping rules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "calibration/isolationmodel.h"
#include "platform/rterror.h"
#include "tests/calibration/calsetup.h"

using namespace calsetup;

namespace {

// Returns the number of the rt::Error that f raises, or 0 if it raises none. Other exception types
// pass through to the test framework.
int Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const rt::Error& e) {
    return e.Number();
  }
  return 0;
}

// Leakage coefficients the exact solves must recover.
const C kD(3e-5, -1e-5), kC1(2e-4, 1e-4), kC2(-1e-4, 1.5e-4);
const C kDr(-2e-5, 4e-5), kC1r(1.2e-4, -0.8e-4), kC2r(0.5e-4, 2e-4);

// k adds a term in x^2, which no linear model of the four cases follows.
LeakageModel Leakage(C k = 0) {
  // Returns the forward leakage first, then the reverse. x is the reflection on port 1 and y that
  // on port 2, and the same k goes into both directions.
  return [k](const calmodel::Analyser&, C x, C y) {
    return std::pair{kD + kC1 * x + kC2 * y + k * x * x, kDr + kC1r * x + kC2r * y + k * x * x};
  };
}

class Isolation : public testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    SetPlan(10e6, 6e9, 201);
    rig.kit1 = rig.kit2 = LossyOffsetKit();
    SetKit(1, rig.kit1);
    SetKit(2, rig.kit2);
  }
  // A context over the live state whose frequency for point p is chosen.
  IsolationContext Context(double freqStart, double freqStep = 1e6) {
    // The context works on the live state, so what a solve writes through it is read back from
    // Cal(). Point p lies at freqStart + (p - 1) * freqStep, whatever plan SetUp made.
    IsolationContext c = LiveIsolationContext();
    c.EnhancedIsolation = 1;
    c.FreqStart = freqStart;
    c.FreqStep = freqStep;
    return c;
  }
  // The twelve numbers of the model at index i: the stored term, C1 and C2, forward and then
  // reverse. The in-use terms EX and EX' are left out because a cost evaluation overwrites them.
  static std::vector<double> Model(int i) {
    const ErrorTermTable& t = Cal().ErrorTerms;
    std::vector<double> v;
    for (int k : {4, 5, 6, 7, 8, 9, 22, 23, 24, 25, 26, 27}) v.push_back(t[k][i]);
    return v;
  }
  Rig rig;
};

// ---------------------------------------------------------------------------

struct UpdateCase {
  const char* name;
  int16_t enhanced;
  bool fixed;
  // The outcome expected in the in-use terms: both for the two-direction update, forwardOnly for
  // the forward one.
  enum { ModelValue, Stored, Kept } both, forwardOnly;
};

class IsolationUpdate : public Isolation, public testing::WithParamInterface<UpdateCase> {};

TEST_P(IsolationUpdate, FollowsTheFlags) {
  const UpdateCase& c = GetParam();
  ErrorTermTable& t = Cal().ErrorTerms;
  const int i = 4;
  // The value kept is far larger than any leakage here, so a term that was left alone cannot pass
  // for a model or stored value.
  const C x(0.3, -0.1), y(-0.2, 0.5), kept(9, 9);
  Put(t.EXStoredRe(), t.EXStoredIm(), i, kD);
  Put(t.EXC1Re(), t.EXC1Im(), i, kC1);
  Put(t.EXC2Re(), t.EXC2Im(), i, kC2);
  Put(t.EXStoredRevRe(), t.EXStoredRevIm(), i, kDr);
  Put(t.EXC1RevRe(), t.EXC1RevIm(), i, kC1r);
  Put(t.EXC2RevRe(), t.EXC2RevIm(), i, kC2r);
  auto expect = [&](int what, C model, C stored) {
    return what == UpdateCase::ModelValue ? model : what == UpdateCase::Stored ? stored : kept;
  };
  Put(t.EXRe(), t.EXIm(), i, kept);
  Put(t.EXRevRe(), t.EXRevIm(), i, kept);
  // The updates take point numbers from 1 while the arrays count from 0, hence i + 1. With the
  // model on, the forward term becomes 0.45e-4 - 0.8e-4j.
  UpdateIsolationTerms(t, c.enhanced, c.fixed, x.real(), x.imag(), y.real(), y.imag(), i + 1);
  EXPECT_LT(std::abs(Get(t.EX(), i) - expect(c.both, kC1 * x + kD + kC2 * y, kD)), 1e-18);
  EXPECT_LT(std::abs(Get(t.EXRev(), i) - expect(c.both, kC1r * x + kDr + kC2r * y, kDr)), 1e-18);
  // The first update may have overwritten EX, so the marker is put back before the forward-only
  // one.
  Put(t.EXRe(), t.EXIm(), i, kept);
  UpdateForwardIsolationTerm(t, c.enhanced, x.real(), x.imag(), i + 1);
  // The forward update has no port 2 reflection, so C2 takes no part: C1 * x is 0.7e-4 + 0.1e-4j,
  // and adding D gives 1e-4.
  EXPECT_LT(std::abs(Get(t.EX(), i) - expect(c.forwardOnly, kC1 * x + kD, kD)), 1e-18);
}

// Only the value 1 turns the model on. The fixed flag matters just when the model is off, and then
// only for the two-direction update, since the forward one takes no such flag.
INSTANTIATE_TEST_SUITE_P(
    Flags, IsolationUpdate,
    testing::Values(UpdateCase{"model", 1, false, UpdateCase::ModelValue, UpdateCase::ModelValue},
                    UpdateCase{"modelEvenWhenFixed", 1, true, UpdateCase::ModelValue, UpdateCase::ModelValue},
                    UpdateCase{"storedWhenNotFixed", 0, false, UpdateCase::Stored, UpdateCase::Stored},
                    UpdateCase{"keptWhenFixed", 0, true, UpdateCase::Kept, UpdateCase::Stored},
                    UpdateCase{"minusOneIsOff", -1, false, UpdateCase::Stored, UpdateCase::Stored}),
    [](const auto& info) { return std::string(info.param.name); });

// Points count from 1, so 0 is just below the range and 10002 is beyond its end. The second call
// has the model off, so the stored branch is checked for bounds too.
TEST_F(Isolation, UpdateOutsideThePointsIsASubscriptError) {
  ErrorTermTable& t = Cal().ErrorTerms;
  EXPECT_EQ(Raised([&] { UpdateIsolationTerms(t, 1, false, 0, 0, 0, 0, 0); }), rt::ErrSubscript);
  EXPECT_EQ(Raised([&] { UpdateForwardIsolationTerm(t, 0, 0, 0, 10002); }), rt::ErrSubscript);
}

// ---------------------------------------------------------------------------

TEST_F(Isolation, ParabolaVertexOfAKnownParabola) {
  // The samples are unevenly spaced, with y = 9, 3, 3 at x = 1, 2, 4, so a formula that assumes
  // equal steps would miss the vertex at (3, 1).
  double xv = 0, yv = 0;
  auto y = [](double x) { return 2 * (x - 3) * (x - 3) + 1; };
  ParabolaVertex(1, 2, 4, y(1), y(2), y(4), xv, yv);
  EXPECT_NEAR(xv, 3, 1e-12);
  EXPECT_NEAR(yv, 1, 1e-12);
  ParabolaVertex(0.5, 0.5, 0.5, 1, 2, 3, xv, yv);  // divisors floored to 1e-21
  EXPECT_TRUE(std::isfinite(xv) && std::isfinite(yv));
}

TEST_F(Isolation, CostUsesTheFourCasesOfTheKindWord) {
  // Model all zero: every residual is minus the case's leakage. Forward
  // leakage of case k is k, reverse 10 k; the short/open pair is the
  // insertable kind's case 4 and the non-insertable kind's case 1.
  LeakageReadingsArrays& l = CalSteps().LeakageReadings;
  CalStepDataState& s = CalSteps();
  const int i = 0;
  auto set = [&](PointArray& fr, PointArray& fi, PointArray& rr, PointArray& ri, double v) {
    Put(fr, fi, i, C(v, 0));
    Put(rr, ri, i, C(10 * v, 0));
  };
  set(l.MeasShort1S21Re, l.MeasShort1S21Im, l.MeasShort2S12Re, l.MeasShort2S12Im, 1);
  set(l.MeasOpen1S21Re, l.MeasOpen1S21Im, l.MeasOpen2S12Re, l.MeasOpen2S12Im, 2);
  set(s.EXLoadLoadRe, s.EXLoadLoadIm, s.EXLoadLoadRevRe, s.EXLoadLoadRevIm, 3);
  set(l.MeasShort1Open2S21Re, l.MeasShort1Open2S21Im, l.MeasShort1Open2S12Re, l.MeasShort1Open2S12Im, 4);
  set(l.MeasOpen1Short2S21Re, l.MeasOpen1Short2S21Im, l.MeasOpen1Short2S12Re, l.MeasOpen1Short2S12Im, 200);
  set(l.MeasLoad1Short2S21Re, l.MeasLoad1Short2S21Im, l.MeasLoad1Short2S12Re, l.MeasLoad1Short2S12Im, 300);
  set(l.MeasShort1Load2S21Re, l.MeasShort1Load2S21Im, l.MeasShort1Load2S12Re, l.MeasShort1Load2S12Im, 400);
  IsolationContext c = Context(1e9);
  // The cost is the mean of the eight residual magnitudes, not of their squares. For the
  // insertable kind the forward ones sum to 1 + 2 + 3 + 4 = 10 and the reverse ones to 100, giving
  // 110 / 8 = 13.75. The other kind sums 4 + 200 + 300 + 400 = 904 forward.
  const std::pair<const char*, double> rows[] = {
      {"insertable", 11 * 10 / 8.0},
      {"non-insertable", 11 * 904 / 8.0},
      {"Insertable", 11 * 904 / 8.0},  // compared exactly: any other word is non-insertable
  };
  for (const auto& [kind, want] : rows) {
    double cost = -1;
    IsolationModelCost(c, 1, kind, cost);
    EXPECT_NEAR(cost, want, 1e-12) << kind;
  }
  // The in-use terms are left at case 4's values: for the insertable kind
  // the short on port 1 with the open on port 2.
  MeasuredStandardsArrays& m = Cal().MeasuredStandards;
  ErrorTermTable& t = Cal().ErrorTerms;
  Put(m.MeasShort1Re, m.MeasShort1Im, i, C(-0.9, 0.1));
  Put(m.MeasOpen2Re, m.MeasOpen2Im, i, C(0.8, 0.3));
  Put(t.EXC1Re(), t.EXC1Im(), i, C(1, 0));
  Put(t.EXC2Re(), t.EXC2Im(), i, C(0, 1));
  double cost;
  IsolationModelCost(c, 1, "insertable", cost);
  // D is still zero here, so the term is x + j * y = (-0.9 + 0.1j) + (-0.3 + 0.8j) = -1.2 + 0.9j.
  EXPECT_LT(std::abs(Get(t.EX(), i) - (C(-0.9, 0.1) + C(0, 1) * C(0.8, 0.3))), 1e-15);
}

// ---------------------------------------------------------------------------

struct SolveCase {
  const char* name;
  bool insertable;
};

class IsolationSolve : public Isolation, public testing::WithParamInterface<SolveCase> {};

TEST_P(IsolationSolve, RecoversTheLeakageModelAndLeavesAFittedModelAlone) {
  // The leakage must be set before the steps run, because the readings they leave are what the
  // solve works from.
  rig.leakage = Leakage();
  if (GetParam().insertable)
    rig.InsertableSteps(true);
  else
    rig.NonInsertableSteps(true, [](double) { return SP{0, 1, 1, 0}; });
  auto solve = [&](IsolationContext& c, int16_t p) {
    GetParam().insertable ? SolveIsolationModelInsertable(c, p) : SolveIsolationModelNonInsertable(c, p);
  };
  // Copies of the state after the steps but before any solve, so that both solves of a point start
  // from the same readings and terms.
  const auto data = std::make_unique<CalibrationState>(Cal());
  const auto steps = std::make_unique<CalStepDataState>(CalSteps());
  for (int p : {1, 100, 201}) {
    IsolationContext low = Context(50e6);  // no refinement
    solve(low, p);
    const ErrorTermTable& t = Cal().ErrorTerms;
    const int i = p - 1;
    const std::pair<const char*, std::pair<C, C>> rows[] = {
        {"D", {Get(t.EXStored(), i), kD}},      {"C1", {Get(t.EXC1(), i), kC1}},
        {"C2", {Get(t.EXC2(), i), kC2}},        {"D'", {Get(t.EXStoredRev(), i), kDr}},
        {"C1'", {Get(t.EXC1Rev(), i), kC1r}},   {"C2'", {Get(t.EXC2Rev(), i), kC2r}},
    };
    for (const auto& [name, v] : rows) EXPECT_LT(std::abs(v.first - v.second), 1e-15) << name << " at " << p;
    const std::vector<double> exact = Model(i);
    // Assigning into the live objects keeps the reference t valid and removes the first solve's
    // results, which could otherwise hide a second solve that writes nothing.
    Cal() = *data;
    CalSteps() = *steps;
    IsolationContext high = Context(1e9);
    solve(high, p);
    // Point 1 is at 1 GHz and point 201 at 1.2 GHz, both above the refinement limit, so only the
    // small cost of an exact fit can keep the model unchanged. The comparison is exact, with no
    // tolerance.
    EXPECT_EQ(Model(i), exact) << "a model that fits is not refined";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, IsolationSolve,
                         testing::Values(SolveCase{"insertable", true}, SolveCase{"nonInsertable", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Isolation, ResponseSolveRecoversTheForwardModel) {
  rig.leakage = [](const calmodel::Analyser&, C x, C) { return std::pair{kD + kC1 * x, C(0, 0)}; };
  rig.EnhancedResponseSteps();
  const ErrorTermTable& t = Cal().ErrorTerms;
  // Taken by value before the solve, which replaces the stored term by D.
  const C loadLeak = Get(t.EXStored(), 9);
  IsolationContext c = Context(1e9);
  SolveIsolationModelResponse(c, 10);
  EXPECT_LT(std::abs(Get(t.EXC1(), 9) - kC1), 1e-15);
  EXPECT_LT(std::abs(Get(t.EXStored(), 9) - kD), 1e-15);
  EXPECT_EQ(Get(t.EXC2(), 9), loadLeak);  // keeps the load step's leakage
}

TEST_F(Isolation, RefinementLowersTheCostAboveOneHundredMegahertzOnly) {
  // A leakage with a term the model cannot follow.
  rig.leakage = Leakage(C(4e-4, -3e-4));
  rig.NonInsertableSteps(true, [](double) { return SP{0, 1, 1, 0}; });
  const auto data = std::make_unique<CalibrationState>(Cal());
  const int16_t p = 150;
  // Point 1 of a plan starting at exactly 100 MHz is not refined; point 2 is.
  IsolationContext unrefined = Context(1e8 - (p - 1) * 1e6);
  SolveIsolationModelNonInsertable(unrefined, p);
  const std::vector<double> exact = Model(p - 1);
  double before;
  IsolationModelCost(unrefined, p, "non-insertable", before);
  // Guards the test: with a smaller cost the model could stay unrefined for that reason and not
  // because of the frequency.
  ASSERT_GT(before, 5e-6);

  // Brings back the terms as they were before the first solve, so the two runs differ only in
  // frequency.
  Cal() = *data;
  IsolationContext refined = Context(1e8 - (p - 2) * 1e6);
  SolveIsolationModelNonInsertable(refined, p);
  // A changed model proves that the refinement ran, and the lower cost below that it helped.
  EXPECT_NE(Model(p - 1), exact);
  double after;
  IsolationModelCost(refined, p, "non-insertable", after);
  EXPECT_LT(after, before);
}

TEST_F(Isolation, ATermWithoutEffectMovesToTheFlatParabolasVertex) {
  // No port-2 reflection anywhere, so C2 and C2' change no residual: each
  // trial costs the same and the vertex (0) is kept.
  rig.leakage = Leakage(C(4e-4, -3e-4));
  rig.InsertableSteps(true);
  MeasuredStandardsArrays& m = Cal().MeasuredStandards;
  const int i = 120;
  for (PointArray* a : {&m.MeasShort2Re, &m.MeasShort2Im, &m.MeasOpen2Re, &m.MeasOpen2Im,
                        &m.MeasLoad2Re, &m.MeasLoad2Im})
    (*a)[i] = 0;
  IsolationContext c = Context(1e9);
  ErrorTermTable& t = Cal().ErrorTerms;
  // C2 and C2' start away from zero, so that their move to 0 can be seen.
  Put(t.EXC2Re(), t.EXC2Im(), i, C(3e-4, 2e-4));
  Put(t.EXC2RevRe(), t.EXC2RevIm(), i, C(-1e-4, 1e-4));
  double cost;
  IsolationModelCost(c, i + 1, "insertable", cost);
  ASSERT_GT(cost, 5e-6);
  // Called directly, not through a solve, which would first replace the C2 values planted above.
  RefineIsolationModel(c, i + 1, "insertable");
  EXPECT_EQ(std::abs(Get(t.EXC2(), i)), 0);
  EXPECT_EQ(std::abs(Get(t.EXC2Rev(), i)), 0);
}

}  // namespace
