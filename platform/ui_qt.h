#pragma once
// The Qt back end of platform/ui.h, installed by the program at start-up.
namespace platform::ui {
// Installs the Qt dialogs as the current back end. Needs a QApplication.
void InstallQtBackend();
}  // namespace platform::ui
