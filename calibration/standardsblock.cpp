#include "calibration/standardsblock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "rfmath/blockmath.h"
#include "rfmath/complex.h"
#include "rfmath/vectorversions.h"
#include "state/sweepplan.h"

namespace standardsblock {

// CMul and CDiv without their raise, the faults collected in `bad`; the sums
// and differences are checked where calmath's operators and CDet3x3 check.
struct V {
  double re, im;
};
inline uint64_t Bad(V a) { return rfmath::NonFiniteBit(a.re) | rfmath::NonFiniteBit(a.im); }
inline V Mul(V a, V b) { return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im}; }
inline V Mul(V a, V b, uint64_t& bad) {
  const V r = Mul(a, b);
  bad |= Bad(r);
  return r;
}
// The quotient by a divisor whose squared magnitude d the caller has made
// (and floored) once for all its quotients.
inline V DivBy(V a, V b, double d) {
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
inline double SquaredMagnitude(V b) { return b.re * b.re + b.im * b.im; }
inline double Floored(double d) { return d < rfmath::kDivisorFloor ? rfmath::kDivisorFloor : d; }
inline V Div(V a, V b, uint64_t& bad) {
  const V r = DivBy(a, b, Floored(SquaredMagnitude(b)));
  bad |= Bad(r);
  return r;
}
// CDet3x3: the positive triple products summed, then the negated others.
inline V Det(V m11, V m12, V m13, V m21, V m22, V m23, V m31, V m32, V m33) {
  const V p1 = Mul(Mul(m11, m22), m33);
  const V p2 = Mul(Mul(m12, m23), m31);
  const V p3 = Mul(Mul(m13, m21), m32);
  const V n1 = Mul(Mul(m13, m22), m31);
  const V n2 = Mul(Mul(m12, m21), m33);
  const V n3 = Mul(Mul(m11, m23), m32);
  const V pos{p1.re + p2.re + p3.re, p1.im + p2.im + p3.im};
  const V neg{-(n1.re + n2.re + n3.re), -(n1.im + n2.im + n3.im)};
  return {pos.re + neg.re, pos.im + neg.im};
}

// CDet3x3 of a matrix whose first column is all 1: each of its products by
// 1 gives the other factor (up to the sign of a zero, which == does not
// tell), so each triple product is one product here.
inline V DetOnes(V m12, V m13, V m22, V m23, V m32, V m33) {
  const V p1 = Mul(m22, m33);
  const V p2 = Mul(m12, m23);
  const V p3 = Mul(m13, m32);
  const V n1 = Mul(m13, m22);
  const V n2 = Mul(m12, m33);
  const V n3 = Mul(m23, m32);
  const V pos{p1.re + p2.re + p3.re, p1.im + p2.im + p3.im};
  const V neg{-(n1.re + n2.re + n3.re), -(n1.im + n2.im + n3.im)};
  return {pos.re + neg.re, pos.im + neg.im};
}

// Where the point-by-point form checks every product, quotient, sum and
// difference, the loops below check only their results and their divisors'
// squared magnitudes: +, - and * give a non-finite result whenever an operand
// is not finite, so a fault anywhere reaches a result, except through a
// divisor, whose infinite squared magnitude makes the quotient finite. Such a
// divisor is flagged even where the point-by-point form would not raise; the
// block then goes point by point, which decides.

// The results are written straight to their own struct, which aliases no
// input (__restrict), so the loops have no stores that could and vectorise.
namespace {

[[gnu::always_inline]] inline bool SolveOnePortBlockBody(const Standards& g, const Measured& m,
                                                         int n, Solution& __restrict s) {
  uint64_t bad = 0;
  for (int j = 0; j < n; ++j) {
    const V load{g.loadRe[j], g.loadIm[j]}, shrt{g.shrtRe[j], g.shrtIm[j]};
    const V open{g.openRe[j], g.openIm[j]};
    const V Ml{m.loadRe[j], m.loadIm[j]}, Ms{m.shortRe[j], m.shortIm[j]};
    const V Mo{m.openRe[j], m.openIm[j]};
    const V Pl = Mul(load, Ml), Ps = Mul(shrt, Ms), Po = Mul(open, Mo);
    const V Gl{-load.re, -load.im}, Gs{-shrt.re, -shrt.im}, Go{-open.re, -open.im};
    const V D = DetOnes(Pl, Gl, Ps, Gs, Po, Go);
    // ED, ES and Delta all reach ERT.
    const double dD = SquaredMagnitude(D);
    const double d = Floored(dD);
    const V ED = DivBy(Det(Ml, Pl, Gl, Ms, Ps, Gs, Mo, Po, Go), D, d);
    const V ES = DivBy(DetOnes(Ml, Gl, Ms, Gs, Mo, Go), D, d);
    const V delta = DivBy(DetOnes(Pl, Ml, Ps, Ms, Po, Mo), D, d);
    const V p = Mul(ED, ES);
    const V ERT{p.re - delta.re, p.im - delta.im};
    bad |= Bad(ERT) | rfmath::NonFiniteBit(dD);
    s.edRe[j] = ED.re, s.edIm[j] = ED.im, s.esRe[j] = ES.re, s.esIm[j] = ES.im;
    s.ertRe[j] = ERT.re, s.ertIm[j] = ERT.im;
  }
  return bad == 0;
}

[[gnu::always_inline]] inline bool SolveThruBlockBody(const Solution& s, const ThruIn& in,
                                                      bool fixedIsolation, int n,
                                                      ThruOut& __restrict out) {
  const double* const exRe = fixedIsolation ? in.exRe : in.exStoredRe;
  const double* const exIm = fixedIsolation ? in.exIm : in.exStoredIm;
  uint64_t bad = 0;
  for (int j = 0; j < n; ++j) {
    const V ED{s.edRe[j], s.edIm[j]}, ES{s.esRe[j], s.esIm[j]}, ERT{s.ertRe[j], s.ertIm[j]};
    // CorrectedReflection: (M - ED) / (ERT + ES (M - ED)). EL reaches ETT.
    const V d{in.thruRe[j] - ED.re, in.thruIm[j] - ED.im};
    const V e = Mul(ES, d);
    const V den{ERT.re + e.re, ERT.im + e.im};
    const double dd = SquaredMagnitude(den);
    const V EL = DivBy(d, den, Floored(dd));
    const V EX{exRe[j], exIm[j]};
    const V raw{in.ettRe[j] - EX.re, in.ettIm[j] - EX.im};
    const V se = Mul(ES, EL);
    const V match{1 - se.re, 0 - se.im};
    const V ETT = Mul(raw, match);
    bad |= Bad(ETT) | rfmath::NonFiniteBit(dd);
    out.elRe[j] = EL.re, out.elIm[j] = EL.im, out.exRe[j] = EX.re, out.exIm[j] = EX.im;
    out.ettRe[j] = ETT.re, out.ettIm[j] = ETT.im;
  }
  return bad == 0;
}

}  // namespace

KX_VECTOR_VERSIONS(bool, SolveOnePortBlock,
                   (const Standards& g, const Measured& m, int n, Solution& __restrict s),
                   (g, m, n, s))
KX_VECTOR_VERSIONS(bool, SolveThruBlock,
                   (const Solution& s, const ThruIn& in, bool fixedIsolation, int n,
                    ThruOut& __restrict out),
                   (s, in, fixedIsolation, n, out))

}  // namespace standardsblock

