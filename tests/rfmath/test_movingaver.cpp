/*
 * Feeds a per-point moving average of complex samples and checks the means and fill counters that
 * come back. A call to init sets the number of points and the sample count; until then AverData
 * and CounterValue raise a subscript error. AverData then takes one sample for a point numbered
 * from 1 and hands back the mean of that point's latest samples, including the new one. Each point
 * keeps its own history, so sweeps may interleave points freely.
 */
#include <gtest/gtest.h>

#include <complex>
#include <deque>
#include <random>
#include <vector>

#include "raises.h"
#include "rfmath/movingaver.h"

namespace {

TEST(MovingAver, TwoSampleAverage) {
  MovingAver a;
  ASSERT_EQ(a.init(3, 2), 2);
  // Inputs 1, 2, 3, 4: the first mean covers one sample, the last is (3 + 4) / 2 = 3.5. The
  // counter is one more than the samples held, so it stops at 3.
  const double want[] = {1, 1.5, 2.5, 3.5};
  const int counters[] = {2, 3, 3, 3};
  for (int k = 0; k < 4; ++k) {
    double re, im;
    a.AverData(2, k + 1, -(k + 1), re, im);
    EXPECT_DOUBLE_EQ(re, want[k]) << k;
    EXPECT_DOUBLE_EQ(im, -want[k]) << k;
    EXPECT_EQ(a.CounterValue(2), counters[k]) << k;
  }
  EXPECT_EQ(a.CounterValue(1), 1);  // other points untouched
}

TEST(MovingAver, CountOfOneReturnsEverySample) {
  MovingAver a;
  ASSERT_EQ(a.init(1, 1), 1);
  for (double v : {3.0, -7.5, 0.25, 1e6}) {
    double re, im;
    a.AverData(1, v, 2 * v, re, im);
    EXPECT_EQ(re, v);
    EXPECT_EQ(im, 2 * v);
  }
}

// The count in use is held within 1 to 255, and init returns it.
TEST(MovingAver, CountIsClamped) {
  MovingAver a;
  EXPECT_EQ(a.init(10, 0), 1);
  EXPECT_EQ(a.init(10, -4), 1);
  EXPECT_EQ(a.init(10, 300), 255);
  EXPECT_EQ(a.init(10, 255), 255);
}

TEST(MovingAver, InitClearsEverything) {
  MovingAver a;
  a.init(2, 3);
  double re, im;
  for (double v : {5.0, 6.0, 7.0, 8.0}) a.AverData(1, v, v, re, im);
  // Same sizes as before, yet the history must still go, or the next mean would mix in old
  // samples.
  a.init(2, 3);
  EXPECT_EQ(a.CounterValue(1), 1);
  a.AverData(1, 1, -1, re, im);
  EXPECT_EQ(re, 1);
  EXPECT_EQ(im, -1);
}

// Against the mean of the last n samples kept in full, for interleaved points.
TEST(MovingAver, MatchesMeanOfLastSamples) {
  for (int16_t n : {2, 3, 16, 255}) {
    constexpr int kPoints = 5;
    MovingAver a;
    ASSERT_EQ(a.init(kPoints, n), n);
    std::vector<std::deque<std::complex<double>>> kept(kPoints + 1);
    std::mt19937 rng(1234 + n);
    std::uniform_real_distribution<double> u(-1, 1);
    // More than three times the count, so old samples are replaced several times over.
    for (int sweep = 0; sweep < 3 * n + 7; ++sweep) {
      for (int p = 1; p <= kPoints; ++p) {
        const std::complex<double> z(u(rng), u(rng));
        kept[p].push_back(z);
        if (static_cast<int>(kept[p].size()) > n) kept[p].pop_front();
        std::complex<double> mean = 0;
        for (auto v : kept[p]) mean += v;
        mean /= static_cast<double>(kept[p].size());
        double re, im;
        a.AverData(p, z.real(), z.imag(), re, im);
        ASSERT_NEAR(re, mean.real(), 1e-12) << "n " << n << " sweep " << sweep << " point " << p;
        ASSERT_NEAR(im, mean.imag(), 1e-12) << "n " << n << " sweep " << sweep << " point " << p;
        ASSERT_EQ(a.CounterValue(p), static_cast<int>(kept[p].size()) + 1);
      }
    }
  }
}

TEST(MovingAver, IndexOutsidePointsIsSubscriptError) {
  MovingAver a;
  double re, im;
  EXPECT_EQ(RaisedNumber([&] { a.AverData(1, 1, 1, re, im); }), rt::ErrSubscript);  // before init
  EXPECT_EQ(RaisedNumber([&] { (void)a.CounterValue(1); }), rt::ErrSubscript);
  a.init(4, 2);
  EXPECT_EQ(RaisedNumber([&] { a.AverData(5, 1, 1, re, im); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([&] { a.AverData(-1, 1, 1, re, im); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([&] { a.AverData(0, 1, 1, re, im); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([&] { (void)a.CounterValue(5); }), rt::ErrSubscript);
  // Index 0 can be read, though AverData refuses it.
  EXPECT_EQ(a.CounterValue(0), 0);
  EXPECT_EQ(RaisedNumber([&] { a.init(10002, 2); }), rt::ErrSubscript);
  // The refused init leaves point 4 usable.
  EXPECT_EQ(RaisedNumber([&] { a.AverData(4, 1, 1, re, im); }), 0);
}

TEST(MovingAver, OverflowRaises) {
  MovingAver a;
  a.init(1, 2);
  double re, im;
  a.AverData(1, 1.5e308, 0, re, im);
  // The sum 3e308 exceeds double range although the mean, 1.5e308, would fit.
  EXPECT_EQ(RaisedNumber([&] { a.AverData(1, 1.5e308, 0, re, im); }), rt::ErrOverflow);
}

}  // namespace
