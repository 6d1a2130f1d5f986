#pragma once
// The millisecond clock and sleep. Every time-out and delay of the program
// goes through here, so tests can run them on a virtual clock instead of
// waiting real seconds.
#include <cstdint>
#include <functional>

namespace platform::clock {

// Milliseconds since an arbitrary origin, wrapping at 2^32 like the
// multimedia timer; compare with Elapsed(), never with "<".
uint32_t Now();
inline uint32_t Elapsed(uint32_t since) { return Now() - since; }

// Blocks the calling thread (real clock) or advances the virtual clock. On
// the real clock a wait that can hand its thread to other work does so
// (SetSleepHandOff).
void Sleep(uint32_t ms);

// A thread shared by several clients' calls (a component library's window
// thread, platform/apartments.h) lets the others run while one of them
// sleeps: the hand-off waits ms and returns true, or returns false where the
// calling code cannot give the thread away, which then sleeps. One for the
// process; nullptr removes it.
using SleepHandOff = bool (*)(uint32_t ms);
void SetSleepHandOff(SleepHandOff handOff);

// --- virtual clock (tests, simulator runs) ---
// Switches to a virtual clock starting at startMs. Each Now() call then
// advances it by autoAdvanceMs, so a polling loop always reaches its time-out.
void UseVirtual(uint32_t startMs = 0, uint32_t autoAdvanceMs = 0);
void UseReal();
bool IsVirtual();
// Moves the virtual clock forward; no effect on the real clock.
void Advance(uint32_t ms);
// Called whenever the virtual clock moves (a simulator that answers after a
// delay listens here). Pass nullptr to remove.
void OnAdvance(std::function<void(uint32_t nowMs)> listener);

// Further listeners, each called after the one above whenever the virtual
// clock moves (the timers of ClockTimer). Add returns the id to remove.
int AddAdvanceListener(std::function<void(uint32_t nowMs)> listener);
void RemoveAdvanceListener(int id);

// RAII switch for tests.
class VirtualScope {
 public:
  explicit VirtualScope(uint32_t startMs = 0, uint32_t autoAdvanceMs = 0) {
    UseVirtual(startMs, autoAdvanceMs);
  }
  ~VirtualScope() {
    OnAdvance(nullptr);
    UseReal();
  }
  VirtualScope(const VirtualScope&) = delete;
  VirtualScope& operator=(const VirtualScope&) = delete;
};

}  // namespace platform::clock
