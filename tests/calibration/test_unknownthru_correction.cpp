// The sweep's unknown-thru correction of one point (sweep/correction.h)
// against plain network algebra: the error boxes of the model analyser
// (calmodel.h), the terms 36..53 as the unknown-thru solver defines them,
// the switch-corrected readings of a device through those boxes with the
// isolation taken off, as the loop passes them. The correction must give the
// device back, also one that transmits nothing: there the cascade-matrix
// form of the model has no inverse, and the readings' reflections alone
// carry the answer.
#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <ostream>
#include <string>

#include "calmodel.h"
#include "platform/state.h"
#include "state/calstate.h"
#include "sweep/correction.h"

namespace {
namespace utcorrection {

using calmodel::C;
using calmodel::SP;

void Put(ComplexPoints p, int k, C v) {
  p.Re[k] = v.real();
  p.Im[k] = v.imag();
}

// The model terms of the analyser at point k. A and B carry any common
// factors the cascade form allows (A -> sA, B -> uB, K -> K u / s): the
// solver's own are s = u = 1.
void StoreTerms(ErrorTermTable& t, int k, const calmodel::Analyser& a, C s, C u) {
  const C ED = a.box1.s11, ES = a.box1.s22, ERT = a.box1.s21 * a.box1.s12;
  const C EDr = a.box2.s22, ESr = a.box2.s11, ERTr = a.box2.s12 * a.box2.s21;
  const C d1 = ED * ES - ERT, d2 = EDr * ESr - ERTr;
  Put(t.A11(), k, s * -d1 / ERT);
  Put(t.A12(), k, s * ED / ERT);
  Put(t.A21(), k, s * -ES / ERT);
  Put(t.A22(), k, s * 1.0 / ERT);
  Put(t.B11(), k, u * 1.0 / ERTr);
  Put(t.B12(), k, u * -ESr / ERTr);
  Put(t.B21(), k, u * EDr / ERTr);
  Put(t.B22(), k, u * -d2 / ERTr);
  // The transmission factor: the port-1 tracking over e10 e32.
  Put(t.K(), k, ERT / (a.box1.s21 * a.box2.s21) * u / s);
}

struct DeviceRow {
  const char* name;
  std::function<SP(double)> device;
};
void PrintTo(const DeviceRow& r, std::ostream* os) { *os << r.name; }

const DeviceRow kDevices[] = {
    {"attenuator", calmodel::Attenuator10dB},
    {"lowPass", calmodel::LowPassFilter},
    {"mismatchedLine", calmodel::MismatchedLine},
    // Nothing passes: an offset open on port 1, a short on port 2.
    {"reflectPair",
     [](double f) {
       return SP{0.98 * calmodel::Expj(-2 * calmodel::kPi * f * 60e-12), 0, 0, C(-0.99, 0.02)};
     }},
    // A stopband below the readings' resolution on one side only.
    {"forwardOnly",
     [](double f) {
       return SP{C(0.3, -0.2), 0, 0.4 * calmodel::Expj(-2 * calmodel::kPi * f * 1e-10),
                 C(0.1, 0.25)};
     }},
};

class UnknownThruCorrection : public ::testing::TestWithParam<DeviceRow> {};

TEST_P(UnknownThruCorrection, GivesTheDeviceBack) {
  platform::ResetModuleState<CalibrationState>();
  ErrorTermTable& t = Cal().ErrorTerms;
  const double freqs[] = {30e6, 1e9, 2.5e9, 5.9e9};
  const std::pair<C, C> scales[] = {{1, 1}, {C(0.7, -1.3), C(-2.1, 0.4)}};
  int k = 0;
  for (const auto& [s, u] : scales) {
    for (double f : freqs) {
      SCOPED_TRACE(testing::Message() << f / 1e6 << " MHz, factors " << s << " " << u);
      const calmodel::Analyser a = calmodel::RealisticAnalyser(f);
      StoreTerms(t, k, a, s, u);
      const SP want = GetParam().device(f);
      // Switch corrected, the isolation already off: the cascade itself.
      const calmodel::Raw m = calmodel::MeasureSwitchCorrected(a, want, 0, 0);
      double o[8];
      correction::UnknownThru(t, k, m.m11.real(), m.m11.imag(), m.m21.real(), m.m21.imag(),
                              m.m12.real(), m.m12.imag(), m.m22.real(), m.m22.imag(),
                              {o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]});
      // Double rounding through a few dozen operations on terms near 1.
      constexpr double kTol = 1e-12;
      EXPECT_NEAR(std::abs(C(o[0], o[1]) - want.s11), 0, kTol) << "S11";
      EXPECT_NEAR(std::abs(C(o[2], o[3]) - want.s21), 0, kTol) << "S21";
      EXPECT_NEAR(std::abs(C(o[4], o[5]) - want.s12), 0, kTol) << "S12";
      EXPECT_NEAR(std::abs(C(o[6], o[7]) - want.s22), 0, kTol) << "S22";
      ++k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, UnknownThruCorrection, ::testing::ValuesIn(kDevices),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace utcorrection
}  // namespace
