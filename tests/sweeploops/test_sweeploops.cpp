// The sweep loops end to end against the instrument simulator on the virtual
// clock: START picks the loop of the calibration kind, the loop sweeps,
// corrects with terms computed from the simulator's own error model and must
// give back the device under test; STOP, the trigger wait, the time-out, the
// pending flags and START's guard. A failing test prints the link log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "link/cwtiming.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "link/synth.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftfake.h"
#include "platform/rterror.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "link/protocol.h"
#include "trace/trace.h"
#include "simulator/simulator.h"
#include "sweep/deembed.h"
#include "sweep/sweeploops.h"
#include "state/sweepstate.h"
#include "tests/sweeploops/sweep_reset.h"

namespace {

using C = std::complex<double>;
using namespace simulator;
namespace ui = platform::ui;

// The main window as the sweep engine sees it.
struct Window {
  std::array<std::string, 11> panel{};
  std::vector<std::string> panel5;  // every distinct text shown in panel 5, in order
  std::vector<std::string> panel9;
  std::vector<std::string> panel3;  // every distinct text shown in panel 3, in order
  bool triggersEnabled = true;
  bool buttonsSweeping = false;
  int sweepingPaints = 0;
  bool timer4 = false;
  int timer4Interval = 0;
  int repaints = 0;
  int redraws = 0;
  bool averOn = false;
  std::vector<std::string> logLines;
  std::function<void()> onLogLine;

  void Install() {
    MainStatusPanels().SetText = [this](int n, const std::string& t) {
      panel.at(static_cast<size_t>(n)) = t;
      auto& v = n == 5 ? panel5 : panel9;
      if ((n == 5 || n == 9) && (v.empty() || v.back() != t)) v.push_back(t);
      if (n == 3 && (panel3.empty() || panel3.back() != t)) panel3.push_back(t);
    };
    SweepHostHooks& h = SweepHost();
    h.SetTriggerOptionsEnabled = [this](bool on) { triggersEnabled = on; };
    h.PaintSweepButtons = [this](bool s) {
      buttonsSweeping = s;
      sweepingPaints += s ? 1 : 0;
    };
    h.SetTimer4Enabled = [this](bool on) { timer4 = on; };
    h.SetTimer4Interval = [this](int ms) { timer4Interval = ms; };
    h.DrawMarkers = [this] { ++repaints; };
    h.RedrawGraphs = [this](bool) { ++redraws; };
    h.AverOnSelected = [this] { return averOn; };
    h.WriteLogLine = [this](const std::string& text) {
      logLines.push_back(text);
      if (onLogLine) onLogLine();
    };
  }
};

enum class Kind { S11, S21, S11S21, Full12, UnknownThru };

// Default instrument with the port-2 load match taken out (no port-2 source
// match, no switch term): the one-port and enhanced-response corrections are
// then exact for any device.
ErrorModel NoLoadMatch() {
  return {"no load match", [](double f) {
            ErrorBoxes e = DefaultErrorModel().at(f);
            e.sourceMatch2 = 0;
            e.switchForward = 0;
            return e;
          }};
}
// Only tracking and leakage: what a response calibration corrects exactly.
ErrorModel TrackingOnly() {
  return {"tracking only", [](double f) {
            const ErrorBoxes d = DefaultErrorModel().at(f);
            ErrorBoxes e;
            e.reflectionTracking1 = d.reflectionTracking1;
            e.reflectionTracking2 = d.reflectionTracking2;
            e.transmissionTracking = d.transmissionTracking;
            e.leakageForward = d.leakageForward;
            e.leakageReverse = d.leakageReverse;
            return e;
          }};
}
// The unknown-thru correction removes no leakage from switch-corrected data.
ErrorModel WithoutLeakage() {
  return {"without leakage", [](double f) {
            ErrorBoxes e = DefaultErrorModel().at(f);
            e.leakageForward = e.leakageReverse = 0;
            return e;
          }};
}

void Put(PointArray& re, PointArray& im, size_t k, C v) {
  re[k] = v.real();
  im[k] = v.imag();
}


class SweepLoops : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSweepEngine();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    ui.backend.AutoAcknowledgeOkOnly(true);
    window.Install();
    platform::SetDeviceProvider(&sim);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    inst().SetNoise(false);
    inst().SetPointTimeUs(100);
  }
  void TearDown() override {
    if (HasFailure()) std::cout << inst().LogText();
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
  }

  Instrument& inst() { return sim.instrument(); }

  void LoadPlan(double start, double step, int32_t n) {
    SweepPlanState& p = Plan();
    p.FreqStart = start;
    p.FreqStep = step;
    p.NumPoints = n;
    p.FreqStop = start + step * (n - 1);
    SetupStartTables();  // the start-up's VCO band tables, which the words use
    LoadLevelTables();
    LoadFreqSweep();
    ASSERT_TRUE(Plan().SweepLoaded);
  }

  // Terms of the kind from the simulator's error model at the frequencies
  // its firmware recovered from the downloaded plan.
  void Calibrate(Kind kind, const ErrorModel& model) {
    CalibrationState& cal = Cal();
    ErrorTermTable& t = cal.ErrorTerms;
    const std::vector<PlanPoint> plan = inst().Plan();
    ASSERT_EQ(static_cast<int32_t>(plan.size()), Plan().NumPoints);
    for (size_t k = 0; k < plan.size(); ++k) {
      const ErrorBoxes e = model.at(plan[k].fHz);
      const TwelveTerm w = ToTwelveTerm(e);
      Put(t.EDRe(), t.EDIm(), k, w.edf);
      Put(t.ESRe(), t.ESIm(), k, w.esf);
      Put(t.ERTRe(), t.ERTIm(), k, w.erf);
      Put(t.ETTRe(), t.ETTIm(), k, w.etf);
      Put(t.ELRe(), t.ELIm(), k, w.elf);
      Put(t.EXRe(), t.EXIm(), k, w.exf);
      Put(t.EXStoredRe(), t.EXStoredIm(), k, w.exf);
      Put(t.EDRevRe(), t.EDRevIm(), k, w.edr);
      Put(t.ESRevRe(), t.ESRevIm(), k, w.esr);
      Put(t.ERTRevRe(), t.ERTRevIm(), k, w.err);
      Put(t.ETTRevRe(), t.ETTRevIm(), k, w.etr);
      Put(t.ELRevRe(), t.ELRevIm(), k, w.elr);
      Put(t.EXStoredRevRe(), t.EXStoredRevIm(), k, w.exr);
      // Cascade matrices of the two error boxes, with the transmissions
      // gathered into k: measured T = A T_dut B^-1 / k.
      const C a11 = -(e.directivity1 * e.sourceMatch1 - e.reflectionTracking1);
      Put(t.A11().Re, t.A11().Im, k, a11);
      Put(t.A12().Re, t.A12().Im, k, e.directivity1);
      Put(t.A21().Re, t.A21().Im, k, -e.sourceMatch1);
      Put(t.A22().Re, t.A22().Im, k, 1);
      const C y11 = -(e.sourceMatch2 * e.directivity2 - e.reflectionTracking2);
      const C y12 = e.sourceMatch2, y21 = -e.directivity2, y22 = 1;
      const C det = y11 * y22 - y12 * y21;
      Put(t.B11().Re, t.B11().Im, k, y22 / det);
      Put(t.B12().Re, t.B12().Im, k, -y12 / det);
      Put(t.B21().Re, t.B21().Im, k, -y21 / det);
      Put(t.B22().Re, t.B22().Im, k, y11 / det);
      Put(t.K().Re, t.K().Im, k, 1.0 / e.transmissionTracking);
    }
    cal.CalOn = true;
    cal.ThruMeasured = true;
    cal.CalS11 = kind == Kind::S11;
    cal.CalS21 = kind == Kind::S21;
    cal.CalS11S21 = kind == Kind::S11S21;
    cal.Cal12Term = kind == Kind::Full12 || kind == Kind::UnknownThru;
    cal.CalUnknownThru = kind == Kind::UnknownThru;
    inst().SetErrorModel(model);
  }

  // STOP once `sweeps` sweeps are complete, from inside the loop's events.
  void StopAfterSweeps(int sweeps, int16_t SweepState::*counter) {
    ui.backend.onDoEvents = [this, sweeps, counter] {
      const int16_t now = Sweep().*counter;
      if (now == Plan().NumPoints && last != now) ++completed;
      last = now;
      if (completed == sweeps && Sweep().SweepRunning) StopMeasurement_Click();
    };
  }

  std::vector<std::string> Commands() {
    std::vector<std::string> c;
    for (const auto& e : sim.instrument().Log())
      if (!e.bytes.empty()) c.push_back(e.bytes);
    return c;
  }
  int CountCommand(const std::string& cmd) {
    const auto c = Commands();
    return static_cast<int>(std::count(c.begin(), c.end(), cmd));
  }

  platform::clock::VirtualScope clock{1000, 1};
  ui::ScriptedScope ui;
  Window window;
  Simulator sim;
  int completed = 0;
  int16_t last = -1;
};

