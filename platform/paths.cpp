#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

namespace platform::paths {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kWindowsDataFolder = "C:\\Users\\Public\\Documents\\KX52-86-17R\\";

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a == '/') a = '\\';
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
      return false;
  }
  return true;
}

std::string WithSlashes(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string WithTrailingSeparator(const fs::path& p) {
  std::string s = p.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}
}  // namespace

fs::path DataFolder() {
  if (const char* env = std::getenv("KX52_DATA_DIR"); env && *env) return fs::path(env);
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / "Documents" / "KX52-86-17R";
}

fs::path SupportFolder() { return DataFolder() / "Support"; }
fs::path CalKitsFolder() { return DataFolder() / "Cal kits"; }

std::string DataFolderText() { return WithTrailingSeparator(DataFolder()); }
std::string SupportFolderText() { return WithTrailingSeparator(SupportFolder()); }
std::string CalKitsFolderText() { return WithTrailingSeparator(CalKitsFolder()); }

fs::path Native(std::string_view programPath) {
  if (StartsWithNoCase(programPath, kWindowsDataFolder))
    return DataFolder() / WithSlashes(programPath.substr(kWindowsDataFolder.size()));
  std::string slashed = WithSlashes(programPath);
  bool driveLetter = programPath.size() >= 2 && programPath[1] == ':';
  if (!slashed.empty() && slashed.front() != '/' && !driveLetter) return DataFolder() / slashed;
  return fs::path(slashed);
}

fs::path DriveC() {
  if (const char* env = std::getenv("KX52_DRIVE_C"); env && *env) return fs::path(env);
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / "Documents";
}

std::string DriveCText() { return WithTrailingSeparator(DriveC()); }

fs::path OnDriveC(std::string_view name) {
  if (StartsWithNoCase(name, kWindowsDataFolder)) return Native(name);
  if (StartsWithNoCase(name, "C:")) {
    std::string_view rest = name.substr(2);
    while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
    return rest.empty() ? DriveC() : DriveC() / WithSlashes(rest);
  }
  std::string slashed = WithSlashes(name);
  const bool otherDrive = name.size() >= 2 && name[1] == ':';
  if (slashed.empty() || slashed.front() == '/' || otherDrive) return fs::path(slashed);
  return DriveC() / slashed;
}

bool EnsureDataFolders(std::string* why) {
  std::error_code ec;
  for (const fs::path& p : {DataFolder(), SupportFolder(), CalKitsFolder()}) {
    fs::create_directories(p, ec);
    if (ec) {
      if (why) *why = p.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace platform::paths

namespace platform::paths {

fs::path ShippedDataFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = exe.parent_path();
  for (const fs::path& candidate :
       {dir / ".." / "share" / "kx52-86-17r" / "data", dir / ".." / ".." / "data", dir / ".." / "data"}) {
    if (fs::is_directory(candidate, ec)) return fs::weakly_canonical(candidate, ec);
  }
  return {};
}

}  // namespace platform::paths
