#pragma once
// The whole measurement path against the instrument simulator, driven
// through the program's own windows as a user drives it: the main window's
// "Calibration" button opens the calibration window, the plan is typed into
// its boxes and applied, the kind chosen, every standard measured from its
// button (and from the port-pair prompt windows of the non-insertable
// kinds), "Apply Cal" clicked, and START and STOP pressed on the main
// window. Built on the steps' fixture (link open on the virtual device,
// virtual clock, scripted dialogs) with the rest of the program's state
// reset too.
//
// The user at the bench reads each prompt a step shows and connects what the
// bench's prompt table (simulator/operator.h) makes of it; a prompt the
// table does not know, or one that asks for another arrangement than the
// standard needs, fails.
#include <QApplication>
#include <QDialog>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../calsteps/steps_fixture.h"
#include "calibration/CalStepPrompts.h"
#include "calibration/Calibration.h"
#include "calibration/applycal.h"
#include "calibration/planentry.h"
#include "graph/graphhooks.h"
#include "graph/scaleeditor.h"
#include "link/pointtable.h"
#include "link/synth.h"
#include "mainwindow/Form1.h"
#include "simulator/operator.h"
#include "program/mainstate.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/hooks.h"
#include "state/limitstate.h"
#include "tests/stepwindows.h"
#include "sweep/sweeploops.h"
#include "tests/qt_app.h"
#include "trace/tdwindowhooks.h"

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

// The calibration window's button of a standard.
inline QPushButton* Calibration::*ButtonOf(Standard s) {
  switch (s) {
    case Standard::Load:
      return &Calibration::M_Cal;
    case Standard::Short:
      return &Calibration::S_Cal;
    case Standard::Open:
      return &Calibration::O_Cal;
    case Standard::Isolation:
      return &Calibration::Iso_Cal;
    case Standard::Thru:
      return &Calibration::Thru_Cal;
  }
  return nullptr;
}

// The kind option of the calibration window.
inline QRadioButton* Calibration::*OptionOf(CalKind kind) {
  switch (kind) {
    case CalKind::S11:
      return &Calibration::Option3;
    case CalKind::S21:
      return &Calibration::Option4;
    case CalKind::S11S21:
      return &Calibration::Option6;
    case CalKind::Insertable:
      return &Calibration::Option5;
    case CalKind::NonInsertable:
      return &Calibration::Option7;
    case CalKind::UnknownThru:
      return &Calibration::Option9;
  }
  return nullptr;
}

// The scripted dialogs with a user behind them: before an OK-only message is
// acknowledged, onPrompt sees it (the user connects what it asks for).
class Bench : public platform::ui::ScriptedBackend {
 public:
  std::function<void(const std::string& prompt)> onPrompt;
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    if ((style & 7) == platform::ui::vbOKOnly && onPrompt) onPrompt(prompt);
    return ScriptedBackend::MsgBox(prompt, style, title);
  }
};

class EndToEndTest : public stepstest::StepsTest {
 protected:
  static void SetUpTestSuite() {
    kxtest::App();
  }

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
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<GraphEngineHooks>();
    platform::ResetModuleState<MarkerServiceHooks>();
    platform::ResetModuleState<SweepControlServices>();
    platform::ResetModuleState<CaptionEditState>();
    platform::ResetModuleState<CwTimingHooks>();
    platform::ResetModuleState<StateRefreshHooks>();
    platform::ResetModuleState<StateFileHooks>();
    platform::ResetModuleState<TDWindowHooksState>();
    platform::ResetModuleState<PlanEntryHooksState>();
    platform::ResetModuleState<CalWindowHooksState>();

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
    dialogs.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    dialogs.AutoAcknowledgeOkOnly(true);
    platform::ui::SetBackend(&dialogs);
    // The sweep loops poll without sleeping: the clock must move by itself.
    platform::clock::UseVirtual(platform::clock::Now(), 1);
    // What the start-up leaves: the instrument's tables read, its top
    // frequency known. The IF bandwidth is the enhancement window's setting.
    SetupStartTables();
    LoadLevelTables();
    Plan().FreqMax = 6.02e9;
    Senders().IFBWIndexSet = kIfbwIndex;

