#include "link/exchange.h"

#include "link/link.h"
#include "platform/clock.h"

namespace {

// Bytes of the reply still in flight arrive within the bridge's latency
// timer (1 ms) and a USB frame: what arrives later than this is not part of
// the reply.
constexpr uint32_t kSettleMs = 3;

}  // namespace

CountedReply::CountedReply(Empty empty) { Restart(empty); }

void CountedReply::Restart(Empty empty) {
  UsbEnsureOpen();
  if (empty == Empty::kDrain)
    UsbPurgeAndDrain();
  else
    UsbPurge();
  recoveriesAtStart_ = Link().Recoveries;
}

bool CountedReply::Unbroken() const { return Link().Recoveries == recoveriesAtStart_; }

bool CountedReply::LeftOver() { return UsbBytesWaiting() > 0; }

bool CountedReply::Framed() const {
  if (!Unbroken() || LeftOver()) return false;
  const uint32_t start = platform::clock::Now();
  while (platform::clock::Elapsed(start) < kSettleMs) platform::clock::Sleep(1);
  return Unbroken() && !LeftOver();
}
