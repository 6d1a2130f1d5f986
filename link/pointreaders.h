#pragma once
// Point readers: one sweep point's record taken off the link and turned into
// complex receiver voltages, raw ratios or switch-term-corrected
// S-parameters, with the port overload warning; and the factory correction
// that the two-direction readers apply above 2 GHz.
//
// A record is 32 bytes: receivers a1, a2, b1, b2, each a real and an
// imaginary signed 32-bit word, least significant byte first. A point at or
// below 900 kHz (its PointLowFreq flag set) comes instead as four 128-byte
// blocks in the same receiver order, each reduced to one complex value by
// ScaleBlockReading (cwtiming.h).
//
// A record that comes back short is never decoded past its end: the reader
// stops at the first incomplete word or block, leaves its outputs as they
// were, counts it in ShortRecords and returns false.
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "link/exchange.h"
#include "link/link.h"
#include "link/protocol.h"
#include "platform/rterror.h"
#include "platform/state.h"
#include "state/calstate.h"

// Samples the receivers accumulate per reading, by IF bandwidth index 0..10
// (140 kHz, 70, 35, 15, 10, 5, 1 kHz, 500, 100, 50, 10 Hz).
inline constexpr std::array<int32_t, 11> SamplesPerBandwidth = {1,   2,   4,    8,    12,   24,
                                                                120, 240, 1200, 2400, 12000};

// A port receiver above this level warns of overload.
inline constexpr double kOverloadLevel = 7.0;
// Where a receiver's converter word ends: a sample of 2^18 counts is 8.192
// (the scaling's 8.192 / 262144). A signal beyond it reads no larger: the
// overload warning at 7 is the last 15 % below it.
inline constexpr double kReceiverFullScale = 8.192;
inline constexpr char kPort1Overload[] = "Port 1 Overload!";
inline constexpr char kPort2Overload[] = "Port 2 Overload!";

// The factory tables cover 2 GHz to 6 GHz in 40 MHz steps; below 2 GHz the
// correction is neutral.
inline constexpr double kFactoryStartHz = 2e9;
inline constexpr double kFactoryStepHz = 4e7;

// Arrays of FacNormPoint: transmission normalisation of S21 and S12.
enum FacNormIndex : int { FacNormS21Re = 0, FacNormS21Im = 1, FacNormS12Re = 2, FacNormS12Im = 3 };
// Arrays of FacCorrPoint: additive corrections of the switch terms.
enum FacCorrIndex : int {
  FacCorrReverseRe = 0,
  FacCorrReverseIm = 1,
  FacCorrForwardRe = 2,
  FacCorrForwardIm = 3,
};

// The four receivers of one record as scaled.
struct ReceiverReadings {
  double a1Re = 0, a1Im = 0, a2Re = 0, a2Im = 0, b1Re = 0, b1Im = 0, b2Re = 0, b2Im = 0;
  // A point record, or a block record whose every block fit one tone
  // (BlockSamplesFit, cwtiming.h).
  bool samplesFit = true;
  // Receivers (bit 0 a1, 1 a2, 2 b1, 3 b2) with a word at its 32-bit limit:
  // the reading is clipped (WordsAtLimit).
  uint8_t clipped = 0;
};

// Any 4-byte receiver word of `bytes` at the limit of a signed 32-bit word.
// The instrument's accumulator stops there: the reading is clipped whatever
// its scaled value. At the 10 Hz bandwidth (12000 samples) a word holds at
// most 2^31 / 12000 x 3.125e-5 = 5.59 per part, below the overload level,
// so the level alone cannot tell.
bool WordsAtLimit(std::span<const uint8_t> bytes);

struct PointReaderState {
  PointReaderState();

