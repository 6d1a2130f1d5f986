// "Memory Set Up" as the main window wires it, against simulated sweeps:
// Store Data per channel and for all, the memory shown only for its own
// parameter, the trace hold through the main window's redraw and the sweep
// loop, the math options, Erase All and the main window's "Data" option.
#include <cmath>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "trace/trace.h"

namespace {

using kxtest::BackColour;
using kxtest::DialogsTest;

// A quarter is exact in binary, so EXPECT_EQ can look for this value without a tolerance.
constexpr double kUnstored = 123.25;  // what memory holds where nothing is stored

// Amplitude ratio for a level in dB, 20 dB per factor of ten: -20 gives 0.1, -30 about 0.0316.
double Magnitude(double dB) { return std::pow(10.0, dB / 20); }

class MemorySetUp : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    GraphState& g = Graphs();
    // Marks just the first component of each point, from index 0 although stored points start at
    // 1. Checks for untouched memory therefore read component 1.
    for (int c = 1; c <= 4; ++c)
      for (int i = 0; i < graph::kChannelPoints; ++i) g.MemoryData(c, i, 1) = kUnstored;
  }
  MemoryPara& M() { return MemoryParaWindow(); }
  // Memory trace of graph g drawn at the last redraw.
  static bool MemoryDrawn(int g) { return GraphPlot().TraceStyles[static_cast<size_t>(g - 1 + 4)].Drawn; }
  // Arrays count from 0 and memory points from 1, so point i is compared with element i - 1.
  // Equality is exact because storing should copy, not recompute. An ASSERT failing here leaves
  // this helper, not the calling test.
  void ExpectMemoryHolds(int g, const std::array<double, 10001>& re,
                         const std::array<double, 10001>& im) {
    for (int i = 1; i <= Plan().NumPoints; ++i) {
      ASSERT_EQ(Graphs().MemoryData(g, i, 1), re[static_cast<size_t>(i - 1)]) << g << ":" << i;
      ASSERT_EQ(Graphs().MemoryData(g, i, 2), im[static_cast<size_t>(i - 1)]) << g << ":" << i;
    }
    // The neighbours on both sides of the stored range must keep the marker: with 51 points,
    // indices 52 and 0. A copy that is shifted or one point too long shows up here.
    EXPECT_EQ(Graphs().MemoryData(g, Plan().NumPoints + 1, 1), kUnstored);
    EXPECT_EQ(Graphs().MemoryData(g, 0, 1), kUnstored);
  }
};

TEST_F(MemorySetUp, StoreWithOneChannelCopiesOnlyThatGraphsTrace) {
  SweepReady();
  RunSweeps(1);
  const CorrectedDataState& d = CorrectedData();
  // A zero sample would not tell a real copy from cleared memory.
  ASSERT_NE(d.S11Re[10], 0);
  // The selectors count from 0 and the graphs from 1, so index 1 selects graph 2.
  M().MCHSelect[1]->setChecked(true);
  M().StoreData->click();

  const GraphState& g = Graphs();
  EXPECT_TRUE(g.MemoryHasData);
  EXPECT_TRUE(g.GraphSetup(2).MemoryValid);
  EXPECT_EQ(g.GraphSetup(2).MemoryParameter, "S11");
  ExpectMemoryHolds(2, d.S11Re, d.S11Im);
  for (int c : {1, 3, 4}) {
    EXPECT_FALSE(g.GraphSetup(c).MemoryValid) << c;
    EXPECT_EQ(g.MemoryData(c, 5, 1), kUnstored) << c;
  }
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
}

TEST_F(MemorySetUp, StoreWithAllTakesEachGraphsOwnParameter) {
  SweepReady();
  RunSweeps(1);
  CorrectedDataState& d = CorrectedData();
  // The transmission arrays as a two-port sweep leaves them.
  for (size_t k = 0; k < 51; ++k) {
    // Falls from 0.5 to 0.45 over the 51 points, so a shifted copy differs at each point, and the
    // constant imaginary part exposes swapped components.
    d.S21Re[k] = 0.5 - 0.001 * double(k);
    d.S21Im[k] = -0.25;
  }
  Graphs().GraphSetup(3).Parameter = "S21";
  // Set directly in the state while no math button is checked, so the store has a value that it
  // could wrongly overwrite.
  Graphs().MemoryMathOp = "Divide";
  M().MAllSelect->setChecked(true);
  M().StoreData->click();

  const GraphState& g = Graphs();
  for (int c : {1, 2, 4}) {
    EXPECT_EQ(g.GraphSetup(c).MemoryParameter, "S11") << c;
    ExpectMemoryHolds(c, d.S11Re, d.S11Im);
  }
  EXPECT_EQ(g.GraphSetup(3).MemoryParameter, "S21");
  ExpectMemoryHolds(3, d.S21Re, d.S21Im);
  for (int c = 1; c <= 4; ++c) EXPECT_TRUE(g.GraphSetup(c).MemoryValid) << c;
  EXPECT_EQ(g.MemoryMathOp, "Divide");  // no math option selected: kept
}

