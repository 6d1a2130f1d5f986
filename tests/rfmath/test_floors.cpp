// The logarithm floor differs between Tavrin's build (1e-11) and TavrinLink's
// (1e-10); this file runs in both test programs.
#include <gtest/gtest.h>

#include "rfmath/complex.h"
#include "rfmath/twoport.h"

namespace {

// The suites are named by build so that CTest lists each test once.
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
#define FLOORS LinkFloors
constexpr double kFloor = 1e-10, kMinDb = -200, kMinDbm = -100;
#else
#define FLOORS Floors
constexpr double kFloor = 1e-11, kMinDb = -220, kMinDbm = -110;
#endif

TEST(FLOORS, Log10FloorWritesTheFloorBack) {
  double x = 0;
  EXPECT_NEAR(Log10Floor(x), kMinDb / 20, 1e-12);
  EXPECT_EQ(x, kFloor);
  double y = -5;
  (void)Log10Floor(y);
  EXPECT_EQ(y, kFloor);
  double z = 1e-3;
  EXPECT_NEAR(Log10Floor(z), -3, 1e-12);
  EXPECT_EQ(z, 1e-3);
}

TEST(FLOORS, CdBStopsAtTheFloor) {
  EXPECT_NEAR(CdB(0, 0), kMinDb, 1e-9);
  // 3e-11 lies between the two floors.
  const double between = CdB(3e-11, 0);
  if (kMinDb == -200)
    EXPECT_NEAR(between, -200, 1e-9);
  else
    EXPECT_NEAR(between, 20 * std::log10(3e-11), 1e-9);
}

TEST(FLOORS, VoltsToDbmStopsAtTheFloor) {
  EXPECT_NEAR(VoltsToDbm(50, 0), kMinDbm, 1e-9);
  EXPECT_NEAR(VoltsToDbm(50, -1), kMinDbm, 1e-9);
  // 0 dBm in 50 ohms is 0.2236 V, above both floors.
  EXPECT_NEAR(VoltsToDbm(50, std::sqrt(0.05)), 0, 1e-9);
}

}  // namespace
