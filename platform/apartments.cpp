#include "platform/apartments.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPixmapCache>
#include <QPointer>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <malloc.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <algorithm>
#include <pthread.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/formcontrols.h"
#include "platform/qtevents.h"
#include "platform/qtmessages.h"
#include "platform/rterror.h"
#include "platform/state.h"
#include "platform/ui.h"

#if defined(__SANITIZE_ADDRESS__)
#define KX_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_FIBER_ASAN 1
#endif
#endif
#ifdef KX_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace platform::apartments {

namespace {
struct Task;
}

// An apartment lives as long as its thread or its last object, whichever
// is later: then its module state, its windows and what the hooks of
// platform/state.h give back (the USB handles it opened) are freed.
struct Apartment {
  uint64_t id = 0;
  ApartmentState state;
  // Window-thread only: a call of the apartment is under way (it may be
  // waiting), and the calls that arrived meanwhile.
  bool busy = false;
  std::deque<std::shared_ptr<Task>> queued;
  // Under W().lock: the objects made in it not yet released, and whether
  // the thread it belongs to has ended.
  int objects = 0;
  bool threadEnded = false;
};

namespace {

struct Task {
  std::function<void()> fn;
  Apartment* apartment = nullptr;
  std::promise<void> done;
};

// A call's own stack on the window thread. Its switches are LIFO: a call
// resumed from inside another one (whose code let events run) hands the
// thread back to that one when it waits or ends.
struct Fiber {
  uint64_t id = 0;
  ucontext_t context{};
  ucontext_t back{};  // where the call was resumed from
  char* stack = nullptr;
  std::shared_ptr<Task> task;
  ApartmentState* selection = nullptr;  // the call's selection while it waits
  bool waiting = false, finished = false;
  // In a delay (platform::clock::Sleep): input for its windows is held until
  // it next lets events run (heldInput), as a sleeping thread takes none.
  bool sleeping = false, heldInput = false;
  // Input for the call's windows that came while it waited, delivered on
  // its stack when it goes on (a target of nullptr: gone meanwhile).
  struct Input {
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;  // nullptr: close the target widget
  };
  std::deque<Input> inbox;
  // The windows the call waits on, the innermost last.
  std::vector<QPointer<QWidget>> windows;
#ifdef KX_FIBER_ASAN
  void* fakeStack = nullptr;
  const void* backBottom = nullptr;
  size_t backSize = 0;
#endif
};

// The library's code and Qt's layout and paint passes nest deeply; the
// pages are taken only as they are touched.
constexpr size_t kStackBytes = size_t{8} << 20;
constexpr size_t kGuardBytes = size_t{64} << 10;

// Lives on the window thread and is touched only there, except for the maps
// guarded by `lock`.
struct WindowThread {
  std::mutex lock;
  std::map<uint64_t, std::unique_ptr<Apartment>> apartments;  // the living ones, by id
  uint64_t nextApartment = 0;
  std::function<void()> onStart;

  // A client thread ending holds the own window thread still from its
  // thread-local destructors to its thread-specific ones (Park): only the
  // former run when the thread calls exit(), and the process's statics are
  // then destroyed while the loop would run on. Held for an exit, it stays
  // so until the process has ended.
  std::mutex parkLock;
  std::condition_variable parkChanged;
  int parkRequests = 0;  // ending threads between their two destructor passes
  bool parked = false;   // the window thread waits in Park
  // The process is ending with the window thread parked: it runs the
  // window-thread work of the end there (EndOfLoopWork) once asked.
  bool endWorkAsked = false, endWorkDone = false;
  pthread_key_t endKey{};
  bool endKeyMade = false;

  QObject* executor = nullptr;  // posts run here
  QThread* thread = nullptr;    // the window thread
  std::thread* own = nullptr;   // started when the host has no QApplication
  // The own thread's id: a client thread then needs no Qt thread data of
  // its own (Qt never frees that of a process's main thread).
  std::thread::id ownId;

  // Set once the own thread's loop has ended (the process is exiting): a
  // call made after it runs nothing.
  std::atomic<bool> stopped{false};
  // Set as the process's exit begins (main's end, exit(), the atexit handler).
  std::atomic<bool> ending{false};

