#include "rfmath/blockmath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/rterror.h"
#include "rfmath/complex.h"

namespace {

// xorshift over -s .. s.
struct Random {
  uint64_t x = 0x9E3779B97F4A7C15ull;
  double Next(double s) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return s * (2.0 * static_cast<double>(x >> 11) / 9007199254740992.0 - 1);
  }
};

// The phase of points spread over the plane and over many magnitudes, of
// points whose angle sits on a boundary between two floats (where only the
// library's arctangent decides the rounding), and of the axes and the clamp
// of the real part: bit for bit PhaseDeg.
TEST(BlockMath, PhaseIsPhaseDegBitForBit) {
  Random r;
  std::vector<double> re, im;
  for (int k = 0; k < 200000; ++k) {
    const double scale = std::pow(10.0, r.Next(6));
    re.push_back(r.Next(scale));
    im.push_back(r.Next(scale));
  }
  for (int k = 0; k < 50000; ++k) {
    // Half way between a float and the next one up, as a double.
    const float f = static_cast<float>(r.Next(3.14));
    const double mid = (static_cast<double>(f) +
                        static_cast<double>(std::nextafter(f, std::numeric_limits<float>::max()))) /
                       2;
    re.push_back(std::cos(mid));
    im.push_back(std::sin(mid));
  }
  const double edges[][2] = {{0, 0},     {0, 1},      {0, -1},    {-1, 0},      {1, 0},
                             {-0.0, 1},  {1e-9, 1},   {-1e-9, 1}, {5e-10, -2},  {-1, -0.0},
                             {-1, 1e-300}, {1e-300, 1e-300}, {1, 1e300}, {-2, 2}, {3, -3},
                             // angles where a float's spacing is coarser than a normal one's
                             {1, 1e-40}, {1, -3e-39}, {2, 3e-45}, {1, 7e-46}, {-1, 1e-40},
                             // near 2^900, where the block takes PhaseDeg's own path
                             {6e270, 6e270}, {-6e270, 5e270}, {1e-300, 8e270}, {8e270, -1e-300}};
  for (const auto& e : edges) {
    re.push_back(e[0]);
    im.push_back(e[1]);
  }
  std::vector<float> out(re.size());
  ASSERT_TRUE(rfmath::PhaseDegBlock(re.data(), im.data(), static_cast<int>(re.size()), out.data()));
  int differ = 0;
  for (std::size_t k = 0; k < re.size(); ++k)
    if (out[k] != PhaseDeg(re[k], im[k]) && ++differ < 5)
      ADD_FAILURE() << re[k] << " " << im[k] << ": " << out[k] << " " << PhaseDeg(re[k], im[k]);
  EXPECT_EQ(differ, 0);
}

TEST(BlockMath, MagnitudeAndDecibelsAreCMagAndCdBBitForBit) {
  Random r;
  std::vector<double> re, im;
  for (int k = 0; k < 20000; ++k) {
    const double scale = std::pow(10.0, r.Next(8));
    re.push_back(r.Next(scale));
    im.push_back(r.Next(scale));
  }
  re.push_back(0), im.push_back(0);  // on the logarithm's floor
  re.push_back(1e-12), im.push_back(0);
  const int n = static_cast<int>(re.size());
  std::vector<double> mag(re.size()), db(re.size());
  ASSERT_TRUE(rfmath::CMagBlock(re.data(), im.data(), n, mag.data()));
  ASSERT_TRUE(rfmath::CdBBlock(re.data(), im.data(), n, db.data()));
  for (int k = 0; k < n; ++k) {
    ASSERT_EQ(mag[k], CMag(re[k], im[k])) << k;
    ASSERT_EQ(db[k], CdB(re[k], im[k])) << k;
  }
}

