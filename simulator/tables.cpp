// EEPROM images of the start-up tables, and the decoding of downloaded point
// tables back to frequencies and levels.
#include "simulator/tables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace simulator {
namespace {

constexpr double kFref = 335544320.0;  // reference of both synthesizers, Hz
constexpr double kTwo24 = 16777216.0;

// Does no bounds check, so callers test the length first. The cast to uint8_t keeps a byte such as
// 0x90 from being sign-extended where char is signed.
uint32_t Be(std::string_view s, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

std::string Problem(const char* what, uint32_t address) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s at word %u", what, static_cast<unsigned>(address));
  return buf;
}

// The synthesizer settings each band calls for, as the instrument expects
// them: VCO multiplier, R, mode word and divider word (RF; the LO's divider
// differs in bands 6 and 9..11).
struct BandSetting {
  double m;
  uint32_t r;
  uint32_t mode;
  uint32_t divider;
  uint32_t loDivider;
};
constexpr BandSetting kBands[11] = {
    {0.5, 8, 0x1828, 0xE09028, 0xE09028}, {0.5, 8, 0x1828, 0xE09028, 0xE09028},
    {1, 8, 0x89828, 0xA09028, 0xA09028},  {2, 5, 0x89828, 0x411028, 0x411028},
    {4, 5, 0x89828, 0x221028, 0x221028},  {8, 5, 0x89828, 0x041028, 0x241028},
    {16, 5, 0x89828, 0x081028, 0x081028}, {32, 5, 0x89828, 0x101028, 0x101028},
    {8, 5, 0x89828, 0x041028, 0x241028},  {8, 5, 0x89828, 0x041028, 0x241028},
    {8, 5, 0x89828, 0x041028, 0x241028},
};

DecodedSynth DecodeSynth(std::string_view c, size_t first, int band, bool lo) {
  DecodedSynth s;
  // Word 7's low byte is its tag 32 plus the fraction of F below its 24
  // bits, so only words 1..6 have a fixed tag.
  static constexpr uint32_t kTags[6] = {16, 24, 72, 40, 40, 40};
  s.tagsOk = true;
  for (int k = 0; k < 7; ++k) {
    s.words[k] = Be(c, first + 4 * static_cast<size_t>(k), 4);
    if (k < 6 && (s.words[k] & 0xFF) != kTags[k]) s.tagsOk = false;
  }
  s.band = band;
  s.r = static_cast<int>(s.words[0] >> 8);
  s.n = static_cast<int>(s.words[1] >> 8);
  s.gainK = static_cast<int>((s.words[2] >> 15) & 0x7F);
  s.gainM = static_cast<int>((s.words[2] >> 22) & 0xFF);
  // Bits 22..23 select one of four groups of 32 and bits 16..20 the place within it: 2 and 5 give
  // 2 x 32 + 5 = 69.
  s.subBand = static_cast<int>(((s.words[5] >> 22) & 3) * 32 + ((s.words[5] >> 16) & 31));
  // The fraction's low byte shares the tag byte: F x 256 + 32 was rounded
  // to a whole number there.
  s.fraction = (static_cast<double>(s.words[6]) - 32) / 256 / kTwo24;
  // The band field can yield 12..16, which have no row in kBands, and R is a divisor below. Either
  // case returns the raw fields with bandWordsOk false and both frequencies 0.
  if (band < 1 || band > 11 || s.r == 0) return s;
  const BandSetting& b = kBands[band - 1];
  s.bandWordsOk = static_cast<uint32_t>(s.r) == b.r && s.words[3] == b.mode &&
                  s.words[4] == (lo ? b.loDivider : b.divider);
  s.vcoHz = (s.n + s.fraction) * kFref / s.r;
  // Bands 9..11 subtract an eighth of the VCO from the reference: R = 5, N = 32, F = 0 give a VCO
  // of 2147483648 Hz and an output of 335544320 - 268435456 = 67108864 Hz.
  s.outHz = band <= 8 ? s.vcoHz / b.m : kFref - s.vcoHz / 8;
  return s;
}

int Nearest(double x) { return static_cast<int>(std::nearbyint(x)); }

}  // namespace

// --------------------------------------------------------------- EEPROM

double LevellingFrequency(int i) {
  // Three ranges: 300 to 600 kHz in 100 kHz steps, then 1, 2, 4, 8 and 16 MHz, then 50 MHz steps
  // from 50 MHz at i = 10 to 6 GHz at i = 129.
  if (i <= 4) return i * 100e3 + 200e3;
  if (i <= 9) return std::ldexp(1e6, i - 5);
  return ((i - 10) * 50 + 50) * 1e6;
}

