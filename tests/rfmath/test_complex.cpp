/*
 * Checks complex arithmetic in which real and imaginary parts travel as separate arguments and
 * results come back through references. Parameterised tables and single tests compare worked
 * values, including the floors, clips and branch choices near zero and the axes. A table of
 * faulting calls then pins the exact error number for overflow and for NaN. Last, a sweep puts
 * special values into every input of each routine listed in Routines, so that no infinity or NaN
 * comes out as a result. The only settings touched are those of TempCompensation, which its test
 * resets before and after use.
 */
#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "raises.h"
#include "rfmath/complex.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct BinaryCase {
  const char* name;
  double aRe, aIm, bRe, bIm;
  double re, im;
};

class CDivCases : public ::testing::TestWithParam<BinaryCase> {};

// The outputs start at 99 so that a quotient of 0 has to be written, not left over. The tolerance
// is absolute up to a magnitude of 1 and relative above it: a quotient of 1e6 may be off by 1e-6.
TEST_P(CDivCases, Quotient) {
  const BinaryCase& c = GetParam();
  double re = 99, im = 99;
  CDiv(c.aRe, c.aIm, c.bRe, c.bIm, re, im);
  EXPECT_NEAR(re, c.re, 1e-12 * std::max(1.0, std::abs(c.re)));
  EXPECT_NEAR(im, c.im, 1e-12 * std::max(1.0, std::abs(c.im)));
}

