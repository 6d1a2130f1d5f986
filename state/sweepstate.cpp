/*
 * Creates the sweep's averagers on demand.
 */
#include "state/sweepstate.h"

#include "rfmath/movingaver.h"

// Both defined here, where unique_ptr sees MovingAver complete.
SweepState::SweepState() = default;
SweepState::~SweepState() = default;

MovingAver& SweepState::Aver(int i) {
  auto& slot = aver_[i];
  if (!slot) slot = std::make_unique<MovingAver>();
  return *slot;
}
