#include "rfmath/tdinverse.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <map>
#include <mutex>
#include <new>
#include <vector>
#include <string>
#include <numbers>

namespace rfmath::td {

namespace {

// The angle constant of the sum, as the instrument's software has it.
constexpr double kTwoPiLiteral = 6.2831853;

// The three spectra the fast form transforms: the sum's own, and it weighted
// by t = n / H and by t^2.
constexpr int kSeries = 3;

struct FftwFree {
  void operator()(double* p) const { fftw_free(p); }
};
using Buffer = std::unique_ptr<double[], FftwFree>;

Buffer Allocate(std::size_t n) {
  auto* p = static_cast<double*>(fftw_malloc(sizeof(double) * n));
  if (!p) throw std::bad_alloc();
  std::fill(p, p + n, 0.0);
  return Buffer(p);
}

// One plan per transform size for the whole process, never freed (there are
// four sizes). FFTW's planner is not thread-safe (TavrinLink's clients each
// run their own transforms); executing a plan on new arrays of the same
// alignment is.
struct PlanCache {
  std::mutex mutex;
  std::map<int, fftw_plan> plans;
};

PlanCache& Plans() {
  static PlanCache* cache = new PlanCache;  // outlives every static that transforms
  return *cache;
}

fftw_plan Plan(int N, double* in, double* out, unsigned flags) {
  const int H = N / 2;
  const int n[1] = {N};
  return fftw_plan_many_dft_c2r(1, n, kSeries, reinterpret_cast<fftw_complex*>(in), nullptr, 1,
                                H + 1, out, nullptr, 1, N, flags);
}

// The c2r plan of kSeries transforms of size N between the layouts of Work;
// in and out are the caller's buffers of that layout (an estimate leaves
// them as they are).
fftw_plan PlanFor(int N, double* in, double* out) {
  PlanCache& cache = Plans();
  std::lock_guard lock(cache.mutex);
  if (const auto it = cache.plans.find(N); it != cache.plans.end()) return it->second;
  fftw_plan p = Plan(N, in, out, FFTW_ESTIMATE);
  if (!p) throw std::bad_alloc();
  cache.plans.emplace(N, p);
  return p;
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

struct FftInverse::Work {
  int N = 0;
  int H = 0;
  Buffer in;   // kSeries half spectra of N / 2 + 1 lines, interleaved complex
  Buffer out;  // kSeries real sequences of N samples
  fftw_plan plan = nullptr;
};

FftInverse::FftInverse() = default;
FftInverse::~FftInverse() = default;
FftInverse::FftInverse(const FftInverse&) {}
FftInverse& FftInverse::operator=(const FftInverse& other) {
  if (this != &other) work_.reset();
  return *this;
}

void FftInverse::Prepare(int H, int N) {
  work_.reset();
  auto w = std::make_unique<Work>();
  w->N = N;
  w->H = H;
  const std::size_t lines = static_cast<std::size_t>(N / 2 + 1);
  w->in = Allocate(2 * lines * kSeries);
  w->out = Allocate(static_cast<std::size_t>(N) * kSeries);
  w->plan = PlanFor(N, w->in.get(), w->out.get());
  work_ = std::move(w);
}

void FftInverse::Run(const double* re, const double* im, int H, int N, double* out) {
  if (!work_ || N != work_->N || H != work_->H) Prepare(H, N);
  Work& w = *work_;
  const int L = N / 2 + 1;  // lines of each half spectrum
  double* __restrict y0 = w.in.get();
  double* __restrict y1 = y0 + 2 * L;
  double* __restrict y2 = y1 + 2 * L;
  // A real inverse FFT of size N takes lines 0..N/2 and counts each line
  // between DC and N/2 twice (it and its conjugate at N - n): those go in
  // halved, so that each transform gives sum over n of Re(Y(n) e^(j 2 pi n m / N)).
  // u(n) = re(n) - j im(n): the real part of u(n) e^(j theta) is the term
  // re cos + im sin of the sum. With t = n / H:
  //   Y0 = u, Y1 = -j t u, Y2 = t^2 u.
  const double invH = H > 0 ? 1.0 / H : 0.0;
  for (int n = 0; n < L; ++n) {
    const bool inSum = n <= H;
    const double half = n == 0 || 2 * n == N ? 1.0 : 0.5;
    const double ur = inSum ? re[n] * half : 0.0;
    const double ui = inSum ? -im[n] * half : 0.0;
    const double t = n * invH;
    y0[2 * n] = ur;
    y0[2 * n + 1] = ui;
    y1[2 * n] = t * ui;
    y1[2 * n + 1] = -t * ur;
    y2[2 * n] = t * t * ur;
    y2[2 * n + 1] = t * t * ui;
  }
  // Of lines 0 and N/2 the transform takes the real part alone (their
  // e^(j 2 pi n m / N) is real): the imaginary parts go in as 0.
  y0[1] = y1[1] = y2[1] = 0;
  if (N % 2 == 0) y0[2 * (L - 1) + 1] = y1[2 * (L - 1) + 1] = y2[2 * (L - 1) + 1] = 0;
  fftw_execute_dft_c2r(w.plan, reinterpret_cast<fftw_complex*>(y0), w.out.get());
  const double* __restrict r0 = w.out.get();
  const double* __restrict r1 = r0 + N;
  const double* __restrict r2 = r1 + N;
  // exp(-j d n m) = 1 - j x - x^2 / 2 + ..., x = s t with s = d H m.
  const double dH = (2 * std::numbers::pi - kTwoPiLiteral) / N * H;
  for (int m = 0; m < N; ++m) {
    const double s = dH * m;
    out[m] = r0[m] + s * r1[m] - 0.5 * s * s * r2[m];
  }
}

}  // namespace rfmath::td
