// Nothing lost without a word: the save at Exit on a full or read-only data
// folder, a DefCal.cal start-up could not read, the log line that cannot be
// written, the shipped files on a full disk, and a second instance on the
// same data folder. The folders are small tmpfs mounts (the tests need to
// mount, as root in CI); a real full disk and a real read-only file system.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/folderlock.h"
#include "platform/paths.h"
#include "startup_fixture.h"
#include "tests/watchdog.h"

namespace startuptest {
namespace {

constexpr char kSaveFailed[] = "The state and calibration could not be saved: ";
constexpr char kLogFailed[] = "A line of the log file could not be written: ";
constexpr char kAnotherInstance[] = "Another Tavrin uses the data folder ";

// A tmpfs of its own at `at`, unmounted (lazily: the folder may be current)
// and removed at the end.
class Tmpfs {
 public:
  Tmpfs(const fs::path& at, const std::string& size) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(at_, ec);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  bool Remount(const std::string& options, unsigned long flags = 0) {
    return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | flags, options.c_str()) == 0;
  }
  // Writes a filler file until the file system is full.
  void Fill() {
    const int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const std::string byte(1, 'x');
    while (::write(fd, byte.data(), 1) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

class DataFolderFailures : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    UseSimulator();
  }
  // Mounts the data folder; false (the test skipped) where mounting is not
  // allowed.
  bool Mount(const std::string& size) {
    disk = std::make_unique<Tmpfs>(dataDir, size);
    return disk->Mounted();
  }
  Form1& Start(bool realRestore = false) {
    Form1& f = MakeForm(!realRestore);
    f.Form_Load();
    return f;
  }
  void ExitYes(Form1& f) {
    ui.backend.AnswerMsgBox(ui::vbYes);
    f.Exit->trigger();
  }
  std::vector<std::string> Starting(const char* head) const {
    std::vector<std::string> found;
    for (const std::string& m : Messages())
      if (m.rfind(head, 0) == 0) found.push_back(m);
    return found;
  }
  // Every shipped file under the data folder: absent or whole, never part.
  void ExpectNoPartialShippedFile(bool allPresent) const {
    const fs::path shipped = platform::paths::ShippedDataFolder();
    int present = 0, total = 0;
    for (const auto& e : fs::recursive_directory_iterator(shipped)) {
      if (!e.is_regular_file() || e.path().filename().string().front() == '.') continue;
      ++total;
      const fs::path target = dataDir / fs::relative(e.path(), shipped);
      if (!fs::exists(target)) continue;
      ++present;
      EXPECT_EQ(ReadFile(target), ReadFile(e.path())) << target;
    }
    EXPECT_GT(total, 30);
    if (allPresent) {
      EXPECT_EQ(present, total);
    }
  }
  // The first start's message on a data folder that took none of the
  // shipped files: their count, the folder and the reason in the box, and
  // every name in the messages log it names (in the state folder: the data
  // folder cannot hold it either).
  void ExpectShippedFilesCountedWithTheirLog(int error) const {
    const std::vector<std::string> said = Containing("files of the program could not be copied");
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(Messages());
    const fs::path shipped = platform::paths::ShippedDataFolder();
    std::vector<std::string> missing;
    for (const auto& e : fs::recursive_directory_iterator(shipped)) {
      if (!e.is_regular_file() || e.path().filename().string().front() == '.') continue;
      const fs::path relative = fs::relative(e.path(), shipped);
      if (!fs::exists(dataDir / relative)) missing.push_back(relative.generic_string());
    }
    ASSERT_GT(missing.size(), 30u);
    const fs::path log = stateDir / "kx52-86-17r" / "messages-log.txt";
    EXPECT_EQ(said[0], std::to_string(missing.size()) +
                           " files of the program could not be copied into the data folder " +
                           dataDir.string() + " (" + std::strerror(error) + ").\nThe full list is in " +
                           log.string() + ".\nThe next start copies them again.");
    const std::string held = ReadFile(log);
    for (const std::string& name : missing)
      EXPECT_NE(held.find("  " + name + " (" + std::strerror(error) + ")\n"), std::string::npos)
          << name << "\n" << held;
  }
  std::vector<std::string> Containing(const char* text) const {
    std::vector<std::string> found;
    for (const std::string& m : Messages())
      if (m.find(text) != std::string::npos) found.push_back(m);
    return found;
  }
  std::unique_ptr<Tmpfs> disk;
};

#define KX_MOUNT_OR_SKIP(size) \
  if (!Mount(size)) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk->Why()

// The data folder fills up while the program runs: Exit says which file and
// why, and offers to save elsewhere; that file is written and the old
// DefCal.cal stays whole.
TEST_F(DataFolderFailures, ExitOnAFullDiskOffersToSaveElsewhere) {
  KX_MOUNT_OR_SKIP("16m");
  Form1& f = Start();
  ASSERT_EQ(ended, 0);
  const std::string old = "\"calfile04\"\r\n(the last good state)\r\n";
  { std::ofstream(dataDir / "DefCal.cal", std::ios::binary) << old; }
  disk->Fill();
  ui.backend.Clear();
  const fs::path elsewhere = fs::temp_directory_path() / ("kx_elsewhere_" + std::to_string(getpid()));
  fs::create_directories(elsewhere);
  ui.backend.AnswerMsgBox(ui::vbYes);  // Exit?
  ui.backend.AnswerMsgBox(ui::vbYes);  // save elsewhere?
  ui.backend.AnswerSaveFile((elsewhere / "rescued").string());
  f.Exit->trigger();
  EXPECT_EQ(ended, 1);
  const std::vector<std::string> asked = Starting(kSaveFailed);
  ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(Messages());
  EXPECT_NE(asked[0].find((dataDir / "DefCal.cal").string()), std::string::npos) << asked[0];
  EXPECT_NE(asked[0].find(std::strerror(ENOSPC)), std::string::npos) << asked[0];
  EXPECT_EQ(ReadFile(elsewhere / "rescued.cal").rfind("\"calfile04\"\r\n\"[sweepplan]\"", 0), 0u);
  EXPECT_EQ(ReadFile(dataDir / "DefCal.cal"), old);
  fs::remove_all(elsewhere);
}

// A read-only data folder: the start line's failure is said once, the
// shut-down line's not again; Exit says why the save failed and quits on No.
TEST_F(DataFolderFailures, ReadOnlyFolderIsReportedOnceAndExitQuitsOnNo) {
  KX_MOUNT_OR_SKIP("16m");
  Start();  // the first start: the shipped files, the log
  ASSERT_EQ(ended, 0);
  ASSERT_TRUE(disk->Remount("size=16m", MS_RDONLY));
  ui.backend.Clear();
  form.reset();
  Form1& f = Start();
  ASSERT_EQ(ended, 0);
  const std::vector<std::string> logged = Starting(kLogFailed);
  ASSERT_EQ(logged.size(), 1u) << ::testing::PrintToString(Messages());
  EXPECT_NE(logged[0].find("0101-log.txt"), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find(std::strerror(EROFS)), std::string::npos) << logged[0];
  ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbNo);
  f.Exit->trigger();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Starting(kLogFailed).size(), 1u);
  const std::vector<std::string> asked = Starting(kSaveFailed);
  ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(Messages());
  EXPECT_NE(asked[0].find(std::strerror(EROFS)), std::string::npos) << asked[0];
  EXPECT_FALSE(fs::exists(dataDir / "DefCal.cal"));
}

