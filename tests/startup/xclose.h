#pragma once
// What the window manager sends when the user clicks a window's close box:
// WM_DELETE_WINDOW to the X window, through the X server of $DISPLAY.
// False when no display could be opened.
namespace startuptest {
bool SendCloseRequest(unsigned long xWindow);
}
