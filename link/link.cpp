#include "link/link.h"

#include <algorithm>
#include <cstring>

#include "link/demo.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/state.h"
#include "platform/ui.h"

#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
#define KX_LINK_TAVRINLINK 1
#else
#define KX_LINK_TAVRINLINK 0
#endif
#if defined(KX_SYNTHAN_BUILD) && KX_SYNTHAN_BUILD
#define KX_LINK_SYNTHAN 1
#else
#define KX_LINK_SYNTHAN 0
#endif

namespace {

constexpr uint32_t kReadTimeoutMs = 4000;
constexpr uint32_t kWriteTimeoutMs = 4000;
constexpr uint32_t kTransferSize = 512;
constexpr uint8_t kLatencyMs = 1;
constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
// The probe's re-open goes by the model name, not by UsbDeviceId (Synthan has
// a probe of its own).
[[maybe_unused]] constexpr const char* kModelDescription = "KX52-86-17R";
// TavrinLink's recovery shows no message.
[[maybe_unused]] constexpr const char* kReplugText =
    "USB error. Unplug and replug the USB connector to continue";

// Buffers the reads reuse (the sweep's per-point reads allocate nothing).
// The apartment's, not the thread's: the calls of several clients share the
// window thread and each hands it over while its read waits.
struct ReadBuffers {
  ByteString word, part;
};
ReadBuffers& Buffers() { return platform::ModuleState<ReadBuffers>(); }

bool DemoRouted() {
#if KX_LINK_TAVRINLINK || KX_LINK_SYNTHAN
  return false;
#else
  return Link().DemoActive;
#endif
}

std::string Configure(FT_HANDLE h) {
  if (FT_SetTimeouts(h, kReadTimeoutMs, kWriteTimeoutMs) != FT_OK) return "SetTimeouts Failed";
  if (FT_SetUSBParameters(h, kTransferSize, kTransferSize) != FT_OK) return "Set USB Failed";
  if (FT_SetLatencyTimer(h, kLatencyMs) != FT_OK) return "Latency Timer Set Failed";
  if (FT_SetFlowControl(h, FT_FLOW_RTS_CTS, kXon, kXoff) != FT_OK) return "Flow Control Set Failed";
  return "OK";
}

// The open sequence shared by the opens by description and by serial number.
std::string OpenLink(uint32_t by, const std::string& key) {
  auto& s = Link();
  FT_HANDLE h = 0;
  if (FT_OpenEx(key.c_str(), by, &h) != FT_OK) {
    // Most often the device is still held by our own stale handle.
    UsbClose();
    UsbCyclePort();
    if (FT_OpenEx(key.c_str(), by, &h) != FT_OK) return "Open Failed";
  }
  // A handle still held (a second device answered the description) would
  // otherwise leak; closing one already closed only answers an error.
  if (s.UsbHandle != 0 && s.UsbHandle != h) FT_Close(s.UsbHandle);
  s.UsbHandle = h;
  if (by == FT_OPEN_BY_DESCRIPTION) s.UsbDeviceId = key;
  std::string serial;
  if (by == FT_OPEN_BY_SERIAL_NUMBER) {
    s.UsbSerialNumber = key;
  } else if (FT_GetDeviceInfo(h, &serial) == FT_OK && !serial.empty()) {
    s.UsbSerialNumber = serial;
  }
  std::string result = Configure(h);
  if (result != "OK" && FT_Close(h) != FT_OK) result = "Close Failed";
  if (result == "OK") s.LinkLost = false;
  return result;
}

// The same instrument again: by its serial number when the driver told us
// one, else by the description the link was opened with.
std::string Reopen() {
  const auto& s = Link();
  if (!s.UsbSerialNumber.empty()) return OpenLink(FT_OPEN_BY_SERIAL_NUMBER, s.UsbSerialNumber);
  return OpenLink(FT_OPEN_BY_DESCRIPTION, s.UsbDeviceId);
}

// One read pass: bytes are appended to reply until it holds n, the read
// time-out expires (0 bytes with FT_OK or FT_IO_ERROR) or a call fails.
void ReadPass(int32_t n, ByteString& reply) {
  // The bytes already received in one call (a reply that has arrived costs
  // one call, not one per byte); then byte by byte, each byte with the read
  // time-out of its own, as the instrument's software reads.
  if (n > static_cast<int64_t>(reply.size())) {
    const auto have = reply.size();
    const auto want = static_cast<uint32_t>(n - static_cast<int32_t>(have));
    reply.resize(have + want);
    uint32_t got = 0;
    const FT_STATUS st = FT_ReadReceived(Link().UsbHandle, reply.data() + have, want, &got);
    const bool counts = st == FT_OK || st == FT_IO_ERROR;  // as for FT_Read below
    reply.resize(have + (counts ? std::min(got, want) : 0));
    if (!counts) return;  // error indication
  }
  while (static_cast<int64_t>(reply.size()) < n) {
    uint8_t b = 0;
    uint32_t got = 0;
    FT_STATUS st = FT_Read(Link().UsbHandle, &b, 1, &got);
    if (st != FT_OK && st != FT_IO_ERROR) return;  // error indication
    if (got == 0) return;                          // time-out indication
    reply.push_back(static_cast<char>(b));
  }
}

// The link was lost: one quiet attempt to open the instrument again. Bytes
// of an exchange cut off by the unplug may still arrive; they go.
void ReopenLostLink() {
  auto& s = Link();
  if (Reopen() != "OK") return;
  ++s.Recoveries;
  UsbPurgeAndDrain();
}

#if !KX_LINK_SYNTHAN
bool IsPresent(const ByteString& reply) {
  return reply.size() == 1 && (reply[0] == 'R' || reply[0] == 'S' || reply[0] == 'T');
}
#endif

}  // namespace

