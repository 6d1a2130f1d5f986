/*
 * Reads measurement uncertainty entries for reflection and transmission from a text file, and
 * finds the entry that applies to a given value. ReadUncertEntries scans for section keywords and
 * hands each section to ReadEntry, which consumes its fields in a fixed order. Before a field is
 * judged, its position and its rule are passed to filevalues, and numbers are checked against that
 * rule before they are kept. LookupUncert works only on the finished tables.
 */
#include "measfiles/uncertainty.h"

#include <cmath>
#include <limits>
#include <string>

#include "measfiles/uncertaintyvalues.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "rfmath/complex.h"

namespace measfiles {
namespace {

namespace uv = uncertvalues;

[[noreturn]] void Refuse(const rt::TextReader& in, int line, const std::string& why) {
  rt::Raise(rt::ErrInvalidCall, in.Name(), why + " (" + in.Name() + ", line " + std::to_string(line) + ")");
}

// A number where the syntax wants one: text that is no number reads as 0;
// the end of the file and an overflow stay errors. The value (times scale)
// is then held to its row of measfiles/uncertaintyvalues.h.
double Number(rt::TextReader& in, const filevalues::Rule& rule, double scale = 1) {
  // Taken before the read, so that a message names the line where the reader stood when it began
  // the item.
  const int line = in.Line();
  filevalues::NoteItem(in.Name(), line);
  double v = 0;
  try {
    v = in.InputDouble();
  } catch (const rt::Error& e) {
    if (e.Number() != rt::ErrTypeMismatch) throw;
  }
  filevalues::NoteRule(rule);
  // Scaling comes first, so the rule's limits apply to the stored unit: a band edge of 10 is
  // checked as 1e7.
  v *= scale;
  // A Single beyond its range is the runtime's overflow, as CSng's, named
  // with its line as every other refusal.
  if (rule.form == filevalues::Form::Single && !(std::abs(v) <= std::numeric_limits<float>::max()))
    rt::Raise(rt::ErrOverflow, in.Name(),
              std::string(rt::ErrorText(rt::ErrOverflow)) + " (" + in.Name() + ", line " +
                  std::to_string(line) + ")");
  if (std::string why = filevalues::NumberProblem(rule, v); !why.empty()) Refuse(in, line, why);
  return v;
}
// For a rule of the Single form, Number has already refused values beyond the range of float, so
// the cast is defined.
float Single(rt::TextReader& in, const filevalues::Rule& rule) { return static_cast<float>(Number(in, rule)); }

void Expect(rt::TextReader& in, const char* keyword) {
  filevalues::NoteItem(in.Name(), in.Line());
  if (in.InputItem().text != keyword) throw UncertContentError();
  filevalues::NoteStructure();
}

// The item after [MAGDB] decides the shape of the whole entry: [POLY] means coefficients for both
// magnitude and phase, anything else one constant for each. Equal limits are accepted for the
// level range and the band.
UncertEntry ReadEntry(rt::TextReader& in) {
  UncertEntry e;
  Expect(in, "[RANGEDB]");
  const int levelLine = in.Line();
  e.LowLevel = Single(in, uv::Level);
  e.HighLevel = Single(in, uv::Level);
  if (e.HighLevel < e.LowLevel)
    Refuse(in, levelLine, "level range " + rt::CStr(e.LowLevel) + ".." + rt::CStr(e.HighLevel) +
                              " runs downwards");
  Expect(in, "[FREQ]");
  const int freqLine = in.Line();
  e.LowFreq = Number(in, uv::BandEdge, 1e6);
  e.HighFreq = Number(in, uv::BandEdge, 1e6);
  if (e.HighFreq < e.LowFreq)
    Refuse(in, freqLine, "band " + rt::CStr(e.LowFreq / 1e6) + ".." + rt::CStr(e.HighFreq / 1e6) +
                             " MHz runs downwards");
  Expect(in, "[MAGDB]");
  const int magLine = in.Line();
  filevalues::NoteItem(in.Name(), magLine);
  // Read as text because it may be the [POLY] marker or the constant itself; a constant is then
  // converted by rt::Val instead of Number.
  const std::string magnitude = in.InputItem().text;
  e.Poly = magnitude == "[POLY]";
  if (e.Poly) {
    filevalues::NoteStructure();
    for (float& c : e.MagC) c = Single(in, uv::Coefficient);
  } else {
    filevalues::NoteRule(uv::MagUncert);
    const double m = rt::Val(magnitude);
    if (std::string why = filevalues::NumberProblem(uv::MagUncert, m); !why.empty())
      Refuse(in, magLine, why);
    e.MagConst = rt::CSng(m);
  }
  Expect(in, "[PHASE]");
  if (e.Poly) {
    for (float& c : e.PhaseC) c = Single(in, uv::Coefficient);
  } else {
    e.PhaseConst = Single(in, uv::PhaseUncert);
  }
  return e;
}

}  // namespace

UncertFile ReadUncertEntries(rt::TextReader& in) {
  UncertFile f;
  bool any = false;
  while (!in.Eof()) {
    filevalues::NoteItem(in.Name(), in.Line());
    const std::string field = in.InputItem().text;
    filevalues::NoteStructure();  // a keyword, or free text passed over
    const bool refl = field == "[REFLECTION]";
    if (!refl && field != "[TRANSMISSION]") continue;
    const UncertEntry e = ReadEntry(in);
    int16_t& count = refl ? f.ReflCount : f.TransCount;
    // A full table stops the load instead of dropping the entry.
    if (count >= kMaxUncertEntries) rt::Raise(rt::ErrSubscript, in.Name());
    (refl ? f.Refl : f.Trans)[count++] = e;
    any = true;
  }
  // A file with no entry would leave the comparison with no budget at all.
  if (!any) throw UncertContentError();
  return f;
}

UncertFile ReadUncertFile(const std::filesystem::path& path) {
  rt::TextReader in = rt::TextReader::Open(path);
  return ReadUncertEntries(in);
}

bool LookupUncert(const UncertTable& table, int16_t count, double f, double re, double im,
                  float& mag, float& phase) {
  // What the caller gets together with false when no entry matches.
  mag = 200;
  phase = 360;
  // The first match wins and all limits are inclusive, so a frequency on the edge shared by two
  // bands takes the earlier entry.
  for (int k = 0; k < count && k < kMaxUncertEntries; ++k) {
    const UncertEntry& e = table[k];
    if (!(e.LowFreq <= f && f <= e.HighFreq)) continue;
    // Narrowed to single precision, as the level limits were when read, before it is compared with
    // them.
    const float m = static_cast<float>(CdB(re, im));
    if (!(e.LowLevel <= m && m <= e.HighLevel)) continue;
    if (e.Poly) {
      const double a = std::abs(m), m2 = static_cast<double>(m) * m;
      // The polynomial runs in the absolute level: at -20 with coefficients 0.1, 0.01 and 0.001 it
      // gives 0.1 + 0.2 + 0.4 = 0.7.
      mag = rt::CSng(e.MagC[0] + e.MagC[1] * a + e.MagC[2] * m2);
      phase = rt::CSng(e.PhaseC[0] + e.PhaseC[1] * a + e.PhaseC[2] * m2);
    } else {
      mag = e.MagConst;
      phase = e.PhaseConst;
    }
    return true;
  }
  return false;
}

}  // namespace measfiles
