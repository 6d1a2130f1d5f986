// The read-out methods of VNA_17R on trace arrays filled as a measurement
// leaves them: GetData's points, formats, abscissa, group delay, smoothing
// and RAWDATA; GetMem and SaveToMem; FndPt's searches; memory math; SetRef
// and the automatic extension; SetSysZo's conversion and ZConversion against
// scikit-rf; SetLimits and TestLimits; Measure's refusals.
#include <array>
#include <clocale>
#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iomanip>
#include <limits>
#include <locale>
#include <unistd.h>

#include "remote/readout.h"
#include "remote_fixture.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "tests/oracle.h"
#include "trace/trace.h"

namespace fs = std::filesystem;
namespace com = platform::com;

namespace {

constexpr double kPi = 3.14159265358979323846;

com::Variant T(const char* s) { return com::Variant::Text(s); }
com::Variant D(double v) { return com::Variant::R8(v); }

// Writes the program's shared state directly instead of measuring, then calls the read-out methods
// on it. Traces are picked by an index in the order S11, S21, S12, S22, which differs from the
// S11, S12, S21, S22 order of TwoPort further down; mixing the two swaps the transmission terms.
class ReadoutTest : public RemoteTest {
 protected:
  // A swept plan of n points from start with step (Hz).
  void SetPlan(int n, double start, double step) {
    // n points span n - 1 steps: SetPlan(3, 1e6, 1e6) stops at 3 MHz. It also turns CW mode off,
    // so a test that wants CW must set it after this call.
    SweepPlanState& plan = Plan();
    plan.NumPoints = n;
    plan.FreqStart = start;
    plan.FreqStep = step;
    plan.FreqStop = start + step * (n - 1);
    plan.CWMode = false;
    // The frequency range FND leaves.
    Remote().FreqMin = 300000;
    plan.FreqMax = 6.01e9;
  }
  // The trace of "S11".."S22" by index (0..3) as a measurement writes it, and
  // its caches marked stale as a measurement marks them.
  static std::array<double, kMaxPoints>& Re(int p) {
    CorrectedDataState& d = CorrectedData();
    // The temporary array holds only pointers, so the reference returned refers to the state's own
    // array and outlives it. p must be 0 to 3.
    return *std::array{&d.S11Re, &d.S21Re, &d.S12Re, &d.S22Re}[static_cast<size_t>(p)];
  }
  static std::array<double, kMaxPoints>& Im(int p) {
    CorrectedDataState& d = CorrectedData();
    return *std::array{&d.S11Im, &d.S21Im, &d.S12Im, &d.S22Im}[static_cast<size_t>(p)];
  }
  // n counts from 1 as in the remote calls and is stored at n - 1. The caches of all parameters
  // are marked stale, not just those of p; without that a later GD or TD read could answer from
  // the previous trace.
  static void SetPoint(int p, int n, std::complex<double> v) {
    Re(p)[static_cast<size_t>(n - 1)] = v.real();
    Im(p)[static_cast<size_t>(n - 1)] = v.imag();
    Remote().GroupDelayStale.fill(true);
    Remote().TimeDomainStale.fill(true);
  }
  // A trace of magnitude m whose phase falls by `degPerPoint` per point.
  static void LinearPhase(int p, int n, double degPerPoint, double m = 0.5) {
    // Point 1 has phase 0. The delay that results is degPerPoint / 360 / step: 3.6 degrees per 1
    // MHz step is 0.01 / 1e6 = 10 ns.
    for (int k = 1; k <= n; ++k) SetPoint(p, k, std::polar(m, -degPerPoint * (k - 1) * kPi / 180));
  }
  // Writes real, positive values from point 1 on: -20 dB becomes 0.1 with phase 0. Points beyond
  // the vector keep what they held, so the plan should have dB.size() points.
  static void SetLogMag(int p, const std::vector<double>& dB) {
    for (size_t k = 0; k < dB.size(); ++k)
      SetPoint(p, static_cast<int>(k + 1), std::pow(10.0, dB[k] / 20));
  }
  std::complex<double> Point(int p, int n) {
    return {Re(p)[static_cast<size_t>(n - 1)], Im(p)[static_cast<size_t>(n - 1)]};
  }
  // Empty fields are kept: an empty text gives one empty field and a trailing separator adds one
  // more, so the size checks notice a missing or surplus value. The separator may be longer than
  // one character, as RAWDATA needs.
  std::vector<std::string> Fields(const std::string& text, const std::string& sep = ",") {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
      const size_t at = text.find(sep, from);
      out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) return out;
      from = at + sep.size();
    }
  }
  // Calls a member by name as a late-bound client does.
  com::Variant Call(const std::string& name, std::vector<com::Variant> args) {
    return vna.Invoke(*vna.IdOfName(name), args);
  }
};

// ---------------------------------------------------------------------------
// GetData

TEST_F(ReadoutTest, AllPointsAlternateFrequencyAndValueWithoutBlanks) {
  // Three points give six fields, with the frequency of point n at index 2n - 2 and its value at
  // 2n - 1. Later tests index the answer the same way.
  SetPlan(3, 1e6, 1e6);
  for (int n = 1; n <= 3; ++n) SetPoint(1, n, 0.1 * n);
  const std::string all = vna.GetData("s21", "logmag", 0);
  const std::vector<std::string> f = Fields(all);
  ASSERT_EQ(f.size(), 6u) << all;
  EXPECT_EQ(all.find(' '), std::string::npos);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(f[static_cast<size_t>(2 * n - 2)], std::to_string(n) + "000000");
    EXPECT_NEAR(rt::Val(f[static_cast<size_t>(2 * n - 1)]), 20 * std::log10(0.1 * n), 1e-12);
  }
  // A negative point number asks for all points just as 0 does, and the letter case of both names
  // does not matter. A number past the plan gives one "Error".
  EXPECT_EQ(vna.GetData("S21", "LOGMAG", -5), all);
  EXPECT_EQ(vna.GetData("S21", "LOGMAG", 4), "Error");
  EXPECT_EQ(vna.GetData("S21", "LOGMAG", 2), f[2] + "," + f[3]);
}

// The count of errors follows the points asked for, so a client that splits the answer finds four
// entries for point 0 on a four-point plan and one entry for a single point.
TEST_F(ReadoutTest, AnUnknownFormatOrParameterGivesOneErrorPerPoint) {
  SetPlan(4, 1e6, 1e6);
  EXPECT_EQ(vna.GetData("S21", "DB", 0), "Error,Error,Error,Error");
  EXPECT_EQ(vna.GetData("S33", "LOGMAG", 0), "Error,Error,Error,Error");
  EXPECT_EQ(vna.GetData("S21", "DB", 2), "Error");
}

// The name becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores only. A tolerance of 0 demands the exact value.
struct FormatRow {
  const char* name;
  const char* format;
  std::complex<double> value;
  double expected;
  double tolerance;
};

class Formats : public ReadoutTest, public ::testing::WithParamInterface<FormatRow> {};

