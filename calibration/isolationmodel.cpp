/*
 * Fits port-to-port leakage as a linear function of the raw reflections, one sweep point at a
 * time, and evaluates that fit. A solver gets the slopes from differences between leakage
 * readings, then the offset; the two-port solvers pass points above 100 MHz on to a search that
 * moves one real number at a time. The search writes each trial into the term table, runs the
 * per-point update for four standard pairs and compares the result with the readings. EX and EX'
 * thus serve as scratch space during refinement and need a fresh update before use.
 */
#include "calibration/isolationmodel.h"

#include <array>
#include <cmath>

#include "calibration/calmath.h"
#include "platform/rterror.h"
#include "state/sweepplan.h"

using namespace calmath;

namespace {

// Points count from 1 and arrays from 0, so point 1 gives index 0.
int Index(int p) {
  if (p < 1 || p > kMaxPoints) rt::Raise(rt::ErrSubscript);
  return p - 1;
}

// Refinement only pays above this frequency.
constexpr double kRefineAboveHz = 1e8;
// Compared with the mean residual magnitude, in the linear units of the readings rather than dB.
constexpr double kCostGoal = 5e-6;
constexpr int kMaxPasses = 5;
constexpr double kVertexFloor = 1e-21;

// Holds references, so building the case table copies no sweep arrays and reads see their current
// values; the arrays must outlive it.
struct PairRef {
  const PointArray& re;
  const PointArray& im;
};

// x and y are the reflections at ports 1 and 2; forward and reverse are the S21 and S12 leakage
// read in that state.
struct Case {
  PairRef x, y, forward, reverse;
};

std::array<Case, 4> Cases(const IsolationContext& c, std::string_view kind) {
  const MeasuredStandardsArrays& m = c.standards;
  const LeakageReadingsArrays& l = c.steps.LeakageReadings;
  const CalStepDataState& s = c.steps;
  const PairRef short1{m.MeasShort1Re, m.MeasShort1Im}, open1{m.MeasOpen1Re, m.MeasOpen1Im},
      load1{m.MeasLoad1Re, m.MeasLoad1Im}, short2{m.MeasShort2Re, m.MeasShort2Im},
      open2{m.MeasOpen2Re, m.MeasOpen2Im}, load2{m.MeasLoad2Re, m.MeasLoad2Im};
  const PairRef shortOpenF{l.MeasShort1Open2S21Re, l.MeasShort1Open2S21Im},
      shortOpenR{l.MeasShort1Open2S12Re, l.MeasShort1Open2S12Im};
  if (kind == "insertable") {
    // The load/load leakage comes from EXLoadLoad because SolveIsolationModelInsertable has by
    // then replaced EXStored with the offset D. The cost of this kind therefore means something
    // only after that solver has saved the reading.
    return {{
        {short1, short2, {l.MeasShort1S21Re, l.MeasShort1S21Im}, {l.MeasShort2S12Re, l.MeasShort2S12Im}},
        {open1, open2, {l.MeasOpen1S21Re, l.MeasOpen1S21Im}, {l.MeasOpen2S12Re, l.MeasOpen2S12Im}},
        {load1, load2, {s.EXLoadLoadRe, s.EXLoadLoadIm}, {s.EXLoadLoadRevRe, s.EXLoadLoadRevIm}},
        {short1, open2, shortOpenF, shortOpenR},
    }};
  }
  return {{
      {short1, open2, shortOpenF, shortOpenR},
      {open1, short2, {l.MeasOpen1Short2S21Re, l.MeasOpen1Short2S21Im},
       {l.MeasOpen1Short2S12Re, l.MeasOpen1Short2S12Im}},
      {load1, short2, {l.MeasLoad1Short2S21Re, l.MeasLoad1Short2S21Im},
       {l.MeasLoad1Short2S12Re, l.MeasLoad1Short2S12Im}},
      {short1, load2, {l.MeasShort1Load2S21Re, l.MeasShort1Load2S21Im},
       {l.MeasShort1Load2S12Re, l.MeasShort1Load2S12Im}},
  }};
}

Cx AtPair(const PairRef& r, int i) { return {r.re[i], r.im[i]}; }

// The limit itself is excluded: with a start and step of 1 MHz, point 100 lies at 1e8 Hz and keeps
// the exact solve, while point 101 is refined.
void RefineAbove100MHz(IsolationContext& c, int16_t p, std::string_view kind) {
  const double f = c.FreqStart + (p - 1) * c.FreqStep;
  if (f > kRefineAboveHz) RefineIsolationModel(c, p, kind);
}

}  // namespace