struct KindRow {
  const char* name;
  Kind kind;
  ErrorModel (*model)();
  Dut (*dut)();
  const char* sweepCommand;
  int16_t SweepState::*counter;
  bool s11, s21, s12, s22;  // parameters the loop corrects
};

const KindRow kKinds[] = {
    {"oneport", Kind::S11, NoLoadMatch,
     [] { return dut::Reflect(dut::MismatchedLoad(20, 1e-9, 0.5e-12), dut::Load()); }, "F",
     &SweepState::PointsReceived, true, false, false, false},
    {"response", Kind::S21, TrackingOnly, [] { return dut::Attenuator(10); }, "F",
     &SweepState::SweepPointIndex, false, true, false, false},
    {"enhancedResponse", Kind::S11S21, NoLoadMatch,
     [] { return dut::LowPass(5, 800e6, 0.1, 60); }, "F", &SweepState::SweepDrawPos, true, true,
     false, false},
    {"twelveTerm", Kind::Full12, DefaultErrorModel,
     [] { return dut::BandPass(3, 500e6, 150e6, 0.1, 80); }, "A", &SweepState::SweepDrawPos, true,
     true, true, true},
    {"unknownThru", Kind::UnknownThru, WithoutLeakage,
     [] { return dut::SteppedLine({{75, 0.3e-9}, {35, 0.2e-9}}, 0.3); }, "A",
     &SweepState::SweepDrawPos, true, true, true, true},
};

void PrintTo(const KindRow& r, std::ostream* os) { *os << r.name; }

class EveryKind : public SweepLoops, public ::testing::WithParamInterface<KindRow> {};