  // Window-thread only.
  bool started = false;
  bool withoutDisplay = false;
  std::string unanswered;  // the display set that did not answer
  std::string name = "TavrinLink";
  std::thread::id windowId;
  Fiber* current = nullptr;  // the call whose stack runs, nullptr: the thread's own
  uint64_t nextFiber = 0;
  std::map<uint64_t, Fiber*> fibers;
  QApplication* keptAtEnd = nullptr;  // the own thread's application, at an exit with a call waiting
  std::vector<const QObject*> leftAtEnd;  // windows of apartments ended as the process ends
  std::vector<char*> spareStacks;
  Fiber* starting = nullptr;
  int inlineRuns = 0;  // calls running on the stack they were made from
  // The apartment each top-level window was made in.
  QHash<const QObject*, ApartmentState*> owners;
  // The call under way of each apartment.
  std::map<const ApartmentState*, Fiber*> calls;
  // An event re-delivered on a call's stack passes the selection as it is.
  const QEvent* delivering = nullptr;
  // Waits running a nested loop on the thread's own stack: an apartment
  // ends only outside them, where no handler of its windows runs.
  int nestedWaits = 0;
  // Apartments whose end waits for the loop's top level.
  std::set<uint64_t> endsDue;
  QTimer* endRetry = nullptr;
};

WindowThread& W() {
  static WindowThread* w = new WindowThread;  // outlives every client thread
  return *w;
}

void ThreadEnded(Apartment* apartment);

// The calling thread's apartment, told when the thread ends.
struct CallersApartment {
  Apartment* apartment = nullptr;
  ~CallersApartment() {
    if (apartment) ThreadEnded(apartment);
  }
};
thread_local bool callerGone = false;  // its destructor has run (trivial: readable after it)

Apartment* NewApartment(bool threadEnded) {
  WindowThread& w = W();
  std::lock_guard<std::mutex> hold(w.lock);
  auto made = std::make_unique<Apartment>();
  made->id = ++w.nextApartment;
  made->threadEnded = threadEnded;
  Apartment* a = made.get();
  w.apartments.emplace(a->id, std::move(made));
  return a;
}

// Found through the thread itself, not its id: a thread started after
// another has ended often gets that one's id, and must not get its state.
Apartment* ApartmentOfCaller() {
  // A call from a destructor run after the thread's own (its thread is
  // ending) gets an apartment that ends with its last object.
  if (callerGone) return NewApartment(true);
  thread_local CallersApartment mine;
  if (!mine.apartment) mine.apartment = NewApartment(false);
  return mine.apartment;
}

// ---- the end of an apartment -----------------------------------------------------

bool OnWindowThread();
void EndIfDone(uint64_t id);

// Where nothing of an apartment can be running: the thread's own stack,
// outside every nested loop and inline call (a handler of its windows, a
// waiting call of it, would go on into freed state).
bool AtTopLevel() {
  const WindowThread& w = W();
  return !w.current && w.inlineRuns == 0 && w.nestedWaits == 0 && QThread::currentThread()->loopLevel() <= 1;
}

void Free(Apartment* apartment) {
  WindowThread& w = W();
  ApartmentState* state = &apartment->state;
  EndApartmentState(*state);
  // The windows made in it that its state only pointed at go too; their
  // destructors read their own apartment's state, and what they make of it
  // goes after them. A window still shown stays, no apartment's: a
  // process-wide window another client shows now (its accessor remakes it
  // when gone, so a hidden one may go).
  std::vector<QPointer<QWidget>> windows;
  // Not once the process is ending: the application and the Qt statics
  // their destructors use (fonts, style, caches) are then going, on this
  // thread or the exiting one. They stay, reachable, until the process ends.
  for (auto it = w.owners.constBegin(); it != w.owners.constEnd(); ++it)
    if (it.value() == state && it.key()->isWidgetType()) {
      if (w.ending)
        w.leftAtEnd.push_back(it.key());
      else
        windows.emplace_back(static_cast<QWidget*>(const_cast<QObject*>(it.key())));
    }
  if (!windows.empty()) {
    {
      const ApartmentScope scope(*state);
      for (const QPointer<QWidget>& window : windows)
        if (window && !window->isVisible()) delete window.data();
    }
    EndApartmentState(*state);
  }
  for (auto it = w.owners.begin(); it != w.owners.end();) {
    if (it.value() == state)
      it = w.owners.erase(it);
    else
      ++it;
  }
  if (SelectedApartmentState() == state) SelectApartmentState(nullptr);
  {
    std::unique_ptr<Apartment> gone;
    std::lock_guard<std::mutex> hold(w.lock);
    auto it = w.apartments.find(apartment->id);
    if (it != w.apartments.end()) {
      gone = std::move(it->second);
      w.apartments.erase(it);
    }
  }
  // Its megabytes of state came from the heap above the allocator's mapping
  // threshold, which its first frees raise: without a trim each ended
  // apartment's pages would stay resident in the free lists.
  malloc_trim(0);
}

void RetryDueEnds() {
  WindowThread& w = W();
  if (!w.endRetry) {
    w.endRetry = new QTimer(w.executor);
    w.endRetry->setSingleShot(true);
    QObject::connect(w.endRetry, &QTimer::timeout, [] {
      const std::set<uint64_t> due = std::exchange(W().endsDue, {});
      for (uint64_t id : due) EndIfDone(id);
    });
  }
  if (!w.endRetry->isActive()) w.endRetry->start(50);
}

// On the window thread: frees the apartment once its thread has ended, its
// last object is released and no call of it is under way or queued.
void EndIfDone(uint64_t id) {
  WindowThread& w = W();
  Apartment* apartment = nullptr;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    auto it = w.apartments.find(id);
    if (it == w.apartments.end() || !it->second->threadEnded || it->second->objects > 0) return;
    apartment = it->second.get();
  }
  if (apartment->busy || !apartment->queued.empty()) return;  // its last call's end asks again
  if (!AtTopLevel()) {
    w.endsDue.insert(id);
    RetryDueEnds();
    return;
  }
  w.endsDue.erase(id);
  Free(apartment);
}

