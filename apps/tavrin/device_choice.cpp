#include "apps/tavrin/device_choice.h"

#include <cstdlib>
#include <memory>

#include "platform/ftdevice.h"
#include "simulator/simulator.h"

namespace tavrin {
namespace {
// A provider that has no devices: every open fails as with the cable out.
class NoDevices : public platform::FtDeviceProvider {
 public:
  std::unique_ptr<platform::FtDevice> Open(int, const std::string&, uint32_t* status) override {
    if (status) *status = platform::kFtDeviceNotFound;
    return nullptr;
  }
};
}  // namespace

std::string InstallDeviceFromEnvironment() {
  const char* env = std::getenv("KX52_DEVICE");
  std::string choice = env ? env : "";
  if (choice == "sim") {
    static simulator::Simulator sim;
    platform::SetDeviceProvider(&sim);
    return "sim";
  }
  if (choice == "demo") {
    static NoDevices none;
    platform::SetDeviceProvider(&none);
    return "demo";
  }
  platform::SetDeviceProvider(nullptr);
  return "usb";
}

}  // namespace tavrin
