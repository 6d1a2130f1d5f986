/*
 * Takes one measured point at a time off the USB link and turns it into receiver voltages or
 * S-parameter ratios. ReadRecord fetches the raw bytes, Scaled converts them to complex values,
 * and each reader stores the scaled set in the shared PointReaders state before forming its
 * ratios. RecordsPossible later judges that stored set, so it has to run before the next read
 * replaces it. The two-direction readers also take per-point factory corrections from the same
 * state; InterpolateFactoryCorrection must have filled them for the sweep's start and step first.
 * A short record makes a reader return false with its outputs untouched.
 */
#include "link/pointreaders.h"

#include <limits>

#include <cmath>
#include <cstring>

#include "link/cwtiming.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "link/tables.h"
#include "platform/rterror.h"
#include "rfmath/bytepack.h"
#include "rfmath/complex.h"
#include "rfmath/cspline.h"

namespace {

constexpr size_t kWordBytes = 4;
constexpr int kRecordWords = 8;
constexpr size_t kBlockBytes = 128;
constexpr int kReceivers = 4;
constexpr int kOverloadPanel = 3;

// Receivers in record order.
enum Receiver : int { A1 = 0, A2 = 1, B1 = 2, B2 = 3 };

// One record as it arrived: eight words, or four blocks.
struct RawRecord {
  bool block = false;
  bool fits = true;  // a point record, or blocks whose values fit one tone each
  // Sized for the larger form, 4 blocks of 128 = 512 bytes. A point record fills only the first 32
  // and leaves the rest unset, so check block before reading past them.
  uint8_t bytes[kReceivers * kBlockBytes];
};

// Takes one record off the link. Stops at the first incomplete word or block.
bool ReadRecord(int16_t lowFreq, int16_t bandwidthIndex, RawRecord& r) {
  PointReaderState& s = PointReaders();
  // Any non-zero lowFreq selects the block form.
  r.block = lowFreq != 0;
  r.fits = true;
  if (!r.block) return UsbReadWords(r.bytes, kRecordWords, kWordBytes) == kRecordWords * kWordBytes;
  for (int b = 0; b < kReceivers; ++b) {
    UsbReadBlock128(s.blockBuffer);
    // The blocks after a short one are not requested, and bytes then holds only the receivers
    // copied so far; the caller must drop the record.
    if (s.blockBuffer.size() < kBlockBytes) return false;
    std::memcpy(r.bytes + kBlockBytes * b, s.blockBuffer.data(), kBlockBytes);
  }
  const std::span<const uint8_t> all(r.bytes);
  // The fit test waits until all four blocks are in, so a misfit never leaves part of the record
  // unread on the link. A misfit is not a read failure: the record still counts as read and only
  // carries fits = false.
  for (int b = 0; b < kReceivers && r.fits; ++b)
    r.fits = BlockSamplesFit(all.subspan(kBlockBytes * b, kBlockBytes), bandwidthIndex);
  return true;
}

// Counts a record that came up short once, whichever word or block was missing. Callers return
// false straight away, before storing readings or writing outputs.
bool ReadRecordOrReport(int16_t lowFreq, int16_t bandwidthIndex, RawRecord& r) {
  if (ReadRecord(lowFreq, bandwidthIndex, r)) return true;
  ++PointReaders().ShortRecords;
  return false;
}

struct Cx {
  double re = 0, im = 0;
};

// Picks one receiver's bytes by its place in the record. For B1 (2), a point record has the real
// word at bytes 16 to 19 and the imaginary word at 20 to 23; a block record has the whole block at
// 256 to 383.
Cx Scaled(const RawRecord& r, Receiver which, int16_t bandwidthIndex) {
  const std::span<const uint8_t> all(r.bytes);
  Cx v;
  if (r.block)
    ScaleBlockReading(all.subspan(kBlockBytes * which, kBlockBytes), bandwidthIndex, 0, v.re, v.im);
  else
    ScaleReceiverReading(all.subspan(8 * which, kWordBytes), all.subspan(8 * which + 4, kWordBytes),
                         bandwidthIndex, 1, v.re, v.im);
  return v;
}

Cx Mul(Cx a, Cx b) {
  Cx r;
  CMul(a.re, a.im, b.re, b.im, r.re, r.im);
  return r;
}
Cx Div(Cx a, Cx b) {
  Cx r;
  CDiv(a.re, a.im, b.re, b.im, r.re, r.im);
  return r;
}
// A sum that is no longer finite goes to Fault here instead of travelling on into the ratios. Sub
// is built on Add and so gets the same check.
Cx Add(Cx a, Cx b) {
  const Cx r{a.re + b.re, a.im + b.im};
  if (!rfmath::detail::Finite(r.re, r.im)) [[unlikely]]
    rfmath::detail::Fault(a.re, a.im, b.re, b.im);
  return r;
}
Cx Sub(Cx a, Cx b) { return Add(a, Cx{-b.re, -b.im}); }

// Status panel 3 at once; one beep per Timer2 period.
void WarnOverload(const char* text) {
  const StatusPanels& panels = MainStatusPanels();
  // Each hook may be unset, so each is tested before its call; without a host the warning does
  // nothing.
  if (panels.SetText) panels.SetText(kOverloadPanel, text);
  if (panels.Refresh) panels.Refresh();
  const OverloadHooks& h = OverloadHost();
  // Read before StartTimer2 below: asked afterwards, the timer could already be running and the
  // beep would be lost.
  const bool timer2Running = h.Timer2Enabled && h.Timer2Enabled();
  if (!timer2Running && h.Beep) h.Beep();
  if (h.StartTimer2) h.StartTimer2();
}

double Magnitude(Cx v) { return std::sqrt(v.re * v.re + v.im * v.im); }
// Cheaper than Magnitude and never smaller, at most about 1.41 times as large: 3 + 4i gives 7 here
// and 5 there. ReadPointBoth tests its levels with this sum, so it can warn at a level the
// one-direction readers let pass.
double SumOfParts(Cx v) { return std::abs(v.re) + std::abs(v.im); }

// The receiver's words (two of a point record, 32 of a block) at the limit.
bool Clipped(const RawRecord& r, Receiver which) {
  const std::span<const uint8_t> all(r.bytes);
  return r.block ? WordsAtLimit(all.subspan(kBlockBytes * which, kBlockBytes))
                 : WordsAtLimit(all.subspan(8 * which, 2 * kWordBytes));
}

// Packs the scaled values with the record's fit flag and clip mask. It also overwrites
// LastSamplesFit, so a reader that takes two records has to combine the two flags itself
// afterwards.
ReceiverReadings Readings(const RawRecord& r, Cx a1, Cx a2, Cx b1, Cx b2) {
  PointReaders().LastSamplesFit = r.fits;
  uint8_t clipped = 0;
  // Bit k stands for receiver k in record order: A1 and B2 clipped give 1 | 8 = 9. Over tests the
  // same bits.
  for (Receiver k : {A1, A2, B1, B2})
    if (Clipped(r, k)) clipped = static_cast<uint8_t>(clipped | 1u << k);
  return {a1.re, a1.im, a2.re, a2.im, b1.re, b1.im, b2.re, b2.im, r.fits, clipped};
}

// The Part's level test, or a clipped word: an overload either way.
bool Over(const ReceiverReadings& r, Receiver k, double level) {
  return level > kOverloadLevel || (r.clipped & (1u << k)) != 0;
}

void Put(Cx v, double& re, double& im) {
  re = v.re;
  im = v.im;
}

// Points count from 1, the arrays from 0: point 1 gives index 0, and kMaxPoints gives the last
// entry. Anything outside raises a subscript error.
int PointIndex(int16_t point) {
  if (point < 1 || point > kMaxPoints) rt::Raise(rt::ErrSubscript);
  return point - 1;
}

// A factory table pair that was never loaded (all zero) or holds garbage
// (an erased EEPROM reads as NaN) is not used.
bool TablePairUsable(const std::array<float, kFactoryCorrectionEntries>& re,
                     const std::array<float, kFactoryCorrectionEntries>& im) {
  bool any = false;
  for (int k = 0; k < kFactoryCorrectionEntries; ++k) {
    // One non-finite entry rejects the whole pair, since a spline runs through every entry and
    // would spread it to its neighbours.
    if (!std::isfinite(re[k]) || !std::isfinite(im[k])) return false;
    any = any || re[k] != 0 || im[k] != 0;
  }
  return any;
}

}  // namespace

