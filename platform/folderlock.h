#pragma once
// One program instance per data folder: an advisory lock (flock) on a file
// in the folder, held while the process lives. The kernel drops the lock
// when the process ends in any way, a crash included, so none is ever left
// stale; the file itself may stay and means nothing without the lock.
#include <filesystem>
#include <string>

namespace platform {

enum class FolderLockResult {
  Held,       // this process holds the folder's lock
  Taken,      // another process holds it
  Unchecked,  // the lock file can be neither made nor opened (a read-only folder, say)
  NotAFile,   // a FIFO, socket, device or folder stands at its name: refused unopened
};

// The lock file's name in the folder.
inline constexpr char kFolderLockName[] = ".kx52-instance.lock";

// Takes the lock of `folder` for this process (again: Held at once). A lock
// of another folder that this process held is released first, so one process
// holds at most one. *why: the reason of Unchecked and NotAFile, naming the
// file.
FolderLockResult LockFolder(const std::filesystem::path& folder, std::string* why = nullptr);

}  // namespace platform
