#pragma once
// Scalar and 2x2 complex arithmetic of the measuring core.
//
// A complex value is two doubles, real part first, passed by value; results
// come back through by-reference outputs placed after the inputs. The
// routines are inline because the sweep runs them several times per point
// over up to 10001 points.
//
// No routine returns an infinity or a NaN: a result that is not finite raises
// rt::Error (overflow, or invalid call when an input was already NaN). The
// floors below (divisor, real part, logarithm, reflection clip) keep ordinary
// measured data clear of those errors.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "platform/state.h"

namespace rfmath {

// A trace holds at most this many points, at array indices 0..10000.
inline constexpr int kMaxTracePoints = 10001;

// Floor of Log10Floor's argument. TavrinLink's build floors at 1e-10, so its
// dB readings stop at -200 and its dBm readings at -100.
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
inline constexpr double kLogFloor = 1e-10;
inline constexpr double kFloorDb = -200;
#else
inline constexpr double kLogFloor = 1e-11;
inline constexpr double kFloorDb = -220;
#endif
// CdB takes 10 log10 of the squared magnitude: the same value within a unit
// or two in the last place as 20 log10 of the magnitude, without its square
// root, and with the factor as one product in place of a quotient by ln 10
// (divisions and roots hold a vector unit's divider for many cycles).
inline constexpr double kPowerFloor = kLogFloor * kLogFloor;
inline constexpr double kDbPerLogPower = 10 / std::numbers::ln10;

// The squared magnitude below which CDiv stops dividing by the true divisor.
inline constexpr double kDivisorFloor = 1e-13;

namespace detail {

// Out of line and cold, so the checks cost one predictable branch per result.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseArithmetic(bool nanInput);
[[noreturn, gnu::cold, gnu::noinline]] void RaiseInvalidCall();
[[noreturn, gnu::cold, gnu::noinline]] void RaiseDivByZero();
[[noreturn, gnu::cold, gnu::noinline]] void RaiseSubscript();

inline bool Finite(double a) { return std::abs(a) <= std::numeric_limits<double>::max(); }
// Both tested without a branch between them (one per point in the sweep).
inline bool Finite(double a, double b) {
  return (static_cast<unsigned>(Finite(a)) & static_cast<unsigned>(Finite(b))) != 0;
}

template <class... T>
bool AnyNaN(T... v) {
  return (std::isnan(static_cast<double>(v)) || ...);
}

// A non-finite result from finite inputs is an overflow; NaN inputs make the
// operation itself invalid.
template <class... T>
[[noreturn, gnu::cold]] void Fault(T... inputs) {
  RaiseArithmetic(AnyNaN(inputs...));
}

// The natural logarithm of a positive normal x (the floored argument of
// Log10Floor), as the classic fdlibm routine forms it
// (within one unit in the last place): x = 2^k m with m within
// [sqrt(1/2), sqrt(2)), then a polynomial in s = (m - 1) / (m + 1). Ours, not
// the library's, and without a branch, so that the block loops of
// blockmath.h run it in vectors and give the same bits as a call here.
[[gnu::always_inline]] inline double LogOfFinite(double x) {
  constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
  constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                   Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                   Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                   Lg7 = 1.479819860511658591e-01;
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const uint64_t shifted = bits - 0x3fe6a09e667f3bcdull;  // the bits of sqrt(1/2)
  const double m = std::bit_cast<double>(bits - (shifted & 0xfff0000000000000ull));
  // k from its 12 bits, through the exact conversion of 2^52 + k + 2048
  // (64-bit integer conversions and arithmetic shifts have no vector form on
  // the smaller vector units; the offset leaves no select, which GCC would
  // make into two copies of what follows).
  const double dk =
      std::bit_cast<double>(((shifted + (2048ull << 52)) >> 52) | 0x4330000000000000ull) -
      (0x1p52 + 2048);
  const double f = m - 1.0;
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
  const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  const double r = t2 + t1;
  const double hfsq = 0.5 * f * f;
  return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
}

// LogOfFinite, and an infinity or a NaN its own logarithm (the callers raise
// on it).
[[gnu::always_inline]] inline double LogOfFloored(double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const double y = LogOfFinite(x);
  const bool special = (bits & 0x7ff0000000000000ull) == 0x7ff0000000000000ull;
  return special ? x : y;
}

// fdlibm's sine kernel: sin(x) for |x| <= pi/4, within one unit in the last
// place.
[[gnu::always_inline]] inline double SinKernel(double x) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double zs = x * x;
  const double vs = zs * x;
  const double rs = S2 + zs * (S3 + zs * (S4 + zs * (S5 + zs * S6)));
  return x + vs * (S1 + zs * rs);
}

// fdlibm's cosine kernel: cos(x + y) for |x + y| <= pi/4, y the low part of
// an argument taken in two parts (0 for one), within one unit in the last
// place.
[[gnu::always_inline]] inline double CosKernel(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double w = z * z;
  const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const double hz = 0.5 * z;
  const double wc = 1.0 - hz;
  return wc + (((1.0 - wc) - hz) + (z * r - x * y));
}

// sin(x) for x in [0, pi/2] (the quarter turn ApplyElectricalDelay reduces
// its angle to), or a NaN, as fdlibm forms it (within one unit in the last
// place): its sine kernel up to pi/4, above that the cosine kernel at the
// distance from pi/2 (taken in two parts). Ours and branch-free, for the same
// reason as LogOfFloored.
[[gnu::always_inline]] inline double SinQuarterTurn(double x) {
  constexpr double kPio2Hi = 1.57079632673412561417e+00, kPio2Lo = 6.07710050650619224932e-11;
  constexpr double kPio4 = 7.85398163397448278999e-01;
  const double sine = SinKernel(x);
  // The cosine kernel at y0 + y1 = x - pi/2 (its sign does not matter).
  const double t = x - kPio2Hi;
  const double y0 = t - kPio2Lo;
  const double y1 = (t - y0) - kPio2Lo;
  const double cosine = CosKernel(y0, y1);
  return x <= kPio4 ? sine : cosine;
}

// exp(x), as fdlibm forms it (within one unit in the last place): x = k ln 2
// + r with |r| <= ln 2 / 2, a rational in r, then 2^k applied in two exact
// halves so that a subnormal result rounds once. Below -746 it is 0, above
// 710 an infinity, a NaN stays one. Ours and branch-free, as LogOfFloored.
[[gnu::always_inline]] inline double ExpOf(double x) {
  constexpr double P1 = 1.66666666666666019037e-01, P2 = -2.77777777770155933842e-03,
                   P3 = 6.61375632143793436117e-05, P4 = -1.65339022054652515390e-06,
                   P5 = 4.13813679705723846039e-08;
  constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
  constexpr double kInvLn2 = 1.44269504088896338700e+00;
  constexpr double kRound = 0x1.8p52;  // adding and taking it away rounds to an integer
  const double xc = x < -746.0 ? -746.0 : (x > 710.0 ? 710.0 : x);
  const double kd = (xc * kInvLn2 + kRound) - kRound;
  const double hi = xc - kd * kLn2Hi;
  const double lo = kd * kLn2Lo;
  const double rr = hi - lo;
  const double t = rr * rr;
  const double c = rr - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
  const double y = 1.0 - ((lo - (rr * c) / (2.0 - c)) - hi);
  // 2^k1 2^k2 with k1 = floor(k / 2), k2 = k - k1, each a normal power of two.
  const double k1 = (kd * 0.5 - 0.25 + kRound) - kRound;
  const double k2 = kd - k1;
  auto power = [](double k) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(k + 1023.0 + 0x1p52) << 52);
  };
  const double e = (y * power(k1)) * power(k2);
  const bool nan = x != x;
  return nan ? x : (x < -746.0 ? 0.0 : (x > 710.0 ? std::numeric_limits<double>::infinity() : e));
}

}  // namespace detail
}  // namespace rfmath

