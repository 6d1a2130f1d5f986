#include "link/cwtiming.h"

#include <cmath>

#include "link/exchange.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "rfmath/bytepack.h"
#include "rfmath/complex.h"
#include "state/sweepplan.h"

namespace {

constexpr int kBlockSamples = 16;
constexpr int kCwBlockBytes = 128;
constexpr int kMinBlockBandwidth = 2;

// cos and sin of pi n / 4, the tone the block reduction hears.
constexpr double kHalfRoot2 = 0.70710678118654752440;
constexpr double kToneCos[8] = {1, kHalfRoot2, 0, -kHalfRoot2, -1, -kHalfRoot2, 0, kHalfRoot2};
constexpr double kToneSin[8] = {0, kHalfRoot2, 1, kHalfRoot2, 0, -kHalfRoot2, -1, -kHalfRoot2};
// What one count of an accumulated sum is worth (8.192 / 262144).
constexpr double kUnitsPerCount = 8.192 / 262144;

std::array<double, kBlockFilterTapCount> FilterTaps() {
  // Windowed sinc with a Blackman window; both end taps come out 0.
  std::array<double, kBlockFilterTapCount> h{};
  double sum = 0;
  for (int j = 0; j < kBlockFilterTapCount; ++j) {
    const int d = j - 8;
    const double s = d == 0 ? 0.816814089 : std::sin(0.816814089 * d) / d;
    const double w =
        0.42 - 0.5 * std::cos(6.2831853 * j / 16) + 0.08 * std::cos(12.5663706 * j / 16);
    h[j] = s * w;
    sum += h[j];
  }
  for (double& v : h) v /= sum;
  return h;
}

// "YU" and its eight words; false when fewer than 32 bytes came.
// Under the counted-reply guard: a reply that did not frame (a stray byte
// in it, a byte lost, a recovery) fails as a short one does, and the next
// reading starts on an emptied link.
bool ReadCwRecord(uint8_t (&words)[32]) {
  CountedReply exchange(CountedReply::Empty::kPurge);
  UsbWrite(protocol::CwReading());
  auto& s = PointReaders();
  for (int w = 0; w < 8; ++w) {
    UsbRead(4, s.wordBuffer);
    if (s.wordBuffer.size() < 4) {
      ++s.ShortRecords;
      exchange.Restart(CountedReply::Empty::kDrain);
      return false;
    }
    for (int b = 0; b < 4; ++b) words[4 * w + b] = static_cast<uint8_t>(s.wordBuffer[b]);
  }
  // What a reply that did not frame left over must not meet the next
  // command's acknowledgement.
  if (exchange.Framed()) return true;
  exchange.Restart(CountedReply::Empty::kDrain);
  return false;
}

// Receiver r (0 a1, 1 a2, 2 b1, 3 b2) of a record.
void Receiver(const uint8_t (&words)[32], int r, double& re, double& im) {
  const std::span<const uint8_t> all(words);
  ScaleReceiverReading(all.subspan(8 * r, 4), all.subspan(8 * r + 4, 4), Plan().IFBWIndex, 1, re,
                       im);
}

}  // namespace

CwTimingState::CwTimingState() : BlockFilterTaps(FilterTaps()) {}

CwTimingState& CwTiming() { return platform::ModuleState<CwTimingState>(); }
CwTimingHooks& CwTimingHost() { return platform::ModuleState<CwTimingHooks>(); }

int32_t CwTimeWord(float ms) {
  const double word = std::nearbyint(static_cast<double>(ms) * kCwWordsPerMs);
  if (!(word <= kCwWordMax)) return kCwWordMax;  // also a time that is not a number
  if (word < 0) return 0;
  return static_cast<int32_t>(word);
}

void SetCwTimePerPoint(bool on, float ms) {
  const CwTimingHooks& host = CwTimingHost();
  const bool timer1WasOn = host.Timer1Enabled && host.Timer1Enabled();
  EnableTimer1(false);
  SweepPlanState& plan = Plan();
  if (on) {
    if (!(ms >= kCwTimeMinMs)) ms = kCwTimeMinMs;
    if (ms > kCwTimeMaxMs) ms = kCwTimeMaxMs;
    UsbWrite(protocol::CwTime(1, CwTimeWord(ms)));
    ReadAck();
    plan.CWMode = true;
    plan.CWTimePerPoint = ms;
  } else {
    UsbWrite(protocol::CwTime(0, protocol::kCwTimeOffWord));
    ReadAck();
    plan.CWMode = false;
    plan.CWTimePerPoint = kCwTimeOffMs;
  }
  EnableTimer1(timer1WasOn);
  const std::string shown = rt::CStr(plan.CWTimePerPoint);
  if (host.ShowCalCwTime) host.ShowCalCwTime(shown);
  if (host.ShowEnhanceCwTime) host.ShowEnhanceCwTime(shown);
  plan.CWTimeLoaded = plan.CWTimePerPoint;
}

void ApplyCalCwTime() {
  if (!Plan().CWMode) return;
  CwTiming().SavedCwTime = Plan().CWTimePerPoint;
  SetCwTimePerPoint(true, kCwTimeCalMs);
}

void RestoreCwTime() {
  if (!Plan().CWMode) return;
  const float saved = CwTiming().SavedCwTime;
  Plan().CWTimePerPoint = saved;
  SetCwTimePerPoint(true, saved);
}

