#include <gtest/gtest.h>

#include "rfmath/movingaver.h"
#include "state/sweepstate.h"

namespace {

TEST(SweepState, StartsIdleAndOff) {
  platform::ResetModuleState<SweepState>();
  const SweepState& s = Sweep();
  EXPECT_FALSE(s.SweepRunning);
  EXPECT_TRUE(s.SweepIdle);
  EXPECT_FALSE(s.AverChangePending || s.AverOffPending || s.LevelChangePending ||
               s.BandwidthChangePending || s.ShutdownRequested || s.CalStepState ||
               s.RedrawTick || s.RestartTimer1);
  EXPECT_EQ(s.NumAverages, 1);
  EXPECT_EQ(s.TriggerMode, 0);
  EXPECT_EQ(s.TriggerModeNew, 0);
  EXPECT_EQ(s.PointsReceived + s.SweepPointIndex + s.SweepDrawPos, 0);
}

TEST(SweepState, AveragersAreFourObjectsKeptOnceCreated) {
  platform::ResetModuleState<SweepState>();
  SweepState& s = Sweep();
  MovingAver* a1 = &s.SweepAver1();
  EXPECT_EQ(&s.SweepAver1(), a1);
  EXPECT_NE(&s.SweepAver2(), a1);
  EXPECT_NE(&s.SweepAver3(), &s.SweepAver2());
  EXPECT_NE(&s.SweepAver4(), &s.SweepAver3());
}

}  // namespace
