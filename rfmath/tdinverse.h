#pragma once
// The inverse transform of the time-domain view:
//
//   out(m) = sum over n = 0..H of re(n) cos(theta) + im(n) sin(theta),
//   theta = 6.2831853 * n * m / N,   m = 0..N-1,  H <= N / 2,
//
// with the literal 6.2831853, not 2 pi: the displayed responses keep the
// instrument's history. theta differs from the FFT's angle 2 pi n m / N by
// d n m, d = (2 pi - 6.2831853) / N, at most 3e-5 rad; the fast form takes
// that difference as exp(-j d n m) = 1 - j x - x^2 / 2 + ..., x = d n m, in
// three real inverse FFTs of size N (the spectrum, and it weighted by n and
// by n^2), combined per sample with the powers of d m. The terms left out
// are below x^3 / 6 (4e-15 at N = 8192), so it matches the direct sum to
// rounding: within 1e-12 times the sum of |re(n)| + |im(n)| per sample.
#include <memory>
#include <string>

namespace rfmath::td {

// The sum evaluated term by term, in the order of the definition: (H + 1) N
// cosines and sines.
void InverseSumDirect(const double* re, const double* im, int H, int N, double* out);

// The same sum in O(N log N) through FFTW. The plan of each size is made
// once per process and kept (the planner is not thread-safe, so planning is
// serialised; running a plan is); an instance keeps its work space between
// calls and allocates only when N or H changes. A copy starts without work
// space and makes its own on its first run.
//
// A plan is FFTW's estimate, made in a millisecond or two. Measured plans
// were kept across runs once; measured, they saved about 1 ms of a size's
// first transform (0.15-0.64 ms against 1.0-2.3 ms, less the 1.2-1.4 ms of
// reading them) and 20 us of a warm one at N = 8192, and cost 0.9 CPU-s at
// the program's end to measure: they are not kept.

class FftInverse {
 public:
  FftInverse();
  ~FftInverse();
  FftInverse(const FftInverse&);
  FftInverse& operator=(const FftInverse&);
  void Run(const double* re, const double* im, int H, int N, double* out);

 private:
  struct Work;
  void Prepare(int H, int N);
  std::unique_ptr<Work> work_;
};

}  // namespace rfmath::td
