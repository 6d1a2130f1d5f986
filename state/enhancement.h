#pragma once
// The main window's enhancement settings that calibration and the sweep read:
// the system impedance and the port-extension (reference-plane) values. The
// enhancement dialog writes them, the state file carries them, Apply Cal
// zeroes RefPlane and RefPlaneSet. Reached through Enhancement().
//
// The members start at the built-in defaults, so that a solver run before the
// defaults were set still sees a 50-ohm system.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/state.h"

// The reference-plane extensions: the active parameter's delay and, per
// parameter, the free-space-equivalent length (m, 0 = no extension) and its
// delay (s, length / c). The files keep the fields in this order.
struct RefPlaneRecord {
  double ActiveDelay = 0;
  double S11Length = 0, S21Length = 0;
  double S11Delay = 0, S21Delay = 0;
  double S22Length = 0, S12Length = 0;
  double S22Delay = 0, S12Delay = 0;

  static constexpr std::array<double RefPlaneRecord::*, 9> kFields = {
      &RefPlaneRecord::ActiveDelay, &RefPlaneRecord::S11Length, &RefPlaneRecord::S21Length,
      &RefPlaneRecord::S11Delay,    &RefPlaneRecord::S21Delay,  &RefPlaneRecord::S22Length,
      &RefPlaneRecord::S12Length,   &RefPlaneRecord::S22Delay,  &RefPlaneRecord::S12Delay};
  // Length and delay of "S11", "S21", "S12" or "S22"; nullptr for any other name.
  double* Length(std::string_view parameter);
  double* Delay(std::string_view parameter);
};

// Rows of EnhancementSettings::RefPlaneTable.
namespace refplane {
enum Table : int {
  WorkLength = 0, WorkDelay = 1, S11Length = 2, S21Length = 3, S11Delay = 4, S21Delay = 5,
  S22Length = 6, S12Length = 7, S22Delay = 8, S12Delay = 9, WorkLoss = 10, S11Loss = 11,
  S21Loss = 12, S12Loss = 13, S22Loss = 14,
};
inline constexpr double kC = 299792458;  // m/s
}  // namespace refplane

struct EnhancementSettings {
  float SysZo = 50;             // system impedance, ohms, 10..200; 50 = no conversion
  bool ConvertToSysZo = false;  // renormalise the corrected data to SysZo
  bool ExtZoMatch = false;

  double RefPlane = 0;  // m, free-space electrical length of the active parameter's extension
  RefPlaneRecord RefPlaneSet;
  float RefPlaneEr = 1;  // effective dielectric constant of the extension

  // Each parameter's extension loss, dB at 1 GHz, one way; scaled by the
  // square root of the frequency in GHz.
  double RefPlaneLossS11 = 0, RefPlaneLossS21 = 0, RefPlaneLossS12 = 0, RefPlaneLossS22 = 0;
  // The loss variable of "S11", "S21", "S12" or "S22"; nullptr for any other name.
  double* RefPlaneLossOf(std::string_view parameter);

  std::string RefPlaneUnits = "mm";  // unit of the last Apply: "cm", "mm", "ns" or "ps"
  double RefPlaneLoss = 0;           // dB at 1 GHz, one way, of the active parameter's extension
  int16_t RefPlaneMode = 0;          // 1: the per-point tables below replace delays and losses
  // Fifteen per-point tables, point p at index p - 1: work length, work
  // delay, S11 and S21 length, S11 and S21 delay, S22 and S12 length, S22 and
  // S12 delay, work loss, S11, S21, S12 and S22 loss.
  std::array<std::array<double, 10001>, 15> RefPlaneTable{};
  // The memory traces' companion S-parameters at SysZo, S11, S12, S21, S22,
  // each a real and an imaginary array (point p at index p - 1). The default
  // settings put 1e-6 into the real parts.
  std::array<std::array<double, 10001>, 8> EnhStore{};
};

inline EnhancementSettings& Enhancement() { return platform::ModuleState<EnhancementSettings>(); }

inline double* RefPlaneRecord::Length(std::string_view p) {
  return p == "S11" ? &S11Length : p == "S21" ? &S21Length : p == "S12" ? &S12Length
       : p == "S22" ? &S22Length : nullptr;
}
inline double* RefPlaneRecord::Delay(std::string_view p) {
  return p == "S11" ? &S11Delay : p == "S21" ? &S21Delay : p == "S12" ? &S12Delay
       : p == "S22" ? &S22Delay : nullptr;
}
inline double* EnhancementSettings::RefPlaneLossOf(std::string_view p) {
  return p == "S11" ? &RefPlaneLossS11 : p == "S21" ? &RefPlaneLossS21
       : p == "S12" ? &RefPlaneLossS12 : p == "S22" ? &RefPlaneLossS22 : nullptr;
}
