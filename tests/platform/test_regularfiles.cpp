// Entries of the data folder that are no regular file (a FIFO, a folder, a
// socket, a device) at a name the program opens by itself: each is refused
// with its name at once, never waited on, by every open of such a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/folderlock.h"
#include "platform/rterror.h"
#include "platform/textfile.h"
#include "tests/watchdog.h"

namespace {

namespace fs = std::filesystem;

// The kinds of entry, each made at a path.
struct EntryKind {
  const char* name;
  const char* said;  // what the refusal calls it
  std::function<bool(const fs::path&)> make;
};

bool MakeSocket(const fs::path& p) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (p.native().size() >= sizeof a.sun_path) return false;
  std::strcpy(a.sun_path, p.c_str());
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);  // the entry stays
  return ok;
}

const EntryKind kKinds[] = {
    {"fifo", "a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0666) == 0; }},
    {"folder", "a folder", [](const fs::path& p) { return fs::create_directory(p); }},
    {"socket", "a socket", MakeSocket},
    {"device", "a device",
     [](const fs::path& p) {
       std::error_code ec;
       fs::create_symlink("/dev/null", p, ec);
       return !ec;
     }},
};

// Every open the program makes of a file it names itself, by the routine
// that does it. A new one joins this table.
struct Opener {
  const char* name;
  // The refusal's text, or "" when the open took the entry.
  std::function<std::string(const fs::path&)> open;
};

const Opener kOpeners[] = {
    {"the folder lock",
     [](const fs::path& p) {
       std::string why;
       const auto r = platform::LockFolder(p.parent_path(), &why);
       return r == platform::FolderLockResult::NotAFile ? why : std::string();
     }},
    {"a whole-file read (cal, kit, state, plan files)",
     [](const fs::path& p) {
       try {
         rt::ReadRegularFile(p, 1 << 20);
       } catch (const rt::Error& e) {
         return e.Description();
       }
       return std::string();
     }},
    {"the log's append",
     [](const fs::path& p) {
       std::string why;
       rt::TextWriter w;
       w.Print("line").EndLine();
       return w.AppendTo(p, &why) ? std::string() : why;
     }},
    {"the one open itself, for writing",
     [](const fs::path& p) {
       std::string why;
       const int fd = rt::OpenRegularFile(p, O_WRONLY | O_CREAT, &why);
       if (fd >= 0) ::close(fd);
       return fd >= 0 ? std::string() : why;
     }},
};

TEST(RegularFiles, EveryOpenRefusesEveryOtherKindByNameWithoutWaiting) {
  const fs::path dir = fs::temp_directory_path() / ("kx_regular_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const Opener& o : kOpeners) {
    for (const EntryKind& k : kKinds) {
      SCOPED_TRACE(std::string(o.name) + ", " + k.name);
      fs::remove_all(dir);
      fs::create_directories(dir);
      const fs::path entry = dir / platform::kFolderLockName;
      ASSERT_TRUE(k.make(entry));
      // A FIFO opened blocking would wait here for ever.
      kxtest::Watchdog watch(std::chrono::seconds(20), std::string(o.name) + " of " + k.name);
      const std::string why = o.open(entry);
      EXPECT_NE(why.find(entry.string()), std::string::npos) << why;
      if (std::string(k.name) != "device") {
        EXPECT_NE(why.find(k.said), std::string::npos) << why;
      } else {
        EXPECT_NE(why.find("Not a regular file"), std::string::npos) << why;
      }
    }
  }
  fs::remove_all(dir);
}

// A regular file at the name is taken by each, as before.
TEST(RegularFiles, EveryOpenTakesARegularFile) {
  const fs::path dir = fs::temp_directory_path() / ("kx_regular_ok_" + std::to_string(::getpid()));
  for (const Opener& o : kOpeners) {
    SCOPED_TRACE(o.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path entry = dir / platform::kFolderLockName;
    ASSERT_TRUE(rt::CommitFile(entry, "x\r\n", nullptr));
    EXPECT_EQ(o.open(entry), "");
  }
  fs::remove_all(dir);
}

}  // namespace
