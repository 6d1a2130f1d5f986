// Losing the instrument and finding it again, through the whole program on
// the simulator's factory instrument: the cable pulled during a sweep, a
// calibration step and a plan download, then plugged back in; Tools >
// Re-Start Program with bytes left on the link; firmware of two-digit
// versions; and what a plan entry that fails leaves of the user's settings.
#include <QAction>
#include <QProgressBar>

#include "calibration/Calibration.h"
#include "calibration/calsteps.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "limits/LimitsSet.h"
#include "limits/NewLimitsSet.h"
#include "mainwindow/MemoryPara.h"
#include "startup_fixture.h"
#include "tests/tavrin_invariants.h"
#include "state/limitstate.h"
#include "support/democals.h"
#include "sweep/sweeploops.h"

namespace startuptest {
namespace {

constexpr char kReplug[] = "USB error. Unplug and replug the USB connector to continue";
constexpr char kLastCalNotFound[] =
    "Last Cal Not Found (DefCal.cal file missing or corrupt). Carry out a calibration and "
    "display set up first.";

class ReplugTest : public StartupTest {
 protected:
  std::string FactoryImage() const {
    return ReadFile(fs::path(KX_BINARY_DIR) / "data" / "Support" /
                    demodata::kSimulatorFactoryCalFile);
  }

  // The factory instrument with its calibration in the flash, started as a
  // user starts the program: the calibration is downloaded and restored.
  Form1& StartFactoryInstrument(const char* firmware = nullptr) {
    simulator::Instrument& inst = UseSimulator().instrument();
    simulator::MakeFactoryInstrument(inst, FactoryImage());
    if (firmware) inst.SetFirmwareVersion(firmware);
    inst.SetDut(simulator::dut::Attenuator(10));
    inst.SetNoise(false);
    inst.SetPointTimeUs(100);
    Form1& f = MakeForm(false);
    f.Form_Load();
    EXPECT_EQ(ended, 0);
    ui.backend.Clear();
    return f;
  }

  simulator::Instrument& Inst() { return sim->instrument(); }

  // START on the main window. The cable comes out at event pump `unplugAt` (0: never); STOP
  // once a whole sweep has been drawn. True when a sweep completed.
  bool Start(long unplugAt = 0) {
    long pumps = 0;
    bool completed = false;
    ui.backend.onDoEvents = [&] {
      ++pumps;
      if (pumps == unplugAt) sim->Unplug();
      if (Sweep().SweepDrawPos >= Plan().NumPoints && pumps > 1000) completed = true;
      if (completed || pumps > 3000000) form->StopMeasurement->click();
    };
    form->StartMeasurement->click();
    ui.backend.onDoEvents = nullptr;
    return completed;
  }

  int Shown(const std::string& text) const {
    int n = 0;
    for (const std::string& m : Messages()) n += m == text;
    return n;
  }

  // The plan boxes in MHz, the points list entry and the level, then Apply.
  static void EnterPlan(Calibration& c, const char* start, const char* stop, int listIndex) {
    c.Option1->click();
    c.Text1->setText(start);
    c.Text2->setText(stop);
    c.PntsCombo->setCurrentIndex(listIndex);
    c.Text6->setText("0");
    c.Command1->click();
  }

  // Point records ("B") the instrument has received.
  int PointRecordsSent() const {
    int n = 0;
    for (const auto& e : sim->instrument().Log()) n += !e.bytes.empty() && e.bytes[0] == 'B';
    return n;
  }

