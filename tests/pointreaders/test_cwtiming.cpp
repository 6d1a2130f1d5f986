// The CW dwell command and its calibration bracket, the CW readings and the
// block readings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "../rfmath/raises.h"
#include "link/protocol.h"
#include "reader_fixture.h"

namespace {

using namespace readertest;

class CwTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    Form1Host().SetTimer1Enabled = [this](bool on) {
      timer1 = on;
      timer1Calls.push_back(on);
    };
    CwTimingHost().Timer1Enabled = [this] { return timer1; };
    CwTimingHost().ShowCalCwTime = [this](const std::string& t) { shown.push_back(t); };
  }
  bool timer1 = true;
  std::vector<bool> timer1Calls;
  std::vector<std::string> shown;
};

struct DwellRow {
  const char* name;
  bool on;
  float ms;
  std::string sent;  // "Y6", mode, word high, low
  float stored;
  const char* text;  // the CW-time boxes
};
void PrintTo(const DwellRow& r, std::ostream* os) { *os << r.name; }

class Dwell : public CwTest, public testing::WithParamInterface<DwellRow> {};

TEST_P(Dwell, SendsTheWordAndStoresTheTime) {
  const DwellRow& r = GetParam();
  dev->Answer(r.sent, "*");
  SetCwTimePerPoint(r.on, r.ms);
  EXPECT_EQ(dev->Written(), r.sent);
  EXPECT_EQ(dev->Waiting(), 0u);  // the acknowledge was read
  EXPECT_EQ(Plan().CWMode, r.on);
  EXPECT_FLOAT_EQ(Plan().CWTimePerPoint, r.stored);
  EXPECT_FLOAT_EQ(Plan().CWTimeLoaded, r.stored);
  EXPECT_EQ(shown, std::vector<std::string>{r.text});
  EXPECT_EQ(timer1Calls, (std::vector<bool>{false, true}));  // off for the exchange, then back
}

