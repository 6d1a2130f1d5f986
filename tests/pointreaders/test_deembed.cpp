// Fixture de-embedding: a device cascaded between two known, non-reciprocal
// fixtures (by the S-parameter cascade formula, not through T-matrices) is
// recovered; and the worked cases of the routines.
#include <gtest/gtest.h>

#include <complex>
#include <functional>

#include "../rfmath/raises.h"
#include "platform/state.h"
#include "state/sweepstate.h"
#include "sweep/deembed.h"

namespace {

using C = std::complex<double>;

struct S2 {
  C s11, s21, s12, s22;
};

// X followed by Y, port 2 of X to port 1 of Y.
S2 Cascade(const S2& x, const S2& y) {
  const C d = 1.0 - x.s22 * y.s11;
  return {x.s11 + x.s12 * y.s11 * x.s21 / d, x.s21 * y.s21 / d, x.s12 * y.s12 / d,
          y.s22 + y.s21 * x.s22 * y.s12 / d};
}

// Fixture values encode their place: port-1 network 1xx, port-2 network 2xx,
// then the parameter (S21 is 21, S12 is 12); S21 and S12 differ, so any
// exchange of the two shows.
const S2 kFixture1{C(0.111, 0.0111), C(0.821, -0.121), C(0.712, 0.112), C(0.122, -0.0122)};
const S2 kFixture2{C(0.211, -0.0211), C(0.621, 0.221), C(0.912, -0.212), C(0.222, 0.0222)};
const S2 kDut{C(0.311, 0.0311), C(0.521, -0.321), C(0.412, 0.312), C(-0.322, 0.0322)};

class Deembed : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<DeembedState>();
    platform::ResetModuleState<CorrectedDataState>();
  }
  static CorrectedDataState& d() { return CorrectedData(); }

  void SetNetwork(int base, const S2& s, int k) {
    auto& n = Deembedding().FixtureNet;
    n[base + fixture::S11Re][k] = s.s11.real();
    n[base + fixture::S11Im][k] = s.s11.imag();
    n[base + fixture::S21Re][k] = s.s21.real();
    n[base + fixture::S21Im][k] = s.s21.imag();
    n[base + fixture::S12Re][k] = s.s12.real();
    n[base + fixture::S12Im][k] = s.s12.imag();
    n[base + fixture::S22Re][k] = s.s22.real();
    n[base + fixture::S22Im][k] = s.s22.imag();
  }
  void SetMeasured(const S2& s, int k) {
    d().S11Re[k] = s.s11.real();
    d().S11Im[k] = s.s11.imag();
    d().S21Re[k] = s.s21.real();
    d().S21Im[k] = s.s21.imag();
    d().S12Re[k] = s.s12.real();
    d().S12Im[k] = s.s12.imag();
    d().S22Re[k] = s.s22.real();
    d().S22Im[k] = s.s22.imag();
  }
  S2 Measured(int k) const {
    return {C(d().S11Re[k], d().S11Im[k]), C(d().S21Re[k], d().S21Im[k]),
            C(d().S12Re[k], d().S12Im[k]), C(d().S22Re[k], d().S22Im[k])};
  }
};

void ExpectNear(const S2& got, const S2& want, double tol, const std::string& what) {
  EXPECT_NEAR(std::abs(got.s11 - want.s11), 0, tol) << what << " S11";
  EXPECT_NEAR(std::abs(got.s21 - want.s21), 0, tol) << what << " S21";
  EXPECT_NEAR(std::abs(got.s12 - want.s12), 0, tol) << what << " S12";
  EXPECT_NEAR(std::abs(got.s22 - want.s22), 0, tol) << what << " S22";
}

TEST_F(Deembed, RoundTripThroughBothFixtures) {
  const int k = 4321;
  SetNetwork(fixture::kPort1, kFixture1, k);
  SetNetwork(fixture::kPort2, kFixture2, k);
  Deembedding().DeembedPort1 = Deembedding().DeembedPort2 = true;
  SetMeasured(Cascade(Cascade(kFixture1, kDut), kFixture2), k);
  DeembedAll(k);
  ExpectNear(Measured(k), kDut, 1e-12, "both");
}

