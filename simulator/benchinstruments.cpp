/*
 * Turns text commands and automation calls from the program into changes of one ExternalLo on the
 * bench Instrument, so whichever generator sets it last decides what the bench sees. The serial
 * and GPIB fakes handle transport only: they cut the bytes into lines, pass them to an attached
 * ScpiHandler and hold its reply until it is read. The automation classes keep their connection
 * state per object, but share the log, settings and bench pointer of the registered
 * FakeGenerators. The VISA session takes the opposite direction and reports a level read from the
 * bench. Handlers, sessions and factories hold plain pointers or references, so what they refer to
 * must outlive them.
 */
#include "simulator/benchinstruments.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <span>
#include <utility>

#include "platform/comobj.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "simulator/simulator.h"

namespace simulator {

namespace com = platform::com;

namespace {
// Ignores case, so "Freq " and "FREQ " both match. The casts matter because std::toupper is
// undefined for negative char values.
bool StartsWith(std::string_view s, std::string_view head) {
  if (s.size() < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(head[i])))
      return false;
  return true;
}
// Converts MHz to the Hz that ExternalLo takes, so 2400 becomes 2.4e9. With a null bench the call
// does nothing, and a source can run without one and still keep its own settings.
void SetLo(Instrument* bench, double mhz, double dbm, bool on) {
  if (bench) bench->SetExternalLo({mhz * 1e6, dbm, on});
}
}  // namespace

// ------------------------------------------------------------- SCPI source
ScpiLoSource::ScpiLoSource(Instrument* bench, std::string identity)
    : bench_(bench), identity_(std::move(identity)) {}

// A line matching none of the prefixes, such as "*CLS", changes nothing and gets the empty reply,
// which the transports take as no answer. The offsets passed to substr are the prefix lengths
// including the space: "FREQ 2400" leaves "2400".
std::string ScpiLoSource::Command(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  if (StartsWith(line, "*IDN?")) return identity_;
  if (StartsWith(line, "FREQ ")) {
    mhz_ = rt::Val(line.substr(5));
    Apply();
  } else if (StartsWith(line, "DBMLEV ")) {
    dbm_ = rt::Val(line.substr(7));
    Apply();
  } else if (StartsWith(line, "RFON")) {
    on_ = true;
    Apply();
  } else if (StartsWith(line, "RFOFF")) {
    on_ = false;
    Apply();
  }
  return {};
}

// Sends all three values each time, so frequency, level and output state may arrive in any order;
// a frequency set while the output is off is still there when RFON comes.
void ScpiLoSource::Apply() { SetLo(bench_, mhz_, dbm_, on_); }

// ------------------------------------------------------------- serial
namespace {
// Shares its Port with FakeSerialPorts, so the written bytes, write count and DTR/RTS states can
// still be queried after the program has closed the device.
class FakeSerialDevice : public platform::serial::SerialDevice {
 public:
  explicit FakeSerialDevice(std::shared_ptr<FakeSerialPorts::Port> port) : port_(std::move(port)) {}
  void Write(std::string_view bytes) override {
    port_->written.append(bytes);
    ++port_->writes;
    // Commands are framed by LF and not by write: "FREQ 1" followed by "00\n" runs one command,
    // "FREQ 100", while two lines in one write run two. An unfinished line waits in the port, and
    // replies queue up in pending until ReadNow takes them all.
    for (char c : bytes) {
      if (c != '\n') {
        port_->line.push_back(c);
        continue;
      }
      const std::string reply = port_->handler(port_->line);
      port_->line.clear();
      if (!reply.empty()) port_->pending += reply + "\r\n";
    }
  }
  std::string ReadNow() override { return std::exchange(port_->pending, {}); }
  size_t Available() override { return port_->pending.size(); }
  void SetDtr(bool on) override { port_->dtr = on; }
  void SetRts(bool on) override { port_->rts = on; }

 private:
  std::shared_ptr<FakeSerialPorts::Port> port_;
};
}  // namespace

