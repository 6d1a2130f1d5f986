#include "rfmath/cspline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rterror.h"
#include "platform/ui.h"
#include "rfmath/blockmath.h"

namespace rfmath::spline {

double Quotient(double num, double den) {
  if (den == 0) rt::Raise(rt::ErrDivByZero);
  const double q = num / den;
  if (!std::isfinite(q)) rt::Raise(std::isnan(q) ? rt::ErrInvalidCall : rt::ErrOverflow);
  return q;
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

bool CSplineObject::GetYRun(const double* t, int n, double* out) const {
  if (!valid_) {
    for (int j = 0; j < n; ++j) out[j] = 0;
    return true;
  }
  if (!rising_ || count_ > kMaxPoints) return false;
  // No NaN, none falling (a comparison with NaN is false).
  bool ordered = n == 0 || !std::isnan(t[0]);
  for (int j = 1; j < n; ++j) ordered &= t[j] >= t[j - 1];
  if (!ordered) return false;
  const double* X = X_.data();
  const float* Y = Y_.data();
  const double* Y2 = Y2_.data();
  const int last = count_ - 1;  // highest klo
  int klo = 1;
  bool ok = true;
  for (int j = 0; j < n;) {
    // Walking on to the first abscissa above t[j], by bisection.
    klo = static_cast<int>(std::upper_bound(X + klo, X + last, t[j]) - X);
    // The points that follow in the same interval: the last one takes all.
    const int end = klo == last ? n : static_cast<int>(std::lower_bound(t + j + 1, t + n, X[klo]) - t);
    ok &= rfmath::CubicBlock(X[klo - 1], X[klo], static_cast<double>(Y[klo - 1]),
                             static_cast<double>(Y[klo]), Y2[klo - 1], Y2[klo], t + j, end - j,
                             out + j);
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
  const double y =
      rfmath::spline::Evaluate(x, SplineY.data() + 1, SplineY2.data() + 1, klo, khi, t);
  if (!std::isfinite(y)) rt::Raise(std::isnan(t) ? rt::ErrInvalidCall : rt::ErrOverflow);
  return y;
}
