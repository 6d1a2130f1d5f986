/*
 * Computes a kit's open, short and load reflections, and the error terms solved from them, for up
 * to kBlock sweep points at a time. BlockPoints holds the frequencies and derives their roots on
 * first need; AtBlock turns these and the kit's models or tables into a Standards block, which
 * SolveOnePortBlock combines with the measurements, and SolveThruBlock builds on its solution.
 * PlanStandards keeps finished blocks between solves, and its For must run before Block. The
 * arithmetic loops do not raise: they gather faults in a bit and return false, and the caller then
 * goes point by point.
 */
#include "calibration/standardsblock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "calibration/standardskernels.h"
#include "rfmath/blockmath.h"
#include "rfmath/complex.h"
#include "rfmath/vectorversions.h"
#include "state/sweepplan.h"

namespace standardsblock {

// The results go to arrays that alias no input (__restrict parameters), so
// the loops have no stores that could and vectorise.
namespace {

namespace k = standardskernels;

// Each point is solved and stored even after a fault, since leaving the loop early would add a
// branch that hinders vectorising. The result tells that some point failed, not which, and the six
// output arrays must then not be used.
[[gnu::always_inline]] inline bool OnePortTermsBody(const Standards& g, const Measured& m, int n,
                                               double* __restrict edRe, double* __restrict edIm,
                                               double* __restrict esRe, double* __restrict esIm,
                                               double* __restrict ertRe, double* __restrict ertIm) {
  uint64_t bad = 0;
  for (int j = 0; j < n; ++j) {
    const k::OnePort r = k::SolveOnePort(
        {g.loadRe[j], g.loadIm[j]}, {g.shrtRe[j], g.shrtIm[j]}, {g.openRe[j], g.openIm[j]},
        {m.loadRe[j], m.loadIm[j]}, {m.shortRe[j], m.shortIm[j]}, {m.openRe[j], m.openIm[j]}, bad);
    edRe[j] = r.ed.re, edIm[j] = r.ed.im, esRe[j] = r.es.re, esIm[j] = r.es.im;
    ertRe[j] = r.ert.re, ertIm[j] = r.ert.im;
  }
  return bad == 0;
}

KX_VECTOR_VERSIONS(bool, OnePortTerms,
                   (const Standards& g, const Measured& m, int n, double* __restrict edRe,
                    double* __restrict edIm, double* __restrict esRe, double* __restrict esIm,
                    double* __restrict ertRe, double* __restrict ertIm),
                   (g, m, n, edRe, edIm, esRe, esIm, ertRe, ertIm))

[[gnu::always_inline]] inline bool SolveThruBlockBody(const SolutionAt& s, const ThruIn& in,
                                                      bool fixedIsolation, int n,
                                                      double* __restrict elRe,
                                                      double* __restrict elIm,
                                                      ThruOut& __restrict out) {
  // Choosing the pointers once keeps the test out of the loop. The isolation taken is also copied
  // to out, so that it stays together with the ETT computed from it.
  const double* const exRe = fixedIsolation ? in.exRe : in.exStoredRe;
  const double* const exIm = fixedIsolation ? in.exIm : in.exStoredIm;
  // EL in two passes, the quotient's parts held between them.
  double numRe[kBlock], numIm[kBlock], denRe[kBlock], denIm[kBlock], den2[kBlock];
  // n must not exceed kBlock, the size of the arrays that carry the parts to the second pass.
  for (int j = 0; j < n; ++j) {
    const k::Quotient q = k::CorrectedReflectionParts(
        {in.thruRe[j], in.thruIm[j]}, {s.edRe[j], s.edIm[j]}, {s.esRe[j], s.esIm[j]},
        {s.ertRe[j], s.ertIm[j]});
    numRe[j] = q.num.re, numIm[j] = q.num.im, denRe[j] = q.den.re, denIm[j] = q.den.im;
    den2[j] = q.den2;
  }
  uint64_t bad = 0;
  for (int j = 0; j < n; ++j) {
    const k::V ES{s.esRe[j], s.esIm[j]};
    const k::V EL = k::QuotientOf({{numRe[j], numIm[j]}, {denRe[j], denIm[j]}, den2[j]}, bad);
    const k::V EX{exRe[j], exIm[j]};
    // ETT is (ett - EX)(1 - ES EL), so EX has to come off before the product. With real values ett
    // - EX = 0.5, ES = 0.1 and EL = 0.2 it is 0.5 x 0.98 = 0.49.
    const k::V raw{in.ettRe[j] - EX.re, in.ettIm[j] - EX.im};
    const k::V se = k::Mul(ES, EL);
    const k::V match{1 - se.re, 0 - se.im};
    const k::V ETT = k::Mul(raw, match);
    bad |= k::AnyBad(ETT.re, ETT.im);
    elRe[j] = EL.re, elIm[j] = EL.im, out.exRe[j] = EX.re, out.exIm[j] = EX.im;
    out.ettRe[j] = ETT.re, out.ettIm[j] = ETT.im;
  }
  return bad == 0;
}

}  // namespace

KX_VECTOR_VERSIONS(bool, SolveThruBlock,
                   (const SolutionAt& s, const ThruIn& in, bool fixedIsolation, int n,
                    double* __restrict elRe, double* __restrict elIm, ThruOut& __restrict out),
                   (s, in, fixedIsolation, n, elRe, elIm, out))

bool SolveOnePortBlock(const Standards& g, const Measured& m, int n, const SolutionAt& s) {
  return OnePortTerms(g, m, n, s.edRe, s.edIm, s.esRe, s.esIm, s.ertRe, s.ertIm);
}

}  // namespace standardsblock

