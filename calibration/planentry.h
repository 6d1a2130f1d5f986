#pragma once
// The frequency-plan entry of the calibration window ("Apply"): the pieces
// of it that hold no widget, so that they can be checked on their own. The
// plan rules themselves are sweepplan.h; the window's click runs them in
// order with these.
//
// What happens to a calibration in force when the plan changes: the user
// keeps it (it is then restored to its own plan, re-interpolated onto the
// new one, or restored exactly when the plan is the same), or it is deleted.
// A deletion waits until the new plan has been accepted and downloaded, so
// that an entry refused on the way, or a download the instrument did not
// take, leaves the calibration as it was. Every field is checked before
// anything changes, and a download that fails puts the plan and the kept
// calibration's terms back: the program's plan, the calibration and the
// instrument agree, or the plan counts as not loaded and START refuses it.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/state.h"
#include "state/calstate.h"

// Clears the four kind flags (CalOn and CalUnknownThru stay) and shows
// "UnCal" in status panel 3.
void DelCal();

namespace planentry {

inline constexpr char kDemoText[] =
    "This function is not available in demo mode. Using default sweep plan.";
inline constexpr char kKeepQuestion[] = "Keep existing Cal (interpolate new points)?";
inline constexpr char kKeepTitle[] = "Test Signals";
inline constexpr char kStartOutsideText[] =
    "Start frequency outside existing calibration span. Calibration values will be restored";
inline constexpr char kStopOutsideText[] =
    "Stop frequency outside existing calibration span. Calibration values will be restored";
inline constexpr char kLevelNoteText[] = "Note! above 4GHz a test level of +3dBm will be used.";
inline constexpr char kCwOnWarning[] = "Warning: Selecting CW mode will delete existing calibration";
inline constexpr char kCwOffWarning[] =
    "Warning: De-selecting CW mode will delete existing calibration";

// What a kept calibration becomes against its own plan.
enum class KeptCal {
  RestoredStartOutside,  // new start below the calibration's span: its plan comes back
  RestoredStopOutside,   // new stop above it
  Interpolated,          // terms re-interpolated onto the new plan
  Exact,                 // same plan: the exact terms are copied back
};
// stopAsEntered: the stop as entered and corrected, before a span widening.
KeptCal DecideKeptCal(const CalPlanRecord& calPlan, double freqStart, double freqStop,
                      int32_t numPoints, double stopAsEntered);

// Formats of the plan boxes in a unit: start and stop (or centre and span),
// and the step. afterApply: the MHz unit in the start/stop format after
// "Apply" shows five decimals.
struct BoxFormats {
  const char* startStop;
  const char* step;
};
BoxFormats BoxFormatsFor(double freqUnit, bool afterApplyStartStop = false);

// The +3 dBm note: a level above 3 dBm with the plan's highest frequency
// (the CW frequency in CW mode) above 4 GHz.
bool LevelNoteApplies(float testLevel, bool cwMode, double freqStart, double freqStop);

}  // namespace planentry

// What the plan entry resets on windows outside the calibration window;
// their owners install the hooks, and an unset hook does nothing.
struct PlanEntryHooksState {
  // MemoryPara.Holdoff selected (the memory trace hold off).
  std::function<void()> SelectMemoryHoldOff;
  // LimitsSet.Check5 "Show Limits" cleared.
  std::function<void()> ClearShowLimits;
  // NewLimitsSet.Check37 "Enable Limits" cleared: the limit test is off
  // (LimitsActive), as the window then shows; the channels keep their boxes
  // and applied segments, and ticking it again and Apply turns the test on.
  std::function<void()> ClearEnableLimits;
  // NewLimitsSet: every channel's "Show Limits" cleared and its segments no
  // longer applied (the rows keep their text, to be applied again).
  std::function<void()> ClearLimitLines;
  // EnhancePara: the fixture networks of the de-embedding again from their
  // files, resampled onto the new plan.
  std::function<void()> ResampleFixtures;
};
inline PlanEntryHooksState& PlanEntryHost() { return platform::ModuleState<PlanEntryHooksState>(); }
