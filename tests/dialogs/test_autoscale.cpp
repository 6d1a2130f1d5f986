// Autoscale's proposal from the trace values alone: the worked cases of the
// display set-up's documentation, the unit changes and the half-to-even
// rounding of every step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/autoscale.h"

namespace {

struct AutoscaleCase {
  const char* name;
  double min, max;
  int divisions;
  const char* units;
  const char* scaleText;
  const char* refText;
  int refPosition;
  const char* unitsAfter;
};

const AutoscaleCase kCases[] = {
    // R = 30.2: S = 3.624 -> 3.6 -> 4; ref = -25.2 -> -25.
    {"logMagTenDivisions", -40.3, -10.1, 10, "dB", "4.00", "-25.00", 5, "dB"},
    // S = 3.02 -> 3.0 -> 3.
    {"logMagTwelveDivisions", -40.3, -10.1, 12, "dB", "3.00", "-25.00", 6, "dB"},
    // R = 0.02: S = 0.0024 -> 0.002, ref 0.02; in mU 2 and 20.
    {"linMagToMilliUnits", 0.010, 0.030, 10, "U", "2.00", "20.00", 5, "mU"},
    // R = 0.36: S = 0.0432 -> 0.04, ref 2.18; in ps 40 and 2180.
    {"groupDelayNsToPs", 2.0, 2.36, 10, "ns", "40.00", "2180.00", 5, "ps"},
    {"groupDelayUsToNs", 2.0, 2.36, 10, "us", "40.00", "2180.00", 5, "ns"},
    // S = 0.000036 -> 0.000, ref 1.0: still below 0.1 in ns, on to ps; then
    // raised to the floor.
    {"groupDelayUsTwiceToPs", 1.0, 1.0003, 10, "us", "0.01", "1000000.00", 5, "ps"},
    // R = 0.034: S = 0.00408 -> 0.004, raised to the floor 0.01; ref 0.517.
    {"scaleFloor", 0.5, 0.534, 10, "dB", "0.01", "0.52", 5, "dB"},
    // R = 20.8: S = 2.496 -> 2.5 -> 2 (ties to even); ref 10.4 -> 10.
    {"coarseScaleTieToEven", 0.0, 20.8, 10, "dB", "2.00", "10.00", 5, "dB"},
    // R = 0.25: ref 0.125 -> 0.12 (ties to even), S = 0.03.
    {"referenceTieToEven", 0.0, 0.25, 10, "dB", "0.03", "0.12", 5, "dB"},
    // S = 1.2e4 mU per division: back to U.
    {"milliUnitsToUnits", 0.0, 100000.0, 10, "mU", "12.00", "50.00", 5, "U"},
    // S = 2400 ps, coarser to ns only.
    {"psToNs", 1000.0, 21000.0, 10, "ps", "2.40", "11.00", 5, "ns"},
    // A scale that rounds to 0 at one decimal is 1 (only with many divisions).
    {"zeroScaleAtOneDecimal", 1.0, 2.0, 30, "deg", "1.00", "1.50", 6, "deg"},
};

class Autoscale : public ::testing::TestWithParam<AutoscaleCase> {};

TEST_P(Autoscale, ProposesScaleReferenceAndUnits) {
  const AutoscaleCase& c = GetParam();
  // Extremes in the middle of the trace, as a real trace has them.
  const std::vector<double> values{(c.min + c.max) / 2, c.max, c.min, (c.min + c.max) / 2};
  const auto p = autoscale::SelectAutoscale(values, c.divisions, c.units);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->scaleText, c.scaleText);
  EXPECT_EQ(p->refText, c.refText);
  EXPECT_EQ(p->refPosition, c.refPosition);
  EXPECT_EQ(p->units, c.unitsAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, Autoscale, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AutoscaleFlat, ConstantTraceOrSinglePointProposesNothing) {
  EXPECT_FALSE(autoscale::SelectAutoscale(std::vector<double>(51, -12.5), 10, "dB"));
  EXPECT_FALSE(autoscale::SelectAutoscale(std::vector<double>{3.0}, 10, "dB"));
  EXPECT_FALSE(autoscale::SelectAutoscale(std::vector<double>{}, 10, "dB"));
}

}  // namespace
