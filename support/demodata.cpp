/*
 * Records sessions with the simulated instrument and writes their replies as text files of decimal
 * byte values. WriteDemoData puts a RecordingProvider between the link code and the simulator, so
 * ordinary link calls run while their traffic is logged as exchanges of written and read bytes.
 * RecordStartupReads extracts its replies from that log, whereas RecordSweeps takes the bytes the
 * link returns. The device provider, the dialog backend and the plan are shared program state, so
 * the provider must be installed before the link is opened. A short or surplus reply throws
 * instead of being written out.
 */
#include "support/demodata.h"

#include <fstream>
#include <stdexcept>

#include "link/link.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "program/identity.h"
#include "simulator/simulator.h"
#include "state/sweepplan.h"

namespace demodata {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kSweepBytesPerPoint = 2 * protocol::kRecordBytes;  // forward, then reverse
constexpr uint16_t kFactoryBase = 31372;
constexpr size_t kFactoryBytes = 101 * 24;
// A fixed seed keeps the noise the same from one run to the next.
constexpr uint64_t kDemoNoiseSeed = 20240615;
constexpr double kPointTimeUs = 40;  // fast sweeps on the virtual clock; the data do not depend on it

// Wraps a device, forwards each call to it, and reports the bytes of Write and ReadNow to the
// provider. It owns the inner device but only refers to the provider, which must outlive it.
class RecordingDevice : public platform::FtDevice {
 public:
  RecordingDevice(std::unique_ptr<platform::FtDevice> inner, RecordingProvider& owner)
      : inner_(std::move(inner)), owner_(owner) {}
  uint32_t Write(const uint8_t* data, size_t n, size_t* written) override {
    // A local count is needed because the caller may pass a null pointer. The log receives the
    // bytes actually transferred, not the n requested, so a partial write is recorded as it
    // happened.
    size_t done = 0;
    const uint32_t status = inner_->Write(data, n, &done);
    owner_.Wrote(data, done);
    if (written) *written = done;
    return status;
  }
  uint32_t ReadNow(uint8_t* buf, size_t n, size_t* got) override {
    size_t done = 0;
    const uint32_t status = inner_->ReadNow(buf, n, &done);
    owner_.Read(buf, done);
    if (got) *got = done;
    return status;
  }
  uint32_t QueueStatus(size_t* count) override { return inner_->QueueStatus(count); }
  uint32_t Purge(uint32_t mask) override { return inner_->Purge(mask); }
  uint32_t SetTimeouts(uint32_t r, uint32_t w) override { return inner_->SetTimeouts(r, w); }
  uint32_t SetLatencyTimer(uint8_t ms) override { return inner_->SetLatencyTimer(ms); }
  uint32_t SetUSBParameters(uint32_t in, uint32_t out) override {
    return inner_->SetUSBParameters(in, out);
  }
  uint32_t SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) override {
    return inner_->SetFlowControl(mode, xon, xoff);
  }
  uint32_t CyclePort() override { return inner_->CyclePort(); }
  uint32_t Close() override { return inner_->Close(); }
  std::string SerialNumber() const override { return inner_->SerialNumber(); }

 private:
  std::unique_ptr<platform::FtDevice> inner_;
  RecordingProvider& owner_;
};

// The last complete command of the written bytes, or empty when they do not
// parse as a sequence of commands.
std::string_view LastCommand(std::string_view written) {
  // The result is a view into the argument and is valid only as long as those bytes are.
  std::string_view last;
  size_t at = 0;
  while (at < written.size()) {
    const int32_t n = protocol::CommandLength(written.substr(at));
    // An unknown length or a command running past the end discards everything, including commands
    // already parsed. Rejecting zero and negative lengths also guarantees that the loop advances.
    if (n <= 0 || at + static_cast<size_t>(n) > written.size()) return {};
    last = written.substr(at, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
  }
  return last;
}

void WriteFile(const fs::path& path, const std::string& text, std::vector<fs::path>& written) {
  // Binary mode keeps the "\r\n" endings exactly as built, and an existing file is replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the test flushes the buffer, so a failure in the last write is noticed too. The
  // path is listed only after success.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  written.push_back(path);
}

// Messages must not wait for a user during a build; one that appears means
// the recording went wrong.
class NoDialogs : public platform::ui::ScriptedBackend {
 public:
  NoDialogs() {
    onUnscripted = [](const std::string& what) {
      throw std::runtime_error("the program asked: " + what);
    };
  }
};

}  // namespace

