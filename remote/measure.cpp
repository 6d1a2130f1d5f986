// MeasureOnce, its four drivers and the block processors of every kind.
#include "remote/measure.h"

#include <algorithm>
#include <cmath>

#include "calibration/calsteps.h"
#include "calibration/correction.h"
#include "link/exchange.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "platform/clock.h"
#include "platform/rterror.h"
#include "platform/ui.h"
#include "remote/remotestate.h"
#include "rfmath/twoport.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "sweep/correction.h"
#include "sweep/deembed.h"
#include "sweep/isolation.h"
#include "sweep/sweeploops.h"

namespace clk = platform::clock;

namespace measure {

int32_t BlockLimit(int32_t numPoints) {
  const double p = std::nearbyint(static_cast<double>(numPoints) / 100);  // ties to even
  return p < 1 ? 1 : static_cast<int32_t>(p);
}

uint32_t TimeoutMs(int16_t ifbwIndex, int32_t numPoints) {
  // The product is a 16-bit Integer in the instrument's interface: it wraps.
  const auto product = static_cast<int16_t>(ifbwIndex * 1000);
  const double t = static_cast<double>(product) / 4 + static_cast<double>(numPoints) * 10;
  return t > 0 ? static_cast<uint32_t>(t) : 0;
}

}  // namespace measure

namespace {

using Arr = std::array<double, kMaxPoints>;

// What a driver fixed for the sweeps of its call: the processors must not
// start averaging on averagers the call did not initialise when a client
// changes NumAverages during the yields.
struct MeasureRunState {
  bool averaging = false;
  int32_t points = 1;
};

int32_t BoundedPoints() { return std::clamp<int32_t>(Plan().NumPoints, 1, kMaxPoints); }
MeasureRunState& Run() { return platform::ModuleState<MeasureRunState>(); }

// The block frame: whole records while at least half of the next point's
// record is waiting, at most the block limit, one yield after every point.
// halfRecord: 16 bytes for a forward record, 32 for both; a low-frequency
// point's record is 16 times longer. A short record, or one whose readings
// no receiver gives (RecordsPossible: words shifted by faults the count
// cannot see), ends the measurement as a time-out would (the driver reads
// InstrumentNotFound).
template <class Point>
std::string BlockFrame(int16_t& counter, int32_t halfRecord, Point point) {
  const int32_t points = BoundedPoints();
  const int32_t limit = measure::BlockLimit(points);
  const auto& lowFreq = Plan().PointLowFreq;
  for (int32_t handled = 0; handled < limit && counter < points; ++handled) {
    const int16_t flag = lowFreq[static_cast<size_t>(counter)];
    if (UsbBytesWaiting() < (flag ? halfRecord * 16 : halfRecord)) break;
    const auto p = static_cast<int16_t>(counter + 1);
    counter = p;
    if (!point(p, flag)) {
      Link().InstrumentNotFound = true;
      break;
    }
    platform::ui::DoEvents();
  }
  return "OK";
}

void Average(int n, int16_t p, double& re, double& im) {
  if (Run().averaging) Remote().Averager(n).AverData(p, re, im, re, im);
}

void Delay(double& re, double& im, double delay, int16_t p) {
  const SweepPlanState& plan = Plan();
  ApplyElectricalDelay(re, im, delay, re, im, p, plan.FreqStart, plan.FreqStep, plan.CWMode);
}

bool ConvertsToSysZo() {
  const EnhancementSettings& e = Enhancement();
  return e.ConvertToSysZo && !e.ExtZoMatch;
}

// Z0 step of a one-direction kind: the parameters it did not measure enter
// as placeholders and only the measured ones are written back, so that no
// placeholder ends up in a trace the data methods read out.
void ConvertOneDirection(int k, bool s11Measured, bool s21Measured, double s12ImPlaceholder) {
  if (!ConvertsToSysZo()) return;
  CorrectedDataState& d = CorrectedData();
  constexpr double ph = 1e-6;
  const double s11Re = s11Measured ? d.S11Re[k] : ph, s11Im = s11Measured ? d.S11Im[k] : 0;
  const double s21Re = s21Measured ? d.S21Re[k] : ph, s21Im = s21Measured ? d.S21Im[k] : 0;
  double o[8];
  RenormaliseZ0(50.0f, Enhancement().SysZo, s11Re, s11Im, ph, s12ImPlaceholder, s21Re, s21Im, ph,
                0, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]);
  if (s11Measured) d.S11Re[k] = o[0], d.S11Im[k] = o[1];
  if (s21Measured) d.S21Re[k] = o[4], d.S21Im[k] = o[5];
}

