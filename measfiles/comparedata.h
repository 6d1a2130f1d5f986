#pragma once
// The data comparison below its window: the corrected two-port measurement
// against the reference in the four memory traces, judged point by point
// under the uncertainty tables; the result rows, their pages and the
// results file. The state is the comparison window's own (one instance).
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "measfiles/uncertainty.h"
#include "platform/textfile.h"

namespace measfiles {

// Window-level state of the comparison.
struct CompareState {
  UncertTable InstReflU{}, InstTransU{}, RefReflU{}, RefTransU{};
  int16_t InstReflCount = 0, InstTransCount = 0, RefReflCount = 0, RefTransCount = 0;
  bool UncertLoaded = false;  // an instrument file was read to its end

  // The row of point n at index n-1, each a tab-separated line with CR LF.
  std::vector<std::string> S11Rows = std::vector<std::string>(10001);
  std::vector<std::string> S21Rows = std::vector<std::string>(10001);
  std::vector<std::string> S12Rows = std::vector<std::string>(10001);
  std::vector<std::string> S22Rows = std::vector<std::string>(10001);
  bool AllPassed = false;

  // 32-bit: with 10001 points the list runs to row 40004.
  int32_t PageRow = 1;        // the next row to show, 1..4N+1
  int32_t PageRowsShown = 0;  // rows on the last page, less one
};

// The instrument's and the reference's lookups (false: no entry applied,
// 200 dB and 360 degrees given).
bool GetUncert_Refl(const CompareState& s, double f, double re, double im, float& mag, float& ph);
bool GetUncert_Trans(const CompareState& s, double f, double re, double im, float& mag, float& ph);
bool GetRefUncert_Refl(const CompareState& s, double f, double re, double im, float& mag,
                       float& ph);
bool GetRefUncert_Trans(const CompareState& s, double f, double re, double im, float& mag,
                        float& ph);

// A read file replaces both kinds of its side (instrument or reference).
void InstallUncert(CompareState& s, bool instrument, const UncertFile& file);

inline constexpr const char* kNoFullCal =
    "This utility requires a full s-parameter calibration. Aborting.";
inline constexpr const char* kNoUncert = "No uncerrtainty data has been loaded. Aborting.";
inline constexpr const char* kNoReference =
    "Reference measurement (all 4 s-parameter) not loaded into memory or display not set as "
    "expected. Aborting.";

inline constexpr const char* kNotJudged = "No budget";
// The verdict of a point beyond the frequencies of a reference loaded from a
// file: its reference values are the file's ends held, nothing to judge by.
inline constexpr const char* kOutsideReference = "Outside reference";

// The first check that refuses the comparison, its message; empty when none.
// The memory check's message goes on to name each graph whose memory is not
// the parameter the comparison reads there.
std::string CompareRefusal(const CompareState& s);

// The comparison after the checks passed: rows 1..NumPoints of every
// parameter and AllPassed. `ignoreReference`: "Ignore reference uncertainty".
// A value whose instrument lookup finds no entry, or whose reference lookup
// finds none while the reference counts, is not judged: its row ends with
// kNotJudged in place of "Pass" or "Fail", and the comparison has not passed;
// so does a point outside the reference's range, its row ending with
// kOutsideReference.
void RunComparison(CompareState& s, bool ignoreReference);

// One page of rows into `page` (CR LF line ends), from PageRow on; heading
// is the user's text. ShowNextPage leaves `page` alone past the last row.
void ShowNextPage(CompareState& s, const std::string& heading, std::string& page);
void ShowPrevPage(CompareState& s, const std::string& heading, std::string& page);

// The results file: the heading, the verdict with the date and time now, the
// column captions and the blocks S11, S22, S21, S12 of rows 1..NumPoints.
rt::TextWriter ResultsFile(const CompareState& s, const std::string& heading);

}  // namespace measfiles
