#pragma once
// The inverse transform of the time-domain view:
//
//   out(m) = sum over n = 0..H of re(n) cos(theta) + im(n) sin(theta),
//   theta = 6.2831853 * n * m / N,   m = 0..N-1,
//
// with the literal 6.2831853, not 2 pi: the displayed responses keep the
// instrument's history. Because theta is not a multiple of 2 pi / N, a plain
// FFT would shift the upper harmonics by up to 3e-5 rad; the chirp form below
// (Bluestein: n m = (n^2 + m^2 - (m - n)^2) / 2) evaluates the same sum
// exactly through one convolution, so it matches the direct sum to rounding:
// within 1e-12 times the sum of |re(n)| + |im(n)| per sample (about 5e-14
// is seen at N = 8192, where a 2 pi FFT would be some 5e-7 off).
#include <memory>

namespace rfmath::td {

// The sum evaluated term by term, in the order of the definition: (H + 1) N
// cosines and sines.
void InverseSumDirect(const double* re, const double* im, int H, int N, double* out);

// The same sum in O(N log N), its convolution through FFTW. Keeps its tables,
// plans and work space between calls; it allocates only when N changes. A
// copy starts without them and prepares again on its first run.
class ChirpInverse {
 public:
  ChirpInverse();
  ~ChirpInverse();
  ChirpInverse(const ChirpInverse&);
  ChirpInverse& operator=(const ChirpInverse&);
  void Run(const double* re, const double* im, int H, int N, double* out);

 private:
  struct Plan;
  void Prepare(int H, int N);
  std::unique_ptr<Plan> plan_;
};

}  // namespace rfmath::td