void PostEnd(uint64_t id) {
  WindowThread& w = W();
  if (w.stopped || !w.executor) return;
  QMetaObject::invokeMethod(w.executor, [id] { EndIfDone(id); }, Qt::QueuedConnection);
}

// Whether this thread holds the window thread still for its end (Park).
thread_local bool holdingWindowThread = false;

void Unpark(void*) {
  WindowThread& w = W();
  {
    std::lock_guard<std::mutex> hold(w.parkLock);
    --w.parkRequests;
  }
  w.parkChanged.notify_all();
}

void LetGoOfWindowThread() {
  if (!holdingWindowThread) return;
  holdingWindowThread = false;
  pthread_setspecific(W().endKey, nullptr);
  Unpark(nullptr);
}

// On the window thread, before the process's statics go: what Qt's objects
// of this thread hold on timers of this thread is let go here, as only this
// thread may (the pixmap cache's flush timer: destroyed later by the ending
// thread, it would warn "Timers cannot be stopped from another thread").
void EndOfLoopWork() { QPixmapCache::clear(); }

// On the window thread: waits while a client thread is between its two
// destructor passes; if the process ends meanwhile (that thread called
// exit()), it does the end's window-thread work and waits on.
void Park() {
  WindowThread& w = W();
  std::unique_lock<std::mutex> hold(w.parkLock);
  if (w.parkRequests == 0) return;
  w.parked = true;
  w.parkChanged.notify_all();
  for (;;) {
    w.parkChanged.wait(hold, [&w] { return w.parkRequests == 0 || (w.endWorkAsked && !w.endWorkDone); });
    if (w.parkRequests == 0) break;
    hold.unlock();
    EndOfLoopWork();
    hold.lock();
    w.endWorkDone = true;
    w.parkChanged.notify_all();
  }
  w.parked = false;
}

// The process ends while the window thread is parked for good: it does the
// end's work there first.
void EndWorkWhileParked(std::unique_lock<std::mutex>& hold) {
  WindowThread& w = W();
  if (!w.parked) return;
  w.endWorkAsked = true;
  w.parkChanged.notify_all();
  w.parkChanged.wait_for(hold, std::chrono::seconds(2), [&w] { return w.endWorkDone || !w.parked; });
}

// A client thread ends (or calls exit(): its thread-local destructors run
// first there too).
void ThreadEnded(Apartment* apartment) {
  callerGone = true;
  WindowThread& w = W();
  bool last = false;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    apartment->threadEnded = true;
    last = apartment->objects == 0;
  }
  // The main thread ends with the process (its exit stops the loop itself,
  // MainThreadExit): its state is not freed under the ending process.
  if (w.stopped || !w.executor || OnWindowThread() || gettid() == getpid()) return;
  const bool hold = w.own && w.endKeyMade;
  if (hold) {
    std::lock_guard<std::mutex> lock(w.parkLock);
    ++w.parkRequests;
  }
  const uint64_t id = apartment->id;
  QMetaObject::invokeMethod(
      w.executor,
      [id, hold, last] {
        if (hold) Park();
        if (last) EndIfDone(id);
      },
      Qt::QueuedConnection);
  if (!hold) return;
  std::unique_lock<std::mutex> lock(w.parkLock);
  w.parkChanged.wait(lock, [&w] { return w.parked || w.stopped; });
  if (!w.parked) {
    lock.unlock();
    Unpark(nullptr);
    return;
  }
  holdingWindowThread = true;
  pthread_setspecific(w.endKey, &w);  // its destructor lets go: the thread has ended
}

// ---- window events in their window's apartment -----------------------------

ApartmentState* OwnerOf(QObject* receiver) {
  const WindowThread& w = W();
  for (QObject* o = receiver; o;) {
    if (o->isWidgetType()) {
      QWidget* top = static_cast<QWidget*>(o)->window();
      if (auto it = w.owners.constFind(top); it != w.owners.constEnd()) return it.value();
      o = top->parentWidget();
    } else {
      o = o->parent();
    }
  }
  return nullptr;
}

void Wake(uint64_t id);

// What a person does in a window (a click, a key, the close box, and the
// timers that turn a mnemonic into a click): the handlers it runs may show
// prompts and measure. While the window's call waits, they run on the
// call's stack when it goes on, so that their waits, too, hand the thread
// back instead of nesting a loop that another client's window would then
// hold.
bool IsPersonsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::Timer:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

