#pragma once
// The frequency plan every measurement follows: module-level variables that
// every subsystem reads directly, reached through Plan(), and the rules by
// which the plan entry turns what the user typed into a valid plan.
//
// The rules are pure functions over the entered values. They return the
// corrected values together with the messages to show, in the order they
// arise; the plan-entry window shows them (ShowPlanMessages) and stores the
// result in Plan().
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/state.h"

inline constexpr int kMaxPoints = 10001;  // per-point arrays have bounds 0..10000
// Hz, the highest CW frequency: TavrinLink's SetCWmode takes up to it, above
// the swept plan's FreqMax, so the state file readers take a CW plan's start
// up to it too.
inline constexpr double kCwTopHz = 8.1e9;

struct SweepPlanState {
  double FreqStart = 0;      // Hz, point 1; in CW mode the one CW frequency
  double FreqStop = 0;       // Hz, last point: FreqStart + FreqStep*(NumPoints - 1)
  double FreqStep = 0;       // Hz; = FreqStart for the time-domain counts, 0 in CW mode
  int32_t NumPoints = 0;     // one of the allowed counts, never above 10001
  double FreqCentre = 0;     // Hz, FreqStart + FreqStep*Int(NumPoints/2 - 0.5)
  double FreqSpan = 0;       // Hz, FreqStep*(NumPoints - 1)
  double FreqUnit = 0;       // entry unit multiplier: 1e3, 1e6 or 1e9
  bool CWMode = false;       // CW (time) sweep: every point at FreqStart
  float CWTimePerPoint = 0;  // ms; x axis of a CW sweep is CWTimePerPoint*(i - 1)
  float CWTimeLoaded = 0;    // ms, last sent to the instrument
  float TestLevel = 0;       // dBm, port-1 test level, -20..+6, one decimal
  int16_t CalLevel = 0;      // dBm, TestLevel rounded when the calibration was applied
  // dBm, TestLevel exactly when the calibration in force was applied in this
  // run; NaN for one read from a file, which keeps only CalLevel.
  float CalLevelApplied = std::numeric_limits<float>::quiet_NaN();
  int16_t IFBWIndex = 0;     // 0..10: 140k 70k 35k 15k 10k 5k 1k 500 100 50 10 Hz
  bool SweepLoaded = false;  // a plan has been downloaded; calibration steps refuse until then
  std::array<int16_t, kMaxPoints> PointLowFreq{};  // 1 where the point is at or below 900 kHz
  double TimeStart = 0;      // ns, time-domain axis
  double TimeStop = 0;       // ns
  double TimeStep = 0;       // ns, time-domain point spacing
  float TDSpan = 0;          // ns, time covered by the transform samples
  double FreqMax = 0;        // Hz, highest frequency the instrument accepts (6.02e9)
};

inline SweepPlanState& Plan() { return platform::ModuleState<SweepPlanState>(); }