using standardsblock::kBlock;

namespace {

// Offset (standards.cpp) at the delay frequencies fd of the plan's points
// first .. of the open whose v[j] = 2 pi f[j] C[j] (open) or of the short
// whose reactances are v[j], root[j] = sqrt(f[j] / 1e9), h[j] = root[j] / (4
// pi f[j]): the loss factors in one pass, then the standards. The points'
// frequencies are above 0 (BlockPoints::Positive). z0: the system impedance.
[[gnu::always_inline]] inline bool OffsetBody(double z0, int first, int count, const double* fd,
                                              const double* root, const double* h, bool open,
                                              const double* v, double delay, double loss,
                                              double* outRe, double* outIm) {
  namespace k = standardskernels;
  if (count <= 0) return true;
  // A point outside the trace gives false instead of an exception; Offset in standards.cpp then
  // raises the subscript error at that point. The arrays below also need count <= kBlock.
  if (first < 1 || first + count - 1 > rfmath::kMaxTracePoints) return false;
  // Multiplied before h[j] comes in, because Offset in standards.cpp works in that order. Another
  // grouping could round differently and break the promise of the same bits as At.
  const double l9 = loss * 1e9;
  const double perRoot = k::LossPerRoot(loss, delay);
  const double twice = 2 * delay;
  // In passes, each short enough for the processor to run several points of
  // it at once.
  double lossFactor[kBlock], t[kBlock], x[kBlock], q[kBlock], c[kBlock], sn[kBlock];
  double lineRe[kBlock], lineIm[kBlock], n1Re[kBlock], n1Im[kBlock], den0[kBlock];
  double denRe[kBlock], denIm[kBlock], d2[kBlock];
  uint64_t large = 0;
  for (int j = 0; j < count; ++j) {
    const double a = -perRoot * root[j];
    lossFactor[j] = a;
    large |= k::LargeLossBit(a);
  }
  // One large exponent sends the whole block through LossExp, so neither loop has to choose per
  // point. At uses LossExp throughout, so the polynomial has to give the same bits wherever
  // LargeLossBit is clear.
  if (large)
    for (int j = 0; j < count; ++j) lossFactor[j] = k::LossExp(lossFactor[j]);
  else
    for (int j = 0; j < count; ++j) lossFactor[j] = k::LossPolynomial(lossFactor[j]);
  for (int j = 0; j < count; ++j) {
    // The two-way delay in periods of the signal: a delay of 50 ps at 1 GHz gives 1e9 x 1e-10 =
    // 0.1, a tenth of a turn. The unreduced t is kept because the last pass needs it too.
    t[j] = fd[j] * twice;
    const k::Reduced r = k::ReduceTurns(t[j]);
    x[j] = r.x;
    q[j] = r.q;
  }
  for (int j = 0; j < count; ++j) {
    const k::CosSin r = k::CosSinReduced({x[j], q[j]});
    c[j] = r.c;
    sn[j] = r.s;
  }
  uint64_t bad = 0;
  // OffsetStandardRotated in two passes: all but the last quotient, then it.
  auto run = [&](auto termination) {
    for (int j = 0; j < count; ++j) {
      const k::Termination g0 = termination(v[j], z0);
      const k::V line = k::LineReflection(l9 * h[j]);
      const k::V n1 = k::RotatedNumerator(g0, {c[j], sn[j]}, lossFactor[j]);
      const k::Quotient d = k::OffsetQuotient(line, n1, g0.den);
      lineRe[j] = line.re, lineIm[j] = line.im;
      n1Re[j] = n1.re, n1Im[j] = n1.im;
      den0[j] = g0.den;
      denRe[j] = d.den.re, denIm[j] = d.den.im, d2[j] = d.den2;
    }
    for (int j = 0; j < count; ++j) {
      const k::V r = k::OffsetFromQuotient({lineRe[j], lineIm[j]},
                                           {{n1Re[j], n1Im[j]}, {denRe[j], denIm[j]}, d2[j]},
                                           den0[j], t[j], lossFactor[j], bad);
      outRe[j] = r.re;
      outIm[j] = r.im;
    }
  };
  if (open)
    run(k::OpenTermination);
  else
    run(k::ShortTermination);
  return bad == 0;
}

// The open's y = 2 pi f C at the frequencies f; false where one is not finite.
[[gnu::always_inline]] inline bool OpenCapacitancesBody(const KitPortModel& kit, double capFloor,
                                                        const double* f, int count, double* y) {
  // Copied, so that the stores into y cannot be taken to change them.
  const double cf0 = kit.CF0, cf1 = kit.CF1, cf2 = kit.CF2, cf3 = kit.CF3;
  uint64_t bad = 0;
  // At raises for a value that is not finite; here it only sets the bit, and the remaining y are
  // still written.
  for (int j = 0; j < count; ++j) {
    const double w = standardskernels::OpenOmegaC(cf0, cf1, cf2, cf3, capFloor, f[j]);
    bad |= rfmath::NonFiniteBit(w);
    y[j] = w;
  }
  return bad == 0;
}

KX_VECTOR_VERSIONS(bool, Offset,
                   (double z0, int first, int count, const double* fd, const double* root,
                    const double* h, bool open, const double* v, double delay, double loss,
                    double* outRe, double* outIm),
                   (z0, first, count, fd, root, h, open, v, delay, loss, outRe, outIm))

// What every offset takes of the frequencies alone (standardskernels.h); true
// when each is above 0, as an offset needs (its f < 0 and f == 0 faults).
[[gnu::always_inline]] inline bool RootsBody(const double* f, int count, double* root,
                                             double* h) {
  uint64_t notAbove = 0;
  for (int j = 0; j < count; ++j) {
    // At 4 GHz the root is 2 and the line factor 2 / (4 pi x 4e9), about 3.98e-11. A frequency of
    // 0 or below still gets its entries, so these may be used only when the result is true.
    const double r = standardskernels::RootOfGHz(f[j]);
    root[j] = r;
    h[j] = standardskernels::LineFactor(r, f[j]);
    notAbove |= standardskernels::NotAboveZeroBit(f[j]);
  }
  return notAbove == 0;
}
KX_VECTOR_VERSIONS(bool, Roots, (const double* f, int count, double* root, double* h),
                   (f, count, root, h))
KX_VECTOR_VERSIONS(bool, OpenCapacitances,
                   (const KitPortModel& kit, double capFloor, const double* f, int count,
                    double* y),
                   (kit, capFloor, f, count, y))

}  // namespace

