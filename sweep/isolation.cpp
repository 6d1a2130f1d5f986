#include "sweep/isolation.h"

#include "calibration/calstate.h"
#include "platform/rterror.h"
#include "rfmath/complex.h"

namespace {

int PointIndex(int16_t point) {
  if (point < 1 || point > kMaxPoints) rt::Raise(rt::ErrSubscript);
  return point - 1;
}

double Sum(double a, double b) {
  const double s = a + b;
  if (!rfmath::detail::Finite(s)) [[unlikely]]
    rfmath::detail::Fault(a, b);
  return s;
}

// out(k) = x c1(k) + d(k) [+ y c2(k)], summed in that order part by part.
void Model(ComplexPoints out, ConstComplexPoints c1, ConstComplexPoints d, double xRe, double xIm,
           int k) {
  double pRe, pIm;
  CMul(xRe, xIm, c1.Re[k], c1.Im[k], pRe, pIm);
  out.Re[k] = Sum(pRe, d.Re[k]);
  out.Im[k] = Sum(pIm, d.Im[k]);
}

void Model(ComplexPoints out, ConstComplexPoints c1, ConstComplexPoints d, ConstComplexPoints c2,
           double xRe, double xIm, double yRe, double yIm, int k) {
  double pRe, pIm, qRe, qIm;
  CMul(xRe, xIm, c1.Re[k], c1.Im[k], pRe, pIm);
  CMul(yRe, yIm, c2.Re[k], c2.Im[k], qRe, qIm);
  const double re = Sum(Sum(pRe, d.Re[k]), qRe);
  const double im = Sum(Sum(pIm, d.Im[k]), qIm);
  out.Re[k] = re;
  out.Im[k] = im;
}

void Copy(ComplexPoints out, ConstComplexPoints from, int k) {
  out.Re[k] = from.Re[k];
  out.Im[k] = from.Im[k];
}

}  // namespace

void UpdateIsolationTerms(double xRe, double xIm, double yRe, double yIm, int16_t point) {
  const int k = PointIndex(point);
  CalibrationState& cal = Cal();
  ErrorTermTable& t = cal.ErrorTerms;
  const ErrorTermTable& c = t;
  if (cal.EnhancedIsolation == 1) {
    Model(t.EX(), c.EXC1(), c.EXStored(), c.EXC2(), xRe, xIm, yRe, yIm, k);
    Model(t.EXRev(), c.EXC1Rev(), c.EXStoredRev(), c.EXC2Rev(), xRe, xIm, yRe, yIm, k);
  } else if (!cal.FixedIsolation) {
    Copy(t.EX(), c.EXStored(), k);
    Copy(t.EXRev(), c.EXStoredRev(), k);
  }
}

void UpdateForwardIsolationTerm(double xRe, double xIm, int16_t point) {
  const int k = PointIndex(point);
  CalibrationState& cal = Cal();
  ErrorTermTable& t = cal.ErrorTerms;
  const ErrorTermTable& c = t;
  if (cal.EnhancedIsolation == 1)
    Model(t.EX(), c.EXC1(), c.EXStored(), xRe, xIm, k);
  else
    Copy(t.EX(), c.EXStored(), k);
}
