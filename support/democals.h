#pragma once
// The demo calibrations: Support/DefCal<set>.cal, the state demo mode
// restores for each demonstration device. Each holds the set's plan and a
// full two-port calibration whose terms are the simulator's own error boxes
// at that plan, written by the program's calibration file writer, so that
// the recorded sweeps come out corrected.
#include <filesystem>
#include <vector>

#include "support/demosets.h"

namespace demodata {

// The state a demo calibration holds, put into the program's module state
// from the program's defaults.
void SetDemoCalState(const DemoSet& set);

// Writes the four files into dataDir/Support. Raises std::runtime_error or
// rt::Error on any failure.
std::vector<std::filesystem::path> WriteDemoCals(const std::filesystem::path& dataDir);

}  // namespace demodata