bool KitStandards::OffsetBlock(int first, int count, const double* fd, const double* root,
                               const double* h, bool open, const double* v, double delay,
                               double loss, double* outRe, double* outIm) const {
  return Offset(z0_, first, count, fd, root, h, open, v, delay, loss, outRe, outIm);
}

// Makes the points for this one call. A caller with several kits on the same plan can make them
// once and use the other overload, which then shares the roots.
bool KitStandards::AtBlock(const PlanPoint& plan, int first, int count,
                           standardsblock::Standards& g) const {
  standardsblock::BlockPoints points(plan, first, count);
  return AtBlock(plan, points, g);
}

bool KitStandards::AtBlock(const PlanPoint& plan, standardsblock::BlockPoints& points,
                           standardsblock::Standards& g) const {
  (void)plan;  // the points were made from it
  // The order is open, short, load, and the first failure returns at once, so g may be partly
  // filled when the result is false.
  const int first = points.first, count = points.count;
  const double* const f = points.f;
  double v[kBlock];
  if (open_) {
    if (!open_->AtBlock(f, count, g.openRe, g.openIm)) return false;
  } else {
    // Positive is asked only where a model is used: tables take a frequency of 0, as they do in
    // At. The tests run left to right, so v is filled before OffsetBlock reads it.
    if (!points.Positive() || !OpenCapacitances(kit_, capFloor_, f, count, v) ||
        !OffsetBlock(first, count, points.DelayFrequency(), points.Root(), points.LineFactor(),
                     true, v, kit_.OpenDelay, kit_.OffLoss1, g.openRe, g.openIm))
      return false;
  }
  if (short_) {
    if (!short_->AtBlock(f, count, g.shrtRe, g.shrtIm)) return false;
  } else {
    // v is used again, now for the short's reactances; the open is finished with it by this point.
    for (int j = 0; j < count; ++j) v[j] = standardskernels::ShortReactance(kit_.ShortL, f[j]);
    if (!points.Positive() ||
        !OffsetBlock(first, count, points.DelayFrequency(), points.Root(), points.LineFactor(),
                     false, v, kit_.ShortDelay, kit_.OffLoss2, g.shrtRe, g.shrtIm))
      return false;
  }
  if (load_) return load_->AtBlock(f, count, g.loadRe, g.loadIm);
  // Without a table the load is a perfect match with reflection 0, as in At.
  std::fill(g.loadRe, g.loadRe + count, 0.0);
  std::fill(g.loadIm, g.loadIm + count, 0.0);
  return true;
}

