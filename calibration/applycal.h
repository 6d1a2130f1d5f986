#pragma once
// Apply Cal, the last step of a calibration, without widgets: checks that
// the kind's standards were measured, runs the kind's solvers, records which
// calibration is in force (flags, kind word, status panels), resets the
// window for the next calibration, writes the "Cal complete: " log line and
// backs the new terms up with their plan (CopyTerms).
//
// All or nothing: the solvers run on the live arrays, so the terms, the
// measured standards, the factory correction and the flags they touch are
// copied first and put back when a solver raises an error or a prompt is
// declined. The calibration in force before the click then stays in force
// (its flags, panel 3 and backup untouched), and the step data can be
// solved again.
//
// The two-port kinds solve with their own isolation: what this
// calibration's isolation step measured, else the insertable kind's load
// step, else none; never the flags or stored isolation an earlier
// calibration of the session left.
//
// The calibration window passes its selections in and installs the hooks
// for what Apply Cal sets on windows; unset hooks do nothing.
#include <array>
#include <functional>
#include <string>

#include "platform/state.h"

struct CalibrationState;

enum class CalKind {
  S11,            // Option3 "S11"
  S21,            // Option4 "S21"
  S11S21,         // Option6 "S11 + S21"
  Insertable,     // Option5 "Insertable DUT(2 cal kits)"
  NonInsertable,  // Option7 "Non-insertable DUT (1 cal kit)"
  UnknownThru,    // Option9 "Non-insertable DUT (unknown thru cal)"
};

// What "Apply Cal" reads of the calibration window.
struct ApplyCalSelections {
  CalKind kind = CalKind::S11;
  bool enhancedIsolationTicked = false;  // Check3 "Enhanced isolation"
  bool LoadDone = false, ShortDone = false, OpenDone = false, IsoDone = false, ThruDone = false;
  bool CalStepRunning = false;           // "Apply Cal" reads "Abort Cal"
  // The automation interface applies without the isolation question.
  bool isolationOptional = false;
};

// The kind and box as given, the done and running flags from CalWindow().
ApplyCalSelections SelectionsFromCalWindow(CalKind kind, bool enhancedIsolationTicked);

enum class ApplyCalResult {
  Applied,
  DemoRefused,     // demo mode: the default calibration stays
  AbortRequested,  // a step runs: CalAbortRequested set, nothing applied
  Incomplete,      // a needed standard was not measured
  Declined,        // "Isolation Not Done. Continue?" or kAlikeQuestion answered No
  Cancelled,       // the unknown-thru length prompt was cancelled
  Failed,          // a solver raised an error; the previous calibration stays
};

struct ApplyCalHooksState {
  // Step buttons, captions and prompt windows for the kind
  // (Calibration.SetCalTypeButtons and the reset of its captions).
  std::function<void(CalKind)> ResetWindow;
  // EnhancePara.TimeInput, the reference-plane box.
  std::function<void(const std::string&)> SetTimeInputText;
  // RedrawGraphs(-1).
  std::function<void()> RedrawGraphs;
  // Form1.SetCal back to ButtonColour and the calibration window hidden.
  std::function<void()> CloseCalibrationWindow;
};
inline ApplyCalHooksState& ApplyCalHooks() { return platform::ModuleState<ApplyCalHooksState>(); }

ApplyCalResult ApplyCal(const ApplyCalSelections& selections);

namespace applycal {

inline constexpr char kTitle[] = "Apply Calibration";
inline constexpr char kDemoText[] =
    "This function is not available in demo mode. Using default calibration.";
inline constexpr char kS11IncompleteText[] = "S11 Calibration Not Complete";
inline constexpr char kIncompleteText[] = "Calibration Not Complete";
inline constexpr char kIsolationQuestion[] = "Isolation Not Done. Continue?";
inline constexpr char kThruNotDoneText[] = "Through Cal Not Done";
inline constexpr char kAlikeQuestion[] =
    "The measured standards are too alike: check the connections. Apply anyway?";
// Shown after a solver error, behind "Calibration not applied: " and the
// error's description.
inline constexpr char kFailedTail[] = " The previous calibration is still in force.";
inline constexpr char kLogFailedText[] =
    "The calibration was applied, but the log file could not be written: ";

// The state a kind leaves (table of the calibration state).
struct KindState {
  const char* panel3;
  bool CalS11, CalS21, CalS11S21, Cal12Term, CalUnknownThru;
  const char* CalTypeWord;
};
KindState StateOfKind(CalKind kind);

// True when standards that must differ measured alike at most points of the
// plan: the open, short and load of a port (one standard measured in place
// of another, or nothing connected), or the S21 kind's thru and isolation
// (the thru not connected). What Apply Cal asks about (kAlikeQuestion).
bool StandardsAlike(const ApplyCalSelections& selections);

// The first of the solved terms (points 1..points) that the correction
// cannot divide by or the state file cannot hold; empty when all hold.
std::string TermsProblem(CalKind kind, const CalibrationState& cal, int32_t points);


}  // namespace applycal
