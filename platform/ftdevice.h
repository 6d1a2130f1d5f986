#pragma once
// The device seam below the FT_* calls of ftd2xx.h.
//
// One interface, several back ends: the libftdi1 driver for a real FT240X,
// the scripted fake device of the link tests, and the instrument simulator as
// a virtual device. The back end is chosen in one place (SetDeviceProvider,
// called by the program's start-up or by a test).
//
// Adding a back end:
//   1. Implement FtDevice: byte transfer and the configuration calls. Reads
//      are non-blocking (return what is there now); the FT_* layer keeps the
//      read time-out itself on platform::clock, so virtual time works.
//   2. Implement FtDeviceProvider::Open for the description and serial
//      number your devices answer to.
//   3. Install it with SetDeviceProvider() before the link opens.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// FT_STATUS values (the subset the link relies on).
enum FtStatus : uint32_t {
  kFtOk = 0,
  kFtInvalidHandle = 1,
  kFtDeviceNotFound = 2,
  kFtDeviceNotOpened = 3,
  kFtIoError = 4,
  kFtInsufficientResources = 5,
  kFtInvalidParameter = 6,
  kFtOtherError = 18,
};

inline constexpr uint32_t kFtNothingDue = UINT32_MAX;

class FtDevice {
 public:
  virtual ~FtDevice() = default;
  // Takes the bytes the host writes. Returns kFtOk or an error status (an
  // unplugged device answers kFtIoError or kFtDeviceNotFound).
  virtual uint32_t Write(const uint8_t* data, size_t n, size_t* written) = 0;
  // Copies up to n received bytes that are available now into buf; sets
  // *got. Never waits.
  virtual uint32_t ReadNow(uint8_t* buf, size_t n, size_t* got) = 0;
  // Received bytes not yet read.
  virtual uint32_t QueueStatus(size_t* count) = 0;
  // How long, in ms of platform::clock, a host that found nothing queued may
  // wait before asking again without taking any byte later than it comes:
  // 0 when bytes may come at any moment (this default: a bridge that cannot
  // tell, whose queue status waits on the chip itself), kFtNothingDue when
  // none will come until the host writes or the bench changes (a trigger).
  virtual uint32_t MsUntilBytes() { return 0; }
  // mask: 1 = receive buffer, 2 = transmit buffer.
  virtual uint32_t Purge(uint32_t mask) = 0;
  virtual uint32_t SetTimeouts(uint32_t readMs, uint32_t writeMs) = 0;
  virtual uint32_t SetLatencyTimer(uint8_t ms) = 0;
  virtual uint32_t SetUSBParameters(uint32_t inSize, uint32_t outSize) = 0;
  virtual uint32_t SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) = 0;
  virtual uint32_t CyclePort() = 0;
  virtual uint32_t Close() = 0;
  // The USB serial number of the device behind this handle, empty when the
  // back end cannot tell. The link remembers it so that a recovery re-opens
  // the same instrument, not merely the first one with a matching description.
  virtual std::string SerialNumber() const { return {}; }
};

class FtDeviceProvider {
 public:
  virtual ~FtDeviceProvider() = default;
  // by: 1 = serial number, 2 = description (the FT_OPEN_BY_* values).
  // Returns nullptr with *status set when no such device can be opened.
  virtual std::unique_ptr<FtDevice> Open(int by, const std::string& key, uint32_t* status) = 0;
};

// Installs the provider (not owned); nullptr selects the libftdi1 driver.
void SetDeviceProvider(FtDeviceProvider* provider);
FtDeviceProvider& CurrentDeviceProvider();

}  // namespace platform
