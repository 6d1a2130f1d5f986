// The factory calibration download from the instrument's flash: any image
// either becomes FacCal.cal byte for byte or leaves no file.
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_common.h"
#include "link/link.h"
#include "platform/ftdevice.h"
#include "platform/paths.h"
#include "simulator/simulator.h"
#include "statefile/faccal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Setup();
  // The simulator and the open link last for the whole process: the provider is handed the
  // simulator's address, and the static initialiser runs once, so later inputs only swap the flash
  // image.
  static simulator::Simulator sim;
  static const bool open = [] {
    platform::SetDeviceProvider(&sim);
    if (UsbOpen("FT240X USB FIFO") != "OK") kxfuzz::Fail("the simulator does not open");
    Link().InstrumentConnected = true;
    return true;
  }();
  (void)open;
  const std::string image(kxfuzz::Bytes(data, size));
  sim.instrument().SetFlashFile(image);
  sim.instrument().ClearLog();
  const kxfuzz::fs::path file = platform::paths::DataFolder() / "FacCal.cal";
  std::error_code ec;
  // An earlier input may have left its own file here, which would then be compared with the new
  // image and stop the run. The error_code form keeps a missing file from throwing.
  kxfuzz::fs::remove(file, ec);
  statefile::ReadFactoryCalFromFlash(false);
  if (kxfuzz::fs::exists(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    // Binary mode and an exact string compare make a changed line ending or a lost zero byte count
    // as a difference.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (written != image) kxfuzz::Fail("FacCal.cal differs from the flash image");
  }
  return 0;
}
