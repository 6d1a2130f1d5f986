/*
 * Gives each test a freshly reset program, a data folder and an open link to the simulated device,
 * and lets it turn the state into file bytes and back in memory. SetUp resets first, then
 * connects, then loads the default settings; the Written helpers emit the current state and Read
 * parses bytes into it. The state lives in module-wide objects, not in the fixture, so a test sees
 * whatever was not reset before it.
 */
#pragma once
// The state files against the instrument simulator (the refresh sends the
// IF bandwidth and the CW dwell, the loads download the plan, the factory
// download reads the flash), on the virtual clock, with scripted dialogs, a
// data folder of its own and the main window's status bar as a recording.
// A failing test prints the end of the USB log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/calkit.h"
#include "tests/filevalue_cases.h"
#include "graph/displaycolours.h"
#include "link/cwtiming.h"
#include "link/demo.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "link/tables.h"
#include "state/markerstate.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftdevice.h"
#include "platform/state.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "program/mainstate.h"
#include "rfmath/complex.h"
#include "simulator/simulator.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/remoteshared.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "statefile/statefile.h"
#include "sweep/deembed.h"
#include "trace/timedomain.h"
#include "trace/trace.h"

namespace sf = statefile;
namespace fs = std::filesystem;

// A state module that tests touch has to be listed here, or its values leak into the next test.
// LinkState is left to SetUp, because tests also call this midway with the simulated device still
// open. Hooks and limits set by SetUp, such as the status text and FreqMax, have to be set again
// afterwards.
inline void ResetProgramState() {
  using platform::ResetModuleState;
  ResetModuleState<SweepPlanState>();
  ResetModuleState<SweepState>();
  ResetModuleState<CalibrationState>();
  ResetModuleState<CalKitState>();
  ResetModuleState<EnhancementSettings>();
  ResetModuleState<GraphState>();
  ResetModuleState<LimitState>();
  ResetModuleState<TraceState>();
  ResetModuleState<TimeDomainState>();
  ResetModuleState<MarkerState>();
  ResetModuleState<sf::StateFileState>();
  ResetModuleState<FileControlsState>();
  ResetModuleState<RemoteSharedState>();
  ResetModuleState<FileControlHostState>();
  ResetModuleState<StateRefreshHooks>();
  ResetModuleState<StateFileHooks>();
  ResetModuleState<SenderState>();
  ResetModuleState<PointReaderState>();
  ResetModuleState<CorrectedDataState>();
  ResetModuleState<DisplayColourState>();
  ResetModuleState<DeembedState>();
  ResetModuleState<EmulatorState>();
  ResetModuleState<MainWindowState>();
  ResetModuleState<StatusPanels>();
  ResetModuleState<Form1Hooks>();
  ResetModuleState<PointTableState>();
  ResetModuleState<CwTimingState>();
  ResetModuleState<CwTimingHooks>();
  ResetModuleState<CalWindowHooksState>();
  ResetModuleState<InstrumentTablesState>();
  ResetModuleState<TempCompensationSettings>();
}

using filevaluecases::JoinLines;
using filevaluecases::SplitLines;

// Binary mode keeps the line ends as they stand in the file. A file that cannot be opened gives an
// empty string.
inline std::string ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    platform::ResetModuleState<LinkState>();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, as in Layouts/LineCount, which would
    // otherwise make nested folders.
    for (char& c : name)
      if (c == '/') c = '_';
    // The process number keeps test programs running at the same time out of each other's folders.
    dataDir = fs::temp_directory_path() / ("kx-statefile-" + std::to_string(::getpid())) / name;
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    ::setenv("KX52_DATA_DIR", dataDir.c_str(), 1);

    // A dialog the test did not expect becomes a test failure.
    ui.backend.onUnscripted = [](const std::string& what) {
      ADD_FAILURE() << "unscripted: " << what;
    };
    // The provider has to be in place before UsbOpen, which is to find the simulated device. If
    // the open fails, the assertion ends SetUp and the test body does not run.
    platform::SetDeviceProvider(&sim);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    inst.SetNoise(false);
    inst.SetPointTimeUs(100);
    MainStatusPanels().SetText = [this](int n, const std::string& text) {
      panel.at(static_cast<size_t>(n)) = text;
    };

    sf::SetDefaultSettings();
    Plan().FreqMax = 6.02e9;
    MainWin().FirmwareVersion = "3.0";
    // Comes last, so that the log holds the test's own traffic and not that of the setup.
    inst.ClearLog();
  }

  void TearDown() override {
    if (HasFailure()) {
      const std::string log = inst.LogText();
      std::cout << "--- USB log (end) ---\n"
                << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    }
    // The handle belongs to the simulated device, so it is closed while the provider is still
    // there.
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
    // With an error code the removal does not throw, so a folder that cannot be deleted does not
    // fail the test.
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }

  static std::string Written(sf::Dialect d = sf::Dialect::Tavrin) {
    rt::TextWriter w;
    sf::EmitCalFile(w, d);
    return w.Bytes();
  }
  static std::string WrittenStatus() {
    rt::TextWriter w;
    sf::EmitStatusFile(w);
    return w.Bytes();
  }
  static sf::ReadOutcome Read(const std::string& bytes, sf::ReadOptions o = {}) {
    rt::TextReader in(bytes, "test.cal");
    return sf::ReadCalStatus(in, o);
  }
  // Without the refresh the state stays as the file gave it; the refresh would, for one, derive
  // the kit delays from the lengths.
  static sf::ReadOptions NoRefresh(sf::Dialect d = sf::Dialect::Tavrin) {
    sf::ReadOptions o;
    o.refresh = false;
    o.dialect = d;
    return o;
  }

  platform::clock::VirtualScope clock{1000, 0};
  platform::ui::ScriptedScope ui;
  simulator::Simulator sim;
  // Refers into sim and so has to be declared after it.
  simulator::Instrument& inst = sim.instrument();
  std::array<std::string, 11> panel{};
  fs::path dataDir;
};
