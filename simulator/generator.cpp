// The VexaSource generator: its USB bridge, firmware command parser, memory,
// EEPROM image and output-level law.
#include "simulator/generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "simulator/simdevice.h"

namespace simulator {

// Three spacings share one index. Points 1 to 4 run from 300 to 600 kHz in 100 kHz steps, points 5
// to 9 double from 1 to 16 MHz, and points 10 to 169 step by 50 MHz from 50 MHz to 8 GHz.
double GeneratorLevelPointHz(int i) {
  if (i <= 4) return 200000.0 + 100000.0 * i;
  if (i <= 9) return std::ldexp(1e6, i - 5);
  return (50.0 * (i - 10) + 50.0) * 1e6;
}

// Table 1 spans words 1920..12800 (values 1..35), table 2 464..16240. The
// laws bend a little and lose power with frequency, as a real leveller does.
double GeneratorLevel1Dbm(double fHz, double word) {
  // u runs from 0 at word 1920 to 1 at word 12800, which near 0 Hz takes the level from 14 down to
  // -46 dBm. Words outside that span are not clamped; the curve simply continues.
  const double u = (word - 1920.0) / 10880.0;
  return 14.0 - 1.5 * fHz / 1e9 - 55.0 * u - 5.0 * u * u;
}
double GeneratorLevel2Dbm(double fHz, double word) {
  // Here u is 0 at word 464 and 1 at word 16240, so near 0 Hz the level climbs from -18 to 10 dBm.
  const double u = (word - 464.0) / 15776.0;
  return -18.0 - 0.5 * fHz / 1e9 + 30.0 * u - 2.0 * u * u;
}

namespace {

// Stores tenths of a dB as a big-endian 15-bit magnitude with the sign in the top bit, not as
// two's complement. -12.3 dB becomes -123 and is written as 80 7B. Larger magnitudes stop at
// 0x7FFF so that they can't spill into the sign bit.
void PutSignMagnitude(std::vector<uint8_t>& image, size_t at, double dB) {
  const long tenths = std::lround(dB * 10.0);
  const long mag = std::min(std::labs(tenths), 0x7FFFL);
  image[at] = static_cast<uint8_t>(((mag >> 8) & 0x7F) | (tenths < 0 ? 0x80 : 0));
  image[at + 1] = static_cast<uint8_t>(mag & 0xFF);
}

// Pads short text with spaces and cuts long text at width, so rewriting a field leaves nothing of
// its old content. The caller must see that at + width fits the image.
void PutText(std::vector<uint8_t>& image, size_t at, const std::string& text, size_t width) {
  for (size_t k = 0; k < width; ++k) image[at + k] = k < text.size() ? static_cast<uint8_t>(text[k]) : ' ';
}

// One band: the high nibble of a control byte, and the number a frequency word is divided by to
// give Hz.
struct BandK {
  int code;
  double k;
};
// Codes 0x70 and 0x90 exist only in the second synthesizer's table below; in this one they match
// no row, and the frequency reads as 0.
constexpr BandK kRfK[] = {{0x00, 0.05}, {0x10, 0.05}, {0x20, 0.1}, {0x30, 0.2}, {0x40, 0.4},
                          {0x50, 0.8},  {0x60, 1.6},  {0x80, 10},  {0xA0, 10},  {0xB0, 10}};
constexpr BandK kLoK[] = {{0x00, 0.05}, {0x10, 0.05}, {0x20, 0.1}, {0x30, 0.2},
                          {0x40, 0.4},  {0x50, 0.8},  {0x60, 1.6}, {0x70, 3.2},
                          {0x80, 10},   {0x90, 10},   {0xA0, 10},  {0xB0, 10}};

// Taking the band table by reference to an array lets one function serve both tables, whose
// lengths differ. The word is big-endian: 05 F5 E1 00 is 100,000,000, which under code 0x20 (k =
// 0.1) gives 1 GHz.
template <size_t N>
double FromWord(const uint8_t* b, int code, const BandK (&bands)[N]) {
  const uint32_t word = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  if (word == 0) return 0;
  for (const BandK& band : bands)
    if (band.code == code) return word / band.k;
  return 0;
}

std::string GenHex(const std::string& bytes) {
  std::string out;
  char buf[4];
  // The bytes must be read as unsigned: a negative char would be widened to FFFFFFxx and cut short
  // by the four-byte buffer.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace

std::vector<uint8_t> GeneratorEepromImage(const std::string& serial, const std::string& hardwareId) {
  // Whatever is not written below stays 0xFF. Identity block n starts at 11 * (n - 1), so block 15
  // lies at 154. Data block 3 ends exactly where the first levelling table begins (1150 + 7002 =
  // 8152), so its length can't grow without moving the table.
  std::vector<uint8_t> image(65536, 0xFF);
  PutText(image, 0, "VexaSource", 11);
  PutText(image, 11, serial, 11);
  for (int block = 3; block <= 14; ++block) PutText(image, 11 * (block - 1), "", 11);
  PutText(image, 154, hardwareId, 11);
  for (uint32_t k = 0; k < 7002; ++k) {
    image[kGenDataBlock3 + k] = static_cast<uint8_t>((k * 7 + 3) & 0xFF);
    image[kGenDataBlock4 + k] = static_cast<uint8_t>((k * 13 + 5) & 0xFF);
  }
  for (int i = 1; i <= kGeneratorLevelPoints; ++i) {
    const double f = GeneratorLevelPointHz(i);
    for (int j = 1; j <= kGeneratorLevelValues; ++j) {
      // Each frequency has a row of 70 bytes, 35 values of two bytes. Point 2, value 3 therefore
      // lies 74 bytes into its table.
      const size_t at = 70 * static_cast<size_t>(i - 1) + 2 * static_cast<size_t>(j - 1);
      // Value j stands for word 320 * j + 1600 here and 464 * j in the second table, which gives
      // the spans named above the level laws. The first entry, 300 kHz at word 1920, rounds to
      // 14.0 dBm and is stored as 00 8C.
      PutSignMagnitude(image, kGenLevelTable1 + at, GeneratorLevel1Dbm(f, 320.0 * j + 1600));
      PutSignMagnitude(image, kGenLevelTable2 + at, GeneratorLevel2Dbm(f, 464.0 * j));
    }
  }
  return image;
}

// A record is two groups of seven bytes, one for each synthesizer: a four-byte frequency word, a
// control byte and a two-byte level word. Only the control byte's high nibble picks the band, but
// rfCode and loCode keep the whole byte. Levels are worked out even when a frequency decodes to 0,
// so look at the frequency before relying on them.
GeneratorPoint DecodeGeneratorRecord(const uint8_t* a) {
  GeneratorPoint p;
  p.rfCode = a[4];
  p.loCode = a[11];
  p.fHz = FromWord(a, a[4] & 0xF0, kRfK);
  p.secondHz = FromWord(a + 7, a[11] & 0xF0, kLoK);
  p.level1Word = a[5] * 256 + a[6];
  p.level2Word = a[12] * 256 + a[13];
  p.levelDbm = GeneratorLevel1Dbm(p.fHz, p.level1Word);
  p.secondLevelDbm = GeneratorLevel2Dbm(p.secondHz, p.level2Word);
  return p;
}

// The generator's whole state, shared by Generator and the device handles it opens. What tests set
// or read through Generator is thus the same data the host's commands act on.
struct Generator::Core {
  std::string serial = "VS0000101";
  bool plugged = true;
  uint64_t generation = 0;
  int openHandles = 0;
  // The serial number is held twice, in this image and in the field that Open compares with;
  // SetSerialNumber changes both.
  std::vector<uint8_t> eeprom = GeneratorEepromImage("VS0000101", "VXS-8G-R2");
  std::vector<uint8_t> memory = std::vector<uint8_t>(kGenMemoryBytes, 0);
  std::string version = "2.1";
  int lockByte = 0;
  size_t splitFirst = 0;
  uint32_t splitDelayMs = 0;
  int dropReplies = 0;
  GeneratorState state;
  std::vector<LogEntry> log;
  size_t logLimit = 0;  // 0: unbounded
  // Bytes of a command that is not complete yet. They are kept between writes, so a host may send
  // one command in several pieces.
  std::string pending;
  struct Chunk {
    std::string bytes;
    uint32_t readyAt = 0;
  };
  std::deque<Chunk> out;

  // A note leaves the entry's bytes empty, and that is how LogText tells it from a command.
  void Note(std::string text) { AppendToLog(log, logLimit, {platform::clock::Now(), {}, std::move(text), {}}); }
  // Drops unread replies and any half-received command. Memory, EEPROM and the decoded state are
  // left alone, so they survive an unplug and replug.
  void Invalidate(const char* why) {
    ++generation;
    openHandles = 0;
    out.clear();
    pending.clear();
    Note(why);
  }
  void Reply(std::string bytes) {
    if (dropReplies > 0) {
      --dropReplies;
      Note("reply withheld");
      return;
    }
    // The clock is read once so that both parts count from the same instant. With splitFirst 2 and
    // a delay of 50, the version "2.1" arrives as "2." at once and "1" 50 ms later; a reply of
    // exactly splitFirst bytes stays whole.
    const uint32_t now = platform::clock::Now();
    if (splitFirst > 0 && bytes.size() > splitFirst) {
      out.push_back({bytes.substr(0, splitFirst), now});
      out.push_back({bytes.substr(splitFirst), now + splitDelayMs});
    } else {
      out.push_back({std::move(bytes), now});
    }
  }
  size_t Available() const {
    const uint32_t now = platform::clock::Now();
    size_t n = 0;
    for (const Chunk& c : out) {
      // Counting stops at the first chunk not yet due, since bytes must be read in order. The
      // signed difference keeps the test right when the 32-bit clock wraps: at now = 5, a chunk
      // due at 0xFFFFFFF0 is 21 ms old, not far in the future.
      if (static_cast<int32_t>(now - c.readyAt) < 0) break;
      n += c.bytes.size();
    }
    return n;
  }
  size_t Take(uint8_t* buf, size_t n) {
    const uint32_t now = platform::clock::Now();
    size_t got = 0;
    // Never waits: it hands over what is due, across chunk borders if need be, and leaves the
    // unread tail of a chunk at the front for the next read.
    while (got < n && !out.empty() && static_cast<int32_t>(now - out.front().readyAt) >= 0) {
      Chunk& c = out.front();
      const size_t k = std::min(n - got, c.bytes.size());
      std::copy_n(c.bytes.data(), k, buf + got);
      got += k;
      c.bytes.erase(0, k);
      if (c.bytes.empty()) out.pop_front();
    }
    return got;
  }

  // Bytes the command starting pending needs in all; 0 = not known yet.
  size_t Needed() const {
    const auto at = [&](size_t k) { return static_cast<uint8_t>(pending[k]); };
    switch (pending[0]) {
      case 'Q': case 'V': case 'H': return 1;
      case 'P': return 4;
      // Opcode, count, three address bytes, then count data bytes: a count of 10 makes 15 in all.
      // The length is unknown until the count has arrived.
      case 'W': return pending.size() < 2 ? 0 : 5 + at(1);
      case 'X': case 'x': return 8;
      case 'Z': return 9;
      case 'Y':
        if (pending.size() < 2) return 0;
        switch (pending[1]) {
          case 'I': return 5;
          case 'Q': return 4;
          case 'A': case 'T': return 3;
          case 'B': case 'b': case 'D': case 'd': return 9;
          case 'R': return 8;
          case 'S': return 2 + 8192;
          case '9': return 2;
          default: return SIZE_MAX;
        }
      default: return SIZE_MAX;
    }
  }

  void Receive(const uint8_t* data, size_t n) {
    // Going byte by byte lets one write carry several commands or part of one. Data bytes inside a
    // command are only counted, so a 'Q' in a "W" block is not taken for a query.
    for (size_t k = 0; k < n; ++k) {
      pending.push_back(static_cast<char>(data[k]));
      const size_t need = Needed();
      // Only the one or two bytes that failed are thrown away; the next byte is taken as the start
      // of a new command.
      if (need == SIZE_MAX) {
        Note("unknown command " + GenHex(pending));
        pending.clear();
      } else if (need != 0 && pending.size() == need) {
        std::string command;
        command.swap(pending);
        Execute(command);
      }
    }
  }

  // Expects a command of the exact length Needed gave, because the readers below index it without
  // checking. Multi-byte fields are big-endian.
  void Execute(const std::string& c) {
    const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(c[k])); };
    const auto u24 = [&](size_t k) { return (b(k) << 16) | (b(k + 1) << 8) | b(k + 2); };
    const auto u16 = [&](size_t k) { return (b(k) << 8) | b(k + 1); };
    AppendToLog(log, logLimit,
                {platform::clock::Now(), c.size() > 64 ? c.substr(0, 2) + "<table>" : c, {}, {}});
    GeneratorState& s = state;
    const std::string head = c[0] == 'Y' ? c.substr(0, 2) : c.substr(0, 1);
    if (head == "Q") {
      Reply("R");
    } else if (head == "V") {
      Reply(version.substr(0, 3));
    } else if (head == "H") {
      ++s.initialised;
    } else if (head == "P") {
      const uint32_t count = b(1), address = u16(2);
      std::string bytes;
      // Addresses wrap at 64 KB, the size of the image. A count of 0 still queues an empty reply.
      for (uint32_t k = 0; k < count; ++k) bytes.push_back(static_cast<char>(eeprom[(address + k) & 0xFFFF]));
      Reply(std::move(bytes));
    } else if (head == "W") {
      const uint32_t count = b(1), address = u24(2);
      // The 24-bit address can exceed the memory, so it wraps: two bytes written at 131071 land in
      // the last cell and in cell 0.
      for (uint32_t k = 0; k < count; ++k) memory[(address + k) % kGenMemoryBytes] = static_cast<uint8_t>(c[5 + k]);
    } else if (head == "YI") {
      s.outputAddress = u24(2);
    } else if (head == "YQ") {
      s.phaseWord = static_cast<int>(u16(2));
    } else if (head == "YA") {
      s.runMode = static_cast<int>(b(2));
      // Mode 0 stops whatever runs and returns the output to the address that Cw() reads.
      // tableStart, tableCount and tableDwellUs keep their last values, so an empty table name is
      // what says nothing is running.
      if (s.runMode == 0) {
        s.table.clear();
        s.externalAm = s.externalFm = false;
        s.outputAddress = 130064;
      }
    } else if (head == "YB" || head == "Yb" || head == "YD" || head == "Yd") {
      s.table = head;
      s.tableStart = u24(2);
      s.tableCount = static_cast<int>(u16(5));
      // The dwell is the sent word plus a fixed time for the command: a word of 100 gives 126 us
      // for "YB" and "Yb", 115 us for "YD" and "Yd".
      s.tableDwellUs = static_cast<int>(u16(7)) + (c[1] == 'B' || c[1] == 'b' ? 26 : 15);
    } else if (head == "X" || head == "x") {
      s.table = head;
      s.tableStart = u24(1);
      s.tableCount = static_cast<int>(u16(4));
      s.tableDwellUs = static_cast<int>(u16(6)) + 26;
    } else if (head == "YR") {
      // "YR" carries two phases instead of a start and a count, so those two fields still hold an
      // earlier table's values.
      s.table = head;
      s.hopPhase1 = static_cast<int>(u16(2));
      s.hopPhase2 = static_cast<int>(u16(4));
      s.tableDwellUs = static_cast<int>(u16(6)) + 7;
    } else if (head == "YS") {
      s.externalAm = true;
      s.externalAmTable.assign(4096, 0);
      for (size_t k = 0; k < 4096; ++k) s.externalAmTable[k] = static_cast<int>(u16(2 + 2 * k));
    } else if (head == "Z") {
      s.externalFm = true;
      // Bytes 1 to 4 are kept raw and 6 to 8 form the scale; byte 5 is received but not stored.
      s.fmRegisters = c.substr(1, 4);
      s.fmScale = u24(6);
    } else if (head == "YT") {
      s.triggerMode = static_cast<int>(b(2));
    } else if (head == "Y9") {
      Reply(std::string(1, static_cast<char>(lockByte)));
    }
  }
};

namespace {

// Passes FT calls on to the shared core. Each call first checks that the handle is live, and those
// that return a count set it to 0 beforehand, so a failed call reports no bytes.
class GeneratorDevice : public SimulatedFtDevice<Generator::Core> {
 public:
  using SimulatedFtDevice::SimulatedFtDevice;

