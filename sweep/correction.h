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

// Unknown thru: S = TToS(A^-1 Tm B / c) with Tm = SToT of the raw ratios,
// whose transmissions already have the isolation taken off.
inline void UnknownThru(const ErrorTermTable& t, int k, double m11Re, double m11Im, double m21Re,
                        double m21Im, double m12Re, double m12Im, double m22Re, double m22Im,
                        PointOut out) {
  double m[8];  // Tm, row by row
  SToT(m11Re, m11Im, m12Re, m12Im, m21Re, m21Im, m22Re, m22Im, m[0], m[1], m[2], m[3], m[4], m[5],
       m[6], m[7]);
  double p[8];  // Tm B
  CMatMul2x2(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], t.B11().Re[k], t.B11().Im[k],
             t.B12().Re[k], t.B12().Im[k], t.B21().Re[k], t.B21().Im[k], t.B22().Re[k],
             t.B22().Im[k], p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  double a[8];  // A^-1
  CMatInverse2x2(t.A11().Re[k], t.A11().Im[k], t.A12().Re[k], t.A12().Im[k], t.A21().Re[k],
                 t.A21().Im[k], t.A22().Re[k], t.A22().Im[k], a[0], a[1], a[2], a[3], a[4], a[5],
                 a[6], a[7]);
  double q[8];  // A^-1 Tm B
  CMatMul2x2(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], p[0], p[1], p[2], p[3], p[4], p[5],
             p[6], p[7], q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
  const double kRe = t.K().Re[k], kIm = t.K().Im[k];
  for (int e = 0; e < 8; e += 2) CDiv(q[e], q[e + 1], kRe, kIm, q[e], q[e + 1]);
  TToS(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], out.s11Re, out.s11Im, out.s12Re,
       out.s12Im, out.s21Re, out.s21Im, out.s22Re, out.s22Im);
}

}  // namespace correction
