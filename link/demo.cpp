#include "link/demo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/ftdevice.h"
#include "simulator/timing.h"

#include "platform/paths.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "state/sweepplan.h"

namespace {

constexpr int32_t kSweepBytesPerPoint = 64;  // forward and reverse record of 32 bytes

constexpr const char* kBandwidthSuffix[] = {"140k.dat", "70k.dat", "35k.dat", "15k.dat",
                                            "10k.dat",  "5k.dat",  "1k.dat",  "500.dat",
                                            "100.dat",  "50.dat",  "10.dat"};

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Skips blanks and line ends; the next character is then a value or the end.
int SkipBlanks(std::streambuf* sb) {
  int c = sb->sgetc();
  while (IsBlank(c)) c = sb->snextc();
  return c;
}

// Reads one value and the separator after it. False for anything but a
// decimal 0..255 followed by a comma, a line end or the end of the file.
bool NextValue(std::ifstream& in, uint8_t& value) {
  std::streambuf* sb = in.rdbuf();
  int c = SkipBlanks(sb);
  int v = 0;
  int digits = 0;
  while (c >= '0' && c <= '9') {
    if (v <= 255) v = v * 10 + (c - '0');
    ++digits;
    c = sb->snextc();
  }
  if (digits == 0 || v > 255) return false;
  while (c == ' ' || c == '\t') c = sb->snextc();
  if (c == ',') {
    sb->sbumpc();
  } else if (c != '\r' && c != '\n' && c != std::char_traits<char>::eof()) {
    return false;
  }
  SkipBlanks(sb);  // so that the end of the file shows right after its last value
  value = static_cast<uint8_t>(v);
  return true;
}

bool AtEnd(std::ifstream& in) {
  return in.rdbuf()->sgetc() == std::char_traits<char>::eof();
}

bool ReadValues(std::ifstream& in, int32_t count, EmulatorState& d) {
  for (int32_t i = 0; i < count; ++i)
    if (!NextValue(in, d.DemoBuffer[static_cast<size_t>(i)])) return false;
  return true;
}

bool OpenSupportFile(std::ifstream& in, const std::string& name) {
  in.close();
  in.clear();
  const std::filesystem::path path = platform::paths::SupportFile(name);
  // A FIFO or a folder at the name is refused, not waited on: the stream's
  // own open would block on a FIFO until a writer came.
  std::string why;
  const int fd = rt::OpenRegularFile(path, O_RDONLY, &why);
  if (fd < 0) return false;
  ::close(fd);
  in.open(path, std::ios::binary);
  return in.is_open();
}

bool Sweeping(const EmulatorState& d) { return d.DemoCommand == "MeasureAll" && d.DemoPointUs > 0; }

void ClearReply(EmulatorState& d) {
  d.DemoReadPos = 0;
  d.DemoAvailable = 0;
  d.DemoCommand.clear();
}

std::string Fail(EmulatorState& d) {
  ClearReply(d);
  // The program goes on after it, so it does not say that it closes; and it
  // is said once: every later command would fail on the same folder.
  if (!d.DemoFailureShown) {
    d.DemoFailureShown = true;
    platform::ui::MsgBox("Unexpected erorr encountered. Check folder " +
                             platform::paths::SupportFolderText() + " is installed.",
                         platform::ui::vbOKOnly);
  }
  return "Error";
}

void CloseEeprom(EmulatorState& d) {
  d.EepromFile.close();
  d.DemoEepromOpen = false;
}

void CloseData(EmulatorState& d) {
  d.DataFile.close();
  d.DemoDataOpen = false;
}

std::string ReadEeprom(EmulatorState& d, const ByteString& command) {
  d.DemoCommand = "ReadEeprom";
  d.DemoReadPos = 1;
  d.DemoAvailable = command.size() > 1 ? static_cast<uint8_t>(command[1]) : 0;
  if (!d.DemoEepromOpen) {
    if (!OpenSupportFile(d.EepromFile, "eeprom_read1.dat")) return Fail(d);
    d.DemoEepromOpen = true;
  }
  if (!ReadValues(d.EepromFile, d.DemoAvailable, d)) {
    CloseEeprom(d);
    return Fail(d);
  }
  // At the end the next "P" starts again from the first value.
  if (AtEnd(d.EepromFile)) CloseEeprom(d);
  return "OK";
}

std::string ReadVersion(EmulatorState& d) {
  d.DemoCommand = "ReadVersion";
  d.DemoAvailable = 3;
  d.DemoReadPos = 1;
  std::ifstream in;
  if (!OpenSupportFile(in, "ver_read1.dat") || !ReadValues(in, 3, d)) return Fail(d);
  return "OK";
}

std::string MeasureAll(EmulatorState& d) {
  const int32_t points = Plan().NumPoints;
  const int32_t bandwidth = Plan().IFBWIndex;
  d.DemoCommand = "MeasureAll";
  d.DemoReadPos = 1;
  if (points < 0 || points > kDemoBufferBytes / kSweepBytesPerPoint) return Fail(d);
  d.DemoAvailable = points * kSweepBytesPerPoint;
  // Another bandwidth's records hold another number of samples, which no
  // receiver at this one gives: its own file, from its start.
  if (d.DemoDataOpen && d.DemoDataBandwidth != bandwidth) CloseData(d);
  if (!d.DemoDataOpen) {
    if (d.DemoDataSet < 1 || d.DemoDataSet > 4 || bandwidth < 0 || bandwidth > 10) return Fail(d);
    const std::string name = "Demo_dat" + std::to_string(d.DemoDataSet) + "_" +
                             kBandwidthSuffix[bandwidth];
    if (!OpenSupportFile(d.DataFile, name)) return Fail(d);
    d.DemoDataOpen = true;
    d.DemoDataBandwidth = bandwidth;
  }
  if (!ReadValues(d.DataFile, d.DemoAvailable, d)) {
    CloseData(d);
    return Fail(d);
  }
  // At the end the next sweep starts again from the beginning.
  if (AtEnd(d.DataFile)) CloseData(d);
  d.DemoSweepStartMs = platform::clock::Now();
  d.DemoPointUs = 2 * simulator::timing::PointTimeUs(bandwidth);  // forward and reverse
  return "OK";
}

}  // namespace

