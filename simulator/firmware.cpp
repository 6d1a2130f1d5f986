// The firmware: command parsing by length, the instrument's state, and the
// point records computed from the device under test and the error boxes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

#include "platform/clock.h"
#include "simulator/operator.h"
#include "simulator/simulator.h"
#include "simulator/timing.h"

namespace simulator {
namespace {

constexpr double kFwPi = std::numbers::pi;
constexpr double kSynthRef = 335544320.0;  // both synthesizers' reference, Hz
using timing::kSamples;
constexpr double kBandwidthHz[11] = {140e3, 70e3, 35e3, 15e3, 10e3, 5e3, 1e3, 500, 100, 50, 10};
// Receiver counts per unit of reading for one sample (the host scales by
// 8.192 / 262144 per sample).
constexpr double kCountsPerUnit = 262144.0 / 8.192;
constexpr size_t kMemoryBytes = size_t{2} << 20;  // 1 M words of point memory
constexpr size_t kMaxSegments = 73;               // what fits in word addresses 0..255
constexpr size_t kMaxPlanPoints = 65535;
constexpr uint32_t kCwPointAddress = 130064;
constexpr double kIfHz = 1337500;  // the receiver listens this far below the LO
// The receivers see a signal within this distance of their tuning: the IF
// path follows the LO's spur shifts below 2.7 MHz (at most 20 kHz).
constexpr double kReceiverReachHz = 30e3;
constexpr double kVcoRangeSpacings = 3;
constexpr int kRfOffDac = 1001;
constexpr double kRefAmplitude = 0.8;  // incident receiver reading at 0 dBm
constexpr double kRefDelayS = 0.9e-9;
constexpr double kNoiseAt10Hz = 5e-7;  // receiver noise (rms) in a 10 Hz bandwidth
constexpr uint32_t kY9QueryGapMs = 100;
constexpr size_t kPointRecordBytes = 32;
constexpr size_t kBlockRecordBytes = 4 * 128;
// The start-up receiver set-up "YR" carries the word 4736848 twice; a phase
// hop "YR" carries three 16-bit words. The first six argument bytes tell them
// apart: a hop's step word can never be 0x4750 (above 360 degrees).
constexpr uint8_t kYrInitPrefix[6] = {0x00, 0x48, 0x47, 0x50, 0x00, 0x48};

uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

void PutLe32(std::vector<uint8_t>& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void StoreLe32(uint8_t* d, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t ToCounts(double value, int samples) {
  const double raw = std::nearbyint(value * samples * kCountsPerUnit);
  // The accumulator saturates rather than wraps.
  if (!(raw > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (raw > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(raw);
}

// A receiver reads no more than its converter's full scale, 2^18 counts a
// sample (8.192 in the host's scaling); a stronger signal keeps its phase.
constexpr double kReceiverFullScale = 262144 / kCountsPerUnit;

Complex Limited(Complex v) {
  const double m = std::abs(v);
  return m > kReceiverFullScale ? v * (kReceiverFullScale / m) : v;
}

Complex FwDelay(double f, double s) { return std::polar(1.0, -2 * kFwPi * f * s); }

std::string FwHex(const std::string& bytes) {
  std::string s;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, " %02X", c);
    s += buf;
  }
  return s;
}

// Block decoding as the host does it: the low-pass filter over the 32
// interleaved values, then the quadrature sums.
struct BlockDecoder {
  double h[17];
  BlockDecoder() {
    double sum = 0;
    for (int j = 0; j < 17; ++j) {
      const int d = j - 8;
      const double s = d == 0 ? 0.816814089 : std::sin(0.816814089 * d) / d;
      const double w =
          0.42 - 0.5 * std::cos(6.2831853 * j / 16) + 0.08 * std::cos(12.5663706 * j / 16);
      h[j] = s * w;
      sum += h[j];
    }
    for (double& v : h) v /= sum;
  }
  Complex Decode(const double* x) const {
    double y[32] = {};
    for (int j = 16; j < 32; ++j)
      for (int k = 0; k <= 16; ++k) y[j] += x[j - k] * h[k];
    for (int j = 16; j < 24; ++j) y[j] += y[j + 8];
    const double a = y[16] + y[17], b = y[18] + y[19], c = y[20] + y[21], d = -y[22] - y[23];
    return {(d + b) + (a - c), (d + b) - (a - c)};
  }
};

// The four receivers with one port driving, through the error boxes and
// the switch: b = Sm a, with the far port's a-wave = switch term x b.
Receivers Drive(const ErrorBoxes& e, const SParams& m, Complex src, bool reverse) {
  Receivers r;
  if (!reverse) {
    const Complex b2 = m.s21 * src / (1.0 - m.s22 * e.switchForward);
    r.a1 = src;
    r.a2 = e.switchForward * b2;
    r.b1 = m.s11 * src + m.s12 * r.a2;
    r.b2 = b2 + e.leakageForward * src;
  } else {
    const Complex b1 = m.s12 * src / (1.0 - m.s11 * e.switchReverse);
    r.a2 = src;
    r.a1 = e.switchReverse * b1;
    r.b2 = m.s22 * src + m.s21 * r.a1;
    r.b1 = b1 + e.leakageReverse * src;
  }
  (reverse ? r.a1 : r.a2) *= e.farPortPath;
  (reverse ? r.b1 : r.b2) *= e.farPortPath;
  return r;
}

}  // namespace

// ------------------------------------------------------------------- firmware

struct Instrument::Impl {
  Dut dut = dut::Thru();
  ErrorModel error = DefaultErrorModel();
  bool noiseOn = true;
  uint64_t noiseSeed = kDefaultNoiseSeed;
  std::mt19937_64 rng{kDefaultNoiseSeed};
  std::normal_distribution<double> normal{0.0, 1.0};
  double pointTimeUs = 0;
  std::string version = "3.1";
  double temperature = 38.0;
  // Lock status byte "I" answers for the frequency being output.
  std::function<int(double fHz)> lockStatus;
  // Lock bits the bare "Y9" query answers (TavrinLink's self-test).
  std::function<int(double fHz)> lockBits;
  std::function<void(const std::string& bytes)> onCommand;
  // A faulty source: dB added to the level the point's words ask for.
  std::function<double(double fHz, double levelDbm)> sourceError;
  std::vector<uint8_t> eeprom = DefaultEepromImage();
  Connection connection = Connection::kDut;
  ExternalLo extLo;
  AmplifierModel amplifier;
  MixerModel mixer;
  std::vector<uint8_t> flash;
  std::vector<uint8_t> memory = std::vector<uint8_t>(kMemoryBytes, 0);
  uint64_t memoryVersion = 0;  // counts the writes to memory
  FirmwareState st;

  std::vector<uint8_t> in;  // the command being received
  uint32_t y9Since = 0;
  std::vector<uint8_t> out;
  size_t outPos = 0;
  // Stream position of out[0]: every byte ever queued has one, so a fault
  // keeps its place while the queue is drained and compacted.
  uint64_t outBase = 0;
  std::vector<LinkFault> faults;
  size_t sweepBytes = 0;  // record bytes of the current sweep so far
  bool stalled = false;
  uint64_t stallAt = 0;
  uint32_t stallUntil = 0;
  bool readError = false;
  uint64_t readErrorAt = 0;
  std::vector<std::pair<std::string, uint32_t>> strays;  // bytes, when they arrive
  std::vector<LogEntry> log;
  size_t logLimit = 0;  // 0: unbounded

  struct Sweep {
    bool active = false;
    bool waiting = false;  // for a trigger
    bool both = false;     // "A"
    uint32_t t0 = 0;
    double nextDueUs = 0;
    size_t next = 0;
    std::vector<PlanPoint> points;
  } sweep;
  // The error boxes at the frequencies of the last sweeps' points: an error
  // model is a function of frequency alone, and a sweep repeats its plan, so
  // they are computed once per plan and model, not once per point.
  struct ErrorCache {
    std::vector<double> fHz;  // NaN: not computed yet
    std::vector<ErrorBoxes> boxes;
  } errorCache;
  int sweepNumber = 0;
  std::vector<PointTruth> truth;
  Receivers cached;  // the reading "Y0" / "Y2" took, for "Y1" / "Y3"

  BlockDecoder decoder;
  Complex blockCos, blockSin;  // decoded value of the cosine and sine sample runs

  Impl() {
    SetFlash({});
    in.reserve(512);
    out.reserve(4096);
    double u[32], v[32];
    for (int n = 0; n < 32; ++n) {
      u[n] = std::cos(kFwPi * n / 4);
      v[n] = std::sin(kFwPi * n / 4);
    }
    blockCos = decoder.Decode(u);
    blockSin = decoder.Decode(v);
  }

  void Note(std::string text) { AppendToLog(log, logLimit, {platform::clock::Now(), {}, std::move(text), {}}); }

  void Reply(std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
  void Ack() { out.push_back('*'); }

  void SetFlash(std::string_view contents) {
    const size_t n = std::min<size_t>(contents.size(), 0xFFFFFF);
    flash.assign(65536, 0xFF);  // erased flash below the image
    flash.push_back(static_cast<uint8_t>(n >> 16));
    flash.push_back(static_cast<uint8_t>(n >> 8));
    flash.push_back(static_cast<uint8_t>(n));
    flash.insert(flash.end(), contents.begin(), contents.begin() + n);
  }

  void FixChecksum() {
    unsigned sum = 0;
    for (size_t i = 0; i < 65535; ++i) sum += eeprom[i];
    eeprom[65535] = static_cast<uint8_t>(sum);
  }

  // ------------------------------------------------------------ point memory

  const uint8_t* Record(uint32_t wordAddress) const {
    const size_t at = size_t{wordAddress} * 2;
    return at + 60 <= memory.size() ? memory.data() + at : nullptr;
  }

  // One VCO sub-band entry of the EEPROM's tables, as the start-up decodes it.
  double VcoEntry(int table, int pos) const {
    static constexpr uint16_t kBase[4] = {63999, 64383, 64767, 65151};
    static constexpr double kScale[4] = {41943040, 67108864, 41943040, 66708864};
    const uint8_t* b = eeprom.data() + kBase[table] + 3 * pos;
    const double magnitude = (b[0] & 7) * 65536.0 + b[1] * 256.0 + b[2];
    return (12800 + ((b[0] & 8) ? -magnitude : magnitude)) * kScale[table] / 256;
  }

  // One synthesizer's seven words (RF 1..7 or LO 8..14) as its chip takes
  // them: VCO at (N + F / 2^24) x Fref / R, the output divider or doubler of
  // the mode and divider words, the reference mixer in the lowest bands.
  // It locks when the sub-band word picks a sub-band whose tuning range
  // reaches that VCO frequency.
  SynthOutput DecodeSynth(const uint8_t* w7, int band, bool lo) const {
    SynthOutput s;
    uint32_t w[7];
    for (int k = 0; k < 7; ++k) w[k] = Be(w7 + 4 * k, 4);
    if ((w[0] & 0xFF) != 16 || (w[1] & 0xFF) != 24 || (w[3] & 0xFF) != 40 ||
        (w[4] & 0xFF) != 40 || band < 1 || band > 11)
      return s;
    const double r = w[0] >> 8;
    const int divider = static_cast<int>((w[4] >> 15) & 0x3F);
    const bool doubler = w[3] == 0x1828;  // bands 1 and 2: VCO doubled
    if (r == 0 || divider == 0) return s;
    const double frac = (static_cast<double>(w[6]) - 32) / 256 / 16777216.0;
    s.vcoHz = ((w[1] >> 8) + frac) * kSynthRef / r;
    s.outHz = doubler ? 2 * s.vcoHz / divider
              : band >= 9 ? kSynthRef - s.vcoHz / divider
                          : s.vcoHz / divider;
    if (s.outHz < 0) s.outHz = 0;
    const int table = (lo ? 2 : 0) + (divider > 1 ? 1 : 0);
    const int pos = static_cast<int>(((w[5] >> 22) & 3) * 32 + ((w[5] >> 16) & 31));
    const double centre = VcoEntry(table, pos);
    const double above = VcoEntry(table, std::max(pos - 1, 0));
    const double below = VcoEntry(table, std::min(pos + 1, 127));
    const double spacing = (above - below) / (pos == 0 || pos == 127 ? 1 : 2);
    // A sub-band tunes over a few of its neighbours' spacings; the six-probe
    // search lands within two positions of the nearest one.
    const double range = kVcoRangeSpacings * spacing;
    s.tuning = range > 0 ? (s.vcoHz - centre) / range : 2;
    s.locked = (w[5] & 0xFF) == 40 && std::fabs(s.tuning) <= 1;
    return s;
  }

  PlanPoint Decode(uint32_t address, int ifbw) const {
    PlanPoint p;
    p.address = address;
    p.ifbwIndex = ifbw;
    const uint8_t* r = Record(address);
    if (!r) return p;
    auto word = [r](int k) {  // words 1..14 of 4 bytes, 15 and 16 of 2
      return k <= 14 ? Be(r + 4 * (k - 1), 4) : Be(r + 56 + 2 * (k - 15), 2);
    };
    const uint32_t w15 = word(15), w16 = word(16);
    p.lowFreq = (w16 & 2) != 0;
    p.attCode = static_cast<int>(w15 & 0xF);
    p.dacWord = static_cast<int>(w16 >> 4);
    p.rfOn = p.dacWord < kRfOffDac;
    p.rf = DecodeSynth(r, static_cast<int>(w15 >> 12) + 1, false);
    p.lo = DecodeSynth(r + 28, static_cast<int>((w15 >> 4) & 0xF) + 1, true);
    p.fHz = p.rf.outHz;
    p.receiverHz = p.lo.outHz > 0 ? p.lo.outHz - kIfHz : 0;
    p.levelDbm = OutputLevelDbm(p.fHz, p.dacWord, p.attCode);
    return p;
  }

  struct Segment {
    uint32_t start;
    uint32_t count;
    int modeB;
  };
  size_t Segments(Segment* seg) const {
    const size_t n = std::min<size_t>(memory[0], kMaxSegments);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* e = memory.data() + 1 + 7 * i;
      seg[i] = {Be(e, 3), Be(e + 3, 2), e[6]};
    }
    return n;
  }
  size_t PlanCount() const {
    Segment seg[kMaxSegments];
    const size_t n = Segments(seg);
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) total += seg[i].count;
    return std::min(total, kMaxPlanPoints);
  }
  // Word address of plan point k (from 0), or -1.
  int64_t PlanAddress(size_t k) const {
    Segment seg[kMaxSegments];
    const size_t n = Segments(seg);
    for (size_t i = 0; i < n; ++i) {
      if (k < seg[i].count) return seg[i].start + 30 * int64_t(k);
      k -= seg[i].count;
    }
    return -1;
  }
  std::vector<PlanPoint> Plan() const {
    std::vector<PlanPoint> pts;
    Segment seg[kMaxSegments];
    const size_t n = Segments(seg);
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) total += seg[i].count;
    pts.reserve(std::min<size_t>(total, kMaxPlanPoints));
    for (size_t i = 0; i < n && pts.size() < kMaxPlanPoints; ++i) {
      const int bw = seg[i].modeB <= 10 ? seg[i].modeB : st.ifbwIndex;
      for (uint32_t k = 0; k < seg[i].count && pts.size() < kMaxPlanPoints; ++k)
        pts.push_back(Decode(seg[i].start + 30 * k, bw));
    }
    return pts;
  }

  // The plan as Plan() lays it out, decoded again only when the memory or
  // the bandwidth it falls back on has changed since.
  struct PlanCache {
    uint64_t memoryVersion = 0;
    int ifbwIndex = -1;
    std::vector<PlanPoint> points;
  } planCache;
  const std::vector<PlanPoint>& CurrentPlan() {
    PlanCache& c = planCache;
    if (c.ifbwIndex != st.ifbwIndex || c.memoryVersion != memoryVersion) {
      c.points = Plan();
      c.memoryVersion = memoryVersion;
      c.ifbwIndex = st.ifbwIndex;
    }
    return c.points;
  }

  void SetLevelBytes(int64_t address, const uint8_t* c) {
    if (address < 0) return;
    const size_t at = size_t(address) * 2;
    if (at + 60 > memory.size()) return;
    uint8_t* r = memory.data() + at;
    ++memoryVersion;
    r[57] = static_cast<uint8_t>((r[57] & 0xF0) | (c[0] & 0x0F));  // attenuator code
    r[58] = c[1];                                                  // DAC field, keeping
    r[59] = static_cast<uint8_t>((c[2] & 0xF0) | (r[59] & 0x0F));  // the flag bits
  }

  // ----------------------------------------------------------- measurement

  Complex Noise(int ifbw) {
    const double sigma = kNoiseAt10Hz * std::sqrt(kBandwidthHz[ifbw] / 10) / std::sqrt(2.0);
    const double re = normal(rng);
    return {sigma * re, sigma * normal(rng)};
  }

  // ------------------------------------------------------------------ bench

  // What the connection puts between the ports at f, driven at levelDbm.
  SParams Device(double f, double levelDbm) const {
    switch (connection) {
      case Connection::kDut: break;
      case Connection::kCablesJoined: return {0, 1, 1, 0};
      case Connection::kSensorOnPort1: return {0, 0, 0, 1};   // port 2's cable open
      case Connection::kLoCableOnPort2: return {1, 0, 0, 0};  // the source's cable is matched
      case Connection::kMixerIfOnPort2: {
        const Complex leak = std::pow(10.0, -mixer.rfToIfDb / 20) * FwDelay(f, 0.4e-9);
        return {mixer.rfMatch, leak, leak, mixer.ifMatch};
      }
      case Connection::kMixerRfOnPort2: return {1, 0, 0, mixer.rfMatch};
      case Connection::kAmplifier: {
        const Complex s21 = std::polar(std::pow(10.0, AmplifierGainDb(amplifier, levelDbm) / 20),
                                       AmplifierPhaseDeg(amplifier, levelDbm) * kFwPi / 180) *
                            FwDelay(f, 0.6e-9);
        const Complex s12 = std::pow(10.0, -amplifier.isolationDb / 20) * FwDelay(f, 0.6e-9);
        return {amplifier.s11, s21, s12, amplifier.s22};
      }
    }
    return dut.at(f);
  }

  // A wave arriving at a port's cable end from outside the analyser's own
  // source: the external LO and what the mixer makes of both signals.
  struct Tone {
    double fHz;
    double dbm;
    int port;
  };
  size_t Tones(const PlanPoint& p, Tone* t) const {
    size_t n = 0;
    if (!extLo.on) return 0;
    const double fLo = extLo.fHz, lLo = extLo.levelDbm;
    switch (connection) {
      case Connection::kLoCableOnPort2:
        t[n++] = {fLo, lLo, 2};
        break;
      case Connection::kMixerIfOnPort2:
        if (p.rfOn && p.rf.locked && p.fHz > 0) {
          const double fIf = std::fabs(p.fHz - fLo);
          t[n++] = {fIf,
                    p.levelDbm - MixerConversionLossDb(mixer, p.fHz, p.levelDbm) +
                        MixerDriveDb(p.fHz),
                    2};
        }
        t[n++] = {fLo, lLo - mixer.loToIfDb, 2};
        t[n++] = {fLo, lLo - mixer.loToRfDb, 1};
        break;
      case Connection::kMixerRfOnPort2:
        t[n++] = {fLo, lLo - mixer.loToRfDb, 2};
        break;
      default:
        break;
    }
    return n;
  }

  // The wave into the mixer's RF port, against the source's level into a
  // matched load: the source's wave through the loop of the RF port's match
  // with port 1's source match (dB). The mixer converts that wave; its
  // product, like the leaks, is stated as the level arriving at port 2.
  double MixerDriveDb(double fRf) const {
    const TwelveTerm t = ToTwelveTerm(error.at(fRf));
    return -20 * std::log10(std::abs(1.0 - t.esf * mixer.rfMatch));
  }

  // The port's receiver (b1 or b2) reading of a wave of 1 sqrt(mW) arriving
  // at its cable end: the scale a thru gives it.
  Complex IncomingScale(double f, int port) const {
    const ErrorBoxes e = error.at(f);
    const SParams m = Embed(e, SParams{0, 1, 1, 0});
    return port == 2 ? Drive(e, m, kRefAmplitude, false).b2 : Drive(e, m, kRefAmplitude, true).b1;
  }

  // The error boxes of sweep point k, from the cache when its frequency is
  // the one they were computed for.
  const ErrorBoxes& SweepErrorBoxes(size_t k) {
    ErrorCache& c = errorCache;
    const double f = sweep.points[k].fHz;
    if (c.fHz.size() < sweep.points.size()) {
      c.fHz.resize(sweep.points.size(), std::numeric_limits<double>::quiet_NaN());
      c.boxes.resize(sweep.points.size());
    }
    if (!(c.fHz[k] == f)) {
      c.boxes[k] = error.at(f);
      c.fHz[k] = f;
    }
    return c.boxes[k];
  }

  PointTruth Measure(const PlanPoint& p, bool forward, bool reverse, bool noisy,
                     const ErrorBoxes* boxes = nullptr) {
    PointTruth t;
    t.setting = p;
    Complex src = 0;
    if (p.fHz > 0) {
      t.dut = Device(p.fHz, p.levelDbm);
      t.error = boxes ? *boxes : error.at(p.fHz);
      t.measured = Embed(t.error, t.dut);
      if (p.rfOn && p.Heard()) {
        const double dbm = p.levelDbm + (sourceError ? sourceError(p.fHz, p.levelDbm) : 0.0);
        src = kRefAmplitude * std::pow(10.0, dbm / 20) * FwDelay(p.fHz, kRefDelayS);
      }
    }
    Tone tones[4];
    const size_t nTones = Tones(p, tones);
    auto take = [&](bool rev) {
      Receivers r = Drive(t.error, t.measured, src, rev);
      for (size_t i = 0; i < nTones && p.lo.locked; ++i) {
        if (std::fabs(p.receiverHz - tones[i].fHz) > kReceiverReachHz) continue;
        const Complex v = std::pow(10.0, tones[i].dbm / 20) * IncomingScale(tones[i].fHz, tones[i].port);
        (tones[i].port == 2 ? r.b2 : r.b1) += v;
      }
      if (noisy && noiseOn) {
        r.a1 += Noise(p.ifbwIndex);
        r.a2 += Noise(p.ifbwIndex);
        r.b1 += Noise(p.ifbwIndex);
        r.b2 += Noise(p.ifbwIndex);
      }
      for (Complex* v : {&r.a1, &r.a2, &r.b1, &r.b2}) *v = Limited(*v);
      return r;
    };
    if (forward) t.forward = take(false);
    if (reverse) {
      t.reverse = take(true);
      t.hasReverse = true;
    }
    return t;
  }

  void SendRecord(const Receivers& r, int ifbw, bool block) {
    const Complex v[4] = {r.a1, r.a2, r.b1, r.b2};
    if (!block) {
      // The record's 32 bytes at once: the queue grows by a whole record.
      const size_t at = out.size();
      out.resize(at + kPointRecordBytes);
      uint8_t* d = out.data() + at;
      for (const Complex& c : v) {
        StoreLe32(d, ToCounts(c.real(), kSamples[ifbw]));
        StoreLe32(d + 4, ToCounts(c.imag(), kSamples[ifbw]));
        d += 8;
      }
      return;
    }
    // Block form: 16 samples of the IF tone; the host reduces them to one
    // value with its filter and scales them as bandwidth index 2 at least.
    const int samples = kSamples[std::max(ifbw, 2)];
    const double det = blockCos.real() * blockSin.imag() - blockSin.real() * blockCos.imag();
    for (const Complex& c : v) {
      const double p = (c.real() * blockSin.imag() - blockSin.real() * c.imag()) / det;
      const double q = (blockCos.real() * c.imag() - blockCos.imag() * c.real()) / det;
      for (int n = 0; n < 32; ++n)
        PutLe32(out, ToCounts(p * std::cos(kFwPi * n / 4) + q * std::sin(kFwPi * n / 4), samples));
    }
  }

  // ------------------------------------------------------------------ sweep

  double PointUs(const PlanPoint& p) const {
    double us = pointTimeUs > 0 ? pointTimeUs
                : st.cwTimeOn   ? st.cwTimeWord / 1093.7 * 1000
                                : timing::PointTimeUs(p.ifbwIndex);
    return sweep.both ? 2 * us : us;
  }

  void StartSweep(bool both) {
    Pump();  // what was measured before this command is already on its way
    if (sweep.active) Note("sweep restarted before its end");
    sweep.points = CurrentPlan();
    sweep.both = both;
    sweep.active = true;
    sweep.next = 0;
    sweep.waiting = st.triggerMode != 0;
    truth.clear();
    truth.reserve(sweep.points.size());
    size_t bytes = 0;
    for (const auto& p : sweep.points)
      bytes += (p.lowFreq ? kBlockRecordBytes : kPointRecordBytes) * (both ? 2 : 1);
    out.reserve(out.size() + bytes + 16);
    ++sweepNumber;
    sweepBytes = 0;
    rng.seed(noiseSeed + sweepNumber);
    normal.reset();
    Note("sweep " + std::to_string(sweepNumber) + (both ? " A, " : " F, ") +
         std::to_string(sweep.points.size()) + " points, noise " + (noiseOn ? "on" : "off") +
         ", seed " + std::to_string(noiseSeed + sweepNumber));
    if (!sweep.waiting) BeginSweep();
  }

  void BeginSweep() {
    sweep.waiting = false;
    sweep.t0 = platform::clock::Now();
    sweep.nextDueUs = sweep.points.empty() ? 0 : PointUs(sweep.points[0]);
  }

  void EmitPoint(size_t k) {
    const PlanPoint& p = sweep.points[k];
    truth.push_back(Measure(p, true, sweep.both, true, p.fHz > 0 ? &SweepErrorBoxes(k) : nullptr));
    PointTruth& t = truth.back();
    t.point = static_cast<int>(k + 1);
    const size_t first = out.size();
    SendRecord(t.forward, p.ifbwIndex, p.lowFreq);
    if (sweep.both) SendRecord(t.reverse, p.ifbwIndex, p.lowFreq);
    ApplyFaults(first, out.size() - first);
  }

  // The faults armed for the bytes just queued at out[first ..].
  void ApplyFaults(size_t first, size_t len) {
    const size_t from = sweepBytes;
    sweepBytes += len;
    for (auto f = faults.begin(); f != faults.end();) {
      if (f->sweep != sweepNumber || f->at < from || f->at >= from + len) {
        ++f;
        continue;
      }
      const size_t at = first + (f->at - from);
      switch (f->kind) {
        case LinkFault::kInsert:
          out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), f->bytes.begin(),
                     f->bytes.end());
          break;
        case LinkFault::kDrop:
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(at),
                    out.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), at + f->count)));
          break;
        case LinkFault::kCorrupt:
          for (size_t i = at; i < std::min(out.size(), at + f->count); ++i) out[i] ^= 0xFF;
          break;
        case LinkFault::kStall:
          stalled = true;
          stallAt = outBase + at;
          stallUntil = platform::clock::Now() + f->ms;
          break;
        case LinkFault::kReadError:
          readError = true;
          readErrorAt = outBase + at;
          break;
      }
      Note("link fault at record byte " + std::to_string(f->at) + " of sweep " +
           std::to_string(sweepNumber));
      f = faults.erase(f);
    }
  }

  // Queued bytes the host may take now.
  size_t Ready() {
    const size_t queued = out.size() - outPos;
    if (!stalled) return queued;
    if (static_cast<int32_t>(platform::clock::Now() - stallUntil) >= 0) {
      stalled = false;
      return queued;
    }
    const uint64_t next = outBase + outPos;
    return stallAt <= next ? 0 : std::min<uint64_t>(queued, stallAt - next);
  }

  void Pump() {
    const uint32_t now = platform::clock::Now();
    for (auto st = strays.begin(); st != strays.end();) {
      if (static_cast<int32_t>(now - st->second) < 0) {
        ++st;
        continue;
      }
      Reply(st->first);
      st = strays.erase(st);
    }
    if (in.size() == 2 && in[0] == 'Y' && in[1] == '9' && now - y9Since > kY9QueryGapMs) {
      // "Y9" without its flag byte: the diagnostics' lock-status query.
      AppendToLog(log, logLimit, {now, "Y9", "lock status query", {}});
      in.clear();
      // Bit 0 RF, bit 1 LO lock failure, unless a test set the bits.
      const PlanPoint p = CwPoint();
      out.push_back(static_cast<uint8_t>(lockBits ? lockBits(p.fHz)
                                                  : (p.rf.locked ? 0 : 1) | (p.lo.locked ? 0 : 2)));
    }
    if (!sweep.active || sweep.waiting) return;
    const double elapsedUs = double(now - sweep.t0) * 1000;
    while (sweep.next < sweep.points.size() && elapsedUs >= sweep.nextDueUs) {
      EmitPoint(sweep.next++);
      if (sweep.next < sweep.points.size()) sweep.nextDueUs += PointUs(sweep.points[sweep.next]);
    }
    if (sweep.next >= sweep.points.size()) {
      sweep.active = false;
      if (!sweep.points.empty())
        st.outputAddress =
            st.returnToStart == 1 ? sweep.points.front().address : sweep.points.back().address;
    }
  }

  // The ms until Pump releases something or a stall ends; kFtNothingDue
  // when nothing is scheduled. Pump releases a point at the first clock
  // reading whose elapsed microseconds reach its due time.
  uint32_t MsUntilDue() const {
    const uint32_t now = platform::clock::Now();
    uint32_t wait = platform::kFtNothingDue;
    auto until = [&](uint32_t at) {
      const int32_t ms = static_cast<int32_t>(at - now);
      wait = std::min(wait, ms > 0 ? static_cast<uint32_t>(ms) : 0u);
    };
    for (const auto& st : strays) until(st.second);
    if (in.size() == 2 && in[0] == 'Y' && in[1] == '9') until(y9Since + kY9QueryGapMs + 1);
    if (stalled) until(stallUntil);
    if (sweep.active && !sweep.waiting && sweep.next < sweep.points.size())
      until(sweep.t0 + static_cast<uint32_t>(std::ceil(sweep.nextDueUs / 1000)));
    return wait;
  }

  PlanPoint CwPoint() const { return Decode(st.outputAddress, st.ifbwIndex); }

  Receivers CwReading() {
    const PlanPoint p = CwPoint();
    PointTruth t = Measure(p, !st.reverse, st.reverse, true);
    return st.reverse ? t.reverse : t.forward;
  }

  // --------------------------------------------------------------- commands

  using Cmd = const uint8_t*;
  // The probe also ends a running generator table, hop or modulation (not
  // an analyser sweep): it is what the generator's phase-hop Stop sends.
  void Probe(Cmd) {
    if (st.tableRunning) {
      st.tableRunning = false;
      st.outputAddress = kCwPointAddress;
    }
    Reply("R");
  }
  void Temperature(Cmd) {
    // The sensor gives 10 mV/degree over 0.5 V into a 10-bit converter of 3.24 V.
    const double r =
        std::clamp(std::nearbyint((temperature * 0.01 + 0.5) * 1023 / 3.24), 0.0, 32767.0);
    const int v = static_cast<int>(r);
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  void Version(Cmd) { Reply(version); }
  void EepromRead(Cmd c) {
    const uint32_t a = Be(c + 2, 2);
    for (uint32_t i = 0; i < c[1]; ++i) out.push_back(eeprom[(a + i) & 0xFFFF]);
  }
  void FlashRead(Cmd c) {
    const uint32_t a = Be(c + 2, 3);
    for (uint32_t i = 0; i < c[1]; ++i) out.push_back(a + i < flash.size() ? flash[a + i] : 0xFF);
  }
  void Reset(Cmd) {
    Pump();
    sweep.active = false;
    st.tableRunning = false;
    Ack();
  }
  void ManualTrigger(Cmd) {
    if (st.triggerMode == 4 && sweep.active && sweep.waiting) BeginSweep();
  }
  void LevelTable(Cmd c) {
    st.levelMode = c[1];
    const size_t n = PlanCount();
    for (size_t k = 0; k < n; ++k) SetLevelBytes(PlanAddress(k), c + 2 + 3 * k);
  }
  void LevelPoint(Cmd c) {
    const uint32_t k = Be(c + 3, 2);  // point number from 1
    if (k >= 1) SetLevelBytes(PlanAddress(k - 1), c + 5);
  }
  void WriteMemory(Cmd c) {
    const uint32_t address = Be(c + 2, 3);
    const size_t at = size_t{address} * 2, n = c[1];
    const size_t entry = log.size() - 1;  // this command's own
    if (c[0] == 'W' && n == 14) log[entry].record = DecodeSourceRecord(address, c + 5);
    if (at + n <= memory.size()) {
      std::memcpy(memory.data() + at, c + 5, n);
      ++memoryVersion;
      if (c[0] == 'B' && n == 60) log[entry].record = DecodedPointRecord(address);
    } else {
      Note("write beyond point memory ignored");
    }
    Ack();
  }
  MemoryRecord DecodedPointRecord(uint32_t address) const {
    const PlanPoint p = Decode(address, st.ifbwIndex);
    MemoryRecord r;
    r.present = true;
    r.address = address;
    r.fHz = p.fHz;
    r.loHz = p.lo.outHz;
    r.dacWord = p.dacWord;
    r.attCode = p.attCode;
    r.rfOn = p.rfOn;
    r.levelDbm = p.levelDbm;
    return r;
  }
  // Source record bytes 1..4 RF frequency word, 5 RF band code, 6..7 level
  // word, 8..11 LO word, 12 LO code: each band's word counts k per Hz.
  static double SourceWordHz(const uint8_t* word, uint8_t code, bool lo) {
    static constexpr double kRfK[16] = {0.05, 0.05, 0.1, 0.2, 0.4, 0.8, 1.6, 0,
                                        10,   0,    10,  10,  0,   0,   0,   0};
    static constexpr double kLoK[16] = {0.05, 0.05, 0.1, 0.2, 0.4, 0.8, 1.6, 3.2,
                                        10,   10,   10,  10,  0,   0,   0,   0};
    const double k = (lo ? kLoK : kRfK)[code >> 4];
    return k > 0 ? Be(word, 4) / k : 0;
  }
  static MemoryRecord DecodeSourceRecord(uint32_t address, const uint8_t* b) {
    MemoryRecord r;
    r.present = true;
    r.source = true;
    r.address = address;
    r.fHz = SourceWordHz(b, b[4], false);
    r.loHz = SourceWordHz(b + 7, b[11], true);
    r.dacWord = static_cast<int>(Be(b + 5, 2));
    r.rfOn = r.dacWord < kRfOffDac;
    r.levelDbm = OutputLevelDbm(r.fHz, r.dacWord, 15);
    return r;
  }
  void SweepForward(Cmd) { StartSweep(false); }
  void SweepBoth(Cmd) { StartSweep(true); }
  void Stop(Cmd) {
    Pump();
    if (sweep.active)
      Note("sweep stopped after " + std::to_string(sweep.next) + " of " +
           std::to_string(sweep.points.size()) + " points");
    sweep.active = false;
    Reply("XX");
  }
  // Of the point being output: the RF and LO loops' tuning voltages (a
  // locked loop between 1.0 and 2.1 V, an unlocked one at a rail), then the
  // two level loops, settled mid-range. Words of 3.6 V / 1024.
  void TuningVoltages(Cmd) {
    const PlanPoint p = CwPoint();
    auto volts = [](const SynthOutput& s) {
      return s.locked ? 1.55 + 0.5 * s.tuning : s.tuning < 0 ? 0.05 : 3.55;
    };
    const double v[4] = {volts(p.rf), volts(p.lo), 1.8, 1.8};
    for (double x : v) {
      const int w = static_cast<int>(std::lround(x * 1024 / 3.6));
      out.push_back(static_cast<uint8_t>(w >> 8));
      out.push_back(static_cast<uint8_t>(w));
    }
  }
  // 7 all locked, 5 the RF loop unlocked, 2 the LO loop, 0 both, unless a
  // test set the status.
  void LockStatus(Cmd) {
    const PlanPoint p = CwPoint();
    if (lockStatus) {
      out.push_back(static_cast<uint8_t>(lockStatus(p.fHz)));
      return;
    }
    out.push_back(p.rf.locked ? (p.lo.locked ? 7 : 2) : (p.lo.locked ? 5 : 0));
  }
  void EepromWrite(Cmd c) {
    const uint32_t a = Be(c + 3, 2);
    for (uint32_t i = 0; i < c[2]; ++i) eeprom[(a + i) & 0xFFFF] = c[5 + i];
    Ack();
  }
  void EraseSector(Cmd c) {
    const uint32_t start = (Be(c + 3, 3) & 0xF000);
    if (start < eeprom.size()) std::fill_n(eeprom.begin() + start, 4096, 0xFF);
    Ack();
  }
  void Identity(Cmd) { out.insert(out.end(), eeprom.begin(), eeprom.begin() + 10); }
  void StartTable(Cmd) { st.tableRunning = true; }
  void Trigger(Cmd c) {
    st.triggerMode = c[2];
    Ack();
  }
  void Bandwidth(Cmd c) {
    if (c[2] <= 10) st.ifbwIndex = c[2];
    Ack();
  }
  void Settling(Cmd c) {
    st.extraSettling = c[2];
    Ack();
  }
  void CwTime(Cmd c) {
    st.cwTimeOn = c[2] != 0;
    st.cwTimeWord = static_cast<int>(Be(c + 3, 2));
    Ack();
  }
  void ParkPoint(Cmd c) {
    st.sweepCount = static_cast<int>(Be(c + 2, 2));
    const size_t n = PlanCount();
    if (n == 0) return;
    const size_t k = std::clamp<size_t>(st.sweepCount, 1, n);
    st.outputAddress = static_cast<uint32_t>(PlanAddress(k - 1));
  }
  void Forward(Cmd) { st.reverse = false; }
  void Reverse(Cmd) { st.reverse = true; }
  void Mode(Cmd c) {
    st.downloadMode = c[2];
    if (c[2] == 0 && st.tableRunning) {
      st.tableRunning = false;
      st.outputAddress = kCwPointAddress;
    }
  }
  void Flag(Cmd c) {
    st.returnToStart = c[2];
    Ack();
  }
  void OutputPoint(Cmd c) {
    st.outputAddress = Be(c + 2, 3);
    st.tableRunning = false;
  }
  void ReceiverInitOrPhaseHop(Cmd c) {
    if (std::equal(kYrInitPrefix, kYrInitPrefix + 6, c + 2))
      st.receiverInitialised = true;
    else
      st.tableRunning = true;
  }
  void CwRecord(Cmd) { SendRecord(CwReading(), st.ifbwIndex, false); }
  void CwBlocks(Cmd) { SendRecord(CwReading(), st.ifbwIndex, true); }
  void ReceiverSetup(Cmd c) { st.receiverSetup = c[1]; }
  void Phase(Cmd c) { st.phaseWord = static_cast<int>(Be(c + 2, 2)); }
  void Ignore(Cmd) {}
  void ReceiverWord(Cmd c) {
    // "Y0", "Y1": incident receiver a1 real, imaginary; "Y2", "Y3": b2.
    const int which = c[1] - '0';
    if (which % 2 == 0) cached = CwReading();
    const Complex v = which < 2 ? cached.a1 : cached.b2;
    PutLe32(out, ToCounts(which % 2 ? v.imag() : v.real(), kSamples[st.ifbwIndex]));
  }

  // ------------------------------------------------------------ the parser

  using LengthFn = size_t (*)(const Impl&, const std::vector<uint8_t>&);
  using HandlerFn = void (Impl::*)(Cmd);
  struct CommandSpec {
    const char* head;
    LengthFn length;  // whole command length, or 0 while more bytes are needed to tell
    HandlerFn handle;
  };

  template <size_t N>
  static size_t Fixed(const Impl&, const std::vector<uint8_t>&) {
    return N;
  }
  static size_t CountAt1(const Impl&, const std::vector<uint8_t>& b) {
    return b.size() < 2 ? 0 : 5 + size_t{b[1]};  // letter, n, 3 address bytes, n bytes
  }
  static size_t CountAt2(const Impl&, const std::vector<uint8_t>& b) {
    return b.size() < 3 ? 0 : 5 + size_t{b[2]};  // "EE", n, 2 address bytes, n bytes
  }
  static size_t LevelTableLength(const Impl& self, const std::vector<uint8_t>&) {
    return 2 + 3 * self.PlanCount();  // one record per point of the segment table
  }
  static size_t YrLength(const Impl&, const std::vector<uint8_t>& b) {
    if (b.size() < 8) return 0;
    return std::equal(kYrInitPrefix, kYrInitPrefix + 6, b.begin() + 2) ? 10 : 8;
  }

  static constexpr CommandSpec kCommands[] = {
      {"Q", Fixed<1>, &Impl::Probe},
      {"t", Fixed<1>, &Impl::Temperature},
      {"V", Fixed<1>, &Impl::Version},
      {"P", Fixed<4>, &Impl::EepromRead},
      {"p", Fixed<5>, &Impl::FlashRead},
      {"H", Fixed<1>, &Impl::Reset},
      {"D", Fixed<1>, &Impl::ManualTrigger},
      {"N", LevelTableLength, &Impl::LevelTable},
      {"B", CountAt1, &Impl::WriteMemory},
      {"W", CountAt1, &Impl::WriteMemory},
      {"F", Fixed<1>, &Impl::SweepForward},
      {"A", Fixed<1>, &Impl::SweepBoth},
      {"O", Fixed<1>, &Impl::Stop},
      {"T", Fixed<1>, &Impl::TuningVoltages},
      {"I", Fixed<1>, &Impl::LockStatus},
      {"E", CountAt2, &Impl::EepromWrite},
      {"X", Fixed<8>, &Impl::StartTable},
      {"*", Fixed<5>, &Impl::Identity},  // "*IDN?"
      {"YT", Fixed<3>, &Impl::Trigger},
      {"YW", Fixed<3>, &Impl::Bandwidth},
      {"Yd", Fixed<3>, &Impl::Settling},
      {"Y6", Fixed<5>, &Impl::CwTime},
      {"YK", Fixed<8>, &Impl::LevelPoint},
      {"YN", Fixed<4>, &Impl::ParkPoint},
      {"YL", Fixed<2>, &Impl::Forward},
      {"YM", Fixed<2>, &Impl::Reverse},
      {"YA", Fixed<3>, &Impl::Mode},
      {"Y9", Fixed<3>, &Impl::Flag},
      {"YI", Fixed<5>, &Impl::OutputPoint},
      {"YR", YrLength, &Impl::ReceiverInitOrPhaseHop},
      {"YU", Fixed<2>, &Impl::CwRecord},
      {"Yu", Fixed<2>, &Impl::CwBlocks},
      {"Ye", Fixed<2>, &Impl::ReceiverSetup},
      {"YE", Fixed<2>, &Impl::ReceiverSetup},
      {"YB", Fixed<9>, &Impl::StartTable},
      {"YD", Fixed<9>, &Impl::StartTable},
      {"YQ", Fixed<4>, &Impl::Phase},
      {"Yl", Fixed<2>, &Impl::Ignore},
      {"YZ", Fixed<3>, &Impl::Ignore},
      {"Yf", Fixed<6>, &Impl::EraseSector},  // "Yff", 3 address bytes
      {"Y0", Fixed<2>, &Impl::ReceiverWord},
      {"Y1", Fixed<2>, &Impl::ReceiverWord},
      {"Y2", Fixed<2>, &Impl::ReceiverWord},
      {"Y3", Fixed<2>, &Impl::ReceiverWord},
  };

  static const CommandSpec* Find(const std::vector<uint8_t>& b) {
    for (const auto& c : kCommands) {
      const size_t n = std::strlen(c.head);
      if (b.size() >= n && std::memcmp(b.data(), c.head, n) == 0) return &c;
    }
    return nullptr;
  }

  void Receive(uint8_t byte) {
    in.push_back(byte);
    while (!in.empty()) {
      if (in[0] == 'Y' && in.size() < 2) return;
      const CommandSpec* spec = Find(in);
      if (!spec) {
        const size_t drop = in[0] == 'Y' ? 2 : 1;
        char buf[48];
        std::snprintf(buf, sizeof buf, "unknown command byte%s ignored:", drop == 2 ? "s" : "");
        Note(buf + FwHex(std::string(in.begin(), in.begin() + drop)));
        in.erase(in.begin(), in.begin() + drop);
        continue;
      }
      const size_t len = spec->length(*this, in);
      if (len == 0 || in.size() < len) {
        if (in.size() == 2 && spec->handle == &Impl::Flag) y9Since = platform::clock::Now();
        return;
      }
      std::string bytes(in.begin(), in.begin() + len);
      AppendToLog(log, logLimit, {platform::clock::Now(), bytes, {}, {}});
      (this->*spec->handle)(in.data());
      in.erase(in.begin(), in.begin() + len);
      if (onCommand) onCommand(bytes);
    }
  }
};