// Delays (S21, S12, S11, S22), de-embedding and the Z0 step of both kinds
// of the two-port sweep.
void FinishTwoPort(int16_t p) {
  const int k = p - 1;
  CorrectedDataState& d = CorrectedData();
  const RefPlaneRecord& ref = Enhancement().RefPlaneSet;
  if (ref.S21Length != 0) Delay(d.S21Re[k], d.S21Im[k], -ref.S21Delay, p);
  if (ref.S12Length != 0) Delay(d.S12Re[k], d.S12Im[k], -ref.S12Delay, p);
  if (ref.S11Length != 0) Delay(d.S11Re[k], d.S11Im[k], -2 * ref.S11Delay, p);
  if (ref.S22Length != 0) Delay(d.S22Re[k], d.S22Im[k], -2 * ref.S22Delay, p);
  if (Deembedding().DeembedOn) DeembedAll(k);
  if (ConvertsToSysZo())
    RenormaliseZ0(50.0f, Enhancement().SysZo, d.S11Re[k], d.S11Im[k], d.S12Re[k], d.S12Im[k],
                  d.S21Re[k], d.S21Im[k], d.S22Re[k], d.S22Im[k], d.S11Re[k], d.S11Im[k],
                  d.S12Re[k], d.S12Im[k], d.S21Re[k], d.S21Im[k], d.S22Re[k], d.S22Im[k]);
}

correction::PointOut CorrectedAt(int k) {
  CorrectedDataState& d = CorrectedData();
  return {d.S11Re[k], d.S11Im[k], d.S21Re[k], d.S21Im[k],
          d.S12Re[k], d.S12Im[k], d.S22Re[k], d.S22Im[k]};
}

// --- drivers ------------------------------------------------------------

struct KindSpec {
  char command;
  const char* noCalText;
  const char* timeoutText;
  int averagers;  // Averager1 .. AveragerN initialised
  int16_t RemoteState::*counter;
  std::string (*process)();
};

// The instrument's sweep stopped ("O", drained to "XX" within 2 s) and the
// link emptied: nothing of an abandoned sweep may reach the next one.
void AbandonSweep() { AbortCalSweep(); }

// The longest a measurement sleeps before it looks at the link again.
constexpr uint32_t kLongestIdleMs = 50;

std::string RunDriver(const KindSpec& s, bool twoPort) {
  SweepState& sw = Sweep();
  RemoteState& remote = Remote();
  LinkState& link = Link();
  if (!Cal().CalOn) {
    sw.SweepIdle = true;
    return s.noCalText;
  }
  // A run-time error inside the sweep must not leave the engine busy for
  // good: every later measurement would answer "".
  struct Idle {
    SweepState& sw;
    ~Idle() {
      sw.SweepIdle = true;
      sw.SweepRunning = false;
      sw.SweepStatusText = "Sweep Off";
    }
  } idle{sw};
  sw.SweepRunning = true;
  sw.SweepStatusText = "SWEEP ON";
  MeasureRunState& run = Run();
  run.points = BoundedPoints();
  run.averaging = sw.NumAverages > 1;
  if (run.averaging)
    for (int n = 1; n <= s.averagers; ++n) remote.Averager(n).init(run.points, sw.NumAverages);
  // A count below 1 (a cal file may hold 0) still measures once: "OK"
  // without a sweep would hand back the last measurement as a new one.
  const int sweeps = std::max<int>(sw.NumAverages, 1);
  const uint32_t timeout = measure::TimeoutMs(Plan().IFBWIndex, Plan().NumPoints);
  const std::string command(1, s.command);
  std::string result = "OK";
  // The first sweep empties a link whose past is unknown; each later one
  // follows a sweep checked to have framed.
  CountedReply exchange;
  for (int i = 1; i <= sweeps; ++i) {
    int16_t& counter = remote.*s.counter;
    counter = 0;
    if (i > 1) exchange.Restart();
    if (twoPort) link.InstrumentNotFound = false;
    UsbWrite(command);
    if (!twoPort) link.InstrumentNotFound = false;
    uint32_t since = clk::Now();
    int32_t waitingBefore = 0;
    while (counter < run.points) {
      const int32_t waiting = UsbBytesWaiting();
      if (waiting > 0) {
        const int16_t before = counter;
        result = s.process();
        // The time-out restarts when data arrive: a point processed, or
        // more bytes than last time. Part of a record that waits on its own
        // forever must not hold the measurement forever.
        if (counter != before || waiting > waitingBefore) since = clk::Now();
        waitingBefore = counter != before ? 0 : waiting;
      } else {
        // Until the link says bytes can come, within the time-out: the
        // window thread serves the other clients meanwhile instead of this
        // loop asking the link again and again.
        const uint32_t left = timeout - std::min(timeout, clk::Elapsed(since));
        clk::Sleep(std::min({UsbArrivalWaitMs(), left + 1, kLongestIdleMs}));
      }
      if (clk::Elapsed(since) > timeout) link.InstrumentNotFound = true;
      // A stream that lost its step (a recovery purged it, or records took
      // stray bytes) answers as no reply: its numbers are not the points.
      if (!exchange.Unbroken() || (counter >= run.points && !exchange.Framed()))
        link.InstrumentNotFound = true;
      if (link.InstrumentNotFound) {
        result = s.timeoutText;
        AbandonSweep();
        counter = static_cast<int16_t>(run.points);
        i = sweeps;
      }
    }
  }
  return result;
}

}  // namespace