// A complex trace: separate real and imaginary arrays; point n (from 1) lives
// at index n - 1.
struct ComplexPointArrays {
  std::array<double, rfmath::kMaxTracePoints> Re{};
  std::array<double, rfmath::kMaxTracePoints> Im{};
};

// Temperature compensation of measured points. The default settings put
// CompTemperature at 36; nothing assigns TempCoeff, so the factor stays 1.
struct TempCompensationSettings {
  float CompTemperature = 0;  // degrees Celsius
  float TempCoeff = 0;        // relative change per degree
};

inline TempCompensationSettings& TempCompensation() {
  return platform::ModuleState<TempCompensationSettings>();
}

// a * b.
inline void CMul(double aRe, double aIm, double bRe, double bIm, double& re, double& im) {
  const double r = aRe * bRe - aIm * bIm;
  const double i = aIm * bRe + aRe * bIm;
  if (!rfmath::detail::Finite(r, i)) [[unlikely]]
    rfmath::detail::Fault(aRe, aIm, bRe, bIm);
  re = r;
  im = i;
}

// a / b. The divisor's squared magnitude is floored at 1e-13, so a zero
// divisor gives 0 + j0 and no caller needs to test its divisor.
inline void CDiv(double aRe, double aIm, double bRe, double bIm, double& re, double& im) {
  double d = bRe * bRe + bIm * bIm;
  // Tested before the floor, which a NaN would pass and an overflowed
  // divisor would hide (its quotient would read 0).
  if (!rfmath::detail::Finite(d)) [[unlikely]]
    rfmath::detail::Fault(aRe, aIm, bRe, bIm);
  if (d < rfmath::kDivisorFloor) d = rfmath::kDivisorFloor;
  const double r = (aRe * bRe + aIm * bIm) / d;
  const double i = (aIm * bRe - aRe * bIm) / d;
  if (!rfmath::detail::Finite(r, i)) [[unlikely]]
    rfmath::detail::Fault(aRe, aIm, bRe, bIm);
  re = r;
  im = i;
}

