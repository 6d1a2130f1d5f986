#pragma once
// What the mixer windows share: their refusals, the analyser's frequency
// range, the text box and file dialog helpers, the busy flag's scope, the
// range check of a value read from a file, and the Save measurements, Print
// and calibration file items.
#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <optional>
#include <string>

#include "graph/printform.h"
#include "link/link.h"
#include "mixamp/instrumentstate.h"
#include "platform/paths.h"
#include "platform/printer.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"

namespace mixer_window {

namespace ui = platform::ui;

inline constexpr char kNoLoSource[] =
    "LO Source/Power level measurement method not selected or not connected. See Instruments drop "
    "down menu.";
inline constexpr char kNoInstruments[] =
    "No external instruments (LO source and power meter). Please use the Instruments drop down "
    "menu to select or reconnect.";
// Where the cable that feeds the mixer's RF port goes before a level
// reading: onto the port-2 cable for the analyser's own (internal) meter,
// else onto the power meter, which is read where the cable ends.
inline constexpr char kJoinCablesPrompt[] =
    "Connect cable that connects to the RF port of the mixer to cable that connects the IF port to "
    "port 2 of the VNA.";
inline constexpr char kMeterPrompt[] =
    "Connect cable that connects to the RF port of the mixer to the power meter.";
inline const char* LevelReadingPrompt(bool internalMeter) {
  return internalMeter ? kJoinCablesPrompt : kMeterPrompt;
}
inline constexpr double kVnaMinHz = 300000, kVnaMaxHz = 6.01e9;

inline double BoxValue(const QLineEdit* box) { return rt::Val(box->text().toStdString()); }
inline std::string Mhz4(double hz) { return rt::CStr(rt::Round(hz / 1e6, 4)); }
inline bool LoSourceReady() {
  const auto& ex = ExternalInstruments();
  return ex.LOSourceConnected != 0 && ex.LOSourceFound != 0;
}
// Cleared on every way out, so an error inside a step never leaves the
// window refusing its buttons.
struct BusyScope {
  explicit BusyScope(bool& b) : b_(b) { b_ = true; }
  ~BusyScope() { b_ = false; }
  bool& b_;
};
inline ui::FileDialogOptions CalDialog(bool save) {
  ui::FileDialogOptions o;
  o.initialDir = platform::paths::DataFolder().string();
  o.filter = "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|";
  o.filterIndex = 2;
  o.overwritePrompt = save;
  o.defaultExt = "cal";
  return o;
}
// Tavrin refuses in demo mode (having said so) before a dialog that would
// save or load nothing; TavrinLink works in every mode.
inline bool RefusedInDemo() {
  if (platform::kTavrinLinkBuild || !Link().DemoActive) return false;
  ui::MsgBox(kNotInDemoMode);
  return true;
}

// The Save measurements items: the report written where the user chooses; a
// report that cannot be made or a file that cannot be written says why.
template <class MakeReport>
void SaveMeasurementReport(MakeReport&& report) {
  ui::FileDialogOptions o;
  // The public documents folder is the data folder here.
  o.initialDir = platform::paths::DataFolder().string();
  o.filter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
  o.filterIndex = 2;
  o.overwritePrompt = true;
  o.defaultExt = "dat";
  const std::optional<std::string> path = ui::SaveFileDialog(o);
  if (!path) return;
  rt::TextWriter w;
  std::string error;
  try {
    w.PrintBytes(report());
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbExclamation, "Save meas.");
    return;
  }
  if (!w.Commit(*path, &error)) ui::MsgBox(error, ui::vbExclamation, "Save meas.");
}

// The Print items: the printer dialog, then the window's picture scaled to
// the page.
inline void PrintWindowPicture(QWidget& window) {
  ui::BusyPointerScope busy;
  const std::optional<ui::PrinterChoice> choice = ui::PrinterDialog();
  if (!choice) return;
  platform::PrintJob job(*choice);
  if (!job.Begin()) {
    ui::MsgBox(job.ErrorText());
    return;
  }
  job.PrintLine(" ");
  window.activateWindow();
  window.raise();
  window.repaint();
  QImage picture = CaptureForegroundWindow();
  // Headless (no active window): this window's own picture.
  if (picture.isNull()) picture = window.grab().toImage();
  PrintPictureScaledToPage(job.Painter(), picture);
  if (!job.End()) ui::MsgBox(job.ErrorText());
}

// The Save Cal items past their checks: the page written where the user
// chooses.
template <class MakePage>
void SaveCalPage(MakePage&& page) {
  const std::optional<std::string> path = ui::SaveFileDialog(CalDialog(true));
  if (!path) return;
  std::string error;
  rt::TextWriter w;
  w.PrintBytes(page());
  if (!w.Commit(*path, &error)) ui::MsgBox(error, ui::vbExclamation, "Save Cal");
}

// The Load Cal items past their checks: the file the user chooses read by
// `read`; an error it raises says why.
template <class ReadPage>
void LoadCalPage(ReadPage&& read) {
  const std::optional<std::string> path = ui::OpenFileDialog(CalDialog(false));
  if (!path) return;
  try {
    rt::TextReader r = rt::TextReader::Open(*path);
    read(r);
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbExclamation, "Save Cal");
  }
}

}  // namespace mixer_window
