#pragma once
// Two-port conversions of one sweep point (S, T, Z, renormalisation), the
// electrical-delay rotation, the offset-standard models and dBm/volt
// conversions.
//
// S-, T- and Z-parameters travel as four complex values in the order 11, 12,
// 21, 22, each (re, im); outputs follow the inputs in the same order. Every
// division goes through CDiv and so inherits its 1e-13 divisor floor: S21 = 0,
// T22 = 0 or a singular determinant give finite values, not faults.
//
// T-parameters: [b1; a1] = T [a2; b2], so a chain of two-ports multiplies
// their T matrices left to right from port 1.
#include <cmath>
#include <cstdint>

#include "rfmath/complex.h"

inline void SToT(double s11Re, double s11Im, double s12Re, double s12Im, double s21Re, double s21Im,
                 double s22Re, double s22Im, double& t11Re, double& t11Im, double& t12Re,
                 double& t12Im, double& t21Re, double& t21Im, double& t22Re, double& t22Im) {
  double dRe, dIm;
  CDet2x2(s11Re, s11Im, s12Re, s12Im, s21Re, s21Im, s22Re, s22Im, dRe, dIm);
  double a11Re, a11Im, a12Re, a12Im, a21Re, a21Im, a22Re, a22Im;
  CDiv(-dRe, -dIm, s21Re, s21Im, a11Re, a11Im);
  CDiv(s11Re, s11Im, s21Re, s21Im, a12Re, a12Im);
  CDiv(-s22Re, -s22Im, s21Re, s21Im, a21Re, a21Im);
  CDiv(1, 0, s21Re, s21Im, a22Re, a22Im);
  t11Re = a11Re;
  t11Im = a11Im;
  t12Re = a12Re;
  t12Im = a12Im;
  t21Re = a21Re;
  t21Im = a21Im;
  t22Re = a22Re;
  t22Im = a22Im;
}

inline void TToS(double t11Re, double t11Im, double t12Re, double t12Im, double t21Re, double t21Im,
                 double t22Re, double t22Im, double& s11Re, double& s11Im, double& s12Re,
                 double& s12Im, double& s21Re, double& s21Im, double& s22Re, double& s22Im) {
  double dRe, dIm;
  CDet2x2(t11Re, t11Im, t12Re, t12Im, t21Re, t21Im, t22Re, t22Im, dRe, dIm);
  double a11Re, a11Im, a12Re, a12Im, a21Re, a21Im, a22Re, a22Im;
  CDiv(t12Re, t12Im, t22Re, t22Im, a11Re, a11Im);
  CDiv(dRe, dIm, t22Re, t22Im, a12Re, a12Im);
  CDiv(1, 0, t22Re, t22Im, a21Re, a21Im);
  CDiv(-t21Re, -t21Im, t22Re, t22Im, a22Re, a22Im);
  s11Re = a11Re;
  s11Im = a11Im;
  s12Re = a12Re;
  s12Im = a12Im;
  s21Re = a21Re;
  s21Im = a21Im;
  s22Re = a22Re;
  s22Im = a22Im;
}

