// The benchmarks' instrument from memory: a USB handle that serves bytes
// captured from one simulator run, so that the figures measure the program,
// not the simulator computing its records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/ftd2xx.h"
#include "platform/ftdevice.h"

namespace benchdevice {

// A handle whose set-up calls all succeed: a replayed instrument only
// serves bytes.
class QuietFtDevice : public platform::FtDevice {
 public:
  uint32_t SetTimeouts(uint32_t, uint32_t) override { return platform::kFtOk; }
  uint32_t SetLatencyTimer(uint8_t) override { return platform::kFtOk; }
  uint32_t SetUSBParameters(uint32_t, uint32_t) override { return platform::kFtOk; }
  uint32_t SetFlowControl(uint16_t, uint8_t, uint8_t) override { return platform::kFtOk; }
  uint32_t CyclePort() override { return platform::kFtOk; }
  uint32_t Close() override { return platform::kFtOk; }
};

// Serves one captured sweep from memory; a rewind serves it again.
struct ReplayBuffer {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};

class ReplayDevice : public QuietFtDevice {
 public:
  explicit ReplayDevice(ReplayBuffer& b) : b_(b) {}
  uint32_t Write(const uint8_t*, size_t n, size_t* written) override {
    *written = n;
    return platform::kFtOk;
  }
  uint32_t ReadNow(uint8_t* buf, size_t n, size_t* got) override {
    const size_t k = std::min(n, b_.bytes.size() - b_.at);
    std::memcpy(buf, b_.bytes.data() + b_.at, k);
    b_.at += k;
    *got = k;
    return platform::kFtOk;
  }
  uint32_t QueueStatus(size_t* count) override {
    *count = b_.bytes.size() - b_.at;
    return platform::kFtOk;
  }
  uint32_t Purge(uint32_t mask) override {
    if (mask & 1) b_.at = b_.bytes.size();
    return platform::kFtOk;
  }

 private:
  ReplayBuffer& b_;
};

class ReplayProvider : public platform::FtDeviceProvider {
 public:
  ReplayBuffer buffer;
  std::unique_ptr<platform::FtDevice> Open(int, const std::string&, uint32_t* status) override {
    *status = platform::kFtOk;
    return std::make_unique<ReplayDevice>(buffer);
  }
};

// Opens the link on the provider's device, as the program's start does.
inline void OpenLink(platform::FtDeviceProvider* provider) {
  if (Link().UsbHandle) FT_Close(Link().UsbHandle);
  platform::SetDeviceProvider(provider);
  if (UsbOpen("FT240X USB FIFO") != "OK") {
    std::fprintf(stderr, "the device did not open\n");
    std::abort();
  }
  Link().InstrumentConnected = true;
}

}  // namespace benchdevice
