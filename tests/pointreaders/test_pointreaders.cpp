// Receiver scaling, records short and whole, the overload warning, and the
// factory correction with its gating, against a scripted device.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "../rfmath/raises.h"
#include "reader_fixture.h"

namespace {

using namespace readertest;

// ---------------------------------------------------------------- scaling

struct ScaleRow {
  // Becomes the suffix of the generated test name, so it has to be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  std::string word;
  // Indices 0 to 10 select a sample count; the rows with -1 and 11 sit just outside and must raise
  // a division by zero.
  int16_t index;
  double expected;  // NaN: the call raises `error`
  // Zero means the row expects a normal result; a row that leaves it out therefore checks
  // `expected`.
  int error = 0;
};
// googletest finds this overload by argument lookup and prints the row's name in failure messages
// instead of a dump of the struct's bytes.
void PrintTo(const ScaleRow& r, std::ostream* os) { *os << r.name; }

class Scaling : public testing::TestWithParam<ScaleRow> {};

// One count is worth 8.192 / 262144 = 1/32000 at one sample, and the result is divided further by
// the sample count. The raw word 65536 gives 65536 / 32000 = 2.048 at index 0 and 2.048 / 12 at
// index 4.
TEST_P(Scaling, WordsByBandwidthIndex) {
  const ScaleRow& r = GetParam();
  const auto* b = reinterpret_cast<const uint8_t*>(r.word.data());
  // The span takes its length from the string, which is how the three-byte row reaches the
  // function as a word that is too short. It does not own the bytes; the row does.
  const std::span<const uint8_t> w(b, r.word.size());
  // Arbitrary start values that no row expects, so that a write before the error is raised would
  // show.
  double re = 123, im = 456;
  const int raised = RaisedNumber([&] { ScaleReceiverReading(w, w, r.index, 1, re, im); });
  if (r.error) {
    EXPECT_EQ(raised, r.error);
    EXPECT_EQ(re, 123);  // nothing written
    return;
  }
  ASSERT_EQ(raised, 0);
  // The bound is relative because the expected values run from about 67000 down to 3e-5; 1e-15
  // leaves room for a few rounding steps of a double.
  EXPECT_NEAR(re, r.expected, std::abs(r.expected) * 1e-15);
  // Both parts are given the same word, so they must come out bit for bit equal.
  EXPECT_EQ(im, re);
}

// The length is passed explicitly because the word begins with zero bytes, at which construction
// from a plain literal would stop. The low byte comes first, so the third byte counts 65536.
const std::string k65536("\x00\x00\x01\x00", 4);
INSTANTIATE_TEST_SUITE_P(
    Table, Scaling,
    testing::Values(ScaleRow{"raw65536at0", k65536, 0, 2.048},
                    ScaleRow{"raw65536at10", k65536, 10, 2.048 / 12000},
                    ScaleRow{"minusOneAt0", std::string("\xFF\xFF\xFF\xFF", 4), 0, -3.125e-5},
                    ScaleRow{"mostNegative", std::string("\x00\x00\x00\x80", 4), 0,
                             -2147483648.0 * 3.125e-5},
                    // 1, 2, 4, 8, 12, 24, 120, 240, 1200, 2400, 12000 samples
                    ScaleRow{"fiveAt4", k65536, 4, 2.048 / 12},
                    ScaleRow{"at6", k65536, 6, 2.048 / 120},
                    ScaleRow{"at9", k65536, 9, 2.048 / 2400},
                    ScaleRow{"indexAboveRange", k65536, 11, 0, rt::ErrDivByZero},
                    ScaleRow{"indexNegative", k65536, -1, 0, rt::ErrDivByZero},
                    ScaleRow{"shortWord", std::string("\x00\x00\x01", 3), 0, 0,
                             rt::ErrSubscript}),
    [](const auto& info) { return std::string(info.param.name); });

// Index 3 stands for 8 samples, so a factor of 2 gives 2.048 / (8 * 2) = 0.128. A factor of 0
// makes the whole divisor zero and must raise, just as an index out of range does.
TEST(ScalingDivisor, KIsPartOfTheDivisor) {
  const auto* b = reinterpret_cast<const uint8_t*>(k65536.data());
  const std::span<const uint8_t> w(b, 4);
  double re = 0, im = 0;
  ScaleReceiverReading(w, w, 3, 2, re, im);
  EXPECT_DOUBLE_EQ(re, 2.048 / 16);
  EXPECT_EQ(RaisedNumber([&] { ScaleReceiverReading(w, w, 3, 0, re, im); }), rt::ErrDivByZero);
}

// ------------------------------------------------------ records on the link

using ReadersTest = ReaderTest;

// Forward record with the receivers the table names; ratios by complex division.
TEST_F(ReadersTest, OneDirectionReadersGiveTheRatiosOfTheirReceivers) {
  // The fields are in the order a1, a2, b1, b2, which differs from the output order of the
  // receiver reader further down. Four different values make a mix-up of receivers visible.
  const Receivers r{C(0.8, -0.1), C(0.02, 0.01), C(0.11, 0.011), C(0.21, -0.021)};
  const int ifbw = 8;
  // One record for each of the four reader calls below; each call must take exactly one, or the
  // next would decode from the wrong place.
  dev->Inject(Record(r, ifbw) + Record(r, ifbw) + Record(r, ifbw) + Record(r, ifbw));
  double s11Re, s11Im, s21Re, s21Im, a1Re, a1Im;
  ASSERT_TRUE(ReadPointPort2(s11Re, s11Im, s21Re, s21Im, ifbw, 0));
  EXPECT_NEAR(std::abs(C(s11Re, s11Im) - r.b1 / r.a1), 0, 1e-7);
  EXPECT_NEAR(std::abs(C(s21Re, s21Im) - r.b2 / r.a1), 0, 1e-7);

  ASSERT_TRUE(ReadPointPort2WithRef(s11Re, s11Im, s21Re, s21Im, a1Re, a1Im, ifbw, 0));
  EXPECT_NEAR(std::abs(C(a1Re, a1Im) - r.a1), 0, 1e-7);
  EXPECT_NEAR(std::abs(C(s21Re, s21Im) - r.b2 / r.a1), 0, 1e-7);

  double s22Re, s22Im, s12Re, s12Im;
  ASSERT_TRUE(ReadPointPort1(s22Re, s22Im, s12Re, s12Im, ifbw, 0));
  // The bound is wider than for the forward ratios because a2 is small here, about 0.022. At index
  // 8 one count is 1 / (1200 * 32000) = 2.6e-8, and dividing by a2, with a ratio near 9.4,
  // enlarges such a step to about 1e-5.
  EXPECT_NEAR(std::abs(C(s22Re, s22Im) - r.b2 / r.a2), 0, 1e-5);
  EXPECT_NEAR(std::abs(C(s12Re, s12Im) - r.b1 / r.a2), 0, 1e-5);

  double v[8];
  ASSERT_TRUE(ReadPointReceivers(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], ifbw, 0));
  // Outputs in the order a1, b1, a2, b2.
  const C want[4] = {r.a1, r.b1, r.a2, r.b2};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(std::abs(C(v[2 * i], v[2 * i + 1]) - want[i]), 0, 1e-7);
  // Nothing left over shows that the four readers together consumed exactly the four records.
  EXPECT_EQ(dev->Waiting(), 0u);
  EXPECT_EQ(PointReaders().ShortRecords, 0);
}

struct ShortRow {
  const char* name;
  // A point record is 8 words, or 32 bytes; a low-frequency record is 4 blocks of 128 bytes, or
  // 512. Hence 50 bytes are one whole record and 18 bytes of the next, and 3 * 128 + 100 = 484
  // falls 28 short of a block record.
  int bytes;       // bytes that arrive
  bool both;       // ReadPointBoth (two records) or ReadPointPort2
  int16_t lowFreq;
};
void PrintTo(const ShortRow& r, std::ostream* os) { *os << r.name; }

// The parameter comes in through WithParamInterface because ReaderTest already is a googletest
// fixture; TestWithParam would add a second Test base.
class ShortRecords : public ReaderTest, public testing::WithParamInterface<ShortRow> {};

// Whatever is missing, the reader says so and writes nothing.
TEST_P(ShortRecords, AreReportedAndNotDecoded) {
  const ShortRow& row = GetParam();
  const Receivers r{C(0.8, 0), C(0.1, 0), C(0.2, 0), C(0.3, 0)};
  std::string bytes;
  // Filler is enough for the block form, since the data must not be decoded and just the byte
  // count matters. The point form uses the start of two real records, so a reader that decoded too
  // early would produce plausible values.
  if (row.lowFreq)
    bytes = std::string(row.bytes, '\x01');
  else
    bytes = (Record(r, 0) + Record(r, 0)).substr(0, row.bytes);
  dev->Inject(bytes);
  // The marker 9 is in all eight places. The one-direction reader is handed the first four; the
  // rest simply keep their value, so one loop can check both cases.
  double out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  bool whole;
  if (row.both)
    whole = ReadPointBoth(out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], 0,
                          row.lowFreq, 1);
  else
    whole = ReadPointPort2(out[0], out[1], out[2], out[3], 0, row.lowFreq);
  EXPECT_FALSE(whole);
  for (double v : out) EXPECT_EQ(v, 9);
  // One failed call counts once. That includes the two-direction rows whose forward record is
  // complete: the reverse record is missing or cut, and the forward half must not be delivered
  // either.
  EXPECT_EQ(PointReaders().ShortRecords, 1);
  // No overload warning may come from data that was rejected.
  EXPECT_TRUE(panels.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortRecords,
    testing::Values(ShortRow{"nothing", 0, false, 0}, ShortRow{"partWord", 14, false, 0},
                    ShortRow{"sevenWords", 28, false, 0}, ShortRow{"secondRecordShort", 50, true, 0},
                    ShortRow{"blockShort", 3 * 128 + 100, false, 1},
                    ShortRow{"reverseBlocksMissing", 4 * 128, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------- overload

struct OverloadRow {
  const char* name;
  enum Reader { Port2, Port1, Both } reader;
  C b1, b2;
  // Whether the beep timer is already running before the read; if it is, the panel text still
  // appears but no beep sounds.
  bool timer2Running;
  std::vector<std::string> panels;
  int beeps;
};
void PrintTo(const OverloadRow& r, std::ostream* os) { *os << r.name; }

class Overload : public ReaderTest, public testing::WithParamInterface<OverloadRow> {};

TEST_P(Overload, WarnsAboveSevenAndBeepsOncePerTimerPeriod) {
  const OverloadRow& row = GetParam();
  timer2 = row.timer2Running;
  // Both incident receivers are 1, well under the limit, so a warning can come from b1 or b2
  // alone.
  const Receivers r{C(1, 0), C(1, 0), row.b1, row.b2};
  // The one-direction readers use just the first record. The two-direction reader gets the same
  // receivers in both, and a port that is over the limit in both records is still expected to be
  // reported once.
  dev->Inject(Record(r, 0) + Record(r, 0));
  double o[8];
  switch (row.reader) {
    case OverloadRow::Port2:
      ASSERT_TRUE(ReadPointPort2(o[0], o[1], o[2], o[3], 0, 0));
      break;
    case OverloadRow::Port1:
      ASSERT_TRUE(ReadPointPort1(o[0], o[1], o[2], o[3], 0, 0));
      break;
    case OverloadRow::Both:
      // Keeps the factory correction out of the two-direction read, so the row depends on the raw
      // receivers.
      Link().CorrectionsOff = true;
      ASSERT_TRUE(ReadPointBoth(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], 0, 0, 1));
      break;
  }
  // The order matters as well as the content: when both ports overload, port 2 is reported before
  // port 1.
  EXPECT_EQ(panels, row.panels);
  EXPECT_EQ(refreshes, static_cast<int>(row.panels.size()));  // the bar repaints at once
  EXPECT_EQ(beeps, row.beeps);
  // A warning has to leave the timer running, since that is what holds back the next beep; without
  // a warning the timer keeps its earlier state.
  EXPECT_EQ(timer2, row.timer2Running || !row.panels.empty());
}

const std::string kP2 = "3:Port 2 Overload!", kP1 = "3:Port 1 Overload!";
// The level test is strict, so exactly 7 stays silent. For b2 = 5 + 2.5i the magnitude is 5.59 and
// the one-direction reader is quiet, while the sum of parts is 7.5 and the two-direction reader
// warns.
INSTANTIATE_TEST_SUITE_P(
    Table, Overload,
    testing::Values(
        OverloadRow{"port2AtSeven", OverloadRow::Port2, C(0, 0), C(7, 0), false, {}, 0},
        OverloadRow{"port2Above", OverloadRow::Port2, C(0, 0), C(7.0001, 0), false, {kP2}, 1},
        OverloadRow{"port2TimerRunning", OverloadRow::Port2, C(0, 0), C(0, 7.5), true, {kP2}, 0},
        // |b2| = 5.59: the one-direction reader tests the magnitude ...
        OverloadRow{"port2Magnitude", OverloadRow::Port2, C(0, 0), C(5, 2.5), false, {}, 0},
        OverloadRow{"port2IgnoresB1", OverloadRow::Port2, C(9, 0), C(1, 0), false, {}, 0},
        OverloadRow{"port1Above", OverloadRow::Port1, C(6, -4), C(0, 0), false, {kP1}, 1},
        OverloadRow{"port1AtSeven", OverloadRow::Port1, C(0, -7), C(0, 0), false, {}, 0},
        // ... the two-direction reader |re| + |im|
        OverloadRow{"bothSumOfParts", OverloadRow::Both, C(0, 0), C(5, 2.5), false, {kP2}, 1},
        OverloadRow{"bothSumAtSeven", OverloadRow::Both, C(0, 0), C(5, -2), false, {}, 0},
        OverloadRow{"bothPortsOneBeep", OverloadRow::Both, C(-4, 4), C(8, 0), false, {kP2, kP1},
                    1}),
    [](const auto& info) { return std::string(info.param.name); });

// A receiver word at its 32-bit limit is a clipped reading, an overload at
// every IF bandwidth: at the 10 Hz bandwidth the word stops at 5.59, below
// the level test. Every bandwidth index, every reader that warns, the limit
// in either part and of either sign, and values beside it that hold.
TEST_F(ReaderTest, AWordAtItsLimitWarnsAtEveryBandwidth) {
  enum Reader { Port2, Port1, Both };
  constexpr int32_t kTop = std::numeric_limits<int32_t>::max();
  constexpr int32_t kBottom = std::numeric_limits<int32_t>::min();
  for (int ifbw = 0; ifbw <= 10; ++ifbw) {
    // The largest value the word holds at this bandwidth, and the reading
    // that stays clear of both the word and the level test.
    const double wordTop = kTop / (kSamples[ifbw] * 262144.0 / 8.192);
    // At index 10 the word tops out at 2147483647 / (12000 * 32000) = 5.59, so this becomes 5.03.
    // At index 9 the top is 27.96, the level of 7 is the smaller bound and the result is 6.3.
    const double clear = 0.9 * std::min(7.0, wordTop);
    struct Part {
      const char* name;
      std::string re, im;  // the watched receiver's two words
      // For a word one count below its limit this depends on the bandwidth: at indices 0 to 9 the
      // reading is over 7 and the level test warns, at index 10 it is 5.59 and must stay silent.
      bool warns;
    };
    // The partner of each limit word is a small 0.1, so at index 10 the level test cannot trigger
    // and a warning there proves the limit check itself. The off-axis row splits its value in
    // halves whose sum is still `clear`, which keeps it under 7 for the sum rule as well as the
    // magnitude rule.
    const Part parts[] = {
        {"re at the top", RawWord(kTop), Word(0.1, ifbw), true},
        {"im at the bottom", Word(0.1, ifbw), RawWord(kBottom), true},
        {"re at the bottom", RawWord(kBottom), Word(-0.1, ifbw), true},
        {"one count below the top", RawWord(kTop - 1), Word(0, ifbw), wordTop > 7},
        {"clear on the axis", Word(clear, ifbw), Word(0, ifbw), false},
        {"clear off the axis", Word(clear / 2, ifbw), Word(-clear / 2, ifbw), false},
    };
    for (Reader reader : {Port2, Port1, Both})
      for (const Part& part : parts) {
        SCOPED_TRACE("index " + std::to_string(ifbw) + ", reader " + std::to_string(reader) +
                     ", " + part.name);
        // Panels and timer carry over between passes of these loops, so both are reset to let the
        // count below belong to this one read.
        panels.clear();
        timer2 = false;
        // A receiver reading of 1 + 0i, below the level and the word limit at every index.
        const std::string quiet = Word(1, ifbw) + Word(0, ifbw);
        const std::string watched = part.re + part.im;
        // Port 1's reader watches b1 (the third receiver), the others b2.
        const std::string record = reader == Port1 ? quiet + quiet + watched + quiet
                                                   : quiet + quiet + Word(0.01, ifbw) + Word(0, ifbw) + watched;
        // The second record is quiet throughout, so the two-direction reader has to find the
        // overload in the forward record.
        dev->Inject(record + (quiet + quiet + quiet + quiet));
        double o[8];
        const auto index = static_cast<int16_t>(ifbw);
        if (reader == Port2) ASSERT_TRUE(ReadPointPort2(o[0], o[1], o[2], o[3], index, 0));
        if (reader == Port1) ASSERT_TRUE(ReadPointPort1(o[0], o[1], o[2], o[3], index, 0));
        if (reader == Both) {
          Link().CorrectionsOff = true;
          ASSERT_TRUE(ReadPointBoth(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], index, 0, 1));
        }
        const std::string text = reader == Port1 ? kP1 : kP2;
        // Only the text of the watched port is counted, and exactly one is expected even where the
        // limit check and the level test both apply.
        EXPECT_EQ(std::count(panels.begin(), panels.end(), text), part.warns ? 1 : 0);
        // The one-direction readers leave the second record waiting; without the purge the next
        // pass would decode it in place of its own data.
        UsbPurge();
      }
  }
}

// A warning does not clamp or blank the result: b2 / a1 = 8 / 0.5 = 16 still comes back.
TEST_F(ReadersTest, OverloadedValuesAreReturnedAsRead) {
  const Receivers r{C(0.5, 0), C(0, 0), C(0.1, 0), C(8, 0)};
  dev->Inject(Record(r, 0));
  double s11Re, s11Im, s21Re, s21Im;
  ASSERT_TRUE(ReadPointPort2(s11Re, s11Im, s21Re, s21Im, 0, 0));
  EXPECT_NEAR(s21Re, 16, 1e-4);
}

// -------------------------------------------- two directions and correction

// The switch-term corrected S-parameters of a device seen through receivers
// whose switch terms are gF = a2/b2 (forward) and gR = a1/b1 (reverse).
struct TwoRecords {
  // The forward record, with port 1 driving, and the reverse record, with port 2 driving.
  Receivers f, r;
};
// Solves b1 = s11 a1 + s12 a2 and b2 = s21 a1 + s22 a2 for a unit drive. Forward, a2 = gF b2 turns
// the second equation into b2 = s21 / (1 - s22 gF); b2 must come first, then a2, then b1, which
// uses it. The reverse half mirrors this. With both switch terms zero the b receivers are the
// S-parameters themselves.
TwoRecords Drive(C s11, C s21, C s12, C s22, C gF, C gR) {
  TwoRecords t;
  t.f.a1 = 1;
  t.f.b2 = s21 / (1.0 - s22 * gF);
  t.f.a2 = gF * t.f.b2;
  t.f.b1 = s11 + s12 * t.f.a2;
  t.r.a2 = 1;
  t.r.b1 = s12 / (1.0 - s11 * gR);
  t.r.a1 = gR * t.r.b1;
  t.r.b2 = s22 + s21 * t.r.a1;
  return t;
}

// The digits of each value repeat its port numbers, so a swapped output is recognisable in a
// failure message.
const C kS11(0.11, 0.011), kS21(0.21, 0.021), kS12(0.12, 0.012), kS22(0.22, 0.022);
// At 1200 samples one count is 2.6e-8, fine enough for the bounds of 1e-6 and 1e-7 used below; at
// index 0 a count is 3.1e-5 and they could not hold.
constexpr int kIfbw = 8;

TEST_F(ReadersTest, BothDirectionsUndoTheSwitchTerms) {
  Link().CorrectionsOff = true;
  const TwoRecords t = Drive(kS11, kS21, kS12, kS22, C(0.15, -0.1), C(-0.12, 0.08));
  // The reader expects the forward record first and the reverse record after it.
  dev->Inject(Record(t.f, kIfbw) + Record(t.r, kIfbw));
  double o[8];
  ASSERT_TRUE(ReadPointBoth(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], kIfbw, 0, 1));
  EXPECT_NEAR(std::abs(C(o[0], o[1]) - kS11), 0, 1e-6);
  EXPECT_NEAR(std::abs(C(o[2], o[3]) - kS21), 0, 1e-6);
  EXPECT_NEAR(std::abs(C(o[4], o[5]) - kS12), 0, 1e-6);
  EXPECT_NEAR(std::abs(C(o[6], o[7]) - kS22), 0, 1e-6);
}

