#pragma once
// What the signal generator windows' files share: the message title, the
// generator's lowest frequency, the table address of the sweeps and hops and
// the text box helpers.
#include <QLineEdit>
#include <cstdint>

#include "platform/formcontrols.h"
#include "platform/runtime.h"
#include "platform/state.h"

namespace siggen_window {

inline constexpr bool kLinkBuild = platform::kTavrinLinkBuild;
// Synthan's build runs the window on its generator.
inline constexpr bool kSynthan = platform::kSynthanBuild;

inline constexpr const char* kTitle = "Signal Gen";
inline constexpr double kMinHz = 300000;
inline constexpr double kCwStepHz = 1000;  // step of the one-point CW table
inline constexpr int32_t kTableAddress = 1024;

inline double Number(const QLineEdit* box) { return rt::Val(box->text().toStdString()); }
inline void Put(QLineEdit* box, double value, const char* pattern) {
  box->setText(platform::controls::Q(rt::Format(value, pattern)));
}

}  // namespace siggen_window