  uint32_t Write(const uint8_t* data, size_t n, size_t* written) override {
    *written = 0;
    if (!Live()) return platform::kFtIoError;
    // Commands run inside the write, so their replies are already queued when it returns.
    core_->Receive(data, n);
    *written = n;
    return platform::kFtOk;
  }
  uint32_t ReadNow(uint8_t* buf, size_t n, size_t* got) override {
    *got = 0;
    if (!Live()) return platform::kFtIoError;
    *got = core_->Take(buf, n);
    return platform::kFtOk;
  }
  uint32_t QueueStatus(size_t* count) override {
    *count = 0;
    if (!Live()) return platform::kFtIoError;
    *count = core_->Available();
    return platform::kFtOk;
  }
  uint32_t Purge(uint32_t mask) override {
    if (!Live()) return platform::kFtIoError;
    // Bit 0 drops all queued replies, including split parts not yet due. A partly received command
    // stays in pending whatever the mask.
    if (mask & 1) core_->out.clear();
    return platform::kFtOk;
  }
};

}  // namespace

Generator::Generator() : core_(std::make_shared<Core>()) {}
Generator::~Generator() = default;

std::unique_ptr<platform::FtDevice> Generator::Open(int by, const std::string& key, uint32_t* status) {
  // by selects what key is compared with: 1 the serial number, 2 the description. Any other value
  // finds no device.
  const bool match = (by == 2 && key == kGeneratorDescription) || (by == 1 && key == core_->serial);
  if (!core_->plugged || !match) {
    *status = platform::kFtDeviceNotFound;
    return nullptr;
  }
  // Only one handle may be open at a time. This is tested after the match, so a wrong key reports
  // not found even while the generator is in use.
  if (core_->openHandles > 0) {
    *status = platform::kFtDeviceNotOpened;
    return nullptr;
  }
  ++core_->openHandles;
  core_->Note("opened by " + std::string(by == 1 ? "serial number " : "description ") + key);
  *status = platform::kFtOk;
  return std::make_unique<GeneratorDevice>(core_);
}

void Generator::SetSerialNumber(std::string serial) {
  core_->serial = serial;
  // The image holds just the first 11 characters, while Open compares the full string.
  PutText(core_->eeprom, 11, serial, 11);
}
const std::string& Generator::SerialNumber() const { return core_->serial; }
void Generator::Unplug() {
  // A repeated Unplug must not invalidate or log a second time.
  if (!core_->plugged) return;
  core_->plugged = false;
  core_->Invalidate("unplugged");
}
void Generator::Replug() {
  if (core_->plugged) return;
  core_->plugged = true;
  core_->Note("plugged in");
}
bool Generator::Plugged() const { return core_->plugged; }
void Generator::SetLockByte(int byte) { core_->lockByte = byte & 0xFF; }
// Padding before the cut makes the version exactly three characters even when v is shorter: "2"
// becomes "2" and two spaces.
void Generator::SetFirmwareVersion(std::string v) { core_->version = (v + "   ").substr(0, 3); }
void Generator::SplitReplies(size_t first, uint32_t delayMs) {
  core_->splitFirst = first;
  core_->splitDelayMs = delayMs;
}
void Generator::DropReplies(int count) { core_->dropReplies = count; }
// Tests may edit the image in place but must keep its 65536 bytes, since reads wrap at that size
// and not at the vector's.
std::vector<uint8_t>& Generator::Eeprom() { return core_->eeprom; }
const GeneratorState& Generator::State() const { return core_->state; }
const std::vector<uint8_t>& Generator::Memory() const { return core_->memory; }
GeneratorPoint Generator::PointAt(uint32_t address) const {
  uint8_t rec[14];
  // Gathers the record into one run of bytes, wrapping as "W" does, so a record at 131070 takes
  // two bytes from the end and twelve from the start.
  for (uint32_t k = 0; k < 14; ++k) rec[k] = core_->memory[(address + k) % kGenMemoryBytes];
  return DecodeGeneratorRecord(rec);
}
const std::vector<LogEntry>& Generator::Log() const { return core_->log; }
std::string Generator::LogText() const {
  std::string text;
  for (const LogEntry& e : core_->log) {
    text += std::to_string(e.timeMs) + " ms  " + (e.bytes.empty() ? "# " + e.note : GenHex(e.bytes)) + "\n";
  }
  return text;
}
void Generator::ClearLog() { core_->log.clear(); }
void Generator::SetLogLimit(size_t entries) { core_->logLimit = entries; }

}  // namespace simulator