std::array<uint8_t, 3> EncodeVcoEntry(double fvHz, double scale) {
  // Signed distance from 12800 in units of scale / 256 Hz. For 3.1 GHz at scale 41943040 a unit is
  // 163840 Hz, and 18920.9 - 12800 rounds to 6121, stored as 00 17 E9.
  const double v = fvHz * 256 / scale - 12800;
  // Limited while still a double, so that the cast stays in range and the magnitude cannot spill
  // into the sign bit.
  const auto magnitude =
      static_cast<uint32_t>(std::min(std::floor(std::fabs(v) + 0.5), double{0x7FFFF}));
  return {static_cast<uint8_t>((v < 0 ? 8 : 0) | (magnitude >> 16)),
          static_cast<uint8_t>(magnitude >> 8), static_cast<uint8_t>(magnitude)};
}

EepromContent BelievableEepromContent() {
  EepromContent c;
  // Each VCO's tuning curve; the divided paths load it a little.
  static constexpr double kOffsetHz[4] = {0, -3e6, 2e6, -1e6};
  // Falls steadily with k, so entry 1 stays the highest: k = 127 gives 3100 - 2076.45 + 403.225 =
  // 1426.775 MHz before the offset.
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 128; ++k) c.vcoHz[t][k] = 3.1e9 - 16.35e6 * k + 25e3 * k * k + kOffsetHz[t];

  for (int i = 1; i <= 129; ++i) {
    const double f = LevellingFrequency(i);
    // Each dB of the model's maximum above +10 dBm moves the first DAC word up by 15, so 12 dBm
    // starts at 30; a lower maximum starts at 0.
    const int d0 = std::max(0, Nearest(15 * (MaxLevelDbm(f) - 10)));
    for (int j = 0; j < 36; ++j) {
      LevelEntry& e = c.levelling[i - 1][j];
      e.dacWord = d0 + 15 * j;
      e.levelCentiDbm = Nearest(100 * OutputLevelDbm(f, e.dacWord, 15));
      e.attenuation = 0;
    }
  }
  for (auto& r : c.factory) r = {0, 0, 1, 0, 0, 0};
  return c;
}

std::vector<uint8_t> MakeEepromImage(const EepromContent& content) {
  std::vector<uint8_t> e = DefaultEepromImage();
  std::string id = content.identity.substr(0, 11);
  id.resize(11, ' ');
  std::memcpy(e.data(), id.data(), 11);

  for (int t = 0; t < 4; ++t)
    for (size_t k = 0; k < 128; ++k) {
      // 128 entries of 3 bytes take 384, so the four tables adjoin and the last ends at byte
      // 65534, just before the checksum.
      const auto b = EncodeVcoEntry(content.vcoHz[t][k], kVcoTableScale[t]);
      std::memcpy(e.data() + kVcoTableBase[t] + 3 * k, b.data(), 3);
    }

  for (size_t i = 0; i < 129; ++i)
    for (size_t j = 0; j < 36; ++j) {
      const LevelEntry& l = content.levelling[i][j];
      uint8_t* p = e.data() + kLevellingBase + 180 * i + 5 * j;
      // Sign and magnitude, not two's complement: -1234 is stored as 84 D2. The limit keeps the
      // magnitude out of the sign bit.
      const int magnitude = std::min(std::abs(l.levelCentiDbm), 0x7FFF);
      p[0] = static_cast<uint8_t>((l.levelCentiDbm < 0 ? 0x80 : 0) | (magnitude >> 8));
      p[1] = static_cast<uint8_t>(magnitude);
      p[2] = static_cast<uint8_t>(l.dacWord >> 8);
      p[3] = static_cast<uint8_t>(l.dacWord);
      p[4] = static_cast<uint8_t>(l.attenuation);
    }

  for (size_t i = 0; i < 101; ++i)
    for (size_t s = 0; s < 6; ++s) {
      const auto bits = std::bit_cast<uint32_t>(content.factory[i][s]);
      // Singles go least significant byte first, unlike the levelling fields above: 1.0 becomes 00
      // 00 80 3F.
      for (size_t b = 0; b < 4; ++b)
        e[kFactoryBase + 24 * i + 4 * s + b] = static_cast<uint8_t>(bits >> (8 * b));
    }

  // Has to follow all the table writes, since the last byte is the sum of the 65535 before it,
  // modulo 256.
  unsigned sum = 0;
  for (size_t i = 0; i < 65535; ++i) sum += e[i];
  e[65535] = static_cast<uint8_t>(sum);
  return e;
}

