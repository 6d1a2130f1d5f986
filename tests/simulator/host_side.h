#pragma once
// What the host program does with the instrument's bytes, written out here
// from the program's own documentation and independent of the simulator:
// the point-table words a download sends, the receiver scaling of the point
// readers, the block-reading filter and the switch-term correction.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "simulator/simulator.h"

namespace hostside {

using C = std::complex<double>;
constexpr double kFref = 335544320.0;

// bytes high byte first; beyond the eighth byte they are zero.
inline void Put(std::string& s, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>(i < 8 ? (v >> (8 * i)) & 0xFF : 0);
}

// Word 7 / 14 split: two high bytes from the value rounded down, two low
// bytes from the value rounded to nearest (ties to even) modulo 65536.
inline void PutFractionWord(std::string& s, double a) {
  const double b1 = std::floor(a / 16777216);
  const double r1 = a - b1 * 16777216;
  const double b2 = std::floor(r1 / 65536);
  const auto r2 = static_cast<uint32_t>(std::nearbyint(r1)) % 65536;
  s += static_cast<char>(static_cast<uint8_t>(b1));
  s += static_cast<char>(static_cast<uint8_t>(b2));
  s += static_cast<char>(r2 / 256);
  s += static_cast<char>(r2 % 256);
}

struct Band {
  double m;
  int r;
  int code;
  uint32_t mode;
  uint32_t divider;
};
// The band tables of the synthesizer programming, RF on f and LO on fLO:
// multiplier, R, band code, VCO mode word and output-divider word.
inline Band BandOf(double f, bool lo = false) {
  if (f >= 4.24e9) return {0.5, 8, 0x00, 6184, 14716968};
  if (f > (lo ? 3001337500.0 : 3e9)) return {0.5, 8, 0x10, 6184, 14716968};
  if (f > 1.5e9) return {1, 8, 0x20, 563240, 10522664};
  if (f > 750e6) return {2, 5, 0x30, 563240, 4263976};
  if (f > 375e6) return {4, 5, 0x40, 563240, 2232360};
  if (f > 187.5e6) return {8, 5, 0x50, 563240, lo ? 2363432u : 266280u};
  if (f > 93.75e6) return {16, 5, 0x60, 563240, 528424};
  if (f > (lo ? 48212500.0 : 46875000.0)) return {32, 5, 0x70, 563240, 1052712};
  const uint32_t d = lo ? 2363432 : 266280;
  if (f > 3e6) return {8, 5, 0x80, 563240, d};
  if (f > 1e6) return {8, 5, 0x90, 563240, d};
  return {8, 5, 0xA0, 563240, d};
}

// The sub-band nearest to fv in the default instrument's VCO table
// (0 RF direct, 1 RF divided, 2 LO direct, 3 LO divided), by a full search.
inline int NearestSubBand(double fv, int table) {
  static const std::vector<uint8_t> e = simulator::DefaultEepromImage();
  static constexpr int kBase[4] = {63999, 64383, 64767, 65151};
  static constexpr double kScale[4] = {41943040, 67108864, 41943040, 66708864};
  int best = 0;
  double bestD = 1e30;
  for (int k = 0; k < 128; ++k) {
    const uint8_t* b = e.data() + kBase[table] + 3 * k;
    const double mag = (b[0] & 7) * 65536.0 + b[1] * 256.0 + b[2];
    const double v = (12800 + ((b[0] & 8) ? -mag : mag)) * kScale[table] / 256;
    if (std::fabs(fv - v) < bestD) bestD = std::fabs(fv - v), best = k;
  }
  return best;
}

// The seven words of one synthesizer for output f (the gain word is left
// at its tag: the instrument's lock does not depend on it).
inline void PutSynth(std::string& s, double f, bool lo, int subBandShift = 0) {
  const Band b = BandOf(f, lo);
  const double edge = lo ? 48212500.0 : 46875000.0;
  const double fv = f > edge ? f * b.m : (kFref - f) * b.m;
  const double p = kFref / b.r;
  const double n = std::floor(fv / p);
  const double frac = (fv / p - n) * 16777216;
  const int sub = NearestSubBand(fv, (lo ? 2 : 0) + (b.m > 1 ? 1 : 0)) + subBandShift;
  Put(s, b.r * 256 + 16, 4);
  Put(s, static_cast<uint64_t>(n) * 256 + 24, 4);
  Put(s, 72, 4);
  Put(s, b.mode, 4);
  Put(s, b.divider, 4);
  Put(s, static_cast<uint64_t>((sub / 32) * 16384 + (sub % 32) * 256) * 256 + 40, 4);
  PutFractionWord(s, frac * 256 + 32);
}

// What a point's words tune, where a test wants them wrong.
struct Tuning {
  double loHz = 0;  // 0: 1337500 Hz above f
  int rfSubBandShift = 0;
  int loSubBandShift = 0;
};

// A "B" command for one point: both synthesizers' words, the band codes and
// attenuator code in word 15, the low-frequency flags and DAC word in word
// 16 (no change marks).
inline std::string PointRecord(uint32_t address, double f, int dac = 150, int attCode = 15,
                               Tuning tuning = {}) {
  const double loHz = tuning.loHz != 0 ? tuning.loHz : f + 1337500;
  std::string s = "B";
  s += static_cast<char>(60);
  Put(s, address, 3);
  PutSynth(s, f, false, tuning.rfSubBandShift);
  PutSynth(s, loHz, true, tuning.loSubBandShift);
  Put(s, BandOf(f).code * 256 + BandOf(loHz, true).code + attCode, 2);
  const int flags = (f < 2.7e6 ? 1 : 0) | (f <= 900e3 ? 2 : 0);
  Put(s, dac * 16 + flags, 2);
  return s;
}

// "W" with one segment of n points at 256.
inline std::string SegmentTable(int points, int ifbw) {
  std::string s = "W";
  s += static_cast<char>(8);
  Put(s, 0, 3);
  s += static_cast<char>(1);
  Put(s, 256, 3);
  Put(s, points, 2);
  s += static_cast<char>(0);
  s += static_cast<char>(ifbw);
  return s;
}

constexpr int kSamples[11] = {1, 2, 4, 8, 12, 24, 120, 240, 1200, 2400, 12000};

// ScaleReceiverReading: signed 32-bit, first byte least significant,
// / samples x 8.192 / 262144.
inline double ScaleWord(const uint8_t* b, int ifbw) {
  const int32_t raw = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 |
                                           uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return raw / (1.0 * kSamples[ifbw]) * 8.192 / 262144;
}

// ScaleBlockReading of one 128-byte block.
inline C ScaleBlock(const uint8_t* block, int ifbw) {
  double h[17], sum = 0;
  for (int j = 0; j <= 16; ++j) {
    const int d = j - 8;
    const double s = d == 0 ? 0.816814089 : std::sin(0.816814089 * d) / d;
    const double w =
        0.42 - 0.5 * std::cos(6.2831853 * j / 16) + 0.08 * std::cos(12.5663706 * j / 16);
    h[j] = s * w;
    sum += h[j];
  }
  for (double& v : h) v /= sum;
  const int b = ifbw < 2 ? 2 : ifbw;
  double x[32], y[32] = {};
  for (int m = 0; m < 16; ++m) {
    x[2 * m] = ScaleWord(block + 8 * m, b);
    x[2 * m + 1] = ScaleWord(block + 8 * m + 4, b);
  }
  for (int j = 16; j <= 31; ++j)
    for (int k = 0; k <= 16; ++k) y[j] += x[j - k] * h[k];
  for (int j = 16; j <= 23; ++j) y[j] += y[j + 8];
  const double A = y[16] + y[17], B = y[18] + y[19], Cc = y[20] + y[21], D = -y[22] - y[23];
  return {(D + B) + (A - Cc), (D + B) - (A - Cc)};
}

struct Record {
  C a1, a2, b1, b2;
};

// One record off the byte stream: eight words, or four blocks.
inline Record ReadRecord(const std::vector<uint8_t>& bytes, size_t& pos, int ifbw, bool block) {
  const size_t size = block ? 512 : 32;
  (void)bytes.at(pos + size - 1);  // a short stream throws
  const uint8_t* p = bytes.data() + pos;
  C v[4];
  for (int r = 0; r < 4; ++r)
    v[r] = block ? ScaleBlock(p + 128 * r, ifbw)
                 : C(ScaleWord(p + 8 * r, ifbw), ScaleWord(p + 8 * r + 4, ifbw));
  pos += size;
  return {v[0], v[1], v[2], v[3]};
}

struct Corrected {
  C s11, s21, s12, s22;
};

// ReadPointBoth with the factory correction off: the switch-term corrected
// S-parameters of the forward and reverse records.
inline Corrected PointBoth(const Record& f, const Record& r) {
  const C gR = r.a1 / r.b1, gF = f.a2 / f.b2;
  const C s21m = f.b2 / f.a1, s12m = r.b1 / r.a2;
  const C s11r = f.b1 / f.a1, s22r = r.b2 / r.a2;
  const C d = 1.0 - ((s21m * s12m) * gR) * gF;
  return {(s11r - s21m * s12m * gF) / d, (s21m - s22r * s21m * gF) / d,
          (s12m - s11r * s12m * gR) / d, (s22r - s21m * s12m * gR) / d};
}

// The test's end of the virtual USB cable: one byte per write, as the link
// writes, and everything available on read.
class Host {
 public:
  Host() {
    uint32_t status = 0;
    dev = sim.Open(2, "FT240X USB FIFO", &status);
    EXPECT_EQ(status, platform::kFtOk);
  }
  void Send(const std::string& bytes) {
    for (char c : bytes) {
      const auto b = static_cast<uint8_t>(c);
      size_t written = 0;
      ASSERT_EQ(dev->Write(&b, 1, &written), platform::kFtOk);
    }
  }
  std::vector<uint8_t> ReadAll() {
    size_t n = 0;
    dev->QueueStatus(&n);
    std::vector<uint8_t> out(n);
    size_t got = 0;
    if (n) dev->ReadNow(out.data(), n, &got);
    out.resize(got);
    return out;
  }
  std::string ReadText() {
    const auto b = ReadAll();
    return std::string(b.begin(), b.end());
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> v;
    for (const auto& e : inst.Log())
      if (!e.bytes.empty()) v.push_back(e.bytes);
    return v;
  }
  // Downloads a one-segment plan of these frequencies.
  void LoadPlan(const std::vector<double>& f, int ifbw) {
    Send(SegmentTable(static_cast<int>(f.size()), ifbw));
    for (size_t k = 0; k < f.size(); ++k) Send(PointRecord(256 + 30 * uint32_t(k), f[k]));
    Send(std::string("YA\0", 3) + std::string("Y9\0", 3));
    Send(std::string("YW") + static_cast<char>(ifbw));
    ReadAll();  // the acknowledgements
  }

  platform::clock::VirtualScope clock{1000, 0};
  simulator::Simulator sim;
  simulator::Instrument& inst = sim.instrument();
  std::unique_ptr<platform::FtDevice> dev;
};

}  // namespace hostside