TEST_F(MemorySetUp, StoreWithoutAChannelIsRefused) {
  M().StoreData->click();
  const auto& shown = ui.backend.Shown();
  // The fatal check also protects the index below: shown[0] exists only if a message was recorded.
  ASSERT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{"No Channel Selected."});
  EXPECT_EQ(shown[0].style, platform::ui::vbExclamation);
  EXPECT_EQ(shown[0].title, "");
  EXPECT_FALSE(Graphs().MemoryHasData);
  for (int c = 1; c <= 4; ++c) EXPECT_FALSE(Graphs().GraphSetup(c).MemoryValid);
}

TEST_F(MemorySetUp, MemoryOfAnotherParameterIsHiddenUntilItsParameterIsBack) {
  SweepReady();
  RunSweeps(1);
  M().MCHSelect[0]->setChecked(true);
  M().StoreData->click();
  form->DisplayMem_Data->setChecked(true);
  EXPECT_TRUE(MemoryDrawn(1));

  DisplayPara& d = DisplayParaWindow();
  // Goes through the display window's own controls, so the parameter change and the redraw follow
  // the same path as a user's click on Apply.
  auto apply = [&](const char* parameter) {
    d.CHSelect[0]->setChecked(true);
    d.ListParameters->setCurrentText(parameter);
    d.ApplyDisplay->click();
  };
  apply("S21");
  EXPECT_FALSE(MemoryDrawn(1));
  apply("S11");
  EXPECT_TRUE(MemoryDrawn(1));
  apply("S21");
  // Channel 1 is still selected from the first store, so this click replaces that graph's memory
  // while it shows S21.
  M().StoreData->click();  // replaced by an S21 memory
  EXPECT_EQ(Graphs().GraphSetup(1).MemoryParameter, "S21");
  EXPECT_TRUE(MemoryDrawn(1));
}

// A data point of -20 or -30 dB against a memory point of -25 dB.
struct HoldCase {
  const char* name;
  // A pointer to member lets the static table name a button before any window exists; the test
  // applies it to the live window.
  QRadioButton* MemoryPara::*hold;
  bool dataAndMemory;  // else "Data" is shown
  double dataDb;
  bool replaced;
};
// Against -25 dB, maximum hold takes -20 but not -30, and minimum hold takes -30 but not -20. With
// the hold off, or with data shown alone, the memory must stay even where the data is higher.
const HoldCase kHolds[] = {
    {"maxHigher", &MemoryPara::Holdmax, true, -20, true},
    {"maxLower", &MemoryPara::Holdmax, true, -30, false},
    {"minHigher", &MemoryPara::Holdmin, true, -20, false},
    {"minLower", &MemoryPara::Holdmin, true, -30, true},
    {"offHigher", &MemoryPara::Holdoff, true, -20, false},
    {"maxWithDataOnly", &MemoryPara::Holdmax, false, -20, false},
};

