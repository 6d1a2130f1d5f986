#pragma once
// Set-up command senders: the program's measurement settings turned into
// instrument commands (sweep table download, trigger mode, IF bandwidth,
// port-1 test level, sweep count, direction), the temperature reading, and
// three panels of the main window's status bar (calibration status, IF
// bandwidth, averages).
//
// The senders that answer the user probe the instrument first and show
// "No Response" when it is gone; nothing is sent after a failed probe. A
// missing acknowledge is not reported: the sender goes on.
//
// The main window is not linked here: it installs the status-bar and timer
// hooks below at start-up. Unset hooks do nothing, so a headless caller
// (TavrinLink, tests) runs the senders unchanged.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/state.h"

// ---------------------------------------------------------------------------
// Hooks of the main window.

// Form1.StatusBar1: panels numbered from 1 (3 calibration status, 8 IF
// bandwidth, 9 averages, 10 temperature).
struct StatusPanels {
  std::function<void(int panel, const std::string& text)> SetText;
  std::function<void()> Refresh;  // repaint the bar now
};
StatusPanels& MainStatusPanels();

struct Form1Hooks {
  // Timer1, the temperature timer; switching it on restarts its interval.
  std::function<void(bool enabled)> SetTimer1Enabled;
  // Timer3, the limit-alarm beeper.
  std::function<void(bool enabled)> SetTimer3Enabled;
  // Selects the trigger option of the mode (0 "Free run", 1 "+Trigger",
  // 2 "- Trigger", 4 manual); other modes select none.
  std::function<void(int mode)> SelectTriggerOption;
  // EnhancePara.Text5, the extra synthesizer settling box.
  std::function<void(const std::string& text)> SetSettlingText;
};
Form1Hooks& Form1Host();

// Switches the temperature timer; nothing when the main window is absent.
inline void EnableTimer1(bool on) {
  if (const auto& set = Form1Host().SetTimer1Enabled) set(on);
}

// ---------------------------------------------------------------------------
// Settings these senders read and write that no other subsystem holds.
struct SenderState {
  int16_t IFBWIndexSet = 0;        // IF bandwidth index requested (enhancement dialog), 0..10
  int16_t ExtraSynthSettling = 0;  // sent with "Yd", 0..255
  int16_t LevelMode = 1;           // mode byte of "N"; 1, never changed
  float InstTemperature = 0;       // degC, last reading
  bool AveragesSetFlag = false;    // an averages change was shown; kept in the status file
};
inline SenderState& Senders() { return platform::ModuleState<SenderState>(); }

// ---------------------------------------------------------------------------
// Senders.

// What a plan download left in the instrument.
enum class PlanDownload {
  Loaded,      // the plan in force is the instrument's table (SweepLoaded set)
  NotReached,  // the probe found no instrument: nothing was sent, its table is as it was
  Partial,     // the table stopped part-way: it holds neither plan
};
// Downloads the plan (segment table and point table); status panel 3.
PlanDownload LoadFreqSweep();
// Before a sweep: the plan's points under the CW output point, if it was
// written over them, downloaded again. False when a record went
// unacknowledged ("No Response" shown; the plan is then not loaded).
bool RestoreSweepPointsUnderCw();
// "YT" with TriggerModeNew; selects the matching trigger option.
void SetTriggerMode();
// "YW" with IFBWIndexSet, the segment table again with the new bandwidth,
// then "Yd" to firmware 1.7 and later; status panel 8.
void SetBandwidth();
// "N" and one level record per sweep point; status panel 3.
void SetPort1Level(int16_t mode);
// "YK" for one point (index from 0); status panel 3.
void SetPort1LevelP1dB(int16_t pointIndex);
// "YN" with the sweep count; only with a downloaded plan and a connection.
void SendYNCount();
// "YM" for "Reverse", "YL" for anything else; only with a connection.
void SetDirection(std::string_view direction);
// "t": sets InstTemperature and returns true. A reply of fewer than two bytes,
// or one beyond the sensor's range, leaves InstTemperature and returns false.
bool ReadTemperature();
// Status panel 9; marks the averages as changed.
void ShowAveragesCount();
// Status panel 3 from the calibration flags; clears the limit-test result.
void ShowCalStatus();

namespace senders {

inline constexpr double kIfOffsetHz = 1337500;  // LO above the test signal
inline constexpr char kMinSettlingFirmware[] = "1.7";  // first firmware that takes "Yd"

inline constexpr std::array<const char*, 11> kBandwidthTexts = {
    "BW: 140kHz", "BW: 70kHz", "BW: 35kHz", "BW: 15kHz", "BW: 10kHz", "BW: 5kHz",
    "BW: 1kHz",   "BW: 500Hz", "BW: 100Hz", "BW: 50Hz",  "BW: 10Hz",
};

// Compares firmware versions part by part as numbers, so "1.10" follows
// "1.7" and "2" equals "2.0"; a trailing dot ("10.", what the 3-character
// reply keeps of "10.0") ends the major part. A text that is not digits
// separated by dots (trailing blanks and NULs aside) compares below every
// valid version.
// Returns <0, 0 or >0.
int CompareFirmwareVersions(std::string_view a, std::string_view b);
inline bool FirmwareAtLeast(std::string_view version, std::string_view minimum) {
  return CompareFirmwareVersions(version, minimum) >= 0;
}

// The "YN" count: 1 in CW mode, else NumPoints / 1.5 to nearest, at least 1.
int32_t SweepCountParameter(int32_t numPoints, bool cwMode);

// Degrees C of a two-byte "t" reply; nothing for a short reply or a first
// byte of 128 or more.
std::optional<float> TemperatureFromReply(std::string_view reply);

}  // namespace senders
