#include "calibration/calsolvers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calmath.h"
#include "calibration/standards.h"
#include "calibration/standardsblock.h"
#include "calibration/standardskernels.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "rfmath/twoport.h"

using namespace calmath;
namespace ui = platform::ui;

namespace {

// Open capacitance floors: the one-port solver has always used the smaller.
constexpr double kOnePortCapFloor = 1e-23;
constexpr double kTwoPortCapFloor = 1e-20;

int CheckedPoints() {
  const int32_t n = Plan().NumPoints;
  if (n < 0 || n > kMaxPoints) rt::Raise(rt::ErrSubscript);
  return n;
}

PlanPoint LivePlan() { return {Plan().FreqStart, Plan().FreqStep, Plan().CWMode}; }

// The reflection standards of one port as measured.
struct MeasuredPort {
  const PointArray &loadRe, &loadIm, &shortRe, &shortIm, &openRe, &openIm;
};
MeasuredPort Port1(const MeasuredStandardsArrays& m) {
  return {m.MeasLoad1Re, m.MeasLoad1Im, m.MeasShort1Re, m.MeasShort1Im, m.MeasOpen1Re, m.MeasOpen1Im};
}
MeasuredPort Port2(const MeasuredStandardsArrays& m) {
  return {m.MeasLoad2Re, m.MeasLoad2Im, m.MeasShort2Re, m.MeasShort2Im, m.MeasOpen2Re, m.MeasOpen2Im};
}

OnePortSolution SolvePort(const StandardReflections& g, const MeasuredPort& m, int i) {
  return SolveOnePort(g, At(m.loadRe, m.loadIm, i), At(m.shortRe, m.shortIm, i),
                      At(m.openRe, m.openIm, i));
}

void StorePort1(ErrorTermTable& t, int i, const OnePortSolution& s) {
  Put(t.ED(), i, s.ED);
  Put(t.ES(), i, s.ES);
  Put(t.ERT(), i, s.ERT);
}
void StorePort2(ErrorTermTable& t, int i, const OnePortSolution& s) {
  Put(t.EDRev(), i, s.ED);
  Put(t.ESRev(), i, s.ES);
  Put(t.ERTRev(), i, s.ERT);
}

// The load seen through a one-port error box: (M - ED) / (ERT + ES (M - ED)),
// as the block loops make it.
Cx CorrectedReflection(Cx M, Cx ED, Cx ES, Cx ERT) {
  using standardskernels::V;
  uint64_t bad = 0;
  const V r = standardskernels::CorrectedReflection({M.re, M.im}, {ED.re, ED.im}, {ES.re, ES.im},
                                                    {ERT.re, ERT.im}, bad);
  if (bad) [[unlikely]]
    rfmath::detail::Fault(M.re, M.im, ED.re, ED.im, ES.re, ES.im, ERT.re, ERT.im);
  return {r.re, r.im};
}

// The characterised thru of the kit, or an ideal flush thru without data.
class ThruModel {
 public:
  explicit ThruModel(const CalKitState& kit) {
    if (!kit.KitThruData) return;
    splines_.emplace();
    for (int col = 1; col <= 8; ++col) {
      CSplineObject& s = (*splines_)[col - 1];
      for (int row = 0; row < kKitRows; ++row) s.XYAdd(kit.KitTData(row, 0), kit.KitTData(row, col));
      s.DoCoeffs();
    }
  }
  // S11, S21, S12, S22 of the thru at f.
  std::array<Cx, 4> At(double f) const {
    if (!splines_) return {Cx{0, 0}, Cx{1, 0}, Cx{1, 0}, Cx{0, 0}};
    std::array<Cx, 4> s;
    for (int k = 0; k < 4; ++k)
      s[k] = {(*splines_)[2 * k].GetY(f).value_or(0.0), (*splines_)[2 * k + 1].GetY(f).value_or(0.0)};
    return s;
  }