  // Every sweep point's corrected S21 against the simulator's truth: noise
  // off, what is left is the receivers' quantising and single precision,
  // far below 1e-3 (a sweep of shifted records is off by far more).
  void ExpectCorrectedS21IsTheTruth() {
    const CorrectedDataState& c = CorrectedData();
    for (int n = 1; n <= Plan().NumPoints; ++n) {
      const auto k = static_cast<size_t>(n - 1);
      const double fHz = Plan().FreqStart + Plan().FreqStep * (n - 1);
      const simulator::SParams truth =
          Inst().Expected(fHz, Plan().TestLevel, Senders().IFBWIndexSet).dut;
      ASSERT_LT(std::abs(simulator::Complex(c.S21Re[k], c.S21Im[k]) - truth.s21), 1e-3)
          << "point " << n;
    }
  }
};

// ------------------------------------------------------------ unplug, replug

TEST_F(ReplugTest, SweepCutByTheUnplugTellsOnceAndTheNextStartSweepsAfterTheReplug) {
  StartFactoryInstrument();
  ASSERT_TRUE(Cal().Cal12Term);
  EXPECT_FALSE(Start(100));  // the cable comes out in the middle of the sweep
  EXPECT_EQ(Shown(kReplug), 1) << ::testing::PrintToString(Messages());
  const ui::ShownDialog* noResponse = FindMessage("No Response");
  ASSERT_NE(noResponse, nullptr);
  EXPECT_EQ(noResponse->title, "Measure All");
  EXPECT_TRUE(Sweep().SweepIdle);

  // The user does what the message says; the next START finds the
  // instrument and sweeps it right.
  ui.backend.Clear();
  sim->Replug();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  ExpectCorrectedS21IsTheTruth();
}

TEST_F(ReplugTest, StepCutByTheUnplugTellsOnceAndMeasuresAgainAfterTheReplug) {
  StartFactoryInstrument();
  Calibration& c = CalibrationWindow();
  c.Option3->click();  // S11
  c.M_Cal->click();
  ASSERT_EQ(c.M_Cal->text(), "Load *");
  const PointArray re = Cal().MeasuredStandards.MeasLoad1Re, im = Cal().MeasuredStandards.MeasLoad1Im;

  ui.backend.Clear();
  long pumps = 0;
  ui.backend.onDoEvents = [&] {
    if (++pumps == 5) sim->Unplug();  // a few points into the step
  };
  c.M_Cal->click();
  ui.backend.onDoEvents = nullptr;
  ASSERT_GE(pumps, 5);
  EXPECT_EQ(c.M_Cal->text(), "Load");
  EXPECT_EQ(Shown(kReplug), 1) << ::testing::PrintToString(Messages());
  EXPECT_EQ(Shown("No Response"), 1) << ::testing::PrintToString(Messages());

  ui.backend.Clear();
  sim->Replug();
  c.M_Cal->click();
  EXPECT_EQ(c.M_Cal->text(), "Load *");
  EXPECT_EQ(Messages(), std::vector<std::string>{"Matched Load on Port 1"});
  // The same load measured the same: no byte of the cut step in the standard.
  for (int i = 0; i < Plan().NumPoints; ++i) {
    const auto k = static_cast<size_t>(i);
    ASSERT_NEAR(Cal().MeasuredStandards.MeasLoad1Re[k], re[k], 1e-12) << "point " << i + 1;
    ASSERT_NEAR(Cal().MeasuredStandards.MeasLoad1Im[k], im[k], 1e-12) << "point " << i + 1;
  }
}

TEST_F(ReplugTest, PlanDownloadCutByTheUnplugTellsOnceAndLoadsAfterTheReplug) {
  StartFactoryInstrument();
  const int32_t points = Plan().NumPoints;
  const double start = Plan().FreqStart, stop = Plan().FreqStop;
  const int listIndex = sweepplan::PointCountIndex(points);
  ASSERT_GE(listIndex, 0);
  Calibration& c = CalibrationWindow();
  sim->instrument().ClearLog();
  bool pulled = false;
  // The cable comes out once 50 records of the table are in.
  const auto connection = QObject::connect(c.ProgressBar1, &QProgressBar::valueChanged, [&](int) {
    if (!pulled && PointRecordsSent() >= 50) pulled = true, sim->Unplug();
  });
  const std::string startText = rt::CStr(start / 1e6), stopText = rt::CStr(stop / 1e6);
  ui.backend.AnswerMsgBox(ui::vbYes);  // keep the calibration
  EnterPlan(c, startText.c_str(), stopText.c_str(), listIndex);
  QObject::disconnect(connection);
  ASSERT_TRUE(pulled);
  EXPECT_FALSE(Plan().SweepLoaded);
  EXPECT_EQ(Shown(kReplug), 1) << ::testing::PrintToString(Messages());
  EXPECT_GE(Shown("No Response"), 1);

  ui.backend.Clear();
  sim->Replug();
  ui.backend.AnswerMsgBox(ui::vbYes);
  EnterPlan(c, startText.c_str(), stopText.c_str(), listIndex);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Keep existing Cal (interpolate new points)?"});
  EXPECT_TRUE(Plan().SweepLoaded);
  const auto held = Inst().Plan();
  ASSERT_EQ(held.size(), static_cast<size_t>(points));
  EXPECT_NEAR(held.front().fHz, start, 1);
  EXPECT_NEAR(held.back().fHz, stop, 1);
  // The plan the instrument holds sweeps right.
  ASSERT_TRUE(Start());
  EXPECT_EQ(Messages().size(), 1u);
  ExpectCorrectedS21IsTheTruth();
}

// ------------------------------------------------------------ Re-Start

struct RestartRow {
  const char* name;
  // What is on the link when the user chooses Re-Start: bytes left from
  // before, a sweep still running, or a sweep cut by an unplug and the
  // cable plugged back.
  enum Before { LeftOverBytes, SweepRunning, UnplugAndReplug } before;
};

class RestartWithBytesOnTheLink : public ReplugTest,
                                  public ::testing::WithParamInterface<RestartRow> {};

TEST_P(RestartWithBytesOnTheLink, FindsTheInstrumentAndRestoresTheState) {
  Form1& f = StartFactoryInstrument();
  const int32_t points = Plan().NumPoints;
  // The state the restart restores differs from the one shown before it:
  // graph 1 on S22, saved as "DefCal.cal", then set back to S11.
  GraphSettings& graph1 = Graphs().GraphSetup(1);
  ASSERT_EQ(graph1.Parameter, "S11");
  graph1.Parameter = "S22";
  ui.backend.AnswerSaveFile((dataDir / "DefCal.cal").string());
  auto* saveCal = f.findChild<QAction*>("SaveCal");
  ASSERT_NE(saveCal, nullptr);
  saveCal->trigger();
  ASSERT_TRUE(fs::exists(dataDir / "DefCal.cal"));
  graph1.Parameter = "S11";
  RedrawGraphs(true);
  ui.backend.Clear();
  auto restart = [&] {
    ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbOK);
    f.ReStart->trigger();
  };
  switch (GetParam().before) {
    case RestartRow::LeftOverBytes:
      // Part of a point record, as a sweep cut short leaves it.
      Inst().Stray(std::string("\x12\x34\x56\x78\x9A\xBC\xDE\xF0\x01\x02\x03", 11));
      ASSERT_EQ(UsbBytesWaiting(), 11);  // received, not yet read
      restart();
      break;
    case RestartRow::SweepRunning: {
      long pumps = 0;
      ui.backend.onDoEvents = [&] {
        if (++pumps == 300) restart();  // chosen from the menu while the loop runs
        if (pumps > 3000000) form->StopMeasurement->click();
      };
      form->StartMeasurement->click();
      ui.backend.onDoEvents = nullptr;
      break;
    }
    case RestartRow::UnplugAndReplug:
      Start(100);
      sim->Replug();
      restart();
      break;
  }
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(FindMessage(kWrongInstrument), nullptr);
  EXPECT_EQ(Count(ReadFile(LogPath("0101-log.txt")), "System Started: "), 2u);
  EXPECT_TRUE(Cal().Cal12Term);
  EXPECT_EQ(Plan().NumPoints, points);
  EXPECT_EQ(Graphs().GraphSetup(1).Parameter, "S22");
  EXPECT_TRUE(Sweep().SweepIdle);
  // The picture shows the restored graphs, as a redraw of them draws them.
  const QImage shown = PicGraph().Image().copy();
  RedrawGraphs(true);
  EXPECT_TRUE(shown == PicGraph().Image()) << "the picture is not the restored state's";

