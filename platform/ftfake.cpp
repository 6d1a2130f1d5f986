/*
 * Plays USB devices in memory: bytes written through a handle are matched against a unit's script,
 * and the replies wait in a queue until their time on platform::clock, when reads hand them out.
 * The provider owns the units and picks one for each open; a unit and its handles point at each
 * other, and whichever goes first clears the other's link. Each handle keeps the generation it was
 * opened in, and an unplug or port cycle moves the unit's generation on, which kills the older
 * handles. Units record their calls themselves, while the log is shared in the provider.
 */
#include "platform/ftfake.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"

namespace platform {

namespace {
constexpr size_t kBytesShownPerLine = 48;

// The signed difference keeps the order right when the 32-bit millisecond count wraps: with now
// 0xFFFFFFFE and a ready time of 5, it is -7, so not ready yet. This holds for delays below 2^31
// ms.
bool Ready(uint32_t readyAtMs) {
  return static_cast<int32_t>(clock::Now() - readyAtMs) >= 0;
}

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}
}  // namespace

// ---------------------------------------------------------------------------
// One open handle on a unit.
class FakeFtHandle : public FtDevice {
 public:
  explicit FakeFtHandle(FakeFtUnit* unit) : unit_(unit), generation_(unit->generation_) {
    unit_->handles_.push_back(this);
  }
  ~FakeFtHandle() override { Detach(); }

  // The provider went away before the handle: answer as a vanished device.
  void Orphan() { unit_ = nullptr; }

  uint32_t Write(const uint8_t* data, size_t n, size_t* written) override {
    *written = 0;
    uint32_t s;
    if (Dead(&s)) {
      if (s == kFtOk) *written = n;  // a quiet device takes the bytes and loses them
      return s;
    }
    // One entry is used up per call, not per byte. The bytes reach neither the script nor
    // Written().
    if (!unit_->writeFailures_.empty()) {
      s = unit_->writeFailures_.front();
      unit_->writeFailures_.pop_front();
      unit_->owner_->LogLine(unit_, "W failed, status " + std::to_string(s));
      return s;
    }
    unit_->owner_->LogBytes(unit_, 'W', data, n);
    for (size_t i = 0; i < n; ++i) unit_->TakeByte(data[i]);
    *written = n;
    return kFtOk;
  }

  uint32_t ReadNow(uint8_t* buf, size_t n, size_t* got) override {
    *got = 0;
    uint32_t s;
    if (Dead(&s)) return s;
    auto& rx = unit_->rx_;
    // Chunks leave strictly in queue order, so a delayed chunk at the front holds back later ones
    // that are already due. A read of 4 over chunks of 3 and 2 takes 3 + 1 and leaves the second
    // chunk at pos 1.
    while (*got < n && !rx.empty() && Ready(rx.front().readyAtMs)) {
      auto& c = rx.front();
      size_t k = std::min(n - *got, c.bytes.size() - c.pos);
      std::copy_n(c.bytes.data() + c.pos, k, buf + *got);
      c.pos += k;
      *got += k;
      if (c.pos == c.bytes.size()) rx.pop_front();
    }
    if (*got) unit_->owner_->LogBytes(unit_, 'R', buf, *got);
    return unit_->readStatus_;
  }

  uint32_t QueueStatus(size_t* count) override {
    *count = 0;
    uint32_t s;
    if (Dead(&s)) return s;
    if (unit_->TakeFailure(FakeFtCall::QueueStatus, &s)) return s;
    *count = unit_->Waiting();
    return kFtOk;
  }

  uint32_t Purge(uint32_t mask) override {
    uint32_t s;
    if (Dead(&s)) return s;
    if (mask & 1) {
      unit_->Record("Purge 1");
      // A failure here returns at once, so with mask 3 the transmit half is neither recorded nor
      // tried.
      if (unit_->TakeFailure(FakeFtCall::PurgeRx, &s)) return s;
      // Bytes still on their way from the instrument are not in the buffer yet.
      auto& rx = unit_->rx_;
      while (!rx.empty() && Ready(rx.front().readyAtMs)) rx.pop_front();
    }
    if (mask & 2) {
      unit_->Record("Purge 2");
      if (unit_->TakeFailure(FakeFtCall::PurgeTx, &s)) return s;
    }
    return kFtOk;
  }

