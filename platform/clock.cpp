#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform::clock {
namespace {
struct ClockState {
  bool isVirtual = false;
  uint32_t virtualNow = 0;
  uint32_t autoAdvance = 0;
  std::function<void(uint32_t)> listener;
};
// One clock per thread: TavrinLink clients on several threads each run their
// own transactions, and tests on a virtual clock never disturb another thread.
ClockState& S() {
  thread_local ClockState s;
  return s;
}
uint32_t RealNow() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
void Move(uint32_t ms) {
  auto& s = S();
  s.virtualNow += ms;
  if (s.listener && ms) s.listener(s.virtualNow);
}
}  // namespace

uint32_t Now() {
  auto& s = S();
  if (!s.isVirtual) return RealNow();
  uint32_t t = s.virtualNow;
  Move(s.autoAdvance);
  return t;
}

void Sleep(uint32_t ms) {
  if (S().isVirtual) {
    Move(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void UseVirtual(uint32_t startMs, uint32_t autoAdvanceMs) {
  auto& s = S();
  s.isVirtual = true;
  s.virtualNow = startMs;
  s.autoAdvance = autoAdvanceMs;
}

void UseReal() { S().isVirtual = false; }
bool IsVirtual() { return S().isVirtual; }
void Advance(uint32_t ms) {
  if (S().isVirtual) Move(ms);
}
void OnAdvance(std::function<void(uint32_t)> listener) { S().listener = std::move(listener); }

}  // namespace platform::clock
