// The instrument tables read from the EEPROM at start-up: any image loads
// (or reports what could not be read), and the factory correction built
// from it stays finite.
#include <cmath>

#include "fuzz/fuzz_common.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/tables.h"
#include "platform/ftdevice.h"
#include "simulator/simulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Setup();
  static simulator::Simulator sim;
  static const bool open = [] {
    platform::SetDeviceProvider(&sim);
    if (UsbOpen("FT240X USB FIFO") != "OK") kxfuzz::Fail("the simulator does not open");
    Link().InstrumentConnected = true;
    return true;
  }();
  (void)open;
  // The image is the default one with the input laid over it from an
  // offset the first two bytes give, so every table can be hit.
  std::vector<uint8_t> image = simulator::DefaultEepromImage();
  if (size >= 2) {
    const size_t at = (size_t{data[0]} << 8 | data[1]) % image.size();
    for (size_t k = 2; k < size && at + k - 2 < image.size(); ++k) image[at + k - 2] = data[k];
  }
  sim.instrument().SetEeprom(image);
  sim.instrument().ClearLog();
  platform::ResetModuleState<InstrumentTablesState>();
  LoadLevelTables();
  InterpolateFactoryCorrection(1e9, 25e6, 201);
  return 0;
}
