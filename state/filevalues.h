#pragma once
// The values a file of the program may hold: one row per value of a file
// kind, with its item form and the range the instrument and its windows can
// hold. The readers check every value they take against its row and refuse
// with the row's name and reason; tests walk the same rows to damage saved
// files value by value, and record which row checked each item a reader took
// (so that a value written without a row is seen).
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"

namespace filevalues {

enum class Form : uint8_t {
  Double,   // a number held as a Double
  Single,   // a number held as a Single
  Integer,  // a 16-bit integer
  Long,     // a 32-bit integer
  Flag,     // "True" / "False"
  Word,     // one of the words of the row
  Text,     // free text of a box, at most kTextChars characters
  Name,     // a file name that stays inside its folder
  Box,      // a check box state, 0..2
};

// What a row asks beyond its own range; the reader checks it with the values
// it relates.
enum Relation : unsigned {
  kNone = 0,
  kAtMostTop = 1u << 0,      // at most the instrument's top frequency
  kNotBelowStart = 1u << 1,  // a stop: at least its start
  kAtMostSpan = 1u << 2,     // a step: at most its plan's span
  kRising = 1u << 3,         // a table's frequency: above the row before
  kDivisor = 1u << 4,        // a tracking term: not 0 where its calibration divides by it
  kOneKind = 1u << 5,        // a calibration kind: at most one of these is True
  kPassive = 1u << 6,        // a reflection or transmission: magnitude at most 1 + margin
  kClamped = 1u << 7,        // held to the range on reading, never refused (as specified)
  kUnits = 1u << 8,          // a frequency unit: 1E+03, 1E+06 or 1E+09
  kTriggerModes = 1u << 9,   // 0, 1, 2 or 4
  kNotZero = 1u << 10,       // a scale or divisor that is never 0
  kAfterStart = 1u << 11,    // a stop: above its start
  kOleColour = 1u << 12,     // an RGB value 0..&HFFFFFF or a system colour &H80000000..&H80000018
  kOnGrid = 1u << 13,        // a swept step: not 0, start + step x (points - 1) is the stop
  kLevelAtStart = 1u << 14,  // a port-1 level: at most what the level setters take at its plan's start
};

// Measured passive standards may read a little above 1 (noise, a kit's
// own data); anything beyond this is no standard.
inline constexpr double kPassiveMargin = 1.05;

struct Rule {
  std::string_view item;  // the program's name of the value
  Form form;
  double lo = 0, hi = 0;  // inclusive range of a number or box
  unsigned relations = kNone;
  std::string_view words = {};  // a Word's values, '|' separated ("|a|b" takes "" too)
  // The runtime's error a refusal raises: a count or index that addresses
  // memory is out of range (9), a box state an invalid property (380);
  // 0: the reason alone.
  int error = 0;
};

inline bool IsNumber(Form f) {
  return f == Form::Double || f == Form::Single || f == Form::Integer || f == Form::Long ||
         f == Form::Box;
}

// The row's own test of a number: empty when it holds, else the reason.
inline std::string NumberProblem(const Rule& r, double v) {
  if (!std::isfinite(v)) return std::string(r.item) + " is not a finite number";
  if (r.relations & kClamped) return {};
  if ((r.relations & kUnits) && v != 1e3 && v != 1e6 && v != 1e9)
    return std::string(r.item) + " " + rt::CStr(v) + " is not kHz, MHz or GHz";
  if ((r.relations & kTriggerModes) && v != 0 && v != 1 && v != 2 && v != 4)
    return std::string(r.item) + " " + rt::CStr(v) + " is not 0, 1, 2 or 4";
  // A system colour is &H80000000 + its index, held as a negative Long.
  if ((r.relations & kOleColour) && v < 0 && !(v >= -2147483648.0 && v <= -2147483648.0 + 0x18))
    return std::string(r.item) + " " + rt::CStr(v) + " is neither an RGB nor a system colour";
  if (!(v >= r.lo && v <= r.hi))
    return std::string(r.item) + " " + rt::CStr(v) + " outside " + rt::CStr(r.lo) + ".." +
           rt::CStr(r.hi);
  if ((r.relations & kNotZero) && v == 0) return std::string(r.item) + " is 0";
  return {};
}

inline std::vector<std::string_view> Words(const Rule& r) {
  std::vector<std::string_view> out;
  std::string_view w = r.words;
  for (;;) {
    const size_t bar = w.find('|');
    out.push_back(w.substr(0, bar));
    if (bar == std::string_view::npos) break;
    w.remove_prefix(bar + 1);
  }
  return out;
}

inline std::string WordProblem(const Rule& r, std::string_view t) {
  for (std::string_view w : Words(r))
    if (w == t) return {};
  std::string list;
  for (std::string_view w : Words(r)) list += (list.empty() ? "" : ", ") + std::string(w.empty() ? "(empty)" : w);
  return std::string(r.item) + " not one of " + list;
}

// --- Recording, for the tests that walk every item a reader takes --------

struct Taken {
  std::string file;
  int line = 0;
  int field = 0;  // from 0, on its line
  const Rule* rule = nullptr;  // the row that checked it; nullptr: none
  bool structure = false;      // a form or section word, a block flag or count
};

struct Recorder {
  std::vector<Taken> items;
  int lastLine = -1;
  std::string lastFile;
};

inline Recorder*& ActiveRecorder() {
  thread_local Recorder* r = nullptr;
  return r;
}

// Readers call these: an item taken (before its conversion) and the row
// that checked it.
inline void NoteItem(const std::string& file, int line) {
  Recorder* r = ActiveRecorder();
  if (!r) return;
  const bool same = line == r->lastLine && file == r->lastFile;
  Taken t;
  t.file = file;
  t.line = line;
  t.field = same && !r->items.empty() ? r->items.back().field + 1 : 0;
  r->items.push_back(std::move(t));
  r->lastLine = line;
  r->lastFile = file;
}
inline void NoteRule(const Rule& rule) {
  Recorder* r = ActiveRecorder();
  if (r && !r->items.empty() && !r->items.back().rule) r->items.back().rule = &rule;
}
inline void NoteStructure() {
  Recorder* r = ActiveRecorder();
  if (r && !r->items.empty()) r->items.back().structure = true;
}

class RecordScope {
 public:
  RecordScope() : before_(ActiveRecorder()) { ActiveRecorder() = &rec_; }
  ~RecordScope() { ActiveRecorder() = before_; }
  RecordScope(const RecordScope&) = delete;
  RecordScope& operator=(const RecordScope&) = delete;
  const Recorder& Record() const { return rec_; }

 private:
  Recorder rec_;
  Recorder* before_;
};

}  // namespace filevalues