    // The main window, and with it the calibration window (hidden). Every
    // modal window is shown and handed to the scripted user.
    platform::controls::ModalWindowHost().ShowModal = [this](QDialog& d) { AtModal(d); };
    form = std::make_unique<Form1>();
    auto toStatusBar = MainStatusPanels().SetText;
    MainStatusPanels().SetText = [this, toStatusBar](int n, const std::string& t) {
      if (n == 5 && (panel5.empty() || panel5.back() != t)) panel5.push_back(t);
      if (toStatusBar) toStatusBar(n, t);
    };
  }

  void TearDown() override {
    dialogs.onPrompt = nullptr;
    form.reset();
    delete &CalibrationWindow();
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    platform::ui::SetBackend(&ui.backend);
    StepsTest::TearDown();
  }

  static constexpr int16_t kIfbwIndex = 3;

  // ---------------------------------------------------------------- windows
  // The main window's "Calibration" button, with `session` as what the user
  // does while the calibration window is open.
  void AtCalibrationWindow(const std::function<void(Calibration&)>& session) {
    calibrationSession = session;
    const size_t before = modalShown.size();
    form->SetCal->click();
    calibrationSession = nullptr;
    ASSERT_GT(modalShown.size(), before);
    EXPECT_EQ(modalShown[before], "Calibration");
  }

  // A modal window: the calibration window runs the session; the prompt
  // windows get their measure buttons clicked in turn, then their Close.
  // However the user ends it, the window must be hidden when it returns.
  void AtModal(QDialog& d) {
    modalShown.push_back(d.objectName().toStdString());
    d.show();
    if (auto* c = dynamic_cast<Calibration*>(&d)) {
      if (calibrationSession) calibrationSession(*c);
      if (c->isVisible()) {
        ADD_FAILURE() << "the calibration window is still open";
        c->Cls_Cal->click();
      }
      return;
    }
    kxtest::PressStepWindowButtons(d);
    EXPECT_FALSE(d.isVisible()) << modalShown.back() << " did not close";
    d.hide();
  }

  // The plan boxes in MHz, the points list entry and the level, then "Apply".
  void EnterPlan(Calibration& c, const char* start, const char* stop, int listIndex,
                 const char* level) {
    c.Option1->click();
    c.Text1->setText(start);
    c.Text2->setText(stop);
    c.PntsCombo->setCurrentIndex(listIndex);
    c.Text6->setText(level);
    c.Command1->click();
  }

  // A standard's button: the user connects each arrangement the prompts ask
  // for (both port orders in the non-insertable kinds), as the bench's
  // prompt table reads them; the button then shows the standard measured.
  void MeasureStandard(Calibration& c, CalKind kind, Standard standard) {
    const std::vector<BenchSetup> expected = Arrangements(kind, standard);
    const BenchKit kit = Kit();
    size_t next = 0;
    dialogs.onPrompt = [&](const std::string& prompt) {
      const std::optional<BenchSetup> setup = SetupForPrompt(prompt);
      if (next < expected.size() && setup == expected[next]) {
        Arrange(inst, expected[next++], kit, dut::Thru());
      } else {
        ADD_FAILURE() << "asked \"" << prompt << "\" ("
                      << (setup ? SetupName(*setup) : "no arrangement") << ") while "
                      << (next < expected.size() ? SetupName(expected[next]) : "nothing")
                      << " was due";
      }
    };
    QPushButton* button = c.*ButtonOf(standard);
    const QString caption = button->text();
    button->click();
    dialogs.onPrompt = nullptr;
    EXPECT_EQ(next, expected.size())
        << caption.toStdString() << ": not every arrangement asked for";
    EXPECT_EQ(button->text(), caption + " *");
  }

  // START, and STOP from inside the loop once `sweeps` sweeps are complete.
  void Sweep(CalKind kind, int sweeps) {
    int16_t SweepState::*counter = kind == CalKind::S11   ? &SweepState::PointsReceived
                                   : kind == CalKind::S21 ? &SweepState::SweepPointIndex
                                                          : &SweepState::SweepDrawPos;
    int completed = 0;
    int16_t last = -1;
    dialogs.onDoEvents = [&] {
      const int16_t now = ::Sweep().*counter;
      if (now == Plan().NumPoints && last != now) ++completed;
      last = now;
      if (completed == sweeps && ::Sweep().SweepRunning) form->StopMeasurement->click();
    };
    form->StartMeasurement->click();
    dialogs.onDoEvents = nullptr;
    EXPECT_EQ(completed, sweeps);
  }

  std::string Panel(int n) const { return form->PanelText(n).toStdString(); }

  // ------------------------------------------------------------- connecting
  // The standards on each port and the thru of the kind.
  KitDef port1{"none"}, port2{"none"};
  Dut thru = dut::Thru();

  // What the bench connects for the standards: the kits of the ports and
  // the kind's thru (every kind's through prompt gets it).
  BenchKit Kit() const {
    BenchKit k;
    k.open1 = port1.Open();
    k.short1 = port1.Short();
    k.load1 = port1.Load();
    k.open2 = port2.Open();
    k.short2 = port2.Short();
    k.load2 = port2.Load();
    k.thru = k.thruStandard = k.unknownThru = thru;
    return k;
  }

  // The arrangements a standard's prompts ask for, in order.
  std::vector<BenchSetup> Arrangements(CalKind kind, Standard s) const {
    switch (kind) {
      case CalKind::S11:
      case CalKind::S11S21:
        if (s == Standard::Load) return {BenchSetup::kPort1Load};
        if (s == Standard::Short) return {BenchSetup::kPort1Short};
        if (s == Standard::Open) return {BenchSetup::kPort1Open};
        if (kind == CalKind::S11) break;
        [[fallthrough]];
      case CalKind::S21:
        if (s == Standard::Thru) return {BenchSetup::kThru};
        if (s == Standard::Isolation) return {BenchSetup::kLoads};
        break;
      case CalKind::Insertable:
        if (s == Standard::Load) return {BenchSetup::kLoads};
        if (s == Standard::Short) return {BenchSetup::kShorts};
        if (s == Standard::Open) return {BenchSetup::kOpens};
        if (s == Standard::Thru) return {BenchSetup::kThru};
        if (s == Standard::Isolation) return {BenchSetup::kLoads};
        break;
      case CalKind::NonInsertable:
      case CalKind::UnknownThru: {
        if (s == Standard::Load) return {BenchSetup::kLoad1Short2, BenchSetup::kShort1Load2};
        if (s == Standard::Short) return {BenchSetup::kShort1Open2, BenchSetup::kOpen1Short2};
        if (s == Standard::Thru)
          return {kind == CalKind::UnknownThru ? BenchSetup::kUnknownThru : BenchSetup::kThruStandard};
        if (s == Standard::Isolation) return {BenchSetup::kLoads};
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

  Bench dialogs;
  std::unique_ptr<Form1> form;
  std::function<void(Calibration&)> calibrationSession;
  std::vector<std::string> modalShown;
  std::filesystem::path dataDir;
  std::vector<std::string> panel5;  // every distinct text of panel 5, in order
};

}  // namespace endtoend
