/*
 * Turns circuit descriptions into S-parameters at a given frequency and passes them through a
 * model of the analyser's imperfections. A ladder is multiplied out as ABCD matrices and converted
 * to S-parameters once, at the end, while one-ports give their reflection coefficient directly.
 * The builders work out element values once and return closures that own them, so a circuit is
 * evaluated afresh at each frequency asked for. Error models are closures too: they yield
 * ErrorBoxes, which Embed applies to a device's S-parameters and ToTwelveTerm rewrites as forward
 * and reverse terms.
 */
#include "simulator/circuits.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace simulator {
namespace {

constexpr double kZ0 = 50.0;
constexpr double kPi = std::numbers::pi;
const Complex kJ(0, 1);

struct Abcd {
  // The defaults form the identity matrix, so Network can start its product from a plain Abcd, and
  // an empty ladder comes out as a flush thru.
  Complex a = 1, b = 0, c = 0, d = 1;
};

// Not commutative: x must be the stage nearer port 1.
Abcd operator*(const Abcd& x, const Abcd& y) {
  return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
          x.c * y.b + x.d * y.d};
}

// Inductor impedance with a constant quality factor.
Complex InductorZ(double w, double l, double q) {
  // The loss is a series resistance of wL/q, so it grows with frequency; q = 0 means lossless, not
  // infinitely lossy.
  return q > 0 ? Complex(w * l / q, w * l) : Complex(0, w * l);
}

Abcd ElementAbcd(const Element& e, double f) {
  const double w = 2 * kPi * f;
  switch (e.kind) {
    case Element::kSeries: {
      Complex z = e.r;
      if (e.l > 0) z += InductorZ(w, e.l, e.q);
      if (e.c > 0) z += 1.0 / (kJ * w * e.c);
      return {1, z, 0, 1};
    }
    case Element::kShunt: {
      Complex y = 0;
      // A zero part must be skipped here: taken literally, 0 ohms to ground would be a short, not
      // an absent part.
      if (e.r > 0) y += 1.0 / e.r;
      if (e.l > 0) y += 1.0 / InductorZ(w, e.l, e.q);
      if (e.c > 0) y += kJ * w * e.c;
      return {1, 0, y, 1};
    }
    case Element::kLine: {
      // 20 / ln(10) is about 8.686 dB per neper, so 1 dB at 1 GHz gives alpha = 0.115, and twice
      // that at 4 GHz.
      const double alpha = e.lossDbAt1GHz / (20 / std::log(10.0)) * std::sqrt(f / 1e9);
      const Complex gl(alpha, w * e.delayS);
      const Complex ch = std::cosh(gl), sh = std::sinh(gl);
      return {ch, e.z0 * sh, sh / e.z0, ch};
    }
  }
  return {};
}

SParams AbcdToS(const Abcd& m) {
  const Complex bz = m.b / kZ0, cz = m.c * kZ0;
  const Complex den = m.a + bz + cz + m.d;
  // The order is s11, s21, s12, s22. The element matrices have determinant 1, so s12 equals s21
  // for any ladder built from them.
  return {(m.a + bz - cz - m.d) / den, 2.0 / den, 2.0 * (m.a * m.d - m.b * m.c) / den,
          (-m.a + bz - cz + m.d) / den};
}

Complex GammaOf(Complex z) { return (z - kZ0) / (z + kZ0); }

Complex Delay(double f, double s) { return std::polar(1.0, -2 * kPi * f * s); }