// The factory switch-term corrections are what the a-receivers miss of the
// true switch terms: records made with gF - cF and gR - cR read back as the
// device only while the correction is on.
TEST_F(ReadersTest, FactorySwitchCorrectionsApplyUnlessCorrectionsOff) {
  const C gF(0.15, -0.1), gR(-0.12, 0.08), cF(0.05, 0.03), cR(-0.04, 0.06);
  const int point = 7;
  auto& s = PointReaders();
  // Point numbers start at 1 and the arrays at 0, so point 7 is stored at index 6.
  s.FacCorrPoint[FacCorrForwardRe][point - 1] = cF.real();
  s.FacCorrPoint[FacCorrForwardIm][point - 1] = cF.imag();
  s.FacCorrPoint[FacCorrReverseRe][point - 1] = cR.real();
  s.FacCorrPoint[FacCorrReverseIm][point - 1] = cR.imag();
  TwoRecords t = Drive(kS11, kS21, kS12, kS22, gF, gR);
  // Only a2 is changed; b1 and b2 still come from the true gF. The forward record then shows a
  // switch term of 0.10 - 0.13i, and adding cF = 0.05 + 0.03i restores 0.15 - 0.10i.
  t.f.a2 = (gF - cF) * t.f.b2;
  t.r.a1 = (gR - cR) * t.r.b1;
  // Two pairs, one for the read with the correction and one for the read without it.
  dev->Inject(Record(t.f, kIfbw) + Record(t.r, kIfbw) + Record(t.f, kIfbw) + Record(t.r, kIfbw));
  double on[8], off[8];
  ASSERT_TRUE(ReadPointBoth(on[0], on[1], on[2], on[3], on[4], on[5], on[6], on[7], kIfbw, 0, point));
  Link().CorrectionsOff = true;
  ASSERT_TRUE(
      ReadPointBoth(off[0], off[1], off[2], off[3], off[4], off[5], off[6], off[7], kIfbw, 0, point));
  const C want[4] = {kS11, kS21, kS12, kS22};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(std::abs(C(on[2 * i], on[2 * i + 1]) - want[i]), 0, 1e-6) << i;
    // Guards against an empty success: if the correction had no visible effect, the check above
    // would pass without testing anything.
    EXPECT_GT(std::abs(C(off[2 * i], off[2 * i + 1]) - want[i]), 1e-4) << i;
  }
}

