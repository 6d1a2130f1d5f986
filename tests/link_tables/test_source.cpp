// Source synthesizer words of the signal generator's records and the LO spur
// avoidance, with the path history they share with the analyser points.
#include <gtest/gtest.h>

#include <cstdint>

#include "tables_fixture.h"

namespace {

enum class Form { Fm, Cw, Standby };

struct SourceRow {
  const char* name;
  Form form;
  double c;  // FM form only
  double F;
  double fLO;
  int16_t rfPathBefore;  // the path cells' history
  int16_t loPathBefore;
  uint32_t rfWord;
  int byte5;
  uint32_t loWord;
  int byte12;
};

uint32_t Word(const SourcePointRecord& r, size_t first) {
  return static_cast<uint32_t>(r[first]) << 24 | static_cast<uint32_t>(r[first + 1]) << 16 |
         static_cast<uint32_t>(r[first + 2]) << 8 | static_cast<uint32_t>(r[first + 3]);
}

class SourceTest : public ::testing::TestWithParam<SourceRow> {
 protected:
  void SetUp() override { ResetTableState(); }
};

TEST_P(SourceTest, Record) {
  const SourceRow& r = GetParam();
  auto& t = Synthesizers().SynthTrack;
  t.RF.Band = r.rfPathBefore;
  t.LO.Band = r.loPathBefore;
  SourcePointRecord rec;
  rec.fill(-7);  // the caller's level bytes must survive
  switch (r.form) {
    case Form::Fm:
      CalcSourceRegisters(r.c, r.F, r.fLO, 0, rec);
      break;
    case Form::Cw:
      CalcSourceRegisters(r.F, r.fLO, 0, rec);
      break;
    case Form::Standby:
      CalcSourceRegistersStandby(r.F, r.fLO, 0, rec);
      break;
  }
  EXPECT_EQ(Word(rec, 0), r.rfWord);
  EXPECT_EQ(rec[4], r.byte5);
  EXPECT_EQ(Word(rec, 7), r.loWord);
  EXPECT_EQ(rec[11], r.byte12);
  for (size_t level : {5u, 6u, 12u, 13u}) EXPECT_EQ(rec[level], -7) << "byte " << level + 1;
  EXPECT_EQ(t.RF.BandPrev, r.rfPathBefore);
  EXPECT_EQ(t.LO.BandPrev, r.loPathBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SourceTest,
    ::testing::Values(
        // 1 GHz: RF and LO code 0x30, words in 5 Hz units; no path rises.
        SourceRow{"oneGigahertz", Form::Cw, 0, 1e9, 1.0041e9, 2, 2, 200000000, 0x30, 200820000,
                  0x30},
        // A path above its history: flags 12.
        SourceRow{"pathRises", Form::Cw, 0, 1e9, 1.0041e9, 0, 0, 200000000, 0x3C, 200820000, 0x30},
        // 100 MHz: RF direct (0x80, 0.1 Hz units), LO VCO band 0x70.
        SourceRow{"rfDirectLoVco", Form::Cw, 0, 100e6, 104.1e6, 1, 2, 1000000000, 0x81, 333120000,
                  0x72},
        // 4.1 MHz: the LO is forced to 0x90 on path 1, flags 4; its word
        // is still the one of its own band (0x60 at 200 MHz).
        SourceRow{"loForcedTo0x90", Form::Cw, 0, 4.1e6, 200e6, 1, 1, 41000000, 0x85, 320000000,
                  0x91},
        SourceRow{"insideTheSpurWindow", Form::Cw, 0, 2.05e6, 6.15e6, 1, 1, 20500000, 0xA5,
                  61500000, 0x81},
        SourceRow{"edgeOfTheSpurWindow", Form::Cw, 0, 2.1e6, 6.2e6, 1, 1, 21000000, 0xA1, 62000000,
                  0x81},
        // The standby point takes the RF direct path below 199 MHz.
        SourceRow{"standby", Form::Standby, 0, 193e6, 197.1e6, 1, 2, 1930000000, 0x81, 315360000,
                  0x62},
        SourceRow{"cwAt193MHz", Form::Cw, 0, 193e6, 197.1e6, 2, 2, 308800000, 0x60, 315360000,
                  0x60},
        // FM: the carrier's band, the point's word.
        SourceRow{"fmUsesTheCarriersBand", Form::Fm, 1e9, 999.9e6, 1.0041e9, 2, 2, 199980000, 0x30,
                  200820000, 0x30},
        // Below 300 kHz no RF band: word and code 0, the path kept.
        SourceRow{"belowTheRange", Form::Cw, 0, 200e3, 1.5e6, 2, 0, 0, 0x00, 15000000, 0xA0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceHistory, AnalyserPointsLeaveTheirBandsInThePathCells) {
  ResetTableState();
  ResetBandTracking();
  PointRecord words;
  CalcPointRegisters(1e9, 1e9 + 1337500, false, words);  // RF and LO band 4
  SourcePointRecord rec{};
  CalcSourceRegisters(1e9, 1.0041e9, 0, rec);
  EXPECT_EQ(rec[4], 0x30) << "path 2 is not above band number 4: no flags";
  EXPECT_EQ(Synthesizers().SynthTrack.RF.BandPrev, 4);
  EXPECT_EQ(Synthesizers().SynthTrack.RF.Band, 2);
}

struct SpurRow {
  const char* name;
  double F;
  double shift;
};

class SpurTest : public ::testing::TestWithParam<SpurRow> {};

TEST_P(SpurTest, Shift) {
  double fLO = 10e6;
  AvoidLowFreqSpur(GetParam().F, fLO);
  EXPECT_EQ(fLO - 10e6, GetParam().shift);
}

INSTANTIATE_TEST_SUITE_P(
    Spurs, SpurTest,
    ::testing::Values(SpurRow{"belowSpur", 1366000, 7000}, SpurRow{"clearOfSpurs", 1369000, 0},
                      SpurRow{"atSpur", 1025200, 7000}, SpurRow{"aboveSpurAtLimit", 1027200, -7000},
                      SpurRow{"justBeyondLimit", 1027201, 0}, SpurRow{"lastSpur", 62302500, 7000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
