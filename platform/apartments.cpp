#include "platform/apartments.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMetaObject>
#include <QObject>
#include <QStyle>
#include <QThread>
#include <QWidget>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/rterror.h"
#include "platform/state.h"

namespace platform::apartments {

struct Apartment {
  ApartmentState state;
};

namespace {

struct Task {
  std::function<void()> fn;
  Apartment* apartment = nullptr;
  std::promise<void> done;
};

// Lives on the window thread and is touched only there, except for the maps
// guarded by `lock`.
struct WindowThread {
  std::mutex lock;
  std::map<std::thread::id, std::unique_ptr<Apartment>> apartments;
  std::function<void()> onStart;

  QObject* executor = nullptr;  // posts run here
  QThread* thread = nullptr;    // the window thread
  std::thread* own = nullptr;   // started when the host has no QApplication
  // The own thread's id: a client thread then needs no Qt thread data of
  // its own (Qt never frees that of a process's main thread).
  std::thread::id ownId;

  // Set once the own thread's loop has ended (the process is exiting): a
  // call made after it runs nothing.
  std::atomic<bool> stopped{false};

  // Window-thread only.
  bool started = false;
  int depth = 0;
  Apartment* running = nullptr;
  std::deque<std::shared_ptr<Task>> deferred;
};

WindowThread& W() {
  static WindowThread* w = new WindowThread;  // outlives every client thread
  return *w;
}

Apartment* ApartmentOfCaller() {
  WindowThread& w = W();
  std::lock_guard<std::mutex> hold(w.lock);
  auto& slot = w.apartments[std::this_thread::get_id()];
  if (!slot) slot = std::make_unique<Apartment>();
  return slot.get();
}

void RunHere(Task& task) {
  WindowThread& w = W();
  if (!w.started) {
    w.started = true;
    if (w.onStart) w.onStart();
  }
  Apartment* outer = w.running;
  w.running = task.apartment;
  ++w.depth;
  try {
    ApartmentScope scope(task.apartment->state);
    task.fn();
    task.done.set_value();
  } catch (...) {
    task.done.set_exception(std::current_exception());
  }
  --w.depth;
  w.running = outer;
}

void DrainDeferred() {
  WindowThread& w = W();
  while (w.depth == 0 && !w.deferred.empty()) {
    std::shared_ptr<Task> next = w.deferred.front();
    w.deferred.pop_front();
    RunHere(*next);
  }
}

// On the window thread: runs the task now, or after the call whose events
// are running. A posted task comes from another client thread than the
// running call (that one's caller waits), so it waits even in the same
// apartment: it would see that call's state mid-way.
void Execute(const std::shared_ptr<Task>& task) {
  WindowThread& w = W();
  if (w.depth > 0) {
    w.deferred.push_back(task);
    return;
  }
  RunHere(*task);
  DrainDeferred();
}

// Ends the library's own window thread's loop and waits for it. It must
// run before any static of Qt or of the libraries is destroyed: a window
// still polishing or laying out under a running loop would use them (the
// fonts, the style) after their end.
void StopWindowThread() {
  WindowThread& w = W();
  std::thread* own = nullptr;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    if (!w.own || w.stopped) return;
    w.stopped = true;
    own = w.own;
  }
  if (own->get_id() == std::this_thread::get_id()) return;  // exit() from a call
  QMetaObject::invokeMethod(w.executor, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  own->join();
}

// The process's main thread ends the window thread when it exits (returns
// from main or calls exit): its thread-local objects are destroyed before
// any atexit handler or static destructor runs, so the loop is stopped
// first whatever the libraries and Qt registered after it started. A client
// that exits from another thread is covered by the atexit handler, which the
// window thread registers only once Qt's style and fonts are set up.
struct MainThreadExit {
  ~MainThreadExit() { StopWindowThread(); }
};

void WatchMainThreadExit() {
  if (gettid() != getpid()) return;
  static thread_local MainThreadExit watch;
  (void)watch;
}

// The window thread, found or started once.
void EnsureWindowThread() {
  WindowThread& w = W();
  std::lock_guard<std::mutex> hold(w.lock);
  if (w.executor) return;
  if (QCoreApplication::instance()) {
    // The host's own application: its GUI thread is the window thread. One
    // without widgets cannot hold windows, and Qt allows no second one.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      throw rt::Error(429, {},
                      "The program's Qt application has no windows (QCoreApplication); "
                      "the library needs a QApplication");
    w.thread = QCoreApplication::instance()->thread();
    auto* executor = new QObject;
    executor->moveToThread(w.thread);
    w.executor = executor;
    return;
  }
  // A library run unattended on a machine without a display still gets its
  // (hidden) windows.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A plain thread, not a QThread: a QThread starts with a generic event
  // dispatcher of its own, and QApplication then keeps it instead of
  // installing the window system's one, so no window would ever paint or
  // take input. The thread must also be the first to touch Qt, so that Qt
  // takes it for the main thread.
  std::promise<QObject*> ready;
  std::future<QObject*> executor = ready.get_future();
  w.own = new std::thread([&ready, &w] {
    static int argc = 1;
    static char name[] = "TavrinLink";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    {
      // The style and the font database exist before the handler is
      // registered, so they are destroyed after it has run.
      QWidget probe;
      probe.ensurePolished();
      (void)QFontMetrics(probe.font()).height();
      (void)QApplication::style();
    }
    std::atexit(StopWindowThread);
    auto* executor = new QObject;
    w.ownId = std::this_thread::get_id();
    ready.set_value(executor);
    QApplication::exec();
    delete executor;
    delete app;
  });
  w.executor = executor.get();
  w.thread = w.executor->thread();
}

}  // namespace

void SetWindowThreadStart(std::function<void()> onWindowThread) {
  W().onStart = std::move(onWindowThread);
}

int Count() {
  WindowThread& w = W();
  std::lock_guard<std::mutex> hold(w.lock);
  return static_cast<int>(w.apartments.size());
}

Apartment* Callers() { return ApartmentOfCaller(); }

void Run(const std::function<void()>& fn) { Run(nullptr, fn); }

void Run(Apartment* apartment, const std::function<void()>& fn) {
  EnsureWindowThread();
  WindowThread& w = W();
  // The process is exiting: this library's loop has ended, or that of the
  // application it shares (another library's, or the host's) is gone.
  if (w.stopped || (!w.own && !QCoreApplication::instance())) return;
  WatchMainThreadExit();
  auto task = std::make_shared<Task>();
  task->fn = fn;
  task->apartment = apartment ? apartment : ApartmentOfCaller();
  std::future<void> done = task->done.get_future();
  const bool onWindowThread = w.own ? std::this_thread::get_id() == w.ownId
                                    : QThread::currentThread() == w.thread;
  if (onWindowThread) {
    // The host's GUI thread calls: run at once, in its own apartment.
    RunHere(*task);
    if (w.depth == 0) DrainDeferred();
  } else {
    QMetaObject::invokeMethod(w.executor, [task] { Execute(task); }, Qt::QueuedConnection);
  }
  done.get();
}

}  // namespace platform::apartments
