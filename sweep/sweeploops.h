#pragma once
// The continuous sweep loops behind START and STOP and their point
// processing: raw receiver records in, corrected and formatted traces out.
//
// One thread. START runs one loop until it returns; the loop sends "F" or "A"
// per sweep, polls the receive queue on the millisecond clock and lets window
// events run between transactions (platform::ui::DoEvents), so STOP, the
// dialogs and the timers' handlers all run inside it. Controls only raise
// pending flags during a sweep; the loop applies them between two sweeps.
//
// The main window is not linked here: it installs SweepHost() at start-up.
// Unset hooks do nothing (a query reads false), so the loops run headless.
// Status panels go through MainStatusPanels() and Timer1 through Form1Host()
// (link/senders.h).
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/state.h"

class CountedReply;
#include "state/sweepplan.h"
#include "state/sweepstate.h"

// ---------------------------------------------------------------------------
// Hooks of the main window and its neighbours.
struct SweepHostHooks {
  // FreeRun, PosTrigger, NegTrigger, ManTrigger enabled or disabled together.
  std::function<void(bool enabled)> SetTriggerOptionsEnabled;
  // sweeping: StartMeasurement in ButtonActiveColour and StopMeasurement in
  // ButtonColour; otherwise the other way round.
  std::function<void(bool sweeping)> PaintSweepButtons;
  // RedrawGraphs (graph/redraw.h); the sweep always passes true.
  std::function<void(bool keepMarkers)> RedrawGraphs;
  // Clears PicGraph, runs DrawMarkers with its device context and refreshes
  // the picture: the paced repaint during a sweep.
  std::function<void()> DrawMarkers;
  // The Calibration window, modally.
  std::function<void()> ShowCalibrationWindow;
  // ShutDownProgram; does not return in the program (a test may return).
  std::function<void()> ShutDownProgram;
  // Form1.Timer4, the redraw tick; enabling restarts its interval.
  std::function<void(int intervalMs)> SetTimer4Interval;
  std::function<void(bool enabled)> SetTimer4Enabled;
  // The AverOn option is selected.
  std::function<bool()> AverOnSelected;
  // MemoryPara's maximum or minimum hold is selected (Holdoff is not).
  std::function<bool()> MemoryHoldActive;
  // The notice windows: Updating ("Updating at end of sweep") hidden and
  // refreshed; ShuttingDown hidden.
  std::function<void()> HideUpdating;
  std::function<void()> HideShuttingDown;
  // Re-Start's reconnect and start-up, run by the START handler once its
  // loop has returned when Re-Start was confirmed during the sweep.
  std::function<void()> RestartProgram;
  // Appends a line to the instrument's log file.
  std::function<void(const std::string& text)> WriteLogLine;
};

SweepHostHooks& SweepHost();

// What the main window's sweep controls reach in windows built apart from
// it. Their owners install these and the main window never clears them;
// unset hooks do nothing.
struct SweepControlServices {
  // SaveMeas.Check5 ("Apply memory math") enabled or disabled.
  std::function<void(bool enabled)> EnableApplyMemoryMath;
};
inline SweepControlServices& SweepControls() {
  return platform::ModuleState<SweepControlServices>();
}

// ---------------------------------------------------------------------------
// Raw ratios of the current sweep, point n at index n - 1, as the point
// readers delivered them (averaged in place when averaging is on; in the
// unknown-thru loop S21 and S12 with the isolation already taken off).
struct RawDataState {
  std::array<double, kMaxPoints> RawS11Re{}, RawS11Im{}, RawS21Re{}, RawS21Im{};
  std::array<double, kMaxPoints> RawS12Re{}, RawS12Im{}, RawS22Re{}, RawS22Im{};
};
inline RawDataState& RawData() { return platform::ModuleState<RawDataState>(); }

// Why a sweep was discarded: its records did not frame, so every value
// after the fault may belong to the wrong receiver or point.
enum class FrameFault {
  None,
  ShortRecord,   // a reader came back with less than a record
  LinkRecovered, // the link recovered (and purged) during the sweep
  BytesLeftOver, // bytes still waiting after the last point
  PartRecord,    // part of a record waited until the time-out
  ImpossibleRecord,  // a record held readings no receiver gives (RecordsPossible)
};
// The status panel and log text of a discarded sweep.
std::string FrameFaultText(FrameFault fault);

struct SweepEngineState {
  // A loop function has been entered and has not returned yet (START ignores
  // clicks meanwhile, also while the loop's end shows the Calibration window).
  bool LoopActive = false;
  // Set by the point processing when the current sweep stopped framing;
  // the loop then discards the sweep.
  FrameFault Fault = FrameFault::None;
  // The link's counted-reply guard of the sweep being read; null between
  // sweeps.
  const CountedReply* Exchange = nullptr;
  // The data of the last sweep that framed (or as they were at START), put
  // back when a sweep is discarded.
  RawDataState KeptRaw;
  CorrectedDataState KeptCorrected;
};
inline SweepEngineState& SweepEngine() { return platform::ModuleState<SweepEngineState>(); }

// ---------------------------------------------------------------------------
// Sweep controls.
void StartMeasurement_Click();  // runs to the end of the loop it starts
void StopMeasurement_Click();   // also the loops' failure paths and Re-Start
// Form1.Timer4: while a sweep runs, asks the point processing to repaint.
void Timer4_Timer();

// ---------------------------------------------------------------------------
// The loops, chosen by START: one-port, response, one-port plus enhanced
// response, full two-port (12-term or unknown thru).
void MeasureS11Loop();
void MeasureS21Loop();
void MeasureS11S21Loop();
void MeasureAllLoop();

// Point processing: called by the loops while bytes are waiting; each reads
// the whole points the block rule allows and runs them through the chain
// read, average, correct, port extension, de-embed, system impedance,
// format, paced repaint.
void ProcessS11Block();
void ProcessS21Block();
void ProcessS11S21Block();
void ProcessAll12TermBlock();
void ProcessAllUnknownThruBlock();

namespace sweeploops {

// Points per call: numPoints / 100 to nearest (halves to even), at least 1.
int32_t PointsPerBlock(int32_t numPoints);
// The loop's time-out, ms: ifbwIndex * 1000 / 4 + numPoints * 10.
double TimeoutMs(int16_t ifbwIndex, int32_t numPoints);
// NumPoints limited to 1..10001, the count the loops index with.
int32_t BoundedPoints();
// A START handler's loop has been entered and has not returned: a command
// that restarts the program or replaces its state waits for it (Re-Start).
bool LoopOnStack();

}  // namespace sweeploops
