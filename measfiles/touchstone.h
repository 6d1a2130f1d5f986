#pragma once
// The program's Touchstone reader: files of one or two ports, version 1 (as
// this program and other tools write them) and versions 2.0 and 2.1. It
// reads into a value and touches no shared state, so a refused file changes
// nothing; the description of a refusal names the file, the line and the
// token that was wrong.
//
// What is accepted:
// - lines are cut at "!", a UTF-8 byte-order mark is skipped, fields are
//   split at any run of blanks and tabs, and every data field must be a
//   number as a whole;
// - the option line is the first line starting with "#" (only comments and
//   a version 2 [Version] may come before it; later ones are ignored). Its
//   tokens, in any case and order: HZ, KHZ, MHZ or GHZ; S; DB, MA or RI;
//   R and a positive number. Missing ones are GHZ, S, MA and R 50;
// - version 1: 1 to 10001 rows, each with the first row's value count (2, 4,
//   6 or 8) and a frequency above the previous row's. In a file of 8 values
//   a row of 4 at or below the previous frequency starts the noise
//   parameters, which end the data;
// - version 2: [Number of Ports] 1 or 2, [Two-Port Data Order] for two
//   ports, [Number of Frequencies] equal to the rows, [Reference] with one
//   value per port, [Matrix Format] Full, Lower or Upper, [Network Data],
//   [Noise Data] when [Number of Noise Frequencies] declares it, and [End].
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace measfiles {

inline constexpr int kMaxTouchstoneRows = 10001;

struct TouchstoneData {
  int Version = 1;  // 1 or 2
  int Ports = 1;    // 1 or 2
  // Values a row held in the file (2, 4, 6 or 8; version 2 files give 2 or
  // 8): S11, S21, S12 and S22 are present in that order up to this count.
  int ValuesPerRow = 2;
  std::array<double, 2> Reference{50, 50};  // ohms, per port
  std::vector<double> FreqHz;               // ascending
  // Per row: S11, S21, S12, S22, each real then imaginary, as the file gave
  // them (referred to Reference); parameters the row lacks are 0.
  std::vector<std::array<double, 8>> S;
};

struct TouchstoneRead {
  std::optional<TouchstoneData> Data;
  std::string Error;  // why the file was refused, when Data is empty
};

// The bytes of a file, named `name` in descriptions.
TouchstoneRead ReadTouchstone(std::string_view bytes, const std::string& name);
// Reads the file; one that cannot be read is refused with the reason.
TouchstoneRead ReadTouchstoneFile(const std::filesystem::path& path);

// Magnitude and angle (degrees) to re and im; the imaginary part is kept in
// single precision and pi is 3.1415927, as the program always converted.
void MagDegToReIm(double magnitude, double angleDeg, double& re, float& im);
// dB and angle (degrees) to re and im; pi is 3.141593 here.
void DbDegToReIm(double dB, double angleDeg, double& re, float& im);

}  // namespace measfiles
