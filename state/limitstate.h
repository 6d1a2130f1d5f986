#pragma once
// Limit lines of the four channels and the result of the last limit test.
#include <cstdint>

#include "platform/state.h"
#include "state/channelarray.h"

// Bound 1 is the upper, bound 2 the lower limit of a point; these values mean
// "no limit" and are what every point holds until an editor sets one.
inline constexpr float kNoUpperLimit = 1000;
inline constexpr float kNoLowerLimit = -1000;

// (channel 1..4, point 0..10001, bound 1..2), read by point number.
struct LimitLines : graph::ChannelArray<float> {
  LimitLines() { Clear(); }
  // Every point of every channel back to no limit.
  void Clear() {
    for (int c = 1; c <= graph::kChannels; ++c) {
      float* row = Row(c);
      for (int p = 0; p < graph::kChannelPoints; ++p) {
        row[2 * p] = kNoUpperLimit;
        row[2 * p + 1] = kNoLowerLimit;
      }
    }
  }
};

struct LimitState {
  LimitLines LimitData;
  bool LimitsActive = false;  // any channel's limits enabled
  bool LimitAlarm = false;    // the audible alarm and the failure marks are enabled
  // Results of the last limit test, read by the marker drawing.
  bool LimitFail = false;
  graph::IndexedFrom1<bool, graph::kChannels> ChannelLimitFail;
  // Last failing point (from 1) of each channel; a passing test leaves it.
  graph::IndexedFrom1<int16_t, graph::kChannels> LimitFailPoint;
};

LimitState& Limits();