 private:
  std::optional<std::array<CSplineObject, 8>> splines_;
};

Cx Thru11(const MeasuredStandardsArrays& m, int i) { return At(m.MeasThruS11Re, m.MeasThruS11Im, i); }
Cx Thru22(const MeasuredStandardsArrays& m, int i) { return At(m.MeasThruS22Re, m.MeasThruS22Im, i); }

void UpdateIsolation(IsolationContext& c, int16_t n) {
  const int i = n - 1;
  const Cx t11 = Thru11(c.standards, i), t22 = Thru22(c.standards, i);
  UpdateIsolationTerms(c.terms, c.EnhancedIsolation, c.FixedIsolation, t11.re, t11.im, t22.re,
                       t22.im, n);
}

// ---------------------------------------------------------------------------
// Unknown thru.

struct Cascade {
  Cx m11, m12, m21, m22;
};

Cx Det(const Cascade& m) {
  Cx r;
  CDet2x2(m.m11.re, m.m11.im, m.m12.re, m.m12.im, m.m21.re, m.m21.im, m.m22.re, m.m22.im, r.re, r.im);
  return r;
}

Cascade Mul(const Cascade& x, const Cascade& y) {
  Cascade z;
  CMatMul2x2(x.m11.re, x.m11.im, x.m12.re, x.m12.im, x.m21.re, x.m21.im, x.m22.re, x.m22.im,
             y.m11.re, y.m11.im, y.m12.re, y.m12.im, y.m21.re, y.m21.im, y.m22.re, y.m22.im,
             z.m11.re, z.m11.im, z.m12.re, z.m12.im, z.m21.re, z.m21.im, z.m22.re, z.m22.im);
  return z;
}

Cascade Inverse(const Cascade& x) {
  Cascade z;
  CMatInverse2x2(x.m11.re, x.m11.im, x.m12.re, x.m12.im, x.m21.re, x.m21.im, x.m22.re, x.m22.im,
                 z.m11.re, z.m11.im, z.m12.re, z.m12.im, z.m21.re, z.m21.im, z.m22.re, z.m22.im);
  return z;
}

Cascade ErrorBoxA(const ErrorTermTable& t, int i) {
  return {At(t.A11(), i), At(t.A12(), i), At(t.A21(), i), At(t.A22(), i)};
}
Cascade ErrorBoxB(const ErrorTermTable& t, int i) {
  return {At(t.B11(), i), At(t.B12(), i), At(t.B21(), i), At(t.B22(), i)};
}

struct Roots {
  Cx r1, r2;
  double phase1, phase2;  // degrees, in (-360, 0]
};

// The two square roots of det(Tm) det(B) / det(A) and the phases of the thru
// transmission each implies.
Roots CandidateRoots(const ErrorTermTable& t, const Cascade& tm, int i) {
  const Cascade A = ErrorBoxA(t, i), B = ErrorBoxB(t, i);
  const Cx q = Det(tm) * Det(B) / Det(A);
  Roots r;
  CSqrt(q.re, q.im, r.r1.re, r.r1.im, r.r2.re, r.r2.im);
  const Cascade P = Mul(Inverse(A), Mul(tm, B));
  auto phase = [&](Cx root) {
    const Cx s21 = root / P.m22;
    double ph = PhaseDeg(s21.re, s21.im);
    if (ph > 0) ph -= 360;
    return ph;
  };
  r.phase1 = phase(r.r1);
  r.phase2 = phase(r.r2);
  return r;
}

// Free-space length (m) of the thru from the phase slope over a few points
// below mid-band, dropping the one step that deviates most (a change of root
// between two points).
double EstimateThruLength(const ErrorTermTable& t, const std::vector<Cascade>& tm, int numPoints,
                          double freqStep) {
  const int b = numPoints / 2;
  const int a = numPoints / 4;
  const int first = std::max(1, b - a < 50 ? a : b - 49);
  const int count = b - first + 1;
  const int steps = std::min(5, count - 1);
  if (steps < 1 || freqStep == 0) return 0;
  std::array<double, 50> chosen{};
  for (int k = 0; k < count; ++k) {
    const int n = first + k;
    const Roots r = CandidateRoots(t, tm[n - 1], n - 1);
    if (k == 0) {
      chosen[0] = r.phase1;
    } else {
      const double prev = chosen[k - 1];
      chosen[k] = (prev - r.phase2) >= (prev - r.phase1) ? r.phase2 : r.phase1;
    }
  }
  std::array<double, 5> tau{};
  double sum = 0;
  for (int k = 1; k <= steps; ++k) {
    // The two roots are half a turn apart and the lower is chosen, so a step
    // of about half a turn is the choice moving to the other root (a thru
    // near 0 degrees does so whenever its phase rounds to the other side of
    // 0), not delay: each step is taken within a quarter turn either way.
    double dphi = chosen[k - 1] - chosen[k];
    while (dphi > 90) dphi -= 180;
    while (dphi <= -90) dphi += 180;
    tau[k - 1] = dphi * 3.14159265 / 180 / freqStep / 6.2831853;
    sum += tau[k - 1];
  }
  double kept = sum / steps;
  if (steps >= 3) {
    const double mean = kept;
    int drop = 0;
    for (int k = 1; k < steps; ++k)
      if (std::abs(tau[k] - mean) > std::abs(tau[drop] - mean)) drop = k;
    kept = (sum - tau[drop]) / (steps - 1);
  }
  const double L = kept * 299792458;
  CheckFinite(L, 0);
  return L;
}

constexpr const char* kUnknownThruTitle = "Unknown through calibration";

// A number typed into a prompt; text too large for a Double counts as invalid.
std::optional<double> TypedValue(const std::string& text) {
  try {
    return rt::Val(text);
  } catch (const rt::Error&) {
    return std::nullopt;
  }
}

// A zero-length (flush) thru is a real set-up. Beyond 100 m the expected
// phase, a fraction of the cycles the line holds, loses the precision the
// choice of root needs.
constexpr double kMaxThruLengthMm = 100000;
constexpr const char* kThruLengthRange = " (0 to 100000 mm)";

// The typed length when it is a number in that range. A reply that does not
// start with a number is refused rather than read as 0 mm.
std::optional<double> TypedThruLength(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const char c = text[first];
  const bool numeric = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
  if (!numeric) return std::nullopt;
  const std::optional<double> v = TypedValue(text);
  if (!v || !(*v >= 0 && *v <= kMaxThruLengthMm)) return std::nullopt;
  return v;
}

struct ThruGuess {
  double lengthMm;
  double er;
};

// The confirmation box and the two prompts; nothing on Cancel.
std::optional<ThruGuess> AskThruLength(bool cwMode, double estimateM) {
  if (!cwMode) {
    const std::string text = "The estimated unknown through equvalent free space length is = " +
                             rt::Format(estimateM * 1000, "0.#0") + " mm. Is this as expected?";
    if (ui::MsgBox(text, ui::vbYesNo, kUnknownThruTitle) == ui::vbYes)
      return ThruGuess{estimateM * 1000, 1};
  }
  ThruGuess g{};
  for (;;) {
    const std::optional<std::string> reply =
        ui::InputBox("Enter your unknown through appx. length (mm):", kUnknownThruTitle, "");
    if (!reply) return std::nullopt;
    if (const std::optional<double> v = TypedThruLength(*reply)) {
      g.lengthMm = *v;
      break;
    }
    ui::MsgBox(std::string("Invalid value. Please re-enter") + kThruLengthRange, ui::vbOKOnly);
  }
  for (;;) {
    const std::optional<std::string> reply = ui::InputBox(
        "Enter your unknown through appx. effective dielectric constant:", kUnknownThruTitle, "");
    if (!reply) return std::nullopt;
    const std::optional<double> v = TypedValue(*reply);
    if (v && *v >= 1) {
      g.er = *v;
      break;
    }
    ui::MsgBox("Invalud value. Please re-enter", ui::vbOKOnly);
  }
  return g;
}

}  // namespace

