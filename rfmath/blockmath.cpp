#include "rfmath/blockmath.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "rfmath/complex.h"
#include "rfmath/cspline.h"
#include "rfmath/vectorversions.h"

namespace rfmath {

namespace {

// The angle of (ar, ai), ar > 0 and ai >= 0, both at most 2^900: the vector
// turned back by the nearest multiple of pi/8 (chosen by comparisons, so
// without a quotient), which leaves a tangent of at most tan(pi/16) = 0.199,
// and the arctangent's odd series to t^17 there (the rest is below 1.3e-14
// of the angle, 70 times less than the 2^-40 the caller allows). One division a point; the rotation's constants and the
// rounding cost a few units of 1e-16 of the angle.
inline double AngleOf(double ar, double ai) {
  constexpr double kC1 = 0.9238795325112867, kS1 = 0.3826834323650898;  // pi/8
  constexpr double kC2 = 0.7071067811865476;                            // pi/4
  constexpr double kPiO8 = 0.39269908169872414, kPiO4 = 0.7853981633974483,
                   k3PiO8 = 1.1780972450961724, kPiO2 = 1.5707963267948966;
  // One select per value and step (a chain of them stays a branch for GCC).
  double c = 1.0, s = 0.0, base = 0.0;
  const bool s1 = ai > 0.198912367379658 * ar;
  c = s1 ? kC1 : c;
  s = s1 ? kS1 : s;
  base = s1 ? kPiO8 : base;
  const bool s2 = ai > 0.6681786379192989 * ar;
  c = s2 ? kC2 : c;
  s = s2 ? kC2 : s;
  base = s2 ? kPiO4 : base;
  const bool s3 = ai > 1.496605762665489 * ar;
  c = s3 ? kS1 : c;
  s = s3 ? kC1 : s;
  base = s3 ? k3PiO8 : base;
  const bool s4 = ai > 5.027339492125846 * ar;
  c = s4 ? 0.0 : c;
  s = s4 ? 1.0 : s;
  base = s4 ? kPiO2 : base;
  const double t = (ai * c - ar * s) / (ar * c + ai * s);
  // The series' terms after t, t z q(z), with q in Estrin's form: pairs,
  // then pairs of pairs, so that the chain of dependent operations stays
  // short (Horner's would be 16 operations deep, and the loop waits on it).
  const double z = t * t;
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double e0 = -1.0 / 3 + (1.0 / 5) * z;
  const double e1 = -1.0 / 7 + (1.0 / 9) * z;
  const double e2 = -1.0 / 11 + (1.0 / 13) * z;
  const double e3 = -1.0 / 15 + (1.0 / 17) * z;
  const double q = (e0 + e1 * z2) + (e2 + e3 * z2) * z4;
  return base + (t * (q * z) + t);
}

// 180 / pi by multiplication: for every float of magnitude up to 3.2 (all
// of them, checked one by one), the float of x * (180 / pi) is the float of
// x * 180 / pi, the quotient PhaseDeg rounds.
constexpr double kDegPerRad = 180.0 / 3.14159265;

// The points of a chunk with a part beyond 2^900 (or not a number), where
// the quotient PhaseDeg takes may overflow: whether it would raise, the
// quotient itself deciding, and else PhaseDeg's own value.
[[gnu::noinline]] bool PhaseDegExtremeChunk(const double* re, const double* im, int m,
                                            float* out) {
  for (int j = 0; j < m; ++j) {
    const double r = std::fabs(re[j]) < 1e-9 ? 1e-9 : re[j];
    if (NonFiniteBit(im[j] / r)) return false;
  }
  for (int j = 0; j < m; ++j) out[j] = PhaseDeg(re[j], im[j]);
  return true;
}

[[gnu::always_inline]] inline bool PhaseDegBlockBody(const double* re, const double* im, int n,
                                                     float* out) {
  constexpr double pi = 3.14159265;  // as PhaseDeg has it
  constexpr double kTol = 0x1p-40;
  constexpr double kMost = 0x1p900;
  // The rounding interval of each point, in chunks so that the vectorised
  // loop can keep it on the stack.
  constexpr int kChunk = 256;
  for (int k0 = 0; k0 < n; k0 += kChunk) {
    const int m = n - k0 < kChunk ? n - k0 : kChunk;
    double width[kChunk];
    uint64_t unsure = 0;
    uint64_t extreme = 0;
    for (int j = 0; j < m; ++j) {
      double r = re[k0 + j];
      const double i = im[k0 + j];
      // The sum is beyond 2^900 (or not a number) when either part is; it
      // may be when both are a little below, and those take the exact path.
      extreme |= BeyondBit(std::fabs(r) + std::fabs(i), kMost);
      r = std::fabs(r) < 1e-9 ? 1e-9 : r;
      // The sign of i / r.
      const double sign = std::bit_cast<double>(std::bit_cast<uint64_t>(i) ^ std::bit_cast<uint64_t>(r));
      double phi = std::copysign(AngleOf(std::fabs(r), std::fabs(i)), sign);
      phi = r < 0 ? phi + (i >= 0 ? pi : -pi) : phi;
      const double tol = std::fabs(phi) * kTol;
      // 0 when every value within tol of phi rounds to the same float.
      const double w = static_cast<double>(static_cast<float>(phi + tol)) -
                       static_cast<double>(static_cast<float>(phi - tol));
      width[j] = w;
      unsure |= std::bit_cast<uint64_t>(w);
      const float phiSingle = static_cast<float>(phi);
      out[k0 + j] = static_cast<float>(static_cast<double>(phiSingle) * kDegPerRad);
    }
    if (extreme) {
      if (!PhaseDegExtremeChunk(re + k0, im + k0, m, out + k0)) return false;
      continue;
    }
    if (unsure)
      for (int j = 0; j < m; ++j)
        if (width[j] != 0) out[k0 + j] = PhaseDeg(re[k0 + j], im[k0 + j]);
  }
  return true;
}

[[gnu::always_inline]] inline bool CMagBlockBody(const double* re, const double* im, int n,
                                                 double* out) {
  uint64_t bad = 0;
  for (int k = 0; k < n; ++k) {
    const double m = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    bad |= NonFiniteBit(m);
    out[k] = m;
  }
  return bad == 0;
}

[[gnu::always_inline]] inline double SwrOf(double re, double im) {
  float g = static_cast<float>(std::sqrt(re * re + im * im));
  g = g <= 0.99f ? g : 0.99f;
  return static_cast<float>((1 + static_cast<double>(g)) / (1 - static_cast<double>(g)));
}

[[gnu::always_inline]] inline void SwrBlockBody(const double* re, const double* im, int n,
                                                double scale, double* out) {
  // A quotient by 1 is exact: the plain unit's loop leaves the division out.
  if (scale == 1) {
    for (int k = 0; k < n; ++k) out[k] = SwrOf(re[k], im[k]);
    return;
  }
  for (int k = 0; k < n; ++k) out[k] = SwrOf(re[k], im[k]) / scale;
}

[[gnu::always_inline]] inline double GroupDelayOf(float before, float phi, double freqStep,
                                                  double stepTerm, double unit, uint64_t& bad) {
  double v = static_cast<double>(before) - phi;
  v = v > 180 ? v - 360 : v;
  v = v < -180 ? v + 360 : v;
  v = v / 57.295775;
  v = freqStep == 0 ? 0 : v / stepTerm;
  bad |= NonFiniteBit(v);
  return v / unit;
}

[[gnu::always_inline]] inline bool GroupDelayBlockBody(const float* phi, float prev, int n,
                                                       double freqStep, double unit, double* out) {
  if (n <= 0) return true;
  const double stepTerm = freqStep * 6.2831853;
  uint64_t bad = 0;
  out[0] = GroupDelayOf(prev, phi[0], freqStep, stepTerm, unit, bad);
  for (int k = 1; k < n; ++k) out[k] = GroupDelayOf(phi[k - 1], phi[k], freqStep, stepTerm, unit, bad);
  return bad == 0;
}

// 20 log10 of the magnitudes in place, as CdB forms them.
[[gnu::always_inline]] inline bool DecibelsBody(double* x, int n) {
  uint64_t bad = 0;
  for (int k = 0; k < n; ++k) {
    const double m = x[k] < kLogFloor ? kLogFloor : x[k];
    const double r = detail::LogOfFloored(m) / std::numbers::ln10;
    bad |= NonFiniteBit(r);
    x[k] = 20 * r;
  }
  return bad == 0;
}

[[gnu::always_inline]] inline bool CubicBlockBody(double xl, double xh, double yl, double yh,
                                                  double y2l, double y2h, const double* t, int n,
                                                  double* out) {
  uint64_t bad = 0;
  for (int j = 0; j < n; ++j) {
    const double y = spline::Cubic(xl, xh, yl, yh, y2l, y2h, t[j]);
    bad |= NonFiniteBit(y);
    out[j] = y;
  }
  return bad == 0;
}

[[gnu::always_inline]] inline bool CubicPairBlockBody(double xl, double xh, const CubicEnds& a,
                                                      const CubicEnds& b, const double* t, int n,
                                                      double* outA, double* outB) {
  const CubicEnds ea = a, eb = b;
  uint64_t bad = 0;
  for (int j = 0; j < n; ++j) {
    const spline::CubicWeights w = spline::WeightsOf(xl, xh, t[j]);
    const double ya = spline::Cubic(w, ea.yl, ea.yh, ea.y2l, ea.y2h);
    const double yb = spline::Cubic(w, eb.yl, eb.yh, eb.y2l, eb.y2h);
    bad |= NonFiniteBit(ya) | NonFiniteBit(yb);
    outA[j] = ya;
    outB[j] = yb;
  }
  return bad == 0;
}

}  // namespace

KX_VECTOR_VERSIONS(bool, PhaseDegBlock, (const double* re, const double* im, int n, float* out),
                   (re, im, n, out))
KX_VECTOR_VERSIONS(bool, CMagBlock, (const double* re, const double* im, int n, double* out),
                   (re, im, n, out))
KX_VECTOR_VERSIONS(void, SwrBlock,
                   (const double* re, const double* im, int n, double scale, double* out),
                   (re, im, n, scale, out))
KX_VECTOR_VERSIONS(bool, GroupDelayBlock,
                   (const float* phi, float prev, int n, double freqStep, double unit, double* out),
                   (phi, prev, n, freqStep, unit, out))
KX_VECTOR_VERSIONS(bool, Decibels, (double* x, int n), (x, n))
KX_VECTOR_VERSIONS(bool, CubicBlock,
                   (double xl, double xh, double yl, double yh, double y2l, double y2h,
                    const double* t, int n, double* out),
                   (xl, xh, yl, yh, y2l, y2h, t, n, out))
KX_VECTOR_VERSIONS(bool, CubicPairBlock,
                   (double xl, double xh, const CubicEnds& a, const CubicEnds& b, const double* t,
                    int n, double* outA, double* outB),
                   (xl, xh, a, b, t, n, outA, outB))

bool CdBBlock(const double* re, const double* im, int n, double* out) {
  const bool finite = CMagBlock(re, im, n, out);
  return Decibels(out, n) && finite;
}

}  // namespace rfmath
