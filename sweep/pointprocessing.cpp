// Point processing of the sweep loops. Each routine first takes the points
// the block rule allows off the link into the raw arrays, then runs every
// later step of the chain as one loop over that block, so nothing is
// allocated per point and the steps stay simple loops over contiguous arrays.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "calibration/correction.h"
#include "link/exchange.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/movingaver.h"
#include "rfmath/twoport.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "sweep/correction.h"
#include "sweep/deembed.h"
#include "sweep/isolation.h"
#include "sweep/sweeploops.h"
#include "trace/trace.h"

namespace sweeploops {

int32_t PointsPerBlock(int32_t numPoints) {
  const double p = std::nearbyint(static_cast<double>(numPoints) / 100);  // ties to even
  return p < 1 ? 1 : static_cast<int32_t>(p);
}

double TimeoutMs(int16_t ifbwIndex, int32_t numPoints) {
  return static_cast<double>(ifbwIndex * 1000) / 4 + static_cast<double>(numPoints) * 10;
}

int32_t BoundedPoints() { return std::clamp<int32_t>(Plan().NumPoints, 1, kMaxPoints); }

}  // namespace sweeploops

namespace {

using Arr = std::array<double, kMaxPoints>;
using sweeploops::BoundedPoints;

// Half a record decides: a point is read once 16 bytes of its 32 have come
// (256 of 512 for a low-frequency point), twice that for both directions.
// The flag of the point just read sets the threshold of the next one.
//
// What the queue held when last asked, less what was read since, is a floor
// for what it holds now (only reads and purges take bytes, and a purge ends
// the block): the queue is asked again only when that floor is below the
// threshold, not once per point.
//
// A record that came back short, one whose readings no receiver gives
// (words shifted by faults the count cannot see), or a link recovery (which
// purges) during the sweep, means the stream no longer frames: the block is
// dropped whole,
// nothing of it reaches the chain, and the loop discards the sweep.
template <class ReadOne>
int ReadBlock(int16_t& counter, int32_t halfRecord, ReadOne readOne) {
  const int32_t points = BoundedPoints();
  const int32_t most = sweeploops::PointsPerBlock(points);
  const auto& lowFreq = Plan().PointLowFreq;
  SweepEngineState& engine = SweepEngine();
  int16_t flag = counter < points ? lowFreq[static_cast<size_t>(counter)] : 0;
  int done = 0;
  int32_t waiting = 0;
  while (done < most && counter < points && engine.Fault == FrameFault::None) {
    const int32_t need = flag ? halfRecord * 16 : halfRecord;
    if (waiting < need) {
      waiting = UsbBytesWaiting();
      if (waiting < need) break;
    }
    const int i = counter;
    counter = static_cast<int16_t>(counter + 1);
    flag = lowFreq[static_cast<size_t>(i)];
    const bool whole = readOne(i, flag);
    waiting -= 2 * (flag ? halfRecord * 16 : halfRecord);
    if (engine.Exchange && !engine.Exchange->Unbroken())
      engine.Fault = FrameFault::LinkRecovered;
    else if (!whole)
      engine.Fault = FrameFault::ShortRecord;
    else if (!RecordsPossible(i, halfRecord == 32))
      engine.Fault = FrameFault::ImpossibleRecord;
    if (engine.Fault != FrameFault::None) return 0;
    ++done;
    platform::ui::DoEvents();
  }
  return engine.Fault == FrameFault::None ? done : 0;
}

void ShowAverages(MovingAver& a) {
  if (auto& p = MainStatusPanels(); p.SetText)
    p.SetText(9, "Averages: " + std::to_string(a.CounterValue(1) - 1));
}

// Running average in place; at the second point of a sweep the count of
// `shown` goes to panel 9.
void Average(MovingAver& a, Arr& re, Arr& im, int k0, int c) {
  for (int k = k0; k < k0 + c; ++k) a.AverData(k + 1, re[k], im[k], re[k], im[k]);
}
bool HoldsSecondPoint(int k0, int c) { return k0 <= 1 && k0 + c > 1; }

// S11 = (M - ED) / (ES (M - ED) + ERT).
void CorrectOnePort(int k0, int c) {
  const RawDataState& r = RawData();
  CorrectedDataState& d = CorrectedData();
  const ErrorTermTable& t = Cal().ErrorTerms;
  for (int k = k0; k < k0 + c; ++k)
    correction::OnePort(t, k, r.RawS11Re[k], r.RawS11Im[k], d.S11Re[k], d.S11Im[k]);
}

// Port extension of one parameter: a rotation by the delay and a gain of
// 10^(L/20) for the loss. Reflections pass twice (scale 2), transmissions once.
struct Extension {
  bool delayOn = false;
  double delayScale = 0;
  double delay = 0;                // s
  const Arr* delayTable = nullptr;  // per point, replaces delay
  bool lossOn = false;
  double lossScale = 0;
  double loss = 0;                 // dB per sqrt(GHz)
  const Arr* lossTable = nullptr;  // dB per point, replaces loss * sqrt(f / 1 GHz)
};

// RefPlaneTable rows.
enum : int {
  kDelayS11 = refplane::S11Delay, kDelayS21 = refplane::S21Delay,
  kDelayS22 = refplane::S22Delay, kDelayS12 = refplane::S12Delay,
};
enum : int {
  kLossS11 = refplane::S11Loss, kLossS21 = refplane::S21Loss,
  kLossS12 = refplane::S12Loss, kLossS22 = refplane::S22Loss,
};

const Arr* Table(int row) {
  const EnhancementSettings& e = Enhancement();
  return e.RefPlaneMode ? &e.RefPlaneTable[static_cast<size_t>(row)] : nullptr;
}

Extension ReflectionExtension(double len, double delay, double loss, int delayRow, int lossRow,
                              bool lossGatedByLength) {
  Extension x;
  x.delayOn = len != 0;
  x.delayScale = -2;
  x.delay = delay;
  x.delayTable = Table(delayRow);
  x.lossOn = lossGatedByLength ? len != 0 : loss != 0;
  x.lossScale = 2;
  x.loss = loss;
  x.lossTable = Table(lossRow);
  return x;
}

Extension TransmissionExtension(double len, double delay, double loss, int delayRow, int lossRow,
                                bool lossGatedByLength, bool tables) {
  Extension x;
  x.delayOn = len != 0;
  x.delayScale = -1;
  x.delay = delay;
  x.delayTable = tables ? Table(delayRow) : nullptr;
  x.lossOn = lossGatedByLength ? len != 0 : loss != 0;
  x.lossScale = 1;
  x.loss = loss;
  x.lossTable = tables ? Table(lossRow) : nullptr;
  return x;
}

void ExtendDelay(Arr& re, Arr& im, int k0, int c, const Extension& x) {
  if (!x.delayOn) return;
  const SweepPlanState& p = Plan();
  for (int k = k0; k < k0 + c; ++k) {
    const double tau = x.delayScale * (x.delayTable ? (*x.delayTable)[k] : x.delay);
    ApplyElectricalDelay(re[k], im[k], tau, re[k], im[k], static_cast<int16_t>(k + 1), p.FreqStart,
                         p.FreqStep, p.CWMode);
  }
}

void ExtendLoss(Arr& re, Arr& im, int k0, int c, const Extension& x) {
  if (!x.lossOn) return;
  const SweepPlanState& p = Plan();
  for (int k = k0; k < k0 + c; ++k) {
    double l;
    if (x.lossTable) {
      l = x.lossScale * (*x.lossTable)[k];
    } else {
      const double f = p.FreqStart + p.FreqStep * k;
      l = x.lossScale * x.loss * std::sqrt(std::max(f, 0.0) / 1e9);
    }
    CMul(re[k], im[k], std::pow(10.0, l / 20), 0, re[k], im[k]);
  }
}

void Extend(Arr& re, Arr& im, int k0, int c, const Extension& x) {
  ExtendDelay(re, im, k0, c, x);
  ExtendLoss(re, im, k0, c, x);
}

bool ConvertsToSysZo() {
  const EnhancementSettings& e = Enhancement();
  return e.ConvertToSysZo && !e.ExtZoMatch;
}

// The one-direction loops measure S11, S21 or both. The parameters a loop
// does not measure get the placeholders (1e-6, a signal 120 dB down) rather
// than keep whatever an earlier sweep or calibration left there: a graph or
// file of such a parameter then shows nothing measured, not stale data.
// With the system impedance conversion every cell holds the converted
// two-port of the measured values and the placeholders.
enum Keep : int { kKeepS11 = 1, kKeepS21 = 2 };
void ConvertOneDirection(int k0, int c, int keep, double s12ImPlaceholder) {
  CorrectedDataState& d = CorrectedData();
  const bool convert = ConvertsToSysZo();
  const float zo = Enhancement().SysZo;
  constexpr double ph = 1e-6;
  for (int k = k0; k < k0 + c; ++k) {
    const double s11Re = keep & kKeepS11 ? d.S11Re[k] : ph, s11Im = keep & kKeepS11 ? d.S11Im[k] : 0;
    const double s21Re = keep & kKeepS21 ? d.S21Re[k] : ph, s21Im = keep & kKeepS21 ? d.S21Im[k] : 0;
    if (!convert) {
      d.S11Re[k] = s11Re;
      d.S11Im[k] = s11Im;
      d.S21Re[k] = s21Re;
      d.S21Im[k] = s21Im;
      d.S12Re[k] = ph;
      d.S12Im[k] = s12ImPlaceholder;
      d.S22Re[k] = ph;
      d.S22Im[k] = 0;
      continue;
    }
    RenormaliseZ0(50, zo, s11Re, s11Im, ph, s12ImPlaceholder, s21Re, s21Im, ph, 0, d.S11Re[k],
                  d.S11Im[k], d.S12Re[k], d.S12Im[k], d.S21Re[k], d.S21Im[k], d.S22Re[k], d.S22Im[k]);
  }
}

void ConvertAll(int k0, int c) {
  if (!ConvertsToSysZo()) return;
  CorrectedDataState& d = CorrectedData();
  const float zo = Enhancement().SysZo;
  for (int k = k0; k < k0 + c; ++k)
    RenormaliseZ0(50, zo, d.S11Re[k], d.S11Im[k], d.S12Re[k], d.S12Im[k], d.S21Re[k], d.S21Im[k],
                  d.S22Re[k], d.S22Im[k], d.S11Re[k], d.S11Im[k], d.S12Re[k], d.S12Im[k],
                  d.S21Re[k], d.S21Im[k], d.S22Re[k], d.S22Im[k]);
}

void Format(const Arr& re, const Arr& im, int k0, int c, std::string_view parameter) {
  FormatTraceBlock(re.data() + k0, im.data() + k0, k0 + 1, c, parameter, 0);
}

// The last point of a sweep always repaints; otherwise Timer4's tick does.
void PacedRepaint(int k0, int c) {
  SweepState& sw = Sweep();
  // Points up to here are of the plan in force now, the first sweep's too.
  CorrectedDataState& d = CorrectedData();
  if (d.PlanPoints < k0 + c) d.PlanPoints = k0 + c;
  if (k0 + c >= BoundedPoints() || sw.RedrawTick) {
    if (auto& h = SweepHost(); h.DrawMarkers) h.DrawMarkers();
    sw.RedrawTick = false;
  }
}

bool Averaging() { return Sweep().NumAverages > 1; }

// Everything after the correction for the two-port routines.
void FinishTwoPort(int k0, int c) {
  CorrectedDataState& d = CorrectedData();
  const EnhancementSettings& e = Enhancement();
  const Extension x21 = TransmissionExtension(e.RefPlaneSet.S21Length, e.RefPlaneSet.S21Delay, e.RefPlaneLossS21,
                                              kDelayS21, kLossS21, false, true);
  const Extension x12 = TransmissionExtension(e.RefPlaneSet.S12Length, e.RefPlaneSet.S12Delay, e.RefPlaneLossS12,
                                              kDelayS12, kLossS12, false, true);
  const Extension x11 = ReflectionExtension(e.RefPlaneSet.S11Length, e.RefPlaneSet.S11Delay, e.RefPlaneLossS11,
                                            kDelayS11, kLossS11, true);
  const Extension x22 = ReflectionExtension(e.RefPlaneSet.S22Length, e.RefPlaneSet.S22Delay, e.RefPlaneLossS22,
                                            kDelayS22, kLossS22, false);
  Extend(d.S21Re, d.S21Im, k0, c, x21);
  Extend(d.S12Re, d.S12Im, k0, c, x12);
  Extend(d.S11Re, d.S11Im, k0, c, x11);
  Extend(d.S22Re, d.S22Im, k0, c, x22);
  if (Deembedding().DeembedOn) DeembedAll(k0, c);
  ConvertAll(k0, c);
  Format(d.S21Re, d.S21Im, k0, c, "S21");
  Format(d.S12Re, d.S12Im, k0, c, "S12");
  Format(d.S11Re, d.S11Im, k0, c, "S11");
  Format(d.S22Re, d.S22Im, k0, c, "S22");
  PacedRepaint(k0, c);
}

void AverageTwoPort(int k0, int c) {
  if (!Averaging()) return;
  SweepState& sw = Sweep();
  RawDataState& r = RawData();
  Average(sw.SweepAver1(), r.RawS11Re, r.RawS11Im, k0, c);
  Average(sw.SweepAver2(), r.RawS21Re, r.RawS21Im, k0, c);
  Average(sw.SweepAver3(), r.RawS22Re, r.RawS22Im, k0, c);
  Average(sw.SweepAver4(), r.RawS12Re, r.RawS12Im, k0, c);
  if (HoldsSecondPoint(k0, c)) ShowAverages(sw.SweepAver4());
}

}  // namespace

