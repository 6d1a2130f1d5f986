#pragma once
// What the amplifier windows (P1dBForm, AMtoPM) share below their widgets:
// the level-stepped reading at one plan point, the port-2 overload watch,
// the conversion of a port-2 receiver magnitude into dBm through the
// instrument's internal level table, the snap of a typed test frequency to
// the plan, and the record of a through calibration with what it was made
// under.
//
// The windows use the analyser alone. Timer1 and the status bar of the main
// window are reached through its hooks (Form1Host, MainStatusPanels,
// OverloadHost); unset hooks do nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/state.h"

class RegressionObject;

namespace amp {

inline constexpr bool kLinkBuild = platform::kTavrinLinkBuild;

// Level lists, from the highest level down in 1 dB steps; level index =
// highest level minus the level.
inline constexpr int kMaxLevels = 24;
// P1dB: +3 .. -20 dBm; TavrinLink's build 0 .. -20 dBm.
inline constexpr int kP1dBHighestDbm = kLinkBuild ? 0 : 3;
inline constexpr int kP1dBLevels = kLinkBuild ? 21 : 24;
// AM-to-PM: 0 .. -20 dBm in both builds.
inline constexpr int kAmPmHighestDbm = 0;
inline constexpr int kAmPmLevels = 21;

inline constexpr int kLevelTableEntries = 1750;
// |b2| above this warns of overload (compared as |b2| x 10^4 > 7 x 10^4).
inline constexpr double kOverloadB2 = 7.0;

// One level run's readings, by level index.
struct LevelReadings {
  std::array<double, kMaxLevels> SRe{}, SIm{};  // (M - EX) / ETT at the point
  std::array<double, kMaxLevels> B2{};          // |b2|, the port-2 receiver alone
};

struct LevelRun {
  int16_t point = 1;          // n, plan point from 1
  int highestDbm = 3;         // the first level
  int levels = 24;            // how many, down in 1 dB steps
  bool measurement = false;   // pauses Timer1 again after each level set
  bool waitMs = false;        // 1 ms after parking (the P1dB runs)
  bool overloadWatch = false; // after each reading
  const char* title = "";     // of "No Response"
};

// Steps the port-1 level through the list at point n, reading each level
// after parking there ("YN"), and corrects each reading with the point's
// forward response terms. TestLevel is put back on every return. False when
// a probe failed ("No Response", critical icon) or a reading came back
// short; the levels read before it are in `out`.
bool ReadLevelsAtPoint(const LevelRun& run, LevelReadings& out);

// "YN", then the point number as two bytes in a second write.
void ParkOnPoint(int16_t n);
// The presence probe; true when the instrument answered.
bool Probe();
// Form1.Timer1 through its hook.
void EnableTimer1(bool on);
// "Port 2 Overload!" in panel 3 and a beep unless Timer2 already runs, when
// |b2| is above 7 or b2 was clipped at its word's limit (ReadCwRatio).
void OverloadWatch(double b2, bool clipped);

// The internal level table: A, the receiver reference, and B, the level
// offset in dB, per entry.
struct LevelTableEntry {
  float A = 0;
  float B = 0;
};
using LevelTable = std::array<LevelTableEntry, kLevelTableEntries>;
// Fills the table from the instrument's sensor-table string (4 characters
// per entry: B x 1000 then A x 10, each signed 16-bit, high byte first).
// Raises error 9 when the string is shorter than the table.
void BuildLevelTable(LevelTable& table);
// The level in dBm at the port-2 receiver of a magnitude m = |b2| x 10^4 at
// f: 20 log10(m / 10 / A[W]) + B[W], W = SensorCalFactorIndex(f). An entry
// with A = 0 would make every level the floor: raises error 5.
double ReceiverLevelDbm(const LevelTable& table, double fHz, double m);

// The plan point (from 0) nearest a frequency in MHz; a plan of step 0 (CW)
// is point 0 whatever the frequency. Nothing when it lies outside the plan.
std::optional<int32_t> SnapToPlan(double mhz);
// The frequency of plan point index i (from 0) as Text1 shows it
// ("###0.0000" MHz).
std::string PointFrequencyText(int32_t index);
// Text1 at load: plan point Int(NumPoints / 2 + 0.5) counted from 0, or the
// middle of the plan when that cannot be computed.
std::string MidPlanFrequencyText();

// The plan Text1's load value was taken from. The windows are made before
// the state file sets the plan, and a plan entry or a state file load may
// change it while they are hidden: when shown under another plan they take
// its middle point again, and keep what the user typed otherwise.
class PlanMiddle {
 public:
  // The middle point's text when the plan changed since the last call (the
  // first call always gives it); nothing while it is the same plan.
  std::optional<std::string> TextIfPlanChanged();

 private:
  bool taken_ = false;
  double freqStart_ = 0, freqStep_ = 0, freqStop_ = 0;
  int32_t numPoints_ = 0;
};

// Chart bounds: Int(lower - 1) and Int(upper + 1), a bound of 0 moved to
// -0.5 or 0.5.
double ChartLower(double lower);
double ChartUpper(double upper);
// An angle difference folded into -180..+180 degrees.
double FoldDegrees(double d);

// The level index whose gain drop below g0, the small-signal gain (the last
// level's, as a Single), is nearest 1 dB: scanned from the last level up,
// only a strictly nearer one replaces the kept one, so a tie keeps the lower
// level.
int CompressionLevel(std::span<const double> gains, double g0);
// The levels around k that a fit takes: k - 2 .. k + 2 within 0..last.
struct FitWindow {
  int first = 0, last = 0;
};
FitWindow FitWindowAround(int k, int last);
// The degree-2 least-squares fit of y over x for the window's levels,
// evaluated at x0; nothing when fewer than three x are distinct (no
// parabola is defined then).
std::optional<double> QuadraticAt(RegressionObject& fit, std::span<const double> x,
                                  std::span<const double> y, FitWindow w, double x0);

// A window's "a run is in progress" flag, set for the scope's life: the runs
// let window events in after each point, and a second click must not start
// another run meanwhile.
class RunningFlag {
 public:
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  bool& flag_;
};

// What a through calibration was made under: the plan, the points it
// covered and the analyser's response terms there. A reference taken under
// another plan or calibration no longer corrects the same path.
class ThruCalRecord {
 public:
  // Points first..first+count-1 (from 0) were all measured.
  void Capture(int32_t first, int32_t count, bool overPlan);
  void Clear() { valid_ = false; }
  // Made, and the plan and the terms at its points are as they were.
  bool StillHolds() const;
  bool OverPlan() const { return overPlan_; }
  // The calibration has a reference at plan point index i.
  bool Covers(int32_t i) const { return i >= first_ && i < first_ + count_; }

 private:
  bool valid_ = false;
  bool overPlan_ = false;
  int32_t first_ = 0, count_ = 0;
  double freqStart_ = 0, freqStep_ = 0;
  int32_t numPoints_ = 0;
  bool calS21_ = false, calS11S21_ = false, cal12Term_ = false, calUnknownThru_ = false;
  std::vector<double> terms_;  // ETT re, im, EX re, im per covered point
};

}  // namespace amp
