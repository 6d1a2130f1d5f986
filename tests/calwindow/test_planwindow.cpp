// "Apply" of the calibration window: the correction messages in the order
// and with the titles the user sees, the time-domain refusals, what a
// calibration in force becomes, the download and the status panels.
#include <algorithm>
#include <cmath>
#include <functional>

#include "calwindow_fixture.h"
#include "platform/runtime.h"
#include "trace/TDR_Opts.h"

namespace calwindowtest {
namespace {

// ---------------------------------------------------------------------------
// The eight corrections, 201 points, FreqMax 6.02 GHz.
struct CorrectionRow {
  const char* name;
  bool centreSpan;
  QRadioButton* Calibration::*unit;
  const char* text1;
  const char* text2;
  std::vector<std::string> messages;  // "Sweep Freq Set", warning icon, in order
  double start, stop;                 // Hz, after the grid
  bool stepQuestion;                  // answered No (fewer points)
};

class Corrections : public CalWindowTest, public ::testing::WithParamInterface<CorrectionRow> {};

TEST_P(Corrections, ShowTheirMessageAndCorrect) {
  const CorrectionRow& r = GetParam();
  Calibration& w = Win();
  (w.*r.unit)->setChecked(true);
  w.Check1->setChecked(r.centreSpan);
  if (r.stepQuestion) {
    for (size_t i = 0; i < r.messages.size(); ++i) ui_.backend.AnswerMsgBox(ui::vbOK);
    ui_.backend.AnswerMsgBox(ui::vbNo);
  }
  EnterPlan(r.text1, r.text2, 2);

  const auto& shown = ui_.backend.Shown();
  ASSERT_GE(shown.size(), r.messages.size());
  for (size_t i = 0; i < r.messages.size(); ++i) {
    EXPECT_EQ(shown[i].prompt, r.messages[i]);
    EXPECT_EQ(shown[i].title, "Sweep Freq Set");
    EXPECT_EQ(shown[i].style, ui::vbExclamation);
  }
  if (r.stepQuestion) {
    ASSERT_GT(shown.size(), r.messages.size());
    EXPECT_EQ(shown[r.messages.size()].title, "Test Signals");
  }
  EXPECT_DOUBLE_EQ(Plan().FreqStart, r.start);
  EXPECT_DOUBLE_EQ(Plan().FreqStop, r.stop);
  EXPECT_TRUE(Plan().SweepLoaded);
}

using M = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(
    PlanEntry, Corrections,
    ::testing::Values(
        CorrectionRow{"startBelow300k", false, &Calibration::Option1, "0.2", "1000",
                      M{"Start Freq < 300kHz"}, 3e6, 1e9, false},
        // Start and stop both clamped to the maximum: no span, so the fewest
        // points (51) over the wider span's 10 Hz steps below the top.
        CorrectionRow{"startAboveMax", false, &Calibration::Option1, "7000", "8000",
                      M{"Start Freq > maximum allowed", "Stop Freq > maximum allowed"},
                      6.02e9 - 510, 6.02e9 - 10, true},
        CorrectionRow{"stopBelowStart", false, &Calibration::Option1, "1000", "500",
                      M{"Stop Frequency < Start Frequency"}, 1e9, 6.02e9, false},
        CorrectionRow{"stopAboveMax", false, &Calibration::Option8, "1", "7",
                      M{"Stop Freq > maximum allowed"}, 1e9, 6.02e9, false},
        // Centre 3 GHz, span 7 GHz: start -0.5 GHz, stop 6.5 GHz.
        CorrectionRow{"centreSpanStartBelow", true, &Calibration::Option8, "3", "7",
                      M{"Resulting start Freq < 300KHz", "Resulting stop Freq > maximum allowed"},
                      300e3, 6.02e9, false},
        CorrectionRow{"centreSpanStartAboveMax", true, &Calibration::Option8, "7", "0.2",
                      M{"Resulting start freq exceeds maximum allowed",
                        "Resulting stop Freq > maximum allowed"},
                      6e9, 6.02e9, false},
        CorrectionRow{"centreSpanStopAboveMax", true, &Calibration::Option8, "5", "3",
                      M{"Resulting stop Freq > maximum allowed"}, 3.5e9, 6.02e9, false},
        CorrectionRow{"centreSpanNoSpan", true, &Calibration::Option1, "1000", "0",
                      M{"Stop Frequency < Start Frequency"}, 1e9, 6.02e9, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A graph in the time-domain format, 1024 points in force.
struct TDRow {
  const char* name;
  int tdGraph;
  int listIndex;
  const char* refusal;  // nullptr: accepted
};

class TimeDomainDisplay : public CalWindowTest, public ::testing::WithParamInterface<TDRow> {};

TEST_P(TimeDomainDisplay, RefusesCountsItCannotShow) {
  const TDRow& r = GetParam();
  Plan().NumPoints = 1024;
  Graphs().GraphSetup(r.tdGraph).Format = "TD";
  EnterPlan("1", "1024", r.listIndex);
  if (r.refusal) {
    EXPECT_EQ(Messages(), M{r.refusal});
    EXPECT_EQ(ui_.backend.Shown()[0].title, "");
    EXPECT_EQ(Plan().NumPoints, 1024);
    EXPECT_FALSE(Plan().SweepLoaded);
    EXPECT_EQ(Sent("W"), 0) << "nothing downloaded";
  } else {
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Plan().NumPoints, 512);
    EXPECT_DOUBLE_EQ(Plan().FreqStep, 1e6);  // harmonic grid from 1 MHz
    EXPECT_DOUBLE_EQ(Plan().FreqStop, 512e6);
    EXPECT_TRUE(Plan().SweepLoaded);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PlanEntry, TimeDomainDisplay,
    ::testing::Values(
        TDRow{"moreTDPoints", 1, 9,
              "Interpolating from a TD calibration (even number of sweep points) to another with "
              "a higher number of points is not supported."},
        TDRow{"oddCountGraph1", 1, 8,
              "Invalid number of sweep points for display #1. Use even number when a graph is set "
              "to time domain or change display type."},
        TDRow{"oddCountGraph3", 3, 8,
              "Invalid number of sweep points for display #3. Use even number when a graph is set "
              "to time domain or change display type."},
        TDRow{"fewerTDPoints", 2, 4, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A kept calibration against its own plan (10 MHz to 1 GHz, 201 points).

TEST_F(CalWindowTest, KeptCalibrationWithinMarginsIsReinterpolated) {
  CalibrationInForce();
  ui_.backend.AnswerMsgBox(ui::vbYes);
  EnterPlan("9.995", "1000.5", 2);

  EXPECT_EQ(ui_.backend.Shown()[0].prompt, "Keep existing Cal (interpolate new points)?");
  EXPECT_EQ(ui_.backend.Shown()[0].title, "Test Signals");
  EXPECT_TRUE(Cal().CalInterpolated);
  EXPECT_TRUE(Cal().CalS11);
  EXPECT_EQ(panel[3], "S11 Cal ?");
  const SweepPlanState& p = Plan();
  EXPECT_DOUBLE_EQ(p.FreqStart, 9.995e6);
  // A straight line carries over, also just outside its span, to the
  // single precision the spline keeps its values in.
  for (int k : {int{term::EDRe}, int{term::ERTIm}, int{term::ETTRe}, 53})
    for (int i : {0, 100, 200}) {
      const double f = p.FreqStart + p.FreqStep * i;
      EXPECT_NEAR(Cal().ErrorTerms[k][static_cast<size_t>(i)], k + f / 1e9, 1e-5)
          << "term " << k << " point " << i;
    }
  // The backup keeps the calibration's own plan.
  EXPECT_DOUBLE_EQ(Cal().CalPlan.CalFreqStart, 10e6);
}

TEST_F(CalWindowTest, KeptCalibrationOutsideItsSpanRestoresItsPlanInMegahertz) {
  CalibrationInForce();
  Calibration& w = Win();
  w.Option8->setChecked(true);
  ui_.backend.AnswerMsgBox(ui::vbYes);
  EnterPlan("0.009", "1", 6);  // 9 MHz to 1 GHz in 1001 points

  EXPECT_EQ(Messages()[1],
            "Start frequency outside existing calibration span. Calibration values will be "
            "restored");
  EXPECT_FALSE(Cal().CalInterpolated);
  const SweepPlanState& p = Plan();
  EXPECT_DOUBLE_EQ(p.FreqStart, 10e6);
  EXPECT_DOUBLE_EQ(p.FreqStop, 1e9);
  EXPECT_DOUBLE_EQ(p.FreqStep, 4.95e6);
  EXPECT_EQ(p.NumPoints, 201);
  EXPECT_EQ(p.FreqUnit, 1e6);
  EXPECT_TRUE(w.Option1->isChecked());
  EXPECT_EQ(w.Text1->text(), "10.0000");
  EXPECT_EQ(w.Text2->text(), "1000.0000");
  EXPECT_EQ(w.Text3->text(), "4.9500");
  EXPECT_EQ(w.PntsCombo->currentText(), "201");
  EXPECT_EQ(panel[3], "S11 Cal");
  EXPECT_EQ(panel[7], "Pts: 201");
  EXPECT_TRUE(p.SweepLoaded);
}

TEST_F(CalWindowTest, SamePlanKeptRestoresTheExactTerms) {
  CalibrationInForce();
  Cal().CalInterpolated = true;  // an earlier re-interpolation
  for (int k = 0; k < term::kCount; ++k) Cal().ErrorTerms[k].fill(-7);
  ui_.backend.AnswerMsgBox(ui::vbYes);
  EnterPlan("10", "1000", 2);
  EXPECT_FALSE(Cal().CalInterpolated);
  EXPECT_DOUBLE_EQ(Cal().ErrorTerms[term::ESRe][200], int{term::ESRe} + 1.0);
  EXPECT_EQ(panel[3], "S11 Cal");
}

TEST_F(CalWindowTest, DeclinedCalibrationIsDeletedOnceThePlanIsLoaded) {
  CalibrationInForce();
  Sweep().SweepRunning = true;
  ui_.backend.AnswerMsgBox(ui::vbNo);
  EnterPlan("100", "2000", 2);
  EXPECT_FALSE(Cal().CalInForce());
  EXPECT_TRUE(Cal().CalOn);
  EXPECT_EQ(panel[3], "UnCal");
  EXPECT_FALSE(Sweep().SweepRunning);
  EXPECT_TRUE(Plan().SweepLoaded);
}

// A refused entry changes nothing: it asks nothing about the calibration in
// force, which stays as it was.
TEST_F(CalWindowTest, RefusedEntryKeepsTheCalibrationWithoutAsking) {
  CalibrationInForce();
  Cal().CalInterpolated = true;
  Plan().NumPoints = 1024;
  Graphs().GraphSetup(1).Format = "TD";
  EnterPlan("1", "1000", 8);  // 2001 points: refused
  EXPECT_EQ(CountShown("Keep existing Cal (interpolate new points)?"), 0);
  EXPECT_TRUE(Cal().CalS11);
  EXPECT_TRUE(Cal().CalInterpolated);
  EXPECT_EQ(Plan().NumPoints, 1024);
  EXPECT_NE(panel[3], "UnCal");
}

// The boxes are checked and corrected first: the question about the
// calibration in force is answered for the plan that will be entered.
TEST_F(CalWindowTest, BoxesAreCheckedBeforeTheCalibrationQuestion) {
  for (const char* start : {"abc", "-5"}) {
    SCOPED_TRACE(start);
    CalibrationInForce();
    for (const auto answer : {ui::vbOK, ui::vbOK, ui::vbNo}) ui_.backend.AnswerMsgBox(answer);
    const size_t before = Messages().size();
    EnterPlan(start, "-5", 2);
    const std::vector<std::string> m = Messages();
    ASSERT_GE(m.size(), before + 3);
    EXPECT_EQ(m[before], "Start Freq < 300kHz");
    EXPECT_EQ(m[before + 1], "Stop Frequency < Start Frequency");
    EXPECT_EQ(m[before + 2], "Keep existing Cal (interpolate new points)?");
    EXPECT_FALSE(Cal().CalInForce());
    EXPECT_DOUBLE_EQ(Plan().FreqStart, 3e6);
  }
}

// The plan the simulator holds, as start, stop (Hz) and count.
struct HeldPlan {
  double start = 0, stop = 0;
  size_t count = 0;
};
HeldPlan Held(const simulator::Instrument& inst) {
  const auto p = inst.Plan();
  if (p.empty()) return {};
  return {p.front().fHz, p.back().fHz, p.size()};
}

TEST_F(CalWindowTest, FailedDownloadKeepsTheCalibrationAndLoadsNothing) {
  EnterPlan("10", "1000", 2);
  ASSERT_TRUE(Plan().SweepLoaded);
  CalibrationInForce();  // the same plan, now calibrated
  const HeldPlan before = Held(inst);
  ASSERT_EQ(before.count, 201u);
  sim.Unplug();
  ui_.backend.AnswerMsgBox(ui::vbNo);
  EnterPlan("100", "2000", 5);  // 801 points
  EXPECT_GE(CountShown("No Response"), 1);
  // The calibration stays, on its own plan...
  EXPECT_TRUE(Cal().CalS11);
  EXPECT_NE(panel[3], "UnCal");
  EXPECT_DOUBLE_EQ(Cal().ErrorTerms[term::EDRe][200], int{term::EDRe} + 1.0);
  // ...and the program's plan is the one the instrument holds: nothing
  // reached it, so it is still loaded.
  const SweepPlanState& p = Plan();
  const HeldPlan held = Held(inst);
  EXPECT_EQ(held.count, before.count);
  EXPECT_EQ(static_cast<size_t>(p.NumPoints), held.count);
  EXPECT_NEAR(p.FreqStart, held.start, 1);
  EXPECT_NEAR(p.FreqStop, held.stop, 1);
  EXPECT_TRUE(p.SweepLoaded);
  EXPECT_EQ(Cal().CalPlan.CalNumPoints, p.NumPoints);
  EXPECT_DOUBLE_EQ(Cal().CalPlan.CalFreqStart, p.FreqStart);
  // The window shows that plan.
  EXPECT_EQ(Win().PntsCombo->currentText(), "201");
  EXPECT_EQ(panel[7], "Pts: 201");
}

// The instrument lost half-way through the table: it holds neither plan.
// The program's plan and the kept calibration's terms go back, and the plan
// counts as not loaded, so START refuses it.
TEST_F(CalWindowTest, DownloadLostPartWayRestoresThePlanAndTheTermsUnloaded) {
  EnterPlan("10", "1000", 2);
  CalibrationInForce();
  inst.ClearLog();
  Calibration& w = Win();
  bool pulled = false;
  // The cable comes out once 100 of the 401 records are in.
  QObject::connect(w.ProgressBar1, &QProgressBar::valueChanged, [&](int) {
    if (!pulled && Sent("B") >= 100) pulled = true, sim.Unplug();
  });
  ui_.backend.AnswerMsgBox(ui::vbYes);  // keep: re-interpolated onto the new plan first
  EnterPlan("9.995", "1000.5", 3);      // 401 points
  ASSERT_TRUE(pulled);
  EXPECT_GE(CountShown("No Response"), 1);
  const SweepPlanState& p = Plan();
  EXPECT_FALSE(p.SweepLoaded);
  EXPECT_EQ(p.NumPoints, 201);
  EXPECT_DOUBLE_EQ(p.FreqStart, 10e6);
  EXPECT_DOUBLE_EQ(p.FreqStep, 4.95e6);
  EXPECT_TRUE(Cal().CalS11);
  EXPECT_FALSE(Cal().CalInterpolated);
  for (int i : {0, 100, 200})
    EXPECT_DOUBLE_EQ(Cal().ErrorTerms[term::ERTIm][static_cast<size_t>(i)],
                     int{term::ERTIm} + (10e6 + 4.95e6 * i) / 1e9)
        << "point " << i;
  EXPECT_EQ(panel[7], "Pts: 201");
}

// A field that overflows is refused before anything changes: the plan, the
// calibration and the instrument stay as they were, nothing is sent.
struct OverflowRow {
  const char* name;
  bool centreSpan;
  const char* text1;  // start or centre, MHz
  const char* text2;  // stop or span
};

class OverflowingEntry : public CalWindowTest, public ::testing::WithParamInterface<OverflowRow> {};

TEST_P(OverflowingEntry, ChangesNothing) {
  const OverflowRow& r = GetParam();
  EnterPlan("10", "1000", 2);
  ASSERT_TRUE(Plan().SweepLoaded);
  CalibrationInForce();
  const SweepPlanState before = Plan();
  Calibration& w = Win();
  w.Check1->setChecked(r.centreSpan);
  inst.ClearLog();
  ui_.backend.AnswerMsgBox(ui::vbYes);  // keep
  EnterPlan(r.text1, r.text2, 5, "3.0");  // 801 points, another level
  EXPECT_EQ(CountShown("Overflow"), 1);
  const SweepPlanState& p = Plan();
  EXPECT_EQ(p.NumPoints, before.NumPoints);
  EXPECT_EQ(p.FreqStart, before.FreqStart);
  EXPECT_EQ(p.FreqStop, before.FreqStop);
  EXPECT_EQ(p.TestLevel, before.TestLevel);
  EXPECT_EQ(p.FreqUnit, before.FreqUnit);
  EXPECT_TRUE(p.SweepLoaded);
  EXPECT_FALSE(Cal().CalInterpolated);
  EXPECT_TRUE(Cal().CalS11);
  EXPECT_EQ(inst.Log().size(), 0u) << "sent to the instrument";
  EXPECT_EQ(Held(inst).count, 201u);
}

INSTANTIATE_TEST_SUITE_P(PlanEntry, OverflowingEntry,
                         ::testing::Values(OverflowRow{"start", false, "1e308", "2000"},
                                           OverflowRow{"stop", false, "100", "1e308"},
                                           OverflowRow{"centre", true, "1e308", "100"},
                                           OverflowRow{"span", true, "1000", "-1e308"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The download drives the window's progress bar from 0 to the last point's
// share, floor(200 / 201 x 100) = 99, through the window's own hook.
TEST_F(CalWindowTest, DownloadDrivesTheProgressBar) {
  Calibration& w = Win();
  w.ProgressBar1->setValue(40);
  std::vector<int> shown;
  QObject::connect(w.ProgressBar1, &QProgressBar::valueChanged,
                   [&](int v) { shown.push_back(v); });
  EnterPlan("10", "1000", 2);
  ASSERT_TRUE(Plan().SweepLoaded);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 0);
  ASSERT_EQ(shown.size(), 101u);  // every percent on the way, then empty again
  EXPECT_EQ(shown[99], 99);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end() - 1));
  // No step has run: the bar does not read as one.
  EXPECT_EQ(shown.back(), 0);
  EXPECT_EQ(w.ProgressBar1->value(), 0);
}

TEST_F(CalWindowTest, CwToggleDeletesWithoutAskingOnceLoaded) {
  CalibrationInForce();
  Calibration& w = Win();
  w.Check2->click();  // the user ticks CW
  EXPECT_EQ(Messages(), M{"Warning: Selecting CW mode will delete existing calibration"});
  w.Text7->setText("5");
  EnterPlan("100", "2000", 2);
  EXPECT_EQ(CountShown("Keep existing Cal (interpolate new points)?"), 0);
  EXPECT_FALSE(Cal().CalInForce());
  EXPECT_TRUE(Plan().CWMode);
}

// ---------------------------------------------------------------------------
// What "Apply" shows.

// The boxes the window shows before any plan is "Apply"-ed as they stand.
TEST_F(CalWindowTest, DefaultsPassTheirOwnChecks) {
  Calibration& w = Win();
  const QString step = w.Text3->text();
  w.Command1_Click();
  EXPECT_TRUE(Messages().empty());
  EXPECT_DOUBLE_EQ(Plan().FreqStart, 300e3);
  EXPECT_DOUBLE_EQ(Plan().FreqStop, 6e9);
  EXPECT_EQ(Plan().NumPoints, 101);
  EXPECT_EQ(rt::Format(Plan().FreqStep / 1e6, "##0.000"), step.toStdString());
  EXPECT_TRUE(Plan().SweepLoaded);
}

TEST_F(CalWindowTest, PanelsShowStepPointsAndLevel) {
  Calibration& w = Win();
  EnterPlan("500", "1500", 3, "2.25");  // 401 points
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(panel[6], "2.5000 MHz");
  EXPECT_EQ(panel[7], "Pts: 401");
  EXPECT_EQ(panel[4], "P1 Level: 2.2dBm");  // half to even
  EXPECT_EQ(w.Text6->text(), "2.2");
  EXPECT_EQ(w.Text1->text(), "500.00000");
  EXPECT_EQ(w.Text2->text(), "1500.00000");
  EXPECT_EQ(w.Text3->text(), "2.50000");
  EXPECT_TRUE(Plan().SweepLoaded);
  EXPECT_EQ(inst.Plan().size(), 401u);
  EXPECT_NEAR(inst.Plan().back().fHz, 1500e6, 1e3);
}

TEST_F(CalWindowTest, CwTimeIsLimitedAndShown) {
  Calibration& w = Win();
  w.Check2->setChecked(true);
  w.Text7->setText("100");
  EnterPlan("1000", "2000", 2);
  EXPECT_FLOAT_EQ(Plan().CWTimePerPoint, 60);
  EXPECT_EQ(w.Text7->text(), "60");
  EXPECT_EQ(panel[6], " CW");
  EXPECT_EQ(Plan().FreqStep, 0);
  EXPECT_DOUBLE_EQ(Plan().FreqStop, 2e9);  // the swept stop is kept
}

TEST_F(CalWindowTest, LeavingCwModeShowsTheStepAgain) {
  Plan().CWMode = true;
  Plan().CWTimePerPoint = 5;
  Calibration& w = Win();
  ASSERT_TRUE(w.Check2->isChecked());
  w.Check2->setChecked(false);
  EnterPlan("500", "1500", 3);
  EXPECT_FALSE(Plan().CWMode);
  EXPECT_EQ(panel[6], "2.5000 MHz");
}

TEST_F(CalWindowTest, LevelNoteAboveFourGigahertz) {
  Calibration& w = Win();
  w.Check2->setChecked(true);
  EnterPlan("4500", "5000", 2, "5");
  EXPECT_EQ(CountShown("Note! above 4GHz a test level of +3dBm will be used."), 1);
  EnterPlan("4500", "5000", 2, "3");
  EXPECT_EQ(CountShown("Note! above 4GHz a test level of +3dBm will be used."), 1);
}

TEST_F(CalWindowTest, TimeDomainCountSetsTheAxis) {
  EnterPlan("1", "512", 4);  // 512 points from 1 MHz
  const SweepPlanState& p = Plan();
  EXPECT_DOUBLE_EQ(p.TimeStart, -5);
  EXPECT_NEAR(p.TimeStep, 1e9 / (2.0 * 512 * 1e6), 1e-12);
  EXPECT_NEAR(p.TDSpan, 511 / (511e6) * 1e9, 1e-3);
  // The axis ends at the last display sample.
  EXPECT_NEAR(p.TimeStop, -5 + 511 * p.TimeStep, 1e-9);
  // The time-domain options show the new axis, and their Apply keeps it.
  TDR_Opts& opts = TDROptsDialog();
  EXPECT_EQ(opts.Text1->text(), "-5.00");
  EXPECT_EQ(opts.Text2->text().toStdString(), rt::Format(p.TimeStop, "0.00"));
  EXPECT_TRUE(opts.Option5->isChecked());
  const double t2 = static_cast<float>(std::stod(opts.Text2->text().toStdString()));
  const size_t shown = Messages().size();
  opts.Command1->click();
  EXPECT_EQ(Messages().size(), shown);
  EXPECT_DOUBLE_EQ(p.TimeStart, -5);
  EXPECT_DOUBLE_EQ(p.TimeStop, t2);
  EXPECT_NEAR(p.TimeStep, (t2 + 5) / 511, 1e-9);
}

TEST_F(CalWindowTest, ResetsDoneFlagsMemoryAndLimits) {
  Calibration& w = Win();
  auto& cw = CalWindow();
  cw.LoadDone = cw.ThruDone = true;
  Graphs().MemoryHasData = true;
  Graphs().GraphSetup(2).MemoryValid = true;
  Graphs().DisplayData = "Data+";
  Limits().LimitsActive = true;
  int holdOff = 0, showLimits = 0;
  PlanEntryHost().SelectMemoryHoldOff = [&] { ++holdOff; };
  PlanEntryHost().ClearShowLimits = [&] { ++showLimits; };
  w.S_Cal->setText("Short *");
  EnterPlan("100", "200", 0);
  EXPECT_FALSE(cw.LoadDone || cw.ThruDone);
  EXPECT_EQ(w.S_Cal->text(), "Short");
  EXPECT_FALSE(Graphs().MemoryHasData);
  EXPECT_FALSE(Graphs().GraphSetup(2).MemoryValid);
  EXPECT_EQ(Graphs().DisplayData, "Data");
  EXPECT_FALSE(Limits().LimitsActive);
  EXPECT_EQ(holdOff, 1);
  EXPECT_EQ(showLimits, 1);
}

TEST_F(CalWindowTest, DemoModeRefusesAndShowsThePlanInForce) {
  Link().DemoActive = true;
  SweepPlanState& p = Plan();
  p.FreqStart = 500e6, p.FreqStop = 1500e6, p.FreqStep = 2.5e6, p.NumPoints = 401;
  EnterPlan("1", "2", 0);
  Link().DemoActive = false;
  EXPECT_EQ(Messages(), M{"This function is not available in demo mode. Using default sweep plan."});
  EXPECT_EQ(Win().Text1->text(), "500.00000");
  EXPECT_EQ(Win().PntsCombo->currentText(), "401");
  EXPECT_DOUBLE_EQ(p.FreqStart, 500e6);
}

TEST_F(CalWindowTest, CentreSpanInGigahertzRewritesTheBoxes) {
  SweepPlanState& p = Plan();
  p.FreqStart = 1e9, p.FreqStop = 2e9, p.FreqStep = 5e6, p.NumPoints = 201;
  p.FreqCentre = 1.5e9, p.FreqSpan = 1e9;
  Calibration& w = Win();
  w.Option8->setChecked(true);
  EXPECT_EQ(w.Text1->text(), "1.0000");
  EXPECT_EQ(w.Text3->text(), "0.0050");
  w.Check1->setChecked(true);
  EXPECT_EQ(w.Label1->text(), "Centre");
  EXPECT_EQ(w.Label2->text(), "Span");
  EXPECT_EQ(w.Text1->text(), "1.5000");
  EXPECT_EQ(w.Text2->text(), "1.0000");
  EXPECT_EQ(w.Text3->text(), "0.0050");
  w.Option2->setChecked(true);
  EXPECT_EQ(w.Text1->text(), "1500000.0");
  EXPECT_EQ(w.Text3->text(), "5000.0");
  EXPECT_EQ(p.FreqUnit, 1e3);
}

}  // namespace
}  // namespace calwindowtest