void ProcessS11Block() {
  SweepState& sw = Sweep();
  RawDataState& r = RawData();
  const int16_t bw = Plan().IFBWIndex;
  const int k0 = sw.PointsReceived;
  const int c = ReadBlock(sw.PointsReceived, 16, [&](int i, int16_t lf) {
    return ReadPointPort2(r.RawS11Re[i], r.RawS11Im[i], r.RawS21Re[i], r.RawS21Im[i], bw, lf);
  });
  if (c == 0) return;
  if (Averaging()) {
    Average(sw.SweepAver1(), r.RawS11Re, r.RawS11Im, k0, c);
    if (HoldsSecondPoint(k0, c)) ShowAverages(sw.SweepAver1());
  }
  CorrectOnePort(k0, c);
  CorrectedDataState& d = CorrectedData();
  const EnhancementSettings& e = Enhancement();
  Extend(d.S11Re, d.S11Im, k0, c,
         ReflectionExtension(e.RefPlaneSet.S11Length, e.RefPlaneSet.S11Delay, e.RefPlaneLossS11, kDelayS11,
                             kLossS11, true));
  if (Deembedding().DeembedOn) DeembedS11(k0, c);
  ConvertOneDirection(k0, c, kKeepS11, 0);
  Format(d.S11Re, d.S11Im, k0, c, "S11");
  Format(d.S21Re, d.S21Im, k0, c, "S21");
  PacedRepaint(k0, c);
}