// The terms and readings are bound by reference, but the flags and frequencies are copied, so a
// context kept across a settings change goes stale.
IsolationContext LiveIsolationContext() {
  CalibrationState& cal = Cal();
  return {cal.ErrorTerms,        cal.MeasuredStandards, CalSteps(),    cal.EnhancedIsolation,
          cal.FixedIsolation,    Plan().FreqStart,      Plan().FreqStep};
}

void UpdateIsolationTerms(ErrorTermTable& t, int16_t EnhancedIsolation, bool FixedIsolation,
                          double xRe, double xIm, double yRe, double yIm, int16_t point) {
  const int k = Index(point);
  const Cx x{xRe, xIm}, y{yRe, yIm};
  if (EnhancedIsolation == 1) {
    // With real values x = 0.5, y = -1, C1 = 0.02, C2 = 0.01 and D = 0.001, EX is 0.01 + 0.001 -
    // 0.01 = 0.001.
    Put(t.EX(), k, x * At(t.EXC1(), k) + At(t.EXStored(), k) + y * At(t.EXC2(), k));
    Put(t.EXRev(), k, x * At(t.EXC1Rev(), k) + At(t.EXStoredRev(), k) + y * At(t.EXC2Rev(), k));
  } else if (!FixedIsolation) {
    Put(t.EX(), k, At(t.EXStored(), k));
    Put(t.EXRev(), k, At(t.EXStoredRev(), k));
  }
}

// C2 is left out because SolveIsolationModelResponse stores the load-step leakage in that slot,
// not a slope.
void UpdateForwardIsolationTerm(ErrorTermTable& t, int16_t EnhancedIsolation, double xRe,
                                double xIm, int16_t point) {
  const int k = Index(point);
  if (EnhancedIsolation == 1)
    Put(t.EX(), k, Cx{xRe, xIm} * At(t.EXC1(), k) + At(t.EXStored(), k));
  else
    Put(t.EX(), k, At(t.EXStored(), k));
}

// On entry EXStored and EXStoredRev must hold the load/load leakage. The offset is set so that
// load/load fits exactly; the other three cases then share one common residual, since the slopes
// match their differences. That residual is what refinement works on.
void SolveIsolationModelInsertable(IsolationContext& c, int16_t p) {
  const int i = Index(p);
  ErrorTermTable& t = c.terms;
  const MeasuredStandardsArrays& m = c.standards;
  const LeakageReadingsArrays& l = c.steps.LeakageReadings;
  CalStepDataState& s = c.steps;
  const Cx short1 = At(m.MeasShort1Re, m.MeasShort1Im, i), open1 = At(m.MeasOpen1Re, m.MeasOpen1Im, i),
           load1 = At(m.MeasLoad1Re, m.MeasLoad1Im, i);
  const Cx short2 = At(m.MeasShort2Re, m.MeasShort2Im, i), open2 = At(m.MeasOpen2Re, m.MeasOpen2Im, i),
           load2 = At(m.MeasLoad2Re, m.MeasLoad2Im, i);
  const Cx shortOpen = At(l.MeasShort1Open2S21Re, l.MeasShort1Open2S21Im, i);
  const Cx shortOpenRev = At(l.MeasShort1Open2S12Re, l.MeasShort1Open2S12Im, i);

  // C1 from the two cases sharing the open on port 2, C2 from the two sharing
  // the short on port 1.
  const Cx c1 = (At(l.MeasOpen1S21Re, l.MeasOpen1S21Im, i) - shortOpen) / (open1 - short1);
  Put(t.EXC1(), i, c1);
  const Cx c2 = (At(l.MeasShort1S21Re, l.MeasShort1S21Im, i) - shortOpen) / (short2 - open2);
  Put(t.EXC2(), i, c2);
  // Saved before the next statement overwrites EXStored, as both the offset and the later cost
  // need the raw reading.
  Put(s.EXLoadLoadRe, s.EXLoadLoadIm, i, At(t.EXStored(), i));
  Put(t.EXStored(), i, At(s.EXLoadLoadRe, s.EXLoadLoadIm, i) - c1 * load1 - c2 * load2);

  const Cx c2r = (At(l.MeasShort2S12Re, l.MeasShort2S12Im, i) - shortOpenRev) / (short2 - open2);
  Put(t.EXC2Rev(), i, c2r);
  const Cx c1r = (At(l.MeasOpen2S12Re, l.MeasOpen2S12Im, i) - shortOpenRev) / (open1 - short1);
  Put(t.EXC1Rev(), i, c1r);
  Put(s.EXLoadLoadRevRe, s.EXLoadLoadRevIm, i, At(t.EXStoredRev(), i));
  Put(t.EXStoredRev(), i,
      At(s.EXLoadLoadRevRe, s.EXLoadLoadRevIm, i) - c1r * load1 - c2r * load2);

  RefineAbove100MHz(c, p, "insertable");
}

