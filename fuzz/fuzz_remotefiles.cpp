// TavrinLink's calibration file and de-embedding network files: any bytes
// load or are refused, and a refused file leaves the state (the calibration
// file's contents, the fixture networks) as it was.
#include <fstream>

#include "fuzz/fuzz_common.h"
#include "fuzz/state_snapshot.h"
#include "remote/remotefiles.h"
#include "remote/remotestate.h"
#include "state/sweepplan.h"
#include "sweep/deembed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kxfuzz::Harness& h = kxfuzz::Setup();
  static const bool ready = [] {
    InitRemoteDefaults();
    return true;
  }();
  (void)ready;
  const std::string_view bytes = kxfuzz::Bytes(data, size);
  const kxfuzz::fs::path file = h.dataDir / "fuzz.dat";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(size));

  const std::string before = kxfuzz::StateSnapshot();
  if (RemLoadCalFile(file.string()) != "OK" && kxfuzz::StateSnapshot() != before)
    kxfuzz::Fail("a refused calibration file changed the state");

  for (int16_t port : {int16_t{0}, int16_t{1}}) {
    const auto fixture = Deembedding().FixtureNet;
    if (LoadNetworkFile(port, file.string()) != "OK" && Deembedding().FixtureNet != fixture)
      kxfuzz::Fail("a refused network file changed the fixture network");
  }
  return 0;
}
