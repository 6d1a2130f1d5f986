// The libftdi1 back end: a real FT240X (or another FTDI bridge) on USB.
//
// Checked by hand on hardware only; the test suite never reaches it. See the
// notes at the end of this file for what that leaves unverified.
#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ftdevice.h"
#include "platform/ftdi_ids.h"

namespace platform {
namespace {

// libftdi returns from a bulk read as soon as the chip sends its status bytes
// (every latency period), so this only bounds a device that stops answering.
constexpr int kBulkReadTimeoutMs = 50;

class LibftdiDevice : public FtDevice {
 public:
  LibftdiDevice(ftdi_context* ctx, std::string serial) : ctx_(ctx), serial_(std::move(serial)) {
    ctx_->usb_read_timeout = kBulkReadTimeoutMs;
  }
  ~LibftdiDevice() override {
    if (open_) ftdi_usb_close(ctx_);
    ftdi_free(ctx_);
  }

  uint32_t Write(const uint8_t* data, size_t n, size_t* written) override {
    *written = 0;
    if (!Usable()) return kFtIoError;
    int r = ftdi_write_data(ctx_, data, static_cast<int>(n));
    if (r < 0) return kFtIoError;
    *written = static_cast<size_t>(r);
    return kFtOk;
  }

  uint32_t ReadNow(uint8_t* buf, size_t n, size_t* got) override {
    *got = 0;
    if (!Usable()) return kFtIoError;
    if (Buffered() < n) {
      uint32_t s = Fill();
      if (s != kFtOk && Buffered() == 0) return s;
    }
    size_t k = std::min(n, Buffered());
    std::memcpy(buf, rx_.data() + head_, k);
    head_ += k;
    if (head_ == rx_.size()) {
      rx_.clear();
      head_ = 0;
    }
    *got = k;
    return kFtOk;
  }

  // libftdi keeps no count of received bytes, so take what the chip has into
  // our own buffer and count that.
  uint32_t QueueStatus(size_t* count) override {
    *count = 0;
    if (!Usable()) return kFtIoError;
    uint32_t s = Fill();
    *count = Buffered();
    return s;
  }

  uint32_t Purge(uint32_t mask) override {
    if (!Usable()) return kFtIoError;
    if (mask & 1) {
      rx_.clear();
      head_ = 0;
      if (ftdi_tciflush(ctx_) < 0) return kFtIoError;
    }
    if ((mask & 2) && ftdi_tcoflush(ctx_) < 0) return kFtIoError;
    return kFtOk;
  }

  // The read time-out is kept by the FT_* layer; only the write time-out
  // reaches libusb. 0 means no limit there, as in D2XX.
  uint32_t SetTimeouts(uint32_t, uint32_t writeMs) override {
    if (!Usable()) return kFtIoError;
    ctx_->usb_write_timeout = static_cast<int>(std::min<uint32_t>(writeMs, 0x7fffffff));
    return kFtOk;
  }

  uint32_t SetLatencyTimer(uint8_t ms) override {
    if (!Usable()) return kFtIoError;
    if (ms == 0) return kFtInvalidParameter;
    return ftdi_set_latency_timer(ctx_, ms) < 0 ? kFtIoError : kFtOk;
  }

  uint32_t SetUSBParameters(uint32_t inSize, uint32_t outSize) override {
    if (!Usable()) return kFtIoError;
    if (inSize == 0 || outSize == 0) return kFtInvalidParameter;
    if (ftdi_read_data_set_chunksize(ctx_, inSize) < 0) return kFtIoError;
    if (ftdi_write_data_set_chunksize(ctx_, outSize) < 0) return kFtIoError;
    fill_.resize(inSize);
    return kFtOk;
  }

  uint32_t SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) override {
    if (!Usable()) return kFtIoError;
    int r;
    switch (mode) {
      case 0x0000: r = ftdi_setflowctrl(ctx_, SIO_DISABLE_FLOW_CTRL); break;
      case 0x0100: r = ftdi_setflowctrl(ctx_, SIO_RTS_CTS_HS); break;
      case 0x0200: r = ftdi_setflowctrl(ctx_, SIO_DTR_DSR_HS); break;
      case 0x0400: r = ftdi_setflowctrl_xonxoff(ctx_, xon, xoff); break;
      default: return kFtInvalidParameter;
    }
    return r < 0 ? kFtIoError : kFtOk;
  }

