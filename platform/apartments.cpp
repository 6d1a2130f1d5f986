#include "platform/apartments.h"

#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <cstdlib>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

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
  QThread* own = nullptr;       // started when the host has no QApplication
  // The own thread's id: a client thread then needs no Qt thread data of
  // its own (Qt never frees that of a process's main thread).
  std::thread::id ownId;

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

// The window thread, found or started once.
void EnsureWindowThread() {
  WindowThread& w = W();
  std::lock_guard<std::mutex> hold(w.lock);
  if (w.executor) return;
  if (QCoreApplication::instance()) {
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
  std::promise<QObject*> ready;
  std::future<QObject*> executor = ready.get_future();
  w.own = QThread::create([&ready, &w] {
    w.ownId = std::this_thread::get_id();
    static int argc = 1;
    static char name[] = "TavrinLink";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    auto* executor = new QObject;
    ready.set_value(executor);
    QApplication::exec();
    delete executor;
    delete app;
  });
  w.own->start();
  w.executor = executor.get();
  w.thread = w.executor->thread();
  // The thread's event loop ends before the process (or the library) goes:
  // Qt's statics must not be destroyed under a running loop.
  std::atexit([] {
    WindowThread& wt = W();
    if (!wt.own) return;
    QMetaObject::invokeMethod(wt.executor, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    wt.own->wait();
    delete wt.own;
    wt.own = nullptr;
  });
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
  auto task = std::make_shared<Task>();
  task->fn = fn;
  task->apartment = apartment ? apartment : ApartmentOfCaller();
  std::future<void> done = task->done.get_future();
  WindowThread& w = W();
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