class MemoryHold : public MemorySetUp, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(MemoryHold, RedrawHoldsAsTheOptionSays) {
  const HoldCase& c = GetParam();
  // No sweep runs in this test, so the point count and the sample are set by hand.
  Plan().NumPoints = 51;
  CorrectedDataState& d = CorrectedData();
  d.S11Re[6] = Magnitude(c.dataDb);
  M().MCHSelect[0]->setChecked(true);
  M().StoreData->click();
  GraphState& g = Graphs();
  // Storing first makes the memory valid for S11; then point 7, which is array element 6, is
  // overwritten. The data lies on the real axis and the memory on the imaginary one, so the hold
  // has to compare magnitudes, and a replacement has to copy both components.
  g.MemoryData(1, 7, 1) = 0;
  g.MemoryData(1, 7, 2) = Magnitude(-25);
  if (c.dataAndMemory) form->DisplayMem_Data->setChecked(true);
  ((M()).*c.hold)->setChecked(true);
  RedrawGraphs(true);
  // For maxHigher the point goes from (0, 0.0562) to (0.1, 0); where the hold must not act, both
  // components stay as they were set.
  EXPECT_EQ(g.MemoryData(1, 7, 1), c.replaced ? Magnitude(c.dataDb) : 0);
  EXPECT_EQ(g.MemoryData(1, 7, 2), c.replaced ? 0 : Magnitude(-25));
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryHold, ::testing::ValuesIn(kHolds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemorySetUp, HoldAdvancesWithEverySweep) {
  SweepReady();
  RunSweeps(1);
  M().MCHSelect[0]->setChecked(true);
  M().StoreData->click();
  const CorrectedDataState& d = CorrectedData();
  // Copied by value, because d refers to the live arrays that the next sweep writes again.
  const std::array<double, 10001> re = d.S11Re, im = d.S11Im;
  form->DisplayMem_Data->setChecked(true);
  // Memory 6 dB below the data at even points and above it at odd ones.
  GraphState& g = Graphs();
  for (int i = 1; i <= 51; ++i) {
    const double f = i % 2 == 0 ? 0.5 : 2.0;
    g.MemoryData(1, i, 1) = f * re[static_cast<size_t>(i - 1)];
    g.MemoryData(1, i, 2) = f * im[static_cast<size_t>(i - 1)];
  }
  M().Holdmax->setChecked(true);
  // The hold is selected after the memory is altered, and this sweep is what has to apply it, with
  // no explicit redraw call.
  RunSweeps(1);
  for (int i = 1; i <= 51; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    // The simulator repeats the same trace, so the data point itself.
    const double expectRe = i % 2 == 0 ? d.S11Re[k] : 2.0 * re[k];
    ASSERT_DOUBLE_EQ(g.MemoryData(1, i, 1), expectRe) << i;
  }
}

TEST_F(MemorySetUp, MathOptionSwitchesTheCombinationAtOnce) {
  SweepReady();
  RunSweeps(1);
  M().MCHSelect[0]->setChecked(true);
  M().StoreData->click();
  form->MemoryMath->setChecked(true);
  GraphState& g = Graphs();

  // Data / memory of the same sweep is 1: 0 dB at every point.
  g.GraphYDivisions = 0;
  // The divisions were zeroed as a marker: a redraw sets them back to 10, which shows that the
  // option acts without waiting for a sweep.
  M().DivideSelect->setChecked(true);
  EXPECT_EQ(g.MemoryMathOp, "Divide");
  EXPECT_EQ(g.GraphYDivisions, 10);  // redrawn
  RunSweeps(1);
  for (int i = 1; i <= 51; ++i) ASSERT_NEAR(Traces().TraceData(1, i, 1), 0, 1e-9) << i;

  // Data + memory is twice the data: 20 log10(2) = 6.0206 dB above it.
  g.GraphYDivisions = 0;
  M().PlusSelect->setChecked(true);
  EXPECT_EQ(g.MemoryMathOp, "Plus");
  EXPECT_EQ(g.GraphYDivisions, 10);
  RunSweeps(1);
  const CorrectedDataState& d = CorrectedData();
  for (int i = 1; i <= 51; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    const double dataDb = 20 * std::log10(std::hypot(d.S11Re[k], d.S11Im[k]));
    // Data and memory are equal in phase as well as size, so their sum has exactly twice the
    // magnitude. The tolerance covers rounding in the logarithms.
    ASSERT_NEAR(Traces().TraceData(1, i, 1), dataDb + 20 * std::log10(2.0), 1e-9) << i;
  }
}

TEST_F(MemorySetUp, EraseAllShowsDataOnlyAndRefusesMemoryAfterwards) {
  Plan().NumPoints = 51;
  // Element 3 is point 4, the sample looked up again after the erase.
  CorrectedData().S11Re[3] = 0.5;
  M().MAllSelect->setChecked(true);
  M().StoreData->click();
  form->DisplayMem_Data->setChecked(true);
  M().Holdmin->setChecked(true);
  ASSERT_EQ(Graphs().DisplayData, "Data+");

  // Erasing has to undo three things set above: the valid flags, the combined display and the
  // hold.
  M().Command2->click();
  GraphState& g = Graphs();
  EXPECT_FALSE(g.MemoryHasData);
  for (int c = 1; c <= 4; ++c) EXPECT_FALSE(g.GraphSetup(c).MemoryValid) << c;
  EXPECT_TRUE(form->DisplayData->isChecked());
  EXPECT_EQ(g.DisplayData, "Data");
  EXPECT_TRUE(M().Holdoff->isChecked());
  EXPECT_EQ(g.MemoryData(2, 4, 1), 0.5);  // the samples stay

  // Asking for memory again has to bring the message and also put the selection back on data, in
  // the button and in the state alike.
  form->DisplayMem_Data->setChecked(true);
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{"No Data in Memory"});
  EXPECT_TRUE(form->DisplayData->isChecked());
  EXPECT_EQ(g.DisplayData, "Data");
}

TEST_F(MemorySetUp, ButtonIsActiveWhileOpenAndCloseOrTheCloseBoxHides) {
  const DisplayColourState& c = DisplayColours();
  // Both ways of closing run in one window's lifetime, so the second pass also shows that it can
  // be opened again after being hidden.
  for (bool closeBox : {false, true}) {
    form->SetMemory->click();
    EXPECT_TRUE(M().isVisible());
    EXPECT_EQ(BackColour(form->SetMemory), c.ButtonActiveColour);
    if (closeBox)
      M().close();
    else
      M().Command1->click();
    EXPECT_FALSE(M().isVisible());
    EXPECT_EQ(BackColour(form->SetMemory), c.ButtonColour);
  }
  // The window must open beside the main one; a modal opening would have been recorded here.
  EXPECT_TRUE(modal.empty());
}

}  // namespace