// The key names every field of the model.
static_assert(sizeof(KitPortModel) == 9 * sizeof(double) + sizeof(double) + 3 * sizeof(void*),
              "PlanStandards::Key must name every field of KitPortModel");

namespace standardsblock {

namespace {
// Comparing bits lets a NaN match itself, where == would rebuild every time, and keeps +0 and -0
// apart.
bool SameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }
}  // namespace

BlockPoints::BlockPoints(const PlanPoint& plan, int first, int count)
    : first(first), count(count), cw_(plan.CWMode) {
  // Points count from 1: with a start of 300 kHz, a step of 30 MHz and first = 17, f[0] is 300 kHz
  // + 16 x 30 MHz = 480.3 MHz. In CW mode each is the start.
  for (int j = 0; j < count; ++j) f[j] = plan.Frequency(first + j);
  if (cw_)
    for (int j = 0; j < count; ++j) cwf_[j] = 0 * plan.FreqStep + plan.FreqStart;
}

const double* BlockPoints::Root() {
  // One call fills root_, line_ and positive_, which is why LineFactor and Positive go through
  // Root first. f must not change afterwards, as the results are not made again.
  if (!rooted_) positive_ = Roots(f, count, root_, line_);
  rooted_ = true;
  return root_;
}

const double* BlockPoints::LineFactor() {
  Root();
  return line_;
}

