#include "link/pointtable.h"

#include <cmath>
#include <vector>

#include "link/link.h"
#include "link/tables.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/bytepack.h"
#include "state/sweepplan.h"

namespace {

constexpr int32_t kCwPointAddress = protocol::kCwOutputAddress;  // 130064
constexpr int32_t kMaxWordAddress = 16777215;
constexpr int32_t kRfOffDacField = 0x3E90;  // DAC field 1001

// An acknowledgement the instrument owed and did not give. Before the link
// is connected ReadAck answers false without reading; that is no time-out.
bool AckMissing() { return !ReadAck() && Link().InstrumentConnected; }

void DropReceived() {
  ByteString dropped;
  for (int32_t n = UsbBytesWaiting(); n > 0; n = UsbBytesWaiting()) UsbRead(n, dropped);
}

void NoResponse(std::string_view title) {
  platform::ui::MsgBox("No Response", platform::ui::vbCritical, std::string(title));
}

// The sweep table point a record at `address` is, or -1.
int32_t SweepTableIndex(int32_t address) {
  const int32_t offset = address - kSweepTableAddress;
  if (offset < 0 || offset % kPointRecordWords != 0) return -1;
  const int32_t index = offset / kPointRecordWords;
  return index < kMaxPoints ? index : -1;
}

}  // namespace

double SweepPointLevelDbm(int32_t index) {
  if (index < 0 || index >= kMaxPoints) return std::numeric_limits<double>::quiet_NaN();
  return PointTableDownload().SweepTableLevel[static_cast<size_t>(index)];
}

void NoteSweepPointLevel(int32_t index, float levelDbm) {
  if (index < 0 || index >= kMaxPoints) return;
  PointTableDownload().SweepTableLevel[static_cast<size_t>(index)] =
      levelDbm == kRfOffLevel ? std::numeric_limits<float>::quiet_NaN() : levelDbm;
}

void PackPointRecord(const PointRecord& words,
                     std::span<uint8_t, protocol::kPointPayloadBytes> payload) {
  for (int k = 1; k <= 14; ++k) {
    uint8_t* b = payload.data() + 4 * (k - 1);
    // Words 7 and 14 are not whole: their low bytes are rounded, their high
    // bytes are floors, and no carry crosses; the instrument expects that.
    SplitDoubleTo4Bytes(words(k), b[0], b[1], b[2], b[3]);
  }
  SplitDoubleTo2Bytes(words(15), payload[56], payload[57]);
  SplitDoubleTo2Bytes(words(16), payload[58], payload[59]);
}

void SetPointLevelWords(double f, double level, PointRecord& words) {
  const int32_t c = LevelToDacWord(f, static_cast<float>(level));
  int16_t a = rt::CInt(c / 65536.0);
  if (a > 30 || a < 0) a = 30;
  words(15) = words(15) + (rt::CInt(a / 2.0) ^ 15);
  // Only the low half of the level word, the DAC word, goes into the
  // record; the attenuation travels as the attenuator code above.
  words(16) = rt::CLng(words(16)) | ((c & 0xFFFF) * 16);
}