void ProcessS21Block() {
  SweepState& sw = Sweep();
  RawDataState& r = RawData();
  const int16_t bw = Plan().IFBWIndex;
  const int k0 = sw.SweepPointIndex;
  const int c = ReadBlock(sw.SweepPointIndex, 16, [&](int i, int16_t lf) {
    return ReadPointPort2(r.RawS11Re[i], r.RawS11Im[i], r.RawS21Re[i], r.RawS21Im[i], bw, lf);
  });
  if (c == 0) return;
  if (Averaging()) {
    Average(sw.SweepAver2(), r.RawS11Re, r.RawS11Im, k0, c);
    Average(sw.SweepAver1(), r.RawS21Re, r.RawS21Im, k0, c);
    if (HoldsSecondPoint(k0, c)) ShowAverages(sw.SweepAver1());
  }
  CorrectedDataState& d = CorrectedData();
  const ErrorTermTable& t = Cal().ErrorTerms;
  for (int k = k0; k < k0 + c; ++k)
    correction::Response(t, k, r.RawS21Re[k], r.RawS21Im[k], d.S21Re[k], d.S21Im[k]);
  const EnhancementSettings& e = Enhancement();
  Extend(d.S21Re, d.S21Im, k0, c,
         TransmissionExtension(e.RefPlaneSet.S21Length, e.RefPlaneSet.S21Delay, e.RefPlaneLossS21, kDelayS21,
                               kLossS21, false, false));
  if (Deembedding().DeembedOn) DeembedS21(k0, c);
  ConvertOneDirection(k0, c, kKeepS21, 1e-6);
  Format(d.S11Re, d.S11Im, k0, c, "S11");
  Format(d.S21Re, d.S21Im, k0, c, "S21");
  PacedRepaint(k0, c);
}

