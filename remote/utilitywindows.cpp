// The hooks of remote/utilitywindows.h on TavrinLink's builds of the signal
// generator, amplifier and measurement file windows.
#include "mixamp/AMtoPM.h"
#include "mixamp/MixerForm0.h"
#include "mixamp/P1dBForm.h"
#include "measfiles/SaveMeas.h"
#include "platform/formcontrols.h"
#include "remote/utilitywindows.h"
#include "siggen/FreqGen.h"

// Fills the hooks that VNA_17R's methods call, so it must run before them: an empty hook shows
// nothing or answers "Error". Each lambda captures nothing and asks for its window only when
// called.
void InstallUtilityWindows() {
  UtilityWindowHooks& h = UtilityWindows();
  h.ShowSigGen = [] { platform::controls::ShowModal(FreqGenWindow()); };
  h.ShowP1dB = [] { platform::controls::ShowModal(P1dBFormWindow()); };
  h.ShowAMPM = [] { platform::controls::ShowModal(AMtoPMWindow()); };
  h.ShowMixerFrm = [] { platform::controls::ShowModal(MixerForm0Window()); };
  h.ShowSaveMeas = [] { SaveMeasurements_Click(); };
  // ftest is in MHz but freqMinHz in Hz: after an open the caller passes 300000, which is 0.3 MHz.
  h.P1dBCal = [](float loss1, float loss2, double ftest, double freqMinHz) {
    return P1dBFormWindow().RemP1dBCal(loss1, loss2, ftest, freqMinHz);
  };
  h.P1dBMeas = [] { return P1dBFormWindow().RemP1dBMeas(); };
  h.AMPMCal = [](float loss1, float loss2, double ftest) {
    return AMtoPMWindow().RemAMPMCal(loss1, loss2, ftest);
  };
  // No range check here; DoAMPMMeas has already refused levels outside -60 to 30.
  h.AMPMMeas = [](float ptest) { return AMtoPMWindow().RemAMPMMeas(ptest); };
}
