/*
 * Checks the pass or fail decision of LimitTest and the alarm that goes with it. Each test puts
 * values in the trace arrays and bounds in Limits(), calls LimitTest with a measurement name, then
 * reads the fail marks and what the host recorded: beeps, timer and panel texts. The marks and the
 * alarm timer carry over from one call to the next, so some tests call LimitTest several times on
 * purpose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "state/limitstate.h"
#include "state/sweepstate.h"
#include "trace/limittest.h"
#include "trace_fixture.h"

namespace {

// Starts with 11 points of -10 on all four channels and limits switched on, so a test has to
// change just the values it wants to fail.
class LimitTestTest : public TraceTest {
 protected:
  void SetUp() override {
    TraceTest::SetUp();
    // PlanPoints in this state caps how many points are tested. The tests count on the fresh state
    // holding none back; one even expects a failure at point 10001.
    platform::ResetModuleState<CorrectedDataState>();
    Plan().NumPoints = 11;
    for (int c = 1; c <= 4; ++c) {
      Setup(c).LimitsOn = true;
      for (int p = 1; p <= 11; ++p) Traces().TraceData(c, p, 1) = -10;
    }
  }
  // Part 1 of LimitData is the upper bound, part 2 the lower.
  static void SetLimits(int c, int p, float upper, float lower) {
    Limits().LimitData(c, p, 1) = upper;
    Limits().LimitData(c, p, 2) = lower;
  }
};

struct EligibilityCase {
  const char* name;
  const char* measurement;
  const char* parameter;
  const char* format;
  bool limitsOn;
  bool tested;
};

class EligibilityCases : public LimitTestTest,
                         public ::testing::WithParamInterface<EligibilityCase> {};

// Point 4 of channel 2 is 50 against an upper limit of 0, so it fails whenever it is tested, and
// the fail mark shows whether the channel was eligible. The other channels are switched off to
// keep them out of the overall result.
TEST_P(EligibilityCases, TestsOnlyEligibleChannels) {
  const EligibilityCase& c = GetParam();
  Setup(2).Parameter = c.parameter;
  Setup(2).Format = c.format;
  Setup(2).LimitsOn = c.limitsOn;
  for (int ch : {1, 3, 4}) Setup(ch).LimitsOn = false;
  Traces().TraceData(2, 4, 1) = 50;
  SetLimits(2, 4, 0, -100);
  LimitTest(c.measurement);
  EXPECT_EQ(Limits().LimitFail, c.tested);
  EXPECT_EQ(Limits().ChannelLimitFail(2), c.tested);
}

// "ALL" takes any parameter, "S11" and "S21" just their own, and "S121" both of those but not S12.
// "S22" tests nothing, even on a channel that shows S22. Smith is left out throughout.
INSTANTIATE_TEST_SUITE_P(
    Limits, EligibilityCases,
    ::testing::Values(EligibilityCase{"allAnyParameter", "ALL", "S12", "LogMag", true, true},
                      EligibilityCase{"allLimitsOff", "ALL", "S11", "LogMag", false, false},
                      EligibilityCase{"allSmith", "ALL", "S11", "Smith", true, false},
                      EligibilityCase{"s21OnS21", "S21", "S21", "LogMag", true, true},
                      EligibilityCase{"s21OnS11", "S21", "S11", "LogMag", true, false},
                      EligibilityCase{"s11OnS11", "S11", "S11", "SWR", true, true},
                      EligibilityCase{"s11Smith", "S11", "S11", "Smith", true, false},
                      EligibilityCase{"s11OnS22", "S11", "S22", "LogMag", true, false},
                      EligibilityCase{"s121OnS11", "S121", "S11", "Phase", true, true},
                      EligibilityCase{"s121OnS21", "S121", "S21", "LogMag", true, true},
                      EligibilityCase{"s121Smith", "S121", "S11", "Smith", true, false},
                      EligibilityCase{"s121OnS12", "S121", "S12", "LogMag", true, false},
                      EligibilityCase{"otherMeasurement", "S22", "S22", "LogMag", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoundCase {
  const char* name;
  double value;
  float upper, lower;
  bool fails;
};

class BoundCases : public LimitTestTest, public ::testing::WithParamInterface<BoundCase> {};

// A value equal to a limit passes. The trace value is a double and the limits are floats, so the
// value is rounded to float first.
TEST_P(BoundCases, StrictComparisonInSinglePrecision) {
  const BoundCase& c = GetParam();
  Traces().TraceData(1, 6, 1) = c.value;
  SetLimits(1, 6, c.upper, c.lower);
  LimitTest("ALL");
  EXPECT_EQ(Limits().LimitFail, c.fails);
  // Checked on failure alone, because a passing test leaves the old point number in place.
  if (c.fails) {
    EXPECT_EQ(Limits().LimitFailPoint(1), 6);
  }
}

// Neighbouring floats near 3.5 are about 2.4e-7 apart, so 3.5 + 1e-12 rounds back to 3.5 and
// passes, while nextafter gives the first float that fails. The "no limit" constants are ordinary
// numbers that are still compared: 999 passes, 1000.5 and -1000.5 fail.
INSTANTIATE_TEST_SUITE_P(
    Limits, BoundCases,
    ::testing::Values(BoundCase{"onUpper", 3.5, 3.5, -1, false},
                      BoundCase{"justAboveUpper", std::nextafter(3.5f, 4.0f), 3.5, -1, true},
                      BoundCase{"onLower", -1, 3.5, -1, false},
                      BoundCase{"justBelowLower", std::nextafter(-1.0f, -2.0f), 3.5, -1, true},
                      // Rounded to single precision before the comparison: not above 3.5f.
                      BoundCase{"aboveOnlyInDouble", 3.5 + 1e-12, 3.5, -1, false},
                      BoundCase{"noLimits", 999, kNoUpperLimit, kNoLowerLimit, false},
                      BoundCase{"beyondNoLimits", 1000.5, kNoUpperLimit, kNoLowerLimit, true},
                      BoundCase{"belowNoLimits", -1000.5, kNoUpperLimit, kNoLowerLimit, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LimitTestTest, DefaultLimitsPassEveryPoint) {
  LimitTest("ALL");
  EXPECT_FALSE(Limits().LimitFail);
  EXPECT_EQ(host.calStatusShown, 1);
}

// The raw 5 is above the limit of 0 and the smoothed -5 is within it, so the result shows which
// array was read.
TEST_F(LimitTestTest, SmoothingSelectedTestsTheSmoothedTrace) {
  Traces().TraceData(1, 3, 1) = 5;  // fails raw
  Traces().TraceDataF(1, 3, 1) = -5;
  SetLimits(1, 3, 0, -10);
  host.smoothOn = true;
  LimitTest("ALL");
  EXPECT_FALSE(Limits().LimitFail);
  host.smoothOn = false;
  LimitTest("ALL");
  EXPECT_TRUE(Limits().LimitFail);
}

// Channel 1 fails high at three points and channel 3 fails low at one. These four failures give a
// single beep and a single panel text, which names channel 3 and its parameter.
TEST_F(LimitTestTest, FailureMarksBeepsAndNamesTheLastChannel) {
  Setup(1).Parameter = "S11";
  Setup(3).Parameter = "S21";
  for (int p : {2, 5, 9}) Traces().TraceData(1, p, 1) = 20;
  Traces().TraceData(3, 4, 1) = -200;
  for (int p = 1; p <= 11; ++p) {
    SetLimits(1, p, 10, -100);
    SetLimits(3, p, 10, -100);
  }
  LimitTest("ALL");
  EXPECT_TRUE(Limits().LimitFail);
  EXPECT_TRUE(Limits().ChannelLimitFail(1));
  EXPECT_FALSE(Limits().ChannelLimitFail(2));
  EXPECT_TRUE(Limits().ChannelLimitFail(3));
  EXPECT_EQ(Limits().LimitFailPoint(1), 9);  // the highest failing point
  EXPECT_EQ(Limits().LimitFailPoint(3), 4);
  EXPECT_EQ(host.beeps, 1);
  EXPECT_TRUE(host.timer3);
  ASSERT_EQ(host.panels.size(), 1u);
  EXPECT_EQ(host.panels[0], std::make_pair(3, std::string("S21 fail, Ch 3")));

  // While the alarm timer runs, the next failing sweep leaves the beeping to it.
  LimitTest("ALL");
  EXPECT_EQ(host.beeps, 1);

  // A passing sweep clears the marks (not the points) and stops the alarm.
  for (int p : {2, 5, 9}) Traces().TraceData(1, p, 1) = 0;
  Traces().TraceData(3, 4, 1) = 0;
  LimitTest("ALL");
  EXPECT_FALSE(Limits().LimitFail);
  EXPECT_FALSE(Limits().ChannelLimitFail(1));
  EXPECT_FALSE(Limits().ChannelLimitFail(3));
  EXPECT_EQ(Limits().LimitFailPoint(1), 9);
  EXPECT_EQ(host.calStatusShown, 1);
  EXPECT_FALSE(host.timer3);
}

// The plan claims 20000 points but the arrays end at 10001. The failing value sits in the last
// element, so the loop must reach it and go no further.
TEST_F(LimitTestTest, PointCountBeyondTheArraysIsBounded) {
  Plan().NumPoints = 20000;
  Traces().TraceData(4, 10001, 1) = 2000;
  LimitTest("ALL");
  EXPECT_TRUE(Limits().ChannelLimitFail(4));
  EXPECT_EQ(Limits().LimitFailPoint(4), 10001);
}

// A sweep stopped part-way through a new plan's first: the points beyond
// hold placeholders of no plan, which fail a lower limit; they are not tested.
TEST_F(LimitTestTest, OnlyThePointsOfThePlanMeasuredAreTested) {
  for (int p = 1; p <= 11; ++p) SetLimits(2, p, 0, -50);
  Traces().TraceData(2, 9, 1) = -120;
  // Point 9 is the one that fails: 8 measured points stop short of it, 9 include it, and with 0
  // nothing is tested. The last step also shows that the mark set by the step before is cleared.
  for (const auto& [measured, fails] : {std::pair{8, false}, std::pair{9, true}, std::pair{0, false}}) {
    SCOPED_TRACE(measured);
    CorrectedData().PlanPoints = measured;
    LimitTest("ALL");
    EXPECT_EQ(Limits().ChannelLimitFail(2), fails);
  }
}

}  // namespace