// The SWR of every magnitude a float takes up to the clip (every 61st
// float from 0 to past 0.99, where the quotient's float may round either
// way), of points over the plane at many magnitudes, and by a scale: bit
// for bit the point-by-point form.
TEST(BlockMath, SwrIsTraceSwrBitForBit) {
  constexpr uint32_t kStride = 61;
  const uint32_t last = std::bit_cast<uint32_t>(0.995f);
  Random r;
  std::vector<double> re, im, v;
  int differ = 0;
  const auto compare = [&](double scale) {
    v.resize(re.size());
    ASSERT_TRUE(rfmath::SwrBlock(re.data(), im.data(), static_cast<int>(re.size()), scale, v.data()));
    for (std::size_t k = 0; k < re.size(); ++k)
      if (v[k] != TraceSwr(re[k], im[k]) / scale && ++differ < 5)
        ADD_FAILURE() << re[k] << " " << im[k] << " by " << scale << ": " << v[k] << " "
                      << TraceSwr(re[k], im[k]) / scale;
  };
  for (uint32_t u = 0; u <= last;) {
    re.clear();
    im.clear();
    for (; u <= last && re.size() < 65536; u += kStride) {
      re.push_back(std::bit_cast<float>(u));
      im.push_back(0);
    }
    compare(1);
  }
  re.clear();
  im.clear();
  for (int k = 0; k < 200000; ++k) {
    const double scale = std::pow(10.0, r.Next(4) - 2);
    re.push_back(r.Next(scale));
    im.push_back(r.Next(scale));
  }
  compare(1);
  compare(0.001);
  EXPECT_EQ(differ, 0);
}

bool Raises(const std::function<void()>& f) {
  try {
    f();
  } catch (const rt::Error&) {
    return true;
  }
  return false;
}

// The block reports a fault exactly when the scalar routine raises on one of
// its points (only then does the caller redo it point by point).
// The spread into a row of pairs writes the even places 0 .. 2n - 2 and
// nothing else, from every alignment of the row (the wide stores start at a
// cache line) and for counts across the four-value steps.
TEST(BlockMath, SpreadWritesOnlyTheEvenPlacesOfItsPoints) {
  alignas(64) double row[2 * 64 + 32];
  std::vector<double> v(48);
  std::vector<float> f(48);
  for (int k = 0; k < 48; ++k) v[k] = f[k] = static_cast<float>(k + 0.5);
  for (int offset = 0; offset < 8; ++offset)
    for (int n = 0; n <= 48; ++n)
      for (const bool floats : {false, true}) {
        for (std::size_t i = 0; i < std::size(row); ++i) row[i] = -1.0 - static_cast<double>(i);
        double* at = row + offset;
        if (floats)
          rfmath::SpreadEvenFloats(f.data(), n, at);
        else
          rfmath::SpreadEvenDoubles(v.data(), n, at);
        for (int i = 0; i < static_cast<int>(std::size(row)) - offset; ++i) {
          const bool written = i % 2 == 0 && i / 2 < n;
          ASSERT_EQ(at[i], written ? v[i / 2] : -1.0 - (i + offset))
              << "offset " << offset << ", n " << n << ", place " << i << (floats ? ", floats" : "");
        }
      }
}

