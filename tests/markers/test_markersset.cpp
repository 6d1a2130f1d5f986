// The marker set-up dialog: Apply's snapping and clamping, the Ref boxes, the
// on/off switch and the refresh (Form_Load); the peak and minimum searches on
// synthetic traces in TraceData, through the dialog's Find buttons, with the
// program's own marker placement installed and the graphs redrawn.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <string>

#include "state/sweepplan.h"
#include "graph/graphhooks.h"
#include "state/graphsettings.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "markers/MarkersSet.h"
#include "markers/markers.h"
#include "state/markerstate.h"
#include "state/sweepstate.h"
#include "markers/readout.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "trace/trace.h"
#include "tests/qt_app.h"

namespace {

class MarkersSetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kxtest::App(); }
  void SetUp() override {
    platform::ResetModuleState<MarkerState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<TraceState>();
    platform::ResetModuleState<GraphEngineHooks>();
    InstallMarkerRecords();
    SweepPlanState& plan = Plan();
    plan.FreqStart = 1000e6;
    plan.FreqStep = 0.1e6;
    plan.NumPoints = 201;
    plan.TimeStart = 0;
    plan.TimeStep = 0.25;
    Graphs().DisplayLayout = "all";
    Graphs().GraphSetup(1).ActiveChannel = true;
    PicGraph().Resize(1000, 700);
    ui.backend.AutoAcknowledgeOkOnly(false);
  }
  void TearDown() override {
    delete &MarkersSetWindow();
    RemoveMarkerRecords();
  }
  MarkersSet& Dialog() { return MarkersSetWindow(); }
  MarkerSettings& MarkerOf(int m) { return Markers().MarkerSetup(m); }
  void Format(const char* f) { Graphs().GraphSetup(1).Format = f; }
  void Trace(int p, double v, double v2 = 0) {
    Traces().TraceData(1, p, 1) = v;
    Traces().TraceData(1, p, 2) = v2;
  }
  template <class F>
  void FillTrace(F f) {
    for (int p = 1; p <= Plan().NumPoints; ++p) Trace(p, f(p));
  }
  std::string Text1() { return Dialog().Text1->text().toStdString(); }

  platform::ui::ScriptedScope ui;
};

// --- Apply -----------------------------------------------------------------

struct SnapRow {
  const char* name;
  const char* entry;
  bool time;
  int numPoints;
  double freqStep;
  int point;
  const char* shown;
};

class ApplySnap : public MarkersSetTest, public ::testing::WithParamInterface<SnapRow> {};

TEST_P(ApplySnap, PlacesTheActiveMarker) {
  const SnapRow& r = GetParam();
  Plan().NumPoints = r.numPoints;
  Plan().FreqStep = r.freqStep;
  if (r.time) Format("TD");
  Dialog().Form_Load();
  ASSERT_EQ(Dialog().Option14->isChecked(), r.time);
  Dialog().Option1->setChecked(true);
  Dialog().MarkerOption(2)->setChecked(true);
  Dialog().Text1->setText(r.entry);
  Dialog().Command2->click();
  EXPECT_EQ(MarkerOf(2).Point, r.point);
  EXPECT_TRUE(MarkerOf(2).Active && MarkerOf(2).Displayed);
  EXPECT_EQ(Text1(), r.shown);
  // The redraw placed it there on the graphs.
  EXPECT_EQ(Markers().MarkerTable(0, 1).Point, r.point);
  EXPECT_EQ(Markers().MarkerTable(0, 1).State, 2);
}

