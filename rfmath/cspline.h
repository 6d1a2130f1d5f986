#pragma once
// Natural cubic spline through up to 10001 points added in ascending x.
//
// Abscissas are kept in double precision. Frequencies in hertz held in
// single precision keep about seven digits, so two plan points less than a
// few hundred hertz apart near 6 GHz would collide into one abscissa and make
// a fine-step calibration fail with "Cubic Spline Data Error"; in double they
// stay distinct. Ordinates are kept in single precision as they always were.
#include <cstdint>
#include <optional>
#include <vector>

class CSplineObject {
 public:
  static constexpr int kMaxPoints = 10001;

  CSplineObject() { init(); }

  void init();
  // Adding point 10002 is a subscript error; the count has moved on by then,
  // so the object needs init() before it can be used again.
  void XYAdd(double x, double y);
  // Second derivatives for the points added so far (needs two points). Equal
  // neighbouring abscissas among three or more points raise a division by
  // zero, and the spline stays invalid.
  void DoCoeffs();
  // The spline at x, extrapolating with the end intervals' cubics. Empty
  // (reads as 0) before DoCoeffs, after a further XYAdd, or with fewer than
  // two points. Equal abscissas around x show "Cubic Spline Data Error" and
  // raise a division by zero.
  std::optional<double> GetY(double x) const;

 private:
  int16_t count_ = 0;
  bool valid_ = false;
  std::vector<double> X_;  // in the order added, ascending
  std::vector<float> Y_;
  std::vector<double> Y2_;  // second derivatives at the points
};
