#pragma once
// What the simulated USB bridges share: the configuration calls (noted in the
// device's log), port cycling, closing, and the generation rule (a port cycle
// or an unplug kills the handles opened before it). Core has serial,
// plugged, generation, openHandles, Invalidate(why) and Note(text).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ftdevice.h"

namespace simulator {

template <class Core>
class SimulatedFtDevice : public platform::FtDevice {
 public:
  explicit SimulatedFtDevice(std::shared_ptr<Core> core)
      : core_(std::move(core)), generation_(core_->generation) {}
  ~SimulatedFtDevice() override { SimulatedFtDevice::Close(); }

  uint32_t SetTimeouts(uint32_t readMs, uint32_t writeMs) override {
    return Config("SetTimeouts " + std::to_string(readMs) + " " + std::to_string(writeMs));
  }
  uint32_t SetLatencyTimer(uint8_t ms) override { return Config("SetLatencyTimer " + std::to_string(ms)); }
  uint32_t SetUSBParameters(uint32_t inSize, uint32_t outSize) override {
    return Config("SetUSBParameters " + std::to_string(inSize) + " " + std::to_string(outSize));
  }
  uint32_t SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) override {
    return Config("SetFlowControl " + std::to_string(mode) + " " + std::to_string(xon) + " " +
                  std::to_string(xoff));
  }
  uint32_t CyclePort() override {
    if (!Live()) return platform::kFtIoError;
    closed_ = true;
    core_->Invalidate("port cycled");
    return platform::kFtOk;
  }
  uint32_t Close() override {
    if (closed_) return platform::kFtOk;
    closed_ = true;
    if (generation_ == core_->generation && core_->openHandles > 0) --core_->openHandles;
    return platform::kFtOk;
  }
  std::string SerialNumber() const override { return core_->serial; }

 protected:
  bool Live() const { return !closed_ && core_->plugged && generation_ == core_->generation; }
  uint32_t Config(std::string what) {
    if (!Live()) return platform::kFtIoError;
    core_->Note(std::move(what));
    return platform::kFtOk;
  }

  std::shared_ptr<Core> core_;

 private:
  uint64_t generation_;
  bool closed_ = false;
};

}  // namespace simulator