const SnapRow kSnaps[] = {
    {"Below", "1000.04", false, 201, 0.1e6, 1, "1000.0000"},
    {"Above", "1000.06", false, 201, 0.1e6, 2, "1000.1000"},
    {"Time", "1.1", true, 201, 0.1e6, 5, "1.000"},
    {"BelowStart", "12", false, 201, 0.1e6, 1, "1000.0000"},
    {"BeyondStop", "5000", false, 201, 0.1e6, 201, "1020.0000"},
    {"LastOf10001", "2000", false, 10001, 0.1e6, 10001, "2000.0000"},
    {"CW", "1500", false, 201, 0, 1, "1000.0000"},
    {"NotANumber", "abc", false, 201, 0.1e6, 1, "1000.0000"},
};
INSTANTIATE_TEST_SUITE_P(Rows, ApplySnap, ::testing::ValuesIn(kSnaps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarkersSetTest, ZeroTimeStepPlacesOnPointOne) {
  Plan().TimeStep = 0;
  Format("TD");
  Dialog().Form_Load();
  Dialog().Option1->setChecked(true);
  Dialog().Text1->setText("3");
  Dialog().Command2->click();
  EXPECT_EQ(MarkerOf(1).Point, 1);
}

TEST_F(MarkersSetTest, RefBoxesAreExclusiveAndNeverTheActiveMarker) {
  Dialog().Option1->setChecked(true);
  Dialog().RefBox(6)->setChecked(true);
  Dialog().RefBox(3)->setChecked(true);
  EXPECT_FALSE(Dialog().RefBox(6)->isChecked());
  Dialog().Command2->click();
  for (int m = 1; m <= 8; ++m) EXPECT_EQ(MarkerOf(m).Reference, m == 3) << m;

  // The active marker's Ref box is disabled; ticked from code, Apply clears it.
  Dialog().MarkerOption(3)->setChecked(true);
  EXPECT_FALSE(Dialog().RefBox(3)->isEnabled());
  EXPECT_TRUE(Dialog().RefBox(2)->isEnabled());
  Dialog().Command2->click();
  EXPECT_FALSE(Dialog().RefBox(3)->isChecked());
  EXPECT_FALSE(MarkerOf(3).Reference);
  EXPECT_TRUE(MarkerOf(3).Active && MarkerOf(3).Displayed);
}

TEST_F(MarkersSetTest, OffClearsDisplayedButNotTheBoxes) {
  for (int m = 1; m <= 8; ++m) Dialog().DisplayBox(m)->setChecked(true);
  Dialog().Option2->setChecked(true);
  Dialog().Command2->click();
  EXPECT_FALSE(Markers().MarkersOn);
  for (int m = 1; m <= 8; ++m) {
    EXPECT_FALSE(MarkerOf(m).Displayed) << m;
    EXPECT_TRUE(Dialog().DisplayBox(m)->isChecked()) << m;
  }
}

// --- Form_Load and the options ----------------------------------------------

TEST_F(MarkersSetTest, FormLoadRefillsFromTheSetUp) {
  Dialog().RefBox(6)->setChecked(true);
  Dialog().DisplayBox(7)->setChecked(true);
  Dialog().Check9->setChecked(true);
  Markers().MarkersOn = true;
  MarkerOf(5).Active = true;
  MarkerOf(2).Displayed = true;
  Markers().MarkerTable(0, 4).Point = 11;
  Dialog().Form_Load();
  EXPECT_FALSE(Dialog().RefBox(6)->isChecked());
  EXPECT_TRUE(Dialog().DisplayBox(7)->isChecked());  // never cleared here
  EXPECT_TRUE(Dialog().DisplayBox(2)->isChecked());
  EXPECT_FALSE(Dialog().Check9->isChecked());
  EXPECT_TRUE(Dialog().Option1->isChecked());
  EXPECT_TRUE(Dialog().MarkerOption(5)->isChecked());
  for (int m = 1; m <= 8; ++m) EXPECT_EQ(Dialog().RefBox(m)->isEnabled(), m != 5) << m;
  EXPECT_EQ(MarkerOf(5).Point, 11);
  EXPECT_EQ(Text1(), "1001.0000");
  EXPECT_TRUE(Dialog().Option13->isChecked() && Dialog().Option13->isEnabled());
  EXPECT_FALSE(Dialog().Option14->isEnabled());
  EXPECT_FALSE(Dialog().FormLoading);
}

// A fresh start has no active marker and no placed one: the box shows the
// plan's first frequency, where Apply would put the marker, never one below
// the plan.
TEST_F(MarkersSetTest, FormLoadKeepsTheReferenceAndShowsTheStartWithoutActive) {
  MarkerOf(4).Reference = true;
  Dialog().Form_Load();
  EXPECT_TRUE(Dialog().RefBox(4)->isChecked());
  EXPECT_TRUE(Dialog().MarkerOption(1)->isChecked());
  EXPECT_EQ(Text1(), "1000.0000");
  EXPECT_TRUE(Dialog().Option2->isChecked());
  Dialog().MarkerOption(6)->setChecked(true);  // never placed either
  EXPECT_EQ(Text1(), "1000.0000");
}

TEST_F(MarkersSetTest, MarkerOptionShowsItsPointOnTheActiveChannel) {
  Graphs().DisplayOption = 2;
  Markers().MarkerTable(1, 7).Point = 50;
  Markers().MarkerTable(1, 4).Point = 21;
  Dialog().MarkerOption(8)->setChecked(true);
  EXPECT_EQ(Text1(), "1004.9000");
  EXPECT_EQ(MarkerOf(8).Point, 50);
  EXPECT_FALSE(MarkerOf(8).Active);  // only Apply makes it active
  Dialog().MarkerOption(5)->setChecked(true);
  EXPECT_EQ(Text1(), "1002.0000");
}

// The plan changes while the window is hidden: shown again, it places the
// active marker under the plan in force, an unplaced one at the new plan's
// first point, a placed one at its point of the new plan. Shown again with
// no change, a typed entry stays.
TEST_F(MarkersSetTest, ShownAgainAfterAPlanChangeShowsThePlanInForce) {
  SweepPlanState& plan = Plan();
  plan.FreqStart = 6e6;
  plan.FreqStep = 29.97e6;
  Dialog().Form_Load();
  Dialog().show();
  EXPECT_EQ(Text1(), "6.0000");
  Dialog().hide();
  plan.FreqStart = 1000e6;
  plan.FreqStep = 10e6;
  Dialog().show();
  EXPECT_EQ(Text1(), "1000.0000");
  Dialog().Text1->setText("1500");
  Dialog().hide();
  Dialog().show();
  EXPECT_EQ(Text1(), "1500") << "nothing changed: the entry stays";
  Dialog().hide();

  Graphs().DisplayOption = 1;
  Markers().MarkerTable(0, 2).Point = 21;
  Dialog().MarkerOption(3)->setChecked(true);
  EXPECT_EQ(Text1(), "1200.0000");
  Dialog().hide();
  plan.FreqStart = 2000e6;
  Dialog().show();
  EXPECT_EQ(Text1(), "2200.0000");
  Dialog().hide();
}

TEST_F(MarkersSetTest, ShowActiveChannelWritesLabel2) {
  Graphs().DisplayOption = 3;
  Graphs().GraphSetup(3).Parameter = "S21";
  Dialog().ShowActiveChannel();
  EXPECT_EQ(Dialog().Label2->text().toStdString(), "Ch 3, measuring S21");
}

// --- Find --------------------------------------------------------------------

TEST_F(MarkersSetTest, EqualExtremesTakeTheFirst) {
  Format("LogMag");
  MarkerOf(4).Active = true;
  for (auto [button, value] :
       {std::pair{Dialog().Command3, 5.0}, std::pair{Dialog().Command4, -50.0}}) {
    FillTrace([](int) { return -20.0; });
    Trace(40, value);
    Trace(90, value);
    button->click();
    EXPECT_EQ(MarkerOf(4).Point, 40);
    EXPECT_EQ(Text1(), "1003.9000");
  }
}

TEST_F(MarkersSetTest, BandOnLogMag) {
  Format("LogMag");
  // An extreme at 100, 0.22 dB per point away from it; beyond the stop
  // points two points lie exactly at the band level and must not be reached.
  for (const double sign : {1.0, -1.0}) {
    const bool peak = sign > 0;
    SCOPED_TRACE(peak ? "peak" : "min");
    FillTrace([sign](int p) { return sign * (-10 - 0.22 * std::abs(p - 100)); });
    Trace(75, sign * -13);
    Trace(125, sign * -13);
    (peak ? Dialog().Check9 : Dialog().Check11)->setChecked(true);
    (peak ? Dialog().Command3 : Dialog().Command4)->click();
    EXPECT_EQ(MarkerOf(1).Point, 100);
    EXPECT_EQ(MarkerOf(2).Point, 86);
    EXPECT_EQ(MarkerOf(3).Point, 114);
    EXPECT_TRUE(MarkerOf(3).Active && MarkerOf(2).Reference);
    for (int m = 1; m <= 3; ++m)
      EXPECT_TRUE(MarkerOf(m).Displayed && Dialog().DisplayBox(m)->isChecked());
    EXPECT_TRUE(Dialog().RefBox(2)->isChecked());
    EXPECT_TRUE(Dialog().MarkerOption(3)->isChecked());
    EXPECT_EQ(Text1(), "1011.3000");
    EXPECT_TRUE((peak ? Dialog().Check9 : Dialog().Check11)->isChecked());
    EXPECT_EQ(Markers().MarkerTable(0, 2).State, 2);
    EXPECT_EQ(Markers().MarkerTable(0, 1).State, 3);
  }
}

TEST_F(MarkersSetTest, PeakSixDbBandOnLinMagUsesTheRatio) {
  Format("LinMag");
  FillTrace([](int p) { return 2 / (1 + std::pow((p - 100) / 20.0, 2)); });
  Dialog().Check10->setChecked(true);
  Dialog().Command3->click();
  EXPECT_EQ(MarkerOf(2).Point, 80);
  EXPECT_EQ(MarkerOf(3).Point, 120);
}

TEST_F(MarkersSetTest, BandBoxesClearEachOther) {
  Dialog().Check9->setChecked(true);
  Dialog().Check10->setChecked(true);
  EXPECT_FALSE(Dialog().Check9->isChecked());
  Dialog().Check11->setChecked(true);
  EXPECT_TRUE(Dialog().Check10->isChecked());
  Dialog().Check12->setChecked(true);
  EXPECT_FALSE(Dialog().Check11->isChecked());
}

TEST_F(MarkersSetTest, PeakOnFirstAndLastPoint) {
  Format("LogMag");
  FillTrace([](int p) { return -0.1 * p; });
  Dialog().Check9->setChecked(true);
  Dialog().Command3->click();
  EXPECT_EQ(MarkerOf(1).Point, 1);
  EXPECT_EQ(MarkerOf(2).Point, 0);
  EXPECT_EQ(Markers().MarkerTable(0, 1).Point, 100);  // placed on the middle point
  EXPECT_EQ(MarkerOf(3).Point, 31);

  FillTrace([](int p) { return 0.1 * p; });
  Dialog().Check9->setChecked(true);
  Dialog().Command3->click();
  EXPECT_EQ(MarkerOf(1).Point, 201);
  EXPECT_GT(MarkerOf(2).Point, 0);
  EXPECT_EQ(MarkerOf(3).Point, MarkerOf(2).Point);
}

TEST_F(MarkersSetTest, BandOnPhaseOnlyMovesMarkerOne) {
  Format("Phase");
  FillTrace([](int p) { return p == 60 ? 170.0 : 0.0; });
  MarkerOf(4).Active = true;
  Markers().MarkerTable(0, 3).Point = 7;
  Dialog().Check9->setChecked(true);
  Dialog().Command3->click();
  EXPECT_FALSE(Dialog().Check9->isChecked() || Dialog().Check10->isChecked());
  EXPECT_EQ(MarkerOf(1).Point, 60);
  EXPECT_EQ(MarkerOf(4).Point, 7);
  EXPECT_TRUE(MarkerOf(4).Active);
}

TEST_F(MarkersSetTest, SmithSearchesTheMagnitude) {
  Format("Smith");
  for (int p = 1; p <= 201; ++p) Trace(p, 0.8, 0);
  Trace(30, 0.6, 0.6);
  MarkerOf(6).Active = true;
  Dialog().Check9->setChecked(true);
  Dialog().Command3->click();
  EXPECT_EQ(MarkerOf(1).Point, 30);
  EXPECT_FALSE(Dialog().Check9->isChecked());
}

TEST_F(MarkersSetTest, MinShowsMarkerOneAlwaysPeakOnlyWithABand) {
  Format("LogMag");
  FillTrace([](int p) { return p == 9 ? -40.0 : -1.0; });
  MarkerOf(5).Active = true;
  Dialog().Command3->click();
  EXPECT_FALSE(MarkerOf(1).Displayed);
  EXPECT_TRUE(Markers().MarkersOn && Dialog().Option1->isChecked());
  FillTrace([](int p) { return p == 9 ? -40.0 : -1.0; });  // the redraw formatted it anew
  Dialog().Command4->click();
  EXPECT_TRUE(MarkerOf(1).Displayed && Dialog().DisplayBox(1)->isChecked());
  EXPECT_EQ(MarkerOf(5).Point, 9);
}

TEST_F(MarkersSetTest, TimeDomainShowsNanoseconds) {
  Format("TD");
  FillTrace([](int p) { return p == 21 ? 1.0 : 0.0; });
  MarkerOf(1).Active = true;
  Dialog().Command3->click();
  EXPECT_EQ(Text1(), "5.000");
  EXPECT_TRUE(Dialog().Option14->isChecked() && Dialog().Option14->isEnabled());
  EXPECT_FALSE(Dialog().Option13->isEnabled());
}

TEST_F(MarkersSetTest, LinMagExtremeOfZeroSkipsTheBand) {
  Format("LinMag");
  FillTrace([](int) { return 0.0; });
  Markers().MarkerTable(0, 1).Point = 12;
  Markers().MarkerTable(0, 2).Point = 13;
  ui.backend.AnswerMsgBox(platform::ui::vbOK);
  Dialog().Check11->setChecked(true);
  Dialog().Command4->click();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No band edges: the extreme of the trace is 0");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Marker Search");
  EXPECT_EQ(MarkerOf(1).Point, 1);
  EXPECT_EQ(MarkerOf(2).Point, 12);
  EXPECT_EQ(MarkerOf(3).Point, 13);
  EXPECT_EQ(Text1(), "1001.2000");  // the Find went on to show marker 3
}

