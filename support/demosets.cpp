/*
 * Keeps the four demonstration sets in one constant table, each a frequency plan with a pointer to
 * the function that makes its simulated device, and derives grids and file names for them. A
 * device is built only when a caller invokes that pointer, so the table itself can be constexpr.
 */
#include "support/demosets.h"

#include <stdexcept>

namespace demodata {
namespace {

// Looked up by IF bandwidth index, so the order decides the file names: index 4 gives "10k", the
// bandwidth of kDemoCalIfbw.
constexpr const char* kBandwidthSuffix[kBandwidths] = {"140k", "70k", "35k", "15k", "10k", "5k",
                                                       "1k",   "500", "100", "50",  "10"};

simulator::Dut Attenuator() { return simulator::dut::Attenuator(10); }
simulator::Dut Bandpass() { return simulator::dut::BandPass(5, 1e9, 200e6, 0.1, 150); }
simulator::Dut Lowpass() { return simulator::dut::LowPass(7, 1.5e9, 0.1, 120); }
simulator::Dut SteppedLine() {
  return simulator::dut::SteppedLine({{50, 0.4e-9}, {25, 0.5e-9}, {75, 0.5e-9}, {50, 0.4e-9}},
                                     0.3);
}

// The time-domain set has a time-domain point count: its grid is harmonic,
// the step equal to the start.
constexpr DemoSet kSets[4] = {
    {1, "1: Attenuator", 6e6, 6e9, 201, 0, 3, &Attenuator},
    {2, "2: Bandpass filter", 500e6, 1.5e9, 401, 0, 2, &Bandpass},
    {3, "3: Lowpass filter", 10e6, 3.01e9, 401, 0, 2, &Lowpass},
    {4, "4: Stepped impedance line  (time domain)", 10e6, 5.12e9, 512, 0, 2, &SteppedLine},
};

}  // namespace

std::span<const DemoSet> DemoSets() { return kSets; }

sweepplan::PlanGrid GridOf(const DemoSet& set) {
  return sweepplan::MakeGrid(set.freqStartHz, set.freqStopHz, set.numPoints, kFreqMax);
}

std::string SweepFileName(int set, int ifbwIndex) {
  // Sets count from 1 but bandwidths from 0; index 11 would read past the suffix table.
  if (set < 1 || set > 4 || ifbwIndex < 0 || ifbwIndex >= kBandwidths)
    throw std::out_of_range("no demo file for set " + std::to_string(set) + ", bandwidth " +
                            std::to_string(ifbwIndex));
  return "Demo_dat" + std::to_string(set) + "_" + kBandwidthSuffix[ifbwIndex] + ".dat";
}

std::string DemoCalFileName(int set) { return "DefCal" + std::to_string(set) + ".cal"; }

}  // namespace demodata
