#include "program/shipped.h"

#include <cstdint>
#include <string>
#include <system_error>

#include "platform/itemlist.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/textfile.h"

namespace fs = std::filesystem;

namespace {

// Far above any file the program ships (the guides are a few hundred kB).
constexpr size_t kMaxShippedBytes = size_t{64} << 20;

// True when `target` must be (re)written from `bytes`: it is missing, or it
// is a copy cut short (shorter, and the shipped file's first bytes).
bool NeedsCopy(const fs::path& target, const std::string& bytes) {
  std::error_code ec;
  const fs::file_status st = fs::status(target, ec);
  if (!fs::exists(st)) return true;
  if (!fs::is_regular_file(st)) return false;
  const std::uintmax_t size = fs::file_size(target, ec);
  if (ec || size >= bytes.size()) return false;
  try {
    const std::string have = rt::ReadRegularFile(target, bytes.size());
    return bytes.compare(0, have.size(), have) == 0;
  } catch (const rt::Error&) {
    return false;  // unreadable: not ours to replace
  }
}

}  // namespace

ShippedCopyResult CopyMissingShippedFiles(const fs::path& from, const fs::path& to) {
  ShippedCopyResult result;
  std::error_code ec;
  if (from.empty() || !fs::is_directory(from, ec)) return result;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code fileEc;
    const fs::path name = it->path().filename();
    // The build's own stamp files are not part of what is shipped.
    if (!name.empty() && name.native().front() == '.') {
      if (it->is_directory(fileEc)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(fileEc)) continue;
    const fs::path relative = fs::relative(it->path(), from, fileEc);
    if (fileEc) continue;
    const fs::path target = to / relative;
    // A FIFO, a socket or a folder in its place is no copy and is never
    // opened: said by its name, as every entry the program cannot use.
    if (const fs::file_status st = fs::status(target, fileEc);
        fs::exists(st) && !fs::is_regular_file(st)) {
      result.failed.push_back({target, "not a regular file"});
      continue;
    }
    // A whole file there (or a longer one, the user's) is not read at all.
    {
      std::error_code sizeEc;
      const std::uintmax_t have = fs::file_size(target, sizeEc);
      if (!sizeEc && have >= it->file_size(fileEc) && !fileEc) continue;
    }
    std::string bytes;
    try {
      bytes = rt::ReadRegularFile(it->path(), kMaxShippedBytes);
    } catch (const rt::Error& e) {
      result.failed.push_back({target, e.Description()});
      continue;
    }
    if (!NeedsCopy(target, bytes)) continue;
    fs::create_directories(target.parent_path(), fileEc);
    if (fileEc) {
      result.failed.push_back({target, fileEc.message()});
      continue;
    }
    std::string error;
    int number = 0;
    if (rt::CommitFile(target, bytes, &error, &number, /*durable=*/false))
      result.copied.push_back(target);
    else
      result.failed.push_back(
          {target, number ? std::error_code(number, std::generic_category()).message() : error});
  }
  return result;
}

ShippedCopyResult CopyMissingShippedFiles() {
  return CopyMissingShippedFiles(platform::paths::ShippedDataFolder(),
                                 platform::paths::DataFolder());
}

std::string ShippedCopyMessage(const ShippedCopyResult& result, const fs::path& to) {
  std::vector<platform::ListedItem> items;
  for (const auto& f : result.failed) {
    std::error_code ec;
    fs::path shown = fs::relative(f.file, to, ec);
    if (ec || shown.empty()) shown = f.file;
    items.push_back({shown.generic_string(), f.why});
  }
  platform::ItemListWords words;
  words.qualifier = " of the program";
  words.happened = "could not be copied into the data folder " + to.string();
  words.closing = "The next start copies them again.";
  return platform::ItemListMessage(words, items);
}
