/*
 * Checks the scaling of the main window's layout to the screen size, in twips. Each table row
 * takes the design layout, scales it in place by the factors of one screen and compares a single
 * coordinate of one control. The expected values are written as products of design sizes and
 * factors, so a failing row shows which rule it broke. Two further tests cover the raw factors and
 * the window itself, which the rows do not reach.
 */
#include <gtest/gtest.h>

#include <string>

#include "program/layoutscale.h"

namespace {

using layout::Control;

// Design values the goldens below start from.
constexpr double kAveragingWidth = 1040, kSmoothingWidth = 1040, kDisplayWidth = 2590;
constexpr double kOptionHeight = 240, kManualHeight = 300, kFrameHeight = 1800;

enum Field { Left, Top, Width, Height };

struct ScaleRow {
  // Becomes part of the GoogleTest case name, so it must be unique within its table and contain
  // only letters, digits and underscores.
  const char* name;
  double screenWidth, screenHeight;  // twips
  Control control;
  Field field;
  double expected;  // twips
};

double Get(const layout::Geometry& g, Field f) {
  switch (f) {
    case Left: return g.Left;
    case Top: return g.Top;
    case Width: return g.Width;
    case Height: return g.Height;
  }
  // Reached only by a value outside the four enumerators; it keeps the function from ending
  // without a result.
  return 0;
}

class ScaleTest : public ::testing::TestWithParam<ScaleRow> {};

TEST_P(ScaleTest, TableValue) {
  const ScaleRow& r = GetParam();
  // ScaleLayout changes its argument, so every row starts from a fresh design layout and does not
  // depend on the rows before it.
  layout::MainLayout m = layout::DesignLayout();
  layout::ScaleLayout(m, layout::ScreenFactorsOf(r.screenWidth, r.screenHeight));
  EXPECT_NEAR(Get(m[r.control], r.field), r.expected, 1e-6);
}

// Screen sizes are pixels times 15 twips.
constexpr double kW1920 = 1920 * 15, kH1080 = 1080 * 15;
// The design screen is 15360 by 11520 twips, so 28800 / 15360 = 1.875 and 16200 / 11520 = 1.40625.
constexpr double kX = 1.875, kY = 1.40625;

INSTANTIATE_TEST_SUITE_P(
    HdScreen, ScaleTest,
    ::testing::Values(
        ScaleRow{"measurementLeft", kW1920, kH1080, layout::Measurement, Left, 675},
        ScaleRow{"measurementTop", kW1920, kH1080, layout::Measurement, Top, 8280 * kY},
        ScaleRow{"stopLeftInFrame", kW1920, kH1080, layout::StopMeasurement, Left, 1320 * kX},
        ScaleRow{"averagingWidth", kW1920, kH1080, layout::AveragingCtrl, Width,
                 kAveragingWidth * 0.75 * kX},
        // Each frame follows the previous one by a tenth of that one's scaled width.
        ScaleRow{"smoothingLeft", kW1920, kH1080, layout::SmootCtrl, Left,
                 3120 * kX + 1.1 * kAveragingWidth * 0.75 * kX},
        ScaleRow{"displayLeft", kW1920, kH1080, layout::DisplaySelect, Left,
                 3120 * kX + 1.1 * kAveragingWidth * 0.75 * kX + 1.1 * kSmoothingWidth * 0.75 * kX},
        ScaleRow{"triggerHeightIsDisplays", kW1920, kH1080, layout::TriggerSelect, Height,
                 kFrameHeight * kY},
        ScaleRow{"freeRunHeightByY", kW1920, kH1080, layout::FreeRun, Height, kOptionHeight * kY},
        // The other trigger options grow by X and stack on their own new height.
        ScaleRow{"posTriggerHeightByX", kW1920, kH1080, layout::PosTrigger, Height,
                 kOptionHeight * kX},
        ScaleRow{"posTriggerTop", kW1920, kH1080, layout::PosTrigger, Top,
                 360 * kY + kOptionHeight * kX},
        ScaleRow{"manTriggerTop", kW1920, kH1080, layout::ManTrigger, Top,
                 360 * kY + 2 * kOptionHeight * kX + 1.2 * kOptionHeight * kX},
        ScaleRow{"manualButtonHeightDamped", kW1920, kH1080, layout::ManTrigButton, Height,
                 kManualHeight * 1.2625},
        ScaleRow{"manualButtonWidthKept", kW1920, kH1080, layout::ManTrigButton, Width, 640},
        ScaleRow{"manualButtonLeft", kW1920, kH1080, layout::ManTrigButton, Left,
                 350 * kX + 1.3 * 240},
        ScaleRow{"calButtonLeft", kW1920, kH1080, layout::SetCal, Left, 10440 * kX},
        ScaleRow{"markersButtonTop", kW1920, kH1080, layout::Cursors, Top, 360 * kY},
        ScaleRow{"graphWidth", kW1920, kH1080, layout::PicGraph, Width, 14400 * kX}),
    [](const auto& info) { return std::string(info.param.name); });

// On the design screen both factors are 1, and the table still applies.
INSTANTIATE_TEST_SUITE_P(
    DesignScreen, ScaleTest,
    ::testing::Values(
        ScaleRow{"averagingLeft", 15360, 11520, layout::AveragingCtrl, Left, 3120},
        ScaleRow{"averagingThreeQuarterWidth", 15360, 11520, layout::AveragingCtrl, Width,
                 0.75 * kAveragingWidth},
        ScaleRow{"smoothingFollows", 15360, 11520, layout::SmootCtrl, Left,
                 3120 + 1.1 * 0.75 * kAveragingWidth},
        ScaleRow{"displayWidth", 15360, 11520, layout::DisplaySelect, Width, 0.8 * kDisplayWidth},
        // A small screen does not shrink the layout.
        ScaleRow{"smallScreenMeasurementTop", 800 * 15, 600 * 15, layout::Measurement, Top, 8280},
        ScaleRow{"smallScreenGraphHeight", 800 * 15, 600 * 15, layout::PicGraph, Height, 7920}),
    [](const auto& info) { return std::string(info.param.name); });

// The factors are kept below one here (12000 / 15360 = 0.78125); the limit at one shows only in
// the scaled layout. Exact comparison works because these values are whole fractions of powers of
// two, which a float holds without rounding.
TEST(ScreenFactors, StoredAsComputedAlsoBelowOne) {
  const auto hd = layout::ScreenFactorsOf(kW1920, kH1080);
  EXPECT_EQ(hd.WinScaleX, 1.875f);
  EXPECT_EQ(hd.WinScaleY, 1.40625f);
  const auto small = layout::ScreenFactorsOf(800 * 15, 600 * 15);
  EXPECT_EQ(small.WinScaleX, 0.78125f);
  EXPECT_EQ(small.WinScaleY, 0.78125f);
}

// Both layouts are copies of the same design, so the small screen's result owes nothing to the
// large one's. With both factors at 0.78125 the window must keep its design size.
TEST(ScaleLayout, WindowGrowsButNeverShrinks) {
  const layout::MainLayout design = layout::DesignLayout();
  layout::MainLayout hd = design;
  layout::ScaleLayout(hd, layout::ScreenFactorsOf(kW1920, kH1080));
  EXPECT_DOUBLE_EQ(hd.window.Width, design.window.Width * kX);
  EXPECT_DOUBLE_EQ(hd.window.Height, design.window.Height * kY);
  layout::MainLayout small = design;
  layout::ScaleLayout(small, layout::ScreenFactorsOf(800 * 15, 600 * 15));
  EXPECT_DOUBLE_EQ(small.window.Width, design.window.Width);
  EXPECT_DOUBLE_EQ(small.window.Height, design.window.Height);
}

}  // namespace
