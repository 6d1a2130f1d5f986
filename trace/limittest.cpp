/*
 * Checks displayed trace values against per-channel limit lines and reports one overall outcome.
 * Flags from the previous run are cleared, a filter picks channels by measurement, parameter and
 * format, and the scan records failures in the shared limit state. Host hooks run only after the
 * whole scan, so several failing channels raise one alarm.
 */
#include "trace/limittest.h"

#include <algorithm>
#include <string>

#include "rfmath/complex.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/trace.h"

namespace {

// A Smith point keeps its real part where the scan reads the display value, so a scalar limit
// would not fit it.
bool Eligible(std::string_view measurement, const GraphSettings& gs) {
  if (!gs.LimitsOn) return false;
  const bool smith = gs.Format == "Smith";
  if (measurement == "ALL") return !smith;
  if (measurement == "S21") return gs.Parameter == "S21";
  if (measurement == "S11") return gs.Parameter == "S11" && !smith;
  if (measurement == "S121") return (gs.Parameter == "S11" && !smith) || gs.Parameter == "S21";
  return false;
}

}  // namespace

void LimitTest(std::string_view measurement) {
  LimitState& lim = Limits();
  const GraphState& graphs = Graphs();
  const TraceState& traces = Traces();
  const TraceHostHooks& host = TraceHost();

  lim.LimitFail = false;
  // Covers ineligible channels too, so none keeps an old failure. LimitFailPoint is not reset and
  // means something only while its channel's flag is set.
  for (int c = 1; c <= graph::kChannels; ++c) lim.ChannelLimitFail(c) = false;

  // Only the points measured under the plan in force: a sweep stopped
  // part-way through a new plan's first leaves placeholders beyond.
  int numPoints = std::min(Plan().NumPoints, CorrectedData().PlanPoints);
  if (numPoints > rfmath::kMaxTracePoints) numPoints = rfmath::kMaxTracePoints;
  const bool smoothed = host.SmoothOn && host.SmoothOn();

  int failChannel = 0;
  for (int c = 1; c <= graph::kChannels; ++c) {
    const GraphSettings& gs = graphs.GraphSetup(c);
    if (!Eligible(measurement, gs)) continue;
    const float* limit = lim.LimitData.Row(c);
    const float* filtered = traces.TraceDataF.Row(c);
    const double* data = traces.TraceData.Row(c);
    for (int p = 1; p <= numPoints; ++p) {
      // Narrowing matches the limits' float precision: a double 0.1 would otherwise fall below a
      // lower limit of 0.1f.
      const float v = smoothed ? filtered[2 * p] : static_cast<float>(data[2 * p]);
      // Strict: a value on a limit passes.
      if (v > limit[2 * p] || v < limit[2 * p + 1]) {
        lim.LimitFail = true;
        lim.ChannelLimitFail(c) = true;
        // Later failures overwrite earlier ones: points 10 and 12 failing leave 12.
        lim.LimitFailPoint(c) = static_cast<int16_t>(p);
        failChannel = c;
      }
    }
  }

  if (lim.LimitFail) {
    // Must precede enabling the timer, which would otherwise silence the first beep.
    if (!(host.LimitAlarmTimerEnabled && host.LimitAlarmTimerEnabled()) && host.Beep) host.Beep();
    if (host.EnableLimitAlarmTimer) host.EnableLimitAlarmTimer();
    if (host.SetStatusPanel)
      host.SetStatusPanel(
          3, graphs.GraphSetup(failChannel).Parameter + " fail, Ch " + std::to_string(failChannel));
  } else if (host.ShowCalStatus) {
    host.ShowCalStatus();
  }
}