// Unlike the insertable solve, this takes nothing from EXStored, so its earlier content does not
// matter. Load/short and open/short fit exactly; short/open and short/load share one residual.
void SolveIsolationModelNonInsertable(IsolationContext& c, int16_t p) {
  const int i = Index(p);
  ErrorTermTable& t = c.terms;
  const MeasuredStandardsArrays& m = c.standards;
  const LeakageReadingsArrays& l = c.steps.LeakageReadings;
  const Cx open1 = At(m.MeasOpen1Re, m.MeasOpen1Im, i), load1 = At(m.MeasLoad1Re, m.MeasLoad1Im, i);
  const Cx short2 = At(m.MeasShort2Re, m.MeasShort2Im, i),
           open2 = At(m.MeasOpen2Re, m.MeasOpen2Im, i), load2 = At(m.MeasLoad2Re, m.MeasLoad2Im, i);
  const Cx loadShort = At(l.MeasLoad1Short2S21Re, l.MeasLoad1Short2S21Im, i);
  const Cx loadShortRev = At(l.MeasLoad1Short2S12Re, l.MeasLoad1Short2S12Im, i);

  // C2 from the cases sharing the short on port 1, C1 from those sharing the
  // short on port 2.
  const Cx c2 = (At(l.MeasShort1Open2S21Re, l.MeasShort1Open2S21Im, i) -
                 At(l.MeasShort1Load2S21Re, l.MeasShort1Load2S21Im, i)) /
                (open2 - load2);
  Put(t.EXC2(), i, c2);
  const Cx c1 = (At(l.MeasOpen1Short2S21Re, l.MeasOpen1Short2S21Im, i) - loadShort) / (open1 - load1);
  Put(t.EXC1(), i, c1);
  Put(t.EXStored(), i, loadShort - c2 * short2 - c1 * load1);

  const Cx c2r = (At(l.MeasShort1Open2S12Re, l.MeasShort1Open2S12Im, i) -
                  At(l.MeasShort1Load2S12Re, l.MeasShort1Load2S12Im, i)) /
                 (open2 - load2);
  Put(t.EXC2Rev(), i, c2r);
  const Cx c1r =
      (At(l.MeasOpen1Short2S12Re, l.MeasOpen1Short2S12Im, i) - loadShortRev) / (open1 - load1);
  Put(t.EXC1Rev(), i, c1r);
  Put(t.EXStoredRev(), i, loadShortRev - c2r * short2 - c1r * load1);

  RefineAbove100MHz(c, p, "non-insertable");
}

// EXStored must hold the load-step leakage on entry, because it is replaced by the offset at the
// end.
void SolveIsolationModelResponse(IsolationContext& c, int16_t p) {
  const int i = Index(p);
  ErrorTermTable& t = c.terms;
  const MeasuredStandardsArrays& m = c.standards;
  const LeakageReadingsArrays& l = c.steps.LeakageReadings;
  const Cx c1 = (At(l.MeasOpen1S21Re, l.MeasOpen1S21Im, i) -
                 At(l.MeasShort1S21Re, l.MeasShort1S21Im, i)) /
                (At(m.MeasOpen1Re, m.MeasOpen1Im, i) - At(m.MeasShort1Re, m.MeasShort1Im, i));
  Put(t.EXC1(), i, c1);
  // C2 keeps the leakage of the load step; this kind's model has no y term.
  const Cx d = At(t.EXStored(), i);
  Put(t.EXC2(), i, d);
  Put(t.EXStored(), i, d - c1 * At(m.MeasLoad1Re, m.MeasLoad1Im, i));
}