void ProcessS11S21Block() {
  SweepState& sw = Sweep();
  RawDataState& r = RawData();
  const int16_t bw = Plan().IFBWIndex;
  const int k0 = sw.SweepDrawPos;
  const int c = ReadBlock(sw.SweepDrawPos, 16, [&](int i, int16_t lf) {
    return ReadPointPort2(r.RawS11Re[i], r.RawS11Im[i], r.RawS21Re[i], r.RawS21Im[i], bw, lf);
  });
  if (c == 0) return;
  if (Averaging()) {
    Average(sw.SweepAver1(), r.RawS11Re, r.RawS11Im, k0, c);
    Average(sw.SweepAver2(), r.RawS21Re, r.RawS21Im, k0, c);
    if (HoldsSecondPoint(k0, c)) ShowAverages(sw.SweepAver2());
  }
  CorrectOnePort(k0, c);
  // S21 with the corrected S11 before its port extension.
  CorrectedDataState& d = CorrectedData();
  const ErrorTermTable& t = Cal().ErrorTerms;
  for (int k = k0; k < k0 + c; ++k) {
    UpdateForwardIsolationTerm(r.RawS11Re[k], r.RawS11Im[k], static_cast<int16_t>(k + 1));
    correction::EnhancedResponse(t, k, r.RawS21Re[k], r.RawS21Im[k], d.S11Re[k], d.S11Im[k],
                                 d.S21Re[k], d.S21Im[k]);
  }
  const EnhancementSettings& e = Enhancement();
  Extend(d.S11Re, d.S11Im, k0, c,
         ReflectionExtension(e.RefPlaneSet.S11Length, e.RefPlaneSet.S11Delay, e.RefPlaneLossS11, kDelayS11,
                             kLossS11, true));
  Extend(d.S21Re, d.S21Im, k0, c,
         TransmissionExtension(e.RefPlaneSet.S21Length, e.RefPlaneSet.S21Delay, e.RefPlaneLossS21, kDelayS21,
                               kLossS21, true, true));
  if (Deembedding().DeembedOn) DeembedS11S21(k0, c);
  ConvertOneDirection(k0, c, kKeepS11 | kKeepS21, 0);
  // Each point is formatted once per parameter: a second pass over the same
  // point would leave the group delay of that point at zero.
  Format(d.S11Re, d.S11Im, k0, c, "S11");
  Format(d.S21Re, d.S21Im, k0, c, "S21");
  PacedRepaint(k0, c);
}