// ---------------------------------------------------------------- interface

double ThruB2PerRootMilliwatt(const ErrorModel& model, double fHz) {
  const ErrorBoxes e = model.at(fHz);
  const SParams m = Embed(e, SParams{0, 1, 1, 0});
  return std::abs(Drive(e, m, kRefAmplitude, false).b2);
}

double MixerCompressionDb(const MixerModel& m, double rfInDbm) {
  // 0.1 dB at P0.1 and 1 dB at P1: tenfold over that span of input level.
  const double span = std::max(m.p1InDbm - m.p01InDbm, 0.1);
  return 0.1 * std::pow(10.0, (rfInDbm - m.p01InDbm) / span);
}

double MixerConversionLossDb(const MixerModel& m, double fRfHz, double rfInDbm) {
  return m.lossDb + m.lossSlopeDbPerGHz * (fRfHz / 1e9 - 1) + MixerCompressionDb(m, rfInDbm);
}

double MixerCompressionPointDbm(const MixerModel& m, double firstDbm, double db) {
  // The compression rises with the level: bisect between the first step and
  // far above any input the analyser can give.
  double lo = firstDbm, hi = 30;
  const double c1 = MixerCompressionDb(m, firstDbm);
  for (int i = 0; i < 100; ++i) {
    const double mid = (lo + hi) / 2;
    (MixerCompressionDb(m, mid) - c1 < db ? lo : hi) = mid;
  }
  return lo;
}