std::unique_ptr<platform::serial::SerialDevice> FakeSerialPorts::Open(
    int port, const platform::serial::PortSettings& settings) {
  auto h = handlers_.find(port);
  if (h == handlers_.end()) return nullptr;
  opened_.push_back(port);
  settings_ = settings;
  // Reopening a port reuses its record: the log, write count and line states carry on, while an
  // unread reply or half-received line is dropped. The handler is copied here, so a later Attach
  // takes effect at the next Open.
  auto& p = ports_[port];
  if (!p) p = std::make_shared<Port>();
  p->handler = h->second;
  p->pending.clear();
  p->line.clear();
  return std::make_unique<FakeSerialDevice>(p);
}

std::string FakeSerialPorts::Written(int port) const {
  auto it = ports_.find(port);
  return it == ports_.end() ? std::string() : it->second->written;
}
int FakeSerialPorts::WriteCount(int port) const {
  auto it = ports_.find(port);
  return it == ports_.end() ? 0 : it->second->writes;
}
bool FakeSerialPorts::Dtr(int port) const {
  auto it = ports_.find(port);
  return it != ports_.end() && it->second->dtr;
}
bool FakeSerialPorts::Rts(int port) const {
  auto it = ports_.find(port);
  return it != ports_.end() && it->second->rts;
}

// ------------------------------------------------------------- GPIB
int FakeGpibBus::Dev(int board, int pad, int sad, int tmo, int eot, int eos) {
  devCalls_.push_back({board, pad, sad, tmo, eot, eos});
  // A handle stands for its address, so each open of a device finds it again.
  return pad + 1;
}

int FakeGpibBus::Write(int ud, std::string_view data) {
  const int pad = ud - 1;
  // Logged before the handler lookup, so Writes also shows what was sent to an address where
  // nothing listens.
  writes_.push_back({pad, std::string(data)});
  auto h = handlers_.find(pad);
  // No listener at that address: the bus reports no device.
  if (h == handlers_.end()) return platform::gpib::kErr;
  std::string line(data);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const std::string reply = h->second(line);
  // Holds one reply per address: a new answer replaces an unread one, unlike the serial queue, and
  // a command without an answer leaves the waiting one in place.
  if (!reply.empty()) replies_[pad] = reply + "\n";
  return 0x0100;  // CMPL
}

int FakeGpibBus::Read(int ud, std::string& buffer) {
  const int pad = ud - 1;
  auto r = replies_.find(pad);
  if (r == replies_.end()) return platform::gpib::kErr | platform::gpib::kTimo;
  // The buffer keeps its size: a 4-byte reply in a 10-byte buffer overwrites bytes 0 to 3 and
  // leaves the others. The reply is then erased, so one longer than the buffer loses its tail and
  // a second read times out.
  const size_t n = std::min(buffer.size(), r->second.size());
  buffer.replace(0, n, r->second.substr(0, n));
  replies_.erase(r);
  return platform::gpib::kEnd | 0x0100;
}

int FakeGpibBus::Local(int) {
  ++locals_;
  return 0x0100;
}

std::vector<std::string> FakeGpibBus::Writes(int pad) const {
  std::vector<std::string> out;
  for (const auto& [p, bytes] : writes_)
    if (p == pad) out.push_back(bytes);
  return out;
}

// ------------------------------------------------------------- generators
namespace {
FakeGenerators* g_generators = nullptr;

// An automation object can outlive UnregisterFakeGenerators; its calls then raise an error here
// instead of going through a null pointer.
FakeGenerators& Gens() {
  if (!g_generators) rt::Raise(com::kErrCantCreate);
  return *g_generators;
}

void Fail(const char* source) { rt::Raise(-2147467259, source, "Generator not responding"); }

class FakeVexa : public com::Dispatch {
 public:
  // The position in this table gives the id: Invoke looks up kMembers[id - 1] and switches on the
  // same number, so reordering the entries means renumbering the cases.
  static constexpr com::Member kMembers[] = {{"FND", 0}, {"SetFrequency", 2}, {"CloseSigGen", 0}};
  std::optional<int32_t> IdOfName(std::string_view name) const override {
    return com::FindMember(kMembers, 1, name);
  }
  com::Variant Invoke(int32_t id, std::span<com::Variant> args) override {
    FakeGenerators& g = Gens();
    const auto& m = kMembers[id - 1];
    if (static_cast<int32_t>(args.size()) != m.params) rt::Raise(com::kErrArgCount);
    // Logged after the argument count check but before the simulated failure, so a call that
    // raises because of vexaThrows is still in the log.
    g.calls.push_back(m.name);
    if (g.vexaThrows) Fail("SigGen_01_vexa");
    switch (id) {
      case 1:
        open_ = g.vexaSerial != 0;
        return com::Variant::I4(g.vexaSerial);
      case 2: {
        const double f = args[0].ToR8(), p = args[1].ToR8();
        // Stored before the range checks, so a rejected request can be seen too. The limits
        // themselves are accepted, and a value outside them comes back as an error text, not as a
        // raised error, leaving the bench unchanged.
        g.lastMHz = f;
        g.lastDbm = p;
        if (f < 0.3 || f > 8192) return com::Variant::Text("Error. Invalid frequency.");
        if (p < -25 || p > 17) return com::Variant::Text("Error. Invalid power.");
        SetLo(g.bench, f, p, true);
        return com::Variant::Text("OK");
      }
      default:
        if (!open_) return com::Variant::Text("Error. No instrument found.");
        open_ = false;
        return com::Variant::Text("OK");
    }
  }

 private:
  bool open_ = false;
};

class FakeVendorGen : public com::Dispatch {
 public:
  static constexpr com::Member kMembers[] = {{"Connect", 2},         {"Read_SN", 2},
                                             {"PowerOn", 1},         {"SetFreqAndPower", 4},
                                             {"PowerOff", 1},        {"Disconnect", 0}};
  std::optional<int32_t> IdOfName(std::string_view name) const override {
    return com::FindMember(kMembers, 1, name);
  }
  com::Variant Invoke(int32_t id, std::span<com::Variant> args) override {
    FakeGenerators& g = Gens();
    const auto& m = kMembers[id - 1];
    if (static_cast<int32_t>(args.size()) != m.params) rt::Raise(com::kErrArgCount);
    g.calls.push_back(m.name);
    if (g.vendorThrows) Fail("USB_Gen");
    // Results go back through by-reference arguments, with k the zero-based position of the
    // status: 1 for Connect and Read_SN, 0 for PowerOn and PowerOff, 3 for SetFreqAndPower.
    const auto status = [&](size_t k, bool ok) { args[k].Assign(com::Variant::I2(ok ? 1 : 0)); };
    switch (id) {
      case 1:
        connected_ = g.vendorPresent;
        status(1, connected_);
        break;
      case 2:
        args[0].Assign(com::Variant::Text(connected_ ? g.vendorSerial : ""));
        status(1, connected_);
        break;
      case 3:
        // Sets the flag without touching the bench; the output state reaches it with the next
        // SetFreqAndPower, which passes on_ along.
        on_ = connected_;
        status(0, connected_);
        break;
      case 4: {
        g.lastMHz = args[0].ToR8();
        g.lastDbm = args[1].ToR4();
        if (connected_) SetLo(g.bench, g.lastMHz, g.lastDbm, on_);
        status(3, connected_);
        break;
      }
      case 5:
        on_ = false;
        if (connected_ && g.bench) {
          // Reads the current LO back and changes its on flag alone, so frequency and level stay
          // as they were.
          ExternalLo lo = g.bench->CurrentExternalLo();
          lo.on = false;
          g.bench->SetExternalLo(lo);
        }
        status(0, connected_);
        break;
      default:
        connected_ = false;
        break;
    }
    return {};
  }

 private:
  bool connected_ = false, on_ = false;
};
}  // namespace

