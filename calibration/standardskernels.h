#pragma once
// The per-point arithmetic of the kit's offset standards, of the one-port
// solve and of the load match seen through a port's terms, shared by the
// point-by-point solvers and the block loops of standardsblock.cpp: plain
// IEEE operations with no branch and no library call, in a library built
// without contraction, so that one point at a time or in vectors of any width
// they give the same bits. Faults come back as a nonzero word instead of
// raising: the point-by-point callers raise on it, the block loops collect it
// and go point by point.
//
// Each quotient multiplies by one reciprocal of the divisor's squared
// magnitude (floored as CDiv floors it), the one-port solve eliminates the
// load's row before it divides, and an offset's delay is an exact complex
// rotation: the divisions, square roots and arctangent a point needs are
// most of what a solve costs after the kit changed.
#include <bit>
#include <cmath>
#include <cstdint>

#include "rfmath/blockmath.h"
#include "rfmath/complex.h"

namespace standardskernels {

struct V {
  double re, im;
};

// 1 when some value is an infinity or a NaN, through their sum (an infinity
// stays one, opposite infinities give a NaN), else 0 but for finite values
// whose sum overflows, which a caller then treats as the fault it nearly is.
template <class... T>
inline uint64_t AnyBad(T... values) {
  return rfmath::NonFiniteBit((values + ...));
}
// 1 when x is a zero, negative or a NaN with its sign bit set, else 0, in
// integer arithmetic of the double's width (no 64-bit compare), so that a
// loop that collects it vectorises on every unit.
inline uint64_t NotAboveZeroBit(double x) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  return ((b - 1) >> 63) | (b >> 63);
}

inline V Add(V a, V b) { return {a.re + b.re, a.im + b.im}; }
inline V Sub(V a, V b) { return {a.re - b.re, a.im - b.im}; }
inline V Mul(V a, V b) { return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im}; }
inline double SquaredMagnitude(V b) { return b.re * b.re + b.im * b.im; }
inline double Floored(double d) { return d < rfmath::kDivisorFloor ? rfmath::kDivisorFloor : d; }
// a / b, given inv = 1 / Floored(|b|^2).
inline V DivByInverse(V a, V b, double inv) {
  return {(a.re * b.re + a.im * b.im) * inv, (a.im * b.re - a.re * b.im) * inv};
}
// A quotient's parts made ahead of the division, so that a block loop can
// make them in one pass and divide in the next.
struct Quotient {
  V num, den;
  double den2;  // |den|^2
};
inline V Divided(const Quotient& q) { return DivByInverse(q.num, q.den, 1.0 / Floored(q.den2)); }

// cos and sin of 2 pi t (t in turns): t less its nearest whole turn and then
// its nearest quarter turn (both exact), the rest (at most an eighth of a
// turn) through fdlibm's sine and cosine kernels, then turned by the quarter
// turns. From 2^51 turns a double holds no fraction of a turn worth rotating
// by, and those are taken as whole.
// The two halves, the reduction and the kernels, stand apart so that a
// block loop can run them as two passes: each pass's chain of dependent
// operations is then short enough for the processor to overlap many points.
struct CosSin {
  double c, s;
};
struct Reduced {
  double x;  // radians, |x| <= pi / 4
  double q;  // quarter turns, -2 .. 2
};
[[gnu::always_inline]] inline Reduced ReduceTurns(double t) {
  constexpr double kRound = 0x1.8p52;  // adding and taking it away rounds to an integer
  constexpr double kTwoPi = 6.28318530717958647692;
  const double tc = t < -0x1p51 ? -0x1p51 : (t > 0x1p51 ? 0x1p51 : t);
  const double frac = tc - ((tc + kRound) - kRound);
  const double q = (frac * 4 + kRound) - kRound;
  return {(frac - q * 0.25) * kTwoPi, q};
}
[[gnu::always_inline]] inline CosSin CosSinReduced(Reduced r) {
  const double sine = rfmath::detail::SinKernel(r.x);
  const double cosine = rfmath::detail::CosKernel(r.x, 0.0);
  // The cosine and sine of q quarter turns (q = -2 .. 2) are 1 - |q| and
  // q (2 - |q|), each -1, 0 or 1, so the products and sums below are exact.
  const double aq = std::fabs(r.q);
  const double cq = 1 - aq, sq = r.q * (2 - aq);
  return {cosine * cq - sine * sq, sine * cq + cosine * sq};
}
[[gnu::always_inline]] inline CosSin CosSinTurns(double t) { return CosSinReduced(ReduceTurns(t)); }

