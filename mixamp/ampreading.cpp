/*
 * Steps the analyser's port-1 level at one plan point, corrects each reading with that point's
 * forward terms, and supplies the arithmetic that turns readings into levels and compression
 * results. A run sets a level, parks on the point and reads, with a probe between the steps, so a
 * lost instrument ends it early. Plan, sweep and calibration state are shared with the rest of the
 * program; the code here writes only Plan().TestLevel itself, and puts it back. PlanMiddle and
 * ThruCalRecord keep copies of plan values, by which they later tell whether the plan has changed.
 */
#include "mixamp/ampreading.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "link/cwtiming.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "link/tables.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/bytepack.h"
#include "rfmath/complex.h"
#include "rfmath/regression.h"
#include "state/calstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace amp {

namespace ui = platform::ui;

namespace {

constexpr int kOverloadPanel = 3;
constexpr int kSweepStatusPanel = 5;

void NoResponse(const char* title) { ui::MsgBox("No Response", ui::vbCritical, title); }

// Puts TestLevel back on every way out of a level run.
class TestLevelKeeper {
 public:
  // A run overwrites the shared TestLevel at every step; holding the old value here lets the
  // destructor restore it on the early returns too.
  TestLevelKeeper() : saved_(Plan().TestLevel) {}
  ~TestLevelKeeper() { Plan().TestLevel = saved_; }
  TestLevelKeeper(const TestLevelKeeper&) = delete;
  TestLevelKeeper& operator=(const TestLevelKeeper&) = delete;
  float Saved() const { return saved_; }

 private:
  float saved_;
};

// The bytes are swapped because BytesToInteger takes the low one first: hex 01 2C at `high` gives
// 300, FF FE gives -2. The caller must make sure that high + 1 is inside s.
int16_t SignedWord(const std::string& s, size_t high) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(s[high + 1]), static_cast<uint8_t>(s[high])};
  return BytesToInteger(bytes);
}

}  // namespace

bool Probe() {
  CheckInstrument();
  return !Link().InstrumentNotFound;
}

void EnableTimer1(bool on) {
  if (const auto& set = Form1Host().SetTimer1Enabled) set(on);
}

void ParkOnPoint(int16_t n) {
  UsbWrite("YN");
  // Point 300 goes out as the bytes 1 and 44 (300 - 256).
  const int hi = n / 256;
  UsbWrite(ByteString{static_cast<char>(hi), static_cast<char>(n - 256 * hi)});
}

void OverloadWatch(double b2, bool clipped) {
  if (!(b2 * 1e4 > kOverloadB2 * 1e4) && !clipped) return;
  const StatusPanels& panels = MainStatusPanels();
  if (panels.SetText) panels.SetText(kOverloadPanel, kPort2Overload);
  if (panels.Refresh) panels.Refresh();
  const OverloadHooks& h = OverloadHost();
  // Only the beep depends on Timer2. The panel text and StartTimer2 are repeated at each
  // overloaded reading.
  const bool running = h.Timer2Enabled && h.Timer2Enabled();
  if (!running && h.Beep) h.Beep();
  if (h.StartTimer2) h.StartTimer2();
}

bool ReadLevelsAtPoint(const LevelRun& run, LevelReadings& out) {
  if (run.measurement) EnableTimer1(false);
  if (!Probe()) {
    NoResponse(run.title);
    return false;
  }
  TestLevelKeeper keep;
  if (const auto& set = MainStatusPanels().SetText) set(kSweepStatusPanel, Sweep().SweepStatusText);

  // LevelRun counts points from 1, while the error terms and the level sender take an index from
  // 0; ParkOnPoint still gets the number from 1.
  const int16_t p = static_cast<int16_t>(run.point - 1);
  const CalibrationState& cal = Cal();
  const double exRe = cal.ErrorTerms.EXRe()[p], exIm = cal.ErrorTerms.EXIm()[p];
  const double ettRe = cal.ErrorTerms.ETTRe()[p], ettIm = cal.ErrorTerms.ETTIm()[p];
  // With highestDbm 3 and 24 levels the last step, k = 23, is -20 dBm. The count must not exceed
  // kMaxLevels, the size of the arrays in `out`.
  for (int k = 0; k < run.levels; ++k) {
    Plan().TestLevel = static_cast<float>(run.highestDbm - k);
    SetPort1LevelP1dB(p);
    // The level sender switches Timer1 on again when it is done.
    if (run.measurement) EnableTimer1(false);
    if (!Probe()) {
      NoResponse(run.title);
      return false;
    }
    ParkOnPoint(run.point);
    if (run.waitMs) DelayMs(1);
    if (!Probe()) {
      NoResponse(run.title);
      return false;
    }
    SetDirection("Forward");
    double mRe = 0, mIm = 0, b2 = 0;
    if (!ReadCwRatio(mRe, mIm, b2)) {
      NoResponse(run.title);
      return false;
    }
    CDiv(mRe - exRe, mIm - exIm, ettRe, ettIm, out.SRe[k], out.SIm[k]);
    out.B2[k] = b2;
    if (run.overloadWatch) OverloadWatch(b2, PointReaders().LastCwB2Clipped);
  }

  // Restored by hand before the sender runs, since the destructor would come too late for it.
  // Timer1 is not paused after this send, so a completed run leaves it on.
  Plan().TestLevel = keep.Saved();
  SetPort1LevelP1dB(p);
  if (!Probe()) {
    NoResponse(run.title);
    return false;
  }
  ParkOnPoint(run.point);
  return true;
}