// Without switch terms (D = 1) the normalisation divides the transmission
// ratios and nothing else.
TEST_F(ReadersTest, TransmissionNormalisationDividesS21AndS12) {
  // The two divisors differ, so applying one to the wrong direction would fail.
  const C n21(0.5, 0.1), n12(2.0, -0.5);
  const int point = 3;
  auto& s = PointReaders();
  s.FacNormPoint[FacNormS21Re][point - 1] = n21.real();
  s.FacNormPoint[FacNormS21Im][point - 1] = n21.imag();
  s.FacNormPoint[FacNormS12Re][point - 1] = n12.real();
  s.FacNormPoint[FacNormS12Im][point - 1] = n12.imag();
  // Zero switch terms make the raw ratios equal to the S-parameters, so a change in the results
  // can come from the normalisation alone.
  const TwoRecords t = Drive(kS11, kS21, kS12, kS22, 0, 0);
  dev->Inject(Record(t.f, kIfbw) + Record(t.r, kIfbw) + Record(t.f, kIfbw) + Record(t.r, kIfbw));
  double on[8], off[8];
  ASSERT_TRUE(ReadPointBoth(on[0], on[1], on[2], on[3], on[4], on[5], on[6], on[7], kIfbw, 0, point));
  Link().CorrectionsOff = true;
  ASSERT_TRUE(
      ReadPointBoth(off[0], off[1], off[2], off[3], off[4], off[5], off[6], off[7], kIfbw, 0, point));
  EXPECT_NEAR(std::abs(C(on[0], on[1]) - kS11), 0, 1e-6);
  EXPECT_NEAR(std::abs(C(on[2], on[3]) - kS21 / n21), 0, 1e-6);
  EXPECT_NEAR(std::abs(C(on[4], on[5]) - kS12 / n12), 0, 1e-6);
  EXPECT_NEAR(std::abs(C(on[6], on[7]) - kS22), 0, 1e-6);
  // With corrections off the same records must give the transmissions undivided.
  EXPECT_NEAR(std::abs(C(off[2], off[3]) - kS21), 0, 1e-6);
  EXPECT_NEAR(std::abs(C(off[4], off[5]) - kS12), 0, 1e-6);
}