// Writes the value to point 1 of S11 and asks for that point alone, so field 0 is the frequency
// and field 1 the formatted value.
TEST_P(Formats, ValueOfOnePoint) {
  const FormatRow& row = GetParam();
  SetPlan(2, 1e6, 1e6);
  SetPoint(0, 1, row.value);
  const std::vector<std::string> f = Fields(vna.GetData("S11", row.format, 1));
  ASSERT_EQ(f.size(), 2u);
  EXPECT_NEAR(rt::Val(f[1]), row.expected, row.tolerance) << f[1];
}

// The expected values follow from the magnitude: |0.3 - 0.4i| = 0.5, and SWR for 0.5 is (1 + 0.5)
// / (1 - 0.5) = 3. Zero magnitude has no logarithm and a magnitude above 1 no meaningful SWR, so
// these two rows pin the limits -200 and 1999.
INSTANTIATE_TEST_SUITE_P(
    Readout, Formats,
    ::testing::Values(FormatRow{"real", "REAL", {0.25, -0.75}, 0.25, 0},
                      FormatRow{"imag", "IMAG", {0.25, -0.75}, -0.75, 0},
                      FormatRow{"linmag", "LINMAG", {0.3, -0.4}, 0.5, 1e-15},
                      FormatRow{"logmagOfZeroIsTheFloor", "LOGMAG", {0, 0}, -200, 0},
                      FormatRow{"logmagHalf", "LOGMAG", {0.5, 0}, -6.02059991327962, 1e-12},
                      // Single-precision phase: 7 digits of 135.
                      FormatRow{"phase", "PHASE", {-0.5, 0.5}, 135, 2e-5},
                      FormatRow{"phaseNegative", "PHASE", {0, -0.2}, -90, 2e-5},
                      FormatRow{"swrHalf", "SWR", {0, 0.5}, 3, 1e-12},
                      FormatRow{"swrAboveOneClipsAt1999", "SWR", {1.2, 0}, 1999, 1e-9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadoutTest, CwModeAbscissaIsTimeInSeconds) {
  SetPlan(5, 1e9, 10);
  // Must follow SetPlan, which clears CWMode.
  Plan().CWMode = true;
  Plan().CWTimePerPoint = 2;
  // Point 3 lies two intervals of 2 ms after the first: 4 ms, written .004 without a leading zero.
  // Point 1 is time zero.
  EXPECT_EQ(Fields(vna.GetData("S21", "REAL", 3))[0], ".004");
  EXPECT_EQ(Fields(vna.GetData("S21", "REAL", 1))[0], "0");
}

TEST_F(ReadoutTest, GroupDelayOfALinearPhaseIsTheSameAtEveryPoint) {
  SetPlan(11, 100e6, 1e6);
  LinearPhase(1, 11, 3.6);  // 3.6 degrees per MHz: 10 ns
  // Eleven points give 22 numbers; the delays sit at the odd indexes, which the loop below steps
  // through.
  const std::vector<double> v = Numbers(vna.GetData("S21", "GD", 0));
  ASSERT_EQ(v.size(), 22u);
  // The program's constants 57.295775 and 6.2831853 and the single-precision
  // phases hold the result within a few parts in 1e6 of 10 ns.
  for (size_t k = 1; k < v.size(); k += 2) EXPECT_NEAR(v[k], 1e-8, 1e-13) << "point " << k / 2 + 1;
}

// The phase goes from -179 to +179 degrees. Taken as it stands that is a rise of 358, the short
// way a fall of 2, which gives a positive delay of about 5.56 ns.
TEST_F(ReadoutTest, GroupDelayCountsAStepAcross180AsTheShortWay) {
  SetPlan(2, 100e6, 1e6);
  SetPoint(0, 1, std::polar(1.0, -179 * kPi / 180));
  SetPoint(0, 2, std::polar(1.0, 179 * kPi / 180));
  const double fall2 = 2 / 57.295775 / (1e6 * 6.2831853);
  EXPECT_NEAR(Numbers(vna.GetData("S11", "GD", 2))[1], fall2, fall2 * 1e-5);
  // Point 1 has no point before it to form a step with, and it answers the delay of the first
  // step.
  EXPECT_NEAR(Numbers(vna.GetData("S11", "GD", 1))[1], fall2, fall2 * 1e-5);
}

// The memory holds 3.6 degrees per MHz and the trace 7.2, so the delays are 10 and 20 ns, and
// dividing leaves their difference of 10 ns.
TEST_F(ReadoutTest, GroupDelayFollowsMemoryMathOnTheSameParameter) {
  SetPlan(11, 100e6, 1e6);
  LinearPhase(1, 11, 3.6);
  ASSERT_EQ(vna.SaveToMem("S21"), "OK");
  LinearPhase(1, 11, 7.2);  // twice the delay of the memory
  EXPECT_NEAR(Numbers(vna.GetData("S21", "GD", 5))[1], 2e-8, 2e-13);
  ASSERT_EQ(vna.AppMemMath("S21", "/"), "OK");
  // The delay was already read once before the division. A value kept from that read would still
  // be 20 ns, so this shows that memory math renews it.
  EXPECT_NEAR(Numbers(vna.GetData("S21", "GD", 5))[1], 1e-8, 1e-13);
  // The memory's own delay, from its own table.
  EXPECT_NEAR(Numbers(vna.GetMem("S21", "GD", 5))[1], 1e-8, 1e-13);
}

// 5 % of 101 points: L = 5, h = 2, weights 0.2, 1, 1, 1, 0.2 (in single
// precision, so 0.2 is 0.2f).
double Window5(const std::function<double(int)>& value, int c) {
  const double w[5] = {0.2f, 1, 1, 1, 0.2f};
  // Divides by the sum of the weights, about 3.4, so a constant trace comes out unchanged. c is
  // the centre point, counted from 1.
  double s = 0, sw = 0;
  for (int k = 0; k < 5; ++k) {
    s += w[k] * value(c - 2 + k);
    sw += w[k];
  }
  return s / sw;
}

// The window is five points wide and cannot reach outside the trace, so points 1 to 3 share the
// window centred on 3 and points 99 to 101 the one centred on 99. S11 is a parabola, so a window
// off by one point changes the result.
TEST_F(ReadoutTest, SmoothingWeighsTheWindowOfThePointAndHoldsItInsideTheTrace) {
  SetPlan(101, 1e6, 1e6);
  auto s11 = [](int n) { return 0.001 * n * n; };
  auto s22 = [](int n) { return -0.002 * n + 0.3; };
  for (int n = 1; n <= 101; ++n) {
    SetPoint(0, n, s11(n));
    SetPoint(3, n, s22(n));
  }
  // Set after the points are written, and both are needed: the switch and the width, 5 % of 101
  // points.
  FileControls().SmoothOn = true;
  Traces().SmoothPercent = 5;
  const std::vector<double> v = Numbers(vna.GetData("S11", "REAL", 0));
  ASSERT_EQ(v.size(), 202u);
  // The text keeps 15 significant digits of values below 11.
  constexpr double tol = 1e-14;
  for (int n : {1, 2, 3}) EXPECT_NEAR(v[static_cast<size_t>(2 * n - 1)], Window5(s11, 3), tol);
  EXPECT_NEAR(v[2 * 50 - 1], Window5(s11, 50), tol);
  for (int n : {99, 100, 101}) EXPECT_NEAR(v[static_cast<size_t>(2 * n - 1)], Window5(s11, 99), tol);
  // S22 smooths its own values, whatever S11 read before.
  EXPECT_NEAR(Numbers(vna.GetData("S22", "REAL", 50))[1], Window5(s22, 50), tol);
  EXPECT_NEAR(Numbers(vna.GetData("S22", "REAL", 1))[1], Window5(s22, 3), tol);
}

TEST_F(ReadoutTest, RawDataGivesTheFrequencyAndSixteenReceiverValues) {
  SetPlan(2, 1.5e6, 0.5e6);
  for (size_t j = 0; j < 16; ++j) {
    // The second index is the point less 1. Point 1 is filled with -1 throughout, so an answer
    // that reads the wrong point cannot match.
    Remote().RawReceivers[j][1] = 0.5 + static_cast<double>(j);  // receiver j/2+1, re or im
    Remote().RawReceivers[j][0] = -1;
  }
  const std::string item = vna.GetData("RAWDATA", "ANYTHING", 2);
  // Within an item the values are joined by a comma and a blank, between items by a bare comma.
  // That difference is what lets a client separate the points again.
  const std::vector<std::string> f = Fields(item, ", ");
  ASSERT_EQ(f.size(), 17u) << item;
  EXPECT_EQ(f[0], "2000000");
  for (size_t j = 0; j < 16; ++j) EXPECT_EQ(rt::Val(f[j + 1]), 0.5 + static_cast<double>(j));
  EXPECT_EQ(PointDecimalText(-0.25), "-.25");
  // All points: the items joined by a bare comma.
  EXPECT_EQ(vna.GetData("RAWDATA", "", 0), vna.GetData("RAWDATA", "", 1) + "," + item);
}

TEST_F(ReadoutTest, TimeDomainItemsAreTimeAndValueOnA1024PointPlanOnly) {
  SetPlan(1023, 8e6, 8e6);
  LinearPhase(0, 1023, 1);  // measured data: the caches are stale
  std::string text;
  try {
    // A build without the engine reports kErrNotSupported, and the test is then skipped; any other
    // error is thrown on and fails it.
    text = vna.GetData("S11", "TD", 0);
  } catch (const rt::Error& e) {
    if (e.Number() == com::kErrNotSupported) GTEST_SKIP() << "no time-domain engine in this build";
    throw;
  }
  // The expected text is 1023 times "Error", one for each point, because a plan one point short of
  // 1024 has no time-domain values.
  EXPECT_EQ(text, [] {
    std::string all = "Error";
    for (int n = 2; n <= 1023; ++n) all += ",Error";
    return all;
  }());
  SetPlan(1024, 8e6, 8e6);
  LinearPhase(0, 1024, 1);
  Plan().TimeStart = -5;
  // Chosen so that the last time is a round number: -5 + 1023 * (62.5 / 1023) = 57.5, at index
  // 2046 of the 2048 fields.
  Plan().TimeStep = 62.5 / 1023;
  const std::vector<std::string> f = Fields(vna.GetData("S11", "TD", 0));
  ASSERT_EQ(f.size(), 2048u);
  EXPECT_EQ(f[0], "-5");
  EXPECT_EQ(f[2046], "57.5");  // to single precision
  EXPECT_EQ(vna.GetData("S11", "TD", 1024), f[2046] + "," + f[2047]);
}

// The answers are comma-joined, so a decimal comma would split values: every
// number keeps a period, and the search still reads the values back.
TEST_F(ReadoutTest, NumbersKeepAPeriodUnderADecimalCommaLocale) {
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  SetPlan(3, 1.5e6, 0.25e6);
  for (int n = 1; n <= 3; ++n) SetPoint(1, n, 0.25 * n);
  Remote().RawReceivers[0][1] = 0.5;
  // Copied into a string because the buffer setlocale returns may be overwritten by the next call.
  const std::string oldC = std::setlocale(LC_ALL, nullptr);
  const std::locale oldGlobal;
  // Uses the German locale where it is installed. Otherwise a facet with a comma replaces it for
  // C++ streams; std::locale owns that facet and deletes it.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
    std::locale::global(std::locale("de_DE.UTF-8"));
  else
    std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // The three answers are collected while the comma is in force and compared after the old locale
  // is back, so the checks themselves do not run under it.
  const std::string data = vna.GetData("S21", "REAL", 2);
  const std::string raw = vna.GetData("RAWDATA", "", 2);
  const std::string peak = vna.FndPt(1.5f, "S21", "REAL", "PK");
  std::locale::global(oldGlobal);
  // Comes after std::locale::global, which can change the C locale as well; in this order the
  // saved C locale is the one that stays.
  std::setlocale(LC_ALL, oldC.c_str());
  EXPECT_EQ(data, "1750000,.5");
  EXPECT_EQ(raw.substr(0, 13), "1750000, .5, ");
  EXPECT_EQ(peak, "2000000,.75,3");
}

// ---------------------------------------------------------------------------
// GetMem and SaveToMem

TEST_F(ReadoutTest, MemoryReadsWhatSaveToMemStored) {
  // The steps build on each other: before the store S12 answers "No Memory" for reading and for
  // math, and a refused store of S33 does not change that.
  SetPlan(3, 1e6, 1e6);
  SetPoint(2, 2, {0.3, -0.4});
  EXPECT_EQ(vna.GetMem("S12", "LINMAG", 2), "No Memory");  // never stored: no zeros as data
  EXPECT_EQ(vna.SaveToMem("S33"), "Error");
  EXPECT_EQ(vna.AppMemMath("S12", "+"), "No Memory");
  ASSERT_EQ(vna.SaveToMem("s12"), "OK");
  SetPoint(2, 2, {0, 0});  // the memory keeps the stored copy
  EXPECT_EQ(vna.GetMem("s12", "linmag", 2), "2000000,.5");
  // Unlike GetData, GetMem has no form for all points: 0 is refused, as is point 4 of a
  // three-point plan. TD and RAWDATA are refused as well, since memory serves neither.
  EXPECT_EQ(vna.GetMem("S12", "LINMAG", 0), "Error");
  EXPECT_EQ(vna.GetMem("S12", "LINMAG", 4), "Error");
  EXPECT_EQ(vna.GetMem("S12", "TD", 2), "Error");
  EXPECT_EQ(vna.GetMem("RAWDATA", "REAL", 2), "Error");
  Plan().CWMode = true;  // memory x is always the frequency
  EXPECT_EQ(Fields(vna.GetMem("S12", "REAL", 2))[0], "2000000");
}

// ---------------------------------------------------------------------------
// FndPt

TEST_F(ReadoutTest, Minus3dBOfTheWorkedFivePointTrace) {
  // The peak is -1 dB at point 3, so the target is -4 dB. Point 2 meets it exactly and point 4
  // with -3.5 dB is nearest on the right, hence a width of (4 - 2) * 1 MHz. The fields are
  // frequency, value, width and point.
  SetPlan(5, 100e6, 1e6);
  SetLogMag(1, {-10, -4, -1, -3.5, -9});
  const std::vector<std::string> f = Fields(vna.FndPt(100, "s21", "logmag", "-3db"));
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0], "102000000");
  EXPECT_NEAR(rt::Val(f[1]), -1, 1e-6);
  EXPECT_EQ(f[2], "2000000");
  EXPECT_EQ(f[3], "3");
}

