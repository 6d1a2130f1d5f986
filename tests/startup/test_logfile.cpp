/*
 * Checks the text the log gets at start, shutdown and calibration, and the file it lands in. The
 * table rows compare finished lines byte for byte, with no file involved. The fixture tests append
 * to real files in a temporary data folder named by an environment variable, then read them back.
 * That variable, the main window state and the current directory are shared by the whole process,
 * so set-up and tear-down have to bracket each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/state.h"
#include "program/logfile.h"
#include "program/mainstate.h"

namespace {

namespace fs = std::filesystem;

// The bytes are computed while the row is built, before a fixture runs. The name becomes the
// test's suffix, so it must be unique and hold only letters, digits or underscores.
struct LineRow {
  const char* name;
  std::string bytes;
  std::string expected;
};

class LogLineTest : public ::testing::TestWithParam<LineRow> {};

TEST_P(LogLineTest, LayoutWithPrintZones) { EXPECT_EQ(GetParam().bytes, GetParam().expected); }

// The time starts at the print zone after the date: columns 1, 15, 29, 43, 57.
INSTANTIATE_TEST_SUITE_P(
    Rows, LogLineTest,
    ::testing::Values(
        // "System Started: Sweep Off.  " is 28 columns; a 10-character date
        // ends at column 38, so four blanks and the time at column 43.
        LineRow{"startTenCharacterDate",
                logfile::StartLines("Sweep Off", "15/06/2024", "10:20:30").Bytes(),
                " \r\nSystem Started: Sweep Off.  15/06/2024    10:20:30\r\n"},
        LineRow{"startEightCharacterDate",
                logfile::StartLines("Sweep Off", "06/15/24", "10:20:30").Bytes(),
                " \r\nSystem Started: Sweep Off.  06/15/24      10:20:30\r\n"},
        // "Shut down. Sweep Off. " is 22 columns: the date ends at 32.
        LineRow{"shutdown", logfile::ShutdownLine("Sweep Off", "15/06/2024", "10:20:30").Bytes(),
                "Shut down. Sweep Off. 15/06/2024          10:20:30\r\n"},
        LineRow{"shutdownDuringSweep",
                logfile::ShutdownLine("SWEEP ON", "15/06/2024", "10:20:30").Bytes(),
                "Shut down. SWEEP ON. 15/06/2024           10:20:30\r\n"},
        // "Cal complete: 12 Term Cal - Sweep Off. " is 39 columns: the date ends at 49.
        LineRow{"calComplete",
                logfile::CalCompleteLine("12 Term Cal", "Sweep Off", "15/06/2024", "10:20:30").Bytes(),
                "Cal complete: 12 Term Cal - Sweep Off. 15/06/2024       10:20:30\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Process id and test name go into the folder name, so tests running in parallel don't share a
// log.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kx_log_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes leftovers but does not create the folder: one test needs it missing at the start.
    fs::remove_all(dir);
    setenv("KX52_DATA_DIR", dir.c_str(), 1);
    platform::ResetModuleState<MainWindowState>();
  }
  void TearDown() override {
    // Steps out of the folder before deleting it, since a test may have made it current.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    unsetenv("KX52_DATA_DIR");
  }
  // Binary mode keeps the \r\n pairs visible to the comparison; a file that can't be opened reads
  // as empty.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir;
};

TEST_F(LogFileTest, NamedBySerialNumberWithFourDigitsAtLeast) {
  EXPECT_EQ(logfile::FileName(7), "0007-log.txt");
  EXPECT_EQ(logfile::FileName(1234), "1234-log.txt");
  EXPECT_EQ(logfile::FileName(12345), "12345-log.txt");
  EXPECT_EQ(logfile::FullName(7), dir / "0007-log.txt");
}

TEST_F(LogFileTest, MissingFolderIsCreatedAndEveryStartAppendsABlankLineFirst) {
  ASSERT_FALSE(fs::exists(dir));
  ASSERT_TRUE(logfile::Append(7, logfile::StartLines("Sweep Off", "d1", "t1")));
  ASSERT_TRUE(logfile::Append(7, logfile::ShutdownLine("Sweep Off", "d2", "t2")));
  ASSERT_TRUE(logfile::Append(7, logfile::StartLines("Sweep Off", "d3", "t3")));
  ASSERT_TRUE(logfile::Append(8, logfile::StartLines("Sweep Off", "d4", "t4")));
  // "d1" ends at column 30, so its time waits for column 43, twelve blanks on; "d2" ends at 24, so
  // its time starts at 29 after four.
  EXPECT_EQ(Read(dir / "0007-log.txt"),
            " \r\nSystem Started: Sweep Off.  d1            t1\r\n"
            "Shut down. Sweep Off. d2    t2\r\n"
            " \r\nSystem Started: Sweep Off.  d3            t3\r\n");
  EXPECT_EQ(Read(dir / "0008-log.txt"), " \r\nSystem Started: Sweep Off.  d4            t4\r\n");
}

TEST_F(LogFileTest, StartLineMakesTheDataFolderCurrent) {
  MainWin().SerialNumber = 101;
  WriteStartLogLine("Sweep Off");
  const std::string text = Read(dir / "0101-log.txt");
  // The date and time aren't known here, so only the beginning is compared: rfind from position 0
  // can match nowhere else.
  EXPECT_EQ(text.rfind(" \r\nSystem Started: Sweep Off.  ", 0), 0u) << text;
  // Canonical, because the temporary path may run through a symbolic link.
  EXPECT_EQ(fs::current_path(), fs::canonical(dir));
  WriteShutdownLogLine("Sweep Off");
  // The leading \r\n shows that the shutdown line follows an earlier one rather than replacing it.
  EXPECT_NE(Read(dir / "0101-log.txt").find("\r\nShut down. Sweep Off. "), std::string::npos);
}

}  // namespace
