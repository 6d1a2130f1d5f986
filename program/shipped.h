#pragma once
// The files the program ships (the demo data, the default cal kits) are
// copied into the data folder when missing there, as an installer would; a
// file the user already has is never overwritten.
#include <filesystem>
#include <vector>

// Copies every file of `from` (by default the shipped data folder) that is
// missing under `to` (by default the data folder). Returns what was copied;
// a file that cannot be copied is left out and does not stop the rest.
std::vector<std::filesystem::path> CopyMissingShippedFiles(const std::filesystem::path& from,
                                                           const std::filesystem::path& to);
std::vector<std::filesystem::path> CopyMissingShippedFiles();
