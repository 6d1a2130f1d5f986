#include "link/tables.h"

#include <algorithm>
#include <cmath>

#include "link/exchange.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/synth.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/bytepack.h"
#include "rfmath/regression.h"

namespace {

constexpr int32_t kLevelingBase = 8152;
constexpr int32_t kSensorBase = 1150;
constexpr int32_t kFactoryBase = 31372;
constexpr int32_t kFactoryRecordBytes = 24;
constexpr int32_t kDemoFactoryRecordBytes = 16;

// One "P" read of a table read under `exchange`. False when fewer bytes than
// asked for arrived, or when the stream lost its step: bytes left over, or
// a recovery since the table began.
bool ReadEeprom(const CountedReply& exchange, int32_t count, int32_t address, ByteString& reply) {
  UsbWrite(protocol::EepromRead(count, address));
  UsbRead(count, reply);
  return exchange.WholeInSeries(reply.size(), static_cast<size_t>(count));
}

EepromReadReport ShortRead(const char* table, int32_t address, int32_t requested,
                           const ByteString& reply) {
  EepromReadReport r;
  r.complete = false;
  r.table = table;
  r.address = address;
  r.requested = requested;
  r.received = static_cast<int32_t>(reply.size());
  r.framed = r.received != requested;
  return r;
}

void Report(const EepromReadReport& report) {
  auto& s = InstrumentTables();
  s.LastEepromRead = report;
  if (!report.complete && s.OnEepromShortRead) s.OnEepromShortRead(report);
}

void Progress(double percent) {
  const auto& hook = InstrumentTables().OnLoadProgress;
  if (hook) hook(percent);
}

uint8_t CharAt(std::string_view s, size_t i) {
  return i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
}

EepromReadReport Implausible(const char* table, int32_t address) {
  EepromReadReport r;
  r.complete = false;
  r.plausible = false;
  r.table = table;
  r.address = address;
  return r;
}

// The first entry (from 0) out of the table's order, or -1. Equal
// neighbours are a band step too small to show, not a reversal.
int FirstVcoEntryOutOfOrder(const VcoBandTable& t) {
  const bool falling = t.back() < t.front();
  for (size_t k = 1; k < t.size(); ++k)
    if (falling ? t[k] > t[k - 1] : t[k] < t[k - 1]) return static_cast<int>(k);
  return -1;
}

// The first entry (from 0), counted over the whole levelling table, whose
// level rises or whose DAC word falls from the entry before it in its
// record, or -1: the levels fall and the DAC words rise with the entries
// (the level search steps through them so, and the interpolation counts
// DAC words forward from an entry). Equal neighbours are not a reversal.
int FirstLevelEntryOutOfOrder(std::string_view table) {
  constexpr int kEntries = kLevelRecordChars / 5;
  auto at = [&](size_t i) { return CharAt(table, i); };
  for (size_t base = 0; base < table.size(); base += kLevelRecordChars) {
    int previousLevel = 0, previousDac = 0;
    for (int j = 0; j < kEntries; ++j) {
      const size_t e = base + 5 * static_cast<size_t>(j);
      const int magnitude = (at(e) & 0x7F) * 256 + at(e + 1);
      const int level = at(e) >= 128 ? -magnitude : magnitude;
      const int dac = at(e + 2) * 256 + at(e + 3);
      if (j > 0 && (level > previousLevel || dac < previousDac))
        return static_cast<int>(base / kLevelRecordChars) * kEntries + j;
      previousLevel = level;
      previousDac = dac;
    }
  }
  return -1;
}

// Record d of the levelling table, possibly short or empty.
std::string_view LevelRecord(int d) {
  const std::string& t = InstrumentTables().LevelingTable;
  if (d < 1) return {};
  const size_t start = static_cast<size_t>(d - 1) * kLevelRecordChars;
  if (start >= t.size()) return {};
  return std::string_view(t).substr(start, kLevelRecordChars);
}

}  // namespace

int16_t SetupStartTables() {
  platform::ui::DoEvents();
  struct Source {
    VcoTableIndex table;
    int32_t base;
    double scale;
  };
  // Read order and scales as the instrument stores them. The LO divided
  // table's scale is 66708864 Hz, not 67108864: its entries were written
  // for that scale.
  static constexpr Source kOrder[4] = {{kRfDirect, 63999, 41943040},
                                       {kLoDirect, 64767, 41943040},
                                       {kRfDivided, 64383, 67108864},
                                       {kLoDivided, 65151, 66708864}};
  std::array<VcoBandTable, 4> tables{};
  ByteString reply;
  reply.reserve(8);
  EepromReadReport report;
  CountedReply exchange;
  for (const Source& src : kOrder) {
    for (int32_t k = 1; k <= 128; ++k) {
      const int32_t address = src.base + 3 * (k - 1);
      if (!ReadEeprom(exchange, 3, address, reply)) {
        Report(ShortRead("VCO band tables", address, 3, reply));
        return 1;
      }
      tables[src.table][static_cast<size_t>(k - 1)] = DecodeVcoTableEntry(reply, src.scale);
    }
  }
  // A stray byte after the last reply still says the stream was out of step.
  if (!exchange.Framed()) {
    Report(ShortRead("VCO band tables", kOrder[3].base + 3 * 127, 3, reply));
    return 1;
  }
  for (const Source& src : kOrder) {
    if (const int k = FirstVcoEntryOutOfOrder(tables[src.table]); k >= 0) {
      Report(Implausible("VCO band tables", src.base + 3 * k));
      return 1;
    }
  }
  Synthesizers().VcoBandTables = tables;
  Report(report);
  return 1;
}

