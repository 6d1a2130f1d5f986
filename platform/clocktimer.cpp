/*
 * Repeats a callback either from a QTimer or from the virtual clock's advance listener, chosen at
 * each start() by the clock in use then. The listener is added at the first virtual start and
 * stays until destruction; stop() merely clears the flag that Moved checks.
 */
#include "platform/clocktimer.h"

#include <algorithm>

#include "platform/clock.h"

namespace platform {

ClockTimer::ClockTimer() {
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (timeout_) timeout_();
  });
}

ClockTimer::~ClockTimer() {
  if (listener_) clock::RemoveAdvanceListener(listener_);
}

void ClockTimer::SetTimeout(std::function<void()> onTimeout) { timeout_ = std::move(onTimeout); }

void ClockTimer::setInterval(int ms) {
  interval_ = std::max(ms, 0);
  timer_.setInterval(interval_);
}

void ClockTimer::start(int ms) {
  setInterval(ms);
  start();
}

void ClockTimer::start() {
  if (!clock::IsVirtual()) {
    virtualActive_ = false;
    timer_.start(interval_);
    return;
  }
  // A QTimer still running from a start on the real clock would tick beside the virtual one.
  timer_.stop();
  virtualActive_ = true;
  due_ = clock::Now() + static_cast<uint32_t>(interval_);
  if (!listener_) listener_ = clock::AddAdvanceListener([this](uint32_t now) { Moved(now); });
}

void ClockTimer::stop() {
  timer_.stop();
  virtualActive_ = false;
}

bool ClockTimer::isActive() const { return virtualActive_ || timer_.isActive(); }

// The signed difference keeps the comparison right across the 32-bit wrap. With interval 100 and
// due_ 100, a jump to 350 gives one tick and moves due_ to 400.
void ClockTimer::Moved(uint32_t now) {
  // A handler that reads the clock moves it: no tick inside a tick.
  if (firing_ || !virtualActive_ || static_cast<int32_t>(now - due_) < 0) return;
  // One tick however far the clock jumped, as a busy event loop gives.
  const uint32_t step = static_cast<uint32_t>(std::max(interval_, 1));
  while (static_cast<int32_t>(now - due_) >= 0) due_ += step;
  firing_ = true;
  // Clears firing_ even when the handler throws; left set, it would block every later tick.
  struct Done {
    bool& f;
    ~Done() { f = false; }
  } done{firing_};
  if (timeout_) timeout_();
}

}  // namespace platform
