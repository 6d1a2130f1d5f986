#pragma once
// The instrument's pace: the samples its receivers take per point at each IF
// bandwidth index (0..10: 140 kHz down to 10 Hz, at 140 k samples a second)
// and the time a point takes. The simulator sends its records at this pace,
// and the demo emulator plays its recordings at it.
#include <algorithm>

namespace simulator::timing {

inline constexpr int kSamples[11] = {1, 2, 4, 8, 12, 24, 120, 240, 1200, 2400, 12000};
inline constexpr double kSettleUs = 50;
inline constexpr double kSampleUs = 1e6 / 140e3;

// One point of a sweep in one direction, in microseconds: settling and the
// samples of the bandwidth (what a sweep takes unless a CW time is set).
inline constexpr double PointTimeUs(int ifbwIndex) {
  return kSettleUs + kSamples[std::clamp(ifbwIndex, 0, 10)] * kSampleUs;
}

}  // namespace simulator::timing
