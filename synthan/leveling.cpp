// The generator's data load and the level words of its levelling tables.
#include <algorithm>
#include <cmath>

#include "link/exchange.h"
#include "link/tables.h"
#include "platform/rterror.h"
#include "platform/ui.h"
#include "rfmath/bytepack.h"
#include "rfmath/regression.h"
#include "synthan/siggenlink.h"

namespace {

constexpr int kMostRepeats = 3;

ByteString Request(int n, uint32_t address) {
  uint8_t hi = 0, lo = 0;
  SplitTo2Bytes(static_cast<int32_t>(address), hi, lo);
  ByteString command = "P";
  command += static_cast<char>(n);
  command += static_cast<char>(hi);
  command += static_cast<char>(lo);
  return command;
}

void Progress(float value) {
  if (auto& hook = SigGenProgressHost().Progress) hook(value);
}

// One read of a table under the link's counted-reply guard: the reply is
// kept only when it came whole and the stream kept its step.
bool ReadFramed(CountedReply& exchange, const ByteString& request, int32_t bytes,
                ByteString& reply) {
  SigGenUsbWrite(request);
  reply = SigGenUsbRead(bytes);
  if (exchange.WholeInSeries(reply.size(), static_cast<size_t>(bytes))) return true;
  // Emptied for the next try, whose recoveries count afresh.
  exchange.Restart(CountedReply::Empty::kDrain);
  return false;
}

// One levelling table: 169 records of 70 bytes, each asked again while short
// or out of step.
bool LoadTable(uint32_t base, float from, std::string& table) {
  CountedReply exchange;
  for (int i = 1; i <= kSigGenLevelPoints; ++i) {
    const ByteString request = Request(kSigGenLevelRecordBytes, base + 70u * static_cast<uint32_t>(i - 1));
    ByteString record;
    bool framed = ReadFramed(exchange, request, kSigGenLevelRecordBytes, record);
    for (int repeat = 0; !framed && repeat < kMostRepeats; ++repeat)
      framed = ReadFramed(exchange, request, kSigGenLevelRecordBytes, record);
    if (!framed) return false;
    Progress(from + 38.0f * static_cast<float>(i) / 169.0f);
    platform::ui::DoEvents();
    table += record;
  }
  return exchange.Framed();
}

// A data block: 70 chunks of 100 bytes and 2 more, each asked again while
// short or out of step.
bool LoadBlock(uint32_t base, uint32_t last, float from, std::string& block) {
  CountedReply exchange;
  const auto chunk = [&](uint32_t address, int32_t bytes) {
    const ByteString request = Request(bytes, address);
    ByteString reply;
    bool framed = ReadFramed(exchange, request, bytes, reply);
    for (int repeat = 0; !framed && repeat < kMostRepeats; ++repeat)
      framed = ReadFramed(exchange, request, bytes, reply);
    if (framed) block += reply;
    return framed;
  };
  for (int i = 1; i <= 70; ++i) {
    if (!chunk(base + 100u * static_cast<uint32_t>(i - 1), 100)) return false;
    Progress(from + 12.0f * static_cast<float>(i) / 70.0f);
    platform::ui::DoEvents();
  }
  return chunk(last, 2) && exchange.Framed();
}

double Value(const std::string& record, int j) {
  const size_t at = 2 * static_cast<size_t>(j - 1);
  const auto c1 = static_cast<uint8_t>(record[at]);
  const auto c2 = static_cast<uint8_t>(record[at + 1]);
  const double magnitude = ((c1 & 0x7F) * 256 + c2) / 10.0;
  return (c1 & 0x80) ? -magnitude : magnitude;
}

std::string Record(const std::string& table, int i) {
  return table.substr(70 * static_cast<size_t>(i - 1), 70);
}

}  // namespace

bool SigGenLoadData() {
  Progress(0);
  // Loaded into copies: a load that fails leaves the blocks as they were.
  SigGenDataState next;
  if (!LoadTable(8152, 0, next.SigGenLevelTable1)) return false;
  if (!LoadTable(20224, 38, next.SigGenLevelTable2)) return false;
  if (!LoadBlock(1150, 8150, 76, next.SigGenDataBlock3)) return false;
  if (!LoadBlock(32256, 32256 + 7000, 88, next.SigGenDataBlock4)) return false;
  SigGenData() = std::move(next);
  return true;
}

int16_t LevelRecordWord(const std::string& record, float level, int16_t k) {
  if (record.size() < 70) rt::Raise(rt::ErrInvalidCall, "LevelRecordWord", "Level table not loaded");
  int n = 17, step = 8, best = 17;
  double bestDistance = 1000;
  const auto probe = [&] {
    const double L = Value(record, n);
    const double d = std::fabs(L - level);
    if (d < bestDistance) {
      best = n;
      bestDistance = d;
    }
    return L;
  };
  while (step > 0) {
    const double L = probe();
    n += (level <= L ? step : -step) * k;
    step /= 2;
  }
  probe();
  RegressionObject fit;
  fit.Degree(1);
  fit.XYAdd(1, Value(record, best - 1));
  fit.XYAdd(2, Value(record, best));
  fit.XYAdd(3, Value(record, best + 1));
  const double c0 = fit.Coeff(0);
  double c1 = fit.Coeff(1);
  if (std::fabs(c1) < 0.0001) c1 = 0.001;
  const double x = (level - c0) / c1;
  const double p = best + x - 2;
  const float v = k == 1 ? static_cast<float>(320 * p + 1600) : static_cast<float>(464 * p);
  // Clamped, not folded: a flat record gives the extreme word, not an
  // arbitrary one.
  const double w = std::floor(static_cast<double>(v) + 0.5);
  if (!(w > 0)) return 0;
  return static_cast<int16_t>(w > 16383 ? 16383 : w);
}

int16_t SigGenLevelWord(double f, float level, int16_t table) {
  int32_t i = LevelPointIndex(f);
  const double f1 = LevelPointFrequency(static_cast<int16_t>(std::clamp(i, int32_t{-100}, int32_t{30000})));
  const double f2 = i >= 169 ? 8e9 : LevelPointFrequency(static_cast<int16_t>(std::clamp(i + 1, int32_t{-100}, int32_t{30000})));
  float t = 0;
  if (f2 > f1) t = std::min(static_cast<float>((f - f1) / (f2 - f1)), 1.0f);
  if (i > 169) i = 169;
  // Below 300 kHz there is no record at or below f: the first one serves.
  if (i < 1) {
    i = 1;
    t = 0;
  }
  const std::string& data = table == 1 ? SigGenData().SigGenLevelTable1 : SigGenData().SigGenLevelTable2;
  const int16_t k = table == 1 ? 1 : -1;
  if (data.size() < 70u * kSigGenLevelPoints)
    rt::Raise(rt::ErrInvalidCall, "SigGenLevelWord", "Level table not loaded");
  const int16_t w1 = LevelRecordWord(Record(data, i), level, k);
  if (t == 0 || i >= 169) return w1;
  const int16_t w2 = LevelRecordWord(Record(data, i + 1), level, k);
  const int16_t diff = static_cast<int16_t>(w2 - w1);
  return static_cast<int16_t>(w1 + static_cast<int32_t>(std::floor(diff * static_cast<double>(t))));
}