namespace {
// Rapp: |out| = G |in| / (1 + (G |in| / sat)^2p)^(1/2p), in sqrt(mW); the
// saturation chosen so the gain is 1 dB down at the output P1dB.
double AmplifierCompressionDb(const AmplifierModel& a, double inDbm) {
  const double p = std::max(a.smoothness, 0.5);
  const double out1 = std::pow(10.0, a.p1dbOutDbm / 20);
  const double sat = out1 * std::pow(10.0, 0.05) / std::pow(std::pow(10.0, p / 10) - 1, 1 / (2 * p));
  const double x = std::pow(10.0, (inDbm + a.gainDb) / 20) / sat;
  return 10 / p * std::log10(1 + std::pow(x, 2 * p));
}
}  // namespace

double AmplifierGainDb(const AmplifierModel& a, double inDbm) {
  return a.gainDb - AmplifierCompressionDb(a, inDbm);
}

double AmplifierPhaseDeg(const AmplifierModel& a, double inDbm) {
  return a.amPmDegPerDb * AmplifierCompressionDb(a, inDbm);
}

double AmplifierAmPmConversion(const AmplifierModel& a, double r) {
  const double dPhase = AmplifierPhaseDeg(a, r) - AmplifierPhaseDeg(a, r - 2);
  const double dOut = (r + AmplifierGainDb(a, r)) - (r - 2 + AmplifierGainDb(a, r - 2));
  return dPhase / dOut;
}

