#include "apps/tavrin/device_choice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/ftdevice.h"
#include "platform/paths.h"
#include "platform/state.h"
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
// Each apartment (TavrinLink's client) remembers the instrument it opened:
// the operator connects on that one's bench.
class Instruments : public platform::FtDeviceProvider {
 public:
  Instruments(std::vector<platform::FtDeviceProvider*> sims,
              std::vector<simulator::Instrument*> benches)
      : sims_(std::move(sims)), benches_(std::move(benches)) {}
  std::unique_ptr<platform::FtDevice> Open(int by, const std::string& key, uint32_t* status) override {
    uint32_t first = platform::kFtDeviceNotFound;
    for (size_t k = 0; k < sims_.size(); ++k) {
      if (auto device = sims_[k]->Open(by, key, status)) {
        if (benches_[k]) {
          const std::lock_guard<std::mutex> lock(mutex_);
          opened_[&platform::CurrentApartmentState()] = benches_[k];
        }
        return device;
      }
      if (first == platform::kFtDeviceNotFound) first = *status;
    }
    if (first == platform::kFtDeviceNotOpened) {
      // Every simulated one of the kind asked for is another client's: said,
      // or the client would see only that none was found.
      size_t analysers = 0;
      for (simulator::Instrument* b : benches_) analysers += b != nullptr;
      std::fprintf(stderr,
                   "Simulator: every simulated instrument asked for (%zu analysers, one generator) is "
                   "open by another client; it is free again once that client closes it or releases "
                   "its object\n",
                   analysers);
    }
    if (status) *status = first;
    return nullptr;
  }
  void Forget(const platform::ApartmentState& apartment) {
    const std::lock_guard<std::mutex> lock(mutex_);
    opened_.erase(&apartment);
  }
  // The instrument the calling apartment opened last, else the first.
  simulator::Instrument* Bench() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = opened_.find(&platform::CurrentApartmentState()); it != opened_.end())
      return it->second;
    return benches_.empty() ? nullptr : benches_.front();
  }

 private:
  std::vector<platform::FtDeviceProvider*> sims_;
  std::vector<simulator::Instrument*> benches_;  // nullptr for the generator
  std::map<const platform::ApartmentState*, simulator::Instrument*> opened_;
  mutable std::mutex mutex_;  // clients may open from their own threads
};

simulator::BenchOperator*& Operator() {
  static simulator::BenchOperator* op = nullptr;
  return op;
}

Instruments*& InstalledInstruments() {
  static Instruments* in = nullptr;
  return in;
}

// What the bench kept for a library's client whose apartment has ended (a
// later apartment may be made at the same address).
void ForgetApartment(const platform::ApartmentState& apartment) {
  if (Instruments* in = InstalledInstruments()) in->Forget(apartment);
  if (simulator::BenchOperator* op = Operator()) op->Forget(apartment);
}

// KX52_SIM_DUT, else the default; an unknown name is reported and replaced.
simulator::Dut DutFromEnvironment() {
  const char* env = std::getenv("KX52_SIM_DUT");
  const std::string name = env && *env ? env : simulator::kDefaultSimulatedDut;
  if (auto dut = simulator::SimulatedDut(name)) return *dut;
  std::fprintf(stderr,
               "KX52_SIM_DUT=%s is not one of thru, attenuator, bandpass, lowpass, line; using %s.\n",
               name.c_str(), simulator::kDefaultSimulatedDut);
  return *simulator::SimulatedDut(simulator::kDefaultSimulatedDut);
}

// The operator for the instruments, the device under test between the ports
// of each from the start.
void InstallOperator(Instruments& instruments, const std::vector<simulator::Instrument*>& all) {
  static simulator::BenchOperator op(simulator::SimulatedKit(), DutFromEnvironment(),
                                     [&instruments] { return instruments.Bench(); });
  for (simulator::Instrument* in : all)
    simulator::Arrange(*in, simulator::BenchSetup::kDut, op.Kit(), op.DeviceUnderTest());
  simulator::InstallBenchOperator(&op);
  Operator() = &op;
  InstalledInstruments() = &instruments;
  platform::AtApartmentEnd(ForgetApartment);
}
}  // namespace

simulator::BenchOperator* SimulatedOperator() { return Operator(); }

std::string InstallDeviceFromEnvironment(int simulatedInstruments) {
  const char* env = std::getenv("KX52_DEVICE");
  std::string choice = env ? env : "";
  if (choice == "sim") {
    // Never destroyed, as every device and table here: the statics go under
    // a running window thread when a client thread calls exit().
    static simulator::Simulator& sim = *new simulator::Simulator;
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
    static simulator::Generator& generator = *new simulator::Generator;
    generator.SetLogLimit(kSimLogEntries);
    // Its serial block numbered as a delivered generator's.
    static const bool numbered = [] {
      const std::string serial = "20417      ";
      std::copy(serial.begin(), serial.end(), generator.Eeprom().begin() + 11);
      return true;
    }();
    (void)numbered;
    if (simulatedInstruments <= 1) {
      static Instruments& one = *new Instruments({&sim, &generator}, {&sim.instrument(), nullptr});
      InstallOperator(one, {&sim.instrument()});
      platform::SetDeviceProvider(&one);
      return "sim";
    }
    static auto& more = *new std::vector<std::unique_ptr<simulator::Simulator>>;
    std::vector<platform::FtDeviceProvider*> all{&sim};
    std::vector<simulator::Instrument*> benches{&sim.instrument()};
    for (int k = 2; k <= simulatedInstruments; ++k) {
      auto& extra = more.emplace_back(std::make_unique<simulator::Simulator>());
      simulator::MakeFactoryInstrument(extra->instrument(), flash.str());
      extra->instrument().SetLogLimit(kSimLogEntries);
      extra->SetSerialNumber("KX5286A" + std::to_string(k));
      const std::string serial = std::to_string(100000 + 100 + k).substr(1);
      extra->instrument().SetIdentityRecord(2, "17R23" + serial);
      all.push_back(extra.get());
      benches.push_back(&extra->instrument());
    }
    all.push_back(&generator);
    std::vector<simulator::Instrument*> withGenerator = benches;
    withGenerator.push_back(nullptr);
    static Instruments& instruments = *new Instruments(all, withGenerator);
    InstallOperator(instruments, benches);
    platform::SetDeviceProvider(&instruments);
    return "sim";
  }
  if (choice == "demo") {
    static NoDevices& none = *new NoDevices;  // never destroyed: see HACKING, statics
    platform::SetDeviceProvider(&none);
    return "demo";
  }
  platform::SetDeviceProvider(nullptr);
  return "usb";
}

}  // namespace tavrin
