// The mixer measurement chooser: its re-search of a selected LO source,
// the windows it opens, and the windows' Exit hiding it.
#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "instruments_fixture.h"
#include "mixamp/MixerForm0.h"
#include "mixamp/MixerForm1.h"
#include "mixamp/MixerForm2.h"
#include "mixamp/MixerForm3.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/resultchart.h"

namespace mixer0 {
namespace {
namespace ui = platform::ui;

// Row numbers for Apply: the first is the LO source, the second the power meter.
constexpr int kVexa = 4;
constexpr int kSensor = 3;
constexpr char kNotReconnected[] =
    "External LO signal generator and power meter not re-connected. Please re-select.";

// Opens the mixer windows without blocking. The modal host is replaced by a function that notes
// the window's object name and then calls onOpen, in which a test acts as the user would while the
// window is open. The chooser's click returns once that function does.
class Chooser : public InstrumentsTest {
 public:
  void SetUp() override {
    InstrumentsTest::SetUp();
    // Clears what earlier tests left in this shared state before the chooser is built.
    platform::ResetModuleState<MixerForm1Hooks>();
    // The function captures this, so TearDown has to remove it before the fixture is destroyed.
    platform::controls::ModalWindowHost().ShowModal = [this](QDialog& d) {
      opened.push_back(d.objectName().toStdString());
      if (onOpen) onOpen(d);
    };
    chooser = std::make_unique<MixerForm0>(nullptr, w.get());
  }
  void TearDown() override {
    // Destroyed before the base fixture's teardown, since it holds a raw pointer to w.
    chooser.reset();
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    InstrumentsTest::TearDown();
  }
  // Counts the FND entries in the fake generators' call list. The list also grows during Apply, so
  // a test compares with a count taken beforehand.
  int Searches() const { return static_cast<int>(std::count(gens.calls.begin(), gens.calls.end(), "FND")); }

  std::unique_ptr<MixerForm0> chooser;
  std::vector<std::string> opened;
  // Empty unless a test sets it; it runs inside the click, before the chooser gets control back.
  std::function<void(QDialog&)> onOpen;
};

TEST_F(Chooser, ButtonsOpenTheirWindowsWithoutASearchWhenNothingIsSelected) {
  chooser->show();
  ui.backend.Clear();
  // The buttons are not numbered like the windows: Command3 opens MixerForm2 and Command2 opens
  // MixerForm3. The chooser hides after the first one, but click() works on a hidden button too.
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
  // Taken after Apply, so the single extra search below is the chooser's own.
  const int before = Searches();
  ui.backend.Clear();
  chooser->Command3->click();
  EXPECT_EQ(Searches(), before + 1);
  // A source that is found again is not reported; a message appears only when the search fails, as
  // in the next test.
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(S().LOSourceConnected, -1);
  EXPECT_EQ(S().LOSourceFound, -1);
}

TEST_F(Chooser, SourceSwitchedOffOpensTheWindowWhichThenRefuses) {
  Apply(kVexa, kSensor);
  // With serial 0 the fake generator is no longer found, although the selection made above still
  // stands.
  gens.vexaSerial = 0;  // switched off since the selection
  ui.backend.Clear();
  // Runs after the chooser's failed search, so the second message below comes from the window
  // itself, which checks the cleared connection flag.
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
  // Built directly and not through the chooser, and given no pointer to it, yet its Exit has to
  // hide both.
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
  // Used as the last part of the test's name, so it must be unique and free of blanks.
  const char* name;
  int button;  // the chooser's: 1 conversion loss, 3 isolation, 2 compression
  // Selects both the kind of answer that is queued and the kind of dialog expected.
  bool save;
  // Finds the menu item in the window that was opened, and gives null if that is a window of
  // another class.
  std::function<QAction*(QDialog&)> item;
  // The state the item needs before it shows its dialog (a calibration to save).
  std::function<void(QDialog&)> prepare = nullptr;
  std::function<void(QDialog&)> restore = nullptr;  // the window outlives the test
};
class MixerFileDialogs : public Chooser, public testing::WithParamInterface<DialogRow> {};

TEST_P(MixerFileDialogs, StartInTheDataFolder) {
  const DialogRow& r = GetParam();
  // Captures locals by reference, which holds because it runs only during the click further down,
  // while they still exist.
  onOpen = [&](QDialog& d) {
    QAction* item = r.item(d);
    // Returns from this function and not from the test; the count of file dialogs below then fails
    // as well.
    ASSERT_NE(item, nullptr);
    if (r.prepare) r.prepare(d);
    // Either way the answer is Cancel, so the dialog's settings are recorded without a file being
    // read or written.
    if (r.save)
      ui.backend.AnswerSaveFile(std::nullopt);
    else
      ui.backend.AnswerOpenFile(std::nullopt);
    item->trigger();
    // Done while the window is still at hand, so a calibration made up by prepare does not reach
    // later tests.
    if (r.restore) r.restore(d);
  };
  ui.backend.Clear();
  (r.button == 1 ? chooser->Command1 : r.button == 2 ? chooser->Command2 : chooser->Command3)->click();
  std::vector<ui::ShownDialog> files;
  // Message boxes are passed over; the single dialog left must be the file dialog of this item.
  for (const ui::ShownDialog& d : ui.backend.Shown())
    if (d.kind == ui::ShownDialog::OpenFile || d.kind == ui::ShownDialog::SaveFile) files.push_back(d);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].kind, r.save ? ui::ShownDialog::SaveFile : ui::ShownDialog::OpenFile);
  // Compared as paths and not as strings, so the two sides need not have the same type.
  EXPECT_EQ(std::filesystem::path(files[0].file.initialDir), platform::paths::DataFolder());
  EXPECT_EQ(files[0].file.fileName, "");
}