// extreme, lower and upper are point numbers counted from 1. The trace has as many points as dB
// has values.
struct BandRow {
  const char* name;
  const char* func;
  std::vector<double> dB;
  int extreme;
  int lower, upper;  // the edges
};

class BandEdges : public ReadoutTest, public ::testing::WithParamInterface<BandRow> {};

TEST_P(BandEdges, WidthBetweenTheEdges) {
  const BandRow& row = GetParam();
  SetPlan(static_cast<int>(row.dB.size()), 10e6, 1e6);
  SetLogMag(1, row.dB);
  const std::vector<double> v = Numbers(vna.FndPt(10, "S21", "LOGMAG", row.func));
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], 10e6 + 1e6 * (row.extreme - 1));
  EXPECT_NEAR(v[1], row.dB[static_cast<size_t>(row.extreme - 1)], 1e-5);
  // The edges do not appear in the answer, only their distance: edges 4 and 6 on the 1 MHz step
  // give 2e6. A shift of both edges by the same amount would give the same width.
  EXPECT_EQ(v[2], 1e6 * (row.upper - row.lower));
  EXPECT_EQ(v[3], row.extreme);
}

// With notchAbove0dB the minimum is 11 dB at point 4 and the target 14 dB. Point 2 holds 14; on
// the right 15 dB at point 6 is 1 dB off and 12.5 at point 5 is 1.5 off, so the edges are 2 and 6.
// With a peak at an end of the trace, that end is the edge.
INSTANTIATE_TEST_SUITE_P(
    Readout, BandEdges,
    ::testing::Values(
        // Points 1 and 9 lie exactly at the target level, beyond a second
        // lobe; the edges stay at the main lobe (among equal distances the
        // point nearer the peak).
        BandRow{"secondLobeIsNoEdge", "-3DB", {-3, -20, -4, -2, 0, -2, -4, -20, -3}, 5, 4, 6},
        BandRow{"peakAtPoint1", "-3DB", {0, -1, -3, -8}, 1, 1, 3},
        BandRow{"peakAtTheLastPoint", "-6DB", {-9, -6.5, -2, 0}, 4, 2, 4},
        // The notch searches start beside the minimum, never at it.
        BandRow{"notch6dB", "+6DB", {5, 1, -3, -10, -3.5, 2, 6}, 4, 3, 5},
        BandRow{"notchAbove0dB", "+3DB", {20, 14, 12, 11, 12.5, 15, 20}, 4, 2, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// The first plan runs from 0.3 to 1.2 MHz, so 1.3 MHz is one step past it and 0.299999 MHz just
// below FreqMin. Both are refused, not pulled to the nearest point.
TEST_F(ReadoutTest, NormalReadsThePointNearestTheFrequency) {
  SetPlan(10, 300000, 100000);
  for (int n = 1; n <= 10; ++n) SetPoint(1, n, 0.01 * n);
  EXPECT_EQ(Fields(vna.FndPt(0.3f, "S21", "REAL", "NORMAL")).back(), "1");  // exactly FreqMin
  EXPECT_EQ(vna.FndPt(0.299999f, "S21", "REAL", "NORMAL"), "Error");
  EXPECT_EQ(vna.FndPt(1.3f, "S21", "REAL", "NORMAL"), "Error");  // beyond the plan
  // Half-way between points 4 (2.5 MHz) and 5 goes to 5.
  SetPlan(10, 1e6, 0.5e6);
  // 2.75 MHz lies midway between 2.5 and 3 MHz and rounds up to point 5, while 2.74 still belongs
  // to point 4. The answer is GetData's item with the point number added.
  EXPECT_EQ(vna.FndPt(2.75f, "S21", "REAL", "NORMAL"), vna.GetData("S21", "REAL", 5) + ",5");
  EXPECT_EQ(vna.FndPt(2.74f, "S21", "REAL", "NORMAL"), vna.GetData("S21", "REAL", 4) + ",4");
  // Above FreqMax, which SetPlan sets to 6010 MHz.
  EXPECT_EQ(vna.FndPt(6010.1f, "S21", "REAL", "NORMAL"), "Error");
  // RAWDATA's item comes whole; it has no single value to search.
  EXPECT_EQ(Fields(vna.FndPt(1.5f, "RAWDATA", "", "NORMAL"), ", ").size(), 17u);
  EXPECT_EQ(vna.FndPt(1.5f, "RAWDATA", "", "PK"), "Error");
  // An unknown search name is refused, and so is a band search on phase, which has no dB level to
  // step down from.
  EXPECT_EQ(vna.FndPt(1.5f, "S21", "LOGMAG", "MAX"), "Error");
  EXPECT_EQ(vna.FndPt(1.5f, "S21", "PHASE", "-3DB"), "Error");
}

TEST_F(ReadoutTest, PeakAndMinimumKeepTheEarlierOfEqualPoints) {
  SetPlan(15, 1e6, 1e6);
  // All points start at 10 dB, so the peaks at points 7 and 12 are equal and the first must win.
  // With all values above 0 dB, a search for the minimum that started from 0 would not find point
  // 3.
  std::vector<double> dB(15, 10);
  dB[6] = dB[11] = 25;  // points 7 and 12
  dB[2] = 3;            // an amplifier: every value above 0 dB
  SetLogMag(1, dB);
  EXPECT_EQ(Numbers(vna.FndPt(1, "S21", "LOGMAG", "PK")), (std::vector<double>{7e6, 25, 7}));
  EXPECT_EQ(Numbers(vna.FndPt(1, "S21", "LOGMAG", "MIN")), (std::vector<double>{3e6, 3, 3}));
  Plan().CWMode = true;  // the first field stays a frequency
  // GetData gives time as the first field in CW mode; FndPt keeps the frequency, which is 7 MHz
  // for point 7.
  EXPECT_EQ(Numbers(vna.FndPt(1, "S21", "LOGMAG", "PK"))[0], 7e6);
}

// These arguments raise an error to the client instead of answering "Error", and an empty text
// counts as no number. A numeric text such as "2" is converted and accepted.
TEST_F(ReadoutTest, ANonNumericPointOrFrequencyIsAnAutomationError) {
  SetPlan(3, 1e6, 1e6);
  EXPECT_THROW(Call("GetData", {T("S21"), T("LOGMAG"), T("five")}), rt::Error);
  EXPECT_THROW(Call("GetMem", {T("S21"), T("LOGMAG"), T("")}), rt::Error);
  EXPECT_THROW(Call("FndPt", {T("1 MHz"), T("S21"), T("LOGMAG"), T("PK")}), rt::Error);
  EXPECT_EQ(Call("GetData", {T("S21"), T("REAL"), T("2")}).ToText(), "2000000,0");
}

// One point above 1024 is enough to make the band search raise a subscript error, while the plain
// peak search on the same trace still answers its three fields.
TEST_F(ReadoutTest, BandSearchBeyond1024PointsIsAnAutomationError) {
  SetPlan(1025, 1e6, 1e6);
  LinearPhase(1, 1025, 1);
  try {
    Call("FndPt", {com::Variant::R8(1), com::Variant::Text("S21"), com::Variant::Text("LOGMAG"),
                   com::Variant::Text("-6DB")});
    // Reached only if the call returned, so a missing error fails the test instead of passing
    // unnoticed.
    ADD_FAILURE() << "no automation error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrSubscript);
  }
  EXPECT_EQ(Numbers(Call("FndPt", {com::Variant::R8(1), com::Variant::Text("S21"),
                                   com::Variant::Text("LOGMAG"), com::Variant::Text("PK")})
                        .ToText())
                .size(),
            3u);
}

// ---------------------------------------------------------------------------
// Memory math

TEST_F(ReadoutTest, MemoryMathAndItsRestore) {
  // Follows one trace through the whole cycle, so the order matters: restore is refused with "No
  // Memory" before a store, and with "Error" once there is a memory but no math to undo.
  SetPlan(3, 1e6, 1e6);
  const std::complex<double> t[3] = {{0.1, 0.2}, {-0.3, 0.4}, {0.5, -0.6}};
  for (int n = 1; n <= 3; ++n) SetPoint(0, n, t[n - 1]);
  // Nothing to undo yet: the trace stays.
  EXPECT_EQ(vna.AppMemMath("S11", "RESTORE"), "No Memory");
  ASSERT_EQ(vna.SaveToMem("S11"), "OK");
  EXPECT_EQ(vna.AppMemMath("S11", "restore"), "Error");
  EXPECT_EQ(Point(0, 2), t[1]);
  EXPECT_EQ(vna.AppMemMath("S11", "*"), "Error");
  EXPECT_EQ(vna.AppMemMath("S44", "+"), "Error");

  ASSERT_EQ(vna.AppMemMath("S11", "+"), "OK");
  EXPECT_EQ(Point(0, 3), 2.0 * t[2]);
  ASSERT_EQ(vna.AppMemMath("S11", "RESTORE"), "OK");
  // Compared without tolerance: the restore must bring back the saved values and not undo the sum
  // by subtracting.
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Point(0, n), t[n - 1]);  // exactly
  // Two additions give 3t, and the restore goes back one step to 2t, not to the original t.
  vna.AppMemMath("S11", "+");
  vna.AppMemMath("S11", "+");
  ASSERT_EQ(vna.AppMemMath("S11", "RESTORE"), "OK");
  EXPECT_EQ(Point(0, 1), 2.0 * t[0]);  // after the first "+"
  ASSERT_EQ(vna.AppMemMath("S11", "-"), "OK");
  // 2t - t is exact in binary arithmetic, so equality is required; the division after it may round
  // and gets a tolerance.
  EXPECT_EQ(Point(0, 1), t[0]);
  ASSERT_EQ(vna.AppMemMath("S11", "/"), "OK");
  for (int n = 1; n <= 3; ++n) EXPECT_NEAR(std::abs(Point(0, n) - 1.0), 0, 1e-15);
}

TEST_F(ReadoutTest, DivisionByAZeroMemoryPointIsLargeNotAnError) {
  // Point 1 tests an exact zero in memory, point 2 a memory value so small that its square falls
  // below the floor. Both must give a finite number.
  SetPlan(2, 1e6, 1e6);
  SetPoint(1, 1, 0.0);
  ASSERT_EQ(vna.SaveToMem("S21"), "OK");
  SetPoint(1, 1, {0.5, 0.5});
  ASSERT_EQ(vna.AppMemMath("S21", "/"), "OK");
  EXPECT_EQ(Point(1, 1), 0.0);  // the floored divisor times a zero conjugate
  SetPoint(1, 2, {1e-7, 0});
  ASSERT_EQ(vna.SaveToMem("S21"), "OK");
  SetPoint(1, 2, {0.5, 0});
  ASSERT_EQ(vna.AppMemMath("S21", "/"), "OK");
  // |memory|^2 = 1e-14 is floored at 1e-13: 0.5 * 1e-7 / 1e-13.
  EXPECT_NEAR(Point(1, 2).real(), 5e5, 1e-6);
}

// ---------------------------------------------------------------------------
// SetRef and the automatic extension

TEST_F(ReadoutTest, SetRefStoresTheElectricalLengthAndAnswersThePhysicalOne) {
  // With a dielectric constant of 4 the electrical length is sqrt(4) = 2 times the physical one,
  // so 0.1 m is stored as 0.2 m and "?" divides it back to .1. Storing a length answers "0".
  Enhancement().RefPlaneEr = 4;
  EXPECT_EQ(vna.SetRef("s11", com::Variant::R8(0.1)), "0");
  EXPECT_NEAR(Enhancement().RefPlaneSet.S11Length, 0.2, 1e-15);
  EXPECT_NEAR(Enhancement().RefPlaneSet.S11Delay, 0.2 / 299792458, 1e-22);  // about 0.667 ns
  EXPECT_EQ(vna.SetRef("S11", com::Variant::Text("?")), ".1");
  // Physical lengths of 10 m and -10 m are already outside the range; -9.99 is inside, and a
  // number given as text is accepted.
  EXPECT_EQ(vna.SetRef("S21", com::Variant::R8(10)), "Error");
  EXPECT_EQ(vna.SetRef("S21", com::Variant::R8(-10)), "Error");
  EXPECT_EQ(vna.SetRef("S21", com::Variant::Text("-9.99")), "0");
  // S21 keeps single precision.
  EXPECT_EQ(Enhancement().RefPlaneSet.S21Length, static_cast<double>(static_cast<float>(-19.98)));
  // The length passes through its single-precision text "-19.98" first.
  EXPECT_EQ(vna.SetRef("S21", com::Variant::Text("?")), "-9.99");
  EXPECT_EQ(vna.SetRef("S33", com::Variant::R8(1)), "Error");
  EXPECT_EQ(vna.SetRef("S12", com::Variant::Text("long")), "Error");
  // The word "long" was refused, so S12 keeps its initial length of zero.
  EXPECT_EQ(Enhancement().RefPlaneSet.S12Length, 0);
}

// storedLength is put in place before the call, as if the trace had been measured with it.
// expected is electrical; the answer is physical and so smaller by sqrt(er).
struct AutoRow {
  const char* name;
  const char* para;
  float er;
  double storedLength;  // L0, m
  double expected;      // electrical length stored, m; answered divided by sqrt(er)
};

class AutoExtension : public ReadoutTest, public ::testing::WithParamInterface<AutoRow> {};

TEST_P(AutoExtension, LengthOfTheMeanDelay) {
  const AutoRow& row = GetParam();
  // Without a calibration the call answers "No Cal". This one flag serves for the reflection
  // parameters in the table too.
  Cal().CalS21 = true;
  SetPlan(101, 100e6, 10e6);
  LinearPhase(SParameterIndex(row.para), 101, 36);  // 36 degrees per 10 MHz: 10 ns
  Enhancement().RefPlaneEr = row.er;
  *Enhancement().RefPlaneSet.Length(row.para) = row.storedLength;
  const std::string answer = vna.SetRef(row.para, com::Variant::Text("auto"));
  // 10 ns within the few parts in 1e6 of the program's constants and phases.
  const double physical = row.expected / std::sqrt(row.er);
  EXPECT_NEAR(rt::Val(answer), physical, physical * 1e-5) << answer;
  // A query after the automatic extension must repeat its answer, which shows that the stored
  // length and the answered one agree.
  EXPECT_EQ(vna.SetRef(row.para, com::Variant::Text("?")), answer);
  EXPECT_NEAR(Enhancement().RefPlane, row.expected, row.expected * 1e-5);
  EXPECT_NEAR(*Enhancement().RefPlaneSet.Length(row.para), row.expected, row.expected * 1e-5);
  EXPECT_NEAR(*Enhancement().RefPlaneSet.Delay(row.para), row.expected / 299792458,
              row.expected / 299792458 * 1e-5);
}

// 10 ns at the speed of light is 2.99792458 m. A reflection passes the line twice, so S11 and S22
// take half, 1.49896229 m, and the stored 0.25 m is added after the halving: 1.74896229 m.
INSTANTIATE_TEST_SUITE_P(
    Readout, AutoExtension,
    ::testing::Values(AutoRow{"transmission", "S21", 1, 0, 2.99792458},
                      AutoRow{"reflectionHalved", "S11", 1, 0, 1.49896229},
                      // The delay is cancelled whatever the dielectric; the
                      // answer is the physical length, half the electrical one.
                      AutoRow{"delayKeptWithEr4", "S12", 4, 0, 2.99792458},
                      // A trace measured with L0 applied: its delay adds to L0.
                      AutoRow{"storedLengthAddedAfterHalving", "S22", 1, 0.25, 1.74896229}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadoutTest, AutoExtensionRefusals) {
  SetPlan(101, 100e6, 10e6);
  LinearPhase(1, 101, 36);
  Enhancement().RefPlane = 0.125;
  EXPECT_EQ(vna.SetRef("S21", com::Variant::Text("AUTO")), "No Cal");
  // Set so that the second refusal comes from the 1025 points and no longer from the missing
  // calibration.
  Cal().CalS11 = true;
  SetPlan(1025, 100e6, 1e6);
  Enhancement().RefPlaneSet.S21Length = 0.5;
  EXPECT_EQ(vna.SetRef("S21", com::Variant::Text("AUTO")), "Error");
  EXPECT_EQ(Enhancement().RefPlane, 0.125);  // refused before anything changed
  EXPECT_EQ(Enhancement().RefPlaneSet.S21Length, 0.5);
}

// ---------------------------------------------------------------------------
// System impedance and ZConversion against scikit-rf

using TwoPort = std::array<std::complex<double>, 4>;  // S11, S12, S21, S22

// Hands the two-ports to a scikit-rf script through files, one line of eight numbers per two-port,
// and reads back four complex values per line. A malformed row ends the reading, so the result can
// be shorter than the input; callers check its size before they use it.
std::vector<TwoPort> Renormalized(const std::vector<TwoPort>& in, double from, double to) {
  // The process id keeps test programs that run at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("remote_renorm_" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    // The inner block closes the file, and so writes it out, before the script reads it. Seventeen
    // digits carry a double through text without loss.
    std::ofstream f(dir / "in.txt");
    f << std::setprecision(17);
    for (const TwoPort& s : in) {
      for (const auto& v : s) f << v.real() << ' ' << v.imag() << ' ';
      f << '\n';
    }
  }
  std::vector<TwoPort> out;
  for (const auto& row : RunOracle("remote/skrf_renormalize.py",
                                   rt::CStr(from) + " " + rt::CStr(to), dir / "in.txt",
                                   dir / "out.txt")) {
    if (row.size() != 4) break;
    out.push_back({row[0], row[1], row[2], row[3]});
  }
  fs::remove_all(dir);
  return out;
}

// The largest error of the four entries, so one wrong parameter cannot be averaged away by three
// good ones.
double Distance(const TwoPort& a, const TwoPort& b) {
  double d = 0;
  for (size_t k = 0; k < 4; ++k) d = std::max(d, std::abs(a[k] - b[k]));
  return d;
}

// Exchanges S12 and S21 in a copy. The tests use it to show that a mix-up of the two would be
// noticed.
TwoPort Swapped(TwoPort s) {
  std::swap(s[1], s[2]);
  return s;
}

// A non-reciprocal two-port per point (an amplifier: S21 large, S12 small).
std::vector<TwoPort> Amplifier(int n) {
  // Phases change from point to point, and S21 is 60 times S12, so neither a wrong point nor a
  // swapped pair can pass for the right one.
  std::vector<TwoPort> s;
  for (int k = 0; k < n; ++k)
    s.push_back({std::polar(0.3, 0.4 * k), std::polar(0.05, -1.0 - 0.2 * k),
                 std::polar(3.0, 2.0 - 0.5 * k), std::polar(0.6, -0.3 * k)});
  return s;
}

// Results of double arithmetic on matrices of norm below 4, re-referred
// between 50 and 75 ohm: far below 1e-9.
constexpr double kRenormTolerance = 1e-9;

TEST_F(ReadoutTest, SysZoConvertsTheFourTracesAsScikitRfRenormalizes) {
  Cal().Cal12Term = true;
  SetPlan(5, 1e6, 1e6);
  const std::vector<TwoPort> s = Amplifier(5);
  for (int n = 1; n <= 5; ++n) {
    // The fixture's index 2 is S12 and 1 is S21, while TwoPort holds S12 at 1 and S21 at 2, hence
    // the crossed indexes here and in got below.
    SetPoint(0, n, s[n - 1][0]);
    SetPoint(2, n, s[n - 1][1]);
    SetPoint(1, n, s[n - 1][2]);
    SetPoint(3, n, s[n - 1][3]);
  }
  // SetPoint has just marked the caches stale. Clearing the flags here makes the checks at the end
  // prove that the conversion itself marks them again.
  Remote().GroupDelayStale.fill(false);
  Remote().TimeDomainStale.fill(false);
  const std::vector<TwoPort> want = Renormalized(s, 50, 75);
  std::vector<TwoPort> swapped;
  for (const TwoPort& m : s) swapped.push_back(Swapped(m));
  const std::vector<TwoPort> wrong = Renormalized(swapped, 50, 75);
  ASSERT_EQ(want.size(), 5u);
  ASSERT_EQ(wrong.size(), 5u);
  ASSERT_EQ(ApplySystemZo(75, false), "OK");
  for (int n = 1; n <= 5; ++n) {
    const TwoPort got = {Point(0, n), Point(2, n), Point(1, n), Point(3, n)};
    // want comes from the scikit-rf script, so agreement does not rest on the program's own
    // formula.
    EXPECT_LT(Distance(got, want[n - 1]), kRenormTolerance) << "point " << n;
    // Taking S12 for S21 would miss by far more.
    EXPECT_GT(Distance(got, wrong[n - 1]), 10 * kRenormTolerance) << "point " << n;
  }
  for (bool f : Remote().GroupDelayStale) EXPECT_TRUE(f);
  for (bool f : Remote().TimeDomainStale) EXPECT_TRUE(f);
}

TEST_F(ReadoutTest, ZConversionTakesA11A21A12A22AsScikitRfDoes) {
  // Takes the second point, k = 1, where the phases of all four entries are nonzero, so real and
  // imaginary parts both count.
  const TwoPort s = Amplifier(2)[1];
  const std::vector<TwoPort> want = Renormalized({s}, 50, 75);
  ASSERT_EQ(want.size(), 1u);
  auto R8 = com::Variant::R8;
  // Late bound, as a client calls it: A11, A21, A12, A22.
  const std::string answer =
      Call("ZConversion", {R8(50), R8(75), R8(s[0].real()), R8(s[0].imag()), R8(s[2].real()),
                           R8(s[2].imag()), R8(s[1].real()), R8(s[1].imag()), R8(s[3].real()),
                           R8(s[3].imag())})
          .ToText();
  const std::vector<double> v = Numbers(answer);
  ASSERT_EQ(v.size(), 8u) << answer;
  // The answer lists S11, S21, S12, S22 as pairs, so v[4] and v[5] go to S12 and v[2] and v[3] to
  // S21 to match TwoPort's order.
  const TwoPort got = {{{v[0], v[1]}, {v[4], v[5]}, {v[2], v[3]}, {v[6], v[7]}}};
  // 15 significant digits of text on top of the arithmetic.
  EXPECT_LT(Distance(got, want[0]), kRenormTolerance);
  EXPECT_GT(Distance(got, Renormalized({Swapped(s)}, 50, 75)[0]), 10 * kRenormTolerance);

  // From 50 to 50 ohm nothing may change. The eight inputs 0.1 to 0.8 all differ, so they must
  // come back in the order they went in.
  const std::string same = vna.ZConversion(R8(50), R8(50), R8(0.1), R8(0.2), R8(0.3), R8(0.4),
                                           R8(0.5), R8(0.6), R8(0.7), R8(0.8));
  const std::vector<double> back = Numbers(same);
  ASSERT_EQ(back.size(), 8u) << same;
  for (size_t k = 0; k < 8; ++k) EXPECT_NEAR(back[k], 0.1 * static_cast<double>(k + 1), 1e-12);
  EXPECT_EQ(vna.ZConversion(R8(50), com::Variant::Text("ohms"), R8(0), R8(0), R8(0), R8(0), R8(0),
                            R8(0), R8(0), R8(0)),
            "Error");
}

// SetSysZo's calls in a row, on an S11-only calibration: what the data are
// referred to after each, and the flags.
struct ZoStep {
  // A 16-bit integer, as ApplySystemZo is called with whole ohms.
  int16_t Z;
  bool ExMatch;
  double dataZo;  // the impedance the stored S11 is referred to afterwards
  // Expected values of ConvertToSysZo and ExtZoMatch after the step.
  bool convert, extMatch;
  // The impedance set, which can differ from dataZo: with an external match it is 75 while the
  // data stay at 50 ohm.
  float sysZo;
};

struct ZoRow {
  const char* name;
  std::vector<ZoStep> steps;
};

class SysZoSequence : public ReadoutTest, public ::testing::WithParamInterface<ZoRow> {};

TEST_P(SysZoSequence, DataFollowTheImpedance) {
  Cal().CalS11 = true;
  SetPlan(1, 1e6, 1e6);
  // An S11 calibration measures one parameter, but the conversion needs a full matrix; the other
  // three entries take the small value 1e-6, and the reference must use the same value to agree.
  const TwoPort at50 = {std::complex<double>(0.2, -0.3), 1e-6, 1e-6, 1e-6};
  SetPoint(0, 1, at50[0]);
  const std::vector<TwoPort> at75 = Renormalized({at50}, 50, 75);
  ASSERT_EQ(at75.size(), 1u);
  // The steps share one trace, so each starts from what the step before left. Converting data
  // already at 75 ohm a second time would miss the reference.
  for (const ZoStep& step : GetParam().steps) {
    ASSERT_EQ(ApplySystemZo(step.Z, step.ExMatch), "OK");
    const std::complex<double> want = step.dataZo == 50 ? at50[0] : at75[0][0];
    EXPECT_LT(std::abs(Point(0, 1) - want), kRenormTolerance)
        << "after " << step.Z << (step.ExMatch ? " external" : "");
    EXPECT_EQ(Enhancement().ConvertToSysZo, step.convert);
    EXPECT_EQ(Enhancement().ExtZoMatch, step.extMatch);
    EXPECT_EQ(Enhancement().SysZo, step.sysZo);
  }
}

// In externalMatchGoesBackTo50 the first step moves the data to 75 ohm and the second, with the
// match outside, returns them to 50 while SysZo stays 75 and both flags are set.
INSTANTIATE_TEST_SUITE_P(
    Readout, SysZoSequence,
    ::testing::Values(
        ZoRow{"to75", {{75, false, 75, true, false, 75}}},
        ZoRow{"to75TwiceConvertsOnce", {{75, false, 75, true, false, 75}, {75, false, 75, true, false, 75}}},
        ZoRow{"externalMatchGoesBackTo50",
              {{75, false, 75, true, false, 75}, {75, true, 50, true, true, 75}}},
        ZoRow{"50After75", {{75, false, 75, true, false, 75}, {50, false, 50, false, false, 50}}},
        // Data left at 50 ohm by an external match start from 50 ohm.
        ZoRow{"externalThenConverted",
              {{75, true, 50, true, true, 75}, {75, false, 75, true, false, 75}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadoutTest, SysZoOnAnS11CalibrationWritesTheConvertedPlaceholders) {
  Cal().CalS11 = true;
  SetPlan(1, 1e6, 1e6);
  SetPoint(0, 1, {0.2, -0.3});
  // A large value on purpose: if it entered the conversion instead of the 1e-6 placeholder, S11
  // and S21 would both miss the reference.
  SetPoint(1, 1, {0.7, 0.7});  // not measured by an S11 calibration
  const std::vector<TwoPort> want =
      Renormalized({TwoPort{std::complex<double>(0.2, -0.3), 1e-6, 1e-6, 1e-6}}, 50, 75);
  ASSERT_EQ(want.size(), 1u);
  ASSERT_EQ(ApplySystemZo(75, false), "OK");
  const TwoPort got = {Point(0, 1), Point(2, 1), Point(1, 1), Point(3, 1)};
  EXPECT_LT(Distance(got, want[0]), kRenormTolerance);
}

// ---------------------------------------------------------------------------
// SetLimits and TestLimits

TEST_F(ReadoutTest, LimitSegmentsSetQueriedAndReset) {
  // Edges are given in MHz and read back in Hz: 1000 becomes 1000000000. A "?" or "reset" stands
  // in the place of the lower edge, and the arguments after it then play no part.
  EXPECT_EQ(vna.SetLimits(D(1), T("s21"), D(1000), D(2000), D(-3), D(3)), "OK");
  EXPECT_EQ(vna.SetLimits(D(1), T("S21"), T("?"), D(0), D(0), D(0)),
            "1000000000,2000000000,-3,3");
  EXPECT_EQ(vna.SetLimits(D(9), T("S21"), D(1000), D(2000), D(-3), D(3)), "Error");
  EXPECT_EQ(vna.SetLimits(D(0), T("S21"), T("?"), D(0), D(0), D(0)), "Error");
  EXPECT_EQ(vna.SetLimits(D(1), T("S31"), T("?"), D(0), D(0), D(0)), "Error");
  EXPECT_EQ(vna.SetLimits(D(1), T("S21"), T("reset"), D(0), D(0), D(0)), "OK");
  // A reset leaves levels of -400 and 400, whereas segment 2, which was not set successfully,
  // reads back as four zeros.
  EXPECT_EQ(vna.SetLimits(D(1), T("S21"), T("?"), D(0), D(0), D(0)), "0,0,-400,400");
  EXPECT_EQ(vna.SetLimits(D(2), T("S21"), T("abc"), D(0), D(0), D(0)), "Error");
  EXPECT_EQ(vna.SetLimits(D(2), T("S21"), T("?"), D(0), D(0), D(0)), "0,0,0,0");
}

// Edges and levels beyond any number are refused, and the segment keeps
// what it held.
TEST_F(ReadoutTest, LimitSegmentsRefuseNonFiniteEdgesAndLevels) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(vna.SetLimits(D(1), T("S21"), D(1000), D(2000), D(-3), D(3)), "OK");
  // Each row spoils one property of a valid segment. 1e308 is finite as MHz but overflows a double
  // once multiplied by 1e6, so testing the argument alone would not be enough.
  for (const auto& [low, high, min, max] :
       std::vector<std::array<double, 4>>{{1e308, 1.5e308, 0, 0},  // MHz that are no number in Hz
                                          {1000, inf, 0, 0},
                                          {nan, 2000, 0, 0},
                                          {1000, 2000, -inf, 3},
                                          {1000, 2000, -3, nan}}) {
    EXPECT_EQ(vna.SetLimits(D(1), T("S21"), D(low), D(high), D(min), D(max)), "Error")
        << low << " " << high << " " << min << " " << max;
  }
  // Read once after the five refusals: the segment must still hold the values set at the start.
  EXPECT_EQ(vna.SetLimits(D(1), T("S21"), T("?"), D(0), D(0), D(0)),
            "1000000000,2000000000,-3,3");
}

TEST_F(ReadoutTest, TestLimitsListsEveryViolation) {
  // With limits -6 and 3 dB, point 3 at 5 dB is too high and point 4 at -7 dB too low; the other
  // three pass. A range of 0 to 0 tests the whole plan.
  SetPlan(5, 1000e6, 1e6);  // 1000 .. 1004 MHz
  SetLogMag(1, {0, 0, 5, -7, 0});
  EXPECT_EQ(vna.TestLimits(T("S21"), D(0), D(0), T("LOGMAG")), "Pass");  // no segment set
  vna.SetLimits(D(1), T("S21"), D(1000), D(1004), D(-6), D(3));
  // The report must quote the value exactly as GetData writes it, so the expected text is taken
  // from there.
  const std::string v3 = Fields(vna.GetData("S21", "LOGMAG", 3))[1];
  const std::string v4 = Fields(vna.GetData("S21", "LOGMAG", 4))[1];
  EXPECT_EQ(vna.TestLimits(T("s21"), D(0), D(0), T("logmag")),
            "1002000000 MaxLimit =3 Actual =" + v3 + " 1003000000 MinLimit =-6 Actual =" + v4 + " ");
  // An overlapping segment reports its violation too.
  vna.SetLimits(D(2), T("S21"), D(1002), D(1002), D(-100), D(4));
  // 1002.4 MHz goes to the nearest point, 1002, so the low value at 1003 MHz is left out. Point 3
  // breaks the limit of both segments and is listed twice, in segment order.
  EXPECT_EQ(vna.TestLimits(T("S21"), D(1001), D(1002.4), T("LOGMAG")),
            "1002000000 MaxLimit =3 Actual =" + v3 + " 1002000000 MaxLimit =4 Actual =" + v3 + " ");
  // A range that starts below the plan tests from point 1.
  EXPECT_EQ(vna.TestLimits(T("S21"), D(900), D(1001), T("LOGMAG")), "Pass");
  EXPECT_EQ(vna.TestLimits(T("S21"), D(900), D(1002), T("LOGMAG")),
            "1002000000 MaxLimit =3 Actual =" + v3 + " 1002000000 MaxLimit =4 Actual =" + v3 + " ");
  // A range that starts below the plan is cut to it, but one that lies wholly above it is refused,
  // as is one whose start is above its stop.
  EXPECT_EQ(vna.TestLimits(T("S21"), D(1010), D(1020), T("LOGMAG")), "Error");  // beyond the plan
  EXPECT_EQ(vna.TestLimits(T("S21"), D(2000), D(1000), T("LOGMAG")), "Error");
  EXPECT_EQ(vna.TestLimits(T("S33"), D(0), D(0), T("LOGMAG")), "Error");
  EXPECT_EQ(vna.TestLimits(T("S21"), D(0), D(0), T("DB")), "Error");
  EXPECT_EQ(vna.TestLimits(T("S21"), T("low"), D(0), T("LOGMAG")), "Error");
}

// ---------------------------------------------------------------------------
// Measure

struct RefusalRow {
  const char* name;
  const char* para;
  bool s11, s21, s11s21;
};

class MeasureRefusal : public ReadoutTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(MeasureRefusal, NoValidCalBeforeAnyTraffic) {
  // The instrument must be present, or the answer would be "Error" for its absence and not the
  // calibration refusal.
  Found();
  const RefusalRow& row = GetParam();
  Cal().CalOn = true;
  Cal().CalS11 = row.s11;
  Cal().CalS21 = row.s21;
  Cal().CalS11S21 = row.s11s21;
  EXPECT_EQ(vna.Measure(row.para), "No valid cal");
  // The same refusal must come through the late-bound call, which passes the parameter as a
  // Variant.
  EXPECT_EQ(Call("Measure", {T(row.para)}).ToText(), "No valid cal");
  EXPECT_TRUE(Commands().empty());
  // A refused measurement must not leave the receiver in raw mode, nor have sent a command to get
  // there.
  EXPECT_FALSE(Remote().RawMode);
}

// The rows include a combined calibration that is not enough: S11 and S21 together do not cover
// S12 or all four. Lower-case names are mixed in, so the refusal must hold for them too.
INSTANTIATE_TEST_SUITE_P(
    Readout, MeasureRefusal,
    ::testing::Values(RefusalRow{"s11OnS21Cal", "S11", false, true, false},
                      RefusalRow{"s21OnS11Cal", "s21", true, false, false},
                      RefusalRow{"s11s21OnS11Cal", "S11+S21", true, false, false},
                      RefusalRow{"s11s21OnS21Cal", "S11+S21", false, true, false},
                      RefusalRow{"s22OnS11Cal", "S22", true, false, false},
                      RefusalRow{"s12OnS11S21Cal", "S12", false, false, true},
                      RefusalRow{"allOnS11S21Cal", "all", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Found() is not called here, so there is no instrument; the call answers "Error" and sends
// nothing.
TEST_F(ReadoutTest, MeasureWithoutAnInstrumentAnswersError) {
  EXPECT_EQ(vna.Measure("S11"), "Error");
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
