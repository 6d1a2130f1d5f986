/*
 * Carries a memory image between the instrument, a byte vector and a text file. Both link
 * transfers go block by block from address 0, with a presence probe ahead of each block, and stop
 * at the first failure. The checksum is tested after a read from the instrument and when a file is
 * loaded; the write does not test it, so it relies on an image that has already passed.
 */
#include "service/eeprom.h"

#include <algorithm>

#include "link/link.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "platform/rterror.h"
#include "program/mainstate.h"
#include "rfmath/bytepack.h"

namespace service {

namespace {

// Every fifth block, and the last, so that the bar ends at 100 %.
void Report(const EepromProgress& progress, int32_t block) {
  // Blocks count from 1: block 515 reports 51500 / 1024 = 50. 1024 is no multiple of 5, hence the
  // second test.
  if (progress && (block % 5 == 0 || block == kEepromBlocks)) progress(block * 100 / kEepromBlocks);
}

// High byte first: 65472, the last block's address, becomes 255 and 192.
ByteString Address(int32_t address) {
  uint8_t hi = 0, lo = 0;
  SplitTo2Bytes(address, hi, lo);
  ByteString s;
  s.push_back(static_cast<char>(hi));
  s.push_back(static_cast<char>(lo));
  return s;
}

}  // namespace

// The stored last byte is left out of its own sum. A total of 300 gives 44.
uint8_t EepromChecksum(std::span<const uint8_t> image) {
  uint32_t sum = 0;
  const size_t n = std::min<size_t>(image.size(), kEepromBytes - 1);
  for (size_t i = 0; i < n; ++i) sum += image[i];
  return static_cast<uint8_t>(sum & 0xFF);
}

bool EepromChecksumValid(std::span<const uint8_t> image) {
  // The size test comes first and keeps the index of the last byte in range.
  return image.size() == kEepromBytes && EepromChecksum(image) == image[kEepromBytes - 1];
}

rt::TextWriter EepromBackupLines(std::span<const uint8_t> image) {
  rt::TextWriter w;
  for (size_t i = 0; i < image.size(); ++i) {
    w.Print(" ").Print(std::to_string(image[i])).Print(" ");
    if (i % kBackupValuesPerLine == kBackupValuesPerLine - 1) w.EndLine();
  }
  return w;
}

std::optional<std::vector<uint8_t>> ReadEepromBackup(const std::filesystem::path& path) {
  std::vector<uint8_t> image(kEepromBytes);
  try {
    rt::TextReader r = rt::TextReader::Open(path);
    for (int32_t i = 0; i < kEepromBytes; ++i) {
      const int32_t v = r.InputLong();
      // Tested before the narrowing cast, which would turn 256 into 0.
      if (v < 0 || v > 255) return std::nullopt;
      image[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
  } catch (const rt::Error&) {
    return std::nullopt;
  }
  if (!EepromChecksumValid(image)) return std::nullopt;
  return image;
}

EepromResult ReadEepromImage(std::vector<uint8_t>& image, const EepromProgress& progress,
                             uint8_t* checksum) {
  // Blocks not reached stay zero, so the image counts only when the result is Done.
  image.assign(kEepromBytes, 0);
  for (int32_t j = 1; j <= kEepromBlocks; ++j) {
    CheckInstrument();
    if (Link().InstrumentNotFound) return EepromResult::NoResponse;
    const int32_t a = kEepromBlockBytes * (j - 1);
    UsbWrite(protocol::EepromRead(kEepromBlockBytes, a));
    const ByteString block = UsbRead(kEepromBlockBytes);
    if (block.size() != static_cast<size_t>(kEepromBlockBytes)) return EepromResult::LinkError;
    std::copy(block.begin(), block.end(), image.begin() + a);
    Report(progress, j);
  }
  const uint8_t sum = EepromChecksum(image);
  if (checksum) *checksum = sum;
  return sum == image[kEepromBytes - 1] ? EepromResult::Done : EepromResult::BadChecksum;
}

EepromResult WriteEepromImage(std::span<const uint8_t> image, const EepromProgress& progress,
                              bool& writing) {
  // Raised before writing is set, so the flag is not left on.
  if (image.size() != kEepromBytes) rt::Raise(rt::ErrSubscript);
  writing = true;
  if (progress) progress(0);
  auto fail = [&] {
    writing = false;
    return EepromResult::NoResponse;
  };
  // Older firmware writes over the old contents without an erase.
  if (senders::FirmwareAtLeast(MainWin().FirmwareVersion, "2.0") && !Link().DemoActive) {
    for (int s = 0; s < kEepromSectors; ++s) {
      ByteString cmd = "Yff";
      cmd.push_back('\0');
      // 4096 * s as three bytes, high first, is 0, 16 * s, 0: sector 3 starts at 12288, middle
      // byte 48.
      cmd.push_back(static_cast<char>(16 * s));
      cmd.push_back('\0');
      UsbWrite(cmd);
      // An erase that is not acknowledged leaves the memory in doubt: writing
      // on would report a restore that may not have happened.
      if (!ReadAck()) return fail();
    }
  }
  for (int32_t j = 1; j <= kEepromBlocks; ++j) {
    CheckInstrument();
    if (Link().InstrumentNotFound) return fail();
    const int32_t a = kEepromBlockBytes * (j - 1);
    // The command is two letters, the count, a two-byte address and 64 data bytes: 69 in all.
    ByteString cmd = "EE";
    cmd.push_back(static_cast<char>(kEepromBlockBytes));
    cmd += Address(a);
    cmd.append(reinterpret_cast<const char*>(image.data()) + a, kEepromBlockBytes);
    UsbWrite(cmd);
    if (!ReadAck()) return fail();
    Report(progress, j);
  }
  writing = false;
  return EepromResult::Done;
}

}  // namespace service