// For callers that cannot go on without the point: turns a reader's false into a raised error
// carrying kShortRecordMessage.
void RequireRecord(bool read) {
  if (!read) rt::Raise(57, "", kShortRecordMessage);
}


PointReaderState::PointReaderState() {
  // 1 + 0i is the neutral divisor, so ReadPointBoth leaves the transmission ratios unchanged until
  // a factory correction has been interpolated.
  FacNormPoint[FacNormS21Re].fill(1.0);
  FacNormPoint[FacNormS21Im].fill(0.0);
  FacNormPoint[FacNormS12Re].fill(1.0);
  FacNormPoint[FacNormS12Im].fill(0.0);
  wordBuffer.reserve(2 * kWordBytes);
  blockBuffer.reserve(2 * kBlockBytes);
}

PointReaderState& PointReaders() { return platform::ModuleState<PointReaderState>(); }
OverloadHooks& OverloadHost() { return platform::ModuleState<OverloadHooks>(); }

// True when a word holds the largest or smallest 32-bit value. Trailing bytes that do not make a
// whole word are ignored, and an empty span gives false.
bool WordsAtLimit(std::span<const uint8_t> bytes) {
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const int32_t v = BytesToLong(bytes.subspan(at, 4));
    if (v == std::numeric_limits<int32_t>::max() || v == std::numeric_limits<int32_t>::min())
      return true;
  }
  return false;
}

