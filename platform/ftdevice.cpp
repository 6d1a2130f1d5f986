#include "platform/ftdevice.h"

#include <atomic>

namespace platform {

namespace detail {
// The libftdi1 driver (ftdi_libftdi.cpp), the back end for real hardware.
FtDeviceProvider& LibftdiProvider();
}  // namespace detail

namespace {
std::atomic<FtDeviceProvider*>& Installed() {
  static std::atomic<FtDeviceProvider*> provider{nullptr};
  return provider;
}
}  // namespace

void SetDeviceProvider(FtDeviceProvider* provider) { Installed().store(provider); }

FtDeviceProvider& CurrentDeviceProvider() {
  FtDeviceProvider* p = Installed().load();
  return p ? *p : detail::LibftdiProvider();
}

}  // namespace platform
