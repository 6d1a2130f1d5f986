// The data load (requests, progress, short reads) and the level words.
#include <QProgressBar>
#include <algorithm>

#include "apps/synthan/progress.h"
#include "generator_fixture.h"
#include "mainwindow/notices.h"
#include "platform/rterror.h"
#include "tests/faultproxy.h"
#include "tests/qt_app.h"

namespace {

std::string Image(const simulator::Generator& g, uint32_t from, size_t n) {
  auto& e = const_cast<simulator::Generator&>(g).Eeprom();
  return std::string(e.begin() + from, e.begin() + from + n);
}

// A record of 35 values L(j) = a + b j (dB), sign-magnitude tenths.
std::string LinearRecord(double a, double b) {
  std::string r;
  for (int j = 1; j <= 35; ++j) {
    const long t = std::lround((a + b * j) * 10);
    const long m = std::labs(t);
    r.push_back(static_cast<char>(((m >> 8) & 0x7F) | (t < 0 ? 0x80 : 0)));
    r.push_back(static_cast<char>(m & 0xFF));
  }
  return r;
}

}  // namespace

TEST_F(GeneratorTest, FullLoadReadsEveryBlockInOrderWithTheProgressOfTheWindow) {
  kxtest::App();
  synthan::InstallProgressWindow();
  std::vector<int> bar;
  ui.backend.onDoEvents = [&] { bar.push_back(EEPROMdata().ProgressBar1->value()); };
  gen.ClearLog();
  ASSERT_TRUE(SigGenLoadData());
  const auto& d = SigGenData();
  EXPECT_EQ(d.SigGenLevelTable1, Image(gen, 8152, 11830));
  EXPECT_EQ(d.SigGenLevelTable2, Image(gen, 20224, 11830));
  EXPECT_EQ(d.SigGenDataBlock3, Image(gen, 1150, 7000) + Image(gen, 8150, 2));
  EXPECT_EQ(d.SigGenDataBlock4, Image(gen, 32256, 7002));
  const auto commands = Commands();
  // 169 + 169 level records, 70 + 1 and 70 + 1 block reads.
  ASSERT_EQ(commands.size(), 169u + 169u + 70u + 1u + 70u + 1u);
  EXPECT_EQ(commands.front(), Bytes({'P', 70, 0x1F, 0xD8}));
  EXPECT_EQ(commands[169], Bytes({'P', 70, 0x4F, 0x00}));  // table 2 at 20224
  EXPECT_EQ(commands[338], Bytes({'P', 100, 0x04, 0x7E}));  // block 3 at 1150
  EXPECT_EQ(commands.back(), Bytes({'P', 2, 0x99, 0x58}));
  // Window events run after every chunk; after the last chunk of each part
  // the bar stands at 38, 76, 88 and 100.
  ASSERT_EQ(bar.size(), 169u + 169u + 70u + 70u);
  EXPECT_EQ(bar[168], 38);
  EXPECT_EQ(bar[337], 76);
  EXPECT_EQ(bar[407], 88);
  EXPECT_EQ(bar[477], 100);
  ui.backend.onDoEvents = nullptr;
}

TEST_F(GeneratorTest, ShortLevelReadsRepeatThreeTimesThenTheLoadStopsAndKeepsTheTables) {
  ASSERT_TRUE(SigGenLoadData());
  const SigGenDataState before = SigGenData();
  gen.Eeprom()[8152] ^= 0x01;  // a second load that got through would show it
  gen.ClearLog();
  gen.DropReplies(4);
  EXPECT_FALSE(SigGenLoadData());
  EXPECT_EQ(Commands(), std::vector<std::string>(4, Bytes({'P', 70, 0x1F, 0xD8})));
  EXPECT_EQ(SigGenData().SigGenLevelTable1, before.SigGenLevelTable1);
  EXPECT_EQ(SigGenData().SigGenDataBlock4, before.SigGenDataBlock4);

  gen.DropReplies(3);
  EXPECT_TRUE(SigGenLoadData());
  EXPECT_EQ(SigGenData().SigGenLevelTable1[0], static_cast<char>(gen.Eeprom()[8152]));
}

// A reply out of step (a stray byte from the fault proxy in front of the
// generator) is asked again, never stored: the load ends with the image's
// bytes.
struct LoadFaultRow {
  const char* name;
  std::string read;  // the request the stray byte answers
};
class LoadFaults : public GeneratorTest, public ::testing::WithParamInterface<LoadFaultRow> {};