// Five bytes 1 to 5 with perLine 2 give "1,2", "3,4" and "5" on three lines. perLine must be at
// least 1 because it is used as a divisor; empty input gives empty text.
std::string ValuesText(std::string_view bytes, size_t perLine) {
  std::string text;
  // Room for three digits and a separator per byte, plus line ends, so the string need not grow in
  // the loop.
  text.reserve(bytes.size() * 4 + bytes.size() / std::max<size_t>(perLine, 1) * 2 + 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast a byte of 200 would print as -56 where char is signed.
    text += std::to_string(static_cast<uint8_t>(bytes[i]));
    const bool lineEnd = (i + 1) % perLine == 0 || i + 1 == bytes.size();
    text += lineEnd ? "\r\n" : ",";
  }
  return text;
}

std::unique_ptr<platform::FtDevice> RecordingProvider::Open(int by, const std::string& key,
                                                            uint32_t* status) {
  auto device = inner_.Open(by, key, status);
  // A failed open passes through unwrapped, with the inner provider's status left for the caller.
  if (!device) return nullptr;
  return std::make_unique<RecordingDevice>(std::move(device), *this);
}

void RecordingProvider::Wrote(const uint8_t* data, size_t n) {
  if (n == 0) return;
  // Writes join the current exchange until something has been read; the next write then opens a
  // new one. Write, write, read, read, write therefore makes two exchanges.
  if (readSinceWrite_ || exchanges_.empty()) exchanges_.emplace_back();
  readSinceWrite_ = false;
  exchanges_.back().written.append(reinterpret_cast<const char*>(data), n);
}

void RecordingProvider::Read(const uint8_t* data, size_t n) {
  if (n == 0) return;
  // Bytes arriving before any write get an exchange with no command, which RepliesTo cannot match
  // to a head.
  if (exchanges_.empty()) exchanges_.emplace_back();
  exchanges_.back().read.append(reinterpret_cast<const char*>(data), n);
  readSinceWrite_ = true;
}

std::vector<std::string> RecordingProvider::RepliesTo(std::string_view head) const {
  std::vector<std::string> replies;
  for (const Exchange& e : exchanges_) {
    // All the bytes read in an exchange are credited to its last command, so earlier commands
    // written without a read between them are not matched.
    const std::string_view last = LastCommand(e.written);
    const protocol::CommandSpec* spec = protocol::Find(last);
    if (spec && spec->head == head) replies.push_back(e.read);
  }
  return replies;
}

// The log is cleared first so that it holds this sequence alone. The order of the calls sets the
// order of the bytes in eepromReads, so it is part of the recorded format.
Recording RecordStartupReads(RecordingProvider& recorder) {
  recorder.Clear();
  Link().DemoActive = true;
  InitInstrument();
  UsbWrite(protocol::Reset());
  ReadAck();
  Recording r;
  ReadInstrumentIdentity(r.serialNumber);
  std::string version;
  ReadFirmwareVersion(version);

  const EepromReadReport& tables = InstrumentTables().LastEepromRead;
  if (!tables.complete)
    throw std::runtime_error("short EEPROM read in the " + tables.table + " at " +
                             std::to_string(tables.address));
  if (r.serialNumber == 0) throw std::runtime_error("the identity read gave no serial number");
  // Every "P" must have been answered in full: the emulator serves the file
  // by counts alone, so one missing byte would shift everything after it.
  for (const RecordingProvider::Exchange& e : recorder.Exchanges()) {
    const std::string_view last = LastCommand(e.written);
    if (last.empty() || last[0] != 'P') continue;
    // The count asked for is the command's second byte, taken as unsigned so that values above 127
    // stay positive.
    const auto asked = static_cast<uint8_t>(last[1]);
    if (e.read.size() != asked)
      throw std::runtime_error("an EEPROM read of " + std::to_string(asked) + " bytes got " +
                               std::to_string(e.read.size()));
    r.eepromReads += e.read;
  }
  const auto versions = recorder.RepliesTo("V");
  // Only the first version reply is used, and it must be exactly three bytes.
  if (versions.empty() || versions.front().size() != 3)
    throw std::runtime_error("the firmware version was not answered");
  r.version = versions.front();
  return r;
}