void ProcessAll12TermBlock() {
  SweepState& sw = Sweep();
  RawDataState& r = RawData();
  const int16_t bw = Plan().IFBWIndex;
  const int k0 = sw.SweepDrawPos;
  const int c = ReadBlock(sw.SweepDrawPos, 32, [&](int i, int16_t lf) {
    return ReadPointPort2(r.RawS11Re[i], r.RawS11Im[i], r.RawS21Re[i], r.RawS21Im[i], bw, lf) &&
           ReadPointPort1(r.RawS22Re[i], r.RawS22Im[i], r.RawS12Re[i], r.RawS12Im[i], bw, lf);
  });
  if (c == 0) return;
  AverageTwoPort(k0, c);
  for (int k = k0; k < k0 + c; ++k)
    UpdateIsolationTerms(r.RawS11Re[k], r.RawS11Im[k], r.RawS22Re[k], r.RawS22Im[k],
                         static_cast<int16_t>(k + 1));

  CorrectedDataState& d = CorrectedData();
  correction::Correct12Term(
      correction::TermsOf(Cal().ErrorTerms),
      {r.RawS11Re.data(), r.RawS11Im.data(), r.RawS21Re.data(), r.RawS21Im.data(),
       r.RawS12Re.data(), r.RawS12Im.data(), r.RawS22Re.data(), r.RawS22Im.data()},
      {d.S11Re.data(), d.S11Im.data(), d.S21Re.data(), d.S21Im.data(), d.S12Re.data(),
       d.S12Im.data(), d.S22Re.data(), d.S22Im.data()},
      k0, c);
  FinishTwoPort(k0, c);
}