// --- one-direction processors --------------------------------------------

std::string RemProcessS11Block() {
  RawDataState& r = RawData();
  CorrectedDataState& d = CorrectedData();
  const ErrorTermTable& t = Cal().ErrorTerms;
  const int16_t bw = Plan().IFBWIndex;
  return BlockFrame(Remote().PointsReceivedS11, 16, [&](int16_t p, int16_t flag) {
    const int k = p - 1;
    if (!ReadPointPort2(r.RawS11Re[k], r.RawS11Im[k], r.RawS21Re[k], r.RawS21Im[k], bw, flag) ||
        !RecordsPossible(k, false))
      return false;
    Average(1, p, r.RawS11Re[k], r.RawS11Im[k]);
    correction::OnePort(t, k, r.RawS11Re[k], r.RawS11Im[k], d.S11Re[k], d.S11Im[k]);
    const RefPlaneRecord& ref = Enhancement().RefPlaneSet;
    if (ref.S11Length != 0) Delay(d.S11Re[k], d.S11Im[k], -2 * ref.S11Delay, p);
    if (Deembedding().DeembedOn) DeembedS11(k);
    ConvertOneDirection(k, true, false, 0);
    return true;
  });
}

std::string RemProcessS21Block() {
  RawDataState& r = RawData();
  CorrectedDataState& d = CorrectedData();
  const ErrorTermTable& t = Cal().ErrorTerms;
  const int16_t bw = Plan().IFBWIndex;
  return BlockFrame(Remote().PointsReceived, 16, [&](int16_t p, int16_t flag) {
    const int k = p - 1;
    if (!ReadPointPort2(r.RawS11Re[k], r.RawS11Im[k], r.RawS21Re[k], r.RawS21Im[k], bw, flag) ||
        !RecordsPossible(k, false))
      return false;
    Average(2, p, r.RawS11Re[k], r.RawS11Im[k]);
    Average(1, p, r.RawS21Re[k], r.RawS21Im[k]);
    correction::Response(t, k, r.RawS21Re[k], r.RawS21Im[k], d.S21Re[k], d.S21Im[k]);
    const RefPlaneRecord& ref = Enhancement().RefPlaneSet;
    if (ref.S21Length != 0) Delay(d.S21Re[k], d.S21Im[k], -ref.S21Delay, p);
    if (Deembedding().DeembedOn) DeembedS21(k);
    ConvertOneDirection(k, false, true, 1e-6);
    return true;
  });
}

