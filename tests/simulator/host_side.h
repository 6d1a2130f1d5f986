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
  s += static_cast<char>(b1);
  s += static_cast<char>(b2);
  s += static_cast<char>(r2 / 256);
  s += static_cast<char>(r2 % 256);
}

struct RfBand {
  double m;
  int r;
  int code;
};
// The RF band table of the synthesizer programming.
inline RfBand BandOf(double f) {
  if (f >= 4.24e9) return {0.5, 8, 0x00};
  if (f > 3e9) return {0.5, 8, 0x10};
  if (f > 1.5e9) return {1, 8, 0x20};
  if (f > 750e6) return {2, 5, 0x30};
  if (f > 375e6) return {4, 5, 0x40};
  if (f > 187.5e6) return {8, 5, 0x50};
  if (f > 93.75e6) return {16, 5, 0x60};
  if (f > 46.875e6) return {32, 5, 0x70};
  if (f > 3e6) return {8, 5, 0x80};
  if (f > 1e6) return {8, 5, 0x90};
  return {8, 5, 0xA0};
}

// A "B" command for one point: the RF words 1, 2 and 7, the band code and
// attenuator code in word 15, the low-frequency flags and DAC word in word
// 16 (the words the firmware does not need here are left 0).
inline std::string PointRecord(uint32_t address, double f, int dac = 150, int attCode = 15) {
  const RfBand b = BandOf(f);
  const double fv = f > 46875000 ? f * b.m : (kFref - f) * 8;
  const double p = kFref / b.r;
  const double n = std::floor(fv / p);
  const double frac = (fv / p - n) * 16777216;
  std::string s = "B";
  s += static_cast<char>(60);
  Put(s, address, 3);
  Put(s, b.r * 256 + 16, 4);
  Put(s, static_cast<uint64_t>(n) * 256 + 24, 4);
  Put(s, 0, 16);  // words 3..6
  PutFractionWord(s, frac * 256 + 32);
  Put(s, 0, 28);  // LO words 8..14
  Put(s, b.code * 256 + attCode, 2);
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
