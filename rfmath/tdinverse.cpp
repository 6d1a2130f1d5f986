#include "rfmath/tdinverse.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace rfmath::td {

namespace {

// The angle constant of the sum, as the instrument's software has it.
constexpr double kTwoPiLiteral = 6.2831853;

// In-place radix-2 transform of length M (a power of two). The twiddles
// exp(-2 pi j k / len) of the stage of length len sit at tw[len/2 + k],
// k < len/2, so each stage reads them in order; the inverse uses their
// conjugates and is not scaled.
void Fft(double* __restrict re, double* __restrict im, int M, const double* __restrict twRe,
         const double* __restrict twIm, bool inverse) {
  for (int i = 1, j = 0; i < M; ++i) {
    int bit = M >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  const double sign = inverse ? -1.0 : 1.0;
  // Length 2: the twiddle is 1.
  for (int a = 0; a < M; a += 2) {
    const double xr = re[a + 1];
    const double xi = im[a + 1];
    re[a + 1] = re[a] - xr;
    im[a + 1] = im[a] - xi;
    re[a] += xr;
    im[a] += xi;
  }
  for (int len = 4; len <= M; len <<= 1) {
    const int half = len >> 1;
    const double* wRe = twRe + half;
    const double* wIm = twIm + half;
    for (int i = 0; i < M; i += len) {
      double* __restrict aRe = re + i;
      double* __restrict aIm = im + i;
      double* __restrict bRe = re + i + half;
      double* __restrict bIm = im + i + half;
      for (int k = 0; k < half; ++k) {
        const double wr = wRe[k];
        const double wi = sign * wIm[k];
        const double xr = bRe[k] * wr - bIm[k] * wi;
        const double xi = bRe[k] * wi + bIm[k] * wr;
        bRe[k] = aRe[k] - xr;
        bIm[k] = aIm[k] - xi;
        aRe[k] += xr;
        aIm[k] += xi;
      }
    }
  }
}

}  // namespace

void InverseSumDirect(const double* re, const double* im, int H, int N, double* out) {
  for (int m = 0; m < N; ++m) out[m] = 0;
  for (int n = 0; n <= H; ++n) {
    for (int m = 0; m < N; ++m) {
      const double theta = kTwoPiLiteral * n * m / N;
      out[m] += std::cos(theta) * re[n];
      out[m] += std::sin(theta) * im[n];
    }
  }
}

void ChirpInverse::Prepare(int H, int N) {
  N_ = N;
  H_ = H;
  M_ = 1;
  while (M_ < N + H) M_ <<= 1;
  const auto M = static_cast<std::size_t>(M_);

  twRe_.assign(M, 0.0);
  twIm_.assign(M, 0.0);
  for (std::size_t half = 1; half < M; half <<= 1) {
    for (std::size_t k = 0; k < half; ++k) {
      const double a = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(half);
      twRe_[half + k] = std::cos(a);
      twIm_[half + k] = std::sin(a);
    }
  }

  // a(k) = exp(j alpha k^2 / 2), alpha = 6.2831853 / N; k^2 is exact in a
  // double for every k used here.
  const double halfAlpha = kTwoPiLiteral / N / 2;
  chirpRe_.resize(static_cast<std::size_t>(N));
  chirpIm_.resize(static_cast<std::size_t>(N));
  for (int k = 0; k < N; ++k) {
    const double kk = static_cast<double>(k) * k;
    chirpRe_[k] = std::cos(halfAlpha * kk);
    chirpIm_[k] = std::sin(halfAlpha * kk);
  }

  // Kernel conj(a(m - n)) at lags -H..N-1, negative lags wrapped to the end.
  kernRe_.assign(M, 0.0);
  kernIm_.assign(M, 0.0);
  for (int k = 0; k < N; ++k) {
    kernRe_[k] = chirpRe_[k];
    kernIm_[k] = -chirpIm_[k];
  }
  for (int j = 1; j <= H; ++j) {
    kernRe_[M - j] = chirpRe_[j];
    kernIm_[M - j] = -chirpIm_[j];
  }
  Fft(kernRe_.data(), kernIm_.data(), M_, twRe_.data(), twIm_.data(), false);
  bufRe_.assign(M, 0.0);
  bufIm_.assign(M, 0.0);
}

void ChirpInverse::Run(const double* re, const double* im, int H, int N, double* out) {
  if (N != N_ || H != H_) Prepare(H, N);
  double* br = bufRe_.data();
  double* bi = bufIm_.data();
  // u(n) = (re(n) - j im(n)) a(n): the real part of u(n) exp(j theta) is the
  // term re cos + im sin of the sum.
  for (int n = 0; n <= H; ++n) {
    br[n] = re[n] * chirpRe_[n] + im[n] * chirpIm_[n];
    bi[n] = re[n] * chirpIm_[n] - im[n] * chirpRe_[n];
  }
  for (int n = H + 1; n < M_; ++n) {
    br[n] = 0;
    bi[n] = 0;
  }
  Fft(br, bi, M_, twRe_.data(), twIm_.data(), false);
  for (int k = 0; k < M_; ++k) {
    const double r = br[k] * kernRe_[k] - bi[k] * kernIm_[k];
    const double i = br[k] * kernIm_[k] + bi[k] * kernRe_[k];
    br[k] = r;
    bi[k] = i;
  }
  Fft(br, bi, M_, twRe_.data(), twIm_.data(), true);
  const double scale = 1.0 / M_;
  for (int m = 0; m < N; ++m) out[m] = (chirpRe_[m] * br[m] - chirpIm_[m] * bi[m]) * scale;
}

}  // namespace rfmath::td