// The first row is (1 + 2j)(3 + 4j) / 25 = (-5 + 10j) / 25. The divisor's squared magnitude has a
// floor of 1e-13, so a zero divisor gives 0 over the floor and no error, and the last row sits
// where the floor begins to act.
INSTANTIATE_TEST_SUITE_P(Complex, CDivCases,
                         ::testing::Values(BinaryCase{"ordinary", 1, 2, 3, -4, -0.2, 0.4},
                                           BinaryCase{"zeroDivisor", 3, -2, 0, 0, 0, 0},
                                           // 1e-7 squared is below the floor: 1e-7 / 1e-13, not 1e7
                                           BinaryCase{"belowFloor", 1, 0, 1e-7, 0, 1e6, 0},
                                           BinaryCase{"atFloor", 1, 0, std::sqrt(1e-13), 0,
                                                      1 / std::sqrt(1e-13), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Complex, CMulProduct) {
  double re, im;
  CMul(1, 2, 3, -4, re, im);
  EXPECT_DOUBLE_EQ(re, 11);
  EXPECT_DOUBLE_EQ(im, 2);
}

struct SqrtCase {
  const char* name;
  double re, im;
  // Only the first root is listed; the test derives the second as its exact negative.
  double r1Re, r1Im;
};

class CSqrtCases : public ::testing::TestWithParam<SqrtCase> {};

// The tolerance of 1e-15 is far below 1e-12, so a root whose imaginary part was left at 0 instead
// of being lifted fails. The last check fixes which root comes first: the one whose real part is
// not negative.
TEST_P(CSqrtCases, BothRoots) {
  const SqrtCase& c = GetParam();
  double r1Re, r1Im, r2Re, r2Im;
  CSqrt(c.re, c.im, r1Re, r1Im, r2Re, r2Im);
  EXPECT_NEAR(r1Re, c.r1Re, 1e-15);
  EXPECT_NEAR(r1Im, c.r1Im, 1e-15);
  EXPECT_EQ(r2Re, -r1Re);
  EXPECT_EQ(r2Im, -r1Im);
  EXPECT_GE(r1Re, 0);
}

// The sign of a tiny imaginary part decides the side of the negative real axis: -4 gives 2j or
// -2j. For 3 + 4j the root is 2 + j, since its square is 4 - 1 + 4j. In the 1e-200 row the
// expected 1e-100 lies within the tolerance of 0, so that row mainly shows that the call does not
// raise.
INSTANTIATE_TEST_SUITE_P(
    Complex, CSqrtCases,
    ::testing::Values(SqrtCase{"negativeRealTinyPositiveIm", -4, 1e-30, 0, 2},
                      SqrtCase{"negativeRealTinyNegativeIm", -4, -1e-30, 0, -2},
                      // the imaginary part of the root is lifted to 1e-12
                      SqrtCase{"positiveRealTinyIm", 4, 1e-30, 2, 1e-12},
                      // the root's imaginary part is -0 there, which lifts to +1e-12
                      SqrtCase{"positiveRealTinyNegativeIm", 4, -1e-30, 2, 1e-12},
                      // an imaginary part of exactly 0 counts as positive
                      SqrtCase{"negativeRealZeroIm", -4, 0, 0, 2},
                      SqrtCase{"origin", 0, 0, 0, 1e-12}, SqrtCase{"threeFour", 3, 4, 2, 1},
                      SqrtCase{"threeMinusFour", 3, -4, 2, -1},
                      // re*re underflows: still a root, not an invalid call
                      SqrtCase{"tinyPositiveReal", 1e-200, 0, 1e-100, 1e-12}),
    [](const auto& info) { return std::string(info.param.name); });

struct PhaseCase {
  const char* name;
  double re, im;
  float deg;
  // In degrees; 0 demands the exact float.
  float tol;
};

class PhaseDegCases : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseDegCases, Degrees) {
  const PhaseCase& c = GetParam();
  EXPECT_NEAR(PhaseDeg(c.re, c.im), c.deg, c.tol);
}

// Angles run from -180 to 180, and on the negative real axis an imaginary part of -1e-20 is enough
// to switch from one end to the other. Replacing -1e-10 by 1e-9 moves the angle only about 6e-8
// degrees away from 90, well inside the tolerance.
INSTANTIATE_TEST_SUITE_P(
    Complex, PhaseDegCases,
    ::testing::Values(PhaseCase{"negativeRealAxis", -1, 0, 180, 0},
                      PhaseCase{"justBelowNegativeRealAxis", -1, -1e-20, -180, 1e-4f},
                      PhaseCase{"origin", 0, 0, 0, 0},
                      // the tiny negative real part becomes +1e-9
                      PhaseCase{"tinyNegativeRealUp", -1e-10, 1, 90, 1e-4f},
                      PhaseCase{"tinyNegativeRealDown", -1e-10, -1, -90, 1e-4f},
                      PhaseCase{"firstQuadrant", 1, 1, 45, 1e-4f},
                      PhaseCase{"secondQuadrant", -1, 1, 135, 1e-4f},
                      PhaseCase{"thirdQuadrant", -1, -1, -135, 1e-4f},
                      PhaseCase{"fourthQuadrant", 1, -1, -45, 1e-4f}),
    [](const auto& info) { return std::string(info.param.name); });

// The magnitude is clipped at 0.99, which gives 1.99 / 0.01 = 199. Without the clip 0.995 would
// give 399 and a magnitude of 1 would divide by zero.
TEST(Complex, CSWRClipsAt199) {
  EXPECT_NEAR(CSWR(1, 0), 199, 1e-9);
  EXPECT_NEAR(CSWR(0.995, 0), 199, 1e-9);
  EXPECT_NEAR(CSWR(0, 0.99), 199, 1e-9);
  EXPECT_DOUBLE_EQ(CSWR(0, 0), 1);
}

TEST(Complex, CdBOfUnitAndTen) {
  EXPECT_NEAR(CdB(0.6, 0.8), 0, 1e-12);
  EXPECT_NEAR(CdB(0, 10), 20, 1e-12);
}

// The angle is in radians: 2 at 30 degrees is sqrt(3) + j.
TEST(Complex, PolarToRectInSinglePrecision) {
  float re, im;
  PolarToRect(2, std::numbers::pi / 6, re, im);
  EXPECT_FLOAT_EQ(re, static_cast<float>(std::sqrt(3.0)));
  EXPECT_FLOAT_EQ(im, 1.0f);
}

// The comparison is exact, so even a rounding change in the last place fails. The coefficient is
// not set here; the test relies on its being 0 after the reset.
TEST(Complex, TempCompensateIsIdentityWhileTempCoeffIsZero) {
  platform::ResetModuleState<TempCompensationSettings>();
  TempCompensation().CompTemperature = 36;
  for (float temperature : {36.0f, 20.5f, 55.0f}) {
    TempCompensation().CompTemperature = temperature;
    double re = 0.123456789, im = -9.87654321;
    TempCompensate(re, im);
    EXPECT_EQ(re, 0.123456789);
    EXPECT_EQ(im, -9.87654321);
  }
  // The settings are shared module state, so without this the last temperature, 55, would carry
  // over into later tests.
  platform::ResetModuleState<TempCompensationSettings>();
}

// Fixture elements encode their position (a 1x1 offset plus j), so any
// transposition shows in the result.
TEST(Complex, CMatInverse2x2TimesMatrixIsIdentity) {
  // Row by row, each element as real then imaginary part. The determinant is -3.35 + 5.05j, far
  // enough from 0 for the product to meet the 1e-14 tolerance.
  const double a[8] = {1.1, 1, 1.2, 0.5, 2.1, -0.5, 2.2, 3};
  double inv[8], prod[8];
  CMatInverse2x2(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], inv[0], inv[1], inv[2], inv[3],
                 inv[4], inv[5], inv[6], inv[7]);
  CMatMul2x2(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], inv[0], inv[1], inv[2], inv[3], inv[4],
             inv[5], inv[6], inv[7], prod[0], prod[1], prod[2], prod[3], prod[4], prod[5], prod[6],
             prod[7]);
  const double identity[8] = {1, 0, 0, 0, 0, 0, 1, 0};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(prod[k], identity[k], 1e-14) << k;
}