bool DeferredToCall(ApartmentState* owner, QObject* receiver, QEvent* event) {
  WindowThread& w = W();
  if (!IsPersonsInput(event->type())) return false;
  auto it = w.calls.find(owner);
  if (it == w.calls.end() || !it->second->waiting) return false;
  Fiber* f = it->second;
  if (event->type() == QEvent::Close) {
    // The close box asks now and closes after the window's own answer.
    if (!receiver->isWidgetType()) return false;
    event->ignore();
    f->inbox.push_back({QPointer<QObject>(receiver), nullptr});
  } else {
    f->inbox.push_back({QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone())});
  }
  if (f->sleeping)
    f->heldInput = true;
  else
    Wake(f->id);
  return true;
}

// Every event of the window thread passes here before it is delivered: a
// window made during a call is the call's apartment's, and an event for it
// selects that apartment, so its handlers read their own client's state.
// The selection stays until the next such event; the waits select again
// what they had, and a call's stack has its own.
bool SelectForEvent(void** data) {
  WindowThread& w = W();
  if (std::this_thread::get_id() != w.windowId) return false;
  auto* receiver = static_cast<QObject*>(data[0]);
  auto* event = static_cast<QEvent*>(data[1]);
  if (!receiver || !event) return false;
  if (event->type() == QEvent::Create) {
    // Only a call's own code makes its apartment's windows (a host's code
    // on its GUI thread makes its own).
    ApartmentState* selected = w.current || w.inlineRuns > 0 ? SelectedApartmentState() : nullptr;
    if (selected && receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow() &&
        !w.owners.contains(receiver)) {
      w.owners.insert(receiver, selected);
      QObject::connect(receiver, &QObject::destroyed, [](QObject* gone) { W().owners.remove(gone); });
    }
    return false;
  }
  if (w.owners.isEmpty() || event == w.delivering) return false;
  ApartmentState* owner = OwnerOf(receiver);
  if (!owner) return false;
  // On a call's stack the call's apartment stays selected: an event it
  // sends itself is for its own windows.
  if (!w.current) SelectApartmentState(owner);
  if (DeferredToCall(owner, receiver, event)) {
    *static_cast<bool*>(data[2]) = true;
    return true;
  }
  return false;
}

// ---- the calls' stacks ---------------------------------------------------------

char* NewStack() {
  WindowThread& w = W();
  if (!w.spareStacks.empty()) {
    char* s = w.spareStacks.back();
    w.spareStacks.pop_back();
    return s;
  }
  void* p = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  mprotect(p, kGuardBytes, PROT_NONE);  // an overflow faults instead of writing over the heap
  return static_cast<char*>(p);
}

void DropStack(char* stack) {
  WindowThread& w = W();
  if (w.spareStacks.size() < 4) {
    w.spareStacks.push_back(stack);
    return;
  }
  munmap(stack, kStackBytes);
}

void RunTask(Task& task) {
  try {
    ApartmentScope scope(task.apartment->state);
    task.fn();
    task.done.set_value();
  } catch (...) {
    task.done.set_exception(std::current_exception());
  }
}

// The call's side of a switch: back to where it was resumed from.
void SwitchBack(Fiber& f) {
#ifdef KX_FIBER_ASAN
  __sanitizer_start_switch_fiber(f.finished ? nullptr : &f.fakeStack, f.backBottom, f.backSize);
#endif
  swapcontext(&f.context, &f.back);
#ifdef KX_FIBER_ASAN
  __sanitizer_finish_switch_fiber(f.fakeStack, &f.backBottom, &f.backSize);
#endif
}

void FiberMain() {
  Fiber* f = W().starting;
#ifdef KX_FIBER_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &f->backBottom, &f->backSize);
#endif
  RunTask(*f->task);
  f->finished = true;
  SwitchBack(*f);
}

void StartNext(Apartment* apartment);

// Input held for a call that ended without letting events run again goes
// back to the loop, which delivers it as it would have.
void RepostHeld(Fiber& f) {
  for (Fiber::Input& input : f.inbox) {
    if (!input.target) continue;
    if (input.event) {
      QCoreApplication::postEvent(input.target.data(), input.event.release());
    } else if (input.target->isWidgetType()) {
      QPointer<QObject> target = input.target;
      QMetaObject::invokeMethod(
          target.data(), [target] { if (target) static_cast<QWidget*>(target.data())->close(); },
          Qt::QueuedConnection);
    }
  }
  f.inbox.clear();
}

// Runs the call on its stack until it waits or ends.
void Resume(Fiber* f) {
  WindowThread& w = W();
  Fiber* outer = w.current;
  ApartmentState* outerSelection = SelectedApartmentState();
  SelectApartmentState(f->selection);
  w.current = f;
  f->waiting = false;
#ifdef KX_FIBER_ASAN
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, f->stack, kStackBytes);
#endif
  swapcontext(&f->back, &f->context);
#ifdef KX_FIBER_ASAN
  __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
  w.current = outer;
  f->selection = SelectedApartmentState();
  SelectApartmentState(outerSelection);
  if (!f->finished) return;
  Apartment* apartment = f->task->apartment;
#ifdef KX_FIBER_ASAN
  __lsan_unregister_root_region(f->stack + kGuardBytes, kStackBytes - kGuardBytes);
