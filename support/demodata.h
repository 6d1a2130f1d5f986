#pragma once
// The demo data: what demo mode's emulator serves, recorded from the
// instrument simulator driven through the program's own code.
//
//   Support/eeprom_read1.dat  every "P" reply of the start-up, in the order
//                             the start-up reads them in demo mode
//   Support/ver_read1.dat     the "V" reply
//   Support/Demo_dat<set>_<bandwidth>.dat
//                             "A" sweeps of the four demonstration devices at
//                             the eleven IF bandwidths
//
// Built against TavrinLink's build of the link, which never hands the link to
// the demo emulator: with DemoActive set, the start-up's demo-mode reads (its
// 16-byte factory records) go to the simulator and are recorded there.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftdevice.h"
#include "support/demosets.h"

namespace demodata {

// Decimal byte values, comma separated, perLine values to a line, CR LF.
std::string ValuesText(std::string_view bytes, size_t perLine);

// A device provider in front of another one that records what crosses the
// cable: each exchange is the bytes written, then the bytes read after them.
class RecordingProvider : public platform::FtDeviceProvider {
 public:
  struct Exchange {
    std::string written;
    std::string read;
  };
  explicit RecordingProvider(platform::FtDeviceProvider& inner) : inner_(inner) {}
  std::unique_ptr<platform::FtDevice> Open(int by, const std::string& key,
                                           uint32_t* status) override;

  const std::vector<Exchange>& Exchanges() const { return exchanges_; }
  void Clear() { exchanges_.clear(); }
  // The replies to the exchanges whose last command begins with head, in
  // order. Exchanges whose bytes do not parse as commands are left out.
  std::vector<std::string> RepliesTo(std::string_view head) const;

  void Wrote(const uint8_t* data, size_t n);
  void Read(const uint8_t* data, size_t n);

 private:
  platform::FtDeviceProvider& inner_;
  std::vector<Exchange> exchanges_;
  bool readSinceWrite_ = true;
};

struct Recording {
  std::string eepromReads;  // every "P" reply, in order
  std::string version;      // the "V" reply
  int32_t serialNumber = 0;
};

// Runs the start-up's instrument reads (InitInstrument, one more "H",
// ReadInstrumentIdentity, ReadFirmwareVersion) in demo mode on an open link
// and returns what the "P" and "V" commands were answered. Raises
// std::runtime_error when a read came back short.
Recording RecordStartupReads(RecordingProvider& recorder);

// Downloads the set's plan, selects the bandwidth and returns the bytes of
// set.sweepsPerFile "A" sweeps as the link read them. Raises
// std::runtime_error when a sweep came back short or left bytes over.
std::string RecordSweeps(const DemoSet& set, int ifbwIndex);

// Writes every demo data file into dataDir/Support. Returns the files written;
// raises std::runtime_error on any failure.
std::vector<std::filesystem::path> WriteDemoData(const std::filesystem::path& dataDir);

}  // namespace demodata