// A DefCal.cal of another format version is kept aside, named in the
// message, before Exit writes the current state over it.
TEST_F(DataFolderFailures, RefusedDefCalIsKeptAsideBeforeExitReplacesIt) {
  fs::create_directories(dataDir);
  std::string refused = "\"calfile05\"\r\n";
  while (refused.size() < 68000) refused += "\"[errorterms]\"\r\n1.25,-0.5\r\n";
  { std::ofstream(dataDir / "DefCal.cal", std::ios::binary) << refused; }
  Form1& f = Start(true);
  ASSERT_EQ(ended, 0);
  const fs::path kept = dataDir / "DefCal-refused.cal";
  const std::vector<std::string> said = Starting("Not a Valid Cal File (invalid header)");
  ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(Messages());
  EXPECT_NE(said[0].find("kept as " + kept.string()), std::string::npos) << said[0];
  EXPECT_EQ(ReadFile(kept), refused);
  ExitYes(f);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(ReadFile(dataDir / "DefCal.cal").rfind("\"calfile04\"", 0), 0u);
  EXPECT_EQ(ReadFile(kept), refused);
  EXPECT_TRUE(Starting(kSaveFailed).empty());
}

// The first start on a full disk copies no shipped file in part and counts
// those it could not copy, with their log; a start with space copies them
// all, also the ones an earlier program cut short, and leaves the user's
// own files.
TEST_F(DataFolderFailures, ShippedFilesOnAFullDiskThenWithSpace) {
  KX_MOUNT_OR_SKIP("16k");
  Start();
  ExpectShippedFilesCountedWithTheirLog(ENOSPC);
  ExpectNoPartialShippedFile(false);
  // The full data folder keeps no empty log of its own.
  EXPECT_FALSE(fs::exists(dataDir / "messages-log.txt"));

  ASSERT_TRUE(disk->Remount("size=64m"));
  const fs::path shipped = platform::paths::ShippedDataFolder();
  // What the old in-place copy left: an empty file and a cut one; and a
  // kit the user shortened.
  fs::create_directories(dataDir / "Support");
  { std::ofstream(dataDir / "ZoConversion.pdf", std::ios::binary); }
  const std::string cal2 = ReadFile(shipped / "Support" / "DefCal2.cal");
  { std::ofstream(dataDir / "Support" / "DefCal2.cal", std::ios::binary) << cal2.substr(0, 4096); }
  const std::string users = "\"calfile04\"\r\n(my own)\r\n";
  { std::ofstream(dataDir / "Support" / "DefCal3.cal", std::ios::binary) << users; }
  ui.backend.Clear();
  form.reset();
  Start();
  EXPECT_TRUE(Containing("files of the program").empty()) << ::testing::PrintToString(Messages());
  EXPECT_EQ(ReadFile(dataDir / "ZoConversion.pdf"), ReadFile(shipped / "ZoConversion.pdf"));
  EXPECT_EQ(ReadFile(dataDir / "Support" / "DefCal2.cal"), cal2);
  EXPECT_EQ(ReadFile(dataDir / "Support" / "DefCal3.cal"), users);
  fs::remove(dataDir / "Support" / "DefCal3.cal");
  fs::copy_file(shipped / "Support" / "DefCal3.cal", dataDir / "Support" / "DefCal3.cal");
  ExpectNoPartialShippedFile(true);
}