EepromReadReport LoadLevelTables() {
  auto& s = InstrumentTables();
  Progress(0);
  // The tables are read into copies: a load that stops part-way leaves the
  // tables that were not read completely as they were.
  s.LevelTablesLoaded = true;
  ByteString reply;
  reply.reserve(128);

  // Each table under a guard of its own: the one a failure names is the one
  // left as it was.
  const auto fail = [](const char* table, int32_t address, int32_t count, const ByteString& reply) {
    const auto r = ShortRead(table, address, count, reply);
    Report(r);
    return r;
  };

  std::string leveling;
  leveling.reserve(static_cast<size_t>(kLevelPoints * kLevelRecordChars));
  CountedReply exchange;
  for (int32_t i = 1; i <= kLevelPoints; ++i) {
    const int32_t a = kLevelingBase + kLevelRecordChars * (i - 1);
    for (auto [count, address] : {std::pair{108, a}, std::pair{72, a + 108}}) {
      if (!ReadEeprom(exchange, count, address, reply))
        return fail("levelling table", address, count, reply);
      leveling += reply;
    }
    Progress(i / 300.0 * 100);
  }
  if (!exchange.Framed())
    return fail("levelling table", kLevelingBase + kLevelRecordChars * (kLevelPoints - 1) + 108,
                72, reply);
  if (const int e = FirstLevelEntryOutOfOrder(leveling); e >= 0) {
    const auto r = Implausible("levelling table", kLevelingBase + 5 * e);
    Report(r);
    return r;
  }
  s.LevelingTable = std::move(leveling);

  std::string sensor;
  sensor.reserve(kSensorCalChars);
  exchange.Restart(CountedReply::Empty::kDrain);
  for (int32_t i = 1; i <= 70; ++i) {
    const int32_t address = kSensorBase + 100 * (i - 1);
    if (!ReadEeprom(exchange, 100, address, reply)) return fail("sensor table", address, 100, reply);
    sensor += reply;
    Progress((i + 129) * 100 / 300.0);
  }
  if (!exchange.Framed()) return fail("sensor table", kSensorBase + 100 * 69, 100, reply);
  s.SensorCalTable = std::move(sensor);

  // The demo emulator's records hold only the reverse switch-term
  // correction; tables 3 to 6 then stay zero.
  const bool demo = Link().DemoActive;
  const int32_t recordBytes = demo ? kDemoFactoryRecordBytes : kFactoryRecordBytes;
  auto factory = s.FactoryCorrectionTables;
  if (demo)
    for (size_t t = 2; t < 6; ++t) factory[t].fill(0);
  exchange.Restart(CountedReply::Empty::kDrain);
  for (int32_t i = 1; i <= kFactoryCorrectionEntries; ++i) {
    const int32_t address = kFactoryBase + recordBytes * (i - 1);
    if (!ReadEeprom(exchange, recordBytes, address, reply))
      return fail("factory correction", address, recordBytes, reply);
    const auto* bytes = reinterpret_cast<const uint8_t*>(reply.data());
    float v[6] = {};
    for (int32_t n = 0; n < recordBytes / 4; ++n)
      BytesToSingle(std::span<const uint8_t>(bytes + 4 * n, 4), v[n]);
    const auto k = static_cast<size_t>(i - 1);
    if (demo) {
      factory[0][k] = v[0];
      factory[1][k] = v[1];
    } else {
      // Singles 1..4 are the forward switch term and the normalisation
      // (tables 3..6), Singles 5 and 6 the reverse switch term (tables 1, 2).
      factory[2][k] = v[0];
      factory[3][k] = v[1];
      factory[4][k] = v[2];
      factory[5][k] = v[3];
      factory[0][k] = v[4];
      factory[1][k] = v[5];
    }
    Progress((i + 199) / 300.0 * 100);
  }
  if (!exchange.Framed())
    return fail("factory correction", kFactoryBase + recordBytes * (kFactoryCorrectionEntries - 1),
                recordBytes, reply);
  s.FactoryCorrectionTables = factory;
  const EepromReadReport done;
  Report(done);
  return done;
}

