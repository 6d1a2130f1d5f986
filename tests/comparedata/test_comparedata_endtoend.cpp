// The data comparison as a user runs it on the simulator: a full two-port
// calibration through the calibration window, a mismatched two-port swept,
// saved as Touchstone from the Save Measurements window, loaded into memory
// from the Load Data window, and compared with itself from Utilities >
// "Compare Data".
//
// Budget. The Touchstone file holds magnitudes to 1e-5 and phases to 0.01
// degree; at the plan's points the load returns the file's values. With
// |S| above 0.02 the round trip moves a level by at most
// 20 log10(1 + 5e-6 / 0.02) = 0.002 dB and a phase by 0.005 degree, so a
// budget of 0.05 dB and 0.5 degree passes every point.
#include <QAction>
#include <cmath>
#include <fstream>

#include "../endtoend/endtoend_fixture.h"
#include "measfiles/CompareDataForm.h"
#include "measfiles/LoadMeas.h"
#include "measfiles/SaveMeas.h"
#include "platform/paths.h"

namespace endtoend {
namespace {

namespace ui = platform::ui;

// A series R-L into a 6 dB pad: |S11| above 0.23 and |S22| above 0.05 at
// every frequency, so no level comes near the file's resolution.
Dut MismatchedTwoPort() {
  const double k = std::pow(10.0, 6.0 / 20);
  return dut::Network("mismatched two-port",
                      {{.kind = Element::kSeries, .r = 30, .l = 0.5e-9},
                       {.kind = Element::kShunt, .r = 50 * (k + 1) / (k - 1)},
                       {.kind = Element::kSeries, .r = 50 * (k * k - 1) / (2 * k)},
                       {.kind = Element::kShunt, .r = 50 * (k + 1) / (k - 1)}});
}

std::string Budget(const char* mag, const char* phase) {
  std::string t = "Budget of the test bench\r\n";
  for (const char* kind : {"[REFLECTION]", "[TRANSMISSION]"})
    t += std::string(kind) + "\r\n[RANGEDB]\r\n-60,20\r\n[FREQ]\r\n0.3,6000\r\n[MAGDB]\r\n" + mag +
         "\r\n[PHASE]\r\n" + phase + "\r\n";
  return t;
}

class CompareEndToEnd : public EndToEndTest {
 protected:
  void TearDown() override {
    delete &CompareDataFormWindow();
    delete &LoadMeasWindow();
    delete &SaveMeasWindow();
    EndToEndTest::TearDown();
  }
};

TEST_F(CompareEndToEnd, MeasurementComparedWithItsOwnTouchstoneFilePasses) {
  port1 = port2 = KitDef{.name = "ideal"};
  thru = dut::Thru();
  AtCalibrationWindow([&](Calibration& c) {
    EnterPlan(c, "0.3", "6000", 0, "0");
    ASSERT_EQ(Plan().NumPoints, 51);
    InstallKit(1, port1);
    InstallKit(2, port2);
    c.Option5->click();
    for (Standard s :
         {Standard::Load, Standard::Short, Standard::Open, Standard::Thru, Standard::Isolation}) {
      MeasureStandard(c, CalKind::Insertable, s);
      if (HasFatalFailure()) return;
    }
    inst.SetDut(MismatchedTwoPort());
    c.App_Cal->click();
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Cal().Cal12Term);
  Sweep(CalKind::Insertable, 2);
  for (int k = 0; k < Plan().NumPoints; ++k) {
    ASSERT_GT(std::hypot(CorrectedData().S11Re[k], CorrectedData().S11Im[k]), 0.02) << k;
    ASSERT_GT(std::hypot(CorrectedData().S22Re[k], CorrectedData().S22Im[k]), 0.02) << k;
  }

  // Saved as Touchstone.
  const std::filesystem::path file = dataDir / "dut.s2p";
  SaveMeas& save = SaveMeasWindow();
  save.Option3->click();
  dialogs.AnswerSaveFile(file.string());
  save.Command1->click();
  ASSERT_TRUE(std::filesystem::exists(file));

  // Loaded into the memory of the four graphs showing S11, S21, S12, S22.
  const char* params[4] = {"S11", "S21", "S12", "S22"};
  for (int g = 1; g <= 4; ++g) Graphs().GraphSetup(g).Parameter = params[g - 1];
  Graphs().DisplayLayout = "all";
  LoadMeas& load = LoadMeasWindow();
  load.Option1->click();
  dialogs.AnswerOpenFile(file.string());
  load.Command1->click();
  for (int g = 1; g <= 4; ++g) ASSERT_EQ(Graphs().GraphSetup(g).MemoryParameter, params[g - 1]);

  // Utilities > "Compare Data".
  QAction* entry = form->findChild<QAction*>("CompareData");
  ASSERT_TRUE(entry && entry->isEnabled());
  entry->trigger();
  CompareDataForm& compare = CompareDataFormWindow();
  EXPECT_TRUE(compare.isVisible());
  std::filesystem::create_directories(platform::paths::CalKitsFolder());
  const std::filesystem::path budget = platform::paths::CalKitsFolder() / "bench.dat";
  const auto loadBudget = [&](const char* mag, const char* phase) {
    std::ofstream(budget, std::ios::binary) << Budget(mag, phase);
    dialogs.AnswerOpenFile(budget.string());
    compare.Command1->click();
    ASSERT_TRUE(compare.State.UncertLoaded);
  };
  loadBudget("0.05", "0.5");
  compare.Check1->click();
  compare.Command3->click();
  EXPECT_TRUE(compare.State.AllPassed);
  const int n = Plan().NumPoints;
  for (const auto* rows : {&compare.State.S11Rows, &compare.State.S21Rows, &compare.State.S12Rows,
                           &compare.State.S22Rows})
    for (int k = 0; k < n; ++k)
      EXPECT_EQ((*rows)[k].substr((*rows)[k].size() - 6), "Pass\r\n") << (*rows)[k];
  EXPECT_EQ(compare.Text1Value().rfind(" [Test passed]\r\n", 0), 0u);

  for (const ui::ShownDialog& d : dialogs.Shown())
    EXPECT_TRUE(d.style != ui::vbExclamation && d.style != ui::vbCritical)
        << "\"" << d.prompt << "\" (" << d.title << ")";
  EXPECT_EQ(dialogs.PendingReplies(), 0u);
}

}  // namespace
}  // namespace endtoend
