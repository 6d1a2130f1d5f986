#pragma once
// The two calibration kits, one per test port, as module-level variables in SI
// units, reached through CalKit(). The kit window, the kit editor, the
// calibration-file reader and the automation interface write them; the
// calibration steps and the error-term solvers only read them.
//
// A standard whose table flag is set is described by its measured 201-row
// table instead of its model: the load by Kit?MData (otherwise an ideal
// load), the short and open by Kit?ShortData and Kit?OpenData.
#include <array>
#include <string>
#include <string_view>

#include "platform/rterror.h"
#include "platform/state.h"

inline constexpr int kKitRows = 201;

// A kit data table: Cols columns of 201 Singles, stored column by column;
// column 0 is the frequency in Hz. Point n (1..201) is row n - 1.
template <int Cols>
struct KitTable {
  static constexpr int kColumns = Cols;
  std::array<std::array<float, kKitRows>, Cols> column{};

  // Raises a subscript error outside the table.
  float& operator()(int row, int col) { return column[Check(col)][CheckRow(row)]; }
  float operator()(int row, int col) const { return column[Check(col)][CheckRow(row)]; }

 private:
  static int Check(int col) {
    if (col < 0 || col >= Cols) rt::Raise(rt::ErrSubscript);
    return col;
  }
  static int CheckRow(int row) {
    if (row < 0 || row >= kKitRows) rt::Raise(rt::ErrSubscript);
    return row;
  }
};

using KitStandardTable = KitTable<3>;  // frequency, real part, imaginary part
using KitThruTable = KitTable<9>;      // frequency, S11, S21, S12, S22 (re, im each)

// TavrinLink holds the offset delays and losses in single precision.
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
using KitOffsetValue = float;
#else
using KitOffsetValue = double;
#endif

struct CalKitState {
  std::string Kit1Name, Kit2Name;
  bool Kit1Male = false, Kit2Male = false;  // connector sex, descriptive only

  float Kit1Koff2 = 0, Kit2Koff2 = 0;                    // short offset length, m
  KitOffsetValue Kit1ShortDelay = 0, Kit2ShortDelay = 0;  // short offset delay, s (length / c)
  float Kit1Koff = 0, Kit2Koff = 0;                      // open offset length, m
  KitOffsetValue Kit1OpenDelay = 0, Kit2OpenDelay = 0;    // open offset delay, s

  // Open capacitance C(f) = CF0 + CF1 f + CF2 f^2 + CF3 f^3 (F, F/Hz, F/Hz^2, F/Hz^3).
  double Kit1CF0 = 0, Kit1CF1 = 0, Kit1CF2 = 0, Kit1CF3 = 0;
  double Kit2CF0 = 0, Kit2CF1 = 0, Kit2CF2 = 0, Kit2CF3 = 0;
  double Kit1ShortL = 0, Kit2ShortL = 0;  // short inductance, H

  KitOffsetValue Kit1OffLoss2 = 0, Kit2OffLoss2 = 0;  // short offset loss, Gohm/s
  KitOffsetValue Kit1OffLoss1 = 0, Kit2OffLoss1 = 0;  // open offset loss, Gohm/s

  bool Kit1LoadData = false, Kit2LoadData = false;  // the solvers use the load table
  bool Kit1LoadTableRead = false, Kit2LoadTableRead = false;
  KitStandardTable Kit1MData, Kit2MData;

  bool Kit1ShortOpenFlag = false, Kit2ShortOpenFlag = false;  // as last read from a file
  bool Kit1ShortOpenData = false, Kit2ShortOpenData = false;  // the solvers use the tables
  KitStandardTable Kit1ShortData, Kit2ShortData;
  KitStandardTable Kit1OpenData, Kit2OpenData;

  // The port-1 kit's characterised through; no port-2 counterpart.
  bool KitThruData = false;
  KitThruTable KitTData;
};

inline CalKitState& CalKit() { return platform::ModuleState<CalKitState>(); }

// One port's kit variables, by reference, so code that treats both ports alike
// (the kit file, the calibration file's [calkit] section) names each once.
struct CalKitPortRefs {
  std::string& Name;
  bool& Male;
  float& Koff2;
  KitOffsetValue& ShortDelay;
  float& Koff;
  KitOffsetValue& OpenDelay;
  double &CF0, &CF1, &CF2, &CF3;
  double& ShortL;
  KitOffsetValue& OffLoss2;
  KitOffsetValue& OffLoss1;
  bool& LoadData;
  bool& LoadTableRead;
  KitStandardTable& MData;
  bool& ShortOpenFlag;
  bool& ShortOpenData;
  KitStandardTable& ShortData;
  KitStandardTable& OpenData;
};
// port 1 or 2; any other is a subscript error.
CalKitPortRefs CalKitPort(CalKitState& k, int port);

// The kit part of the built-in defaults. The short inductances and the short
// and open tables keep what they held.
void SetCalKitDefaults(CalKitState& kit);

// What the standard models of one port read of its kit.
struct KitPortModel {
  double CF0 = 0, CF1 = 0, CF2 = 0, CF3 = 0;
  double ShortL = 0;
  double OpenDelay = 0, ShortDelay = 0;  // s
  double OffLoss1 = 0, OffLoss2 = 0;     // open, short; Gohm/s
  bool LoadData = false;
  bool ShortOpenData = false;
  const KitStandardTable* MData = nullptr;
  const KitStandardTable* ShortData = nullptr;
  const KitStandardTable* OpenData = nullptr;
};

// port: 1 or 2; any other number is a subscript error.
KitPortModel KitPort(const CalKitState& kit, int port);

// Why a kit name read from a file cannot be taken, empty when it can. The
// name is shown and offered as the kit file's own name in the kit folder,
// so it is one name of that folder's length: no folder separators, no
// control characters, not "." or "..", at most kTextBoxChars characters.
std::string KitNameProblem(std::string_view name);

// Why one port's model values describe no standard (a capacitance,
// inductance, delay or loss whose effect is not finite at any frequency an
// analyser reaches), empty when they do.
std::string KitModelProblem(double cf0, double cf1, double cf2, double cf3, double shortL,
                            double shortDelay, double openDelay, double shortLoss,
                            double openLoss);