// Both square roots of z; root 1 has the non-negative real part. An imaginary
// part of exactly zero counts as positive. The imaginary part of root 1 is
// kept at least 1e-12 in magnitude.
inline void CSqrt(double re, double im, double& root1Re, double& root1Im, double& root2Re,
                  double& root2Im) {
  const double m = std::sqrt(re * re + im * im);
  // The clamps below would turn a NaN or an overflowed magnitude into a
  // number: tested first.
  if (!rfmath::detail::Finite(m)) [[unlikely]]
    rfmath::detail::Fault(re, im);
  const double s = im < 0 ? -1.0 : 1.0;
  // m >= |re| exactly unless re*re underflowed; clamp so a tiny value cannot
  // produce the root of a negative number.
  double y = s * std::sqrt(std::fmax((m - re) / 2, 0.0));
  if (std::abs(y) < 1e-12) y = y < 0 ? -1e-12 : 1e-12;
  const double x = std::sqrt(std::fmax((re + m) / 2, 0.0));
  if (!rfmath::detail::Finite(x, y)) [[unlikely]]
    rfmath::detail::Fault(re, im);
  root1Re = x;
  root1Im = y;
  root2Re = -x;
  root2Im = -y;
}

inline double CMag(double re, double im) {
  const double m = std::sqrt(re * re + im * im);
  if (!rfmath::detail::Finite(m)) [[unlikely]]
    rfmath::detail::Fault(re, im);
  return m;
}

// Phase in degrees, -180..+180. The rounding points are part of the result:
// the angle in radians is rounded to single precision before scaling, the
// degrees again, and pi is the literal 3.14159265 (displayed phases and the
// electrical delay built on them must match the instrument's history).
inline float PhaseDeg(double re, double im) {
  constexpr double pi = 3.14159265;
  // An infinite real part would give a finite quotient (and 0 or 180).
  if (!rfmath::detail::Finite(re, im)) [[unlikely]]
    rfmath::detail::Fault(re, im);
  // A real part this close to 0 (of either sign) is taken as +1e-9, so points
  // on the imaginary axis read +-90 rather than flipping by 180.
  if (std::abs(re) < 1e-9) re = 1e-9;
  const double q = im / re;
  if (!rfmath::detail::Finite(q)) [[unlikely]]
    rfmath::detail::Fault(re, im);
  double phi = std::atan(q);
  if (re < 0) phi += im >= 0 ? pi : -pi;
  const float phiSingle = static_cast<float>(phi);
  return static_cast<float>(static_cast<double>(phiSingle) * 180.0 / pi);
}

// log10(x) with x floored; the floor is written back into the argument.
inline double Log10Floor(double& x) {
  // Minus infinity would pass the floor as a number.
  if (!rfmath::detail::Finite(x)) [[unlikely]]
    rfmath::detail::Fault(x);
  if (x < rfmath::kLogFloor) x = rfmath::kLogFloor;
  const double r = rfmath::detail::LogOfFloored(x) / std::numbers::ln10;
  if (!rfmath::detail::Finite(r)) [[unlikely]]
    rfmath::detail::Fault(x);
  return r;
}
// For an expression argument, where there is no variable to write back to.
inline double Log10Floor(double&& x) { return Log10Floor(x); }

