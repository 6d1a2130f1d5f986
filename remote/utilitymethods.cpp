// VNA_17R's utility-window methods: the four amplifier-test methods, which
// only convert their arguments for the windows' remote entry points, and the
// methods that show a window to the user.
#include "platform/numberargs.h"
#include "remote/remotestate.h"
#include "remote/utilitywindows.h"
#include "remote/vna17r.h"

namespace {
bool InstrumentReady() { return RemoteInstrument().InstReady != 0; }
void ShowIf(bool condition, const std::function<void()>& show) {
  if (condition && show) show();
}
}  // namespace

namespace com = platform::com;

// The cable losses have no range of their own; a loss that is no number
// would be stored with the calibration.
std::string VNA_17R::DoP1dBCal(float Loss1, float Loss2, double Ftest) {
  if (!com::Finite(Loss1) || !com::Finite(Loss2)) return "Error";
  if (!com::Finite(Ftest)) return "Error (invalid freq)";
  const auto& h = UtilityWindows().P1dBCal;
  return h ? h(Loss1, Loss2, Ftest, Remote().FreqMin) : "Error";
}

std::string VNA_17R::DoP1dBMeas() {
  const auto& h = UtilityWindows().P1dBMeas;
  return h ? h() : "Error";
}

std::string VNA_17R::DoAMPMCal(float Loss1, float Loss2, double Ftest) {
  if (!com::Finite(Loss1) || !com::Finite(Loss2) || !com::Finite(Ftest)) return "Error";
  const auto& h = UtilityWindows().AMPMCal;
  return h ? h(Loss1, Loss2, Ftest) : "Error";
}

std::string VNA_17R::DoAMPMMeas(float Ptest) {
  if (!com::InRange(Ptest, -60, 30)) return "Invalid level (AM to PM)";
  const auto& h = UtilityWindows().AMPMMeas;
  return h ? h(Ptest) : "Error";
}

void VNA_17R::SelectSigGen() { ShowIf(InstrumentReady(), UtilityWindows().ShowSigGen); }
void VNA_17R::SelectP1dB() { ShowIf(InstrumentReady(), UtilityWindows().ShowP1dB); }
void VNA_17R::SelectAMPM() { ShowIf(InstrumentReady(), UtilityWindows().ShowAMPM); }
void VNA_17R::SelectMixerFrm() { ShowIf(InstrumentReady(), UtilityWindows().ShowMixerFrm); }
void VNA_17R::SelectSaveMeas() { ShowIf(true, UtilityWindows().ShowSaveMeas); }
