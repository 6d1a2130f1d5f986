// The FT240X bridge in front of the simulated instrument: open by
// description or serial number, byte transfer, and the plug state.
#include "simulator/simulator.h"

namespace simulator {

struct Simulator::Core {
  Instrument instrument;
  std::string serial = "KX5286A1";
  bool plugged = true;
  // Bumped by a port cycle or an unplug: handles of an older generation are
  // dead and must be closed and opened again.
  uint64_t generation = 0;
  int openHandles = 0;  // live handles of this generation

  void Invalidate(const char* why) {
    ++generation;
    openHandles = 0;
    instrument.PurgeOutput();
    instrument.Note(why);
  }
};

namespace {

class VirtualDevice : public platform::FtDevice {
 public:
  explicit VirtualDevice(std::shared_ptr<Simulator::Core> core)
      : core_(std::move(core)), generation_(core_->generation) {}
  ~VirtualDevice() override { Close(); }

  uint32_t Write(const uint8_t* data, size_t n, size_t* written) override {
    *written = 0;
    if (!Live()) return platform::kFtIoError;
    core_->instrument.Receive(data, n);
    *written = n;
    return platform::kFtOk;
  }
  uint32_t ReadNow(uint8_t* buf, size_t n, size_t* got) override {
    *got = 0;
    if (!Live()) return platform::kFtIoError;
    core_->instrument.Available();
    if (core_->instrument.TakeReadError()) return platform::kFtOtherError;
    *got = core_->instrument.Take(buf, n);
    return platform::kFtOk;
  }
  uint32_t QueueStatus(size_t* count) override {
    *count = 0;
    if (!Live()) return platform::kFtIoError;
    *count = core_->instrument.Available();
    return platform::kFtOk;
  }
  uint32_t Purge(uint32_t mask) override {
    if (!Live()) return platform::kFtIoError;
    // The transmit side holds nothing: the firmware takes each byte at once.
    if (mask & 1) core_->instrument.PurgeOutput();
    return platform::kFtOk;
  }
  uint32_t SetTimeouts(uint32_t readMs, uint32_t writeMs) override {
    return Config("SetTimeouts " + std::to_string(readMs) + " " + std::to_string(writeMs));
  }
  uint32_t SetLatencyTimer(uint8_t ms) override {
    return Config("SetLatencyTimer " + std::to_string(ms));
  }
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

 private:
  bool Live() const { return !closed_ && core_->plugged && generation_ == core_->generation; }
  uint32_t Config(std::string what) {
    if (!Live()) return platform::kFtIoError;
    core_->instrument.Note(std::move(what));
    return platform::kFtOk;
  }

  std::shared_ptr<Simulator::Core> core_;
  uint64_t generation_;
  bool closed_ = false;
};

}  // namespace

Simulator::Simulator() : core_(std::make_shared<Core>()) {}
Simulator::~Simulator() = default;

Instrument& Simulator::instrument() { return core_->instrument; }

std::unique_ptr<platform::FtDevice> Simulator::Open(int by, const std::string& key,
                                                    uint32_t* status) {
  const bool match =
      (by == 2 && (key == "FT240X USB FIFO" || key == kModel)) || (by == 1 && key == core_->serial);
  if (!core_->plugged || !match) {
    *status = platform::kFtDeviceNotFound;
    return nullptr;
  }
  if (core_->openHandles > 0) {
    *status = platform::kFtDeviceNotOpened;  // the driver opens a device once
    return nullptr;
  }
  ++core_->openHandles;
  core_->instrument.Note("opened by " + std::string(by == 1 ? "serial number " : "description ") +
                         key);
  *status = platform::kFtOk;
  return std::make_unique<VirtualDevice>(core_);
}

void Simulator::SetSerialNumber(std::string serial) { core_->serial = std::move(serial); }
const std::string& Simulator::SerialNumber() const { return core_->serial; }

void Simulator::Unplug() {
  if (!core_->plugged) return;
  core_->plugged = false;
  core_->Invalidate("unplugged");
}
void Simulator::Replug() {
  if (core_->plugged) return;
  core_->plugged = true;
  core_->instrument.Note("plugged in");
}
bool Simulator::Plugged() const { return core_->plugged; }

}  // namespace simulator