void ScaleReceiverReading(std::span<const uint8_t> reBytes, std::span<const uint8_t> imBytes,
                          int16_t bandwidthIndex, double k, double& re, double& im) {
  const int32_t rawRe = BytesToLong(reBytes);
  const int32_t rawIm = BytesToLong(imBytes);
  // An index outside the table counts as 0 samples and so ends in the division-by-zero error
  // below, not in a read past the table.
  const double samples =
      bandwidthIndex >= 0 && bandwidthIndex < static_cast<int16_t>(SamplesPerBandwidth.size())
          ? SamplesPerBandwidth[bandwidthIndex]
          : 0;
  const double divisor = k * samples;
  if (divisor == 0) rt::Raise(rt::ErrDivByZero);
  // The division is done in double, so no fraction is lost. With k = 1 and 10 samples, a raw
  // 2621440 becomes 262144 after the division and 8.192 as the result.
  const double r = rawRe / divisor * 8.192 / 262144;
  const double i = rawIm / divisor * 8.192 / 262144;
  if (!rfmath::detail::Finite(r, i)) [[unlikely]]
    rfmath::detail::Fault(k);
  re = r;
  im = i;
}

bool ReadPointPort2WithRef(double& s11Re, double& s11Im, double& s21Re, double& s21Im,
                           double& a1Re, double& a1Im, int16_t bandwidthIndex, int16_t lowFreq) {
  RawRecord r;
  if (!ReadRecordOrReport(lowFreq, bandwidthIndex, r)) return false;
  const Cx a1 = Scaled(r, A1, bandwidthIndex);
  const Cx a2 = Scaled(r, A2, bandwidthIndex);
  const Cx b1 = Scaled(r, B1, bandwidthIndex);
  const Cx b2 = Scaled(r, B2, bandwidthIndex);
  // Stored before the ratios are formed; got refers to the stored copy, so the overload test below
  // sees the same values and clip mask that RecordsPossible will.
  const ReceiverReadings& got = PointReaders().LastForward = Readings(r, a1, a2, b1, b2);
  Put(Div(b1, a1), s11Re, s11Im);
  Put(Div(b2, a1), s21Re, s21Im);
  Put(a1, a1Re, a1Im);
  if (Over(got, B2, Magnitude(b2))) WarnOverload(kPort2Overload);
  return true;
}

bool ReadPointPort2(double& s11Re, double& s11Im, double& s21Re, double& s21Im,
                    int16_t bandwidthIndex, int16_t lowFreq) {
  double a1Re, a1Im;  // the reference reading, not wanted here
  return ReadPointPort2WithRef(s11Re, s11Im, s21Re, s21Im, a1Re, a1Im, bandwidthIndex, lowFreq);
}

// The mirror of ReadPointPort2: the wave a2 is the reference, the readings go to LastReverse, and
// the receiver watched for overload is B1, the one on the transmission side.
bool ReadPointPort1(double& s22Re, double& s22Im, double& s12Re, double& s12Im,
                    int16_t bandwidthIndex, int16_t lowFreq) {
  RawRecord r;
  if (!ReadRecordOrReport(lowFreq, bandwidthIndex, r)) return false;
  const Cx a1 = Scaled(r, A1, bandwidthIndex);
  const Cx a2 = Scaled(r, A2, bandwidthIndex);
  const Cx b1 = Scaled(r, B1, bandwidthIndex);
  const Cx b2 = Scaled(r, B2, bandwidthIndex);
  const ReceiverReadings& got = PointReaders().LastReverse = Readings(r, a1, a2, b1, b2);
  Put(Div(b2, a2), s22Re, s22Im);
  Put(Div(b1, a2), s12Re, s12Im);
  if (Over(got, B1, Magnitude(b1))) WarnOverload(kPort1Overload);
  return true;
}