// The first start on a read-only data folder: the count, the folder, the
// reason and the log in the box, every name in the log.
TEST_F(DataFolderFailures, ShippedFilesOnAReadOnlyFolderAreCountedWithTheirLog) {
  KX_MOUNT_OR_SKIP("16m");
  ASSERT_TRUE(disk->Remount("size=16m", MS_RDONLY));
  Start();
  ExpectShippedFilesCountedWithTheirLog(EROFS);
}

// Another process holds the data folder: the start says so; Cancel quits,
// OK goes on and Exit leaves DefCal.cal to the other one. Once that one has
// died (killed: no orderly end), the next start finds the folder free.
TEST_F(DataFolderFailures, SecondInstanceOnTheSameDataFolder) {
  fs::create_directories(dataDir);
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    const char held = platform::LockFolder(dataDir) == platform::FolderLockResult::Held ? 'y' : 'n';
    (void)!::write(toParent[1], &held, 1);
    char c;
    (void)!::read(toChild[0], &c, 1);  // until killed
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(toParent[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');

  ui.backend.AnswerMsgBox(ui::vbCancel);
  Start();
  EXPECT_EQ(ended, 1);
  const std::vector<std::string> said = Starting(kAnotherInstance);
  ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(Messages());
  EXPECT_NE(said[0].find(dataDir.string()), std::string::npos) << said[0];
  EXPECT_FALSE(fs::exists(dataDir / "0101-log.txt"));

  ui.backend.Clear();
  form.reset();
  ui.backend.AnswerMsgBox(ui::vbOK);
  Form1& second = Start();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Starting(kAnotherInstance).size(), 1u);
  ExitYes(second);
  EXPECT_EQ(ended, 2);
  EXPECT_FALSE(fs::exists(dataDir / "DefCal.cal"));

  ::kill(first, SIGKILL);
  ASSERT_EQ(::waitpid(first, nullptr, 0), first);
  ui.backend.Clear();
  form.reset();
  Form1& third = Start();
  EXPECT_EQ(ended, 2);
  EXPECT_TRUE(Starting(kAnotherInstance).empty()) << ::testing::PrintToString(Messages());
  ExitYes(third);
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(ReadFile(dataDir / "DefCal.cal").rfind("\"calfile04\"", 0), 0u);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

// An entry that is no file at a name the start opens (the lock file, the
// state file, the log, a shipped file): the start says which and goes on,
// never waiting on it. A FIFO at the lock's name once hung the start.
TEST_F(DataFolderFailures, EntriesThatAreNoFileAreNamedNotWaitedOn) {
  const struct {
    const char* name;
    const char* said;  // the start's message about it begins with this
  } cases[] = {{platform::kFolderLockName, "Not a regular file"},
               {"DefCal.cal", "Not a regular file"},
               {"0101-log.txt", kLogFailed},
               {"ZoConversion.pdf", "This file of the program could not be copied"}};
  for (const auto& c : cases) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (fifo ? " as a FIFO" : " as a folder"));
      fs::remove_all(dataDir);
      fs::create_directories(dataDir);
      const fs::path entry = dataDir / c.name;
      if (fifo) {
        ASSERT_EQ(::mkfifo(entry.c_str(), 0666), 0);
      } else {
        fs::create_directories(entry / "inside");
      }
      ui.backend.Clear();
      form.reset();
      MainWin().LogFailureReported = false;  // said once a run; each start here is one
      ui.backend.AutoAcknowledgeOkOnly(true);
      {
        kxtest::Watchdog watch(std::chrono::seconds(60), std::string("the start with ") + c.name);
        Start(/*realRestore=*/true);
      }
      bool named = false;
      for (const std::string& m : Messages())
        named = named || (m.find(c.name) != std::string::npos && m.find(c.said) != std::string::npos);
      EXPECT_TRUE(named) << ::testing::PrintToString(Messages());
    }
  }
  ui.backend.AutoAcknowledgeOkOnly(false);
  fs::remove_all(dataDir);
}

}  // namespace
}  // namespace startuptest