// Impedance parameters of S referred to the real impedance Z0 (ohms).
inline void SToZ(float Z0, double s11Re, double s11Im, double s12Re, double s12Im, double s21Re,
                 double s21Im, double s22Re, double s22Im, double& z11Re, double& z11Im,
                 double& z12Re, double& z12Im, double& z21Re, double& z21Im, double& z22Re,
                 double& z22Im) {
  double pRe, pIm, qRe, qIm, dRe, dIm;
  CMul(s12Re, s12Im, s21Re, s21Im, qRe, qIm);  // S12 S21
  CMul(1 - s11Re, -s11Im, 1 - s22Re, -s22Im, pRe, pIm);
  dRe = pRe - qRe;
  dIm = pIm - qIm;
  double n11Re, n11Im, n22Re, n22Im;
  CMul(1 + s11Re, s11Im, 1 - s22Re, -s22Im, pRe, pIm);
  n11Re = pRe + qRe;
  n11Im = pIm + qIm;
  CMul(1 - s11Re, -s11Im, 1 + s22Re, s22Im, pRe, pIm);
  n22Re = pRe + qRe;
  n22Im = pIm + qIm;
  double a11Re, a11Im, a12Re, a12Im, a21Re, a21Im, a22Re, a22Im;
  CDiv(n11Re, n11Im, dRe, dIm, a11Re, a11Im);
  CDiv(2 * s12Re, 2 * s12Im, dRe, dIm, a12Re, a12Im);
  CDiv(2 * s21Re, 2 * s21Im, dRe, dIm, a21Re, a21Im);
  CDiv(n22Re, n22Im, dRe, dIm, a22Re, a22Im);
  const double z0 = Z0;
  a11Re *= z0;
  a11Im *= z0;
  a12Re *= z0;
  a12Im *= z0;
  a21Re *= z0;
  a21Im *= z0;
  a22Re *= z0;
  a22Im *= z0;
  if ((static_cast<unsigned>(rfmath::detail::Finite(a11Re, a11Im)) &
       static_cast<unsigned>(rfmath::detail::Finite(a12Re, a12Im)) &
       static_cast<unsigned>(rfmath::detail::Finite(a21Re, a21Im)) &
       static_cast<unsigned>(rfmath::detail::Finite(a22Re, a22Im))) == 0) [[unlikely]]
    rfmath::detail::Fault(Z0);
  z11Re = a11Re;
  z11Im = a11Im;
  z12Re = a12Re;
  z12Im = a12Im;
  z21Re = a21Re;
  z21Im = a21Im;
  z22Re = a22Re;
  z22Im = a22Im;
}

// S-parameters referred to the real impedance Z0 (ohms) of a two-port given
// by its impedance parameters.
inline void ZToS(float Z0, double z11Re, double z11Im, double z12Re, double z12Im, double z21Re,
                 double z21Im, double z22Re, double z22Im, double& s11Re, double& s11Im,
                 double& s12Re, double& s12Im, double& s21Re, double& s21Im, double& s22Re,
                 double& s22Im) {
  const double z0 = Z0;
  double pRe, pIm, qRe, qIm, dRe, dIm;
  CMul(z12Re, z12Im, z21Re, z21Im, qRe, qIm);  // Z12 Z21
  CMul(z11Re + z0, z11Im, z22Re + z0, z22Im, pRe, pIm);
  dRe = pRe - qRe;
  dIm = pIm - qIm;
  double n11Re, n11Im, n22Re, n22Im;
  CMul(z11Re - z0, z11Im, z22Re + z0, z22Im, pRe, pIm);
  n11Re = pRe - qRe;
  n11Im = pIm - qIm;
  CMul(z11Re + z0, z11Im, z22Re - z0, z22Im, pRe, pIm);
  n22Re = pRe - qRe;
  n22Im = pIm - qIm;
  const double twoZ0 = 2 * z0;
  double a11Re, a11Im, a12Re, a12Im, a21Re, a21Im, a22Re, a22Im;
  CDiv(n11Re, n11Im, dRe, dIm, a11Re, a11Im);
  CDiv(twoZ0 * z12Re, twoZ0 * z12Im, dRe, dIm, a12Re, a12Im);
  CDiv(twoZ0 * z21Re, twoZ0 * z21Im, dRe, dIm, a21Re, a21Im);
  CDiv(n22Re, n22Im, dRe, dIm, a22Re, a22Im);
  s11Re = a11Re;
  s11Im = a11Im;
  s12Re = a12Re;
  s12Im = a12Im;
  s21Re = a21Re;
  s21Im = a21Im;
  s22Re = a22Re;
  s22Im = a22Im;
}