using standardsblock::kBlock;

namespace {

constexpr double kTwoPi = 6.283185307;  // as standards.cpp has it

// Offset (standards.cpp) of the reactances X at the frequencies f (the
// plan's points first ..), root[j] = sqrt(f[j] / 1e9), the delay taken at
// fd[j], in vectorised passes:
// the termination and phase, the sine and the exponential, then the line
// impedance. z0: the system impedance.
[[gnu::always_inline]] inline bool OffsetBody(double z0, int first, int count, const double* f,
                                              const double* fd, const double* root,
                                              const double* X, double delay,
                                              double loss, double* outRe, double* outIm) {
  using standardsblock::V;
  if (count <= 0) return true;
  if (first < 1 || first + count - 1 > rfmath::kMaxTracePoints) return false;
  uint64_t bad = 0;
  double g0Re[kBlock], g0Im[kBlock], mag[kBlock];
  for (int j = 0; j < count; ++j) {
    const V g = standardsblock::Div({-z0, X[j]}, {z0, X[j]}, bad);
    g0Re[j] = g.re;
    g0Im[j] = g.im;
    mag[j] = std::sqrt(g.im * g.im + g.re * g.re);
  }
  float phase[kBlock];
  if (bad || !rfmath::PhaseDegBlock(g0Re, g0Im, count, phase)) return false;

  // ApplyElectricalDelay with twice the delay: the rotated phase, and the
  // sine's argument and the signs of its quadrant.
  constexpr double k = 0.01745329;
  const double twice = 2 * delay;
  double phi0[kBlock], arg[kBlock], signIm[kBlock], signRe[kBlock];
  // The rotated phase; the turns beyond one taken off only in a block where
  // some point has them (the division is most of the pass's cost, and short
  // offsets rotate less than a turn across most plans).
  uint64_t turns = 0;
  for (int j = 0; j < count; ++j) {
    const double phi = phase[j] - fd[j] * twice * 360;
    phi0[j] = phi;
    turns |= static_cast<uint64_t>((phi < -360) | (phi > 360));
  }
  if (turns)
    for (int j = 0; j < count; ++j) {
      const double phi = phi0[j];
      const double wrapped = phi - std::trunc(phi / 360) * 360;
      phi0[j] = ((phi < -360) | (phi > 360)) ? wrapped : phi;
    }
  for (int j = 0; j < count; ++j) {
    double phi = phi0[j];
    // Bitwise tests, so that the loop has no branches.
    phi = phi < -180 ? phi + 360 : phi;
    phi = phi > 180 ? phi - 360 : phi;
    const bool q1 = (phi > 0) & (phi < 90), q2 = !q1 & (phi >= 90);
    const bool q3 = !q1 & !q2 & (phi >= -90);
    const double a1 = phi * k, a2 = (180 - phi) * k, a3 = -phi * k, a4 = (phi + 180) * k;
    arg[j] = q1 ? a1 : q2 ? a2 : q3 ? a3 : a4;
    // Multiplying by -1 negates exactly.
    signIm[j] = (!q1 & !q2) ? -1.0 : 1.0;
    signRe[j] = (!q1 & !q3) ? -1.0 : 1.0;
    bad |= static_cast<uint64_t>(f[j] <= 0);  // OffsetLossFactor's f < 0, OffsetStandardGamma's f <= 0
  }
  if (bad) return false;
  // The sine and exponential of the scalar path (rfmath's own, so the same
  // bits in vectors).
  const double x = loss * 1e9 * delay / 50;
  double sine[kBlock], lossFactor[kBlock];
  for (int j = 0; j < count; ++j) sine[j] = rfmath::detail::SinQuarterTurn(arg[j]);
  for (int j = 0; j < count; ++j) lossFactor[j] = rfmath::detail::ExpOf(-x * root[j]);

  // The delayed point ((-m) sin equals -(m sin) bit for bit), scaled by the
  // loss, then OffsetStandardGamma. Checked as the one-port solve is: every
  // value reaches the result or a divisor, but the exponential, whose
  // infinite argument gives a finite factor, is checked itself.
  for (int j = 0; j < count; ++j) {
    const double m = mag[j];
    const double mi = m * sine[j];
    const double i = mi * signIm[j];
    const double r = std::sqrt(m * m - i * i) * signRe[j];
    const double kf = lossFactor[j];
    const V g1{r * kf, i * kf};
    const double g = loss * 1e9 / (12.5663706 * f[j]) * root[j];
    const double zcRe = 50 + g;
    const double zcIm = -g;
    const V zc50{zcRe + 50, zcIm};
    const double d1 = standardsblock::SquaredMagnitude(zc50);
    const V g0 = standardsblock::DivBy({zcRe - 50, zcIm}, zc50, standardsblock::Floored(d1));
    V w = standardsblock::Mul(g0, g1);
    w = {-w.re, -w.im};
    const V den{1 - w.re, -w.im};
    const double d2 = standardsblock::SquaredMagnitude(den);
    const V q = standardsblock::DivBy(g1, den, standardsblock::Floored(d2));
    const double re = g0.re + q.re;
    const double im = g0.im + q.im;
    bad |= rfmath::NonFiniteBit(re) | rfmath::NonFiniteBit(im) | rfmath::NonFiniteBit(kf) |
           rfmath::NonFiniteBit(d1) | rfmath::NonFiniteBit(d2);
    outRe[j] = re;
    outIm[j] = im;
  }
  return bad == 0;
}

// The open's reactances X at the frequencies f from the kit's capacitance
// polynomial (floored at capFloor); false where one is not finite.
[[gnu::always_inline]] inline bool OpenReactancesBody(const KitPortModel& kit, double capFloor,
                                                      const double* f, int count, double* X) {
  const double cf0 = kit.CF0, cf1 = kit.CF1, cf2 = kit.CF2, cf3 = kit.CF3;
  uint64_t bad = 0;
  for (int j = 0; j < count; ++j) {
    const double fj = f[j];
    double C = cf0 + cf1 * fj + cf2 * fj * fj + cf3 * fj * fj * fj;
    C = C >= capFloor ? C : capFloor;
    bad |= fj == 0;
    const double x = -1 / (kTwoPi * fj * C);
    bad |= rfmath::NonFiniteBit(x);
    X[j] = x;
  }
  return bad == 0;
}

KX_VECTOR_VERSIONS(bool, Offset,
                   (double z0, int first, int count, const double* f, const double* fd,
                    const double* root, const double* X, double delay, double loss,
                    double* outRe, double* outIm),
                   (z0, first, count, f, fd, root, X, delay, loss, outRe, outIm))

// The square roots of f / 1e9 both offsets take.
[[gnu::always_inline]] inline void RootsBody(const double* f, int count, double* root) {
  for (int j = 0; j < count; ++j) root[j] = std::sqrt(f[j] / 1e9);
}
KX_VECTOR_VERSIONS(void, Roots, (const double* f, int count, double* root), (f, count, root))
KX_VECTOR_VERSIONS(bool, OpenReactances,
                   (const KitPortModel& kit, double capFloor, const double* f, int count,
                    double* X),
                   (kit, capFloor, f, count, X))

}  // namespace

