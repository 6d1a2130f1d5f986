// The demo emulator on small reply files written into a temporary data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "link/demo.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/ftdevice.h"
#include "platform/paths.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "row_name.h"
#include "state/sweepplan.h"

namespace fs = std::filesystem;

namespace {

const char* const kSuffixes[] = {"140k", "70k", "35k", "15k", "10k", "5k",
                                 "1k",   "500", "100", "50",  "10"};

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// A sweep file's value at position i (from 0) of sweep s: both readable back
// and different from sweep to sweep.
int SweepValue(int sweep, int i) { return (i * 7 + sweep * 101) % 256; }

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("KX52_DATA_DIR");
    saved_ = old ? old : "";
    dir_ = fs::temp_directory_path() /
           ("kxdemo-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "Support");
    setenv("KX52_DATA_DIR", dir_.c_str(), 1);
    platform::ResetModuleState<EmulatorState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<LinkState>();
    Link().DemoActive = true;
    Link().InstrumentConnected = true;
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    DemoInit();
  }
  void TearDown() override {
    DemoInit();  // closes the files before the folder goes
    if (saved_.empty()) unsetenv("KX52_DATA_DIR");
    else setenv("KX52_DATA_DIR", saved_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // Values written a few to a line, with CR LF line ends and a trailing comma
  // on some lines, as recorded files come.
  void WriteFile(const std::string& name, const std::vector<int>& values) {
    std::ofstream out(dir_ / "Support" / name, std::ios::binary);
    for (size_t i = 0; i < values.size(); ++i) {
      out << values[i];
      if (i + 1 == values.size()) out << "\r\n";
      else if (i % 8 == 7) out << (i % 16 == 15 ? ",\r\n" : "\r\n");
      else out << ",";
    }
  }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / "Support" / name, std::ios::binary) << text;
  }
  void WriteSweeps(int set, int bandwidth, int points, int sweeps) {
    std::vector<int> v;
    for (int s = 0; s < sweeps; ++s)
      for (int i = 0; i < points * 64; ++i) v.push_back(SweepValue(s, i));
    WriteFile("Demo_dat" + std::to_string(set) + "_" + kSuffixes[bandwidth] + ".dat", v);
  }
  void WriteEeprom(int count) {
    std::vector<int> v;
    for (int i = 1; i <= count; ++i) v.push_back(i);
    WriteFile("eeprom_read1.dat", v);
  }
  std::string ErrorText() const {
    return "Unexpected erorr encountered. Check folder " + (dir_ / "Support").string() +
           "/ is installed.";
  }

  fs::path dir_;
  std::string saved_;
  platform::ui::ScriptedScope ui;
  platform::clock::VirtualScope clock{0, 0};  // a sweep's records come as its time passes
};

}  // namespace

