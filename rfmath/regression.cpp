#include "rfmath/regression.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/rterror.h"

RegressionObject::RegressionObject() {
  init();
  degree_ = 2;
}

void RegressionObject::init() {
  solved_ = false;
  S_.fill(0);
  T_.fill(0);
  c_.fill(0);
}

void RegressionObject::Degree(int32_t value) {
  if (value < 0 || value > 4)
    rt::Raise(6000, "RegressionObject",
              std::to_string(value) + " is an invalid property value! Use 0<= Degree <= 4");
  init();
  degree_ = value;
}

int32_t RegressionObject::XYCount() const {
  // S[0] counts whole points, so the nearest integer is exact.
  if (S_[0] > std::numeric_limits<int32_t>::max()) rt::Raise(rt::ErrOverflow);
  return static_cast<int32_t>(std::nearbyint(S_[0]));
}

int32_t RegressionObject::EffectiveDegree() const {
  const int32_t count = XYCount();
  return degree_ >= count ? count - 1 : degree_;
}

void RegressionObject::XYAdd(double x, double y) {
  // Sums are committed only when every one stays finite, so an overflow
  // leaves the points added so far intact.
  std::array<double, 9> s = S_;
  std::array<double, 5> t = T_;
  s[0] += 1;
  t[0] += y;
  double p = 1;
  for (int i = 1; i <= degree_; ++i) {
    p *= x;
    s[i] += p;
    t[i] += y * p;
  }
  for (int j = degree_ + 1; j <= 2 * degree_; ++j) {
    p *= x;
    s[j] += p;
  }
  for (double v : s)
    if (!std::isfinite(v))
      rt::Raise(std::isnan(x) || std::isnan(y) ? rt::ErrInvalidCall : rt::ErrOverflow);
  for (double v : t)
    if (!std::isfinite(v))
      rt::Raise(std::isnan(x) || std::isnan(y) ? rt::ErrInvalidCall : rt::ErrOverflow);
  solved_ = false;
  S_ = s;
  T_ = t;
}

// Gauss elimination with partial pivoting on the normal equations. A zero
// pivot (repeated x values) or any non-finite step is absorbed: the
// coefficients keep their previous values, except that c[0] becomes 0 for a
// fit above degree 1, and the next query tries again.
void RegressionObject::Solve() {
  const int n = EffectiveDegree();
  if (n < 0) return;
  double A[5][6];
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) A[i][j] = S_[i + j];
    A[i][n + 1] = T_[i];
  }
  auto fail = [&] {
    if (n > 1) c_[0] = 0;
  };
  for (int i = 0; i <= n; ++i) {
    int r = i;
    double largest = std::abs(A[i][i]);
    for (int j = i + 1; j <= n; ++j) {
      if (std::abs(A[j][i]) > largest) {
        largest = std::abs(A[j][i]);
        r = j;
      }
    }
    if (r > i)
      for (int k = i; k <= n + 1; ++k) std::swap(A[i][k], A[r][k]);
    for (int j = i + 1; j <= n; ++j) {
      if (A[i][i] == 0) return fail();
      const double d = A[j][i] / A[i][i];
      A[j][i] = 0;
      for (int k = i + 1; k <= n + 1; ++k) A[j][k] = A[j][k] - A[i][k] * d;
      if (!std::isfinite(d)) return fail();
    }
  }
  std::array<double, 5> c = c_;
  for (int i = n; i >= 0; --i) {
    double sum = A[i][n + 1];
    for (int j = i + 1; j <= n; ++j) sum -= A[i][j] * c[j];
    if (A[i][i] == 0) return fail();
    c[i] = sum / A[i][i];
    if (!std::isfinite(c[i])) return fail();
  }
  c_ = c;
  solved_ = true;
}

double RegressionObject::Coeff(int32_t i) {
  if (!solved_) Solve();
  const int64_t k = std::llabs(static_cast<int64_t>(i));
  return k <= EffectiveDegree() ? c_[static_cast<size_t>(k)] : 0;
}

double RegressionObject::RegVal(double x) {
  if (!solved_) Solve();
  const int n = EffectiveDegree();
  double sum = 0;
  for (int i = 0; i <= n; ++i)
    sum += c_[i] * (i == 0 ? 1.0 : std::pow(x, i));  // x^0 = 1, also for x = 0
  if (!std::isfinite(sum)) rt::Raise(std::isnan(x) ? rt::ErrInvalidCall : rt::ErrOverflow);
  return sum;
}
