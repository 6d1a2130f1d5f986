#pragma once
// Complex helpers of the solvers: one value type over the rfmath routines, so
// the algebra reads as written while every product and quotient still goes
// through CMul and CDiv (and CDiv's divisor floor).
#include <cmath>
#include <limits>

#include "platform/rterror.h"
#include "rfmath/complex.h"
#include "state/calstate.h"

namespace calmath {

struct Cx {
  double re = 0;
  double im = 0;
};

inline void CheckFinite(double re, double im) {
  if (!(std::abs(re) <= std::numeric_limits<double>::max() &&
        std::abs(im) <= std::numeric_limits<double>::max())) [[unlikely]]
    rt::Raise(std::isnan(re) || std::isnan(im) ? rt::ErrInvalidCall : rt::ErrOverflow);
}

inline Cx operator*(Cx a, Cx b) {
  Cx r;
  CMul(a.re, a.im, b.re, b.im, r.re, r.im);
  return r;
}
inline Cx operator/(Cx a, Cx b) {
  Cx r;
  CDiv(a.re, a.im, b.re, b.im, r.re, r.im);
  return r;
}
inline Cx operator+(Cx a, Cx b) {
  const Cx r{a.re + b.re, a.im + b.im};
  CheckFinite(r.re, r.im);
  return r;
}
inline Cx operator-(Cx a, Cx b) {
  const Cx r{a.re - b.re, a.im - b.im};
  CheckFinite(r.re, r.im);
  return r;
}
inline Cx operator-(Cx a) { return {-a.re, -a.im}; }
inline Cx Real(double x) { return {x, 0}; }

inline Cx At(ConstComplexPoints p, int i) { return {p.Re[i], p.Im[i]}; }
inline Cx At(ComplexPoints p, int i) { return {p.Re[i], p.Im[i]}; }
inline Cx At(const PointArray& re, const PointArray& im, int i) { return {re[i], im[i]}; }
inline void Put(ComplexPoints p, int i, Cx v) {
  p.Re[i] = v.re;
  p.Im[i] = v.im;
}
inline void Put(PointArray& re, PointArray& im, int i, Cx v) {
  re[i] = v.re;
  im[i] = v.im;
}

}  // namespace calmath
