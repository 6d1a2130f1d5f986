// The dialog's network spline against scipy's natural cubic spline.
#include <cmath>

#include "tests/enhancement/fixture.h"

namespace {

using kxtest::FixtureOracle;

class NetSpline : public kxtest::EnhancementWindow {};

TEST_F(NetSpline, MatchesScipyInsideAndHoldsTheEndsBeyondTheTable) {
  ASSERT_TRUE(FixtureOracle().ok);
  const auto& xy = FixtureOracle().blocks.at("splinexy");
  const auto n = static_cast<int16_t>(xy.size());
  for (size_t k = 0; k < xy.size(); ++k) {
    // The spline's tables are filled from index 1, so oracle row 0 goes into slot 1 and row n - 1
    // into slot n.
    dialog->Spline.SplineX[k + 1] = xy[k][0];
    dialog->Spline.SplineY[k + 1] = xy[k][1];
  }
  // The fit works on the table just filled, so it has to come before the first splint2, which
  // takes the same n.
  dialog->spline2(n);
  // The 1 + |y| factor makes the tolerance absolute near zero and relative for large values.
  for (const auto& row : FixtureOracle().blocks.at("splinet"))
    EXPECT_NEAR(dialog->splint2(row[0], n), row[1], 1e-9 * (1 + std::abs(row[1]))) << row[0];
}

TEST_F(NetSpline, TwoPointsGiveTheirLineBetweenThem) {
  NetworkSpline& s = dialog->Spline;
  s.SplineX[1] = 1e9;
  s.SplineX[2] = 2e9;
  s.SplineY[1] = 0.5;
  s.SplineY[2] = -0.5;
  dialog->spline2(2);
  EXPECT_DOUBLE_EQ(dialog->splint2(3e9, 2), -0.5);  // the end held
  EXPECT_DOUBLE_EQ(dialog->splint2(0.2e9, 2), 0.5);
  // A natural spline has no curvature at its ends, so two points give a straight line: a quarter
  // of the way, 0.5 - 0.25 * 1 = 0.25.
  EXPECT_DOUBLE_EQ(dialog->splint2(1.25e9, 2), 0.25);
}

TEST_F(NetSpline, OnePointShowsTheErrorAndFails) {
  dialog->Spline.SplineX[1] = 1e9;
  // Fitting one point must not throw; the error is expected from the evaluation.
  dialog->spline2(1);
  EXPECT_THROW(dialog->splint2(1e9, 1), rt::Error);
  const auto* m = LastMessage();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->prompt, "Cubic Spline data error");
  EXPECT_EQ(m->title, "Load Measurements");
  EXPECT_EQ(m->style, platform::ui::vbExclamation);
}

TEST(NetworkSplineCapacity, RefusesMorePointsThanItHolds) {
  NetworkSpline s(1000);
  // One point above the capacity of 1000 given to the constructor.
  EXPECT_THROW(s.spline2(1001), rt::Error);
}

}  // namespace
