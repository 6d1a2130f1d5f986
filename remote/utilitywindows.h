#pragma once
// The utility windows VNA_17R shows or drives: the simple signal generator,
// the P1dB and AM-to-PM windows (and their remote entry points), the mixer
// measurement chooser and the
// measurement file window. TavrinLink's window library installs the hooks
// for the client's apartment (InstallRemoteWindows); unset hooks show
// nothing and answer "Error".
#include <functional>
#include <string>

#include "platform/state.h"

struct UtilityWindowHooks {
  // Each shows its window modally and returns when the user closes it.
  std::function<void()> ShowSigGen, ShowP1dB, ShowAMPM, ShowMixerFrm, ShowSaveMeas;
  // P1dBForm.RemP1dBCal (Loss1, Loss2 dB, Ftest MHz, the lowest plan
  // frequency in Hz) and RemP1dBMeas; AMtoPM.RemAMPMCal and RemAMPMMeas
  // (Ptest dBm).
  std::function<std::string(float, float, double, double)> P1dBCal;
  std::function<std::string()> P1dBMeas;
  std::function<std::string(float, float, double)> AMPMCal;
  std::function<std::string(float)> AMPMMeas;
};
inline UtilityWindowHooks& UtilityWindows() { return platform::ModuleState<UtilityWindowHooks>(); }
