/*
 * Gives the program its milliseconds and sleeps, from the steady clock or from a counter that
 * moves only when told to. The mode, the counter and the listeners belong to the calling thread,
 * while the sleep hand-off is shared by the process. On the virtual clock, reading, sleeping and
 * advancing all go through Move, which adds to the counter and then tells the listeners.
 */
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace platform::clock {
namespace {
struct ClockState {
  bool isVirtual = false;
  uint32_t virtualNow = 0;
  uint32_t autoAdvance = 0;
  std::function<void(uint32_t)> listener;
  std::vector<std::pair<int, std::function<void(uint32_t)>>> more;
  int lastId = 0;
};
std::atomic<SleepHandOff> handOff{nullptr};
// One clock per thread: TavrinLink clients on several threads each run their
// own transactions, and tests on a virtual clock never disturb another thread.
ClockState& S() {
  thread_local ClockState s;
  return s;
}
uint32_t RealNow() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; unsigned differences
  // stay right across the wrap.
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
// A move by 0 calls no listener. Each listener gets the counter as it stands at its turn, so one
// that moves the clock itself makes the later ones see the later time.
void Move(uint32_t ms) {
  auto& s = S();
  s.virtualNow += ms;
  if (!ms) return;
  if (s.listener) s.listener(s.virtualNow);
  if (s.more.empty()) return;
  // Copied: a listener may add or remove listeners; one removed meanwhile is
  // not called.
  const auto listeners = s.more;
  for (const auto& [id, f] : listeners) {
    const bool still = std::any_of(s.more.begin(), s.more.end(),
                                   [id = id](const auto& l) { return l.first == id; });
    if (still) f(s.virtualNow);
  }
}
}  // namespace

uint32_t Now() {
  auto& s = S();
  if (!s.isVirtual) return RealNow();
  // Taken before the automatic step: at 100 with a step of 10 this call returns 100 and leaves the
  // clock at 110.
  uint32_t t = s.virtualNow;
  Move(s.autoAdvance);
  return t;
}

void Sleep(uint32_t ms) {
  if (S().isVirtual) {
    Move(ms);
    return;
  }
  if (const SleepHandOff h = handOff.load(std::memory_order_acquire); h && h(ms)) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetSleepHandOff(SleepHandOff h) { handOff.store(h, std::memory_order_release); }

void UseVirtual(uint32_t startMs, uint32_t autoAdvanceMs) {
  auto& s = S();
  s.isVirtual = true;
  s.virtualNow = startMs;
  s.autoAdvance = autoAdvanceMs;
}

// The counter and the listeners stay as they are; only the source of the time changes.
void UseReal() { S().isVirtual = false; }
bool IsVirtual() { return S().isVirtual; }
void Advance(uint32_t ms) {
  if (S().isVirtual) Move(ms);
}
void OnAdvance(std::function<void(uint32_t)> listener) { S().listener = std::move(listener); }

int AddAdvanceListener(std::function<void(uint32_t)> listener) {
  auto& s = S();
  // Ids start at 1, which leaves 0 free to mean "no listener", as ClockTimer uses it.
  s.more.emplace_back(++s.lastId, std::move(listener));
  return s.lastId;
}

void RemoveAdvanceListener(int id) {
  auto& more = S().more;
  more.erase(std::remove_if(more.begin(), more.end(), [id](const auto& l) { return l.first == id; }),
             more.end());
}

}  // namespace platform::clock
