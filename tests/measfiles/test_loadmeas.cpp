// The Load Data window and the File menu's two entries, through the main
// window that creates the windows and installs their hooks: loads into
// memory and into the live traces by layout and parameter, the refusal
// message that changes nothing, the range notice, the System Zo guard and
// the save window shown modally.
#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>
#include <cmath>
#include <memory>

#include "state/graphsettings.h"
#include "mainwindow/Form1.h"
#include "measfiles/LoadMeas.h"
#include "measfiles/SaveMeas.h"
#include "measfiles_fixture.h"
#include "tests/qt_app.h"

namespace {

namespace ui = platform::ui;

class LoadData : public kxtest::MeasFilesTest {
 protected:
  void SetUp() override {
    kxtest::App();
    MeasFilesTest::SetUp();
    ui.backend.AutoAcknowledgeOkOnly(true);
    form = std::make_unique<Form1>();
    // The four rows of ri_ghz_tabs.s2p, 0.5 to 2 GHz.
    SweepPlanState& p = Plan();
    p.NumPoints = 4;
    p.FreqStart = 0.5e9;
    p.FreqStep = 0.5e9;
    const char* params[4] = {"S11", "S21", "S12", "S22"};
    for (int g = 1; g <= 4; ++g) Graphs().GraphSetup(g).Parameter = params[g - 1];
  }
  void TearDown() override {
    form.reset();
    delete &SaveMeasWindow();
    delete &LoadMeasWindow();
    MeasFilesTest::TearDown();
  }
  QAction* Item(const char* name) { return form->findChild<QAction*>(name); }
  void Load(const fs::path& file) {
    ui.backend.AnswerOpenFile(file.string());
    LoadMeasWindow().Command1->click();
  }
  std::unique_ptr<Form1> form;
};

// ri_ghz_tabs.s2p, row by row: S11, S21, S12, S22 as re, im.
constexpr double kFile[4][8] = {
    {-0.0213, 0.1034, 0.8912, -0.4021, 0.8911, -0.4023, 0.0412, -0.0876},
    {-0.0876, 0.1645, 0.5532, -0.7821, 0.5530, -0.7822, 0.0823, -0.1432},
    {-0.1543, 0.1803, 0.0954, -0.9412, 0.0951, -0.9413, 0.1201, -0.1698},
    {-0.2201, 0.1588, -0.3712, -0.8733, -0.3714, -0.8731, 0.1499, -0.1702}};
// The spline keeps its ordinates in single precision: 6e-8 of a value below 1.
constexpr double kSingle = 1e-7;

TEST_F(LoadData, MenuEntriesOpenTheWindowsAndTheZoGuardRefuses) {
  ASSERT_NE(Item("SaveMeasurements"), nullptr);
  ASSERT_NE(Item("LoadMeasFile"), nullptr);
  EXPECT_EQ(Item("SaveMeasurements")->text(), "Save Measurements");
  EXPECT_EQ(Item("LoadMeasFile")->text(), "Load Measurements");

  Enhancement().ConvertToSysZo = true;
  Item("LoadMeasFile")->trigger();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt,
            "Switch off System Zo Conversion (Enhancement) before loading data.");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Load Data");
  EXPECT_EQ(ui.backend.Shown()[0].style, ui::vbInformation);
  EXPECT_FALSE(LoadMeasWindow().isVisible());

  Enhancement().ConvertToSysZo = false;
  Item("LoadMeasFile")->trigger();
  EXPECT_TRUE(LoadMeasWindow().isVisible());
  EXPECT_FALSE(LoadMeasWindow().isModal());

  // Save Measurements is modal: the call returns once the window is closed.
  bool seenModal = false;
  QTimer::singleShot(0, [&] {
    seenModal = SaveMeasWindow().isVisible() && SaveMeasWindow().isModal();
    SaveMeasWindow().Command2->click();
  });
  Item("SaveMeasurements")->trigger();
  EXPECT_TRUE(seenModal);
  EXPECT_FALSE(SaveMeasWindow().isVisible());
}

TEST_F(LoadData, TheDisplayModeEnablesApplyMemoryMath) {
  EXPECT_FALSE(SaveMeasWindow().Check5->isEnabled());  // the display starts in "Data"
  Graphs().MemoryHasData = true;
  form->MemoryMath->setChecked(true);
  EXPECT_TRUE(SaveMeasWindow().Check5->isEnabled());
  form->DisplayData->setChecked(true);
  EXPECT_FALSE(SaveMeasWindow().Check5->isEnabled());
}