  uint32_t SetTimeouts(uint32_t readMs, uint32_t writeMs) override {
    return Config(FakeFtCall::SetTimeouts,
                  "SetTimeouts " + std::to_string(readMs) + " " + std::to_string(writeMs));
  }
  uint32_t SetLatencyTimer(uint8_t ms) override {
    return Config(FakeFtCall::SetLatencyTimer, "SetLatencyTimer " + std::to_string(ms));
  }
  uint32_t SetUSBParameters(uint32_t inSize, uint32_t outSize) override {
    return Config(FakeFtCall::SetUSBParameters,
                  "SetUSBParameters " + std::to_string(inSize) + " " + std::to_string(outSize));
  }
  uint32_t SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) override {
    return Config(FakeFtCall::SetFlowControl,
                  "SetFlowControl " + Hex(mode, 4) + " " + Hex(xon, 2) + " " + Hex(xoff, 2));
  }

  // The device re-enumerates: this handle is dead, its buffers are gone.
  uint32_t CyclePort() override {
    uint32_t s;
    if (Dead(&s)) return s;
    unit_->Record("CyclePort");
    if (unit_->TakeFailure(FakeFtCall::CyclePort, &s)) return s;
    // The cycle itself succeeds; it is the later calls on this handle that answer kFtIoError.
    unit_->EndGeneration(kFtIoError);
    return kFtOk;
  }

  // Does not ask Dead(), so a handle left over from an unplug or cycle can still be closed and the
  // close is recorded.
  uint32_t Close() override {
    if (closed_) return kFtInvalidHandle;
    if (!unit_) return kFtOk;
    unit_->Record("Close");
    uint32_t s;
    if (unit_->TakeFailure(FakeFtCall::Close, &s)) return s;  // stays open, as a failed close may
    closed_ = true;
    // After a cycle live_ may already be a newer handle, which closing the old one must not
    // release.
    if (unit_->live_ == this) unit_->live_ = nullptr;
    return kFtOk;
  }

  std::string SerialNumber() const override { return unit_ ? unit_->serial_ : std::string(); }

 private:
  // Frees the unit for the next open even if Close was not called or failed, and takes this handle
  // off the list so the unit's destructor does not touch a destroyed object.
  void Detach() {
    if (!unit_) return;
    if (unit_->live_ == this) unit_->live_ = nullptr;
    auto& hs = unit_->handles_;
    hs.erase(std::remove(hs.begin(), hs.end(), this), hs.end());
    unit_ = nullptr;
  }

  // True (with the status to answer) when the handle can no longer talk.
  // The first such call is logged; the polls that follow are not.
  bool Dead(uint32_t* status) {
    // The order matters: a closed handle answers kFtInvalidHandle whatever became of its unit, and
    // unit_ must be checked for null before the generation is read through it.
    if (closed_) {
      *status = kFtInvalidHandle;
      return true;
    }
    if (!unit_) {
      *status = kFtIoError;
      return true;
    }
    // An older generation has its entry in endedWith_, because EndGeneration stores the status
    // before it moves the number on.
    if (generation_ != unit_->generation_) {
      *status = unit_->endedWith_.at(generation_);
      if (!reportedDead_) {
        reportedDead_ = true;
        unit_->owner_->LogLine(unit_, "handle is dead (unplugged or cycled): calls answer status " +
                                          std::to_string(*status));
      }
      return true;
    }
    return false;
  }

  // The call is recorded before a scripted failure is taken, so CountCalls includes failed calls,
  // but not calls on a dead handle.
  uint32_t Config(FakeFtCall call, std::string text) {
    uint32_t s;
    if (Dead(&s)) return s;
    unit_->Record(std::move(text));
    if (unit_->TakeFailure(call, &s)) return s;
    return kFtOk;
  }

  FakeFtUnit* unit_;
  uint64_t generation_;
  bool closed_ = false;
  bool reportedDead_ = false;
};

// ---------------------------------------------------------------------------
FakeFtUnit::FakeFtUnit(FakeFtProvider* owner, std::string serial,
                       std::vector<std::string> descriptions)
    : owner_(owner), serial_(std::move(serial)), descriptions_(std::move(descriptions)) {}

FakeFtUnit::~FakeFtUnit() {
  // Orphan may only clear the pointer: handles_ is being walked here, and when the provider is
  // going down its log_ is destroyed before units_.
  for (FakeFtHandle* h : handles_) h->Orphan();
}

