#pragma once
// DoEvents and WaitForEvents of the back ends over Qt's event loop.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

#include "platform/apartments.h"
#include "platform/clock.h"
#include "platform/state.h"

namespace platform::ui {

// Lets the events of this thread run. The sweep's point processing calls it
// after every point, every few microseconds while records stream in, and
// each pass of Qt's loop polls the window system (a system call): within a
// tenth of a millisecond of the last pass only the posted events are
// delivered, so input and timers wait that long at most. A library's call
// on its own stack hands the thread to the loop instead
// (platform/apartments.h).
inline void RunQtEvents() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kPassPeriod = std::chrono::microseconds(100);
  thread_local Clock::time_point last;
  const Clock::time_point now = Clock::now();
  if (now - last < kPassPeriod) {
    if (!apartments::CanWait()) {
      const ApartmentScope keep(CurrentApartmentState());
      QCoreApplication::sendPostedEvents();
    }
    return;
  }
  last = now;
  apartments::LetEventsRun();
}

// The thread sleeps in Qt's loop until an event comes or ms have passed,
// rather than asking the loop again and again.
inline void WaitForQtEvents(uint32_t ms) { apartments::WaitEvents(ms == 0 ? 1 : ms); }

}  // namespace platform::ui