std::string Y6(int mode, int hi, int lo) {
  return std::string("Y6") + static_cast<char>(mode) + static_cast<char>(hi) +
         static_cast<char>(lo);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Dwell,
    testing::Values(DwellRow{"belowMinimum", true, 0.2f, Y6(1, 0x02, 0x23), 0.5f, ".5"},
                    DwellRow{"tenMs", true, 10, Y6(1, 0x2A, 0xB9), 10, "10"},
                    DwellRow{"largestTenthThatFits", true, 59.9f, Y6(1, 0xFF, 0xE9), 59.9f, "59.9"},
                    // 60 x 1093.7 = 65622 does not fit 16 bits: the word saturates.
                    DwellRow{"sixtySaturates", true, 60, Y6(1, 0xFF, 0xFF), 60, "60"},
                    DwellRow{"aboveMaximum", true, 250, Y6(1, 0xFF, 0xFF), 60, "60"},
                    DwellRow{"notANumber", true, std::numeric_limits<float>::quiet_NaN(),
                             Y6(1, 0x02, 0x23), 0.5f, ".5"},
                    // Off sends 10938, not nearest(10 x 1093.7) = 10937.
                    DwellRow{"off", false, 3, Y6(0, 0x2A, 0xBA), 10, "10"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CwTimeWord, NearestWithTiesToEvenAndSaturation) {
  EXPECT_EQ(CwTimeWord(0.5f), 547);
  EXPECT_EQ(CwTimeWord(2), 2187);  // 2187.4
  EXPECT_EQ(CwTimeWord(59.92f), 65535);  // 65534.5
  EXPECT_EQ(CwTimeWord(59.93f), 65535);
  EXPECT_EQ(CwTimeWord(1000), 65535);
}

TEST_F(CwTest, TimerOffBeforeStaysOff) {
  timer1 = false;
  dev->Answer(Y6(1, 0x2A, 0xB9), "*");
  SetCwTimePerPoint(true, 10);
  EXPECT_EQ(timer1Calls, (std::vector<bool>{false, false}));
}

TEST_F(CwTest, CalibrationBracketSetsAndRestoresTheUsersTime) {
  Plan().CWMode = true;
  Plan().CWTimePerPoint = 2;
  dev->Answer(Y6(1, 0x02, 0xFE), "*");  // 0.7 ms: 765.59 -> 766
  dev->Answer(Y6(1, 0x08, 0x8B), "*");  // 2 ms: 2187
  ApplyCalCwTime();
  EXPECT_FLOAT_EQ(Plan().CWTimePerPoint, 0.7f);
  EXPECT_FLOAT_EQ(CwTiming().SavedCwTime, 2);
  RestoreCwTime();
  EXPECT_EQ(dev->Written(), Y6(1, 0x02, 0xFE) + Y6(1, 0x08, 0x8B));
  EXPECT_FLOAT_EQ(Plan().CWTimePerPoint, 2);
  EXPECT_FLOAT_EQ(Plan().CWTimeLoaded, 2);
  EXPECT_EQ(shown, (std::vector<std::string>{".7", "2"}));
}

TEST_F(CwTest, CalibrationBracketDoesNothingOutsideCwMode) {
  Plan().CWMode = false;
  Plan().CWTimePerPoint = 10;
  ApplyCalCwTime();
  RestoreCwTime();
  EXPECT_EQ(dev->Written(), "");
  EXPECT_FLOAT_EQ(Plan().CWTimePerPoint, 10);
  EXPECT_TRUE(shown.empty());
}

TEST_F(CwTest, StartUpReceiverSetUp) {
  SendInitYR();
  EXPECT_EQ(dev->Written(), std::string("YR\x00\x48\x47\x50\x00\x48\x47\x50", 10));
}

TEST_F(CwTest, RatioWithoutIncidentSignalIsFlooredAndKeepsTheMagnitude) {
  Plan().IFBWIndex = 2;
  const Receivers r{C(0, 0), C(0.5, 0), C(0.1, 0), C(3, 4)};
  dev->Answer("YU", Record(r, 2));
  double re = 1, im = 1, mag = 0;
  ASSERT_TRUE(ReadCwRatio(re, im, mag));
  EXPECT_EQ(dev->Written(), "YU");
  EXPECT_TRUE(std::isfinite(re) && std::isfinite(im));
  EXPECT_EQ(re, 0);  // 0 / 0 through the divisor floor
  EXPECT_EQ(im, 0);
  EXPECT_NEAR(mag, 5, 1e-6);
}

// The CW reading's b2 at its word's limit is marked clipped (the amplifier
// runs' overload watch takes it), at the 10 Hz bandwidth too.
TEST_F(CwTest, CwReadingMarksAB2WordAtItsLimit) {
  constexpr int32_t kTop = std::numeric_limits<int32_t>::max();
  constexpr int32_t kBottom = std::numeric_limits<int32_t>::min();
  // The fake serves a command's replies in order: all scripted first.
  std::vector<std::pair<int, bool>> expected;
  for (int ifbw : {0, 6, 10}) {
    const std::string head = Word(1, ifbw) + Word(0, ifbw) + Word(0.5, ifbw) + Word(0, ifbw) +
                             Word(0.1, ifbw) + Word(0, ifbw);
    for (const auto& [b2, clipped] :
         {std::pair{RawWord(kTop) + Word(0, ifbw), true}, {Word(0, ifbw) + RawWord(kBottom), true},
          {RawWord(kTop - 1) + RawWord(kBottom + 1), false}, {Word(3, ifbw) + Word(4, ifbw), false}}) {
      dev->Answer("YU", head + b2);
      expected.emplace_back(ifbw, clipped);
    }
  }
  for (const auto& [ifbw, clipped] : expected) {
    SCOPED_TRACE(ifbw);
    Plan().IFBWIndex = static_cast<int16_t>(ifbw);
    double re = 0, im = 0, mag = 0;
    ASSERT_TRUE(ReadCwRatio(re, im, mag));
    EXPECT_EQ(PointReaders().LastCwB2Clipped, clipped);
  }
}

TEST_F(CwTest, ShortCwReadingLeavesTheOutputs) {
  Plan().IFBWIndex = 0;
  dev->Answer("YU", Record(Receivers{C(1, 0), C(0, 0), C(0, 0), C(1, 0)}, 0).substr(0, 30));
  double re = 7, im = 8;
  EXPECT_FALSE(ReadCwIncident(re, im));
  EXPECT_EQ(re, 7);
  EXPECT_EQ(im, 8);
  EXPECT_EQ(PointReaders().ShortRecords, 1);
}

// ---------------------------------------------------------------- blocks

TEST(BlockFilter, NormalisedSymmetricWithZeroEnds) {
  InitFreqLevel();
  const auto& h = CwTiming().BlockFilterTaps;
  EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.0, 1e-15);
  EXPECT_NEAR(h[0], 0, 1e-17);
  EXPECT_NEAR(h[16], 0, 1e-17);
  // Symmetric up to the rounded constants of the window (2 pi as 6.2831853).
  for (int j = 0; j < 8; ++j) EXPECT_NEAR(h[j], h[16 - j], 1e-9) << j;
  EXPECT_GT(h[8], h[7]);
}

// A block of one tone: sample n of the run is cos(pi n / 4) in the real
// words (a fixed raw amplitude), the rest 0.
std::string ToneBlock() {
  std::string b;
  for (int m = 0; m < 16; ++m) {
    b += RawWord(static_cast<int32_t>(std::lround(100000 * std::cos(3.14159265358979 * m / 2))));
    b += RawWord(static_cast<int32_t>(std::lround(100000 * std::cos(3.14159265358979 * (2 * m + 1) / 4))));
  }
  return b;
}

C Decode(const std::string& block, int16_t index) {
  double re = 0, im = 0;
  ScaleBlockReading(std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()), index,
                    0, re, im);
  return {re, im};
}

