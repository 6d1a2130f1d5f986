#pragma once
// Uncertainty tables of the data comparison: the user's budget files (one
// for this instrument, one for the reference measurement), each up to 20
// reflection and 20 transmission entries, and the lookup that turns a
// frequency and a value's level into a magnitude and a phase uncertainty.
//
// An entry, in the file:
//   [REFLECTION] or [TRANSMISSION]
//   [RANGEDB]  lowest, highest level (dB)
//   [FREQ]     lowest, highest frequency (MHz)
//   [MAGDB]    a constant (dB), or [POLY] and c0, c1, c2
//   [PHASE]    a constant (degrees), or c0, c1, c2 when the magnitude was [POLY]
// Fields end at a comma or a line end, numbers also at a blank; keywords are
// whole fields in upper case; any other field between entries is skipped.
#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace rt {
class TextReader;
}

namespace measfiles {

inline constexpr int kMaxUncertEntries = 20;

struct UncertEntry {
  float LowLevel = 0;   // dB
  float HighLevel = 0;  // dB
  double LowFreq = 0;   // Hz
  double HighFreq = 0;  // Hz
  float MagConst = 0;    // dB
  float PhaseConst = 0;  // degrees
  bool Poly = false;     // the coefficients below hold, not the constants
  std::array<float, 3> MagC{};
  std::array<float, 3> PhaseC{};
};

using UncertTable = std::array<UncertEntry, kMaxUncertEntries>;  // position k at index k-1

// One file's entries of both kinds.
struct UncertFile {
  UncertTable Refl{};
  int16_t ReflCount = 0;
  UncertTable Trans{};
  int16_t TransCount = 0;
};

// The file's content does not follow the entry syntax (a keyword missing
// where an entry needs it, or no entry at all).
class UncertContentError : public std::runtime_error {
 public:
  UncertContentError() : std::runtime_error(kMessage) {}
  static constexpr const char* kMessage =
      "Error reading uncertainty file. Check file content. Unable to continue.";
};

// Reads every entry to the end of the file. Raises UncertContentError, or
// rt::Error for the rest (62 at the end of the file inside an entry, 9 for a
// 21st entry of a kind, 5 for a value outside its row of
// measfiles/uncertaintyvalues.h, named with its file and line).
UncertFile ReadUncertEntries(rt::TextReader& in);
UncertFile ReadUncertFile(const std::filesystem::path& path);

// The first of the `count` entries whose band holds f (Hz) and whose level
// range holds 20 log10 |re + j im| (as a Single) gives the uncertainties:
// its constants, or c0 + c1 |m| + c2 m^2. None applies: 200 dB and 360
// degrees, and false.
bool LookupUncert(const UncertTable& table, int16_t count, double f, double re, double im,
                  float& mag, float& phase);

}  // namespace measfiles
