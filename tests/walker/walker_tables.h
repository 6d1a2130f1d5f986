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
// (relative weight), and while a sweep runs (the commands that must wait
// for the loop, or refuse, more often).
struct Command {
  const char* name;
  unsigned contexts;
  int weight;
  int sweepWeight = -1;  // -1: the weight
  int WeightIn(unsigned context) const {
    return context == kSweep && sweepWeight >= 0 ? sweepWeight : weight;
  }
};

// The menu entries, by their objectName in the window registry.
inline constexpr Command kMenuCommands[] = {
    {"LoadCal", kMainWindow, 3, 5},       {"SaveCal", kMainWindow, 3, 4},
    {"SaveStatus", kMainWindow, 2},    {"Printgraphics", kMainWindow, 1},
    {"SaveGraphics", kMainWindow, 1},  {"UserLabel", kMainWindow, 1},
    {"SaveMeasurements", kMainWindow, 2}, {"LoadMeasFile", kMainWindow, 2},
    {"LoadFacCal", kMainWindow, 2, 4},    {"Exit", kMainWindow, 2, 5},
    {"CalKit", kMainWindow, 1},        {"SetColour", kMainWindow, 1},
    {"HardwareID", kMainWindow, 1},    {"Diagnostics", kMainWindow, 1},
    {"SaveEEPROM", kMainWindow, 1},    {"RestoreEEPROM", kMainWindow, 1},
    {"ReStart", kMainWindow, 2, 10},       {"ViewLog", kMainWindow, 1},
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
    {"PicGraph.rightClick", kMainWindow, 1}, {"Form1.closeBox", kMainWindow, 1, 4},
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

// A message the program may show on a user's path: its text (the whole
// message, its beginning, its end or a part of it), in which modes, and how
// the user answers it (relative weights of the buttons the box offers, in
// the order OK, Cancel, Abort, Retry, Ignore, Yes, No; 0 for all: each
// offered button alike), and the box's title when only that box may show
// it (nullptr: any).
enum Match { kExact, kStart, kEnd, kWithin };
struct KnownMessage {
  const char* text;
  Match match;
  bool sim, demo;
  int weights[7];
  const char* title = nullptr;
};

// Messages of a user's path. Anything else fails the walk (in sim mode no
// link or instrument failure is expected: "USB error", "No Response",
// "Sweep discarded", "Comms error" are not here).
inline constexpr KnownMessage kKnownMessages[] = {
    // Start, Exit, Re-Start, the close box.
    {"No instrument found. Check USB and power leads. Click ignore for demo mode.", kExact, false,
     true, {0, 0, 1, 2, 12, 0, 0}},
    {"Going into demo mode.", kExact, false, true, {}},
    {"Close Program and Exit?", kExact, true, true, {}},
    {"This will exit the program without saving the current calibration. Continue? ", kExact, true,
     true, {0, 0, 0, 0, 0, 1, 3}},
    {"This will re-start the program and any Cal data will be lost. Continue?", kExact, true, false,
     {}},
    {"Disconnect and re-connect the USB lead. Click OK when Ready", kExact, true, false, {}},
    {"This function is not available in demo mode.", kStart, false, true, {}},
    {"This routine is not available when running in demo mode.", kExact, false, true, {}},
    {"Currently running in demo mode, so alternative demo will be loaded.", kExact, false, true, {}},
    {"Last Cal Not Found (DefCal.cal file missing or corrupt).", kStart, true, false, {}},
    {"Factory cal data appears corrupt. Aborting cal read.", kExact, true, false, {}},
    // Guards of the menu entries and the sweep controls.
    {"No Calibration", kExact, true, true, {}},
    {"No Thru Calibration", kExact, true, true, {}},
    {"Set Freq Sweep First", kExact, true, true, {}},
    {"Stop Sweep First", kExact, true, true, {}},
    {"Stop sweep first", kExact, true, true, {}},
    {"Stop Measurement First", kExact, true, true, {}},
    {"Set Sweep First", kExact, true, true, {}},
    {"No S21 Calibration", kStart, true, true, {}},
    {"Switch off System Zo Conversion (Enhancement) before loading data.", kExact, true, true, {}},
    {"Averages currently set to 1", kExact, true, true, {}},
    {"Using a large number of sweep points, please stop sweep first.", kExact, true, true, {}},
    {"No Data in Memory", kExact, true, true, {}},
    {"No program is registered to show ", kStart, true, true, {}},
    {"KX52-86-17R ZID Idirazu\nV2.0 Jul 21\n\n", kExact, true, true, {}},  // Help > About
    // Files the user named that are not there, not of their kind, or in a
    // folder that does not exist.
    {"File not found \"", kStart, true, true, {}},
    {"Cannot create a temporary file for \"", kStart, true, true, {}},
    {"The graphics were not saved to \"", kStart, true, true, {}},
    {"Invalid data. Check data is in Touchstone format.", kStart, true, true, {}},
    // A file of another kind, or a value in it out of range: the readers
    // name the file and the line.
    {"Type mismatch (", kStart, true, true, {}},
    {", line ", kWithin, true, true, {}},
    // A value out of its range, named with it (the kit editor's Save Kit).
    {" outside ", kWithin, true, true, {}},
    {"Error reading Thru data. Continue?", kExact, true, true, {}},
    {"Error reading Load data. Continue?", kExact, true, true, {}},
    {"Error reading Short data. Continue?", kExact, true, true, {}},
    {"Error computing Thru data. Continue?", kExact, true, true, {}},
    {"Error reading Open data. Continue?", kExact, true, true, {}},
    // The kit editor's ideal thru of a negative or zero loss frequency
    // (elsewhere a division by zero is a fault).
    {"Invalid procedure call or argument", kExact, true, true, {}},
    {"Division by zero", kExact, true, true, {}, "Thru model error"},
    {"Error reading uncertainty file. Check file content. Unable to continue.", kExact, true, true, {}},
    // The settings windows' own checks and notes.
    {"No embedding networks loaded", kExact, true, true, {}},
    {"You will need to generate the sweep plan again for changes to take effect", kExact, true, true,
     {}},
    {"Invalid System Impedance (valid range is 10 < Zsys < 200)", kExact, true, true, {}},
    {"T2 must greater than T1", kExact, true, true, {}},
    {"Span cannot be >", kStart, true, true, {}},
    {"Set Ref Plane value to 0mm and Apply first", kExact, true, true, {}},
    {"No Channel Selected.", kExact, true, true, {}},
    // The service windows' questions and prompts.
    {"This will perform a sweep and save a copy of the measured output from all 4 receivers to "
     "your hard disk. Continue?", kExact, true, true, {}},
    {"This will save a copy of the current calibration terms (12-term cal) to your hard disk. "
     "Continue?", kExact, true, true, {}},
    {"This will create a copy of EEPROM data to your hard disk. Continue?", kExact, true, true, {}},
    {"Remove Connection from Port1 to Port2", kExact, true, true, {}},
    {"Connect Port1 to Port2 with Low Loss Cable", kExact, true, true, {}},
    {"This will restore the EEPROM data in your VNA from data in your hard disk. Continue?", kExact,
     true, true, {}},
    {"EEPROM data backed up to ", kStart, true, true, {}},
    {"Data appears valid. Writing to EEPROM will take several minutes. Are you sure you want to "
     "continue?", kExact, true, true, {0, 0, 0, 0, 0, 1, 2}},
    {"Click to perform sweep and capture results", kExact, true, true, {}},
    {"Data saved to disk.", kExact, true, true, {}},
    // The capture's save dialog cancelled.
    {"Unexpected error. Aborting.", kExact, true, true, {}},
    {"Invalid data or file. Aborting.", kExact, true, true, {}},
    // The calibration window: the plan entry's corrections and questions,
    // the steps' guards, Apply Cal's refusals. The steps' own prompts
    // ("Matched Load on Port 1", ...) are the bench's prompt table's
    // (simulator/operator.h).
    {"Keep existing Cal (interpolate new points)?", kExact, true, true, {}},
    {"Start Freq < 300kHz", kExact, true, true, {}},
    {"Start Freq > maximum allowed", kExact, true, true, {}},
    {"Stop Frequency < Start Frequency", kExact, true, true, {}},
    {"Stop Freq > maximum allowed", kExact, true, true, {}},
    {"Resulting start Freq < 300KHz", kExact, true, true, {}},
    {"Resulting start freq exceeds maximum allowed", kExact, true, true, {}},
    {"Resulting stop Freq > maximum allowed", kExact, true, true, {}},
    {"Isolation Not Done. Continue?", kExact, true, true, {}},
    {"The measured standards are too alike: check the connections. Apply anyway?", kExact, true,
     true, {}},
    // What Apply Cal answers when standards measured alike, applied anyway,
    // leave a tracking term of 0.
    {"Calibration not applied: ", kStart, true, true, {}},
    {"Interpolating from a TD calibration (even number of sweep points) to another with a higher "
     "number of points is not supported.", kExact, true, true, {}},
    {"Invalid number of sweep points for display #", kStart, true, true, {}},
    {"The freq step required is too small. Click YES to increase the span or NO to reduce number "
     "of sweep points.", kExact, true, true, {}},
    {"Match load cal not complete. Exit anyway?", kExact, true, true, {}},
    {"Open/Short cal not complete. Exit anyway?", kExact, true, true, {}},
    {"Open cal not complete. Exit anyway?", kExact, true, true, {}},
    {"Warning: Selecting CW mode will delete existing calibration", kExact, true, true, {}},
    {"Warning: De-selecting CW mode will delete existing calibration", kExact, true, true, {}},
    {"Start frequency is too high for the number of points chosen. Value adjusted.", kExact, true,
     true, {}},
    {"Start frequency outside existing calibration span. Calibration values will be restored",
     kExact, true, true, {}},
    {"Stop frequency outside existing calibration span. Calibration values will be restored", kExact,
     true, true, {}},
    {"Warning: 4096 points will significantly slow TD computation time. Consider using fewer "
     "points.", kExact, true, true, {}},
    {"Note: Max test power above 4GHz is +3 dBm", kExact, true, true, {}},
    {"Note! above 4GHz a test level of +3dBm will be used.", kExact, true, true, {}},
    {"Set Trigger to Free Run First", kExact, true, true, {}},
    {"Cal kit (Port 1/2) does not have calibrated Thru Standard.", kExact, true, true, {}},
    {"Calibration Not Complete", kExact, true, true, {}},
    {"S11 Calibration Not Complete", kExact, true, true, {}},
    {"Through Cal Not Done", kExact, true, true, {}},
    {"Unknown through calibration cancelled. The calibration was not changed.", kExact, true, true,
     {}},
    {"The estimated unknown through equvalent free space length is = ", kStart, true, true, {}},
    {"Reflection calibration is currently disabled. Untick box to enable it.", kExact, true, true,
     {}},
    {"System impedance not set to 50 ohms. Ensure your cal kit suits the value chosen.", kExact,
     true, true, {}},
    // The cal kit window's refusal of a name or model its files cannot hold.
    {"Port 1: ", kStart, true, true, {}},
    {"Port 2: ", kStart, true, true, {}},
    {"A kit name holds only characters of Windows-1252", kExact, true, true, {}},
    // The display and limit windows' checks.
    {"Invalid Units Selection", kExact, true, true, {}},
    {"Invalid Y-axis Scale", kExact, true, true, {}},
    {"Warning: Parameter changed, memory trace cannot be displayed.", kExact, true, true, {}},
    {"Invalid Reference Value", kExact, true, true, {}},
    // The thru model's own error, as its window shows it (a loss no model
    // of Singles holds).
    {"Overflow", kExact, true, true, {}, "Thru model error"},
    // A frequency typed beyond the Double range in the entry unit (1E+300
    // GHz): the plan entry refuses it and changes nothing.
    {"Overflow", kExact, true, true, {}, "Sweep Freq Set"},
    {"TD only allowed on one channel", kExact, true, true, {}},
    {"Smith only available with Reflection Parameter", kExact, true, true, {}},
    {"Warning: TD Only with calibration using even number of Sweep points", kExact, true, true, {}},
    {"Auto Ref needs a frequency sweep (CW mode is on)", kExact, true, true, {}},
    {"Auto Ref found no reference plane the calibration file can hold (", kStart, true, true, {}},
    {"Auto Ref needs a sweep of the plan in force: press START, then Auto Ref", kExact, true, true,
     {}},
    {"SWR only available with Reflection Parameter", kExact, true, true, {}},
    {"Main panel marker readout will be ", kStart, true, true, {}},
    {"Warning: No Cal for Active Graph", kExact, true, true, {}},
    {"Sweep Not Set", kExact, true, true, {}},
    {"Not all s-parameters are available, so default values will be used for missing data", kExact,
     true, true, {}},
    {"The resistive termination must be greater than 0 ohm", kExact, true, true, {}},
    {"The resistive termination is too large (", kStart, true, true, {}},
    {"Invalud value. Please re-enter", kExact, true, true, {}},
    {"Invalid value. Please re-enter", kStart, true, true, {}},
    {"Seg ", kStart, true, true, {}},
    // The mixer and amplifier windows' guards.
    {"LO Source/Power level measurement method not selected or not connected. See Instruments "
     "drop down menu.", kExact, true, true, {}},
    {"No external instruments (LO source and power meter). Please use the Instruments drop down "
     "menu to select or reconnect.", kExact, true, true, {}},
    {"Please set the measurement plan first.", kExact, true, true, {}},
    {"Please click on calculate range first. No changes made.", kExact, true, true, {}},
    {"Measurement plan not set.", kExact, true, true, {}},
    {"Calibration process not complete.", kExact, true, true, {}},
    {"Calibration not complete.", kExact, true, true, {}},
    {"Cal Not Done. Continue?", kExact, true, true, {}},
    {"No calibration.", kExact, true, true, {}},
    {"No uncerrtainty data has been loaded. Aborting.", kExact, true, true, {}},
    {"Reference measurement (all 4 s-parameter) not loaded into memory or display not set as "
     "expected. Aborting.", kStart, true, true, {}},
    {"Value < 0.3MHz not allowed", kExact, true, true, {}},
    {"Value > maximum allowed", kExact, true, true, {}},
    {"Maximum level is +3 dBm above 4GHz", kExact, true, true, {}},
    {"This utility requires a full s-parameter calibration. Aborting.", kExact, true, true, {}},
    {"This utility requires valid S21 or full calibration (not Unknown-Thru). Aborting.", kExact,
     true, true, {}},
    {"This utility only supports up to 201 measurement points. Change your sweep plan.", kExact,
     true, true, {}},
    {"This utility only supports bandwidths of 1kHz or higher. Adjust the measurement bandwidth.",
     kExact, true, true, {}},
    {"Suspect attenuation value (>60 dB). Check file data.", kExact, true, true, {}},
    {"Test Frequency Outisde Cal Range", kExact, true, true, {}},
    {"Cal Not at Correct Freq. Continue?", kExact, true, true, {}},
    {"Max Freq exceeds maximum allowed", kExact, true, true, {}},
    {"Max Freq is ", kStart, true, true, {}},
    {"Max Freq exceeded", kExact, true, true, {}},
    {"Cal Not at Correct Freq. Unable to continue", kExact, true, true, {}},
    {"The value in \"", kStart, true, true, {}},
    {" already exists.\nDo you want to replace it?", kEnd, true, true, {}},
    // The kit editor's note on the data a kit holds (of its four kinds).
    {"This kit has ", kStart, true, true, {}},
    {"Select file holding ", kStart, true, true, {}},
    {"Now select file holding ", kStart, true, true, {}},
    {"Note: data file must match (number of points and frequency) sweep plan exactly.", kExact,
     true, true, {}},
    {"Active channel must be Displayed", kExact, true, true, {}},
};

}  // namespace walker