// The second row is twice the first, so both products of the determinant are 8j and cancel
// exactly. The result is a zero matrix, not an error.
TEST(Complex, CMatInverse2x2OfSingularMatrixIsZero) {
  double o[8];
  CMatInverse2x2(1, 1, 2, 2, 2, 2, 4, 4, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]);
  for (double v : o) EXPECT_EQ(v, 0);
}

TEST(Complex, CMatMul2x2RowTimesColumn) {
  // X = [1+j 2; 3 4j], Y = [5 6j; 7 8]
  double z[8];
  CMatMul2x2(1, 1, 2, 0, 3, 0, 0, 4, 5, 0, 0, 6, 7, 0, 8, 0, z[0], z[1], z[2], z[3], z[4], z[5],
             z[6], z[7]);
  // The first element is (1 + j) * 5 + 2 * 7 = 19 + 5j. With the factors swapped it would be 5 +
  // 23j, so the order of the operands is tested too.
  const double want[8] = {19, 5, 10, 6, 15, 28, 0, 50};
  for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(z[k], want[k]) << k;
}

TEST(Complex, CDet3x3Sarrus) {
  // det [1 2 3; 4 5 6; 7 8 10] = -3; every element times (1 + j) scales it by
  // (1 + j)^3 = -2 + 2j.
  const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  double re, im;
  // Passing each value as both real and imaginary part is what multiplies it by 1 + j.
  CDet3x3(m[0], m[0], m[1], m[1], m[2], m[2], m[3], m[3], m[4], m[4], m[5], m[5], m[6], m[6], m[7],
          m[7], m[8], m[8], re, im);
  // -3 * (-2 + 2j) = 6 - 6j.
  EXPECT_NEAR(re, 6, 1e-12);
  EXPECT_NEAR(im, -6, 1e-12);
}

TEST(Complex, CDet2x2) {
  double re, im;
  CDet2x2(1, 1, 2, 0, 3, 0, 0, 4, re, im);  // (1+j)(4j) - 6
  EXPECT_DOUBLE_EQ(re, -10);
  EXPECT_DOUBLE_EQ(im, 4);
}

struct FaultCase {
  const char* name;
  std::function<void()> call;
  // The expected error number, or 0 for a call that must return normally.
  int number;
};

class FaultCases : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultCases, RaisesInsteadOfInfOrNaN) {
  EXPECT_EQ(RaisedNumber(GetParam().call), GetParam().number);
}

// Targets for results nobody reads. At namespace scope they can be written by lambdas that capture
// nothing.
double sinkRe, sinkIm, sink2Re, sink2Im;