// ---------------------------------------------------------------------------

void CalcOnePortTerms() {
  CalibrationState& cal = Cal();
  const int N = CheckedPoints();
  const PlanPoint plan = LivePlan();
  const KitStandards kit(KitPort(CalKit(), 1), kOnePortCapFloor, Enhancement().SysZo);
  const MeasuredPort m = Port1(cal.MeasuredStandards);
  for (int n = 1; n <= N; ++n)
    StorePort1(cal.ErrorTerms, n - 1, SolvePort(kit.At(plan, static_cast<int16_t>(n)), m, n - 1));
  cal.CalOn = true;
}

void CalcResponseIsoTerms(bool IsoDone) {
  ErrorTermTable& t = Cal().ErrorTerms;
  const int N = CheckedPoints();
  for (int i = 0; i < N; ++i) {
    if (!IsoDone) Put(t.EX(), i, Cx{});
    Put(t.ETT(), i, At(t.ETT(), i) - At(t.EX(), i));
  }
}

void CalcEnhancedResponseTerms(bool enhancedIsolationTicked) {
  CalibrationState& cal = Cal();
  cal.EnhancedIsolation = enhancedIsolationTicked ? 1 : 0;
  const int N = CheckedPoints();
  IsolationContext c = LiveIsolationContext();
  ErrorTermTable& t = cal.ErrorTerms;
  MeasuredStandardsArrays& m = cal.MeasuredStandards;
  for (int n = 1; n <= N; ++n) {
    const int i = n - 1;
    const int16_t p = static_cast<int16_t>(n);
    if (c.EnhancedIsolation == 1) SolveIsolationModelResponse(c, p);
    const Cx x = Thru11(m, i);
    UpdateForwardIsolationTerm(t, c.EnhancedIsolation, x.re, x.im, p);
    Put(t.ETT(), i, At(t.ETT(), i) - At(t.EX(), i));
    const Cx ES = At(t.ES(), i);
    const Cx G = CorrectedReflection(x, At(t.ED(), i), ES, At(t.ERT(), i));
    Put(m.MeasThruS11Re, m.MeasThruS11Im, i, G);
    // The one-path model the sweep corrects with: M21 - EX = ETT S21 /
    // (1 - ES Gin), Gin the corrected input reflection. With the thru, S21 = 1
    // and Gin = G, so ETT = (M21 - EX)(1 - ES G) exactly, and the thru
    // re-measured reads 1. (Dividing by 1 + ES G is right to first order
    // only; the re-measured thru would read 1 - (ES G)^2.)
    Put(t.ETT(), i, At(t.ETT(), i) * (Real(1) - G * ES));
  }
}