#endif
  RepostHeld(*f);
  w.fibers.erase(f->id);
  w.calls.erase(&apartment->state);
  DropStack(f->stack);
  delete f;
  apartment->busy = false;
  StartNext(apartment);
}

void Start(const std::shared_ptr<Task>& task) {
  WindowThread& w = W();
  task->apartment->busy = true;
  char* stack = NewStack();
  if (!stack) {
    // No memory for a stack of its own: the call runs on the thread's, its
    // waits nested.
    RunTask(*task);
    task->apartment->busy = false;
    StartNext(task->apartment);
    return;
  }
  auto* f = new Fiber;
  f->id = ++w.nextFiber;
  f->stack = stack;
  f->task = task;
  w.fibers[f->id] = f;
  w.calls[&task->apartment->state] = f;
  getcontext(&f->context);
  f->context.uc_stack.ss_sp = stack + kGuardBytes;
  f->context.uc_stack.ss_size = kStackBytes - kGuardBytes;
  f->context.uc_link = nullptr;
  makecontext(&f->context, FiberMain, 0);
#ifdef KX_FIBER_ASAN
  // What a waiting call holds lives on its stack, which the leak check does
  // not scan by itself: a process ending while a call waits leaks nothing.
  __lsan_register_root_region(stack + kGuardBytes, kStackBytes - kGuardBytes);
#endif
  w.starting = f;
  Resume(f);
}

void StartNext(Apartment* apartment) {
  if (apartment->busy) return;
  if (apartment->queued.empty()) {
    EndIfDone(apartment->id);
    return;
  }
  std::shared_ptr<Task> next = apartment->queued.front();
  apartment->queued.pop_front();
  Start(next);
}

// Wakes the waiting call `call` once ms have passed (`due` then).
struct WakeAfter {
  WakeAfter(uint64_t call, uint32_t ms) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this, call] {
      due = true;
      Wake(call);
    });
    timer.start(static_cast<int>(std::min<uint32_t>(ms, INT_MAX)));
  }
  WakeAfter(const WakeAfter&) = delete;
  WakeAfter& operator=(const WakeAfter&) = delete;
  QTimer timer;
  bool due = false;
};

// A delay of a call on its own stack (platform::clock::Sleep: the link's
// pauses, a read waiting for its bytes): the thread serves the other
// clients meanwhile. The call's own windows get nothing until it next lets
// events run: a handler run mid-delay would talk to the instrument in the
// middle of the call's exchange.
bool SleepOnStack(uint32_t ms) {
  WindowThread& w = W();
  // Another thread's sleep (a client's own, a test's) is its own.
  if (std::this_thread::get_id() != w.windowId || !w.current) return false;
  Fiber* f = w.current;
  const uint64_t call = f->id;
  WakeAfter wake(call, ms);
  f->sleeping = true;
  while (!wake.due) {
    f->waiting = true;
    SwitchBack(*f);
  }
  f->sleeping = false;
  return true;
}

void Started() {
  WindowThread& w = W();
  if (w.started) return;
  w.started = true;
  w.windowId = std::this_thread::get_id();
  const QString platform = QGuiApplication::platformName();
  w.withoutDisplay = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
  QInternal::registerCallback(QInternal::EventNotifyCallback, SelectForEvent);
  ui::WaitHooks& waits = ui::Waits();
  waits.ExecDialog = &apartments::ExecDialog;
  waits.ShowUntilHidden = &apartments::ShowUntilHidden;
  waits.LetEventsRun = &apartments::LetEventsRun;
  waits.WaitEvents = &apartments::WaitEvents;
  platform::clock::SetSleepHandOff(&SleepOnStack);
  if (w.onStart) w.onStart();
}

// On the window thread: a client thread's call starts on its own stack, or
// after the call of its apartment under way.
void Execute(const std::shared_ptr<Task>& task) {
  Started();
  if (task->apartment->busy) {
    task->apartment->queued.push_back(task);
    return;
  }
  Start(task);
}

// A call made on the window thread itself runs at once, on the stack it is
// made from.
void RunInline(const std::shared_ptr<Task>& task) {
  Started();
  Apartment* apartment = task->apartment;
  const bool marks = !apartment->busy;
  apartment->busy = true;
  ++W().inlineRuns;
  RunTask(*task);
  --W().inlineRuns;
  if (!marks) return;
  apartment->busy = false;
  StartNext(apartment);
}

// Keys typed faster than the call takes them (a quick hand, a busy machine)
// wait together, each queued for the widget that had the keyboard when it
// came. The loop gives a key to the one that has it when the key is
// delivered, so a Tab typed ahead takes the keys after it to the next box:
// so does this, within the window's apartment.
QObject* KeyTargetNow(QObject* queuedFor) {
  if (!queuedFor->isWidgetType()) return queuedFor;
  const ApartmentState* owner = OwnerOf(queuedFor);
  if (QWidget* focus = QApplication::focusWidget(); focus && OwnerOf(focus) == owner) return focus;
  if (QWidget* focus = static_cast<QWidget*>(queuedFor)->window()->focusWidget()) return focus;
  return queuedFor;
}

