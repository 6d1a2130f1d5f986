// The sweep engine's four averagers: each loop averages different
// parameters in them at once (the S11+S21 loop raw S11 in one and raw S21 in
// another), so one must never take another's samples.
#include <gtest/gtest.h>

#include "rfmath/movingaver.h"
#include "state/sweepstate.h"

namespace {

TEST(SweepState, AveragersKeepTheirOwnSamples) {
  platform::ResetModuleState<SweepState>();
  SweepState& s = Sweep();
  MovingAver* aver[] = {&s.SweepAver1(), &s.SweepAver2(), &s.SweepAver3(), &s.SweepAver4()};
  for (MovingAver* a : aver) a->init(3, 4);
  // Averager k gets k + 1 samples of value k at point 2.
  for (int k = 0; k < 4; ++k)
    for (int n = 0; n <= k; ++n) {
      double re = 0, im = 0;
      aver[k]->AverData(2, k, -k, re, im);
    }
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(aver[k]->CounterValue(2), k + 2);
    double re = 0, im = 0;
    aver[k]->AverData(2, k, -k, re, im);
    EXPECT_DOUBLE_EQ(re, k);
    EXPECT_DOUBLE_EQ(im, -k);
  }
  // Kept once created: the same averager, with its samples, on the next call.
  EXPECT_EQ(&s.SweepAver1(), aver[0]);
  EXPECT_EQ(s.SweepAver1().CounterValue(2), 3);
}

}  // namespace
