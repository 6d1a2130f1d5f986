#include "rfmath/cspline.h"

#include <cmath>
#include <limits>

#include "platform/rterror.h"
#include "platform/ui.h"

namespace {

bool Finite(double v) { return std::abs(v) <= std::numeric_limits<double>::max(); }

double Quotient(double num, double den) {
  if (den == 0) rt::Raise(rt::ErrDivByZero);
  const double q = num / den;
  if (!Finite(q)) rt::Raise(std::isnan(q) ? rt::ErrInvalidCall : rt::ErrOverflow);
  return q;
}

// Midpoint of the bisection, rounded to the nearest integer with ties to even.
int Midpoint(int lo, int hi) {
  const int s = lo + hi;
  const int h = s / 2;
  return (s % 2 == 0 || h % 2 == 0) ? h : h + 1;
}

}  // namespace

void CSplineObject::init() {
  count_ = 0;
  valid_ = false;
  X_.clear();
  Y_.clear();
  Y2_.clear();
}

void CSplineObject::XYAdd(double x, double y) {
  if (!Finite(x) || !(std::abs(y) <= std::numeric_limits<float>::max()))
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
  auto Y = [&](int k) { return static_cast<double>(Y_[k]); };
  // Indices here are from 0; point k of the natural spline is element k - 1.
  Y2[0] = 0;
  U[0] = 0;
  for (int k = 1; k <= n - 2; ++k) {
    const double sig = Quotient(X[k] - X[k - 1], X[k + 1] - X[k - 1]);
    const double p = sig * Y2[k - 1] + 2;
    Y2[k] = Quotient(sig - 1, p);
    const double slopes =
        Quotient(Y(k + 1) - Y(k), X[k + 1] - X[k]) - Quotient(Y(k) - Y(k - 1), X[k] - X[k - 1]);
    U[k] = Quotient(6 * slopes / (X[k + 1] - X[k - 1]) - sig * U[k - 1], p);
  }
  Y2[n - 1] = 0;
  for (int k = n - 2; k >= 0; --k) {
    Y2[k] = Y2[k] * Y2[k + 1] + U[k];
    if (!Finite(Y2[k])) rt::Raise(rt::ErrOverflow);
  }
  Y2_ = std::move(Y2);
  valid_ = true;
}

std::optional<double> CSplineObject::GetY(double x) const {
  if (!valid_) return std::nullopt;
  if (count_ > kMaxPoints) rt::Raise(rt::ErrSubscript);
  const std::vector<double>& X = X_;
  // Bisection over points 1..n; element k - 1 holds point k.
  int klo = 1;
  int khi = count_;
  while (khi - klo > 1) {
    const int k = Midpoint(klo, khi);
    if (x < X[k - 1])
      khi = k;
    else
      klo = k;
  }
  const double h = X[khi - 1] - X[klo - 1];
  if (h == 0) {
    platform::ui::MsgBox("Cubic Spline Data Error", platform::ui::vbInformation, "CS Computation");
    rt::Raise(rt::ErrDivByZero);
  }
  const double A = (X[khi - 1] - x) / h;
  const double B = (x - X[klo - 1]) / h;
  const double y = h * h * ((A * A * A - A) * Y2_[klo - 1] + (B * B * B - B) * Y2_[khi - 1]) / 6 +
                   (static_cast<double>(Y_[khi - 1]) * B + static_cast<double>(Y_[klo - 1]) * A);
  if (!Finite(y)) rt::Raise(std::isnan(x) ? rt::ErrInvalidCall : rt::ErrOverflow);
  return y;
}