// Overflow and NaN have different error numbers, and an infinite input counts as overflow. In the
// cdivOverflow row the divisor's square, 1e-20, is raised to the floor, so the quotient is 1e308 *
// 1e-10 / 1e-13 = 1e311, beyond a double. The last row is the control: it would fail if ordinary
// values raised as well.
INSTANTIATE_TEST_SUITE_P(
    Complex, FaultCases,
    ::testing::Values(
        FaultCase{"cmulOverflow", [] { CMul(1e200, 0, 1e200, 0, sinkRe, sinkIm); },
                  rt::ErrOverflow},
        FaultCase{"cdivOverflow", [] { CDiv(1e308, 0, 1e-10, 0, sinkRe, sinkIm); },
                  rt::ErrOverflow},
        FaultCase{"cdivNaN", [] { CDiv(kNaN, 0, 1, 0, sinkRe, sinkIm); }, rt::ErrInvalidCall},
        // The divisor's squared magnitude overflows: not a quotient of 0.
        FaultCase{"cdivDivisorOverflow", [] { CDiv(1, 0, 1e200, 0, sinkRe, sinkIm); },
                  rt::ErrOverflow},
        FaultCase{"cdivNaNDivisor", [] { CDiv(1, 0, kNaN, 0, sinkRe, sinkIm); }, rt::ErrInvalidCall},
        FaultCase{"cmagOverflow", [] { (void)CMag(1e200, 1e200); }, rt::ErrOverflow},
        FaultCase{"csqrtOverflow", [] { CSqrt(1e200, 1, sinkRe, sinkIm, sink2Re, sink2Im); },
                  rt::ErrOverflow},
        FaultCase{"phaseQuotientOverflow", [] { (void)PhaseDeg(1e-10, 1e300); }, rt::ErrOverflow},
        FaultCase{"phaseNaN", [] { (void)PhaseDeg(kNaN, 1); }, rt::ErrInvalidCall},
        FaultCase{"logOfInfinity",
                  [] { (void)Log10Floor(std::numeric_limits<double>::infinity()); },
                  rt::ErrOverflow},
        FaultCase{"cdbOverflow", [] { (void)CdB(1e300, 1e300); }, rt::ErrOverflow},
        FaultCase{"det3x3Overflow",
                  [] {
                    // The three values are the real parts of the diagonal. Two of them multiply to
                    // 1e300, which still fits; the third takes the product to 1e450.
                    CDet3x3(1e150, 0, 0, 0, 0, 0, 0, 0, 1e150, 0, 0, 0, 0, 0, 0, 0, 1e150, 0,
                            sinkRe, sinkIm);
                  },
                  rt::ErrOverflow},
        FaultCase{"polarBeyondSingleRange",
                  [] {
                    // 1e39 is an ordinary double but exceeds the largest float, about 3.4e38, so
                    // the fault comes from narrowing the result.
                    float re, im;
                    PolarToRect(1e39, 0, re, im);
                  },
                  rt::ErrOverflow},
        FaultCase{"ordinaryValuesDoNotFault", [] { CDiv(1, 2, 3, 4, sinkRe, sinkIm); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every routine of the module, as a function of its inputs giving its
// outputs: the table the walk below puts every special value through. A
// routine added to the module goes here.
struct Routine {
  const char* name;
  // Must equal the number of elements the call reads: the sweep sizes the argument vector by it,
  // and a smaller number would make the call index past the end.
  int inputs;
  std::function<std::vector<double>(const std::vector<double>&)> call;
};

// Each entry unpacks a vector into the routine's arguments and gathers all its outputs as doubles,
// so one loop can handle every signature. The Log10Floor entry also returns x as it stands after
// the call, so that it is checked for being finite too.
std::vector<Routine> Routines() {
  using V = std::vector<double>;
  // The entries capture this helper by copy, because they outlive the function that builds them.
  auto outs = [](std::initializer_list<double> v) { return V(v); };
  return {
      {"CDiv", 4, [=](const V& a) { double r, i; CDiv(a[0], a[1], a[2], a[3], r, i); return outs({r, i}); }},
      {"CMul", 4, [=](const V& a) { double r, i; CMul(a[0], a[1], a[2], a[3], r, i); return outs({r, i}); }},
      {"CSqrt", 2, [=](const V& a) {
         double r1, i1, r2, i2;
         CSqrt(a[0], a[1], r1, i1, r2, i2);
         return outs({r1, i1, r2, i2});
       }},
      {"CMag", 2, [=](const V& a) { return outs({CMag(a[0], a[1])}); }},
      {"PhaseDeg", 2, [=](const V& a) { return outs({PhaseDeg(a[0], a[1])}); }},
      {"Log10Floor", 1, [=](const V& a) { double x = a[0]; const double r = Log10Floor(x); return outs({r, x}); }},
      {"CdB", 2, [=](const V& a) { return outs({CdB(a[0], a[1])}); }},
      {"CSWR", 2, [=](const V& a) { return outs({CSWR(a[0], a[1])}); }},
      {"PolarToRect", 2, [=](const V& a) { float r, i; PolarToRect(a[0], a[1], r, i); return outs({r, i}); }},
      {"TempCompensate", 2, [=](const V& a) { double r = a[0], i = a[1]; TempCompensate(r, i); return outs({r, i}); }},
      {"CDet2x2", 8, [=](const V& a) {
         double r, i;
         CDet2x2(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], r, i);
         return outs({r, i});
       }},
      {"CDet3x3", 18, [=](const V& a) {
         double r, i;
         CDet3x3(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                 a[13], a[14], a[15], a[16], a[17], r, i);
         return outs({r, i});
       }},
      {"CMatInverse2x2", 8, [=](const V& a) {
         // Sized beforehand because the routine writes through references to the elements.
         V o(8);
         CMatInverse2x2(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], o[0], o[1], o[2], o[3],
                        o[4], o[5], o[6], o[7]);
         return o;
       }},
      {"CMatMul2x2", 16, [=](const V& a) {
         V o(8);
         CMatMul2x2(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                    a[12], a[13], a[14], a[15], o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]);
         return o;
       }},
  };
}

// No routine returns an infinity or a NaN: a NaN or an infinity in any one
// input raises an arithmetic error, and the largest and smallest finite
// values either give finite results or raise (an overflow on the way).
TEST(Complex, EveryRoutineRefusesNaNAndInfinityInEveryInput) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kMax = std::numeric_limits<double>::max();
  const double refused[] = {kNaN, -kNaN, kInf, -kInf};
  const double edges[] = {kMax, -kMax, std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::min(), 0.0, -0.0, 1e-300, 1e300};
  // A normal return, 0, does not count, so a refused value that slips through fails as surely as
  // one that raises some other error.
  auto arithmetic = [](int n) { return n == rt::ErrOverflow || n == rt::ErrInvalidCall; };
  for (const Routine& r : Routines()) {
    for (int slot = 0; slot < r.inputs; ++slot) {
      // Built anew for each slot, so the special value of the previous slot is gone and exactly
      // one input is unusual at a time.
      std::vector<double> in(static_cast<size_t>(r.inputs));
      for (int k = 0; k < r.inputs; ++k) in[static_cast<size_t>(k)] = k % 2 ? -0.7 : 0.3;
      for (double v : refused) {
        in[static_cast<size_t>(slot)] = v;
        // Stays empty when the call raises; after a normal return it shows in the failure message
        // what came out.
        std::vector<double> out;
        const int n = RaisedNumber([&] { out = r.call(in); });
        EXPECT_TRUE(arithmetic(n)) << r.name << " input " << slot + 1 << " = " << v << " gave "
                                   << ::testing::PrintToString(out) << " (error " << n << ")";
      }
      for (double v : edges) {
        in[static_cast<size_t>(slot)] = v;
        std::vector<double> out;
        const int n = RaisedNumber([&] { out = r.call(in); });
        // A raise leaves no outputs to look at, so only the kind of error is checked. Squaring the
        // largest double, for example, may overflow on the way.
        if (n != 0) {
          EXPECT_TRUE(arithmetic(n)) << r.name << " input " << slot + 1 << " = " << v;
          continue;
        }
        for (double o : out)
          EXPECT_TRUE(std::isfinite(o)) << r.name << " input " << slot + 1 << " = " << v
                                        << " gave " << ::testing::PrintToString(out);
      }
    }
  }
}

}  // namespace