TEST_F(DemoTest, EepromReadsContinueAcrossCallsWhateverTheAddress) {
  WriteEeprom(20);
  EXPECT_EQ(UsbWrite(Bytes({'P', 11, 0, 0})), "OK");
  EXPECT_EQ(UsbRead(11), Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(UsbWrite(Bytes({'P', 3, 0x55, 0x66})), "OK");
  EXPECT_EQ(UsbRead(3), Bytes({12, 13, 14}));
}

TEST_F(DemoTest, EepromStartsAgainAfterTheFileEnds) {
  WriteEeprom(20);
  DemoWrite(Bytes({'P', 11, 0, 0}));
  DemoWrite(Bytes({'P', 9, 0, 0}));
  EXPECT_EQ(DemoRead(9), Bytes({12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_FALSE(Emulator().DemoEepromOpen);
  DemoWrite(Bytes({'P', 3, 0, 0}));
  EXPECT_EQ(DemoRead(3), Bytes({1, 2, 3}));
}

TEST_F(DemoTest, ReadingPastTheReplyGivesWhatTheBufferHolds) {
  WriteEeprom(20);
  DemoWrite(Bytes({'P', 11, 0, 0}));
  DemoWrite(Bytes({'P', 3, 0, 0}));
  EXPECT_EQ(DemoRead(5), Bytes({12, 13, 14, 4, 5}));
  EXPECT_EQ(DemoQueueCount(), 0);
  EXPECT_EQ(DemoRead(1), "");
}

TEST_F(DemoTest, StopAnswersXXThenNothing) {
  EXPECT_EQ(UsbWrite("O"), "OK");
  EXPECT_EQ(Emulator().DemoCommand, "AbortSweep");
  EXPECT_EQ(UsbBytesWaiting(), 2);
  EXPECT_EQ(UsbRead(1), "X");
  EXPECT_EQ(UsbBytesWaiting(), 1);
  EXPECT_EQ(UsbRead(1), "X");
  EXPECT_EQ(UsbBytesWaiting(), 0);
  EXPECT_EQ(UsbRead(1), "");
}

TEST_F(DemoTest, OtherCommandsAreTakenWithoutReply) {
  for (const char* c : {"YE", "F", "H", "B", "W"}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(UsbWrite(c), "OK");
    EXPECT_EQ(UsbRead(1), "");
    EXPECT_EQ(UsbBytesWaiting(), 0);
  }
}

// What the program may send while a sweep's records come (the manual
// trigger, settings): the records go on coming whole, as the instrument's.
TEST_F(DemoTest, OtherCommandsDuringASweepLeaveItsRecords) {
  Plan().NumPoints = 201;
  Plan().IFBWIndex = 6;
  Emulator().DemoDataSet = 2;
  for (const char* c : {"D", "YE", "H", "B", "W", "F"}) {
    SCOPED_TRACE(c);
    WriteSweeps(2, 6, 201, 1);
    DemoClose();
    ASSERT_EQ(UsbWrite("A"), "OK");
    platform::clock::Advance(10);  // 5 points come
    ASSERT_EQ(UsbRead(2 * 64).size(), 2u * 64);
    EXPECT_EQ(UsbWrite(c), "OK");
    EXPECT_EQ(UsbBytesWaiting(), 3 * 64);
    platform::clock::Advance(400);
    EXPECT_EQ(UsbBytesWaiting(), 199 * 64);
    EXPECT_EQ(UsbRead(199 * 64).size(), 199u * 64);
    EXPECT_EQ(UsbBytesWaiting(), 0);
  }
}

TEST_F(DemoTest, EmptyCommandIsAnErrorAndChangesNothing) {
  DemoWrite("O");
  EXPECT_EQ(DemoWrite(""), "Error");
  EXPECT_EQ(DemoQueueCount(), 2);
  EXPECT_TRUE(ui.backend.Shown().empty());
}

TEST_F(DemoTest, VersionIsTheFirstThreeValues) {
  WriteText("ver_read1.dat", "49,46,55,13,10\r\n");
  EXPECT_EQ(UsbWrite("V"), "OK");
  EXPECT_EQ(UsbRead(3), "1.7");
  EXPECT_EQ(UsbWrite("V"), "OK");  // opened afresh each time
  EXPECT_EQ(UsbRead(3), "1.7");
}

// At bandwidth index 6 (1 kHz) the instrument takes 50 us of settling and
// 120 samples at 140 k samples a second per point and direction: both
// directions of a point take 1814.3 us, 201 points 364.7 ms.
TEST_F(DemoTest, SweepComesAtTheInstrumentsPace) {
  Plan().NumPoints = 201;
  Plan().IFBWIndex = 6;
  Emulator().DemoDataSet = 2;
  WriteSweeps(2, 6, 201, 1);
  ASSERT_EQ(UsbWrite("A"), "OK");
  EXPECT_EQ(UsbBytesWaiting(), 0);
  EXPECT_EQ(UsbArrivalWaitMs(), 2u);  // the first point at 1.81 ms
  platform::clock::Advance(1);
  EXPECT_EQ(UsbBytesWaiting(), 0);
  EXPECT_EQ(UsbArrivalWaitMs(), 1u);
  platform::clock::Advance(1);
  EXPECT_EQ(UsbBytesWaiting(), 64);  // one point; the second at 3.63 ms
  EXPECT_EQ(UsbRead(64).size(), 64u);
  EXPECT_EQ(UsbBytesWaiting(), 0);
  EXPECT_EQ(UsbArrivalWaitMs(), 2u);
  platform::clock::Advance(180);  // 182 ms: 100 points (the 101st at 183.2 ms)
  EXPECT_EQ(UsbBytesWaiting(), 99 * 64);
  platform::clock::Advance(182);  // 364 ms: 200 points, the last at 364.7 ms
  EXPECT_EQ(UsbBytesWaiting(), 199 * 64);
  platform::clock::Advance(1);
  EXPECT_EQ(UsbBytesWaiting(), 200 * 64);
  EXPECT_EQ(UsbRead(200 * 64).size(), 200u * 64);
  // The sweep is over: nothing more comes until the next command.
  EXPECT_EQ(UsbBytesWaiting(), 0);
  EXPECT_EQ(UsbArrivalWaitMs(), platform::kFtNothingDue);
}

TEST_F(DemoTest, SweepOf201PointsIsReadAsRecordsExactly) {
  Plan().NumPoints = 201;
  Plan().IFBWIndex = 6;
  Emulator().DemoDataSet = 2;
  WriteSweeps(2, 6, 201, 2);
  EXPECT_EQ(UsbWrite("A"), "OK");
  platform::clock::Advance(365);  // the sweep's time at this bandwidth
  EXPECT_EQ(UsbBytesWaiting(), 12864);
  std::string word;
  bool same = true;
  for (int r = 0; r < 201 * 2; ++r) {
    for (int w = 0; w < 8; ++w) {
      UsbRead(4, word);
      for (int b = 0; b < 4; ++b) {
        const int i = r * 32 + w * 4 + b;
        same = same && word.size() == 4 &&
               static_cast<uint8_t>(word[static_cast<size_t>(b)]) == SweepValue(0, i);
      }
    }
  }
  EXPECT_TRUE(same);
  EXPECT_EQ(UsbBytesWaiting(), 0);
  EXPECT_EQ(UsbRead(4), "");
}

TEST_F(DemoTest, PurgeBetweenSweepsDoesNotRewindTheFile) {
  Plan().NumPoints = 201;
  Plan().IFBWIndex = 6;
  Emulator().DemoDataSet = 2;
  WriteSweeps(2, 6, 201, 2);
  const std::vector<int> expectFirst = {SweepValue(0, 0), SweepValue(1, 0), SweepValue(0, 0)};
  for (size_t sweep = 0; sweep < expectFirst.size(); ++sweep) {
    SCOPED_TRACE(sweep);
    UsbWrite("A");
    EXPECT_EQ(static_cast<uint8_t>(UsbRead(1)[0]), expectFirst[sweep]);
    EXPECT_EQ(UsbPurge(), "OK");
    EXPECT_EQ(UsbBytesWaiting(), 0);
  }
}

// A bandwidth changed between sweeps, its file not at its end: the next
// sweep comes from the new bandwidth's own file, from its start, for every
// pair of bandwidths.
TEST_F(DemoTest, ChangedBandwidthSwitchesTheFileMidWay) {
  Plan().NumPoints = 1;
  Emulator().DemoDataSet = 4;
  for (int i = 0; i <= 10; ++i) {
    std::vector<int> v(3 * 64, 0);
    v[0] = 100 + i;
    v[64] = 150 + i;
    v[128] = 200 + i;
    WriteFile(std::string("Demo_dat4_") + kSuffixes[i] + ".dat", v);
  }
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) {
      if (i == j) continue;
      SCOPED_TRACE(std::string(kSuffixes[i]) + " then " + kSuffixes[j]);
      DemoClose();
      Plan().IFBWIndex = static_cast<int16_t>(i);
      ASSERT_EQ(DemoWrite("A"), "OK");
      EXPECT_EQ(static_cast<uint8_t>(DemoRead(1)[0]), 100 + i);
      Plan().IFBWIndex = static_cast<int16_t>(j);
      ASSERT_EQ(DemoWrite("A"), "OK");
      EXPECT_EQ(static_cast<uint8_t>(DemoRead(1)[0]), 100 + j);
      ASSERT_EQ(DemoWrite("A"), "OK");
      EXPECT_EQ(static_cast<uint8_t>(DemoRead(1)[0]), 150 + j);
    }
}

TEST_F(DemoTest, BandwidthIndexNamesTheFile) {
  Plan().NumPoints = 1;
  Emulator().DemoDataSet = 4;
  for (int i = 0; i <= 10; ++i) {
    std::vector<int> v(64, 0);
    v[0] = 100 + i;
    WriteFile(std::string("Demo_dat4_") + kSuffixes[i] + ".dat", v);
  }
  for (int i = 0; i <= 10; ++i) {
    SCOPED_TRACE(kSuffixes[i]);
    Plan().IFBWIndex = static_cast<int16_t>(i);
    ASSERT_EQ(DemoWrite("A"), "OK");
    EXPECT_EQ(static_cast<uint8_t>(DemoRead(1)[0]), 100 + i);
    EXPECT_FALSE(Emulator().DemoDataOpen);  // one sweep per file: at its end
  }
}

TEST_F(DemoTest, CloseSwitchesToTheNewDataSet) {
  Plan().NumPoints = 2;
  Plan().IFBWIndex = 0;
  WriteSweeps(2, 0, 2, 2);
  std::vector<int> set3(128, 33);
  WriteFile("Demo_dat3_140k.dat", set3);
  Emulator().DemoDataSet = 2;
  DemoWrite("A");
  EXPECT_TRUE(Emulator().DemoDataOpen);
  Emulator().DemoDataSet = 3;
  DemoWrite("A");  // still the open file of set 2
  EXPECT_EQ(static_cast<uint8_t>(DemoRead(1)[0]), SweepValue(1, 0));
  DemoClose();
  EXPECT_EQ(DemoQueueCount(), 0);
  DemoWrite("A");
  EXPECT_EQ(static_cast<uint8_t>(DemoRead(1)[0]), 33);
}

TEST_F(DemoTest, LargestSweepFillsTheBuffer) {
  Plan().NumPoints = 1024;
  Plan().IFBWIndex = 10;
  Emulator().DemoDataSet = 1;
  WriteSweeps(1, 10, 1024, 1);
  ASSERT_EQ(DemoWrite("A"), "OK");
  // 12000 samples a point and direction: 171.5 ms a point.
  platform::clock::Advance(175700);
  EXPECT_EQ(DemoQueueCount(), 65536);
  const std::string all = DemoRead(65536);
  ASSERT_EQ(all.size(), 65536u);
  EXPECT_EQ(static_cast<uint8_t>(all.back()), SweepValue(0, 65535));
  EXPECT_EQ(DemoQueueCount(), 0);
}

TEST_F(DemoTest, InitForgetsTheReplyAndRewindsTheFiles) {
  WriteEeprom(20);
  DemoWrite(Bytes({'P', 5, 0, 0}));
  DemoInit();
  EXPECT_EQ(DemoQueueCount(), 0);
  EXPECT_FALSE(Emulator().DemoEepromOpen);
  DemoWrite(Bytes({'P', 2, 0, 0}));
  EXPECT_EQ(DemoRead(2), Bytes({1, 2}));
}

// --- failures: the message, "Error", nothing to read; the program goes on ---
// Writes a reply file into the support folder of the running test.
static void Put(const std::string& name, const std::string& text) {
  std::ofstream(platform::paths::SupportFolder() / name, std::ios::binary) << text;
}

struct FailureRow {
  const char* name;
  std::function<void()> prepare;
  std::string command;
};

class DemoFailure : public DemoTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(DemoFailure, ShowsTheMessageAndStopsTheCommand) {
  const auto& row = GetParam();
  Plan().NumPoints = 1;
  Emulator().DemoDataSet = 1;
  row.prepare();
  ui.backend.AnswerMsgBox(platform::ui::vbOK);
  EXPECT_EQ(UsbWrite(row.command), "Error");
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{ErrorText()});
  EXPECT_EQ(ui.backend.Shown()[0].style, platform::ui::vbOKOnly);
  EXPECT_EQ(UsbBytesWaiting(), 0);
  EXPECT_EQ(UsbRead(1), "");
  EXPECT_EQ(Emulator().DemoCommand, "");
  EXPECT_EQ(UsbWrite("O"), "OK");  // still running
  EXPECT_EQ(UsbRead(2), "XX");
  // The same file fails the command again: quietly.
  EXPECT_EQ(UsbWrite(row.command), "Error");
  EXPECT_EQ(UsbWrite(row.command), "Error");
  EXPECT_EQ(ui.backend.ShownMessages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoFailure,
    ::testing::Values(
        // A folder at a file's name: the data folder's entry is no file,
        // and the program's own copy is not taken over it.
        FailureRow{"folderAtEepromFile",
                   [] { fs::create_directory(platform::paths::SupportFolder() / "eeprom_read1.dat"); },
                   Bytes({'P', 3, 0, 0})},
        FailureRow{"tooFewValues", [] { Put("eeprom_read1.dat", "1,2\r\n"); },
                   Bytes({'P', 3, 0, 0})},
        FailureRow{"valueAbove255", [] { Put("eeprom_read1.dat", "1,256,3\r\n"); },
                   Bytes({'P', 3, 0, 0})},
        FailureRow{"negativeValue", [] { Put("eeprom_read1.dat", "1,-2,3\r\n"); },
                   Bytes({'P', 3, 0, 0})},
        FailureRow{"notANumber", [] { Put("eeprom_read1.dat", "1,x,3\r\n"); },
                   Bytes({'P', 3, 0, 0})},
        FailureRow{"emptyField", [] { Put("eeprom_read1.dat", "1,,3\r\n"); },
                   Bytes({'P', 3, 0, 0})},
        FailureRow{"folderAtVersionFile",
                   [] { fs::create_directory(platform::paths::SupportFolder() / "ver_read1.dat"); },
                   "V"},
        FailureRow{"folderAtSweepFile",
                   [] { fs::create_directory(platform::paths::SupportFolder() / "Demo_dat1_140k.dat"); },
                   "A"},
        FailureRow{"sweepOver1024Points", [] { Plan().NumPoints = 1025; }, "A"},
        FailureRow{"sweepFileTooShort", [] { Put("Demo_dat1_140k.dat", "1,2,3\r\n"); }, "A"}),
    [](const auto& info) { return std::string(info.param.name); });

// A data folder the first start could not copy the recordings into (read-
// only or full) still runs demo mode: a file it lacks is read from the
// program's own folder.
TEST_F(DemoTest, AFileTheDataFolderLacksIsReadFromTheProgramsOwn) {
  const fs::path shipped = platform::paths::ShippedDataFolder() / "Support" / "ver_read1.dat";
  ASSERT_TRUE(fs::is_regular_file(shipped)) << shipped;
  std::ifstream in(shipped, std::ios::binary);
  std::string first;
  std::getline(in, first, ',');
  ASSERT_FALSE(fs::exists(platform::paths::SupportFolder() / "ver_read1.dat"));
  EXPECT_EQ(UsbWrite("V"), "OK");
  ASSERT_GE(UsbBytesWaiting(), 1);
  EXPECT_EQ(static_cast<uint8_t>(UsbRead(1)[0]), std::stoi(first));
  EXPECT_TRUE(ui.backend.ShownMessages().empty());
  // The data folder's own copy comes first.
  DemoInit();
  WriteText("ver_read1.dat", "7,8,9\r\n");
  EXPECT_EQ(UsbWrite("V"), "OK");
  EXPECT_EQ(UsbRead(3), Bytes({7, 8, 9}));
}

// --- the selection rule of the start-up ---
TEST(DemoSelection, OutOfRangeChoicesGiveTheSecondDevice) {
  const std::vector<std::pair<int16_t, int16_t>> rows = {{1, 1}, {2, 2}, {3, 3}, {4, 4},
                                                         {0, 2}, {5, 2}, {-1, 2}};
  for (auto [selection, set] : rows) {
    SCOPED_TRACE(selection);
    Emulator().DemoSelection = selection;
    ApplyDemoSelection();
    EXPECT_EQ(Emulator().DemoDataSet, set);
  }
}