// ------------------------------------------------------------- downloads

DecodedPoint DecodePointCommand(std::string_view c) {
  DecodedPoint p;
  p.commandBytes = c.size();
  if (c.size() < 5 || c[0] != 'B') return p;
  p.lengthByte = static_cast<uint8_t>(c[1]);
  p.address = Be(c, 2, 3);
  // The 60 counts what follows the 5-byte header: 14 words of 4 bytes and two of 2. The address is
  // read before this test so that a bad record can still be reported by it.
  p.lengthOk = p.lengthByte == 60 && c.size() == 65;
  if (!p.lengthOk) return p;
  p.word15 = static_cast<uint16_t>(Be(c, 61, 2));
  p.word16 = static_cast<uint16_t>(Be(c, 63, 2));
  // Both band fields are stored less one: word 15 = 0x3A5F means RF band 4, marks 10, LO band 6
  // and attCode 15.
  p.rf = DecodeSynth(c, 5, (p.word15 >> 12) + 1, false);
  p.lo = DecodeSynth(c, 33, ((p.word15 >> 4) & 0xF) + 1, true);
  p.marks = (p.word15 >> 8) & 0xF;
  p.attCode = p.word15 & 0xF;
  p.dacField = p.word16 >> 4;
  p.rfOn = p.dacField <= 1000;
  p.below2M7 = (p.word16 & 1) != 0;
  p.lowFreq = (p.word16 & 2) != 0;
  p.enteredBand2 = (p.word16 & 4) != 0;
  p.loByteChanged = (p.word16 & 8) != 0;
  p.levelDbm = p.rfOn ? OutputLevelDbm(p.rf.outHz, p.dacField, p.attCode) : -200;
  return p;
}

DecodedDownload DecodeDownload(const std::vector<std::string>& commands) {
  DecodedDownload d;
  for (const std::string& c : commands) {
    if (c.empty()) continue;
    if (c[0] == 'B') {
      DecodedPoint p = DecodePointCommand(c);
      if (!p.lengthOk) {
        d.problems.push_back(Problem("\"B\" record of the wrong length", p.address));
      } else {
        if (!p.rf.tagsOk) d.problems.push_back(Problem("RF word tags wrong", p.address));
        if (!p.lo.tagsOk) d.problems.push_back(Problem("LO word tags wrong", p.address));
        if (p.rf.band <= 11 && !p.rf.bandWordsOk)
          d.problems.push_back(Problem("RF words do not fit the band", p.address));
        if (p.lo.band <= 11 && !p.lo.bandWordsOk)
          d.problems.push_back(Problem("LO words do not fit the band", p.address));
        if (p.rfOn == false && p.dacField != 1001)
          d.problems.push_back(Problem("DAC field above 1000", p.address));
      }
      // Records of the wrong length are kept too, so that positions in points follow the order of
      // the "B" commands.
      d.points.push_back(p);
    } else if (c[0] == 'W') {
      const size_t n = c.size() >= 6 ? static_cast<uint8_t>(c[5]) : 0;
      // The length byte covers the segment count and 7 bytes per segment: two segments give 15, in
      // 20 bytes overall. The size tests come before Be, so it cannot read past a short command. A
      // rejected table leaves the earlier segments in place.
      if (c.size() < 6 || static_cast<uint8_t>(c[1]) != 7 * n + 1 || c.size() != 6 + 7 * n ||
          Be(c, 2, 3) != 0) {
        d.problems.push_back("\"W\" table of the wrong length");
        continue;
      }
      d.segments.clear();
      for (size_t i = 0; i < n; ++i) {
        const size_t at = 6 + 7 * i;
        d.segments.push_back({Be(c, at, 3), static_cast<int>(Be(c, at + 3, 2)),
                              static_cast<uint8_t>(c[at + 5]), static_cast<uint8_t>(c[at + 6])});
      }
    } else if (c.size() == 3 && c[0] == 'Y' && c[1] == 'A') {
      d.modeByte = static_cast<uint8_t>(c[2]);
    } else if (c.size() == 3 && c[0] == 'Y' && c[1] == '9') {
      d.flagByte = static_cast<uint8_t>(c[2]);
    }
  }
  return d;
}

std::vector<std::string> LoggedCommands(const Instrument& instrument) {
  std::vector<std::string> v;
  for (const LogEntry& e : instrument.Log())
    if (!e.bytes.empty()) v.push_back(e.bytes);
  return v;
}

}  // namespace simulator
