#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "raises.h"
#include "rfmath/twoport.h"

namespace {

TEST(TwoPort, SToTToSBelowTheFloorReturnsFlooredTransmission) {
  // |S21|^2 = 1e-16 is below the 1e-13 floor: S21 = 1e-8 comes back as 1e-5.
  double t[8], s[8];
  SToT(0.1, 0.05, 0.2, 0, 1e-8, 0, 0.3, -0.1, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
  TToS(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], s[0], s[1], s[2], s[3], s[4], s[5], s[6],
       s[7]);
  EXPECT_NEAR(std::hypot(s[4], s[5]), 1e-5, 1e-17);
}

TEST(TwoPort, SToTOfZeroTransmissionIsFinite) {
  double t[8];
  SToT(0.5, 0, 0, 0, 0, 0, 0.5, 0, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
  for (double v : t) EXPECT_EQ(v, 0);
}

struct DelayCase {
  const char* name;
  double re, im, delay;
  int16_t point;
  bool cw;
  double wantRe, wantIm;
  double tol;
};

constexpr double kStart = 1e9, kStep = 1e6;

class DelayCases : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayCases, Rotation) {
  const DelayCase& c = GetParam();
  double re, im;
  ApplyElectricalDelay(c.re, c.im, c.delay, re, im, c.point, kStart, kStep, c.cw);
  EXPECT_NEAR(re, c.wantRe, c.tol);
  EXPECT_NEAR(im, c.wantIm, c.tol);
}

INSTANTIATE_TEST_SUITE_P(
    TwoPort, DelayCases,
    ::testing::Values(DelayCase{"zeroDelayKeepsPoint", 0.3, -0.4, 0, 17, false, 0.3, -0.4, 1e-6},
                      // a quarter period at point 1 (1 GHz): phase 0 goes to -90
                      DelayCase{"quarterPeriod", 1, 0, 0.25e-9, 1, false, 0, -1, 1e-6},
                      // point 1001 lies at 2 GHz, where the same delay is half a period
                      DelayCase{"pointNumberSetsFrequency", 1, 0, 0.25e-9, 1001, false, -1, 0,
                                1e-6},
                      // in CW mode every point is rotated at FreqStart
                      DelayCase{"cwModeUsesFreqStart", 1, 0, 0.25e-9, 1001, true, 0, -1, 1e-6},
                      // whole turns come off first: 10.25 periods is a quarter
                      DelayCase{"manyTurns", 0, 2, 10.25e-9, 1, false, 2, 0, 1e-5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TwoPort, DelayToExactly90GivesTinyNegativeRealAndMinus90NonNegative) {
  double re, im;
  ApplyElectricalDelay(1, 0, -0.25e-9, re, im, 1, kStart, kStep, false);  // phase +90
  EXPECT_LT(re, 0);
  EXPECT_GT(re, -1e-5);
  EXPECT_NEAR(im, 1, 1e-12);
  ApplyElectricalDelay(1, 0, 0.25e-9, re, im, 1, kStart, kStep, false);  // phase -90
  EXPECT_GE(re, 0);
  EXPECT_NEAR(im, -1, 1e-12);
}

TEST(TwoPort, DelayRefusesPointsOutsideTheTrace) {
  double re, im;
  EXPECT_EQ(
      RaisedNumber([&] { ApplyElectricalDelay(1, 0, 1e-9, re, im, 0, kStart, kStep, false); }),
      rt::ErrSubscript);
  EXPECT_EQ(
      RaisedNumber([&] { ApplyElectricalDelay(1, 0, 1e-9, re, im, 10002, kStart, kStep, false); }),
      rt::ErrSubscript);
  EXPECT_EQ(
      RaisedNumber([&] { ApplyElectricalDelay(1, 0, 1e-9, re, im, 10001, kStart, kStep, false); }),
      0);
}

TEST(TwoPort, OffsetLossFactor) {
  EXPECT_EQ(OffsetLossFactor(3e9, 0, 40e-12), 1);
  // the loss is given at 1 GHz and scales with the square root of frequency
  const double at1 = OffsetLossFactor(1e9, 2.2, 40e-12);
  EXPECT_NEAR(at1, std::exp(-2.2e9 * 40e-12 / 50), 1e-15);
  EXPECT_NEAR(OffsetLossFactor(4e9, 2.2, 40e-12), at1 * at1, 1e-15);
  EXPECT_EQ(RaisedNumber([] { (void)OffsetLossFactor(-1, 2.2, 40e-12); }), rt::ErrInvalidCall);
}

TEST(TwoPort, OffsetStandardGamma) {
  double re, im;
  OffsetStandardGamma(2e9, 0, -0.7, 0.6, re, im);  // lossless offset: unchanged
  EXPECT_NEAR(re, -0.7, 1e-15);
  EXPECT_NEAR(im, 0.6, 1e-15);
  // A lossy line's Zc = (50 + g) - jg, and Gamma' is Gamma seen through the
  // step from 50 ohms to Zc: a matched termination (Gamma = 0) shows Zc's own
  // reflection, (Zc - 50) / (Zc + 50).
  const double f = 1e9, L = 5;
  const double g = L * 1e9 / (4 * std::numbers::pi * f);
  const std::complex<double> zc(50 + g, -g);
  const std::complex<double> g0 = (zc - 50.0) / (zc + 50.0);
  OffsetStandardGamma(f, L, 0, 0, re, im);
  EXPECT_NEAR(re, g0.real(), 1e-9);
  EXPECT_NEAR(im, g0.imag(), 1e-9);
  EXPECT_EQ(RaisedNumber([&] { OffsetStandardGamma(0, L, 0.5, 0, re, im); }), rt::ErrDivByZero);
}

TEST(TwoPort, DbmAndVolts) {
  EXPECT_NEAR(DbmToVolts(50, 0), 0.2236, 1e-4);
  EXPECT_NEAR(DbmToVolts(50, 0), std::sqrt(0.05), 1e-15);
  EXPECT_NEAR(VoltsToDbm(0.5, 1), 30, 1e-12);  // R below 1 ohm counts as 1
  EXPECT_NEAR(VoltsToDbm(50, DbmToVolts(50, 13.5)), 13.5, 1e-12);
  EXPECT_EQ(RaisedNumber([] { (void)DbmToVolts(-50, 0); }), rt::ErrInvalidCall);
  EXPECT_EQ(RaisedNumber([] { (void)DbmToVolts(50, 4000); }), rt::ErrOverflow);
}

}  // namespace
