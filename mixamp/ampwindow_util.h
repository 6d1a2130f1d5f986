#pragma once
// What the amplifier windows' files share: the demo-mode refusal, the
// results of a run that found no P1dB, the text box helpers and the index of
// the AM-to-PM run's lowest level.
#include <QLineEdit>
#include <string>

#include "mixamp/ampreading.h"
#include "platform/runtime.h"

namespace amp_window {

inline constexpr char kDemoRefusal[] = "This function is not available in demo mode.";
inline constexpr double kNoP1dB = 100;
inline constexpr float kNoGain = -99;
inline constexpr int kAmPmLast = amp::kAmPmLevels - 1;  // index of -20 dBm

inline double Round2(const QLineEdit* box) {
  return rt::Round(rt::Val(box->text().toStdString()), 2);
}
inline void Show(QLineEdit* box, const std::string& text) {
  box->setText(QString::fromStdString(text));
}

}  // namespace amp_window
