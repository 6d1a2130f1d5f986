// START and STOP, the four continuous sweep loops and the redraw tick.
#include "sweep/sweeploops.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

#include "link/cwtiming.h"
#include "link/exchange.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "rfmath/movingaver.h"
#include "state/calstate.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/limittest.h"
#include "trace/trace.h"

SweepHostHooks& SweepHost() { return platform::ModuleState<SweepHostHooks>(); }

namespace {

namespace ui = platform::ui;
namespace clk = platform::clock;

constexpr int kRedrawIntervalMs = 300;
// The longest a pass waits with nothing arriving: what ends a wait sooner
// is an event, or the time the instrument's next bytes are due; a back end
// that cannot be woken (a thread without an event loop) looks again after
// this.
constexpr uint32_t kLongestWaitMs = 20;
// The shortest: records that come faster are read a few at a time. Each
// sleep and wake costs the processor about as much as reading a few points
// (some 0.1 ms on a virtual machine), so waking for every point of a fast
// sweep would keep a tenth of a core busy; 4 ms is far below the redraw's
// 300 ms.
constexpr uint32_t kShortestWaitMs = 4;

// How long a pass that found no byte waiting may wait: until the link says
// the next bytes come (at least kShortestWaitMs), never past the time-out,
// which fires once the elapsed time exceeds it. 0 when the link cannot tell:
// it is asked again at once.
uint32_t WaitMs(uint32_t since, double timeoutMs) {
  uint32_t ms = UsbArrivalWaitMs();
  if (ms == 0) return 0;
  ms = std::clamp(ms, kShortestWaitMs, kLongestWaitMs);
  const double left = timeoutMs - static_cast<double>(clk::Elapsed(since));
  if (left < ms) ms = left < 0 ? 0 : static_cast<uint32_t>(left) + 1;
  return ms;
}

void Timer1(bool on) {
  if (auto& h = Form1Host(); h.SetTimer1Enabled) h.SetTimer1Enabled(on);
}
void Timer4(bool on) {
  if (auto& h = SweepHost(); h.SetTimer4Enabled) h.SetTimer4Enabled(on);
}
void Redraw() {
  if (auto& h = SweepHost(); h.RedrawGraphs) h.RedrawGraphs(true);
}
void HideUpdating() {
  if (auto& h = SweepHost(); h.HideUpdating) h.HideUpdating();
}
void TriggerOptions(bool enabled) {
  if (auto& h = SweepHost(); h.SetTriggerOptionsEnabled) h.SetTriggerOptionsEnabled(enabled);
}
void PaintButtons(bool sweeping) {
  if (auto& h = SweepHost(); h.PaintSweepButtons) h.PaintSweepButtons(sweeping);
}
bool Ask(const std::function<bool()>& f) { return f ? f() : false; }

void Panel5(const std::string& text) {
  if (auto& p = MainStatusPanels(); p.SetText) p.SetText(5, text);
}
void ShowSweepStatus(const char* text) {
  Sweep().SweepStatusText = text;
  Panel5(Sweep().SweepStatusText);
}

struct LoopSpec {
  bool (*headCheck)();
  const char* refusalText;
  const char* refusalTitle;
  int probeIcon;
  const char* probeTitle;
  bool twoDirection;  // "YE" and "A", else "Ye" (S21 only) and "F"
  bool oneDirectionSetup;
  int averagers;  // SweepAver1 .. SweepAverN
  int16_t SweepState::*counter;
  void (*process)();
  int timeoutIcon;
  const char* timeoutTitle;
  const char* limitKey;
  // The parameters the loop formats, in its order.
  const char* const* formats;
  int formatCount;
};

void InitAveragers(int count) {
  SweepState& sw = Sweep();
  const int32_t points = sweeploops::BoundedPoints();
  MovingAver* a[4] = {&sw.SweepAver1(), &sw.SweepAver2(), &sw.SweepAver3(), &sw.SweepAver4()};
  for (int i = 0; i < count; ++i) a[i]->init(points, sw.NumAverages);
}

void StopHandshake(bool purgeFirst) { StopSweep(purgeFirst); }

// Applies what the controls only flagged during the sweep.
void BetweenSweeps(const LoopSpec& s) {
  SweepState& sw = Sweep();
  SweepPlanState& p = Plan();
  if (sw.AverChangePending) {
    if (Ask(SweepHost().AverOnSelected)) {
      sw.NumAverages = sw.AveragesSetting;
      ShowAveragesCount();
    } else if (sw.AverOffPending) {
      sw.NumAverages = 1;
      ShowAveragesCount();
      sw.AverOffPending = false;
    }
    if (sw.NumAverages > 1) InitAveragers(s.averagers);
  }
  if (sw.TriggerModeNew != sw.TriggerMode) SetTriggerMode();
  if (p.CWMode && p.CWTimeLoaded != p.CWTimePerPoint) {
    SetCwTimePerPoint(true, p.CWTimeLoaded);
    Redraw();
  }
  HideUpdating();
  if (Limits().LimitAlarm && Limits().LimitsActive) LimitTest(s.limitKey);
  if (sw.BandwidthChangePending) {
    SetBandwidth();
    sw.BandwidthChangePending = false;
  }
  if (sw.LevelChangePending) {
    SetPort1Level(Senders().LevelMode);
    sw.LevelChangePending = false;
  }
  if (Graphs().DisplayData == "Data+" && Ask(SweepHost().MemoryHoldActive)) Redraw();
}

// Back to idle from a failure inside the loop, with the controls as after a
// STOP so that START, Calibration and Exit work again.
void ReturnToIdle() {
  SweepState& sw = Sweep();
  sw.SweepRunning = false;
  ShowSweepStatus("Sweep Off");
  StopMeasurement_Click();
  sw.SweepIdle = true;
}

// The data a discarded sweep puts back.
void KeepSweepData(int32_t points) {
  SweepEngineState& e = SweepEngine();
  const RawDataState& r = RawData();
  const CorrectedDataState& d = CorrectedData();
  const auto n = static_cast<std::ptrdiff_t>(points);
  auto keep = [n](const auto& from, auto& to) { std::copy(from.begin(), from.begin() + n, to.begin()); };
  keep(r.RawS11Re, e.KeptRaw.RawS11Re), keep(r.RawS11Im, e.KeptRaw.RawS11Im);
  keep(r.RawS21Re, e.KeptRaw.RawS21Re), keep(r.RawS21Im, e.KeptRaw.RawS21Im);
  keep(r.RawS12Re, e.KeptRaw.RawS12Re), keep(r.RawS12Im, e.KeptRaw.RawS12Im);
  keep(r.RawS22Re, e.KeptRaw.RawS22Re), keep(r.RawS22Im, e.KeptRaw.RawS22Im);
  keep(d.S11Re, e.KeptCorrected.S11Re), keep(d.S11Im, e.KeptCorrected.S11Im);
  keep(d.S21Re, e.KeptCorrected.S21Re), keep(d.S21Im, e.KeptCorrected.S21Im);
  keep(d.S12Re, e.KeptCorrected.S12Re), keep(d.S12Im, e.KeptCorrected.S12Im);
  keep(d.S22Re, e.KeptCorrected.S22Re), keep(d.S22Im, e.KeptCorrected.S22Im);
  e.KeptCorrected.PlanPoints = d.PlanPoints;
}

void PutBackSweepData(const LoopSpec& s, int32_t points) {
  const SweepEngineState& e = SweepEngine();
  RawDataState& r = RawData();
  CorrectedDataState& d = CorrectedData();
  const auto n = static_cast<std::ptrdiff_t>(points);
  auto put = [n](const auto& from, auto& to) { std::copy(from.begin(), from.begin() + n, to.begin()); };
  put(e.KeptRaw.RawS11Re, r.RawS11Re), put(e.KeptRaw.RawS11Im, r.RawS11Im);
  put(e.KeptRaw.RawS21Re, r.RawS21Re), put(e.KeptRaw.RawS21Im, r.RawS21Im);
  put(e.KeptRaw.RawS12Re, r.RawS12Re), put(e.KeptRaw.RawS12Im, r.RawS12Im);
  put(e.KeptRaw.RawS22Re, r.RawS22Re), put(e.KeptRaw.RawS22Im, r.RawS22Im);
  put(e.KeptCorrected.S11Re, d.S11Re), put(e.KeptCorrected.S11Im, d.S11Im);
  put(e.KeptCorrected.S21Re, d.S21Re), put(e.KeptCorrected.S21Im, d.S21Im);
  put(e.KeptCorrected.S12Re, d.S12Re), put(e.KeptCorrected.S12Im, d.S12Im);
  put(e.KeptCorrected.S22Re, d.S22Re), put(e.KeptCorrected.S22Im, d.S22Im);
  // The first sweep of a plan put back has nothing of it to show.
  d.PlanPoints = e.KeptCorrected.PlanPoints;
  // The display follows the data put back, from the first point on.
  for (int f = 0; f < s.formatCount; ++f) {
    const std::string_view parameter = s.formats[f];
    const bool s11 = parameter == "S11", s21 = parameter == "S21", s12 = parameter == "S12";
    const auto& re = s11 ? d.S11Re : s21 ? d.S21Re : s12 ? d.S12Re : d.S22Re;
    const auto& im = s11 ? d.S11Im : s21 ? d.S21Im : s12 ? d.S12Im : d.S22Im;
    FormatTraceBlock(re.data(), im.data(), 1, points, parameter, 0);
  }
  if (auto& h = SweepHost(); h.DrawMarkers) h.DrawMarkers();
}

enum class SweepEnd { Complete, Discarded, TimedOut };

// A sweep whose records did not frame: the instrument is stopped, the link
// emptied, the data of the last good sweep put back and shown, and the user
// told once; the loop then starts the next sweep clean.
void DiscardSweep(const LoopSpec& s, int32_t points, FrameFault fault) {
  StopHandshake(true);
  DelayMs(100);
  UsbPurge();
  PutBackSweepData(s, points);
  SweepState& sw = Sweep();
  // The averagers took the discarded points in.
  if (sw.NumAverages > 1) InitAveragers(s.averagers);
  const std::string text = FrameFaultText(fault);
  if (auto& p = MainStatusPanels(); p.SetText) {
    p.SetText(3, text);
    if (p.Refresh) p.Refresh();
  }
  // Timer2 puts the calibration status back, as after an overload warning.
  if (auto& h = OverloadHost(); h.StartTimer2) h.StartTimer2();
  if (auto& h = SweepHost(); h.WriteLogLine) h.WriteLogLine(text);
}

// One sweep: "F" or "A", then records until the sweep is complete, a stop
// has been handshaken, the records stop framing, or the time-out.
SweepEnd OneSweep(const LoopSpec& s, int32_t points, CountedReply::Empty empty) {
  SweepState& sw = Sweep();
  SweepEngineState& engine = SweepEngine();
  // A CW output written over the plan's points since the last sweep (a
  // utility run between sweeps) would sweep them at its frequency.
  if (!RestoreSweepPointsUnderCw()) {
    ReturnToIdle();
    return SweepEnd::TimedOut;
  }
  engine.Fault = FrameFault::None;
  CountedReply exchange(empty);
  engine.Exchange = &exchange;
  struct Done {
    ~Done() { SweepEngine().Exchange = nullptr; }
  } done;
  UsbWrite(s.twoDirection ? protocol::SweepAll() : protocol::SweepForward());
  const double timeout = sweeploops::TimeoutMs(Plan().IFBWIndex, points);
  int16_t& counter = sw.*s.counter;
  counter = 0;
  uint32_t since = clk::Now();  // the deadline is since + timeout
  Link().InstrumentNotFound = false;
  int32_t waitingBefore = 0;
  bool stopDone = false;
  for (;;) {
    const int32_t waiting = UsbBytesWaiting();
    if (waiting > 0) {
      const int16_t before = counter;
      s.process();
      // Only new data restart the time-out: a part record that never
      // completes must not hold the loop forever.
      if (counter != before || waiting != waitingBefore) since = clk::Now();
      Panel5(sw.SweepStatusText);
    } else if (sw.TriggerMode > 0) {
      Panel5("Trig?");
    }
    waitingBefore = waiting;
    // Waiting for a trigger takes as long as it takes.
    if (sw.TriggerMode > 0) since = clk::Now();

    if (engine.Fault != FrameFault::None) {
      DiscardSweep(s, points, engine.Fault);
      return SweepEnd::Discarded;
    }
    if (static_cast<double>(clk::Elapsed(since)) > timeout) {
      // Part of a record that never completes: the instrument answered, the
      // stream lost its step.
      if (sw.SweepRunning && UsbBytesWaiting() > 0) {
        DiscardSweep(s, points, FrameFault::PartRecord);
        return SweepEnd::Discarded;
      }
      Link().InstrumentNotFound = true;
      UsbPurge();
      // The points of this sweep read so far would stand beside the last
      // sweep's rest as one trace.
      PutBackSweepData(s, points);
      if (sw.NumAverages > 1) InitAveragers(s.averagers);
      if (sw.SweepRunning) ui::MsgBox("No Response", s.timeoutIcon, s.timeoutTitle);
      // Leave the instrument stopped, so no late record meets the next START.
      StopHandshake(false);
      UsbPurge();
      ReturnToIdle();
      return SweepEnd::TimedOut;
    }
    if (counter >= points) {
      // Every record read, yet bytes remain: some record took stray bytes.
      if (!exchange.Framed()) {
        DiscardSweep(s, points,
                     exchange.Unbroken() ? FrameFault::BytesLeftOver : FrameFault::LinkRecovered);
        return SweepEnd::Discarded;
      }
      KeepSweepData(points);
      return SweepEnd::Complete;
    }

    // With nothing waiting this pass, the events run while the loop waits
    // for the instrument's next bytes, rather than the loop asking again at
    // once; STOP or a timer's event ends the wait as soon as it comes.
    if (waiting > 0)
      ui::DoEvents();
    else
      ui::WaitForEvents(WaitMs(since, timeout));

    if (!sw.SweepRunning && !stopDone) {
      const bool dataWaiting = UsbBytesWaiting() > 0;
      // Free run with nothing waiting: the next data (or the time-out) end it.
      if (dataWaiting || sw.TriggerMode > 0) {
        StopHandshake(dataWaiting);
        counter = static_cast<int16_t>(points);
        stopDone = true;
        Timer4(false);
        UsbPurge();
        DelayMs(100);
        return SweepEnd::Complete;
      }
    }
  }
}

// The Calibration button pressed during the sweep opens its window once the
// loop is idle, however the loop ended: left pending, it would open unasked
// at the end of some later sweep.
void OpenRequestedCalibration() {
  SweepState& sw = Sweep();
  if (!sw.CalStepState) return;
  sw.CalStepState = false;
  // The program ends or starts again: the window would open over that.
  if (sw.ShutdownRequested || sw.RestartRequested) return;
  if (auto& h = SweepHost(); h.ShowCalibrationWindow) h.ShowCalibrationWindow();
}

void RunLoop(const LoopSpec& s) {
  SweepState& sw = Sweep();
  if (!s.headCheck()) {
    ui::MsgBox(s.refusalText, ui::vbExclamation, s.refusalTitle);
    ReturnToIdle();
    return;
  }

  Timer1(false);
  CheckInstrument();
  if (Link().InstrumentNotFound) {
    ui::MsgBox("No Response", s.probeIcon, s.probeTitle);
    Timer1(true);
    UsbPurge();
    ReturnToIdle();
    return;
  }
  // A bandwidth chosen during a sweep that ended without its between-sweeps
  // step (a time-out, an error) is still pending: the bar already shows it,
  // so the first sweep of this START runs at it.
  if (Sweep().BandwidthChangePending) {
    SetBandwidth();
    Sweep().BandwidthChangePending = false;
  }
  if (s.twoDirection) {
    UsbWrite(protocol::TwoDirectionSetup());
    DelayMs(Plan().IFBWIndex >= 6 ? 1000 : 350);
  } else if (s.oneDirectionSetup) {
    UsbWrite(protocol::OneDirectionSetup());
    DelayMs(500);
  }

  Timer1(true);
  sw.SweepRunning = true;
  ShowSweepStatus("SWEEP ON");
  const int32_t points = sweeploops::BoundedPoints();
  if (sw.NumAverages > 1) InitAveragers(s.averagers);
  KeepSweepData(points);

  // The first sweep empties a link whose past is unknown; each later one
  // follows a sweep that framed or was discarded with the link emptied.
  auto empty = CountedReply::Empty::kDrain;
  try {
    while (sw.SweepRunning) {
      const SweepEnd end = OneSweep(s, points, empty);
      empty = CountedReply::Empty::kPurge;
      if (end == SweepEnd::TimedOut) {
        OpenRequestedCalibration();
        return;
      }
      BetweenSweeps(s);
    }
  } catch (...) {
    // An error in the chain ends the loop part-way through a sweep: its
    // points so far must not stand beside the last sweep's rest.
    try {
      PutBackSweepData(s, points);
    } catch (...) {
    }
    throw;
  }

  sw.SweepIdle = true;
  ShowSweepStatus("Sweep Off");
  Redraw();
  Timer1(false);
  SendYNCount();
  Timer1(true);
  OpenRequestedCalibration();
}

bool CalOnCheck() { return Cal().CalOn; }
bool ThruCheck() { return Cal().ThruMeasured; }
void ProcessAllBlock() {
  if (Cal().CalUnknownThru)
    ProcessAllUnknownThruBlock();
  else
    ProcessAll12TermBlock();
}

// Marks a loop as running for START's guard, and puts the sweep back to idle
// when an error (an arithmetic fault in the chain) unwinds through it.
class LoopScope {
 public:
  LoopScope() { SweepEngine().LoopActive = true; }
  ~LoopScope() {
    SweepEngine().LoopActive = false;
    if (std::uncaught_exceptions() > exceptions_) {
      try {
        StopHandshake(true);
        UsbPurge();
        ReturnToIdle();
      } catch (...) {
      }
    }
  }
  LoopScope(const LoopScope&) = delete;
  LoopScope& operator=(const LoopScope&) = delete;

