#pragma once
// The modulation tables of the signal generator window: one sine period of
// output points in the instrument's table memory, which the instrument steps
// through at a fixed dwell ("X"). FM writes source records of 14 bytes ("W")
// at a constant level; AM writes one-point "B" records 14 words apart at the
// carrier frequency with the level following the envelope.
//
// Pure table builders over the link: no window, no messages.
#include <cstdint>

namespace siggen {

inline constexpr int32_t kModulationAddress = 1024;  // word address of a modulation table
inline constexpr int32_t kSourceRecordWords = 14;    // pitch of the 14-word tables
inline constexpr double kGeneratorIfHz = 1337500;    // LO above the output

// The table's points and the dwell code of the "X" start (dwell in us - 26).
struct ModulationRate {
  int32_t points;
  int32_t dwellCode;
};
inline constexpr ModulationRate k400Hz{72, 9};  // 35 us a point: 2520 us, 396.8 Hz
inline constexpr ModulationRate k1kHz{36, 3};   // 29 us a point: 1044 us, 957.9 Hz

// Angle of point i of n, radians, on the circle of 6.2832 (not 2 pi) the
// instrument's tables were made with.
double ModulationAngle(int32_t i, int32_t n);

// Output frequency of FM point i: carrier + deviation sin(angle).
double FmPointFrequency(double carrier, double deviation, int32_t i, int32_t n);
// LO of an FM point at f: f + ifOffset, moved off the receiver's spurs near
// the IF, 8.2 MHz and 2.05 MHz and, below 70 MHz, off the low-frequency spurs.
double FmPointLo(double f, double ifOffset);
// The level an FM table is built at. Above +3 dBm a table one of whose
// points lies above 4 GHz is built at +3 dBm throughout: a level that changed
// inside the period would add amplitude modulation to the FM.
float FmTableLevel(double carrier, double deviation, int32_t n, float level);

// Writes n source records "W", 14, address, 14 bytes from word `address`
// (14 words apart), each followed by one acknowledge, which is read and not
// examined. Bytes 6-7 carry the low 16 bits of the output level word, bytes
// 13-14 those of the LO level word.
void MakeFmTable(int32_t address, int32_t points, double carrier, double deviation, double ifOffset,
                 float level, float loLevel);

// AM carrier amplitude (volts peak-to-peak into 50 ohms) for the carrier
// level L dBm at f Hz and depth d %: the crest held to +10 dBm above 3 GHz
// and to +6 dBm at or below, then the trough to no less than -20 dBm.
float AmCarrierAmplitude(double f, float levelDbm, float depthPercent);
// Level (dBm) of AM point i of n for the carrier amplitude A.
float AmPointLevel(float amplitude, float depthPercent, int32_t i, int32_t n);

}  // namespace siggen