// Keeps one rule per command, so a repeated command adds to that rule's replies instead of making
// a second rule that could not be reached.
FakeFtUnit& FakeFtUnit::Answer(std::string command, std::string reply, uint32_t delayMs) {
  for (auto& r : rules_) {
    if (r.command == command) {
      r.replies.emplace_back(std::move(reply), delayMs);
      return *this;
    }
  }
  Rule r;
  r.command = std::move(command);
  r.replies.emplace_back(std::move(reply), delayMs);
  rules_.push_back(std::move(r));
  return *this;
}

FakeFtUnit& FakeFtUnit::Inject(std::string bytes, uint32_t delayMs) {
  Queue(std::move(bytes), delayMs);
  return *this;
}

FakeFtUnit& FakeFtUnit::FailWrites(int count, uint32_t status) {
  for (int i = 0; i < count; ++i) writeFailures_.push_back(status);
  return *this;
}

// Failures of one kind are used in the order given; those for other kinds do not hold them up.
FakeFtUnit& FakeFtUnit::FailNext(FakeFtCall call, uint32_t status) {
  failures_.emplace_back(call, status);
  return *this;
}

FakeFtUnit& FakeFtUnit::ReadStatus(uint32_t status) {
  readStatus_ = status;
  return *this;
}

// The script and any failures not yet used survive, and apply again to handles opened after
// Replug.
void FakeFtUnit::Unplug(uint32_t staleStatus) {
  present_ = false;
  EndGeneration(staleStatus);
  owner_->LogLine(this, "unplugged");
}

// Leaves the generation alone, so handles from before the unplug stay dead and the device must be
// opened again.
void FakeFtUnit::Replug() {
  present_ = true;
  order_ = owner_->nextOrder_++;
  owner_->LogLine(this, "plugged in");
}

// Compares the whole recorded text, arguments included: "Purge" does not count "Purge 1".
int FakeFtUnit::CountCalls(std::string_view call) const {
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

size_t FakeFtUnit::Waiting() const {
  size_t n = 0;
  for (const auto& c : rx_) {
    if (!Ready(c.readyAtMs)) break;
    n += c.bytes.size() - c.pos;
  }
  return n;
}

// An empty serial matches no open by serial number, not even one with an empty key.
bool FakeFtUnit::Matches(int by, const std::string& key) const {
  if (!present_) return false;
  if (by == 1) return !serial_.empty() && serial_ == key;
  return std::find(descriptions_.begin(), descriptions_.end(), key) != descriptions_.end();
}

// Since a match fires at once, a command that starts with another scripted one is never reached:
// with "Q" scripted, "QV" cannot match. A dead end drops all pending bytes, the newest too: with
// "AB" and "C" scripted, writing "AC" gets no answer.
void FakeFtUnit::TakeByte(uint8_t b) {
  written_.push_back(static_cast<char>(b));
  pending_.push_back(static_cast<char>(b));
  bool prefix = false;
  for (auto& r : rules_) {
    if (r.command == pending_) {
      // Copies the reply, because the entry is either removed on the next line or kept to be
      // served again.
      auto [bytes, delay] = r.replies.front();
      if (r.replies.size() > 1) r.replies.pop_front();
      pending_.clear();
      Queue(std::move(bytes), delay);
      return;
    }
    if (r.command.size() > pending_.size() && r.command.compare(0, pending_.size(), pending_) == 0)
      prefix = true;
  }
  if (!prefix) pending_.clear();
}

void FakeFtUnit::Queue(std::string bytes, uint32_t delayMs) {
  if (bytes.empty()) return;
  Chunk c;
  c.bytes = std::move(bytes);
  c.readyAtMs = clock::Now() + delayMs;
  rx_.push_back(std::move(c));
}

bool FakeFtUnit::TakeFailure(FakeFtCall call, uint32_t* status) {
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->first == call) {
      *status = it->second;
      failures_.erase(it);
      owner_->LogLine(this, "  -> fails with status " + std::to_string(*status));
      return true;
    }
  }
  return false;
}

