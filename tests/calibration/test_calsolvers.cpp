// Round trips of every calibration kind: the model analyser measures the
// kit's standards, the solver turns the readings into terms, and a device
// under test measured by the same analyser and corrected as the sweep
// corrects it must come back as it is. Plus the worked edge cases of the
// solvers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "calibration/calsolvers.h"
#include "platform/rterror.h"
#include "platform/ui.h"
#include "tests/calibration/calsetup.h"

using namespace calsetup;
using calmodel::Raw;
namespace ui = platform::ui;

namespace {

// Error budget of a round trip. The kit models rotate the offset delays from
// a single-precision phase and the kit tables are single precision, which
// leaves the modelled standards about 1e-7 off the exact ones; the error
// boxes magnify that to a few 1e-6 in the corrected values.
constexpr double kRoundTripTol = 1e-5;

// The static vector is built on the first call and shared by the tests that loop over it. Each
// function gives a device's true S-parameters at a frequency in Hz, so the tests evaluate it
// afresh at each plan point; the name goes only into failure messages.
const std::vector<std::pair<const char*, SP (*)(double)>>& Duts() {
  static const std::vector<std::pair<const char*, SP (*)(double)>> d = {
      {"attenuator", calmodel::Attenuator10dB},
      {"lowPassFilter", calmodel::LowPassFilter},
      {"mismatchedLine", calmodel::MismatchedLine},
  };
  return d;
}


// Leakage that follows the model the solvers fit: constant plus terms in the
// raw reflections of both ports.
LeakageModel ModelLeakage() {
  // x and y are the raw reflections of port 1 and port 2, and the pair holds the forward leakage
  // first, then the reverse. At x = 1, y = 0 the forward leakage moves by 2e-4 + j1e-4, over
  // twenty times kRoundTripTol, so the slopes are large enough to matter in the comparison.
  return [](const calmodel::Analyser& a, C x, C y) {
    return std::pair{a.leakF + C(2e-4, 1e-4) * x + C(-1e-4, 1.5e-4) * y,
                     a.leakR + C(1.2e-4, -0.8e-4) * x + C(0.5e-4, 2e-4) * y};
  };
}

// The solver's terms at index i against the analyser's; the one-port kinds
// have only the first three.
void ExpectTermsNear(const calmodel::Terms12& want, int i, bool twelveTerm, double tol) {
  const calmodel::Terms12 got = Rig::Terms(i);
  // The order matters: a one-port check stops after three rows, so ED, ES and ERT must stay at the
  // top. In each pair the solved term comes first and the analyser's true one second.
  const std::pair<const char*, std::pair<C, C>> rows[] = {
      {"ED", {got.ED, want.ED}},       {"ES", {got.ES, want.ES}},
      {"ERT", {got.ERT, want.ERT}},    {"EL", {got.EL, want.EL}},
      {"ETT", {got.ETT, want.ETT}},    {"ED'", {got.EDr, want.EDr}},
      {"ES'", {got.ESr, want.ESr}},    {"ERT'", {got.ERTr, want.ERTr}},
      {"EL'", {got.ELr, want.ELr}},    {"ETT'", {got.ETTr, want.ETTr}},
  };
  const int count = twelveTerm ? 10 : 3;
  for (int k = 0; k < count; ++k)
    EXPECT_LT(std::abs(rows[k].second.first - rows[k].second.second), tol)
        << rows[k].first << " at index " << i;
}

// Fixture of the solver tests. The solvers work on the state behind Cal(), Plan() and CalKit(), so
// each test begins with a reset and the same 201-point plan. The rig is a member, so a changed
// analyser, kit or leakage ends with its test.
class Solvers : public testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    SetPlan(10e6, 6e9, 201);
  }
  Rig setup;
};

// ---------------------------------------------------------------------------
// One-port (S11) kind.

struct OnePortCase {
  const char* name;
  float sysZo;
  bool kitTables;  // short and open described by tables instead of models
};

class OnePortRoundTrip : public Solvers, public testing::WithParamInterface<OnePortCase> {};