 private:
  int exceptions_ = std::uncaught_exceptions();
};

constexpr const char* kFormatsS11[] = {"S11"};
constexpr const char* kFormatsS21[] = {"S21"};
constexpr const char* kFormatsS11S21[] = {"S11", "S21"};
constexpr const char* kFormatsAll[] = {"S21", "S12", "S11", "S22"};

}  // namespace

std::string FrameFaultText(FrameFault fault) {
  switch (fault) {
    case FrameFault::ShortRecord:
      return kShortRecordMessage;
    case FrameFault::LinkRecovered:
      return "Sweep discarded: the USB link was recovered during the sweep";
    case FrameFault::BytesLeftOver:
      return "Sweep discarded: stray bytes after the last point";
    case FrameFault::PartRecord:
      return "Sweep discarded: a point record did not complete";
    case FrameFault::ImpossibleRecord:
      return kImpossibleRecordMessage;
    case FrameFault::None:
      break;
  }
  return {};
}

void MeasureS11Loop() {
  static const LoopSpec s{&CalOnCheck, "No Calibration", "Measure S11", ui::vbExclamation,
                          "Measure S11", false, false, 1, &SweepState::PointsReceived,
                          &ProcessS11Block, ui::vbExclamation, "Measure S11", "S11",
                          kFormatsS11, 1};
  RunLoop(s);
}

