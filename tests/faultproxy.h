#pragma once
// A faulty cable between the host and a simulated instrument, behind the
// FT device seam: what the link reads passes through it, and one armed fault
// strikes the stream at a chosen place of a chosen reply.
//
//   testfault::FaultProxy proxy(sim);
//   platform::SetDeviceProvider(&proxy);   // in place of &sim
//   proxy.Arm(testfault::Insert(100, "\x55", "F"));   // into the reply to "F"
//
// A fault arms when the host has written `after` (the `occurrence`-th time;
// at once when empty) and strikes `at` bytes into what the instrument sends
// from then on:
//   kInsert  `bytes` arrive before that byte;
//   kDrop    `count` bytes from there never arrive;
//   kCorrupt `count` bytes from there arrive inverted;
//   kStall   from there the bytes are held back for `ms`; the held bytes are
//            upstream of the host's buffer, so a purge does not drop them:
//            they arrive late, into whatever exchange runs then;
//   kUnplug  the cable is pulled there, and plugged in again `ms` later
//            (never when 0); handles die as the simulator's Unplug says.
// Time is platform::clock's, so the tests run it on a virtual clock.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/ftdevice.h"

namespace testfault {

struct Fault {
  enum Kind { kInsert, kDrop, kCorrupt, kStall, kUnplug };
  Kind kind = kInsert;
  std::string after;   // host bytes that arm the fault; empty: armed at once
  int occurrence = 1;  // which time `after` is written
  size_t at = 0;       // instrument bytes after arming before it strikes
  std::string bytes;   // kInsert
  size_t count = 0;    // kDrop, kCorrupt
  uint32_t ms = 0;     // kStall: held this long; kUnplug: replugged after this
};

// The faults by kind; `after` as in Fault.
inline Fault Insert(size_t at, std::string bytes, std::string after = {}) {
  Fault f;
  f.kind = Fault::kInsert;
  f.at = at;
  f.bytes = std::move(bytes);
  f.after = std::move(after);
  return f;
}
inline Fault Drop(size_t at, size_t count, std::string after = {}) {
  Fault f;
  f.kind = Fault::kDrop;
  f.at = at;
  f.count = count;
  f.after = std::move(after);
  return f;
}
inline Fault Corrupt(size_t at, size_t count, std::string after = {}) {
  Fault f;
  f.kind = Fault::kCorrupt;
  f.at = at;
  f.count = count;
  f.after = std::move(after);
  return f;
}
inline Fault Stall(size_t at, uint32_t ms, std::string after = {}) {
  Fault f;
  f.kind = Fault::kStall;
  f.at = at;
  f.ms = ms;
  f.after = std::move(after);
  return f;
}
inline Fault Unplug(size_t at, uint32_t replugMs, std::string after = {}) {
  Fault f;
  f.kind = Fault::kUnplug;
  f.at = at;
  f.ms = replugMs;
  f.after = std::move(after);
  return f;
}

class FaultProxy : public platform::FtDeviceProvider {
 public:
  // Any simulated bridge with Unplug, Replug and Plugged: the analyser's
  // (simulator::Simulator) or the generator's (simulator::Generator).
  template <class Sim>
  explicit FaultProxy(Sim& sim)
      : inner_(sim),
        unplug_([&sim] { sim.Unplug(); }),
        replug_([&sim] { sim.Replug(); }),
        plugged_([&sim] { return sim.Plugged(); }) {}

  void Arm(Fault fault) {
    fault_ = std::move(fault);
    armed_ = true;
    triggered_ = fault_.after.empty();
    fired_ = false;
    matches_ = 0;
    seen_ = 0;
    dropped_ = 0;
    written_.clear();
  }
  // The armed fault has struck.
  bool Fired() const { return fired_; }
  // Held bytes are still to come, or the cable is still out.
  bool Pending() const { return stalling_ || (replugAt_ != 0 && !plugged_()); }

  std::unique_ptr<platform::FtDevice> Open(int by, const std::string& key,
                                           uint32_t* status) override {
    Tick();
    auto inner = inner_.Open(by, key, status);
    if (!inner) return nullptr;
    ready_.clear();  // a new handle starts with an empty receive buffer
    return std::make_unique<Device>(*this, std::move(inner));
  }