TEST_F(ReadersTest, PointNumberIsCheckedBeforeAnythingIsRead) {
  double o[16];
  // The arrays hold points 1 to 10001, and these are the numbers just outside each end.
  for (int16_t p : {int16_t{0}, int16_t{10002}}) {
    EXPECT_EQ(RaisedNumber([&] {
                ReadPointBoth(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], 0, 0, p);
              }),
              rt::ErrSubscript);
    EXPECT_EQ(RaisedNumber([&] {
                ReadPointDiagnostics(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9],
                                     o[10], o[11], o[12], o[13], o[14], o[15], 0, 0, p);
              }),
              rt::ErrSubscript);
  }
  // Nothing sent to the device and no short record counted: the point number has to be checked
  // ahead of the link traffic, so a bad one leaves the stream untouched.
  EXPECT_EQ(dev->Written(), "");
  EXPECT_EQ(PointReaders().ShortRecords, 0);
}

TEST_F(ReadersTest, DiagnosticsAddTheSwitchCorrectionsToTheIncidentReceivers) {
  const C cF(0.05, 0.03), cR(-0.04, 0.06);
  auto& s = PointReaders();
  s.FacCorrPoint[FacCorrForwardRe][0] = cF.real();
  s.FacCorrPoint[FacCorrForwardIm][0] = cF.imag();
  s.FacCorrPoint[FacCorrReverseRe][0] = cR.real();
  s.FacCorrPoint[FacCorrReverseIm][0] = cR.imag();
  const Receivers f{C(0.8, 0.1), C(0.02, 0.01), C(0.11, 0.011), C(0.21, 0.021)};
  const Receivers r{C(0.03, -0.02), C(0.7, -0.2), C(0.12, 0.012), C(0.22, 0.022)};
  // The same receivers are read with the correction on and then off; point 1 uses the entries at
  // index 0 set above.
  for (bool off : {false, true}) {
    Link().CorrectionsOff = off;
    dev->Inject(Record(f, kIfbw) + Record(r, kIfbw));
    double o[16];
    ASSERT_TRUE(ReadPointDiagnostics(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9],
                                     o[10], o[11], o[12], o[13], o[14], o[15], kIfbw, 0, 1));
    // With the correction on, a2 gains cF b2: (0.05 + 0.03i)(0.21 + 0.021i) = 0.00987 + 0.00735i,
    // so 0.02 + 0.01i is returned as 0.02987 + 0.01735i.
    const C fa2 = off ? f.a2 : f.a2 + cF * f.b2;
    const C ra1 = off ? r.a1 : r.a1 + cR * r.b1;
    // Forward a1, b1, a2, b2, then reverse a1, b1, a2, b2.
    const C want[8] = {f.a1, f.b1, fa2, f.b2, ra1, r.b1, r.a2, r.b2};
    for (int i = 0; i < 8; ++i)
      EXPECT_NEAR(std::abs(C(o[2 * i], o[2 * i + 1]) - want[i]), 0, 1e-7) << off << " " << i;
  }
}

