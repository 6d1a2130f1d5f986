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

#include "platform/clock.h"
#include "platform/ui.h"

namespace platform::ui {

// Lets the events of this thread run. The sweep's point processing calls it
// after every point, every few microseconds while records stream in, and
// each pass of Qt's loop polls the window system (a system call): within a
// tenth of a millisecond of the last pass only the posted events are
// delivered, so input and timers wait that long at most. (A component
// library's calls wait as its window thread says, ui::Waits.)
inline void RunQtEvents() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kPassPeriod = std::chrono::microseconds(100);
  thread_local Clock::time_point last;
  const Clock::time_point now = Clock::now();
  const auto run = Waits().LetEventsRun;
  if (now - last < kPassPeriod) {
    if (!run) QCoreApplication::sendPostedEvents();
    return;
  }
  last = now;
  if (run)
    run();
  else
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The thread sleeps in Qt's loop until an event comes or ms have passed,
// rather than asking the loop again and again.
// The wait in the thread's own loop, for a thread that cannot hand its stack
// back to the loop.
inline void WaitInQtLoop(uint32_t ms) {
  // On the virtual clock the wait is the clock's move; a thread without an
  // event loop has nothing that could end it sooner.
  if (!QCoreApplication::instance() || platform::clock::IsVirtual() ||
      !QAbstractEventDispatcher::instance()) {
    platform::clock::Sleep(ms);
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(static_cast<int>(std::min<uint32_t>(ms, INT_MAX)));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

inline void WaitForQtEvents(uint32_t ms) {
  if (const auto wait = Waits().WaitEvents) {
    wait(ms);
    return;
  }
  WaitInQtLoop(ms);
}

}  // namespace platform::ui