TEST_F(Deembed, EachPortAlone) {
  const int k = 0;
  SetNetwork(fixture::kPort1, kFixture1, k);
  SetNetwork(fixture::kPort2, kFixture2, k);
  auto& s = Deembedding();

  s.DeembedPort1 = true;
  s.DeembedPort2 = false;
  SetMeasured(Cascade(kFixture1, kDut), k);
  DeembedAll(k);
  ExpectNear(Measured(k), kDut, 1e-12, "port 1");

  s.DeembedPort1 = false;
  s.DeembedPort2 = true;
  SetMeasured(Cascade(kDut, kFixture2), k);
  DeembedAll(k);
  ExpectNear(Measured(k), kDut, 1e-12, "port 2");
}

// A reflection-only measurement through the port-1 fixture (its closed form
// S11' = (S11 - A11) / (A22 S11 - det A)), transmission alone, and the
// S11 + S21 loop's pair.
TEST_F(Deembed, ReflectionAndTransmissionLoops) {
  const int k = 10000;
  SetNetwork(fixture::kPort1, kFixture1, k);
  SetNetwork(fixture::kPort2, kFixture2, k);
  auto& s = Deembedding();
  s.DeembedPort1 = s.DeembedPort2 = true;
  const S2 m = Cascade(Cascade(kFixture1, kDut), kFixture2);
  SetMeasured(m, k);
  DeembedS11(k);
  const C det = kFixture1.s11 * kFixture1.s22 - kFixture1.s12 * kFixture1.s21;
  EXPECT_NEAR(std::abs(C(d().S11Re[k], d().S11Im[k]) -
                       (m.s11 - kFixture1.s11) / (kFixture1.s22 * m.s11 - det)),
              0, 1e-12);
  EXPECT_EQ(d().S21Re[k], m.s21.real());  // only S11 is written

  // Transmission alone, both ports on: S21' = S21 A12 B12 / (det A det B).
  SetMeasured(m, k);
  DeembedS21(k);
  const C detB = kFixture2.s11 * kFixture2.s22 - kFixture2.s12 * kFixture2.s21;
  EXPECT_NEAR(std::abs(C(d().S21Re[k], d().S21Im[k]) -
                       m.s21 * kFixture1.s12 * kFixture2.s12 / (det * detB)),
              0, 1e-12);
  EXPECT_EQ(d().S11Re[k], m.s11.real());  // only S21 is written

  // The pair is what the full two-port gives for the measurement with S12
  // and S22 taken as 0; with S12 = 0 the reflection cannot see the port-2
  // network, so S11 is also the reflection loop's result.
  SetMeasured(m, k);
  DeembedS11(k);
  const C s11Alone(d().S11Re[k], d().S11Im[k]);
  SetMeasured(S2{m.s11, m.s21, 0, 0}, k);
  DeembedAll(k);
  const S2 full = Measured(k);
  SetMeasured(m, k);
  DeembedS11S21(k);
  EXPECT_NEAR(std::abs(C(d().S11Re[k], d().S11Im[k]) - full.s11), 0, 1e-12);
  EXPECT_NEAR(std::abs(C(d().S21Re[k], d().S21Im[k]) - full.s21), 0, 1e-12);
  EXPECT_NEAR(std::abs(full.s11 - s11Alone), 0, 1e-12);
  EXPECT_EQ(d().S12Re[k], m.s12.real());
  EXPECT_EQ(d().S22Re[k], m.s22.real());
}

struct CaseRow {
  const char* name;
  std::function<void(DeembedState&)> setup;  // networks and flags at index 0
  void (*routine)(int);
  S2 measured;
  S2 expected;  // every cell after the call
};
void PrintTo(const CaseRow& r, std::ostream* os) { *os << r.name; }

class DeembedCases : public Deembed, public testing::WithParamInterface<CaseRow> {};

TEST_P(DeembedCases, WorkedValues) {
  const CaseRow& r = GetParam();
  r.setup(Deembedding());
  SetMeasured(r.measured, 0);
  r.routine(0);
  ExpectNear(Measured(0), r.expected, 1e-14, r.name);
}

