#pragma once
// Dialog controls whose contents the calibration/status file carries: the
// main window's smoothing, averaging and display-mode options, the two limit
// dialogs' boxes, the label window, and the few boxes of the display,
// enhancement and cal kit windows that the reader sets.
//
// FileControls() holds their values, so the files read and write the same
// contents whether or not those windows exist yet. A window that holds such
// a control installs the two hooks: Push puts a value that the reader set into
// the control (its click or change handler then runs, as a user's would), and
// Pull copies what the user left in the controls into the store before a
// writer reads it. Without hooks the store alone is the control.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/state.h"

// What a name or label box of the program holds (the label window's text,
// the user labels, the kit names), in characters; the state and kit files
// hold no longer text.
inline constexpr int kTextBoxChars = 255;

// Characters of a text as the program holds it (UTF-8): what kTextBoxChars
// counts.
inline size_t TextChars(std::string_view t) {
  size_t n = 0;
  for (unsigned char c : t) n += (c & 0xC0) != 0x80;
  return n;
}

enum class FileControl {
  SmoothOn,           // Form1.SmoothOn selected (true) or SmoothOff (false)
  AverOn,             // Form1.AverOn selected (true) or AverOff (false)
  DisplayMode,        // Form1.DisplayData (0), DisplayMem_Data (1) or MemoryMath (2) selected
  LimitsSetText,      // LimitsSet.Text3 + index
  LimitsSetCheck,     // LimitsSet channel box, index into kLimitsSetCheckNames
  NewLimitsSetCheck,  // NewLimitsSet box, index into kNewLimitsSetCheckNames
  LabelText,          // LabelGraphics.Text1
  LabelCheck,         // LabelGraphics.Check1 + index
  LabList,            // LabelGraphics.LabList: entries and selection
  DisplayParaCheck1,  // "Display values on graph"
  EnhanceParaCheck5,  // include the reference-plane loss in Auto Ref
  EnhanceParaText7,   // "Loss (dB), 1 GHz"
  CalKitFormCheck3,   // "Thru data available"
  CalKitFormCheck4,   // port-1 short and open data
  CalKitFormCheck5,   // port-2 short and open data
};

inline constexpr std::array<const char*, 11> kLimitsSetCheckNames = {
    "Check7",  "Check8",  "Check9",  "Check11", "Check12", "Check13",
    "Check14", "Check16", "Check17", "Check18", "Check19"};
inline constexpr std::array<const char*, 6> kNewLimitsSetCheckNames = {
    "Check1", "Check3", "Check11", "Check28", "Check38", "Check37"};

// Check-box states: 0 clear, 1 ticked, 2 grey.
struct FileControlsState {
  bool SmoothOn = false;
  bool AverOn = false;
  int DisplayMode = 0;
  std::array<std::string, 14> LimitsSetText;  // Text3 .. Text16
  std::array<int16_t, 11> LimitsSetCheck{};
  std::array<int16_t, 6> NewLimitsSetCheck{};
  std::string LabelText;
  std::array<int16_t, 3> LabelCheck{};  // "Date", "Status", "Show"
  std::vector<std::string> LabList;
  int LabListIndex = -1;  // selected entry, -1 none
  int16_t DisplayParaCheck1 = 0;
  int16_t EnhanceParaCheck5 = 0;
  std::string EnhanceParaText7;
  int16_t CalKitFormCheck3 = 0;
  int16_t CalKitFormCheck4 = 0;
  int16_t CalKitFormCheck5 = 0;
};

inline FileControlsState& FileControls() { return platform::ModuleState<FileControlsState>(); }

// The window each control belongs to.
enum class FileControlWindow {
  Form1,
  LimitsSet,
  NewLimitsSet,
  LabelGraphics,
  DisplayPara,
  EnhancePara,
  CalKitForm,
};
inline constexpr size_t kFileControlWindows = 7;

constexpr FileControlWindow WindowOf(FileControl c) {
  switch (c) {
    case FileControl::SmoothOn:
    case FileControl::AverOn:
    case FileControl::DisplayMode:
      return FileControlWindow::Form1;
    case FileControl::LimitsSetText:
    case FileControl::LimitsSetCheck:
      return FileControlWindow::LimitsSet;
    case FileControl::NewLimitsSetCheck:
      return FileControlWindow::NewLimitsSet;
    case FileControl::LabelText:
    case FileControl::LabelCheck:
    case FileControl::LabList:
      return FileControlWindow::LabelGraphics;
    case FileControl::DisplayParaCheck1:
      return FileControlWindow::DisplayPara;
    case FileControl::EnhanceParaCheck5:
    case FileControl::EnhanceParaText7:
      return FileControlWindow::EnhancePara;
    case FileControl::CalKitFormCheck3:
    case FileControl::CalKitFormCheck4:
    case FileControl::CalKitFormCheck5:
      return FileControlWindow::CalKitForm;
  }
  return FileControlWindow::Form1;
}

struct FileControlHooks {
  // The store's value of `control` (element `index` of an array) into the window.
  std::function<void(FileControl control, int index)> Push;
  // The window's current values into the store.
  std::function<void(FileControlsState& store)> Pull;
};

// One pair per window, installed by that window alone.
struct FileControlHostState {
  std::array<FileControlHooks, kFileControlWindows> windows;
  FileControlHooks& operator[](FileControlWindow w) { return windows[static_cast<size_t>(w)]; }
};

inline FileControlHostState& FileControlHost() {
  return platform::ModuleState<FileControlHostState>();
}

namespace statefile {

// Hand the store's value to the window that holds the control.
void PushControl(FileControl control, int index = 0);
// The store, brought up to date from the windows first.
const FileControlsState& PulledControls();

}  // namespace statefile
