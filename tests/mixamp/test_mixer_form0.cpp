// The mixer measurement chooser: its re-search of a selected LO source,
// the windows it opens, and the windows' Exit hiding it.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "instruments_fixture.h"
#include "mixamp/MixerForm0.h"
#include "mixamp/MixerForm2.h"
#include "platform/formcontrols.h"

namespace mixer0 {
namespace {
namespace ui = platform::ui;

constexpr int kVexa = 4;
constexpr int kSensor = 3;
constexpr char kNotReconnected[] =
    "External LO signal generator and power meter not re-connected. Please re-select.";

class Chooser : public InstrumentsTest {
 public:
  void SetUp() override {
    InstrumentsTest::SetUp();
    platform::ResetModuleState<MixerForm1Hooks>();
    platform::controls::ModalWindowHost().ShowModal = [this](QDialog& d) {
      opened.push_back(d.objectName().toStdString());
      if (onOpen) onOpen(d);
    };
    chooser = std::make_unique<MixerForm0>(nullptr, w.get());
  }
  void TearDown() override {
    chooser.reset();
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    InstrumentsTest::TearDown();
  }
  int Searches() const { return static_cast<int>(std::count(gens.calls.begin(), gens.calls.end(), "FND")); }

  std::unique_ptr<MixerForm0> chooser;
  std::vector<std::string> opened;
  std::function<void(QDialog&)> onOpen;
};

TEST_F(Chooser, ButtonsOpenTheirWindowsWithoutASearchWhenNothingIsSelected) {
  chooser->show();
  ui.backend.Clear();
  chooser->Command1->click();
  chooser->Command3->click();
  chooser->Command2->click();
  EXPECT_EQ(opened, (std::vector<std::string>{"MixerForm1", "MixerForm2", "MixerForm3"}));
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(Searches(), 0);
  EXPECT_FALSE(chooser->isVisible());  // hidden when the window closed
  EXPECT_EQ(chooser->windowTitle(), "Mixer measurements selection");
}

TEST_F(Chooser, SelectedSourceIsSearchedAgain) {
  Apply(kVexa, kSensor);
  ASSERT_EQ(S().LOSourceConnected, -1);
  const int before = Searches();
  ui.backend.Clear();
  chooser->Command3->click();
  EXPECT_EQ(Searches(), before + 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(S().LOSourceConnected, -1);
  EXPECT_EQ(S().LOSourceFound, -1);
}

TEST_F(Chooser, SourceSwitchedOffOpensTheWindowWhichThenRefuses) {
  Apply(kVexa, kSensor);
  gens.vexaSerial = 0;  // switched off since the selection
  ui.backend.Clear();
  onOpen = [](QDialog& d) {
    // The user tries to apply a plan in the window the chooser opened.
    if (auto* iso = dynamic_cast<MixerForm2*>(&d)) iso->Command3->click();
  };
  chooser->Command3->click();
  EXPECT_EQ(opened, std::vector<std::string>{"MixerForm2"});
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{kNotReconnected,
                                      "LO Source/Power level measurement method not selected or not connected. See "
                                      "Instruments drop down menu."}));
  EXPECT_EQ(S().LOSourceConnected, 0);
  EXPECT_EQ(S().LOSourceFound, 0);
}

TEST_F(Chooser, WindowsExitHidesTheChooser) {
  MixerForm2 iso(nullptr, w.get());
  chooser->show();
  iso.show();
  iso.Command7->click();
  EXPECT_FALSE(iso.isVisible());
  EXPECT_FALSE(chooser->isVisible());
}

}  // namespace
}  // namespace mixer0