void BuildLevelTable(LevelTable& table) {
  const std::string s = GetSensorFactorTable();
  // 1750 entries need 7000 characters. Checking before the loop leaves the table untouched when
  // the string is short.
  if (s.size() < 4 * static_cast<size_t>(kLevelTableEntries))
    rt::Raise(rt::ErrSubscript, "Init_Int_PwrMeter");
  for (size_t j = 0; j < table.size(); ++j) {
    table[j].B = static_cast<float>(SignedWord(s, 4 * j) / 1000.0);
    table[j].A = static_cast<float>(SignedWord(s, 4 * j + 2) / 10.0);
  }
}

double ReceiverLevelDbm(const LevelTable& table, double fHz, double m) {
  const LevelTableEntry& e = table[static_cast<size_t>(SensorCalFactorIndex(fHz))];
  if (e.A == 0) rt::Raise(rt::ErrInvalidCall, "ReceiverLevel");
  // With A = 100 and B = -5, m = 10000 gives a ratio of 10, so 20 - 5 = 15 dBm.
  return 20 * Log10Floor(m / 10 / e.A) + e.B;
}

std::optional<int32_t> SnapToPlan(double mhz) {
  const SweepPlanState& plan = Plan();
  if (plan.FreqStep == 0) return 0;
  // Rounds to the nearest point: from 1 MHz in 0.5 MHz steps, 2.2 MHz gives Int(2.4 + 0.5) = 2,
  // the point at 2 MHz.
  const double i = rt::Int((mhz * 1e6 - plan.FreqStart) / plan.FreqStep + 0.5);
  // Written as a negated range test so that a NaN is refused as well.
  if (!(i >= 0 && i <= plan.NumPoints - 1)) return std::nullopt;
  return static_cast<int32_t>(i);
}

std::string PointFrequencyText(int32_t index) {
  const SweepPlanState& plan = Plan();
  return rt::Format((index * plan.FreqStep + plan.FreqStart) / 1e6, "###0.0000");
}

std::string MidPlanFrequencyText() {
  const SweepPlanState& plan = Plan();
  try {
    const double i = rt::Int(plan.NumPoints / 2.0 + 0.5);
    return rt::Format((plan.FreqStart + i * plan.FreqStep) / 1e6, "###0.0000");
  } catch (const rt::Error&) {
    return rt::Format((plan.FreqStart + (plan.FreqStop - plan.FreqStart) / 2) / 1e6, "###0.0000");
  }
}

std::optional<std::string> PlanMiddle::TextIfPlanChanged() {
  const SweepPlanState& plan = Plan();
  if (taken_ && plan.FreqStart == freqStart_ && plan.FreqStep == freqStep_ &&
      plan.FreqStop == freqStop_ && plan.NumPoints == numPoints_)
    return std::nullopt;
  taken_ = true;
  freqStart_ = plan.FreqStart;
  freqStep_ = plan.FreqStep;
  freqStop_ = plan.FreqStop;
  numPoints_ = plan.NumPoints;
  return MidPlanFrequencyText();
}

double ChartLower(double lower) {
  // A lower value of 1.5 gives Int(0.5) = 0 and so -0.5; in ChartUpper, -0.3 gives Int(0.7) = 0
  // and so 0.5.
  const double v = rt::Int(lower - 1);
  return v == 0 ? -0.5 : v;
}
double ChartUpper(double upper) {
  const double v = rt::Int(upper + 1);
  return v == 0 ? 0.5 : v;
}

