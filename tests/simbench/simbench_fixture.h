#pragma once
// The program in sim mode as a user runs it: KX52_DEVICE=sim installs the
// simulator and its operator at the bench (apps/tavrin/device_choice.cpp),
// the main window starts up on it (Form_Load: identity, tables, factory
// calibration from the flash), and every dialog takes its default answer
// (the unattended back end). The test is the user at the screen: it clicks
// the windows' buttons; what the prompts ask to connect, the simulated
// operator connects. The program runs once per test process, as a user's
// session: each test goes on from where the last one left the windows. The
// calibration kinds each run in a session of their own (CTest's
// test_simbench_<kind>, KX52_SIMBENCH_SESSION=<kind>), as a user who starts
// the program to calibrate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/tavrin/device_choice.h"
#include "mainwindow/Form1.h"
#include "platform/clock.h"
#include "platform/formcontrols.h"
#include "platform/ui.h"
#include "platform/ui_auto.h"
#include "program/mainstate.h"
#include "simulator/operator.h"
#include "simulator/simulator.h"
#include "tests/qt_app.h"

namespace simbench {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// The unattended back end, with what it was shown kept and the sweep loops'
// event pumping open to the test.
class Unattended : public ui::AutoBackend {
 public:
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    messages.push_back(prompt);
    const int buttons = style & 7;
    if (buttons == ui::vbOKOnly || buttons == ui::vbOKCancel) acknowledged.push_back(prompt);
    return AutoBackend::MsgBox(prompt, style, title);
  }
  void DoEvents() override {
    AutoBackend::DoEvents();
    if (onDoEvents) onDoEvents();
  }
  // The file the user picks in an open dialog, once; none: the dialog's
  // Cancel, as the unattended back end answers.
  std::optional<std::string> OpenFile(const ui::FileDialogOptions& options) override {
    if (!pick) return AutoBackend::OpenFile(options);
    return std::exchange(pick, std::nullopt);
  }
  // Documents handed to the desktop are kept, not opened.
  bool OpenDocument(const std::string& path) override {
    documents.push_back(path);
    return true;
  }
  std::optional<std::string> pick;
  std::vector<std::string> documents;
  std::vector<std::string> messages;
  std::vector<std::string> acknowledged;  // those with only OK (and Cancel)
  std::function<void()> onDoEvents;
};

// One program session for the test process.
struct Session {
  Unattended dialogs;
  std::unique_ptr<Form1> form;
  fs::path dataDir;
  int ended = 0;
  // What the user does while a modal window is open; unset: close it.
  std::function<void(QDialog&)> atModal;
  std::vector<std::string> modalShown;

  void Start() {
    kxtest::App();
    dataDir = fs::temp_directory_path() / ("kx_simbench_" + std::to_string(getpid()));
    fs::remove_all(dataDir);
    setenv("KX52_DATA_DIR", dataDir.c_str(), 1);
    setenv("KX52_DEVICE", "sim", 1);
    ui::SetBackend(&dialogs);
    // The loops poll without sleeping: the clock moves by itself.
    platform::clock::UseVirtual(0, 1);
    ProgramTerminator() = [this] { ++ended; };
    platform::controls::ModalWindowHost().ShowModal = [this](QDialog& d) {
      modalShown.push_back(d.objectName().toStdString());
      d.show();
      if (atModal) atModal(d);
      if (d.isVisible()) d.hide();
    };
    ASSERT_EQ(tavrin::InstallDeviceFromEnvironment(), "sim");
    ASSERT_NE(tavrin::SimulatedOperator(), nullptr);
    form = std::make_unique<Form1>();
    form->Form_Load();
  }
  void End() {
    form.reset();
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    ProgramTerminator() = nullptr;
    ui::SetBackend(nullptr);
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }

  simulator::BenchOperator& Operator() { return *tavrin::SimulatedOperator(); }
  simulator::Instrument& Bench() { return *Operator().Bench(); }
};

inline Session& Program() {
  static Session s;
  return s;
}

class SimBenchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Program().Start(); }
  static void TearDownTestSuite() { Program().End(); }
  void SetUp() override {
    ASSERT_TRUE(Program().form) << "the program did not start";
    ASSERT_EQ(Program().ended, 0) << "the program ended at its start-up";
    Program().dialogs.messages.clear();
    Program().dialogs.acknowledged.clear();
  }
  void TearDown() override {
    Program().atModal = nullptr;
    Program().dialogs.onDoEvents = nullptr;
  }
  Form1& Form() { return *Program().form; }
  simulator::Instrument& Bench() { return Program().Bench(); }
  std::vector<std::string>& Messages() { return Program().dialogs.messages; }
  // Every OK prompt shown since the test began, but for these notices that
  // ask nothing of the bench, is one the bench's table knows.
  void ExpectEveryPromptKnown(const std::vector<std::string>& notices = {}) {
    for (const std::string& m : Program().dialogs.acknowledged)
      if (std::find(notices.begin(), notices.end(), m) == notices.end()) {
        EXPECT_TRUE(simulator::SetupForPrompt(m)) << "no arrangement for the prompt: " << m;
      }
  }
};

}  // namespace simbench
