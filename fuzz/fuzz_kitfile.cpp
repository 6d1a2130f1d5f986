// The cal kit file and the standard data files (*.dat) the kit editor reads:
// any bytes read or raise the program's error, and a kit load that fails
// leaves both ports' kits as they were.
#include <fstream>

#include "calibration/calkit.h"
#include "calibration/kitfile.h"
#include "state/sweepplan.h"
#include "fuzz/fuzz_common.h"
#include "fuzz/state_snapshot.h"
#include "platform/rterror.h"
#include "statefile/defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kxfuzz::Harness& h = kxfuzz::Setup();
  static const bool ready = [] {
    statefile::SetDefaultSettings();
    Plan().FreqMax = 6.02e9;
    return true;
  }();
  (void)ready;
  const std::string_view bytes = kxfuzz::Bytes(data, size);

  // As a kit file into each port, all or nothing.
  const kxfuzz::fs::path kit = h.dataDir / "Cal kits" / "fuzz.kit";
  std::ofstream(kit, std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                               static_cast<std::streamsize>(size));
  for (int port = 1; port <= 2; ++port) {
    const std::string before = kxfuzz::StateSnapshot();
    try {
      LoadKitIntoPort(CalKit(), port, kit);
    } catch (const rt::Error&) {
      if (kxfuzz::StateSnapshot() != before) kxfuzz::Fail("a refused kit changed the kits");
    }
  }

  // As the standard and through data files.
  try {
    rt::TextReader in(bytes, "fuzz.dat");
    KitStandardTable table;
    ReadStandardRows(in, table);
  } catch (const rt::Error&) {
  }
  try {
    rt::TextReader in(bytes, "fuzz.dat");
    KitThruTable table;
    ReadThruRows(in, table);
  } catch (const rt::Error&) {
  }
  return 0;
}
