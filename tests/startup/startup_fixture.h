#pragma once
// The main window's start-up, offscreen, against the instrument simulator or
// the scripted fake device, on the virtual clock, with scripted dialogs and
// a data folder of its own. The end of the program is recorded, not done.
// A failing test prints the instrument's command log or the USB log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/demo.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "link/synth.h"
#include "link/tables.h"
#include "mainwindow/Form1.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftfake.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "program/mainstate.h"
#include "simulator/simulator.h"
#include "state/calstate.h"
#include "state/graphsettings.h"
#include "state/hooks.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "tests/qt_app.h"

namespace startuptest {

namespace fs = std::filesystem;
namespace ui = platform::ui;

inline constexpr char kNoInstrument[] =
    "No instrument found. Check USB and power leads. Click ignore for demo mode.";
inline constexpr char kWrongInstrument[] =
    "Wrong instrument connected. This software operates with the KX52-86-17R instrument. "
    "Aborting.";
inline constexpr char kFailedToRespond[] = "Instrument Failed to Respond";

inline QApplication& App() { return kxtest::App(); }

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    dataDir = fs::temp_directory_path() /
              ("kx_startup_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dataDir);
    setenv("KX52_DATA_DIR", dataDir.c_str(), 1);
    // The messages log's place beside a data folder that cannot take it.
    stateDir = dataDir.string() + "_state";
    fs::remove_all(stateDir);
    setenv("XDG_STATE_HOME", stateDir.c_str(), 1);
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<MainWindowState>();
    platform::ResetModuleState<MainWindowServices>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<EmulatorState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<InstrumentTablesState>();
    platform::ResetModuleState<SynthesizerState>();
    platform::ResetModuleState<SenderState>();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<StateFileHooks>();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    ui.backend.AutoAcknowledgeOkOnly(true);
    ProgramTerminator() = [this] { ++ended; };
  }

  void TearDown() override {
    if (HasFailure()) {
      if (sim) std::cout << sim->instrument().LogText();
      std::cout << usb.fake.Log();
    }
    form.reset();
    ProgramTerminator() = nullptr;
    platform::SetDeviceProvider(nullptr);
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(dataDir, ec);
    fs::remove_all(stateDir, ec);
    unsetenv("KX52_DATA_DIR");
    unsetenv("XDG_STATE_HOME");
  }

  // The main window, with the state-file restore and the factory download
  // replaced by recorders (the demo test keeps the real ones).
  Form1& MakeForm(bool recordStateFiles = true) {
    form = std::make_unique<Form1>();
    if (recordStateFiles) {
      MainServices().RestoreLastCal = [this] { ++restores; };
      MainServices().ReadFactoryCalFromFlash = [this](bool show) {
        ++downloads;
        downloadShowedProgress = show;
      };
    }
    return *form;
  }

  // The program started on the device in use, the factory download left
  // out (the simulator's flash is not what such a test is about).
  Form1& StartWithoutDownload() {
    ended = 0;
    Form1& f = MakeForm(false);
    MainServices().ReadFactoryCalFromFlash = [](bool) {};
    f.Form_Load();
    EXPECT_EQ(ended, 0);
    ui.backend.Clear();
    return f;
  }

  simulator::Simulator& UseSimulator() {
    sim = std::make_unique<simulator::Simulator>();
    platform::SetDeviceProvider(sim.get());
    return *sim;
  }

  // A fake instrument that answers the start-up: the model check, the
  // probes, "H", the trigger mode and the identity records (record 1 is
  // answered model first, then record1 for the identity read).
  platform::FakeFtUnit& UseFake(const std::string& record1 = "KX52-86-17R",
                                const std::string& record2 = "17R2300101 ",
                                const std::string& version = "3.1") {
    platform::SetDeviceProvider(&usb.fake);
    auto& dev = usb.fake.Add("KX0001");
    dev.Answer("H", "*").Answer("Q", "R").Answer("V", version);
    for (int mode : {0, 1, 2, 4}) dev.Answer(protocol::TriggerMode(mode), "*");
    dev.Answer(protocol::EepromRead(11, 0), "KX52-86-17R");
    dev.Answer(protocol::EepromRead(11, 0), record1);
    dev.Answer(protocol::EepromRead(11, 11), record2);
    for (int k = 3; k <= 15; ++k) {
      std::string r = "R" + std::to_string(k);
      r.resize(11, ' ');
      dev.Answer(protocol::EepromRead(11, 11 * (k - 1)), r);
    }
    // The receiver set-up has no reply; scripted, so that its argument bytes
    // ("H", "P") are not taken for commands of their own.
    dev.Answer(protocol::ReceiverSetup(), "");
    AnswerTables(dev);
    return dev;
  }

  // Every read of the EEPROM tables the set-up makes, answered in full
  // (with filler bytes), except the one at shortTableAddress: half of it.
  int32_t shortTableAddress = -1;
  void AnswerTables(platform::FakeFtUnit& dev) const {
    auto answer = [&](int32_t count, int32_t address) {
      const int32_t n = address == shortTableAddress ? count / 2 : count;
      dev.Answer(protocol::EepromRead(count, address), std::string(static_cast<size_t>(n), 'A'));
    };
    for (int32_t base : {63999, 64767, 64383, 65151})
      for (int32_t k = 0; k < 128; ++k) answer(3, base + 3 * k);
    for (int32_t i = 0; i < 129; ++i) {
      answer(108, 8152 + 180 * i);
      answer(72, 8260 + 180 * i);
    }
    for (int32_t i = 0; i < 70; ++i) answer(100, 1150 + 100 * i);
    for (int32_t i = 0; i < 101; ++i) answer(24, 31372 + 24 * i);
  }

  std::vector<std::string> Messages() const { return ui.backend.ShownMessages(); }
  const ui::ShownDialog* FindMessage(const std::string& text) const {
    for (const auto& d : ui.backend.Shown())
      if (d.kind == ui::ShownDialog::Message && d.prompt == text) return &d;
    return nullptr;
  }
  fs::path LogPath(const std::string& name) const { return dataDir / name; }

  // The heads of the commands the simulator received, in order.
  std::vector<std::string> CommandHeads() const {
    std::vector<std::string> heads;
    for (const auto& e : sim->instrument().Log()) {
      if (e.bytes.empty()) continue;
      const protocol::CommandSpec* spec = protocol::Find(e.bytes);
      heads.push_back(spec ? std::string(spec->head) : "?" + e.bytes);
    }
    return heads;
  }

  platform::clock::VirtualScope clock{0, 1};
  ui::ScriptedScope ui;
  platform::FakeFtScope usb;
  std::unique_ptr<simulator::Simulator> sim;
  std::unique_ptr<Form1> form;
  fs::path dataDir;
  fs::path stateDir;  // $XDG_STATE_HOME
  int ended = 0;
  int restores = 0;
  int downloads = 0;
  bool downloadShowedProgress = false;
};

}  // namespace startuptest