std::string RecordSweeps(const DemoSet& set, int ifbwIndex) {
  SweepPlanState& plan = Plan();
  const sweepplan::PlanGrid grid = GridOf(set);
  // The plan is loaded only if none is loaded or the points, start or step differ, so successive
  // bandwidths of one set can share a load.
  if (!plan.SweepLoaded || plan.NumPoints != set.numPoints || plan.FreqStart != grid.FreqStart ||
      plan.FreqStep != grid.FreqStep) {
    plan.FreqStart = grid.FreqStart;
    plan.FreqStep = grid.FreqStep;
    plan.FreqStop = grid.FreqStop;
    plan.FreqSpan = grid.FreqSpan;
    plan.FreqCentre = grid.FreqCentre;
    plan.NumPoints = set.numPoints;
    plan.TestLevel = set.testLevelDbm;
    plan.CWMode = false;
    LoadFreqSweep();
    // LoadFreqSweep reports its outcome through SweepLoaded, so the flag is tested again after the
    // call.
    if (!plan.SweepLoaded) throw std::runtime_error("the plan of demo set " + std::to_string(set.number) + " did not load");
  }
  Senders().IFBWIndexSet = static_cast<int16_t>(ifbwIndex);
  SetBandwidth();
  // The request goes into IFBWIndexSet and the result is read from plan.IFBWIndex; a mismatch
  // would put sweeps under the wrong bandwidth's file name.
  if (plan.IFBWIndex != ifbwIndex) throw std::runtime_error("the bandwidth was not set");

  const int32_t bytes = set.numPoints * kSweepBytesPerPoint;
  std::string sweeps;
  sweeps.reserve(static_cast<size_t>(bytes) * static_cast<size_t>(set.sweepsPerFile));
  for (int k = 0; k < set.sweepsPerFile; ++k) {
    UsbWrite(protocol::SweepAll());
    const ByteString reply = UsbRead(bytes);
    // Bytes still waiting are as wrong as missing ones: they would become the start of the next
    // sweep's reply.
    if (static_cast<int32_t>(reply.size()) != bytes || UsbBytesWaiting() != 0)
      throw std::runtime_error("sweep " + std::to_string(k + 1) + " of demo set " +
                               std::to_string(set.number) + " gave " +
                               std::to_string(reply.size()) + " bytes for " +
                               std::to_string(bytes));
    sweeps += reply;
  }
  return sweeps;
}

std::vector<fs::path> WriteDemoData(const fs::path& dataDir) {
  const fs::path support = dataDir / "Support";
  fs::create_directories(support);

  platform::clock::VirtualScope clock(0, 1);
  NoDialogs dialogs;
  platform::ui::SetBackend(&dialogs);
  // Runs on return and on a throw alike. Being declared after dialogs, it clears the backend
  // pointer while that object still exists.
  struct Restore {
    ~Restore() {
      platform::ui::SetBackend(nullptr);
      platform::SetDeviceProvider(nullptr);
    }
  } restore;

  simulator::Simulator sim;
  simulator::Instrument& instrument = sim.instrument();
  // Neutral factory tables: an all-zero table counts as absent.
  instrument.WriteEeprom(kFactoryBase, std::string(kFactoryBytes, '\0'));
  instrument.SetErrorModel(simulator::DefaultErrorModel());
  instrument.SetNoise(true, kDemoNoiseSeed);
  instrument.SetPointTimeUs(kPointTimeUs);
  RecordingProvider recorder(sim);
  // This has to precede UsbOpen, since the device is wrapped when it is opened and the startup
  // checks depend on the log.
  platform::SetDeviceProvider(&recorder);

  if (UsbOpen("FT240X USB FIFO") != "OK") throw std::runtime_error("the simulator did not open");
  Link().InstrumentConnected = true;

  std::vector<fs::path> written;
  const Recording r = RecordStartupReads(recorder);
  WriteFile(support / "eeprom_read1.dat", ValuesText(r.eepromReads, 32), written);
  WriteFile(support / "ver_read1.dat", ValuesText(r.version, 3), written);

  for (const DemoSet& set : DemoSets()) {
    // The device under test is set once per demo set and stays in place for all of its bandwidths.
    instrument.SetDut(set.dut());
    for (int b = 0; b < kBandwidths; ++b) {
      // One file per bandwidth, with one record to a line: a single sweep of 201 points fills 402
      // lines, two for each point.
      const std::string sweeps = RecordSweeps(set, b);
      WriteFile(support / SweepFileName(set.number, b),
                ValuesText(sweeps, static_cast<size_t>(protocol::kRecordBytes)), written);
    }
  }
  // The link is closed while the recorder and simulator behind its device still exist.
  UsbClose();
  return written;
}

}  // namespace demodata
