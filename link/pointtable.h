#pragma once
// The point table download: the instrument sweeps from point records held in
// its own word-addressed memory, and the program fills them before a sweep
// or any single-frequency output; no frequency is sent at measurement time.
//
//   "B", 60, a2 a1 a0, words 1..14 (4 bytes), words 15, 16 (2 bytes)   "*"
//   "W", 7n+1, 0 0 0, n, n x (start a2 a1 a0, points hi lo, A, B)      "*"
//   "YA", b  "Y9", b                                  one "*" after "Y9"
//   "YI", 01 FC 10                                    (the CW point)
//
// A point record occupies 30 words; point n of a table lies at start + 30n.
// The sweep table starts at word 256 (the segment table lives in 0..255),
// the single CW point at 130064.
//
// Acknowledgements are read after every record. One that does not come
// (time-out and link recovery, link.h) stops the download at once: the
// operation shows "No Response" with its own title and the download reports
// false, instead of paying two time-outs and a recovery for each remaining
// point of a table of up to 10001.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string_view>

#include "link/protocol.h"
#include "link/synth.h"
#include "platform/state.h"
#include "state/sweepplan.h"

inline constexpr int32_t kSweepTableAddress = 256;
inline constexpr int32_t kPointRecordWords = 30;
inline constexpr int32_t kWordTableEntries = 128;
inline constexpr int32_t kWordTableSentMax = 16;
inline constexpr float kRfOffLevel = -100.0f;  // dBm: a record with the RF output off

struct WordTableEntry {
  int32_t points = 0;
  int32_t modeA = 0;
  int32_t modeB = 0;
};

struct WordTableState {
  int16_t count = 0;
  std::array<WordTableEntry, kWordTableEntries> entries{};  // entry i (1..128) at [i - 1]
};

struct PointTableState {
  int16_t LastLoBandByte = 99;  // low byte of word 15 of the point sent before
  // Flag 0: set 0 by the default settings. Flag 1: 1 = return to the start
  // after a sweep (service window), else stay at the last point.
  std::array<int16_t, 2> DownloadModeFlags{};
  WordTableState WordTable;
  // Progress of DownloadPointTable, 0..99: the calibration window's bar.
  std::function<void(int32_t percent)> OnDownloadProgress;
  // The source level each record of the sweep table (point n at word
  // 256 + 30n) was last programmed to, dBm after the +3 dBm limit above
  // 4 GHz; NaN where nothing was programmed or the RF is off. The readers
  // hold the records' incident receivers against it.
  std::array<float, kMaxPoints> SweepTableLevel;
  // The CW output point (word 130064) was written over sweep points 4327 and
  // 4328 (indices kCwOverSweepFirst..Last) since the sweep table last held
  // them: RestoreSweepPointsUnderCw puts them back before a sweep.
  bool CwOverSweepTable = false;
  PointTableState() { SweepTableLevel.fill(std::numeric_limits<float>::quiet_NaN()); }
};

inline PointTableState& PointTableDownload() { return platform::ModuleState<PointTableState>(); }

// The sweep table's records (from 0) that the CW output point's 30 words lie
// over: 130064..130093 against 256 + 30n.
inline constexpr int32_t kCwOverSweepFirst = (protocol::kCwOutputAddress - kSweepTableAddress) / kPointRecordWords;
inline constexpr int32_t kCwOverSweepLast =
    (protocol::kCwOutputAddress + kPointRecordWords - 1 - kSweepTableAddress) / kPointRecordWords;

// Writes count records from word address `address`, point n at
// f = start + step n with the LO at f + ifOffset, at `level` dBm (-100 = RF
// off; above +3 dBm is limited to +3 dBm above 4 GHz), then the "YA"/"Y9"
// trailer. Sets PointLowFreq of points 1..count. count is at most 10001 and
// the records must fit the 24-bit word addresses (rt::ErrSubscript /
// rt::ErrOverflow before anything is sent). True when every record and the
// trailer were acknowledged (always in demo mode); on a missing
// acknowledgement it stops there and shows "No Response" titled failTitle.
bool DownloadPointTable(int32_t address, int32_t count, double start, double step, double ifOffset,
                        float level, std::string_view failTitle = {});

// Words 15 and 16 of a record get the attenuator code and DAC word for
// the level at f (the four further integers of the callers are not used).
void SetPointLevelWords(double f, double level, PointRecord& words);

// The level programmed at sweep table point `index` (from 0), or NaN.
double SweepPointLevelDbm(int32_t index);
// Notes the level a level command ("N", "YK") gave sweep table point
// `index`; the download notes its own records.
void NoteSweepPointLevel(int32_t index, float levelDbm);

// Stores the segment count and entry `index` (1..128).
void SetWordTableEntry(int16_t count, int16_t index, int32_t points, int16_t modeA, int16_t modeB);
// Sends the segment table ("W", at most 16 entries) and reads its
// acknowledgement; nothing when the count is 0 or less.
void SendWordTable();

// One record at word 130064 for f with the LO at fLO, then "YI" to output
// it. PointLowFreq(1) is left as it was. False (and no "YI") when the
// download stopped on a missing acknowledgement.
bool SetCwPoint(double f, double fLO, float level, std::string_view failTitle = {});

// The 60 payload bytes of a "B" record: words 1..14 split by
// SplitDoubleTo4Bytes, words 15 and 16 by SplitDoubleTo2Bytes.
void PackPointRecord(const PointRecord& words,
                     std::span<uint8_t, protocol::kPointPayloadBytes> payload);