TEST_F(LoadData, WindowOpensReadyToLoadIntoMemory) {
  LoadMeas& w = LoadMeasWindow();
  EXPECT_EQ(w.windowTitle(), "Load Touchstone Data");
  EXPECT_EQ(w.Frame1->title(), "Load Data  ");
  EXPECT_EQ(w.Option1->text(), "Load to memory");
  EXPECT_EQ(w.Option2->text(), "Load to live trace");
  EXPECT_TRUE(w.Option1->isChecked());
  EXPECT_EQ(w.Command1->text(), "Select Data File");
  EXPECT_TRUE(w.Command1->isDefault());
  EXPECT_EQ(w.Command2->text(), "Close");
  w.show();
  w.Command2->click();
  EXPECT_FALSE(w.isVisible());
}

TEST_F(LoadData, IntoMemoryOfTheLayoutsGraphsThatShowTheParameter) {
  Graphs().DisplayLayout = "one-two";
  Load(kxtest::DataFile("ri_ghz_tabs.s2p"));
  ASSERT_EQ(ui.backend.Shown().size(), 1u);  // the file dialog only
  const ui::FileDialogOptions& o = ui.backend.Shown()[0].file;
  EXPECT_EQ(o.filter, "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|");
  EXPECT_EQ(o.filterIndex, 2);
  EXPECT_EQ(fs::path(o.initialDir), dir);

  const GraphState& g = Graphs();
  for (int n = 1; n <= 4; ++n) {
    EXPECT_NEAR(g.MemoryData(1, n, 1), kFile[n - 1][0], kSingle) << n;
    EXPECT_NEAR(g.MemoryData(1, n, 2), kFile[n - 1][1], kSingle) << n;
    EXPECT_NEAR(g.MemoryData(2, n, 1), kFile[n - 1][2], kSingle) << n;
    EXPECT_NEAR(g.MemoryData(2, n, 2), kFile[n - 1][3], kSingle) << n;
    EXPECT_EQ(g.MemoryData(3, n, 1), 0);  // not in the layout
  }
  EXPECT_TRUE(g.GraphSetup(1).MemoryValid);
  EXPECT_TRUE(g.GraphSetup(2).MemoryValid);
  EXPECT_FALSE(g.GraphSetup(3).MemoryValid);
  EXPECT_EQ(g.GraphSetup(2).MemoryParameter, "S21");
  EXPECT_TRUE(g.MemoryHasData);
  EXPECT_EQ(CorrectedData().S11Re[0], 0);  // the live trace is left alone
}

TEST_F(LoadData, IntoTheLiveTracesWhenChosen) {
  Graphs().DisplayLayout = "";  // read as "all", as the redraw reads it
  Graphs().GraphSetup(1).Parameter = "S22";
  LoadMeasWindow().Option2->setChecked(true);
  Load(kxtest::DataFile("ri_ghz_tabs.s2p"));
  const CorrectedDataState& d = CorrectedData();
  for (int n = 0; n < 4; ++n) {
    EXPECT_NEAR(d.S21Re[static_cast<size_t>(n)], kFile[n][2], kSingle);
    EXPECT_NEAR(d.S12Im[static_cast<size_t>(n)], kFile[n][5], kSingle);
    EXPECT_NEAR(d.S22Re[static_cast<size_t>(n)], kFile[n][6], kSingle);
    EXPECT_EQ(d.S11Re[static_cast<size_t>(n)], 0);  // no graph shows S11
  }
  EXPECT_FALSE(Graphs().MemoryHasData);
  for (int g = 1; g <= 4; ++g) EXPECT_FALSE(Graphs().GraphSetup(g).MemoryValid);
}

TEST_F(LoadData, EachGraphGetsItsOwnCopyAndAnS11FileLeavesS21Alone) {
  Graphs().DisplayLayout = "all";
  Graphs().GraphSetup(3).Parameter = "S11";
  // The .s1p's points resampled: 4 rows from 0.3 to 10 MHz.
  SweepPlanState& p = Plan();
  p.FreqStart = 1e6;
  p.FreqStep = 1e6;
  Load(kxtest::DataFile("ri_khz.s1p"));
  const GraphState& g = Graphs();
  EXPECT_TRUE(g.GraphSetup(1).MemoryValid);
  EXPECT_TRUE(g.GraphSetup(3).MemoryValid);
  EXPECT_FALSE(g.GraphSetup(2).MemoryValid);
  EXPECT_FALSE(g.GraphSetup(4).MemoryValid);
  EXPECT_NEAR(g.MemoryData(1, 1, 1), 0.012, kSingle);  // the 1000 kHz row
  EXPECT_NEAR(g.MemoryData(3, 1, 2), -0.006, kSingle);
  EXPECT_EQ(g.MemoryData(1, 1, 1), g.MemoryData(3, 1, 1));
}

