#include "rfmath/cspline.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/rterror.h"
#include "platform/ui.h"
#include "rfmath/blockmath.h"

namespace rfmath::spline {

void RaiseQuotient(double den, double q) {
  if (den == 0) rt::Raise(rt::ErrDivByZero);
  rt::Raise(std::isnan(q) ? rt::ErrInvalidCall : rt::ErrOverflow);
}

int Midpoint(int lo, int hi) {
  const int s = lo + hi;
  const int h = s / 2;
  return (s % 2 == 0 || h % 2 == 0) ? h : h + 1;
}

void Bracket(const double* x, int n, double t, int& klo, int& khi) {
  klo = 1;
  khi = n;
  while (khi - klo > 1) {
    const int k = Midpoint(klo, khi);
    if (x[k - 1] > t)
      khi = k;
    else
      klo = k;
  }
}

}  // namespace rfmath::spline

using rfmath::spline::Quotient;

void CSplineObject::init() {
  count_ = 0;
  valid_ = false;
  sameAbscissas_ = 0;
  X_.clear();
  Y_.clear();
  Y2_.clear();
}

void CSplineObject::XYAdd(double x, double y) {
  if (!std::isfinite(x) || !(std::abs(y) <= std::numeric_limits<float>::max()))
    rt::Raise(std::isnan(x) || std::isnan(y) ? rt::ErrInvalidCall : rt::ErrOverflow);
  const float ys = static_cast<float>(y);
  if (count_ == std::numeric_limits<int16_t>::max()) rt::Raise(rt::ErrOverflow);
  ++count_;
  if (count_ > kMaxPoints) rt::Raise(rt::ErrSubscript);
  X_.push_back(x);
  Y_.push_back(ys);
  valid_ = false;
  sameAbscissas_ = 0;
}

bool CSplineObject::XYAddRun(const float* x, const float* y, int n) {
  if (n <= 0) return true;
  if (n > kMaxPoints - count_) return false;
  // A float is within the Single range unless it is an infinity or a NaN.
  uint64_t bad = 0;
  for (int j = 0; j < n; ++j) bad |= rfmath::NonFiniteBit(x[j]) | rfmath::NonFiniteBit(y[j]);
  if (bad) return false;
  X_.insert(X_.end(), x, x + n);
  Y_.insert(Y_.end(), y, y + n);
  count_ = static_cast<int16_t>(count_ + n);
  valid_ = false;
  sameAbscissas_ = 0;
  return true;
}

void CSplineObject::DoCoeffs() {
  if (valid_ || count_ < 2) return;
  if (count_ > kMaxPoints) rt::Raise(rt::ErrSubscript);
  const int n = count_;
  const std::vector<double>& X = X_;
  std::vector<double> U(n);
  std::vector<double> Y2(n);
  rfmath::spline::NaturalSecondDerivatives(X.data(), Y_.data(), Y2.data(), U.data(), n);
  Y2_ = std::move(Y2);
  rising_ = true;
  for (int k = 1; k < n; ++k) rising_ = rising_ && X[k - 1] < X[k];
  valid_ = true;
}

void CSplineObject::Reserve(int n) {
  if (n <= 0) return;
  X_.reserve(static_cast<size_t>(n));
  Y_.reserve(static_cast<size_t>(n));
}

namespace {

inline uint64_t Bad(double q) { return rfmath::NonFiniteBit(q); }

// NaturalSecondDerivatives of two ordinate columns over the same abscissas,
// the same operations on the same operands for each; false (and nothing
// raised) where a quotient or a result of either would raise, which leaves
// the single form to raise as it would.
// The quotients that no recurrence needs go first, in passes of independent
// points that the processor runs many at a time; the recurrence is left with
// its three divisions a point. (A slope's quotient is the same bits as the
// next point's lower one, so each is made once.)
bool NaturalSecondDerivativesPair(const double* x, const float* ya, const float* yb, double* y2a,
                                  double* y2b, double* w, int n) {
  double* const h = w;
  double* const qa = w + n;
  double* const qb = w + 2 * n;
  double* const sig = w + 3 * n;
  double* const sa = w + 4 * n;
  double* const sb = w + 5 * n;
  double* const f = w + 6 * n;  // the factor that depends on x alone
  double* const ua = w + 7 * n;
  double* const ub = w + 8 * n;
  if (!rfmath::SplineSlopesPair(x, ya, yb, n, h, qa, qb, sig, sa, sb)) return false;
  uint64_t bad = 0;
  // The recurrence's values carried in registers, not read back from the
  // stores: a store's forwarding would add to every step's chain.
  double fk = 0, uak = 0, ubk = 0;
  f[0] = 0, ua[0] = 0, ub[0] = 0;
  for (int k = 1; k <= n - 2; ++k) {
    const double p = sig[k] * fk + 2;
    bad |= static_cast<uint64_t>(p == 0);
    fk = (sig[k] - 1) / p;
    uak = (sa[k] - sig[k] * uak) / p;
    ubk = (sb[k] - sig[k] * ubk) / p;
    bad |= Bad(fk) | Bad(uak) | Bad(ubk);
    f[k] = fk, ua[k] = uak, ub[k] = ubk;
  }
  if (bad) return false;
  y2a[n - 1] = 0, y2b[n - 1] = 0;
  for (int k = n - 2; k >= 0; --k) {
    y2a[k] = f[k] * y2a[k + 1] + ua[k];
    y2b[k] = f[k] * y2b[k + 1] + ub[k];
    bad |= Bad(y2a[k]) | Bad(y2b[k]);
  }
  return bad == 0;
}

}  // namespace