double FoldDegrees(double d) {
  // 190 becomes -170. A half turn can come out with either sign, 540 as -180 for instance, so the
  // next line settles on +180.
  double r = std::remainder(d, 360.0);
  if (r == -180) r = 180;
  return r;
}

// For gains 18.5, 19.1, 19.8, 20 and g0 = 20 the drops are 1.5, 0.9, 0.2 and 0, so index 1 is
// returned. An empty span gives -1, which is no valid index.
int CompressionLevel(std::span<const double> gains, double g0) {
  const int last = static_cast<int>(gains.size()) - 1;
  int k = last;
  for (int j = last - 1; j >= 0; --j)
    if (std::abs(1 - (g0 - gains[static_cast<size_t>(j)])) <
        std::abs(1 - (g0 - gains[static_cast<size_t>(k)])))
      k = j;
  return k;
}

// At the ends of a longer list the window shrinks to three levels (k = 0 gives 0..2), just enough
// for a parabola.
FitWindow FitWindowAround(int k, int last) { return {std::max(k - 2, 0), std::min(k + 2, last)}; }

std::optional<double> QuadraticAt(RegressionObject& fit, std::span<const double> x,
                                  std::span<const double> y, FitWindow w, double x0) {
  fit.init();
  fit.Degree(2);
  std::set<double> distinct;
  try {
    for (int j = w.first; j <= w.last; ++j) {
      fit.XYAdd(x[static_cast<size_t>(j)], y[static_cast<size_t>(j)]);
      distinct.insert(x[static_cast<size_t>(j)]);
    }
  } catch (const rt::Error&) {
    // Powers whose fourth powers overflow (an attenuation typed as
    // -1E+144 dB moves them there): no parabola, as with too few of them.
    return std::nullopt;
  }
  // Repeated x values add points but do not fix the curvature: five levels with only two distinct
  // powers are refused here, before any coefficient is asked for.
  if (distinct.size() < 3) return std::nullopt;
  const double v = fit.Coeff(2) * x0 * x0 + fit.Coeff(1) * x0 + fit.Coeff(0);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

void ThruCalRecord::Capture(int32_t first, int32_t count, bool overPlan) {
  const SweepPlanState& plan = Plan();
  const CalibrationState& cal = Cal();
  first_ = first;
  count_ = count;
  overPlan_ = overPlan;
  freqStart_ = plan.FreqStart;
  freqStep_ = plan.FreqStep;
  numPoints_ = plan.NumPoints;
  calS21_ = cal.CalS21;
  calS11S21_ = cal.CalS11S21;
  cal12Term_ = cal.Cal12Term;
  calUnknownThru_ = cal.CalUnknownThru;
  // Four values per point are stored in the order ETT re, ETT im, EX re, EX im; StillHolds walks
  // them in the same order, so both loops must change together.
  terms_.clear();
  terms_.reserve(4 * static_cast<size_t>(count));
  const ErrorTermTable& t = cal.ErrorTerms;
  for (int32_t i = first; i < first + count; ++i) {
    terms_.push_back(t.ETTRe()[i]);
    terms_.push_back(t.ETTIm()[i]);
    terms_.push_back(t.EXRe()[i]);
    terms_.push_back(t.EXIm()[i]);
  }
  valid_ = true;
}

bool ThruCalRecord::StillHolds() const {
  if (!valid_) return false;
  const SweepPlanState& plan = Plan();
  const CalibrationState& cal = Cal();
  // Compared before the terms, so the indexes used below belong to a plan with the same number of
  // points. The members are plain copies, so exact comparison detects a change without a
  // tolerance.
  if (plan.FreqStart != freqStart_ || plan.FreqStep != freqStep_ || plan.NumPoints != numPoints_)
    return false;
  if (cal.CalS21 != calS21_ || cal.CalS11S21 != calS11S21_ || cal.Cal12Term != cal12Term_ ||
      cal.CalUnknownThru != calUnknownThru_)
    return false;
  const ErrorTermTable& t = cal.ErrorTerms;
  size_t k = 0;
  for (int32_t i = first_; i < first_ + count_; ++i) {
    if (t.ETTRe()[i] != terms_[k] || t.ETTIm()[i] != terms_[k + 1] || t.EXRe()[i] != terms_[k + 2] ||
        t.EXIm()[i] != terms_[k + 3])
      return false;
    k += 4;
  }
  return true;
}

}  // namespace amp