std::string UsbOpen(const std::string& description) {
  return OpenLink(FT_OPEN_BY_DESCRIPTION, description);
}

#if KX_LINK_TAVRINLINK || KX_LINK_SYNTHAN
std::string UsbOpenSerial(const std::string& serialNumber) {
  return OpenLink(FT_OPEN_BY_SERIAL_NUMBER, serialNumber);
}
#endif

std::string UsbClose() { return FT_Close(Link().UsbHandle) == FT_OK ? "OK" : "Close Failed"; }

std::string UsbCyclePort() { return FT_CyclePort(Link().UsbHandle) == FT_OK ? "OK" : "Error"; }

std::string UsbWrite(const ByteString& command) {
  if (DemoRouted()) return DemoWrite(command);
  if (Link().LinkLost && !Link().RecoveryRunning) ReopenLostLink();
  for (char c : command) {
    uint8_t b = static_cast<uint8_t>(c);
    uint32_t written = 0;
    if (FT_Write(Link().UsbHandle, &b, 1, &written) == FT_OK) continue;
    RecoverUsbLink();
    if (FT_Write(Link().UsbHandle, &b, 1, &written) != FT_OK) return "Error";
  }
  return "OK";
}

void UsbRead(int32_t n, ByteString& reply) {
  if (DemoRouted()) {
    reply = DemoRead(n);
    return;
  }
  reply.clear();
  ReadPass(n, reply);
  if (reply.empty() && n > 0) {
    RecoverUsbLink();
    ReadPass(n, reply);
  }
}

ByteString UsbRead(int32_t n) {
  ByteString reply;
  UsbRead(n, reply);
  return reply;
}

size_t UsbReadWords(uint8_t* out, int32_t words, int32_t wordBytes) {
  if (words <= 0 || wordBytes <= 0) return 0;
  const size_t size = static_cast<size_t>(wordBytes);
  const size_t total = static_cast<size_t>(words) * size;
  size_t taken = 0;
  bool firstPassFailed = false;
  if (!DemoRouted()) {
    uint32_t got = 0;
    const FT_STATUS st =
        FT_ReadReceived(Link().UsbHandle, out, static_cast<uint32_t>(total), &got);
    if (st == FT_OK || st == FT_IO_ERROR)
      taken = std::min<size_t>(got, total);
    else
      firstPassFailed = true;  // the first word's first pass failed
  }
  if (taken == total) return total;
  // The word the received bytes ended in, and every later one, word by word.
  ByteString& word = Buffers().word;
  word.reserve(size);
  size_t at = taken / size * size;
  for (; at < total; at += size) {
    const size_t part = taken > at ? taken - at : 0;
    word.assign(reinterpret_cast<const char*>(out + at), part);
    if (firstPassFailed) {
      // As UsbRead: nothing at all, so one recovery and one more pass.
      firstPassFailed = false;
      RecoverUsbLink();
      ReadPass(wordBytes, word);
    } else if (part > 0) {
      ReadPass(wordBytes, word);
    } else {
      UsbRead(wordBytes, word);
    }
    std::memcpy(out + at, word.data(), word.size());
    if (word.size() < size) return at + word.size();
  }
  return total;
}

ByteString UsbReadNoRetry(int32_t n) {
  if (DemoRouted()) return DemoRead(n);
  ByteString reply;
  ReadPass(n, reply);
  return reply;
}

void UsbReadBlock128(ByteString& block) {
  block.clear();
  // Kept between calls: the low-frequency points read a block per receiver,
  // and the sweep's per-point path must not allocate.
  ByteString& part = Buffers().part;
  part.reserve(128);
  for (int i = 0; i < 4; ++i) {
    UsbRead(32, part);
    block += part;
  }
  if (block.size() < 128) {
    UsbRead(static_cast<int32_t>(128 - block.size()), part);
    block += part;
  }
}

