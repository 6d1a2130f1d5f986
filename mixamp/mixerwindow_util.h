#pragma once
// What the isolation and output-compression windows share: their refusals,
// the analyser's frequency range, the text box and file dialog helpers, the
// busy flag's scope and the range check of a value read from a file.
#include <QLineEdit>
#include <string>

#include "mixamp/instrumentstate.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"

namespace mixer_window {

inline constexpr char kNoLoSource[] =
    "LO Source/Power level measurement method not selected or not connected. See Instruments drop "
    "down menu.";
inline constexpr char kNoInstruments[] =
    "No external instruments (LO source and power meter). Please use the Instruments drop down "
    "menu to select or reconnect.";
inline constexpr char kDemo[] = "This function is not available in demo mode.";
inline constexpr double kVnaMinHz = 300000, kVnaMaxHz = 6.01e9;

inline double BoxValue(const QLineEdit* box) { return rt::Val(box->text().toStdString()); }
inline std::string Mhz4(double hz) { return rt::CStr(rt::Round(hz / 1e6, 4)); }
inline bool LoSourceReady() {
  const auto& ex = ExternalInstruments();
  return ex.LOSourceConnected != 0 && ex.LOSourceFound != 0;
}
struct BusyScope {
  explicit BusyScope(bool& b) : b_(b) { b_ = true; }
  ~BusyScope() { b_ = false; }
  bool& b_;
};
inline platform::ui::FileDialogOptions CalDialog(bool save) {
  platform::ui::FileDialogOptions o;
  o.initialDir = platform::paths::DataFolder().string();
  o.filter = "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|";
  o.filterIndex = 2;
  o.overwritePrompt = save;
  o.defaultExt = "cal";
  return o;
}
// A value from the file outside what the window can hold.
inline void Bound(double v, double lo, double hi, const rt::TextReader& r) {
  if (!(v >= lo && v <= hi))
    rt::Raise(9, r.Name(),
              std::string(rt::ErrorText(9)) + " (" + r.Name() + ", line " + std::to_string(r.Line()) + ")");
}

}  // namespace mixer_window
