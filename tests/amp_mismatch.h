#pragma once
// What the amplifier windows' response-only through correction leaves of the
// mismatch between the analyser's ports and the amplifier, from the
// simulator's error model and amplifier model.
//
// The windows read the forward ratio M = b2 / a1 at each level and correct
// it with the transmission tracking and isolation alone: S = (M - EX) / ETT.
// Under a full two-port calibration (the factory's) the through then reads
// 1 / (1 - ES EL) and the amplifier S21 / D,
// D = (1 - ES S11)(1 - EL S22) - ES EL S21 S12, where ES is the source match
// of port 1 and EL the load match of port 2 as the forward ratio sees it
// (the switch term in it); an S21 calibration on the through takes the
// through's 1 / (1 - ES EL) into its tracking, and both read that much
// higher. So:
// - the P1dB window's gain, taken against the through, is off by
//   20 log10 |(1 - ES EL) / D| under either calibration, and so is its P1dB:
//   the output power is read from |b2| through the sensor table, which the
//   factory made from the through's own b2;
// - the AM-to-PM window's input power, the output power less the corrected
//   S21 alone, is off by 20 log10 |1 - ES EL| under a full calibration (pinDb;
//   none under the S21 one), so its readout is that of another input power
//   (the conversion grows steeply with the level).
// The bounds are those of every phase of the terms, from their magnitudes.
#include <algorithm>
#include <cmath>
#include <complex>

#include "simulator/circuits.h"
#include "simulator/simulator.h"

namespace kxtest {

struct AmplifierMismatch {
  double gainDb = 0;       // the P1dB window's gain and P1dB error
  double gainLowDb = 0;    // its bounds
  double gainHighDb = 0;
  double pinDb = 0;        // the AM-to-PM window's input power error, full calibration
  double pinBoundDb = 0;   // its bound, either sign
};

inline AmplifierMismatch MismatchOf(const simulator::ErrorModel& model,
                                    const simulator::AmplifierModel& a, double fHz) {
  using C = std::complex<double>;
  const simulator::TwelveTerm t = simulator::ToTwelveTerm(model.at(fHz));
  const C es = t.esf, el = t.elf;
  // The amplifier as the simulator's bench has it, small-signal, 0.6 ns of
  // delay through it.
  const C delay = std::polar(1.0, -2 * 3.14159265358979323846 * fHz * 0.6e-9);
  const C s21 = std::pow(10.0, a.gainDb / 20) * delay;
  const C s12 = std::pow(10.0, -a.isolationDb / 20) * delay;
  const C s11 = a.s11, s22 = a.s22;
  const C d = (1.0 - es * s11) * (1.0 - el * s22) - es * el * s21 * s12;
  AmplifierMismatch m;
  m.gainDb = 20 * std::log10(std::abs((1.0 - es * el) / d));
  m.pinDb = 20 * std::log10(std::abs(1.0 - es * el));
  const double thru = std::abs(es) * std::abs(el);
  const double dut = std::abs(es) * std::abs(s11) + std::abs(el) * std::abs(s22) +
                     thru * (std::abs(s11) * std::abs(s22) + std::abs(s21) * std::abs(s12));
  m.gainHighDb = 20 * std::log10((1 + thru) / (1 - dut));
  m.gainLowDb = 20 * std::log10((1 - thru) / (1 + dut));
  m.pinBoundDb = -20 * std::log10(1 - thru);
  return m;
}

}  // namespace kxtest