// 1 where |a| > 1/64 or a is a NaN, in integer arithmetic (which vectorises
// on every unit): the bits of |a| against those of 1/64.
inline uint64_t LargeLossBit(double a) { return rfmath::BeyondBit(a, 0x1p-6); }
// exp(a) for an offset's loss factor. Where |a| <= 1/64, as for every kit
// whose offsets lose less than a few tenths of a dB, the Taylor polynomial
// of degree 7 (its remainder below 1e-19, so within a unit in the last place
// as the general form is), ten times cheaper than fdlibm's form, which takes
// every other a. SmallLoss tells which form a point takes, so that a block
// whose points all take the polynomial needs only it.
inline bool SmallLoss(double a) { return LargeLossBit(a) == 0; }
[[gnu::always_inline]] inline double LossPolynomial(double a) {
  constexpr double c2 = 1.0 / 2, c3 = 1.0 / 6, c4 = 1.0 / 24, c5 = 1.0 / 120, c6 = 1.0 / 720,
                   c7 = 1.0 / 5040;
  return 1 + a * (1 + a * (c2 + a * (c3 + a * (c4 + a * (c5 + a * (c6 + a * c7))))));
}
[[gnu::always_inline]] inline double LossExp(double a) {
  return SmallLoss(a) ? LossPolynomial(a) : rfmath::detail::ExpOf(a);
}

// What an offset takes of its point's frequency f alone, the same for every
// offset: sqrt(f / 1e9), and the line factor sqrt(f / 1e9) / (4 pi f) that
// the offset loss scales to g.
inline double RootOfGHz(double f) { return std::sqrt(f / 1e9); }
inline double LineFactor(double root, double f) {
  return root / (12.5663706 * f);  // 12.5663706 = 4 pi
}
// The exponent of an offset's loss factor per root of GHz (loss in Gohm/s,
// delay one way in s): the factor is LossExp(-x root).
inline double LossPerRoot(double loss, double delay) { return loss * 1e9 * delay / 50; }

// 2 pi with the ten digits the kit models always used.
inline constexpr double kModelTwoPi = 6.283185307;
// The open's 2 pi f C, C from the kit's capacitance polynomial floored at
// capFloor (a NaN too); a short's reactance 2 pi f L.
inline double OpenOmegaC(double cf0, double cf1, double cf2, double cf3, double capFloor,
                         double f) {
  double C = cf0 + cf1 * f + cf2 * f * f + cf3 * f * f * f;
  C = C >= capFloor ? C : capFloor;
  return kModelTwoPi * f * C;
}
inline double ShortReactance(double L, double f) { return kModelTwoPi * f * L; }

// The reflection (-z0 + jX) / (z0 + jX) of a reactance X in a system of
// impedance z0, as a complex numerator over a real denominator.
struct Termination {
  V num;
  double den;
};
// A short's inductive reactance X.
inline Termination ShortTermination(double X, double z0) {
  return {{X * X - z0 * z0, 2 * z0 * X}, z0 * z0 + X * X};
}
// An open's capacitive reactance X = -1 / y, y = 2 pi f C: the same quotient
// with both parts taken times y^2, so that it needs no division.
inline Termination OpenTermination(double y, double z0) {
  const double zy = z0 * y;
  return {{1 - zy * zy, -2 * zy}, 1 + zy * zy};
}

// The parts of an offset standard that need no quotient of its own, made
// apart so that a block loop can run them as a pass before the rest: the
// line's reflection (g - jg) / (100 + g - jg) (its squared divisor is at
// least 5000), and the termination's numerator rotated by r and scaled by kf.
[[gnu::always_inline]] inline V LineReflection(double g) {
  const double i1 = 1.0 / ((100 + g) * (100 + g) + g * g);
  return {g * (100 + 2 * g) * i1, -100 * g * i1};
}
[[gnu::always_inline]] inline V RotatedNumerator(Termination g0, CosSin r, double kf) {
  return {(g0.num.re * r.c + g0.num.im * r.s) * kf, (g0.num.im * r.c - g0.num.re * r.s) * kf};
}
// The rest from those parts (den0 the termination's denominator), again in
// two halves: the last quotient n1 / (den0 + G0' n1), and the standard from it.
[[gnu::always_inline]] inline Quotient OffsetQuotient(V line, V n1, double den0) {
  const V p = Mul(line, n1);
  const V den{den0 + p.re, p.im};
  return {n1, den, SquaredMagnitude(den)};
}
[[gnu::always_inline]] inline V OffsetFromQuotient(V line, const Quotient& q, double den0, double t,
                                                   double kf, uint64_t& bad) {
  const V out = Add(line, Divided(q));
  // Every value reaches the result or a divisor; the loss factor, whose
  // infinite exponent makes it finite, and t, which the reduction masks,
  // are checked themselves.
  bad |= AnyBad(out.re, out.im, q.den2, den0, kf, t);
  return out;
}

