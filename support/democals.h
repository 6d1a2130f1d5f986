#pragma once
// The demo calibrations: Support/DefCal<set>.cal, the state demo mode
// restores for each demonstration device. Each holds the set's plan and a
// full two-port calibration whose terms are the simulator's own error boxes
// at that plan, written by the program's calibration file writer, so that
// the recorded sweeps come out corrected.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/demosets.h"

namespace demodata {

// The state a demo calibration holds, put into the program's module state
// from the program's defaults.
void SetDemoCalState(const DemoSet& set);

// The simulator's factory instrument (simulator::MakeFactoryInstrument)
// keeps this calibration in its flash: a full band plan, its error boxes,
// and the normalisation its factory tables give that plan.
inline constexpr char kSimulatorFactoryCalFile[] = "SimFacCal.cal";
inline constexpr double kFactoryCalStartHz = 6e6;
inline constexpr double kFactoryCalStopHz = 6e9;
inline constexpr int32_t kFactoryCalPoints = 201;
void SetSimulatorFactoryCalState();

// Writes the four files and the simulator's factory calibration into
// dataDir/Support. Raises std::runtime_error or
// rt::Error on any failure.
std::vector<std::filesystem::path> WriteDemoCals(const std::filesystem::path& dataDir);

}  // namespace demodata
