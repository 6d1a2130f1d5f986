#include "link/synth.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"
#include "rfmath/bytepack.h"

namespace {

constexpr double kTwo24 = 16777216.0;

// One row of the analyser's band table (the RF and LO tables share rows and
// differ only in two edges and some divider words).
struct AnalyserBand {
  int16_t band;  // 1..11; 0 = no band (below 300 kHz)
  double m;      // VCO frequency / output frequency (bands 9..11: mixed with the reference)
  int16_t r;
  int32_t code;  // band code, word 15 nibble: band - 1
  double modeWord;
  double dividerWord;
};

constexpr AnalyserBand kNoBand{0, 0, 0, 0, 0, 0};

constexpr std::array<AnalyserBand, 11> kRfBands{{
    {1, 0.5, 8, 0x00, 6184, 14716968},
    {2, 0.5, 8, 0x10, 6184, 14716968},
    {3, 1, 8, 0x20, 563240, 10522664},
    {4, 2, 5, 0x30, 563240, 4263976},
    {5, 4, 5, 0x40, 563240, 2232360},
    {6, 8, 5, 0x50, 563240, 266280},
    {7, 16, 5, 0x60, 563240, 528424},
    {8, 32, 5, 0x70, 563240, 1052712},
    {9, 8, 5, 0x80, 563240, 266280},
    {10, 8, 5, 0x90, 563240, 266280},
    {11, 8, 5, 0xA0, 563240, 266280},
}};

// The LO's divider differs where the RF one is 266280 in its own band 6
// and in the mixed bands.
constexpr double kLoDividerMixed = 2363432;  // 266280 + 2097152

int RfBandNumber(double f) {
  if (f >= 4.24e9) return 1;
  if (f > 3e9) return 2;
  if (f > 1.5e9) return 3;
  if (f > 750e6) return 4;
  if (f > 375e6) return 5;
  if (f > 187.5e6) return 6;
  if (f > 93.75e6) return 7;
  if (f > 46.875e6) return 8;
  if (f > 3e6) return 9;
  if (f > 1e6) return 10;
  if (f >= 300e3) return 11;
  return 0;
}

// The LO runs up to the IF above the RF: its band 3 reaches 3001337500 Hz
// and its band 8 starts above 48212500 Hz.
int LoBandNumber(double fLO) {
  if (fLO >= 4.24e9) return 1;
  if (fLO > 3001337500.0) return 2;
  if (fLO > 1.5e9) return 3;
  if (fLO > 750e6) return 4;
  if (fLO > 375e6) return 5;
  if (fLO > 187.5e6) return 6;
  if (fLO > 93.75e6) return 7;
  if (fLO > 48212500.0) return 8;
  if (fLO > 3e6) return 9;
  if (fLO > 1e6) return 10;
  if (fLO >= 300e3) return 11;
  return 0;
}

AnalyserBand RfBand(double f) {
  const int b = RfBandNumber(f);
  return b == 0 ? kNoBand : kRfBands[static_cast<size_t>(b - 1)];
}

AnalyserBand LoBand(double fLO) {
  const int b = LoBandNumber(fLO);
  if (b == 0) return kNoBand;
  AnalyserBand band = kRfBands[static_cast<size_t>(b - 1)];
  if (b == 6 || b >= 9) band.dividerWord = kLoDividerMixed;
  return band;
}

struct SynthWords {
  double w[7] = {};  // words 1..7 (RF) or 8..14 (LO)
  int16_t r = 0;
  int16_t n = 0;
  int32_t gain = 0;
};

// The seven register words of one synthesizer. fs is the frequency this
// synthesizer makes (RF: f, LO: fLO); the gain current always comes from
// the RF point frequency f with this band's multiplier.
SynthWords ComputeSynth(const AnalyserBand& b, double f, double fs, double mixEdge,
                        std::string_view which) {
  SynthWords s;
  if (b.band == 0) {
    // No band: R, N and the gain stay 0; word 7 carries only its tag.
    s.w[0] = 16;
    s.w[1] = 24;
    s.w[2] = 0;
    const double x = 0;
    s.w[5] = SelectVcoBand(x, false, which) * 256 + 40;
    s.w[6] = 32;
    return s;
  }
  const float gainCurrent = VcoGainValue(f * b.m);
  const int32_t k = rt::CLng(static_cast<double>(gainCurrent) / 0.02);
  const int32_t mm = rt::CLng((static_cast<double>(gainCurrent) / 8) / 0.005);
  s.gain = mm * 4194304 + 1073741824 + k * 32768 + k * 256 + 72;

  const double fv = b.band <= 8 ? fs * b.m : (SynthRefFrequency - fs) * 8;
  const double p = SynthRefFrequency / b.r;
  const double ratio = fv / p;
  const double n = std::floor(ratio);
  const double frac = (ratio - n) * kTwo24;  // not rounded: its fraction reaches word 7's tag byte
  s.r = b.r;
  s.n = static_cast<int16_t>(n);

  const double x = fs > mixEdge ? fs * b.m : (SynthRefFrequency - fs) * b.m;
  s.w[0] = b.r * 256.0 + 16;
  s.w[1] = n * 256 + 24;
  s.w[2] = s.gain;
  s.w[3] = b.modeWord;
  s.w[4] = b.dividerWord;
  s.w[5] = SelectVcoBand(x, b.m > 1, which) * 256 + 40;
  s.w[6] = frac * 256 + 32;
  return s;
}

// The five IF-related spur centres below 2.7 MHz, tested in this order.
constexpr double kSpurCentres[5] = {1337500, 891700, 535000, 1190000, 2675000};

}  // namespace

