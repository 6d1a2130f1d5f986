#pragma once
// Natural cubic spline through up to 10001 points added in ascending x.
//
// Abscissas are kept in double precision. Frequencies in hertz held in
// single precision keep about seven digits, so two plan points less than a
// few hundred hertz apart near 6 GHz would collide into one abscissa and make
// a fine-step calibration fail with "Cubic Spline Data Error"; in double they
// stay distinct. Ordinates are kept in single precision as they always were.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/rterror.h"

namespace rfmath::spline {

[[noreturn, gnu::cold]] void RaiseQuotient(double den, double q);
// A quotient that raises a division by zero for a zero divisor and an
// overflow for a result beyond double range. Inline: the spline's build
// makes five a point.
inline double Quotient(double num, double den) {
  const double q = num / den;
  if (den == 0 || !std::isfinite(q)) RaiseQuotient(den, q);
  return q;
}
// Midpoint of a bisection, rounded to the nearest integer, ties to even.
int Midpoint(int lo, int hi);

// The natural spline's second derivatives y2[0..n-1] through (x[k], y[k]),
// with u[0..n-1] as work space: zero curvature at both ends. Equal
// neighbouring abscissas raise a division by zero.
template <class Y>
void NaturalSecondDerivatives(const double* x, const Y* y, double* y2, double* u, int n) {
  auto Yd = [&](int k) { return static_cast<double>(y[k]); };
  y2[0] = 0;
  u[0] = 0;
  for (int k = 1; k <= n - 2; ++k) {
    const double sig = Quotient(x[k] - x[k - 1], x[k + 1] - x[k - 1]);
    const double p = sig * y2[k - 1] + 2;
    y2[k] = Quotient(sig - 1, p);
    const double slopes = Quotient(Yd(k + 1) - Yd(k), x[k + 1] - x[k]) -
                          Quotient(Yd(k) - Yd(k - 1), x[k] - x[k - 1]);
    u[k] = Quotient(6 * slopes / (x[k + 1] - x[k - 1]) - sig * u[k - 1], p);
  }
  y2[n - 1] = 0;
  for (int k = n - 2; k >= 0; --k) {
    y2[k] = y2[k] * y2[k + 1] + u[k];
    if (!(std::abs(y2[k]) <= std::numeric_limits<double>::max())) rt::Raise(rt::ErrOverflow);
  }
}

// The interval (1-based klo, khi) of points 1..n that holds t, by bisection;
// outside the table, the first or last interval.
void Bracket(const double* x, int n, double t, int& klo, int& khi);

// The cubic of interval (klo, khi), 1-based, at t; h = x(khi) - x(klo) is
// not zero.
// The cubic from (xl, yl) to (xh, yh) with second derivatives y2l, y2h at
// t; xh - xl is not zero.
// Cubic's terms of the abscissas alone.
struct CubicWeights {
  double h, a, b, a3, b3;
};
inline CubicWeights WeightsOf(double xl, double xh, double t) {
  const double h = xh - xl;
  const double a = (xh - t) / h;
  const double b = (t - xl) / h;
  return {h, a, b, a * a * a - a, b * b * b - b};
}
inline double Cubic(const CubicWeights& w, double yl, double yh, double y2l, double y2h) {
  return w.a * yl + w.b * yh + (w.a3 * y2l + w.b3 * y2h) * w.h * w.h / 6;
}
inline double Cubic(double xl, double xh, double yl, double yh, double y2l, double y2h, double t) {
  return Cubic(WeightsOf(xl, xh, t), yl, yh, y2l, y2h);
}

template <class Y>
double Evaluate(const double* x, const Y* y, const double* y2, int klo, int khi, double t) {
  return Cubic(x[klo - 1], x[khi - 1], static_cast<double>(y[klo - 1]),
               static_cast<double>(y[khi - 1]), y2[klo - 1], y2[khi - 1], t);
}

}  // namespace rfmath::spline

// The network-file spline of the enhancement dialog: tables addressed by
// point numbers 1..capacity, filled by the caller, then spline2 once, then
// splint2 per abscissa. All in double precision.
class NetworkSpline {
 public:
  explicit NetworkSpline(int capacity);
  int Capacity() const { return capacity_; }

  // Element k holds point k; element 0 is unused.
  std::vector<double> SplineX, SplineY, SplineY2;

  // SplineY2(1..n) of the natural spline; a zero divisor raises a division
  // by zero, n outside 1..capacity a subscript error.
  void spline2(int16_t n);
  // The spline at t; beyond the table the value of its nearer end. A zero-width
  // interval (equal abscissas, or n = 1) shows "Cubic Spline data error"
  // titled "Load Measurements" and raises a division by zero.
  double splint2(double t, int16_t n) const;

 private:
  int capacity_;
  std::vector<double> u_;
};

class CSplineObject {
 public:
  static constexpr int kMaxPoints = 10001;

  CSplineObject() { init(); }

  void init();
  // Adding point 10002 is a subscript error; the count has moved on by then,
  // so the object needs init() before it can be used again.
  void XYAdd(double x, double y);
  // XYAdd of (x[j], y[j]) for j < n, the same state after; false, with
  // nothing added, where some point would raise (the caller then adds them
  // one at a time).
  bool XYAddRun(const float* x, const float* y, int n);
  // Second derivatives for the points added so far (needs two points). Equal
  // neighbouring abscissas among three or more points raise a division by
  // zero, and the spline stays invalid.
  void DoCoeffs();
  // DoCoeffs of two splines at once, the same bits: where they hold the same
  // abscissas (a table's real and imaginary parts) the part of the solve
  // that depends on them alone is made once, the rest of both side by side.
  static void DoCoeffs(CSplineObject& a, CSplineObject& b);
  // Room for n points, so that adding them does not allocate.
  void Reserve(int n);
  // The spline at x, extrapolating with the end intervals' cubics. Empty
  // (reads as 0) before DoCoeffs, after a further XYAdd, or with fewer than
  // two points. Equal abscissas around x show "Cubic Spline Data Error" and
  // raise a division by zero.
  std::optional<double> GetY(double x) const;
  // GetY(t[j]) (0 where empty) for j < n, each interval found on from the
  // one before, each interval's points evaluated in one loop: the intervals
  // of GetY's bisection when the abscissas rise strictly and t[] does not
  // fall. False where that does not
  // hold or a point would raise: the caller then asks GetY point by point.
  bool GetYRun(const double* t, int n, double* out) const;
  // GetYRun of two splines at the same t[], the same bits; where they hold
  // the same abscissas each interval is found and weighed once for both.
  static bool GetYRun(const CSplineObject& a, const CSplineObject& b, const double* t, int n,
                      double* outA, double* outB);

 private:
  int16_t count_ = 0;
  bool valid_ = false;
  bool rising_ = false;  // every abscissa above the one before
  // Nonzero where the pair DoCoeffs found the abscissas of two splines
  // equal: both then hold the same number, which a copy keeps and adding a
  // point clears, so the pair GetYRun need not compare them again.
  uint64_t sameAbscissas_ = 0;
  std::vector<double> X_;  // in the order added, ascending
  std::vector<float> Y_;
  std::vector<double> Y2_;  // second derivatives at the points
};
