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

#include "platform/state.h"

struct EnhancementSettings {
  float SysZo = 50;             // system impedance, ohms, 10..200; 50 = no conversion
  bool ConvertToSysZo = false;  // renormalise the corrected data to SysZo
  bool ExtZoMatch = false;

  double RefPlane = 0;                 // m, free-space electrical length of the extension
  std::array<double, 9> RefPlaneSet{};
  float RefPlaneEr = 1;                // effective dielectric constant of the extension

  // Port extension per parameter: length (m, 0 = off), one-way delay (s,
  // length / 299792458) and loss (dB per square root of the frequency in GHz,
  // one way).
  double RefPlaneLenS11 = 0, RefPlaneLenS21 = 0, RefPlaneLenS12 = 0, RefPlaneLenS22 = 0;
  double RefPlaneDelayS11 = 0, RefPlaneDelayS21 = 0, RefPlaneDelayS12 = 0, RefPlaneDelayS22 = 0;
  double RefPlaneS11 = 0, RefPlaneS21 = 0, RefPlaneS12 = 0, RefPlaneS22 = 0;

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
