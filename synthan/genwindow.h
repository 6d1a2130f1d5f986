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
