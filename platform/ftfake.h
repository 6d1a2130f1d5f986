#pragma once
// A scripted fake USB device behind the FT_* layer, for tests of the link and
// of everything that talks through it.
//
//   platform::FakeFtScope usb;                    // installs the provider
//   auto& dev = usb.fake.Add("KX0001");           // answers to "FT240X USB FIFO"
//   dev.Answer("Q", "R").Answer("V", "1.7");
//   dev.Answer("t", "").Answer("t", "\x01\x90");  // silent first, then a reading
//   ... run the code under test ...
//   EXPECT_EQ(dev.Written(), "QV");
//   if (HasFailure()) std::cout << usb.fake.Log();
//
// Replies are matched on the exact bytes written since the last match (the
// link writes one byte at a time): a scripted command fires as soon as the
// written bytes equal it, and bytes that can no longer become a scripted
// command are dropped unanswered. Script whole commands, arguments included.
// Replies given for one command are served in order; the last one repeats.
// A reply of "" is a silence, a reply shorter than the reader asks for is a
// short reply; a delay makes the bytes arrive later on platform::clock.
//
// Like the real driver, a device that is open cannot be opened again, a port
// cycle or an unplug leaves the old handle dead, and a replugged device comes
// back last in the enumeration order.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftdevice.h"

namespace platform {

class FakeFtProvider;
class FakeFtHandle;

// The calls a test can make fail once with FakeFtUnit::FailNext.
enum class FakeFtCall {
  SetTimeouts,
  SetUSBParameters,
  SetLatencyTimer,
  SetFlowControl,
  PurgeRx,
  PurgeTx,
  QueueStatus,
  CyclePort,
  Close,
};

class FakeFtUnit {
 public:
  FakeFtUnit(FakeFtProvider* owner, std::string serial, std::vector<std::string> descriptions);
  ~FakeFtUnit();
  FakeFtUnit(const FakeFtUnit&) = delete;
  FakeFtUnit& operator=(const FakeFtUnit&) = delete;

  // --- script ---
  FakeFtUnit& Answer(std::string command, std::string reply, uint32_t delayMs = 0);
  // Bytes the device sends unasked, delayMs from now.
  FakeFtUnit& Inject(std::string bytes, uint32_t delayMs = 0);
  // The next count write calls fail with status; their bytes are lost.
  FakeFtUnit& FailWrites(int count, uint32_t status = kFtIoError);
  // The next call of that kind answers status (a failed purge purges nothing).
  FakeFtUnit& FailNext(FakeFtCall call, uint32_t status = kFtIoError);
  // The status every read answers from now on; bytes are still delivered
  // (the driver reports FT_IO_ERROR with data on some hosts).
  FakeFtUnit& ReadStatus(uint32_t status);
  // Pulls the plug: opens fail with kFtDeviceNotFound, and every call on a
  // handle opened before answers staleStatus. With kFtOk, writes seem to
  // succeed and reads wait out their time-out: a device that went quiet.
  void Unplug(uint32_t staleStatus = kFtIoError);
  // Plugs it back; it enumerates after every other device.
  void Replug();

  // --- record ---
  const std::string& Serial() const { return serial_; }
  // Every byte the device took, in order, across handles.
  const std::string& Written() const { return written_; }
  void ClearWritten() { written_.clear(); }
  // Open, Close and the configuration calls with their arguments, in order:
  // "Open", "SetTimeouts 4000 4000", "SetUSBParameters 512 512",
  // "SetLatencyTimer 1", "SetFlowControl 0x0100 0x11 0x13", "Purge 1",
  // "Purge 2", "CyclePort", "Close".
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  int CountCalls(std::string_view call) const;
  bool IsOpen() const { return live_ != nullptr; }
  bool Present() const { return present_; }
  // Received bytes that have arrived and are not yet read.
  size_t Waiting() const;

 private:
  friend class FakeFtProvider;
  friend class FakeFtHandle;
  struct Rule {
    std::string command;
    std::deque<std::pair<std::string, uint32_t>> replies;  // bytes, delay ms
  };
  struct Chunk {
    std::string bytes;
    size_t pos = 0;
    uint32_t readyAtMs = 0;
  };

  bool Matches(int by, const std::string& key) const;
  void TakeByte(uint8_t b);
  void Queue(std::string bytes, uint32_t delayMs);
  bool TakeFailure(FakeFtCall call, uint32_t* status);
  void EndGeneration(uint32_t staleStatus);
  void Record(std::string call);

  FakeFtProvider* owner_;
  std::string serial_;
  std::vector<std::string> descriptions_;
  bool present_ = true;
  uint64_t order_ = 0;            // enumeration order
  uint64_t generation_ = 0;       // handles of an older generation are dead
  std::vector<uint32_t> endedWith_;  // per ended generation, its handles' status
  FakeFtHandle* live_ = nullptr;
  std::vector<FakeFtHandle*> handles_;
  std::vector<Rule> rules_;
  std::string pending_;
  std::deque<Chunk> rx_;
  std::deque<uint32_t> writeFailures_;
  std::vector<std::pair<FakeFtCall, uint32_t>> failures_;
  uint32_t readStatus_ = kFtOk;
  std::string written_;
  std::vector<std::string> calls_;
};

class FakeFtProvider : public FtDeviceProvider {
 public:
  FakeFtProvider() = default;
  ~FakeFtProvider() override;
  FakeFtProvider(const FakeFtProvider&) = delete;
  FakeFtProvider& operator=(const FakeFtProvider&) = delete;

  // A device answering to the descriptions; an empty serial is one the
  // driver cannot read.
  FakeFtUnit& Add(std::string serial, std::vector<std::string> descriptions = {"FT240X USB FIFO"});
  FakeFtUnit& Unit(size_t index = 0) { return *units_.at(index); }
  // The next open attempts answer these statuses in turn, whichever device
  // they name (kFtOk lets the attempt go ahead).
  FakeFtProvider& FailOpens(std::vector<uint32_t> statuses);
  // Every open attempt: "description FT240X USB FIFO" or "serial KX0001".
  const std::vector<std::string>& OpenAttempts() const { return attempts_; }

  // The transaction log: opens, calls and the bytes each way, stamped with
  // platform::clock, consecutive bytes of one direction on one line.
  std::string Log() const;
  // Forgets the log so far: a long run (a fuzz target's millions of
  // inputs) keeps only what it still reads.
  void ClearLog() { log_.clear(); }

  std::unique_ptr<FtDevice> Open(int by, const std::string& key, uint32_t* status) override;

 private:
  friend class FakeFtUnit;
  friend class FakeFtHandle;
  void LogLine(const FakeFtUnit* unit, std::string text);
  void LogBytes(const FakeFtUnit* unit, char direction, const uint8_t* data, size_t n);

  struct Line {
    uint32_t timeMs;
    std::string unit;
    char direction;  // 'W', 'R' for byte runs, 0 for events
    std::string text;
    size_t byteCount = 0;
  };
  std::vector<std::unique_ptr<FakeFtUnit>> units_;
  std::deque<uint32_t> openResults_;
  std::vector<std::string> attempts_;
  std::vector<Line> log_;
  uint64_t nextOrder_ = 0;
};

// Installs a FakeFtProvider for the lifetime of the scope.
class FakeFtScope {
 public:
  FakeFtScope() { SetDeviceProvider(&fake); }
  ~FakeFtScope() { SetDeviceProvider(nullptr); }
  FakeFtScope(const FakeFtScope&) = delete;
  FakeFtScope& operator=(const FakeFtScope&) = delete;
  FakeFtProvider fake;
};

}  // namespace platform
