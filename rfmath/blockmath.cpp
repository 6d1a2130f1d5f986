#include "rfmath/blockmath.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "rfmath/complex.h"
#include "rfmath/cspline.h"
#include "rfmath/vectorversions.h"

namespace rfmath {

namespace {

// Rational arctangent (the classic Cephes form): range reduced to
// |x| <= 0.66 through atan(x) = pi/4 + atan((x - 1) / (x + 1)) and
// atan(x) = pi/2 - atan(1 / x), a 4/5 rational in x^2 there, and the low
// bits of pi/2 added back. Branch-free, so the loops below vectorise.
inline double AtanApprox(double x) {
  constexpr double kTan3Pi8 = 2.41421356237309504880;
  constexpr double kPiO2 = 1.57079632679489661923;
  constexpr double kPiO4 = 7.85398163397448309616e-1;
  constexpr double kMoreBits = 6.123233995736765886130e-17;
  constexpr double P0 = -8.750608600031904122785e-1, P1 = -1.615753718733365076637e1,
                   P2 = -7.500855792314704667340e1, P3 = -1.228866684490136173410e2,
                   P4 = -6.485021904942025371773e1;
  constexpr double Q0 = 2.485846490142306297962e1, Q1 = 1.650270098316988542046e2,
                   Q2 = 4.328810604912902668951e2, Q3 = 4.853903996359136964868e2,
                   Q4 = 1.945506571482613964425e2;
  const double ax = std::fabs(x);
  const bool big = ax > kTan3Pi8;
  const bool mid = ax > 0.66;
  const double num = big ? -1.0 : (mid ? ax - 1.0 : ax);
  const double den = big ? ax : (mid ? ax + 1.0 : 1.0);
  const double y0 = big ? kPiO2 : (mid ? kPiO4 : 0.0);
  const double more = big ? kMoreBits : (mid ? 0.5 * kMoreBits : 0.0);
  const double t = num / den;
  const double z = t * t;
  const double p = (((P0 * z + P1) * z + P2) * z + P3) * z + P4;
  const double q = ((((z + Q0) * z + Q1) * z + Q2) * z + Q3) * z + Q4;
  const double r = y0 + ((t * (z * p / q) + t) + more);
  return std::copysign(r, x);
}

[[gnu::always_inline]] inline bool PhaseDegBlockBody(const double* re, const double* im, int n,
                                                     float* out) {
  constexpr double pi = 3.14159265;  // as PhaseDeg has it
  constexpr double kTol = 0x1p-40;
  // The rounding interval of each point, in chunks so that the vectorised
  // loop can keep it on the stack.
  constexpr int kChunk = 256;
  uint64_t bad = 0;
  for (int k0 = 0; k0 < n; k0 += kChunk) {
    const int m = n - k0 < kChunk ? n - k0 : kChunk;
    double width[kChunk];
    uint64_t unsure = 0;
    for (int j = 0; j < m; ++j) {
      double r = re[k0 + j];
      const double i = im[k0 + j];
      r = std::fabs(r) < 1e-9 ? 1e-9 : r;
      const double q = i / r;
      bad |= NonFiniteBit(q);
      double phi = AtanApprox(q);
      phi = r < 0 ? phi + (i >= 0 ? pi : -pi) : phi;
      const double tol = std::fabs(phi) * kTol;
      // 0 when every value within tol of phi rounds to the same float.
      const double w = static_cast<double>(static_cast<float>(phi + tol)) -
                       static_cast<double>(static_cast<float>(phi - tol));
      width[j] = w;
      unsure |= std::bit_cast<uint64_t>(w);
      const float phiSingle = static_cast<float>(phi);
      out[k0 + j] = static_cast<float>(static_cast<double>(phiSingle) * 180.0 / pi);
    }
    if (bad) return false;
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

[[gnu::always_inline]] inline void SwrBlockBody(const double* re, const double* im, int n,
                                                double scale, double* out) {
  for (int k = 0; k < n; ++k) {
    float g = static_cast<float>(std::sqrt(re[k] * re[k] + im[k] * im[k]));
    g = g <= 0.99f ? g : 0.99f;
    out[k] =
        static_cast<float>((1 + static_cast<double>(g)) / (1 - static_cast<double>(g))) / scale;
  }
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
