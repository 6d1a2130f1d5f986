/*
 * Sizes and resets the per-point sums and rings that AverData then updates, and reads back a
 * point's counter.
 */
#include "rfmath/movingaver.h"

#include "platform/rterror.h"

int16_t MovingAver::init(int32_t points, int16_t n) {
  if (points < 0 || points > rfmath::kMaxTracePoints) rt::Raise(rt::ErrSubscript);
  if (n < 1) n = 1;
  if (n > 255) n = 255;
  const size_t rows = static_cast<size_t>(points) + 1;
  const size_t ring = static_cast<size_t>(points) * static_cast<size_t>(n + 1);
  SumRe_.assign(rows, 0.0);
  SumIm_.assign(rows, 0.0);
  Slot_.assign(rows, 1);
  // AverData divides by this counter before raising it, so starting at 1 makes the first average
  // the sample itself.
  Counter_.assign(rows, 1);
  Slot_[0] = 0;
  Counter_[0] = 0;
  HistRe_.assign(ring, 0.0);
  HistIm_.assign(ring, 0.0);
  n_ = n;
  points_ = points;
  return n;
}

int16_t MovingAver::CounterValue(int32_t index) const {
  if (index < 0 || index > points_) rt::Raise(rt::ErrSubscript);
  return Counter_[static_cast<size_t>(index)];
}