TEST_F(LoadData, ARefusedFileChangesNothingAndSaysWhy) {
  Graphs().DisplayLayout = "all";
  kxtest::WriteBytes(dir / "bad.s2p", "# MHz S RI\n1 0.1 0.2\n2 0.1 0.2 0.3 0.4\n");
  Load(dir / "bad.s2p");
  ASSERT_EQ(ui.backend.Shown().size(), 2u);
  EXPECT_EQ(ui.backend.Shown()[1].prompt,
            "Invalid data. Check data is in Touchstone format. "
            "Line 3 of bad.s2p: the row holds 4 values where line 2 holds 2");
  EXPECT_EQ(ui.backend.Shown()[1].title, "Load Data");
  EXPECT_EQ(ui.backend.Shown()[1].style, ui::vbExclamation);
  EXPECT_FALSE(Graphs().MemoryHasData);
  EXPECT_FALSE(Graphs().GraphSetup(1).MemoryValid);
  EXPECT_EQ(Graphs().MemoryData(1, 1, 1), 0);

  // Cancelling the dialog shows nothing more.
  const size_t shown = ui.backend.Shown().size();
  ui.backend.AnswerOpenFile(std::nullopt);
  LoadMeasWindow().Command1->click();
  EXPECT_EQ(ui.backend.Shown().size(), shown + 1);
}

TEST_F(LoadData, PointsBeyondTheFileAreExtendedAndTheRangeIsShown) {
  Graphs().DisplayLayout = "one";
  Plan().FreqStart = 0.25e9;  // one point below 0.5 GHz, the last at 1.75 GHz
  Load(kxtest::DataFile("ri_ghz_tabs.s2p"));
  ASSERT_EQ(ui.backend.Shown().size(), 2u);
  EXPECT_EQ(ui.backend.Shown()[1].prompt,
            "The file holds data from 500.000 MHz to 2000.000 MHz. Sweep points outside that "
            "range show values extended from its ends.");
  EXPECT_EQ(ui.backend.Shown()[1].style, ui::vbInformation);
  EXPECT_EQ(ui.backend.Shown()[1].title, "Load Data");
  EXPECT_TRUE(Graphs().GraphSetup(1).MemoryValid);
  // The point below the file holds the first row's S11; the range is the file's.
  EXPECT_NEAR(Graphs().MemoryData(1, 1, 1), kFile[0][0], kSingle);
  EXPECT_NEAR(Graphs().MemoryData(1, 1, 2), kFile[0][1], kSingle);
  EXPECT_EQ(Graphs().GraphSetup(1).MemoryFromHz, 0.5e9);
  EXPECT_EQ(Graphs().GraphSetup(1).MemoryToHz, 2e9);
}

// A plan far wider than the file (a 6 to 6000 MHz plan, a file of 0.5 to
// 2 GHz): the end cubics carried on would leave the Smith chart within a
// few of their spans; the memory holds the ends' values instead.
TEST_F(LoadData, AWiderPlanHoldsTheEndValuesOnBothSides) {
  Graphs().DisplayLayout = "all";
  SweepPlanState& p = Plan();
  p.NumPoints = 201;
  p.FreqStart = 6e6;
  p.FreqStep = (6000e6 - 6e6) / 200;
  Load(kxtest::DataFile("ri_ghz_tabs.s2p"));
  for (int g = 1; g <= 4; ++g) {
    const int col = 2 * (g - 1);
    for (int k = 1; k <= p.NumPoints; ++k) {
      const double f = p.FreqStart + p.FreqStep * (k - 1);
      const int row = f < 0.5e9 ? 0 : f > 2e9 ? 3 : -1;
      SCOPED_TRACE(testing::Message() << "graph " << g << " point " << k);
      if (row >= 0) {
        EXPECT_NEAR(Graphs().MemoryData(g, k, 1), kFile[row][col], kSingle);
        EXPECT_NEAR(Graphs().MemoryData(g, k, 2), kFile[row][col + 1], kSingle);
      } else {
        EXPECT_LT(std::hypot(Graphs().MemoryData(g, k, 1), Graphs().MemoryData(g, k, 2)), 1.01);
      }
    }
  }
}

}  // namespace
