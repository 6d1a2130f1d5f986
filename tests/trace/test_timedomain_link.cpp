// TavrinLink's build of the time-domain view: a fixed 2048-sample transform
// of 1024 harmonics, and a fixed grid 6.103516e-11 s apart from -5 ns whose
// spline covers the first 2027 samples and whose search the first 2047.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/state.h"
#include "state/sweepplan.h"
#include "trace/timedomain.h"

namespace {

double FixedGrid(int k) { return (k - 1) * 6.103516e-11 - 5e-9; }

class LinkTimeDomain : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<TimeDomainState>();
  }
};

TEST_F(LinkTimeDomain, FixedSizeWhateverThePointCount) {
  for (int points : {512, 4096, 201}) EXPECT_EQ(TDTransformSize(points), 2048) << points;
  Plan().NumPoints = 4096;
  TimeDomainTransform("Rect", "Short", 5, 50);
  // The DC term alone, spread over 2048 samples.
  EXPECT_NEAR(TimeDomain().TDImpulse[0], -1.0 / 2048, 1e-15);
  EXPECT_NEAR(TimeDomain().TDStep[2048], -1, 1e-12);
  EXPECT_EQ(TimeDomain().TDStep[2049], 0);
}

TEST_F(LinkTimeDomain, FixedGridIgnoresTheSpan) {
  Plan().NumPoints = 512;
  Plan().TDSpan = 100;
  TimeDomainState& td = TimeDomain();
  for (int k = 1; k <= 2048; ++k) td.TDStep[k] = std::cos(k / 40.0);
  TDSetup();
  for (int k = 1; k <= 2027; ++k)
    ASSERT_NEAR(TDSplineResample(FixedGrid(k)), td.TDStep[k], 1e-12) << k;
  // Past the spline's end the second derivatives are 0: straight lines
  // between samples, up to the search's last sample.
  EXPECT_NEAR(TDSplineResample((FixedGrid(2030) + FixedGrid(2031)) / 2),
              (td.TDStep[2030] + td.TDStep[2031]) / 2, 1e-12);
  EXPECT_NEAR(TDSplineResample(FixedGrid(2047)), td.TDStep[2047], 1e-12);
  EXPECT_EQ(Plan().TDSpan, 100);
}

}  // namespace