// Keeps a pointer, not a copy: generators must stay alive until UnregisterFakeGenerators. Each
// creation through a ProgID makes a new object with its own open or connected state.
void RegisterFakeGenerators(FakeGenerators& generators) {
  g_generators = &generators;
  com::AddFactory(kFakeVexaProgId, [] { return std::make_unique<FakeVexa>(); });
  com::AddFactory(kFakeVendorGenProgId, [] { return std::make_unique<FakeVendorGen>(); });
}

void UnregisterFakeGenerators() {
  com::RemoveFactory(kFakeVexaProgId);
  com::RemoveFactory(kFakeVendorGenProgId);
  g_generators = nullptr;
}

// ------------------------------------------------------------- VISA
class FakeVisaSession : public platform::visa::Session {
 public:
  explicit FakeVisaSession(FakeVisa& visa) : visa_(visa) {}
  void Write(std::string_view text, bool) override {
    visa_.writes.emplace_back(text);
    if (StartsWith(text, "*IDN?")) {
      visa_.pendingReply_ = "Keysight Technologies,U2002H,MY57200145,A1.03.05\n";
    } else if (StartsWith(text, "READ?")) {
      char buf[64];
      // Without a bench the level is -200 dBm. A level of -30 is sent as "-3.00000000E+01" and a
      // newline, whereas a preset reply goes out exactly as given, with no newline added.
      const double dbm = visa_.bench_ ? visa_.bench_->Port1SensorDbm() : -200;
      std::snprintf(buf, sizeof buf, "%+.8E\n", dbm);
      visa_.pendingReply_ = visa_.reply.empty() ? std::string(buf) : visa_.reply;
    } else if (StartsWith(text, "Freq ")) {
      visa_.frequencyMHz = rt::Val(text.substr(5));
    }
  }
  std::string Read() override {
    // Each reply can be read once, so a Read without a fresh query raises the time-out error.
    if (visa_.pendingReply_.empty())
      rt::Raise(platform::visa::kErrTimeout, "VISA", "Timeout expired before operation completed.");
    return std::exchange(visa_.pendingReply_, {});
  }
  void SetTimeout(uint32_t ms) override { visa_.timeouts.push_back(ms); }

 private:
  FakeVisa& visa_;
};

std::vector<std::string> FakeVisa::FindResources(std::string_view pattern) {
  if (failFind) rt::Raise(platform::visa::kErrIo, "VISA", "Could not perform operation because of I/O error.");
  if (platform::visa::MatchPattern(pattern, resource_)) return {resource_};
  return {};
}

std::unique_ptr<platform::visa::Session> FakeVisa::Open(const std::string& name, int,
                                                        uint32_t openTimeoutMs, const std::string&) {
  // Needs the exact resource name; patterns are matched in FindResources alone.
  if (name != resource_)
    rt::Raise(platform::visa::kErrResourceNotFound, "VISA", "The requested resource is not present.");
  timeouts.push_back(openTimeoutMs);
  return std::make_unique<FakeVisaSession>(*this);
}

// ------------------------------------------------------------- the bench
void InstallBenchInstruments(Instrument& bench) {
  // Never destroyed: the statics go under a running window thread when a
  // client thread calls exit().
  static ScpiLoSource& serialSource = *new ScpiLoSource(&bench);
  static ScpiLoSource& gpibSource = *new ScpiLoSource(&bench);
  static FakeSerialPorts& ports = *new FakeSerialPorts;
  static FakeGpibBus& bus = *new FakeGpibBus;
  static FakeGenerators& generators = *new FakeGenerators;
  static FakeVisa& visa = *new FakeVisa(&bench);
  // Serial and GPIB get separate sources, each with its own frequency, level and output state,
  // though both drive the same bench. Handlers are attached before the providers are installed
  // below, so a port opened right after that already answers.
  ports.Attach(3, serialSource.Handler());
  bus.Attach(11, gpibSource.Handler());
  generators.bench = &bench;
  platform::serial::SetProvider(&ports);
  platform::gpib::SetBus(&bus);
  RegisterFakeGenerators(generators);
  platform::visa::SetResourceManager(&visa);
}

}  // namespace simulator
