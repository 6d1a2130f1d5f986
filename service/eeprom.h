#pragma once
// The instrument's 64 KB EEPROM saved to and restored from a text file.
//
// The image moves in 1024 blocks of 64 bytes ("P" reads, "EE" writes) and is
// erased in 16 sectors of 4096 ("Yff"). Its last byte is the low 8 bits of
// the sum of all the others; backup and restore both check it.
//
// The backup file (.bak) has 8192 lines of 8 values, each written as a
// blank, the value and a blank; its reader takes values separated by blanks,
// commas or line ends and uses the first 65536.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/textfile.h"

namespace service {

inline constexpr int32_t kEepromBytes = 65536;
inline constexpr int32_t kEepromBlockBytes = 64;
inline constexpr int32_t kEepromBlocks = kEepromBytes / kEepromBlockBytes;
inline constexpr int32_t kEepromSectors = 16;
inline constexpr int32_t kBackupValuesPerLine = 8;

// Low 8 bits of the sum of the bytes at 0..65534.
uint8_t EepromChecksum(std::span<const uint8_t> image);
bool EepromChecksumValid(std::span<const uint8_t> image);

rt::TextWriter EepromBackupLines(std::span<const uint8_t> image);
// The image a backup file holds; nullopt when it cannot be read, holds
// fewer than 65536 values, a value that is not a byte, or a wrong checksum.
std::optional<std::vector<uint8_t>> ReadEepromBackup(const std::filesystem::path& path);

// Progress of a transfer, 0..100, every fifth block.
using EepromProgress = std::function<void(int percent)>;

enum class EepromResult { Done, NoResponse, LinkError, BadChecksum };

// Reads the 1024 blocks into image (resized to 65536). BadChecksum when the
// last byte does not match; *checksum then holds the sum's low byte.
EepromResult ReadEepromImage(std::vector<uint8_t>& image, const EepromProgress& progress,
                             uint8_t* checksum = nullptr);

// Erases the 16 sectors (firmware 2.0 and later) and writes the 1024
// blocks. writing is set while the EEPROM is changed and cleared at the end,
// whatever the end. NoResponse when the probe fails or an acknowledgement
// does not come: the EEPROM then holds what was written so far.
EepromResult WriteEepromImage(std::span<const uint8_t> image, const EepromProgress& progress,
                              bool& writing);

}  // namespace service
