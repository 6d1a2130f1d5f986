#pragma once
// The error-term corrections of one point, shared by the continuous sweep
// loops and TavrinLink's single-shot engine: both apply the same models to
// the raw ratios, they differ only in what runs around them.
//
// k is the point's index (point - 1) into the error terms of the table
// passed; every quotient goes through CDiv and its divisor floor.
#include "rfmath/complex.h"
#include "rfmath/twoport.h"
#include "state/calstate.h"

namespace correction {

// One-port: S11 = (M - ED) / (ES (M - ED) + ERT).
inline void OnePort(const ErrorTermTable& t, int k, double mRe, double mIm, double& re,
                    double& im) {
  const double eRe = mRe - t.EDRe()[k], eIm = mIm - t.EDIm()[k];
  double pRe, pIm;
  CMul(t.ESRe()[k], t.ESIm()[k], eRe, eIm, pRe, pIm);
  CDiv(eRe, eIm, pRe + t.ERTRe()[k], pIm + t.ERTIm()[k], re, im);
}

// Response: S21 = (M21 - EX) / ETT.
inline void Response(const ErrorTermTable& t, int k, double mRe, double mIm, double& re,
                     double& im) {
  CDiv(mRe - t.EXRe()[k], mIm - t.EXIm()[k], t.ETTRe()[k], t.ETTIm()[k], re, im);
}

// Enhanced response with the corrected S11 of the same point (before any
// port extension): M21 - EX = ETT S21 / (1 - ES S11), so the source-match
// factor multiplies back exactly; dividing by (1 + ES S11) would only be
// right to first order (0.3 dB off for a reflective device on a -15 dB
// match). The solver takes ETT from the thru with the same model.
inline void EnhancedResponse(const ErrorTermTable& t, int k, double m21Re, double m21Im,
                             double s11Re, double s11Im, double& re, double& im) {
  double mRe, mIm;
  CMul(t.ESRe()[k], t.ESIm()[k], s11Re, s11Im, mRe, mIm);
  double qRe, qIm;
  CMul(m21Re - t.EXRe()[k], m21Im - t.EXIm()[k], 1 - mRe, -mIm, qRe, qIm);
  CDiv(qRe, qIm, t.ETTRe()[k], t.ETTIm()[k], re, im);
}

// The four corrected parameters of one point. (The full two-port 12-term
// correction runs over blocks: calibration/correction.h.)
struct PointOut {
  double& s11Re; double& s11Im; double& s21Re; double& s21Im;
  double& s12Re; double& s12Im; double& s22Re; double& s22Im;
};

// Unknown thru. The model is the cascade T = A^-1 Tm B / K of the error
// boxes' matrices (terms 36..53). It is applied here in its equivalent
// S-parameter form, which needs no division by the measured transmission: a
// device that passes nothing (a stopband, an open switch) leaves a zero
// isolation-corrected S21, and there the cascade form is 0/0. With A the
// port-1 box's cascade matrix and B the inverse of the port-2 box's, each
// up to a factor that K carries:
//   ED = A12/A22, ES = -A21/A22, ERT = det A / A22^2          (port 1)
//   ED' = B21/B11, ES' = -B12/B11, ERT' = det B / B11^2       (port 2)
//   ET = det B / (B11 A22 K), ET' = ERT ERT' / ET             (e10e32, e23e01)
// and, the ratios being switch-corrected, the load matches the far port's
// source matches:
//   a = (S11m - ED)/ERT   b = (S22m - ED')/ERT'   c = S21m/ET   d = S12m/ET'
//   D = (1 + a ES)(1 + b ES') - c d ES ES'
//   S11 = (a (1 + b ES') - c d ES')/D      S21 = c/D
//   S22 = (b (1 + a ES) - c d ES)/D        S12 = d/D
// The transmissions passed in already have the isolation taken off.
inline void UnknownThru(const ErrorTermTable& t, int k, double m11Re, double m11Im, double m21Re,
                        double m21Im, double m12Re, double m12Im, double m22Re, double m22Im,
                        PointOut out) {
  struct Z {
    double re, im;
  };
  auto mul = [](Z x, Z y) {
    Z z;
    CMul(x.re, x.im, y.re, y.im, z.re, z.im);
    return z;
  };
  auto div = [](Z x, Z y) {
    Z z;
    CDiv(x.re, x.im, y.re, y.im, z.re, z.im);
    return z;
  };
  auto sub = [](Z x, Z y) { return Z{x.re - y.re, x.im - y.im}; };
  auto add = [](Z x, Z y) { return Z{x.re + y.re, x.im + y.im}; };
  auto at = [k](ConstComplexPoints p) { return Z{p.Re[k], p.Im[k]}; };
  auto det = [](Z m11, Z m12, Z m21, Z m22) {
    Z d;
    CDet2x2(m11.re, m11.im, m12.re, m12.im, m21.re, m21.im, m22.re, m22.im, d.re, d.im);
    return d;
  };
  const Z one{1, 0};
  const Z a11 = at(t.A11()), a12 = at(t.A12()), a21 = at(t.A21()), a22 = at(t.A22());
  const Z b11 = at(t.B11()), b12 = at(t.B12()), b21 = at(t.B21()), b22 = at(t.B22());
  const Z K = at(t.K());

  const Z ed = div(a12, a22), es = div(Z{-a21.re, -a21.im}, a22);
  const Z ert = div(det(a11, a12, a21, a22), mul(a22, a22));
  const Z ed2 = div(b21, b11), es2 = div(Z{-b12.re, -b12.im}, b11);
  const Z detB = det(b11, b12, b21, b22);
  const Z ert2 = div(detB, mul(b11, b11));
  const Z et = div(detB, mul(mul(b11, a22), K));
  const Z et2 = div(mul(ert, ert2), et);

  const Z a = div(sub(Z{m11Re, m11Im}, ed), ert);
  const Z b = div(sub(Z{m22Re, m22Im}, ed2), ert2);
  const Z c = div(Z{m21Re, m21Im}, et);
  const Z d = div(Z{m12Re, m12Im}, et2);
  const Z p1 = add(one, mul(a, es)), p2 = add(one, mul(b, es2));
  const Z cd = mul(c, d);
  const Z den = sub(mul(p1, p2), mul(mul(cd, es), es2));
  const Z s11 = div(sub(mul(a, p2), mul(cd, es2)), den);
  const Z s22 = div(sub(mul(b, p1), mul(cd, es)), den);
  const Z s21 = div(c, den), s12 = div(d, den);
  out.s11Re = s11.re, out.s11Im = s11.im;
  out.s21Re = s21.re, out.s21Im = s21.im;
  out.s12Re = s12.re, out.s12Im = s12.im;
  out.s22Re = s22.re, out.s22Im = s22.im;
}

}  // namespace correction
