#pragma once
// The generator's point lists and the three plan-file kinds (frequency,
// level and complex plans), with their readers, and the source band-change
// list of a frequency table. No widgets and no messages: the window shows
// them (FreqGen2.h).
//
// A plan file is a text file: a head of comma-separated fields (a kind key,
// value keys each followed by its value on the same or the next line, any
// case), then "[PLAN]" and one row per line up to the end of the file.
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/textfile.h"
#include "siggen/synthanplan.h"

namespace siggen {

inline constexpr int32_t kPlanPoints = 9001;  // each list holds points 0..9000
static_assert(kPlanPoints == kSynthanPlanPoints);

struct SigGenPlan {
#if defined(KX_SYNTHAN_BUILD) && KX_SYNTHAN_BUILD
  // Synthan's window shares its frequency plan with the generator routines:
  // these fields are the apartment's SynthanPlanState (synthanplan.h).
  std::array<double, kPlanPoints>& FreqList = SynthanPlan().PlanFrequencies;  // Hz
  int32_t& FreqCount = SynthanPlan().PlanPointCount;
  bool& FreqPlanLoaded = SynthanPlan().PlanFromFile;
  float& FreqPlanLevel = SynthanPlan().PlanLevel;  // dBm
  int32_t& FreqPlanDwell = SynthanPlan().PlanDwell;  // us
#else
  std::array<double, kPlanPoints> FreqList{};  // Hz
  int32_t FreqCount = 0;
  bool FreqPlanLoaded = false;
  float FreqPlanLevel = 0;  // dBm
  int32_t FreqPlanDwell = 0;  // us
#endif
  bool LevelPlanLoaded = false;
  std::array<float, kPlanPoints> LevelList{};  // dBm
  int32_t LevelCount = 0;
  double LevelPlanFreq = 0;  // Hz
  int32_t LevelPlanDwell = 0;
  bool ComplexPlanLoaded = false;
  std::array<std::array<float, 2>, kPlanPoints> ComplexList{};  // phase degrees, level dBm
  int32_t ComplexCount = 0;
  int32_t ComplexPlanDwell = 0;
  double ComplexPlanFreq = 0;  // Hz
};

enum class PlanKind { Frequency, Level, Complex };

enum class PlanRead {
  Valid,
  NotThisKind,  // another kind, no kind key, or a negative complex phase: no message
  TooFew,       // fewer than two rows
};

// The fields of one row line: "," to blank, runs of blanks collapsed by
// the four passes (5, 4, 3, 2 blanks to one), blanks and tabs to ",", split
// at ",". Empty for an empty line.
std::vector<std::string> PlanRowFields(std::string_view line);

// Reads a plan of `kind` into the plan's fields for that kind, as they come.
// [FREQUENCY] values are limited to 0.3..maxMHz. Raises rt::Error for a read
// or number error, a 9002nd row and a row frequency outside 0.3..8192 MHz.
PlanRead ReadPlan(rt::TextReader& reader, PlanKind kind, SigGenPlan& plan, double maxMHz);

// The message of a plan read that failed: the reader's own text, then which
// file and why on a line of its own (a cancelled file dialog: the text alone).
std::string PlanReadFailure(const std::string& failure, const std::exception& why);

// Source band of f Hz (0..6).
int16_t SourceBand(double f);

inline constexpr int32_t kBandChangeAddress = 130080;  // 0x01FC20
inline constexpr int32_t kBandChangeLast = 131068;     // 0x01FFFC

// Writes the band-change list of FreqList(0..FreqCount-1), each record
// followed by an acknowledge read and not examined. False when the list
// overflowed (it then ends at the last address that fits).
bool WriteBandChangeList(const SigGenPlan& plan);
// The same for `count` frequencies of a table that is not the plan (a hop's).
bool WriteBandChangeList(const double* freqs, int32_t count);

// The complex sweep's phase word of `degrees` (above 360 taken as 360) at
// f Hz: band-divided above 125 MHz.
int32_t ComplexPhaseWord(double degrees, double f);

}  // namespace siggen
