#pragma once
// Array forms of the per-point display conversions of complex.h for the trace
// formatting's block path: the same results, bit for bit, as the scalar
// routine applied point by point, in loops the compiler vectorises.
//
// None of them raises: each returns false when some point would have made the
// scalar routine raise (a non-finite intermediate), and the caller then runs
// the scalar routine point by point, which raises at that point as before;
// the outputs are then not all written.

#include <bit>
#include <cstdint>

// Each is built for the baseline processor and for the wider vector units,
// the version run picked once (rfmath/vectorversions.h); every version gives
// the same bits.

namespace rfmath {

// 1 when x is an infinity or a NaN, else 0: the exponent field all ones
// carries into the sign bit. Integer arithmetic of the double's own width,
// so a loop that collects it stays vectorised.
inline uint64_t NonFiniteBit(double x) {
  constexpr uint64_t kExponent = 0x7ff0000000000000ull;
  return ((std::bit_cast<uint64_t>(x) & kExponent) + (1ull << 52)) >> 63;
}

// 1 when |x| > limit (a limit of 0 or more) or x is a NaN, else 0: the bits
// of |x| against those of the limit, in integer arithmetic, so that a loop
// that collects it stays vectorised.
inline uint64_t BeyondBit(double x, double limit) {
  const uint64_t magnitude = std::bit_cast<uint64_t>(x) & 0x7fffffffffffffffull;
  return (std::bit_cast<uint64_t>(limit) - magnitude) >> 63;
}

// 1 when x is +0 or -0, else 0, in the same integer arithmetic.
inline uint64_t ZeroBit(double x) {
  return ((std::bit_cast<uint64_t>(x) & 0x7fffffffffffffffull) - 1) >> 63;
}

// out[k] = PhaseDeg(re[k], im[k]). The arctangent is a rational
// approximation good to a few units in the last place of a double; the
// result is rounded to single precision right after it, so only a value
// within 2^-40 (relative) of a rounding boundary between two floats could
// round differently from the library's arctangent, and those few points are
// recomputed with it.
bool PhaseDegBlock(const double* re, const double* im, int n, float* out);

// out[k] = CdB(re[k], im[k]).
bool CdBBlock(const double* re, const double* im, int n, double* out);

// out[k] = CMag(re[k], im[k]).
bool CMagBlock(const double* re, const double* im, int n, double* out);

// out[k] = spline::Cubic(xl, xh, yl, yh, y2l, y2h, t[k]): the points of one
// interval of a spline; false where a value is not finite.
bool CubicBlock(double xl, double xh, double yl, double yh, double y2l, double y2h, const double* t,
                int n, double* out);

// One interval's ordinates and second derivatives at its two ends.
struct CubicEnds {
  double yl, yh, y2l, y2h;
};
// CubicBlock of two splines over the same interval at once, the same bits:
// what depends on the abscissas alone is made once for both.
bool CubicPairBlock(double xl, double xh, const CubicEnds& a, const CubicEnds& b, const double* t,
                    int n, double* outA, double* outB);

// What a natural spline's solve through two ordinate columns over the same
// abscissas x[0 .. n - 1] needs of no recurrence, the single form's
// operations: h[k] = x[k + 1] - x[k] and the slopes q[k] = (y[k + 1] -
// y[k]) / h[k] for k < n - 1; then for 0 < k < n - 1, with d = x[k + 1] -
// x[k - 1], sig[k] = h[k - 1] / d and s[k] = 6 (q[k] - q[k - 1]) / d. False
// where an interval is empty or a quotient is not finite.
bool SplineSlopesPair(const double* x, const float* ya, const float* yb, int n, double* h,
                      double* qa, double* qb, double* sig, double* sa, double* sb);

// The group delay's factor from a phase step in degrees to the unit: over
// 57.295775 (degrees to radians), over 6.2831853 times the frequency step
// (Hz), over the unit (seconds per unit), taken as one product; 0 for no
// step (a CW plan). Not finite for a step too small for its reciprocal.
double GroupDelayFactor(double freqStep, double unit);

// A phase step in degrees (wrapped into +-180) as the group delay in the
// unit: the step times GroupDelayFactor, or the quotients one by one where
// the factor is not finite.
double GroupDelayOfStep(double stepDeg, double freqStep, double unit);

// The trace formatting's group delay of each point from its phase and the
// phase before it (prev for point 0; phases in degrees as PhaseDegBlock gives
// them): the step wrapped into +-180 as GroupDelayOfStep gives it. False
// where a value is not finite, or where the factor is not.
bool GroupDelayBlock(const float* phi, float prev, int n, double freqStep, double unit,
                     double* out);

// The trace formatting's standing-wave ratio: |z| in single precision,
// clipped at 0.99, (1 + g) / (1 - g) rounded to single precision, then
// divided by scale (1, or 0.001 for milli-units), as TraceSwr gives it.
// False where a part is not finite (TraceSwr raises there), and where a
// finite part is too large to square (TraceSwr's clip then).
bool SwrBlock(const double* re, const double* im, int n, double scale, double* out);

// row[2 k] = v[k] for k < n, the odd places of row as they were (read and
// written back): a block's values into a row of value pairs.
void SpreadEvenDoubles(const double* v, int n, double* row);
void SpreadEvenFloats(const float* v, int n, double* row);

}  // namespace rfmath