TEST_P(LoadFaults, AReplyOutOfStepIsAskedAgain) {
  testfault::FaultProxy proxy(gen);
  UsbClose();
  platform::SetDeviceProvider(&proxy);
  ASSERT_EQ(SigGenUsbOpen(kSigGenDescription), "OK");
  proxy.Arm(testfault::Insert(5, "\x33", GetParam().read));
  gen.ClearLog();
  ASSERT_TRUE(SigGenLoadData());
  EXPECT_TRUE(proxy.Fired());
  const auto& d = SigGenData();
  EXPECT_EQ(d.SigGenLevelTable1, Image(gen, 8152, 11830));
  EXPECT_EQ(d.SigGenLevelTable2, Image(gen, 20224, 11830));
  EXPECT_EQ(d.SigGenDataBlock3, Image(gen, 1150, 7000) + Image(gen, 8150, 2));
  EXPECT_EQ(d.SigGenDataBlock4, Image(gen, 32256, 7002));
  const auto commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), GetParam().read), 2);
  UsbClose();
}

INSTANTIATE_TEST_SUITE_P(
    Reads, LoadFaults,
    ::testing::Values(LoadFaultRow{"levelRecord", Bytes({'P', 70, 0x20, 0x1E})},
                      LoadFaultRow{"dataBlock", Bytes({'P', 100, 0x04, 0xE2})}),
    [](const auto& info) { return std::string(info.param.name); });

// Level words from hand-made records: table 1 falls by 1 dB per value (its
// search moves up while the level is at or below the value), table 2 rises.
class LevelWord : public GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    auto& d = SigGenData();
    for (int i = 1; i <= 169; ++i) {
      // Odd records lie 5 dB above even ones: a level's word differs by
      // 5 x 320 = 1600 between neighbours.
      d.SigGenLevelTable1 += LinearRecord(20 + (i % 2 ? 5 : 0), -1);
      d.SigGenLevelTable2 += LinearRecord(-30, 1);
    }
  }
};

struct WordRow {
  const char* name;
  double fHz;
  float level;
  int table;
  int word;
};

class LevelWordCases : public LevelWord, public ::testing::WithParamInterface<WordRow> {};

TEST_P(LevelWordCases, MatchTheWorkedValues) {
  const auto& r = GetParam();
  EXPECT_EQ(SigGenLevelWord(r.fHz, r.level, static_cast<int16_t>(r.table)), r.word);
}

// At 50 MHz (record 10, even) the level 3 dB is value 17: 320 x 17 + 1600 =
// 7040; odd records give 7040 + 1600 = 8640.
INSTANTIATE_TEST_SUITE_P(
    SigGen, LevelWordCases,
    ::testing::Values(
        WordRow{"atAPointEqualToLB", 50e6, 3, 1, 7040},
        WordRow{"table1LevelAtValue10", 50e6, 10, 1, 4800},
        WordRow{"table2LevelAtValue12", 50e6, -18, 2, 464 * 12},
        // 90 MHz: points 10 and 11 with t = 0.8: 7040 + floor(1600 x 0.8).
        WordRow{"ninetyMHzWeight08", 90e6, 3, 1, 7040 + 1280},
        // 20 MHz: point 9 (16 MHz) and 10 (50 MHz), t = 4/34:
        // 8640 + floor(-1600 x 4/34) = 8640 - 189.
        WordRow{"twentyMHzWeight4of34", 20e6, 3, 1, 8640 - 189},
        WordRow{"at8000MHzRecord169", 8000e6, 3, 1, 8640},
        WordRow{"above8000MHzRecord169", 9500e6, 3, 1, 8640},
        // Below 300 kHz the index is 0: record 1 serves, without a weight.
        WordRow{"below300kHzRecord1", 250e3, 3, 1, 8640}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelWord, FlatRecordGivesTheExtremeWordNotAFoldedOne) {
  const std::string flat = LinearRecord(5, 0);
  // Slope 0 becomes 0.001: a level 1 dB above the record is 1000 values away.
  EXPECT_EQ(LevelRecordWord(flat, 6, 1), 16383);
  EXPECT_EQ(LevelRecordWord(flat, 4, 1), 0);
  EXPECT_EQ(LevelRecordWord(flat, 6, -1), 16383);
  EXPECT_EQ(LevelRecordWord(flat, 4, -1), 0);
}

TEST_F(GeneratorTest, LevelWordBeforeAnyLoadIsAnError) {
  try {
    SigGenLevelWord(1e9, 0, 1);
    FAIL() << "no error raised";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), 5);
  }
}