void IsolationModelCost(IsolationContext& c, int16_t p, std::string_view kind, double& cost) {
  const int i = Index(p);
  double sum = 0;
  for (const Case& k : Cases(c, kind)) {
    const Cx x = AtPair(k.x, i), y = AtPair(k.y, i);
    // The slopes enter the cost only while EnhancedIsolation is 1; otherwise changing them leaves
    // the result as it was.
    UpdateIsolationTerms(c.terms, c.EnhancedIsolation, c.FixedIsolation, x.re, x.im, y.re, y.im, p);
    const Cx fwd = At(c.terms.EX(), i) - AtPair(k.forward, i);
    const Cx rev = At(c.terms.EXRev(), i) - AtPair(k.reverse, i);
    sum += CMag(fwd.re, fwd.im) + CMag(rev.re, rev.im);
  }
  cost = sum / 8;
}

// For (0.5, 0.49), (1, 0.04) and (1.5, 0.09), den is -0.25, a = 1, b = -2.4 and c = 1.44, so the
// vertex is (1.2, 0). A negative a yields a maximum, which the caller has to reject.
void ParabolaVertex(double x1, double x2, double x3, double y1, double y2, double y3, double& xv,
                    double& yv) {
  auto floored = [](double v) {
    // Keeps the sign of a small value; exact zero becomes the negative floor.
    if (std::abs(v) < kVertexFloor) return v > 0 ? kVertexFloor : -kVertexFloor;
    return v;
  };
  const double den = floored((x1 - x2) * (x1 - x3) * (x2 - x3));
  const double a = floored((x3 * (y2 - y1) + x2 * (y1 - y3) + x1 * (y3 - y2)) / den);
  const double b = (x3 * x3 * (y1 - y2) + x2 * x2 * (y3 - y1) + x1 * x1 * (y2 - y3)) / den;
  const double c =
      (x2 * x3 * (x2 - x3) * y1 + x3 * x1 * (x3 - x1) * y2 + x1 * x2 * (x1 - x2) * y3) / den;
  const double v = -b / (2 * a);
  const double w = c - b * b / (4 * a);
  CheckFinite(v, w);
  xv = v;
  yv = w;
}

// term must refer to an element of c.terms, since the cost sees a trial only through that table. A
// term of zero stays zero: all three samples coincide and the vertex falls at 0.
void RefineIsolationTerm(IsolationContext& c, double& term, int16_t p, std::string_view kind) {
  const double p0 = term;
  double x[3], y[3];
  for (int i = 1; i <= 3; ++i) {
    // Samples at half, one and one and a half times the start value: 0.02 gives 0.01, 0.02 and
    // 0.03. y[1] is thus the cost of the unchanged term.
    term = p0 + p0 * (i - 2) * 0.5;
    x[i - 1] = term;
    IsolationModelCost(c, p, kind, y[i - 1]);
  }
  double xv, yv;
  ParabolaVertex(x[0], x[1], x[2], y[0], y[1], y[2], xv, yv);
  term = xv;
  double atVertex;
  IsolationModelCost(c, p, kind, atVertex);
  // The cost is not truly a parabola and the vertex may be a maximum, so a step that raises the
  // cost is undone.
  if (atVertex > y[1]) term = p0;
}

// Each term is fitted with the others held at their latest values, so later terms build on earlier
// changes and the order affects the result. A full pass costs 1 + 12 * 4 = 49 evaluations, at most
// 245 in five passes.
void RefineIsolationModel(IsolationContext& c, int16_t p, std::string_view kind) {
  const int i = Index(p);
  ErrorTermTable& t = c.terms;
  PointArray* const order[] = {&t.EXC1Re(),        &t.EXC1Im(),        &t.EXC2RevRe(),
                               &t.EXC2RevIm(),     &t.EXC1RevRe(),     &t.EXC1RevIm(),
                               &t.EXC2Re(),        &t.EXC2Im(),        &t.EXStoredRevRe(),
                               &t.EXStoredRevIm(), &t.EXStoredRe(),    &t.EXStoredIm()};
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    double cost;
    IsolationModelCost(c, p, kind, cost);
    if (cost <= kCostGoal) return;
    for (PointArray* a : order) RefineIsolationTerm(c, (*a)[i], p, kind);
  }
}

// Builds the context anew at each call to pick up the current flags and plan, and writes straight
// into the live terms.
void SolveIsolationModelInsertable(int16_t p) {
  IsolationContext c = LiveIsolationContext();
  SolveIsolationModelInsertable(c, p);
}
void SolveIsolationModelNonInsertable(int16_t p) {
  IsolationContext c = LiveIsolationContext();
  SolveIsolationModelNonInsertable(c, p);
}
void SolveIsolationModelResponse(int16_t p) {
  IsolationContext c = LiveIsolationContext();
  SolveIsolationModelResponse(c, p);
}
