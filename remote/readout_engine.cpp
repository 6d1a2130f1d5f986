// Where the read-out meets the single-shot measurement engine: Measure's
// sweep and the time-domain values of a "TD" read-out. A build without that
// engine answers as the class's methods not built yet do.
#include "remote/readout.h"

#if __has_include("remote/measure.h")
#include "remote/measure.h"
#include "remote/remotestate.h"

std::string RunMeasurement() { return MeasureOnce(); }

bool TimeDomainPointValue(int parameter, int n, float& value) {
  static constexpr int16_t (*kRoutines[4])() = {RemTimeDomainS11, RemTimeDomainS21,
                                                 RemTimeDomainS12, RemTimeDomainS22};
  // Asked once per point; the routine answers from its cache after the first.
  if (kRoutines[parameter]() != 0) return false;
  // A valid result means a 1024-point plan, so n is 1..1024.
  value = Remote().TDResult[static_cast<size_t>(parameter)][static_cast<size_t>(n - 1)];
  return true;
}
#else
#include "platform/rterror.h"
#include "remote/vna17r.h"

std::string RunMeasurement() { rt::Raise(platform::com::kErrNotSupported, kVnaProgId); }

bool TimeDomainPointValue(int, int, float&) {
  rt::Raise(platform::com::kErrNotSupported, kVnaProgId);
}
#endif