bool ReadCwIncident(double& re, double& im) {
  uint8_t words[32];
  if (!ReadCwRecord(words)) return false;
  Receiver(words, 0, re, im);
  return true;
}

bool ReadCwReceived(double& re, double& im) {
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  // TavrinLink asks for the two words of the reading alone.
  CountedReply exchange(CountedReply::Empty::kPurge);
  UsbWrite("Y0Y1");
  const ByteString reply = UsbRead(8);
  if (reply.size() < 8 || !exchange.Framed()) {
    exchange.Restart(CountedReply::Empty::kDrain);
    return false;
  }
  const std::span<const uint8_t> pair(reinterpret_cast<const uint8_t*>(reply.data()), 8);
  ScaleReceiverReading(pair.subspan(0, 4), pair.subspan(4, 4), Plan().IFBWIndex, 1, re, im);
  return true;
#else
  uint8_t words[32];
  if (!ReadCwRecord(words)) return false;
  Receiver(words, 3, re, im);
  return true;
#endif
}

bool ReadCwRatio(double& re, double& im, double& magnitude) {
  uint8_t words[32];
  if (!ReadCwRecord(words)) return false;
  double a1Re, a1Im, b2Re, b2Im;
  Receiver(words, 0, a1Re, a1Im);
  Receiver(words, 3, b2Re, b2Im);
  PointReaders().LastCwB2Clipped = WordsAtLimit(std::span<const uint8_t>(words).subspan(24, 8));
  CDiv(b2Re, b2Im, a1Re, a1Im, re, im);
  magnitude = CMag(b2Re, b2Im);
  return true;
}

void ScaleBlockReading(std::span<const uint8_t> block, int16_t bandwidthIndex, double /*unused*/,
                       double& re, double& im) {
  if (block.size() < static_cast<size_t>(kCwBlockBytes)) rt::Raise(rt::ErrSubscript);
  const int16_t b = bandwidthIndex < kMinBlockBandwidth ? int16_t{kMinBlockBandwidth} : bandwidthIndex;
  // One run of 32 values, real and imaginary parts interleaved; the filter
  // runs over the run as it is.
  double x[2 * kBlockSamples];
  for (int m = 0; m < kBlockSamples; ++m)
    ScaleReceiverReading(block.subspan(8 * m, 4), block.subspan(8 * m + 4, 4), b, 1, x[2 * m],
                         x[2 * m + 1]);
  const auto& h = CwTiming().BlockFilterTaps;
  double y[2 * kBlockSamples] = {};
  for (int j = 16; j < 32; ++j) {
    double acc = 0;
    for (int k = 0; k < kBlockFilterTapCount; ++k) acc += x[j - k] * h[k];
    y[j] = acc;
  }
  for (int j = 16; j < 24; ++j) y[j] += y[j + 8];
  const double A = y[16] + y[17];
  const double B = y[18] + y[19];
  const double C = y[20] + y[21];
  const double D = -y[22] - y[23];
  re = (D + B) + (A - C);
  im = (D + B) - (A - C);
}

int32_t BlockSamples(int16_t bandwidthIndex) {
  const int16_t b = bandwidthIndex < kMinBlockBandwidth ? int16_t{kMinBlockBandwidth} : bandwidthIndex;
  return b < static_cast<int16_t>(SamplesPerBandwidth.size()) ? SamplesPerBandwidth[b] : 0;
}

bool BlockSamplesFit(std::span<const uint8_t> block, int16_t bandwidthIndex) {
  if (block.size() < static_cast<size_t>(kCwBlockBytes)) rt::Raise(rt::ErrSubscript);
  const int32_t samples = BlockSamples(bandwidthIndex);
  if (samples <= 0) return false;
  constexpr int kValues = 2 * kBlockSamples;
  // The reading's scale in counts: what the word bound allows a value.
  const double mostCounts = kReadableLimit * samples / kUnitsPerCount;
  double x[kValues];
  for (int n = 0; n < kValues; ++n) {
    x[n] = BytesToLong(block.subspan(4 * n, 4));
    if (std::abs(x[n]) > mostCounts) return false;
  }
  // DC, the alternating offset (the real and imaginary parts' own) and the
  // tone's two phases: bins 0, 16 and 4 of 32, orthogonal over the block.
  double dc = 0, alt = 0, c = 0, s = 0;
  for (int n = 0; n < kValues; ++n) {
    dc += x[n];
    alt += (n % 2 ? -x[n] : x[n]);
    c += x[n] * kToneCos[n % 8];
    s += x[n] * kToneSin[n % 8];
  }
  dc /= kValues;
  alt /= kValues;
  c /= kValues / 2;
  s /= kValues / 2;
  const double bound = kBlockFitFloorCounts + kBlockFitNoiseCounts * std::sqrt(double(samples)) +
                       kBlockFitPart * std::sqrt(c * c + s * s);
  for (int n = 0; n < kValues; ++n) {
    const double fit = dc + (n % 2 ? -alt : alt) + c * kToneCos[n % 8] + s * kToneSin[n % 8];
    if (!(std::abs(x[n] - fit) <= bound)) return false;
  }
  return true;
}

void InitFreqLevel() { CwTiming().BlockFilterTaps = FilterTaps(); }

void SendInitYR() { UsbWrite(protocol::ReceiverSetup()); }
