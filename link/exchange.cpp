#include "link/exchange.h"

#include <algorithm>
#include <string>

#include "link/link.h"
#include "link/protocol.h"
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

void StopSweep(bool purgeFirst) {
  namespace clk = platform::clock;
  constexpr uint32_t kStopReplyMs = 1000;
  if (purgeFirst) UsbPurge();
  UsbWrite(protocol::Stop());
  const uint32_t since = clk::Now();
  std::string reply;
  ByteString byte;
  for (;;) {
    if (UsbBytesWaiting() > 0) {
      UsbRead(1, byte);
      reply += byte;
    } else {
      // Until the link says the next bytes come, 4..20 ms, never past the end.
      const uint32_t due = std::clamp<uint32_t>(UsbArrivalWaitMs(), 4, 20);
      const uint32_t gone = clk::Elapsed(since);
      clk::Sleep(gone > kStopReplyMs ? 0 : std::min(due, kStopReplyMs - gone + 1));
    }
    if (reply.size() > 1 && reply.compare(reply.size() - 2, 2, "XX") == 0) return;
    if (clk::Elapsed(since) > kStopReplyMs) return;
  }
}
