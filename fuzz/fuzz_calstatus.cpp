// The calibration/status file reader: any bytes read cleanly or are refused,
// and a refused file changes nothing.
#include "state/sweepplan.h"
#include "fuzz/fuzz_common.h"
#include "fuzz/state_snapshot.h"
#include "statefile/calstatusfile.h"
#include "statefile/defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Setup();
  static const bool ready = [] {
    statefile::SetDefaultSettings();
    Plan().FreqMax = 6.02e9;
    return true;
  }();
  (void)ready;
  const std::string before = kxfuzz::StateSnapshot();
  rt::TextReader in(kxfuzz::Bytes(data, size), "fuzz.cal");
  statefile::ReadOptions o;
  o.refresh = false;
  const statefile::ReadOutcome r = statefile::ReadCalStatus(in, o);
  using K = statefile::ReadOutcome;
  // The file is read whole before anything is put in force: every refusal
  // leaves the state (the refresh, which alone runs after, is off here).
  const bool untouched = r.kind != K::Read;
  if (untouched && kxfuzz::StateSnapshot() != before) kxfuzz::Fail("a refused file changed the state");
  return 0;
}