  // Per point (index = point - 1). Until InterpolateFactoryCorrection runs,
  // and wherever the instrument has no normalisation table, the
  // normalisation is 1 + j0: dividing by an unloaded zero would wipe out the
  // transmission above 2 GHz.
  std::array<PointArray, 4> FacNormPoint;
  std::array<PointArray, 4> FacCorrPoint{};
  // Records that ended early, since start-up.
  int32_t ShortRecords = 0;
  // The receivers of the last record read with port 1 driving (forward) and
  // with port 2 driving (reverse), for RecordsPossible.
  ReceiverReadings LastForward, LastReverse;
  // The record(s) the last reader call took were point records or blocks
  // that fit their tone, for the readers whose callers do not ask
  // RecordsPossible (the CW readings, the raw receiver data).
  bool LastSamplesFit = true;
  // The last CW reading's b2 (ReadCwRatio) had a word at its limit.
  bool LastCwB2Clipped = false;

  // Reused by every read, so the sweep's per-point reads allocate nothing.
  ByteString wordBuffer;
  ByteString blockBuffer;
};

PointReaderState& PointReaders();

// What the user is told when a short record ends a run: its readings would
// be the previous point's, or zeros, taken as results.
inline constexpr char kShortRecordMessage[] = "Sweep discarded: a point record came back short";
// For runs that read point by point: raises error 57 (device I/O) with that
// text when a reader came back short (`read` false).
void RequireRecord(bool read);

// A record whose words shifted (a byte inserted here and one lost there
// leaves the count right) or whose high byte was corrupted still holds
// numbers; these tell most of them apart from any reading a device can
// cause:
//   - a block record's blocks each fit one tone (BlockSamplesFit): a byte
//     shifted or inverted inside one leaves values off it;
//   - every part of every receiver lies within kReadableLimit: no receiver
//     reads beyond its full scale, whatever drives it (the overload warning
//     tells of a signal that reaches it); the margin is the rounding of a
//     block's counts;
//   - the driven port's incident receiver (a1 forward, a2 reverse) lies
//     within kIncidentBelowDb..kIncidentAboveDb of the level programmed: it
//     reads the source through its coupler whatever the device does. The
//     self-test holds a healthy one within 6 dB of -6.1 dB (1 MHz) to
//     -0.5 dB (6 GHz) at 0 dBm; 6 dB more allow for the level programming
//     away from 0 dBm. The window spans 29.6 dB, less than the 48 dB a
//     byte's shift multiplies or divides a word by.
// A shift by whole words whose misplaced words happen to look right, or a
// corruption that keeps every reading in range, is beyond what values show.
inline constexpr double kReadableLimit = kReceiverFullScale * 1.001;
inline constexpr double kIncidentBelowDb = -6.1 - 6 - 6;
inline constexpr double kIncidentAboveDb = -0.5 + 6 + 6;
inline constexpr char kImpossibleRecordMessage[] =
    "Sweep discarded: a point record held readings no receiver gives";

// The check of one record's receivers; the incident check is skipped when
// levelDbm is NaN (level unknown, RF off).
bool ReadingsPossible(const ReceiverReadings& r, bool reverse, double levelDbm);
// The last forward record (and with bothDirections the last reverse one)
// read for sweep table point `index` (from 0), against the level that point
// was programmed to (pointtable.h). In demo mode the replayed records carry
// the recording's level: only the range is checked.
bool RecordsPossible(int32_t index, bool bothDirections);

// What the user is told when a reading's reply did not frame: a stray byte
// arrived with it, a byte of it was lost, the link recovered meanwhile, or
// a block's values were off their tone.
inline constexpr char kUnframedReadingMessage[] =
    "Reading discarded: bytes of the reply were lost or came in excess";

// One CW reading of the point being output: "YU" ("Yu", the block form, when
// lowFreq is not 0) sent under the counted-reply guard and its record taken
// by `read` (one of the readers above). A record that came back short, a
// reply that did not frame or a block off its tone raises error 57, so
// nothing of a shifted stream is used. What such a reply left over is
// emptied out at once: the next command's acknowledgement (the next point's
// download) would read it.
template <class Read>
void RequireCwReading(int16_t lowFreq, Read read) {
  CountedReply exchange(CountedReply::Empty::kPurge);
  UsbWrite(lowFreq ? protocol::CwBlockReading() : protocol::CwReading());
  const bool whole = read();
  const bool framed = whole && exchange.Framed() && PointReaders().LastSamplesFit;
  if (!framed) exchange.Restart(CountedReply::Empty::kDrain);
  RequireRecord(whole);
  if (!framed) rt::Raise(57, "", kUnframedReadingMessage);
}