// Whether `ancestor` is among the windows `window` stands over, its
// transient parents.
bool StandsOver(const QWindow* window, const QWindow* ancestor) {
  for (const QWindow* p = window ? window->transientParent() : nullptr; p; p = p->transientParent())
    if (p == ancestor) return true;
  return false;
}

// Whether a modal window now stands over the target's window (shown by the
// input before it, a click that opened a prompt, say). The loop gives no
// input to such a window, nor its close box; neither does this, or a second
// click queued behind the first would run the button's handler again under
// its own prompt.
bool BlockedNow(QObject* target) {
  if (!target->isWidgetType()) return false;
  const QWidget* top = static_cast<QWidget*>(target)->window();
  const QWindow* handle = top->windowHandle();
  for (QWidget* other : QApplication::topLevelWidgets()) {
    if (other == top || !other->isVisible() || other->windowModality() == Qt::NonModal) continue;
    const QWindow* over = other->windowHandle();
    // A window the target's window stands over (as a prompt over its window) blocks nothing of it.
    if (!over || StandsOver(handle, over)) continue;
    if (other->windowModality() == Qt::ApplicationModal || StandsOver(over, handle)) return true;
  }
  return false;
}

// The running call waits until a Wake: the thread goes back to where the
// call was resumed from.
void Suspend() {
  WindowThread& w = W();
  Fiber* f = w.current;
  if (f->heldInput) {
    // What came during its delays is delivered now, not at the next wake.
    f->heldInput = false;
    Wake(f->id);
  }
  f->waiting = true;
  SwitchBack(*f);
  while (!f->inbox.empty()) {
    Fiber::Input input = std::move(f->inbox.front());
    f->inbox.pop_front();
    if (!input.target) continue;
    QObject* target = input.target.data();
    const QEvent::Type type = input.event ? input.event->type() : QEvent::Close;
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) target = KeyTargetNow(target);
    if (type != QEvent::Timer && BlockedNow(target)) continue;
    if (!input.event) {
      static_cast<QWidget*>(target)->close();
      continue;
    }
    if (input.event->type() == QEvent::MouseButtonPress && input.target->isWidgetType()) {
      // A click gives the focus as the loop gives it to a press from the screen.
      for (QWidget* t = static_cast<QWidget*>(input.target.data()); t; t = t->parentWidget()) {
        if (t->isEnabled() && (t->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
          t->setFocus(Qt::MouseFocusReason);
          break;
        }
        if (t->isWindow()) break;
      }
    }
    const QEvent* outer = w.delivering;
    w.delivering = input.event.get();
    QCoreApplication::sendEvent(target, input.event.get());
    w.delivering = outer;
  }
}

// Resumes the waiting call `id` from the event loop (a call that has ended
// or is not waiting is left alone); safe from any code of the window thread.
void Wake(uint64_t id) {
  QMetaObject::invokeMethod(
      W().executor,
      [id] {
        WindowThread& w = W();
        auto it = w.fibers.find(id);
        if (it != w.fibers.end() && it->second->waiting) Resume(it->second);
      },
      Qt::QueuedConnection);
}

uint64_t Running() { return W().current ? W().current->id : 0; }

// Ends the local wait when the widget is hidden or gone.
class WakeOnHide : public QObject {
 public:
  explicit WakeOnHide(uint64_t call) : call_(call) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) Wake(call_);
    return QObject::eventFilter(watched, event);
  }

 private:
  uint64_t call_;
};

// A call's window blocks no other client's windows; one it shows over
// another of its own (a prompt over its window) blocks that one, as a modal
// dialog does.
void ScopeModality(QWidget& window) {
  Fiber* f = W().current;
  QWidget* outer = nullptr;
  for (auto it = f->windows.rbegin(); it != f->windows.rend() && !outer; ++it)
    if (*it && (*it)->isVisible()) outer = (*it)->window();
  if (!outer || !outer->windowHandle()) {
    window.setWindowModality(Qt::NonModal);
    return;
  }
  window.setWindowModality(Qt::WindowModal);
  (void)window.winId();  // the window system's window, to name the one it stands over
  if (QWindow* handle = window.windowHandle()) handle->setTransientParent(outer->windowHandle());
}

// The windows the running call waits on, for the ones it shows over them.
class WindowOfCall {
 public:
  explicit WindowOfCall(QWidget& window) : f_(W().current), window_(&window) {
    f_->windows.emplace_back(&window);
  }
  ~WindowOfCall() {
    f_->windows.pop_back();
    // Shown again later, it may stand over no window or another one.
    if (window_ && !window_->isVisible())
      if (QWindow* handle = window_->windowHandle()) handle->setTransientParent(nullptr);
  }
  WindowOfCall(const WindowOfCall&) = delete;
  WindowOfCall& operator=(const WindowOfCall&) = delete;