// Low-pass prototype values g1..gn: Butterworth, or Chebyshev of the ripple.
std::vector<double> Prototype(int n, double rippleDb) {
  // Slot 0 stays unused so that the indices match g1..gn. Order 3 Butterworth gives 1, 2, 1.
  std::vector<double> g(n + 1, 0.0);
  if (rippleDb <= 0) {
    for (int k = 1; k <= n; ++k) g[k] = 2 * std::sin((2 * k - 1) * kPi / (2 * n));
    return g;
  }
  const double beta = std::log(1 / std::tanh(rippleDb / 17.37));
  const double gamma = std::sinh(beta / (2 * n));
  auto a = [n](int k) { return std::sin((2 * k - 1) * kPi / (2 * n)); };
  auto b = [n, gamma](int k) { return gamma * gamma + std::pow(std::sin(k * kPi / n), 2); };
  g[1] = 2 * a(1) / gamma;
  // Each value needs the one before it, so k must rise. Order 3 with 0.5 dB ripple gives about
  // 1.596, 1.097, 1.596.
  for (int k = 2; k <= n; ++k) g[k] = 4 * a(k - 1) * a(k) / (b(k - 1) * g[k - 1]);
  return g;
}

double Db(double x) { return std::pow(10.0, x / 20); }

}  // namespace

namespace dut {

Dut Network(std::string name, std::vector<Element> elements) {
  return {std::move(name), [els = std::move(elements)](double f) {
            Abcd m;
            // Multiplying on the right keeps the first element in the list at port 1.
            for (const auto& e : els) m = m * ElementAbcd(e, f);
            return AbcdToS(m);
          }};
}

Dut Thru(double delayS, double lossDbAt1GHz) {
  if (delayS == 0 && lossDbAt1GHz == 0) return Constant({0, 1, 1, 0});
  return LossyLine(kZ0, delayS, lossDbAt1GHz);
}

Dut Attenuator(double dB) {
  // At 0 dB the ratio k below is 1 and the shunt value would divide by zero, so zero and negative
  // values give a flush thru.
  if (dB <= 0) return Constant({0, 1, 1, 0});
  // k is the voltage ratio: 20 dB gives k = 10, hence shunts of 61.1 ohms and a series resistor of
  // 247.5 ohms.
  const double k = Db(dB);
  Element shunt{.kind = Element::kShunt, .r = kZ0 * (k + 1) / (k - 1)};
  Element series{.kind = Element::kSeries, .r = kZ0 * (k * k - 1) / (2 * k)};
  return Network("attenuator", {shunt, series, shunt});
}

Dut LowPass(int order, double cutoffHz, double rippleDb, double q) {
  const auto g = Prototype(order, rippleDb);
  const double wc = 2 * kPi * cutoffHz;
  std::vector<Element> els;
  for (int k = 1; k <= order; ++k) {
    // Odd positions are series inductors, even ones shunt capacitors. For a third-order
    // Butterworth at 1 GHz, g = 1 gives 7.96 nH and g = 2 gives 6.37 pF.
    if (k % 2)
      els.push_back({.kind = Element::kSeries, .l = g[k] * kZ0 / wc, .q = q});
    else
      els.push_back({.kind = Element::kShunt, .c = g[k] / (kZ0 * wc)});
  }
  return Network("low-pass filter", std::move(els));
}

Dut BandPass(int order, double centreHz, double bandwidthHz, double rippleDb, double q) {
  const auto g = Prototype(order, rippleDb);
  const double w0 = 2 * kPi * centreHz, fbw = bandwidthHz / centreHz;
  std::vector<Element> els;
  for (int k = 1; k <= order; ++k) {
    // Each prototype element becomes an LC pair with l * c = 1 / w0^2, so all of them resonate at
    // the centre: series pairs then pass the signal and shunt pairs stop loading it.
    if (k % 2)
      els.push_back({.kind = Element::kSeries,
                     .l = g[k] * kZ0 / (w0 * fbw),
                     .c = fbw / (w0 * g[k] * kZ0),
                     .q = q});
    else
      els.push_back({.kind = Element::kShunt,
                     .l = fbw * kZ0 / (w0 * g[k]),
                     .c = g[k] / (w0 * fbw * kZ0),
                     .q = q});
  }
  return Network("band-pass filter", std::move(els));
}

Dut LossyLine(double z0, double delayS, double lossDbAt1GHz) {
  return Network(
      "line", {{.kind = Element::kLine, .z0 = z0, .delayS = delayS, .lossDbAt1GHz = lossDbAt1GHz}});
}

Dut SteppedLine(std::vector<LineSection> sections, double lossDbAt1GHz) {
  std::vector<Element> els;
  // The loss applies to each section, not to the whole line: three sections at 0.1 dB add up to
  // 0.3 dB when matched.
  for (const auto& s : sections)
    els.push_back(
        {.kind = Element::kLine, .z0 = s.z0, .delayS = s.delayS, .lossDbAt1GHz = lossDbAt1GHz});
  return Network("stepped-impedance line", std::move(els));
}

Dut Reflect(OnePort port1, OnePort port2) {
  return {"one-port pair", [p1 = std::move(port1), p2 = std::move(port2)](double f) {
            return SParams{p1(f), 0, 0, p2(f)};
          }};
}

Dut Constant(SParams s) {
  return {"constant", [s](double) { return s; }};
}

OnePort Short(double offsetDelayS, double inductanceH) {
  return [=](double f) {
    // The wave crosses the offset out and back, hence twice the delay. Without inductance or
    // offset this is -1.
    return GammaOf(Complex(0, 2 * kPi * f * inductanceH)) * Delay(f, 2 * offsetDelayS);
  };
}

OnePort Open(double offsetDelayS, double capacitanceF) {
  return [=](double f) {
    // An open is an admittance jwC; Gamma = (1 - jwCZ0) / (1 + jwCZ0).
    const Complex y(0, 2 * kPi * f * capacitanceF * kZ0);
    // Working in admittance lets zero capacitance give exactly +1, where an impedance would be
    // infinite.
    return (1.0 - y) / (1.0 + y) * Delay(f, 2 * offsetDelayS);
  };
}

OnePort Load(double ohms, double inductanceH) {
  return [=](double f) { return GammaOf(Complex(ohms, 2 * kPi * f * inductanceH)); };
}

OnePort MismatchedLoad(double ohms, double seriesH, double shuntF) {
  return [=](double f) {
    const double w = 2 * kPi * f;
    // The inductor is in series with the resistor and the capacitor lies across both, so the
    // admittances add.
    const Complex y = 1.0 / Complex(ohms, w * seriesH) + Complex(0, w * shuntF);
    return GammaOf(1.0 / y);
  };
}

}  // namespace dut