TEST_P(EveryKind, CorrectedDataEqualTheDeviceSweepAfterSweep) {
  const KindRow& row = GetParam();
  LoadPlan(300e3, 10e6, 51);  // the first points are sent in block form
  Calibrate(row.kind, row.model());
  inst().SetDut(row.dut());
  inst().ClearLog();
  StopAfterSweeps(2, row.counter);

  StartMeasurement_Click();

  EXPECT_EQ(CountCommand(row.sweepCommand), 2);
  EXPECT_EQ(CountCommand("O"), 0);  // stopped between sweeps: nothing to hand-shake
  const auto& truth = inst().SweepTruth();
  ASSERT_EQ(truth.size(), 51u);
  const CorrectedDataState& d = CorrectedData();
  const double tol = 1e-4;
  for (size_t k = 0; k < truth.size(); ++k) {
    const SParams& s = truth[k].dut;
    SCOPED_TRACE(testing::Message() << "point " << k + 1);
    if (row.s11) {
      EXPECT_NEAR(std::abs(C(d.S11Re[k], d.S11Im[k]) - s.s11), 0, tol);
    }
    if (row.s21) {
      EXPECT_NEAR(std::abs(C(d.S21Re[k], d.S21Im[k]) - s.s21), 0, tol);
    }
    if (row.s12) {
      EXPECT_NEAR(std::abs(C(d.S12Re[k], d.S12Im[k]) - s.s12), 0, tol);
    }
    if (row.s22) {
      EXPECT_NEAR(std::abs(C(d.S22Re[k], d.S22Im[k]) - s.s22), 0, tol);
    }
    if (HasFailure()) break;
  }
  // Back to idle as after a STOP, "YN" sent, the graphs redrawn at the end.
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_FALSE(Sweep().SweepRunning);
  EXPECT_EQ(window.panel[5], "Sweep Off");
  EXPECT_EQ(window.panel5.front(), "SWEEP ON");
  EXPECT_TRUE(window.triggersEnabled);
  EXPECT_FALSE(window.buttonsSweeping);
  EXPECT_EQ(window.timer4Interval, 300);
  EXPECT_GE(window.repaints, 2);  // the last point of every sweep repaints
  EXPECT_GE(window.redraws, 1);
  EXPECT_EQ(Commands().back().substr(0, 2), "YN");
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults of the link in the second sweep of a loop, at record byte 100 (102:
// inside a word). A sweep whose records stop framing is discarded with the
// last good data put back; the sweep after it equals the simulator's truth.
// Averaging is on where the fault is detected: the discarded sweep must not
// stay in the average.
struct FaultRow {
  const char* name;
  LinkFault fault;
  int16_t averages;
  bool discarded;  // corrupted bytes still frame: nothing can tell them
};
const FaultRow kFaults[] = {
    {"insertedBytes", {LinkFault::kInsert, 2, 100, "\x55\xAA\x01\x80", 0, 0}, 4, true},
    {"lostBytes", {LinkFault::kDrop, 2, 100, {}, 4, 0}, 4, true},
    {"corruptedBytes", {LinkFault::kCorrupt, 2, 100, {}, 4, 0}, 1, false},
    {"stall", {LinkFault::kStall, 2, 102, {}, 0, 6000}, 4, true},
    {"recovery", {LinkFault::kReadError, 2, 100, {}, 0, 0}, 1, true},
};

class LinkFaults : public SweepLoops,
                   public ::testing::WithParamInterface<std::tuple<KindRow, FaultRow>> {
 protected:
  void ExpectTruth(const CorrectedDataState& d, const char* what) {
    const KindRow& row = std::get<0>(GetParam());
    const auto& truth = inst().SweepTruth();
    ASSERT_EQ(truth.size(), 51u);
    for (size_t k = 0; k < truth.size(); ++k) {
      const SParams& s = truth[k].dut;
      SCOPED_TRACE(testing::Message() << what << ", point " << k + 1);
      const double tol = 1e-4;
      const C got[4] = {{d.S11Re[k], d.S11Im[k]}, {d.S21Re[k], d.S21Im[k]},
                        {d.S12Re[k], d.S12Im[k]}, {d.S22Re[k], d.S22Im[k]}};
      const C want[4] = {s.s11, s.s21, s.s12, s.s22};
      const bool measured[4] = {row.s11, row.s21, row.s12, row.s22};
      for (int p = 0; p < 4; ++p) {
        if (measured[p]) {
          EXPECT_NEAR(std::abs(got[p] - want[p]), 0, tol) << "parameter " << p;
        }
      }
      if (HasFailure()) return;
    }
  }
};

TEST_P(LinkFaults, DiscardTheSweepAndTheNextEqualsTheTruth) {
  const auto& [row, fault] = GetParam();
  LoadPlan(10e6, 10e6, 51);
  Calibrate(row.kind, row.model());
  inst().SetDut(row.dut());
  Sweep().NumAverages = fault.averages;
  inst().InjectFault(fault.fault);
  inst().ClearLog();
  // What the data hold once a sweep is discarded (noise is off: the good
  // first sweep equals the truth as well).
  auto kept = std::make_unique<CorrectedDataState>();
  window.onLogLine = [&kept] {
    const CorrectedDataState& d = CorrectedData();
    kept->S11Re = d.S11Re, kept->S11Im = d.S11Im, kept->S21Re = d.S21Re, kept->S21Im = d.S21Im;
    kept->S12Re = d.S12Re, kept->S12Im = d.S12Im, kept->S22Re = d.S22Re, kept->S22Im = d.S22Im;
  };
  const auto counter = row.counter;
  ui.backend.onDoEvents = [this, counter] {
    if (inst().SweepCount() == 3 && Sweep().*counter == Plan().NumPoints && Sweep().SweepRunning)
      StopMeasurement_Click();
  };
  StartMeasurement_Click();

  EXPECT_TRUE(ui.backend.Shown().empty());  // no message box, the loop went on
  EXPECT_EQ(CountCommand(row.sweepCommand), 3);
  ExpectTruth(CorrectedData(), "sweep after the fault");
  if (fault.discarded) {
    ASSERT_EQ(window.logLines.size(), 1u);
    EXPECT_EQ(window.logLines[0].rfind("Sweep discarded: ", 0), 0u) << window.logLines[0];
    EXPECT_EQ(window.panel[3], window.logLines[0]);
    EXPECT_EQ(CountCommand("O"), 1);  // the instrument stopped before the next sweep
    ExpectTruth(*kept, "data put back");
  } else {
    EXPECT_TRUE(window.logLines.empty());
    EXPECT_EQ(CountCommand("O"), 0);
  }
  EXPECT_TRUE(Sweep().SweepIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LinkFaults, ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kFaults)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Two faults in one sweep whose counts cancel (a stray byte in and a byte
// lost; a word in and a word lost), and a corrupted high byte: the count
// comes out right and only the readings can show the fault. The stray bytes
// are what a link leaves over: acknowledgements, probe replies, the stop
// reply. Every sweep must give the truth or be discarded with its message.
struct TwoFaultRow {
  const char* name;
  LinkFault first, second;
};
void PrintTo(const TwoFaultRow& r, std::ostream* os) { *os << r.name; }
constexpr int kNoSweep = 99;  // a fault that never strikes
const TwoFaultRow kTwoFaults[] = {
    {"byteInByteOut", {LinkFault::kInsert, 2, 100, "*", 0, 0}, {LinkFault::kDrop, 2, 300, {}, 1, 0}},
    {"byteOutByteIn", {LinkFault::kDrop, 2, 100, {}, 1, 0}, {LinkFault::kInsert, 2, 1400, "R", 0, 0}},
    {"wordInWordOut", {LinkFault::kInsert, 2, 100, "XX*R", 0, 0}, {LinkFault::kDrop, 2, 1400, {}, 4, 0}},
    {"wordOutWordIn", {LinkFault::kDrop, 2, 100, {}, 4, 0}, {LinkFault::kInsert, 2, 300, "*XXR", 0, 0}},
    // The high byte of a receiver word (bytes 4k + 3 of a record).
    {"highByteOfIncident", {LinkFault::kCorrupt, 2, 99, {}, 1, 0}, {LinkFault::kCorrupt, kNoSweep, 0, {}, 1, 0}},
    {"highByteOfReceived", {LinkFault::kCorrupt, 2, 123, {}, 1, 0}, {LinkFault::kCorrupt, kNoSweep, 0, {}, 1, 0}},
};

// The corrected data of the measured parameters against the simulator's
// device (noise off).
void ExpectDeviceTruth(const KindRow& row, const std::vector<PointTruth>& truth,
                       const CorrectedDataState& d, const char* what) {
  for (size_t k = 0; k < truth.size(); ++k) {
    const SParams& s = truth[k].dut;
    SCOPED_TRACE(testing::Message() << what << ", point " << k + 1);
    const C got[4] = {{d.S11Re[k], d.S11Im[k]}, {d.S21Re[k], d.S21Im[k]},
                      {d.S12Re[k], d.S12Im[k]}, {d.S22Re[k], d.S22Im[k]}};
    const C want[4] = {s.s11, s.s21, s.s12, s.s22};
    const bool measured[4] = {row.s11, row.s21, row.s12, row.s22};
    for (int p = 0; p < 4; ++p) {
      if (measured[p]) {
        EXPECT_NEAR(std::abs(got[p] - want[p]), 0, 1e-4) << "parameter " << p;
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// A stall that falls between two records of the second sweep ends the loop
// with "No Response": nothing is waiting when the time-out comes. The data
// must then be the first sweep's whole, never its points and the second
// sweep's first ones as one trace. The device changes between the sweeps,
// so the two can be told apart.
class NoResponseEnding : public SweepLoops, public ::testing::WithParamInterface<KindRow> {};

TEST_P(NoResponseEnding, PutsTheLastGoodSweepBack) {
  const KindRow& row = GetParam();
  LoadPlan(10e6, 10e6, 51);
  Calibrate(row.kind, row.model());
  const Dut first = row.dut();
  inst().SetDut(first);
  const size_t recordBytes = std::string(row.sweepCommand) == "A" ? 64 : 32;
  inst().InjectFault({LinkFault::kStall, 2, 21 * recordBytes, {}, 0, 6000});
  Sweep().NumAverages = 1;
  inst().ClearLog();
  bool changed = false;
  const auto counter = row.counter;
  ui.backend.onDoEvents = [this, &changed, counter] {
    // At the first sweep's last point, before the second starts.
    if (!changed && inst().SweepCount() == 1 && Sweep().*counter == Plan().NumPoints) {
      inst().SetDut(dut::Attenuator(3));
      changed = true;
    }
  };
  StartMeasurement_Click();

  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No Response");
  EXPECT_EQ(inst().SweepCount(), 2);
  EXPECT_GE(inst().SweepTruth().size(), 21u);  // the second sweep was under way
  // The first device at the plan's frequencies: the first sweep's truth.
  std::vector<PointTruth> truth(inst().Plan().size());
  for (size_t k = 0; k < truth.size(); ++k) truth[k].dut = first.at(inst().Plan()[k].fHz);
  ExpectDeviceTruth(row, truth, CorrectedData(), "after No Response");
  EXPECT_TRUE(Sweep().SweepIdle);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoResponseEnding, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// An arithmetic fault in the chain part-way through the second sweep (terms
// that are not numbers from point 30 on) ends the loop with the error: the
// data are then the first sweep's whole, as after a discard.
TEST_F(SweepLoops, AnErrorInTheChainPutsTheLastGoodSweepBack) {
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::S11, NoLoadMatch());
  const Dut first = dut::Reflect(dut::MismatchedLoad(20, 1e-9, 0.5e-12), dut::Load());
  inst().SetDut(first);
  bool changed = false, broken = false;
  ui.backend.onDoEvents = [this, &changed, &broken] {
    if (!changed && inst().SweepCount() == 1 && Sweep().PointsReceived == Plan().NumPoints) {
      inst().SetDut(dut::Reflect(dut::Short(), dut::Load()));
      changed = true;
    }
    if (!broken && inst().SweepCount() == 2) {
      ErrorTermTable& t = Cal().ErrorTerms;
      for (size_t k = 29; k < 51; ++k) t.ERTRe()[k] = std::nan("");
      broken = true;
    }
  };
  EXPECT_THROW(StartMeasurement_Click(), rt::Error);

  ASSERT_EQ(inst().SweepCount(), 2);
  std::vector<PointTruth> truth(inst().Plan().size());
  for (size_t k = 0; k < truth.size(); ++k) truth[k].dut = first.at(inst().Plan()[k].fHz);
  const KindRow& oneport = kKinds[0];
  ExpectDeviceTruth(oneport, truth, CorrectedData(), "after the error");
  EXPECT_TRUE(Sweep().SweepIdle);
}

class TwoFaults : public SweepLoops,
                  public ::testing::WithParamInterface<std::tuple<KindRow, TwoFaultRow>> {};

TEST_P(TwoFaults, GiveTheTruthOrDiscardTheSweep) {
  const auto& [row, faults] = GetParam();
  LoadPlan(10e6, 10e6, 51);
  Calibrate(row.kind, row.model());
  inst().SetDut(row.dut());
  inst().InjectFault(faults.first);
  inst().InjectFault(faults.second);
  inst().ClearLog();
  const auto counter = row.counter;
  ui.backend.onDoEvents = [this, counter] {
    if (inst().SweepCount() == 2 && Sweep().*counter == Plan().NumPoints && Sweep().SweepRunning)
      StopMeasurement_Click();
  };
  // A discarded second sweep ends the run as well: the data shown are then
  // the first sweep's, put back.
  window.onLogLine = [] { StopMeasurement_Click(); };
  StartMeasurement_Click();

  ASSERT_EQ(inst().SweepCount(), 2);
  EXPECT_TRUE(ui.backend.Shown().empty());
  ASSERT_EQ(inst().SweepTruth().size(), 51u);
  ExpectDeviceTruth(row, inst().SweepTruth(), CorrectedData(), "after the faulty sweep");
  if (!window.logLines.empty()) {
    EXPECT_EQ(window.logLines[0], kImpossibleRecordMessage);
    EXPECT_EQ(window.panel[3], window.logLines[0]);
  }
  EXPECT_TRUE(Sweep().SweepIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TwoFaults,
    ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kTwoFaults)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Faults inside a block record (points at or below 900 kHz come as four
// 128-byte blocks of 16 samples), where the count comes out right: a stray
// byte in and one lost within a block or across two, a value's high or third
// byte inverted. The blocks' samples no longer fit their tone: the sweep is
// discarded, or, where a fault left the readings as they were, equals the
// truth. Offsets are into the second point's record.
struct BlockFaultRow {
  const char* name;
  size_t first, second;  // second 0: one fault
  LinkFault::Kind kind;  // kInsert: "R" at first, one byte lost at second
};
void PrintTo(const BlockFaultRow& r, std::ostream* os) { *os << r.name; }
const BlockFaultRow kBlockFaults[] = {
    {"byteInByteOutInOneBlock", 10, 100, LinkFault::kInsert},
    {"byteInByteOutAcrossBlocks", 100, 300, LinkFault::kInsert},
    {"byteInByteOutInPort2", 384 + 5, 384 + 70, LinkFault::kInsert},
    {"highByteOfIncident", 3, 0, LinkFault::kCorrupt},
    {"thirdByteOfPort2", 384 + 8 + 2, 0, LinkFault::kCorrupt},
};

class BlockFaults : public SweepLoops,
                    public ::testing::WithParamInterface<std::tuple<KindRow, BlockFaultRow>> {};

TEST_P(BlockFaults, AreDiscardedLikePointRecordFaults) {
  const auto& [row, fault] = GetParam();
  LoadPlan(300e3, 100e3, 21);  // points 1..7 in block form
  Calibrate(row.kind, row.model());
  inst().SetDut(row.dut());
  const size_t record = std::string(row.sweepCommand) == "A" ? 1024 : 512;
  if (fault.kind == LinkFault::kInsert) {
    inst().InjectFault({LinkFault::kInsert, 2, record + fault.first, "R", 0, 0});
    inst().InjectFault({LinkFault::kDrop, 2, record + fault.second, {}, 1, 0});
  } else {
    inst().InjectFault({LinkFault::kCorrupt, 2, record + fault.first, {}, 1, 0});
  }
  inst().ClearLog();
  const auto counter = row.counter;
  ui.backend.onDoEvents = [this, counter] {
    if (inst().SweepCount() == 2 && Sweep().*counter == Plan().NumPoints && Sweep().SweepRunning)
      StopMeasurement_Click();
  };
  window.onLogLine = [] { StopMeasurement_Click(); };
  StartMeasurement_Click();

  ASSERT_EQ(inst().SweepCount(), 2);
  EXPECT_TRUE(ui.backend.Shown().empty());
  ASSERT_EQ(window.logLines.size(), 1u);
  EXPECT_EQ(window.logLines[0], kImpossibleRecordMessage);
  EXPECT_EQ(window.panel[3], window.logLines[0]);
  ExpectDeviceTruth(row, inst().SweepTruth(), CorrectedData(), "the first sweep put back");
  EXPECT_TRUE(Sweep().SweepIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BlockFaults,
    ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kBlockFaults)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Random faults of those kinds anywhere in the block records of a sweep's
// first seven points: every sweep is discarded or near the truth. A
// corruption the blocks' tone cannot show (a value's low byte) moves a value
// by less than the fit's bound, 2 % of the tone's amplitude and the noise:
// a reading by well under a hundredth.
class BlockFaultTrials : public SweepLoops, public ::testing::WithParamInterface<KindRow> {};

TEST_P(BlockFaultTrials, GiveTheTruthOrDiscardTheSweep) {
  const KindRow& row = GetParam();
  LoadPlan(300e3, 100e3, 21);
  Calibrate(row.kind, row.model());
  inst().SetDut(row.dut());
  const size_t region = 7 * (std::string(row.sweepCommand) == "A" ? 1024 : 512);
  std::mt19937 rng(82);
  int discarded = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const int sweep = inst().SweepCount() + 2;
    const size_t a = rng() % region, b = rng() % region;
    if (trial % 2 == 0) {
      inst().InjectFault({LinkFault::kInsert, sweep, std::min(a, b), std::string(1, char(rng())), 0, 0});
      inst().InjectFault({LinkFault::kDrop, sweep, std::max(a, b) + 1, {}, 1, 0});
    } else {
      inst().InjectFault({LinkFault::kCorrupt, sweep, a, {}, 1, 0});
    }
    window.logLines.clear();
    const auto counter = row.counter;
    ui.backend.onDoEvents = [this, counter, sweep] {
      if (inst().SweepCount() == sweep && Sweep().*counter == Plan().NumPoints &&
          Sweep().SweepRunning)
        StopMeasurement_Click();
    };
    window.onLogLine = [] { StopMeasurement_Click(); };
    StartMeasurement_Click();
    ASSERT_EQ(inst().SweepCount(), sweep);
    discarded += window.logLines.empty() ? 0 : 1;
    const auto& truth = inst().SweepTruth();
    const CorrectedDataState& d = CorrectedData();
    for (size_t k = 0; k < truth.size(); ++k) {
      const SParams& t = truth[k].dut;
      const C got[4] = {{d.S11Re[k], d.S11Im[k]}, {d.S21Re[k], d.S21Im[k]},
                        {d.S12Re[k], d.S12Im[k]}, {d.S22Re[k], d.S22Im[k]}};
      const C want[4] = {t.s11, t.s21, t.s12, t.s22};
      const bool measured[4] = {row.s11, row.s21, row.s12, row.s22};
      for (int p = 0; p < 4; ++p)
        if (measured[p]) {
          ASSERT_LT(std::abs(got[p] - want[p]), 0.01) << "point " << k + 1;
        }
    }
    EXPECT_TRUE(Sweep().SweepIdle);
  }
  EXPECT_GT(discarded, 20);  // the faults were there to be seen
}

INSTANTIATE_TEST_SUITE_P(Kinds, BlockFaultTrials, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The devices at the ends of what the receivers read, with the noise on:
// an amplifier driving port 2 past the overload warning at the highest test
// level, and a 90 dB attenuator at the lowest level and the widest
// bandwidth, where port 2 reads noise. Their records are real: no sweep may
// be discarded, in any loop. The plan reaches into the block records below
// 900 kHz and past the +3 dBm limit above 4 GHz.
struct DeviceRow {
  const char* name;
  Dut (*dut)();
  float level;
  bool overloads;  // port 2 reads above the overload level
};
void PrintTo(const DeviceRow& r, std::ostream* os) { *os << r.name; }
const DeviceRow kExtremeDevices[] = {
    {"amplifierAtOverload",
     [] {
       return dut::Constant({C(0.1, 0.05), std::polar(std::pow(10.0, 16.0 / 20), 0.3),
                             C(0.01, 0), C(0.12, -0.04)});
     },
     6, true},
    {"attenuator90dBAtNoiseFloor", [] { return dut::Attenuator(90); }, -20, false},
    // Both ports open: all the source comes back, nothing goes through.
    {"openPorts", [] { return dut::Reflect(dut::Open(), dut::Open()); }, 6, false},
    // Past the receiver's full scale: its reading stays there, with the warning.
    {"amplifier24dB",
     [] {
       return dut::Constant({C(0.1, 0.05), std::polar(std::pow(10.0, 24.0 / 20), 0.3),
                             C(0.01, 0), C(0.12, -0.04)});
     },
     6, true},
    {"amplifier30dB",
     [] {
       return dut::Constant({C(0.1, 0.05), std::polar(std::pow(10.0, 30.0 / 20), -1.1),
                             std::polar(std::pow(10.0, 30.0 / 20), 0.7), C(0.12, -0.04)});
     },
     6, true},
};

class ExtremeDevices : public SweepLoops,
                       public ::testing::WithParamInterface<std::tuple<KindRow, DeviceRow>> {};

TEST_P(ExtremeDevices, AreNeverDiscarded) {
  const auto& [row, device] = GetParam();
  inst().SetNoise(true, 7);
  Plan().TestLevel = device.level;
  LoadPlan(300e3, 119.994e6, 51);
  Calibrate(row.kind, row.model());
  inst().SetDut(device.dut());
  StopAfterSweeps(3, row.counter);
  StartMeasurement_Click();

  EXPECT_EQ(inst().SweepCount(), 3);
  EXPECT_TRUE(window.logLines.empty()) << window.logLines.front();
  // Where the devices put port 2: past the overload warning, or a signal
  // a tenth of the receiver noise at 140 kHz (5e-7 rms in 10 Hz, times
  // sqrt(14000): 5.9e-5).
  double port2 = 0, signal = 0;
  for (const PointTruth& t : inst().SweepTruth()) {
    port2 = std::max(port2, std::abs(t.forward.b2));
    signal = std::max(signal, std::abs(t.dut.s21 * t.forward.a1));
  }
  if (device.overloads) {
    EXPECT_GT(port2, kOverloadLevel);
    // The data are shown, with the warning.
    EXPECT_NE(std::find(window.panel3.begin(), window.panel3.end(), kPort2Overload),
              window.panel3.end());
    EXPECT_GT(window.repaints, 0);
  } else if (device.level < 0) {
    EXPECT_LT(signal, 5.9e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ExtremeDevices,
    ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kExtremeDevices)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Overload at every IF bandwidth, held to the simulator's truth: a strong
// amplifier's port-2 reading is clipped where a part of it passes what the
// bandwidth's 32-bit word holds (at 10 Hz, 5.59 per part, below the level
// test), and over the level test elsewhere; a weaker one is neither. The
// warning shows exactly where a point of the sweep is either, in every loop.
struct GainRow {
  const char* name;
  double gainDb;
};
void PrintTo(const GainRow& r, std::ostream* os) { *os << r.name; }
const GainRow kGains[] = {{"amplifier15dB", 15}, {"amplifier20dB", 20}, {"amplifier10dB", 10}};

class OverloadEveryBandwidth
    : public SweepLoops,
      public ::testing::WithParamInterface<std::tuple<KindRow, int, GainRow>> {};

TEST_P(OverloadEveryBandwidth, WarnsWherePort2IsClippedOrOver) {
  const auto& [row, ifbw, gain] = GetParam();
  Plan().TestLevel = 0;
  Plan().IFBWIndex = static_cast<int16_t>(ifbw);
  LoadPlan(10e6, 119.8e6, 51);
  Calibrate(row.kind, row.model());
  inst().SetDut(dut::Constant({C(0.05, 0.02), std::polar(std::pow(10.0, gain.gainDb / 20), 0.4),
                               C(0.01, 0), C(0.05, -0.02)}));
  StopAfterSweeps(1, row.counter);
  StartMeasurement_Click();
  ASSERT_EQ(inst().SweepCount(), 1);

  // What the reader's word holds at this bandwidth, and the reader's level
  // test: the magnitude, or |re| + |im| in the two-record reader (the
  // unknown-thru loop's).
  const double wordTop = 2147483647.0 / (SamplesPerBandwidth[static_cast<size_t>(ifbw)] * 32000.0);
  const bool sumOfParts = row.kind == Kind::UnknownThru;
  bool over = false;
  for (const PointTruth& t : inst().SweepTruth()) {
    const C b2 = t.forward.b2;
    const bool clipped = std::max(std::abs(b2.real()), std::abs(b2.imag())) >= wordTop;
    const double test = sumOfParts ? std::abs(b2.real()) + std::abs(b2.imag()) : std::abs(b2);
    over = over || clipped || test > kOverloadLevel;
  }
  const bool warned =
      std::find(window.panel3.begin(), window.panel3.end(), kPort2Overload) != window.panel3.end();
  EXPECT_EQ(warned, over);
  EXPECT_TRUE(window.logLines.empty()) << window.logLines.front();
}

INSTANTIATE_TEST_SUITE_P(
    Bandwidths, OverloadEveryBandwidth,
    ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::Range(0, 11),
                       ::testing::ValuesIn(kGains)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_index" +
             std::to_string(std::get<1>(info.param)) + "_" + std::get<2>(info.param).name;
    });

TEST_F(SweepLoops, PriorityPicksTheOnePortLoopOverTwelveTerm) {
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::Full12, DefaultErrorModel());
  Cal().CalS11 = true;
  inst().ClearLog();
  StopAfterSweeps(1, &SweepState::PointsReceived);
  StartMeasurement_Click();
  EXPECT_EQ(CountCommand("F"), 1);
  EXPECT_EQ(CountCommand("A"), 0);
}

TEST_F(SweepLoops, StopMidSweepHandsShakeWithO) {
  LoadPlan(10e6, 10e6, 201);
  Calibrate(Kind::S11, NoLoadMatch());
  inst().SetPointTimeUs(2000);  // data still coming when STOP arrives
  inst().ClearLog();
  ui.backend.onDoEvents = [] {
    if (Sweep().PointsReceived >= 20 && Sweep().SweepRunning) StopMeasurement_Click();
  };
  StartMeasurement_Click();

  const auto c = Commands();
  const auto o = std::find(c.begin(), c.end(), "O");
  ASSERT_NE(o, c.end());
  EXPECT_EQ(std::count(c.begin(), o, "F"), 1);
  EXPECT_EQ(std::count(o, c.end(), "F"), 0);  // no sweep after the stop
  EXPECT_FALSE(inst().SweepActive());
  EXPECT_FALSE(window.timer4);  // the handshake switches the redraw tick off
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_EQ(window.panel[5], "Sweep Off");
  EXPECT_TRUE(ui.backend.Shown().empty());
}

// After a plan change nothing of the arrays belongs to the plan: the graphs
// and markers show the points a sweep has measured so far, and a first sweep
// that is discarded puts back none.
TEST_F(SweepLoops, PointsOfANewPlanCountAsTheyAreMeasured) {
  LoadPlan(10e6, 10e6, 201);
  Calibrate(Kind::S11, NoLoadMatch());
  ForgetCorrectedData(CorrectedData());
  inst().SetPointTimeUs(2000);
  bool ahead = false;
  ui.backend.onDoEvents = [&ahead] {
    const int got = Sweep().PointsReceived;
    ahead = ahead || CorrectedData().PlanPoints > got;
    if (got >= 20 && Sweep().SweepRunning) StopMeasurement_Click();
  };
  StartMeasurement_Click();
  EXPECT_FALSE(ahead);  // never a point not yet measured
  // STOP ended the sweep part-way: the points measured, not the rest.
  EXPECT_GE(CorrectedData().PlanPoints, 20);
  EXPECT_LT(CorrectedData().PlanPoints, 201);
}

TEST_F(SweepLoops, AFirstSweepDiscardedPutsBackNothingOfThePlan) {
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::S11, NoLoadMatch());
  ForgetCorrectedData(CorrectedData());
  inst().InjectFault({LinkFault::kInsert, 1, 100, "\x55\xAA\x01\x80", 0, 0});
  int atDiscard = -1;
  window.onLogLine = [&atDiscard] { atDiscard = CorrectedData().PlanPoints; };
  StopAfterSweeps(2, &SweepState::PointsReceived);
  StartMeasurement_Click();
  ASSERT_EQ(window.logLines.size(), 1u);
  EXPECT_EQ(atDiscard, 0);
  EXPECT_EQ(CorrectedData().PlanPoints, 51);  // the next sweep measured them all
}

// On a clock that moves only when the loop waits, the loop gets through the
// sweep by waiting for the records' time: a loop that asked the link again
// and again would find the clock standing still. Records a few milliseconds
// apart are each read in the millisecond the instrument sends them; faster
// ones a few at a time, none more than 4 ms after it came, and the passes
// stay a few per point.
struct PaceRow {
  const char* name;
  double pointUs;
  uint32_t mostLateMs;
};
const PaceRow kPaces[] = {{"slow", 5000, 0}, {"fast", 700, 4}};

class SweepPace : public SweepLoops, public ::testing::WithParamInterface<PaceRow> {};

TEST_P(SweepPace, WaitsForTheRecordsAndReadsThemWhenTheyCome) {
  const PaceRow& row = GetParam();
  constexpr int kPoints = 51;
  LoadPlan(10e6, 10e6, kPoints);
  Calibrate(Kind::S11, NoLoadMatch());
  inst().SetPointTimeUs(row.pointUs);
  platform::clock::UseVirtual(platform::clock::Now(), 0);
  inst().ClearLog();
  std::vector<uint32_t> readAt(kPoints, 0);
  int passes = 0;
  ui.backend.onDoEvents = [&] {
    // A loop that never waits: move the clock for it so the test ends.
    if (++passes > 20000) platform::clock::Advance(1);
    const int16_t n = Sweep().PointsReceived;
    if (inst().SweepCount() == 1)
      for (int k = 0; k < n; ++k)
        if (readAt[static_cast<size_t>(k)] == 0) readAt[static_cast<size_t>(k)] = platform::clock::Now();
    if (n == Plan().NumPoints && Sweep().SweepRunning) StopMeasurement_Click();
  };
  StartMeasurement_Click();

  uint32_t sweepStart = 0;
  for (const auto& e : inst().Log())
    if (e.bytes == "F") {
      sweepStart = e.timeMs;
      break;
    }
  ASSERT_NE(sweepStart, 0u);
  for (size_t k = 0; k < readAt.size(); ++k) {
    const uint32_t sent = sweepStart + static_cast<uint32_t>(std::ceil(row.pointUs * (k + 1) / 1000));
    EXPECT_GE(readAt[k], sent) << "point " << k + 1;
    EXPECT_LE(readAt[k], sent + row.mostLateMs) << "point " << k + 1;
  }
  EXPECT_LE(passes, 4 * kPoints + 50);
}

INSTANTIATE_TEST_SUITE_P(Paces, SweepPace, ::testing::ValuesIn(kPaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SweepLoops, TriggerWaitNeverTimesOutAndStopSendsO) {
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::S11, NoLoadMatch());
  Sweep().TriggerModeNew = 1;
  SetTriggerMode();
  ASSERT_EQ(inst().State().triggerMode, 1);
  inst().ClearLog();
  const uint32_t start = platform::clock::Now();
  ui.backend.onDoEvents = [start] {
    // Far beyond the 510 ms time-out of this plan.
    if (platform::clock::Elapsed(start) > 5000 && Sweep().SweepRunning) StopMeasurement_Click();
  };
  StartMeasurement_Click();

  EXPECT_TRUE(ui.backend.Shown().empty());  // no "No Response"
  EXPECT_NE(std::find(window.panel5.begin(), window.panel5.end(), "Trig?"), window.panel5.end());
  EXPECT_EQ(CountCommand("O"), 1);
  EXPECT_EQ(Sweep().PointsReceived, Plan().NumPoints);  // the handshake ends the sweep
  EXPECT_TRUE(Sweep().SweepIdle);
}

// A bandwidth still pending at START (its sweep ended without the step
// between sweeps) is sent before the first sweep, which runs at it.
TEST_F(SweepLoops, APendingBandwidthIsSentBeforeTheFirstSweep) {
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::S11, NoLoadMatch());
  inst().ClearLog();
  Senders().IFBWIndexSet = 3;
  Sweep().BandwidthChangePending = true;
  ui.backend.onDoEvents = [this] {
    if (Sweep().PointsReceived >= 10 && Sweep().SweepRunning) StopMeasurement_Click();
  };
  StartMeasurement_Click();
  const auto c = Commands();
  const auto yw = std::find(c.begin(), c.end(), std::string("YW\x03", 3));
  ASSERT_NE(yw, c.end());
  EXPECT_LT(yw, std::find(c.begin(), c.end(), "F"));
  EXPECT_EQ(inst().State().ifbwIndex, 3);
  EXPECT_FALSE(Sweep().BandwidthChangePending);
}

TEST_F(SweepLoops, PendingChangesApplyBetweenSweeps) {
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::S11, NoLoadMatch());
  inst().ClearLog();
  Senders().IFBWIndexSet = 3;
  Sweep().AveragesSetting = 4;
  window.averOn = true;
  ui.backend.onDoEvents = [this] {
    SweepState& sw = Sweep();
    const int16_t now = sw.PointsReceived;
    if (now == Plan().NumPoints && last != now) ++completed;
    last = now;
    if (completed == 0 && now == 10) {  // during the first sweep
      sw.BandwidthChangePending = true;
      sw.AverChangePending = true;
    }
    if (completed == 5 && sw.SweepRunning) StopMeasurement_Click();
  };
  StartMeasurement_Click();

  const auto c = Commands();
  const auto f2 = std::find(std::find(c.begin(), c.end(), "F") + 1, c.end(), "F");
  const auto yw = std::find(c.begin(), c.end(), std::string("YW\x03", 3));
  ASSERT_NE(yw, c.end());
  EXPECT_LT(yw, f2);                          // sent before the second sweep
  EXPECT_GT(yw, std::find(c.begin(), c.end(), "F"));  // not during the first
  EXPECT_EQ(inst().State().ifbwIndex, 3);
  EXPECT_EQ(Plan().IFBWIndex, 3);
  EXPECT_FALSE(Sweep().BandwidthChangePending);
  EXPECT_EQ(Sweep().NumAverages, 4);
  EXPECT_FALSE(Sweep().AverChangePending);
  // Fresh averagers from the second sweep on: 1, 2, 3, 4, then 4 again.
  const std::vector<std::string> counts = {"Averages: 4", "Averages: 1", "Averages: 2",
                                           "Averages: 3", "Averages: 4"};
  EXPECT_EQ(window.panel9, counts);
}

TEST_F(SweepLoops, SilentInstrumentTimesOutWithNoResponse) {
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::S11, NoLoadMatch());
  inst().SetPointTimeUs(60e6);  // the first point would come after a minute
  inst().ClearLog();
  ui.backend.AutoAcknowledgeOkOnly(false);
  ui.backend.AnswerMsgBox(ui::vbOK);
  StartMeasurement_Click();

  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No Response");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Measure S11");
  EXPECT_EQ(ui.backend.Shown()[0].style, ui::vbExclamation);
  EXPECT_TRUE(Link().InstrumentNotFound);
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_FALSE(Sweep().SweepRunning);
  EXPECT_EQ(window.panel[5], "Sweep Off");
  // The controls are back as after STOP and the instrument is stopped.
  EXPECT_TRUE(window.triggersEnabled);
  EXPECT_FALSE(window.buttonsSweeping);
  EXPECT_EQ(CountCommand("O"), 1);
  EXPECT_FALSE(inst().SweepActive());
  EXPECT_EQ(CountCommand("F"), 1);
}

TEST_F(SweepLoops, StartIsNotReenteredWhileALoopRuns) {
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::S11, NoLoadMatch());
  inst().ClearLog();
  int nested = 0;
  ui.backend.onDoEvents = [this, &nested] {
    StartMeasurement_Click();
    ++nested;
    const int16_t now = Sweep().PointsReceived;
    if (now == Plan().NumPoints && last != now) ++completed;
    last = now;
    if (completed == 2 && Sweep().SweepRunning) StopMeasurement_Click();
  };
  StartMeasurement_Click();
  EXPECT_GT(nested, 0);
  EXPECT_EQ(window.sweepingPaints, 1);
  EXPECT_EQ(CountCommand("Q"), 1);  // one presence probe: one loop
  EXPECT_EQ(CountCommand("F"), 2);
}

TEST_F(SweepLoops, StartWithoutCalibrationIsRefusedButArmsTimer4) {
  ui.backend.AutoAcknowledgeOkOnly(false);
  ui.backend.AnswerMsgBox(ui::vbOK);
  StartMeasurement_Click();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No Calibration");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Start Measurement");
  EXPECT_TRUE(window.timer4);
  EXPECT_EQ(window.timer4Interval, 300);
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_TRUE(Commands().empty());
}

// A plan that did not load (a download stopped part-way) is not swept: the
// instrument's table holds neither plan.
TEST_F(SweepLoops, StartWithThePlanNotLoadedIsRefused) {
  LoadPlan(10e6, 4.95e6, 201);
  Cal().CalOn = Cal().CalS11 = true;
  Plan().SweepLoaded = false;
  inst().ClearLog();
  ui.backend.AutoAcknowledgeOkOnly(false);
  ui.backend.AnswerMsgBox(ui::vbOK);
  StartMeasurement_Click();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "Set Freq Sweep First");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Start Measurement");
  EXPECT_EQ(ui.backend.Shown()[0].style, ui::vbExclamation);
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_TRUE(Commands().empty());
}

struct BlockRow {
  const char* name;
  int32_t points;
  int32_t perBlock;
};
const BlockRow kBlocks[] = {{"p51", 51, 1}, {"p201", 201, 2}, {"p250", 250, 2},
                            {"p350", 350, 4}, {"p10001", 10001, 100}, {"p1", 1, 1}};
class BlockRule : public ::testing::TestWithParam<BlockRow> {};
TEST_P(BlockRule, PointsPerCall) {
  EXPECT_EQ(sweeploops::PointsPerBlock(GetParam().points), GetParam().perBlock);
}
INSTANTIATE_TEST_SUITE_P(Counts, BlockRule, ::testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SweepTimeout, FromBandwidthAndPoints) {
  EXPECT_DOUBLE_EQ(sweeploops::TimeoutMs(0, 201), 2010);
  EXPECT_DOUBLE_EQ(sweeploops::TimeoutMs(10, 10001), 102510);
}

// --- Changes flagged during a sweep reach the instrument between sweeps ----

struct PendingRow {
  const char* name;
  void (*before)();  // before START
  void (*during)();  // at point 10 of the first sweep
  const char* head;  // the command looked for
  ByteString sent;   // expected between the first two sweeps; empty: no command of head
  bool (*applied)();
};

const PendingRow kPending[] = {
    {"level", [] {}, [] { Sweep().LevelChangePending = true; }, "N", protocol::LevelTableHead(1),
     [] { return !Sweep().LevelChangePending; }},
    {"trigger", [] {}, [] { Sweep().TriggerModeNew = 2; }, "YT", protocol::TriggerMode(2),
     [] { return Sweep().TriggerMode == 2; }},
    {"cwTime",
     [] {
       Plan().CWMode = true;
       Plan().CWTimePerPoint = Plan().CWTimeLoaded = 1;
     },
     [] { Plan().CWTimeLoaded = 5; }, "Y6", protocol::CwTime(1, CwTimeWord(5)),
     [] { return Plan().CWTimePerPoint == 5.0f; }},
    {"cwTimeWithoutCwMode", [] { Plan().CWTimePerPoint = Plan().CWTimeLoaded = 1; },
     [] { Plan().CWTimeLoaded = 5; }, "Y6", "", [] { return Plan().CWTimePerPoint == 1.0f; }},
};

class PendingChange : public SweepLoops, public ::testing::WithParamInterface<PendingRow> {};

TEST_P(PendingChange, IsSentAfterTheSweepAndBeforeTheNext) {
  const PendingRow& row = GetParam();
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::S11, NoLoadMatch());
  row.before();
  inst().ClearLog();
  uint32_t completedAt = 0;
  ui.backend.onDoEvents = [&] {
    SweepState& sw = Sweep();
    const int16_t now = sw.PointsReceived;
    if (now == Plan().NumPoints && last != now) {
      ++completed;
      completedAt = platform::clock::Now();
    }
    last = now;
    if (completed == 0 && now == 10) row.during();
    // Into the second sweep (or waiting for its trigger): enough seen.
    const bool second = completed == 1 && ((now > 0 && now < Plan().NumPoints) ||
                                           platform::clock::Elapsed(completedAt) > 2000);
    if (second && sw.SweepRunning) StopMeasurement_Click();
  };
  StartMeasurement_Click();

  const auto c = Commands();
  const auto f1 = std::find(c.begin(), c.end(), "F");
  ASSERT_NE(f1, c.end());
  const auto f2 = std::find(f1 + 1, c.end(), "F");
  ASSERT_NE(f2, c.end());
  const auto starts = [](const std::string& cmd, const std::string& head) {
    return cmd.compare(0, head.size(), head) == 0;
  };
  const auto heads = std::count_if(c.begin(), c.end(), [&](const auto& e) { return starts(e, row.head); });
  if (row.sent.empty()) {
    EXPECT_EQ(heads, 0);
  } else {
    EXPECT_EQ(heads, 1);
    const auto at = std::find_if(c.begin(), c.end(), [&](const auto& e) { return starts(e, row.sent); });
    EXPECT_GT(at, f1);
    EXPECT_LT(at, f2);
  }
  EXPECT_TRUE(row.applied());
}

INSTANTIATE_TEST_SUITE_P(Flags, PendingChange, ::testing::ValuesIn(kPending),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Redraw pacing -----------------------------------------------------------

TEST_F(SweepLoops, RedrawTickRepaintsAtTheNextPointAndTheLastPointAlways) {
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::S11, NoLoadMatch());
  inst().SetPointTimeUs(20000);  // a sweep of about a second: several 300 ms ticks
  std::string events;  // T tick, R repaint, L repaint at the last point
  SweepHost().DrawMarkers = [&] { events += Sweep().PointsReceived == 51 ? 'L' : 'R'; };
  uint32_t lastTick = platform::clock::Now();
  ui.backend.onDoEvents = [&] {
    if (window.timer4 && platform::clock::Elapsed(lastTick) >= 300) {
      lastTick = platform::clock::Now();
      Timer4_Timer();
      events += 'T';
    }
    const int16_t now = Sweep().PointsReceived;
    if (now == Plan().NumPoints && last != now) ++completed;
    last = now;
    if (completed == 2 && Sweep().SweepRunning) StopMeasurement_Click();
  };
  StartMeasurement_Click();

  SCOPED_TRACE(events);
  EXPECT_GE(std::count(events.begin(), events.end(), 'T'), 4);
  // Every tick is followed by one repaint before anything else, and nothing
  // but a tick or the last point repaints.
  std::string rest = events;
  for (const char* pair : {"TR", "TL"})
    for (size_t at; (at = rest.find(pair)) != std::string::npos;) rest.erase(at, pair[1] == 'L' ? 1 : 2);
  EXPECT_EQ(rest, "LL");
  // No sweep, no tick.
  Timer4_Timer();
  EXPECT_FALSE(Sweep().RedrawTick);
}

// --- Limit test after every sweep --------------------------------------------

struct LimitRow {
  const char* name;
  bool alarm, active;
  int failures;  // of three sweeps
};
const LimitRow kLimitRows[] = {
    {"alarmAndLimitsOn", true, true, 3}, {"alarmOff", false, true, 0}, {"limitsOff", true, false, 0}};

class LimitEverySweep : public SweepLoops, public ::testing::WithParamInterface<LimitRow> {};

TEST_P(LimitEverySweep, FailsOncePerSweep) {
  const LimitRow& row = GetParam();
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::S11, NoLoadMatch());
  GraphSettings& g = Graphs().GraphSetup(1);
  g.Parameter = "S11";
  g.Format = "LogMag";
  g.LimitsOn = true;
  float* lines = Limits().LimitData.Row(1);
  for (int n = 1; n <= 51; ++n) {
    lines[2 * n] = -1e30f;  // an upper line below every value: each point fails
    lines[2 * n + 1] = -2e30f;
  }
  Limits().LimitAlarm = row.alarm;
  Limits().LimitsActive = row.active;
  int failures = 0;
  TraceHost().EnableLimitAlarmTimer = [&] { ++failures; };
  StopAfterSweeps(3, &SweepState::PointsReceived);
  StartMeasurement_Click();
  EXPECT_EQ(failures, row.failures);
}

INSTANTIATE_TEST_SUITE_P(Switches, LimitEverySweep, ::testing::ValuesIn(kLimitRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The Calibration window at the loop's end --------------------------------

struct CalWindowRow {
  const char* name;
  bool calibrationPressed;
  bool instrumentSilent;  // no point arrives: the sweep ends by its time-out
  int shown;
};
const CalWindowRow kCalWindowRows[] = {{"calibrationPressed", true, false, 1},
                                       {"plainStop", false, false, 0},
                                       {"calibrationPressedThenTimeOut", true, true, 1}};

class CalibrationAtLoopEnd : public SweepLoops, public ::testing::WithParamInterface<CalWindowRow> {};

TEST_P(CalibrationAtLoopEnd, OpensOnlyWhenRequestedAndOnceIdle) {
  const CalWindowRow& row = GetParam();
  LoadPlan(10e6, 10e6, 51);
  Calibrate(Kind::S11, NoLoadMatch());
  const int16_t pressAt = row.instrumentSilent ? 0 : 10;
  if (row.instrumentSilent) inst().SetPointTimeUs(60e6);
  int shown = 0;
  SweepHost().ShowCalibrationWindow = [&] {
    ++shown;
    EXPECT_TRUE(Sweep().SweepIdle);
    EXPECT_FALSE(Sweep().CalStepState);
    EXPECT_EQ(window.panel[5], "Sweep Off");
  };
  ui.backend.onDoEvents = [&] {
    SweepState& sw = Sweep();
    if (sw.PointsReceived == pressAt && sw.SweepRunning) {
      // The Calibration button during a sweep.
      sw.CalStepState = row.calibrationPressed;
      sw.SweepRunning = false;
    }
  };
  StartMeasurement_Click();
  EXPECT_EQ(shown, row.shown);
  EXPECT_FALSE(Sweep().CalStepState);
}

INSTANTIATE_TEST_SUITE_P(Ends, CalibrationAtLoopEnd, ::testing::ValuesIn(kCalWindowRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Stop handshake against a scripted device --------------------------------

class FakeLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSweepEngine();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    window.Install();
    SweepHost().SetTimer4Enabled = [this](bool on) {
      if (!on) handshakeEnd = platform::clock::Now();
    };
    Plan().NumPoints = 11;  // time-out 110 ms at bandwidth index 0
    Plan().SweepLoaded = true;  // the scripted device holds the plan
    Cal().CalOn = Cal().CalS11 = true;
  }
  void TearDown() override {
    if (HasFailure()) std::cout << usb.fake.Log();
  }
  platform::FakeFtUnit& Device(const std::string& stopReply) {
    auto& dev = usb.fake.Add("KX0001");
    dev.Answer("Q", "R").Answer("F", "").Answer("O", stopReply);
    EXPECT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    return dev;
  }

  platform::clock::VirtualScope clock{1000, 1};
  ui::ScriptedScope ui;
  platform::FakeFtScope usb;
  Window window;
  uint32_t handshakeEnd = 0;
};

struct StopReplyRow {
  const char* name;
  const char* reply;
  bool answered;  // ends at the reply, else after a second
};
const StopReplyRow kStopReplies[] = {
    {"xx", "XX", true}, {"xxThenMore", "XXabc", true}, {"noXX", "abc", false}, {"oneX", "X", false}};

class StopWhileWaitingForTrigger : public FakeLink,
                                   public ::testing::WithParamInterface<StopReplyRow> {};

TEST_P(StopWhileWaitingForTrigger, SendsOAtOnceAndEndsOnXXOrAfterASecond) {
  const StopReplyRow& row = GetParam();
  auto& dev = Device(row.reply);
  Sweep().TriggerMode = Sweep().TriggerModeNew = 1;
  uint32_t stopAt = 0;
  std::string writtenAtStop;
  ui.backend.onDoEvents = [&] {
    if (Sweep().SweepRunning && platform::clock::Now() > 2000) {  // long past the time-out
      stopAt = platform::clock::Now();
      StopMeasurement_Click();
      writtenAtStop = dev.Written();
    }
  };
  StartMeasurement_Click();

  EXPECT_EQ(writtenAtStop, "QF");
  // "O", then only the sweep count of the loop's end.
  EXPECT_EQ(dev.Written().substr(0, 5), "QFOYN");
  EXPECT_EQ(dev.Written().size(), 7u);
  ASSERT_GT(handshakeEnd, stopAt);
  if (row.answered)
    EXPECT_LT(handshakeEnd - stopAt, 1000u);
  else
    EXPECT_GE(handshakeEnd - stopAt, 1000u);
  EXPECT_EQ(Sweep().PointsReceived, 11);
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_TRUE(ui.backend.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, StopWhileWaitingForTrigger, ::testing::ValuesIn(kStopReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// Each loop's own message, icon and title at its two failure places: the
// presence probe and a sweep that stops delivering.
struct FailureRow {
  const char* name;
  bool s11, s21, s11s21, full;  // calibration kind in force
  bool probeAnswers;            // false: the probe fails
  const char* title;
  int style;
};
const FailureRow kFailures[] = {
    {"s11Probe", true, false, false, false, false, "Measure S11", ui::vbExclamation},
    {"s11Timeout", true, false, false, false, true, "Measure S11", ui::vbExclamation},
    {"s21Probe", false, true, false, false, false, "Measure S21..", ui::vbCritical},
    {"s21Timeout", false, true, false, false, true, "Measure S21...", ui::vbCritical},
    {"s11s21Probe", false, false, true, false, false, "Measure All", ui::vbCritical},
    {"s11s21Timeout", false, false, true, false, true, "Measure S11+S21", ui::vbCritical},
    {"allProbe", false, false, false, true, false, "Measure All", ui::vbCritical},
    {"allTimeout", false, false, false, true, true, "Measure All", ui::vbCritical},
};

class LoopFailure : public FakeLink, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(LoopFailure, ShowsNoResponseWithTheLoopsTitleAndReturnsToIdle) {
  const FailureRow& row = GetParam();
  CalibrationState& cal = Cal();
  cal.ThruMeasured = true;
  cal.CalS11 = row.s11;
  cal.CalS21 = row.s21;
  cal.CalS11S21 = row.s11s21;
  cal.Cal12Term = row.full;
  auto& dev = usb.fake.Add("KX0001");
  dev.Answer("Q", row.probeAnswers ? "R" : "").Answer("F", "").Answer("A", "").Answer("O", "XX");
  ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
  Link().InstrumentConnected = true;
  ui.backend.AnswerMsgBox(ui::vbOK);
  StartMeasurement_Click();

  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No Response");
  EXPECT_EQ(ui.backend.Shown()[0].title, row.title);
  EXPECT_EQ(ui.backend.Shown()[0].style, row.style);
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_FALSE(Sweep().SweepRunning);
  EXPECT_EQ(window.panel[5], "Sweep Off");
  EXPECT_TRUE(window.triggersEnabled);
  EXPECT_FALSE(window.buttonsSweeping);
}

INSTANTIATE_TEST_SUITE_P(Places, LoopFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeLink, StopInFreeRunWithNothingWaitingSendsNothingAndTimesOutSilently) {
  auto& dev = Device("XX");
  bool stopped = false;
  std::string writtenAtStop;
  std::vector<std::string> writtenLater;
  ui.backend.onDoEvents = [&] {
    if (stopped) {
      writtenLater.push_back(dev.Written());
    } else if (Sweep().SweepRunning && platform::clock::Now() > 1050) {
      StopMeasurement_Click();
      stopped = true;
      writtenAtStop = dev.Written();
    }
  };
  StartMeasurement_Click();

  ASSERT_TRUE(stopped);
  EXPECT_EQ(writtenAtStop, "QF");
  ASSERT_FALSE(writtenLater.empty());
  for (const std::string& w : writtenLater) EXPECT_EQ(w, writtenAtStop);
  EXPECT_TRUE(ui.backend.Shown().empty());  // no "No Response" once stopped
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_FALSE(Sweep().SweepRunning);
}

// A block reads a point once half of its two records has come, and not
// before: three points and less than half of the fourth take three points;
// the fourth, its second half arriving while it is read, takes one more.
TEST(ReadBlock, TakesThePointsWhoseHalfRecordHasCome) {
  ResetSweepEngine();
  platform::clock::VirtualScope clock(1000, 0);
  platform::ui::ScriptedScope ui;
  ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
  platform::FakeFtScope usb;
  auto& dev = usb.fake.Add("KX0001");
  ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
  Link().InstrumentConnected = true;
  SweepPlanState& p = Plan();
  p.NumPoints = 1000;  // ten points a block at most
  p.FreqStart = 1e9;
  p.FreqStep = 1e6;
  p.IFBWIndex = 3;
  ErrorTermTable& t = Cal().ErrorTerms;
  for (int k = 0; k < p.NumPoints; ++k) t.ERTRe()[k] = t.ETTRe()[k] = t.ERTRevRe()[k] = t.ETTRevRe()[k] = 1;
  // a1, a2, b1, b2 as receiver words, little-endian.
  std::string record;
  for (int32_t v : {8000, 0, 8000, 0, 800, 400, 1600, -240})
    for (int b = 0; b < 4; ++b) record.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * b)));
  const std::string point = record + record;  // forward and reverse
  dev.Inject(point + point + point + point.substr(0, 31));

  ProcessAll12TermBlock();
  EXPECT_EQ(Sweep().SweepDrawPos, 3);
  EXPECT_EQ(SweepEngine().Fault, FrameFault::None);

  dev.Inject(point.substr(31, 1));
  dev.Inject(point.substr(32), 100);
  ProcessAll12TermBlock();
  EXPECT_EQ(Sweep().SweepDrawPos, 4);
  EXPECT_EQ(SweepEngine().Fault, FrameFault::None);
  EXPECT_EQ(dev.Waiting(), 0u);
  FT_Close(Link().UsbHandle);
}

}  // namespace

namespace {

// The CW output point (word 130064) lies over the sweep table's points 4327
// and 4328. A utility's CW output between sweeps of a plan that long: the
// next sweep measures those points at the plan's frequencies again.
TEST_F(SweepLoops, ACwOutputOverThePlansPointsIsUndoneBeforeTheNextSweep) {
  constexpr double kStart = 1e6, kStep = 1e5;
  LoadPlan(kStart, kStep, 4400);
  Calibrate(Kind::S11, NoLoadMatch());
  auto near = [](double a, double b) { return std::abs(a - b) <= 1; };
  ASSERT_TRUE(near(inst().Plan()[kCwOverSweepFirst].fHz, kStart + kStep * kCwOverSweepFirst));
  ASSERT_TRUE(SetCwPoint(2e9, 2e9 + 1e7, 0));
  // The instrument's table holds the CW point there now.
  EXPECT_FALSE(near(inst().Plan()[kCwOverSweepLast].fHz, kStart + kStep * kCwOverSweepLast));
  // STOP after one whole sweep, or after 30 s: sweeps that are discarded
  // (readings of the CW point's frequency) never complete.
  const uint32_t since = platform::clock::Now();
  ui.backend.onDoEvents = [since] {
    if (!Sweep().SweepRunning) return;
    if (Sweep().PointsReceived == Plan().NumPoints || platform::clock::Elapsed(since) > 30000)
      StopMeasurement_Click();
  };
  StartMeasurement_Click();
  ui.backend.onDoEvents = nullptr;
  const std::vector<PlanPoint> plan = inst().Plan();
  for (int32_t k = kCwOverSweepFirst - 1; k <= kCwOverSweepLast + 1; ++k)
    EXPECT_TRUE(near(plan[static_cast<size_t>(k)].fHz, kStart + kStep * k)) << "point " << k + 1;
  EXPECT_FALSE(PointTableDownload().CwOverSweepTable);
  for (int32_t k = kCwOverSweepFirst; k <= kCwOverSweepLast; ++k)
    EXPECT_EQ(Plan().PointLowFreq[static_cast<size_t>(k)], 0);
}

// A plan that does not reach them downloads nothing more before its sweep.
TEST_F(SweepLoops, ACwOutputBeyondAShortPlanSendsNothingMore) {
  LoadPlan(1e6, 1e6, 401);
  Calibrate(Kind::S11, NoLoadMatch());
  ASSERT_TRUE(SetCwPoint(2e9, 2e9 + 1e7, 0));
  inst().ClearLog();
  StopAfterSweeps(1, &SweepState::PointsReceived);
  StartMeasurement_Click();
  ui.backend.onDoEvents = nullptr;
  for (const std::string& c : Commands()) EXPECT_NE(c[0], 'B') << "a point record was sent";
}

}  // namespace