// 20 log10 |z|; never below -220 dB (-200 dB in TavrinLink's build).
inline double CdB(double re, double im) {
  const double p = re * re + im * im;
  if (!rfmath::detail::Finite(p)) [[unlikely]]
    rfmath::detail::Fault(re, im);
  if (p < rfmath::kPowerFloor) return rfmath::kFloorDb;
  return rfmath::kDbPerLogPower * rfmath::detail::LogOfFinite(p);
}

// Standing-wave ratio of a reflection coefficient, clipped at 199.
inline double CSWR(double re, double im) {
  double g = CMag(re, im);
  if (g > 0.99) g = 0.99;
  return (1 + g) / (1 - g);
}

// The trace formatting's standing-wave ratio, in single precision: |z|
// rounded to a Single and clipped at 0.99 (a magnitude of 1 or more, however
// large, shows about 199.0002), (1 + g) / (1 - g) rounded to a Single. A part
// that is not a finite number raises, as every other format does: the clip
// would show it as a total reflection.
inline double TraceSwr(double re, double im) {
  if (!rfmath::detail::Finite(re, im)) [[unlikely]]
    rfmath::detail::Fault(re, im);
  float g = static_cast<float>(std::sqrt(re * re + im * im));
  g = g <= 0.99f ? g : 0.99f;
  return static_cast<float>((1 + static_cast<double>(g)) / (1 - static_cast<double>(g)));
}

// Single-precision rectangular form of a polar value (angle in radians).
inline void PolarToRect(double magnitude, double angle, float& re, float& im) {
  const double r = magnitude * std::cos(angle);
  const double i = magnitude * std::sin(angle);
  constexpr double singleMax = std::numeric_limits<float>::max();
  if (!(std::abs(r) <= singleMax && std::abs(i) <= singleMax)) [[unlikely]]
    rfmath::detail::Fault(magnitude, angle);
  re = static_cast<float>(r);
  im = static_cast<float>(i);
}

// Scales a measured point by 1 + TempCoeff * (CompTemperature - 36).
inline void TempCompensate(double& re, double& im) {
  const TempCompensationSettings& t = TempCompensation();
  const double f =
      1 + static_cast<double>(t.TempCoeff) * (static_cast<double>(t.CompTemperature) - 36);
  const double r = re * f;
  const double i = im * f;
  if (!rfmath::detail::Finite(r, i)) [[unlikely]]
    rfmath::detail::Fault(re, im, f);
  re = r;
  im = i;
}

// A*D - B*C.
inline void CDet2x2(double aRe, double aIm, double bRe, double bIm, double cRe, double cIm,
                    double dRe, double dIm, double& re, double& im) {
  double adRe, adIm, bcRe, bcIm;
  CMul(aRe, aIm, dRe, dIm, adRe, adIm);
  CMul(bRe, bIm, cRe, cIm, bcRe, bcIm);
  const double r = adRe - bcRe;
  const double i = adIm - bcIm;
  if (!rfmath::detail::Finite(r, i)) [[unlikely]]
    rfmath::detail::Fault(adRe, adIm, bcRe, bcIm);
  re = r;
  im = i;
}

