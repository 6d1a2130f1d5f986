/*
 * Tests the time-domain view from its parts up to a whole sweep of a simulated line. Data goes
 * from TDInputRe and TDInputIm through the windowed and scaled TDWorkRe and TDWorkIm to TDImpulse,
 * whose running sum is TDStep; TDSetup then prepares the spline that TDSplineResample evaluates.
 * The order matters, because these stages hand their results on through the one TimeDomain()
 * state. Tests built on the fixture start from a reset state, so a harmonic they do not fill
 * counts as zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "rfmath/tdinverse.h"
#include "trace/timedomain.h"
#include "trace/trace.h"
#include "trace_fixture.h"

namespace {

// Fixed-seed generator for spectra of arbitrary shape.
struct Lcg {
  uint64_t s = 0x2545F4914F6CDD1DULL;
  double Next() {  // -1 .. 1
    // The top 53 bits divided by 2^52 give 0 up to just below 2, so the result is in [-1, 1). The
    // product wraps modulo 2^64, which unsigned arithmetic defines.
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / static_cast<double>(1ULL << 52) - 1;
  }
};

class TimeDomainTest : public TraceTest {
 protected:
  static TimeDomainState& Td() { return TimeDomain(); }
  // Harmonics count from 1; index 0 is left alone because the DC term is chosen by the DC mode
  // passed to the transform.
  static void FillInput(int H, double re, double im) {
    for (int k = 1; k <= H; ++k) {
      Td().TDInputRe[k] = re;
      Td().TDInputIm[k] = im;
    }
  }
};

struct SizeCase {
  const char* name;
  int points;
  int N;
};

class SizeCases : public TimeDomainTest, public ::testing::WithParamInterface<SizeCase> {};

// The four power-of-two counts give two samples per point; the other counts tried, 201 and 10001,
// both give 2048.
TEST_P(SizeCases, TransformSizeByPointCount) {
  EXPECT_EQ(TDTransformSize(GetParam().points), GetParam().N);
}

INSTANTIATE_TEST_SUITE_P(
    TimeDomain, SizeCases,
    ::testing::Values(SizeCase{"p512", 512, 1024}, SizeCase{"p1024", 1024, 2048},
                      SizeCase{"p2048", 2048, 4096}, SizeCase{"p4096", 4096, 8192},
                      SizeCase{"otherCount", 201, 2048}, SizeCase{"largest", 10001, 2048}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeDomainSeries, FactorialAndBessel) {
  EXPECT_EQ(Factorial(-3), 1);
  EXPECT_EQ(Factorial(0), 1);
  EXPECT_EQ(Factorial(5), 120);
  // 20! is 2^18 times an odd number that fits in 53 bits, so a double holds it exactly and
  // EXPECT_EQ is justified.
  EXPECT_EQ(Factorial(20), 2432902008176640000.0);
  // I0 from numpy.i0
  EXPECT_EQ(BesselI0Series(0), 1);
  EXPECT_NEAR(BesselI0Series(1), 1.2660658777520082, 1e-15);
  EXPECT_NEAR(BesselI0Series(5), 27.239871823604442, 1e-12);
  // The tolerance is absolute and grows with the value: 1e-6 on 2815.7 is still a relative error
  // below 1e-9.
  EXPECT_NEAR(BesselI0Series(10), 2815.716628466254, 1e-6);
}

// In "Res" mode the expected DC term is the reflection of termR against 50 ohms, (R - 50) / (R +
// 50): 150 gives 100 / 200 = 0.5, 25 gives -25 / 75 = -1/3.
struct DcCase {
  const char* name;
  const char* dcMode;
  double termR;
  double dc;  // DC term of an all-zero spectrum
};

class ZeroSpectrumCases : public TimeDomainTest, public ::testing::WithParamInterface<DcCase> {};

// With no harmonics the impulse is the DC term spread evenly: d/N per sample,
// and the step a ramp reaching d at the last sample.
TEST_P(ZeroSpectrumCases, DcTermAlone) {
  const DcCase& c = GetParam();
  Plan().NumPoints = 512;
  const int N = 1024;
  TimeDomainTransform("Rect", c.dcMode, 5, c.termR);
  for (int m = 0; m < N; ++m) ASSERT_NEAR(Td().TDImpulse[m], c.dc / N, 1e-15) << m;
  // TDImpulse counts from 0 and TDStep from 1: TDStep[l] is the sum of TDImpulse[0] to TDImpulse[l
  // - 1].
  for (int l = 1; l <= N; ++l) ASSERT_NEAR(Td().TDStep[l], c.dc * l / N, 1e-12) << l;
}

INSTANTIATE_TEST_SUITE_P(TimeDomain, ZeroSpectrumCases,
                         ::testing::Values(DcCase{"empty", "Auto", 50, 0},
                                           DcCase{"shortCircuit", "Short", 50, -1},
                                           DcCase{"openCircuit", "Open", 50, 1},
                                           DcCase{"matchedTermination", "Res", 50, 0},
                                           DcCase{"resistive150", "Res", 150, 0.5},
                                           DcCase{"resistive25", "Res", 25, -1.0 / 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimeDomainTest, FlatSpectrumIsAUnitImpulseAtZero) {
  Plan().NumPoints = 1024;
  const int N = 2048;
  // With "Open" supplying a DC term of 1, the whole spectrum is flat. At sample 0 the scaled terms
  // add to 1/(2H) + (H - 1)/H + 1/(2H) = 1; elsewhere they cancel.
  FillInput(N / 2, 1, 0);
  TimeDomainTransform("Rect", "Open", 5, 50);
  EXPECT_NEAR(Td().TDImpulse[0], 1, 1e-12);
  double worst = 0;
  for (int m = 1; m < N; ++m) worst = std::max(worst, std::abs(Td().TDImpulse[m]));
  // Not exactly 0: the transform's angle constant 6.2831853 is not 2 pi.
  EXPECT_LT(worst, 1e-4);
  // The step adds up the small residues of as many as 2048 samples, so it gets a wider tolerance
  // than a single sample.
  for (int l = 1; l <= N; ++l) ASSERT_NEAR(Td().TDStep[l], 1, 1e-3) << l;
}

struct ExtrapolationCase {
  const char* name;
  double h1, h2, h3;
  double dc;
};

class ExtrapolationCases : public TimeDomainTest,
                           public ::testing::WithParamInterface<ExtrapolationCase> {};

// Writes the work array directly, so only the extrapolation runs. The parabola gives 3 h1 - 3 h2 +
// h3 at harmonic 0: 1.5 - 1.2 + 0.35 = 0.65. The result is limited to -1..1, so 3 - 1.5 + 0.2 =
// 1.7 becomes 1, and a NaN ends up as -1.
TEST_P(ExtrapolationCases, ParabolaThroughTheFirstThreeHarmonics) {
  const ExtrapolationCase& c = GetParam();
  Td().TDWorkRe[1] = c.h1;
  Td().TDWorkRe[2] = c.h2;
  Td().TDWorkRe[3] = c.h3;
  ExtrapolateDcTerm();
  EXPECT_NEAR(Td().TDWorkRe[0], c.dc, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(TimeDomain, ExtrapolationCases,
                         ::testing::Values(ExtrapolationCase{"inRange", 0.5, 0.4, 0.35, 0.65},
                                           ExtrapolationCase{"clampedHigh", 1, 0.5, 0.2, 1},
                                           ExtrapolationCase{"clampedLow", -1, 0, 0, -1},
                                           ExtrapolationCase{"notANumber", NAN, 0, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WindowCase {
  const char* name;
  const char* window;
  int order;
  double lastWeight;  // weight of harmonic H
};

class WindowCases : public TimeDomainTest, public ::testing::WithParamInterface<WindowCase> {};

// A flat spectrum (1 + 1j) shows each window's weights through the scaling:
// TDWorkRe(k) = w(k)/H, halved at DC and at H; TDWorkIm(k) = -w(k)/H.
TEST_P(WindowCases, WeightAtDcAndTheLastHarmonic) {
  const WindowCase& c = GetParam();
  Plan().NumPoints = 512;
  const int H = 512;
  FillInput(H, 1, 1);
  TimeDomainTransform(c.window, "Open", c.order, 50);
  EXPECT_NEAR(2 * H * Td().TDWorkRe[0], 1, 1e-12);
  // The factor 2H undoes both the 1/H scaling and the halving of the real part at harmonic H.
  EXPECT_NEAR(2 * H * Td().TDWorkRe[H], c.lastWeight, 1e-8);
  // The imaginary part at H is not halved, so H alone restores the weight; the minus undoes the
  // sign change.
  EXPECT_NEAR(-H * Td().TDWorkIm[H], c.lastWeight, 1e-8);
  EXPECT_EQ(Td().TDWorkIm[0], 0);
}

// 0.5 + 0.5 cos(pi/4) and 1/I0(5) from numpy; the Kaiser order 10 value is
// 1/I0(10).
INSTANTIATE_TEST_SUITE_P(
    TimeDomain, WindowCases,
    ::testing::Values(WindowCase{"rectangular", "Rect", 5, 1},
                      WindowCase{"hanning", "RaisedCos", 5, 0.8535533905932738},
                      WindowCase{"kaiser5", "KaiserB", 5, 0.036710892271286676},
                      WindowCase{"kaiser10", "KaiserB", 10, 1 / 2815.716628466254},
                      WindowCase{"unknownIsRectangular", "Hann", 5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimeDomainTest, KaiserArraysHoldArgumentAndWeight) {
  Plan().NumPoints = 512;
  FillInput(512, 1, 0);
  TimeDomainTransform("KaiserB", "Auto", 5, 50);
  EXPECT_EQ(Td().TDKaiserArg[0], 5);
  // The argument at harmonic k is order * sqrt(1 - (k/H)^2). For k = 256 and H = 512 that is 5 *
  // sqrt(1 - 0.25); at k = H it is 0, where I0 is 1 and the weight falls to 1/I0(order).
  EXPECT_NEAR(Td().TDKaiserArg[256], 5 * std::sqrt(0.75), 1e-12);
  EXPECT_EQ(Td().TDKaiserArg[512], 0);
  EXPECT_EQ(Td().TDKaiserWeight[0], 1);
  EXPECT_NEAR(Td().TDKaiserWeight[512], 0.036710892271286676, 1e-12);
  // A new order, and a new point count, give new weights.
  TimeDomainTransform("KaiserB", "Auto", 10, 50);
  EXPECT_NEAR(Td().TDKaiserWeight[512], 1 / 2815.716628466254, 1e-12);
  Plan().NumPoints = 1024;
  TimeDomainTransform("KaiserB", "Auto", 10, 50);
  // Index 512 was the last harmonic at 512 points and is the middle one at 1024, so a table kept
  // from the previous call would still hold 0 here.
  EXPECT_NEAR(Td().TDKaiserArg[512], 10 * std::sqrt(0.75), 1e-12);
}

// The denominator R + 50 of the reflection is 0 for this termination.
TEST_F(TimeDomainTest, TerminationOfMinus50OhmsIsADivisionByZero) {
  Plan().NumPoints = 512;
  EXPECT_EQ(RaisedNumber([] { TimeDomainTransform("Rect", "Res", 5, -50); }), rt::ErrDivByZero);
}

TEST_F(TimeDomainTest, NonFiniteInputRaises) {
  Plan().NumPoints = 512;
  Td().TDInputRe[3] = INFINITY;
  // Only the fact that an error is raised is fixed here, not its number.
  EXPECT_NE(RaisedNumber([] { TimeDomainTransform("Rect", "Open", 5, 50); }), 0);
}

class FastSumCases : public TimeDomainTest, public ::testing::WithParamInterface<int> {};

// The transform's samples against the sum evaluated term by term, for every
// size, on a spectrum with no structure.
TEST_P(FastSumCases, MatchesTheDirectSum) {
  const int points = GetParam();
  Plan().NumPoints = points;
  const int N = TDTransformSize(points);
  const int H = N / 2;
  Lcg rng;
  for (int k = 1; k <= H; ++k) {
    Td().TDInputRe[k] = rng.Next();
    Td().TDInputIm[k] = rng.Next();
  }
  TimeDomainTransform("KaiserB", "Auto", 3, 50);
  std::vector<double> direct(N);
  rfmath::td::InverseSumDirect(Td().TDWorkRe.data(), Td().TDWorkIm.data(), H, N, direct.data());
  double norm = 0;
  // The sum of the coefficient magnitudes bounds every sample, so the tolerances follow the size
  // of the spectrum.
  for (int n = 0; n <= H; ++n) norm += std::abs(Td().TDWorkRe[n]) + std::abs(Td().TDWorkIm[n]);
  double worst = 0;
  double step = 0;
  double worstStep = 0;
  for (int m = 0; m < N; ++m) {
    worst = std::max(worst, std::abs(Td().TDImpulse[m] - direct[m]));
    step += direct[m];
    // The step is compared with its own running sum of the direct samples; rounding builds up over
    // as many as 8192 additions, hence the looser limit.
    worstStep = std::max(worstStep, std::abs(Td().TDStep[m + 1] - step));
  }
  EXPECT_LE(worst, 1e-12 * norm) << "N " << N;
  EXPECT_LE(worstStep, 2e-11 * norm) << "N " << N;
}

INSTANTIATE_TEST_SUITE_P(TimeDomain, FastSumCases, ::testing::Values(512, 1024, 2048, 4096, 201));

// The grid of 512 points over TDSpan 100 ns: 1024 samples 100/1023 ns apart
// from -5 ns.
double Grid512(int k) { return (k - 1) * 100e-9 / 1023 - 5e-9; }

TEST_F(TimeDomainTest, SplinePassesThroughEverySample) {
  Plan().NumPoints = 512;
  Plan().TDSpan = 100;
  Lcg rng;
  for (int k = 1; k <= 512; ++k) Td().TDInputRe[k] = rng.Next();
  TimeDomainTransform("Rect", "Auto", 5, 50);
  // Must follow the transform: the spline is built from the TDStep values present at this moment.
  TDSetup();
  for (int k = 1; k <= 1024; ++k)
    ASSERT_NEAR(TDSplineResample(Grid512(k)), Td().TDStep[k], 1e-12) << k;
}

TEST_F(TimeDomainTest, ZeroSpanBecomesTenNanoseconds) {
  Plan().NumPoints = 512;
  Plan().TDSpan = 0;
  // A straight-line step: the spline is the line, also between samples and
  // beyond the last one.
  for (int k = 1; k <= 1024; ++k) Td().TDStep[k] = 2.0 * k;
  TDSetup();
  // TDSetup writes the replacement span back to the plan, where other readers of TDSpan see it.
  EXPECT_EQ(Plan().TDSpan, 10);
  const double dt = 10e-9 / 1023;
  // The value is 2 at -5 ns, the first sample, and 2 * (1 + 1023) = 2048 at 5 ns, the last. The
  // times 6 ns and 9 ns lie past the grid.
  auto line = [dt](double t) { return 2 * (1 + (t + 5e-9) / dt); };
  EXPECT_NEAR(TDSplineResample(-5e-9), 2, 1e-9);
  EXPECT_NEAR(TDSplineResample(5e-9), 2048, 1e-9);
  for (double t : {-4.99e-9, -1.2345e-9, 0.0, 3.3333e-9, 6e-9, 9e-9})
    EXPECT_NEAR(TDSplineResample(t), line(t), 1e-8 * line(t)) << t;
}

TEST_F(TimeDomainTest, BeyondTheGridTheLastCubicContinues) {
  Plan().NumPoints = 512;
  Plan().TDSpan = 100;
  for (int k = 1; k <= 1024; ++k) {
    const double x = Grid512(k) * 1e9;
    Td().TDStep[k] = std::sin(x / 7);
  }
  // The 100 ns grid starts at -5 ns and so ends at 95 ns; the time tested below is 5 ns beyond it.
  TDSetup();
  // The last interval's cubic, evaluated in the test from its end values and
  // second derivatives (natural end: 0 at the last sample).
  const double xlo = Grid512(1023), xhi = Grid512(1024), h = xhi - xlo;
  const double y2lo = Td().TDSpline2[1023];
  EXPECT_EQ(Td().TDSpline2[1024], 0);
  const double t = 100e-9;
  // Outside the interval the weights leave 0..1: here A is about -51 and B about 52, still adding
  // to 1. The cubic term in B is absent below because the second derivative at the last sample is
  // 0.
  const double A = (xhi - t) / h, B = (t - xlo) / h;
  const double expected =
      h * h * (A * A * A - A) * y2lo / 6 + B * Td().TDStep[1024] + A * Td().TDStep[1023];
  EXPECT_NEAR(TDSplineResample(t), expected, 1e-12);
}

// A span so small that the grid samples coincide in double precision.
TEST_F(TimeDomainTest, CoincidentGridSamples) {
  Plan().NumPoints = 512;
  // Not zero, so the 10 ns replacement does not apply. The spacing, about 1e-42 s, vanishes when
  // added to -5e-9.
  Plan().TDSpan = 1e-30f;
  for (int k = 1; k <= 1024; ++k) Td().TDStep[k] = k;
  EXPECT_EQ(RaisedNumber([] { TDSetup(); }), rt::ErrDivByZero);
  // The error leaves this second derivative at its reset value.
  EXPECT_EQ(Td().TDSpline2[5], 0);

  platform::ui::ScriptedScope ui;
  // The answer is queued before the call that shows the message box. Unlike TDSetup, the
  // resampling reports coincident samples by this message.
  ui.backend.AnswerMsgBox(platform::ui::vbOK);
  TDSplineResample(1e-9);
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "Cubic Spline Data Error");
  EXPECT_EQ(ui.backend.Shown()[0].title, "TD Computation");
  EXPECT_EQ(ui.backend.Shown()[0].style, platform::ui::vbInformation);
}

// A count of 201 has a transform size but no spline grid. The step is filled with 0.7 so that a
// result of 0 cannot come from the samples.
TEST_F(TimeDomainTest, CountWithoutAGridShowsZero) {
  Plan().NumPoints = 201;
  Td().TDStep.fill(0.7);
  TDSetup();
  EXPECT_EQ(TDSplineResample(1e-9), 0);
}

// A lossless line of one-way delay tau, ended by a load of reflection G and
// measured at harmonics k * 1 MHz, k = 1..512: S11 = G exp(-j 2 pi f 2 tau).
// Its time-domain view must show the impulse and the step of height G at
// 2 tau, nothing before.
struct LineCase {
  // The DC mode and termR are chosen to give a DC term equal to gamma, as the line's S11 has at
  // zero frequency; otherwise the step would settle at another height.
  const char* name;
  double gamma;
  const char* dcMode;
  double termR;
  const char* window;
};

class LineCases : public TimeDomainTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineCases, StepOfTheLoadAtTheRoundTrip) {
  const LineCase& c = GetParam();
  constexpr int kPoints = 512;
  constexpr int kN = 1024;
  constexpr double kDf = 1e6;
  // The round trip plus the 5 ns the view adds lands on sample 108.
  constexpr int kSample = 108;
  const double roundTrip = kSample / (kN * kDf) - 5e-9;  // 100.46875 ns
  Plan().NumPoints = kPoints;
  Plan().FreqStart = kDf;
  Plan().FreqStep = kDf;
  Plan().TDSpan = 1000;  // 1 / FreqStep, ns
  Plan().TimeStart = -5;
  // The 512 display points run from -5 ns to 995 ns, about 1.96 ns apart, while the impulse
  // samples are about 0.98 ns apart. The displayed values are therefore resampled.
  Plan().TimeStep = 1000.0 / (kPoints - 1);
  Graphs().DisplayLayout = "one";
  Setup(1).Format = "TD";
  Setup(1).Units = "U";
  Td().TDWindow = c.window;
  Td().TDDCMode = c.dcMode;
  Td().TDTermR = static_cast<float>(c.termR);
  Td().TDKaiserOrder = 5;

  for (int k = 1; k <= kPoints; ++k) {
    const double a = -2 * std::numbers::pi * k * kDf * roundTrip;
    // Points go in one at a time, as in a sweep; the impulse and the displayed trace are read only
    // after the last harmonic is in.
    FormatReflectionPoint(c.gamma * std::cos(a), c.gamma * std::sin(a), k, 1, "TD", 0);
  }

  int peak = 0;
  for (int m = 0; m < kN; ++m)
    if (std::abs(Td().TDImpulse[m]) > std::abs(Td().TDImpulse[peak])) peak = m;
  EXPECT_EQ(peak, kSample);
  EXPECT_EQ(std::signbit(Td().TDImpulse[peak]), std::signbit(c.gamma));
  // The tapered windows lower and widen the impulse, so its height equals gamma only with the
  // rectangular one.
  if (std::string(c.window) == "Rect") {
    EXPECT_NEAR(Td().TDImpulse[peak], c.gamma, 2e-3);
  }

  ASSERT_EQ(sink.points.size(), static_cast<std::size_t>(kPoints));
  double crossing = 0;
  for (int l = 1; l <= kPoints; ++l) {
    const double t = ((l - 1) * Plan().TimeStep + Plan().TimeStart) * 1e-9;
    const double v = Data(1, l);
    EXPECT_EQ(sink.points[l - 1].value, v);
    // The 20 ns on either side of the edge are left unchecked, since the band-limited step rises
    // and rings there.
    if (t < roundTrip - 20e-9) {
      EXPECT_NEAR(v, 0, 0.02 * std::abs(c.gamma)) << t;
    } else if (t > roundTrip + 20e-9) {
      EXPECT_NEAR(v, c.gamma, 0.02 * std::abs(c.gamma)) << t;
    }
    // Keeps the first time past half height. Zero can mean "not found yet" because no display time
    // is 0: the third point is near -1.09 ns and the fourth near 0.87 ns.
    if (crossing == 0 && std::abs(v) > std::abs(c.gamma) / 2) crossing = t;
  }
  // The crossing is seen only at display points, so it can be late by almost one step of 1.96 ns.
  EXPECT_NEAR(crossing, roundTrip, 2.5e-9);
}

INSTANTIATE_TEST_SUITE_P(TimeDomain, LineCases,
                         ::testing::Values(LineCase{"open", 1, "Open", 50, "Rect"},
                                           LineCase{"short", -1, "Short", 50, "Rect"},
                                           LineCase{"mismatch150Ohm", 0.5, "Res", 150, "Rect"},
                                           LineCase{"mismatch25Ohm", -1.0 / 3, "Res", 25, "Rect"},
                                           LineCase{"openKaiser", 1, "Open", 50, "KaiserB"},
                                           LineCase{"shortHanning", -1, "Short", 50, "RaisedCos"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
