#pragma once
// Devices under test and the analyser's error boxes, as circuit models
// computed per frequency. Everything here is 50-ohm S-parameter math on
// ABCD matrices; nothing is a curve drawn to look right.
#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace simulator {

using Complex = std::complex<double>;

struct SParams {
  Complex s11, s21, s12, s22;
};

// A two-port device under test: its S-parameters at a frequency (Hz).
struct Dut {
  std::string name;
  std::function<SParams(double fHz)> at;
};

// A one-port termination: its reflection coefficient at a frequency (Hz).
using OnePort = std::function<Complex(double fHz)>;

// One element of a ladder network, cascaded port 1 to port 2.
struct Element {
  enum Kind {
    kSeries,  // r, inductor l, capacitor c in series along the line (c = 0: no capacitor)
    kShunt,   // r, l, c in parallel to ground (0 = that part absent)
    kLine,    // transmission line: z0, delay, skin-effect loss
  };
  Kind kind = kSeries;
  double r = 0;             // ohms
  double l = 0;             // henry
  double c = 0;             // farad
  double q = 0;             // inductor quality factor (constant with frequency); 0 = lossless
  double z0 = 50;           // line impedance, ohms
  double delayS = 0;        // line delay, seconds
  double lossDbAt1GHz = 0;  // line loss, dB at 1 GHz, growing with sqrt(f)
};

struct LineSection {
  double z0;      // ohms
  double delayS;  // seconds
};

namespace dut {
// A ladder network of elements.
Dut Network(std::string name, std::vector<Element> elements);
// Flush thru (delayS 0) or a matched line of that delay.
Dut Thru(double delayS = 0, double lossDbAt1GHz = 0);
// Matched resistive pi attenuator.
Dut Attenuator(double dB);
// LC ladders from the low-pass prototype: Butterworth when rippleDb is 0,
// Chebyshev otherwise (use odd orders: an even Chebyshev order is mismatched
// at the load). Inductors have quality factor q.
Dut LowPass(int order, double cutoffHz, double rippleDb = 0, double q = 0);
Dut BandPass(int order, double centreHz, double bandwidthHz, double rippleDb = 0, double q = 0);
// Line of impedance z0 with skin-effect loss.
Dut LossyLine(double z0, double delayS, double lossDbAt1GHz);
// Sections of line in cascade (a stepped-impedance line).
Dut SteppedLine(std::vector<LineSection> sections, double lossDbAt1GHz = 0);
// Two one-ports, one on each port, with nothing between them.
Dut Reflect(OnePort port1, OnePort port2);
// Fixed S-parameters at every frequency.
Dut Constant(SParams s);

// One-port standards behind a lossless 50-ohm offset of the given delay.
OnePort Short(double offsetDelayS = 0, double inductanceH = 0);
OnePort Open(double offsetDelayS = 0, double capacitanceF = 0);
OnePort Load(double ohms = 50, double inductanceH = 0);
// A resistor with series inductance and shunt capacitance.
OnePort MismatchedLoad(double ohms, double seriesH, double shuntF);
}  // namespace dut

// The analyser's physical error model at one frequency: the two
// reflectometer error boxes of the 8-term model, the transmission tracking,
// the leakage between the ports and the switch terms.
struct ErrorBoxes {
  // Port 1: e00, e11, e10e01.
  Complex directivity1 = 0, sourceMatch1 = 0, reflectionTracking1 = 1;
  // Port 2: e33, e22, e23e32.
  Complex directivity2 = 0, sourceMatch2 = 0, reflectionTracking2 = 1;
  // e10e32; the reverse product e23e01 follows from the other three.
  Complex transmissionTracking = 1;
  // Source to the far receiver: into b2 with port 1 driving, into b1 with
  // port 2 driving.
  Complex leakageForward = 0, leakageReverse = 0;
  // a2/b2 with port 1 driving; a1/b1 with port 2 driving.
  Complex switchForward = 0, switchReverse = 0;
  // The far port's receivers (a2 and b2 with port 1 driving, a1 and b1 with
  // port 2 driving) read through this path: the transmission ratios carry
  // it, the reflection ratios and switch terms do not. The instrument's
  // factory normalisation tables hold it from 2 GHz up.
  Complex farPortPath = 1;
};

// The same error model as the twelve terms of the forward and reverse
// models on the raw ratios (load match and transmission tracking there
// include the switch terms).
struct TwelveTerm {
  Complex edf, esf, erf, etf, elf, exf;
  Complex edr, esr, err, etr, elr, exr;
};
TwelveTerm ToTwelveTerm(const ErrorBoxes& e);

// The DUT as the switch-corrected receiver ratios see it through the error
// boxes (leakage excluded): the 8-term embedding.
SParams Embed(const ErrorBoxes& e, const SParams& dut);

struct ErrorModel {
  std::string name;
  std::function<ErrorBoxes(double fHz)> at;
};
// Perfect reflectometers, no leakage, no switch terms.
ErrorModel IdealErrorModel();
// An instrument of this class as it comes from the factory: directivity
// about -40 dB rising to -25 dB, matches -25 to -15 dB, each with a few dB of
// ripple from the test cables; tracking with a slow roll-off and a few ns of
// delay; leakage near -100 dB; switch terms near -20 dB.
ErrorModel DefaultErrorModel();
// The far-port path of the factory instrument: 1 up to 2 GHz, then a slow
// gain rise and phase lag (1.12 and -0.4 rad at 6 GHz), smooth enough that
// the tables' 40 MHz steps interpolate it.
Complex FactoryNormalisation(double fHz);
// DefaultErrorModel() with that path: the instrument whose factory
// normalisation tables (FactoryEepromImage) are not neutral.
ErrorModel FactoryErrorModel();

}  // namespace simulator