 private:
  class Device : public platform::FtDevice {
   public:
    Device(FaultProxy& proxy, std::unique_ptr<platform::FtDevice> inner)
        : proxy_(proxy), inner_(std::move(inner)) {}
    uint32_t Write(const uint8_t* data, size_t n, size_t* written) override {
      proxy_.Tick();
      const uint32_t st = inner_->Write(data, n, written);
      if (st == platform::kFtOk) proxy_.Wrote(data, *written);
      return st;
    }
    uint32_t ReadNow(uint8_t* buf, size_t n, size_t* got) override {
      *got = 0;
      if (const uint32_t st = proxy_.Pump(*inner_); st != platform::kFtOk) return st;
      auto& q = proxy_.ready_;
      const size_t k = std::min(n, q.size());
      std::copy_n(q.begin(), k, buf);
      q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(k));
      *got = k;
      return platform::kFtOk;
    }
    uint32_t QueueStatus(size_t* count) override {
      *count = 0;
      if (const uint32_t st = proxy_.Pump(*inner_); st != platform::kFtOk) return st;
      *count = proxy_.ready_.size();
      return platform::kFtOk;
    }
    uint32_t Purge(uint32_t mask) override {
      proxy_.Tick();
      const uint32_t st = inner_->Purge(mask);
      if (st == platform::kFtOk && (mask & 1)) proxy_.ready_.clear();
      return st;
    }
    uint32_t SetTimeouts(uint32_t r, uint32_t w) override { return inner_->SetTimeouts(r, w); }
    uint32_t SetLatencyTimer(uint8_t ms) override { return inner_->SetLatencyTimer(ms); }
    uint32_t SetUSBParameters(uint32_t i, uint32_t o) override {
      return inner_->SetUSBParameters(i, o);
    }
    uint32_t SetFlowControl(uint16_t m, uint8_t on, uint8_t off) override {
      return inner_->SetFlowControl(m, on, off);
    }
    uint32_t CyclePort() override { return inner_->CyclePort(); }
    uint32_t Close() override { return inner_->Close(); }
    std::string SerialNumber() const override { return inner_->SerialNumber(); }

   private:
    FaultProxy& proxy_;
    std::unique_ptr<platform::FtDevice> inner_;
  };

  // Releases held bytes and plugs the cable back in when their time has come.
  void Tick() {
    const uint32_t now = platform::clock::Now();
    if (stalling_ && static_cast<int32_t>(now - stallUntil_) >= 0) {
      ready_.insert(ready_.end(), held_.begin(), held_.end());
      held_.clear();
      stalling_ = false;
    }
    if (replugAt_ != 0 && !plugged_() && static_cast<int32_t>(now - replugAt_) >= 0) {
      replug_();
      replugAt_ = 0;
    }
  }

  void Wrote(const uint8_t* data, size_t n) {
    if (!armed_ || triggered_) return;
    for (size_t i = 0; i < n; ++i) {
      written_ += static_cast<char>(data[i]);
      if (written_.size() > fault_.after.size()) written_.erase(0, 1);
      if (written_ == fault_.after && ++matches_ == fault_.occurrence) {
        triggered_ = true;
        seen_ = 0;
        return;
      }
    }
  }

  // Takes what the instrument has sent by now through the fault.
  uint32_t Pump(platform::FtDevice& inner) {
    Tick();
    uint8_t buf[4096];
    for (;;) {
      size_t got = 0;
      const uint32_t st = inner.ReadNow(buf, sizeof buf, &got);
      if (st != platform::kFtOk) return st;
      if (got == 0) break;
      for (size_t i = 0; i < got; ++i) {
        if (!Feed(buf[i])) return platform::kFtIoError;  // the cable came out here
      }
    }
    return platform::kFtOk;
  }

  // False once the cable has been pulled at this byte.
  bool Feed(uint8_t b) {
    if (armed_ && triggered_) {
      const uint32_t now = platform::clock::Now();
      switch (fault_.kind) {
        case Fault::kInsert:
          if (seen_ == fault_.at) {
            ready_.insert(ready_.end(), fault_.bytes.begin(), fault_.bytes.end());
            Struck();
          }
          break;
        case Fault::kDrop:
          if (seen_ >= fault_.at) {
            ++seen_;
            if (++dropped_ >= fault_.count) Struck();
            return true;
          }
          break;
        case Fault::kCorrupt:
          if (seen_ >= fault_.at) {
            b = static_cast<uint8_t>(~b);
            if (++dropped_ >= fault_.count) Struck();
          }
          break;
        case Fault::kStall:
          if (seen_ == fault_.at) {
            stalling_ = true;
            stallUntil_ = now + fault_.ms;
            Struck();
          }
          break;
        case Fault::kUnplug:
          if (seen_ == fault_.at) {
            unplug_();
            replugAt_ = fault_.ms == 0 ? 0 : std::max<uint32_t>(now + fault_.ms, 1);
            Struck();
            return false;
          }
          break;
      }
      ++seen_;
    }
    (stalling_ ? held_ : ready_).push_back(b);
    return true;
  }

  void Struck() {
    armed_ = false;
    fired_ = true;
  }

  platform::FtDeviceProvider& inner_;
  std::function<void()> unplug_, replug_;
  std::function<bool()> plugged_;
  Fault fault_;
  bool armed_ = false, triggered_ = false, fired_ = false;
  int matches_ = 0;
  size_t seen_ = 0, dropped_ = 0;  // dropped_: also the bytes corrupted
  std::string written_;
  std::deque<uint8_t> ready_;  // in the host's receive buffer
  std::deque<uint8_t> held_;   // held back by a stall
  bool stalling_ = false;
  uint32_t stallUntil_ = 0;
  uint32_t replugAt_ = 0;
};

}  // namespace testfault
