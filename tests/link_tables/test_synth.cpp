// Analyser synthesizer words: the band tables, the worked 1 GHz point, the
// change marks carried between points, the spur shift and the VCO tables.
#include <gtest/gtest.h>

#include <cstdint>

#include "rfmath/bytepack.h"
#include "tables_fixture.h"

namespace {

// State behind Synthesizers() outlives a single test, so the fixture resets it before each one.
// The change marks depend on what the previous point left, so tests that need a fresh history also
// call ResetBandTracking themselves.
class SynthTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetTableState(); }
  // The cast drops any fraction, so checks on the fraction of word 7 must read the record
  // directly. The type is unsigned because words such as 3445948448 do not fit in an int32_t.
  static uint32_t W(const PointRecord& r, int k) { return static_cast<uint32_t>(r(k)); }
  PointRecord words;
};

// ---------------------------------------------------------------- RF bands

struct RfBandRow {
  // Becomes the suffix of the generated test name, so it must be unique within the suite and hold
  // only letters, digits and underscores.
  const char* name;
  double f;
  int band;
  uint32_t word1;  // R x 256 + 16
  uint32_t word4;
  // Bands 6, 9, 10 and 11 share the value 266280, so this word alone does not prove the band; the
  // code in word 15 does.
  uint32_t word5;
};

class RfBandTest : public SynthTest, public ::testing::WithParamInterface<RfBandRow> {};

TEST_P(RfBandTest, BandWordsAndCode) {
  const RfBandRow& r = GetParam();
  ResetBandTracking();
  CalcPointRegisters(r.f, r.f + 1337500, false, words);
  // Bits 12 to 15 hold the RF band less one: band 11 is stored as 10, so eleven bands fit in one
  // nibble.
  EXPECT_EQ(W(words, 15) >> 12, static_cast<uint32_t>(r.band - 1));
  EXPECT_EQ(W(words, 1), r.word1);
  EXPECT_EQ(W(words, 4), r.word4);
  EXPECT_EQ(W(words, 5), r.word5);
}

