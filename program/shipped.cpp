#include "program/shipped.h"

#include <system_error>

#include "platform/paths.h"

namespace fs = std::filesystem;

std::vector<fs::path> CopyMissingShippedFiles(const fs::path& from, const fs::path& to) {
  std::vector<fs::path> copied;
  std::error_code ec;
  if (from.empty() || !fs::is_directory(from, ec)) return copied;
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
    const fs::path target = to / fs::relative(it->path(), from, fileEc);
    if (fileEc || fs::exists(target, fileEc) || fileEc) continue;
    fs::create_directories(target.parent_path(), fileEc);
    if (fs::copy_file(it->path(), target, fs::copy_options::skip_existing, fileEc) && !fileEc)
      copied.push_back(target);
  }
  return copied;
}

std::vector<fs::path> CopyMissingShippedFiles() {
  return CopyMissingShippedFiles(platform::paths::ShippedDataFolder(),
                                 platform::paths::DataFolder());
}