bool ReadPointReceivers(double& a1Re, double& a1Im, double& b1Re, double& b1Im, double& a2Re,
                        double& a2Im, double& b2Re, double& b2Im, int16_t bandwidthIndex,
                        int16_t lowFreq) {
  RawRecord r;
  if (!ReadRecordOrReport(lowFreq, bandwidthIndex, r)) return false;
  const Cx a1 = Scaled(r, A1, bandwidthIndex);
  const Cx a2 = Scaled(r, A2, bandwidthIndex);
  const Cx b1 = Scaled(r, B1, bandwidthIndex);
  const Cx b2 = Scaled(r, B2, bandwidthIndex);
  // Stored as the forward set whichever port is driven. This reader forms no ratios and gives no
  // overload warning.
  PointReaders().LastForward = Readings(r, a1, a2, b1, b2);
  Put(a1, a1Re, a1Im);
  Put(b1, b1Re, b1Im);
  Put(a2, a2Re, a2Im);
  Put(b2, b2Re, b2Im);
  return true;
}

bool ReadPointDiagnostics(double& fa1Re, double& fa1Im, double& fb1Re, double& fb1Im,
                          double& fa2Re, double& fa2Im, double& fb2Re, double& fb2Im,
                          double& ra1Re, double& ra1Im, double& rb1Re, double& rb1Im,
                          double& ra2Re, double& ra2Im, double& rb2Re, double& rb2Im,
                          int16_t bandwidthIndex, int16_t lowFreq, int16_t point) {
  // Checked before the link is touched, so a bad point number raises without taking a record away
  // from the next read.
  const int k = PointIndex(point);
  RawRecord f, r;
  if (!ReadRecordOrReport(lowFreq, bandwidthIndex, f) ||
      !ReadRecordOrReport(lowFreq, bandwidthIndex, r))
    return false;
  const Cx fa1 = Scaled(f, A1, bandwidthIndex), fa2 = Scaled(f, A2, bandwidthIndex);
  const Cx fb1 = Scaled(f, B1, bandwidthIndex), fb2 = Scaled(f, B2, bandwidthIndex);
  const Cx ra1 = Scaled(r, A1, bandwidthIndex), ra2 = Scaled(r, A2, bandwidthIndex);
  const Cx rb1 = Scaled(r, B1, bandwidthIndex), rb2 = Scaled(r, B2, bandwidthIndex);
  Cx fa2c = fa2, ra1c = ra1;
  PointReaderState& s = PointReaders();
  s.LastForward = Readings(f, fa1, fa2, fb1, fb2);
  s.LastReverse = Readings(r, ra1, ra2, rb1, rb2);
  // Readings left only the second record's flag here; the point fits only if both records do.
  s.LastSamplesFit = f.fits && r.fits;
  if (!Link().CorrectionsOff) {
    const Cx cF{s.FacCorrPoint[FacCorrForwardRe][k], s.FacCorrPoint[FacCorrForwardIm][k]};
    const Cx cR{s.FacCorrPoint[FacCorrReverseRe][k], s.FacCorrPoint[FacCorrReverseIm][k]};
    // Adding cF times fb2 makes fa2 / fb2 come out as gF + cF, the corrected switch term
    // ReadPointBoth uses; ra1 is treated likewise with cR and rb1.
    fa2c = Add(fa2, Mul(cF, fb2));
    ra1c = Add(ra1, Mul(cR, rb1));
  }
  Put(fa1, fa1Re, fa1Im);
  Put(fb1, fb1Re, fb1Im);
  Put(fa2c, fa2Re, fa2Im);
  Put(fb2, fb2Re, fb2Im);
  Put(ra1c, ra1Re, ra1Im);
  Put(rb1, rb1Re, rb1Im);
  Put(ra2, ra2Re, ra2Im);
  Put(rb2, rb2Re, rb2Im);
  return true;
}