TEST_P(OnePortRoundTrip, CorrectsLoadsToTheirTruth) {
  const OnePortCase& c = GetParam();
  // The impedance is set on both sides, in the rig that produces the readings and in the settings;
  // if the two differed, the standards would be modelled against different references and the
  // terms would miss the truth.
  setup.sysZo = c.sysZo;
  Enhancement().SysZo = c.sysZo;
  setup.kit1 = LossyOffsetKit();
  if (c.kitTables) {
    // A reflection passes the offset twice, so a 30 ps one-way delay turns the phase by 4 pi f
    // times 30 ps, about 0.377 rad at 1 GHz. The open has 28 ps, a magnitude of 0.995 and an extra
    // lag of f * 2e-11, which grows to 0.12 rad at 6 GHz.
    setup.kit1.shortTable = [](double f) { return -calmodel::Expj(-4 * calmodel::kPi * f * 30e-12); };
    setup.kit1.openTable = [](double f) {
      return C(0.995, 0) * calmodel::Expj(-4 * calmodel::kPi * f * 28e-12 - f * 2e-11);
    };
  }
  // The tables must be in place before this call, so that the solver's kit and the standards
  // measured in OnePortSteps are the same.
  SetKit(1, setup.kit1);
  setup.OnePortSteps();
  CalcOnePortTerms();
  EXPECT_TRUE(Cal().CalOn);

  // Near a match (0.05) an error in the directivity shows most, near full reflection (0.9j) one in
  // the source match.
  const C loads[] = {C(0.3, -0.2), C(-0.7, 0.1), C(0, 0.9), C(0.05, 0)};
  for (int i = 0; i < Plan().NumPoints; ++i) {
    const double f = Freq(i);
    const calmodel::Terms12 truth = calmodel::TrueTerms(setup.analyser(f));
    ExpectTermsNear(truth, i, false, kRoundTripTol);
    for (C g : loads) {
      // With zero transmission nothing returns from port 2, so m11 depends on g and the three
      // port-1 terms alone.
      const C m = setup.Read(f, {g, 0, 0, 0}).m11;
      const C got = calmodel::CorrectOnePort(m, Rig::Terms(i).ED, Rig::Terms(i).ES,
                                             Rig::Terms(i).ERT);
      EXPECT_LT(std::abs(got - g), kRoundTripTol) << "load " << g << " at " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OnePortRoundTrip,
                         testing::Values(OnePortCase{"lossyOffsetKit", 50, false},
                                         OnePortCase{"system75Ohm", 75, false},
                                         OnePortCase{"shortOpenTables", 50, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Solvers, OnePortIdealKitGivesIdealTerms) {
  SetPlan(300e3, 1e9, 101);
  // The load is not written, so it reads the zero of the reset state and gives ED = 0. Short at -1
  // and open at 1 give ES = 0 and ERT = 1, but for the open's floor capacitance of 1e-23 F: at 1
  // GHz and 50 ohms it shifts ES by about 3.1e-12, inside the 1e-11 limit. On a plan up to 6 GHz
  // the shift would reach 1.9e-11 and fail.
  MeasuredStandardsArrays& m = Cal().MeasuredStandards;
  for (int i = 0; i < 101; ++i) {
    m.MeasShort1Re[i] = -1;
    m.MeasOpen1Re[i] = 1;
  }
  CalcOnePortTerms();
  for (int i = 0; i < 101; ++i) {
    EXPECT_LT(std::abs(Get(Cal().ErrorTerms.ED(), i)), 1e-11);
    EXPECT_LT(std::abs(Get(Cal().ErrorTerms.ES(), i)), 1e-11);
    EXPECT_LT(std::abs(Get(Cal().ErrorTerms.ERT(), i) - 1.0), 1e-11);
  }
}

TEST_F(Solvers, OpenCapacitanceFloorsDifferBetweenOneAndTwoPortSolvers) {
  // With no capacitance the open is the floor capacitance; the measured
  // ideal standards then read back a source match of (1 - g) / (2 g).
  SetPlan(1e9, 1e9, 1);
  MeasuredStandardsArrays& m = Cal().MeasuredStandards;
  // Port 2 gets the ideal readings too, because the second solver in the loop is a two-port one.
  m.MeasShort1Re[0] = m.MeasShort2Re[0] = -1;
  m.MeasOpen1Re[0] = m.MeasOpen2Re[0] = 1;
  const KitDef ideal;
  for (const auto& [floor, solve] :
       std::initializer_list<std::pair<double, void (*)()>>{{1e-23, CalcOnePortTerms},
                                                            {1e-20, CalcTerms12Insertable}}) {
    solve();
    const C g = calmodel::KitOpen(ideal, 1e9, 50, floor);
    // With ED = 0 the short gives ERT = 1 + ES; put into ERT g / (1 - ES g) = 1 for the open, that
    // leaves 2 ES g = 1 - g.
    const C want = (1.0 - g) / (2.0 * g);
    const C got = Get(Cal().ErrorTerms.ES(), 0);
    // The limit is relative because the expected match is tiny: about 3.1e-12 for the 1e-23 floor
    // and 3.1e-9 for 1e-20. The factor of 1000 between them makes a swapped floor fail.
    EXPECT_LT(std::abs(got - want), 1e-4 * std::abs(want)) << "floor " << floor;
  }
}

TEST_F(Solvers, OnePortTermsInCwModeAreEqualAtEveryPointAndStopAtNumPoints) {
  SetPlan(2e9, 2e9, 51, true);
  setup.kit1 = LossyOffsetKit();
  SetKit(1, setup.kit1);
  setup.OnePortSteps();
  Cal().ErrorTerms.EDRe()[51] = 123;  // beyond the plan
  CalcOnePortTerms();
  // Exact equality is right here: one frequency at each point means the same readings and the same
  // arithmetic, so point 0 can serve as the reference.
  for (int i = 1; i < 51; ++i) {
    EXPECT_EQ(Get(Cal().ErrorTerms.ED(), i), Get(Cal().ErrorTerms.ED(), 0));
    EXPECT_EQ(Get(Cal().ErrorTerms.ERT(), i), Get(Cal().ErrorTerms.ERT(), 0));
  }
  EXPECT_EQ(Cal().ErrorTerms.EDRe()[51], 123);
}

TEST_F(Solvers, OnePortDegenerateStandardsGiveZeroTermsWithoutError) {
  MeasuredStandardsArrays& m = Cal().MeasuredStandards;
  for (int i = 0; i < Plan().NumPoints; ++i)
    m.MeasLoad1Re[i] = m.MeasShort1Re[i] = m.MeasOpen1Re[i] = 0.25;
  // Equal readings make short and open indistinguishable, which leaves nothing to divide by. The
  // terms must then fall back to zero: ED is expected at 0 although the load reads 0.25.
  ASSERT_NO_THROW(CalcOnePortTerms());
  EXPECT_LT(std::abs(Get(Cal().ErrorTerms.ED(), 7)), 1e-6);
  EXPECT_LT(std::abs(Get(Cal().ErrorTerms.ES(), 7)), 1e-6);
}

// ---------------------------------------------------------------------------
// Response (S21) and enhanced response (S11 + S21) kinds.

TEST_F(Solvers, ResponseRoundTripIsExactWithMatchedPorts) {
  setup.analyser = [](double f) {
    calmodel::Analyser a = calmodel::RealisticAnalyser(f);
    a.box1.s22 = 0;  // response calibration assumes matched ports
    a.box2.s11 = 0;
    // The termination behind box 2 would reflect back through it and give a load match even with
    // box2.s11 at zero, so it has to be cleared as well.
    a.gammaF = 0;
    return a;
  };
  setup.ResponseSteps(true);
  CalcResponseIsoTerms(true);
  for (int i = 0; i < Plan().NumPoints; ++i)
    for (const auto& [name, dut] : Duts()) {
      const SP s = dut(Freq(i));
      const Raw r = setup.Read(Freq(i), s);
      const C got = (r.m21 - Get(Cal().ErrorTerms.EX(), i)) / Get(Cal().ErrorTerms.ETT(), i);
      // With both matches at zero the reading is ETT * S21 + EX, so this inverts it completely. No
      // kit is set in this test, so the single-precision limit behind kRoundTripTol does not apply
      // and 1e-12 can be asked.
      EXPECT_LT(std::abs(got - s.s21), 1e-12) << name << " at index " << i;
    }
}

TEST_F(Solvers, ResponseWithoutIsolationZeroesIt) {
  setup.ResponseSteps(false);
  ErrorTermTable& t = Cal().ErrorTerms;
  // A stale, nonzero isolation: the zeros expected below can then come only from the solver
  // clearing it.
  for (int i = 0; i < Plan().NumPoints; ++i) Put(t.EXRe(), t.EXIm(), i, C(5, 6));
  // Copied before the solve, since ETT holds the raw thru reading at this point and must come out
  // unchanged when there is no isolation to subtract.
  const std::vector<double> rawRe(t.ETTRe().begin(), t.ETTRe().begin() + 201);
  CalcResponseIsoTerms(false);
  for (int i = 0; i < Plan().NumPoints; ++i) {
    EXPECT_EQ(Get(t.EX(), i), C(0, 0));
    EXPECT_EQ(t.ETTRe()[i], rawRe[i]);
  }
}

struct EnhancedResponseCase {
  const char* name;
  bool modelLeakage;  // leakage that depends on the port-1 reflection
};

class EnhancedResponseRoundTrip : public Solvers,
                                  public testing::WithParamInterface<EnhancedResponseCase> {};

TEST_P(EnhancedResponseRoundTrip, LeavesOnlyTheLoadMatch) {
  if (GetParam().modelLeakage)
    setup.leakage = [](const calmodel::Analyser& a, C x, C) {
      // The forward leakage follows port 1 alone, which is what the correction below can rebuild
      // as EXC1 * m11 + EXStored. A slope on port 2 would stay in S21 as an error.
      return std::pair{a.leakF + C(2e-4, 1e-4) * x, a.leakR};
    };
  setup.kit1 = LossyOffsetKit();
  SetKit(1, setup.kit1);
  setup.EnhancedResponseSteps();
  // The one-port solve must run first: the enhanced response step takes ED, ES and ERT as input to
  // correct the thru's reflection and its source match.
  CalcOnePortTerms();
  CalcEnhancedResponseTerms(true);
  EXPECT_EQ(Cal().EnhancedIsolation, 1);
  const ErrorTermTable& t = Cal().ErrorTerms;
  for (int i = 0; i < Plan().NumPoints; ++i) {
    const double f = Freq(i);
    const calmodel::Analyser a = setup.analyser(f);
    const calmodel::Terms12 truth = calmodel::TrueTerms(a);
    for (const auto& [name, dut] : Duts()) {
      const SP s = dut(f);
      const Raw r = setup.Read(f, s);
      const C s11 = calmodel::CorrectOnePort(r.m11, Get(t.ED(), i), Get(t.ES(), i), Get(t.ERT(), i));
      const C ex = Get(t.EXC1(), i) * r.m11 + Get(t.EXStored(), i);
      // S11 has to be corrected before S21, because it stands in for the input reflection in the
      // source-match factor. What stays is the load match: with EL = 0.1 and S22 = 0.2 the result
      // is 1 / 0.98, about 1.02 times the true S21.
      const C s21 = (r.m21 - ex) * (1.0 - Get(t.ES(), i) * s11) / Get(t.ETT(), i);
      // S11 comes back as the input reflection with port 2 loaded by EL.
      const C gin = s.s11 + s.s12 * s.s21 * truth.EL / (1.0 - s.s22 * truth.EL);
      EXPECT_LT(std::abs(s11 - gin), kRoundTripTol) << name << " at " << f;
      // The measured transmission is ETT S21 / ((1 - ES Gin)(1 - EL S22)):
      // the source match goes exactly, the load match the kind cannot see
      // stays as 1 / (1 - EL S22), and nothing else.
      EXPECT_LT(std::abs(s21 - s.s21 / (1.0 - truth.EL * s.s22)), kRoundTripTol)
          << name << " at " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EnhancedResponseRoundTrip,
                         testing::Values(EnhancedResponseCase{"constantLeakage", false},
                                         EnhancedResponseCase{"leakageFollowsPort1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Solvers, EnhancedResponseWithoutSourceMatchOnlySubtractsIsolation) {
  ErrorTermTable& t = Cal().ErrorTerms;
  MeasuredStandardsArrays& m = Cal().MeasuredStandards;
  // ES keeps its reset value of zero, so the thru's corrected reflection is simply (M - ED) / ERT,
  // here about 0.296 + j0.211, and ETT needs no source-match factor: thru - D is 0.699 + j0.202.
  const C ED(0.1, 0.02), ERT(0.8, -0.3), M(0.4, 0.1), thru(0.7, 0.2), D(1e-3, -2e-3);
  for (int i = 0; i < Plan().NumPoints; ++i) {
    Put(t.EDRe(), t.EDIm(), i, ED);
    Put(t.ERTRe(), t.ERTIm(), i, ERT);
    Put(m.MeasThruS11Re, m.MeasThruS11Im, i, M);
    Put(t.ETTRe(), t.ETTIm(), i, thru);
    Put(t.EXStoredRe(), t.EXStoredIm(), i, D);
  }
  CalcEnhancedResponseTerms(false);  // box not ticked: EX = EXStored
  EXPECT_EQ(Cal().EnhancedIsolation, 0);
  EXPECT_LT(std::abs(Get(t.EX(), 9) - D), 1e-15);
  EXPECT_LT(std::abs(Get(t.ETT(), 9) - (thru - D)), 1e-15);
  // The corrected reflection replaces the reading in the same array, so another solve without
  // fresh thru readings would start from a value that is already corrected.
  EXPECT_LT(std::abs(Get(m.MeasThruS11Re, m.MeasThruS11Im, 9) - (M - ED) / ERT), 1e-14);
}

// ---------------------------------------------------------------------------
// Two-port kinds.

enum class Kind { Insertable, NonInsertable, UnknownThru };

struct TwoPortCase {
  const char* name;
  Kind kind;
  bool enhanced;
};

class TwoPortRoundTrip : public Solvers, public testing::WithParamInterface<TwoPortCase> {};

TEST_P(TwoPortRoundTrip, CorrectsDevicesToTheirTruth) {
  const TwoPortCase& c = GetParam();
  // The leakage model has to be in place before the steps run, because they take the readings that
  // the solver later fits.
  if (c.enhanced) setup.leakage = ModelLeakage();
  setup.kit1 = LossyOffsetKit();
  SetKit(1, setup.kit1);
  ui::ScriptedScope scope;
  switch (c.kind) {
    case Kind::Insertable:
      setup.kit2 = SecondKit();
      SetKit(2, setup.kit2);
      setup.InsertableSteps(c.enhanced);
      CalcTerms12Insertable();
      break;
    case Kind::NonInsertable:
      // One kit serves both ports in this kind, so the rig's second kit is a copy and only kit 1
      // is set in the state.
      setup.kit2 = setup.kit1;
      CalKit().KitThruData = true;
      // The table describes the same Adapter that the rig measures in the next step; any
      // difference between the two would be absorbed into the transmission and load-match terms.
      FillThruTable(CalKit().KitTData, Adapter);
      setup.NonInsertableSteps(c.enhanced, Adapter);
      CalcTerms12NonInsertable(c.enhanced);
      break;
    case Kind::UnknownThru:
      setup.kit2 = setup.kit1;
      setup.switchCorrected = true;
      setup.NonInsertableSteps(c.enhanced, [](double f) {
        // A 25 mm thru has a one-way delay of about 83 ps, which is close to half a turn of phase
        // at 6 GHz. The solver is told nothing of it and has to estimate the length asserted
        // below.
        return calmodel::Line(45, 25e-3 / calmodel::kC0, 0.03, f);
      });
      Cal().ErrorTerms.ELRe().fill(7);  // a previous calibration's load matches
      Cal().ErrorTerms.ELRevIm().fill(8);
      scope.backend.AnswerMsgBox(ui::vbYes);
      ASSERT_EQ(CalcTermsUnknownThru(c.enhanced), UnknownThruResult::Solved);
      EXPECT_NEAR(CalSteps().UnknownThruLength, 25, 0.5);
      EXPECT_EQ(CalSteps().UnknownThruEr, 1);
      // The load matches keep their old values because this kind does not solve them; its readings
      // come from the rig with switchCorrected set.
      EXPECT_EQ(Cal().ErrorTerms.ELRe()[100], 7);
      EXPECT_EQ(Cal().ErrorTerms.ELRevIm()[100], 8);
      break;
  }
  EXPECT_TRUE(Cal().CalOn);
  EXPECT_EQ(Cal().EnhancedIsolation, c.enhanced ? 1 : 0);

  for (int i = 0; i < Plan().NumPoints; ++i) {
    const double f = Freq(i);
    // The unknown-thru kind leaves the load matches alone, so it has no full set of twelve terms
    // to compare; it is judged by the corrected devices only.
    if (c.kind != Kind::UnknownThru)
      ExpectTermsNear(calmodel::TrueTerms(setup.analyser(f)), i, true, kRoundTripTol);
    for (const auto& [name, dut] : Duts()) {
      const SP s = dut(f);
      const SP got = c.kind == Kind::UnknownThru ? setup.CorrectUnknownThru(i, s) : setup.Correct12(i, s);
      EXPECT_LT(calmodel::MaxError(got, s), kRoundTripTol) << name << " at " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TwoPortRoundTrip,
    testing::Values(TwoPortCase{"insertable", Kind::Insertable, false},
                    TwoPortCase{"insertableEnhancedIsolation", Kind::Insertable, true},
                    TwoPortCase{"nonInsertable", Kind::NonInsertable, false},
                    TwoPortCase{"nonInsertableEnhancedIsolation", Kind::NonInsertable, true},
                    TwoPortCase{"unknownThru", Kind::UnknownThru, false},
                    TwoPortCase{"unknownThruEnhancedIsolation", Kind::UnknownThru, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Solvers, InsertableWithoutLoadDataTakesTheMeasuredLoadAsDirectivity) {
  setup.kit1 = LossyOffsetKit();
  setup.kit2 = SecondKit();  // no load table
  SetKit(1, setup.kit1);
  SetKit(2, setup.kit2);
  setup.InsertableSteps(false);
  CalcTerms12Insertable();
  const MeasuredStandardsArrays& m = Cal().MeasuredStandards;
  // A load without a table counts as a perfect match, and with zero reflection the reading is the
  // directivity itself.
  for (int i = 0; i < Plan().NumPoints; ++i)
    EXPECT_LT(std::abs(Get(Cal().ErrorTerms.EDRev(), i) - Get(m.MeasLoad2Re, m.MeasLoad2Im, i)), 1e-15);
}

TEST_F(Solvers, NonInsertableWithAFlushThruTableEqualsInsertableWithOneKit) {
  setup.kit1 = setup.kit2 = LossyOffsetKit();
  SetKit(1, setup.kit1);
  SetKit(2, setup.kit1);
  CalKit().KitThruData = true;
  FillThruTable(CalKit().KitTData, [](double) { return SP{0, 1, 1, 0}; });
  setup.InsertableSteps(false);
  // The state is saved with the readings but before the first solve, then put back, so both
  // solvers start from identical input. The copies live on the heap because the state holds whole
  // arrays of terms.
  auto before = std::make_unique<CalibrationState>(Cal());
  CalcTerms12Insertable();
  auto insertable = std::make_unique<ErrorTermTable>(Cal().ErrorTerms);
  Cal() = *before;
  CalcTerms12NonInsertable(false);
  // These 24 arrays make up the real and imaginary parts of twelve complex terms. Indices 4 to 9,
  // 22 to 27 and those from 36 up are not compared.
  for (int k : {0, 1, 2, 3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 28, 29, 30, 31, 32, 33, 34, 35})
    for (int i = 0; i < Plan().NumPoints; ++i)
      EXPECT_NEAR(Cal().ErrorTerms[k][i], (*insertable)[k][i], 1e-12) << "term " << k;
}

TEST_F(Solvers, NearZeroThruTransmissionStaysFinite) {
  setup.kit1 = setup.kit2 = LossyOffsetKit();
  SetKit(1, setup.kit1);
  for (double s21 : {0.0, 1e-9}) {
    ResetAll();
    SetPlan(10e6, 6e9, 201);
    SetKit(1, setup.kit1);
    CalKit().KitThruData = true;
    // Only the table claims a thru that hardly transmits; the rig still measures Adapter, so the
    // readings are ordinary and the trouble lies in the described S21 alone.
    FillThruTable(CalKit().KitTData, [s21](double) { return SP{0, s21, s21, 0}; });
    setup.NonInsertableSteps(false, Adapter);
    // Floating-point division by zero does not throw but yields infinity or NaN, so the finite
    // checks below are needed besides this one.
    ASSERT_NO_THROW(CalcTerms12NonInsertable(false)) << "thru S21 " << s21;
    for (int i = 0; i < Plan().NumPoints; ++i) {
      EXPECT_TRUE(std::isfinite(Cal().ErrorTerms.ETTRe()[i]) && std::isfinite(Cal().ErrorTerms.ETTRevIm()[i]));
      // A described S21 of exactly zero must give ETT = 0; at 1e-9 the term just has to be finite.
      if (s21 == 0) {
        EXPECT_EQ(Get(Cal().ErrorTerms.ETT(), i), C(0, 0));
      }
    }
  }
  // The same for an unknown thru that does not transmit at all.
  ResetAll();
  SetPlan(10e6, 6e9, 201);
  SetKit(1, setup.kit1);
  setup.switchCorrected = true;
  // Without leakage the transmission readings of this thru are zero. Any leakage would leave a
  // small nonzero value and miss the case.
  setup.leakage = [](const calmodel::Analyser&, C, C) { return std::pair{C(0, 0), C(0, 0)}; };
  setup.NonInsertableSteps(false, [](double) { return SP{0, 0, 0, 0}; });
  ui::ScriptedScope scope;
  scope.backend.AnswerMsgBox(ui::vbYes);
  ASSERT_NO_THROW(CalcTermsUnknownThru(false));
  for (int k = 36; k <= 53; ++k)
    for (int i = 0; i < Plan().NumPoints; ++i) EXPECT_TRUE(std::isfinite(Cal().ErrorTerms[k][i]));
}

// ---------------------------------------------------------------------------
// Unknown thru: the length estimate, the prompts and the root choice.

class UnknownThru : public Solvers {
 protected:
  // Prepares the readings but does not solve, so a test can still set old values and queue its
  // replies. The length is in metres here, while the dialogs and UnknownThruLength use
  // millimetres.
  void Measure(double lengthM) {
    setup.kit1 = setup.kit2 = LossyOffsetKit();
    SetKit(1, setup.kit1);
    setup.switchCorrected = true;
    setup.NonInsertableSteps(false, [lengthM](double f) {
      return calmodel::Line(50, lengthM / calmodel::kC0, 0.01, f);
    });
  }
  // Correcting the thru itself exposes a wrong root: the opposite sign turns S21 into -S21, an
  // error of about 2 for this low-loss line, far above the tolerance.
  void ExpectThruCorrects(double lengthM) {
    for (int i = 0; i < Plan().NumPoints; ++i) {
      const SP thru = calmodel::Line(50, lengthM / calmodel::kC0, 0.01, Freq(i));
      EXPECT_LT(calmodel::MaxError(setup.CorrectUnknownThru(i, thru), thru), kRoundTripTol)
          << "index " << i;
    }
  }
};

struct EstimateCase {
  const char* name;
  double lengthMm;
};

class UnknownThruEstimate : public UnknownThru, public testing::WithParamInterface<EstimateCase> {};

TEST_P(UnknownThruEstimate, OffersTheThrusLengthAndChoosesItsRoot) {
  // 95 mm: the thru's phase crosses -180 degrees within the five steps of
  // the estimate, so one step jumps by about 180 degrees and is dropped.
  Measure(GetParam().lengthMm * 1e-3);
  ui::ScriptedScope scope;
  scope.backend.AnswerMsgBox(ui::vbYes);
  ASSERT_EQ(CalcTermsUnknownThru(false), UnknownThruResult::Solved);
  ASSERT_EQ(scope.backend.Shown().size(), 1u);
  const ui::ShownDialog& box = scope.backend.Shown()[0];
  EXPECT_EQ(box.title, "Unknown through calibration");
  EXPECT_EQ(box.style, ui::vbYesNo);
  const std::string head = "The estimated unknown through equvalent free space length is = ";
  const std::string tail = " mm. Is this as expected?";
  ASSERT_EQ(box.prompt.rfind(head, 0), 0u) << box.prompt;
  // Checked before the substr calls below, whose unsigned lengths would wrap around on a shorter
  // prompt; being strict, it also ensures that there is a number between the two texts.
  ASSERT_GT(box.prompt.size(), head.size() + tail.size());
  EXPECT_EQ(box.prompt.substr(box.prompt.size() - tail.size()), tail);
  const std::string number = box.prompt.substr(head.size(), box.prompt.size() - head.size() - tail.size());
  // For example, "25.00" has five characters and its point at index 2.
  EXPECT_EQ(number.find('.'), number.size() - 3) << number;  // "0.#0": two decimals
  EXPECT_NEAR(std::atof(number.c_str()), GetParam().lengthMm, 0.3);
  EXPECT_NEAR(CalSteps().UnknownThruLength, GetParam().lengthMm, 0.3);
  EXPECT_EQ(CalSteps().UnknownThruEr, 1);
  ExpectThruCorrects(GetParam().lengthMm * 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Lengths, UnknownThruEstimate,
                         testing::Values(EstimateCase{"zeroLength", 0}, EstimateCase{"short25mm", 25},
                                         EstimateCase{"phaseWrap95mm", 95}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PromptCase {
  const char* name;
  bool cw;
  // Replies after the Yes/No box (answered No unless cw): input texts, an
  // empty optional for Cancel.
  std::vector<std::optional<std::string>> inputs;
  std::vector<std::string> messages;  // message boxes expected besides the question
  bool cancelled;
  double length, er;
};

class UnknownThruPrompts : public UnknownThru, public testing::WithParamInterface<PromptCase> {};

TEST_P(UnknownThruPrompts, RepeatUntilValidOrCancel) {
  const PromptCase& c = GetParam();
  // The plan must be switched before Measure, which takes its readings at the plan's frequencies.
  // A single frequency has no phase slope to estimate a length from, so this case goes straight to
  // the inputs.
  if (c.cw) SetPlan(1.5e9, 1.5e9, 51, true);
  Measure(0.095);
  CalSteps().UnknownThruLength = 16;
  CalSteps().UnknownThruEr = 1;
  // Taken after Measure, so that a difference found later can come only from the solver.
  const auto before = std::make_unique<CalibrationState>(Cal());

  ui::ScriptedScope scope;
  // Error boxes need no scripted reply this way, yet they still appear in Shown() and are compared
  // with the expected messages.
  scope.backend.AutoAcknowledgeOkOnly(true);
  if (!c.cw) scope.backend.AnswerMsgBox(ui::vbNo);
  for (const auto& reply : c.inputs) scope.backend.AnswerInput(reply);
  const UnknownThruResult result = CalcTermsUnknownThru(false);
  // No reply may be left over: the solver must have asked as often as the case has answers.
  EXPECT_EQ(scope.backend.PendingReplies(), 0u);

  std::vector<std::string> shown;
  size_t questions = 0;
  for (const ui::ShownDialog& d : scope.backend.Shown()) {
    if (d.kind == ui::ShownDialog::Input) {
      EXPECT_EQ(d.title, "Unknown through calibration");
      EXPECT_TRUE(d.prompt == "Enter your unknown through appx. length (mm):" ||
                  d.prompt == "Enter your unknown through appx. effective dielectric constant:")
          << d.prompt;
    } else if (d.style == ui::vbYesNo) {
      ++questions;
    } else {
      shown.push_back(d.prompt);
    }
  }
  EXPECT_EQ(questions, c.cw ? 0u : 1u);
  EXPECT_EQ(shown, c.messages);

  if (c.cancelled) {
    EXPECT_EQ(result, UnknownThruResult::Cancelled);
    for (int k = 0; k < term::kCount; ++k)
      EXPECT_EQ(Cal().ErrorTerms[k], before->ErrorTerms[k]) << "term " << k;
    EXPECT_EQ(Cal().CalOn, before->CalOn);
    // In the cancelDielectric case 95 has already been accepted as the length, but the old 16 must
    // remain: a typed length is stored only once the dielectric constant is valid too.
    EXPECT_EQ(CalSteps().UnknownThruLength, 16);
  } else {
    EXPECT_EQ(result, UnknownThruResult::Solved);
    EXPECT_EQ(CalSteps().UnknownThruLength, c.length);
    EXPECT_EQ(CalSteps().UnknownThruEr, c.er);
    ExpectThruCorrects(0.095);
  }
}

// These texts are compared whole with the prompts shown, so a change of wording has to be made in
// the solver's text as well.
const std::string kInvalidLength = "Invalid value. Please re-enter (0 to 100000 mm)";
const std::string kInvalidEr = "Invalud value. Please re-enter";
const std::string kCancelled = kUnknownThruCancelledText;

// In invalidRepliesRepeat the first five replies fail as lengths, 100000.1 being just above the
// limit, and "94.5mm" passes as 94.5 with its unit ignored. Then "0.5" and the empty text fail as
// dielectric constants, and 1.2 passes. Taken as 94.5 * sqrt(1.2), about 103.5 mm, the entry is
// some 61 degrees off the true 95 mm at 6 GHz, under the 90 degrees at which the other root would
// be nearer.
INSTANTIATE_TEST_SUITE_P(
    Replies, UnknownThruPrompts,
    testing::Values(
        PromptCase{"noThenValues", false, {"95", "1"}, {}, false, 95, 1},
        PromptCase{"cwAsksAtOnce", true, {"95", "1"}, {}, false, 95, 1},
        PromptCase{"invalidRepliesRepeat",
                   false,
                   {"-3", "1e300", "100000.1", "", "abc", "94.5mm", "0.5", "", "1.2"},
                   {kInvalidLength, kInvalidLength, kInvalidLength, kInvalidLength, kInvalidLength,
                    kInvalidEr, kInvalidEr},
                   false,
                   94.5,
                   1.2},
        PromptCase{"cancelLength", false, {std::nullopt}, {kCancelled}, true, 0, 0},
        PromptCase{"cancelDielectric", true, {"95", "0", std::nullopt}, {kInvalidEr, kCancelled}, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A flush thru typed as 0 mm is a length the solver can use.
TEST_F(UnknownThru, TypedZeroLengthSolvesAFlushThru) {
  Measure(0);
  ui::ScriptedScope scope;
  // The replies are queued in the order of the dialogs: the question, the length, then the
  // dielectric constant.
  scope.backend.AnswerMsgBox(ui::vbNo).AnswerInput("0").AnswerInput("1");
  ASSERT_EQ(CalcTermsUnknownThru(false), UnknownThruResult::Solved);
  EXPECT_EQ(CalSteps().UnknownThruLength, 0);
  ExpectThruCorrects(0);
}

}  // namespace
