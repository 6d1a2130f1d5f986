#pragma once
// The walker's tables: every command a user can give Tavrin, with the states
// it may be given in, and every message the program may show on a user's
// path. The menu entries and the main window's controls are read from the
// program itself (the window registry, the main window's children): one the
// tables do not name fails the walk until it is classified here.
#include <cstdint>
#include <string>
#include <string_view>

namespace walker {

// Where the user stands when a command is given.
enum Context : unsigned {
  kIdle = 1,         // the main window, nothing running
  kSweep = 2,        // a sweep runs (from inside the loop's event runs)
  kCalStep = 4,      // a calibration step waits for its standard's points
  kUtilityRun = 8,   // a utility window's run waits (its event runs)
  kMessageBox = 16,  // a message box is open: only timers run
  kModal = 32,       // a modal window is open, nothing running in it
};
inline constexpr unsigned kMainWindow = kIdle | kSweep;
inline constexpr unsigned kAnywhere = kIdle | kSweep | kCalStep | kUtilityRun | kMessageBox | kModal;

inline const char* ContextName(unsigned c) {
  switch (c) {
    case kIdle: return "idle";
    case kSweep: return "sweep";
    case kCalStep: return "cal step";
    case kUtilityRun: return "utility run";
    case kMessageBox: return "message box";
    case kModal: return "modal";
  }
  return "?";
}

// A command with the states it may run in and how often the walker picks it
// (relative weight).
struct Command {
  const char* name;
  unsigned contexts;
  int weight;
};

// The menu entries, by their objectName in the window registry.
inline constexpr Command kMenuCommands[] = {
    {"LoadCal", kMainWindow, 3},       {"SaveCal", kMainWindow, 3},
    {"SaveStatus", kMainWindow, 2},    {"Printgraphics", kMainWindow, 1},
    {"SaveGraphics", kMainWindow, 1},  {"UserLabel", kMainWindow, 1},
    {"SaveMeasurements", kMainWindow, 2}, {"LoadMeasFile", kMainWindow, 2},
    {"LoadFacCal", kMainWindow, 2},    {"Exit", kMainWindow, 2},
    {"CalKit", kMainWindow, 1},        {"SetColour", kMainWindow, 1},
    {"HardwareID", kMainWindow, 1},    {"Diagnostics", kMainWindow, 1},
    {"SaveEEPROM", kMainWindow, 1},    {"RestoreEEPROM", kMainWindow, 1},
    {"ReStart", kMainWindow, 2},       {"ViewLog", kMainWindow, 1},
    {"SigGen", kMainWindow, 1},        {"P1dB", kMainWindow, 1},
    {"AMtoPMConversion", kMainWindow, 1}, {"CompareData", kMainWindow, 1},
    {"MixerMeas", kMainWindow, 1},     {"UsersGuide", kMainWindow, 1},
    {"About", kMainWindow, 1},
};

// The main window's buttons and options, by objectName.
inline constexpr Command kMainControls[] = {
    {"StartMeasurement", kMainWindow, 8}, {"StopMeasurement", kMainWindow, 2},
    {"AverOn", kMainWindow, 2},           {"AverOff", kMainWindow, 2},
    {"SmoothOn", kMainWindow, 1},         {"SmoothOff", kMainWindow, 1},
    {"DisplayData", kMainWindow, 1},      {"DisplayMem_Data", kMainWindow, 1},
    {"MemoryMath", kMainWindow, 1},       {"FreeRun", kMainWindow, 2},
    {"PosTrigger", kMainWindow, 1},       {"NegTrigger", kMainWindow, 1},
    {"ManTrigger", kMainWindow, 1},       {"ManTrigButton", kMainWindow, 1},
    {"SetDisplay", kMainWindow, 2},       {"SetEnhancement", kMainWindow, 2},
    {"SetCal", kMainWindow, 6},           {"SetMemory", kMainWindow, 2},
    {"SetDomain", kMainWindow, 1},        {"Cursors", kMainWindow, 2},
    {"LimiLines", kMainWindow, 2},
};

// What else a user does: the graph picture's mouse, the close box, and the
// timers' ticks (which also fire by themselves on the virtual clock).
inline constexpr Command kOtherCommands[] = {
    {"PicGraph.leftClick", kMainWindow, 1}, {"PicGraph.drag", kMainWindow, 1},
    {"PicGraph.rightClick", kMainWindow, 1}, {"Form1.closeBox", kMainWindow, 1},
    {"Timer1", kAnywhere, 1}, {"Timer2", kAnywhere, 1}, {"Timer3", kAnywhere, 1},
    {"Timer4", kAnywhere, 1},
};

// Every window of the window registry, with the controls of it the walker
// leaves alone (none yet: every enabled control of an open window is
// pressed, typed into or chosen from). A window the registry gains fails
// the walk until it is named here.
struct KnownWindow {
  const char* name;
  // What opens it besides its menu entry or button, for the report.
  const char* openedBy;
};
inline constexpr KnownWindow kKnownWindows[] = {
    {"Form1", "the start"},
    {"AdjMarkers", "a right click on a marker readout"},
    {"AMtoPM", "Utilities > AM to PM"},
    {"Calibration", "Calibration"},
    {"ThruCalForm", "Through of the unknown-thru kind"},
    {"ShortCal", "Short/Open of the non-insertable kinds"},
    {"MatchCal", "Load of the non-insertable kinds"},
    {"CalKitForm", "Tools > Calibration Kit"},
    {"Colours", "Tools > Colour Scheme"},
    {"CompareDataForm", "Utilities > Compare Data"},
    {"DemoSelect", "the demo start"},
    {"DiagnosticsTests", "Tools > Diagnostic Tests"},
    {"DisplayPara", "Display"},
    {"EepromBk", "Tools > Back Up EEPROM"},
    {"EepromRest", "Tools > Restore EEPROM"},
    {"EnhancePara", "Enhancement"},
    {"FreqGen", "Utilities > Signal Generator"},
    {"HardwareInfo", "Tools > Hardware ID"},
    {"Iso_Info", "Info of the calibration window"},
    {"LabelGraphics", "File > Add Graphics Label"},
    {"LoadMeas", "File > Load Measurements"},
    {"MarkersSet", "Markers"},
    {"MemoryPara", "Memory"},
    {"MixerForm0", "Utilities > Mixer measurements"},
    {"MixerForm1", "the mixer window"},
    {"MixerForm2", "the mixer window"},
    {"MixerForm3", "the mixer window"},
    {"IFCable_Loss", "the mixer windows"},
    {"NewCalKit", "the cal kit window"},
    {"NewLimitsSet", "Limit Lines"},
    {"OpenCal", "Open of the non-insertable kinds"},
    {"P1dBForm", "Utilities > Gain Compression"},
    {"SaveMeas", "File > Save Measurements"},
    {"SelectInstrument", "the mixer and amplifier windows"},
    {"ShuttingDown", "File > Exit (a notice)"},
    {"TDR_Freq_settings", "TDR Opts of the calibration window"},
    {"TDR_Opts", "TD Options"},
    {"Updating", "a change during a sweep (a notice)"},
    {"Updating2", "Smoothing (a notice)"},
};

// A message the program may show on a user's path: its text (exact, or the
// beginning with `prefix`), in which modes, and how the user answers it
// (relative weights of the buttons the box offers, in the order OK, Cancel,
// Abort, Retry, Ignore, Yes, No; 0 for all: each offered button alike).
struct KnownMessage {
  const char* text;
  bool prefix;
  bool sim, demo;
  int weights[7];
};

// Messages of a user's path. Anything else fails the walk (in sim mode no
// link or instrument failure is expected: "USB error", "No Response",
// "Sweep discarded", "Comms error" are not here).
inline constexpr KnownMessage kKnownMessages[] = {
    // Start, Exit, Re-Start, the close box.
    {"No instrument found. Check USB and power leads. Click ignore for demo mode.", false, false,
     true, {0, 0, 1, 2, 12, 0, 0}},
    {"Going into demo mode.", false, false, true, {}},
    {"Close Program and Exit?", false, true, true, {}},
    {"This will exit the program without saving the current calibration. Continue? ", false, true,
     true, {0, 0, 0, 0, 0, 1, 3}},
    {"This will re-start the program and any Cal data will be lost. Continue?", false, true, false,
     {}},
    {"Disconnect and re-connect the USB lead. Click OK when Ready", false, true, false, {}},
    {"This function is not available in demo mode.", true, false, true, {}},
    {"This routine is not available when running in demo mode.", false, false, true, {}},
    {"Currently running in demo mode, so alternative demo will be loaded.", false, false, true, {}},
    {"Last Cal Not Found (DefCal.cal file missing or corrupt).", true, true, false, {}},
    // Guards of the menu entries and the sweep controls.
    {"No Calibration", false, true, true, {}},
    {"No Thru Calibration", false, true, true, {}},
    {"Set Freq Sweep First", false, true, true, {}},
    {"Stop Sweep First", false, true, true, {}},
    {"Stop sweep first", false, true, true, {}},
    {"Stop Measurement First", false, true, true, {}},
    {"Set Sweep First", false, true, true, {}},
    {"No S21 Calibration", true, true, true, {}},
    {"Switch off System Zo Conversion (Enhancement) before loading data.", false, true, true, {}},
    {"Averages currently set to 1", false, true, true, {}},
    {"Using a large number of sweep points, please stop sweep first.", false, true, true, {}},
    {"No Data in Memory", false, true, true, {}},
    {"No program is registered to show ", true, true, true, {}},
    {"KX52-86-17R ZID Idirazu\nV2.0 Jul 21\n\n", false, true, true, {}},  // Help > About
    // Files the user named that are not there, not of their kind, or in a
    // folder that does not exist.
    {"File not found \"", true, true, true, {}},
    {"Cannot create a temporary file for \"", true, true, true, {}},
    {"The graphics were not saved to \"", true, true, true, {}},
    {"Invalid data. Check data is in Touchstone format.", true, true, true, {}},
    {"Error reading uncertainty file. Check file content. Unable to continue.", false, true, true, {}},
    // The settings windows' own checks and notes.
    {"No embedding networks loaded", false, true, true, {}},
    {"You will need to generate the sweep plan again for changes to take effect", false, true, true,
     {}},
    {"Invalid System Impedance (valid range is 10 < Zsys < 200)", false, true, true, {}},
    {"T2 must greater than T1", false, true, true, {}},
    {"Span cannot be >", true, true, true, {}},
    {"Set Ref Plane value to 0mm and Apply first", false, true, true, {}},
    {"No Channel Selected.", false, true, true, {}},
    // The service windows' questions and prompts.
    {"This will perform a sweep and save a copy of the measured output from all 4 receivers to "
     "your hard disk. Continue?", false, true, true, {}},
    {"This will save a copy of the current calibration terms (12-term cal) to your hard disk. "
     "Continue?", false, true, true, {}},
    {"This will create a copy of EEPROM data to your hard disk. Continue?", false, true, true, {}},
    {"Remove Connection from Port1 to Port2", false, true, true, {}},
    {"Connect Port1 to Port2 with Low Loss Cable", false, true, true, {}},
    {"This will restore the EEPROM data in your VNA from data in your hard disk. Continue?", false,
     true, true, {}},
    {"EEPROM data backed up to ", true, true, true, {}},
    // The capture's save dialog cancelled.
    {"Unexpected error. Aborting.", false, true, true, {}},
    {"Invalid data or file. Aborting.", false, true, true, {}},
    // The calibration window: the plan entry's corrections and questions,
    // the steps' guards, Apply Cal's refusals. The steps' own prompts
    // ("Matched Load on Port 1", ...) are the bench's prompt table's
    // (simulator/operator.h).
    {"Keep existing Cal (interpolate new points)?", false, true, true, {}},
    {"Warning: Selecting CW mode will delete existing calibration", false, true, true, {}},
    {"Warning: De-selecting CW mode will delete existing calibration", false, true, true, {}},
    {"Start frequency is too high for the number of points chosen. Value adjusted.", false, true,
     true, {}},
    {"Start frequency outside existing calibration span. Calibration values will be restored",
     false, true, true, {}},
    {"Stop frequency outside existing calibration span. Calibration values will be restored", false,
     true, true, {}},
    {"Warning: 4096 points will significantly slow TD computation time. Consider using fewer "
     "points.", false, true, true, {}},
    {"Note: Max test power above 4GHz is +3 dBm", false, true, true, {}},
    {"Note! above 4GHz a test level of +3dBm will be used.", false, true, true, {}},
    {"Set Trigger to Free Run First", false, true, true, {}},
    {"Cal kit (Port 1/2) does not have calibrated Thru Standard.", false, true, true, {}},
    {"Calibration Not Complete", false, true, true, {}},
    {"S11 Calibration Not Complete", false, true, true, {}},
    {"Through Cal Not Done", false, true, true, {}},
    {"Unknown through calibration cancelled. The calibration was not changed.", false, true, true,
     {}},
    {"The estimated unknown through equvalent free space length is = ", true, true, true, {}},
    {"Reflection calibration is currently disabled. Untick box to enable it.", false, true, true,
     {}},
    // The display and limit windows' checks.
    {"Invalid Units Selection", false, true, true, {}},
    {"Seg ", true, true, true, {}},
    // The mixer and amplifier windows' guards.
    {"LO Source/Power level measurement method not selected or not connected. See Instruments "
     "drop down menu.", false, true, true, {}},
    {"No external instruments (LO source and power meter). Please use the Instruments drop down "
     "menu to select or reconnect.", false, true, true, {}},
    {"Please set the measurement plan first.", false, true, true, {}},
    {"Please click on calculate range first. No changes made.", false, true, true, {}},
    {"Measurement plan not set.", false, true, true, {}},
    {"Calibration process not complete.", false, true, true, {}},
    {"Calibration not complete.", false, true, true, {}},
    {"Cal Not Done. Continue?", false, true, true, {}},
    {"No uncerrtainty data has been loaded. Aborting.", false, true, true, {}},
    {"Value < 0.3MHz not allowed", false, true, true, {}},
    {"The value in \"", true, true, true, {}},
    {" already exists. Do you want to replace it?", false, true, true, {}},
};

}  // namespace walker