std::string RemProcessS11S21Block() {
  RawDataState& r = RawData();
  CorrectedDataState& d = CorrectedData();
  const ErrorTermTable& t = Cal().ErrorTerms;
  const int16_t bw = Plan().IFBWIndex;
  return BlockFrame(Remote().PointsReceived, 16, [&](int16_t p, int16_t flag) {
    const int k = p - 1;
    if (!ReadPointPort2(r.RawS11Re[k], r.RawS11Im[k], r.RawS21Re[k], r.RawS21Im[k], bw, flag) ||
        !RecordsPossible(k, false))
      return false;
    Average(1, p, r.RawS11Re[k], r.RawS11Im[k]);
    double s11cRe, s11cIm;  // corrected S11 before its delay
    correction::OnePort(t, k, r.RawS11Re[k], r.RawS11Im[k], s11cRe, s11cIm);
    d.S11Re[k] = s11cRe;
    d.S11Im[k] = s11cIm;
    const RefPlaneRecord& ref = Enhancement().RefPlaneSet;
    if (ref.S11Length != 0) Delay(d.S11Re[k], d.S11Im[k], -2 * ref.S11Delay, p);
    Average(2, p, r.RawS21Re[k], r.RawS21Im[k]);
    UpdateForwardIsolationTerm(r.RawS11Re[k], r.RawS11Im[k], p);
    correction::EnhancedResponse(t, k, r.RawS21Re[k], r.RawS21Im[k], s11cRe, s11cIm, d.S21Re[k],
                                 d.S21Im[k]);
    if (ref.S21Length != 0) Delay(d.S21Re[k], d.S21Im[k], -ref.S21Delay, p);
    if (Deembedding().DeembedOn) DeembedS11S21(k);
    ConvertOneDirection(k, true, true, 0);
    return true;
  });
}

// --- two-port processors ---------------------------------------------------

std::string RemProcessAllBlock() {
  RawDataState& r = RawData();
  const ErrorTermTable& t = Cal().ErrorTerms;
  const int16_t bw = Plan().IFBWIndex;
  return BlockFrame(Remote().PointsReceivedAll, 32, [&](int16_t p, int16_t flag) {
    const int k = p - 1;
    if (!ReadPointPort2(r.RawS11Re[k], r.RawS11Im[k], r.RawS21Re[k], r.RawS21Im[k], bw, flag) ||
        !ReadPointPort1(r.RawS22Re[k], r.RawS22Im[k], r.RawS12Re[k], r.RawS12Im[k], bw, flag) ||
        !RecordsPossible(k, true))
      return false;
    Average(1, p, r.RawS11Re[k], r.RawS11Im[k]);
    Average(2, p, r.RawS21Re[k], r.RawS21Im[k]);
    Average(3, p, r.RawS22Re[k], r.RawS22Im[k]);
    Average(4, p, r.RawS12Re[k], r.RawS12Im[k]);
    UpdateIsolationTerms(r.RawS11Re[k], r.RawS11Im[k], r.RawS22Re[k], r.RawS22Im[k], p);
    CorrectedDataState& d = CorrectedData();
    correction::Correct12Term(
        correction::TermsOf(t),
        {r.RawS11Re.data(), r.RawS11Im.data(), r.RawS21Re.data(), r.RawS21Im.data(),
         r.RawS12Re.data(), r.RawS12Im.data(), r.RawS22Re.data(), r.RawS22Im.data()},
        {d.S11Re.data(), d.S11Im.data(), d.S21Re.data(), d.S21Im.data(), d.S12Re.data(),
         d.S12Im.data(), d.S22Re.data(), d.S22Im.data()},
        k, 1);
    FinishTwoPort(p);
    return true;
  });
}

std::string RemProcessAllUTBlock() {
  RawDataState& r = RawData();
  const ErrorTermTable& t = Cal().ErrorTerms;
  const int16_t bw = Plan().IFBWIndex;
  return BlockFrame(Remote().PointsReceivedAll, 32, [&](int16_t p, int16_t flag) {
    const int k = p - 1;
    if (!ReadPointBoth(r.RawS11Re[k], r.RawS11Im[k], r.RawS21Re[k], r.RawS21Im[k], r.RawS12Re[k],
                       r.RawS12Im[k], r.RawS22Re[k], r.RawS22Im[k], bw, flag, p) ||
        !RecordsPossible(k, true))
      return false;
    Average(1, p, r.RawS11Re[k], r.RawS11Im[k]);
    Average(2, p, r.RawS21Re[k], r.RawS21Im[k]);
    Average(3, p, r.RawS22Re[k], r.RawS22Im[k]);
    Average(4, p, r.RawS12Re[k], r.RawS12Im[k]);
    UpdateIsolationTerms(r.RawS11Re[k], r.RawS11Im[k], r.RawS22Re[k], r.RawS22Im[k], p);
    // The raw transmissions keep the isolation-subtracted values.
    r.RawS21Re[k] -= t.EXRe()[k];
    r.RawS21Im[k] -= t.EXIm()[k];
    r.RawS12Re[k] -= t.EXRevRe()[k];
    r.RawS12Im[k] -= t.EXRevIm()[k];
    correction::UnknownThru(t, k, r.RawS11Re[k], r.RawS11Im[k], r.RawS21Re[k], r.RawS21Im[k],
                            r.RawS12Re[k], r.RawS12Im[k], r.RawS22Re[k], r.RawS22Im[k],
                            CorrectedAt(k));
    FinishTwoPort(p);
    return true;
  });
}

