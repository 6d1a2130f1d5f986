#pragma once
// What Synthan's generator routines write into the generator window: only
// what it shows. A trigger option selected here runs its click as the user's
// would; every other box changes its display only, its handler does not run.
#include <QAbstractButton>
#include <QSignalBlocker>
#include <initializer_list>

#include "platform/formcontrols.h"
#include "siggen/FreqGen2.h"

namespace synthan_window {

// Ticks or selects a box without running its handler.
inline void ShowChecked(QAbstractButton* box, bool on) {
  const QSignalBlocker block(box);
  box->setChecked(on);
}

inline void ClearStopBold(std::initializer_list<QPushButton*> buttons) {
  for (QPushButton* b : buttons) platform::controls::SetBold(b, false);
}

}  // namespace synthan_window

// Synthan's additions to the signal generator window (siggen/FreqGen2.h):
// the load handler that finds the generator when no client has opened it and
// shows its identity, the RF switch, external FM and AM, the lock-status
// panel, the reload of the generator's data and the restart of the running
// mode after an output change. InstallGeneratorWindow points the window's
// hooks at them; the window is the apartment's one FreqGen2Window().
#include <array>
#include <cstdint>
#include <string>

#include "synthan/genmodes.h"
#include "synthan/siggenlink.h"

inline constexpr char kGeneratorUiVersion[] = "V0.3 May 14";

// Sets the window's hooks (idempotent; also done when the library loads).
void InstallGeneratorWindow();
// The apartment's window, created hidden with its load handler on first use.
FreqGen2& SigGenWindow();

// The window's identity read: the same read as SigGenReadIdentity (a
// generator gone missing shows "No Response" titled "Hardware Info" and ends
// the read with the blocks read so far).
void ReadIdentity(SigGenIdentityBlocks& blocks);
// The data load behind the progress window, shown without waiting.
void ReloadGeneratorData();
// The "Y9" byte AND 5; -1 when no byte came (ShowLockStatus then leaves the
// panel as it was).
int16_t ReadLockByte();
// Status panel 7 for the lock value at frequency f (Hz).
void ShowLockStatus(FreqGen2& w, int16_t lock, double f);
// Runs the start of the mode that status text names again.
void RestartRunningMode(FreqGen2& w, const std::string& status);