// ------------------------------------------------------ factory correction

TEST_F(ReadersTest, NormalisationIsNeutralBeforeAnyInterpolation) {
  const auto& s = PointReaders();
  // First, middle and last of the 10001 entries. Neutral means 1 + 0i for the normalisation, which
  // divides, and 0 for the corrections, which are added.
  for (int k : {0, 5000, 10000}) {
    EXPECT_EQ(s.FacNormPoint[FacNormS21Re][k], 1);
    EXPECT_EQ(s.FacNormPoint[FacNormS21Im][k], 0);
    EXPECT_EQ(s.FacNormPoint[FacNormS12Re][k], 1);
    EXPECT_EQ(s.FacNormPoint[FacNormS12Im][k], 0);
    for (int a = 0; a < 4; ++a) EXPECT_EQ(s.FacCorrPoint[a][k], 0);
  }
}

// Tables of a known shape: linear in frequency, so the natural spline
// reproduces them exactly between the entries as well.
void LinearTables(double slopePerGHz) {
  auto& t = InstrumentTables().FactoryCorrectionTables;
  // The entries are 40 MHz apart. The real parts of the reverse and forward corrections slope in
  // opposite directions, so exchanged tables show up away from the first entry.
  for (int k = 0; k < kFactoryCorrectionEntries; ++k) {
    const double g = 0.04 * k;  // GHz above 2 GHz
    t[0][k] = static_cast<float>(0.01 + slopePerGHz * g);  // reverse re
    t[1][k] = static_cast<float>(-0.02);                   // reverse im
    t[2][k] = static_cast<float>(0.03 - slopePerGHz * g);  // forward re
    t[3][k] = static_cast<float>(0.04);                    // forward im
    t[4][k] = static_cast<float>(1.0 + slopePerGHz * g);   // normalisation re
    t[5][k] = static_cast<float>(0.05);                    // normalisation im
  }
}

