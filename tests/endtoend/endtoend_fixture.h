#pragma once
// The whole measurement path against the instrument simulator: a plan
// entered and downloaded, the standards of a calibration kind measured, the
// calibration applied, START run for a few sweeps. Built on the steps'
// fixture (link open on the virtual device, virtual clock, scripted
// dialogs) with the rest of the program's state reset too.
//
// The driving layer is four calls: LoadPlan, MeasureStandard, Apply and
// Sweep. They call the measurement core directly (plan rules and download,
// step functions, Apply Cal, START) the way the calibration window's
// buttons do, so a test reads as the user's sequence of clicks.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "../calsteps/steps_fixture.h"
#include "calibration/applycal.h"
#include "calibration/enhancement.h"
#include "limits/limitstate.h"
#include "link/pointtable.h"
#include "link/synth.h"
#include "mainwindow/mainstate.h"
#include "sweep/sweeploops.h"

namespace endtoend {

using namespace simulator;
using stepstest::C;

inline constexpr double kC0 = 299792458;  // m/s

// One port's standards, described once: the simulator's physical standards
// and the kit variables the solvers model them by both come from these
// numbers, so the kit in force always describes what is connected.
struct KitDef {
  const char* name;
  double openDelayS = 0;   // one-way offset delay of the open
  double openCapF = 0;     // its fringe capacitance (constant with frequency)
  double shortDelayS = 0;  // one-way offset delay of the short
  double shortL = 0;       // its inductance
  double loadOhms = 50;    // the load's resistance and series inductance;
  double loadL = 0;        // other than 50 ohms + 0 H it comes with its measured table
  OnePort Open() const { return dut::Open(openDelayS, openCapF); }
  OnePort Short() const { return dut::Short(shortDelayS, shortL); }
  OnePort Load() const { return dut::Load(loadOhms, loadL); }
  bool IdealLoad() const { return loadOhms == 50 && loadL == 0; }
};

// Frequency of row r of a kit table: four rows per plan step from the first
// point, so every plan point is a knot and the spline returns the table's
// value there. Held as a Single, as the table holds it.
inline float KitTableFrequency(int r) {
  const SweepPlanState& p = Plan();
  return static_cast<float>(p.FreqStart + r * p.FreqStep / 4);
}

// Writes a kit definition into the kit variables of a port (1 or 2):
// lossless offsets, no open or short tables, the load's table unless it is
// ideal. Needs the plan (the load table's rows follow it).
inline void InstallKit(int port, const KitDef& k) {
  CalKitPortRefs p = CalKitPort(CalKit(), port);
  p.Name = k.name;
  p.OpenDelay = k.openDelayS;
  p.Koff = static_cast<float>(k.openDelayS * kC0);
  p.CF0 = k.openCapF;
  p.CF1 = p.CF2 = p.CF3 = 0;
  p.ShortDelay = k.shortDelayS;
  p.Koff2 = static_cast<float>(k.shortDelayS * kC0);
  p.ShortL = k.shortL;
  p.OffLoss1 = p.OffLoss2 = 0;
  p.LoadData = !k.IdealLoad();
  if (p.LoadData) {
    const OnePort load = k.Load();
    for (int r = 0; r < kKitRows; ++r) {
      const float f = KitTableFrequency(r);
      const Complex g = load(f);
      p.MData(r, 0) = f;
      p.MData(r, 1) = static_cast<float>(g.real());
      p.MData(r, 2) = static_cast<float>(g.imag());
    }
  }
  p.ShortOpenData = false;
}

// The kit's characterised thru as its 201-row table, from the thru the
// simulator connects.
inline void InstallThruTable(const Dut& thru) {
  CalKitState& k = CalKit();
  for (int r = 0; r < kKitRows; ++r) {
    const float f = KitTableFrequency(r);
    const SParams s = thru.at(f);
    const Complex v[4] = {s.s11, s.s21, s.s12, s.s22};
    k.KitTData(r, 0) = f;
    for (int c = 0; c < 4; ++c) {
      k.KitTData(r, 1 + 2 * c) = static_cast<float>(v[c].real());
      k.KitTData(r, 2 + 2 * c) = static_cast<float>(v[c].imag());
    }
  }
  k.KitThruData = true;
}

enum class Standard { Load, Short, Open, Thru, Isolation };

// What the user connects for one prompt, and the prompt that asks for it.
struct Arrangement {
  std::function<StepResult()> step;
  const char* promptStart;  // the prompt begins so (kit offsets may follow)
  Dut connected;
};

class EndToEndTest : public stepstest::StepsTest {
 protected:
  void SetUp() override {
    platform::ResetModuleState<StatusPanels>();
    platform::ResetModuleState<Form1Hooks>();
    platform::ResetModuleState<SenderState>();
    platform::ResetModuleState<PointTableState>();
    platform::ResetModuleState<SynthesizerState>();
    platform::ResetModuleState<SweepHostHooks>();
    platform::ResetModuleState<SweepEngineState>();
    platform::ResetModuleState<RawDataState>();
    platform::ResetModuleState<CorrectedDataState>();
    platform::ResetModuleState<EnhancementSettings>();
    platform::ResetModuleState<LimitState>();
    platform::ResetModuleState<ApplyCalHooksState>();
    platform::ResetModuleState<MainWindowState>();

    // Apply Cal appends its line to the instrument's log in the data folder.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dataDir = std::filesystem::path(KX_BINARY_DIR) / "test_endtoend_data" / name;
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    setenv("KX52_DATA_DIR", dataDir.c_str(), 1);
    MainWin().SerialNumber = 4711;

    StepsTest::SetUp();
    // The sweep loops poll without sleeping: the clock must move by itself.
    platform::clock::UseVirtual(platform::clock::Now(), 1);
    MainStatusPanels().SetText = [this](int n, const std::string& t) {
      panel[n] = t;
      if (n == 5 && (panel5.empty() || panel5.back() != t)) panel5.push_back(t);
    };
  }

