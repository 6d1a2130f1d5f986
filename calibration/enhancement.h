#pragma once
// The main window's enhancement settings that calibration and the sweep read:
// the system impedance and the port-extension (reference-plane) values. The
// enhancement dialog writes them, the state file carries them, Apply Cal
// zeroes RefPlane and RefPlaneSet. Reached through Enhancement().
//
// The members start at the built-in defaults, so that a solver run before the
// defaults were set still sees a 50-ohm system.
#include <array>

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
};

inline EnhancementSettings& Enhancement() { return platform::ModuleState<EnhancementSettings>(); }