TEST(BlockMath, ReportsThePointsTheScalarRoutineRaisesOn) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double cases[][2] = {{inf, 0}, {-inf, 0.5}, {inf, inf}, {nan, 0}, {0.5, nan},
                             {1e-300, 1e300}, {1e200, 1e200}, {1e154, 1e154}, {0.5, 0.25}};
  for (const auto& c : cases) {
    std::vector<double> re(300, 0.5), im(300, 0.25);
    re[290] = c[0];
    im[290] = c[1];
    std::vector<float> ph(300);
    std::vector<double> v(300);
    EXPECT_EQ(!rfmath::PhaseDegBlock(re.data(), im.data(), 300, ph.data()),
              Raises([&] { PhaseDeg(c[0], c[1]); }))
        << c[0] << " " << c[1];
    EXPECT_EQ(!rfmath::CMagBlock(re.data(), im.data(), 300, v.data()),
              Raises([&] { CMag(c[0], c[1]); }))
        << c[0] << " " << c[1];
    EXPECT_EQ(!rfmath::CdBBlock(re.data(), im.data(), 300, v.data()),
              Raises([&] { CdB(c[0], c[1]); }))
        << c[0] << " " << c[1];
    // The SWR block also hands a finite part too large to square to the
    // point-by-point form, which clips it.
    for (const double scale : {1.0, 0.001}) {
      const bool blockDone = rfmath::SwrBlock(re.data(), im.data(), 300, scale, v.data());
      const bool raises = Raises([&] { TraceSwr(c[0], c[1]); });
      if (raises) EXPECT_FALSE(blockDone) << c[0] << " " << c[1];
      if (blockDone) EXPECT_EQ(v[290], TraceSwr(c[0], c[1]) / scale) << c[0] << " " << c[1];
    }
    // A finite magnitude of 1 or more, however large, is the clip.
    if (std::isfinite(c[0]) && std::isfinite(c[1]) && std::hypot(c[0], c[1]) >= 1)
      EXPECT_EQ(TraceSwr(c[0], c[1]), TraceSwr(1, 0)) << c[0] << " " << c[1];
  }
}

}  // namespace

namespace {

double Ulp(double v) { return std::nextafter(std::abs(v), INFINITY) - std::abs(v); }

// CdB as 10 log10 of the squared magnitude: within a few units in the last
// place of 20 log10 |z| (the logarithm's own unit, the square's rounding and
// the factor's), the floor exact.
TEST(BlockMath, DecibelsAreTwentyLogOfTheMagnitude) {
  Random r;
  for (int k = 0; k < 20000; ++k) {
    const double scale = std::pow(10.0, r.Next(9));
    const double re = r.Next(scale), im = r.Next(scale);
    const double exact = 20 * std::log10(std::hypot(re, im));
    if (std::hypot(re, im) < 1.01e-11) continue;
    ASSERT_NEAR(CdB(re, im), exact, 6 * Ulp(exact) + 2e-15) << re << " " << im;
  }
  EXPECT_EQ(CdB(0, 0), -220);
  EXPECT_EQ(CdB(1e-12, -1e-12), -220);
  EXPECT_NEAR(CdB(1, 0), 0, 1e-15);
}

// The group delay's one factor gives the quotients taken one by one within a
// few units in the last place; a step too small for its reciprocal takes the
// quotients, and no phase change then still reads 0.
TEST(BlockMath, GroupDelayFactorIsTheQuotients) {
  Random r;
  for (int k = 0; k < 2000; ++k) {
    const double step = std::pow(10.0, 3 + std::abs(r.Next(6)));
    const double deg = r.Next(180);
    for (double unit : {1.0, 1e-6, 1e-9, 1e-12}) {
      const double quotients = deg / 57.295775 / (step * 6.2831853) / unit;
      ASSERT_NEAR(rfmath::GroupDelayOfStep(deg, step, unit), quotients, 4 * Ulp(quotients))
          << deg << " " << step << " " << unit;
    }
  }
  EXPECT_EQ(rfmath::GroupDelayOfStep(-3.6, 0, 1e-9), 0);  // a CW plan
  EXPECT_EQ(rfmath::GroupDelayOfStep(0, 1e-300, 1e-12), 0);
  EXPECT_TRUE(std::isinf(rfmath::GroupDelayOfStep(1, 1e-300, 1e-12)));
  const float phi[3] = {0, 0, -1};
  double out[3];
  EXPECT_FALSE(rfmath::GroupDelayBlock(phi + 1, phi[0], 2, 1e-300, 1e-12, out));
  ASSERT_TRUE(rfmath::GroupDelayBlock(phi + 1, phi[0], 2, 1e6, 1e-9, out));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], rfmath::GroupDelayOfStep(1, 1e6, 1e-9));
}

}  // namespace
