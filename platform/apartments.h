#pragma once
// Apartments of an in-process component library (TavrinLink, Synthan).
//
// Every client thread has its own apartment: its own module state
// (platform/state.h) and its own hidden windows. An object belongs to the
// apartment of the thread that created it, and its calls run there whichever
// thread makes them. Qt keeps all widgets on one thread, so every call runs
// on the library's window thread, in its apartment, while the caller waits:
// on the host's GUI thread when the host has a QApplication, else on a
// thread the library starts with one of its own.
//
// Apartments run apart: each call posted by a client thread runs on a stack
// of its own on the window thread, and where it waits (a modal window, a
// message box, a measurement letting events run) it hands the thread back to
// the one event loop instead of running a nested one. Another client's call
// then starts, measures and shows its windows meanwhile, and each call goes
// on as soon as its own wait is over, whichever other windows are open. A
// call's windows block no other client's windows. Calls of one apartment
// still run one after the other: a call that arrives while another call of
// its apartment waits starts when that one has ended, so no call ever sees
// another one's state mid-way. Window events run in the apartment of the
// window that receives them.
//
// A call made on the host's GUI thread itself cannot wait there and runs at
// once, its windows in nested event loops as a Qt program's dialogs run. A
// host that makes its QApplication only after its first call into the
// library gets none: Qt allows one. A host with a QCoreApplication (no
// widgets) gets error 429 from its first call.
//
// An apartment lives as long as its thread or its last object, whichever
// is later: then its module state, the windows made in it and what it
// opened (platform/state.h's end hooks: USB handles, the bench's records)
// are freed on the window thread, where no call or window handler of it
// runs. A thread may end while its objects live on and are used and
// released from other threads.
//
// The library's own window thread is a plain thread, so QApplication gives
// it the window system's event loop (X11, Wayland); a display that does not
// answer is no display (offscreen). The process's main thread stops it when
// it exits, before any static is destroyed, so a client may end without
// releasing its objects. A client thread that calls exit() holds it still
// instead from its first exit step on, as every client thread's end does
// for a moment, so the statics then destroyed are never used by the loop.
#include <cstdint>
#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace platform::apartments {

struct Apartment;

// The calling thread's apartment, made on its first use; it lives as long as
// its thread or the last object counted in it (ObjectMade, ObjectReleased),
// whichever is later.
Apartment* Callers();
void ObjectMade(Apartment* apartment);
// After the object's last call in the apartment (its release) has run.
void ObjectReleased(Apartment* apartment);

// Runs fn in the apartment on the window thread and returns when it has
// ended; an exception fn throws is rethrown here. Without an apartment, the
// calling thread's. onWindowThread runs once on the window thread before the
// first call (the library installs its dialog back end there).
void Run(Apartment* apartment, const std::function<void()>& fn);
void Run(const std::function<void()>& fn);
void SetWindowThreadStart(std::function<void()> onWindowThread);
// The name the window thread's application and its lines on stderr carry:
// the library that starts it ("TavrinLink" until one says).
void SetWindowThreadName(const std::string& name);

// Apartments alive (one per client thread that called and lives, or whose
// objects do).
int Count();

// True when the library's own window thread runs without a screen (no
// display: Qt's offscreen or minimal platform), so no window or prompt it
// shows can be seen. Valid on the window thread once it has started.
bool WithoutDisplay();
// The display that was set but did not answer ("DISPLAY=:3"), so that the
// window thread runs without one; empty when there was none or it answered.
// Valid on the window thread once it has started.
std::string UnansweredDisplay();

// The waits of a call. Where the calling code is a call on its own stack
// (CanWait), they hand the thread to the event loop until the wait is over;
// elsewhere (Tavrin, a call of the host's GUI thread, a window's handler)
// they run a nested loop as Qt does, and the apartment selected before is
// selected again after it.
bool CanWait();
// A dialog shown until it is finished or hidden, as QDialog::exec; its
// result. On its own stack the call's dialog blocks no other window.
int ExecDialog(QDialog& dialog);
// A window that is not a dialog, shown until it is hidden, application-modal
// where it runs a nested loop.
void ShowUntilHidden(QWidget& window);
// Lets the pending events run.
void LetEventsRun();
// Lets the events run for ms (0: as LetEventsRun); a call on its own stack
// goes on after ms, a nested loop at the first event.
void WaitEvents(uint32_t ms);

}  // namespace platform::apartments