  // The instrument the program found again sweeps right.
  ui.backend.Clear();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  ExpectCorrectedS21IsTheTruth();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RestartWithBytesOnTheLink,
    ::testing::Values(RestartRow{"leftOverBytes", RestartRow::LeftOverBytes},
                      RestartRow{"sweepRunning", RestartRow::SweepRunning},
                      RestartRow{"unplugAndReplug", RestartRow::UnplugAndReplug}),
    [](const auto& info) { return std::string(info.param.name); });

// Re-Start confirmed while a sweep of another plan runs ends as Re-Start
// with the sweep stopped does: the restored state (or the defaults) on the
// graphs and in the bar, nothing of the plan swept before drawn or put back.
struct RestartPlanRow {
  const char* name;
  enum DefCal { Saved, Refused, Missing } defCal;
  bool duringSweep;
};

class RestartOverAnotherPlan : public ReplugTest,
                               public ::testing::WithParamInterface<RestartPlanRow> {};

TEST_P(RestartOverAnotherPlan, LeavesOnlyTheRestoredStateOnScreen) {
  const RestartPlanRow& row = GetParam();
  Form1& f = StartFactoryInstrument();
  // What the restart restores: the factory plan saved as "DefCal.cal", a
  // file that cannot be read, or none (the factory file then).
  const fs::path defCal = dataDir / "DefCal.cal";
  if (row.defCal == RestartPlanRow::Saved) {
    ASSERT_TRUE(Start());  // a measured trace in the file
    MainServices().SaveDefaultCal();
  }
  if (row.defCal == RestartPlanRow::Refused) {
    std::ofstream(defCal, std::ios::binary) << "calfile04\r\n[sweepplan]\r\nnot a number\r\n";
  }
  const SweepPlanState saved = Plan();
  const std::vector<double> savedS11(CorrectedData().S11Re.begin(),
                                     CorrectedData().S11Re.begin() + saved.NumPoints);

  // Another plan, the calibration kept, swept.
  ui.backend.AnswerMsgBox(ui::vbYes);
  EnterPlan(CalibrationWindow(), "1000", "3000", sweepplan::PointCountIndex(201));
  ASSERT_EQ(Plan().FreqStart, 1000e6);
  ui.backend.Clear();

  ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbOK);
  if (row.duringSweep) {
    long pumps = 0;
    bool chosen = false;
    ui.backend.onDoEvents = [&] {
      ++pumps;
      if (!chosen && Sweep().SweepDrawPos >= 100) {
        chosen = true;
        f.ReStart->trigger();  // from the menu while the loop runs
      }
      if (pumps > 3000000) form->StopMeasurement->click();
    };
    form->StartMeasurement->click();
    ui.backend.onDoEvents = nullptr;
    ASSERT_TRUE(chosen);
  } else {
    ASSERT_TRUE(Start());
    f.ReStart->trigger();
  }

  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_FALSE(Sweep().RestartRequested);
  EXPECT_EQ(Count(ReadFile(LogPath("0101-log.txt")), "System Started: "), 2u);
  for (const std::string& m : Messages()) {
    EXPECT_EQ(m.find("Sweep discarded"), std::string::npos) << m;
    EXPECT_NE(m, "No Response");
  }
  const SweepPlanState& p = Plan();
  if (row.defCal == RestartPlanRow::Refused) {
    // The defaults: no calibration, and no trace until a sweep of theirs.
    EXPECT_EQ(p.NumPoints, 101);
    EXPECT_EQ(p.FreqStart, 300e3);
    EXPECT_FALSE(Cal().CalInForce());
    EXPECT_EQ(CorrectedData().PlanPoints, 0);
  } else {
    EXPECT_EQ(p.NumPoints, saved.NumPoints);
    EXPECT_EQ(p.FreqStart, saved.FreqStart);
    EXPECT_EQ(p.FreqStep, saved.FreqStep);
    EXPECT_TRUE(Cal().Cal12Term);
    // Every point of the saved file's trace is of the plan restored (the
    // factory file holds no measurement).
    if (row.defCal == RestartPlanRow::Saved)
      EXPECT_EQ(CorrectedData().PlanPoints, CorrectedDataState::kAllPoints);
    const std::vector<double> s11(CorrectedData().S11Re.begin(),
                                  CorrectedData().S11Re.begin() + p.NumPoints);
    // As the file holds them: single precision.
    double worst = 0;
    for (size_t k = 0; k < s11.size(); ++k)
      worst = std::max(worst, std::abs(s11[k] - savedS11[k]) / std::max(1e-3, std::abs(savedS11[k])));
    EXPECT_LT(worst, 1e-6) << "the trace is not the restored file's";
  }
  // The bar tells the state in force, the discarded sweep nowhere.
  for (const kxinv::Mismatches& m : {kxinv::StatusPanelMismatches(f), kxinv::GraphAxisMismatches()})
    for (const std::string& line : m) ADD_FAILURE() << line;
  // The picture is the restored state's, as a redraw of it draws it.
  const QImage shown = PicGraph().Image().copy();
  RedrawGraphs(true);
  EXPECT_TRUE(shown == PicGraph().Image()) << "the picture is not the restored state's";

