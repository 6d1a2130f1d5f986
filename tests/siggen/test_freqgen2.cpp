// The signal generator utility window's CW output, phase and exit, against
// the simulator: the bytes sent and the points the instrument decodes.
#include <QFont>
#include <QPushButton>
#include <cmath>
#include <functional>
#include <memory>

#include "siggen/FreqGen2.h"
#include "siggen_fixture.h"

namespace {

using siggentest::Bytes;
namespace ui = platform::ui;

// The fixture owns one utility window per test and clears the log once it is built. Tests type
// into the boxes, run a handler or click a button, and compare the exact command bytes, the
// decoded CW point and the option buttons. CW handlers download a point, probe with "Q" and only
// then send the output command, while phase handlers send a "YQ" word without a probe. Leaving the
// window stops modulation, reloads the analyser's plan if a run replaced it, and returns the
// trigger to free run.
class FreqGen2Test : public siggentest::GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    if (HasFatalFailure()) return;
    w = std::make_unique<FreqGen2>();
    Clear();
  }
  void TearDown() override {
    // The window goes first, while the link and the simulator it may still use exist.
    w.reset();
    GeneratorTest::TearDown();
  }
  void Type(QLineEdit* box, const char* text) { box->setText(text); }
  // The one CW point the handler loaded.
  simulator::MemoryRecord CwRecord() {
    const auto r = Records();
    EXPECT_EQ(r.size(), 1u);
    // A fatal assertion cannot be used in a function that returns a value, so an empty list has to
    // be caught here before r[0] is read.
    if (r.empty()) return {};
    EXPECT_EQ(r[0].address, 130064u);
    return r[0];
  }

  std::unique_ptr<FreqGen2> w;
};

TEST_F(FreqGen2Test, LoadsInCwWithTheOffOptionsAndTheTimerRestartFlag) {
  EXPECT_EQ(w->windowTitle().toStdString(), "Signal generator utility");
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CW");
  EXPECT_EQ(w->Panel2->text().toStdString(), "Trg: Free run");
  // Options 1 and 10 are the Off choices of the modulation, 4 and 7 the free-run triggers of the
  // frequency and level frames.
  EXPECT_TRUE(w->Option1->isChecked());
  EXPECT_TRUE(w->Option10->isChecked());
  EXPECT_TRUE(w->Option4->isChecked());
  EXPECT_TRUE(w->Option7->isChecked());
  EXPECT_TRUE(Sweep().RestartTimer1);
  EXPECT_FALSE(w->ReloadSweepOnExit);
  EXPECT_FALSE(w->ModulationOn);
  EXPECT_EQ(w->Command10->text().toStdString(), "Close window");
  EXPECT_EQ(w->Text14->toolTip().toStdString(), "Enter dwell time between 25 and 65500 us");
  EXPECT_TRUE(Commands().empty()) << "loading sends nothing";
}

// ------------------------------------------------------------ frequency

struct FrequencyCase {
  const char* name;
  // A pointer to the handler lets one test body drive Set, Up and Down.
  void (FreqGen2::*click)();
  const char* text1;
  // The step in MHz; the Set handler's rows carry it only to fill the box.
  const char* text2;
  const char* shown;    // Text1 afterwards
  const char* message;  // "" for none
  double outputHz;      // the CW point's frequency
};

class FrequencyEntry : public FreqGen2Test, public testing::WithParamInterface<FrequencyCase> {};

TEST_P(FrequencyEntry, CorrectsRewritesAndOutputsTheCwPoint) {
  const FrequencyCase& c = GetParam();
  Type(w->Text1, c.text1);
  Type(w->Text2, c.text2);
  (w.get()->*c.click)();
  EXPECT_EQ(w->Text1->text().toStdString(), c.shown);
  if (*c.message) {
    ASSERT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(ui.backend.Shown()[0].title, "Signal Gen");
    EXPECT_EQ(ui.backend.Shown()[0].style, ui::vbExclamation);
  } else {
    EXPECT_TRUE(Messages().empty());
  }
  const auto r = CwRecord();
  // The decoded frequency is compared only up to the fixture's FreqMax. The 8192 MHz row is judged
  // by its text, its message and the output command.
  if (c.outputHz <= 6.02e9) {
    EXPECT_NEAR(r.fHz, c.outputHz, 1.0);
  }
  EXPECT_EQ(Commands().back(), siggentest::kCwOutput);
}

