/*
 * Holds the automation interface's own state: averagers made on demand, the marking of derived
 * tables for rebuilding, and the start defaults. InitRemoteDefaults works down the shared records
 * in an order that matters where one value is computed from another, as the steps are from the
 * point count. It marks the derived tables stale once the traces and plan have changed, and lets
 * window events in last.
 */
#include "remote/remotestate.h"

#include "calibration/calkit.h"
#include "link/cwtiming.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "platform/ui.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/sweepstate.h"
#include "sweep/deembed.h"
#include "trace/timedomain.h"
#include "trace/trace.h"

// n runs from 1 to 8. For any other number at() throws std::out_of_range; n = 0 does too, because
// n - 1 wraps to a huge index.
MovingAver& RemoteState::Averager(int n) {
  auto& a = averagers_.at(static_cast<size_t>(n - 1));
  if (!a) a = std::make_shared<MovingAver>();
  return *a;
}

int RemoteState::AveragersCreated() const {
  int n = 0;
  for (const auto& a : averagers_) n += a ? 1 : 0;
  return n;
}

void MarkAllDerivedStale() {
  RemoteState& remote = Remote();
  remote.GroupDelayStale.fill(true);
  remote.MemGroupDelayStale.fill(true);
  remote.TimeDomainStale.fill(true);
}

void InitRemoteDefaults() {
  SweepPlanState& plan = Plan();
  SweepState& sweep = Sweep();
  CalibrationState& cal = Cal();
  CalKitState& kit = CalKit();
  EnhancementSettings& enh = Enhancement();
  DeembedState& fixture = Deembedding();
  CorrectedDataState& data = CorrectedData();
  PointReaderState& readers = PointReaders();

  Link().CorrectionsOff = false;  // CalPlanKept = 0: the point readers apply the factory correction
  RemoteInstrument().DcOffsets.fill(0.0);
  enh.SysZo = 50;
  enh.ConvertToSysZo = false;

  sweep.SweepRunning = false;
  sweep.SweepIdle = true;
  plan.SweepLoaded = false;
  plan.NumPoints = 101;
  sweep.RestartTimer1 = false;
  plan.FreqUnit = 1e6;
  plan.FreqStart = 300000;
  plan.FreqStop = 6e9;
  // NumPoints is already 101, so the step is 59.997 MHz and the last point lands on 6 GHz.
  plan.FreqStep = 5.9997e9 / (plan.NumPoints - 1);
  plan.FreqCentre = 3.00015e9;
  plan.FreqSpan = 5.9997e9;
  plan.CWMode = false;
  plan.CWTimePerPoint = 2.0f;
  plan.CWTimeLoaded = 2.0f;

  cal.CalPlan.CalFreqStart = 3e6;
  cal.CalPlan.CalFreqStop = 3e9;
  cal.CalPlan.CalFreqStep = (plan.FreqStop - plan.FreqStart) / (plan.NumPoints - 1);

  // Kit flags and tables (steps 5 and 8) with the kit values of step 18; the
  // short inductances keep what they held.
  SetCalKitDefaults(kit);

  cal.CalOn = cal.CalS11 = cal.CalS21 = cal.CalS11S21 = cal.Cal12Term = false;
  cal.EnhancedIsolation = 1;

  plan.TimeStart = -5;
  plan.TimeStop = 57.5;
  // 1024 points have 1023 intervals: 62.5 ns over 1023 is about 0.0611 ns.
  plan.TimeStep = (plan.TimeStop - plan.TimeStart) / 1023;
  TimeDomainState& td = TimeDomain();
  td.TDDCMode = "Auto";
  td.TDWindow = "Rect";

  plan.TestLevel = 0;
  sweep.NumAverages = 1;
  plan.IFBWIndex = 0;
  Senders().IFBWIndexSet = 0;
  sweep.TriggerMode = 0;
  sweep.TriggerModeNew = 0;
  Traces().SmoothPercent = 0;
  cal.CalTypeWord = "both";

  enh.RefPlane = 0;
  for (const char* p : {"S11", "S21", "S12", "S22"}) {
    *enh.RefPlaneSet.Length(p) = 0;
    *enh.RefPlaneSet.Delay(p) = 0;
  }
  enh.RefPlaneEr = 1.0f;
  enh.RefPlaneUnits = "mm";
  Graphs().DisplayData = "Data";
  cal.CalInterpolated = false;

  // A reflection of 1e-6 reads as -120 dB, where an exact 0 would have no logarithm.
  data.S11Re.fill(1e-6);
  data.S11Im.fill(0);
  data.S22Re.fill(1e-6);
  data.S22Im.fill(0);
  for (auto* a : {&data.S21Re, &data.S21Im, &data.S12Re, &data.S12Im}) a->fill(0);
  for (int k = 0; k < term::kDefaulted; ++k) cal.ErrorTerms[k].fill(0.0);  // 36..53 stay
  for (int k = 0; k < 8; ++k) enh.EnhStore[static_cast<size_t>(k)].fill(k % 2 == 0 ? 1e-6 : 0.0);
  // The default fixture is an ideal through: the real parts of S21 and S12 are 1 and all else is
  // 0, so removing it changes nothing.
  for (int port : {fixture::kPort1, fixture::kPort2}) {
    for (int k = 0; k < fixture::kArraysPerPort; ++k) {
      const bool through = k == fixture::S21Re || k == fixture::S12Re;
      fixture.FixtureNet[static_cast<size_t>(port + k)].fill(through ? 1.0 : 0.0);
    }
  }
  for (auto& a : readers.FacCorrPoint) a.fill(0);
  fixture.DeembedOn = false;
  // The traces, the plan and the time-domain settings above all changed.
  MarkAllDerivedStale();

  PointTableDownload().DownloadModeFlags = {0, 0};
  Senders().ExtraSynthSettling = 0;
  InitFreqLevel();
  // Comes last, so that a window handler run here finds the defaults complete.
  platform::ui::DoEvents();
}