namespace sweepplan {

// ---------------------------------------------------------------------------
// Allowed point counts, in the order of the points list (PntsCombo).
struct PointCountEntry {
  int32_t count;
  const char* text;
};

inline constexpr std::array<PointCountEntry, 19> kPointCounts{{
    {51, "51"},        {101, "101"},         {201, "201"},   {401, "401"},
    {512, "512 (TDR)"}, {801, "801"},        {1001, "1001"}, {1024, "1024 (TD)"},
    {2001, "2001"},    {2048, "2048 (TD)"},  {3001, "3001"}, {4001, "4001"},
    {4096, "4096 (TD)"}, {5001, "5001"},     {6001, "6001"}, {7001, "7001"},
    {8001, "8001"},    {9001, "9001"},       {10001, "10001"},
}};

// The harmonic-grid counts the time-domain transform needs.
bool IsTimeDomainCount(int32_t numPoints);
// List position that shows numPoints: 1 (101 points) for 0, -1 for a count
// the list does not hold.
int PointCountIndex(int32_t numPoints);
// Count of a list position; raises a subscript error outside 0..18.
int32_t PointCountAt(int listIndex);

// ---------------------------------------------------------------------------
// Messages the plan entry shows, in order.
struct PlanMessage {
  std::string text;
  std::string title;  // empty: no title
  int style = 0;      // platform::ui message-box style
  bool operator==(const PlanMessage&) const = default;
};
using PlanMessages = std::vector<PlanMessage>;

void ShowPlanMessages(const PlanMessages& messages);

// Tavrin's calibration window and the one TavrinLink's automation interface
// shows differ in a few thresholds and texts.
enum class RuleSet { Tavrin, TavrinLink };
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
inline constexpr RuleSet kBuildRuleSet = RuleSet::TavrinLink;
#else
inline constexpr RuleSet kBuildRuleSet = RuleSet::Tavrin;
#endif

// ---------------------------------------------------------------------------
// Time-domain display constraint, checked before every other rule: while a
// graph shows "TD" the new count must be a time-domain count not above the
// previous one. Returns the refusal message, or nothing when accepted.
// graphIsTD[g] is graph g+1. TavrinLink does not check.
std::optional<PlanMessage> CheckTimeDomainDisplay(int32_t newCount, int32_t previousCount,
                                                  const std::array<bool, 4>& graphIsTD,
                                                  RuleSet rules = kBuildRuleSet);

// Rule 1: entered level rounded to one decimal (half to even), limited to -20..6 dBm.
float NormaliseTestLevel(double entered);
// The level in force is not the calibration's: the level it was applied at
// when known, else as a file keeps it, rounded to a whole dB (a calibration
// applied at -2.5 dBm and loaded back is at its own level at -2.5).
bool LevelDiffersFromCal(const SweepPlanState& plan);
// Status panel 4's "P1 Level: ...dBm": whole levels as "#0", a level with a
// tenth keeps it, or the bar would name another level than the one in force.
std::string LevelPanelText(float testLevel);
// Status panel 6: the plan's step in MHz above 100 kHz, else in kHz; " CW"
// in CW mode.
std::string StepPanelText(bool cwMode, double freqStep);

// Rules 2 and 3: the entered frequencies (in the entry unit) turned into start
// and stop, with one message per correction.
struct EnteredFrequencies {
  double FreqStart = 0;
  double FreqStop = 0;
  double FreqCentre = 0;  // centre/span format only
  double FreqSpan = 0;    // centre/span format only
  PlanMessages messages;
};
EnteredFrequencies EnterStartStop(double enteredStart, double enteredStop, double freqUnit,
                                  double freqMax, RuleSet rules = kBuildRuleSet);
EnteredFrequencies EnterCentreSpan(double enteredCentre, double enteredSpan, double freqUnit,
                                   double freqMax, RuleSet rules = kBuildRuleSet);

// Rule 4: whether the user must choose between fewer points and a wider span.
bool StepCheckApplies(double freqStart, double freqStop, int32_t numPoints,
                      RuleSet rules = kBuildRuleSet);
PlanMessage StepQuestion();
enum class StepChoice { WiderSpan, FewerPoints };  // Yes / No to StepQuestion
// "Fewer points": the list position after moving up. A zero (or negative)
// step moves the list to the top.
int FewerPointsIndex(int listIndex, double freqStart, double freqStop, int32_t numPoints);
// "Wider span": the start and stop after widening.
struct StartStop {
  double FreqStart = 0;
  double FreqStop = 0;
};
StartStop WidenSpan(double freqStart, double freqStop, int32_t numPoints, double freqMax);

// Rules 5 and 6: the point grid and the values derived from it.
struct PlanGrid {
  double FreqStart = 0;
  double FreqStop = 0;
  double FreqStep = 0;
  double FreqSpan = 0;
  double FreqCentre = 0;
};
PlanGrid MakeGrid(double freqStart, double freqStop, int32_t numPoints, double freqMax);

// Rule 7: entered CW time rounded to one decimal (half to even), limited to
// 0.5..220 ms; the CW-mode switch limits it again before storing it.
float NormaliseCwTime(double enteredMs);

// Rule 8: the time-domain axis of a time-domain count (not CW). TimeStep is
// the transform's sample spacing 1/(2*NumPoints*FreqStart); TimeStop is where
// the last of the NumPoints display samples then lies, so the axis shows the
// times the samples are drawn at.
struct TimeAxis {
  double TimeStart = 0;  // ns
  double TimeStop = 0;   // ns
  double TimeStep = 0;   // ns
  float TDSpan = 0;      // ns
};
TimeAxis TimeDomainAxis(const PlanGrid& grid, int32_t numPoints);

// ---------------------------------------------------------------------------
// All rules in their order, for an entry the user has already answered the
// step question for (the answer is used only when the question applies).
struct PlanEntry {
  double Text1 = 0;          // start, or centre in the centre/span format (entry unit)
  double Text2 = 0;          // stop, or span
  bool CentreSpan = false;   // Check1
  double FreqUnit = 1e6;
  int PointsListIndex = 1;   // PntsCombo position
  double Level = 0;          // Text6, dBm
  bool CW = false;           // Check2
  double CWTime = 0;         // Text7, ms
};

struct NormalisedPlan {
  float TestLevel = 0;
  PlanGrid grid;
  int32_t NumPoints = 0;
  int PointsListIndex = 0;
  bool stepQuestionAsked = false;
  double stopBeforeWidening = 0;      // FreqStop as entered and corrected, before widening
  std::optional<float> cwTime;        // to pass to the CW-mode switch when CW is ticked
  std::optional<TimeAxis> timeAxis;   // time-domain counts outside CW mode
  PlanMessages messages;              // frequency corrections, in order
};

NormalisedPlan NormaliseEntry(const PlanEntry& entry, double freqMax,
                              StepChoice answer = StepChoice::FewerPoints,
                              RuleSet rules = kBuildRuleSet);

}  // namespace sweepplan