void CSplineObject::DoCoeffs(CSplineObject& a, CSplineObject& b) {
  const int n = a.count_;
  const bool pair = !a.valid_ && !b.valid_ && n >= 3 && n <= kMaxPoints && b.count_ == n &&
                    std::equal(a.X_.begin(), a.X_.end(), b.X_.begin(), b.X_.end());
  if (pair) {
    const auto work = std::make_unique_for_overwrite<double[]>(9 * static_cast<size_t>(n));
    std::vector<double> y2a(n), y2b(n);
    if (NaturalSecondDerivativesPair(a.X_.data(), a.Y_.data(), b.Y_.data(), y2a.data(),
                                     y2b.data(), work.get(), n)) {
      bool rising = true;
      for (int k = 1; k < n; ++k) rising = rising && a.X_[k - 1] < a.X_[k];
      a.Y2_ = std::move(y2a);
      b.Y2_ = std::move(y2b);
      a.rising_ = b.rising_ = rising;
      a.valid_ = b.valid_ = true;
      static std::atomic<uint64_t> pairs{0};
      a.sameAbscissas_ = b.sameAbscissas_ = ++pairs;
      return;
    }
  }
  a.DoCoeffs();
  b.DoCoeffs();
}

namespace {
// t[0 .. n - 1] finite and none below the one before, in bit arithmetic so
// that the loop vectorises. It may say no to some it could take (-0 after
// +0): GetYRun's caller then goes point by point, to the same values.
bool Ordered(const double* t, int n) {
  if (n <= 0) return true;
  uint64_t bad = rfmath::NonFiniteBit(t[0]);
  for (int j = 1; j < n; ++j) {
    const double step = t[j] - t[j - 1];
    bad |= (std::bit_cast<uint64_t>(step) >> 63) | rfmath::NonFiniteBit(t[j]);
  }
  return bad == 0;
}

// std::upper_bound (the first x above t) and std::lower_bound (the first t
// not below x) over rising values, tried a few steps on first: a plan's
// next point is mostly in the table's next interval or two.
int FirstAbove(const double* x, int lo, int hi, double t) {
  for (int s = 0; s < 4 && lo < hi; ++s, ++lo)
    if (t < x[lo]) return lo;
  return static_cast<int>(std::upper_bound(x + lo, x + hi, t) - x);
}
int FirstNotBelow(const double* t, int lo, int hi, double x) {
  for (int s = 0; s < 4 && lo < hi; ++s, ++lo)
    if (!(t[lo] < x)) return lo;
  return static_cast<int>(std::lower_bound(t + lo, t + hi, x) - t);
}
}  // namespace

bool CSplineObject::GetYRun(const double* t, int n, double* out) const {
  if (!valid_) {
    for (int j = 0; j < n; ++j) out[j] = 0;
    return true;
  }
  if (!rising_ || count_ > kMaxPoints) return false;
  if (!Ordered(t, n)) return false;
  const double* X = X_.data();
  const float* Y = Y_.data();
  const double* Y2 = Y2_.data();
  const int last = count_ - 1;  // highest klo
  int klo = 1;
  bool ok = true;
  for (int j = 0; j < n;) {
    // Walking on to the first abscissa above t[j], by bisection.
    klo = FirstAbove(X, klo, last, t[j]);
    // The points that follow in the same interval: the last one takes all.
    const int end = klo == last ? n : FirstNotBelow(t, j + 1, n, X[klo]);
    const double xl = X[klo - 1], xh = X[klo], yl = Y[klo - 1], yh = Y[klo];
    if (end - j <= 2) {
      // An interval of a point or two (a table finer than the plan): the
      // scalar cubic, the block call's own operations, costs less than the call.
      for (int i = j; i < end; ++i) {
        const double y = rfmath::spline::Cubic(xl, xh, yl, yh, Y2[klo - 1], Y2[klo], t[i]);
        ok &= std::isfinite(y);
        out[i] = y;
      }
    } else {
      ok &= rfmath::CubicBlock(xl, xh, yl, yh, Y2[klo - 1], Y2[klo], t + j, end - j, out + j);
    }
    j = end;
  }
  return ok;
}