bool DownloadPointTable(int32_t address, int32_t count, double start, double step, double ifOffset,
                        float level, std::string_view failTitle) {
  // PointLowFreq holds 10001 points; a larger table would write past it.
  if (count > kMaxPoints) rt::Raise(rt::ErrSubscript);
  if (address < 0 ||
      (count > 0 && address + int64_t{kPointRecordWords} * (count - 1) > kMaxWordAddress))
    rt::Raise(rt::ErrOverflow);

  auto& pt = PointTableDownload();
  auto& plan = Plan();
  const int32_t firstAddress = address;
  // A part of the sweep table keeps each point's low-frequency flag at its
  // own index; any other table (the CW point) at 0, as callers expect.
  const int32_t base = std::max(0, SweepTableIndex(address));
  if (base + count > kMaxPoints) rt::Raise(rt::ErrSubscript);
  if (address == kCwPointAddress) pt.CwOverSweepTable = true;
  // Each record's acknowledgement is read from an emptied link: a byte some
  // earlier reply left over (late, or in excess) would read as a missing one.
  // Read off rather than purged: a purge would also drop commands written
  // just before and not yet sent.
  DropReceived();
  ResetBandTracking();
  if (pt.OnDownloadProgress) pt.OnDownloadProgress(0);
  pt.LastLoBandByte = 99;

  PointRecord words;
  std::array<uint8_t, protocol::kPointPayloadBytes> payload{};
  ByteString command;
  command.reserve(5 + protocol::kPointPayloadBytes);

  for (int32_t n = 0; n < count; ++n) {
    const double f = start + step * n;
    const double fLO = ifOffset + f;
    plan.PointLowFreq[static_cast<size_t>(base + n)] = f <= 900e3 ? 1 : 0;
    CalcPointRegisters(f, fLO, n != 0, words);
    const float programmed = level != kRfOffLevel && level > 3 && f > 4e9 ? 3.0f : level;
    if (level == kRfOffLevel)
      words(16) = rt::CLng(words(16)) | kRfOffDacField;
    else
      SetPointLevelWords(f, programmed, words);
    if (address != kCwPointAddress) NoteSweepPointLevel(SweepTableIndex(address), programmed);
    const int32_t lowByte = rt::CLng(words(15)) & 0xFF;
    if (lowByte == pt.LastLoBandByte)
      words(16) = rt::CLng(words(16)) & 0xFFF7;
    else
      words(16) = rt::CLng(words(16)) | 8;
    pt.LastLoBandByte = static_cast<int16_t>(lowByte);

    PackPointRecord(words, payload);
    protocol::PointRecord(address, payload, command);
    UsbWrite(command);
    if (AckMissing()) {
      NoResponse(failTitle);
      return false;
    }
    if (pt.OnDownloadProgress)
      pt.OnDownloadProgress(static_cast<int32_t>(std::floor(static_cast<double>(n) / count * 100)));
    address += kPointRecordWords;
  }
  // The sweep table holds its own points under the CW point again.
  if (const int32_t first = SweepTableIndex(firstAddress);
      first >= 0 && first <= kCwOverSweepFirst && first + count > kCwOverSweepLast)
    pt.CwOverSweepTable = false;
  // The bar is the calibration steps' own: a finished download leaves it
  // empty rather than at 99 % as if a step had run.
  if (pt.OnDownloadProgress) pt.OnDownloadProgress(0);

  UsbWrite(protocol::TableMode(pt.DownloadModeFlags[0] != 0 ? 1 : 0));
  UsbWrite(protocol::TableFlag(pt.DownloadModeFlags[1] == 1 ? 1 : 0));
  if (AckMissing()) {
    NoResponse(failTitle);
    return false;
  }
  return true;
}

void SetWordTableEntry(int16_t count, int16_t index, int32_t points, int16_t modeA, int16_t modeB) {
  if (index < 1 || index > kWordTableEntries) rt::Raise(rt::ErrSubscript);
  auto& t = PointTableDownload().WordTable;
  t.count = count;
  t.entries[static_cast<size_t>(index - 1)] = {points, modeA, modeB};
}

void SendWordTable() {
  auto& t = PointTableDownload().WordTable;
  int32_t n = t.count;
  if (n <= 0) return;
  if (n > kWordTableSentMax) {
    n = kWordTableSentMax;
    t.count = static_cast<int16_t>(n);
  }
  std::vector<protocol::SegmentEntry> entries;
  entries.reserve(static_cast<size_t>(n));
  int64_t start = kSweepTableAddress;
  for (int32_t i = 0; i < n; ++i) {
    const WordTableEntry& e = t.entries[static_cast<size_t>(i)];
    if (start > kMaxWordAddress) rt::Raise(rt::ErrOverflow);
    entries.push_back({static_cast<int32_t>(start), e.points, e.modeA, e.modeB});
    start += int64_t{kPointRecordWords} * e.points;
  }
  UsbWrite(protocol::SegmentTable(entries));
  ReadAck();
}

bool SetCwPoint(double f, double fLO, float level, std::string_view failTitle) {
  auto& plan = Plan();
  const int16_t kept = plan.PointLowFreq[0];
  const bool done = DownloadPointTable(kCwPointAddress, 1, f, 1000, fLO - f, level, failTitle);
  plan.PointLowFreq[0] = kept;
  if (!done) return false;
  UsbWrite(protocol::OutputPoint(kCwPointAddress));
  return true;
}