void MeasureS21Loop() {
  static const LoopSpec s{&ThruCheck, "No Thru Calibration", "Measure S21.", ui::vbCritical,
                          "Measure S21..", false, true, 2, &SweepState::SweepPointIndex,
                          &ProcessS21Block, ui::vbCritical, "Measure S21...", "S21",
                          kFormatsS21, 1};
  RunLoop(s);
}

void MeasureS11S21Loop() {
  static const LoopSpec s{&CalOnCheck, "No Calibration", "Measure All", ui::vbCritical,
                          "Measure All", false, false, 2, &SweepState::SweepDrawPos,
                          &ProcessS11S21Block, ui::vbCritical, "Measure S11+S21", "S121",
                          kFormatsS11S21, 2};
  RunLoop(s);
}

void MeasureAllLoop() {
  static const LoopSpec s{&CalOnCheck, "No Calibration", "Measure All", ui::vbCritical,
                          "Measure All", true, false, 4, &SweepState::SweepDrawPos,
                          &ProcessAllBlock, ui::vbCritical, "Measure All", "ALL",
                          kFormatsAll, 4};
  RunLoop(s);
}

void StartMeasurement_Click() {
  SweepState& sw = Sweep();
  if (!sw.SweepIdle || sw.SweepRunning || SweepEngine().LoopActive) return;
  if (sw.RestartTimer1) {
    sw.RestartTimer1 = false;
    Timer1(true);
  }
  if (auto& h = SweepHost(); h.SetTimer4Interval) h.SetTimer4Interval(kRedrawIntervalMs);
  Timer4(true);
  const CalibrationState& cal = Cal();
  if (!cal.CalInForce()) {
    ui::MsgBox("No Calibration", ui::vbExclamation, "Start Measurement");
    return;
  }
  // A download that stopped part-way left the instrument's table holding
  // neither plan: sweeping it would show points at frequencies the graphs do
  // not name.
  if (!Plan().SweepLoaded) {
    ui::MsgBox("Set Freq Sweep First", ui::vbExclamation, "Start Measurement");
    return;
  }
  sw.SweepIdle = false;
  TriggerOptions(false);
  PaintButtons(true);
  {
    LoopScope scope;
    if (cal.CalS11)
      MeasureS11Loop();
    else if (cal.CalS21)
      MeasureS21Loop();
    else if (cal.CalS11S21)
      MeasureS11S21Loop();
    else
      MeasureAllLoop();
  }
  if (sw.ShutdownRequested) {
    sw.RestartRequested = false;
    if (auto& h = SweepHost(); h.HideShuttingDown) h.HideShuttingDown();
    if (auto& h = SweepHost(); h.ShutDownProgram) h.ShutDownProgram();
    return;
  }
  if (sw.RestartRequested) {
    sw.RestartRequested = false;
    if (auto& h = SweepHost(); h.RestartProgram) h.RestartProgram();
  }
}

bool sweeploops::LoopOnStack() { return SweepEngine().LoopActive; }

void StopMeasurement_Click() {
  SweepState& sw = Sweep();
  sw.SweepRunning = false;
  TriggerOptions(true);
  if (!sw.SweepIdle) HideUpdating();
  PaintButtons(false);
}

void Timer4_Timer() {
  if (Sweep().SweepRunning) Sweep().RedrawTick = true;
}