// S referred to Zfrom, re-referred to Zto (both real, ohms), through Z.
inline void RenormaliseZ0(float Zfrom, float Zto, double s11Re, double s11Im, double s12Re,
                          double s12Im, double s21Re, double s21Im, double s22Re, double s22Im,
                          double& o11Re, double& o11Im, double& o12Re, double& o12Im, double& o21Re,
                          double& o21Im, double& o22Re, double& o22Im) {
  double z11Re, z11Im, z12Re, z12Im, z21Re, z21Im, z22Re, z22Im;
  SToZ(Zfrom, s11Re, s11Im, s12Re, s12Im, s21Re, s21Im, s22Re, s22Im, z11Re, z11Im, z12Re, z12Im,
       z21Re, z21Im, z22Re, z22Im);
  ZToS(Zto, z11Re, z11Im, z12Re, z12Im, z21Re, z21Im, z22Re, z22Im, o11Re, o11Im, o12Re, o12Im,
       o21Re, o21Im, o22Re, o22Im);
}

// S referred to a real impedance per port (z1 at port 1, z2 at port 2, ohms),
// re-referred to Zto at both ports: Z = D (I - S)^-1 (I + S) D with
// D = diag(sqrt(z1), sqrt(z2)), then S from Z at Zto. Equal references give
// RenormaliseZ0.
inline void RenormaliseZ0PerPort(double z1, double z2, float Zto, double s11Re, double s11Im,
                                 double s12Re, double s12Im, double s21Re, double s21Im,
                                 double s22Re, double s22Im, double& o11Re, double& o11Im,
                                 double& o12Re, double& o12Im, double& o21Re, double& o21Im,
                                 double& o22Re, double& o22Im) {
  if (!(z1 > 0 && z2 > 0)) [[unlikely]]
    rfmath::detail::RaiseInvalidCall();
  double z11Re, z11Im, z12Re, z12Im, z21Re, z21Im, z22Re, z22Im;
  SToZ(1, s11Re, s11Im, s12Re, s12Im, s21Re, s21Im, s22Re, s22Im, z11Re, z11Im, z12Re, z12Im,
       z21Re, z21Im, z22Re, z22Im);
  const double cross = std::sqrt(z1 * z2);
  z11Re *= z1;
  z11Im *= z1;
  z12Re *= cross;
  z12Im *= cross;
  z21Re *= cross;
  z21Im *= cross;
  z22Re *= z2;
  z22Im *= z2;
  ZToS(Zto, z11Re, z11Im, z12Re, z12Im, z21Re, z21Im, z22Re, z22Im, o11Re, o11Im, o12Re, o12Im,
       o21Re, o21Im, o22Re, o22Im);
}

// Rotates one point by -f*delay*360 degrees, keeping its magnitude; f is the
// frequency of sweep point `point` (from 1) of the plan given by FreqStart and
// FreqStep (Hz), or FreqStart for every point in CW mode. Callers choose the
// sign and factor (minus twice the delay for a reflection).
//
// The point is rebuilt from the magnitude and the single-precision phase with
// a sine and Pythagoras, the way the delays of stored calibrations were made;
// so a phase of exactly +90 gives a tiny negative real part and -90 a
// non-negative one.
inline void ApplyElectricalDelay(double re, double im, double delay, double& outRe, double& outIm,
                                 int16_t point, double FreqStart, double FreqStep, bool CWMode) {
  if (point < 1 || point > rfmath::kMaxTracePoints) [[unlikely]]
    rfmath::detail::RaiseSubscript();
  constexpr double k = 0.01745329;  // degrees to radians
  const int n = CWMode ? 1 : point;
  const double f = (n - 1) * FreqStep + FreqStart;
  const double m = std::sqrt(im * im + re * re);
  double phi = PhaseDeg(re, im);
  phi = phi - f * delay * 360;
  if (phi < -360 || phi > 360) phi = phi - std::trunc(phi / 360) * 360;
  if (phi < -180) phi = phi + 360;
  if (phi > 180) phi = phi - 360;
  double i;
  double r;
  if (phi > 0 && phi < 90) {
    i = m * rfmath::detail::SinQuarterTurn(phi * k);
    r = std::sqrt(m * m - i * i);
  } else if (phi >= 90) {
    i = m * rfmath::detail::SinQuarterTurn((180 - phi) * k);
    r = -std::sqrt(m * m - i * i);
  } else if (phi >= -90) {  // -90 <= phi <= 0
    i = -m * rfmath::detail::SinQuarterTurn(-phi * k);
    r = std::sqrt(m * m - i * i);
  } else {  // phi < -90
    i = -m * rfmath::detail::SinQuarterTurn((phi + 180) * k);
    r = -std::sqrt(m * m - i * i);
  }
  if (!rfmath::detail::Finite(r, i)) [[unlikely]]
    rfmath::detail::Fault(re, im, delay, FreqStart, FreqStep);
  outIm = i;
  outRe = r;
}

