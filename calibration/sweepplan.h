#pragma once
// The frequency plan every measurement follows: module-level variables that
// every subsystem reads directly, reached through Plan().
#include <array>
#include <cstdint>

#include "platform/state.h"

inline constexpr int kMaxPoints = 10001;  // per-point arrays have bounds 0..10000

struct SweepPlanState {
  double FreqStart = 0;      // Hz, point 1; in CW mode the one CW frequency
  double FreqStop = 0;       // Hz, last point
  double FreqStep = 0;       // Hz; 0 in CW mode
  int32_t NumPoints = 0;     // one of the allowed counts, never above 10001
  double FreqCentre = 0;     // Hz
  double FreqSpan = 0;       // Hz
  double FreqUnit = 0;       // entry unit multiplier: 1e3, 1e6 or 1e9
  bool CWMode = false;       // CW (time) sweep: every point at FreqStart
  float CWTimePerPoint = 0;  // ms
  float CWTimeLoaded = 0;    // ms, last sent to the instrument
  float TestLevel = 0;       // dBm, port-1 test level
  int16_t CalLevel = 0;      // dBm, TestLevel rounded when the calibration was applied
  int16_t IFBWIndex = 0;     // 0..10: 140k 70k 35k 15k 10k 5k 1k 500 100 50 10 Hz
  int16_t NumAverages = 0;   // sweeps averaged, 1 = off
  bool SweepLoaded = false;  // a plan has been downloaded to the instrument
  std::array<int16_t, kMaxPoints> PointLowFreq{};  // 1 where the point is at or below 900 kHz
  double TimeStart = 0;      // ns, time-domain axis
  double TimeStop = 0;       // ns
  double TimeStep = 0;       // ns
  float TDSpan = 0;          // ns
  double FreqMax = 0;        // Hz, highest frequency the instrument accepts
};

inline SweepPlanState& Plan() { return platform::ModuleState<SweepPlanState>(); }
