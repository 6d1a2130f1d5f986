#pragma once
// The files the program ships (the demo data, the default cal kits, the
// guides) are copied into the data folder when missing there, as an
// installer would; a file the user already has is never overwritten.
#include <filesystem>
#include <string>
#include <vector>

struct ShippedCopyResult {
  struct Failure {
    std::filesystem::path file;  // the target in the data folder
    std::string why;
  };
  std::vector<std::filesystem::path> copied;
  std::vector<Failure> failed;
};

// Copies every file of `from` (by default the shipped data folder) that is
// missing under `to` (by default the data folder), each through a temporary
// file renamed into place (rt::CommitFile), so a full disk leaves no partial
// file. A target that is shorter than the shipped file and holds its first
// bytes (a copy cut short by an earlier start) is copied again; any other
// file there is the user's and stays. A file that cannot be copied is
// listed in `failed` and does not stop the rest.
ShippedCopyResult CopyMissingShippedFiles(const std::filesystem::path& from,
                                          const std::filesystem::path& to);
ShippedCopyResult CopyMissingShippedFiles();

// The start-up's message for the files that could not be copied (relative
// to `to`), by reason: a few named, more counted, with every name in the
// messages log (platform/itemlist.h); empty when none failed.
std::string ShippedCopyMessage(const ShippedCopyResult& result, const std::filesystem::path& to);
