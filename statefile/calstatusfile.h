#pragma once
// The calibration/status file: the whole instrument state as "Write #" items
// in sections. "calfile04" (*.cal, DefCal.cal, FacCal.cal) holds the plan, the
// calibration with its error terms, backup and kits, and the display state;
// "statusfile04" (*.sta) the display state only.
//
// Layout, one section word per line, in the order written:
//   form word, [sweepplan], [calibration], [enhancement], [enhancedrefplane],
//   [extrasynthsettling], [systemimpedance], [TDR], [errorterms],
//   [displaydata], [markers], [limits], [display], [interpolation], [calkit],
//   "EOF"
// (the status form: [enhancement], [extrasynthsettling], [TDR], a reduced
// [displaydata], [markers], [limits], [display]). A calibration file has
// 796 + 46 N + 18 M lines (N = NumPoints, M = CalNumPoints), plus 8 N with
// the per-point reference plane, 3 N + 3 M for an unknown-thru calibration
// and 403 per short/open kit block; a status file has 146 + 4 N lines.
//
// TavrinLink's copy of the format writes only [sweepplan], [calibration],
// [enhancement], [extrasynthsettling], [systemimpedance], [TDR],
// [errorterms], [interpolation] and [calkit], with a few values in single
// precision, and while a memory trace is stored its memory traces as
// [memorytraces] (4 N lines, after [errorterms]), which Tavrin's reader
// passes over; its reader takes only "calfile04" and passes over the
// reference-plane table, the limit dialogs and the window colours.
//
// The reader takes sections in any order, as long as the plan comes before
// the per-point blocks and the calibration kind before its terms. Counts and
// indices from the file are checked before use (1..10001 points). It reads
// the whole file into a copy before anything changes: a file that is cut,
// misspelled, lacks a section its form needs, or holds a value no instrument
// state can have (a plan outside 300 kHz..FreqMax or out of step, a text
// longer than its box, a kit name that leaves the kit folder, a kit model
// that is not finite, a status file of another point count) is refused
// with its file, line and reason, and the state stays as it was. Both
// programs read through this one reader (the dialects differ only in what
// they keep).
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/state.h"
#include "platform/textfile.h"
#include "state/channelarray.h"

namespace statefile {

inline constexpr char kCalForm[] = "calfile04";
inline constexpr char kStatusForm[] = "statusfile04";
inline constexpr double kDefaultFreqMax = 6.02e9;  // Hz, when start-up has not set FreqMax

enum class Dialect { Tavrin, TavrinLink };
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
inline constexpr Dialect kBuildDialect = Dialect::TavrinLink;
#else
inline constexpr Dialect kBuildDialect = Dialect::Tavrin;
#endif

// Values only the file carries.
struct StateFileState {
  // Reserved per-point value of each graph (channel 1..4 at [c - 1], point
  // 0..10001): nothing but a file sets it.
  std::array<std::array<float, graph::kChannelPoints>, graph::kChannels> TraceDataF2{};
  int16_t LevelReserved = 0;  // [enhancement] line 12, carried unchanged
};

inline StateFileState& StateFile() { return platform::ModuleState<StateFileState>(); }

// --- Writers ------------------------------------------------------------

// Append the calibration or status form to `out`. Raise rt::Error when a
// value cannot be written (a point count outside 1..10001, a number that is
// not finite); `out` is then incomplete and must not be committed.
void EmitCalFile(rt::TextWriter& out, Dialect dialect = kBuildDialect);
void EmitStatusFile(rt::TextWriter& out);

// The same, reporting a failure as the program does (its description,
// exclamation icon, title "Save Cal"). False when nothing usable was written.
bool WriteCalFile(rt::TextWriter& out);
bool WriteStatusFile(rt::TextWriter& out);

// --- Reader -------------------------------------------------------------

struct ReadOptions {
  Dialect dialect = kBuildDialect;
  // Read and check only: nothing is changed, no window is touched and the
  // refresh does not run. A plan beyond the instrument counts as a failure.
  bool checkOnly = false;
  // Accept only "calfile04" (the factory calibration).
  bool calFormOnly = false;
  // Run the refresh of the windows and instrument settings at the end.
  bool refresh = true;
};

struct ReadOutcome {
  enum Kind {
    Read,                  // read to the end, refresh done
    InvalidHeader,         // description: the first item; nothing changed
    NotForInstrument,      // plan beyond FreqMax; nothing changed
    FirstTreatmentError,   // refused: its description says where and why; nothing changed
    RefreshError,          // read and in force; the refresh of the windows failed
  } kind = Read;
  std::string description;  // the error's description (file and line included)
};

// Reads a file of either form. Shows no message.
ReadOutcome ReadCalStatus(rt::TextReader& in, const ReadOptions& options = {});

// ReadCalStatusFile: the program's reader, which reports as the program does:
//   "Not a Valid Cal File (invalid header)"                  title "Load Cal"
//   "Cal file not for this instrument. No cal file will be read."
//   "Not a Valid Cal File (<description>)"                   title "Load Cal"
//   "The file is read and in force, but the windows could not show it (...)"
void ReadCalStatusFile(rt::TextReader& in);
// Its message for an outcome; empty for Read.
struct ReadMessage {
  std::string text, title;
  int style = 0;
};
ReadMessage MessageFor(const ReadOutcome& outcome);

}  // namespace statefile
