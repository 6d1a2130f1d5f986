/*
 * Posts one client message over a display connection opened and closed within the call; true means
 * a display was opened and the request issued, not that the window has closed.
 */
#include "xclose.h"

#include <X11/Xlib.h>

namespace startuptest {

bool SendCloseRequest(unsigned long xWindow) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xWindow;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, xWindow, False, NoEventMask, &e);
  XFlush(display);
  XCloseDisplay(display);
  return true;
}

}  // namespace startuptest
