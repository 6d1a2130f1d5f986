// The demo emulator's reply files: any contents of the EEPROM, version and
// sweep files play back or give the program's message, never more bytes
// than were asked for.
#include <fstream>

#include "state/sweepplan.h"
#include "fuzz/fuzz_common.h"
#include "link/demo.h"
#include "link/link.h"
#include "link/protocol.h"
#include "platform/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Setup();
  const kxfuzz::fs::path support = platform::paths::SupportFolder();
  for (const char* name : {"eeprom_read1.dat", "ver_read1.dat", "Demo_dat2_0.dat"})
    std::ofstream(support / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  platform::ResetModuleState<EmulatorState>();
  Link().DemoActive = true;
  Link().InstrumentConnected = true;
  SweepPlanState& p = Plan();
  p.NumPoints = 11;
  p.IFBWIndex = 0;
  DemoInit();
  auto exchange = [](const ByteString& command, int32_t n) {
    UsbWrite(command);
    const int32_t waiting = UsbBytesWaiting();
    const ByteString reply = UsbRead(n);
    if (static_cast<int32_t>(reply.size()) > n || waiting < 0) kxfuzz::Fail("more than asked for");
  };
  exchange(protocol::EepromRead(11, 0), 11);
  exchange(protocol::EepromRead(128, 256), 128);
  exchange("V", 3);
  exchange(protocol::SweepAll(), 11 * 64);
  exchange(protocol::SweepAll(), 5);
  exchange(protocol::Stop(), 2);
  UsbPurge();
  DemoClose();
  Link().DemoActive = false;
  return 0;
}
