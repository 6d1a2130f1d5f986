#pragma once
// A repeating timer on platform::clock. On the real clock it is a QTimer of
// the thread's event loop; on the virtual clock it falls due as the clock
// moves past its time, so a test runs seconds of ticks without waiting.
// Starting it again restarts its interval, as a QTimer's start does.
#include <QTimer>
#include <cstdint>
#include <functional>

namespace platform {

class ClockTimer {
 public:
  ClockTimer();
  ~ClockTimer();
  ClockTimer(const ClockTimer&) = delete;
  ClockTimer& operator=(const ClockTimer&) = delete;

  // Run at every tick.
  void SetTimeout(std::function<void()> onTimeout);

  void setInterval(int ms);
  int interval() const { return interval_; }
  void start();
  void start(int ms);
  void stop();
  bool isActive() const;

 private:
  void Moved(uint32_t now);

  QTimer timer_;
  std::function<void()> timeout_;
  int interval_ = 0;
  bool virtualActive_ = false;
  bool firing_ = false;
  uint32_t due_ = 0;
  int listener_ = 0;  // 0: none
};

}  // namespace platform