bool BlockPoints::Positive() {
  Root();
  return positive_;
}

bool StandardsOf(const KitStandards& kit, const PlanPoint& plan, BlockPoints& points,
                 Standards& g) {
  // The first use of a table builds its splines, which can raise at a bad row. The exception ends
  // here as false; the splines stay unbuilt, so the point-by-point path meets the same error and
  // reports it.
  try {
    return kit.AtBlock(plan, points, g);
  } catch (...) {
    return false;
  }
}

bool PlanStandards::Key::Same(const Key& o) const {
  if (!SameBits(values, o.values, sizeof values) || points != o.points) return false;
  for (int k = 0; k < 3; ++k)
    if (flags[k] != o.flags[k] || used[k] != o.used[k]) return false;
  return true;
}

void PlanStandards::For(const KitPortModel& kit, double capFloor, float SysZo,
                        const PlanPoint& plan, int points) {
  Key k{};
  // The nine numbers of the model, then the capacitance floor, the impedance and the plan's start
  // and step. A new field in KitPortModel must be added here and to the key, or a change in it
  // would leave old standards in use.
  const double values[13] = {kit.CF0,       kit.CF1,        kit.CF2,      kit.CF3,
                             kit.ShortL,    kit.OpenDelay,  kit.ShortDelay, kit.OffLoss1,
                             kit.OffLoss2,  capFloor,       SysZo,        plan.FreqStart,
                             plan.FreqStep};
  std::copy(values, values + 13, k.values);
  k.flags[0] = kit.LoadData, k.flags[1] = kit.ShortOpenData, k.flags[2] = plan.CWMode;
  k.points = points;
  // As KitStandards takes them.
  const KitStandardTable* tables[3] = {kit.LoadData ? kit.MData : nullptr,
                                       kit.ShortOpenData && kit.OpenData ? kit.ShortData : nullptr,
                                       kit.ShortOpenData && kit.ShortData ? kit.OpenData : nullptr};
  for (int t = 0; t < 3; ++t) k.used[t] = tables[t] != nullptr;
  // The key records only whether a table is used, so the contents are compared too: a table read
  // again in place keeps its address but not its values. On a match the finished blocks stay.
  bool same = valid_ && key_.Same(k);
  for (int t = 0; t < 3 && same; ++t)
    same = !tables[t] || SameBits(tables_[t].column.data(), tables[t]->column.data(),
                                  sizeof tables_[t].column);
  if (same) return;
  key_ = k;
  for (int t = 0; t < 3; ++t)
    if (tables[t]) tables_[t] = *tables[t];
  valid_ = true;
  plan_ = plan;
  // Rounded up: kBlock + 1 points need 2 blocks. blocks_ only grows, to reuse its storage, so the
  // size of state_ is what tells how many blocks the plan has.
  const std::size_t blocks = points <= 0 ? 0 : static_cast<std::size_t>((points + kBlock - 1) / kBlock);
  if (blocks_.size() < blocks) blocks_.resize(blocks);
  state_.assign(blocks, 0);
}

const Standards* PlanStandards::Block(const KitStandards& kit, BlockPoints& points) {
  // first must start a block: 1 gives block 0 and kBlock + 1 gives block 1. Ask for a block with
  // the same points each time, and with a kit made from the model last given to For, since neither
  // is compared here.
  const std::size_t b = static_cast<std::size_t>((points.first - 1) / kBlock);
  if (!valid_ || b >= state_.size()) return nullptr;
  // 0 is not yet tried, 1 is ready and -1 has failed. A failure is remembered as well, so a block
  // that cannot be made is not tried again until For finds a change.
  if (state_[b] == 0) state_[b] = StandardsOf(kit, plan_, points, blocks_[b]) ? 1 : -1;
  return state_[b] == 1 ? &blocks_[b] : nullptr;
}

}  // namespace standardsblock
