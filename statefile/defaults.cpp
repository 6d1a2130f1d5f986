/*
 * Sets the instrument state to its start values: sweep plan, calibration, enhancement, display,
 * markers, limits and calibration kit. SetDefaultSettings runs one helper per area, each writing
 * straight into shared state objects reached through accessor functions. The sweep plan must come
 * first, because the calibration helper divides by its point count. Once the state is complete,
 * the file controls, the graph picture and the kit windows are brought into line through push
 * calls and optional hooks.
 */
#include "statefile/defaults.h"

#include "calibration/calkit.h"
#include "graph/displaycolours.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "state/markerstate.h"
#include "platform/ui.h"
#include "rfmath/complex.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/filecontrols.h"
#include "state/graphsettings.h"
#include "state/hooks.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "statefile/calstatusfile.h"
#include "sweep/deembed.h"
#include "trace/timedomain.h"
#include "trace/trace.h"

namespace statefile {

namespace {

void SweepDefaults() {
  SweepPlanState& p = Plan();
  p.FreqUnit = 1e6;
  p.NumPoints = 101;
  p.FreqStart = 300000;
  p.FreqStop = 6e9;
  // N points span N - 1 steps: 5.9997e9 Hz over 100 steps gives 59.997 MHz. Start, stop, step,
  // centre and span are stored separately, so a change to one means changing the others by hand;
  // the centre is (300000 + 6e9) / 2.
  p.FreqStep = 5.9997e9 / (p.NumPoints - 1);
  p.FreqCentre = 3.00015e9;
  p.FreqSpan = 5.9997e9;
  p.CWMode = false;
  p.CWTimePerPoint = p.CWTimeLoaded = 2.0f;
  p.SweepLoaded = false;
  p.TestLevel = 0;
  p.IFBWIndex = 0;

  SweepState& s = Sweep();
  s.SweepRunning = false;
  s.SweepIdle = true;
  s.ShutdownRequested = s.RestartTimer1 = false;
  s.NumAverages = 1;
  s.TriggerMode = s.TriggerModeNew = 0;
  s.RedrawTick = false;
  s.Timer1Ticks = 0;
  s.Timer1Busy = false;

  SenderState& snd = Senders();
  snd.LevelMode = 1;
  snd.IFBWIndexSet = 0;
  snd.ExtraSynthSettling = 0;
  PointTableDownload().DownloadModeFlags = {0, 0};
  Traces().SmoothPercent = 0;
}

void CalibrationDefaults() {
  CalibrationState& c = Cal();
  SetCalibrationDefaults(c);  // flags, kind "both", terms 0..35
  c.CalPlan.CalFreqStart = 3000000;
  c.CalPlan.CalFreqStop = 3e9;
  c.CalPlan.CalFreqStep = 5.9997e9 / (Plan().NumPoints - 1);
  Link().CorrectionsOff = false;

  CorrectedDataState& d = CorrectedData();
  d.S11Re.fill(1e-6);
  d.S22Re.fill(1e-6);
  for (auto* a : {&d.S11Im, &d.S22Im, &d.S21Re, &d.S21Im, &d.S12Re, &d.S12Im}) a->fill(0);
  d.PlanPoints = 0;  // nothing measured: the graphs stay empty until a sweep
  PointReaders().FacCorrPoint[0].fill(0);
  PointReaders().FacCorrPoint[2].fill(0);
}

void EnhancementDefaults() {
  EnhancementSettings& e = Enhancement();
  e.SysZo = 50;
  e.ConvertToSysZo = false;
  e.RefPlane = 0;
  e.RefPlaneSet = {};
  e.RefPlaneUnits = "mm";
  e.RefPlaneEr = 1;
  for (size_t k = 0; k < e.EnhStore.size(); ++k) e.EnhStore[k].fill(k % 2 == 0 ? 1e-6 : 0);
  TempCompensation().CompTemperature = 36;

  DeembedState& de = Deembedding();
  de.DeembedOn = false;
  for (size_t k = 0; k < de.FixtureNet.size(); ++k) {
    // The remainder gives the array's place within its port, so each port gets the same pattern:
    // transmission 1 + j0 and everything else 0, an ideal through that leaves a measurement
    // unaltered.
    const size_t f = k % fixture::kArraysPerPort;
    de.FixtureNet[k].fill(f == fixture::S21Re || f == fixture::S12Re ? 1.0 : 0.0);
  }

  SweepPlanState& p = Plan();
  p.TimeStart = -5.0;
  p.TimeStop = 57.5;
  // The window from -5.0 to 57.5 is 62.5 wide, and 1023 steps mean 1024 points with both ends
  // included.
  p.TimeStep = 62.5 / 1023;
  TimeDomain().TDDCMode = "Auto";
  TimeDomain().TDWindow = "Rect";
  // The file carries this value unchanged, so without the reset one read earlier would go into the
  // next file written.
  StateFile().LevelReserved = 0;
}

void DisplayDefaults() {
  GraphState& g = Graphs();
  for (int c = 1; c <= graph::kChannels; ++c) {
    GraphSettings& s = g.GraphSetup(c);
    s.Units = "dB";
    s.RefValue = 0;
    s.RefPosition = 4;
    s.Scale = 10;
    s.Parameter = "S11";
    s.Format = "LogMag";
    s.ActiveChannel = false;
    s.MemoryValid = false;
    s.LimitsOn = false;
  }
  LimitState& lim = Limits();
  TraceState& tr = Traces();
  for (int c = 1; c <= graph::kChannels; ++c) {
    float* row = lim.LimitData.Row(c);
    double* mem = tr.TraceDataMem.Row(c);
    // Covers kMaxPoints, not the current NumPoints, so a later increase in points finds no stale
    // limits or memory values. Each point holds a pair at 2p and 2p + 1; as p starts at 1,
    // elements 0 and 1 stay untouched.
    for (int p = 1; p <= kMaxPoints; ++p) {
      row[2 * p] = kNoUpperLimit;
      row[2 * p + 1] = kNoLowerLimit;
      mem[2 * p] = 1;
      mem[2 * p + 1] = 0;
    }
  }
  g.DisplayData = "Data";
  Graphs().DisplayOption = 1;
  g.ConvertMarkerReadout.Items.fill(false);
  g.ShowGraphValues = false;
  g.UserLabels.fill(" ");

  MarkerState& m = Markers();
  m.MarkersOn = false;
  for (int k = 1; k <= kMarkerCount; ++k) {
    MarkerSettings& s = m.MarkerSetup(k);
    s.Displayed = s.Reference = s.Active = false;
  }
  m.MarkerTraceSel.fill(0);

  lim.LimitsActive = lim.LimitAlarm = lim.LimitFail = false;
  for (int c = 1; c <= graph::kChannels; ++c) lim.ChannelLimitFail(c) = false;

  SetDefaultColours();
  DisplayColours().PrintWithDefaultColours = true;
}

}  // namespace

void SetDefaultSettings() {
  SweepDefaults();  // NumPoints first: the steps are computed from it
  CalibrationDefaults();
  EnhancementDefaults();
  DisplayDefaults();
  SetCalKitDefaults(CalKit());

  FileControlsState& c = FileControls();
  c.SmoothOn = false;
  // PushControl receives just the control's name, so the value has to be stored beforehand.
  PushControl(FileControl::SmoothOn);
  c.DisplayMode = 0;
  PushControl(FileControl::DisplayMode);
  if (const auto& prepare = StateFileHost().PrepareGraphPicture) prepare();

  ShowCalKitValues();
  // Pending window events are handled inside this call, and their handlers may read the state, so
  // it comes after everything is set.
  platform::ui::DoEvents();
}

// Each hook is tested separately, so a program that installs one or neither can still call this.
// The names are read at the moment of the call, hence it follows SetCalKitDefaults.
void ShowCalKitValues() {
  if (const auto& show = StateFileHost().ShowCalKitValues) show();
  if (const auto& names = CalWindowHooks().ShowKitNames)
    names(CalKit().Kit1Name, CalKit().Kit2Name);
}

}  // namespace statefile