double LevelPointFrequency(int16_t i) {
  if (i <= 4) return i * 100e3 + 200e3;
  if (i <= 9) return std::ldexp(1e6, i - 5);
  return ((i - 10) * 50.0 + 50) * 1e6;
}

int32_t LevelPointIndex(double f) {
  // CLng of a whole number: it only raises the overflow of an absurd f.
  if (f < 1e6) return rt::CLng(std::min(std::floor((f - 200000) / 100000), 4.0));
  if (f < 50e6) {
    const float s = static_cast<float>(f / 1e6);
    return rt::CLng(std::min(std::floor(std::log(s) / 0.693147 + 5), 9.0));
  }
  const float s = static_cast<float>(f / 1e6 - 50);
  return rt::CLng(std::floor(s / 50.0 + 10));
}

int32_t LevelRecordToWord(std::string_view record, float level) {
  // Entries are decoded as the search reaches them: it looks at a dozen of
  // the 36.
  auto L = [&](int j) {
    const size_t at = 5 * static_cast<size_t>(j - 1);
    const uint8_t c1 = CharAt(record, at);
    const double magnitude = ((c1 & 0x7F) * 256 + CharAt(record, at + 1)) / 100.0;
    return c1 >= 128 ? -magnitude : magnitude;
  };
  auto D = [&](int j) {
    const size_t at = 5 * static_cast<size_t>(j - 1);
    return CharAt(record, at + 2) * 256 + CharAt(record, at + 3);
  };
  auto A = [&](int j) {
    return static_cast<int32_t>(CharAt(record, 5 * static_cast<size_t>(j - 1) + 4));
  };
  const double F = level;
  int g = 19, h = 19, step = 8;
  float best = 1000;
  for (int probe = 0; probe < 8; ++probe) {
    const double Lg = L(g);
    const auto e = static_cast<float>(std::fabs(Lg - F));
    if (e < best) {
      best = e;
      h = g;
    }
    g = F > Lg ? g - step : g + step;
    step = std::max(1, step / 2);
    g = std::clamp(g, 2, 35);
  }
  if (static_cast<float>(std::fabs(L(g) - F)) < best) h = g;

  RegressionObject fit;
  fit.Degree(1);
  fit.XYAdd(1, L(h - 1));
  fit.XYAdd(2, L(h));
  fit.XYAdd(3, L(h + 1));
  const double c0 = fit.Coeff(0);
  double c1 = fit.Coeff(1);
  if (std::fabs(c1) < 0.0001) c1 = 0.001;
  const double x = (F - c0) / c1;
  double v = (x - 1) * 15 + D(h - 1);
  v = std::floor(v + 0.5);
  v = std::clamp(v, 0.0, 1000.0);
  return static_cast<int32_t>(v) + A(h + 1) * 65536;
}

int32_t LevelToDacWord(double f, float level) {
  int16_t d = rt::CInt(LevelPointIndex(f));
  const double e = LevelPointFrequency(d);
  const double u = d > 128 ? 6e9 : LevelPointFrequency(static_cast<int16_t>(d + 1));
  // Just below a calibration frequency the index, taken from a Single, can
  // already name that frequency's point; the fraction is then a hair below
  // 0, and the words are those of the next record with the DAC word one
  // below. The instrument was levelled with exactly these words.
  float h = 0;
  if (u > e) h = std::min(static_cast<float>((f - e) / (u - e)), 1.0f);
  if (d >= 130) d = 129;
  if (!InstrumentTables().LevelTablesLoaded) LoadLevelTables();
  // Below 300 kHz the index names no record (0 or less): the 300 kHz one
  // serves at both ends. Nothing else is clamped.
  const int16_t lower = std::max<int16_t>(d, 1);
  const int16_t upper = std::max<int16_t>(static_cast<int16_t>(d + 1), 1);
  const int32_t w1 = LevelRecordToWord(LevelRecord(lower), level);
  if (h == 0) return w1;
  const int32_t w2 = LevelRecordToWord(LevelRecord(upper), level);
  const int32_t m = w1 & 0xFFFF;
  // The attenuation byte comes from the upper calibration point.
  return (w2 & static_cast<int32_t>(0xFFFF0000u)) +
         static_cast<int32_t>(std::floor(h * static_cast<double>((w2 & 0xFFFF) - m))) + m;
}

std::string GetSensorFactorTable() { return InstrumentTables().SensorCalTable; }

int16_t SensorCalFactorIndex(double f) {
  double i;
  if (f <= 2.05e6)
    i = std::floor((f - 275000) / 26000 + 0.5);
  else if (f <= 17e6)
    i = std::floor((f + 4900000) / 100000 + 0.5);
  else
    i = std::floor((f - 20000000) / 3860000 + 200.5);
  if (!(i <= 1749)) i = 1749;  // NaN too
  if (i < 0) i = 0;
  return static_cast<int16_t>(i);
}

double SensorGainConstant() { return 25.0; }