void SetAt0(DeembedState& s, int base, const S2& n) {
  s.FixtureNet[base + fixture::S11Re][0] = n.s11.real();
  s.FixtureNet[base + fixture::S11Im][0] = n.s11.imag();
  s.FixtureNet[base + fixture::S21Re][0] = n.s21.real();
  s.FixtureNet[base + fixture::S21Im][0] = n.s21.imag();
  s.FixtureNet[base + fixture::S12Re][0] = n.s12.real();
  s.FixtureNet[base + fixture::S12Im][0] = n.s12.imag();
  s.FixtureNet[base + fixture::S22Re][0] = n.s22.real();
  s.FixtureNet[base + fixture::S22Im][0] = n.s22.imag();
}

void (*const kS11)(int) = DeembedS11;
void (*const kS21)(int) = DeembedS21;
void (*const kAll)(int) = DeembedAll;

const S2 kSome{C(0.3, -0.2), C(0.1, 0.05), C(0.07, -0.02), C(-0.15, 0.25)};
const S2 kHalf{0, 0.5, 0.5, 0};
const S2 kQuarterWave{0, C(0, -1), C(0, -1), 0};

INSTANTIATE_TEST_SUITE_P(
    Table, DeembedCases,
    testing::Values(
        // The default networks are perfect thrus.
        CaseRow{"reflectionThruUnchanged", [](DeembedState& s) { s.DeembedPort1 = true; }, kS11,
                kSome, kSome},
        CaseRow{"reflectionNeedsPort1",
                [](DeembedState& s) {
                  s.DeembedPort2 = true;
                  SetAt0(s, fixture::kPort1, kHalf);
                  SetAt0(s, fixture::kPort2, kHalf);
                },
                kS11, kSome, kSome},
        CaseRow{"transmissionMatchedHalves",
                [](DeembedState& s) {
                  s.DeembedPort1 = s.DeembedPort2 = true;
                  SetAt0(s, fixture::kPort1, kHalf);
                  SetAt0(s, fixture::kPort2, kHalf);
                },
                kS21, S2{0, 0.1, 0, 0}, S2{0, 0.4, 0, 0}},
        CaseRow{"allThrusReturnTheMeasurement",
                [](DeembedState& s) { s.DeembedPort1 = s.DeembedPort2 = true; }, kAll, kSome,
                kSome},
        CaseRow{"nothingEnabledPassesThrough", [](DeembedState&) {}, kAll, kSome, kSome},
        // A 90-degree line turns the reflection back by 180 degrees.
        CaseRow{"quarterWaveLine",
                [](DeembedState& s) {
                  s.DeembedPort1 = true;
                  SetAt0(s, fixture::kPort1, kQuarterWave);
                },
                kS11, S2{C(0.3, 0.4), 0, 0, 0}, S2{C(-0.3, -0.4), 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Deembed, IndicesAreChecked) {
  EXPECT_EQ(RaisedNumber([&] { DeembedAll(-1); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([&] { DeembedS21(10001); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([&] { DeembedAll(10000, 2); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([&] { DeembedAll(0, 10001); }), 0);
}

// A fixture without transmission gives finite values, not a fault.
TEST_F(Deembed, ZeroTransmissionFixtureStaysFinite) {
  auto& s = Deembedding();
  s.DeembedPort1 = true;
  SetAt0(s, fixture::kPort1, S2{0.5, 0, 0, 0.5});
  SetMeasured(kSome, 0);
  EXPECT_EQ(RaisedNumber([&] { DeembedAll(0); }), 0);
  const S2 r = Measured(0);
  for (C v : {r.s11, r.s21, r.s12, r.s22}) EXPECT_TRUE(std::isfinite(std::abs(v)));
}

// The block form gives every point the result of the point form.
TEST_F(Deembed, BlockOfPointsEqualsPointByPoint) {
  auto& s = Deembedding();
  s.DeembedPort1 = s.DeembedPort2 = true;
  for (int k = 100; k < 110; ++k) {
    SetNetwork(fixture::kPort1, kFixture1, k);
    SetNetwork(fixture::kPort2, kFixture2, k);
    SetMeasured(Cascade(Cascade(kFixture1, kDut), kFixture2), k);
  }
  DeembedAll(100, 10);
  for (int k = 100; k < 110; ++k) ExpectNear(Measured(k), kDut, 1e-12, std::to_string(k));
}

}  // namespace