// An exact edge belongs to the lower-frequency band: 3e9 gives band 3, while 3000000001 gives band
// 2. R is 8 in bands 1 to 3 (8 x 256 + 16 = 2064) and 5 from band 4 on (5 x 256 + 16 = 1296).
INSTANTIATE_TEST_SUITE_P(Edges, RfBandTest,
                         ::testing::Values(RfBandRow{"at4G24", 4.24e9, 1, 2064, 6184, 14716968},
                                           RfBandRow{"justAbove3G", 3000000001.0, 2, 2064, 6184,
                                                     14716968},
                                           RfBandRow{"at3G", 3e9, 3, 2064, 563240, 10522664},
                                           RfBandRow{"at1G5", 1.5e9, 4, 1296, 563240, 4263976},
                                           RfBandRow{"at750M", 750e6, 5, 1296, 563240, 2232360},
                                           RfBandRow{"at375M", 375e6, 6, 1296, 563240, 266280},
                                           RfBandRow{"at187M5", 187.5e6, 7, 1296, 563240, 528424},
                                           RfBandRow{"at93M75", 93.75e6, 8, 1296, 563240, 1052712},
                                           RfBandRow{"at46M875", 46.875e6, 9, 1296, 563240, 266280},
                                           RfBandRow{"at3M", 3e6, 10, 1296, 563240, 266280},
                                           RfBandRow{"at1M", 1e6, 11, 1296, 563240, 266280},
                                           RfBandRow{"at300k", 300e3, 11, 1296, 563240, 266280}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- LO bands

struct LoBandRow {
  const char* name;
  double fLO;
  int band;
  // Not interchangeable with word5 of the RF rows: in bands 6, 9, 10 and 11 the LO value is
  // 0x200000 higher (2363432 against 266280), while bands 2, 3, 4 and 8 agree.
  uint32_t word12;
};

class LoBandTest : public SynthTest, public ::testing::WithParamInterface<LoBandRow> {};

TEST_P(LoBandTest, BandCodeAndDivider) {
  const LoBandRow& r = GetParam();
  ResetBandTracking();
  CalcPointRegisters(1e9, r.fLO, false, words);  // f above 2.7 MHz: no spur shift
  // The LO band less one sits in bits 4 to 7, below the change marks and the RF band code.
  EXPECT_EQ((W(words, 15) >> 4) & 0xF, static_cast<uint32_t>(r.band - 1));
  EXPECT_EQ(W(words, 12), r.word12);
}

// The LO edges lie 1337500 Hz above the RF ones: 3 GHz becomes 3001337500 and 46.875 MHz becomes
// 48212500. A point on an RF edge therefore has its LO in the band of the same number.
INSTANTIATE_TEST_SUITE_P(Edges, LoBandTest,
                         ::testing::Values(LoBandRow{"at3001337500", 3001337500.0, 3, 10522664},
                                           LoBandRow{"above3001337500", 3001337501.0, 2, 14716968},
                                           LoBandRow{"band4", 1001337500.0, 4, 4263976},
                                           LoBandRow{"band6", 200e6, 6, 2363432},
                                           LoBandRow{"at48212500", 48212500.0, 9, 2363432},
                                           LoBandRow{"above48212500", 48212501.0, 8, 1052712},
                                           LoBandRow{"band10", 2e6, 10, 2363432},
                                           LoBandRow{"band11", 500e3, 11, 2363432}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------ worked 1 GHz point

TEST_F(SynthTest, OneGigahertzFirstPoint) {
  // The gain law takes the VCO frequency, not the output: in band 4 the 1 GHz point runs its VCO
  // at 2 GHz.
  EXPECT_EQ(VcoGainValue(2e9), 1.48575f);
  ResetBandTracking();
  CalcPointRegisters(1e9, 1e9 + 1337500, false, words);
  // The LO words repeat the RF layout seven places on: 1 pairs with 8, 5 with 12, 7 with 14. Words
  // 6 and 13 are left out because they come from the VCO tables. Word 2 is N 29 x 256 + 24, and
  // 0x3F30 reads as RF band 4, all four marks, LO band 4.
  struct {
    int k;
    uint32_t v;
  } const expected[] = {{1, 1296},        {2, 7448},        {3, 1231374920}, {4, 563240},
                        {5, 4263976},     {7, 3445948448u}, {8, 1296},       {9, 7448},
                        {10, 1231374920}, {11, 563240},     {12, 4263976},   {14, 3617148448u},
                        {15, 0x3F30},     {16, 0}};
  for (const auto& e : expected) EXPECT_EQ(W(words, e.k), e.v) << "word " << e.k;
  EXPECT_EQ(words(7), 3445948448.0);  // whole: F = 13460736 exactly
  EXPECT_EQ(words(14), 3617148448.0);
}

// Word 7 keeps its fraction; the byte split rounds it into the tag byte.
TEST_F(SynthTest, FractionReachesTheTagByte) {
  ResetBandTracking();
  CalcPointRegisters(2000000001.0, 2000000001.0 + 1337500, false, words);
  // F is 11470848.4 here, and 11470848.4 x 256 + 32 = 2936537222.4. The tolerance covers the
  // binary rounding of the .4.
  EXPECT_NEAR(words(7), 2936537222.4, 1e-5);
  uint8_t b[4];
  SplitDoubleTo4Bytes(words(7), b[0], b[1], b[2], b[3]);
  // 11470848 is 0xAF0800. The remaining 0.4 x 256 = 102.4 adds to the tag 32 and rounds to 134, so
  // the last byte is 0x86 instead of 0x20.
  EXPECT_EQ((std::array<int, 4>{b[0], b[1], b[2], b[3]}),
            (std::array<int, 4>{0xAF, 0x08, 0x00, 0x86}));
  // Nine hertz more raises F by 3.6 to the whole number 11470852 (0xAF0804), so the tag byte is
  // the plain 0x20 again.
  CalcPointRegisters(2000000010.0, 2000000010.0 + 1337500, true, words);
  SplitDoubleTo4Bytes(words(7), b[0], b[1], b[2], b[3]);
  EXPECT_EQ((std::array<int, 4>{b[0], b[1], b[2], b[3]}),
            (std::array<int, 4>{0xAF, 0x08, 0x04, 0x20}));
}

// --------------------------------------------------------- change marks

TEST_F(SynthTest, FirstPointCarriesEveryMarkAndARepeatNone) {
  ResetBandTracking();
  CalcPointRegisters(1e9, 1e9 + 1337500, false, words);
  // The reset leaves -1 in the previous-point cells, which no real band or R equals, so all four
  // marks are set.
  EXPECT_EQ(W(words, 15) & 0xF00, 0xF00u);
  CalcPointRegisters(1e9, 1e9 + 1337500, true, words);
  EXPECT_EQ(W(words, 15) & 0xF00, 0u);
  // Only the marks clear on a repeat; both band nibbles are still sent.
  EXPECT_EQ(W(words, 15), 0x3030u);
}

TEST_F(SynthTest, GainAndNMarksWithinOneBand) {
  ResetBandTracking();
  CalcPointRegisters(1e9, 1e9 + 1337500, false, words);
  // 1.1 GHz stays in band 4 (R unchanged) with N 32 and a new gain current.
  CalcPointRegisters(1.1e9, 1.1e9 + 1337500, true, words);
  // 0xA00 is 0x800 for N plus 0x200 for the gain. The band and R marks, together 0x500, stay
  // clear.
  EXPECT_EQ(W(words, 15) & 0xF00, 0xA00u);
  EXPECT_EQ(W(words, 2) >> 8, 32u);
}

TEST_F(SynthTest, EnteringBandTwoIsMarkedOnce) {
  ResetBandTracking();
  CalcPointRegisters(2.9e9, 2.9e9 + 1337500, false, words);  // band 3
  EXPECT_EQ(W(words, 16), 0u);
  CalcPointRegisters(3.5e9, 3.5e9 + 1337500, true, words);
  // The value 4 marks the step into band 2, not the stay: the next point, still in band 2, has it
  // clear.
  EXPECT_EQ(W(words, 16), 4u);
  CalcPointRegisters(3.6e9, 3.6e9 + 1337500, true, words);
  EXPECT_EQ(W(words, 16), 0u);
}

// The marks compare with whatever the tracking state holds, also state a
// source point or an earlier table left.
TEST_F(SynthTest, MarksFollowTheHistoryInTheTrackState) {
  auto& t = Synthesizers().SynthTrack;
  // The cells run band, R and N, each as current then previous, with the last gain at the end.
  // Both paths are set because the LO of the 3.5 GHz point also lies in band 2.
  t.RF = {2, 2, 8, 8, 83, 83, 0};  // as after a band-2 point with N 83
  t.LO = {2, 2, 8, 8, 83, 83, 0};
  CalcPointRegisters(3.5e9, 3.5e9 + 1337500, true, words);
  EXPECT_EQ(W(words, 16), 0u) << "band 2 was not just entered";
  EXPECT_EQ(W(words, 15) & 0x500, 0u) << "band and R unchanged";
  EXPECT_EQ(W(words, 15) & 0x200, 0x200u) << "gain differs from the stored 0";
  EXPECT_EQ(t.RF.BandPrev, 2);
  // The call is not read-only: it overwrites the stored 83 with this point's N, so the order of
  // calls decides the marks of the next point.
  EXPECT_EQ(t.RF.NPrev, 41) << "the previous-point cells now hold this point";
}

TEST_F(SynthTest, ResetKeepsTheLoNCells) {
  auto& t = Synthesizers().SynthTrack;
  // Planting 29 in both paths makes the difference visible: the reset clears the RF cell but
  // leaves the LO pair alone.
  t.LO.N = 29;
  t.LO.NPrev = 29;
  t.RF.N = 29;
  ResetBandTracking();
  EXPECT_EQ(t.LO.N, 29);
  EXPECT_EQ(t.LO.NPrev, 29);
  EXPECT_EQ(t.RF.N, 0);
  // The previous cells go to -1 rather than 0, since a stored 0 could equal a freshly cleared
  // current cell.
  EXPECT_EQ(t.RF.NPrev, -1);
  EXPECT_EQ(t.RF.BandPrev, -1);
  EXPECT_EQ(t.LO.RPrev, -1);
  EXPECT_EQ(t.RF.LastGain, -1);
  EXPECT_EQ(t.LO.LastGain, -1);
}

// -------------------------------------------------- low-frequency points

struct LowRow {
  const char* name;
  double f;
  uint32_t word16;
};

class LowFreqTest : public SynthTest, public ::testing::WithParamInterface<LowRow> {};

TEST_P(LowFreqTest, Flags) {
  ResetBandTracking();
  CalcPointRegisters(GetParam().f, GetParam().f + 1337500, false, words);
  EXPECT_EQ(W(words, 16), GetParam().word16);
}

// Bit 0 is set below 2.7 MHz, with the limit itself excluded; bit 1 is added at 900 kHz and below,
// with the limit included. Hence 900000 gives 3, 900001 gives 1 and 2700000 gives 0.
INSTANTIATE_TEST_SUITE_P(Edges, LowFreqTest,
                         ::testing::Values(LowRow{"at900k", 900e3, 3},
                                           LowRow{"above900k", 900001, 1},
                                           LowRow{"below2M7", 2699999, 1},
                                           LowRow{"at2M7", 2.7e6, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// At 1.3375 MHz the LO would sit on the IF spur: it drops by 20 kHz to
// 2655000 Hz, LO band 10: VCO (Fref - 2655000) x 8, R 5, N 39, F 11467216.
TEST_F(SynthTest, SpurShiftMovesTheLo) {
  ResetBandTracking();
  // The caller passes the unshifted LO of 2675000 Hz; the 20 kHz drop happens inside the call.
  CalcPointRegisters(1337500, 1337500 + 1337500, false, words);
  EXPECT_EQ((W(words, 15) >> 4) & 0xF, 9u);
  EXPECT_EQ(W(words, 8), 1296u);
  EXPECT_EQ(W(words, 9), 39u * 256 + 24);
  EXPECT_EQ(words(14), 11467216.0 * 256 + 32);
  EXPECT_EQ(W(words, 16), 1u);
}

TEST_F(SynthTest, BelowThreeHundredKilohertzNoBand) {
  ResetBandTracking();
  CalcPointRegisters(200e3, 200e3 + 1337500, false, words);
  // With no band, R, N and F are all zero, so words 1, 2 and 7 hold nothing but their tags 16, 24
  // and 32, and words 3 to 5 are entirely 0.
  EXPECT_EQ(W(words, 1), 16u);
  EXPECT_EQ(W(words, 2), 24u);
  EXPECT_EQ(W(words, 3), 0u);
  EXPECT_EQ(W(words, 4), 0u);
  EXPECT_EQ(W(words, 5), 0u);
  EXPECT_EQ(W(words, 7), 32u);
  // Code 0 is also what band 1 gives, so this nibble alone cannot tell "no band" from band 1.
  EXPECT_EQ(W(words, 15) >> 12, 0u);
}

// ------------------------------------------------------------ gain law

struct GainRow {
  const char* name;
  double fv;
  float current;
};

class GainTest : public ::testing::TestWithParam<GainRow> {};

TEST_P(GainTest, Law) { EXPECT_EQ(VcoGainValue(GetParam().fv), GetParam().current); }

// The current has a floor of 1.2 up to 1.5 GHz and a ceiling of 2.0. The comparison is exact, so
// the expected values must be float literals.
INSTANTIATE_TEST_SUITE_P(Values, GainTest,
                         ::testing::Values(GainRow{"below1G5", 1e9, 1.2f},
                                           GainRow{"at1G5", 1.5e9, 1.2f},
                                           GainRow{"at2G", 2e9, 1.48575f},
                                           GainRow{"capped", 3.5e9, 2.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ VCO tables

// Entry i (0-based) at 3 GHz - i x 10 MHz, shifted per table.
void FillLinearTables(double loDividedShift) {
  // Entries fall as the index rises, the order the search relies on. Only the LO divided table is
  // shifted, so picking the wrong table shows up as a different position.
  auto& tables = Synthesizers().VcoBandTables;
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 128; ++i)
      tables[t][i] = 3e9 - i * 1e7 + (t == kLoDivided ? loDividedShift : 0);
}

struct VcoRow {
  const char* name;
  double fv;
  bool divided;
  const char* which;
  // A position p becomes (p / 32) x 16384 + (p mod 32) x 256. Position 50 is 1 x 32 + 18, giving
  // 16384 + 18 x 256; position 2 gives 2 x 256.
  double result;
};

class VcoSearchTest : public SynthTest, public ::testing::WithParamInterface<VcoRow> {};

TEST_P(VcoSearchTest, Probes) {
  FillLinearTables(2e7);
  const VcoRow& r = GetParam();
  EXPECT_EQ(SelectVcoBand(r.fv, r.divided, r.which), r.result);
}

INSTANTIATE_TEST_SUITE_P(Search, VcoSearchTest,
                         ::testing::Values(
                             // Probes 64, 32, 48, 56, 52, 50: entry 50 exactly.
                             VcoRow{"exactEntry", 2.5e9, false, "RF", 16384 + 18 * 256},
                             // Entry 47 matches but only even positions are probed; 48 and 46
                             // tie at 10 MHz and the earlier probe, 48, stays.
                             VcoRow{"tieKeepsEarlierProbe", 2.53e9, false, "RF", 16384 + 16 * 256},
                             // The LO divided table is 20 MHz higher: 2.5 GHz is its entry 52.
                             VcoRow{"loDividedTable", 2.5e9, true, "LO", 16384 + 20 * 256},
                             // Above every entry the search runs down to position 2.
                             VcoRow{"aboveTheTable", 3.5e9, false, "LO", 2 * 256}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SynthTest, EmptyTablesGiveTheFirstProbe) {
  ResetBandTracking();
  CalcPointRegisters(1e9, 1e9 + 1337500, false, words);
  // With every entry 0 no later probe comes closer, so the first one, position 64, stays: 64 is 2
  // x 32, giving 32768. The word is that code x 256 + 40.
  EXPECT_EQ(W(words, 6), 32768u * 256 + 40);
  EXPECT_EQ(W(words, 13), 32768u * 256 + 40);
}

struct EntryRow {
  const char* name;
  // A std::string because entries contain zero bytes, which would cut a C string short.
  std::string entry;
  double scale;
  double hz;
};

class VcoEntryTest : public ::testing::TestWithParam<EntryRow> {};

TEST_P(VcoEntryTest, Decodes) {
  EXPECT_EQ(DecodeVcoTableEntry(GetParam().entry, GetParam().scale), GetParam().hz);
}

// An entry is 12800 plus or minus a magnitude, times scale / 256. Bit 3 of the first byte is the
// sign, its low three bits the top of the magnitude, and its upper four bits are ignored. 0x1770
// is 6000, so the sums are 18800 and 6800. The empty and one-byte replies decode as magnitude 0.
INSTANTIATE_TEST_SUITE_P(
    Entries, VcoEntryTest,
    ::testing::Values(
        EntryRow{"positive", Bytes({0x00, 0x17, 0x70}), 41943040, 18800.0 * 163840},
        EntryRow{"signBit", Bytes({0x08, 0x17, 0x70}), 41943040, 6800.0 * 163840},
        EntryRow{"upperBitsIgnored", Bytes({0xF8, 0x17, 0x70}), 41943040, 6800.0 * 163840},
        EntryRow{"highMagnitude", Bytes({0x05, 0x00, 0x01}), 67108864, (12800.0 + 327681) * 262144},
        EntryRow{"loDividedScale", Bytes({0x00, 0x00, 0x00}), 66708864, 12800.0 * 66708864 / 256},
        EntryRow{"emptyReply", "", 41943040, 12800.0 * 163840},
        EntryRow{"shortReply", Bytes({0x08}), 41943040, 12800.0 * 163840}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