// OffsetStandard with the rotation r = CosSinTurns(t) made.
[[gnu::always_inline]] inline V OffsetStandardRotated(Termination g0, CosSin r, double t, double kf,
                                                      double g, uint64_t& bad) {
  const V line = LineReflection(g);
  return OffsetFromQuotient(line, OffsetQuotient(line, RotatedNumerator(g0, r, kf), g0.den), g0.den,
                            t, kf, bad);
}

// An offset standard at one point: its termination's reflection G0 = num /
// den, rotated by t turns (the frequency times the two-way offset delay) and
// scaled by the offset's loss factor kf to G1; then corrected for the offset
// line's impedance Zc = (50 + g) - jg (g from the offset loss): G0' = (Zc -
// 50) / (Zc + 50), the standard G0' + G1 / (1 + G0' G1), the last quotient
// taken as n1 / (den + G0' n1) with n1 = G1 den. Its divisor, |G0'| < 1 and
// |G1| <= 1 for a passive offset, is floored only against an exact zero.
[[gnu::always_inline]] inline V OffsetStandard(Termination g0, double t, double kf, double g,
                                               uint64_t& bad) {
  return OffsetStandardRotated(g0, CosSinTurns(t), t, kf, g, bad);
}

struct OnePort {
  V ed, es, ert;
};
// ED, ES and ERT from the measured load, short and open (ml, ms, mo) and the
// standards' actual reflections (gl, gs, go), from M = ED + ES (G M) - Delta G
// for each standard: the load's equation taken from the other two leaves two
// in ES and Delta, solved by Cramer's rule; ED from the load's equation, as
// the same rule gives it; ERT = ED ES - Delta.
[[gnu::always_inline]] inline OnePort SolveOnePort(V gl, V gs, V go, V ml, V ms, V mo,
                                                   uint64_t& bad) {
  const V pl = Mul(gl, ml), ps = Mul(gs, ms), po = Mul(go, mo);
  const V a = Sub(ps, pl), c = Sub(po, pl);  // the ES column
  const V b = Sub(gl, gs), d = Sub(gl, go);  // the Delta column (-G)
  const V u = Sub(ms, ml), v = Sub(mo, ml);
  const V D = Sub(Mul(a, d), Mul(b, c));
  const double dD = SquaredMagnitude(D);
  const double inv = 1.0 / Floored(dD);
  const V nes = Sub(Mul(u, d), Mul(b, v)), ndelta = Sub(Mul(a, v), Mul(u, c));
  const V es = DivByInverse(nes, D, inv);
  const V delta = DivByInverse(ndelta, D, inv);
  // ED's own numerator (its determinant, from the load's equation) over D,
  // so that standards that do not tell the terms apart give 0 as the other
  // terms do.
  const V ed = DivByInverse(Add(Sub(Mul(ml, D), Mul(pl, nes)), Mul(gl, ndelta)), D, inv);
  const V ert = Sub(Mul(ed, es), delta);
  bad |= AnyBad(ed.re, ed.im, es.re, es.im, ert.re, ert.im, dD);
  return {ed, es, ert};
}

// The load seen through a one-port error box: (M - ED) / (ERT + ES (M - ED)),
// in two halves (the quotient's parts, the quotient) that a block loop runs
// as two passes.
[[gnu::always_inline]] inline Quotient CorrectedReflectionParts(V m, V ed, V es, V ert) {
  const V d = Sub(m, ed);
  const V den = Add(ert, Mul(es, d));
  return {d, den, SquaredMagnitude(den)};
}
[[gnu::always_inline]] inline V QuotientOf(const Quotient& q, uint64_t& bad) {
  const V r = Divided(q);
  bad |= AnyBad(r.re, r.im, q.den2);
  return r;
}
[[gnu::always_inline]] inline V CorrectedReflection(V m, V ed, V es, V ert, uint64_t& bad) {
  return QuotientOf(CorrectedReflectionParts(m, ed, es, ert), bad);
}

}  // namespace standardskernels
