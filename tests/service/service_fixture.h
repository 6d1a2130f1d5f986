#pragma once
// The service windows as the main window opens them from its Tools menu,
// against the instrument simulator, on the virtual clock, every dialog
// scripted. A message can act on the bench when it appears (the self-test's
// "Remove Connection" prompt changes the device under test, say). A failing
// test prints the end of the USB log.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/senders.h"
#include "mainwindow/Form1.h"
#include "platform/formcontrols.h"
#include "platform/ui.h"
#include "program/mainstate.h"
#include "service/ServiceWindows.h"
#include "simulator/simulator.h"
#include "statefile_fixture.h"
#include "tests/mainwindow/onesweep.h"
#include "tests/qt_app.h"

namespace servicetest {

namespace ui = platform::ui;

// The scripted dialogs, with an action per message text.
class BenchBackend : public ui::ScriptedBackend {
 public:
  std::map<std::string, std::function<void()>> onMessage;
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    if (auto it = onMessage.find(prompt); it != onMessage.end()) it->second();
    return ScriptedBackend::MsgBox(prompt, style, title);
  }
};

class ServiceTest : public StateFileTest {
 protected:
  static void SetUpTestSuite() { kxtest::App(); }
  void SetUp() override {
    StateFileTest::SetUp();
    bench.onUnscripted = [](const std::string& what) { ADD_FAILURE() << "unscripted: " << what; };
    bench.AutoAcknowledgeOkOnly(true);
    ui::SetBackend(&bench);
    platform::controls::ModalWindowHost().ShowModal = [this](QDialog& d) {
      modal.push_back(d.objectName().toStdString());
      if (onModal) onModal(d);
    };
    form = std::make_unique<Form1>();
  }
  void TearDown() override {
    form.reset();
    delete &HardwareInfoWindow();
    delete &DiagnosticsTestsWindow();
    delete &EepromBkWindow();
    delete &EepromRestWindow();
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    ui::SetBackend(&ui.backend);
    StateFileTest::TearDown();
  }

  QAction* Tool(const char* name, const char* caption) {
    auto* action = form->findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    if (action) {
      EXPECT_EQ(action->text().toStdString(), caption);
    }
    return action;
  }

  std::vector<std::string> Messages() const { return bench.ShownMessages(); }
  std::vector<std::string> Commands(std::string_view head) const {
    std::vector<std::string> c;
    for (const auto& e : inst.Log())
      if (e.bytes.compare(0, head.size(), head) == 0) c.push_back(e.bytes);
    return c;
  }
  bool Timer1Running() const { return form->Timer1.isActive(); }

  BenchBackend bench;
  std::unique_ptr<Form1> form;
  std::vector<std::string> modal;
  std::function<void(QDialog&)> onModal;
};

}  // namespace servicetest
