// The plan entry's decisions that hold no widget: what a kept calibration
// becomes against its own plan, the step text of status panel 6 and the
// +3 dBm note, with the worked values of the plan-entry rules.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/planentry.h"
#include "state/sweepplan.h"

namespace {

using planentry::KeptCal;

// A calibration measured from 10 MHz to 1 GHz in 201 points.
constexpr CalPlanRecord kCal{10e6, 1e9, 4.95e6, 201};

struct KeptRow {
  const char* name;
  double start, stop;
  int32_t points;
  double stopAsEntered;  // NAN: the stop itself
  KeptCal expected;
};

class KeptCalDecision : public ::testing::TestWithParam<KeptRow> {};

TEST_P(KeptCalDecision, AgainstTheCalibrationsOwnPlan) {
  const KeptRow& r = GetParam();
  const double entered = std::isnan(r.stopAsEntered) ? r.stop : r.stopAsEntered;
  EXPECT_EQ(planentry::DecideKeptCal(kCal, r.start, r.stop, r.points, entered), r.expected);
}

INSTANTIATE_TEST_SUITE_P(
    PlanEntry, KeptCalDecision,
    ::testing::Values(
        // Within the 0.999 / 1.001 margins: carried over by interpolation.
        KeptRow{"withinMargins", 9.995e6, 1.0005e9, 201, NAN, KeptCal::Interpolated},
        KeptRow{"startBelowMargin", 9e6, 1e9, 201, NAN, KeptCal::RestoredStartOutside},
        KeptRow{"stopAboveMargin", 10e6, 1.1e9, 201, NAN, KeptCal::RestoredStopOutside},
        // The user typed the calibration's stop; the grid then overshot it.
        KeptRow{"stopTypedAsCalStop", 10e6, 1.1e9, 201, 1e9, KeptCal::Interpolated},
        // Both outside: the start is reported.
        KeptRow{"bothOutside", 5e6, 2e9, 201, NAN, KeptCal::RestoredStartOutside},
        KeptRow{"samePlan", 10e6, 1e9, 201, NAN, KeptCal::Exact},
        KeptRow{"otherCount", 10e6, 1e9, 401, NAN, KeptCal::Interpolated},
        KeptRow{"narrower", 100e6, 500e6, 201, NAN, KeptCal::Interpolated}),
    [](const auto& info) { return std::string(info.param.name); });

struct PanelRow {
  const char* name;
  bool cw;
  double step;
  const char* text;
};

class StepPanel : public ::testing::TestWithParam<PanelRow> {};

TEST_P(StepPanel, ShowsTheStepInItsUnit) {
  EXPECT_EQ(sweepplan::StepPanelText(GetParam().cw, GetParam().step), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    PlanEntry, StepPanel,
    ::testing::Values(PanelRow{"cw", true, 2.5e6, " CW"},
                      // 500 to 1500 MHz in 401 points.
                      PanelRow{"megahertz", false, 2.5e6, "2.5000 MHz"},
                      PanelRow{"at100kHz", false, 100000, "100.0000 kHz"},
                      PanelRow{"justAbove100kHz", false, 100010, "0.1000 MHz"},
                      // 201 points from 1 MHz to 2 MHz.
                      PanelRow{"kilohertz", false, 5000, "5.0000 kHz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanEntry, LevelNoteAboveThreeDbmAndFourGigahertz) {
  EXPECT_TRUE(planentry::LevelNoteApplies(5, true, 4.5e9, 4.5e9));
  EXPECT_FALSE(planentry::LevelNoteApplies(3, true, 4.5e9, 4.5e9));
  // In CW mode the CW frequency counts, not the swept stop.
  EXPECT_FALSE(planentry::LevelNoteApplies(5, true, 1e9, 5e9));
  EXPECT_TRUE(planentry::LevelNoteApplies(5, false, 1e9, 5e9));
  EXPECT_FALSE(planentry::LevelNoteApplies(5, false, 1e9, 4e9));
}

}  // namespace
