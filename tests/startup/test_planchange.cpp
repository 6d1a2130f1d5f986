// A new sweep plan entered in the calibration window, against the simulator,
// with the program's own windows: what was measured or entered per point of
// the plan before (the data trace and its markers, the limit lines) is not
// shown at the new frequencies, neither at once nor after File > Exit and
// the next start, which reads the state file the exit wrote.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "calibration/Calibration.h"
#include "graph/displaycolours.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "limits/LimitsSet.h"
#include "limits/NewLimitsSet.h"
#include "startup_fixture.h"
#include "tests/tavrin_invariants.h"
#include "state/enhancement.h"
#include "state/filecontrols.h"
#include "state/limitstate.h"
#include "state/markerstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace startuptest {
namespace {

constexpr int kS21Graph = 2;

class PlanChangeTest : public StartupTest {
 protected:
  void TearDown() override {
    EndProcess();
    StartupTest::TearDown();
  }

  Form1& Start() { return StartWithoutDownload(); }

  // The program ends: the windows and the state go with the process.
  void EndProcess() {
    form.reset();
    delete &NewLimitsSetWindow();
    delete &LimitsSetWindow();
    delete &CalibrationWindow();
    platform::ResetModuleState<LimitState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<CorrectedDataState>();
    platform::ResetModuleState<MarkerState>();
    platform::ResetModuleState<FileControlsState>();
    platform::ResetModuleState<SweepState>();
  }

  // A calibration in force, as after "Apply Cal" of the S21 kind.
  static void S21CalInForce() {
    CalibrationState& c = Cal();
    c.CalOn = c.CalS21 = true;
    c.CalS11 = c.CalS11S21 = c.Cal12Term = false;
  }

  // Limit Lines, the S21 graph's tab: two segments, Show, Enable, Apply,
  // Apply and Close.
  void EnterS21Limits(Form1& f) {
    f.LimiLines->click();
    NewLimitsSet& w = NewLimitsSetWindow();
    EXPECT_TRUE(w.isVisible());
    const char* rows[2][4] = {{"1850", "2150", "0", "-2"}, {"1000", "1500", "-40", "-1000"}};
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 4; ++k) w.SegmentText(kS21Graph, s + 1, k)->setText(rows[s][k]);
    w.ShowLimits(kS21Graph)->setChecked(true);
    w.Check37->setChecked(true);
    w.Command3->click();  // channel 2's Apply
    w.Command1->click();  // Apply and Close
  }

  // The calibration window's "Apply" with `count` points and the rest of
  // the plan as it stands, answering the keep question with `keep`.
  static void ApplyPlanOf(int32_t count, int keep, ui::ScriptedBackend& backend) {
    Calibration& c = CalibrationWindow();
    c.PntsCombo->setCurrentIndex(sweepplan::PointCountIndex(count));
    backend.AnswerMsgBox(keep);
    c.Command1->click();
  }

  // Points 1..NumPoints of a channel that hold a limit.
  static int LimitedPoints(int channel) {
    int n = 0;
    for (int p = 1; p <= Plan().NumPoints; ++p)
      if (!limits::IsNoLimitPoint(Limits().LimitData(channel, p, 1), Limits().LimitData(channel, p, 2)))
        ++n;
    return n;
  }

  // What the windows show against the state in force, with no point of the
  // plan in force measured yet.
  static void ExpectTheStateInForceShown(const Form1& f) {
    for (const std::string& m : kxinv::StatusPanelMismatches(f)) ADD_FAILURE() << m;
    for (const std::string& m : kxinv::GraphAxisMismatches()) ADD_FAILURE() << m;
    for (const std::string& m : kxinv::ButtonLookMismatches(f)) ADD_FAILURE() << m;
    for (const std::string& m : kxinv::SavedStateMismatches()) ADD_FAILURE() << m;
    for (const std::string& m : kxinv::LimitWindowMismatches()) ADD_FAILURE() << m;
  }

  // Pixels of the data trace's colour inside graph g's (0..3) plot area.
  static int DataTracePixels(int g) {
    const QImage& im = PicGraph().Image();
    const PlotContext& c = PlotContextOf(g);
    const QRgb ink = platform::OleToRgb(DisplayColours().DataTraceColour);
    int n = 0;
    for (int y = c.Top; y <= c.Bottom && y < im.height(); ++y)
      for (int x = c.Left; x <= c.Right && x < im.width(); ++x)
        if ((im.pixel(x, y) & 0xFFFFFF) == (ink & 0xFFFFFF)) ++n;
    return n;
  }
};