void DemoInit() {
  auto& d = Emulator();
  CloseEeprom(d);
  CloseData(d);
  ClearReply(d);
}

void DemoClose() {
  auto& d = Emulator();
  ClearReply(d);
  CloseData(d);
}

std::string DemoWrite(const ByteString& command) {
  auto& d = Emulator();
  if (command.empty()) return "Error";
  switch (command[0]) {
    case 'P': return ReadEeprom(d, command);
    case 'V': return ReadVersion(d);
    case 'A': return MeasureAll(d);
    case 'O':
      d.DemoCommand = "AbortSweep";
      d.DemoAvailable = 2;
      d.DemoReadPos = 1;
      d.DemoBuffer[0] = 'X';
      d.DemoBuffer[1] = 'X';
      return "OK";
    default:
      // A sweep goes on sending its records whatever else comes (a manual
      // trigger, a setting): cutting them would discard a sweep nothing
      // went wrong with.
      if (!Sweeping(d)) ClearReply(d);
      return "OK";
  }
}

ByteString DemoRead(int32_t n) {
  auto& d = Emulator();
  if (d.DemoAvailable == 0) return {};
  const int64_t start = d.DemoReadPos;
  const int64_t count = std::max<int32_t>(n, 0);
  ByteString out;
  // Past DemoAvailable the buffer gives what it still holds; past its end,
  // nothing.
  const int64_t end = std::min<int64_t>(start + count - 1, kDemoBufferBytes);
  for (int64_t p = std::max<int64_t>(start, 1); p <= end; ++p)
    out.push_back(static_cast<char>(d.DemoBuffer[static_cast<size_t>(p - 1)]));
  const int64_t next = start + count;
  if (next > d.DemoAvailable) {
    ClearReply(d);
  } else {
    d.DemoReadPos = static_cast<int32_t>(next);
  }
  return out;
}

namespace {


// Points of the sweep that have come: point k (from 0) once (k + 1) point
// times have passed since the "A".
int64_t PointsCome(const EmulatorState& d) {
  const double elapsedUs = 1000.0 * platform::clock::Elapsed(d.DemoSweepStartMs);
  return static_cast<int64_t>(std::floor(elapsedUs / d.DemoPointUs));
}

}  // namespace

int32_t DemoQueueCount() {
  const auto& d = Emulator();
  if (d.DemoAvailable <= 0) return 0;
  int64_t come = d.DemoAvailable;
  if (Sweeping(d)) come = std::min<int64_t>(come, PointsCome(d) * kSweepBytesPerPoint);
  return static_cast<int32_t>(std::max<int64_t>(come - d.DemoReadPos + 1, 0));
}

uint32_t DemoMsUntilBytes() {
  const auto& d = Emulator();
  if (DemoQueueCount() > 0) return 0;
  if (d.DemoAvailable <= 0 || !Sweeping(d)) return platform::kFtNothingDue;
  // The point the next unread byte belongs to.
  const int64_t point = (d.DemoReadPos - 1) / kSweepBytesPerPoint;
  const double dueMs = std::ceil(static_cast<double>(point + 1) * d.DemoPointUs / 1000);
  const double left = dueMs - static_cast<double>(platform::clock::Elapsed(d.DemoSweepStartMs));
  return left <= 0 ? 0 : static_cast<uint32_t>(left);
}

std::string DemoPurge() {
  ClearReply(Emulator());
  return "OK";
}

void ApplyDemoSelection() {
  auto& d = Emulator();
  d.DemoDataSet = (d.DemoSelection >= 1 && d.DemoSelection <= 4) ? d.DemoSelection : int16_t{2};
}