bool PlanPoint::Heard() const {
  return rf.locked && lo.locked && std::fabs(receiverHz - fHz) <= kReceiverReachHz;
}

Instrument::Instrument() : impl_(std::make_unique<Impl>()) {}
Instrument::~Instrument() = default;

void Instrument::SetDut(Dut dut) {
  impl_->Note("device under test: " + dut.name);
  impl_->dut = std::move(dut);
}
void Instrument::SetErrorModel(ErrorModel model) {
  impl_->Note("error model: " + model.name);
  impl_->error = std::move(model);
  impl_->errorCache = {};
}
void Instrument::SetNoise(bool on, uint64_t seed) {
  impl_->noiseOn = on;
  impl_->noiseSeed = seed;
  impl_->rng.seed(seed);
  impl_->normal.reset();
  impl_->Note(std::string("noise ") + (on ? "on" : "off") + ", seed " + std::to_string(seed));
}
void Instrument::SetPointTimeUs(double us) { impl_->pointTimeUs = us; }
void Instrument::SetConnection(Connection connection) {
  static constexpr const char* kNames[] = {"device under test", "cables joined",
                                           "sensor on port 1",  "LO cable on port 2",
                                           "mixer IF on port 2", "mixer RF on port 2",
                                           "amplifier"};
  impl_->Note(std::string("connection: ") + kNames[static_cast<int>(connection)]);
  impl_->connection = connection;
}
void Instrument::SetExternalLo(ExternalLo lo) { impl_->extLo = lo; }
void Instrument::SetAmplifier(AmplifierModel amplifier) { impl_->amplifier = amplifier; }
void Instrument::SetMixer(MixerModel mixer) { impl_->mixer = mixer; }
Connection Instrument::CurrentConnection() const { return impl_->connection; }
const ExternalLo& Instrument::CurrentExternalLo() const { return impl_->extLo; }
double Instrument::Port1SensorDbm() const {
  const PlanPoint p = impl_->CwPoint();
  return p.rfOn && p.rf.locked && p.fHz > 0 ? p.levelDbm : -200;
}
void Instrument::SetFirmwareVersion(std::string_view version) {
  std::string v(version.substr(0, 3));
  v.resize(3, ' ');
  impl_->version = v;
}
void Instrument::SetTemperature(double degC) { impl_->temperature = degC; }
void Instrument::SetSourceError(std::function<double(double fHz, double levelDbm)> extraDb) {
  impl_->sourceError = std::move(extraDb);
}
void Instrument::SetLockBits(std::function<int(double fHz)> bits) {
  impl_->lockBits = std::move(bits);
}
void Instrument::OnCommand(std::function<void(const std::string& bytes)> listener) {
  impl_->onCommand = std::move(listener);
}
void Instrument::SetLockStatus(std::function<int(double fHz)> status) {
  impl_->lockStatus = std::move(status);
}
void Instrument::SetEeprom(std::vector<uint8_t> image) {
  image.resize(65536, 0xFF);
  impl_->eeprom = std::move(image);
}
void Instrument::WriteEeprom(uint16_t address, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    impl_->eeprom[(address + i) & 0xFFFF] = static_cast<uint8_t>(bytes[i]);
  impl_->FixChecksum();
}
void Instrument::SetIdentityRecord(int record, std::string_view text) {
  if (record < 1 || record > 15) return;
  std::string r(text.substr(0, 11));
  r.resize(11, ' ');
  WriteEeprom(static_cast<uint16_t>(11 * (record - 1)), r);
}
const std::vector<uint8_t>& Instrument::Eeprom() const { return impl_->eeprom; }
void Instrument::SetFlashFile(std::string_view contents) { impl_->SetFlash(contents); }
void Instrument::ExternalTrigger(bool risingEdge) {
  auto& s = impl_->sweep;
  const int mode = impl_->st.triggerMode;
  if (s.active && s.waiting && ((mode == 1 && risingEdge) || (mode == 2 && !risingEdge)))
    impl_->BeginSweep();
}

