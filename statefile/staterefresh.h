#pragma once
// The refresh that follows a complete read of a calibration/status file: the
// values the file does not carry (thru flag, kit delays, time-domain span
// and step, plan centre and span, a valid system impedance), the settings
// windows (through StateRefreshHost(), hooks.h), the main window's options
// and status bar, and the IF bandwidth and synthesizer settling sent to the
// instrument. Errors are rt::Error; the reader decides how to report them.
#include <cstdint>

namespace statefile {

void RefreshStateAfterRead();

// (points - 1) / (stop - start) in ns, and (timeStop - timeStart) / (points
// - 1): a zero divisor raises rt::ErrDivByZero (rt::ErrOverflow for 0 / 0).
// A CW plan at its swept plan's stop has no span: 0, which the time-domain
// routines take as their default.
float TimeDomainSpanNs(int32_t numPoints, double freqStart, double freqStop, bool cwMode);
double TimeStepNs(int32_t numPoints, double timeStart, double timeStop);

}  // namespace statefile
