/*
 * Fits polynomials of degree 0 to 4 to points added one at a time and checks the coefficients and
 * fitted values. XYAdd collects points, Coeff and RegVal read the fit, and setting Degree starts
 * again with no points, so the degree has to be chosen before adding. A fit that cannot be made
 * reads as zeros, while a bad degree or an overflowing sum raises and leaves the earlier points in
 * place.
 */
#include <gtest/gtest.h>

#include <string>

#include "raises.h"
#include "rfmath/regression.h"

namespace {

TEST(Regression, FreshInstance) {
  RegressionObject r;
  EXPECT_EQ(r.Degree(), 2);
  EXPECT_EQ(r.XYCount(), 0);
  EXPECT_EQ(r.Coeff(0), 0);
  EXPECT_EQ(r.RegVal(3.5), 0);
}

TEST(Regression, TwoPointsAtDegreeTwoGiveTheLine) {
  RegressionObject r;
  r.XYAdd(1, 3);
  r.XYAdd(3, 7);  // y = 1 + 2x
  EXPECT_NEAR(r.Coeff(0), 1, 1e-12);
  EXPECT_NEAR(r.Coeff(1), 2, 1e-12);
  // Two points cannot fix a parabola, so the square term stays exactly 0.
  EXPECT_EQ(r.Coeff(2), 0);
  EXPECT_NEAR(r.RegVal(10), 21, 1e-11);
}

TEST(Regression, DegreeZeroIsTheMean) {
  RegressionObject r;
  r.Degree(0);
  for (double y : {2.0, 4.0, 9.0}) r.XYAdd(y * 10, y);
  // (2 + 4 + 9) / 3 = 5, whatever the x values are.
  EXPECT_NEAR(r.Coeff(0), 5, 1e-12);
  EXPECT_NEAR(r.RegVal(123), 5, 1e-12);
}

TEST(Regression, NegativeIndexReadsTheSameCoefficient) {
  RegressionObject r;
  for (double x : {0.0, 1.0, 2.0, 4.0}) r.XYAdd(x, 1 - 0.5 * x + 0.25 * x * x);
  EXPECT_NEAR(r.Coeff(-1), -0.5, 1e-12);
  EXPECT_EQ(r.Coeff(-1), r.Coeff(1));
  // INT32_MIN has no positive counterpart in 32 bits, so it cannot simply be negated; it reads as
  // 0.
  EXPECT_EQ(r.Coeff(INT32_MIN), 0);
}

// Points on a known polynomial are fitted exactly at each degree.
TEST(Regression, RecoversGeneratingPolynomials) {
  const double c[5] = {0.5, -1.25, 0.75, 0.125, -0.0625};
  for (int degree = 0; degree <= 4; ++degree) {
    RegressionObject r;
    r.Degree(degree);
    for (int i = 0; i < 12; ++i) {
      const double x = -2 + 0.37 * i;
      double y = 0, p = 1;
      for (int k = 0; k <= degree; ++k, p *= x) y += c[k] * p;
      r.XYAdd(x, y);
    }
    // Coefficients above the chosen degree must read as 0, up to index 4.
    for (int k = 0; k <= 4; ++k)
      EXPECT_NEAR(r.Coeff(k), k <= degree ? c[k] : 0, 1e-9) << "degree " << degree << " c" << k;
  }
}

TEST(Regression, SettingDegreeDropsThePoints) {
  RegressionObject r;
  r.XYAdd(1, 1);
  r.XYAdd(2, 4);
  r.Degree(3);
  EXPECT_EQ(r.XYCount(), 0);
  EXPECT_EQ(r.Degree(), 3);
  EXPECT_EQ(r.RegVal(2), 0);
}

class InvalidDegree : public ::testing::TestWithParam<int> {};

TEST_P(InvalidDegree, RaisesError6000AndKeepsState) {
  RegressionObject r;
  r.XYAdd(1, 2);
  r.XYAdd(2, 3);
  try {
    r.Degree(GetParam());
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), 6000);
    EXPECT_EQ(e.Source(), "RegressionObject");
    EXPECT_EQ(e.Description(),
              std::to_string(GetParam()) + " is an invalid property value! Use 0<= Degree <= 4");
  }
  EXPECT_EQ(r.Degree(), 2);
  EXPECT_EQ(r.XYCount(), 2);
  // The line through (1, 2) and (2, 3) still gives 4 at x = 3.
  EXPECT_NEAR(r.RegVal(3), 4, 1e-12);
}

// The nearest values on either side of the valid range.
INSTANTIATE_TEST_SUITE_P(Regression, InvalidDegree, ::testing::Values(5, -1));

TEST(Regression, RepeatedXFailsSilently) {
  RegressionObject r;
  for (double y : {1.0, 2.0, 4.0}) r.XYAdd(2, y);
  EXPECT_EQ(r.Coeff(0), 0);
  EXPECT_EQ(r.RegVal(2), 0);
}

TEST(Regression, SumOverflowRaisesAndKeepsPoints) {
  RegressionObject r;
  r.Degree(4);
  r.XYAdd(1, 1);
  // Degree 4 needs sums of powers up to twice the degree.
  EXPECT_EQ(RaisedNumber([&] { r.XYAdd(1e100, 1); }), rt::ErrOverflow);  // x^8 overflows
  EXPECT_EQ(r.XYCount(), 1);
}

}  // namespace