namespace {

// One point of the insertable solve once its two one-port solutions are
// known: solve1 and solve2 give them, in the order the terms are written.
template <class First, class Second>
void InsertablePoint(ErrorTermTable& t, const MeasuredStandardsArrays& m, IsolationContext& c,
                     int n, First solve1, Second solve2) {
  const int i = n - 1;
  const int16_t p = static_cast<int16_t>(n);
  const OnePortSolution s1 = solve1();
  StorePort1(t, i, s1);
  const Cx T11 = Thru11(m, i), T22 = Thru22(m, i);
  const Cx EL = CorrectedReflection(T11, s1.ED, s1.ES, s1.ERT);
  Put(t.EL(), i, EL);
  if (c.EnhancedIsolation == 1) SolveIsolationModelInsertable(c, p);
  UpdateIsolation(c, p);
  Put(t.ETT(), i, (At(t.ETT(), i) - At(t.EX(), i)) * (Real(1) - s1.ES * EL));

  const OnePortSolution s2 = solve2();
  StorePort2(t, i, s2);
  const Cx ELRev = CorrectedReflection(T22, s2.ED, s2.ES, s2.ERT);
  Put(t.ELRev(), i, ELRev);
  Put(t.ETTRev(), i, (At(t.ETTRev(), i) - At(t.EXRev(), i)) * (Real(1) - s2.ES * ELRev));
}

struct InsertableSolve {
  const int N = CheckedPoints();
  const PlanPoint plan = LivePlan();
  const float z0 = Enhancement().SysZo;
  const KitPortModel model1 = KitPort(CalKit(), 1), model2 = KitPort(CalKit(), 2);
  const KitStandards kit1{model1, kTwoPortCapFloor, z0};
  const KitStandards kit2{model2, kTwoPortCapFloor, z0};
  IsolationContext c = LiveIsolationContext();
  ErrorTermTable& t = Cal().ErrorTerms;
  const MeasuredStandardsArrays& m = Cal().MeasuredStandards;

  // Points first .. N (from 1), each solved on its own.
  void PointByPoint(int first) {
    for (int n = first; n <= N; ++n) {
      const int16_t p = static_cast<int16_t>(n);
      InsertablePoint(
          t, m, c, n, [&] { return SolvePort(kit1.At(plan, p), Port1(m), n - 1); },
          [&] { return SolvePort(kit2.At(plan, p), Port2(m), n - 1); });
    }
  }
};

struct KeptStandards {
  standardsblock::PlanStandards port1, port2;
  std::atomic<bool> inUse{false};
};

standardsblock::Measured BlockOf(const MeasuredPort& port, int i0) {
  return {port.loadRe.data() + i0,  port.loadIm.data() + i0, port.shortRe.data() + i0,
          port.shortIm.data() + i0, port.openRe.data() + i0, port.openIm.data() + i0};
}

}  // namespace

