#pragma once
// What the calibration window's steps leave for the solvers beside the
// measured standards of calstate.h: the transmission read while reflection
// standards terminate the ports (the leakage the isolation model is fitted
// to) and the unknown thru's approximate length. Like the measured
// standards, these outlive every showing of the window. Reached through
// CalSteps().
#include "platform/state.h"
#include "state/calstate.h"

// The leakage readings, named by the standards on the two ports. The
// isolation model knows the same arrays by its own case names:
//   EXShortShort / Rev  = MeasShort1S21 / MeasShort2S12   (both ports shorted)
//   EXOpenOpen / Rev    = MeasOpen1S21 / MeasOpen2S12     (both ports open)
//   EXShortOpen / Rev   = MeasShort1Open2S21 / ...S12     (also the enhanced isolation step)
//   EXOpenShort / Rev   = MeasOpen1Short2S21 / ...S12
//   EXLoadShort / Rev   = MeasLoad1Short2S21 / ...S12
//   EXShortLoad / Rev   = MeasShort1Load2S21 / ...S12
// In the S11 + S21 kind only the forward arrays of the port-1 short and open
// are used, measured with nothing on port 2.
struct LeakageReadingsArrays {
  PointArray MeasOpen1S21Re{}, MeasOpen1S21Im{};
  PointArray MeasShort1S21Re{}, MeasShort1S21Im{};
  PointArray MeasShort1Open2S21Re{}, MeasShort1Open2S21Im{};
  PointArray MeasOpen1Short2S21Re{}, MeasOpen1Short2S21Im{};
  PointArray MeasLoad1Short2S21Re{}, MeasLoad1Short2S21Im{};
  PointArray MeasShort1Load2S21Re{}, MeasShort1Load2S21Im{};
  PointArray MeasOpen2S12Re{}, MeasOpen2S12Im{};
  PointArray MeasShort2S12Re{}, MeasShort2S12Im{};
  PointArray MeasShort1Open2S12Re{}, MeasShort1Open2S12Im{};
  PointArray MeasOpen1Short2S12Re{}, MeasOpen1Short2S12Im{};
  PointArray MeasLoad1Short2S12Re{}, MeasLoad1Short2S12Im{};
  PointArray MeasShort1Load2S12Re{}, MeasShort1Load2S12Im{};
};

struct CalStepDataState {
  LeakageReadingsArrays LeakageReadings;
  // Leakage with loads on both ports (insertable kind): the load step leaves
  // it in the stored isolation D, D'; the isolation solve copies it here
  // before it overwrites D and D' with the model's constant.
  PointArray EXLoadLoadRe{}, EXLoadLoadIm{};
  PointArray EXLoadLoadRevRe{}, EXLoadLoadRevIm{};

  double UnknownThruLength = 0;  // mm, approximate length of the unknown thru
  double UnknownThruEr = 0;      // its effective dielectric constant (1 = air line)
};

inline CalStepDataState& CalSteps() { return platform::ModuleState<CalStepDataState>(); }
