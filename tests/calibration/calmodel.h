#pragma once
// An independent model of the analyser for the solver tests: error boxes,
// switch terms and leakage as a signal-flow graph, the kits' standards from
// their model formulas, devices under test from circuit elements, and the
// corrections the sweep applies, all in std::complex. Nothing here calls the
// code under test, so a round trip through the solvers checks them against
// plain network algebra.
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

namespace calmodel {

using C = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr double kC0 = 299792458;
inline C Expj(double phase) { return std::polar(1.0, phase); }

// A two-port's S-parameters; a one-port standard pair is {g1, 0, 0, g2}.
struct SP {
  C s11, s12, s21, s22;
};

// a followed by b (a's port 2 to b's port 1).
inline SP Cascade(const SP& a, const SP& b) {
  const C d = 1.0 - a.s22 * b.s11;
  return {a.s11 + a.s12 * a.s21 * b.s11 / d, a.s12 * b.s12 / d, a.s21 * b.s21 / d,
          b.s22 + b.s21 * b.s12 * a.s22 / d};
}

inline SP FromAbcd(C A, C B, C Cc, C D, double z0) {
  const C den = A + B / z0 + Cc * z0 + D;
  return {(A + B / z0 - Cc * z0 - D) / den, 2.0 * (A * D - B * Cc) / den, 2.0 / den,
          (-A + B / z0 - Cc * z0 + D) / den};
}

// A lossy line of impedance z, one-way delay tau (s), attenuation alpha (Np)
// at 1 GHz rising with the root of f.
inline SP Line(double z, double tau, double alpha1GHz, double f, double z0 = 50) {
  const C gl = C(alpha1GHz * std::sqrt(f / 1e9), 2 * kPi * f * tau);
  return FromAbcd(std::cosh(gl), z * std::sinh(gl), std::sinh(gl) / z, std::cosh(gl), z0);
}
inline SP SeriesZ(C z, double z0 = 50) { return FromAbcd(1.0, z, 0.0, 1.0, z0); }
inline SP ShuntY(C y, double z0 = 50) { return FromAbcd(1.0, 0.0, y, 1.0, z0); }

// Devices under test.
inline SP Attenuator10dB(double f) {  // a pad with a little mismatch and delay
  const double k = std::pow(10.0, -10.0 / 20);
  const C d = Expj(-2 * kPi * f * 80e-12);
  return {C(0.02, 0.01) * d * d, k * d, k * d, C(-0.015, 0.02) * d * d};
}
inline SP LowPassFilter(double f) {  // series L, shunt C, series L: 3-pole, ~2.5 GHz
  const double w = 2 * kPi * f;
  const C jw(0, w);
  return Cascade(Cascade(SeriesZ(jw * 3.2e-9), ShuntY(jw * 2.5e-12)), SeriesZ(jw * 3.2e-9));
}
inline SP MismatchedLine(double f) { return Line(35, 150e-12, 0.02, f); }

// The analyser at one frequency: port 1's box [e00 e01; e10 e11] from the
// instrument to the DUT, port 2's box [e22 e23; e32 e33] from the DUT to the
// instrument, the switch terms seen at each instrument port while the other
// port drives, and the leakage (forward, reverse).
struct Analyser {
  SP box1, box2;
  C gammaF, gammaR;
  C leakF, leakR;
};

// Raw directivity -30 dB rising with frequency, source match -20 dB, tracking
// rolling off with a few ns of delay, switch terms around -20 dB, leakage
// near -80 dB: as a real instrument of this class looks.
inline Analyser RealisticAnalyser(double f) {
  const double g = f / 1e9;
  const C d1 = Expj(-2 * kPi * f * 0.3e-9), d2 = Expj(-2 * kPi * f * 0.45e-9);
  Analyser a;
  a.box1 = {(0.03 + 0.01 * g) * d1 + C(0.004, -0.003), 0.95 * Expj(-2 * kPi * f * 0.9e-9),
            0.9 * (1 - 0.02 * g) * Expj(-2 * kPi * f * 1.1e-9), (0.08 + 0.02 * g) * d2};
  a.box2 = {(0.07 + 0.015 * g) * Expj(-2 * kPi * f * 0.4e-9), 0.92 * Expj(-2 * kPi * f * 0.7e-9),
            0.85 * (1 - 0.015 * g) * Expj(-2 * kPi * f * 1.3e-9),
            (0.025 + 0.01 * g) * Expj(-2 * kPi * f * 0.2e-9) + C(-0.003, 0.002)};
  a.gammaF = 0.1 * Expj(-2 * kPi * f * 0.6e-9);
  a.gammaR = 0.12 * Expj(-2 * kPi * f * 0.8e-9 + 0.5);
  a.leakF = 1e-4 * Expj(-2 * kPi * f * 2e-9);
  a.leakR = 1.3e-4 * Expj(-2 * kPi * f * 2.3e-9 + 1);
  return a;
}

// Raw readings of a point: forward S11, S21 and reverse S22, S12.
struct Raw {
  C m11, m21, m12, m22;
};

// What the point readers deliver: the forward sweep sees port 2 terminated
// by the switch term, the reverse sweep port 1; leak adds to transmission.
inline Raw Measure(const Analyser& a, const SP& dut, C leakF, C leakR) {
  const SP c = Cascade(Cascade(a.box1, dut), a.box2);
  Raw r;
  r.m11 = c.s11 + c.s12 * c.s21 * a.gammaF / (1.0 - c.s22 * a.gammaF);
  r.m21 = c.s21 / (1.0 - c.s22 * a.gammaF) + leakF;
  r.m22 = c.s22 + c.s21 * c.s12 * a.gammaR / (1.0 - c.s11 * a.gammaR);
  r.m12 = c.s12 / (1.0 - c.s11 * a.gammaR) + leakR;
  return r;
}
inline Raw Measure(const Analyser& a, const SP& dut) { return Measure(a, dut, a.leakF, a.leakR); }

// The same readings corrected for the switch terms (the both-direction reader
// of the unknown-thru kind): the cascade itself, plus the leakage.
inline Raw MeasureSwitchCorrected(const Analyser& a, const SP& dut, C leakF, C leakR) {
  const SP c = Cascade(Cascade(a.box1, dut), a.box2);
  return {c.s11, c.s21 + leakF, c.s12 + leakR, c.s22};
}

// The twelve terms this analyser has (isolation aside).
struct Terms12 {
  C ED, ES, ERT, EL, ETT;       // forward
  C EDr, ESr, ERTr, ELr, ETTr;  // reverse
};
inline Terms12 TrueTerms(const Analyser& a) {
  const SP& p = a.box1;
  const SP& q = a.box2;
  Terms12 t;
  t.ED = p.s11;
  t.ES = p.s22;
  t.ERT = p.s21 * p.s12;
  t.EL = q.s11 + q.s12 * q.s21 * a.gammaF / (1.0 - q.s22 * a.gammaF);
  t.ETT = p.s21 * q.s21 / (1.0 - q.s22 * a.gammaF);
  t.EDr = q.s22;
  t.ESr = q.s11;
  t.ERTr = q.s12 * q.s21;
  t.ELr = p.s22 + p.s12 * p.s21 * a.gammaR / (1.0 - p.s11 * a.gammaR);
  t.ETTr = q.s12 * p.s12 / (1.0 - p.s11 * a.gammaR);
  return t;
}

// ---------------------------------------------------------------------------
// Kit standards as the kit models define them: an open of capacitance
// C(f) = CF0 + CF1 f + CF2 f^2 + CF3 f^3 and a short of inductance L, each
// behind an offset of one-way delay tau and loss L (Gohm/s) whose own
// impedance departs from 50 ohms; the load from its table (or ideal).
struct KitDef {
  double CF[4] = {0, 0, 0, 0};
  double L = 0;
  double openDelay = 0, shortDelay = 0;
  double openLoss = 0, shortLoss = 0;
  std::function<C(double)> load;               // empty: an ideal load
  std::function<C(double)> shortTable, openTable;  // both set: tables replace the models
};

inline C OffsetStandard(C gTerm, double f, double tau, double loss) {
  const C g1 = gTerm * Expj(-4 * kPi * f * tau) *
               std::exp(-loss * 1e9 * tau / 50 * std::sqrt(f / 1e9));
  const double x = loss * 1e9 / (4 * kPi * f) * std::sqrt(f / 1e9);
  const C zc(50 + x, -x);
  const C gc = (zc - 50.0) / (zc + 50.0);
  return gc + g1 / (1.0 + gc * g1);
}
inline C ReactiveGamma(C z, double z0) { return (z - z0) / (z + z0); }

inline C KitOpen(const KitDef& k, double f, double z0, double capFloor) {
  if (k.openTable && k.shortTable) return k.openTable(f);
  double cap = k.CF[0] + k.CF[1] * f + k.CF[2] * f * f + k.CF[3] * f * f * f;
  if (!(cap >= capFloor)) cap = capFloor;
  return OffsetStandard(ReactiveGamma(C(0, -1 / (2 * kPi * f * cap)), z0), f, k.openDelay,
                        k.openLoss);
}
inline C KitShort(const KitDef& k, double f, double z0) {
  if (k.openTable && k.shortTable) return k.shortTable(f);
  return OffsetStandard(ReactiveGamma(C(0, 2 * kPi * f * k.L), z0), f, k.shortDelay, k.shortLoss);
}
inline C KitLoad(const KitDef& k, double f) { return k.load ? k.load(f) : C(0, 0); }

// ---------------------------------------------------------------------------
// The corrections the sweep applies to a measured point.

inline C CorrectOnePort(C m, C ED, C ES, C ERT) {
  const C e = m - ED;
  return e / (ES * e + ERT);
}

struct Terms12WithIso : Terms12 {
  C EX, EXr;
};
inline SP Correct12(const Raw& m, const Terms12WithIso& t) {
  const C a = (m.m11 - t.ED) / t.ERT, b = (m.m22 - t.EDr) / t.ERTr;
  const C c = (m.m21 - t.EX) / t.ETT, d = (m.m12 - t.EXr) / t.ETTr;
  const C D = (1.0 + a * t.ES) * (1.0 + b * t.ESr) - c * t.EL * t.ELr * d;
  return {(a * (1.0 + b * t.ESr) - c * t.EL * d) / D, d * (1.0 + a * (t.ES - t.ELr)) / D,
          c * (1.0 + b * (t.ESr - t.EL)) / D, (b * (1.0 + a * t.ES) - c * t.ELr * d) / D};
}

// 2x2 matrices, row by row.
struct M2 {
  C a, b, c, d;
};
inline M2 operator*(const M2& x, const M2& y) {
  return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
          x.c * y.b + x.d * y.d};
}
inline M2 Inverse(const M2& x) {
  const C det = x.a * x.d - x.b * x.c;
  return {x.d / det, -x.b / det, -x.c / det, x.a / det};
}
// [b1; a1] = T [a2; b2].
inline M2 SToT(const SP& s) {
  return {-(s.s11 * s.s22 - s.s12 * s.s21) / s.s21, s.s11 / s.s21, -s.s22 / s.s21, 1.0 / s.s21};
}
inline SP TToS(const M2& t) {
  return {t.b / t.d, (t.a * t.d - t.b * t.c) / t.d, 1.0 / t.d, -t.c / t.d};
}

// The unknown-thru correction: T = A^-1 Tm B / k of the isolation-corrected
// readings.
inline SP CorrectUnknownThru(const Raw& m, C EX, C EXr, const M2& A, const M2& B, C k) {
  const M2 tm = SToT({m.m11, m.m12 - EXr, m.m21 - EX, m.m22});
  M2 r = Inverse(A) * (tm * B);
  r = {r.a / k, r.b / k, r.c / k, r.d / k};
  return TToS(r);
}

inline double MaxError(const SP& x, const SP& y) {
  return std::max({std::abs(x.s11 - y.s11), std::abs(x.s12 - y.s12), std::abs(x.s21 - y.s21),
                   std::abs(x.s22 - y.s22)});
}

}  // namespace calmodel
