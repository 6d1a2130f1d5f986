#pragma once
// Least-squares polynomial of degree 0..4 over a stream of (x, y) points.
// Points are kept only as power sums, so memory does not grow with their
// number; the normal equations are solved on the first query after a change.
#include <array>
#include <cstdint>

class RegressionObject {
 public:
  RegressionObject();

  // Drops all points and coefficients (the degree stays).
  void init();
  // Coefficient of x^|i|; 0 beyond the effective degree.
  double Coeff(int32_t i);
  int32_t Degree() const { return degree_; }
  // 0..4: drops all points, then sets the degree. Anything else raises error
  // 6000 and changes nothing.
  void Degree(int32_t value);
  int32_t XYCount() const;
  void XYAdd(double x, double y);
  // The fitted polynomial at x; 0 while there are no points.
  double RegVal(double x);

 private:
  // min(degree, count - 1); -1 without points.
  int32_t EffectiveDegree() const;
  void Solve();

  int32_t degree_ = 2;
  bool solved_ = false;
  std::array<double, 9> S_{};  // S[k] = sum of x^k; S[0] is the point count
  std::array<double, 5> T_{};  // T[k] = sum of y x^k
  std::array<double, 5> c_{};  // c[k]: coefficient of x^k
};
