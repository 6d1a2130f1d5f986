#pragma once
// Shapes of the per-channel display arrays that the graphs, the trace
// formatting, the limit lines and the state files share. They are indexed as
// the program indexes them: channel 1..4, point 0..10001 (point n at element
// n, element 0 unused) and part 1..2 (real/imaginary, value/second value, or
// upper/lower bound).
#include <array>
#include <cstddef>

#include "platform/rterror.h"

namespace graph {

inline constexpr int kChannels = 4;
inline constexpr int kChannelPoints = 10002;  // elements 0..10001
inline constexpr int kParts = 2;

// An array indexed from 1 (GraphSetup(1..4), ChannelLimitFail(1..4)).
template <class T, int N>
struct IndexedFrom1 {
  std::array<T, N> Items{};

  T& operator()(int i) {
    if (i < 1 || i > N) [[unlikely]]
      rt::Raise(rt::ErrSubscript);
    return Items[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const { return const_cast<IndexedFrom1&>(*this)(i); }
  static constexpr int Size() { return N; }
};

// (channel 1..4, point 0..10001, part 1..2), stored channel by channel with
// the two parts of a point side by side, so one channel's points are one
// contiguous run for the per-point loops (Row).
template <class T>
struct ChannelArray {
  static constexpr std::size_t kRowLength = std::size_t{kChannelPoints} * kParts;
  std::array<T, kChannels * kRowLength> Cells{};

  T& operator()(int channel, int point, int part) {
    if (channel < 1 || channel > kChannels || point < 0 || point >= kChannelPoints || part < 1 ||
        part > kParts) [[unlikely]]
      rt::Raise(rt::ErrSubscript);
    return Cells[(static_cast<std::size_t>(channel - 1) * kChannelPoints +
                  static_cast<std::size_t>(point)) *
                     kParts +
                 static_cast<std::size_t>(part - 1)];
  }
  const T& operator()(int channel, int point, int part) const {
    return const_cast<ChannelArray&>(*this)(channel, point, part);
  }

  // The channel's elements: point p, part q at Row(c)[2 * p + q - 1].
  T* Row(int channel) {
    if (channel < 1 || channel > kChannels) [[unlikely]]
      rt::Raise(rt::ErrSubscript);
    return Cells.data() + static_cast<std::size_t>(channel - 1) * kRowLength;
  }
  const T* Row(int channel) const { return const_cast<ChannelArray&>(*this).Row(channel); }
};

}  // namespace graph
