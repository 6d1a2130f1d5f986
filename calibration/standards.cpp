#include "calibration/standards.h"

#include "platform/rterror.h"
#include "rfmath/twoport.h"

using namespace calmath;

namespace {
constexpr double kTwoPi = 6.283185307;  // with these ten digits, as the models always used

// (Z - Z0) / (Z + Z0) for Z = jX.
Cx ReactanceGamma(double X, double z0) { return Cx{-z0, X} / Cx{z0, X}; }

// An offset standard: the termination's reflection delayed by the two-way
// offset delay, scaled by the offset's loss and corrected for the offset
// line's impedance.
Cx Offset(Cx g0, double f, double delay, double loss, const PlanPoint& plan, int16_t point) {
  Cx g1;
  ApplyElectricalDelay(g0.re, g0.im, 2 * delay, g1.re, g1.im, point, plan.FreqStart,
                       plan.FreqStep, plan.CWMode);
  const double k = OffsetLossFactor(f, loss, delay);
  g1.re *= k;
  g1.im *= k;
  Cx g;
  OffsetStandardGamma(f, loss, g1.re, g1.im, g.re, g.im);
  return g;
}
}  // namespace

void KitStandards::SplinePair::Build(const KitStandardTable& table) {
  re.Reserve(kKitRows);
  im.Reserve(kKitRows);
  for (int row = 0; row < kKitRows; ++row) {
    re.XYAdd(table(row, 0), table(row, 1));
    im.XYAdd(table(row, 0), table(row, 2));
  }
  CSplineObject::DoCoeffs(re, im);
}

Cx KitStandards::SplinePair::At(double f) const {
  return {re.GetY(f).value_or(0.0), im.GetY(f).value_or(0.0)};
}

bool KitStandards::SplinePair::AtBlock(const double* f, int count, double* outRe,
                                       double* outIm) const {
  return CSplineObject::GetYRun(re, im, f, count, outRe, outIm);
}

KitStandards::KitStandards(const KitPortModel& kit, double capFloor, float SysZo)
    : kit_(kit), capFloor_(capFloor), z0_(SysZo) {
  if (kit_.LoadData && kit_.MData) load_.emplace().Build(*kit_.MData);
  if (kit_.ShortOpenData && kit_.ShortData && kit_.OpenData) {
    short_.emplace().Build(*kit_.ShortData);
    open_.emplace().Build(*kit_.OpenData);
  }
}

StandardReflections KitStandards::At(const PlanPoint& plan, int16_t point) const {
  const double f = plan.Frequency(point);
  StandardReflections g;
  if (open_) {
    g.open = open_->At(f);
  } else {
    double C = kit_.CF0 + kit_.CF1 * f + kit_.CF2 * f * f + kit_.CF3 * f * f * f;
    if (!(C >= capFloor_)) C = capFloor_;  // also catches NaN
    if (f == 0) rt::Raise(rt::ErrDivByZero);
    const double X = -1 / (kTwoPi * f * C);
    CheckFinite(X, 0);
    g.open = Offset(ReactanceGamma(X, z0_), f, kit_.OpenDelay, kit_.OffLoss1, plan, point);
  }
  if (short_) {
    g.shrt = short_->At(f);
  } else {
    const double X = kTwoPi * f * kit_.ShortL;
    g.shrt = Offset(ReactanceGamma(X, z0_), f, kit_.ShortDelay, kit_.OffLoss2, plan, point);
  }
  g.load = load_ ? load_->At(f) : Cx{};
  return g;
}

OnePortSolution SolveOnePort(const StandardReflections& g, Cx Ml, Cx Ms, Cx Mo) {
  const Cx Pl = g.load * Ml, Ps = g.shrt * Ms, Po = g.open * Mo;
  const Cx Gl = -g.load, Gs = -g.shrt, Go = -g.open;
  const Cx one = Real(1);
  auto det = [](Cx a1, Cx a2, Cx a3, Cx b1, Cx b2, Cx b3, Cx c1, Cx c2, Cx c3) {
    Cx r;
    CDet3x3(a1.re, a1.im, a2.re, a2.im, a3.re, a3.im, b1.re, b1.im, b2.re, b2.im, b3.re, b3.im,
            c1.re, c1.im, c2.re, c2.im, c3.re, c3.im, r.re, r.im);
    return r;
  };
  const Cx D = det(one, Pl, Gl, one, Ps, Gs, one, Po, Go);
  OnePortSolution s;
  s.ED = det(Ml, Pl, Gl, Ms, Ps, Gs, Mo, Po, Go) / D;
  s.ES = det(one, Ml, Gl, one, Ms, Gs, one, Mo, Go) / D;
  const Cx delta = det(one, Pl, Ml, one, Ps, Ms, one, Po, Mo) / D;
  s.ERT = s.ED * s.ES - delta;
  return s;
}