bool KitStandards::OffsetBlock(int first, int count, const double* f, const double* fd,
                               const double* root, const double* X, double delay, double loss,
                               double* outRe, double* outIm) const {
  return Offset(z0_, first, count, f, fd, root, X, delay, loss, outRe, outIm);
}

bool KitStandards::AtBlock(const PlanPoint& plan, int first, int count,
                           standardsblock::Standards& g) const {
  standardsblock::BlockPoints points(plan, first, count);
  return AtBlock(plan, points, g);
}

bool KitStandards::AtBlock(const PlanPoint& plan, standardsblock::BlockPoints& points,
                           standardsblock::Standards& g) const {
  (void)plan;  // the points were made from it
  const int first = points.first, count = points.count;
  const double* const f = points.f;
  double X[kBlock];
  if (open_) {
    if (!open_->AtBlock(f, count, g.openRe, g.openIm)) return false;
  } else {
    if (!OpenReactances(kit_, capFloor_, f, count, X) ||
        !OffsetBlock(first, count, f, points.DelayFrequency(), points.Root(), X, kit_.OpenDelay,
                     kit_.OffLoss1, g.openRe, g.openIm))
      return false;
  }
  if (short_) {
    if (!short_->AtBlock(f, count, g.shrtRe, g.shrtIm)) return false;
  } else {
    for (int j = 0; j < count; ++j) X[j] = kTwoPi * f[j] * kit_.ShortL;
    if (!OffsetBlock(first, count, f, points.DelayFrequency(), points.Root(), X, kit_.ShortDelay,
                     kit_.OffLoss2, g.shrtRe, g.shrtIm))
      return false;
  }
  if (load_) return load_->AtBlock(f, count, g.loadRe, g.loadIm);
  std::fill(g.loadRe, g.loadRe + count, 0.0);
  std::fill(g.loadIm, g.loadIm + count, 0.0);
  return true;
}