// Up from 8192 by 10 would be 8202 and is held at 8192 with a message. A step of 0.000004 MHz is 4
// Hz, which rounds to none at 10 Hz resolution. Set differs from the step buttons: the box is
// rewritten as 1000.00000, yet the point keeps the 4 Hz that were typed, and the 1 Hz tolerance is
// tight enough to tell the two apart.
INSTANTIATE_TEST_SUITE_P(
    CwOutput, FrequencyEntry,
    testing::Values(FrequencyCase{"belowMinimum", &FreqGen2::Command1_Click, "0.1", "10.00",
                                  "0.30000", "Value < 0.3MHz not allowed", 300000},
                    FrequencyCase{"upPastTheTop", &FreqGen2::Command2_Click, "8192", "10",
                                  "8192.00000", "Value > 8.192GHz not allowed", 8.192e9},
                    FrequencyCase{"stepOf4HzIsNone", &FreqGen2::Command2_Click, "1000", "0.000004",
                                  "1000.00000", "", 1e9},
                    FrequencyCase{"downOneStep", &FreqGen2::Command3_Click, "1000", "10",
                                  "990.00000", "", 990e6},
                    FrequencyCase{"stepsRoundTo10Hz", &FreqGen2::Command2_Click, "1000.000004",
                                  "0.000016", "1000.00002", "", 1000.00002e6},
                    FrequencyCase{"setUsesTheEntryAsRead", &FreqGen2::Command1_Click, "1000.000004",
                                  "10", "1000.00000", "", 1000.000004e6}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ level

struct LevelCase {
  const char* name;
  void (FreqGen2::*click)();
  const char* text1;
  const char* text5;
  const char* text6;
  const char* shown;  // Text5 afterwards
  bool message;       // the +3 dBm message
  float outputDbm;
};

class LevelEntry : public FreqGen2Test, public testing::WithParamInterface<LevelCase> {};

TEST_P(LevelEntry, ClampsAndOutputsTheLevelWithTestLevelPutBack) {
  const LevelCase& c = GetParam();
  // No row outputs -7, so a handler that left its own level in the plan would be noticed.
  Plan().TestLevel = -7;
  Type(w->Text1, c.text1);
  Type(w->Text5, c.text5);
  Type(w->Text6, c.text6);
  (w.get()->*c.click)();
  EXPECT_EQ(w->Text5->text().toStdString(), c.shown);
  if (c.message) {
    ASSERT_EQ(Messages(), std::vector<std::string>{"Maximum level is +3 dBm above 4GHz"});
    // Unlike the frequency messages, this one has neither title nor icon.
    EXPECT_EQ(ui.backend.Shown()[0].title, "");
    EXPECT_EQ(ui.backend.Shown()[0].style, 0);
  } else {
    EXPECT_TRUE(Messages().empty());
  }
  // Within one and a half DAC counts of 1/15 dB: the nearest count, then
  // the floor of the interpolation between levelling frequencies.
  EXPECT_NEAR(CwRecord().levelDbm, c.outputDbm, 0.1);
  EXPECT_EQ(Plan().TestLevel, -7.0f);
}

// The +3 dBm limit depends on the frequency box: 5 becomes 3 at 4500 MHz and stays 5 at 3000. The
// general range of -20 to 6 is applied silently: -19.8 less 0.5 is -20.3 and gives -20. A step of
// 25 counts as 10, so -15 goes to -5. The 7.26 row runs Set frequency, which corrects the level
// box as well.
INSTANTIATE_TEST_SUITE_P(CwOutput, LevelEntry,
                         testing::Values(LevelCase{"plus5At4500", &FreqGen2::Command7_Click, "4500",
                                                   "5", "0.5", "3.0", true, 3},
                                         LevelCase{"plus5At3000", &FreqGen2::Command7_Click, "3000",
                                                   "5", "0.5", "5.0", false, 5},
                                         LevelCase{"roundedThenClamped", &FreqGen2::Command1_Click,
                                                   "1000", "7.26", "0.5", "6.0", false, 6},
                                         LevelCase{"floorWithoutMessage", &FreqGen2::Command9_Click,
                                                   "1000", "-19.8", "0.5", "-20.0", false, -20},
                                         LevelCase{"stepCappedAt10", &FreqGen2::Command8_Click,
                                                   "1000", "-15", "25", "-5.0", false, -5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sign of the step is dropped and its size capped: -25 becomes 25, then 10.
TEST_F(FreqGen2Test, LevelStepIsWrittenBack) {
  Type(w->Text6, "-25");
  w->Command8_Click();
  EXPECT_EQ(w->Text6->text().toStdString(), "10.0");
}

TEST_F(FreqGen2Test, SetFrequencyBytesAndTheOffOptions) {
  w->Option2->setChecked(true);  // FM 400 Hz runs
  Clear();
  w->Command1_Click();
  const auto c = Commands();
  // The count is checked before indexing, and fatally, because the lines below read five entries.
  ASSERT_GE(c.size(), 5u);
  EXPECT_EQ(c[0][0], 'B');
  EXPECT_EQ(c[1], Bytes({'Y', 'A', 0}));  // the download's own mode and flag bytes
  EXPECT_EQ(c[2], Bytes({'Y', '9', 0}));
  // The probe stands between download and output, so the output command goes out only once the
  // instrument has answered.
  EXPECT_EQ(c[3], "Q");
  EXPECT_EQ(c[4], siggentest::kCwOutput);
  // Selecting FM Off and AM Off (which FM had cleared) ran their clicks.
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[5], Bytes({'Y', 'A', 0}));
  EXPECT_EQ(c[6], Bytes({'Y', 'A', 0}));
  EXPECT_TRUE(w->Option1->isChecked());
  EXPECT_TRUE(w->Option10->isChecked());
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CW");
  EXPECT_EQ(events, std::vector<std::string>{"timer1 off"});
}

// The Off options are selected only after the output command, so a failed probe leaves FM chosen.
// The plan's level is still put back on this path.
TEST_F(FreqGen2Test, NoResponseSendsNoYiAndKeepsTestLevelAndModulation) {
  w->Option2->setChecked(true);
  Clear();
  Plan().TestLevel = -7;
  PullCableAtProbe();
  w->Command1_Click();
  EXPECT_EQ(NoResponses(), 1);
  EXPECT_EQ(Count(siggentest::kCwOutput), 0);
  EXPECT_EQ(Plan().TestLevel, -7.0f);
  EXPECT_TRUE(w->Option2->isChecked());
  EXPECT_FALSE(w->Option1->isChecked());
}

// Here the download itself fails. The handler stops there, without a probe, so the user is told
// once and not twice.
TEST_F(FreqGen2Test, LostDownloadSaysNoResponseOnceWithoutAProbe) {
  Plan().TestLevel = -7;
  PullCableAt("B");
  w->Command1_Click();
  EXPECT_EQ(NoResponses(), 1);
  EXPECT_EQ(IndexOf("Q"), -1);
  EXPECT_EQ(Count(siggentest::kCwOutput), 0);
  EXPECT_EQ(Plan().TestLevel, -7.0f);
}

TEST_F(FreqGen2Test, StopButtonsLoseTheirBoldAsEachHandlerSays) {
  QPushButton* stops[] = {w->Command12, w->Command14, w->Command16, w->Command18, w->Command20};
  struct Row {
    const char* name;
    std::function<void()> run;
    std::array<bool, 5> boldAfter;
  };
  // The Set handlers and both ways of leaving clear all five Stop buttons. The Up and Down
  // handlers clear only the first, the frequency sweep's, and leave the other four bold.
  const Row rows[] = {
      {"setFrequency", [&] { w->Command1_Click(); }, {false, false, false, false, false}},
      {"setLevel", [&] { w->Command7_Click(); }, {false, false, false, false, false}},
      {"frequencyUp", [&] { w->Command2_Click(); }, {false, true, true, true, true}},
      {"levelDown", [&] { w->Command9_Click(); }, {false, true, true, true, true}},
      {"setPhase", [&] { w->Command4_Click(); }, {false, false, false, false, false}},
      {"phaseUp", [&] { w->Command5_Click(); }, {false, true, true, true, true}},
      {"closeBox", [&] { w->close(); }, {false, false, false, false, false}},
      {"closeWindow", [&] { w->Command10_Click(); }, {false, false, false, false, false}},
  };
  for (const Row& row : rows) {
    // Each row clears some of the bold, so all five are set again before the next one runs.
    for (QPushButton* b : stops) platform::controls::SetBold(b, true);
    row.run();
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(stops[i]->font().bold(), row.boldAfter[i]) << row.name << " Stop " << i;
  }
}

// The CW handlers and Set phase stop the timer once and do not restart it; the two phase step
// buttons leave it alone.
TEST_F(FreqGen2Test, TemperatureTimerOfEachCwHandler) {
  struct Row {
    const char* name;
    void (FreqGen2::*click)();
    std::vector<std::string> events;
  };
  const std::vector<std::string> off{"timer1 off"};
  const Row rows[] = {
      {"setFrequency", &FreqGen2::Command1_Click, off},
      {"up", &FreqGen2::Command2_Click, off},
      {"down", &FreqGen2::Command3_Click, off},
      {"setLevel", &FreqGen2::Command7_Click, off},
      {"levelUp", &FreqGen2::Command8_Click, off},
      {"levelDown", &FreqGen2::Command9_Click, off},
      {"setPhase", &FreqGen2::Command4_Click, off},
      {"phaseUp", &FreqGen2::Command5_Click, {}},
      {"phaseDown", &FreqGen2::Command6_Click, {}},
  };
  for (const Row& row : rows) {
    // The recording grows from click to click, so it is emptied for each row.
    events.clear();
    (w.get()->*row.click)();
    EXPECT_EQ(events, row.events) << row.name;
  }
}

// ------------------------------------------------------------ phase

struct PhaseCase {
  const char* name;
  void (FreqGen2::*click)();
  const char* text1;
  const char* phase;
  const char* step;
  const char* shown;
  // The whole command: "YQ" and the phase word, high byte first. A full turn is 16384, so 90
  // degrees is 4096, or 10 00 in hex.
  std::string yq;
};

class Phase : public FreqGen2Test, public testing::WithParamInterface<PhaseCase> {};

TEST_P(Phase, WordBandDividedAndSent) {
  const PhaseCase& c = GetParam();
  Type(w->Text1, c.text1);
  Type(w->Text3, c.phase);
  Type(w->Text4, c.step);
  (w.get()->*c.click)();
  EXPECT_EQ(w->Text3->text().toStdString(), c.shown);
  // Only the first command is compared, since Set phase may send mode commands after it. On an
  // empty log at() throws, which fails the test instead of reading past the end.
  EXPECT_EQ(Commands().at(0), c.yq);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(IndexOf("Q"), -1) << "no probe";
}

INSTANTIATE_TEST_SUITE_P(CwOutput, Phase,
                         testing::Values(
                             // 4096 / 50 = 81.92 -> 82.
                             PhaseCase{"set90At1000", &FreqGen2::Command4_Click, "1000", "90", "10",
                                       "90.00", Bytes({'Y', 'Q', 0x00, 0x52})},
                             PhaseCase{"set90At100Undivided", &FreqGen2::Command4_Click, "100",
                                       "90", "10", "90.00", Bytes({'Y', 'Q', 0x10, 0x00})},
                             PhaseCase{"setCappedAt360", &FreqGen2::Command4_Click, "100", "-400",
                                       "10", "360.00", Bytes({'Y', 'Q', 0x40, 0x00})},
                             // 16384 / 200 = 81.92 at 4 GHz and up.
                             PhaseCase{"set360At4000", &FreqGen2::Command4_Click, "4000", "360",
                                       "10", "360.00", Bytes({'Y', 'Q', 0x00, 0x52})},
                             // 180 deg at 125.00001 MHz: 8192 / 6.25 = 1310.72 -> 1311.
                             PhaseCase{"set180Above125", &FreqGen2::Command4_Click, "125.00001",
                                       "180", "10", "180.00", Bytes({'Y', 'Q', 0x05, 0x1F})},
                             PhaseCase{"upWraps", &FreqGen2::Command5_Click, "100", "350", "20",
                                       "10.00", Bytes({'Y', 'Q', 0x01, 0xC7})},
                             PhaseCase{"downWraps", &FreqGen2::Command6_Click, "100", "10", "20",
                                       "350.00", Bytes({'Y', 'Q', 0x3E, 0x39})},
                             PhaseCase{"upTo360Stays", &FreqGen2::Command5_Click, "100", "340",
                                       "20", "360.00", Bytes({'Y', 'Q', 0x40, 0x00})},
                             PhaseCase{"wholeDegreesTiesToEven", &FreqGen2::Command5_Click, "100",
                                       "12.5", "0", "12.00", Bytes({'Y', 'Q', 0x02, 0x22})}),
                         [](const auto& info) { return std::string(info.param.name); });

// The step is treated like the level step: -200.4 loses its sign, is capped at 180 and is written
// back. From 0 the phase therefore lands on 180.
TEST_F(FreqGen2Test, PhaseStepCappedAndRewritten) {
  Type(w->Text1, "100");
  Type(w->Text3, "0");
  Type(w->Text4, "-200.4");
  w->Command5_Click();
  EXPECT_EQ(w->Text4->text().toStdString(), "180.00");
  EXPECT_EQ(w->Text3->text().toStdString(), "180.00");
}

// The band of Set phase is the frequency box's, whatever ran before: a CW set
// at 1000 MHz, then each kind of run at 100 MHz and its Stop; 90 degrees at
// 100 MHz is the undivided 4096.
struct StopCase {
  const char* name;
  // Null for the row that presses Stop with no run started.
  QPushButton* FreqGen2::*start;
  QPushButton* FreqGen2::*stop;
};
class PhaseAfterStop : public FreqGen2Test, public testing::WithParamInterface<StopCase> {};

TEST_P(PhaseAfterStop, BandFollowsTheFrequencyBox) {
  const StopCase& c = GetParam();
  Type(w->Text1, "1000");
  // This leaves 1000 MHz as the last CW frequency. If Set phase used a remembered band, the 100
  // MHz check would see 82 instead of 4096.
  w->Command1->click();
  Type(w->Text1, "100");
  Type(w->Text8, "100");
  Type(w->Text9, "110");
  Type(w->Text10, "1");
  Type(w->Text12, "100");
  Type(w->Text13, "101");
  if (c.start) (w.get()->*c.start)->click();
  (w.get()->*c.stop)->click();
  // Typed again so that the check does not depend on what the run or its Stop left in the box.
  Type(w->Text1, "100");
  Type(w->Text3, "90");
  Clear();
  w->Command4->click();
  ASSERT_FALSE(Commands().empty());
  EXPECT_EQ(Commands().at(0), Bytes({'Y', 'Q', 0x10, 0x00}));
  // And at 1000 MHz in the box, 4096 / 50.
  Type(w->Text1, "1000");
  // Only the text of the box changes between the two clicks, with no CW output in between. A word
  // that moves from 4096 to 82 therefore shows that the band is worked out at each click.
  Clear();
  w->Command4->click();
  EXPECT_EQ(Commands().at(0), Bytes({'Y', 'Q', 0x00, 0x52}));
}

INSTANTIATE_TEST_SUITE_P(
    CwOutput, PhaseAfterStop,
    testing::Values(StopCase{"frequencySweep", &FreqGen2::Command11, &FreqGen2::Command12},
                    StopCase{"frequencyHop", &FreqGen2::Command13, &FreqGen2::Command14},
                    StopCase{"phaseHop", &FreqGen2::Command15, &FreqGen2::Command16},
                    StopCase{"levelHop", &FreqGen2::Command17, &FreqGen2::Command18},
                    StopCase{"levelSweep", &FreqGen2::Command19, &FreqGen2::Command20},
                    StopCase{"complexSweepStopAlone", nullptr, &FreqGen2::Command22}),
    [](const auto& info) { return std::string(info.param.name); });

// The phase word goes out first and the modulation is ended afterwards. Each Off option that
// becomes selected sends its own mode 0, hence two equal commands.
TEST_F(FreqGen2Test, SetPhaseSelectsTheOffOptions) {
  w->Option11->setChecked(true);  // AM 400 Hz runs
  Clear();
  w->Command4_Click();
  // AM cleared FM Off: both Off options run their clicks.
  EXPECT_EQ(Commands(), (std::vector<std::string>{Bytes({'Y', 'Q', 0x00, 0x00}),
                                                  Bytes({'Y', 'A', 0}), Bytes({'Y', 'A', 0})}));
  EXPECT_TRUE(w->Option1->isChecked());
  EXPECT_TRUE(w->Option10->isChecked());
  EXPECT_FALSE(w->ModulationOn);
}

// ------------------------------------------------------------ exit

TEST_F(FreqGen2Test, ClosingWhileFmRunsStopsItBeforeThePlanReload) {
  // A plan has to be in place first, so that the exit has something to reload after FM has used
  // the table.
  LoadAnalyserPlan();
  w->show();
  w->Option2->setChecked(true);
  EXPECT_TRUE(inst().State().tableRunning);
  Clear();
  w->Command10_Click();

  // The positions prove the order: probe, modulation off, plan records, then "YN" and the trigger
  // mode. Mode 0 has to precede the first "B", so that the plan is not written while a table is
  // still running. IndexOf gives -1 for a missing command, which the chain of comparisons starting
  // from 1 would also catch.
  const int q = IndexOf("Q");
  const int mode0 = IndexOf(Bytes({'Y', 'A', 0}));
  const int reload = IndexOf("B", true);
  const int yn = IndexOf("YN", true);
  const int yt = IndexOf(Bytes({'Y', 'T', 0}));
  EXPECT_EQ(q, 0);
  EXPECT_EQ(mode0, 1);
  EXPECT_GT(reload, mode0);
  EXPECT_GT(yn, reload);
  EXPECT_GT(yt, yn);
  EXPECT_FALSE(inst().State().tableRunning);
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CW");
  EXPECT_TRUE(w->Option1->isChecked());
  EXPECT_TRUE(w->Option10->isChecked());
  EXPECT_FALSE(w->ModulationOn);
  EXPECT_FALSE(w->ReloadSweepOnExit);
  EXPECT_FALSE(Sweep().RestartTimer1);
  // back() on an empty vector is undefined, so this check has to be fatal.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "timer1 on");
  EXPECT_FALSE(w->isVisible());
}

// Nothing has replaced the plan, so the exit only probes and sets the trigger, with no "B"
// records. The first three events are those of SetFreeRunTrigger, as its own test below shows; the
// second "timer1 on" comes from the exit itself.
TEST_F(FreqGen2Test, ExitWithoutATableLeavesThePlanAlone) {
  LoadAnalyserPlan();
  w->Command10_Click();
  EXPECT_EQ(Commands(), std::vector<std::string>({"Q", Bytes({'Y', 'T', 0})}));
  EXPECT_EQ(events,
            std::vector<std::string>({"timer1 off", "trigger option 0", "timer1 on", "timer1 on"}));
}

TEST_F(FreqGen2Test, CloseBoxRunsTheExitStepsAndOnlyHides) {
  w->show();
  w->Option11->setChecked(true);  // AM: the close box must still send mode 0
  // Moves the level frame off free run, so that finding Option7 checked afterwards proves the exit
  // put it back.
  w->Option8->setChecked(true);
  // The flags are set by hand, as no plan file is read here; the test only asks whether the exit
  // leaves them alone.
  w->SigPlan.FreqPlanLoaded = true;
  w->SigPlan.LevelPlanLoaded = true;
  w->SigPlan.ComplexPlanLoaded = true;
  Clear();
  w->close();
  RunDeferredDeletes();
  ASSERT_NE(w.get(), nullptr);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(IndexOf("Q"), 0);
  EXPECT_EQ(IndexOf(Bytes({'Y', 'A', 0})), 1);
  EXPECT_TRUE(w->Option4->isChecked());
  // The free-run click of the frequency frame selects the level frame's too.
  EXPECT_TRUE(w->Option7->isChecked());
  // As Close: the plans read stay loaded for the next opening.
  EXPECT_TRUE(w->SigPlan.FreqPlanLoaded);
  EXPECT_TRUE(w->SigPlan.LevelPlanLoaded);
  EXPECT_TRUE(w->SigPlan.ComplexPlanLoaded);
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CW");
  EXPECT_EQ(events.back(), "timer1 on");
}

TEST_F(FreqGen2Test, EscapeLeavesAsTheCloseBoxDoes) {
  w->show();
  w->Option2->setChecked(true);
  Clear();
  // Called through QDialog, as the Escape key would do it. This path must stop the modulation and
  // restart the timer too, or the generator would go on running behind a hidden window.
  static_cast<QDialog&>(*w).reject();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(IndexOf("Q"), 0);
  EXPECT_EQ(IndexOf(Bytes({'Y', 'A', 0})), 1);
  EXPECT_FALSE(w->ModulationOn);
  EXPECT_EQ(events.back(), "timer1 on");
}

TEST_F(FreqGen2Test, SetFreeRunTriggerSendsModeZeroAndSelectsBothFreeRuns) {
  // Both frames are moved off free run first, and the log is cleared afterwards so that only the
  // commands of the call under test are compared.
  w->Option5->setChecked(true);
  w->Option9->setChecked(true);
  Clear();
  w->SetFreeRunTrigger();
  EXPECT_EQ(Commands(), std::vector<std::string>({"Q", Bytes({'Y', 'T', 0})}));
  EXPECT_EQ(Sweep().TriggerModeNew, 0);
  EXPECT_TRUE(w->Option4->isChecked());
  EXPECT_TRUE(w->Option7->isChecked());
  // The timer is off while the probe and the trigger command are exchanged, and the main window's
  // trigger option follows before it is turned on again.
  EXPECT_EQ(events, std::vector<std::string>({"timer1 off", "trigger option 0", "timer1 on"}));
}

}  // namespace