SParams Embed(const ErrorBoxes& e, const SParams& s) {
  const Complex e11 = e.sourceMatch1, e22 = e.sourceMatch2;
  const Complex ds = s.s11 * s.s22 - s.s21 * s.s12;
  // The final product is the loop through the device and both source matches. With both matches 0,
  // den is 1 and the first result is just directivity plus tracking times s11.
  const Complex den = (1.0 - s.s11 * e11) * (1.0 - s.s22 * e22) - s.s21 * s.s12 * e11 * e22;
  // e23e01 of the 8-term model: e10e01 * e23e32 / e10e32.
  const Complex reverseTracking =
      e.transmissionTracking == 0.0
          ? Complex(0)
          : e.reflectionTracking1 * e.reflectionTracking2 / e.transmissionTracking;
  return {e.directivity1 + e.reflectionTracking1 * (s.s11 - e22 * ds) / den,
          e.transmissionTracking * s.s21 / den, reverseTracking * s.s12 / den,
          e.directivity2 + e.reflectionTracking2 * (s.s22 - e11 * ds) / den};
}

TwelveTerm ToTwelveTerm(const ErrorBoxes& e) {
  const Complex gf = e.switchForward, gr = e.switchReverse;
  const Complex reverseTracking =
      e.transmissionTracking == 0.0
          ? Complex(0)
          : e.reflectionTracking1 * e.reflectionTracking2 / e.transmissionTracking;
  // These close the loop between the far port's switch term and its directivity. With zero switch
  // terms both are 1, and the load matches below reduce to the far port's source match.
  const Complex kf = 1.0 - e.directivity2 * gf, kr = 1.0 - e.directivity1 * gr;
  TwelveTerm t;
  t.edf = e.directivity1;
  t.esf = e.sourceMatch1;
  t.erf = e.reflectionTracking1;
  // The far-port path is in every reading of the far port's receivers.
  t.etf = e.farPortPath * e.transmissionTracking / kf;
  t.elf = e.sourceMatch2 + e.reflectionTracking2 * gf / kf;
  t.exf = e.farPortPath * e.leakageForward;
  t.edr = e.directivity2;
  t.esr = e.sourceMatch2;
  t.err = e.reflectionTracking2;
  t.etr = e.farPortPath * reverseTracking / kr;
  t.elr = e.sourceMatch1 + e.reflectionTracking1 * gr / kr;
  t.exr = e.farPortPath * e.leakageReverse;
  return t;
}