// Two-way amplitude loss of an offset line: its loss L (Gohm/s) and delay tau
// (s) give the 1 GHz value, scaled with the square root of f (Hz).
inline double OffsetLossFactor(double f, double L, double tau) {
  if (f < 0) [[unlikely]]
    rfmath::detail::RaiseInvalidCall();
  const double x = L * 1e9 * tau / 50;
  const double r = rfmath::detail::ExpOf(-x * std::sqrt(f / 1e9));
  if (!rfmath::detail::Finite(r)) [[unlikely]]
    rfmath::detail::Fault(f, L, tau);
  return r;
}

// Corrects a standard's reflection (already delayed and loss-scaled) for the
// characteristic impedance of its lossy offset line, which departs from
// 50 ohms. With L = 0 the reflection is unchanged; f must be above 0.
inline void OffsetStandardGamma(double f, double L, double gRe, double gIm, double& outRe,
                                double& outIm) {
  if (f == 0) [[unlikely]]
    rfmath::detail::RaiseDivByZero();
  if (f < 0) [[unlikely]]
    rfmath::detail::RaiseInvalidCall();
  const double s = std::sqrt(f / 1e9);
  const double g = L * 1e9 / (12.5663706 * f) * s;  // 12.5663706 = 4 pi
  if (!rfmath::detail::Finite(g)) [[unlikely]]
    rfmath::detail::Fault(f, L);
  const double zcRe = 50 + g;
  const double zcIm = -g;
  double g0Re, g0Im, wRe, wIm, qRe, qIm;
  CDiv(zcRe - 50, zcIm, zcRe + 50, zcIm, g0Re, g0Im);
  CMul(g0Re, g0Im, gRe, gIm, wRe, wIm);
  wRe = -wRe;
  wIm = -wIm;
  CDiv(gRe, gIm, 1 - wRe, -wIm, qRe, qIm);
  const double r = g0Re + qRe;
  const double i = g0Im + qIm;
  if (!rfmath::detail::Finite(r, i)) [[unlikely]]
    rfmath::detail::Fault(gRe, gIm);
  outRe = r;
  outIm = i;
}

// RMS volts across R (ohms) for a power P (dBm).
inline double DbmToVolts(float R, double P) {
  const double v2 = R * std::pow(10.0, P / 10) * 0.001;
  if (v2 < 0) [[unlikely]]
    rfmath::detail::RaiseInvalidCall();
  const double v = std::sqrt(v2);
  if (!rfmath::detail::Finite(v)) [[unlikely]]
    rfmath::detail::Fault(R, P);
  return v;
}

// Power in dBm of V volts RMS across R ohms; V is floored at 1e-10 and R at 1,
// and through Log10Floor the result never falls below -110 dBm (-100 dBm in
// TavrinLink's build).
inline double VoltsToDbm(float R, double V) {
  if (V < 1e-10) V = 1e-10;
  if (R < 1) R = 1;
  return 10 * Log10Floor(V * V / R / 0.001);
}