  // A port cycle re-enumerates the device; like D2XX, the handle is dead
  // afterwards and the caller closes it and opens the device again.
  uint32_t CyclePort() override {
    if (!Usable()) return kFtIoError;
    int r = libusb_reset_device(ctx_->usb_dev);
    stale_ = true;
    return (r == 0 || r == LIBUSB_ERROR_NOT_FOUND) ? kFtOk : kFtIoError;
  }

  uint32_t Close() override {
    if (!open_) return kFtInvalidHandle;
    open_ = false;
    return ftdi_usb_close(ctx_) < 0 ? kFtIoError : kFtOk;
  }

  std::string SerialNumber() const override { return serial_; }

 private:
  bool Usable() const { return open_ && !stale_; }
  size_t Buffered() const { return rx_.size() - head_; }

  uint32_t Fill() {
    if (fill_.empty()) fill_.resize(4096);
    int r = ftdi_read_data(ctx_, fill_.data(), static_cast<int>(fill_.size()));
    if (r < 0) return kFtIoError;
    if (head_ > 4096) {  // keep the buffer from creeping when counts are polled
      rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    rx_.insert(rx_.end(), fill_.begin(), fill_.begin() + r);
    return kFtOk;
  }

  ftdi_context* ctx_;
  std::string serial_;
  bool open_ = true;
  bool stale_ = false;
  std::vector<uint8_t> rx_;
  size_t head_ = 0;
  std::vector<uint8_t> fill_;
};

std::string ReadSerial(ftdi_context* ctx) {
  char serial[128] = {};
  libusb_device* dev = libusb_get_device(ctx->usb_dev);
  if (!dev) return {};
  if (ftdi_usb_get_strings2(ctx, dev, nullptr, 0, nullptr, 0, serial, sizeof serial) < 0) return {};
  return serial;
}

class LibftdiDriver : public FtDeviceProvider {
 public:
  std::unique_ptr<FtDevice> Open(int by, const std::string& key, uint32_t* status) override {
    *status = kFtDeviceNotFound;
    if (by != 1 && by != 2) {
      *status = kFtInvalidParameter;
      return nullptr;
    }
    const char* description = by == 2 ? key.c_str() : nullptr;
    const char* serial = by == 1 ? key.c_str() : nullptr;
    bool sawBusy = false;
    for (int product : kFtdiProducts) {
      // A matching device held by another handle is skipped for the next
      // one, as D2XX opens the first device that is free.
      for (unsigned index = 0; index < 64; ++index) {
        ftdi_context* ctx = ftdi_new();
        if (!ctx) {
          *status = kFtInsufficientResources;
          return nullptr;
        }
        int r = ftdi_usb_open_desc_index(ctx, kFtdiVendor, product, description, serial, index);
        if (r == 0) {
          *status = kFtOk;
          return std::make_unique<LibftdiDevice>(ctx, ReadSerial(ctx));
        }
        ftdi_free(ctx);
        if (r == -4 || r == -5) {  // cannot open / claim: busy or no permission
          sawBusy = true;
          continue;
        }
        break;  // -3 no (further) device, or an enumeration failure
      }
    }
    *status = sawBusy ? kFtDeviceNotOpened : kFtDeviceNotFound;
    return nullptr;
  }
};

}  // namespace

namespace detail {
FtDeviceProvider& LibftdiProvider() {
  static LibftdiDriver provider;
  return provider;
}
}  // namespace detail

}  // namespace platform

// Not verified without hardware:
// - that an FT240X in FIFO mode needs no ftdi_set_bitmode call after opening
//   (its EEPROM selects FIFO mode; D2XX sets nothing either);
// - the error codes of ftdi_usb_open_desc_index for a device held by another
//   process (-4 or -5 assumed) and the skip to the next matching device;
// - that libusb_reset_device re-enumerates the FT240X like FT_CyclePort, and
//   how long it takes before the device can be opened again (the link waits
//   2.1 s);
// - RTS/CTS flow control on the FT240X FIFO (the request is sent; the chip may
//   ignore it);
// - throughput of one-byte transfers with latency 1 ms and 512-byte chunks;
// - the serial number string read back with ftdi_usb_get_strings2.
