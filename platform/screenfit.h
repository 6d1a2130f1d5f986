#pragma once
// Every window of the program fits the screen it opens on, from 1024 x 768
// up. A window larger than the screen's free area (its layout asks for
// more) shows its contents in a scroll area, its menu bar kept above it, and
// is sized to the free area; every window is moved so that it lies whole on
// the screen. The main window ("Form1") scales itself and is left alone.
// A dialog that sizes itself when shown (Qt's message, input, file, colour
// and print dialogs, a layout of fixed size, or one with the property
// "kxSelfSizing") does so first and is then only placed on the screen.
#include <QWidget>

namespace platform::controls {

// One of the dialogs Qt builds whole (message box, input, file, colour,
// font, progress and print dialogs, wizard).
bool IsQtDialog(const QWidget& window);

// Fits one top-level window now (its contents in a scroll area when they
// cannot fit, its size and place inside the screen's free area).
void FitToScreen(QWidget& window);

// Fits every top-level window the application shows, when it is first
// shown (later the user's own place and size stand); installed once on the
// application, further calls do nothing.
void InstallScreenFit();

}  // namespace platform::controls