// The key names every field of the model.
static_assert(sizeof(KitPortModel) == 9 * sizeof(double) + sizeof(double) + 3 * sizeof(void*),
              "PlanStandards::Key must name every field of KitPortModel");

namespace standardsblock {

namespace {
bool SameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }
}  // namespace

BlockPoints::BlockPoints(const PlanPoint& plan, int first, int count)
    : first(first), count(count), cw_(plan.CWMode) {
  for (int j = 0; j < count; ++j) f[j] = plan.Frequency(first + j);
  if (cw_)
    for (int j = 0; j < count; ++j) cwf_[j] = 0 * plan.FreqStep + plan.FreqStart;
}

const double* BlockPoints::Root() {
  if (!rooted_) Roots(f, count, root_);
  rooted_ = true;
  return root_;
}

bool StandardsOf(const KitStandards& kit, const PlanPoint& plan, BlockPoints& points,
                 Standards& g) {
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
  const std::size_t blocks = points <= 0 ? 0 : static_cast<std::size_t>((points + kBlock - 1) / kBlock);
  if (blocks_.size() < blocks) blocks_.resize(blocks);
  state_.assign(blocks, 0);
}

const Standards* PlanStandards::Block(const KitStandards& kit, BlockPoints& points) {
  const std::size_t b = static_cast<std::size_t>((points.first - 1) / kBlock);
  if (!valid_ || b >= state_.size()) return nullptr;
  if (state_[b] == 0) state_[b] = StandardsOf(kit, plan_, points, blocks_[b]) ? 1 : -1;
  return state_[b] == 1 ? &blocks_[b] : nullptr;
}

}  // namespace standardsblock
