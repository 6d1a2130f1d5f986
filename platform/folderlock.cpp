#include "platform/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/textfile.h"

namespace platform {
namespace {

// The process's one lock: its folder and descriptor (closing it releases it).
struct HeldLock {
  std::filesystem::path folder;
  int fd = -1;
};
HeldLock& Held() {
  static HeldLock held;
  return held;
}

}  // namespace

FolderLockResult LockFolder(const std::filesystem::path& folder, std::string* why) {
  std::error_code ec;
  std::filesystem::path key = std::filesystem::weakly_canonical(folder, ec);
  if (ec) key = folder;
  HeldLock& held = Held();
  if (held.fd >= 0 && held.folder == key) return FolderLockResult::Held;
  if (held.fd >= 0) {
    ::close(held.fd);
    held = {};
  }
  const std::filesystem::path file = key / kFolderLockName;
  // Opened for reading only (flock needs no more), so the running program
  // holds nothing open for writing in the folder; a folder that cannot be
  // written may still hold the file of an earlier run. A FIFO or a folder at
  // the name is refused, never waited on.
  std::string error;
  int err = 0;
  int fd = rt::OpenRegularFile(file, O_RDONLY | O_CREAT, &error, &err);
  if (fd < 0 && err != EINVAL) fd = rt::OpenRegularFile(file, O_RDONLY, &error);
  if (fd < 0) {
    if (why) *why = error;
    return err == EINVAL ? FolderLockResult::NotAFile : FolderLockResult::Unchecked;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return FolderLockResult::Taken;
    if (why) *why = std::strerror(err);
    return FolderLockResult::Unchecked;
  }
  held = {key, fd};
  return FolderLockResult::Held;
}

}  // namespace platform
