// The EEPROM backup reader: any file is either refused or gives a whole
// 64 KB image of bytes whose checksum holds, which is all the restore
// writes to the instrument.
#include <fstream>

#include "fuzz/fuzz_common.h"
#include "service/eeprom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& h = kxfuzz::Setup();
  const auto file = h.dataDir / "fuzz.bak";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const auto image = service::ReadEepromBackup(file);
  if (image && (image->size() != static_cast<size_t>(service::kEepromBytes) ||
                !service::EepromChecksumValid(*image)))
    kxfuzz::Fail("a refused backup file was taken");
  return 0;
}
