#pragma once
// Apartments of an in-process component library (TavrinLink, Synthan).
//
// Every client thread has its own apartment: its own module state
// (platform/state.h) and its own hidden windows. An object belongs to the
// apartment of the thread that created it, and its calls run there whichever
// thread makes them. Qt keeps all widgets on one thread, so every call runs
// on the library's window thread, in its apartment, while the caller waits:
// on the host's GUI thread when the host has a QApplication, else on a
// thread the library starts with one of its own. A call that arrives while
// another call is letting events run (DoEvents) waits until that call has
// ended, so no call ever sees another one's state mid-way. (A call made on the host's GUI thread itself
// cannot wait there and runs at once.) A host that makes its QApplication
// only after its first call into the library gets none: Qt allows one. A
// host with a QCoreApplication (no widgets) gets error 429 from its first
// call.
//
// The library's own window thread is a plain thread, so QApplication gives
// it the window system's event loop (X11, Wayland). The process's main
// thread stops it when it exits, before any static is destroyed, so a
// client may end without releasing its objects.
#include <functional>

namespace platform::apartments {

struct Apartment;

// The calling thread's apartment, made on its first use; it lives as long as
// the library.
Apartment* Callers();

// Runs fn in the apartment on the window thread and returns when it has
// ended; an exception fn throws is rethrown here. Without an apartment, the
// calling thread's. onWindowThread runs once on the window thread before the
// first call (the library installs its dialog back end there).
void Run(Apartment* apartment, const std::function<void()>& fn);
void Run(const std::function<void()>& fn);
void SetWindowThreadStart(std::function<void()> onWindowThread);

// Apartments made so far (one per client thread that called).
int Count();

}  // namespace platform::apartments
