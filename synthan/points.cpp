// The generator's point records, FM tables, standby point and lock status.
#include <cmath>

#include "link/exchange.h"
#include "rfmath/bytepack.h"
#include "synthan/siggenlink.h"

namespace {

// The point command sends only the low byte of each record entry, so a level word has to fill two
// entries, high byte first: 16383 becomes 63 and 255.
void PutLevel(SigGenPointRecord& a, size_t high, int16_t word) {
  a[high] = static_cast<int16_t>(word / 256);
  a[high + 1] = static_cast<int16_t>(word & 255);
}

}  // namespace

// The windows test f, but their shifts are applied to g, so shifts add up where windows overlap.
// With an offset of 4100000, f = 8220000 starts at g = 12320000; f lies 20000 above 8200000, so g
// drops by 30000 to 12290000. An f exactly on a window's centre moves g up.
double SigGenSecondFrequency(double f, double offset) {
  double g = f + offset;
  if (std::fabs(f - offset) <= 50000) g = f - offset > 0 ? g - 50000 : g + 50000;
  if (std::fabs(f - 8200000) <= 50000) g = f - 8200000 > 0 ? g - 30000 : g + 30000;
  if (std::fabs(f - 2050000) <= 50000) g = f - 2050000 > 0 ? g - 30000 : g + 30000;
  if (f < 70000000) AvoidLowFreqSpur(f, g);
  return g;
}

// Five header bytes and the 14 entries of the record make up the 19 bytes.
ByteString SigGenPointCommand(int32_t address, const SigGenPointRecord& a) {
  uint8_t b1 = 0, b2 = 0, b3 = 0;
  SplitTo3Bytes(address, b1, b2, b3);
  ByteString command = "W";
  command += static_cast<char>(14);
  command += static_cast<char>(b1);
  command += static_cast<char>(b2);
  command += static_cast<char>(b3);
  for (int16_t v : a) command += static_cast<char>(v & 0xFF);
  return command;
}

bool SigGenLoadPoints(int32_t address, int32_t count, double start, double step, double offset,
                      float level, float secondLevel) {
  // Cleared before the first write, so a load that fails part-way also leaves the tables marked as
  // not holding the plan.
  if (address != static_cast<int32_t>(kCwPointSlot)) SigGenLink().TablesHoldPlan = false;
  bool sent = true;
  for (int32_t i = 0; i < count; ++i) {
    // Computed from the start for each point, so rounding errors do not build up along the table.
    const double f = start + i * step;
    const double g = SigGenSecondFrequency(f, offset);
    SigGenPointRecord a{};
    CalcSourceRegisters(f, g, 0, a);
    PutLevel(a, 5, SigGenLevelWord(f, level, 1));
    PutLevel(a, 12, SigGenLevelWord(g, secondLevel, 2));
    if (SigGenUsbWrite(SigGenPointCommand(address, a)) != "OK") sent = false;
    address += 14;
  }
  return sent;
}

// One sine period spread over n points: n = 4 gives about fc, fc + dev, fc and fc - dev.
bool SigGenLoadFmTable(int32_t address, int32_t n, double fc, double dev, double offset, float level,
                       float secondLevel) {
  // Leaves before TablesHoldPlan is cleared, as nothing is written, and keeps n = 0 out of the
  // division below.
  if (n <= 0) return true;
  SigGenLink().TablesHoldPlan = false;
  bool sent = true;
  const double phi = 6.2832 / n;
  for (int32_t i = 0; i < n; ++i) {
    const double f = fc + dev * std::sin(i * phi);
    const double g = SigGenSecondFrequency(f, offset);
    SigGenPointRecord a{};
    CalcSourceRegisters(fc, f, g, 0, a);
    // The drop stays for the rest of the table.
    if (level > 6.0f && f > 3000000000.0) level = 6.0f;
    PutLevel(a, 5, SigGenLevelWord(f, level, 1));
    PutLevel(a, 12, SigGenLevelWord(g, secondLevel, 2));
    if (SigGenUsbWrite(SigGenPointCommand(address, a)) != "OK") sent = false;
    address += 14;
  }
  return sent;
}

// 197.1 MHz is 193 MHz plus the usual 4.1 MHz offset; 193 MHz lies outside the spur windows.
bool SigGenStandbyPoint() {
  SigGenPointRecord a{};
  CalcSourceRegistersStandby(193000000, 197100000, 0, a);
  PutLevel(a, 5, SigGenLevelWord(193000000, -25.0f, 1));
  PutLevel(a, 12, SigGenLevelWord(197100000, 0.0f, 2));
  return SigGenUsbWrite(SigGenPointCommand(static_cast<int32_t>(kCwPointSlot), a)) == "OK";
}

int16_t SigGenLockByte() {
  // A stray byte before the reply would read as a lock state.
  const CountedReply exchange(CountedReply::Empty::kPurge);
  SigGenUsbWrite("Y9");
  const ByteString reply = SigGenUsbRead(1);
  // Tested before reply[0] is read, since the reply may be empty. The mask leaves 0, 1, 4 or 5, so
  // -1 cannot be mistaken for a lock state.
  if (!exchange.Whole(reply.size(), 1)) return -1;
  return static_cast<int16_t>(static_cast<uint8_t>(reply[0]) & 5);
}
