#pragma once
// What TavrinLink's automation class and its self-test window share of the
// instrument in force, below both (the window's library is a lower layer
// than the class): the serial number the open accepted, the receiver dc
// offsets the port-2 reading takes off, and the mark of a finished self-test
// run. One copy per client apartment, like every module state of that build;
// reached through RemoteInstrument().
#include <array>
#include <cstdint>

#include "platform/state.h"

struct RemoteInstrumentState {
  // The serial number the last open read; 0 = no instrument found and
  // accepted. Serial numbers run to 99999, so 16 bits would not hold them.
  int32_t InstReady = 0;
  // Receiver dc offsets: ReadDcOffsetPair takes off the first two, the
  // self-test judges all four.
  std::array<double, 4> DcOffsets{};
  bool DiagCompleted = false;  // the self-test window ran to its end
};

inline RemoteInstrumentState& RemoteInstrument() {
  return platform::ModuleState<RemoteInstrumentState>();
}