bool ReadPointBoth(double& s11Re, double& s11Im, double& s21Re, double& s21Im, double& s12Re,
                   double& s12Im, double& s22Re, double& s22Im, int16_t bandwidthIndex,
                   int16_t lowFreq, int16_t point) {
  const int k = PointIndex(point);
  RawRecord f, r;
  if (!ReadRecordOrReport(lowFreq, bandwidthIndex, f) ||
      !ReadRecordOrReport(lowFreq, bandwidthIndex, r))
    return false;
  const Cx fa1 = Scaled(f, A1, bandwidthIndex), fa2 = Scaled(f, A2, bandwidthIndex);
  const Cx fb1 = Scaled(f, B1, bandwidthIndex), fb2 = Scaled(f, B2, bandwidthIndex);
  const Cx ra1 = Scaled(r, A1, bandwidthIndex), ra2 = Scaled(r, A2, bandwidthIndex);
  const Cx rb1 = Scaled(r, B1, bandwidthIndex), rb2 = Scaled(r, B2, bandwidthIndex);
  PointReaders().LastForward = Readings(f, fa1, fa2, fb1, fb2);
  PointReaders().LastReverse = Readings(r, ra1, ra2, rb1, rb2);
  PointReaders().LastSamplesFit = f.fits && r.fits;

  // Switch terms: the wave at the port that is not driven, relative to the one received there.
  // They describe the imperfect termination that the equations below remove.
  const Cx gR = Div(ra1, rb1);
  const Cx gF = Div(fa2, fb2);
  Cx s21m = Div(fb2, fa1);
  Cx s12m = Div(rb1, ra2);
  const Cx s11r = Div(fb1, fa1);
  const Cx s22r = Div(rb2, ra2);

  const PointReaderState& s = PointReaders();
  const bool corrected = !Link().CorrectionsOff;
  // Both stay zero when corrections are off, so the determinant needs no separate case.
  Cx cR, cF;
  if (corrected) {
    s21m = Div(s21m, Cx{s.FacNormPoint[FacNormS21Re][k], s.FacNormPoint[FacNormS21Im][k]});
    s12m = Div(s12m, Cx{s.FacNormPoint[FacNormS12Re][k], s.FacNormPoint[FacNormS12Im][k]});
    cR = {s.FacCorrPoint[FacCorrReverseRe][k], s.FacCorrPoint[FacCorrReverseIm][k]};
    cF = {s.FacCorrPoint[FacCorrForwardRe][k], s.FacCorrPoint[FacCorrForwardIm][k]};
  }

  // Solves b1 = S11 a1 + S12 a2 and b2 = S21 a1 + S22 a2 for both drive directions at once.
  // Uncorrected example: s11r = 0.1, both transmission ratios 0.5, both switch terms 0.1. Then t =
  // 0.25, d = 1 - 0.25 * 0.01 = 0.9975, n11 = 0.1 - 0.025 = 0.075, and S11 is about 0.0752. With
  // both switch terms zero, d is 1 and the ratios pass through.
  const Cx t = Mul(s21m, s12m);
  const Cx d = Sub(Cx{1, 0}, Mul(Mul(t, Add(gR, cR)), Add(gF, cF)));

  Cx n11 = Sub(s11r, Mul(t, gF));
  if (corrected) n11 = Sub(n11, Mul(t, cF));
  const Cx u = Mul(s22r, s21m);
  Cx n21 = Sub(s21m, Mul(u, gF));
  if (corrected) n21 = Sub(n21, Mul(u, cF));
  const Cx v = Mul(s11r, s12m);
  Cx n12 = Sub(s12m, Mul(v, gR));
  if (corrected) n12 = Sub(n12, Mul(v, cR));
  // The far-port path is in both transmission ratios and in neither switch
  // term: every product of the two ratios is taken normalised, in S22 as in
  // S11 and the determinant.
  Cx n22 = Sub(s22r, Mul(t, gR));
  if (corrected) n22 = Sub(n22, Mul(t, cR));

  Put(Div(n11, d), s11Re, s11Im);
  Put(Div(n21, d), s21Re, s21Im);
  Put(Div(n12, d), s12Re, s12Im);
  Put(Div(n22, d), s22Re, s22Im);

  const ReceiverReadings& forward = PointReaders().LastForward;
  // Both tests write the same panel; when both trip, the port 1 text is set last.
  if (Over(forward, B2, SumOfParts(fb2))) WarnOverload(kPort2Overload);
  if (Over(forward, B1, SumOfParts(fb1))) WarnOverload(kPort1Overload);
  return true;
}

