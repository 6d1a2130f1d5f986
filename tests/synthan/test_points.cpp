// Point records written by Synthan decode in the generator to the frequency
// and level asked for; spur windows, the FM table's level drop, the standby
// point and the lock byte.
#include <cmath>

#include "generator_fixture.h"

struct SpurRow {
  const char* name;
  double f;
  double g;
};

class SpurWindows : public ::testing::TestWithParam<SpurRow> {};

TEST_P(SpurWindows, MoveTheSecondSynthesizer) {
  EXPECT_EQ(SigGenSecondFrequency(GetParam().f, kSigGenOffsetHz), GetParam().g);
}

INSTANTIATE_TEST_SUITE_P(
    SigGen, SpurWindows,
    ::testing::Values(SpurRow{"at4p12MHz", 4.12e6, 8170000}, SpurRow{"at4p05MHzEdge", 4.05e6, 8200000},
                      SpurRow{"at8p2MHzExactly", 8.2e6, 12330000}, SpurRow{"at2p06MHz", 2.06e6, 6130000},
                      // Within 2 kHz above the 1 025 200 Hz spur: 7 kHz down.
                      SpurRow{"lowSpurAbove", 1026200, 5126200 - 7000},
                      SpurRow{"noWindow", 100e6, 104.1e6}),
    [](const auto& info) { return std::string(info.param.name); });

class PointRecords : public GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    ASSERT_TRUE(SigGenLoadData());
    gen.ClearLog();
  }
};

struct CwRow {
  const char* name;
  double f;
  float level;
};

class CwPoints : public PointRecords, public ::testing::WithParamInterface<CwRow> {};

TEST_P(CwPoints, DecodeToTheFrequencyAndLevelAskedFor) {
  const auto& r = GetParam();
  SigGenLoadPoints(static_cast<int32_t>(kCwPointSlot), 1, r.f, 1000, kSigGenOffsetHz, r.level, 3.0f);
  const auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  ASSERT_EQ(commands[0].size(), 19u);
  EXPECT_EQ(commands[0].substr(0, 5), Bytes({'W', 14, 0x01, 0xFC, 0x10}));
  const auto p = gen.Cw();
  // Register words are whole: f x k rounded, k = 0.05 at the top band.
  EXPECT_NEAR(p.fHz, r.f, 10.0);
  EXPECT_NEAR(p.secondHz, SigGenSecondFrequency(r.f, kSigGenOffsetHz), 10.0);
  // Tables hold tenths of a dB; a line through three of them is well within 0.2 dB.
  EXPECT_NEAR(p.levelDbm, r.level, 0.2);
  EXPECT_NEAR(p.secondLevelDbm, 3.0, 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    SigGen, CwPoints,
    ::testing::Values(CwRow{"f4p12MHz", 4.12e6, -10}, CwRow{"f10MHz", 10e6, 10},
                      CwRow{"f90MHz", 90e6, -30}, CwRow{"f1GHz", 1e9, 0}, CwRow{"f2p4GHz", 2.4e9, -5},
                      CwRow{"f5p8GHz", 5.8e9, -20}, CwRow{"f7p9GHz", 7.9e9, 0},
                      CwRow{"f400kHz", 400e3, -40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PointRecords, SweepPointsFollowEachOther14BytesApart) {
  SigGenLoadPoints(static_cast<int32_t>(kGeneratorPointTable), 3, 1e9, 250e6, kSigGenOffsetHz, -7, 3);
  for (int i = 0; i < 3; ++i) {
    const auto p = gen.PointAt(kGeneratorPointTable + 14u * static_cast<uint32_t>(i));
    EXPECT_NEAR(p.fHz, 1e9 + 250e6 * i, 10.0);
    EXPECT_NEAR(p.levelDbm, -7, 0.2);
  }
}

TEST_F(PointRecords, FmTableDropsTheLevelTo6dBmFromTheFirstPointAbove3GHzOn) {
  constexpr int n = 72;
  SigGenLoadFmTable(static_cast<int32_t>(kGeneratorPointTable), n, 3000e6, 100e3, kSigGenOffsetHz, 10, 3);
  ASSERT_EQ(Commands().size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto p = gen.PointAt(kGeneratorPointTable + 14u * static_cast<uint32_t>(i));
    const double f = 3000e6 + 100e3 * std::sin(i * 6.2832 / n);
    EXPECT_NEAR(p.fHz, f, 10.0) << i;
    // Point 0 is the carrier itself, not above 3 GHz; every later point,
    // those of the lower half too, keeps the dropped level.
    EXPECT_NEAR(p.levelDbm, i == 0 ? 10.0 : 6.0, 0.2) << i;
  }
}

TEST_F(PointRecords, StandbyPointReplacesTheCwPointAndIsNotPlayed) {
  SigGenLoadPoints(static_cast<int32_t>(kCwPointSlot), 1, 2e9, 1000, kSigGenOffsetHz, 0, 3);
  gen.ClearLog();
  SigGenStandbyPoint();
  const auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].substr(0, 5), Bytes({'W', 14, 0x01, 0xFC, 0x10}));
  const auto p = gen.Cw();
  EXPECT_NEAR(p.fHz, 193e6, 1.0);
  EXPECT_NEAR(p.secondHz, 197.1e6, 1.0);
  EXPECT_NEAR(p.levelDbm, -25, 0.2);
  EXPECT_NEAR(p.secondLevelDbm, 0, 0.2);
}

struct LockRow {
  const char* name;
  int reply;  // -1: none
  int result;
};

class LockByte : public GeneratorTest, public ::testing::WithParamInterface<LockRow> {};

TEST_P(LockByte, IsTheReplyAnd5) {
  const auto& r = GetParam();
  if (r.reply < 0)
    gen.DropReplies(1);
  else
    gen.SetLockByte(r.reply);
  EXPECT_EQ(SigGenLockByte(), r.result);
}

INSTANTIATE_TEST_SUITE_P(SigGen, LockByte,
                         ::testing::Values(LockRow{"allUnlocked", 0x07, 5}, LockRow{"locked", 0x00, 0},
                                           LockRow{"onlyLoBits", 0x0A, 0}, LockRow{"pll", 0x01, 1},
                                           LockRow{"noReply", -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });
