/*
 * Turns file names in the program's Windows notation into native paths, and refuses names that
 * cannot be used or that climb out of their folder. Native and OnDriveC both check the name first
 * and then choose a base by its prefix; they differ in where a relative name lands, the data
 * folder or drive C. Inside does the joining and holds the rule against climbing out. Refusals are
 * raised as runtime errors, while the functions ending in Refusal return the same text for callers
 * that want to ask first. The folders are worked out from the environment at each call, and no
 * result is cached.
 */
#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "platform/rterror.h"
#include "platform/runtime.h"

namespace platform::paths {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kWindowsDataFolder = "C:\\Users\\Public\\Documents\\KX52-86-17R\\";

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    // Both separators compare equal, so "c:/users/public/..." matches the backslashed prefix; only
    // the name needs folding, as the prefixes passed here hold no forward slash.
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
  // The name is resolved as text, without looking at the disk: "Support\..\x" becomes "x", while
  // "Support\..\..\x" becomes "../x" and is refused below.
  const fs::path relative = fs::path(WithSlashes(rest)).lexically_normal();
  if (relative.empty() || relative == ".") return base;
  // Joining an absolute path with operator/ would discard the base, so a rest such as "\etc" left
  // after the data folder's prefix must be refused too.
  if (relative.is_absolute() || *relative.begin() == "..")
    rt::Raise(rt::ErrPathAccess, "paths",
              "The file name \"" + std::string(name) + "\" leaves " + std::string(what) + " (" +
                  base.string() + ")");
  return base / relative;
}

bool OtherDrive(std::string_view name) {
  // "Z:x" is another drive, "c:\x" is not, and "1:x" names no drive because its first character is
  // no letter.
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])) &&
         std::toupper(static_cast<unsigned char>(name[0])) != 'C';
}

// Refuses what FileNameProblem finds, naming the file.
void CheckFileName(std::string_view name) {
  const std::string refusal = FileNameRefusal(name);
  if (!refusal.empty()) rt::Raise(rt::ErrPathAccess, "paths", refusal);
}

fs::path InDriveC(std::string_view name) {
  // Drops "C:" and the separators after it, so that "C:\x" and "C:x" both become "x" and Inside
  // does not take the rest for an absolute path.
  std::string_view rest = name.substr(2);
  while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
  return Inside(DriveC(), rest, name, "drive C");
}

std::string WithTrailingSeparator(const fs::path& p) {
  std::string s = p.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}
}  // namespace

fs::path DataFolder() {
  // An empty variable counts as unset; without HOME as well, the folder is relative to the working
  // directory.
  if (const char* env = std::getenv("KX52_DATA_DIR"); env && *env) return fs::path(env);
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / "Documents" / "KX52-86-17R";
}

fs::path SupportFolder() { return DataFolder() / "Support"; }
fs::path CalKitsFolder() { return DataFolder() / "Cal kits"; }

std::string DataFolderText() { return WithTrailingSeparator(DataFolder()); }
std::string SupportFolderText() { return WithTrailingSeparator(SupportFolder()); }
std::string CalKitsFolderText() { return WithTrailingSeparator(CalKitsFolder()); }

std::string FileNameProblem(std::string_view name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return "it holds a control character";
  if (!rt::IsUtf8(name)) return "it is not UTF-8 text";
  if (OtherDrive(name))
    return "it names drive " + std::string(name.substr(0, 2)) + ", and only drive C is this system's";
  return {};
}

std::string FileNameRefusal(std::string_view name) {
  const std::string why = FileNameProblem(name);
  return why.empty() ? why : "The file name \"" + ShownFileName(name) + "\" cannot be used: " + why;
}

std::string OnDriveCRefusal(std::string_view name) {
  if (name == "?") return {};
  std::string refusal = FileNameRefusal(name);
  if (!refusal.empty()) return refusal;
  // The resolved path is thrown away: the call is made just to learn whether the name climbs out,
  // and the raised error's description becomes the answer.
  try {
    (void)OnDriveC(name);
  } catch (const rt::Error& e) {
    return e.Description();
  }
  return {};
}

std::string ShownFileName(std::string_view name) {
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    size_t len = 1;
    if (c >= 0x80) {
      // The length of a well-formed character; a stray byte stands alone.
      len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
      // A zero length marks a byte to be escaped: a lead byte whose character is cut off by the
      // end, or bytes that form no valid character.
      if (i + len > name.size() || !rt::IsUtf8(name.substr(i, len))) len = 0;
    }
    if (len == 0 || c < 0x20 || c == 0x7F) {
      // One byte is escaped at a time and the scan resumes at the next, so a valid character right
      // after a broken one is still shown: 0xC3 followed by "a" gives "\xC3a".
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    } else {
      out.append(name.substr(i, len));
      i += len;
    }
  }
  return out;
}

fs::path Native(std::string_view programPath) {
  CheckFileName(programPath);
  // The data folder's prefix also begins with "C:", so it has to be excluded here, or its files
  // would be looked for under drive C. "C:\temp\a" goes to temp/a in DriveC(), and the public
  // folder's "Support\a.cal" to Support/a.cal in DataFolder().
  if (StartsWithNoCase(programPath, "C:") && !StartsWithNoCase(programPath, kWindowsDataFolder))
    return InDriveC(programPath);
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
  CheckFileName(name);
  // Tested before the plain "C:" case for the same reason as in Native.
  if (StartsWithNoCase(name, kWindowsDataFolder)) return Native(name);
  if (StartsWithNoCase(name, "C:")) return InDriveC(name);
  std::string slashed = WithSlashes(name);
  // An empty name stays an empty path instead of becoming the drive's folder, and a native
  // absolute path passes through with its separators converted.
  if (slashed.empty() || slashed.front() == '/') return fs::path(slashed);
  return Inside(DriveC(), name, name, "drive C");
}

bool EnsureDataFolders(std::string* why) {
  std::error_code ec;
  for (const fs::path& p : {DataFolder(), SupportFolder(), CalKitsFolder()}) {
    // A folder that already exists is no error, so this can be called again at any time; the first
    // failure ends the loop.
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
  // The link gives the running executable's own path, so the search does not depend on the working
  // directory.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = exe.parent_path();
  for (const fs::path& candidate :
       {dir / ".." / "share" / "kx52-86-17r" / "data", dir / ".." / ".." / "data", dir / ".." / "data"}) {
    // The candidates hold "..", which is resolved here so that callers get a plain path.
    if (fs::is_directory(candidate, ec)) return fs::weakly_canonical(candidate, ec);
  }
  return {};
}

}  // namespace platform::paths

namespace platform::paths {

fs::path SupportFile(const std::string& name) {
  const fs::path own = SupportFolder() / name;
  std::error_code ec;
  // Any entry at the name, also one that cannot be looked at, is the user's.
  const fs::file_type type = fs::symlink_status(own, ec).type();
  if (type != fs::file_type::not_found) return own;
  const fs::path shipped = ShippedDataFolder();
  if (!shipped.empty() && fs::is_regular_file(shipped / "Support" / name, ec))
    return shipped / "Support" / name;
  return own;
}

}  // namespace platform::paths
