#pragma once
// The outside instruments of the mixer bench, as fakes on the transports'
// seams and coupled to the simulator's bench: what a fake LO source is told
// goes into Instrument::SetExternalLo, and the fake power sensor reads
// Port1SensorDbm().
//
//   - ScpiLoSource: a TGR6000-style SCPI generator ("*CLS", "*IDN?",
//     "FREQ <MHz>", "DBMLEV <dBm>", "RFON", "RFOFF"), reached through
//     FakeSerialPorts (a COM port) or FakeGpibBus (a primary address);
//   - the vendor USB generator and Synthan's SigGen_01_vexa, registered as
//     automation classes (FakeGenerators);
//   - a USB power sensor behind FakeVisa.
// InstallBenchInstruments puts one of each around an instrument (the
// program's KX52_DEVICE=sim set-up).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpib.h"
#include "platform/serial.h"
#include "platform/visa.h"

namespace simulator {

class Instrument;

// The identity of the SCPI source: "TGR6000" at characters 17..23.
inline constexpr char kTgr6000Identity[] = "THURLBY THANDAR,TGR6000,514023,1.02";
// The ProgIDs the fakes register; the program creates the same.
inline constexpr char kFakeVexaProgId[] = "Synthan.SigGen_01_vexa";
inline constexpr char kFakeVendorGenProgId[] = "MiniCircuits.USBGen";

// One line in (terminator removed), the reply out ("" = none).
using ScpiHandler = std::function<std::string(std::string_view line)>;

class ScpiLoSource {
 public:
  explicit ScpiLoSource(Instrument* bench = nullptr, std::string identity = kTgr6000Identity);
  std::string Command(std::string_view line);
  ScpiHandler Handler() {
    return [this](std::string_view line) { return Command(line); };
  }
  double FrequencyMHz() const { return mhz_; }
  double LevelDbm() const { return dbm_; }
  bool On() const { return on_; }

 private:
  void Apply();
  Instrument* bench_;
  std::string identity_;
  double mhz_ = 0, dbm_ = 0;
  bool on_ = false;
};

// COM ports 1..16: a port with a handler opens and answers line by line
// (replies end with CR LF); a port without one does not open.
class FakeSerialPorts : public platform::serial::SerialProvider {
 public:
  void Attach(int port, ScpiHandler handler) { handlers_[port] = std::move(handler); }
  std::unique_ptr<platform::serial::SerialDevice> Open(
      int port, const platform::serial::PortSettings& settings) override;
  // Every byte written to the port since the fake was made, and the number
  // of writes that carried them.
  std::string Written(int port) const;
  int WriteCount(int port) const;
  // The ports opened, in order.
  const std::vector<int>& Opened() const { return opened_; }
  const platform::serial::PortSettings& LastSettings() const { return settings_; }
  bool Dtr(int port) const;
  bool Rts(int port) const;

  struct Port {
    ScpiHandler handler;
    std::string written, pending, line;
    bool dtr = false, rts = false;
    int writes = 0;
  };

 private:
  std::map<int, ScpiHandler> handlers_;
  std::map<int, std::shared_ptr<Port>> ports_;
  std::vector<int> opened_;
  platform::serial::PortSettings settings_;
};

// Devices on GPIB board 0 by primary address; handles count from 1.
class FakeGpibBus : public platform::gpib::Bus {
 public:
  void Attach(int pad, ScpiHandler handler) { handlers_[pad] = std::move(handler); }
  int Dev(int board, int pad, int sad, int tmo, int eot, int eos) override;
  int Write(int ud, std::string_view data) override;
  int Read(int ud, std::string& buffer) override;
  int Local(int ud) override;
  // Each write's bytes to the device at pad, in order.
  std::vector<std::string> Writes(int pad) const;
  struct DevCall {
    int board, pad, sad, tmo, eot, eos;
  };
  const std::vector<DevCall>& DevCalls() const { return devCalls_; }
  int LocalCalls() const { return locals_; }

 private:
  std::map<int, ScpiHandler> handlers_;
  std::vector<DevCall> devCalls_;
  std::vector<std::pair<int, std::string>> writes_;  // pad, bytes
  std::map<int, std::string> replies_;                // pad, reply waiting
  int locals_ = 0;
};

// The automation classes of the two USB generators, registered under the
// ProgIDs above. Calls are logged by member name.
struct FakeGenerators {
  Instrument* bench = nullptr;
  // Synthan's class: FND answers vexaSerial (0 = no generator).
  int32_t vexaSerial = 20417;
  bool vexaThrows = false;  // every call raises an automation error
  // The vendor object: Connect's status 1 when present.
  bool vendorPresent = true;
  std::string vendorSerial = "11910250031";
  bool vendorThrows = false;
  std::vector<std::string> calls;
  double lastMHz = 0, lastDbm = 0;
};
void RegisterFakeGenerators(FakeGenerators& generators);
void UnregisterFakeGenerators();

// One USB power sensor: "Freq <f>MHz" sets its frequency, "READ?" answers
// the bench's port-1 level (or `reply` when set), "*IDN?" its identity.
class FakeVisa : public platform::visa::ResourceManager {
 public:
  explicit FakeVisa(Instrument* bench = nullptr,
                    std::string resource = "USB0::0x2A8D::0x2B18::MY57200145::INSTR")
      : bench_(bench), resource_(std::move(resource)) {}
  std::vector<std::string> FindResources(std::string_view pattern) override;
  std::unique_ptr<platform::visa::Session> Open(const std::string& name, int accessMode,
                                                uint32_t openTimeoutMs,
                                                const std::string& options) override;
  std::string reply;           // the READ? answer instead of the bench's level
  bool failFind = false;       // FindResources raises an I/O error
  std::vector<std::string> writes;
  std::vector<uint32_t> timeouts;  // open time-out, then each SetTimeout
  double frequencyMHz = 0;

 private:
  Instrument* bench_;
  std::string resource_;
  std::string pendingReply_;
  friend class FakeVisaSession;
};

// Installs a serial TGR6000 on COM3, a GPIB TGR6000 at address 11, both
// generators and a Keysight U2000-series sensor around `bench`, for the
// process's lifetime.
void InstallBenchInstruments(Instrument& bench);

}  // namespace simulator
