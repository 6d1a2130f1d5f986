#pragma once
// Synthesizer words of the instrument's point records.
//
// The analyser does not tune its two fractional-N synthesizers itself: for
// every point the program computes all register words of the RF synthesizer
// (test signal at f) and of the LO synthesizer (f plus the receiver's IF),
// plus a band/change word and a flags word, and the point table download
// (pointtable.h) sends them as one PointRecord. The instrument programs the
// synthesizers with these words unchanged, so they must come out bit for bit:
// the mix of double and single precision, floors and nearest roundings below
// is deliberate and must not be simplified.
//
// The signal generator's source records carry frequency words and band codes
// instead (CalcSourceRegisters); they share the band cells of SynthTrackState
// as path cells, so analyser and source points influence each other's marks.
//
// Pure computation over module state: nothing here talks to the link. The VCO
// band tables are read from the instrument by SetupStartTables (tables.h).
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/state.h"

// Reference of both synthesizers, Hz (5 x 2^26).
inline constexpr double SynthRefFrequency = 335544320.0;

// The 16 words of one sweep point. Words 1..14 are 32-bit register words
// (RF 1..7, LO 8..14), words 15 and 16 16-bit words; all held as doubles
// while being built, since words 7 and 14 need not be whole numbers.
struct PointRecord {
  std::array<double, 16> words{};
  double& operator()(int k) { return words[static_cast<size_t>(k - 1)]; }  // word k, 1..16
  double operator()(int k) const { return words[static_cast<size_t>(k - 1)]; }
};

// Per synthesizer: the current point's and the previous point's band, R and
// N, and the last gain word. Source records keep their path (0, 1, 2) in the
// band cells.
struct SynthTrack {
  int16_t Band = 0;
  int16_t BandPrev = 0;
  int16_t R = 0;
  int16_t RPrev = 0;
  int16_t N = 0;
  int16_t NPrev = 0;
  int32_t LastGain = 0;
};

struct SynthTrackState {
  SynthTrack RF;
  SynthTrack LO;
};

// VCO frequencies in Hz, entries 1..128 at [0..127], in falling order.
using VcoBandTable = std::array<double, 128>;
enum VcoTableIndex : int { kRfDirect = 0, kRfDivided = 1, kLoDirect = 2, kLoDivided = 3 };

struct SynthesizerState {
  SynthTrackState SynthTrack;
  // RF direct, RF divided, LO direct, LO divided; zeros until read.
  std::array<VcoBandTable, 4> VcoBandTables{};
};

inline SynthesizerState& Synthesizers() { return platform::ModuleState<SynthesizerState>(); }

// ---------------------------------------------------------------------------
// Analyser point records.

// Fills all 16 words for the point f with the LO at fLO (spur shifts below
// 2.7 MHz move a local copy of fLO only). onlyChanges is false for the first
// point of a table, which then carries every change mark. Points below
// 300 kHz match no band: their band values stay zero (words 1, 2, 3 = 16,
// 24, 0; words 4 and 5 = 0) and the rest is computed as usual.
void CalcPointRegisters(double f, double fLO, bool onlyChanges, PointRecord& words);

// Charge-pump gain current law of the VCO frequency fv (Hz): 1.2 .. 2.0.
float VcoGainValue(double fv);

// Six-probe binary search of the VCO sub-band nearest to fv in the table of
// which ("RF" or "LO"; anything else is "LO") and divided. The result has
// floor(i/32) in bits 14..15 and i mod 32 in bits 8..12.
double SelectVcoBand(double fv, bool divided, std::string_view which);

// One 3-byte EEPROM entry: (12800 +/- magnitude) x scale / 256 Hz, sign in
// bit 3 of the first byte. Missing bytes of a short entry count as 0.
double DecodeVcoTableEntry(std::string_view entry, double scale);

// Before each table and at an instrument reset: current band, R and N of
// both synthesizers 0, previous -1, except the LO N cells, which keep their
// values; both last gain words -1.
void ResetBandTracking();

// ---------------------------------------------------------------------------
// Source records of the signal generator.

// Bytes 1..14 of a source record at [0..13], one byte value per element.
// Filled here: 1..4 RF frequency word (high first), 5 RF band code and flags,
// 8..11 LO frequency word, 12 LO band code and flags. Bytes 6, 7, 13 and 14
// (the level words) belong to the caller and are left as they are.
using SourcePointRecord = std::array<int16_t, 14>;

// FM form: c chooses the RF band (so a whole FM table shares the carrier's
// band), F gives the RF word, fLO chooses the LO band and gives its word.
// The 16-bit value is not used.
void CalcSourceRegisters(double c, double F, double fLO, int16_t unused, SourcePointRecord& rec);
// CW form: the RF band is chosen from F itself.
void CalcSourceRegisters(double F, double fLO, int16_t unused, SourcePointRecord& rec);
// Standby form: the CW form with 199 MHz instead of 125 MHz as the lower
// edge of the RF 0x60 band, so that the 193 MHz standby point takes the RF
// direct path.
void CalcSourceRegistersStandby(double F, double fLO, int16_t unused, SourcePointRecord& rec);

// Moves fLO by 7 kHz away from the first of ten spur frequencies within
// 2 kHz of F (down when F is above it), at most once.
void AvoidLowFreqSpur(double F, double& fLO);
