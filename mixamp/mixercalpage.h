#pragma once
// Reading a page of the mixer calibration file into a mixer window, and
// putting it into force: what the three windows' "Load cal and plan" share.
// A page is read whole into copies first; only then does anything change,
// so a file cut short or holding a value out of range leaves the window and
// the instrument selection as they were.
#include <QListWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/senders.h"
#include "mixamp/SelectInstrument.h"
#include "mixamp/instrumentstate.h"
#include "mixamp/mixercalfile.h"
#include "mixamp/mixercalvalues.h"
#include "mixamp/mixerwindow_util.h"
#include "platform/rterror.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "state/sweepstate.h"

namespace mixer_window {

// The frame of page `page`: false, having said so, for a file that is not a
// mixer file or holds another page (`wrongPage` is the window's own text).
inline bool MixerCalFrameAccepted(rt::TextReader& r, int page, const char* wrongPage) {
  switch (mixamp::ReadMixerCalFrame(r, page)) {
    case mixamp::MixerCalFrame::NotMixerFile:
      ui::MsgBox("Not a valid mixer measurement file. Aborting.");
      return false;
    case mixamp::MixerCalFrame::WrongPage:
      ui::MsgBox(wrongPage);
      return false;
    case mixamp::MixerCalFrame::Ok:
      break;
  }
  return true;
}

// What the isolation and compression pages hold beside their window's own
// values: the sections [instruments], [options] and [P2Cable].
struct MixerCalShared {
  int loRow = 0, meterRow = 0;  // the selection window's list rows
  int16_t gpib = 0;
  bool check1 = false, check2 = false;
  double cable = 0;  // dB, port 2
};

// A section of the page's own, read by `read` from where its name ends.
struct MixerCalSection {
  const char* name;
  std::function<void()> read;
};

// Page `page` after its frame, to the end of the file: the shared sections
// into `shared`, the page's own by `own`. False when the frame was refused
// (and said so); raises rt::Error on a field that does not read, a value out
// of range, or a section missing (a file cut between two sections).
inline bool ReadMixerCalPage(rt::TextReader& r, int page, const char* wrongPage, MixerCalShared& shared,
                             std::initializer_list<MixerCalSection> own) {
  if (!MixerCalFrameAccepted(r, page, wrongPage)) return false;
  const std::string name = r.Name();
  const std::vector<MixerCalSection> sections(own);
  bool instruments = false, options = false, cable = false;
  std::vector<bool> seen(sections.size(), false);
  while (!r.Eof()) {
    namespace mv = mixamp::values;
    const std::string item = mv::SectionWord(r);
    if (item == "[instruments]") {
      shared.loRow = mv::IntValue(r, mv::LoRow);
      shared.meterRow = mv::IntValue(r, mv::MeterRow);
      shared.gpib = mv::IntValue(r, mv::GpibAddress);
      instruments = true;
    } else if (item == "[options]") {
      shared.check1 = mv::IntValue(r, mv::CheckValue) != 0;
      shared.check2 = mv::IntValue(r, mv::CheckValue) != 0;
      options = true;
    } else if (item == "[P2Cable]") {
      shared.cable = mv::Value(r, mv::CableLoss);
      cable = true;
    } else {
      for (size_t k = 0; k < sections.size(); ++k)
        if (item == sections[k].name) {
          sections[k].read();
          seen[k] = true;
        }
    }
  }
  bool whole = instruments && options && cable;
  for (bool s : seen) whole = whole && s;
  if (!whole) rt::Raise(62, name, std::string(rt::ErrorText(62)) + " (" + name + ")");
  return true;
}

// The instrument rows and GPIB address of a page read whole, into the
// selection window; the instruments count as there until its Apply looks.
inline void SelectPageInstruments(SelectInstrument& inst, int loRow, int meterRow, int16_t gpib) {
  inst.List1->setCurrentRow(loRow);
  inst.List2->setCurrentRow(meterRow);
  inst.Set_LO_GPIB_Add(gpib);
  auto& ex = ExternalInstruments();
  ex.LOSourceConnected = ex.LOSourceFound = -1;
}

// The page's IF bandwidth, and the port-1 level when the page sets the test
// level: sent now when no sweep runs, else between two sweeps.
inline void ApplyPageBandwidth(int16_t bwIndex, bool level) {
  Senders().IFBWIndexSet = bwIndex;
  SweepState& s = Sweep();
  if (s.SweepIdle)
    SetBandwidth();
  else
    s.BandwidthChangePending = true;
  if (!level) return;
  if (s.SweepIdle) {
    SetPort1Level(Senders().LevelMode);
    s.LevelChangePending = false;
  } else {
    s.LevelChangePending = true;
  }
}

// Once the window shows the page: the selection's Apply, then the page's
// cable loss (an internal meter's search sets it to 0), and a word when the
// instruments were not found.
inline void ConnectPageInstruments(SelectInstrument& inst, const double* cable, bool initInternalMeter) {
  inst.Command1_Click();
  if (cable) inst.Set_P2_CableLoss(*cable);
  if (initInternalMeter) inst.Init_Int_PwrMeter();
  if (ExternalInstruments().LOSourceConnected == 0)
    ui::MsgBox("External instrument(s) (LO source / power meter) not found. Please select and apply manually.");
}

}  // namespace mixer_window
