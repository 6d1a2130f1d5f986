#include "rfmath/tdinverse.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace rfmath::td {

namespace {

// The angle constant of the sum, as the instrument's software has it.
constexpr double kTwoPiLiteral = 6.2831853;

// FFTW's planner is not thread-safe (TavrinLink's clients each run their
// own transforms); executing a plan is.
std::mutex& PlannerMutex() {
  static std::mutex m;
  return m;
}

struct FftwFree {
  void operator()(double* p) const { fftw_free(p); }
};
using Buffer = std::unique_ptr<double[], FftwFree>;

Buffer Allocate(int n) {
  auto* p = static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(n)));
  if (!p) throw std::bad_alloc();
  std::fill(p, p + n, 0.0);
  return Buffer(p);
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

struct ChirpInverse::Plan {
  int N = 0;
  int H = 0;
  int M = 0;  // convolution length N + H: lags -H..N-1 each get their own slot
  Buffer chirpRe, chirpIm;  // exp(j theta0 k^2 / 2), k = 0..N-1
  Buffer kern;              // transformed conjugate chirp, interleaved
  Buffer a, b;              // work, interleaved (FFTW's SIMD codelets want it)
  fftw_plan forward = nullptr;  // a to b
  fftw_plan inverse = nullptr;  // a to b, unscaled
  ~Plan() {
    std::lock_guard lock(PlannerMutex());
    if (forward) fftw_destroy_plan(forward);
    if (inverse) fftw_destroy_plan(inverse);
  }
};

ChirpInverse::ChirpInverse() = default;
ChirpInverse::~ChirpInverse() = default;
ChirpInverse::ChirpInverse(const ChirpInverse&) {}
ChirpInverse& ChirpInverse::operator=(const ChirpInverse& other) {
  if (this != &other) plan_.reset();
  return *this;
}

void ChirpInverse::Prepare(int H, int N) {
  plan_.reset();
  auto p = std::make_unique<Plan>();
  p->N = N;
  p->H = H;
  p->M = N + H;
  const int M = p->M;
  p->chirpRe = Allocate(N);
  p->chirpIm = Allocate(N);
  p->kern = Allocate(2 * M);
  p->a = Allocate(2 * M);
  p->b = Allocate(2 * M);
  auto* a = reinterpret_cast<fftw_complex*>(p->a.get());
  auto* b = reinterpret_cast<fftw_complex*>(p->b.get());
  {
    // Estimated plans: the same plan, so the same samples, on every run.
    std::lock_guard lock(PlannerMutex());
    p->forward = fftw_plan_dft_1d(M, a, b, FFTW_FORWARD, FFTW_ESTIMATE);
    p->inverse = fftw_plan_dft_1d(M, a, b, FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  if (!p->forward || !p->inverse) throw std::bad_alloc();

  // a(k) = exp(j alpha k^2 / 2), alpha = 6.2831853 / N; k^2 is exact in a
  // double for every k used here.
  const double halfAlpha = kTwoPiLiteral / N / 2;
  for (int k = 0; k < N; ++k) {
    const double kk = static_cast<double>(k) * k;
    p->chirpRe[k] = std::cos(halfAlpha * kk);
    p->chirpIm[k] = std::sin(halfAlpha * kk);
  }

  // Kernel conj(a(m - n)) at lags -H..N-1, negative lags wrapped to the end.
  double* w = p->a.get();
  for (int k = 0; k < N; ++k) {
    w[2 * k] = p->chirpRe[k];
    w[2 * k + 1] = -p->chirpIm[k];
  }
  for (int j = 1; j <= H; ++j) {
    w[2 * (M - j)] = p->chirpRe[j];
    w[2 * (M - j) + 1] = -p->chirpIm[j];
  }
  fftw_execute(p->forward);
  std::copy(p->b.get(), p->b.get() + 2 * M, p->kern.get());
  plan_ = std::move(p);
}

void ChirpInverse::Run(const double* re, const double* im, int H, int N, double* out) {
  if (!plan_ || N != plan_->N || H != plan_->H) Prepare(H, N);
  Plan& p = *plan_;
  const int M = p.M;
  double* __restrict a = p.a.get();
  const double* __restrict b = p.b.get();
  const double* __restrict cr = p.chirpRe.get();
  const double* __restrict ci = p.chirpIm.get();
  const double* __restrict kern = p.kern.get();
  // u(n) = (re(n) - j im(n)) a(n): the real part of u(n) exp(j theta) is the
  // term re cos + im sin of the sum.
  for (int n = 0; n <= H; ++n) {
    a[2 * n] = re[n] * cr[n] + im[n] * ci[n];
    a[2 * n + 1] = re[n] * ci[n] - im[n] * cr[n];
  }
  std::fill(a + 2 * (H + 1), a + 2 * M, 0.0);
  fftw_execute(p.forward);
  for (int k = 0; k < M; ++k) {
    const double br = b[2 * k], bi = b[2 * k + 1];
    const double kr = kern[2 * k], ki = kern[2 * k + 1];
    a[2 * k] = br * kr - bi * ki;
    a[2 * k + 1] = br * ki + bi * kr;
  }
  fftw_execute(p.inverse);
  const double scale = 1.0 / M;
  for (int m = 0; m < N; ++m) out[m] = (cr[m] * b[2 * m] - ci[m] * b[2 * m + 1]) * scale;
}

}  // namespace rfmath::td
