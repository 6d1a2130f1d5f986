#pragma once
// The main window offscreen, its dialogs scripted, against the instrument
// simulator, and the scikit-rf oracle's files (skrf_fixture_oracle.py) made
// once per run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "graph/graphhooks.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "link/synth.h"
#include "link/tables.h"
#include "mainwindow/EnhancePara.h"
#include "mainwindow/Form1.h"
#include "program/mainstate.h"
#include "mainwindow/notices.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftfake.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "trace/trace.h"
#include "simulator/simulator.h"
#include "sweep/deembed.h"
#include "sweep/sweeploops.h"
#include "state/sweepstate.h"
#include "tests/qt_app.h"

namespace kxtest {

namespace fs = std::filesystem;

// The oracle's blocks by case name: rows of numbers.
using Block = std::vector<std::vector<double>>;

struct Oracle {
  fs::path dir;
  std::map<std::string, Block> blocks;
  bool ok = false;
};

// The oracle's output is made once per build of the script: ctest runs every
// test in its own process, and scikit-rf takes seconds to start. A run writes
// into a directory of its own and renames it into place, so parallel tests
// never read a half-written one.
inline const Oracle& FixtureOracle() {
  static Oracle o = [] {
    Oracle r;
    const fs::path script = fs::path(KX_SOURCE_DIR) / "tests/enhancement/skrf_fixture_oracle.py";
    std::error_code ec;
    const auto stamp = fs::last_write_time(script, ec).time_since_epoch().count();
    r.dir = fs::path(KX_BINARY_DIR) / "tests/enhancement" / ("oracle_" + std::to_string(stamp));
    if (!fs::exists(r.dir / "expected.txt", ec)) {
      const fs::path tmp = r.dir.string() + ".tmp" + std::to_string(getpid());
      fs::create_directories(tmp);
      const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + tmp.string() + "'";
      if (std::system(cmd.c_str()) != 0) return r;
      fs::rename(tmp, r.dir, ec);
      if (ec) fs::remove_all(tmp, ec);  // another test put its copy in place first
    }
    std::ifstream in(r.dir / "expected.txt");
    std::string word, name;
    size_t rows = 0, cols = 0;
    while (in >> word >> name >> rows >> cols) {
      Block b(rows, std::vector<double>(cols));
      for (auto& row : b)
        for (double& v : row) in >> v;
      r.blocks[name] = std::move(b);
    }
    r.ok = !r.blocks.empty();
    return r;
  }();
  return o;
}

class EnhancementWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<SweepEngineState>();
    platform::ResetModuleState<SenderState>();
    platform::ResetModuleState<MainWindowState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<LimitState>();
    platform::ResetModuleState<EnhancementSettings>();
    platform::ResetModuleState<DeembedState>();
    platform::ResetModuleState<PointTableState>();
    platform::ResetModuleState<InstrumentTablesState>();
    platform::ResetModuleState<SynthesizerState>();
    platform::ResetModuleState<PointReaderState>();
    platform::ResetModuleState<RawDataState>();
    platform::ResetModuleState<CorrectedDataState>();
    platform::ResetModuleState<GraphEngineHooks>();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    ui.backend.AutoAcknowledgeOkOnly(true);
    Updating().hide();
    Updating2().hide();
    form = std::make_unique<Form1>();
    dialog = &EnhanceParaWindow();
  }
  void TearDown() override {
    if (HasFailure() && sim) std::cout << sim->instrument().LogText();
    form.reset();
    // A fresh dialog per test: its boxes keep what a test typed.
    delete &EnhanceParaWindow();
    if (Link().UsbHandle) FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
  }

  static QApplication& App() { return kxtest::App(); }

  // The simulator behind the link with a plan downloaded.
  simulator::Instrument& UseSimulator(double start, double step, int points) {
    sim = std::make_unique<simulator::Simulator>();
    platform::SetDeviceProvider(sim.get());
    EXPECT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    sim->instrument().SetNoise(false);
    SetPlan(start, step, points);
    LoadLevelTables();
    LoadFreqSweep();
    EXPECT_TRUE(Plan().SweepLoaded);
    return sim->instrument();
  }

  static void SetPlan(double start, double step, int points) {
    SweepPlanState& p = Plan();
    p.FreqStart = start;
    p.FreqStep = step;
    p.NumPoints = points;
    p.FreqStop = start + step * (points - 1);
  }

  // Graph `channel` shows `parameter` and is the active one.
  static void MakeActive(int channel, const char* parameter) {
    for (int c = 1; c <= 4; ++c) Graphs().GraphSetup(c).ActiveChannel = c == channel;
    Graphs().GraphSetup(channel).Parameter = parameter;
    Graphs().DisplayOption = static_cast<int16_t>(channel);
  }

  std::vector<std::string> Messages() const { return ui.backend.ShownMessages(); }
  const platform::ui::ShownDialog* LastMessage() const {
    const auto& s = ui.backend.Shown();
    for (auto it = s.rbegin(); it != s.rend(); ++it)
      if (it->kind == platform::ui::ShownDialog::Message) return &*it;
    return nullptr;
  }

  platform::clock::VirtualScope clock{1000, 1};
  platform::ui::ScriptedScope ui;
  platform::FakeFtScope usb;
  std::unique_ptr<simulator::Simulator> sim;
  std::unique_ptr<Form1> form;
  EnhancePara* dialog = nullptr;
};

}  // namespace kxtest
