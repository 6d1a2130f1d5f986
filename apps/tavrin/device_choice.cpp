#include "apps/tavrin/device_choice.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <vector>

#include "platform/ftdevice.h"
#include "platform/paths.h"
#include "support/democals.h"
#include "simulator/benchinstruments.h"
#include "simulator/generator.h"
#include "simulator/simulator.h"

namespace tavrin {
namespace {
// What the simulators of sim mode keep of their transaction logs: the last
// commands, for a look at what went over the link; a program that measures
// for hours must not grow with every command.
constexpr size_t kSimLogEntries = 2000;

// A provider that has no devices: every open fails as with the cable out.
class NoDevices : public platform::FtDeviceProvider {
 public:
  std::unique_ptr<platform::FtDevice> Open(int, const std::string&, uint32_t* status) override {
    if (status) *status = platform::kFtDeviceNotFound;
    return nullptr;
  }
};
// Several instruments on one machine: an open by description takes the
// first that is free, an open by serial number the one with that number.
class Instruments : public platform::FtDeviceProvider {
 public:
  explicit Instruments(std::vector<platform::FtDeviceProvider*> sims) : sims_(std::move(sims)) {}
  std::unique_ptr<platform::FtDevice> Open(int by, const std::string& key, uint32_t* status) override {
    uint32_t first = platform::kFtDeviceNotFound;
    for (platform::FtDeviceProvider* sim : sims_) {
      if (auto device = sim->Open(by, key, status)) return device;
      if (first == platform::kFtDeviceNotFound) first = *status;
    }
    if (status) *status = first;
    return nullptr;
  }

 private:
  std::vector<platform::FtDeviceProvider*> sims_;
};
}  // namespace

std::string InstallDeviceFromEnvironment(int simulatedInstruments) {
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
    sim.instrument().SetLogLimit(kSimLogEntries);
    // The mixer bench's LO sources and power sensor around it.
    simulator::InstallBenchInstruments(sim.instrument());
    // The VexaSource generator sits on the same bus, for Synthan.
    static simulator::Generator generator;
    generator.SetLogLimit(kSimLogEntries);
    // Its serial block numbered as a delivered generator's.
    static const bool numbered = [] {
      const std::string serial = "20417      ";
      std::copy(serial.begin(), serial.end(), generator.Eeprom().begin() + 11);
      return true;
    }();
    (void)numbered;
    if (simulatedInstruments <= 1) {
      static Instruments one({&sim, &generator});
      platform::SetDeviceProvider(&one);
      return "sim";
    }
    static std::vector<std::unique_ptr<simulator::Simulator>> more;
    std::vector<platform::FtDeviceProvider*> all{&sim};
    for (int k = 2; k <= simulatedInstruments; ++k) {
      auto& extra = more.emplace_back(std::make_unique<simulator::Simulator>());
      simulator::MakeFactoryInstrument(extra->instrument(), flash.str());
      extra->instrument().SetLogLimit(kSimLogEntries);
      extra->SetSerialNumber("KX5286A" + std::to_string(k));
      const std::string serial = std::to_string(100000 + 100 + k).substr(1);
      extra->instrument().SetIdentityRecord(2, "17R23" + serial);
      all.push_back(extra.get());
    }
    all.push_back(&generator);
    static Instruments instruments(all);
    platform::SetDeviceProvider(&instruments);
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
