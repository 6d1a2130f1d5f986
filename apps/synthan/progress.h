#pragma once
// Points the generator's data load at Synthan's build of the "Initialising"
// window (EEPROMdata's ProgressBar1), created hidden on first use.
namespace synthan {
void InstallProgressWindow();
}