float VcoGainValue(double fv) {
  const double g = std::max(fv, 1.5e9);
  double v = (g - 1.5e9) / 2e8 * 0.1143;
  v = std::min(v, 0.8);
  return static_cast<float>(v + 1.2);
}

double SelectVcoBand(double fv, bool divided, std::string_view which) {
  const auto& tables = Synthesizers().VcoBandTables;
  const VcoBandTable& t = which == "RF" ? tables[divided ? kRfDivided : kRfDirect]
                                        : tables[divided ? kLoDivided : kLoDirect];
  int i = 64;
  int step = 32;
  double best = 1e24;
  double result = 0;
  for (int probe = 0; probe < 6; ++probe) {
    const double d = fv - t[static_cast<size_t>(i)];
    if (std::fabs(d) < best) {
      best = std::fabs(d);
      result = (i / 32) * 16384.0 + (i % 32) * 256.0;
    }
    i = d > 0 ? i - step : i + step;
    step = rt::CLng(step / 2.0);  // 1 / 2 rounds to 0: the sixth probe is the last
  }
  return result;
}

double DecodeVcoTableEntry(std::string_view entry, double scale) {
  auto byte = [&](size_t k) -> int32_t {
    return k < entry.size() ? static_cast<uint8_t>(entry[k]) : 0;
  };
  const int32_t b1 = byte(0);
  const int32_t magnitude = (b1 & 7) * 65536 + byte(1) * 256 + byte(2);
  const double units = (b1 & 8) ? 12800.0 - magnitude : 12800.0 + magnitude;
  return units * scale / 256;
}

void ResetBandTracking() {
  auto& t = Synthesizers().SynthTrack;
  for (SynthTrack* s : {&t.RF, &t.LO}) {
    s->Band = 0;
    s->BandPrev = -1;
    s->R = 0;
    s->RPrev = -1;
    s->LastGain = -1;
  }
  t.RF.N = 0;
  t.RF.NPrev = -1;
  // The LO N cells keep their values across a reset.
}