void CalcTerms12InsertablePerPoint() {
  InsertableSolve solve;
  solve.PointByPoint(1);
  Cal().CalOn = true;
}

// Both ports' standards (kept from the last solve while the kits and the plan
// stay), their one-port solves, and without the isolation model the rest,
// run a block of points at a time, the results held back until the block is
// known to be free of faults; a block where some point would fault goes
// point by point from its first point on, which raises where the
// point-by-point form does.
void CalcTerms12Insertable() {
  using namespace standardsblock;
  InsertableSolve solve;
  // Both ports' standards, kept for the next solve (per client of the
  // library, as the rest of the state). A solve that finds them in use (on
  // another thread, or under a message box's event loop) makes its own.
  KeptStandards& kept = platform::ModuleState<KeptStandards>();
  struct Hold {
    std::atomic<bool>& inUse;
    const bool on = !inUse.exchange(true, std::memory_order_acquire);
    ~Hold() {
      if (on) inUse.store(false, std::memory_order_release);
    }
  } const hold{kept.inUse};
  if (hold.on) {
    kept.port1.For(solve.model1, kTwoPortCapFloor, solve.z0, solve.plan, solve.N);
    kept.port2.For(solve.model2, kTwoPortCapFloor, solve.z0, solve.plan, solve.N);
  }
  Standards own1, own2;
  auto standards = [&](PlanStandards& from, const KitStandards& kit, Standards& own,
                       BlockPoints& points) -> const Standards* {
    if (hold.on) return from.Block(kit, points);
    return StandardsOf(kit, solve.plan, points, own) ? &own : nullptr;
  };
  // With the isolation model the terms are held for InsertablePoint;
  // without, the one-port terms and EL go straight into the table: they are
  // no input of a point, so a block the point by point path takes over has
  // them all written again. ETT and EX are inputs too, so they are held
  // until the block is known good.
  Solution s1, s2;
  ThruOut thru1, thru2;
  const bool model = solve.c.EnhancedIsolation == 1;
  ErrorTermTable& t = solve.t;
  const MeasuredStandardsArrays& m = solve.m;
  for (int i0 = 0; i0 < solve.N; i0 += kBlock) {
    const int count = std::min(kBlock, solve.N - i0);
    // The block's frequencies, made once for both ports.
    BlockPoints points(solve.plan, i0 + 1, count);
    const Standards* g1 = standards(kept.port1, solve.kit1, own1, points);
    const Standards* g2 = g1 ? standards(kept.port2, solve.kit2, own2, points) : nullptr;
    const SolutionAt to1 = model ? s1.Arrays()
                                 : SolutionAt{t.EDRe().data() + i0, t.EDIm().data() + i0,
                                              t.ESRe().data() + i0, t.ESIm().data() + i0,
                                              t.ERTRe().data() + i0, t.ERTIm().data() + i0};
    const SolutionAt to2 = model ? s2.Arrays()
                                 : SolutionAt{t.EDRevRe().data() + i0, t.EDRevIm().data() + i0,
                                              t.ESRevRe().data() + i0, t.ESRevIm().data() + i0,
                                              t.ERTRevRe().data() + i0, t.ERTRevIm().data() + i0};
    bool ok = g1 && g2;
    ok = ok && SolveOnePortBlock(*g1, BlockOf(Port1(m), i0), count, to1) &&
         SolveOnePortBlock(*g2, BlockOf(Port2(m), i0), count, to2);
    if (ok && !model) {
      const ThruIn in1{m.MeasThruS11Re.data() + i0, m.MeasThruS11Im.data() + i0,
                       t.ETTRe().data() + i0,       t.ETTIm().data() + i0,
                       t.EXRe().data() + i0,        t.EXIm().data() + i0,
                       t.EXStoredRe().data() + i0,  t.EXStoredIm().data() + i0};
      const ThruIn in2{m.MeasThruS22Re.data() + i0,   m.MeasThruS22Im.data() + i0,
                       t.ETTRevRe().data() + i0,      t.ETTRevIm().data() + i0,
                       t.EXRevRe().data() + i0,       t.EXRevIm().data() + i0,
                       t.EXStoredRevRe().data() + i0, t.EXStoredRevIm().data() + i0};
      ok = SolveThruBlock(to1, in1, solve.c.FixedIsolation, count, t.ELRe().data() + i0,
                          t.ELIm().data() + i0, thru1) &&
           SolveThruBlock(to2, in2, solve.c.FixedIsolation, count, t.ELRevRe().data() + i0,
                          t.ELRevIm().data() + i0, thru2);
    }
    if (!ok) {
      solve.PointByPoint(i0 + 1);
      break;
    }
    if (model) {
      for (int j = 0; j < count; ++j)
        InsertablePoint(
            t, m, solve.c, i0 + j + 1, [&] { return s1.At(j); }, [&] { return s2.At(j); });
      continue;
    }
    auto put = [&](PointArray& a, const double* v) { std::copy(v, v + count, a.begin() + i0); };
    put(t.ETTRe(), thru1.ettRe), put(t.ETTIm(), thru1.ettIm);
    put(t.ETTRevRe(), thru2.ettRe), put(t.ETTRevIm(), thru2.ettIm);
    // A fixed isolation is the one in use already.
    if (!solve.c.FixedIsolation) {
      put(t.EXRe(), thru1.exRe), put(t.EXIm(), thru1.exIm);
      put(t.EXRevRe(), thru2.exRe), put(t.EXRevIm(), thru2.exIm);
    }
  }
  Cal().CalOn = true;
}

