#include "rfmath/blockmath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "rfmath/complex.h"
#include "rfmath/cspline.h"
#include "rfmath/vectorversions.h"

namespace rfmath {

namespace {

// The angle of (ar, ai), ar > 0 and ai >= 0, both at most 2^900: folded into
// [0, pi/4] by taking the smaller part over the larger (pi/2 less the angle
// when the parts swap), the vector turned back by the nearest of 0, pi/8 and
// pi/4 (chosen by comparisons, so without a quotient; the turn's cosine
// cancels from its quotient, which leaves its tangent T), which leaves a
// tangent of at most tan(pi/16) = 0.199, and there an odd polynomial to t^13
// fitted to the arctangent (within 5e-15 of the angle, 180 times less than
// the 2^-40 the caller allows). One division a point; the rounding of T and
// of the steps cost a few units of 1e-16 of the angle.
// Fused (one rounding) where the unit has it: the phase's exact path decides
// the rounding, so the steps' own roundings only need to stay in its budget.
template <bool Fused>
[[gnu::always_inline]] inline double MulAdd(double a, double b, double c) {
  if constexpr (Fused)
    return __builtin_fma(a, b, c);
  else
    return a * b + c;
}

template <bool Fused>
[[gnu::always_inline]] inline double AngleOf(double ar, double ai) {
  constexpr double kT1 = 0.41421356237309503;  // tan(pi/8)
  constexpr double kPiO8 = 0.39269908169872414, kPiO4 = 0.7853981633974483,
                   kPiO2 = 1.5707963267948966;
  const bool swap = ai > ar;
  const double x = swap ? ai : ar;
  const double y = swap ? ar : ai;
  // One select per value and step (a chain of them stays a branch for GCC).
  double tanBase = 0.0, base = 0.0;
  const bool s1 = y > 0.198912367379658 * x;
  tanBase = s1 ? kT1 : tanBase;
  base = s1 ? kPiO8 : base;
  const bool s2 = y > 0.6681786379192989 * x;
  tanBase = s2 ? 1.0 : tanBase;
  base = s2 ? kPiO4 : base;
  const double t = MulAdd<Fused>(-x, tanBase, y) / MulAdd<Fused>(y, tanBase, x);
  // The terms after t, t z q(z), q in z = t^2 by pairs, so that the chain
  // of dependent operations stays short.
  constexpr double a0 = -0.3333333333332389, a1 = 0.19999999979554922,
                   a2 = -0.14285708234351593, a3 = 0.11110454637230807,
                   a4 = -0.09058576257111417, a5 = 0.06950225031945464;
  const double z = t * t;
  const double z2 = z * z;
  const double e0 = MulAdd<Fused>(a1, z, a0);
  const double e1 = MulAdd<Fused>(a3, z, a2);
  const double e2 = MulAdd<Fused>(a5, z, a4);
  const double q = MulAdd<Fused>(z2, MulAdd<Fused>(z2, e2, e1), e0);
  const double a = base + MulAdd<Fused>(t, q * z, t);
  return swap ? kPiO2 - a : a;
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
    // An infinite part raises in PhaseDeg even where the quotient is finite.
    if (NonFiniteBit(re[j]) | NonFiniteBit(im[j])) return false;
    const double r = std::fabs(re[j]) < 1e-9 ? 1e-9 : re[j];
    if (NonFiniteBit(im[j] / r)) return false;
  }
  for (int j = 0; j < m; ++j) out[j] = PhaseDeg(re[j], im[j]);
  return true;
}

template <bool Fused>
[[gnu::always_inline]] inline bool PhaseDegBody(const double* re, const double* im, int n,
                                                float* out) {
  constexpr double pi = 3.14159265;  // as PhaseDeg has it
  constexpr double kMost = 0x1p900;
  // The angle's error is below 2^-40 of it, which is less than 2^13 units in
  // the last place of the double; the 29 bits a float drops of it then show
  // whether the rounding could turn, the turn at their midpoint 2^28. A
  // window of 2^14 units each side of it, in integer arithmetic.
  constexpr uint64_t kLowBits = (1ull << 29) - 1;
  constexpr uint64_t kWindowStart = (1ull << 28) - (1ull << 14);
  constexpr uint64_t kWindow = 1ull << 15;
  // Below 2^-120 (but not 0) the float's own spacing is coarser than those
  // bits say: such angles take the exact path too.
  constexpr uint64_t kTiny = std::bit_cast<uint64_t>(0x1p-120);
  // The points' flags (the top bit), in chunks so that the vectorised loop
  // can keep them on the stack.
  constexpr int kChunk = 256;
  for (int k0 = 0; k0 < n; k0 += kChunk) {
    const int m = n - k0 < kChunk ? n - k0 : kChunk;
    uint64_t flag[kChunk];
    uint64_t unsure = 0;
    uint64_t extreme = 0;
    for (int j = 0; j < m; ++j) {
      double r = re[k0 + j];
      const double i = im[k0 + j];
      // The sum is beyond 2^900 (or not a number) when either part is; it
      // may be when both are a little below, and those take the exact path.
      // (The top bit of the difference, as BeyondBit, taken once a chunk.)
      extreme |= std::bit_cast<uint64_t>(kMost) -
                 (std::bit_cast<uint64_t>(std::fabs(r) + std::fabs(i)) & 0x7fffffffffffffffull);
      r = std::fabs(r) < 1e-9 ? 1e-9 : r;
      // The sign of i / r.
      const double sign = std::bit_cast<double>(std::bit_cast<uint64_t>(i) ^ std::bit_cast<uint64_t>(r));
      double phi = std::copysign(AngleOf<Fused>(std::fabs(r), std::fabs(i)), sign);
      phi = r < 0 ? phi + (i >= 0 ? pi : -pi) : phi;
      const uint64_t bits = std::bit_cast<uint64_t>(phi) & 0x7fffffffffffffffull;
      // Top bit set when 0 <= d < kWindow, and when 0 < bits < kTiny.
      const uint64_t d = (bits & kLowBits) - kWindowStart;
      const uint64_t f = ((d - kWindow) & ~d) | ((bits - kTiny) & ~(bits - 1));
      flag[j] = f;
      unsure |= f;
      const float phiSingle = static_cast<float>(phi);
      out[k0 + j] = static_cast<float>(static_cast<double>(phiSingle) * kDegPerRad);
    }
    if (extreme >> 63) {
      if (!PhaseDegExtremeChunk(re + k0, im + k0, m, out + k0)) return false;
      continue;
    }
    if (unsure >> 63)
      for (int j = 0; j < m; ++j)
        if (flag[j] >> 63) out[k0 + j] = PhaseDeg(re[k0 + j], im[k0 + j]);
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

// A squared magnitude that is not finite flags the block: a part that is not
// a number or infinite (TraceSwr raises there), and a finite one too large to
// square, which the caller's point-by-point form shows as the clip.
[[gnu::always_inline]] inline bool SwrBlockBody(const double* re, const double* im, int n,
                                                double scale, double* out) {
  uint64_t bad = 0;
  const auto swr = [&bad](double r, double i) {
    const double p = r * r + i * i;
    bad |= NonFiniteBit(p);
    float g = static_cast<float>(std::sqrt(p));
    g = g <= 0.99f ? g : 0.99f;
    return static_cast<double>(
        static_cast<float>((1 + static_cast<double>(g)) / (1 - static_cast<double>(g))));
  };
  // A quotient by 1 is exact: the plain unit's loop leaves the division out.
  if (scale == 1) {
    for (int k = 0; k < n; ++k) out[k] = swr(re[k], im[k]);
    return bad == 0;
  }
  for (int k = 0; k < n; ++k) out[k] = swr(re[k], im[k]) / scale;
  return bad == 0;
}

[[gnu::always_inline]] inline double GroupDelayOf(float before, float phi, double factor,
                                                  uint64_t& bad) {
  double v = static_cast<double>(before) - phi;
  v = v > 180 ? v - 360 : v;
  v = v < -180 ? v + 360 : v;
  v = v * factor;
  bad |= NonFiniteBit(v);
  return v;
}

[[gnu::always_inline]] inline bool GroupDelayBlockBody(const float* phi, float prev, int n,
                                                       double freqStep, double unit, double* out) {
  if (n <= 0) return true;
  const double factor = GroupDelayFactor(freqStep, unit);
  // The caller's point-by-point form takes the quotients one by one then.
  if (NonFiniteBit(factor)) return false;
  uint64_t bad = 0;
  out[0] = GroupDelayOf(prev, phi[0], factor, bad);
  for (int k = 1; k < n; ++k) out[k] = GroupDelayOf(phi[k - 1], phi[k], factor, bad);
  return bad == 0;
}

// 10 log10 |z|^2, as CdB forms it, in one pass: the squared magnitudes
// never leave the registers. A point whose square is not finite makes the
// block fail, so the logarithm leaves out its own test of one.
[[gnu::always_inline]] inline bool CdBBlockBody(const double* re, const double* im, int n,
                                                double* out) {
  uint64_t bad = 0;
  for (int k = 0; k < n; ++k) {
    const double p = re[k] * re[k] + im[k] * im[k];
    bad |= NonFiniteBit(p);
    const bool floor = p < kPowerFloor;
    const double v = kDbPerLogPower * detail::LogOfFinite(floor ? kPowerFloor : p);
    out[k] = floor ? kFloorDb : v;
  }
  return bad == 0;
}

// Generic vectors of the compiler, which each version builds for its own
// unit (the baseline's in pairs).
using Doubles4 = double __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));

// How the AVX2 and baseline versions write values into the even places of
// a row of pairs, the odd ones written back as they were (AVX-512 has its
// own, below). AVX2: a vector of eight is wider than its registers, and the
// compiler builds one on the stack, where the narrow stores and the wide
// load stall; two stores of four instead. The baseline's pairs of doubles
// gain nothing over one store a value.
enum class Spread { Four, One };

template <Spread S>
[[gnu::always_inline]] inline void SpreadFour(const Doubles4& a, double* row) {
  Doubles4 r0, r1;
  std::memcpy(&r0, row, sizeof r0);
  std::memcpy(&r1, row + 4, sizeof r1);
  const Doubles4 lo = __builtin_shufflevector(a, a, 0, 0, 1, 1);
  const Doubles4 hi = __builtin_shufflevector(a, a, 2, 2, 3, 3);
  r0 = __builtin_shufflevector(lo, r0, 0, 5, 2, 7);
  r1 = __builtin_shufflevector(hi, r1, 0, 5, 2, 7);
  std::memcpy(row, &r0, sizeof r0);
  std::memcpy(row + 4, &r1, sizeof r1);
}

template <Spread S, class T>
[[gnu::always_inline]] inline void SpreadEvenBody(const T* v, int n, double* row) {
  int k = 0;
  if constexpr (S != Spread::One) {
    // Up to the first point whose pair starts a cache line, one by one: a
    // wide store across two lines costs two.
    for (; k < n && (reinterpret_cast<uintptr_t>(row + 2 * k) & 63) != 0; ++k) row[2 * k] = v[k];
    for (; k + 4 <= n; k += 4) {
      Doubles4 a;
      if constexpr (sizeof(T) == sizeof(float)) {
        Floats4 f;
        std::memcpy(&f, v + k, sizeof f);
        a = __builtin_convertvector(f, Doubles4);
      } else {
        std::memcpy(&a, v + k, sizeof a);
      }
      SpreadFour<S>(a, row + 2 * k);
    }
  }
  for (; k < n; ++k) row[2 * k] = v[k];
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

[[gnu::always_inline]] inline bool SplineSlopesPairBody(const double* __restrict x,
                                                        const float* __restrict ya,
                                                        const float* __restrict yb, int n,
                                                        double* __restrict h,
                                                        double* __restrict qa,
                                                        double* __restrict qb,
                                                        double* __restrict sig,
                                                        double* __restrict sa,
                                                        double* __restrict sb) {
  uint64_t bad = 0;
  for (int k = 0; k <= n - 2; ++k) {
    const double d = x[k + 1] - x[k];
    const double a = (static_cast<double>(ya[k + 1]) - ya[k]) / d;
    const double b = (static_cast<double>(yb[k + 1]) - yb[k]) / d;
    bad |= ZeroBit(d) | NonFiniteBit(a) | NonFiniteBit(b);
    h[k] = d, qa[k] = a, qb[k] = b;
  }
  for (int k = 1; k <= n - 2; ++k) {
    const double d = x[k + 1] - x[k - 1];
    const double s = h[k - 1] / d;
    bad |= ZeroBit(d) | NonFiniteBit(s);
    sig[k] = s;
    sa[k] = 6 * (qa[k] - qa[k - 1]) / d;
    sb[k] = 6 * (qb[k] - qb[k - 1]) / d;
  }
  return bad == 0;
}

}  // namespace

double GroupDelayFactor(double freqStep, double unit) {
  if (freqStep == 0) return 0;
  return 1 / (57.295775 * (freqStep * 6.2831853) * unit);
}

double GroupDelayOfStep(double stepDeg, double freqStep, double unit) {
  const double factor = GroupDelayFactor(freqStep, unit);
  if (!NonFiniteBit(factor)) return stepDeg * factor;
  // A step so small that the product's reciprocal overflows: the quotients
  // one by one, so that no phase change still reads 0.
  return stepDeg / 57.295775 / (freqStep * 6.2831853) / unit;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The AVX2 and AVX-512 units have fused multiply-adds (ProcessorVectorUnit
// asks for them), which the phase's steps take.
[[gnu::target("avx512f,fma")]] static bool PhaseDegBlockAvx512(const double* re, const double* im,
                                                               int n, float* out) {
  return PhaseDegBody<true>(re, im, n, out);
}
[[gnu::target("avx2,fma")]] static bool PhaseDegBlockAvx2(const double* re, const double* im, int n,
                                                          float* out) {
  return PhaseDegBody<true>(re, im, n, out);
}
static bool PhaseDegBlockBaseline(const double* re, const double* im, int n, float* out) {
  return PhaseDegBody<false>(re, im, n, out);
}
bool PhaseDegBlock(const double* re, const double* im, int n, float* out) {
  static bool (*const version)(const double*, const double*, int, float*) =
      PickVersion(&PhaseDegBlockAvx512, &PhaseDegBlockAvx2, &PhaseDegBlockBaseline);
  return version(re, im, n, out);
}
#else
bool PhaseDegBlock(const double* re, const double* im, int n, float* out) {
  return PhaseDegBody<false>(re, im, n, out);
}
#endif
KX_VECTOR_VERSIONS(bool, CMagBlock, (const double* re, const double* im, int n, double* out),
                   (re, im, n, out))
#if defined(__x86_64__) && defined(__GNUC__)
// SwrBlockBody on eight points at a time, its quotient without the divider
// (which held the loop): the float the scalar form rounds its double
// quotient to, found from a refined reciprocal and settled exactly. The
// quotient q = a / b (a = 1 + g, b = 1 - g) lies within 2^-27 of the
// estimate, so its float is the estimate's float c or the neighbour on the
// estimate's side; the sign of a - m b (m their midpoint; one fused
// rounding, so the sign is exact) says which. No double quotient of a float
// g up to the clip rounds onto such a midpoint (checked for every float),
// so the float of the double quotient is the float of q.
[[gnu::target("avx512f,fma")]] static bool SwrBlockAvx512(const double* re, const double* im, int n,
                                                          double scale, double* out) {
  const __m512d one = _mm512_set1_pd(1.0), half = _mm512_set1_pd(0.5), zero = _mm512_setzero_pd();
  const __m512d inf = _mm512_set1_pd(__builtin_inf());
  const __m256 clip = _mm256_set1_ps(0.99f);
  const __m256i oneI = _mm256_set1_epi32(1);
  const __m512d by = _mm512_set1_pd(scale);
  // The zero-masked forms over all eight: the plain ones start from an
  // undefined vector, which GCC 12 warns of as uninitialised.
  const __mmask8 all = 0xff;
  __mmask8 bad = 0;
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m512d r = _mm512_loadu_pd(re + k), i = _mm512_loadu_pd(im + k);
    const __m512d p = _mm512_add_pd(_mm512_mul_pd(r, r), _mm512_mul_pd(i, i));
    bad |= _mm512_cmp_pd_mask(p, inf, _CMP_NLT_UQ);
    // g <= 0.99 ? g : 0.99, which also takes a NaN to the clip.
    const __m256 g = _mm256_min_ps(_mm512_maskz_cvtpd_ps(all, _mm512_maskz_sqrt_pd(all, p)), clip);
    const __m512d gd = _mm512_maskz_cvtps_pd(all, g);
    const __m512d a = _mm512_add_pd(one, gd), b = _mm512_sub_pd(one, gd);
    __m512d rec = _mm512_maskz_rcp14_pd(all, b);
    rec = _mm512_fmadd_pd(rec, _mm512_fnmadd_pd(b, rec, one), rec);
    const __m512d estimate = _mm512_mul_pd(a, rec);
    const __m256 cf = _mm512_maskz_cvtpd_ps(all, estimate);
    const __m512d c = _mm512_maskz_cvtps_pd(all, cf);
    const __mmask8 up = _mm512_cmp_pd_mask(estimate, c, _CMP_GT_OQ);
    const __m256i bits = _mm256_castps_si256(cf);
    const __m512d above = _mm512_maskz_cvtps_pd(all, _mm256_castsi256_ps(_mm256_add_epi32(bits, oneI)));
    const __m512d below = _mm512_maskz_cvtps_pd(all, _mm256_castsi256_ps(_mm256_sub_epi32(bits, oneI)));
    const __m512d next = _mm512_mask_blend_pd(up, below, above);
    const __m512d m = _mm512_mul_pd(_mm512_add_pd(c, next), half);
    const __m512d res = _mm512_fnmadd_pd(m, b, a);
    const __mmask8 take = (up & _mm512_cmp_pd_mask(res, zero, _CMP_GT_OQ)) |
                          (~up & _mm512_cmp_pd_mask(res, zero, _CMP_LT_OQ));
    __m512d v = _mm512_mask_mov_pd(c, take, next);
    if (scale != 1) v = _mm512_div_pd(v, by);
    _mm512_storeu_pd(out + k, v);
  }
  const bool tailDone = SwrBlockBody(re + k, im + k, n - k, scale, out + k);
  return bad == 0 && tailDone;
}
[[gnu::target("avx2")]] static bool SwrBlockAvx2(const double* re, const double* im, int n,
                                                 double scale, double* out) {
  return SwrBlockBody(re, im, n, scale, out);
}
static bool SwrBlockBaseline(const double* re, const double* im, int n, double scale,
                             double* out) {
  return SwrBlockBody(re, im, n, scale, out);
}
bool SwrBlock(const double* re, const double* im, int n, double scale, double* out) {
  static bool (*const version)(const double*, const double*, int, double, double*) =
      PickVersion(&SwrBlockAvx512, &SwrBlockAvx2, &SwrBlockBaseline);
  return version(re, im, n, scale, out);
}
#else
bool SwrBlock(const double* re, const double* im, int n, double scale, double* out) {
  return SwrBlockBody(re, im, n, scale, out);
}
#endif
KX_VECTOR_VERSIONS(bool, GroupDelayBlock,
                   (const float* phi, float prev, int n, double freqStep, double unit, double* out),
                   (phi, prev, n, freqStep, unit, out))
KX_VECTOR_VERSIONS(bool, CdBBlock, (const double* re, const double* im, int n, double* out),
                   (re, im, n, out))
#if defined(__x86_64__) && defined(__GNUC__)
// The spreads' versions differ in their bodies, not only in the unit.
// AVX-512: eight values a step, each half spread over a vector by a
// permute and written into the even places by a masked store, the odd
// places neither read nor written.
template <class T>
[[gnu::target("avx512f"), gnu::always_inline]] inline void SpreadEvenAvx512(const T* v, int n,
                                                                             double* row) {
  int k = 0;
  // Up to the first point whose pair starts a cache line, one by one: a
  // wide store across two lines costs two.
  for (; k < n && (reinterpret_cast<uintptr_t>(row + 2 * k) & 63) != 0; ++k) row[2 * k] = v[k];
  const __m512i low = _mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0);
  const __m512i high = _mm512_set_epi64(7, 7, 6, 6, 5, 5, 4, 4);
  constexpr __mmask8 even = 0x55;
  for (; k + 8 <= n; k += 8) {
    __m512d a;
    if constexpr (sizeof(T) == sizeof(float))
      a = _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(v + k));
    else
      a = _mm512_loadu_pd(v + k);
    _mm512_mask_storeu_pd(row + 2 * k, even, _mm512_maskz_permutexvar_pd(0xff, low, a));
    _mm512_mask_storeu_pd(row + 2 * k + 8, even, _mm512_maskz_permutexvar_pd(0xff, high, a));
  }
  for (; k < n; ++k) row[2 * k] = v[k];
}
#define KX_SPREAD_VERSIONS(name, T)                                                        \
  [[gnu::target("avx512f")]] static void name##Avx512(const T* v, int n, double* row) {    \
    SpreadEvenAvx512(v, n, row);                                                           \
  }                                                                                        \
  [[gnu::target("avx2")]] static void name##Avx2(const T* v, int n, double* row) {         \
    SpreadEvenBody<Spread::Four>(v, n, row);                                              \
  }                                                                                        \
  static void name##Baseline(const T* v, int n, double* row) {                             \
    SpreadEvenBody<Spread::One>(v, n, row);                                               \
  }                                                                                        \
  void name(const T* v, int n, double* row) {                                              \
    static void (*const version)(const T*, int, double*) =                                 \
        rfmath::PickVersion(&name##Avx512, &name##Avx2, &name##Baseline);                  \
    version(v, n, row);                                                                    \
  }
#else
#define KX_SPREAD_VERSIONS(name, T) \
  void name(const T* v, int n, double* row) { SpreadEvenBody<Spread::One>(v, n, row); }
#endif
KX_SPREAD_VERSIONS(SpreadEvenDoubles, double)
KX_SPREAD_VERSIONS(SpreadEvenFloats, float)
KX_VECTOR_VERSIONS(bool, CubicBlock,
                   (double xl, double xh, double yl, double yh, double y2l, double y2h,
                    const double* t, int n, double* out),
                   (xl, xh, yl, yh, y2l, y2h, t, n, out))
KX_VECTOR_VERSIONS(bool, SplineSlopesPair,
                   (const double* x, const float* ya, const float* yb, int n, double* h,
                    double* qa, double* qb, double* sig, double* sa, double* sb),
                   (x, ya, yb, n, h, qa, qb, sig, sa, sb))
KX_VECTOR_VERSIONS(bool, CubicPairBlock,
                   (double xl, double xh, const CubicEnds& a, const CubicEnds& b, const double* t,
                    int n, double* outA, double* outB),
                   (xl, xh, a, b, t, n, outA, outB))


}  // namespace rfmath
