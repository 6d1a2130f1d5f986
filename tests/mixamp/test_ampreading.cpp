// The amplifier windows' arithmetic on readings: the 1 dB search with its
// tie rule, the fit windows at the ends of the level list, a fit with no
// solution, and the phase fold.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mixamp/ampreading.h"
#include "rfmath/regression.h"

namespace {

struct SearchRow {
  const char* name;
  std::vector<double> gains;  // by level index, the last at -20 dBm
  int k;                      // the level found
  amp::FitWindow window;
};

class CompressionSearch : public ::testing::TestWithParam<SearchRow> {};

TEST_P(CompressionSearch, FindsTheLevelNearestOneDbDownAndItsWindow) {
  const SearchRow& r = GetParam();
  const int last = static_cast<int>(r.gains.size()) - 1;
  const int k = amp::CompressionLevel(r.gains, r.gains.back());
  EXPECT_EQ(k, r.k);
  const amp::FitWindow w = amp::FitWindowAround(k, last);
  EXPECT_EQ(w.first, r.window.first);
  EXPECT_EQ(w.last, r.window.last);
}

// 24 levels (+3 .. -20 dBm): index 23 is the small-signal gain G0 = 20.
std::vector<double> Gains(std::initializer_list<std::pair<int, double>> drops) {
  std::vector<double> g(24, 20.0);
  for (auto [i, d] : drops) g[static_cast<size_t>(i)] = 20.0 - d;
  return g;
}

INSTANTIATE_TEST_SUITE_P(
    Levels, CompressionSearch,
    ::testing::Values(
        // A gain that only rises never leaves the last level: levels 21..23.
        SearchRow{"gainNeverFalls", std::vector<double>(24, 20.0), 23, {21, 23}},
        SearchRow{"compressionNearMinus20", Gains({{22, 0.9}, {21, 1.8}, {20, 2.7}}), 22, {20, 23}},
        SearchRow{"compressionAtTheTop", Gains({{2, 0.6}, {1, 0.8}, {0, 0.95}}), 0, {0, 2}},
        // 0.75 and 1.25 dB are equally near 1 dB: the lower level (index 9) wins.
        SearchRow{"tieKeepsTheLowerLevel", Gains({{9, 0.75}, {8, 1.25}, {7, 2.0}}), 9, {7, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuadraticFit, NoParabolaThroughFewerThanThreeDistinctPoints) {
  RegressionObject fit;
  const std::array<double, 5> same = {2, 2, 2, 3, 3};
  const std::array<double, 5> y = {1, 2, 3, 4, 5};
  EXPECT_FALSE(amp::QuadraticAt(fit, same, y, {0, 4}, 2.5));
  // y = x^2 - 1 through three distinct points is read exactly.
  const std::array<double, 3> x = {-1, 0, 2};
  const std::array<double, 3> y2 = {0, -1, 3};
  const auto v = amp::QuadraticAt(fit, x, y2, {0, 2}, 3);
  ASSERT_TRUE(v);
  EXPECT_NEAR(*v, 8, 1e-9);
  // Powers moved beyond 1e77 (an attenuation typed as -1E+144 dB), whose
  // fourth powers overflow, and a parabola that overflows at the power read:
  // no parabola either, and no error.
  const std::array<double, 3> far = {1e144, 1e144 + 1e128, 1e144 + 2e128};
  EXPECT_FALSE(amp::QuadraticAt(fit, far, y2, {0, 2}, 1e144));
  const std::array<double, 3> steep = {0, 1, 2};
  const std::array<double, 3> y3 = {0, 1e300, 4e300};
  EXPECT_FALSE(amp::QuadraticAt(fit, steep, y3, {0, 2}, 1e10));
}

TEST(PhaseFold, DifferencesAcrossTheBoundaryComeBackWithinHalfATurn) {
  EXPECT_DOUBLE_EQ(amp::FoldDegrees(350), -10);    // 175 - (-175)
  EXPECT_DOUBLE_EQ(amp::FoldDegrees(-350), 10);
  EXPECT_DOUBLE_EQ(amp::FoldDegrees(12.5), 12.5);
  EXPECT_DOUBLE_EQ(amp::FoldDegrees(-180), 180);
}

TEST(ChartBounds, WholeNumbersOutsideTheDataAndNeverZero) {
  EXPECT_EQ(amp::ChartLower(-3.2), -5);
  EXPECT_EQ(amp::ChartUpper(12.4), 13);
  EXPECT_EQ(amp::ChartLower(1.5), -0.5);  // Int(0.5) = 0
  EXPECT_EQ(amp::ChartUpper(-0.5), 0.5);
}

}  // namespace