void CalcTerms12NonInsertable(bool enhancedIsolationTicked) {
  CalibrationState& cal = Cal();
  cal.EnhancedIsolation = enhancedIsolationTicked ? 1 : 0;
  const int N = CheckedPoints();
  const PlanPoint plan = LivePlan();
  const KitStandards kit(KitPort(CalKit(), 1), kTwoPortCapFloor, Enhancement().SysZo);
  const ThruModel thru(CalKit());
  IsolationContext c = LiveIsolationContext();
  ErrorTermTable& t = cal.ErrorTerms;
  const MeasuredStandardsArrays& m = cal.MeasuredStandards;
  const Cx one = Real(1);
  for (int n = 1; n <= N; ++n) {
    const int i = n - 1;
    const int16_t p = static_cast<int16_t>(n);
    const StandardReflections g = kit.At(plan, p);
    const OnePortSolution s1 = SolvePort(g, Port1(m), i);
    StorePort1(t, i, s1);
    if (c.EnhancedIsolation == 1) SolveIsolationModelNonInsertable(c, p);
    UpdateIsolation(c, p);
    const Cx S21c = At(t.ETT(), i) - At(t.EX(), i);
    Put(t.ETT(), i, S21c);
    const OnePortSolution s2 = SolvePort(g, Port2(m), i);
    StorePort2(t, i, s2);
    const Cx S12c = At(t.ETTRev(), i) - At(t.EXRev(), i);
    Put(t.ETTRev(), i, S12c);

    const auto [a, b, cc, d] = thru.At(plan.Frequency(n));
    // Each port's error box carried through the thru to the other port.
    const Cx g1 = one - s1.ES * a;
    const Cx E00 = s1.ED + s1.ERT * a / g1;
    const Cx E11 = d + s1.ES * b * cc / g1;
    const Cx bg1 = b / g1;
    const Cx R1 = bg1 * (s1.ERT * cc / g1);
    const Cx g2 = one - s2.ES * d;
    const Cx E33 = s2.ED + s2.ERT * d / g2;
    const Cx E22 = a + s2.ES * b * cc / g2;
    const Cx cg2 = cc / g2;
    const Cx R2 = (s2.ERT * b / g2) * cg2;

    const Cx T11 = Thru11(m, i), T22 = Thru22(m, i);
    const Cx EL = (T11 - E00) / (R1 + E11 * (T11 - E00));
    const Cx ELRev = (T22 - E33) / (R2 + E22 * (T22 - E33));
    Put(t.EL(), i, EL);
    Put(t.ELRev(), i, ELRev);
    Put(t.ETT(), i, S21c * (one - E11 * EL) / bg1);
    Put(t.ETTRev(), i, S12c * (one - E22 * ELRev) / cg2);
  }
  cal.CalOn = true;
}