void ProcessAllUnknownThruBlock() {
  SweepState& sw = Sweep();
  RawDataState& r = RawData();
  const int16_t bw = Plan().IFBWIndex;
  const int k0 = sw.SweepDrawPos;
  const int c = ReadBlock(sw.SweepDrawPos, 32, [&](int i, int16_t lf) {
    return ReadPointBoth(r.RawS11Re[i], r.RawS11Im[i], r.RawS21Re[i], r.RawS21Im[i], r.RawS12Re[i],
                  r.RawS12Im[i], r.RawS22Re[i], r.RawS22Im[i], bw, lf,
                  static_cast<int16_t>(i + 1));
  });
  if (c == 0) return;
  AverageTwoPort(k0, c);
  const ErrorTermTable& t = Cal().ErrorTerms;
  // The isolation comes off the raw transmissions once, in place.
  for (int k = k0; k < k0 + c; ++k) {
    UpdateIsolationTerms(r.RawS11Re[k], r.RawS11Im[k], r.RawS22Re[k], r.RawS22Im[k],
                         static_cast<int16_t>(k + 1));
    r.RawS21Re[k] -= t.EXRe()[k];
    r.RawS21Im[k] -= t.EXIm()[k];
    r.RawS12Re[k] -= t.EXRevRe()[k];
    r.RawS12Im[k] -= t.EXRevIm()[k];
  }

  CorrectedDataState& d = CorrectedData();
  for (int k = k0; k < k0 + c; ++k)
    correction::UnknownThru(t, k, r.RawS11Re[k], r.RawS11Im[k], r.RawS21Re[k], r.RawS21Im[k],
                            r.RawS12Re[k], r.RawS12Im[k], r.RawS22Re[k], r.RawS22Im[k],
                            {d.S11Re[k], d.S11Im[k], d.S21Re[k], d.S21Im[k], d.S12Re[k],
                             d.S12Im[k], d.S22Re[k], d.S22Im[k]});
  FinishTwoPort(k0, c);
}