void CalcPointRegisters(double f, double fLO, bool onlyChanges, PointRecord& words) {
  auto& t = Synthesizers().SynthTrack;
  words.words.fill(0);
  int32_t w16 = 0;

  const AnalyserBand rf = RfBand(f);
  t.RF.Band = rf.band;
  if (rf.band == 2 && t.RF.BandPrev != 2) w16 = 4;  // the RF synthesizer has just entered band 2

  const SynthWords rw = ComputeSynth(rf, f, f, 46875000.0, "RF");
  for (int k = 0; k < 7; ++k) words(k + 1) = rw.w[k];
  int32_t w15 = rf.code * 256;

  if (t.RF.Band != t.RF.BandPrev || !onlyChanges) w15 |= 256;
  t.RF.R = rw.r;
  if (t.RF.R != t.RF.RPrev || !onlyChanges) w15 |= 1024;
  t.RF.N = rw.n;
  if (t.RF.N != t.RF.NPrev || !onlyChanges) w15 |= 2048;
  if (rw.gain != t.RF.LastGain) w15 |= 512;  // onlyChanges does not force this one
  t.RF.LastGain = rw.gain;

  if (f < 2.7e6) {
    w16 |= 1;
    if (f <= 900e3) w16 |= 2;
    // Keep the LO away from the receiver's spurs; each test sees the LO
    // left by the one before.
    for (double x : kSpurCentres) {
      if (std::fabs(f - x) < 20000) {
        if (f >= x)
          fLO = fLO - (20000 - (f - x));
        else
          fLO = fLO + (f - x) + 20000;
      }
    }
  }

  const AnalyserBand lo = LoBand(fLO);
  t.LO.Band = lo.band;
  const SynthWords lw = ComputeSynth(lo, f, fLO, 48212500.0, "LO");
  for (int k = 0; k < 7; ++k) words(k + 8) = lw.w[k];
  w15 += lo.code;

  if (t.LO.Band != t.LO.BandPrev || !onlyChanges) w15 |= 256;
  t.LO.R = lw.r;
  if (t.LO.R != t.LO.RPrev || !onlyChanges) w15 |= 1024;
  t.LO.N = lw.n;
  if (t.LO.N != t.LO.NPrev || !onlyChanges) w15 |= 2048;
  if (lw.gain != t.LO.LastGain) w15 |= 512;
  t.LO.LastGain = lw.gain;
  if (!onlyChanges) w15 |= 512;

  for (SynthTrack* s : {&t.RF, &t.LO}) {
    s->BandPrev = s->Band;
    s->RPrev = s->R;
    s->NPrev = s->N;
  }
  words(15) = w15;
  words(16) = w16;
}

// ---------------------------------------------------------------------------
// Source records.