UnknownThruResult CalcTermsUnknownThru(bool enhancedIsolationTicked) {
  CalibrationState& cal = Cal();
  const int N = CheckedPoints();
  const PlanPoint plan = LivePlan();
  const KitStandards kit(KitPort(CalKit(), 1), kTwoPortCapFloor, Enhancement().SysZo);

  // The terms are solved into a copy: the user may cancel between the passes.
  auto work = std::make_unique<ErrorTermTable>(cal.ErrorTerms);
  ErrorTermTable& t = *work;
  IsolationContext c{t,
                     cal.MeasuredStandards,
                     CalSteps(),
                     static_cast<int16_t>(enhancedIsolationTicked ? 1 : 0),
                     cal.FixedIsolation,
                     plan.FreqStart,
                     plan.FreqStep};
  const MeasuredStandardsArrays& m = cal.MeasuredStandards;
  std::vector<Cascade> tm(N);  // cascade matrix of the measured thru per point

  for (int n = 1; n <= N; ++n) {
    const int i = n - 1;
    const int16_t p = static_cast<int16_t>(n);
    const StandardReflections g = kit.At(plan, p);
    const OnePortSolution s1 = SolvePort(g, Port1(m), i);
    StorePort1(t, i, s1);
    const Cx delta1 = s1.ED * s1.ES - s1.ERT;
    if (c.EnhancedIsolation == 1) SolveIsolationModelNonInsertable(c, p);
    UpdateIsolation(c, p);
    const Cx S21c = At(t.ETT(), i) - At(t.EX(), i);
    Put(t.ETT(), i, S21c);
    const OnePortSolution s2 = SolvePort(g, Port2(m), i);
    StorePort2(t, i, s2);
    const Cx delta2 = s2.ED * s2.ES - s2.ERT;
    const Cx S12c = At(t.ETTRev(), i) - At(t.EXRev(), i);
    Put(t.ETTRev(), i, S12c);

    Put(t.A11(), i, -delta1 / s1.ERT);
    Put(t.A12(), i, s1.ED / s1.ERT);
    Put(t.A21(), i, -s1.ES / s1.ERT);
    Put(t.A22(), i, Real(1) / s1.ERT);
    Put(t.B11(), i, Real(1) / s2.ERT);
    Put(t.B12(), i, -s2.ES / s2.ERT);
    Put(t.B21(), i, s2.ED / s2.ERT);
    Put(t.B22(), i, -delta2 / s2.ERT);

    const Cx T11 = Thru11(m, i), T22 = Thru22(m, i);
    Cascade& x = tm[i];
    SToT(T11.re, T11.im, S12c.re, S12c.im, S21c.re, S21c.im, T22.re, T22.im, x.m11.re, x.m11.im,
         x.m12.re, x.m12.im, x.m21.re, x.m21.im, x.m22.re, x.m22.im);
  }

  const double estimate = plan.CWMode ? 0 : EstimateThruLength(t, tm, N, plan.FreqStep);
  const std::optional<ThruGuess> guess = AskThruLength(plan.CWMode, estimate);
  if (!guess) {
    ui::MsgBox(kUnknownThruCancelledText, ui::vbInformation, kUnknownThruTitle);
    return UnknownThruResult::Cancelled;
  }

  const double tauE = guess->lengthMm * 0.001 / (299792458 / std::sqrt(guess->er));
  for (int n = 1; n <= N; ++n) {
    const int i = n - 1;
    const Roots r = CandidateRoots(t, tm[i], i);
    const double x = -tauE * plan.Frequency(n);
    const double phiE = (x - std::trunc(x)) * 360;
    CheckFinite(phiE, 0);
    auto distance = [&](double phase) {
      const double d = std::abs(phase - phiE);
      return d > 180 ? 360 - d : d;
    };
    Put(t.K(), i, distance(r.phase1) > distance(r.phase2) ? r.r2 : r.r1);
  }

  // Everything but the load matches, which this kind leaves as they were.
  for (int k = 0; k < term::kCount; ++k)
    if (k != term::ELRe && k != term::ELIm && k != term::ELRevRe && k != term::ELRevIm)
      cal.ErrorTerms[k] = t[k];
  cal.EnhancedIsolation = c.EnhancedIsolation;
  CalSteps().UnknownThruLength = guess->lengthMm;
  CalSteps().UnknownThruEr = guess->er;
  cal.CalOn = true;
  return UnknownThruResult::Solved;
}