ErrorModel IdealErrorModel() {
  return {"ideal", [](double) { return ErrorBoxes{}; }};
}

ErrorModel DefaultErrorModel() {
  return {"default", [](double f) {
            const double g = f / 1e9, rg = std::sqrt(g);
            const double t1 = 1.8e-9, t2 = 2.1e-9;  // one-way delays of the two test cables
            auto d = [f](double s) { return Delay(f, s); };
            auto ph = [](double rad) { return std::polar(1.0, rad); };
            ErrorBoxes e;
            // The coupler's own directivity plus the reflection of the cable's
            // far connector, one cable round trip later: the ripple.
            e.directivity1 = Db(-40 + 2.5 * g) * (ph(0.6) + 0.35 * ph(2.2) * d(2 * t1));
            // The two phasors turn against each other with frequency: a 4.2 ns round trip repeats
            // the ripple about every 238 MHz.
            e.directivity2 = Db(-38 + 2.3 * g) * (ph(-0.9) + 0.3 * ph(1.4) * d(2 * t2));
            // The bridge's match seen through the cable, plus the connector.
            e.sourceMatch1 = Db(-25 + 1.6 * g) * (0.3 * ph(1.9) + d(2 * t1 + 0.15e-9));
            e.sourceMatch2 = Db(-24 + 1.5 * g) * (0.3 * ph(-2.5) + d(2 * t2 + 0.2e-9));
            e.reflectionTracking1 = Db(2.3 - 0.3 * g - 0.2 * rg) * ph(0.3) * d(2 * t1 + 0.4e-9);
            e.reflectionTracking2 = Db(2.0 - 0.35 * g - 0.2 * rg) * ph(-0.4) * d(2 * t2 + 0.35e-9);
            // Transmission crosses each cable once, so the delay holds t1 + t2, where the
            // reflection trackings hold a double pass of one cable.
            e.transmissionTracking = Db(2.2 - 0.32 * g - 0.2 * rg) * ph(0.1) * d(t1 + t2 + 0.4e-9);
            e.leakageForward = Db(-108 + 2 * g) * ph(0.5) * d(1e-9);
            e.leakageReverse = Db(-110 + 2.2 * g) * ph(-1.2) * d(1.1e-9);
            e.switchForward = 0.1 * (1 + 0.03 * g) * ph(2.0) * d(0.6e-9);
            e.switchReverse = 0.09 * ph(-1.1) * d(0.55e-9);
            return e;
          }};
}

Complex FactoryNormalisation(double fHz) {
  if (fHz <= 2e9) return 1;
  // The quadratic terms start at zero with zero slope, so the path joins the constant 1 smoothly
  // at 2 GHz. At 4 GHz x is 0.5, giving a gain of 1.03 and -0.1 rad.
  const double x = (fHz - 2e9) / 4e9;
  return (1.0 + 0.12 * x * x) * std::polar(1.0, -0.4 * x * x);
}

ErrorModel FactoryErrorModel() {
  return {"factory", [base = DefaultErrorModel()](double f) {
            ErrorBoxes e = base.at(f);
            // Only the far-port path differs from the default model; Embed does not apply it, but
            // ToTwelveTerm does, to transmission tracking and leakage.
            e.farPortPath = FactoryNormalisation(f);
            return e;
          }};
}

}  // namespace simulator
