#pragma once
// Allowed model error of the corrected S11, S21, S12, S22 at a point, from
// the simulator's terms there (ES, EL: forward source and load match), for
// the calibration kinds whose model leaves an error: the tolerance of a
// calibrated measurement of a device whose true parameters are known.
#include <array>
#include <cmath>
#include <complex>

#include "simulator/circuits.h"
#include "simulator/simulator.h"

namespace kxtest::bounds {

// Full two-port and one-port kinds: no model error.
inline std::array<double, 4> Exact(const simulator::PointTruth&) { return {}; }

// Response: S21 = (M21 - EX) / ETT. The measured transmission is ETT S21 / D
// with D = (1 - ES S11)(1 - EL S22) - ES EL S21 S12, the flush thru's
// ETT / (1 - ES EL), so the result is S21 (1 - ES EL) / D and its error
// S21 (ES S11 + EL S22 - ES EL (1 + S11 S22 - S21 S12)) / D.
inline std::array<double, 4> ResponseBound(const simulator::PointTruth& t) {
  using std::abs;
  const simulator::TwelveTerm w = simulator::ToTwelveTerm(t.error);
  const simulator::SParams& s = t.dut;
  const double es = abs(w.esf), el = abs(w.elf);
  const double a11 = abs(s.s11), a22 = abs(s.s22), p = abs(s.s21 * s.s12);
  const double num = es * a11 + el * a22 + es * el * (1 + a11 * a22 + p);
  const double den = 1 - es * a11 - el * a22 - es * el * (a11 * a22 + p);
  return {0, abs(s.s21) * num / den, 0, 0};
}

// One-port plus enhanced response. The port-1 terms are exact, but the
// one-port correction sees the device loaded by EL:
// S11c = S11 + S21 S12 EL / (1 - S22 EL). The measured transmission is
// ETT S21 / ((1 - ES S11c)(1 - EL S22)); the loop multiplies by
// (1 - ES S11c), and the solver took ETT from the thru with the same model,
// so S21c = S21 / (1 - S22 EL): the load match is all that is left.
inline std::array<double, 4> EnhancedResponseBound(const simulator::PointTruth& t) {
  using std::abs;
  const simulator::TwelveTerm w = simulator::ToTwelveTerm(t.error);
  const simulator::SParams& s = t.dut;
  const double el = abs(w.elf);
  const double loaded = 1 - abs(s.s22) * el;
  return {abs(s.s21 * s.s12) * el / loaded, abs(s.s21) * abs(s.s22) * el / loaded, 0, 0};
}

}  // namespace kxtest::bounds
