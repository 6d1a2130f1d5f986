/*
 * Builds the text a user sees when a group of items failed, and saves the complete list to a log
 * once there are too many to name. ItemListMessage groups the items by reason, chooses the short
 * or the counted form, and in the counted form writes the log before it finishes the text, because
 * the text must name either the log file or the reason it could not be written.
 * AppendToMessagesLog walks the candidate places in order and stops at the first that takes the
 * whole block. Nothing is kept between calls; the environment is read again each time.
 */
#include "platform/itemlist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/paths.h"
#include "platform/runtime.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// The reasons in the order they first came, each with its items.
std::vector<std::pair<std::string, std::vector<std::string>>> ByReason(
    const std::vector<ListedItem>& items) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const ListedItem& item : items) {
    // A linear search keeps the reasons in first-seen order: reasons A, B, A give A with two
    // names, then B with one.
    auto it = out.begin();
    while (it != out.end() && it->first != item.why) ++it;
    if (it == out.end()) it = out.insert(out.end(), {item.why, {}});
    it->second.push_back(item.name);
  }
  return out;
}

std::string Joined(const std::vector<std::string>& names, size_t first, size_t count) {
  std::string out;
  for (size_t k = first; k < first + count && k < names.size(); ++k)
    out += (out.empty() ? "" : ", ") + names[k];
  return out;
}

std::string Counted(size_t n, const ItemListWords& w) {
  return std::to_string(n) + " " + (n == 1 ? w.noun : w.nouns);
}

// Appends `bytes` whole or not at all: a write the disk cut short is taken
// back, so a full disk leaves no half list behind.
bool AppendWhole(const fs::path& file, const std::string& bytes, std::string* why) {
  std::error_code ec;
  // The error is dropped here because the open below fails as well when the folder is missing, and
  // its errno gives the reason.
  fs::create_directories(file.parent_path(), ec);
  // O_APPEND puts each write at the file's current end, and O_NOFOLLOW makes the open fail when
  // the log's own name is a symbolic link.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // The size to go back to after a failed write; -1 means it is unknown, and then the file is
  // neither cut back nor removed.
  const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that came before any byte was written is no failure, so the same write is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so it is reported as a full disk.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error && before >= 0) (void)!::ftruncate(fd, before);
  // Closing can report a write error that was delayed until now; an earlier error is kept, being
  // the first cause.
  if (::close(fd) != 0 && !error) error = errno;
  // An empty log made just now is no log: the next place gets the list.
  if (error && before == 0) ::unlink(file.c_str());
  if (error) *why = std::strerror(error);
  return error == 0;
}

}  // namespace

std::vector<fs::path> MessagesLogCandidates() {
  std::vector<fs::path> out{paths::DataFolder() / "messages-log.txt"};
  // A relative XDG_STATE_HOME counts as unset and HOME is used instead; with neither, two
  // candidates remain.
  if (const char* state = std::getenv("XDG_STATE_HOME");
      state && *state && fs::path(state).is_absolute())
    out.push_back(fs::path(state) / "kx52-86-17r" / "messages-log.txt");
  else if (const char* home = std::getenv("HOME"); home && *home)
    out.push_back(fs::path(home) / ".local" / "state" / "kx52-86-17r" / "messages-log.txt");
  const char* temp = std::getenv("TMPDIR");
  out.push_back(fs::path(temp && *temp && fs::path(temp).is_absolute() ? temp : "/tmp") /
                ("kx52-86-17r-" + std::to_string(::getuid()) + "-messages-log.txt"));
  return out;
}

fs::path AppendToMessagesLog(const std::vector<std::string>& lines, std::string* why) {
  // One string for all lines, so that they are written or taken back together.
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  std::string last;
  for (const fs::path& file : MessagesLogCandidates()) {
    std::string reason;
    if (AppendWhole(file, bytes, &reason)) return file;
    last = file.string() + ": " + reason;
  }
  if (why) *why = last;
  return {};
}

std::string ItemListMessage(const ItemListWords& w, const std::vector<ListedItem>& items) {
  if (items.empty()) return {};
  const auto reasons = ByReason(items);
  const size_t n = items.size();
  std::string text;
  // Five items are still named here; a sixth switches to counts and the log.
  if (n <= kItemsNamedInMessage) {
    text = (n == 1 ? "This " + w.noun : "These " + w.nouns) + w.qualifier + " " + w.happened + ":";
    for (const auto& [why, names] : reasons)
      text += "\n" + Joined(names, 0, names.size()) + (why.empty() ? "" : " (" + why + ")");
  } else {
    const std::string headline = Counted(n, w) + w.qualifier + " " + w.happened;
    text = headline;
    if (reasons.size() == 1) {
      text += reasons.front().first.empty() ? "." : " (" + reasons.front().first + ").";
    } else {
      text += ":";
      for (const auto& [why, names] : reasons)
        text += "\n" + (why.empty() ? "other" : why) + ": " + Counted(names.size(), w);
    }
    std::vector<std::string> lines{rt::DateTimeText() + ": " + headline + ":"};
    for (const ListedItem& item : items)
      lines.push_back("  " + item.name + (item.why.empty() ? "" : " (" + item.why + ")"));
    std::string why;
    const fs::path log = AppendToMessagesLog(lines, &why);
    if (!log.empty()) {
      text += "\nThe full list is in " + log.string() + ".";
    } else {
      std::vector<std::string> names;
      for (const ListedItem& item : items) names.push_back(item.name);
      // This branch has at least six items, so the remainder is never zero: eight give five names
      // and "and 3 more".
      text += "\nThe full list could not be written to a log either (" + why + "); the first " +
              std::to_string(kItemsNamedInMessage) + ": " + Joined(names, 0, kItemsNamedInMessage) +
              ", and " + std::to_string(n - kItemsNamedInMessage) + " more.";
    }
  }
  if (!w.closing.empty()) text += "\n" + w.closing;
  return text;
}

}  // namespace platform
