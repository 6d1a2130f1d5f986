#pragma once
// The calibration window's standard-measurement steps, without widgets: each
// step prompts for its standard, sweeps the plan once per average, reads
// every point, averages point by point and leaves the raw ratios in the
// measured-standard, leakage and error-term arrays where the solvers find
// them. The steps compute no error term.
//
// Every step is a row of one descriptor table run by one engine (RunStep):
// set-up command, sweep command, reader, where each of the four ratios of a
// point goes, which flags a completed step sets and whether "YN" follows.
//
// A step measures into scratch arrays and commits them, with its flags, only
// when it completes: an aborted or failed step leaves the standards, the
// terms and the flags as they were. A step refuses to start while another
// one runs (the event pump between points would otherwise let two steps
// share the one instrument stream).
//
// The window's shared state (done flags, running and abort flags, the step
// averagers) is CalWindow(); the window installs the progress-bar and
// "Enhanced isolation" hooks.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/state.h"
#include "state/calstate.h"

class MovingAver;

enum class StepResult {
  Completed,  // every sweep ran to its last point; the stores and flags are committed
  Aborted,    // CalAbortRequested ended it; nothing committed
  Refused,    // "Sweep Not Set" or "No Response" before a sweep; nothing sent after that
  Failed,     // a point did not arrive (link lost); "No Response", nothing committed
  Busy,       // another step was running; nothing done
};

struct CalWindowState {
  CalWindowState();
  ~CalWindowState();
  CalWindowState(const CalWindowState&) = delete;
  CalWindowState& operator=(const CalWindowState&) = delete;

  // The standards of the current calibration that have been measured.
  bool LoadDone = false, ShortDone = false, OpenDone = false, IsoDone = false, ThruDone = false;
  bool CalStepRunning = false;     // a step button's measurement runs; "Apply Cal" reads "Abort Cal"
  bool CalAbortRequested = false;  // read by the running step after every point
  bool CalCommsError = false;      // cleared by every step; set when a point failed to arrive
  bool SysZoWarningArmed = true;   // the 50-ohm notice is still to be shown
  bool CWToggleArmed = false;
  int16_t IsoMethodChoice = 0;

  // Calibration.ProgressBar1 (0..100) as last set, and the hook that shows it.
  float ProgressValue = 0;
  std::function<void(float)> SetProgress;
  // Calibration.Check3 "Enhanced isolation" is ticked. Unset: unticked.
  std::function<bool()> EnhancedIsolationTicked;

  // StepAver1..StepAver4 (k = 1..4), created on first use and kept.
  MovingAver& StepAver(int k);

  // Guard of the engine: a step is between its first and last command.
  bool StepInProgress = false;
  // Per-point results of the running step, by slot (S11, S21, S22, S12),
  // committed to the step's stores only when it completes.
  std::array<PointArray, 4> ScratchRe{}, ScratchIm{};

 private:
  std::array<std::unique_ptr<MovingAver>, 4> aver_;
};

inline CalWindowState& CalWindow() { return platform::ModuleState<CalWindowState>(); }

// Sets the progress value and shows it.
void SetCalProgress(float value);

// ---------------------------------------------------------------------------
// The step descriptors.
namespace calsteps {

enum class Setup : uint8_t { None, OneDirection /* "Ye" */, TwoDirection /* "YE" */ };
enum class Probe : uint8_t {
  None,
  BeforePrompt,      // CheckInstrument before the set-up
  AfterPrompt,       // CheckInstrument once the user confirmed the prompt
  BeforeAndRecheck,  // probe first; after the prompt InstrumentNotFound is read again
};
enum class Reader : uint8_t {
  Forward,             // ReadPointPort2 ("F" sweeps)
  ForwardThenReverse,  // ReadPointPort2, then ReadPointPort1 ("A" sweeps)
  Both,                // ReadPointBoth, switch and factory corrected ("A" sweeps)
};
enum class ProgressReset : uint8_t { Once, EverySweep };
enum class Flag : uint8_t { Keep, Set, Clear };

// The four ratios of a point, in the order the readers deliver them.
enum Slot : int { S11 = 0, S21 = 1, S22 = 2, S12 = 3 };

// Where a ratio goes: a function returning the destination pair, or nullptr
// when the step reads it but does not keep it.
using Target = ComplexPoints (*)();

struct Store {
  Target target = nullptr;
  bool averaged = false;  // averaged over the sweeps (its own averager, StepAver(averager))
  int averager = 0;       // 1..4
};

// Made at commit: the pair a slot was stored in, copied on into a second pair.
struct Copy {
  int slot = -1;  // -1: none
  Target target = nullptr;
  bool onlyEnhanced = false;  // only when the step ran with enhanced isolation
};

struct StepDescriptor {
  const char* name;
  const char* prompt;           // nullptr: built by the step from the kit offsets
  const char* promptEnhanced;   // with enhanced isolation; nullptr: as prompt
  const char* title;            // of the prompt
  const char* sweepNotSetTitle;
  const char* noResponseTitle;
  Setup setup;
  char sweep;                   // 'F' or 'A'
  Probe probe;
  Reader reader;
  ProgressReset progress;
  std::array<Store, 4> stores;  // by Slot
  int countSlot;                // slot whose averager's count panel 9 shows; -1: none
  std::array<Copy, 2> copies;
  bool enhancedFromBox;         // EnhancedIsolation from "Enhanced isolation"
  Flag thruMeasured;
  Flag fixedIsolation;
  bool sendYN;
};

// Runs one step; prompt overrides the descriptor's.
StepResult RunStep(const StepDescriptor& step, const std::string& prompt = {});

// The prompt texts built from the kit offsets (metres, shown in mm, "#0.00").
std::string ShortPrompt();       // port-1 short
std::string OpenPrompt();        // port-1 open
std::string ShortsPrompt();      // both ports
std::string OpensPrompt();       // both ports
std::string PortOpenPrompt(bool port1);  // Open_Cal4: the port-1 kit's offset on either port

}  // namespace calsteps

// ---------------------------------------------------------------------------
// The steps. Reflection steps, one direction (S11 and S11 + S21 kinds):
StepResult Match_Cal();
StepResult Short_Cal();
StepResult Open_Cal();
StepResult Match_Cal3();
StepResult Short_Cal3();
StepResult Open_Cal3();
// Two directions, insertable kind:
StepResult Match_Cal2();
StepResult Short_Cal2();
StepResult Open_Cal2();
// Two directions, the non-insertable kinds; port1 True: the first-named
// standard on port 1.
StepResult Match_Cal4(bool port1);
StepResult Match_Cal5(bool port1);
StepResult ShortOpen_Cal(bool port1);
StepResult ShortOpen_Cal2(bool port1);
StepResult Open_Cal4(bool port1);
// Through and isolation steps.
StepResult ThruCal();   // S21
StepResult ThruCal2();  // insertable
StepResult ThruCal3();  // S11 + S21
StepResult ThruCal4();  // non-insertable, one kit
StepResult ThruCal5();  // unknown thru
StepResult IsoCal();    // S21
StepResult IsoCal2();   // insertable and non-insertable (one kit)
StepResult IsoCal3();   // S11 + S21
StepResult IsoCal5();   // unknown thru

// Stops the instrument's sweep ("O") and drains its output until it ends in
// "XX" or 2000 ms have passed, then purges the link. Shows nothing.
void AbortCalSweep();