// Turns a pointer to a window's QAction member into a lookup. The table is built before any window
// exists, so a row can name the member only, and the action is fetched once the chooser has opened
// the window.
template <class W>
std::function<QAction*(QDialog&)> Item(QAction* W::*member) {
  return [member](QDialog& d) -> QAction* {
    auto* w = dynamic_cast<W*>(&d);
    return w ? w->*member : nullptr;
  };
}

// Rows with a prepare step set the flags that the save command asks for and clear them again in
// restore. The button numbers follow the chooser, so isolation has 3 and compression 2.
INSTANTIATE_TEST_SUITE_P(
    Mixers, MixerFileDialogs,
    testing::Values(DialogRow{"conversionLoadCal", 1, false, Item(&MixerForm1::Mixer_load_cal)},
                    DialogRow{"conversionSaveCal", 1, true, Item(&MixerForm1::Mixer_save_cal)},
                    DialogRow{"conversionSaveMeasurements", 1, true, Item(&MixerForm1::Mixer_save_meas)},
                    DialogRow{"isolationLoadCal", 3, false, Item(&MixerForm2::Load_cal_plan)},
                    DialogRow{"isolationSaveCal", 3, true, Item(&MixerForm2::Save_cal_plan),
                              [](QDialog& d) {
                                // The reference form of dynamic_cast throws on a wrong class, so a
                                // mistaken button number cannot pass unnoticed.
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
                                // The save needs steps as well as a finished through calibration;
                                // both go back to 0 afterwards.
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

namespace mixer0 {
namespace {

// The three windows as the chooser opens them, built in the one frame they
// share: each one's caption, its menus with their items in order, its
// numbered frames down the left and its charts.
struct LayoutRow {
  const char* name;
  int button;  // the chooser's: 1 conversion loss, 3 isolation, 2 compression
  const char* caption;
  // Pairs of a menu's title and its items' texts, compared with their order.
  std::vector<std::pair<std::string, std::vector<std::string>>> menus;
  std::vector<std::string> frames;  // the step frames' captions, in order
  // The charts' object names, not their titles.
  std::vector<std::string> charts;
};

// The texts are compared character by character, so small differences count: "2.Through loss" has
// no blank after the dot, and "Save Measurements" has a capital only in the first window.
const LayoutRow kLayouts[] = {
    {"ConversionLoss", 1, "Mixer measurements 1 (conversion loss and RF/IF port return loss)",
     {{"File",
       {"Load cal and plan", "Save cal and plan", "Save Measurements", "Set graphs vertical scales", "Print"}},
      {"Instruments", {"Select LO source and power meter", "Set IF cable loss"}}},
     {"1. Set measurement plan", "2.Through loss and optional reflection calibration",
      "3. Test signal level calibration"},
     {"NTGraph1", "NTGraph2"}},
    {"Isolation", 3, "Mixer measurements 2 (port to port isolation)",
     {{"File", {"Load cal and plan", "Save cal and plan", "Save measurements", "Set graph vertical scale", "Print"}},
      {"Instruments", {"Select LO source and power meter"}}},
     {"1. Measurement plan", "2. Calibration", "3. Measurement"},
     {"NTGraph1"}},
    {"Compression", 2, "Mixer measurements 3 (output compression)",
     {{"File", {"Load cal and plan", "Save cal and plan", "Save measurements", "Print"}},
      {"Instruments", {"Select LO source and power meter", "Set IF cable loss"}}},
     {"1. Measurement plan", "2. Power calibration", "3. Through calibration", "4. Measurement",
      "Compression values"},
     {"NTGraph1"}},
};

class MixerLayouts : public Chooser, public testing::WithParamInterface<LayoutRow> {};

TEST_P(MixerLayouts, CaptionsMenusFramesAndCharts) {
  const LayoutRow& r = GetParam();
  // The checks sit in the function called on opening. Without this flag the test would pass if no
  // window opened at all.
  bool seen = false;
  onOpen = [&](QDialog& d) {
    seen = true;
    EXPECT_EQ(d.windowTitle().toStdString(), r.caption);
    auto* bar = d.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    std::vector<std::pair<std::string, std::vector<std::string>>> menus;
    for (QAction* m : bar->actions()) {
      std::vector<std::string> items;
      // A top-level entry is expected to carry a menu; its items are read in the order they are
      // shown.
      for (QAction* a : m->menu()->actions()) items.push_back(a->text().toStdString());
      menus.emplace_back(m->text().toStdString(), items);
    }
    EXPECT_EQ(menus, r.menus);
    // The frames straight under the window, in the order they are laid out
    // down the left.
    std::vector<std::pair<int, QGroupBox*>> frames;
    // Direct children only, so a group box nested in a step frame is not taken for a step. The 0
    // is replaced once the layout has given the frames their places.
    for (QGroupBox* g : d.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) frames.emplace_back(0, g);
    // Positions are not valid until the layout has run, so the window is sized and shown before
    // they are read.
    d.adjustSize();
    d.show();
    // One number that sorts by height first and by left edge second: y 40, x 8 gives 400008 and y
    // 200, x 8 gives 2000008. It holds while x stays below 10000.
    for (auto& f : frames) f.first = f.second->mapTo(&d, QPoint(0, 0)).y() * 10000 + f.second->x();
    std::sort(frames.begin(), frames.end());
    std::vector<std::string> captions;
    for (auto& f : frames) captions.push_back(f.second->title().toStdString());
    EXPECT_EQ(captions, r.frames);
    std::vector<std::string> charts;
    // Charts are listed in the order findChildren gives and are not sorted, so the expected names
    // follow the order of the window's children.
    for (QWidget* child : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      auto* c = dynamic_cast<platform::ResultChart*>(child);  // the chart has no meta-object of its own
      if (!c) continue;
      charts.push_back(c->objectName().toStdString());
      // Right of every frame.
      for (auto& f : frames) EXPECT_GE(c->x(), f.second->x() + f.second->width()) << c->objectName().toStdString();
    }
    EXPECT_EQ(charts, r.charts);
    // Undoes the show() above, so the window is not left on screen when the click returns.
    d.hide();
  };
  (r.button == 1 ? chooser->Command1 : r.button == 2 ? chooser->Command2 : chooser->Command3)->click();
  EXPECT_TRUE(seen);
}
// The row's name becomes part of the test's name, so a failure tells which window is meant.
INSTANTIATE_TEST_SUITE_P(Mixer, MixerLayouts, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutRow>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace mixer0
