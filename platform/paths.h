#pragma once
// The program's data folder. The instrument's files live in one public
// documents folder with "Support" and "Cal kits" subfolders; on this system
// that folder is $KX52_DATA_DIR, else $HOME/Documents/KX52-86-17R/.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::paths {

// The data folder, created on first use.
std::filesystem::path DataFolder();
std::filesystem::path SupportFolder();   // DataFolder()/Support
std::filesystem::path CalKitsFolder();   // DataFolder()/Cal kits

// The data folder as text with a trailing separator, for code that builds a
// file name by appending to it.
std::string DataFolderText();
std::string SupportFolderText();
std::string CalKitsFolderText();

// Turns a path in the program's own notation (the public documents folder
// "C:\Users\Public\Documents\KX52-86-17R\" followed by a name such as
// "Support\DefCal1.cal", or the relative name alone) into a native one under
// DataFolder(). Other absolute paths (a file the user chose)
// only have their separators converted; "C:\\..." is taken on drive C as
// OnDriveC takes it. A data-folder name that climbs out
// of the folder ("..\..\x") raises rt::Error 75 naming it.
std::filesystem::path Native(std::string_view programPath);

// Drive "C:\" of the program's paths: $KX52_DRIVE_C, else $HOME/Documents.
// Its folders "C:\KX52-86-09" and "C:\KX52-44-17" are folders in it, and a
// name the program takes "on drive C" ("C:\x", "C:x" or a relative "x") is
// taken there; the public data folder stays DataFolder().
std::filesystem::path DriveC();
std::string DriveCText();  // with a trailing separator
// A file name as the program takes it with drive C current: the public data
// folder's names into DataFolder(), "C:\..." and relative names into DriveC(),
// other absolute paths as they are. A drive-C or data-folder name that
// climbs out of its folder ("C:\..\..\x", "..\x") raises rt::Error 75
// naming it.
std::filesystem::path OnDriveC(std::string_view name);

// Why a file name cannot be taken as it stands, empty when it can: a name
// holding a control character (a byte below 0x20, or 0x7F), one on another
// drive than C ("D:\\x", "Z:x": no such drive is this system's, and the
// name would land in the working folder as "Z:x"), or bytes that are not
// UTF-8. Native and OnDriveC refuse such a name with rt::Error 75 naming it,
// so no file is ever written or read under another name.
std::string FileNameProblem(std::string_view name);
// The name as a message shows it: control characters and stray bytes as
// \xNN, so the refusal itself stays one readable line.
std::string ShownFileName(std::string_view name);
// The refusal's text for such a name ("The file name ... cannot be used:
// why"), empty when the name can be taken.
std::string FileNameRefusal(std::string_view name);
// FileNameRefusal, and for a name taken with drive C current (OnDriveC) one
// that climbs out of its folder ("C:\..\..\x"); "?" (a dialog) is no name.
std::string OnDriveCRefusal(std::string_view name);

// Creates the data folder and its two subfolders when missing. Returns false
// (with the reason in *why) when they cannot be created.
bool EnsureDataFolders(std::string* why = nullptr);

}  // namespace platform::paths

namespace platform::paths {

// The files the program ships (demo data, default cal kits), laid out as the
// data folder. Looked for next to the executable: installed at
// <exe dir>/../share/kx52-86-17r/data, in the build tree at <build>/data
// (two levels above the executables there), or at <exe dir>/../data. Empty
// when none of them exists.
std::filesystem::path ShippedDataFolder();

// A file of the Support folder (demo recordings and calibrations): the data
// folder's entry where there is one (a user may have put recordings of his
// own there, and a damaged one is his to hear about); where the first start
// could not copy it (a read-only or full data folder), the program's own;
// with neither, the data folder's path, which a message then names.
std::filesystem::path SupportFile(const std::string& name);

}  // namespace platform::paths