  // ---------------------------------------------------------------- driving
  // The plan entry's "Apply": the plan rules, then the download.
  void LoadPlan(const sweepplan::PlanEntry& entry, int16_t ifbwIndex) {
    SweepPlanState& p = Plan();
    p.FreqMax = 6.02e9;
    const sweepplan::NormalisedPlan n = sweepplan::NormaliseEntry(entry, p.FreqMax);
    EXPECT_TRUE(n.messages.empty()) << n.messages.front().text;
    p.FreqUnit = entry.FreqUnit;
    p.TestLevel = n.TestLevel;
    p.NumPoints = n.NumPoints;
    p.FreqStart = n.grid.FreqStart;
    p.FreqStop = n.grid.FreqStop;
    p.FreqStep = n.grid.FreqStep;
    p.FreqSpan = n.grid.FreqSpan;
    p.FreqCentre = n.grid.FreqCentre;
    p.CWMode = false;
    p.CWTimePerPoint = 10;
    Senders().IFBWIndexSet = ifbwIndex;
    if (!InstrumentTables().LevelTablesLoaded) LoadLevelTables();
    LoadFreqSweep();
    ASSERT_TRUE(p.SweepLoaded);
    InterpolateFactoryCorrection(p.FreqStart, p.FreqStep, p.NumPoints);
    SendYNCount();
    SetBandwidth();
    ASSERT_EQ(p.IFBWIndex, ifbwIndex);
  }

  // One button of the calibration window: every arrangement the standard
  // needs (both port orders in the non-insertable kinds), then the done
  // flags the button sets.
  void MeasureStandard(CalKind kind, Standard standard) {
    for (const Arrangement& a : Arrangements(kind, standard)) {
      inst.SetDut(a.connected);
      const size_t shownBefore = ui.backend.Shown().size();
      ASSERT_EQ(a.step(), StepResult::Completed) << a.promptStart;
      const auto& shown = ui.backend.Shown();
      ASSERT_GT(shown.size(), shownBefore);
      EXPECT_EQ(shown.back().prompt.rfind(a.promptStart, 0), 0u)
          << "asked for \"" << shown.back().prompt << "\" with " << a.promptStart << " connected";
    }
    CalWindowState& w = CalWindow();
    const bool nonInsertable = kind == CalKind::NonInsertable || kind == CalKind::UnknownThru;
    switch (standard) {
      case Standard::Load:
        w.LoadDone = true;
        if (kind == CalKind::S11S21) w.IsoDone = true;
        break;
      case Standard::Short:
        w.ShortDone = true;
        if (nonInsertable) w.OpenDone = true;
        break;
      case Standard::Open:
        w.OpenDone = true;
        break;
      case Standard::Thru:
        w.ThruDone = true;
        break;
      case Standard::Isolation:
        w.IsoDone = true;
        break;
    }
  }

  // "Apply Cal" with "Enhanced isolation" unticked.
  ApplyCalResult Apply(CalKind kind) { return ApplyCal(SelectionsFromCalWindow(kind, false)); }

  // START, and STOP from inside the loop once `sweeps` sweeps are complete.
  void Sweep(CalKind kind, int sweeps) {
    int16_t SweepState::*counter = kind == CalKind::S11   ? &SweepState::PointsReceived
                                   : kind == CalKind::S21 ? &SweepState::SweepPointIndex
                                                          : &SweepState::SweepDrawPos;
    int completed = 0;
    int16_t last = -1;
    ui.backend.onDoEvents = [&] {
      const int16_t now = ::Sweep().*counter;
      if (now == Plan().NumPoints && last != now) ++completed;
      last = now;
      if (completed == sweeps && ::Sweep().SweepRunning) StopMeasurement_Click();
    };
    StartMeasurement_Click();
    ui.backend.onDoEvents = nullptr;
    EXPECT_EQ(completed, sweeps);
  }