bool ReadRawPointAll(int16_t point, int16_t bandwidthIndex, int16_t lowFreq) {
  if (point < 1 || point > kMaxPoints) rt::Raise(rt::ErrSubscript);
  const SweepPlanState& plan = Plan();
  // Each raw sweep follows the plan in force with the factory correction.
  if (point == 1 && !Link().CorrectionsOff)
    InterpolateFactoryCorrection(plan.FreqStart, plan.FreqStep, BoundedPoints());
  double v[16];
  // The diagnostics reader reads both records in receiver order a1, b1, a2,
  // b2 and applies the factory correction exactly as the receivers need it.
  if (!ReadPointDiagnostics(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                            v[11], v[12], v[13], v[14], v[15], bandwidthIndex, lowFreq, point) ||
      !PointReaders().LastSamplesFit)
    return false;
  auto& rx = Remote().RawReceivers;
  const int k = point - 1;
  for (int i = 0; i < 16; ++i) rx[static_cast<size_t>(i)][static_cast<size_t>(k)] = v[i];
  return true;
}

std::string RemProcessRawBlock() {
  const int16_t bw = Plan().IFBWIndex;
  return BlockFrame(Remote().PointsReceivedAll, 32, [&](int16_t p, int16_t flag) {
    if (!ReadRawPointAll(p, bw, flag)) return false;
    auto& rx = Remote().RawReceivers;
    const auto k = static_cast<size_t>(p - 1);
    for (int n = 1; n <= 8; ++n)
      Average(n, p, rx[static_cast<size_t>(2 * n - 2)][k], rx[static_cast<size_t>(2 * n - 1)][k]);
    return true;
  });
}

namespace {

// The two-port driver picks its processor at every call: RAW, unknown thru
// or 12-term.
std::string ProcessTwoPort() {
  if (Remote().RawMode) return RemProcessRawBlock();
  if (Cal().CalUnknownThru) return RemProcessAllUTBlock();
  return RemProcessAllBlock();
}

constexpr KindSpec kS11{'F', "No Calibration (Measure S11)", "No Response (measure S11)", 1,
                        &RemoteState::PointsReceivedS11, RemProcessS11Block};
constexpr KindSpec kS21{'F', "No Calibration (measure S21)", "No Response (measure S21)", 2,
                        &RemoteState::PointsReceived, RemProcessS21Block};
constexpr KindSpec kS11S21{'F', "No Calibration (Measure All)", "No Response (measure S11+S21)", 2,
                           &RemoteState::PointsReceived, RemProcessS11S21Block};
constexpr KindSpec kAll{'A', "No Calibration (Measure All)", "No Response (measure all)", 8,
                        &RemoteState::PointsReceivedAll, ProcessTwoPort};

}  // namespace

std::string MeasureS11Once() { return RunDriver(kS11, false); }
std::string MeasureS21Once() { return RunDriver(kS21, false); }
std::string MeasureS11S21Once() { return RunDriver(kS11S21, false); }
std::string MeasureAllOnce() { return RunDriver(kAll, true); }

std::string MeasureOnce() {
  SweepState& sw = Sweep();
  RemoteState& remote = Remote();
  const CalibrationState& cal = Cal();
  if (!sw.SweepIdle || sw.SweepRunning) return "";
  remote.GroupDelayStale.fill(true);
  remote.TimeDomainStale.fill(true);
  if (!cal.CalS11 && !cal.CalS21 && !cal.Cal12Term && !cal.CalS11S21 && !remote.RawMode)
    return "No cal";
  sw.SweepIdle = false;
  if (remote.RawMode) {
    const std::string result = MeasureAllOnce();
    Remote().RawMode = false;
    return result;
  }
  if (cal.Cal12Term) return MeasureAllOnce();
  if (cal.CalS11) return MeasureS11Once();
  if (cal.CalS21) return MeasureS21Once();
  return MeasureS11S21Once();
}
