#pragma once
// Every window of the program ends one way. A window with its own Close
// button (platform::controls::CloseButton) ends through it: Escape on a
// dialog and the title bar's close box press it, so the main window's
// button colour, the timers and whatever else its handler puts back are put
// back the same way. While that button is disabled the window cannot be
// ended (a run is under way): Escape and the close box do nothing. A dialog
// without such a button takes Escape as its close box, and its close
// handler runs for both. The main window and Qt's own dialogs (message
// boxes, file dialogs, ...) keep their own handling.
namespace platform::controls {

// Installed once on the application; further calls do nothing.
void InstallClosePath();

}  // namespace platform::controls