// Determinant of a 3x3 matrix (row-major) by the rule of Sarrus: the three
// positive triple products summed first, then the negated sum of the others.
inline void CDet3x3(double m11Re, double m11Im, double m12Re, double m12Im, double m13Re,
                    double m13Im, double m21Re, double m21Im, double m22Re, double m22Im,
                    double m23Re, double m23Im, double m31Re, double m31Im, double m32Re,
                    double m32Im, double m33Re, double m33Im, double& re, double& im) {
  auto triple = [](double aRe, double aIm, double bRe, double bIm, double cRe, double cIm,
                   double& oRe, double& oIm) {
    double tRe, tIm;
    CMul(aRe, aIm, bRe, bIm, tRe, tIm);
    CMul(tRe, tIm, cRe, cIm, oRe, oIm);
  };
  double p1Re, p1Im, p2Re, p2Im, p3Re, p3Im, n1Re, n1Im, n2Re, n2Im, n3Re, n3Im;
  triple(m11Re, m11Im, m22Re, m22Im, m33Re, m33Im, p1Re, p1Im);
  triple(m12Re, m12Im, m23Re, m23Im, m31Re, m31Im, p2Re, p2Im);
  triple(m13Re, m13Im, m21Re, m21Im, m32Re, m32Im, p3Re, p3Im);
  triple(m13Re, m13Im, m22Re, m22Im, m31Re, m31Im, n1Re, n1Im);
  triple(m12Re, m12Im, m21Re, m21Im, m33Re, m33Im, n2Re, n2Im);
  triple(m11Re, m11Im, m23Re, m23Im, m32Re, m32Im, n3Re, n3Im);
  const double posRe = p1Re + p2Re + p3Re;
  const double posIm = p1Im + p2Im + p3Im;
  const double negRe = -(n1Re + n2Re + n3Re);
  const double negIm = -(n1Im + n2Im + n3Im);
  const double r = posRe + negRe;
  const double i = posIm + negIm;
  if (!rfmath::detail::Finite(r, i)) [[unlikely]]
    rfmath::detail::Fault(posRe, posIm, negRe, negIm);
  re = r;
  im = i;
}

// Inverse of [A B; C D] as D*k, -B*k, -C*k, A*k with k = 1/det through CDiv,
// so a singular matrix gives four zero elements.
inline void CMatInverse2x2(double aRe, double aIm, double bRe, double bIm, double cRe, double cIm,
                           double dRe, double dIm, double& o11Re, double& o11Im, double& o12Re,
                           double& o12Im, double& o21Re, double& o21Im, double& o22Re,
                           double& o22Im) {
  double detRe, detIm, kRe, kIm;
  CDet2x2(aRe, aIm, bRe, bIm, cRe, cIm, dRe, dIm, detRe, detIm);
  CDiv(1, 0, detRe, detIm, kRe, kIm);
  CMul(dRe, dIm, kRe, kIm, o11Re, o11Im);
  CMul(-bRe, -bIm, kRe, kIm, o12Re, o12Im);
  CMul(-cRe, -cIm, kRe, kIm, o21Re, o21Im);
  CMul(aRe, aIm, kRe, kIm, o22Re, o22Im);
}

// Z = X * Y.
inline void CMatMul2x2(double x11Re, double x11Im, double x12Re, double x12Im, double x21Re,
                       double x21Im, double x22Re, double x22Im, double y11Re, double y11Im,
                       double y12Re, double y12Im, double y21Re, double y21Im, double y22Re,
                       double y22Im, double& z11Re, double& z11Im, double& z12Re, double& z12Im,
                       double& z21Re, double& z21Im, double& z22Re, double& z22Im) {
  auto dot = [](double aRe, double aIm, double bRe, double bIm, double cRe, double cIm, double dRe,
                double dIm, double& oRe, double& oIm) {
    double pRe, pIm, qRe, qIm;
    CMul(aRe, aIm, bRe, bIm, pRe, pIm);
    CMul(cRe, cIm, dRe, dIm, qRe, qIm);
    const double r = pRe + qRe;
    const double i = pIm + qIm;
    if (!rfmath::detail::Finite(r, i)) [[unlikely]]
      rfmath::detail::Fault(pRe, pIm, qRe, qIm);
    oRe = r;
    oIm = i;
  };
  double r11Re, r11Im, r12Re, r12Im, r21Re, r21Im, r22Re, r22Im;
  dot(x11Re, x11Im, y11Re, y11Im, x12Re, x12Im, y21Re, y21Im, r11Re, r11Im);
  dot(x11Re, x11Im, y12Re, y12Im, x12Re, x12Im, y22Re, y22Im, r12Re, r12Im);
  dot(x21Re, x21Im, y11Re, y11Im, x22Re, x22Im, y21Re, y21Im, r21Re, r21Im);
  dot(x21Re, x21Im, y12Re, y12Im, x22Re, x22Im, y22Re, y22Im, r22Re, r22Im);
  z11Re = r11Re;
  z11Im = r11Im;
  z12Re = r12Re;
  z12Im = r12Im;
  z21Re = r21Re;
  z21Im = r21Im;
  z22Re = r22Re;
  z22Im = r22Im;
}