// Stores the status at the index of the ending generation: the first end fills entry 0 and makes
// the generation 1. Clearing live_ lets the unit be opened again while the dead handle still
// exists.
void FakeFtUnit::EndGeneration(uint32_t staleStatus) {
  endedWith_.resize(generation_ + 1);
  endedWith_[generation_] = staleStatus;
  ++generation_;
  live_ = nullptr;
  rx_.clear();
  pending_.clear();
}

void FakeFtUnit::Record(std::string call) {
  owner_->LogLine(this, call);
  calls_.push_back(std::move(call));
}

// ---------------------------------------------------------------------------
FakeFtProvider::~FakeFtProvider() = default;

// The reference stays good as more units are added, since the vector holds pointers.
FakeFtUnit& FakeFtProvider::Add(std::string serial, std::vector<std::string> descriptions) {
  units_.push_back(std::make_unique<FakeFtUnit>(this, std::move(serial), std::move(descriptions)));
  units_.back()->order_ = nextOrder_++;
  return *units_.back();
}

FakeFtProvider& FakeFtProvider::FailOpens(std::vector<uint32_t> statuses) {
  openResults_.insert(openResults_.end(), statuses.begin(), statuses.end());
  return *this;
}

std::unique_ptr<FtDevice> FakeFtProvider::Open(int by, const std::string& key, uint32_t* status) {
  std::string what = (by == 1 ? "serial " : "description ") + key;
  attempts_.push_back(what);
  if (!openResults_.empty()) {
    uint32_t s = openResults_.front();
    openResults_.pop_front();
    // A scripted kFtOk is used up too, then the attempt goes on to the real search.
    if (s != kFtOk) {
      LogLine(nullptr, "open by " + what + " fails with status " + std::to_string(s));
      *status = s;
      return nullptr;
    }
  }
  // Sorts a separate list, so Unit(index) keeps the order of Add whatever is replugged.
  std::vector<FakeFtUnit*> order;
  for (auto& u : units_) order.push_back(u.get());
  std::sort(order.begin(), order.end(),
            [](const FakeFtUnit* a, const FakeFtUnit* b) { return a->order_ < b->order_; });
  bool busy = false;
  for (FakeFtUnit* u : order) {
    if (!u->Matches(by, key)) continue;
    // A busy match does not end the search: of two units with the same description, a second open
    // gets the other one.
    if (u->live_) {
      busy = true;
      continue;
    }
    auto h = std::make_unique<FakeFtHandle>(u);
    u->live_ = h.get();
    u->calls_.push_back("Open");
    LogLine(u, "Open by " + what);
    *status = kFtOk;
    return h;
  }
  *status = busy ? kFtDeviceNotOpened : kFtDeviceNotFound;
  LogLine(nullptr, "open by " + what + " fails: " + (busy ? "device busy" : "no such device"));
  return nullptr;
}

void FakeFtProvider::LogLine(const FakeFtUnit* unit, std::string text) {
  log_.push_back({clock::Now(), unit ? unit->serial_ : std::string(), 0, std::move(text), 0});
}

void FakeFtProvider::LogBytes(const FakeFtUnit* unit, char direction, const uint8_t* data,
                              size_t n) {
  const std::string who = unit ? unit->serial_ : std::string();
  // An event line has direction 0 and so ends a run. A run keeps the time of its first bytes.
  if (log_.empty() || log_.back().direction != direction || log_.back().unit != who)
    log_.push_back({clock::Now(), who, direction, std::string(), 0});
  Line& line = log_.back();
  for (size_t i = 0; i < n; ++i, ++line.byteCount) {
    // Bytes past the limit are still counted, so Log() can show 48 of 60 bytes followed by "(60
    // bytes)".
    if (line.byteCount >= kBytesShownPerLine) continue;
    char buf[4];
    std::snprintf(buf, sizeof buf, " %02X", data[i]);
    line.text += buf;
  }
}

std::string FakeFtProvider::Log() const {
  std::string out = "--- USB transaction log ---\n";
  for (const auto& l : log_) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%8u ms ", l.timeMs);
    out += stamp;
    out += l.unit.empty() ? std::string("-") : l.unit;
    out += "  ";
    if (l.direction) {
      out += l.direction;
      out += l.text;
      if (l.byteCount > kBytesShownPerLine)
        out += " ... (" + std::to_string(l.byteCount) + " bytes)";
    } else {
      out += l.text;
    }
    out += '\n';
  }
  return out;
}

}  // namespace platform