// What the overload warning needs of the main window beyond its status bar
// (MainStatusPanels, senders.h). Unset hooks do nothing.
struct OverloadHooks {
  std::function<bool()> Timer2Enabled;  // Form1.Timer2, the status restore, is running
  std::function<void()> StartTimer2;    // 5000 ms, then the calibration status comes back
  std::function<void()> Beep;
};
OverloadHooks& OverloadHost();

// raw / (k * SamplesPerBandwidth[index]) * 8.192 / 262144 of the two 4-byte
// words (first byte least significant). An index outside 0..10 or k = 0 is a
// division by zero; a word shorter than 4 bytes a subscript error.
void ScaleReceiverReading(std::span<const uint8_t> reBytes, std::span<const uint8_t> imBytes,
                          int16_t bandwidthIndex, double k, double& re, double& im);

// Forward record: raw S11 = b1/a1, S21 = b2/a1. Warns when |b2| > 7.
bool ReadPointPort2(double& s11Re, double& s11Im, double& s21Re, double& s21Im,
                    int16_t bandwidthIndex, int16_t lowFreq);
// As ReadPointPort2, and the incident receiver a1.
bool ReadPointPort2WithRef(double& s11Re, double& s11Im, double& s21Re, double& s21Im,
                           double& a1Re, double& a1Im, int16_t bandwidthIndex, int16_t lowFreq);
// Reverse record: raw S22 = b2/a2, S12 = b1/a2. Warns when |b1| > 7.
bool ReadPointPort1(double& s22Re, double& s22Im, double& s12Re, double& s12Im,
                    int16_t bandwidthIndex, int16_t lowFreq);
// One record's receivers, in the order a1, b1, a2, b2. No overload test.
bool ReadPointReceivers(double& a1Re, double& a1Im, double& b1Re, double& b1Im, double& a2Re,
                        double& a2Im, double& b2Re, double& b2Im, int16_t bandwidthIndex,
                        int16_t lowFreq);

// Both records of an "A" point, each receiver set in the order a1, b1, a2,
// b2. Unless Link().CorrectionsOff, forward a2 and reverse a1 get the
// factory switch-term corrections times b2 and b1. point: from 1.
bool ReadPointDiagnostics(double& fa1Re, double& fa1Im, double& fb1Re, double& fb1Im,
                          double& fa2Re, double& fa2Im, double& fb2Re, double& fb2Im,
                          double& ra1Re, double& ra1Im, double& rb1Re, double& rb1Im,
                          double& ra2Re, double& ra2Im, double& rb2Re, double& rb2Im,
                          int16_t bandwidthIndex, int16_t lowFreq, int16_t point);

// Both records of an "A" point, switch-term corrected (and factory corrected
// unless Link().CorrectionsOff). Warns on forward b2, then forward b1, by
// |re| + |im| > 7. point: from 1; outside 1..10001 a subscript error before
// anything is read.
bool ReadPointBoth(double& s11Re, double& s11Im, double& s21Re, double& s21Im, double& s12Re,
                   double& s12Im, double& s22Re, double& s22Im, int16_t bandwidthIndex,
                   int16_t lowFreq, int16_t point);

// Fills FacNormPoint and FacCorrPoint for points 1..points of the plan from
// the six factory tables (InstrumentTables, tables.h) by cubic spline. A
// table pair that is all zero or holds a value that is not finite (never
// loaded, demo mode, an erased EEPROM) counts as absent: normalisation 1 + j0,
// correction 0 + j0. points above 10001 is a subscript error; indices from
// points on keep what they held.
void InterpolateFactoryCorrection(double startHz, double stepHz, int32_t points);
