/*
 * Checks four process-wide services of the platform layer: the virtual clock, the scripted
 * dialogs, the mapping of Windows file names to local paths, and module state. Clock and dialog
 * tests put a scope object on the stack that stands in for the real service while the test runs.
 * Path tests steer the mapping through environment variables, which belong to the whole process,
 * so each test puts back what it found. Module state outlives a test as well, so the tests that
 * use it reset it before relying on its values.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/state.h"
#include "platform/ui.h"

namespace fs = std::filesystem;
using namespace platform;

// The clock starts 6 below 2^32, so a sleep of 100 leaves it at a small number. Elapsed must
// therefore subtract in unsigned 32-bit arithmetic; comparing the two readings directly would go
// wrong at the wrap.
TEST(Clock, VirtualClockAdvancesOnSleepAndAutoAdvanceEndsPolling) {
  clock::VirtualScope scope(4294967290u, 1);  // near the wrap, as the real timer may be
  uint32_t start = clock::Now();
  clock::Sleep(100);
  EXPECT_GE(clock::Elapsed(start), 100u);  // across the 2^32 wrap
  // A loop that polls for a 2000 ms time-out terminates on the virtual clock.
  uint32_t t0 = clock::Now();
  // Nothing in this loop sleeps, so it ends only because reading the clock moves it. The lower
  // bound on polls shows that it moves in small steps and doesn't jump to the time-out.
  int polls = 0;
  while (clock::Elapsed(t0) < 2000) ++polls;
  EXPECT_GE(polls, 1000);
}

// The listener gets the new time, not the size of the step: after 5 and then 7 it holds 12. Both
// Sleep and Advance have to call it.
TEST(Clock, ListenerSeesEveryMove) {
  clock::VirtualScope scope(0, 0);
  uint32_t seen = 0;
  clock::OnAdvance([&](uint32_t now) { seen = now; });
  clock::Sleep(5);
  clock::Advance(7);
  EXPECT_EQ(seen, 12u);
}

TEST(Ui, ScriptedRepliesInOrderAndRecorded) {
  ui::ScriptedScope s;
  // Replies wait in one queue for both kinds of dialog, so they must be queued in the order the
  // code under test asks. A nullopt stands for Cancel, which differs from an empty text entered by
  // the user.
  s.backend.AnswerMsgBox(ui::vbIgnore).AnswerInput(std::string("12.5")).AnswerInput(std::nullopt);
  EXPECT_EQ(ui::MsgBox("No instrument found.", ui::vbAbortRetryIgnore, "Init"), ui::vbIgnore);
  EXPECT_EQ(ui::InputBox("Length?"), "12.5");
  EXPECT_FALSE(ui::InputBox("Again?").has_value());  // Cancel
  ASSERT_EQ(s.backend.Shown().size(), 3u);
  EXPECT_EQ(s.backend.Shown()[0].title, "Init");
  EXPECT_EQ(s.backend.Shown()[0].style, ui::vbAbortRetryIgnore);
}

// The reply at hand is for the wrong kind of dialog. The report must name both the box that came
// and the kind of reply that was waiting, so that a script out of step can be traced.
TEST(Ui, UnscriptedDialogIsReportedNotBlocking) {
  ui::ScriptedScope s;
  std::string reported;
  s.backend.onUnscripted = [&](const std::string& what) { reported = what; };
  s.backend.AnswerInput(std::string("x"));
  // A Yes/No box arrives while an input reply is queued: reported, answered No.
  EXPECT_EQ(ui::MsgBox("Close Program and Exit?", ui::vbYesNo), ui::vbNo);
  EXPECT_NE(reported.find("Close Program and Exit?"), std::string::npos);
  EXPECT_NE(reported.find("input box"), std::string::npos);
}

TEST(Ui, DoEventsRunsHook) {
  ui::ScriptedScope s;
  int n = 0;
  s.backend.onDoEvents = [&] { ++n; };
  ui::DoEvents();
  ui::DoEvents();
  EXPECT_EQ(n, 2);
}

// Points the data folder at a temporary one for each test. The process id in its name keeps test
// programs running side by side apart.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("KX52_DATA_DIR");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned. An
    // empty text stands for a variable that was not set.
    saved_ = old ? old : "";
    dir_ = fs::temp_directory_path() / ("kxpaths-" + std::to_string(::getpid()));
    setenv("KX52_DATA_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty()) unsetenv("KX52_DATA_DIR");
    else setenv("KX52_DATA_DIR", saved_.c_str(), 1);
    // Only the name was chosen in SetUp, so the folder may not exist; remove_all accepts that.
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string saved_;
};

// The program's own folder is recognised in any letter case, while the rest of the name keeps its
// case. A bare name lands in the data folder, and an absolute local path passes unchanged.
TEST_F(PathsTest, ProgramPathsMapIntoDataFolder) {
  EXPECT_EQ(paths::Native("C:\\Users\\Public\\Documents\\KX52-86-17R\\Support\\DefCal1.cal"),
            dir_ / "Support/DefCal1.cal");
  EXPECT_EQ(paths::Native("c:\\users\\public\\documents\\kx52-86-17r\\Cal kits\\a.kit"),
            dir_ / "Cal kits/a.kit");
  EXPECT_EQ(paths::Native("DefCal.cal"), dir_ / "DefCal.cal");
  EXPECT_EQ(paths::Native("/tmp/user.s2p"), fs::path("/tmp/user.s2p"));
  // The closing slash lets callers append a file name directly.
  EXPECT_EQ(paths::SupportFolderText(), (dir_ / "Support").string() + "/");
  ASSERT_TRUE(paths::EnsureDataFolders());
  EXPECT_TRUE(fs::is_directory(dir_ / "Cal kits"));
}

// Names from outside (a client's file name) stay inside the folder they name:
// drive C's and the data folder's; ".." that stays inside is resolved, one
// that climbs out is refused with the name.
TEST_F(PathsTest, DriveAndDataFolderNamesStayInsideTheirFolders) {
  const fs::path driveC = dir_ / "driveC";
  const char* oldDrive = std::getenv("KX52_DRIVE_C");
  const std::string savedDrive = oldDrive ? oldDrive : "";
  setenv("KX52_DRIVE_C", driveC.c_str(), 1);
  struct Case {
    const char* name;
    const char* folder;  // "C" or "data"; nullptr: refused
    const char* rest;
  };
  // Going up is counted from the folder the name belongs to: a\..\b stays inside and becomes b,
  // while a\..\..\x goes one down and two up and is refused. Names under the program's folder are
  // held to the data folder, so ..\..\x from there is refused although C:\Users\Public\x would
  // still be on drive C.
  const Case cases[] = {
      {"C:\\x.cal", "C", "x.cal"},
      {"C:x.cal", "C", "x.cal"},
      {"x.cal", "C", "x.cal"},
      {"C:\\a\\..\\b\\x.cal", "C", "b/x.cal"},
      {"C:\\.\\\\x.cal", "C", "x.cal"},
      {"C:\\..\\..\\x", nullptr, ""},
      {"C:..\\x", nullptr, ""},
      {"..\\..\\x", nullptr, ""},
      {"a\\..\\..\\x", nullptr, ""},
      {"C:\\Users\\Public\\Documents\\KX52-86-17R\\Support\\a.cal", "data", "Support/a.cal"},
      {"C:\\Users\\Public\\Documents\\KX52-86-17R\\..\\..\\x", nullptr, ""},
      // A name in any language is the same name on disk.
      {"C:\\Mëss ünï\\Тест.cal", "C", "Mëss ünï/Тест.cal"},
      {"c:Цикл.cal", "C", "Цикл.cal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.folder) {
      try {
        const fs::path p = paths::OnDriveC(c.name);
        ADD_FAILURE() << "taken as " << p;
      } catch (const rt::Error& e) {
        EXPECT_NE(e.Description().find(std::string("\"") + c.name + "\""), std::string::npos)
            << e.Description();
      }
      continue;
    }
    EXPECT_EQ(paths::OnDriveC(c.name), (std::string(c.folder) == "C" ? driveC : dir_) / c.rest);
  }
  // Native keeps the same rule, but a bare relative name starts from the data folder here, not
  // from drive C.
  EXPECT_THROW(paths::Native("..\\x.cal"), rt::Error);
  EXPECT_THROW(paths::Native("C:\\Users\\Public\\Documents\\KX52-86-17R\\..\\x"), rt::Error);
  // The fixture restores only the data folder's variable, so this one is put back here.
  if (savedDrive.empty()) unsetenv("KX52_DRIVE_C");
  else setenv("KX52_DRIVE_C", savedDrive.c_str(), 1);
}

// Names no file can be kept under exactly are refused, by both ways in,
// with the name shown so the message stays one readable line.
TEST_F(PathsTest, NamesOnAnotherDriveOrWithControlCharactersAreRefusedNamed) {
  const fs::path driveC = dir_ / "Диск";
  const char* oldDrive = std::getenv("KX52_DRIVE_C");
  const std::string savedDrive = oldDrive ? oldDrive : "";
  setenv("KX52_DRIVE_C", driveC.c_str(), 1);
  struct Case {
    std::string name, shown;
  };
  // A control character or a byte that isn't valid UTF-8 is shown as \x and two capital hex
  // digits; valid letters of any language stay as they are. The literal with \x01 is split because
  // the b after it would otherwise be read as a further hex digit.
  const Case refused[] = {
      {"Z:name.cal", "Z:name.cal"},
      {"D:\\x.cal", "D:\\x.cal"},
      {"d:/x.cal", "d:/x.cal"},
      {std::string("C:\\a\x01") + "b.cal", "C:\\a\\x01b.cal"},
      {"C:\\tab\there", "C:\\tab\\x09here"},
      {"/tmp/line\nbreak", "/tmp/line\\x0Abreak"},
      {"x\x7F.cal", "x\\x7F.cal"},
      {"Тест\x1F", "Тест\\x1F"},
      {"C:\\M\xEBss.cal", "C:\\M\\xEBss.cal"},
      {"\xD0.cal", "\\xD0.cal"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(paths::ShownFileName(c.name), c.shown);
    EXPECT_FALSE(paths::FileNameProblem(c.name).empty());
    // Both functions share one signature, so a single loop holds them to the same error number and
    // the same shown name.
    for (auto take : {&paths::OnDriveC, &paths::Native}) {
      try {
        const fs::path p = take(c.name);
        ADD_FAILURE() << "taken as " << p;
      } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), rt::ErrPathAccess);
        EXPECT_NE(e.Description().find("\"" + c.shown + "\""), std::string::npos) << e.Description();
      }
    }
  }
  // Drive C's names are drive C's by either way in.
  EXPECT_EQ(paths::Native("C:\\Тест\\Цикл.cal"), driveC / "Тест/Цикл.cal");
  EXPECT_EQ(paths::Native("/tmp/Mëss ünï/x.cal"), fs::path("/tmp/Mëss ünï/x.cal"));
  EXPECT_TRUE(paths::FileNameProblem("C:\\Mëss ünï\\Тест.cal").empty());
  if (savedDrive.empty()) unsetenv("KX52_DRIVE_C");
  else setenv("KX52_DRIVE_C", savedDrive.c_str(), 1);
}

// Runs without the fixture, since the default applies only while the variable is unset.
TEST(PathsHome, DefaultIsDocumentsUnderHome) {
  const char* old = std::getenv("KX52_DATA_DIR");
  std::string saved = old ? old : "";
  unsetenv("KX52_DATA_DIR");
  const char* home = std::getenv("HOME");
  // A path can't be built from a null pointer, so the test has to stop here when HOME is missing.
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(paths::DataFolder(), fs::path(home) / "Documents" / "KX52-86-17R");
  if (!saved.empty()) setenv("KX52_DATA_DIR", saved.c_str(), 1);
}

struct Counter {
  int value = 0;
};

// The second thread must read 3, the value set on this one. Starting from -1 tells a thread that
// never stored anything from one that found a fresh Counter with 0.
TEST(State, OneInstancePerProcessInTavrinBuild) {
  platform::ResetModuleState<Counter>();
  platform::ModuleState<Counter>().value = 3;
  int seenOnOtherThread = -1;
  std::thread t([&] { seenOnOtherThread = platform::ModuleState<Counter>().value; });
  t.join();
  EXPECT_EQ(seenOnOtherThread, 3);
}

// A reset gives the defaults back in the same instance; a constructor that
// throws leaves none, and the next access builds a fresh one.
struct Fragile {
  // Static, so the test can make the next construction fail without having an instance.
  static inline bool fail = false;
  std::vector<int> values = {1, 2};
  Fragile() {
    if (fail) throw std::runtime_error("no memory");
  }
};

// References to module state stay good across a reset, because the new object is built at the same
// address. After the failed reset the appended 3 is gone too: the old object is not brought back,
// and the next access yields {1, 2}.
TEST(State, ResetRebuildsInPlaceAndSurvivesAThrowingConstructor) {
  platform::ResetModuleState<Counter>();
  Counter& before = platform::ModuleState<Counter>();
  before.value = 9;
  platform::ResetModuleState<Counter>();
  EXPECT_EQ(&platform::ModuleState<Counter>(), &before);
  EXPECT_EQ(before.value, 0);

  platform::ModuleState<Fragile>().values.push_back(3);
  Fragile::fail = true;
  EXPECT_THROW(platform::ResetModuleState<Fragile>(), std::runtime_error);
  // Cleared before the next access, which runs the constructor again and would throw as well.
  Fragile::fail = false;
  EXPECT_EQ(platform::ModuleState<Fragile>().values, (std::vector<int>{1, 2}));
}
