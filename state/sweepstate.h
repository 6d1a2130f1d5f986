#pragma once
// State shared by the sweep controls, the continuous sweep loops, their point
// processing and the main-window timers. Controls that change an instrument
// setting while a sweep runs only raise a pending flag here; the loop applies
// it between two sweeps. Reached through Sweep().
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/state.h"

class MovingAver;

struct SweepState {
  SweepState();
  ~SweepState();
  SweepState(const SweepState&) = delete;
  SweepState& operator=(const SweepState&) = delete;

  bool SweepRunning = false;   // a loop must go on
  bool SweepIdle = true;       // no loop is active; settings apply at once only then
  bool RestartTimer1 = false;  // another window stopped the temperature timer
  bool AverChangePending = false;
  bool AverOffPending = false;
  bool LevelChangePending = false;
  bool BandwidthChangePending = false;
  int16_t NumAverages = 1;      // averages in use, 1 = averaging off
  int16_t AveragesSetting = 0;  // configured averages, taken over when averaging is switched on
  int16_t TriggerMode = 0;      // in force: 0 free run, 1 positive edge, 2 negative edge, 4 manual
  int16_t TriggerModeNew = 0;   // requested; sent between sweeps when it differs
  bool ShutdownRequested = false;  // exit confirmed during a sweep
  bool CalStepState = false;       // Calibration pressed during a sweep
  bool RestartRequested = false;   // Re-Start confirmed during a sweep
  bool RedrawTick = false;         // 300 ms redraw request from Timer4
  std::string SweepStatusText;     // "SWEEP ON" or "Sweep Off", status panel 5
  // Points of the current sweep already processed, per loop: S11, S21, and
  // the S11+S21 and full two-port loops.
  int16_t PointsReceived = 0;
  int16_t SweepPointIndex = 0;
  int16_t SweepDrawPos = 0;
  // Timer1 ticks so far, counted up to 60: the first ten minutes read the
  // temperature every 10 s, later every minute.
  int16_t Timer1Ticks = 0;        // temperature ticks at the start-up interval, up to 60
  bool Timer1Busy = false;         // cleared by the default settings

  // The four running averagers, created on first use.
  MovingAver& SweepAver1() { return Aver(0); }
  MovingAver& SweepAver2() { return Aver(1); }
  MovingAver& SweepAver3() { return Aver(2); }
  MovingAver& SweepAver4() { return Aver(3); }

 private:
  MovingAver& Aver(int i);
  std::array<std::unique_ptr<MovingAver>, 4> aver_;
};

inline SweepState& Sweep() { return platform::ModuleState<SweepState>(); }

// The corrected S-parameters of the last sweep, point n at index n - 1:
// written by the sweep loops, read by the graphs and the memory hold, and
// saved with the state.
struct CorrectedDataState {
  static constexpr int32_t kAllPoints = 10001;
  std::array<double, kAllPoints> S11Re{}, S11Im{}, S21Re{}, S21Im{};
  std::array<double, kAllPoints> S12Re{}, S12Im{}, S22Re{}, S22Im{};
  // Points 1..PlanPoints belong to the plan in force; the others are of no
  // plan (placeholders after a plan change), and no graph draws or marker
  // reads them. A new plan sets 0, a sweep raises it as its points come in,
  // and a calibration file or a measurement loaded into the data sets all.
  int32_t PlanPoints = kAllPoints;
};

inline CorrectedDataState& CorrectedData() { return platform::ModuleState<CorrectedDataState>(); }

// A new plan: every point holds the "nothing measured" placeholder (1e-6, a
// signal 120 dB down), so that nothing of the plan before is drawn, read out
// or saved at the new frequencies, and none is of the new plan yet.
inline void ForgetCorrectedData(CorrectedDataState& d) {
  for (auto* re : {&d.S11Re, &d.S21Re, &d.S12Re, &d.S22Re}) re->fill(1e-6);
  for (auto* im : {&d.S11Im, &d.S21Im, &d.S12Im, &d.S22Im}) im->fill(0);
  d.PlanPoints = 0;
}

// Whether point k (0-based) holds anything measured: a point where every
// parameter holds a placeholder (1e-6, or the defaults' 0, imaginary 0)
// holds none. The data a file or the defaults give carry no count of their
// own; a sweep fills its points from the first on.
inline bool HoldsMeasurement(const CorrectedDataState& d, size_t k) {
  const auto placeholder = [k](const auto& re, const auto& im) {
    return (re[k] == 1e-6 || re[k] == 0) && im[k] == 0;
  };
  return !(placeholder(d.S11Re, d.S11Im) && placeholder(d.S21Re, d.S21Im) &&
           placeholder(d.S12Re, d.S12Im) && placeholder(d.S22Re, d.S22Im));
}

// PlanPoints for data of n points not taken by a sweep now (a file's): up to
// the last point that holds a measurement, all when that is the last.
inline int32_t MeasuredPlanPoints(const CorrectedDataState& d, int32_t n) {
  n = n < 0 ? 0 : n > CorrectedDataState::kAllPoints ? CorrectedDataState::kAllPoints : n;
  int32_t last = n;
  while (last > 0 && !HoldsMeasurement(d, static_cast<size_t>(last - 1))) --last;
  return last == n ? CorrectedDataState::kAllPoints : last;
}
