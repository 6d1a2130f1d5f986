#pragma once
// What the amplifier windows' files share: the P1dB runs' calibration check,
// the results of a run that found no P1dB, the text box helpers and the index
// of the AM-to-PM run's lowest level.
#include <QLineEdit>
#include <string>

#include "link/link.h"
#include "mixamp/ampreading.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "state/calstate.h"

namespace amp_window {

inline constexpr double kNoP1dB = 100;
inline constexpr float kNoGain = -99;
inline constexpr int kAmPmLast = amp::kAmPmLevels - 1;  // index of -20 dBm

inline double Round2(const QLineEdit* box) {
  return rt::Round(rt::Val(box->text().toStdString()), 2);
}
inline void Show(QLineEdit* box, const std::string& text) {
  box->setText(QString::fromStdString(text));
}

// The P1dB runs need an S21 or full calibration that is not Unknown-Thru;
// without one they refuse, having said why.
inline bool CalibrationRefused() {
  const CalibrationState& cal = Cal();
  if (cal.CalUnknownThru) {
    platform::ui::MsgBox(
        "This utility cannot run with the current calibration (Unknown-Thru). Please carry out a "
        "valid S21 or full calibration (not Unknown Thru). Aborting.");
    return true;
  }
  if (!cal.CalS21 && !cal.Cal12Term) {
    platform::ui::MsgBox(
        "This utility requires valid S21 or full calibration (not Unknown-Thru). Aborting.");
    return true;
  }
  return false;
}

}  // namespace amp_window
