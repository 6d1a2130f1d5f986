#pragma once
// The four demonstration devices of demo mode and the plans their data are
// recorded on. Each plan stays within what the emulator's reply buffer holds
// (1024 points) and above 900 kHz, where every point comes as two 32-byte
// records. The demo calibration of a set (Support/DefCal<set>.cal) holds the
// same plan, so the recorded sweeps are the ones its calibration corrects.
#include <cstdint>
#include <span>
#include <string>

#include "simulator/circuits.h"
#include "state/sweepplan.h"

namespace demodata {

struct DemoSet {
  int number;           // DemoDataSet, 1..4
  const char* caption;  // as the selection dialog names it
  double freqStartHz;
  double freqStopHz;
  int32_t numPoints;
  float testLevelDbm;
  int sweepsPerFile;    // consecutive sweeps, each with its own noise
  simulator::Dut (*dut)();
};
std::span<const DemoSet> DemoSets();

inline constexpr int kBandwidths = 11;       // IF bandwidth indices 0..10
inline constexpr int16_t kDemoCalIfbw = 4;   // the demo calibrations' bandwidth: 10 kHz
inline constexpr double kFreqMax = 6.02e9;   // Hz, what start-up sets

// The set's plan as the plan entry lays it out.
sweepplan::PlanGrid GridOf(const DemoSet& set);

// "Demo_dat2_1k.dat" for set 2 at bandwidth index 6.
std::string SweepFileName(int set, int ifbwIndex);
// "DefCal3.cal" for set 3.
std::string DemoCalFileName(int set);

}  // namespace demodata
