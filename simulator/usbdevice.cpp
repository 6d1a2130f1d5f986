// The FT240X bridge in front of the simulated instrument: open by
// description or serial number, byte transfer, and the plug state.
#include "simulator/simdevice.h"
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

  void Note(std::string text) { instrument.Note(std::move(text)); }
  void Invalidate(const char* why) {
    ++generation;
    openHandles = 0;
    instrument.PurgeOutput();
    instrument.Note(why);
  }
};

namespace {

class VirtualDevice : public SimulatedFtDevice<Simulator::Core> {
 public:
  using SimulatedFtDevice::SimulatedFtDevice;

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
  uint32_t MsUntilBytes() override {
    if (!Live()) return 0;
    return core_->instrument.MsUntilAvailable();
  }
  uint32_t Purge(uint32_t mask) override {
    if (!Live()) return platform::kFtIoError;
    // The transmit side holds nothing: the firmware takes each byte at once.
    if (mask & 1) core_->instrument.PurgeOutput();
    return platform::kFtOk;
  }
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