 private:
  Fiber* f_;
  QPointer<QWidget> window_;
};

// Ends the library's own window thread's loop and waits for it. It must
// run before any static of Qt or of the libraries is destroyed: a window
// still polishing or laying out under a running loop would use them (the
// fonts, the style) after their end.
void StopWindowThread() {
  WindowThread& w = W();
  w.ending = true;
  std::thread* own = nullptr;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    if (!w.own || w.stopped) return;
    w.stopped = true;
    own = w.own;
  }
  if (own->get_id() == std::this_thread::get_id()) return;  // exit() from a call
  {
    // A thread that called exit() holds the loop for good (ThreadEnded);
    // another one ending meanwhile lets go within moments.
    std::unique_lock<std::mutex> hold(w.parkLock);
    w.parkChanged.notify_all();
    if (holdingWindowThread ||
        !w.parkChanged.wait_for(hold, std::chrono::milliseconds(200), [&w] { return w.parkRequests == 0; })) {
      EndWorkWhileParked(hold);
      return;
    }
  }
  // exit, not quit: quit first closes every window and gives up when one
  // refuses (a waiting call's window answers its close box only when the
  // call goes on), so the process would never end.
  QMetaObject::invokeMethod(w.executor, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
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

// A library the main thread loads (linked, or opened there) watches that
// thread's exit from the start: a client whose main thread never calls it
// would otherwise rely on the atexit handler alone, which runs only after
// the statics made since the window thread started (Qt's own among them)
// are destroyed under its running loop.
__attribute__((constructor)) void WatchMainThreadFromLoad() { WatchMainThreadExit(); }

// The window thread, found or started once.
void EnsureWindowThread() {
  WindowThread& w = W();
  std::lock_guard<std::mutex> hold(w.lock);
  if (w.executor) return;
  // Before the first window: the offscreen plugin warns at each one.
  FilterQtWindowHintWarnings();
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
  // A library run on a machine without a display still gets its (hidden)
  // windows; what they would show is told on stderr instead. A display that
  // does not answer (X forwarding that failed, a desktop or Xvfb that has
  // ended) is no display: Qt tries it first and falls back to offscreen
  // instead of aborting the client.
  std::string unanswered;
  if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); !qpa || !*qpa) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    std::string tries;
    if (wayland && *wayland && session && std::string(session) == "wayland") tries += "wayland;";
    if (x && *x) tries += "xcb;";
    if (wayland && *wayland && tries.find("wayland") == std::string::npos) tries += "wayland;";
    if (x && *x) unanswered = std::string("DISPLAY=") + x;
    if (wayland && *wayland) unanswered += (unanswered.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
    setenv("QT_QPA_PLATFORM", (tries + "offscreen").c_str(), 1);
  }
  if (!w.endKeyMade) w.endKeyMade = pthread_key_create(&w.endKey, Unpark) == 0;
  // A plain thread, not a QThread: a QThread starts with a generic event
  // dispatcher of its own, and QApplication then keeps it instead of
  // installing the window system's one, so no window would ever paint or
  // take input. The thread must also be the first to touch Qt, so that Qt
  // takes it for the main thread.
  std::promise<QObject*> ready;
  std::future<QObject*> executor = ready.get_future();
  w.own = new std::thread([&ready, &w, unanswered, named = w.name] {
    static int argc = 1;
    static std::string name = named;
    static char* argv[] = {name.data(), nullptr};
    QApplication* app = nullptr;
    {
      // The plugins' own lines about a display that does not answer: the
      // library's one line below says it, and names the display.
      std::optional<QuietPlatformFallback> quiet;
      if (!unanswered.empty()) quiet.emplace();
      app = new QApplication(argc, argv);
    }
    if (!unanswered.empty() && QGuiApplication::platformName() == QLatin1String("offscreen")) {
      w.unanswered = unanswered;
      std::fprintf(stderr,
                   "%s: the display (%s) did not answer: its windows are not shown, and every window "
                   "and prompt takes its default answer at once\n",
                   name.c_str(), unanswered.c_str());
    }
    app->setQuitOnLastWindowClosed(false);
    {
      // The style and the font database exist before the handler is
      // registered, so they are destroyed after it has run.
      QWidget probe;
      probe.ensurePolished();
      (void)QFontMetrics(probe.font()).height();
      (void)QApplication::style();
      // So is the pixmap cache, whose timer this thread must stop
      // (EndOfLoopWork) before the cache goes.
      (void)QPixmapCache::cacheLimit();
    }
    std::atexit(StopWindowThread);
    auto* executor = new QObject;
    w.ownId = std::this_thread::get_id();
    ready.set_value(executor);
    QApplication::exec();
    EndOfLoopWork();
    if (!w.fibers.empty()) {
      // A call still waits on its stack (a prompt open as the process
      // exits): its windows live there, and the application's end would
      // reach them. The process is ending; both are kept, reachable.
      w.keptAtEnd = app;
      return;
    }
    delete executor;
    delete app;
  });
  w.executor = executor.get();
  w.thread = w.executor->thread();
}

