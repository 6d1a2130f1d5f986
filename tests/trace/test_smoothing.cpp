#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "trace/trace.h"
#include "trace_fixture.h"

namespace {

constexpr float kUnwritten = -777;

struct ApertureCase {
  const char* name;
  int percent;
  int points;
  std::vector<double> weights;  // of the window, oldest point first
};

class SmoothingCases : public TraceTest, public ::testing::WithParamInterface<ApertureCase> {};

// A curved trace (part 1 = i^2, part 2 = -3i) run through the smoothing one
// point at a time, as the formatting hands points over.
TEST_P(SmoothingCases, WeightedWindowWithRepeatedEdges) {
  const ApertureCase& c = GetParam();
  const int n = static_cast<int>(c.weights.size());
  const int half = n / 2;
  Plan().NumPoints = c.points;
  Traces().SmoothPercent = static_cast<int16_t>(c.percent);
  auto x1 = [](int i) { return static_cast<double>(i) * i; };
  auto x2 = [](int i) { return -3.0 * i; };
  for (int i = 1; i <= c.points; ++i) {
    Traces().TraceData(1, i, 1) = x1(i);
    Traces().TraceData(1, i, 2) = x2(i);
    Traces().TraceDataF(1, i, 1) = kUnwritten;
  }

  for (int p = 1; p < n; ++p) SmoothTrace(1, p, 0);
  EXPECT_TRUE(sink.points.empty()) << "nothing before the window is full";
  for (int i = 1; i <= c.points; ++i) ASSERT_EQ(Traces().TraceDataF(1, i, 1), kUnwritten);

  for (int p = n; p <= c.points; ++p) SmoothTrace(1, p, 0);

  double wsum = 0;
  for (double w : c.weights) wsum += w;
  auto expected = [&](int centre, auto x) {
    double s = 0;
    // The window ends half points after its centre (n - 1 - half before).
    for (int k = 0; k < n; ++k) s += c.weights[k] * x(centre + half - n + 1 + k);
    return s / wsum;
  };
  for (int i = 1; i <= c.points; ++i) {
    // Edges repeat the nearest computed centre.
    const int centre = std::clamp(i, n - half, c.points - half);
    const double e1 = expected(centre, x1);
    const double e2 = expected(centre, x2);
    ASSERT_NEAR(Traces().TraceDataF(1, i, 1), e1, 1e-6 * std::max(1.0, std::abs(e1))) << i;
    ASSERT_NEAR(Traces().TraceDataF(1, i, 2), e2, 1e-6 * std::max(1.0, std::abs(e2))) << i;
  }

  // The first full window plots its centre, then the leading edge in order.
  ASSERT_GE(sink.points.size(), static_cast<std::size_t>(half + 1));
  EXPECT_EQ(sink.points[0].point, n - half);
  for (int d = 1; d <= half; ++d) EXPECT_EQ(sink.points[d].point, d);
  // Every point of the sweep has been plotted with its smoothed pair (with
  // n = 2 point 1 twice: as the first centre, then as its own leading edge).
  std::vector<int> plotted(c.points + 1, 0);
  for (const auto& p : sink.points) {
    ++plotted[p.point];
    EXPECT_EQ(p.value, Traces().TraceDataF(1, p.point, 1));
    EXPECT_EQ(p.second, Traces().TraceDataF(1, p.point, 2));
  }
  for (int i = 1; i <= c.points; ++i) EXPECT_EQ(plotted[i], (n == 2 && i == 1) ? 2 : 1) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Trace, SmoothingCases,
    ::testing::Values(
        // 1 % of 51 points is below one point: the trace itself, in single precision.
        ApertureCase{"onePoint", 1, 51, {1}}, ApertureCase{"twoPoints", 1, 201, {1, 1}},
        // 2 % of 201 = 4.02 -> 4, made odd -> 3
        ApertureCase{"fourBecomesThree", 2, 201, {1, 1, 1}},
        // 3 % of 201 = 6.03 -> 6 -> 5
        ApertureCase{"sixBecomesFive", 3, 201, {0.2, 1, 1, 1, 0.2}},
        ApertureCase{"seven", 7, 101, {0.2, 0.6, 1, 1, 1, 0.6, 0.2}}),
    [](const auto& info) { return std::string(info.param.name); });

// The widest aperture (10 % of 10001 points, 999 after the odd rule): the
// symmetric weights keep a ramp a ramp inside, flat over the edges.
TEST_F(TraceTest, RampKeepsItsSlopeUnderTheWidestAperture) {
  constexpr int kPoints = 10001;
  constexpr int kHalf = 499;
  Plan().NumPoints = kPoints;
  Traces().SmoothPercent = 10;
  for (int i = 1; i <= kPoints; ++i) Traces().TraceData(1, i, 1) = 0.01 * i - 20;
  for (int p = 1; p <= kPoints; ++p) SmoothTrace(1, p, 0);
  for (int i = 1; i <= kPoints; i += 37) {
    const int centre = std::clamp(i, kHalf + 1, kPoints - kHalf);
    ASSERT_NEAR(Traces().TraceDataF(1, i, 1), 0.01 * centre - 20, 2e-5) << i;
  }
}

TEST_F(TraceTest, SmoothingPlotsOnTheChannelsGraphAndTrace) {
  Plan().NumPoints = 201;
  Traces().SmoothPercent = 1;
  for (int p = 1; p <= 3; ++p) {
    Traces().TraceData(3, p, 1) = p;
    SmoothTrace(3, p, 1);
  }
  ASSERT_FALSE(sink.points.empty());
  for (const auto& p : sink.points) {
    EXPECT_EQ(p.graph, 2);
    EXPECT_EQ(p.trace, 1);
  }
  EXPECT_FLOAT_EQ(Traces().TraceDataF(3, 2, 1), 2.5f);
}

}  // namespace
