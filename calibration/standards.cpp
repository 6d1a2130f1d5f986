#include "calibration/standards.h"

#include <cmath>
#include <cstdint>

#include "calibration/standardskernels.h"
#include "platform/rterror.h"
#include "rfmath/twoport.h"

using namespace calmath;

namespace {

// An offset standard at point `point` of the plan (frequency f): the
// termination's reflection g0 seen through the offset's two-way delay, scaled
// by the offset's loss and corrected for the offset line's impedance, as
// standardsblock.cpp makes a block of them.
Cx Offset(standardskernels::Termination g0, double f, double delay, double loss,
          const PlanPoint& plan, int16_t point) {
  if (point < 1 || point > rfmath::kMaxTracePoints) [[unlikely]]
    rfmath::detail::RaiseSubscript();
  if (f == 0) [[unlikely]]
    rfmath::detail::RaiseDivByZero();
  if (f < 0) [[unlikely]]
    rfmath::detail::RaiseInvalidCall();
  // The delay's frequency: the first point's in CW mode.
  const double fd = plan.CWMode ? 0 * plan.FreqStep + plan.FreqStart : f;
  namespace k = standardskernels;
  const double root = k::RootOfGHz(f);
  const double kf = k::LossExp(-k::LossPerRoot(loss, delay) * root);
  const double g = loss * 1e9 * k::LineFactor(root, f);
  uint64_t bad = 0;
  const standardskernels::V r = standardskernels::OffsetStandard(g0, fd * (2 * delay), kf, g, bad);
  if (bad) [[unlikely]]
    rfmath::detail::Fault(g0.num.re, g0.num.im, g0.den, f, delay, loss);
  return {r.re, r.im};
}
}  // namespace

void KitStandards::SplinePair::Build(const KitStandardTable& table) {
  const float* f = table.column[0].data();
  if (!re.XYAddRun(f, table.column[1].data(), kKitRows) ||
      !im.XYAddRun(f, table.column[2].data(), kKitRows)) {
    // Row by row, to raise at the row that cannot be taken.
    re.init();
    im.init();
    re.Reserve(kKitRows);
    im.Reserve(kKitRows);
    for (int row = 0; row < kKitRows; ++row) {
      re.XYAdd(table(row, 0), table(row, 1));
      im.XYAdd(table(row, 0), table(row, 2));
    }
  }
  CSplineObject::DoCoeffs(re, im);
}

const KitStandards::SplinePair* KitStandards::TableSplines::operator->() const {
  if (!built_) {
    // Built aside, so that a table that raises leaves nothing half made.
    SplinePair pair;
    pair.Build(*table_);
    built_ = std::move(pair);
  }
  return &*built_;
}

Cx KitStandards::SplinePair::At(double f) const {
  return {re.GetY(f).value_or(0.0), im.GetY(f).value_or(0.0)};
}

bool KitStandards::SplinePair::AtBlock(const double* f, int count, double* outRe,
                                       double* outIm) const {
  return CSplineObject::GetYRun(re, im, f, count, outRe, outIm);
}

KitStandards::KitStandards(const KitPortModel& kit, double capFloor, float SysZo)
    : kit_(kit),
      capFloor_(capFloor),
      z0_(SysZo),
      load_(kit.LoadData ? kit.MData : nullptr),
      short_(kit.ShortOpenData && kit.OpenData ? kit.ShortData : nullptr),
      open_(kit.ShortOpenData && kit.ShortData ? kit.OpenData : nullptr) {}

StandardReflections KitStandards::At(const PlanPoint& plan, int16_t point) const {
  const double f = plan.Frequency(point);
  StandardReflections g;
  if (open_) {
    g.open = open_->At(f);
  } else {
    if (f == 0) rt::Raise(rt::ErrDivByZero);
    // The open's reactance -1 / y, taken without dividing (standardskernels.h).
    const double y =
        standardskernels::OpenOmegaC(kit_.CF0, kit_.CF1, kit_.CF2, kit_.CF3, capFloor_, f);
    CheckFinite(y, 0);
    g.open = Offset(standardskernels::OpenTermination(y, z0_), f, kit_.OpenDelay, kit_.OffLoss1,
                    plan, point);
  }
  if (short_) {
    g.shrt = short_->At(f);
  } else {
    const double X = standardskernels::ShortReactance(kit_.ShortL, f);
    g.shrt = Offset(standardskernels::ShortTermination(X, z0_), f, kit_.ShortDelay, kit_.OffLoss2,
                    plan, point);
  }
  g.load = load_ ? load_->At(f) : Cx{};
  return g;
}

OnePortSolution SolveOnePort(const StandardReflections& g, Cx Ml, Cx Ms, Cx Mo) {
  using standardskernels::V;
  uint64_t bad = 0;
  const standardskernels::OnePort s = standardskernels::SolveOnePort(
      V{g.load.re, g.load.im}, V{g.shrt.re, g.shrt.im}, V{g.open.re, g.open.im}, V{Ml.re, Ml.im},
      V{Ms.re, Ms.im}, V{Mo.re, Mo.im}, bad);
  if (bad) [[unlikely]]
    rfmath::detail::Fault(g.load.re, g.load.im, g.shrt.re, g.shrt.im, g.open.re, g.open.im, Ml.re,
                          Ml.im, Ms.re, Ms.im, Mo.re, Mo.im);
  return {{s.ed.re, s.ed.im}, {s.es.re, s.es.im}, {s.ert.re, s.ert.im}};
}
