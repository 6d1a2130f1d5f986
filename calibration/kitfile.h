#pragma once
// Kit files (*.kit in the "Cal kits" folder): one port's calibration kit as
// positional text lines, and the standard data files (*.dat) the kit editor
// builds kits from.
//
// Layout, one item per line unless stated:
//   "name" / "True" (male) or "False" (female)
//   short offset m, short delay s, open offset m, open delay s, CF0, CF1, CF2, CF3
//   short inductance H / short loss, open loss (Gohm/s)
//   load flag, then 201 rows "MHz, re, im" when True
//   thru flag, then 201 rows "MHz, S11 re, im, S21 re, im, S12 re, im, S22 re, im" when True
//   short/open flag (the line may be missing), then 201 short and 201 open rows when True
//   EOF
// Strings and flags are quoted; numbers use a period and exponent notation.
// Readers take "True"/"False" in any case, numbers (0 False) and the
// #TRUE#/#FALSE# tokens as flags.
#include <filesystem>
#include <optional>
#include <string>

#include "calibration/calkit.h"
#include "platform/textfile.h"

// Speed of light as the kit windows turn offset lengths into delays (m/s).
inline constexpr double kKitLightSpeed = 299792458;

// Every dialog for kit files uses this filter; the second entry is the one meant
// to be preselected.
inline constexpr const char* kKitFileFilter = "All Files (*.*)|*.*|kit_files(*.kit)|*.kit|";
// The editor's dialogs for standard data files.
inline constexpr const char* kDataFileFilter = "All Files (*.*)|*.*|dat_files(*.dat)|*.dat|";

// One port's kit as a kit file carries it. Field names follow the kit
// variables they fill (Koff2 fills Kit1Koff2 or Kit2Koff2, and so on); table
// frequencies are in Hz here and in MHz in the file.
struct KitFile {
  std::string Name;
  bool Male = false;
  float Koff2 = 0;                            // short offset length, m
  KitOffsetValue ShortDelay = 0;              // s
  float Koff = 0;                             // open offset length, m
  KitOffsetValue OpenDelay = 0;               // s
  double CF0 = 0, CF1 = 0, CF2 = 0, CF3 = 0;  // F, F/Hz, F/Hz^2, F/Hz^3
  double ShortL = 0;                          // H
  KitOffsetValue OffLoss2 = 0;                // short offset loss, Gohm/s
  KitOffsetValue OffLoss1 = 0;                // open offset loss, Gohm/s

  bool LoadData = false;
  KitStandardTable MData;  // read only when LoadData
  bool ThruData = false;
  KitThruTable TData;  // read only when ThruData and the reader keeps it
  // Missing when the file ends with EOF right after the thru block.
  std::optional<bool> ShortOpenFlag;
  KitStandardTable ShortData, OpenData;  // read only when the flag is True
};

// Whether a reader keeps the through rows or skips them as whole lines (the
// port-2 loads, which never touch the port-1 through).
enum class ThruBlock { Keep, Skip };

// Reads a kit file. Raises rt::Error naming the file and line at the first
// item that is missing or does not convert; no derivation runs here.
KitFile ReadKitFile(rt::TextReader& in, ThruBlock thru = ThruBlock::Keep);
KitFile ReadKitFile(const std::filesystem::path& path, ThruBlock thru = ThruBlock::Keep);

// The complete layout, short/open flag line included, each table row on one
// line. A double quote or line break in the name (which no reader could take
// back) is replaced. Raises rt::ErrOverflow for a value that is not finite.
void WriteKitFile(rt::TextWriter& out, const KitFile& kit);
// Writes through a temporary file renamed over `path`; false with the reason
// in *error when the file cannot be written (an old file stays as it was).
bool SaveKitFile(const std::filesystem::path& path, const KitFile& kit, std::string* error);

// A standard data file: 201 rows of frequency in MHz and the standard's
// reflection (or, for a through, S11, S21, S12, S22) as real and imaginary
// parts, comma or line separated. Rows beyond 201 are not read.
void ReadStandardRows(rt::TextReader& in, KitStandardTable& table);
void ReadThruRows(rt::TextReader& in, KitThruTable& table);

// Offset length (m) of a line whose reflection phase falls by the step
// between table points n and n + 1 (from 1): the short uses 200, the open
// 100. Raises rt::ErrDivByZero when the two frequencies are equal.
float OffsetLengthFromTable(const KitStandardTable& table, int point);
// With both tables of a port read: sets its short/open-data flag and puts
// the derived lengths in place of its models (losses, L and CF0..CF3 become
// 0, the delays stay). Raises as OffsetLengthFromTable.
void DeriveShortOpenOffsets(CalKitState& kits, int port);

// Electrical length (mm, not negative) of the kit's through from the phase
// step of its S12 between points 200 and 201. Raises rt::ErrDivByZero when
// the two frequencies are equal.
double ThruLengthMm(const KitThruTable& thru);

// The ideal through the editor models: a matched line of electrical length
// lengthM whose loss, lossGohm (Gohm/s) at lossFreqHz, grows with the square
// root of frequency, at IdealThruFrequency(1..201). S11 = S22 = 0. Raises
// rt::ErrDivByZero for a zero loss frequency, rt::ErrInvalidCall for a
// negative one, rt::ErrOverflow when a value leaves the Single range.
void IdealThruModel(double lengthM, double lossGohm, double lossFreqHz, KitThruTable& table);
// 300 kHz + (k - 1) x 30 MHz: 300 kHz to 6000.3 MHz over k = 1..201.
inline double IdealThruFrequency(int k) { return 300000.0 + (k - 1) * 30000000.0; }

// Puts a read kit file into port 1 (with the through) or port 2 of `kits`
// as the selection window's loads do, the offset derivation included.
// `kits` may be left half changed when this raises; see LoadKitIntoPort.
void ApplyKitFileToPort(CalKitState& kits, int port, const KitFile& file);

// Reads `path` into port 1 or 2 of `kits`, all or nothing: on any failure
// (file, conversion, derivation) it raises rt::Error and `kits` is as it
// was. Port 2 skips the file's thru block.
void LoadKitIntoPort(CalKitState& kits, int port, const std::filesystem::path& path);