  if (!Cal().CalInForce()) return;
  ui.backend.Clear();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  ExpectCorrectedS21IsTheTruth();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RestartOverAnotherPlan,
    ::testing::Values(RestartPlanRow{"savedDuringSweep", RestartPlanRow::Saved, true},
                      RestartPlanRow{"savedAfterStop", RestartPlanRow::Saved, false},
                      RestartPlanRow{"refusedDuringSweep", RestartPlanRow::Refused, true},
                      RestartPlanRow{"refusedAfterStop", RestartPlanRow::Refused, false},
                      RestartPlanRow{"missingDuringSweep", RestartPlanRow::Missing, true},
                      RestartPlanRow{"missingAfterStop", RestartPlanRow::Missing, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the status bar

// The bar's calibration, level, step and points panels show the state in
// force after every path that changes it, whichever branch it took.
struct BarPathRow {
  const char* name;
  enum DefCal { Saved, Refused, Missing } defCal;
  const char* kindAtStart;  // panel 3 after the start
};

class StatusBarAfterEveryPath : public ReplugTest,
                                public ::testing::WithParamInterface<BarPathRow> {};

TEST_P(StatusBarAfterEveryPath, ShowsThePlanAndCalibrationInForce) {
  const BarPathRow& row = GetParam();
  // While a start's box says why the last state file was not taken, the bar
  // already shows the state the start goes on with.
  std::vector<std::string> whileBoxUp;
  auto& bench = ui::Bench().Prompt;
  const auto operatorHears = bench;
  bench = [&](const std::string& prompt, int style) {
    if (operatorHears) operatorHears(prompt, style);
    if (form && (prompt.rfind("Last Cal Not Found", 0) == 0 ||
                 prompt.find("Using default settings.") != std::string::npos))
      for (const std::string& m : kxinv::StatusPanelMismatches(*form)) whileBoxUp.push_back(m);
  };
  struct Restore {
    std::function<void(const std::string&, int)>& hook;
    std::function<void(const std::string&, int)> was;
    ~Restore() { hook = was; }
  } restore{bench, operatorHears};
  // An instrument of older firmware has no factory file to fall back on.
  StartFactoryInstrument(row.defCal == BarPathRow::Missing ? "2.5" : nullptr);
  if (row.defCal != BarPathRow::Missing) {
    if (row.defCal == BarPathRow::Saved) {
      ASSERT_TRUE(Start());
      MainServices().SaveDefaultCal();
    } else {
      std::ofstream(dataDir / "DefCal.cal", std::ios::binary) << "calfile04\r\n[sweepplan]\r\nx\r\n";
    }
    // The program started again: a new window, its bar as built.
    UsbClose();
    form.reset();  // the old window's hooks go before the new one's come
    MakeForm(false);
    MainServices().ReadFactoryCalFromFlash = [](bool) {};
    ui.backend.Clear();
    form->Form_Load();
  }
  Form1& f = *form;
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(f.PanelText(3), row.kindAtStart);
  for (const std::string& m : kxinv::StatusPanelMismatches(f)) ADD_FAILURE() << "after the start: " << m;
  for (const std::string& m : whileBoxUp) ADD_FAILURE() << "while the start's box was up: " << m;

  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const fs::path refused = dataDir / "refused.cal";
  std::ofstream(refused, std::ios::binary) << "calfile04\r\n[sweepplan]\r\nx\r\n";
  const fs::path factory = dataDir / "FacCal.cal";
  const Step steps[] = {
      {"Re-Start", [&] {
         ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbOK);
         f.ReStart->trigger();
       }},
      {"File > Load Cal, a file refused", [&] {
         ui.backend.AnswerOpenFile(refused.string());
         f.findChild<QAction*>("LoadCal")->trigger();
       }},
      {"File > Load Cal, a file taken", [&] {
         if (!fs::exists(factory)) return;
         ui.backend.AnswerOpenFile(factory.string());
         f.findChild<QAction*>("LoadCal")->trigger();
       }},
      {"a plan entered, the calibration kept", [&] {
         ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbYes);
         EnterPlan(CalibrationWindow(), "1000", "3000", sweepplan::PointCountIndex(201));
       }},
      {"Re-Start over a calibration kept on another plan", [&] {
         ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbOK);
         f.ReStart->trigger();
       }},
      {"a plan entered, the calibration deleted", [&] {
         ui.backend.AnswerMsgBox(ui::vbNo).AnswerMsgBox(ui::vbNo);
         EnterPlan(CalibrationWindow(), "100", "2000", sweepplan::PointCountIndex(401));
       }},
      {"Re-Start after them", [&] {
         ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbOK);
         f.ReStart->trigger();
       }},
  };
  for (const Step& step : steps) {
    ui.backend.Clear();
    step.run();
    EXPECT_EQ(ended, 0) << step.name;
    for (const std::string& m : kxinv::StatusPanelMismatches(f))
      ADD_FAILURE() << "after " << step.name << ": " << m << "; shown: "
                    << ::testing::PrintToString(Messages());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StatusBarAfterEveryPath,
    ::testing::Values(BarPathRow{"savedDefCal", BarPathRow::Saved, "12 Term Cal"},
                      BarPathRow{"refusedDefCal", BarPathRow::Refused, "UNCAL"},
                      BarPathRow{"noFileAtAll", BarPathRow::Missing, "UNCAL"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ firmware

struct FirmwareRow {
  const char* name;
  const char* firmware;  // the instrument's version; "V" answers 3 characters of it
};

class TwoDigitFirmware : public ReplugTest, public ::testing::WithParamInterface<FirmwareRow> {};

TEST_P(TwoDigitFirmware, DownloadsAndRestoresTheFactoryCalibration) {
  StartFactoryInstrument(GetParam().firmware);
  EXPECT_EQ(MainWin().FirmwareVersion, std::string(GetParam().firmware).substr(0, 3));
  EXPECT_EQ(FindMessage(kLastCalNotFound), nullptr);
  EXPECT_EQ(ReadFile(dataDir / "FacCal.cal"), FactoryImage());
  EXPECT_TRUE(Cal().Cal12Term);
  EXPECT_EQ(Plan().NumPoints, demodata::kFactoryCalPoints);
}

INSTANTIATE_TEST_SUITE_P(Rows, TwoDigitFirmware,
                         ::testing::Values(FirmwareRow{"version10", "10.0"},
                                           FirmwareRow{"version12", "12.5"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ plan entry

// A plan entry whose download fails changes nothing the user set: the stored
// memory traces and their display, the memory hold, the limit test and the
// standards already measured stay.
TEST_F(ReplugTest, FailedPlanEntryKeepsMemoryLimitsAndMeasuredStandards) {
  Form1& f = StartFactoryInstrument();
  ASSERT_TRUE(Start());
  MemoryPara& memory = MemoryParaWindow();
  memory.MAllSelect->click();
  memory.StoreData->click();
  memory.Holdmax->click();
  f.DisplayMem_Data->click();
  ASSERT_EQ(Graphs().DisplayData, "Data+");

  NewLimitsSet& limits = NewLimitsSetWindow();
  limits.ShowLimits(1)->setCheckState(Qt::Checked);
  const char* segment[4] = {"100", "5000", "10", "-100"};
  for (int field = 0; field < 4; ++field) limits.SegmentText(1, 1, field)->setText(segment[field]);
  limits.Command2->click();                         // channel 1's Apply
  limits.Check37->setCheckState(Qt::Checked);       // Enable Limits
  limits.Command1->click();                         // Apply and Close
  ASSERT_TRUE(Limits().LimitsActive) << ::testing::PrintToString(Messages());
  const bool showLimits = LimitsSetWindow().Check5->isChecked();

  Calibration& c = CalibrationWindow();
  c.Option3->click();
  c.M_Cal->click();
  ASSERT_EQ(c.M_Cal->text(), "Load *");
  ui.backend.Clear();

  sim->Unplug();
  ui.backend.AnswerMsgBox(ui::vbYes);  // keep the calibration
  EnterPlan(c, "100", "2000", sweepplan::PointCountIndex(401));
  ASSERT_GE(Shown("No Response"), 1);

  const GraphState& g = Graphs();
  EXPECT_TRUE(g.MemoryHasData);
  for (int n = 1; n <= 4; ++n) EXPECT_TRUE(g.GraphSetup(n).MemoryValid) << "graph " << n;
  EXPECT_EQ(g.DisplayData, "Data+");
  EXPECT_TRUE(f.DisplayMem_Data->isChecked());
  EXPECT_TRUE(memory.Holdmax->isChecked());
  EXPECT_TRUE(Limits().LimitsActive);
  EXPECT_TRUE(g.GraphSetup(1).LimitsOn);
  EXPECT_EQ(LimitsSetWindow().Check5->isChecked(), showLimits);
  EXPECT_EQ(c.M_Cal->text(), "Load *");
  EXPECT_TRUE(CalWindow().LoadDone);
  EXPECT_EQ(Plan().NumPoints, demodata::kFactoryCalPoints);
}

}  // namespace
}  // namespace startuptest
