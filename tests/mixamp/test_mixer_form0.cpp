// The mixer measurement chooser: its re-search of a selected LO source,
// the windows it opens, and the windows' Exit hiding it.
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "instruments_fixture.h"
#include "mixamp/MixerForm0.h"
#include "mixamp/MixerForm1.h"
#include "mixamp/MixerForm2.h"
#include "mixamp/MixerForm3.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"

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

// Every file dialog of the mixer windows, as the chooser opens them, starts in
// the data folder (the program's public documents folder).
struct DialogRow {
  const char* name;
  int button;  // the chooser's: 1 conversion loss, 3 isolation, 2 compression
  bool save;
  std::function<QAction*(QDialog&)> item;
  // The state the item needs before it shows its dialog (a calibration to save).
  std::function<void(QDialog&)> prepare = nullptr;
  std::function<void(QDialog&)> restore = nullptr;  // the window outlives the test
};
class MixerFileDialogs : public Chooser, public testing::WithParamInterface<DialogRow> {};

TEST_P(MixerFileDialogs, StartInTheDataFolder) {
  const DialogRow& r = GetParam();
  onOpen = [&](QDialog& d) {
    QAction* item = r.item(d);
    ASSERT_NE(item, nullptr);
    if (r.prepare) r.prepare(d);
    if (r.save)
      ui.backend.AnswerSaveFile(std::nullopt);
    else
      ui.backend.AnswerOpenFile(std::nullopt);
    item->trigger();
    if (r.restore) r.restore(d);
  };
  ui.backend.Clear();
  (r.button == 1 ? chooser->Command1 : r.button == 2 ? chooser->Command2 : chooser->Command3)->click();
  std::vector<ui::ShownDialog> files;
  for (const ui::ShownDialog& d : ui.backend.Shown())
    if (d.kind == ui::ShownDialog::OpenFile || d.kind == ui::ShownDialog::SaveFile) files.push_back(d);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].kind, r.save ? ui::ShownDialog::SaveFile : ui::ShownDialog::OpenFile);
  EXPECT_EQ(std::filesystem::path(files[0].file.initialDir), platform::paths::DataFolder());
  EXPECT_EQ(files[0].file.fileName, "");
}

template <class W>
std::function<QAction*(QDialog&)> Item(QAction* W::*member) {
  return [member](QDialog& d) -> QAction* {
    auto* w = dynamic_cast<W*>(&d);
    return w ? w->*member : nullptr;
  };
}

INSTANTIATE_TEST_SUITE_P(
    Mixers, MixerFileDialogs,
    testing::Values(DialogRow{"conversionLoadCal", 1, false, Item(&MixerForm1::Mixer_load_cal)},
                    DialogRow{"conversionSaveCal", 1, true, Item(&MixerForm1::Mixer_save_cal)},
                    DialogRow{"conversionSaveMeasurements", 1, true, Item(&MixerForm1::Mixer_save_meas)},
                    DialogRow{"isolationLoadCal", 3, false, Item(&MixerForm2::Load_cal_plan)},
                    DialogRow{"isolationSaveCal", 3, true, Item(&MixerForm2::Save_cal_plan),
                              [](QDialog& d) {
                                auto& w = dynamic_cast<MixerForm2&>(d);
                                w.MixIsoRFThruDone = w.MixIsoLOThruDone = -1;
                              },
                              [](QDialog& d) {
                                auto& w = dynamic_cast<MixerForm2&>(d);
                                w.MixIsoRFThruDone = w.MixIsoLOThruDone = 0;
                              }},
                    DialogRow{"isolationSaveMeasurements", 3, true, Item(&MixerForm2::Save_meas)},
                    DialogRow{"compressionLoadCal", 2, false, Item(&MixerForm3::LoadCal)},
                    DialogRow{"compressionSaveCal", 2, true, Item(&MixerForm3::SaveCal),
                              [](QDialog& d) {
                                auto& w = dynamic_cast<MixerForm3&>(d);
                                w.MixCmpStepCount = 2;
                                w.MixCmpThruDone = -1;
                              },
                              [](QDialog& d) {
                                auto& w = dynamic_cast<MixerForm3&>(d);
                                w.MixCmpStepCount = 0;
                                w.MixCmpThruDone = 0;
                              }},
                    DialogRow{"compressionSaveMeasurements", 2, true, Item(&MixerForm3::SaveMixMeas)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mixer0
