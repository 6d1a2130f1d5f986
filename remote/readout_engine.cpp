// Where the read-out meets the single-shot measurement engine: Measure's
// sweep and the time-domain values of a "TD" read-out. Until that engine is
// in this build both answer as the class's methods not built yet do.
#include "platform/rterror.h"
#include "remote/readout.h"
#include "remote/vna17r.h"

std::string RunMeasurement() { rt::Raise(platform::com::kErrNotSupported, kVnaProgId); }

bool TimeDomainPointValue(int, int, float&) {
  rt::Raise(platform::com::kErrNotSupported, kVnaProgId);
}