namespace {

struct SourceBand {
  double edge;  // lower edge, inclusive
  int16_t code;
  double k;      // frequency word per Hz
  int16_t path;  // 2 VCO, 1 direct, 0 lowest LO bands
};

struct SourceChoice {
  bool found = false;
  int16_t code = 0;
  double k = 0;
  int16_t path = 0;
};

template <size_t N>
SourceChoice ChooseSource(const std::array<SourceBand, N>& table, double f) {
  for (const auto& b : table)
    if (f >= b.edge) return {true, b.code, b.k, b.path};
  return {};
}

// The RF synthesizer goes straight to the direct path below its 0x60 band.
std::array<SourceBand, 10> RfSourceBands(double edge60) {
  return {{
      {5.6e9, 0x00, 0.05, 2},
      {4e9, 0x10, 0.05, 2},
      {2e9, 0x20, 0.1, 2},
      {1e9, 0x30, 0.2, 2},
      {500e6, 0x40, 0.4, 2},
      {250e6, 0x50, 0.8, 2},
      {edge60, 0x60, 1.6, 2},
      {3e6, 0x80, 10, 1},
      {1e6, 0xA0, 10, 1},
      {300e3, 0xB0, 10, 1},
  }};
}

constexpr std::array<SourceBand, 12> kLoSourceBands{{
    {5.6e9, 0x00, 0.05, 2},
    {4e9, 0x10, 0.05, 2},
    {2e9, 0x20, 0.1, 2},
    {1e9, 0x30, 0.2, 2},
    {500e6, 0x40, 0.4, 2},
    {250e6, 0x50, 0.8, 2},
    {125e6, 0x60, 1.6, 2},
    {62.5e6, 0x70, 3.2, 2},
    {4.15e6, 0x80, 10, 1},
    {4.05e6, 0x90, 10, 1},
    {1e6, 0xA0, 10, 0},
    {300e3, 0xB0, 10, 0},
}};

void PutWord(double word, SourcePointRecord& rec, size_t first) {
  uint8_t b[4];
  SplitDoubleTo4Bytes(word, b[0], b[1], b[2], b[3]);
  for (size_t i = 0; i < 4; ++i) rec[first + i] = b[i];
}

void SourceRegisters(double c, double F, double fLO, double rfEdge60, SourcePointRecord& rec) {
  auto& t = Synthesizers().SynthTrack;
  t.RF.BandPrev = t.RF.Band;
  t.LO.BandPrev = t.LO.Band;

  double rfWord = 0;
  int16_t rfCode = 0;
  const SourceChoice rf = ChooseSource(RfSourceBands(rfEdge60), c);
  if (rf.found) {
    rfWord = rt::Round(F * rf.k);
    rfCode = rf.code;
    t.RF.Band = rf.path;
  }
  double loWord = 0;
  int16_t loCode = 0;
  const SourceChoice lo = ChooseSource(kLoSourceBands, fLO);
  if (lo.found) {
    loWord = rt::Round(fLO * lo.k);
    loCode = lo.code;
    t.LO.Band = lo.path;
  }
  if (F >= 4.05e6 && F <= 4.15e6) {
    loCode = 0x90;
    t.LO.Band = 1;
  }

  PutWord(rfWord, rec, 0);
  rec[4] = rfCode;
  int16_t flags = (t.RF.Band > t.RF.BandPrev || t.LO.Band > t.LO.BandPrev) ? 12 : 0;
  if (loCode == 0x90 || (F > 2.0e6 && F < 2.1e6) || (F > 3.9e6 && F < 4.3e6) ||
      (F > 8.0e6 && F < 8.4e6))
    flags = 4;
  rec[4] = static_cast<int16_t>(rec[4] | flags);
  PutWord(loWord, rec, 7);
  rec[11] = loCode;
  if (t.RF.Band <= 1) {
    if (t.LO.Band <= 1) {
      rec[4] = static_cast<int16_t>(rec[4] | 1);
      rec[11] = static_cast<int16_t>(rec[11] | 1);
    } else if (t.LO.Band == 2) {
      rec[4] = static_cast<int16_t>(rec[4] | 1);
      rec[11] = static_cast<int16_t>(rec[11] | 2);
    }
  }
}

constexpr double kSpurs[10] = {1025200,  1366800,  1640000,  23768600, 30324500,
                               33058000, 47537200, 51636800, 60793800, 62304000};

}  // namespace

void CalcSourceRegisters(double c, double F, double fLO, int16_t, SourcePointRecord& rec) {
  SourceRegisters(c, F, fLO, 125e6, rec);
}

void CalcSourceRegisters(double F, double fLO, int16_t, SourcePointRecord& rec) {
  SourceRegisters(F, F, fLO, 125e6, rec);
}

void CalcSourceRegistersStandby(double F, double fLO, int16_t, SourcePointRecord& rec) {
  SourceRegisters(F, F, fLO, 199e6, rec);
}

void AvoidLowFreqSpur(double F, double& fLO) {
  for (double t : kSpurs) {
    if (std::fabs(F - t) <= 2000) {
      fLO = F > t ? fLO - 7000 : fLO + 7000;
      return;
    }
  }
}
