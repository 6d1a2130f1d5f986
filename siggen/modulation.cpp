/*
 * Computes the sine-shaped tables for FM and AM. MakeFmTable settles one output level for the
 * period, then takes each point's frequency and LO, packs registers and level words into 14 bytes,
 * writes them and reads the acknowledge. For AM a caller passes the limited amplitude from
 * AmCarrierAmplitude to AmPointLevel, point by point; that path writes nothing.
 */
#include "siggen/modulation.h"

#include <array>
#include <cmath>

#include "link/link.h"
#include "link/protocol.h"
#include "link/synth.h"
#include "link/tables.h"
#include "platform/runtime.h"
#include "rfmath/complex.h"

namespace siggen {

namespace {
constexpr double kLevelLimitFrequency = 4e9;
constexpr float kLevelLimitAbove4GHz = 3.0f;
}  // namespace

double ModulationAngle(int32_t i, int32_t n) { return i * 6.2832 / n; }

double FmPointFrequency(double carrier, double deviation, int32_t i, int32_t n) {
  return carrier + deviation * std::sin(ModulationAngle(i, n));
}

double FmPointLo(double f, double ifOffset) {
  // With f = 8190000 and ifOffset = 1337500, lo starts at 9527500; f is 10 kHz below 8.2 MHz, so
  // lo moves up to 9557500 before AvoidLowFreqSpur sees it.
  double lo = f + ifOffset;
  // Each rule moves the result of the one before.
  if (std::fabs(f - ifOffset) <= 50000) lo = f > ifOffset ? lo - 50000 : lo + 50000;
  if (std::fabs(f - 8200000) <= 50000) lo = f > 8200000 ? lo - 30000 : lo + 30000;
  if (std::fabs(f - 2050000) <= 50000) lo = f > 2050000 ? lo - 30000 : lo + 30000;
  if (f < 70e6) AvoidLowFreqSpur(f, lo);
  return lo;
}

float FmTableLevel(double carrier, double deviation, int32_t n, float level) {
  if (level <= kLevelLimitAbove4GHz) return level;
  for (int32_t i = 0; i < n; ++i)
    if (FmPointFrequency(carrier, deviation, i, n) > kLevelLimitFrequency)
      return kLevelLimitAbove4GHz;
  return level;
}

void MakeFmTable(int32_t address, int32_t points, double carrier, double deviation, double ifOffset,
                 float level, float loLevel) {
  const float outLevel = FmTableLevel(carrier, deviation, points, level);
  SourcePointRecord rec{};
  std::array<uint8_t, 14> bytes{};
  ByteString command;  // one buffer for every record
  for (int32_t i = 0; i < points; ++i) {
    const double f = FmPointFrequency(carrier, deviation, i, points);
    const double lo = FmPointLo(f, ifOffset);
    CalcSourceRegisters(carrier, f, lo, 0, rec);
    // The mask makes a negative word positive, so / and % give bytes from 0 to 255.
    const int32_t rfWord = LevelToDacWord(f, outLevel) & 0xFFFF;
    const int32_t loWord = LevelToDacWord(lo, loLevel) & 0xFFFF;
    rec[5] = static_cast<int16_t>(rfWord / 256);
    rec[6] = static_cast<int16_t>(rfWord % 256);
    rec[12] = static_cast<int16_t>(loWord / 256);
    rec[13] = static_cast<int16_t>(loWord % 256);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(rec[k]);
    protocol::MemoryWrite(address, bytes, command);
    UsbWrite(command);
    ReadAck();
    address += kSourceRecordWords;
  }
}

float AmCarrierAmplitude(double f, float levelDbm, float depthPercent) {
  float a = rt::CSng(std::sqrt(std::pow(10.0, levelDbm / 10.0) * 0.05) * 2.8284);
  const float m = depthPercent / 100.0f;
  const double crest = f > 3e9 ? 2.0 : 1.2619;  // +10 dBm / +6 dBm peak
  // At 6 dBm and 50 % depth below 3 GHz, a is 1.2619 and the crest 1.893, so a drops to 0.8413.
  if (rt::CSng((1 + m) * a) > crest) a = rt::CSng(crest / (1 + m));
  if (rt::CSng((1 - m) * a) < 0.06325) a = rt::CSng(0.06325 / (1 - m));  // -20 dBm trough
  return a;
}

float AmPointLevel(float amplitude, float depthPercent, int32_t i, int32_t n) {
  const double v = (1 + depthPercent * std::sin(ModulationAngle(i, n)) / 100) * amplitude;
  // Converts peak-to-peak volts to watts in 50 ohms: 0.6325 V gives 0.001 W, or 0 dBm.
  const double watts = v * v / 400;
  return rt::CSng(10 * Log10Floor(watts / 0.001));
}

}  // namespace siggen
