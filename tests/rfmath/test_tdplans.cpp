// The time-domain transform's plans: by estimate at first, measured on
// request, and kept as text that a later process imports; a text FFTW does
// not take is refused and changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rfmath/tdinverse.h"

namespace {

// The fast sum of a spectrum of 33 lines at N = 64 against the direct sum,
// within the bound the transform keeps (1e-12 of the sum of the magnitudes).
void ExpectMatchesTheDirectSum() {
  constexpr int H = 32, N = 64;
  std::vector<double> re(H + 1), im(H + 1), fast(N), direct(N);
  double scale = 0;
  for (int n = 0; n <= H; ++n) {
    re[n] = std::cos(0.3 * n) / (1 + n);
    im[n] = std::sin(0.7 * n) / (2 + n);
    scale += std::fabs(re[n]) + std::fabs(im[n]);
  }
  rfmath::td::FftInverse fft;
  fft.Run(re.data(), im.data(), H, N, fast.data());
  rfmath::td::InverseSumDirect(re.data(), im.data(), H, N, direct.data());
  for (int m = 0; m < N; ++m) EXPECT_NEAR(fast[m], direct[m], 1e-12 * scale) << m;
}

TEST(TimeDomainPlans, MeasuredPlansAreKeptAsTextAndAGarbledOneIsRefused) {
  ExpectMatchesTheDirectSum();  // planned by estimate
  const std::string text = rfmath::td::MeasurePlans();
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(rfmath::td::MeasurePlans().empty());  // nothing planned by estimate since
  ExpectMatchesTheDirectSum();  // the measured plan

  EXPECT_FALSE(rfmath::td::ImportMeasuredPlans(""));
  EXPECT_FALSE(rfmath::td::ImportMeasuredPlans("(fftw-3.3 fftw_wisdom #x0 garbled"));
  std::string cut = text.substr(0, text.size() / 2);
  EXPECT_FALSE(rfmath::td::ImportMeasuredPlans(cut));
  EXPECT_TRUE(rfmath::td::ImportMeasuredPlans(text));
  ExpectMatchesTheDirectSum();
}

}  // namespace