TEST_F(ReadersTest, InterpolationFromOneGigahertzInHundredMegahertzSteps) {
  LinearTables(0.25);
  const auto& t = InstrumentTables().FactoryCorrectionTables;
  InterpolateFactoryCorrection(1e9, 1e8, 51);  // 1 .. 6 GHz
  const auto& s = PointReaders();
  // Points below 2 GHz, where the tables begin, must keep the neutral values rather than an
  // extrapolation.
  for (int i = 0; i < 10; ++i) {  // up to 1.9 GHz
    EXPECT_EQ(s.FacNormPoint[FacNormS21Re][i], 1) << i;
    EXPECT_EQ(s.FacNormPoint[FacNormS12Im][i], 0) << i;
    for (int a = 0; a < 4; ++a) EXPECT_EQ(s.FacCorrPoint[a][i], 0) << i;
  }
  // Point 11 is 2.0 GHz: the first entries themselves.
  EXPECT_NEAR(s.FacCorrPoint[FacCorrReverseRe][10], t[0][0], 1e-7);
  // The tables list the reverse correction before the forward one, and these checks pin that
  // mapping to the named rows.
  EXPECT_NEAR(s.FacCorrPoint[FacCorrReverseIm][10], t[1][0], 1e-7);
  EXPECT_NEAR(s.FacCorrPoint[FacCorrForwardRe][10], t[2][0], 1e-7);
  EXPECT_NEAR(s.FacCorrPoint[FacCorrForwardIm][10], t[3][0], 1e-7);
  EXPECT_NEAR(s.FacNormPoint[FacNormS21Re][10], t[4][0], 1e-7);
  EXPECT_NEAR(s.FacNormPoint[FacNormS21Im][10], t[5][0], 1e-7);
  // Between the entries: 3.5 GHz lies 1.5 GHz above the first.
  const int i = 25;
  // Index 25 is 1 + 25 * 0.1 = 3.5 GHz. That is 1.5 / 0.04 = 37.5 steps into the table, midway
  // between two entries, so the value 1.375 has to come from the interpolation.
  EXPECT_NEAR(s.FacNormPoint[FacNormS21Re][i], 1.0 + 0.25 * 1.5, 1e-6);
  EXPECT_NEAR(s.FacCorrPoint[FacCorrForwardRe][i], 0.03 - 0.25 * 1.5, 1e-6);
  EXPECT_NEAR(s.FacCorrPoint[FacCorrReverseRe][i], 0.01 + 0.25 * 1.5, 1e-6);
  // The S12 normalisation is a copy of the S21 one.
  EXPECT_EQ(s.FacNormPoint[FacNormS12Re][i], s.FacNormPoint[FacNormS21Re][i]);
  EXPECT_EQ(s.FacNormPoint[FacNormS12Im][i], s.FacNormPoint[FacNormS21Im][i]);
}