ByteString UsbReadBlock128() {
  ByteString block;
  UsbReadBlock128(block);
  return block;
}

int32_t UsbBytesWaiting() {
  if (DemoRouted()) return DemoQueueCount();
  uint32_t count = 0;
  if (FT_GetQueueStatus(Link().UsbHandle, &count) != FT_OK) return 0;
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

uint32_t UsbArrivalWaitMs() {
  if (DemoRouted()) return DemoMsUntilBytes();
  uint32_t ms = 0;
  if (FT_GetArrivalWait(Link().UsbHandle, &ms) != FT_OK) return 0;
  return ms;
}

std::string UsbPurge() {
  if (DemoRouted()) return DemoPurge();
  if (FT_Purge(Link().UsbHandle, FT_PURGE_RX) != FT_OK) return "Error";
  if (FT_Purge(Link().UsbHandle, FT_PURGE_TX) != FT_OK) return "Error";
  return "OK";
}

void UsbPurgeAndDrain() {
  constexpr uint32_t kQuietMs = 20;
  constexpr uint32_t kMostMs = 500;
  UsbPurge();
  const uint32_t start = platform::clock::Now();
  uint32_t quietSince = start;
  ByteString dropped;
  while (platform::clock::Elapsed(quietSince) < kQuietMs &&
         platform::clock::Elapsed(start) < kMostMs) {
    const int32_t waiting = UsbBytesWaiting();
    if (waiting > 0) {
      dropped = UsbReadNoRetry(waiting);
      quietSince = platform::clock::Now();
    } else {
      platform::clock::Sleep(1);
    }
  }
}

// Synthan's presence probe is its own (synthan/siggenlink.cpp).
#if !KX_LINK_SYNTHAN
#if KX_LINK_TAVRINLINK
std::string CheckInstrument() {
#else
void CheckInstrument() {
#endif
  Link().InstrumentNotFound = false;
#if !KX_LINK_TAVRINLINK
  if (DemoRouted()) return;
#endif
  UsbWrite("Q");
  // The reply of the probe that answered: the second one when the link had
  // to be opened again.
  ByteString reply = UsbRead(1);
  bool present = IsPresent(reply);
  if (!present) {
    // The handle this opens is the link's (Link().UsbHandle): the next open
    // or close of the link closes it.
    const std::string opened = UsbOpen(kModelDescription);
    if (opened == "OK") {
      DelayMs(500);
      UsbPurge();
      UsbWrite("Q");
      reply = UsbRead(1);
      present = IsPresent(reply);
    } else {
      // The failed re-open closed the handle we held; open the instrument we
      // had again so the link is not left closed for the next command.
      Reopen();
    }
  }
  if (!present) Link().InstrumentNotFound = true;
#if KX_LINK_TAVRINLINK
  return present ? reply : std::string("E");
#endif
}
#endif

void UsbEnsureOpen() {
  // Synthan's link recovers by its own rules (synthan/siggenlink.cpp).
  if (KX_LINK_SYNTHAN || DemoRouted()) return;
  const auto& s = Link();
  if (s.RecoveryRunning) return;
  if (s.LinkLost) {
    ReopenLostLink();
    return;
  }
  uint32_t count = 0;
  if (s.UsbHandle != 0 && FT_GetQueueStatus(s.UsbHandle, &count) != FT_OK) RecoverUsbLink();
}

void RecoverUsbLink() {
  auto& s = Link();
  if (s.RecoveryRunning) return;
  s.RecoveryRunning = true;
  struct Done {
    ~Done() { Link().RecoveryRunning = false; }
  } done;
  if (s.LinkLost) {
    ReopenLostLink();
    return;
  }
  ++s.Recoveries;

  UsbCyclePort();
  DelayMs(100);
  UsbClose();
  DelayMs(2000);
  platform::ui::DoEvents();
  if (Reopen() != "OK") {
#if KX_LINK_TAVRINLINK
    const bool reopened = Reopen() == "OK";
    DelayMs(400);
#else
    platform::ui::MsgBox(kReplugText, platform::ui::vbOKOnly);
    const bool reopened = Reopen() == "OK";
    DelayMs(200);
#endif
    if (!reopened) s.LinkLost = true;
  }
  UsbPurge();
}

bool ReadAck() {
  if (!Link().InstrumentConnected) return false;
  if (DemoRouted()) return true;
  return UsbRead(1) == "*";
}

void DelayMs(int16_t ms) {
  const uint32_t start = platform::clock::Now();
  // The rest in one sleep on the real clock: a single hand-off of the
  // window thread rather than one a millisecond.
  for (int64_t elapsed = 0; (elapsed = platform::clock::Elapsed(start)) <= ms;)
    platform::clock::Sleep(platform::clock::IsVirtual() ? 1 : static_cast<uint32_t>(ms + 1 - elapsed));
}
