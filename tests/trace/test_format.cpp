/*
 * Feeds complex points to the trace formatter and checks what lands in the display arrays and
 * which plot calls follow. A test sets layout, parameter, format and units in the shared state,
 * sends its points, then reads Traces() and the calls recorded in sink. The block tests run the
 * same data twice, point by point for a reference and then through FormatTraceBlock, with SetUp in
 * between so that both runs start alike. Group delay, smoothing and TD depend on earlier calls, so
 * their tests send points in ascending order. Channels and points count from 1, the graph and
 * trace of a recorded plot from 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "trace/trace.h"
#include "trace_fixture.h"

namespace {

// NaN cannot be mistaken for a real second value, but it is also unequal to itself, so the test
// has to ask std::isnan instead of comparing.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
// Written to the arrays before a call. No case produces this number, so finding it afterwards
// proves that nothing was stored.
constexpr double kSentinel = 12345;
constexpr int kPoint = 5;

// Tolerance of values that pass through single precision (phase, SWR).
double Tol(double v) { return 2e-6 * std::max(1.0, std::abs(v)); }

// One point and its expected outcome. The values v and w are in the case's units, so 0.5 in mU is
// expected as 500. With stored false the test returns before it reads v, w or keepsComplex, and
// the zeros given there mean nothing.
struct FormatCase {
  const char* name;
  const char* parameter;
  const char* format;
  const char* units;
  double re, im;
  bool stored;
  double v;           // TraceData part 1
  double w;           // TraceData part 2 and the plotted second value; kUnset: single-valued format
  bool keepsComplex;  // TraceDataMem holds (re, im)
};

class FormatCases : public TraceTest, public ::testing::WithParamInterface<FormatCase> {};

// The layout shows channel 1 alone, so a formatted point gives exactly one plot call. Both parts
// of the point start as the sentinel, which tells a value that was stored from one that was left
// alone.
TEST_P(FormatCases, StoresAndPlots) {
  const FormatCase& c = GetParam();
  Graphs().DisplayLayout = "one";
  Setup(1).Parameter = c.parameter;
  Setup(1).Format = c.format;
  Setup(1).Units = c.units;
  Traces().TraceData(1, kPoint, 1) = kSentinel;
  Traces().TraceData(1, kPoint, 2) = kSentinel;

  FormatTraces(c.re, c.im, kPoint, c.parameter, 0);

  // A format that does not suit the parameter, or a name that is not recognised, must neither
  // store nor plot, and must not raise either.
  if (!c.stored) {
    EXPECT_EQ(Data(1, kPoint), kSentinel);
    EXPECT_TRUE(sink.points.empty());
    return;
  }
  EXPECT_NEAR(Data(1, kPoint), c.v, Tol(c.v));
  // An ASSERT, because the next line reads the first element and would be out of bounds on an
  // empty list.
  ASSERT_EQ(sink.points.size(), 1u);
  const PlottedPoint& p = sink.points[0];
  EXPECT_EQ(p.point, kPoint);
  EXPECT_EQ(p.graph, 0);
  EXPECT_EQ(p.trace, 0);
  EXPECT_NEAR(p.value, c.v, Tol(c.v));
  // A single-valued format plots 0 as its second value but leaves part 2 of the array untouched,
  // so the sentinel must still be there.
  if (std::isnan(c.w)) {
    EXPECT_EQ(p.second, 0);
    EXPECT_EQ(Data(1, kPoint, 2), kSentinel);
  } else {
    EXPECT_NEAR(Data(1, kPoint, 2), c.w, Tol(c.w));
    EXPECT_NEAR(p.second, c.w, Tol(c.w));
  }
  // The complex value is kept for LinMag, Real and Imag of S11 and S22. The same formats on S12 or
  // S21 leave it at 0, as the other formats do. It is the unscaled input, hence the exact
  // comparison even when the units are mU.
  if (c.keepsComplex) {
    EXPECT_EQ(Traces().TraceDataMem(1, kPoint, 1), c.re);
    EXPECT_EQ(Traces().TraceDataMem(1, kPoint, 2), c.im);
  } else {
    EXPECT_EQ(Traces().TraceDataMem(1, kPoint, 1), 0);
  }
}

// The SWR clip in single precision: (1 + 0.99f) / (1 - 0.99f).
const double kSwrClip = (1 + static_cast<double>(0.99f)) / (1 - static_cast<double>(0.99f));

INSTANTIATE_TEST_SUITE_P(
    Trace, FormatCases,
    ::testing::Values(
        FormatCase{"logMagTenth", "S11", "LogMag", "dB", 0.1, 0, true, -20, kUnset, false},
        FormatCase{"logMagUnit", "S22", "LogMag", "dB", 0.6, 0.8, true, 0, kUnset, false},
        FormatCase{"logMagZero", "S11", "LogMag", "dB", 0, 0, true, -220, kUnset, false},
        FormatCase{"logMagTransmission", "S21", "LogMag", "dB", 0, 0.01, true, -40, kUnset, false},
        FormatCase{"phaseNegativeReal", "S11", "Phase", "deg", -1, 0, true, 180, kUnset, false},
        FormatCase{"phaseImaginaryAxis", "S12", "Phase", "deg", 0, -1, true, -90, kUnset, false},
        FormatCase{"phase45", "S21", "Phase", "deg", 1, 1, true, 45, kUnset, false},
        FormatCase{"smith", "S11", "Smith", "U", 0.3, -0.4, true, 0.3, -0.4, false},
        FormatCase{"smithOnTransmission", "S21", "Smith", "U", 0.3, -0.4, false, 0, 0, false},
        FormatCase{"polarReflectionIgnoresMilli", "S22", "Polar linear", "mU", 0.3, -0.4, true, 0.3,
                   -0.4, false},
        FormatCase{"polarTransmissionMilli", "S21", "Polar linear", "mU", 0.3, -0.4, true, 300,
                   -400, false},
        FormatCase{"polarTransmission", "S12", "Polar linear", "U", 0.3, -0.4, true, 0.3, -0.4,
                   false},
        FormatCase{"swrHalf", "S11", "SWR", "U", 0.5, 0, true, 3, kUnset, false},
        FormatCase{"swrHalfMilli", "S11", "SWR", "mU", 0, -0.5, true, 3000, kUnset, false},
        FormatCase{"swrTotal", "S11", "SWR", "U", 1, 0, true, kSwrClip, kUnset, false},
        FormatCase{"swrBeyondTotal", "S22", "SWR", "U", 3, 4, true, kSwrClip, kUnset, false},
        FormatCase{"swrMatched", "S11", "SWR", "U", 0, 0, true, 1, kUnset, false},
        FormatCase{"swrOnTransmission", "S21", "SWR", "U", 0.5, 0, false, 0, 0, false},
        FormatCase{"linMagMilli", "S11", "LinMag", "mU", 0.5, 0, true, 500, kUnset, true},
        FormatCase{"linMag", "S11", "LinMag", "U", 0.3, 0.4, true, 0.5, kUnset, true},
        FormatCase{"linMagTransmission", "S21", "LinMag", "mU", 0.3, 0.4, true, 500, kUnset, false},
        FormatCase{"real", "S11", "Real", "U", 0.3, 0.4, true, 0.3, kUnset, true},
        FormatCase{"realMilli", "S12", "Real", "mU", 0.3, 0.4, true, 300, kUnset, false},
        FormatCase{"imag", "S22", "Imag", "U", 0.3, 0.4, true, 0.4, kUnset, true},
        FormatCase{"imagMilliTransmission", "S21", "Imag", "mU", 0.3, -0.4, true, -400, kUnset,
                   false},
        FormatCase{"unknownFormat", "S11", "logmag", "dB", 0.1, 0, false, 0, 0, false},
        FormatCase{"unknownParameter", "S33", "LogMag", "dB", 0.1, 0, false, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The array formatted is indexed by channel - 1, which is also the graph number of a plot call.
struct LayoutCase {
  const char* name;
  const char* layout;
  bool formatted[4];
};

class LayoutCases : public TraceTest, public ::testing::WithParamInterface<LayoutCase> {};

// All four channels show S21 in the same format, so the layout alone decides which are formatted.
// The value 0.25 is exact in single and double precision, which allows EXPECT_EQ.
TEST_P(LayoutCases, FormatsTheLayoutsChannels) {
  const LayoutCase& c = GetParam();
  Graphs().DisplayLayout = c.layout;
  for (int ch = 1; ch <= 4; ++ch) {
    Setup(ch).Parameter = "S21";
    Setup(ch).Format = "LinMag";
    Setup(ch).Units = "U";
    Traces().TraceData(ch, 3, 1) = kSentinel;
  }
  FormatTraces(0.25, 0, 3, "S21", 0);
  for (int ch = 1; ch <= 4; ++ch)
    EXPECT_EQ(Data(ch, 3), c.formatted[ch - 1] ? 0.25 : kSentinel) << "channel " << ch;
  // Graphs outside the layout must get no plot call either, even if their arrays are untouched.
  for (const auto& p : sink.points) EXPECT_TRUE(c.formatted[p.graph]);
}

INSTANTIATE_TEST_SUITE_P(
    Trace, LayoutCases,
    ::testing::Values(LayoutCase{"empty", "", {false, false, false, false}},
                      LayoutCase{"one", "one", {true, false, false, false}},
                      LayoutCase{"oneTwo", "one-two", {true, true, false, false}},
                      LayoutCase{"threeFour", "three-four", {false, false, true, true}},
                      LayoutCase{"all", "all", {true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// The layout and the parameters of channels 1 and 4 are not set here. The test therefore relies on
// the fixture's start values: channel 2 on display, channel 1 not on S21 and channel 4 not on S22.
TEST_F(TraceTest, ChannelShowingAnotherParameterIsLeftAlone) {
  for (int ch = 1; ch <= 4; ++ch) {
    Setup(ch).Format = "Real";
    Setup(ch).Units = "U";
    Traces().TraceData(ch, 2, 1) = kSentinel;
  }
  Setup(2).Parameter = "S21";
  Setup(3).Parameter = "S22";
  FormatTraces(0.5, 0, 2, "S21", 0);
  EXPECT_EQ(Data(1, 2), kSentinel);
  EXPECT_EQ(Data(2, 2), 0.5);
  EXPECT_EQ(Data(3, 2), kSentinel);

  // The one-channel dispatcher ignores the layout but not the parameter.
  Graphs().DisplayLayout = "";
  // The last argument is the channel, counted from 1. Channel 3 was set to S22 above and takes the
  // value despite the empty layout; channel 4 shows something else and keeps its sentinel.
  FormatChannelTrace(0.75, 0, 2, "S22", 0, 3);
  FormatChannelTrace(0.75, 0, 2, "S22", 0, 4);
  EXPECT_EQ(Data(3, 2), 0.75);
  EXPECT_EQ(Data(4, 2), kSentinel);
}

// The measured point is 0.6 - 0.2j in all cases; mRe and mIm are the stored memory it is combined
// with.
struct MemoryCase {
  const char* name;
  const char* displayData;
  bool memoryValid;
  const char* op;
  double mRe, mIm;
  double re, im;  // what is formatted
};

class MemoryMathCases : public TraceTest, public ::testing::WithParamInterface<MemoryCase> {};

// Channel 1 is read through TraceDataMem, which shows both parts of the combined value, whereas
// the Real format alone would show one. Channel 2 takes the same point without memory and must
// still give the measured -0.2.
TEST_P(MemoryMathCases, CombinesWithTheChannelsMemory) {
  const MemoryCase& c = GetParam();
  Graphs().DisplayData = c.displayData;
  Graphs().MemoryMathOp = c.op;
  Setup(1).MemoryValid = c.memoryValid;
  Setup(1).Format = "Real";  // keeps the formatted complex value in TraceDataMem
  Setup(1).Units = "U";
  Graphs().MemoryData(1, 7, 1) = c.mRe;
  Graphs().MemoryData(1, 7, 2) = c.mIm;
  // Channel 2 has no memory: memory math never reaches it.
  Setup(2).Format = "Imag";
  Setup(2).Units = "U";

  // Named variables, not literals, so that the end of the test can check that the math left the
  // caller's point as it was.
  double re = 0.6;
  double im = -0.2;
  FormatTraces(re, im, 7, "S11", 0);

  EXPECT_NEAR(Traces().TraceDataMem(1, 7, 1), c.re, 1e-12);
  EXPECT_NEAR(Traces().TraceDataMem(1, 7, 2), c.im, 1e-12);
  EXPECT_NEAR(Data(1, 7), c.re, 1e-12);
  EXPECT_EQ(Data(2, 7), -0.2);
  EXPECT_EQ(re, 0.6);
  EXPECT_EQ(im, -0.2);
}

// The math needs "Memory+", valid memory and one of Plus, Subtract or Divide; in the remaining
// cases the point passes unchanged. Plus gives 0.6 + 0.1 = 0.7 and -0.2 + 0.3 = 0.1. Dividing by a
// zero memory gives 0 in both parts, not infinity or NaN.
INSTANTIATE_TEST_SUITE_P(
    Trace, MemoryMathCases,
    ::testing::Values(MemoryCase{"plus", "Memory+", true, "Plus", 0.1, 0.3, 0.7, 0.1},
                      MemoryCase{"subtract", "Memory+", true, "Subtract", 0.1, 0.3, 0.5, -0.5},
                      // (0.6 - 0.2j) / (0.5 + 0.5j) = 0.4 - 0.8j
                      MemoryCase{"divide", "Memory+", true, "Divide", 0.5, 0.5, 0.4, -0.8},
                      MemoryCase{"divideByZero", "Memory+", true, "Divide", 0, 0, 0, 0},
                      MemoryCase{"otherOperation", "Memory+", true, "Times", 0.1, 0.3, 0.6, -0.2},
                      MemoryCase{"noMemory", "Memory+", false, "Subtract", 0.1, 0.3, 0.6, -0.2},
                      MemoryCase{"dataAndMemory", "Data+", true, "Subtract", 0.1, 0.3, 0.6, -0.2},
                      MemoryCase{"dataOnly", "Data", true, "Plus", 0.1, 0.3, 0.6, -0.2}),
    [](const auto& info) { return std::string(info.param.name); });

// A point of the given phase (degrees) on the unit circle.
void FormatPhase(double degrees, int point, int trace = 0, const char* parameter = "S21") {
  const double a = degrees * std::numbers::pi / 180;
  FormatTraces(std::cos(a), std::sin(a), point, parameter, trace);
}

// The two phases, in degrees, belong to neighbouring points freqStep hertz apart.
struct GroupDelayCase {
  const char* name;
  double freqStep;
  const char* units;
  double phase1, phase2;
  double expected;  // group delay of point 2 in the units
};

class GroupDelayCases : public TraceTest, public ::testing::WithParamInterface<GroupDelayCase> {};

// The delay is the fall in phase, in turns, divided by the frequency step. Point 1 has no
// predecessor to take a step from, so its value is not final until point 2 arrives and is copied
// back to it.
TEST_P(GroupDelayCases, DelayFromThePhaseStep) {
  const GroupDelayCase& c = GetParam();
  Graphs().DisplayLayout = "one";
  Setup(1).Parameter = "S21";
  Setup(1).Format = "Group Delay";
  Setup(1).Units = c.units;
  Plan().FreqStep = c.freqStep;
  FormatPhase(c.phase1, 1);
  FormatPhase(c.phase2, 2);
  // The tolerance is relative, 1e-13 for an expected 1e-8. For an expected 0 it shrinks to 1e-300,
  // so the result has to be zero for all practical purposes.
  EXPECT_NEAR(Data(1, 2), c.expected, 1e-5 * std::abs(c.expected) + 1e-300);
  EXPECT_EQ(Data(1, 1), Data(1, 2));  // point 1 repeats point 2
  ASSERT_EQ(sink.points.size(), 2u);
  EXPECT_EQ(sink.points[1].value, Data(1, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Trace, GroupDelayCases,
    ::testing::Values(
        GroupDelayCase{"fallOf3p6DegreesPerMHz", 1e6, "ns", 0, -3.6, 10},
        GroupDelayCase{"picoseconds", 1e6, "ps", 0, -3.6, 10000},
        GroupDelayCase{"microseconds", 1e6, "us", 0, -3.6, 0.01},
        GroupDelayCase{"secondsForOtherUnits", 1e6, "dB", 0, -3.6, 1e-8},
        // 179 -> -179 is a rise of 2 degrees across the wrap, not a fall of 358.
        GroupDelayCase{"acrossTheWrap", 1e6, "U", 179, -179, -2 / 57.295775 / (1e6 * 6.2831853)},
        GroupDelayCase{"backAcrossTheWrap", 1e6, "U", -179, 179, 2 / 57.295775 / (1e6 * 6.2831853)},
        // A CW plan has no frequency step.
        GroupDelayCase{"zeroStep", 0, "ns", 0, -3.6, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Trace 0 falls by 3.6 degrees, which is 10 ns, and trace 1 by 7.2, which is 20 ns. With one
// shared memory, the third call would see a fall from 90 to -3.6 and report 260 ns.
TEST_F(TraceTest, GroupDelayRemembersEachTraceApart) {
  Graphs().DisplayLayout = "one";
  Setup(1).Parameter = "S21";
  Setup(1).Format = "Group Delay";
  Setup(1).Units = "ns";
  // Data and memory traces interleaved: each keeps its own previous phase.
  FormatPhase(0, 1, 0);
  FormatPhase(90, 1, 1);
  FormatPhase(-3.6, 2, 0);
  FormatPhase(90 - 7.2, 2, 1);
  ASSERT_EQ(sink.points.size(), 4u);
  EXPECT_EQ(sink.points[2].trace, 0);
  EXPECT_NEAR(sink.points[2].value, 10, 1e-4);
  EXPECT_EQ(sink.points[3].trace, 1);
  EXPECT_NEAR(sink.points[3].value, 20, 1e-4);
}

TEST_F(TraceTest, SmoothingTakesOverThePlot) {
  Graphs().DisplayLayout = "one";
  Setup(1).Format = "LinMag";
  Setup(1).Units = "U";
  Traces().SmoothPercent = 3;  // 201 points: aperture 5
  host.smoothOn = true;
  for (int p = 1; p <= 4; ++p) FormatTraces(0.1 * p, 0, p, "S11", 0);
  EXPECT_TRUE(sink.points.empty());
  FormatTraces(0.5, 0, 5, "S11", 0);
  ASSERT_EQ(sink.points.size(), 3u);  // the centre, then the leading edge
  EXPECT_EQ(sink.points[0].point, 3);
  EXPECT_EQ(sink.points[1].point, 1);
  EXPECT_EQ(sink.points[2].point, 2);
  EXPECT_NEAR(Traces().TraceDataF(1, 3, 1), 0.3, 1e-7);

  // Selected smoothing with a zero aperture, or an aperture without the
  // selection, plots the point itself.
  sink.points.clear();
  host.smoothOn = false;
  FormatTraces(0.6, 0, 6, "S11", 0);
  Traces().SmoothPercent = 0;
  host.smoothOn = true;
  FormatTraces(0.7, 0, 7, "S11", 0);
  ASSERT_EQ(sink.points.size(), 2u);
  EXPECT_EQ(sink.points[0].point, 6);
  EXPECT_EQ(sink.points[1].point, 7);

  // Two-coordinate formats are never smoothed.
  sink.points.clear();
  Traces().SmoothPercent = 3;
  Setup(1).Format = "Smith";
  FormatTraces(0.2, 0.1, 8, "S11", 0);
  ASSERT_EQ(sink.points.size(), 1u);
  EXPECT_EQ(sink.points[0].point, 8);
  EXPECT_EQ(sink.points[0].second, 0.1);
}

// The last valid point is 10001; 0 and 10002 lie just outside the range, and trace 4 is past the
// last trace. RaisedNumber gives 0 when nothing was raised, as the final line expects.
TEST_F(TraceTest, PointAndChannelOutsideTheArraysAreRefused) {
  EXPECT_EQ(RaisedNumber([] { FormatTraces(0, 0, 0, "S11", 0); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([] { FormatTraces(0, 0, 10002, "S11", 0); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([] { FormatTraces(0, 0, 1, "S11", 4); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([] { FormatReflectionPoint(0, 0, 1, 5, "LogMag", 0); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([] { FormatTraces(0, 0, 10001, "S11", 0); }), 0);
}

// A block of points leaves the display arrays as the per-point calls do.
TEST_F(TraceTest, BlockMatchesPointByPoint) {
  // The data is a spiral: the phase falls by 0.07 rad a point, 14 rad in all, so group delay has
  // to cross the wrap twice. The magnitude runs from 0.9 down to 0.1, which keeps SWR at 19 or
  // less, well below its clip.
  constexpr int kN = 201;
  std::vector<double> re(kN), im(kN);
  for (int k = 0; k < kN; ++k) {
    const double a = -0.07 * k;
    const double m = 0.9 - 0.004 * k;
    re[k] = m * std::cos(a);
    im[k] = m * std::sin(a);
  }
  const char* formats[4] = {"LogMag", "Group Delay", "SWR", "Real"};
  // Run once before each pass, so that both use the same settings. Each channel gets a different
  // format, and smoothing is on to cover TraceDataF too.
  auto configure = [&] {
    Graphs().DisplayLayout = "all";
    for (int ch = 1; ch <= 4; ++ch) {
      Setup(ch).Parameter = "S11";
      Setup(ch).Format = formats[ch - 1];
      Setup(ch).Units = ch == 2 ? "ns" : "U";
    }
    Traces().SmoothPercent = 2;
    host.smoothOn = true;
  };
  configure();
  for (int k = 0; k < kN; ++k) FormatTraces(re[k], im[k], k + 1, "S11", 0);
  // Copied before SetUp prepares the next run, or the reference would be lost. It goes on the heap
  // because its arrays run to 10001 points a channel, a lot for a stack frame.
  const auto perPointState = std::make_unique<TraceState>(Traces());
  const TraceState& perPoint = *perPointState;
  auto perPointPlots = sink.points;

  // Called by hand to bring back the starting state. Values left by the first run could otherwise
  // hide a point that the block never wrote.
  SetUp();
  sink.points.clear();
  configure();
  FormatTraceBlock(re.data(), im.data(), 1, kN, "S11", 0);
  for (int ch = 1; ch <= 4; ++ch)
    for (int p = 1; p <= kN; ++p) {
      EXPECT_EQ(Data(ch, p), perPoint.TraceData(ch, p, 1)) << ch << " " << p;
      EXPECT_EQ(Traces().TraceDataF(ch, p, 1), perPoint.TraceDataF(ch, p, 1)) << ch << " " << p;
      EXPECT_EQ(Traces().TraceDataMem(ch, p, 2), perPoint.TraceDataMem(ch, p, 2));
    }
  // With four channels on display the two paths may plot in a different order, so both lists are
  // sorted by graph, point and value before they are compared.
  auto key = [](const PlottedPoint& a, const PlottedPoint& b) {
    return std::tie(a.graph, a.point, a.value) < std::tie(b.graph, b.point, b.value);
  };
  std::sort(perPointPlots.begin(), perPointPlots.end(), key);
  std::sort(sink.points.begin(), sink.points.end(), key);
  ASSERT_EQ(perPointPlots.size(), sink.points.size());
  for (std::size_t i = 0; i < sink.points.size(); ++i) {
    EXPECT_EQ(sink.points[i].point, perPointPlots[i].point);
    EXPECT_EQ(sink.points[i].value, perPointPlots[i].value);
  }
}

// The block path of each plain format against the per-point conversion on
// data with no structure (and the awkward values: zero, the axes, |z| > 1,
// a real part inside the 1e-9 clamp): the same display arrays, bit for bit,
// the same group-delay memory and the same plot calls in the same order. The
// block arrives in pieces, as the sweep's blocks do.
struct BlockCase {
  const char* parameter;
  const char* format;
  const char* units;
};

class BlockPathCases : public TraceTest, public ::testing::WithParamInterface<BlockCase> {};

// The reference comes from FormatChannelTrace on channel 2 alone. The block run reaches the same
// channel through the layout, so both paths should make identical plot calls.
TEST_P(BlockPathCases, MatchesThePointByPointConversion) {
  const BlockCase& bc = GetParam();
  constexpr int kN = 2000;
  Plan().NumPoints = kN;
  std::vector<double> re(kN), im(kN);
  // The fixed seed gives the same data in every run. It must not be 0, since xorshift never leaves
  // that state.
  uint64_t x = 88172645463325252ull;
  auto next = [&x] {  // xorshift, -1.5 .. 1.5
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // The shift leaves 53 bits, which a double holds exactly. Dividing by 2^53 gives 0 up to but
    // not including 1, and scaling then gives -1.5 up to but not including 1.5.
    return 3.0 * static_cast<double>(x >> 11) / 9007199254740992.0 - 1.5;
  };
  for (int k = 0; k < kN; ++k) {
    re[k] = next();
    im[k] = next();
  }
  const double awkward[][2] = {{0, 0}, {0, 0.5}, {0, -0.5}, {-0.5, 0}, {0.5, 0}, {1e-10, 0.3},
                               {-1e-10, -0.3}, {2, 2}, {-3, 1e-12}, {1e-300, 1e-300}};
  // These become points 101 to 110, inside the long second piece of the block run, so they do not
  // fall on a seam between pieces.
  for (int k = 0; k < 10; ++k) {
    re[100 + k] = awkward[k][0];
    im[100 + k] = awkward[k][1];
  }
  auto configure = [&] {
    for (int ch = 1; ch <= 4; ++ch) {
      Setup(ch).Parameter = bc.parameter;
      Setup(ch).Format = bc.format;
      Setup(ch).Units = bc.units;
    }
    // The first index is the channel less 1, the second the trace. A known previous phase makes it
    // visible if one path updates this memory and the other does not.
    Traces().GroupDelayPhase[1][0] = 33.5f;
    // What the row held before: the formats of one value leave part 2 as it was.
    for (int p = 0; p <= kN + 1; ++p) Traces().TraceData(2, p, 2) = 0.25 * p - 7;
  };
  configure();
  // Names the channel directly, so this run does not depend on the layout, which is set for the
  // block run only.
  for (int k = 0; k < kN; ++k) FormatChannelTrace(re[k], im[k], k + 1, bc.parameter, 0, 2);
  const auto reference = std::make_unique<TraceState>(Traces());
  const auto referencePlots = sink.points;

  SetUp();
  Plan().NumPoints = kN;
  sink.points.clear();
  configure();
  Graphs().DisplayLayout = "one-two";
  Setup(1).Parameter = "S99";  // only channel 2 shows the parameter
  // The pieces are points 1, 2 to 700, 701 to 1999 and 2000. Two of them hold a single point, and
  // the previous phase for group delay has to carry over each seam.
  for (int k0 : {0, 1, 700, 1999}) {
    const int end = k0 == 0 ? 1 : k0 == 1 ? 700 : k0 == 700 ? 1999 : kN;
    FormatTraceBlock(re.data() + k0, im.data() + k0, k0 + 1, end - k0, bc.parameter, 0);
  }
  for (int p = 1; p <= kN; ++p)
    for (int part = 1; part <= 2; ++part) {
      ASSERT_EQ(Data(2, p, part), reference->TraceData(2, p, part)) << p << " " << part;
      ASSERT_EQ(Traces().TraceDataMem(2, p, part), reference->TraceDataMem(2, p, part)) << p;
    }
  EXPECT_EQ(Traces().GroupDelayPhase[1][0], reference->GroupDelayPhase[1][0]);
  // One channel plots, so the order is fixed and the lists are compared as recorded, without
  // sorting.
  ASSERT_EQ(sink.points.size(), referencePlots.size());
  for (std::size_t i = 0; i < sink.points.size(); ++i) {
    EXPECT_EQ(sink.points[i].point, referencePlots[i].point) << i;
    EXPECT_EQ(sink.points[i].graph, referencePlots[i].graph) << i;
    EXPECT_EQ(sink.points[i].value, referencePlots[i].value) << i;
    EXPECT_EQ(sink.points[i].second, referencePlots[i].second) << i;
  }
}

// No name function is given, so gtest numbers these cases from 0 in the order listed. Polar linear
// in mU appears for S22, which is not scaled, and for S21, which is.
INSTANTIATE_TEST_SUITE_P(
    Trace, BlockPathCases,
    ::testing::Values(BlockCase{"S11", "LogMag", "dB"}, BlockCase{"S21", "Phase", "deg"},
                      BlockCase{"S11", "Group Delay", "ns"}, BlockCase{"S12", "Group Delay", "ps"},
                      BlockCase{"S22", "SWR", "U"}, BlockCase{"S11", "SWR", "mU"},
                      BlockCase{"S11", "LinMag", "mU"}, BlockCase{"S21", "LinMag", "U"},
                      BlockCase{"S22", "Real", "U"}, BlockCase{"S12", "Imag", "mU"},
                      BlockCase{"S11", "Smith", "U"}, BlockCase{"S22", "Polar linear", "mU"},
                      BlockCase{"S21", "Polar linear", "mU"}, BlockCase{"S12", "Polar linear", "U"}));

// A point that makes the conversion raise stops the block where the
// point-by-point conversion stops: the same error, the same values before it.
TEST_F(TraceTest, BlockRaisesAtTheFaultyPoint) {
  // The real part climbs from 0.3 to 0.899 and turns NaN at index 450, so 450 good points come
  // before the faulty point 451.
  for (const char* format : {"LogMag", "Phase", "Group Delay", "LinMag", "SWR"}) {
    constexpr int kN = 600;
    Plan().NumPoints = kN;
    std::vector<double> re(kN, 0.3), im(kN, -0.2);
    for (int k = 0; k < kN; ++k) re[k] += 1e-3 * k;
    re[450] = std::numeric_limits<double>::quiet_NaN();
    // Runs the whole set from a fresh state by either path and returns the error number raised, or
    // 0 if there was none.
    auto run = [&](bool block) {
      SetUp();
      Plan().NumPoints = kN;
      sink.points.clear();
      Setup(1).Parameter = "S11";
      Setup(1).Format = format;
      Setup(1).Units = "ns";
      Graphs().DisplayLayout = "one";
      return RaisedNumber([&] {
        if (block) {
          FormatTraceBlock(re.data(), im.data(), 1, kN, "S11", 0);
        } else {
          for (int k = 0; k < kN; ++k) FormatTraces(re[k], im[k], k + 1, "S11", 0);
        }
      });
    };
    const int expected = run(false);
    // Has to be saved before run(true), which calls SetUp and refills the same state.
    const auto reference = std::make_unique<TraceState>(Traces());
    const std::size_t plots = sink.points.size();
    // Without this check, two runs that both raised nothing would count as a match.
    EXPECT_NE(expected, 0) << format;
    EXPECT_EQ(run(true), expected) << format;
    // Goes on past the faulty point to the end, so a block that stored later values before raising
    // would be caught.
    for (int p = 1; p <= kN; ++p) ASSERT_EQ(Data(1, p), reference->TraceData(1, p, 1)) << format << p;
    EXPECT_EQ(Traces().GroupDelayPhase[0][0], reference->GroupDelayPhase[0][0]) << format;
    EXPECT_EQ(sink.points.size(), plots) << format;
  }
}

// The three sweeps of a case run one after another on the same state, and computed tells which of
// them transform.
struct TdScheduleCase {
  const char* name;
  bool sweepRunning;
  int ifbwIndex;
  bool computed[3];  // per sweep
};

class TdScheduleCases : public TraceTest, public ::testing::WithParamInterface<TdScheduleCase> {};

// TD needs the whole sweep, so the points before the last must plot nothing and the last one
// triggers the transform. The time axis runs from -5 to 95 in 511 steps.
TEST_P(TdScheduleCases, TransformsAtTheLastPoint) {
  const TdScheduleCase& c = GetParam();
  constexpr int kPoints = 512;
  Plan().NumPoints = kPoints;
  Plan().TDSpan = 100;
  Plan().TimeStart = -5;
  Plan().TimeStep = 100.0 / (kPoints - 1);
  Graphs().DisplayLayout = "one";
  Setup(1).Format = "TD";
  Setup(1).Units = "U";
  host.sweepRunning = c.sweepRunning;
  host.ifbwIndexSet = c.ifbwIndex;
  for (int sweep = 0; sweep < 3; ++sweep) {
    // Clears the recordings alone. The formatter's state has to survive from sweep to sweep, or
    // skipping every second one could not be seen.
    sink.points.clear();
    host.panels.clear();
    for (int p = 1; p < kPoints; ++p) FormatTraces(0.5, 0, p, "S11", 0);
    EXPECT_TRUE(sink.points.empty());
    FormatTraces(0.5, 0, kPoints, "S11", 0);
    if (c.computed[sweep]) {
      // The whole trace is plotted in one go, one call for each of the 512 points.
      EXPECT_EQ(sink.points.size(), static_cast<std::size_t>(kPoints)) << "sweep " << sweep;
      ASSERT_EQ(host.panels.size(), 2u);
      // The order matters: the panel announces the computation first and shows the sweep text
      // again when it is done.
      EXPECT_EQ(host.panels[0], std::make_pair(5, std::string("Computing TD")));
      EXPECT_EQ(host.panels[1], std::make_pair(5, std::string("SWEEP ON")));
    } else {
      EXPECT_TRUE(sink.points.empty()) << "sweep " << sweep;
      EXPECT_TRUE(host.panels.empty());
    }
  }
}

// In a running sweep, bandwidth index 7 transforms in the first and third sweep and skips the
// second, while index 8 transforms in all three. With no sweep running nothing is skipped, even at
// index 0.
INSTANTIATE_TEST_SUITE_P(
    Trace, TdScheduleCases,
    ::testing::Values(TdScheduleCase{"redrawOutsideASweep", false, 0, {true, true, true}},
                      TdScheduleCase{"wideBandwidthEverySecondSweep", true, 7, {true, false, true}},
                      TdScheduleCase{"narrowBandwidthEverySweep", true, 8, {true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