  // ------------------------------------------------------------- connecting
  // The standards on each port and the thru of the kind.
  KitDef port1{"none"}, port2{"none"};
  Dut thru = dut::Thru();

  std::vector<Arrangement> Arrangements(CalKind kind, Standard s) const {
    const Dut loads = dut::Reflect(port1.Load(), port2.Load());
    // One-port kinds: the free port 2 is left open.
    const Dut onPort1Load = dut::Reflect(port1.Load(), dut::Open());
    const Dut onPort1Short = dut::Reflect(port1.Short(), dut::Open());
    const Dut onPort1Open = dut::Reflect(port1.Open(), dut::Open());
    switch (kind) {
      case CalKind::S11:
        if (s == Standard::Load) return {{Match_Cal, "Matched Load on Port 1", onPort1Load}};
        if (s == Standard::Short) return {{Short_Cal, "Short Circuit on Port 1 (", onPort1Short}};
        if (s == Standard::Open) return {{Open_Cal, "Open Circuit on Port 1 (", onPort1Open}};
        break;
      case CalKind::S21:
        if (s == Standard::Thru) return {{ThruCal, "Connect Through", thru}};
        if (s == Standard::Isolation) return {{IsoCal, "Terminate Ports 1 & 2", loads}};
        break;
      case CalKind::S11S21:
        if (s == Standard::Load) return {{Match_Cal3, "Matched Load on Port 1", onPort1Load}};
        if (s == Standard::Short) return {{Short_Cal3, "Short Circuit on Port 1 (", onPort1Short}};
        if (s == Standard::Open) return {{Open_Cal3, "Open Circuit on Port 1 (", onPort1Open}};
        if (s == Standard::Thru) return {{ThruCal3, "Connect Through", thru}};
        if (s == Standard::Isolation) return {{IsoCal3, "Terminate Ports 1 & 2", loads}};
        break;
      case CalKind::Insertable:
        if (s == Standard::Load) return {{Match_Cal2, "Matched Load on Ports 1 & 2", loads}};
        if (s == Standard::Short)
          return {{Short_Cal2, "Short Circuit on Ports 1 and 2 (",
                   dut::Reflect(port1.Short(), port2.Short())}};
        if (s == Standard::Open)
          return {{Open_Cal2, "Open Circuit on Ports 1 and 2 (",
                   dut::Reflect(port1.Open(), port2.Open())}};
        if (s == Standard::Thru) return {{ThruCal2, "Connect Through (0.00 mm)", thru}};
        if (s == Standard::Isolation)
          return {{IsoCal2, "Termination or DUT on Port 1, Termination or DUT on Port 2 ", loads}};
        break;
      case CalKind::NonInsertable:
      case CalKind::UnknownThru: {
        const bool ut = kind == CalKind::UnknownThru;
        auto match = [ut](bool p1) {
          return [ut, p1] { return ut ? Match_Cal5(p1) : Match_Cal4(p1); };
        };
        auto shortOpen = [ut](bool p1) {
          return [ut, p1] { return ut ? ShortOpen_Cal2(p1) : ShortOpen_Cal(p1); };
        };
        if (s == Standard::Load)
          return {{match(true), "Matched Load on Port 1 / Short on Port 2",
                   dut::Reflect(port1.Load(), port2.Short())},
                  {match(false), "Matched Load on Port 2 / Short on Port 1",
                   dut::Reflect(port1.Short(), port2.Load())}};
        if (s == Standard::Short)
          return {{shortOpen(true), "Short on Port 1 / Open on Port 2",
                   dut::Reflect(port1.Short(), port2.Open())},
                  {shortOpen(false), "Open on Port 1 / Short on Port 2",
                   dut::Reflect(port1.Open(), port2.Short())}};
        if (s == Standard::Thru)
          return {{ut ? ThruCal5 : ThruCal4,
                   ut ? "Connect through" : "Connect through using Through Standard", thru}};
        if (s == Standard::Isolation)
          return {{ut ? IsoCal5 : IsoCal2,
                   "Termination or DUT on Port 1, Termination or DUT on Port 2 ", loads}};
        break;
      }
    }
    ADD_FAILURE() << "no such standard in this kind";
    return {};
  }

  // The lines of the instrument's log file.
  std::vector<std::string> LogLines() const {
    std::ifstream in(dataDir / "4711-log.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(ss, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  std::filesystem::path dataDir;
  std::map<int, std::string> panel;
  std::vector<std::string> panel5;  // every distinct text of panel 5, in order
};

}  // namespace endtoend