TEST_F(ReadersTest, InterpolationLeavesPointsBeyondThePlan) {
  LinearTables(0.1);
  auto& s = PointReaders();
  // Index 20 is point 21, the first one after a plan of 20 points; 42 is a marker that must
  // survive.
  s.FacCorrPoint[FacCorrForwardRe][20] = 42;
  InterpolateFactoryCorrection(3e9, 1e7, 20);
  EXPECT_EQ(s.FacCorrPoint[FacCorrForwardRe][20], 42);
  // The last point of the plan, at 3.19 GHz, must have been filled, so the loop may not stop one
  // short either.
  EXPECT_NE(s.FacCorrPoint[FacCorrForwardRe][19], 0);
  // One point more than the arrays hold. At 100 kHz steps the plan ends near 4 GHz, so the count
  // is what raises here, not the frequency.
  EXPECT_EQ(RaisedNumber([] { InterpolateFactoryCorrection(3e9, 1e5, 10002); }), rt::ErrSubscript);
}

struct AbsentRow {
  const char* name;
  // A function rather than data, because the tables are shared state and have to be filled inside
  // the running test.
  std::function<void()> tables;  // what the EEPROM load left
  // Counted from 1, so these are t[0] and t[1], the real and imaginary parts of the reverse
  // correction.
  bool reverseLoaded;            // tables 1-2 hold a correction
};
void PrintTo(const AbsentRow& r, std::ostream* os) { *os << r.name; }

class AbsentTables : public ReaderTest, public testing::WithParamInterface<AbsentRow> {};

// Tables that were never loaded leave the transmission alone above 2 GHz.
TEST_P(AbsentTables, NormaliseNeutrally) {
  GetParam().tables();
  InterpolateFactoryCorrection(2e9, 1e9, 5);  // 2 .. 6 GHz
  const auto& s = PointReaders();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s.FacNormPoint[FacNormS21Re][i], 1) << i;
    EXPECT_EQ(s.FacNormPoint[FacNormS21Im][i], 0) << i;
    EXPECT_EQ(s.FacCorrPoint[FacCorrForwardRe][i], 0) << i;
    // A NaN compares unequal to 0, so for the erased EEPROM this also fails if a NaN got through
    // to the points.
    EXPECT_EQ(s.FacCorrPoint[FacCorrReverseRe][i] != 0, GetParam().reverseLoaded) << i;
  }
  // An "A" point at 4 GHz reads its transmission unchanged.
  const TwoRecords t = Drive(kS11, kS21, kS12, kS22, 0, 0);
  dev->Inject(Record(t.f, kIfbw) + Record(t.r, kIfbw));
  double o[8];
  ASSERT_TRUE(ReadPointBoth(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], kIfbw, 0, 3));
  // A normalisation table left at zero or NaN would spoil this division, so an unchanged S21 shows
  // that the neutral 1 was used.
  EXPECT_NEAR(std::abs(C(o[2], o[3]) - kS21), 0, 1e-6);
  // The demo's reverse correction moves S12 by S11 S12 cR only.
  EXPECT_NEAR(std::abs(C(o[4], o[5]) - kS12), 0, GetParam().reverseLoaded ? 1e-3 : 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AbsentTables,
    testing::Values(
        AbsentRow{"neverLoaded", [] {}, false},
        // The demo EEPROM carries only the reverse correction, tables 1 and 2.
        AbsentRow{"demoMode",
                  [] {
                    auto& t = InstrumentTables().FactoryCorrectionTables;
                    t[0].fill(0.01f);
                    t[1].fill(-0.02f);
                  },
                  true},
        // An erased EEPROM reads 0xFF bytes: NaN Singles.
        AbsentRow{"erasedEeprom",
                  [] {
                    for (auto& table : InstrumentTables().FactoryCorrectionTables)
                      table.fill(std::numeric_limits<float>::quiet_NaN());
                  },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