TEST_F(MarkersSetTest, FindEndsWithoutAnActiveChannelOrMarker) {
  Format("LogMag");
  FillTrace([](int p) { return p == 50 ? 1.0 : 0.0; });
  Dialog().Text1->setText("kept");
  Dialog().Command3->click();  // no active marker, no band box
  EXPECT_EQ(Text1(), "kept");
  MarkerOf(2).Active = true;
  Graphs().GraphSetup(1).ActiveChannel = false;
  Dialog().Command3->click();
  EXPECT_EQ(Text1(), "kept");
  EXPECT_EQ(MarkerOf(2).Point, 0);
}

// After a plan change the trace holds the plan before's values beyond the
// points swept so far: a search finds its extreme among the points measured,
// and with none measured leaves the marker where the table has it.
TEST_F(MarkersSetTest, FindSearchesOnlyThePointsOfThePlanMeasured) {
  Format("LogMag");
  MarkerOf(4).Active = true;
  struct Row {
    int32_t measured;
    bool peak;
    int point;  // 0: where the marker table has it
  };
  for (const Row& r : {Row{60, true, 30}, Row{60, false, 20}, Row{201, true, 150},
                       Row{201, false, 170}, Row{0, true, 0}, Row{0, false, 0}}) {
    SCOPED_TRACE(std::to_string(r.measured) + (r.peak ? " peak" : " min"));
    // The redraw after a search formats the trace again: fill it each time.
    FillTrace([](int p) { return p == 150 ? 10.0 : p == 30 ? 1.0 : p == 170 ? -90.0 : -20.0; });
    Trace(20, -40);
    CorrectedData().PlanPoints = r.measured;
    const int before = Markers().MarkerTable(0, 3).Point;
    (r.peak ? Dialog().Command3 : Dialog().Command4)->click();
    EXPECT_EQ(MarkerOf(4).Point, r.point ? r.point : before);
  }
  CorrectedData().PlanPoints = CorrectedDataState::kAllPoints;
}

}  // namespace