bool OnWindowThread() {
  WindowThread& w = W();
  if (!w.executor) return false;
  return w.own ? std::this_thread::get_id() == w.ownId : QThread::currentThread() == w.thread;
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

void ObjectMade(Apartment* apartment) {
  WindowThread& w = W();
  std::lock_guard<std::mutex> hold(w.lock);
  ++apartment->objects;
}

void ObjectReleased(Apartment* apartment) {
  WindowThread& w = W();
  bool last = false;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    last = --apartment->objects == 0 && apartment->threadEnded;
  }
  if (last) PostEnd(apartment->id);
}

bool WithoutDisplay() { return W().withoutDisplay; }

std::string UnansweredDisplay() { return W().unanswered; }

void SetWindowThreadName(const std::string& name) {
  WindowThread& w = W();
  std::lock_guard<std::mutex> hold(w.lock);
  w.name = name;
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
  // Called from a destructor run after this thread's end began: the window
  // thread must run the call.
  LetGoOfWindowThread();
  auto task = std::make_shared<Task>();
  task->fn = fn;
  task->apartment = apartment ? apartment : ApartmentOfCaller();
  std::future<void> done = task->done.get_future();
  if (OnWindowThread())
    RunInline(task);
  else
    QMetaObject::invokeMethod(w.executor, [task] { Execute(task); }, Qt::QueuedConnection);
  done.get();
}

// ---- waits -----------------------------------------------------------------------

namespace {
// A wait that runs a nested loop on the thread's own stack (counted on the
// window thread only).
struct NestedWait {
  bool counted = OnWindowThread();
  NestedWait() {
    if (counted) ++W().nestedWaits;
  }
  ~NestedWait() {
    if (counted) --W().nestedWaits;
  }
  NestedWait(const NestedWait&) = delete;
  NestedWait& operator=(const NestedWait&) = delete;
};
}  // namespace

bool CanWait() { return W().current != nullptr && OnWindowThread(); }

int ExecDialog(QDialog& dialog) {
  if (!CanWait()) {
    const ApartmentScope keep(CurrentApartmentState());
    const NestedWait nested;
    return dialog.exec();
  }
  const uint64_t call = Running();
  QPointer<QDialog> alive(&dialog);
  const Qt::WindowModality modality = dialog.windowModality();
  if (!dialog.isVisible()) ScopeModality(dialog);
  const WindowOfCall shown(dialog);
  dialog.setResult(0);
  bool finished = false;
  const QMetaObject::Connection ended =
      QObject::connect(&dialog, &QDialog::finished, &dialog, [&finished, call] {
        finished = true;
        Wake(call);
      });
  WakeOnHide hidden(call);
  dialog.installEventFilter(&hidden);
  QObject::connect(&dialog, &QObject::destroyed, &hidden, [call] { Wake(call); });
  dialog.show();
  // Takes the keyboard as a modal dialog does when it is shown.
  dialog.raise();
  dialog.activateWindow();
  while (alive && !finished && dialog.isVisible()) Suspend();
  if (!alive) return QDialog::Rejected;
  QObject::disconnect(ended);
  dialog.removeEventFilter(&hidden);
  dialog.setWindowModality(modality);
  return dialog.result();
}

void ShowUntilHidden(QWidget& window) {
  if (!CanWait()) {
    const ApartmentScope keep(CurrentApartmentState());
    const NestedWait nested;
    controls::ShowUntilHiddenInLoop(window);
    return;
  }
  const uint64_t call = Running();
  QPointer<QWidget> alive(&window);
  if (!window.isVisible()) ScopeModality(window);
  const WindowOfCall shown(window);
  WakeOnHide hidden(call);
  window.installEventFilter(&hidden);
  QObject::connect(&window, &QObject::destroyed, &hidden, [call] { Wake(call); });
  window.show();
  window.raise();
  window.activateWindow();
  while (alive && window.isVisible()) Suspend();
  if (alive) window.removeEventFilter(&hidden);
}

void LetEventsRun() {
  if (!CanWait()) {
    if (!QCoreApplication::instance()) return;
    const ApartmentScope keep(CurrentApartmentState());
    const NestedWait nested;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // Behind the events posted so far, and one pass of the loop's input.
  Wake(Running());
  Suspend();
}

void WaitEvents(uint32_t ms) {
  if (ms == 0) {
    LetEventsRun();
    return;
  }
  if (!CanWait()) {
    const ApartmentScope keep(CurrentApartmentState());
    const NestedWait nested;
    ui::WaitInQtLoop(ms);
    return;
  }
  if (platform::clock::IsVirtual()) {
    // On the virtual clock the wait is the clock's move.
    const ApartmentScope keep(CurrentApartmentState());
    platform::clock::Sleep(ms);
    LetEventsRun();
    return;
  }
  const uint64_t call = Running();
  WakeAfter wake(call, ms);
  while (!wake.due) Suspend();
}

}  // namespace platform::apartments