TEST(BlockReading, LowBandwidthIndicesScaleAsTwo) {
  const std::string b = ToneBlock();
  const C at2 = Decode(b, 2);
  ASSERT_GT(std::abs(at2), 1e-3);
  EXPECT_EQ(Decode(b, 0), at2);
  EXPECT_EQ(Decode(b, 1), at2);
  EXPECT_EQ(Decode(b, -3), at2);
  EXPECT_NEAR(std::abs(Decode(b, 5) - at2 * (4.0 / 24)), 0, 1e-12);  // 4 vs 24 samples
  EXPECT_EQ(RaisedNumber([&] { Decode(b, 11); }), rt::ErrDivByZero);
  EXPECT_EQ(RaisedNumber([&] { Decode(b.substr(0, 127), 2); }), rt::ErrSubscript);
}

// A block as an instrument sends it: the tone of amplitude `counts` at
// `phase`, offsets `dc` on every value and `alt` alternating (the real and
// imaginary parts' own), rounded to whole counts.
std::string Block(double counts, double phase, double dc = 0, double alt = 0) {
  std::string b;
  for (int n = 0; n < 32; ++n)
    b += RawWord(static_cast<int32_t>(
        std::lround(counts * std::cos(3.14159265358979 * n / 4 + phase) + dc + (n % 2 ? -alt : alt))));
  return b;
}
bool Fits(const std::string& block, int16_t index = 2) {
  return BlockSamplesFit(std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()),
                         index);
}

// Genuine blocks fit at every end of what a receiver reads: nothing, a few
// counts (a 90 dB pad at the noise floor), the full scale (2^18 counts a
// sample, 4 samples at index 2), with offsets the reduction cancels.
TEST(BlockFit, GenuineBlocksFitAtEveryLevel) {
  EXPECT_TRUE(Fits(Block(0, 0)));
  EXPECT_TRUE(Fits(Block(3, 0.4)));
  EXPECT_TRUE(Fits(Block(3, 2.0, 40, -25)));
  EXPECT_TRUE(Fits(Block(18000, 1.1)));
  EXPECT_TRUE(Fits(Block(4 * 262144.0, -0.3)));
  EXPECT_TRUE(Fits(Block(12000 * 100.0, 0.9), 10));
  EXPECT_FALSE(Fits(Block(4 * 262144.0 * 1.1, 0, 4 * 262144.0 * 0.2)));  // beyond full scale
  EXPECT_FALSE(Fits(Block(1000, 0), 11));
}

// A byte shifted inside the block (one in, one lost later: the count is
// right) or a value's upper byte inverted leaves values off the tone.
TEST(BlockFit, ShiftedOrInvertedBytesDoNotFit) {
  for (double counts : {3.0, 18000.0, 900000.0}) {
    const std::string b = Block(counts, 0.7);
    SCOPED_TRACE(counts);
    for (size_t in : {0u, 9u, 50u})
      for (size_t out : {in + 4, in + 31, size_t{127}}) {
        std::string shifted = b;
        shifted.insert(in, 1, '\x2A');
        shifted.erase(out + 1, 1);
        EXPECT_FALSE(Fits(shifted)) << in << " " << out;
      }
    for (size_t at : {2u, 3u, 66u, 127u}) {
      std::string inverted = b;
      inverted[at] = static_cast<char>(~inverted[at]);
      EXPECT_FALSE(Fits(inverted)) << at;
    }
  }
}

}  // namespace
