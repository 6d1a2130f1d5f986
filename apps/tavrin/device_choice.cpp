#include "apps/tavrin/device_choice.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>

#include "platform/ftdevice.h"
#include "platform/paths.h"
#include "support/democals.h"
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
    // The instrument as it leaves the factory, its calibration in the flash.
    std::ifstream in(platform::paths::ShippedDataFolder() / "Support" / demodata::kSimulatorFactoryCalFile,
                     std::ios::binary);
    std::stringstream flash;
    flash << in.rdbuf();
    simulator::MakeFactoryInstrument(sim.instrument(), flash.str());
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
