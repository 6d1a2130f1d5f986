#pragma once
// Limit test of the displayed traces, run by the sweep loops after every
// completed sweep: each point of every eligible channel's display value
// (smoothed when smoothing is selected) against that channel's limit lines.
// Results go to Limits() (LimitFail, ChannelLimitFail, LimitFailPoint); a
// failure beeps (once, unless the alarm timer already runs), starts the alarm
// timer and names the last failing parameter and channel in status panel 3;
// a pass hands the panel back to the calibration status. The windows' side
// goes through TraceHost() (trace/trace.h).
#include <string_view>

// measurement: the calling loop, "ALL" (full two-port), "S21", "S11" or
// "S121" (reflection and transmission). Any other text tests nothing.
void LimitTest(std::string_view measurement);
