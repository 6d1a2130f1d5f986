#include "measfiles/uncertainty.h"

#include <cmath>
#include <string>

#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "rfmath/complex.h"

namespace measfiles {
namespace {

// A number where the syntax wants one: text that is no number reads as 0;
// the end of the file and an overflow stay errors.
double Number(rt::TextReader& in) {
  try {
    return in.InputDouble();
  } catch (const rt::Error& e) {
    if (e.Number() == rt::ErrTypeMismatch) return 0;
    throw;
  }
}

// MHz to Hz; a product beyond the Double range overflows as the runtime's would.
double Hertz(double mhz) {
  const double hz = mhz * 1e6;
  if (!std::isfinite(hz)) rt::Raise(rt::ErrOverflow);
  return hz;
}

void Expect(rt::TextReader& in, const char* keyword) {
  if (in.InputItem().text != keyword) throw UncertContentError();
}

UncertEntry ReadEntry(rt::TextReader& in) {
  UncertEntry e;
  Expect(in, "[RANGEDB]");
  e.LowLevel = rt::CSng(Number(in));
  e.HighLevel = rt::CSng(Number(in));
  Expect(in, "[FREQ]");
  e.LowFreq = Hertz(Number(in));
  e.HighFreq = Hertz(Number(in));
  Expect(in, "[MAGDB]");
  const std::string magnitude = in.InputItem().text;
  e.Poly = magnitude == "[POLY]";
  if (e.Poly) {
    for (float& c : e.MagC) c = rt::CSng(Number(in));
  } else {
    e.MagConst = rt::CSng(rt::Val(magnitude));
  }
  Expect(in, "[PHASE]");
  if (e.Poly) {
    for (float& c : e.PhaseC) c = rt::CSng(Number(in));
  } else {
    e.PhaseConst = rt::CSng(Number(in));
  }
  return e;
}

}  // namespace

UncertFile ReadUncertEntries(rt::TextReader& in) {
  UncertFile f;
  bool any = false;
  while (!in.Eof()) {
    const std::string field = in.InputItem().text;
    const bool refl = field == "[REFLECTION]";
    if (!refl && field != "[TRANSMISSION]") continue;
    const UncertEntry e = ReadEntry(in);
    int16_t& count = refl ? f.ReflCount : f.TransCount;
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
  mag = 200;
  phase = 360;
  for (int k = 0; k < count && k < kMaxUncertEntries; ++k) {
    const UncertEntry& e = table[k];
    if (!(e.LowFreq <= f && f <= e.HighFreq)) continue;
    const float m = static_cast<float>(CdB(re, im));
    if (!(e.LowLevel <= m && m <= e.HighLevel)) continue;
    if (e.Poly) {
      const double a = std::abs(m), m2 = static_cast<double>(m) * m;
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