bool ReadingsPossible(const ReceiverReadings& r, bool reverse, double levelDbm) {
  if (!r.samplesFit) return false;
  const double parts[8] = {r.a1Re, r.a1Im, r.a2Re, r.a2Im, r.b1Re, r.b1Im, r.b2Re, r.b2Im};
  // Written as a negated <= so that a NaN reading fails too.
  for (double v : parts)
    if (!(std::abs(v) <= kReadableLimit)) return false;
  // NaN means the source level is unknown: only the fit and the readable range are judged.
  if (std::isnan(levelDbm)) return true;
  // Squared magnitudes against squared bounds, the bounds made once per
  // level: a sweep's points mostly share one, and the powers were a tenth of
  // reading a point.
  struct Bounds {
    // The NaN start level equals nothing, so the first call on each thread computes the bounds.
    double level = std::nan(""), below2 = 0, above2 = 0;
  };
  thread_local Bounds b;
  if (!(b.level == levelDbm)) {
    // Divided by 10, not 20, because the bound is compared with a squared magnitude: a sum of -20
    // dB gives 0.01, which is a magnitude of 0.1.
    b.below2 = std::pow(10.0, (levelDbm + kIncidentBelowDb) / 10);
    b.above2 = std::pow(10.0, (levelDbm + kIncidentAboveDb) / 10);
    b.level = levelDbm;
  }
  const double incident2 = reverse ? r.a2Re * r.a2Re + r.a2Im * r.a2Im
                                   : r.a1Re * r.a1Re + r.a1Im * r.a1Im;
  return incident2 >= b.below2 && incident2 <= b.above2;
}

bool RecordsPossible(int32_t index, bool bothDirections) {
  const PointReaderState& s = PointReaders();
  // In demo mode the level test is switched off by passing NaN.
  const double level = Link().DemoActive ? std::nan("") : SweepPointLevelDbm(index);
  return ReadingsPossible(s.LastForward, false, level) &&
         (!bothDirections || ReadingsPossible(s.LastReverse, true, level));
}

void InterpolateFactoryCorrection(double startHz, double stepHz, int32_t points) {
  // Too many points raise before anything is written. Fewer than one leaves the arrays as they
  // were, and entries from index points onwards also keep their earlier values.
  if (points > kMaxPoints) rt::Raise(rt::ErrSubscript);
  if (points < 1) return;
  const auto& tables = InstrumentTables().FactoryCorrectionTables;
  // Pairs (re, im): tables 1-2 reverse correction, 3-4 forward, 5-6 normalisation.
  const bool reverseUsable = TablePairUsable(tables[0], tables[1]);
  const bool forwardUsable = TablePairUsable(tables[2], tables[3]);
  const bool normUsable = TablePairUsable(tables[4], tables[5]);
  const bool use[6] = {reverseUsable, reverseUsable, forwardUsable,
                       forwardUsable, normUsable,    normUsable};

  CSplineObject spline[6];
  for (int t = 0; t < 6; ++t) {
    // An unusable pair gets no spline; at() then returns the neutral value passed as absent.
    if (!use[t]) continue;
    for (int k = 0; k < kFactoryCorrectionEntries; ++k)
      spline[t].XYAdd(kFactoryStartHz + kFactoryStepHz * k, tables[t][k]);
    spline[t].DoCoeffs();
  }
  auto at = [&](int t, double f, double absent) {
    return use[t] ? spline[t].GetY(f).value_or(0.0) : absent;
  };

  PointReaderState& s = PointReaders();
  for (int32_t i = 0; i < points; ++i) {
    const double f = startHz + stepHz * i;
    // Neutral values: dividing by 1 + 0i and adding 0 change nothing. They stand for frequencies
    // below the first table entry, where the tables give no support.
    double normRe = 1, normIm = 0, revRe = 0, revIm = 0, fwdRe = 0, fwdIm = 0;
    if (f >= kFactoryStartHz) {
      normRe = at(4, f, 1);
      normIm = at(5, f, 0);
      revRe = at(0, f, 0);
      revIm = at(1, f, 0);
      fwdRe = at(2, f, 0);
      fwdIm = at(3, f, 0);
    }
    // One normalisation pair serves both transmission directions.
    s.FacNormPoint[FacNormS21Re][i] = normRe;
    s.FacNormPoint[FacNormS21Im][i] = normIm;
    s.FacNormPoint[FacNormS12Re][i] = normRe;
    s.FacNormPoint[FacNormS12Im][i] = normIm;
    s.FacCorrPoint[FacCorrReverseRe][i] = revRe;
    s.FacCorrPoint[FacCorrReverseIm][i] = revIm;
    s.FacCorrPoint[FacCorrForwardRe][i] = fwdRe;
    s.FacCorrPoint[FacCorrForwardIm][i] = fwdIm;
  }
}
