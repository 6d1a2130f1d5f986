// The per-point arithmetic of the kit standards against the same formulas in
// std::complex: the rotation over every quarter turn and beyond a turn, the
// loss factor on both sides of the polynomial's range, and a whole offset
// standard, each to a few units in the last place of a double.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

#include "calibration/standardskernels.h"

namespace k = standardskernels;
using C = std::complex<double>;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(StandardsKernels, RotationMatchesTheLibrarysCosineAndSine) {
  // Quarter-turn edges, their neighbours, negative turns and several turns.
  const double turns[] = {0,     0.125, 0.25,  0.375, 0.5,  0.625,  0.75,   0.875, 1,
                          -0.125, -0.25, -0.5,  -0.75, 1e-9, -1e-9,  0.2499, 0.2501, 3.3,
                          -7.9,  123.456, 1e5 + 0.3, -0.49999, 0.50001};
  for (double t : turns) {
    const k::CosSin r = k::CosSinTurns(t);
    // The library's at the same angle, reduced first so that its own
    // argument carries no rounding of a large multiple of 2 pi.
    const double frac = t - std::nearbyint(t);
    EXPECT_NEAR(r.c, std::cos(2 * kPi * frac), 4e-16) << t;
    EXPECT_NEAR(r.s, std::sin(2 * kPi * frac), 4e-16) << t;
    EXPECT_NEAR(r.c * r.c + r.s * r.s, 1, 4e-16) << t;
  }
  // Beyond 2^51 turns a double holds whole turns only.
  const k::CosSin big = k::CosSinTurns(0x1p53 + 2);
  EXPECT_EQ(big.c, 1);
  EXPECT_EQ(big.s, 0);
}

TEST(StandardsKernels, LossFactorIsTheExponentialOnBothForms) {
  for (double a : {0.0, -1e-6, -3e-3, -0.015, -0x1p-6, 0x1p-6, -0.0157, -0.5, -3.0, 0.2}) {
    const double got = k::LossExp(a);
    EXPECT_NEAR(got, std::exp(a), 2.5e-16 * std::exp(a)) << a;
    EXPECT_EQ(k::SmallLoss(a), std::fabs(a) <= 0x1p-6) << a;
  }
  EXPECT_FALSE(k::SmallLoss(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(std::isnan(k::LossExp(std::numeric_limits<double>::quiet_NaN())));
}

// G0 of the reactance, rotated by t turns and scaled by kf, then G0' + G1 /
// (1 + G0' G1) for the line of Zc = (50 + g) - jg.
C Reference(C g0, double t, double kf, double g) {
  const C g1 = g0 * std::polar(kf, -2 * kPi * (t - std::nearbyint(t)));
  const C zc(50 + g, -g);
  const C line = (zc - 50.0) / (zc + 50.0);
  return line + g1 / (1.0 + line * g1);
}

TEST(StandardsKernels, OffsetStandardsFollowTheirFormula) {
  struct Case {
    bool open;
    double value;  // 2 pi f C of an open, X of a short
    double z0, t, kf, g;
  } const cases[] = {
      {true, 2 * kPi * 1e9 * 10e-15, 50, 0.1, 0.9995, 0.02},
      {true, 2 * kPi * 6e9 * 40e-15, 50, 0.61, 0.998, 0.06},
      {true, 2 * kPi * 3e5 * 1e-20, 50, 1e-6, 1, 0},  // the floor capacitance, no loss
      {false, 2 * kPi * 6e9 * 8e-12, 50, 0.66, 0.997, 0.07},
      {false, 2 * kPi * 1e6 * 2.5e-12, 75, 1e-4, 1, 0.5},
      {false, 0, 50, 2.75, 0.99, 0.01},  // a flush short
  };
  for (const Case& c : cases) {
    const C g0 = c.open ? (C(-c.z0, -1 / c.value)) / C(c.z0, -1 / c.value)
                        : C(-c.z0, c.value) / C(c.z0, c.value);
    const k::Termination term =
        c.open ? k::OpenTermination(c.value, c.z0) : k::ShortTermination(c.value, c.z0);
    uint64_t bad = 0;
    const k::V got = k::OffsetStandard(term, c.t, c.kf, c.g, bad);
    const C want = Reference(g0, c.t, c.kf, c.g);
    EXPECT_EQ(bad, 0u);
    EXPECT_LT(std::abs(C(got.re, got.im) - want), 1e-15) << c.open << " " << c.value;
  }
  // No loss leaves the rotated termination as it is.
  uint64_t bad = 0;
  const k::V plain = k::OffsetStandard(k::ShortTermination(20, 50), 0, 1, 0, bad);
  const C g0 = C(-50, 20) / C(50, 20);
  EXPECT_NEAR(plain.re, g0.real(), 2.5e-16);  // a unit or two in the last place
  EXPECT_NEAR(plain.im, g0.imag(), 2.5e-16);
  // A fault anywhere reaches the word.
  for (double t : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    bad = 0;
    k::OffsetStandard(k::ShortTermination(20, 50), t, 1, 0, bad);
    EXPECT_NE(bad, 0u) << t;
  }
}

TEST(StandardsKernels, OnePortSolveRecoversTheErrorBox) {
  // A known error box seen through three standards comes back.
  const C ed(0.03, -0.01), es(0.12, 0.05), ert(0.91, -0.2);
  const C g[3] = {C(0.02, 0.01), C(-0.98, 0.05), C(0.97, -0.15)};
  C m[3];
  for (int i = 0; i < 3; ++i) m[i] = ed + ert * g[i] / (1.0 - es * g[i]);
  uint64_t bad = 0;
  auto v = [](C c) { return k::V{c.real(), c.imag()}; };
  const k::OnePort s = k::SolveOnePort(v(g[0]), v(g[1]), v(g[2]), v(m[0]), v(m[1]), v(m[2]), bad);
  EXPECT_EQ(bad, 0u);
  EXPECT_LT(std::abs(C(s.ed.re, s.ed.im) - ed), 1e-15);
  EXPECT_LT(std::abs(C(s.es.re, s.es.im) - es), 1e-15);
  EXPECT_LT(std::abs(C(s.ert.re, s.ert.im) - ert), 1e-15);
  // Standards that do not tell the terms apart give zero terms, not a fault.
  const k::OnePort same = k::SolveOnePort(v(g[0]), v(g[0]), v(g[0]), v(m[0]), v(m[0]), v(m[0]), bad);
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(same.ed.re, 0);
  EXPECT_EQ(same.es.re, 0);
}

}  // namespace
