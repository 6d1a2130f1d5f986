// TavrinLink's build of the solvers: every client thread has its own
// calibration state, and its kits hold offsets and losses in single
// precision. Two threads calibrate different analysers at once and each
// corrects its own device.
#include <gtest/gtest.h>

#include <thread>

#include "tests/calibration/calsetup.h"

using namespace calsetup;

namespace {

static_assert(std::is_same_v<KitOffsetValue, float>);

double RoundTrip(double start, double stop, double directivityScale) {
  SetPlan(start, stop, 101);
  Rig rig;
  rig.analyser = [directivityScale](double f) {
    calmodel::Analyser a = calmodel::RealisticAnalyser(f);
    a.box1.s11 *= directivityScale;
    return a;
  };
  rig.kit1 = LossyOffsetKit();
  rig.kit2 = SecondKit();
  SetKit(1, rig.kit1);
  SetKit(2, rig.kit2);
  rig.InsertableSteps(false);
  CalcTerms12Insertable();
  double worst = 0;
  for (int i = 0; i < Plan().NumPoints; ++i) {
    const SP s = calmodel::Attenuator10dB(Freq(i));
    worst = std::max(worst, calmodel::MaxError(rig.Correct12(i, s), s));
  }
  return worst;
}

TEST(LinkBuildSolvers, EachClientThreadSolvesItsOwnCalibration) {
  double worst[2] = {1, 1};
  std::thread a([&] { worst[0] = RoundTrip(10e6, 3e9, 1); });
  std::thread b([&] { worst[1] = RoundTrip(1e9, 6e9, 3); });
  a.join();
  b.join();
  EXPECT_LT(worst[0], 1e-5);
  EXPECT_LT(worst[1], 1e-5);
}

}  // namespace
