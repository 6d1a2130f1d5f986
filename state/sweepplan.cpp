#include "state/sweepplan.h"

#include <algorithm>
#include <cmath>

#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"

namespace sweepplan {

namespace {

constexpr const char* kFreqTitle = "Sweep Freq Set";
constexpr double kMinStart = 300000;   // Hz
constexpr double kCentreSpanFine = 125000000;  // at or below: whole hertz

// An entry so large that it leaves the Double range is an overflow, as the
// runtime's arithmetic would report it.
double Checked(double x) {
  if (!std::isfinite(x)) rt::Raise(rt::ErrOverflow);
  return x;
}

// Nearest 10 Hz, halves up.
double To10Hz(double hz) { return rt::Int(hz / 10 + 0.5) * 10; }

PlanMessage Warn(const char* text) { return {text, kFreqTitle, platform::ui::vbExclamation}; }

bool ValidCount(int32_t n) { return PointCountIndex(n) >= 0 && n != 0; }

void RequireCount(int32_t n) {
  if (!ValidCount(n)) rt::Raise(rt::ErrInvalidCall, "SweepPlan", "Invalid number of points");
}

}  // namespace

bool IsTimeDomainCount(int32_t n) { return n == 512 || n == 1024 || n == 2048 || n == 4096; }

int PointCountIndex(int32_t numPoints) {
  if (numPoints == 0) return 1;
  for (size_t i = 0; i < kPointCounts.size(); ++i)
    if (kPointCounts[i].count == numPoints) return static_cast<int>(i);
  return -1;
}

int32_t PointCountAt(int listIndex) {
  if (listIndex < 0 || listIndex >= static_cast<int>(kPointCounts.size()))
    rt::Raise(rt::ErrSubscript);
  return kPointCounts[listIndex].count;
}

void ShowPlanMessages(const PlanMessages& messages) {
  for (const auto& m : messages) platform::ui::MsgBox(m.text, m.style, m.title);
}

std::optional<PlanMessage> CheckTimeDomainDisplay(int32_t newCount, int32_t previousCount,
                                                  const std::array<bool, 4>& graphIsTD,
                                                  RuleSet rules) {
  if (rules == RuleSet::TavrinLink) return std::nullopt;
  for (int g = 0; g < 4; ++g) {
    if (!graphIsTD[g]) continue;
    if (!IsTimeDomainCount(newCount))
      return PlanMessage{"Invalid number of sweep points for display #" + std::to_string(g + 1) +
                             ". Use even number when a graph is set to time domain or change "
                             "display type.",
                         "", platform::ui::vbOKOnly};
    if (newCount > previousCount)
      return PlanMessage{"Interpolating from a TD calibration (even number of sweep points) to "
                         "another with a higher number of points is not supported.",
                         "", platform::ui::vbOKOnly};
  }
  return std::nullopt;
}

float NormaliseTestLevel(double entered) {
  double level = rt::Round(Checked(entered), 1);
  if (level < -20) level = -20;
  if (level > 6) level = 6;
  return static_cast<float>(level);
}

bool LevelDiffersFromCal(const SweepPlanState& plan) {
  if (!std::isnan(plan.CalLevelApplied)) return plan.TestLevel != plan.CalLevelApplied;
  return rt::CInt(plan.TestLevel) != plan.CalLevel;
}

std::string StepPanelText(bool cwMode, double freqStep) {
  if (cwMode) return " CW";
  if (freqStep > 100000) return rt::Format(freqStep / 1000000, "###0.0000") + " MHz";
  return rt::Format(freqStep / 1000, "###0.0000") + " kHz";
}

std::string LevelPanelText(float testLevel) {
  const bool whole = testLevel == std::round(testLevel);
  return "P1 Level: " + rt::Format(testLevel, whole ? "#0" : "#0.0") + "dBm";
}

EnteredFrequencies EnterStartStop(double enteredStart, double enteredStop, double freqUnit,
                                  double freqMax, RuleSet rules) {
  const bool link = rules == RuleSet::TavrinLink;
  EnteredFrequencies r;
  r.FreqStart = To10Hz(Checked(enteredStart * freqUnit));
  if (r.FreqStart < kMinStart) {
    // Tavrin's own window raises a low start to 3 MHz, not 300 kHz.
    r.messages.push_back(Warn(link ? "Start Freq < minimum allowed" : "Start Freq < 300kHz"));
    r.FreqStart = link ? kMinStart : 3000000;
  }
  if (r.FreqStart > freqMax) {
    r.messages.push_back(Warn(link ? "Start Freq > Stop Freq" : "Start Freq > maximum allowed"));
    r.FreqStart = link ? kMinStart : freqMax;
  }
  r.FreqStop = To10Hz(Checked(enteredStop * freqUnit));
  if (r.FreqStop <= r.FreqStart) {
    r.messages.push_back(Warn("Stop Frequency < Start Frequency"));
    r.FreqStop = freqMax;
  }
  if (r.FreqStop > freqMax) {
    r.messages.push_back(Warn("Stop Freq > maximum allowed"));
    r.FreqStop = freqMax;
  }
  return r;
}

namespace {
// Above 125 MHz to the nearest 10 Hz, otherwise to the nearest hertz.
double CentreSpanRound(double hz) {
  return hz > kCentreSpanFine ? To10Hz(hz) : rt::Int(hz + 0.5);
}
}  // namespace

EnteredFrequencies EnterCentreSpan(double enteredCentre, double enteredSpan, double freqUnit,
                                   double freqMax, RuleSet rules) {
  const bool link = rules == RuleSet::TavrinLink;
  EnteredFrequencies r;
  r.FreqCentre = CentreSpanRound(Checked(enteredCentre * freqUnit));
  r.FreqSpan = CentreSpanRound(Checked(enteredSpan * freqUnit));
  r.FreqStart = r.FreqCentre - r.FreqSpan / 2;
  r.FreqStop = r.FreqStart + r.FreqSpan;
  if (r.FreqStart < kMinStart) {
    r.messages.push_back(Warn("Resulting start Freq < 300KHz"));
    r.FreqStart = kMinStart;  // the stop stays where it was
  }
  if (r.FreqStart > freqMax) {
    // Tavrin's own window uses the constant 6 GHz here, not FreqMax.
    r.messages.push_back(Warn(link ? "Resulting start exceeds maximum allowed"
                                   : "Resulting start freq exceeds maximum allowed"));
    r.FreqStart = link ? freqMax : 6000000000.0;
  }
  if (r.FreqStop > freqMax) {
    r.messages.push_back(Warn(link ? "Resulting stop exceed maximum allowed"
                                   : "Resulting stop Freq > maximum allowed"));
    r.FreqStop = freqMax;
  }
  if (r.FreqStart >= r.FreqStop) {
    r.messages.push_back(Warn("Stop Frequency < Start Frequency"));
    r.FreqStop = freqMax;
  }
  return r;
}

bool StepCheckApplies(double freqStart, double freqStop, int32_t numPoints, RuleSet rules) {
  RequireCount(numPoints);
  if (numPoints == 1024 || numPoints == 2048 || numPoints == 4096) return false;
  const double minStep = rules == RuleSet::TavrinLink ? 100 : 10;
  return (freqStop - freqStart) / (numPoints - 1) < minStep;
}

PlanMessage StepQuestion() {
  return {"The freq step required is too small. Click YES to increase the span or NO to reduce "
          "number of sweep points.",
          "Test Signals", platform::ui::vbYesNo};
}

int FewerPointsIndex(int listIndex, double freqStart, double freqStop, int32_t numPoints) {
  PointCountAt(listIndex);  // bounds
  RequireCount(numPoints);
  const double step = (freqStop - freqStart) / (numPoints - 1);
  // A start and stop that coincide (both clamped to the maximum) give no
  // step at all: as few points as the list offers.
  if (!(step > 0)) return 0;
  const double k = rt::Int(std::sqrt(100 / step) + 0.5);
  return k >= listIndex ? 0 : listIndex - static_cast<int>(k);
}

StartStop WidenSpan(double freqStart, double freqStop, int32_t numPoints, double freqMax) {
  RequireCount(numPoints);
  const double mid = (freqStop + freqStart) / 2;
  StartStop r;
  r.FreqStart = 10 * rt::Round((mid - 10 * rt::Int(numPoints / 2.0)) / 10);
  if (r.FreqStart < kMinStart) r.FreqStart = kMinStart;
  r.FreqStop = r.FreqStart + 10.0 * numPoints;
  if (r.FreqStop > freqMax) {
    r.FreqStop = freqMax;
    r.FreqStart = freqMax - 10.0 * numPoints;
  }
  return r;
}

namespace {
struct FixedGrid {
  int32_t count;
  double wideStart, wideStop;      // FreqMax above 3 GHz
  double narrowStart, narrowStop;  // otherwise
};
constexpr FixedGrid kFixedGrids[] = {
    {512, 11718750, 6000000000.0, 6250000, 3200000000.0},
    {1024, 5859370, 5999994880.0, 3125000, 3200000000.0},
    {2048, 2929680, 5999984640.0, 1250500, 2561024000.0},
    {4096, 1464840, 5999984640.0, 781250, 3200000000.0},
};
}  // namespace

PlanGrid MakeGrid(double freqStart, double freqStop, int32_t numPoints, double freqMax) {
  RequireCount(numPoints);
  PlanGrid g;
  g.FreqStart = freqStart;
  g.FreqStop = freqStop;
  if (IsTimeDomainCount(numPoints)) {
    if (freqStart * numPoints <= freqMax) {
      g.FreqStep = freqStart;
      g.FreqStop = freqStart * numPoints;
    } else {
      for (const auto& f : kFixedGrids) {
        if (f.count != numPoints) continue;
        const bool wide = freqMax > 3000000000.0;
        g.FreqStart = g.FreqStep = wide ? f.wideStart : f.narrowStart;
        g.FreqStop = wide ? f.wideStop : f.narrowStop;
      }
    }
  } else {
    g.FreqStep = rt::Int((freqStop - freqStart) / (numPoints - 1) / 10 + 0.5) * 10;
    // A span below half a 10 Hz step per point (a 1 Hz span with fewer
    // points asked for) rounds to no step: every point at one frequency,
    // which is CW mode's plan, not a sweep. The grid's least step holds,
    // inside the instrument's top.
    if (g.FreqStep == 0 && numPoints > 1) {
      g.FreqStep = 10;
      if (g.FreqStart + g.FreqStep * (numPoints - 1) > freqMax)
        g.FreqStart = std::max(kMinStart, freqMax - g.FreqStep * (numPoints - 1));
    }
  }
  g.FreqStop = g.FreqStart + g.FreqStep * (numPoints - 1);
  g.FreqSpan = g.FreqStep * (numPoints - 1);
  g.FreqCentre = g.FreqStart + g.FreqStep * rt::Int(numPoints / 2.0 - 0.5);
  return g;
}

float NormaliseCwTime(double enteredMs) {
  double ms = rt::Round(Checked(enteredMs), 1);
  ms = std::clamp(ms, 0.5, 220.0);
  return static_cast<float>(ms);
}

TimeAxis TimeDomainAxis(const PlanGrid& grid, int32_t numPoints) {
  RequireCount(numPoints);
  if (!(grid.FreqStart > 0) || !(grid.FreqStop > grid.FreqStart))
    rt::Raise(rt::ErrDivByZero);
  TimeAxis t;
  t.TimeStart = -5;
  t.TDSpan = static_cast<float>((numPoints - 1) / (grid.FreqStop - grid.FreqStart) * 1e9);
  t.TimeStep = 1e9 / (2.0 * numPoints * grid.FreqStart);
  // The display samples lie at TimeStart + (i - 1)*TimeStep; the axis ends at
  // the last of them rather than at a fixed 50 ns, so labels and samples agree.
  t.TimeStop = t.TimeStart + t.TimeStep * (numPoints - 1);
  return t;
}

NormalisedPlan NormaliseEntry(const PlanEntry& entry, double freqMax, StepChoice answer,
                              RuleSet rules) {
  NormalisedPlan r;
  r.PointsListIndex = entry.PointsListIndex;
  r.NumPoints = PointCountAt(entry.PointsListIndex);
  r.TestLevel = NormaliseTestLevel(entry.Level);

  EnteredFrequencies f =
      entry.CentreSpan
          ? EnterCentreSpan(entry.Text1, entry.Text2, entry.FreqUnit, freqMax, rules)
          : EnterStartStop(entry.Text1, entry.Text2, entry.FreqUnit, freqMax, rules);
  r.messages = std::move(f.messages);
  double start = f.FreqStart, stop = f.FreqStop;

  r.stepQuestionAsked = StepCheckApplies(start, stop, r.NumPoints, rules);
  if (r.stepQuestionAsked && answer == StepChoice::FewerPoints) {
    r.PointsListIndex = FewerPointsIndex(r.PointsListIndex, start, stop, r.NumPoints);
    r.NumPoints = PointCountAt(r.PointsListIndex);
  }
  r.stopBeforeWidening = stop;
  // A start and stop that coincide have no step at any count: the fewest
  // points get the wider span too, since a swept plan of step 0 is no grid
  // (its time axis divides by the span, the readers refuse it).
  const bool widen = answer == StepChoice::WiderSpan || !(stop > start);
  if (r.stepQuestionAsked && widen) {
    StartStop w = WidenSpan(start, stop, r.NumPoints, freqMax);
    start = w.FreqStart;
    stop = w.FreqStop;
  }

  r.grid = MakeGrid(start, stop, r.NumPoints, freqMax);
  if (entry.CW) {
    r.cwTime = NormaliseCwTime(entry.CWTime);
    r.grid.FreqStep = 0;  // every point at FreqStart; the stop keeps the swept value
  } else if (IsTimeDomainCount(r.NumPoints)) {
    r.timeAxis = TimeDomainAxis(r.grid, r.NumPoints);
  }
  return r;
}

}  // namespace sweepplan