void Instrument::Receive(const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) impl_->Receive(data[i]);
}
size_t Instrument::Available() {
  impl_->Pump();
  return impl_->Ready();
}
uint32_t Instrument::MsUntilAvailable() {
  if (Available() > 0) return 0;
  return impl_->MsUntilDue();
}
size_t Instrument::Take(uint8_t* buf, size_t n) {
  auto& s = *impl_;
  n = std::min(n, s.Ready());
  std::memcpy(buf, s.out.data() + s.outPos, n);
  s.outPos += n;
  if (s.outPos == s.out.size()) {
    s.outBase += s.out.size();
    s.out.clear();
    s.outPos = 0;
  } else if (s.outPos >= 65536 && 2 * s.outPos >= s.out.size()) {
    // A host that never drains the queue completely: drop what it has read.
    s.out.erase(s.out.begin(), s.out.begin() + static_cast<std::ptrdiff_t>(s.outPos));
    s.outBase += s.outPos;
    s.outPos = 0;
  }
  return n;
}
void Instrument::PurgeOutput() {
  auto& s = *impl_;
  s.outBase += s.out.size();
  s.out.clear();
  s.outPos = 0;
  s.stalled = false;
  s.readError = false;
}
bool Instrument::TakeReadError() {
  auto& s = *impl_;
  if (!s.readError || s.outBase + s.outPos < s.readErrorAt || s.out.size() == s.outPos)
    return false;
  s.readError = false;
  s.Note("read fails with a device error");
  return true;
}
void Instrument::InjectFault(LinkFault fault) { impl_->faults.push_back(std::move(fault)); }
void Instrument::Stray(std::string_view bytes, uint32_t delayMs) {
  impl_->strays.emplace_back(std::string(bytes), platform::clock::Now() + delayMs);
}
int Instrument::SweepCount() const { return impl_->sweepNumber; }