bool CSplineObject::GetYRun(const CSplineObject& a, const CSplineObject& b, const double* t,
                            int n, double* outA, double* outB) {
  const int count = a.count_;
  const bool pair = a.valid_ && b.valid_ && a.rising_ && count <= kMaxPoints &&
                    b.count_ == count && a.X_.size() == b.X_.size() &&
                    ((a.sameAbscissas_ != 0 && a.sameAbscissas_ == b.sameAbscissas_) ||
                     std::memcmp(a.X_.data(), b.X_.data(), a.X_.size() * sizeof(double)) == 0);
  if (!pair) return a.GetYRun(t, n, outA) && b.GetYRun(t, n, outB);
  if (!Ordered(t, n)) return false;
  const double* X = a.X_.data();
  const float *YA = a.Y_.data(), *YB = b.Y_.data();
  const double *Y2A = a.Y2_.data(), *Y2B = b.Y2_.data();
  const int last = count - 1;
  int klo = 1;
  bool ok = true;
  for (int j = 0; j < n;) {
    klo = FirstAbove(X, klo, last, t[j]);
    const int end = klo == last ? n : FirstNotBelow(t, j + 1, n, X[klo]);
    const double xl = X[klo - 1], xh = X[klo];
    const rfmath::CubicEnds ea{YA[klo - 1], YA[klo], Y2A[klo - 1], Y2A[klo]};
    const rfmath::CubicEnds eb{YB[klo - 1], YB[klo], Y2B[klo - 1], Y2B[klo]};
    if (end - j <= 2) {
      for (int i = j; i < end; ++i) {
        const rfmath::spline::CubicWeights w = rfmath::spline::WeightsOf(xl, xh, t[i]);
        outA[i] = rfmath::spline::Cubic(w, ea.yl, ea.yh, ea.y2l, ea.y2h);
        outB[i] = rfmath::spline::Cubic(w, eb.yl, eb.yh, eb.y2l, eb.y2h);
        ok &= std::isfinite(outA[i]) && std::isfinite(outB[i]);
      }
    } else {
      ok &= rfmath::CubicPairBlock(xl, xh, ea, eb, t + j, end - j, outA + j, outB + j);
    }
    j = end;
  }
  return ok;
}

std::optional<double> CSplineObject::GetY(double x) const {
  if (!valid_) return std::nullopt;
  if (count_ > kMaxPoints) rt::Raise(rt::ErrSubscript);
  const std::vector<double>& X = X_;
  int klo, khi;
  rfmath::spline::Bracket(X.data(), count_, x, klo, khi);
  if (X[khi - 1] - X[klo - 1] == 0) {
    platform::ui::MsgBox("Cubic Spline Data Error", platform::ui::vbInformation, "CS Computation");
    rt::Raise(rt::ErrDivByZero);
  }
  const double y = rfmath::spline::Evaluate(X.data(), Y_.data(), Y2_.data(), klo, khi, x);
  if (!std::isfinite(y)) rt::Raise(std::isnan(x) ? rt::ErrInvalidCall : rt::ErrOverflow);
  return y;
}

NetworkSpline::NetworkSpline(int capacity)
    : SplineX(static_cast<size_t>(capacity) + 1),
      SplineY(static_cast<size_t>(capacity) + 1),
      SplineY2(static_cast<size_t>(capacity) + 1),
      capacity_(capacity),
      u_(static_cast<size_t>(capacity) + 1) {}

void NetworkSpline::spline2(int16_t n) {
  if (n < 1 || n > capacity_) rt::Raise(rt::ErrSubscript);
  rfmath::spline::NaturalSecondDerivatives(SplineX.data() + 1, SplineY.data() + 1,
                                           SplineY2.data() + 1, u_.data() + 1, n);
}

double NetworkSpline::splint2(double t, int16_t n) const {
  if (n < 1 || n > capacity_) rt::Raise(rt::ErrSubscript);
  const double* x = SplineX.data() + 1;
  int klo, khi;
  rfmath::spline::Bracket(x, n, t, klo, khi);
  if (x[khi - 1] - x[klo - 1] == 0) {
    platform::ui::MsgBox("Cubic Spline data error", platform::ui::vbExclamation,
                         "Load Measurements");
    rt::Raise(rt::ErrDivByZero);
  }
  // Beyond the table the end values hold: the end cubics carried on
  // diverge within a few of their own spans.
  const double at = t < x[0] ? x[0] : t > x[n - 1] ? x[n - 1] : t;
  const double y =
      rfmath::spline::Evaluate(x, SplineY.data() + 1, SplineY2.data() + 1, klo, khi, at);
  if (!std::isfinite(y)) rt::Raise(std::isnan(t) ? rt::ErrInvalidCall : rt::ErrOverflow);
  return y;
}