TEST_F(PlanChangeTest, LimitLinesGoWithThePlanAndStayGoneAfterExitAndStart) {
  UseSimulator();
  Form1& f = Start();
  Graphs().GraphSetup(kS21Graph).Parameter = "S21";
  S21CalInForce();
  EnterS21Limits(f);
  ASSERT_TRUE(Limits().LimitsActive);
  ASSERT_TRUE(Graphs().GraphSetup(kS21Graph).LimitsOn);
  ASSERT_GT(LimitedPoints(kS21Graph), 0);

  ApplyPlanOf(512, ui::vbNo, ui.backend);
  ASSERT_EQ(Plan().NumPoints, 512);
  EXPECT_FALSE(Limits().LimitsActive);
  EXPECT_FALSE(Graphs().GraphSetup(kS21Graph).LimitsOn);
  ExpectTheStateInForceShown(f);
  // Nothing is held at the points of the new plan, nor beyond them.
  for (int p = 1; p < graph::kChannelPoints; ++p)
    ASSERT_TRUE(limits::IsNoLimitPoint(Limits().LimitData(kS21Graph, p, 1),
                                       Limits().LimitData(kS21Graph, p, 2)))
        << "point " << p;
  NewLimitsSet& w = NewLimitsSetWindow();
  EXPECT_FALSE(w.ShowLimits(kS21Graph)->isChecked());
  EXPECT_FALSE(w.LimitsApplied[kS21Graph - 1]);
  // What the user typed stays, to be applied to the new plan.
  EXPECT_EQ(w.SegmentText(kS21Graph, 2, 2)->text(), "-40");

  ui.backend.AnswerMsgBox(ui::vbYes);
  const std::vector<std::string> atExit = kxinv::StateRecords();
  f.Exit->trigger();
  ASSERT_EQ(ended, 1);
  ASSERT_TRUE(fs::exists(dataDir / "DefCal.cal"));
  EndProcess();

  UseSimulator();
  Form1& again = Start();
  for (const std::string& m : kxinv::StateRecordMismatches(atExit, kxinv::StateRecords()))
    ADD_FAILURE() << "not restored: " << m;
  ExpectTheStateInForceShown(again);
  ASSERT_EQ(Plan().NumPoints, 512);
  EXPECT_FALSE(Limits().LimitsActive);
  EXPECT_FALSE(Graphs().GraphSetup(kS21Graph).LimitsOn);
  EXPECT_EQ(LimitedPoints(kS21Graph), 0);
  NewLimitsSet& limits = NewLimitsSetWindow();
  EXPECT_FALSE(limits.ShowLimits(kS21Graph)->isChecked());
  EXPECT_FALSE(limits.LimitsApplied[kS21Graph - 1]);
  EXPECT_EQ(limits.SegmentText(kS21Graph, 1, 0)->text(), "0");
}

TEST_F(PlanChangeTest, TheSamePlanAppliedAgainKeepsTheLimitsAtTheirFrequencies) {
  UseSimulator();
  Form1& f = Start();
  Graphs().GraphSetup(kS21Graph).Parameter = "S21";
  EnterS21Limits(f);
  const int limited = LimitedPoints(kS21Graph);
  ASSERT_GT(limited, 0);

  ApplyPlanOf(Plan().NumPoints, ui::vbYes, ui.backend);  // no calibration: no question
  ui.backend.Clear();
  // The lines are switched off, as a new plan does, and the window shows it
  // ("Enable Limits" clear), but they stay where they were entered: ticking
  // it again and Apply and Close shows them again.
  EXPECT_FALSE(Limits().LimitsActive);
  EXPECT_EQ(LimitedPoints(kS21Graph), limited);
  NewLimitsSet& w = NewLimitsSetWindow();
  EXPECT_FALSE(w.Check37->isChecked());
  EXPECT_TRUE(w.ShowLimits(kS21Graph)->isChecked());
  for (const std::string& m : kxinv::LimitWindowMismatches()) ADD_FAILURE() << m;
  w.Check37->setChecked(true);
  w.Command1->click();
  EXPECT_TRUE(Limits().LimitsActive);
}

TEST_F(PlanChangeTest, NoTraceNorMarkerReadingOfTheOldPlanOnTheNewAxis) {
  UseSimulator();
  Form1& f = Start();
  Graphs().DisplayLayout = "all";
  Graphs().GraphSetup(kS21Graph).Parameter = "S21";
  S21CalInForce();
  // The last sweep of the plan in force: S21 at -1 dB everywhere, marker 1
  // on its point 50.
  CorrectedDataState& d = CorrectedData();
  for (int k = 0; k < Plan().NumPoints; ++k) {
    d.S21Re[static_cast<size_t>(k)] = std::pow(10.0, -1.0 / 20);
    d.S21Im[static_cast<size_t>(k)] = 0;
  }
  d.PlanPoints = Plan().NumPoints;  // as the sweep leaves it
  MarkerState& m = Markers();
  m.MarkersOn = true;
  m.MarkerSetup(1).Displayed = m.MarkerSetup(1).Active = true;
  m.MarkerSetup(1).Point = 50;
  RedrawGraphs(false);
  const int before = DataTracePixels(kS21Graph - 1);
  ASSERT_GT(before, 100);
  const GraphMarker& placed = m.MarkerTable(kS21Graph - 1, 0);
  ASSERT_NEAR(placed.Value1, -1.0, 1e-9);

  Enhancement().RefPlaneMode = 1;  // per-point tables of an enhanced Auto Ref

  ApplyPlanOf(512, ui::vbNo, ui.backend);
  ASSERT_EQ(Plan().NumPoints, 512);
  ExpectTheStateInForceShown(f);
  for (const std::string& m : kxinv::DataTraceMismatches(0)) ADD_FAILURE() << m;
  // Tables of the old points are no longer applied.
  EXPECT_EQ(Enhancement().RefPlaneMode, 0);
  // The plan entry has redrawn: no data trace. Nor does marker 1 show
  // anything that depends on where it stands (a symbol or a readout): the
  // picture is the same with the marker set to another point.
  EXPECT_EQ(DataTracePixels(kS21Graph - 1), 0);
  const auto pictureWithMarkerAt = [&](int point) {
    m.MarkerSetup(1).Point = static_cast<int16_t>(point);
    RedrawGraphs(false);
    return PicGraph().Image().copy();
  };
  EXPECT_TRUE(pictureWithMarkerAt(50) == pictureWithMarkerAt(60));
  // The control: once the points are of the plan in force, the marker is
  // drawn and read out where it stands.
  d.PlanPoints = CorrectedDataState::kAllPoints;
  EXPECT_FALSE(pictureWithMarkerAt(50) == pictureWithMarkerAt(60));

  // A file written now holds none of the old values at the new points.
  for (int k = 0; k < 512; ++k) ASSERT_NE(d.S21Re[static_cast<size_t>(k)], std::pow(10.0, -1.0 / 20));
}

}  // namespace
}  // namespace startuptest