const FirmwareState& Instrument::State() const { return impl_->st; }
std::vector<PlanPoint> Instrument::Plan() const { return impl_->Plan(); }
PlanPoint Instrument::PointAt(uint32_t wordAddress) const {
  return impl_->Decode(wordAddress, impl_->st.ifbwIndex);
}
bool Instrument::SweepActive() const { return impl_->sweep.active; }
const std::vector<PointTruth>& Instrument::SweepTruth() const { return impl_->truth; }
PointTruth Instrument::Expected(double fHz, double levelDbm, int ifbwIndex) const {
  PlanPoint p;
  p.fHz = fHz;
  p.rfOn = true;
  p.levelDbm = levelDbm;
  p.ifbwIndex = std::clamp(ifbwIndex, 0, 10);
  p.receiverHz = fHz;
  p.rf.outHz = fHz;
  p.lo.outHz = fHz + kIfHz;
  p.rf.locked = p.lo.locked = true;
  return impl_->Measure(p, true, true, false);
}
const std::vector<LogEntry>& Instrument::Log() const { return impl_->log; }
std::string Instrument::LogText() const {
  std::string s;
  char buf[32];
  for (const auto& e : impl_->log) {
    std::snprintf(buf, sizeof buf, "%10u ms  ", static_cast<unsigned>(e.timeMs));
    s += buf;
    if (!e.bytes.empty()) {
      // The head in letters, the arguments in hex.
      const size_t head = e.bytes[0] == 'Y' && e.bytes.size() > 1 ? 2 : 1;
      s += e.bytes.substr(0, head) + FwHex(e.bytes.substr(head));
      if (e.record.present) {
        char rec[112];
        std::snprintf(rec, sizeof rec, "  [%.1f Hz, LO %.1f Hz, DAC %d, %.2f dBm%s]",
                      e.record.fHz, e.record.loHz, e.record.dacWord, e.record.levelDbm,
                      e.record.rfOn ? "" : ", RF off");
        s += rec;
      }
      if (!e.note.empty()) s += "  ";
    }
    s += e.note + "\n";
  }
  return s;
}
void Instrument::ClearLog() { impl_->log.clear(); }
void Instrument::SetLogLimit(size_t entries) { impl_->logLimit = entries; }
void Instrument::Note(std::string text) { impl_->Note(std::move(text)); }

double ReceiverNoiseRms(double bandwidthHz) { return kNoiseAt10Hz * std::sqrt(bandwidthHz / 10); }

}  // namespace simulator
