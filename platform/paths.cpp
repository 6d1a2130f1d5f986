#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "platform/rterror.h"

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

// `rest` (the program's notation, after the folder that `base` stands for)
// as a path inside `base`: "..", "." and doubled separators are resolved
// by the name alone, and a name that climbs out of the folder is refused
// with the name as given. `what` names the folder in the refusal.
fs::path Inside(const fs::path& base, std::string_view rest, std::string_view name,
                std::string_view what) {
  const fs::path relative = fs::path(WithSlashes(rest)).lexically_normal();
  if (relative.empty() || relative == ".") return base;
  if (relative.is_absolute() || *relative.begin() == "..")
    rt::Raise(rt::ErrPathAccess, "paths",
              "The file name \"" + std::string(name) + "\" leaves " + std::string(what) + " (" +
                  base.string() + ")");
  return base / relative;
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
    return Inside(DataFolder(), programPath.substr(kWindowsDataFolder.size()), programPath,
                  "the data folder");
  std::string slashed = WithSlashes(programPath);
  bool driveLetter = programPath.size() >= 2 && programPath[1] == ':';
  if (!slashed.empty() && slashed.front() != '/' && !driveLetter)
    return Inside(DataFolder(), programPath, programPath, "the data folder");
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
    return Inside(DriveC(), rest, name, "drive C");
  }
  std::string slashed = WithSlashes(name);
  const bool otherDrive = name.size() >= 2 && name[1] == ':';
  if (slashed.empty() || slashed.front() == '/' || otherDrive) return fs::path(slashed);
  return Inside(DriveC(), name, name, "drive C");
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