namespace {

// --- The readout lines on the picture ------------------------------------------

// With a reference displayed the legend heads block 0 "delta" and each
// marker one block down. While the active marker's point is not swept yet
// the delta shows nothing, and the reference's readout still stands in its
// own block, under "Marker 1", not under the delta's heading.
TEST_F(MarkersSetTest, ReadoutsKeepTheirBlocksWhileTheDeltaHasNothingSwept) {
  PlotContext& pc = PlotContextOf(0);
  pc.AxisStart = 1e9;
  pc.AxisStep = 1e6;
  pc.Units = "dB";
  pc.Shown = pc.Active = true;
  pc.IsTimeAxis = false;
  for (int g = 1; g < kGraphs; ++g) PlotContextOf(g).Shown = false;
  MarkerState& m = Markers();
  m.MarkerSetup(1).Displayed = m.MarkerSetup(1).Reference = true;
  m.MarkerSetup(2).Displayed = m.MarkerSetup(2).Active = true;
  GraphMarker& ref = m.MarkerTable(0, 0);
  ref.State = 3, ref.Trace = 0, ref.Point = 10, ref.Value1 = -1;
  GraphMarker& act = m.MarkerTable(0, 1);
  act.State = 2, act.Trace = 0, act.Point = 150, act.Value1 = -7;
  platform::PictureBox& pic = PicGraph();
  pic.BackColor = 0xFFFFFF;
  pic.ForeColor = 0;
  pic.ClearPicture();  // only what DrawMarkers draws
  pic.FontSize = 8;
  const double th = pic.TextHeight("1001.0000 MHz");
  // Ink in the column's block b, its lines 0 to 3 below the heading.
  const auto inkIn = [&](const QImage& im, int block) {
    int n = 0;
    const double top = 0.15 * 700 + th * 3.6 * block;
    for (int y = static_cast<int>(top + th) + 1; y < static_cast<int>(top + 4 * th) - 1; ++y)
      for (int x = 830; x < 990; ++x) n += im.pixel(x, y) != 0xFFFFFFFFu;
    return n;
  };
  for (const int32_t measured : {201, 60}) {
    SCOPED_TRACE(measured);
    CorrectedData().PlanPoints = measured;
    pic.Cls();
    markers::DrawMarkers(pic);
    const QImage& im = pic.Image();
    EXPECT_EQ(inkIn(im, 0) > 0, measured == 201) << "the delta's block";
    EXPECT_GT(inkIn(im, 1), 0) << "marker 1's block";
    EXPECT_EQ(inkIn(im, 2) > 0, measured == 201) << "marker 2's block";
  }
  CorrectedData().PlanPoints = CorrectedDataState::kAllPoints;
}

TEST_F(MarkersSetTest, ReadoutLinesPrintInTheirBlockOfTheColumn) {
  PlotContext& pc = PlotContextOf(0);
  pc.AxisStart = 1e9;
  pc.AxisStep = 1e6;
  pc.Units = "dB";
  GraphMarker& r = Markers().MarkerTable(0, 2);
  r.Point = 5;
  r.Value1 = -3;
  platform::PictureBox& pic = PicGraph();
  pic.BackColor = 0xFFFFFF;
  pic.ForeColor = 0;
  pic.Cls();
  pic.FontSize = 12;
  const QImage before = pic.Image().copy();
  markers::ShowMarkerReadout(pic, 0, 2, 3);
  EXPECT_EQ(pic.FontSize, 12);  // restored

  pic.FontSize = 8;
  const double th = pic.TextHeight("1004.0000 MHz");
  const QImage& after = pic.Image();
  int top = after.height(), bottom = -1, left = after.width(), right = -1;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      if (after.pixel(x, y) != before.pixel(x, y)) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  ASSERT_GE(bottom, 0);
  // Lines 2 and 3 of block 3: from 0.15 H + h (2 + 3.6 * 3), two lines down.
  const double y2 = 0.15 * 700 + th * (2 + 3.6 * 3);
  EXPECT_GE(top, y2 - 1);
  EXPECT_LE(bottom, y2 + 2 * th + 1);
  EXPECT_GE(left, 830);
  EXPECT_LE(right, 980);
}

}  // namespace
