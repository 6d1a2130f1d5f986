// The generator window's table modes against the simulator: frequency and
// level sweeps, their trigger options, the three hops and the complex
// sweep, as byte streams and as the table entries the instrument decodes.
#include <QSignalBlocker>
#include <memory>

#include "link/tables.h"
#include "siggen/FreqGen2.h"
#include "siggen_fixture.h"

namespace tabletest {

using siggentest::Bytes;
using V = std::vector<std::string>;

// "YB", "X" or "YD" at 1024 with a count and a dwell code.
std::string Start(const char* head, int count, int code) {
  std::string s(head);
  // The three address bytes 0x00 0x04 0x00 are 1024; count and code follow as 16-bit words, high
  // byte first. A count of 9001 goes out as 0x23 0x29 and a code of 74 as 0x00 0x4A.
  s += Bytes({0x00, 0x04, 0x00, count >> 8, count & 0xFF, code >> 8, code & 0xFF});
  return s;
}
// Built through Bytes() because a string made from a plain literal would end before the zero byte.
const std::string kStopTable = Bytes({'Y', 'A', 0});
// The last byte is the trigger mode: 0 is free run, and the trigger tests below expect 1 for the
// rising and 2 for the falling edge.
const std::string kFreeRun = Bytes({'Y', 'T', 0});

// Fixture of the table tests: a fresh window for each, with the traffic of its construction
// cleared. A test fills the boxes, calls a click handler, then compares the raw commands with the
// decoded table records, so both the bytes and their meaning are checked.
class TablesTest : public siggentest::GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    if (HasFatalFailure()) return;
    w = std::make_unique<FreqGen2>();
    Clear();
  }
  void TearDown() override {
    // Destroys the window while the base fixture is still set up.
    w.reset();
    GeneratorTest::TearDown();
  }
  // Changes the tick without running the box's handlers. Tests that fill SigPlan by hand need
  // this, since an ordinary tick on a plan box would go off to read a file.
  static void Tick(QCheckBox* b, bool on) {
    const QSignalBlocker quiet(b);
    b->setChecked(on);
  }
  std::string T(QLineEdit* b) { return b->text().toStdString(); }
  bool Bold(QPushButton* b) { return b->font().bold(); }
  // Index of the last command equal to bytes, or -1 if there is none. It compares whole commands,
  // not their beginnings.
  int Last(const std::string& bytes) const {
    const auto c = Commands();
    for (int i = static_cast<int>(c.size()) - 1; i >= 0; --i)
      if (c[i] == bytes) return i;
    return -1;
  }

  std::unique_ptr<FreqGen2> w;
};

// ------------------------------------------------------------ frequency sweep

struct RefusalCase {
  const char* name;
  const char *start, *stop, *step;
  const char* message;
};

class FrequencySweepRefusal : public TablesTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(FrequencySweepRefusal, SendsNothing) {
  const RefusalCase& c = GetParam();
  w->Text8->setText(c.start);
  w->Text9->setText(c.stop);
  w->Text10->setText(c.step);
  w->Command11_Click();
  EXPECT_EQ(Messages(), V{c.message});
  // A refusal must come before any traffic: not even a table stop goes out, so the instrument
  // keeps its CW output and the panel its status.
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CW");
}

// The steps are in MHz, so 0.000009 is 9 Hz, just under the 10 Hz floor. 1 MHz in 90 Hz steps
// makes 11112 points, over 10001. 0.95 MHz in 100 Hz steps makes 9501, which passes the 10001
// check and fails the one for 9001.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, FrequencySweepRefusal,
    testing::Values(
        RefusalCase{"stopNotAboveStart", "1000", "1000", "1",
                    "Invalid stop frequency.Check and try again."},
        RefusalCase{"stepBelow10Hz", "1000", "2000", "0.000009",
                    "Frequency step must be 10Hz or greater. Check and try again."},
        RefusalCase{"stepTooLarge", "1000", "1005", "10",
                    "Step size too large for start/stop values given. Check and try again."},
        RefusalCase{"over10001Points", "1000", "1001", "0.00009",
                    "Step size too small resulting in more than 10001 sweep points. Check and try "
                    "again."},
        // The point list holds 9001 points.
        RefusalCase{"over9001Points", "1000", "1000.95", "0.0001",
                    "Step size too small resulting in more than 9001 sweep points. Check and try "
                    "again."}),
    [](const auto& info) { return std::string(info.param.name); });

struct SweepCase {
  const char* name;
  const char *start, *stop, *step, *dwell, *level;
  // Expected both as the number of decoded records and as the count in the start command.
  int count;
  // The handler writes its limited and rounded values back to the boxes; these are the texts
  // expected there afterwards.
  const char *shownStart, *shownStop, *shownDwell, *shownLevel;
  const char* message;  // "" for none
  double lastHz;
  double levelDbm;  // 99: not checked
};

class FrequencySweep : public TablesTest, public testing::WithParamInterface<SweepCase> {};

TEST_P(FrequencySweep, LoadsTheTableAndStartsIt) {
  const SweepCase& c = GetParam();
  w->Text8->setText(c.start);
  w->Text9->setText(c.stop);
  w->Text10->setText(c.step);
  w->Text11->setText(c.dwell);
  w->Text5->setText(c.level);
  // The box and the flag are set beforehand so that the test can see the sweep clear both.
  Tick(w->Check3, true);
  w->SigPlan.ComplexPlanLoaded = true;
  w->Command11_Click();
  EXPECT_EQ(Messages(), *c.message ? V{c.message} : V{});
  EXPECT_EQ(T(w->Text8), c.shownStart);
  EXPECT_EQ(T(w->Text9), c.shownStop);
  EXPECT_EQ(T(w->Text11), c.shownDwell);
  EXPECT_EQ(T(w->Text5), c.shownLevel);
  const auto r = Records();
  ASSERT_EQ(static_cast<int>(r.size()), c.count);
  EXPECT_EQ(r[0].address, 1024u);
  // Frequency records lie 30 apart, so point i is at 1024 + 30 * i. For 9001 points the last one
  // is at 271024.
  EXPECT_EQ(r.back().address, 1024u + 30u * (c.count - 1));
  EXPECT_NEAR(r.back().fHz, c.lastHz, 1);
  EXPECT_NEAR(r.back().loHz - r.back().fHz, 1337500, 1);
  if (c.levelDbm != 99) {
    // The first point is checked too because one level holds for the whole sweep: from 4000 to
    // 5000 MHz even the point at 4000 gets the lowered 3 dBm.
    for (const auto& p : {r.front(), r.back()}) EXPECT_NEAR(p.levelDbm, c.levelDbm, 0.1);
  }
  const auto cmds = Commands();
  ASSERT_FALSE(cmds.empty());
  // The code is the dwell less 26: 100 gives 74, and 10, raised to 26, gives 0. It is taken from
  // the text shown in the box, so the box and the command have to agree.
  const int dwellCode = std::stoi(c.shownDwell) - 26;
  // The start command must come last, or the instrument would run a table that is still being
  // loaded.
  EXPECT_EQ(cmds.back(), Start("YB", c.count, dwellCode));
  EXPECT_EQ(w->SigPlan.FreqCount, c.count);
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: Freq sweep");
  EXPECT_TRUE(Bold(w->Command12));
  EXPECT_TRUE(w->ReloadSweepOnExit);
  EXPECT_TRUE(Sweep().RestartTimer1);
  EXPECT_FALSE(w->Check3->isChecked());
  EXPECT_FALSE(w->SigPlan.ComplexPlanLoaded);
  // The timer has to go off before anything else is recorded, not merely at some point during the
  // start.
  EXPECT_EQ(events.front(), "timer1 off");
  EXPECT_EQ(Count(kFreeRun), 0) << "the sweep start leaves the trigger";
}

// 0.9 MHz in 100 Hz steps is 9000 steps and so 9001 points, the most allowed. In 2.5 MHz only two
// 1 MHz steps fit, so the stop falls to 1002. The -9000 to 9000 row ends as 8190 to 8192, three
// points. At exactly 3000 MHz a level of 5.04 is rounded to 5.0 without a message.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, FrequencySweep,
    testing::Values(
        SweepCase{"points9001At100Hz", "1000", "1000.9", "0.0001", "100", "0", 9001, "1000.00000",
                  "1000.90000", "100", "0.0", "", 1000.9e6, 0},
        SweepCase{"stopRoundedToTheGrid", "1000", "1002.5", "1", "100", "0", 3, "1000.00000",
                  "1002.00000", "100", "0.0", "", 1002e6, 0},
        SweepCase{"frequenciesLimited", "-9000", "9000", "1", "100", "-10", 3, "8190.00000",
                  "8192.00000", "100", "-10.0", "", 8192e6, 99},
        SweepCase{"dwell10SentAs26", "1000", "1010", "5", "10", "0", 3, "1000.00000",
                  "1010.00000", "26", "0.0", "", 1010e6, 0},
        SweepCase{"plus5Above4GHz", "4000", "5000", "100", "100", "5", 11, "4000.00000",
                  "5000.00000", "100", "3.0", "Maximum level is +3 dBm above 4GHz", 5e9, 3},
        SweepCase{"plus5At3GHz", "2000", "3000", "100", "100", "5.04", 11, "2000.00000",
                  "3000.00000", "100", "5.0", "", 3e9, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TablesTest, FrequencySweepBandListBeforeTheTable) {
  w->Text8->setText("1000");
  w->Text9->setText("2000");
  w->Text10->setText("10");
  w->Command11_Click();
  const auto c = Commands();
  ASSERT_GE(c.size(), 3u);
  // After 'W' come the data length, a three-byte address and 16-bit words. The first write stores
  // 0 and the end word 0xFFFF at 0x01FC20. The second, two bytes further on, replaces that end
  // word with 100 and adds a new one. 100 is the index of the 2000 MHz point: (2000 - 1000) / 10.
  EXPECT_EQ(c[0], Bytes({'W', 4, 0x01, 0xFC, 0x20, 0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(c[1], Bytes({'W', 4, 0x01, 0xFC, 0x22, 0, 100, 0xFF, 0xFF}));
  // The points follow only when the band list is complete.
  EXPECT_EQ(c[2].substr(0, 1), "B");
}

TEST_F(TablesTest, FrequencySweepFromAPlanOnlyWhenItsBoxIsTicked) {
  auto& p = w->SigPlan;
  // The lists hold Hz while the boxes hold MHz. 1500.5 MHz is chosen because no even step from
  // 1000 to 2000 in three points would land on it.
  p.FreqList[0] = 1000e6;
  p.FreqList[1] = 1500.5e6;
  p.FreqList[2] = 2000e6;
  p.FreqCount = 3;
  p.FreqPlanLoaded = true;
  Tick(w->Check1, true);
  w->Text8->setText("1000.000");
  w->Text9->setText("2000.000");
  // The step box holds no number, so the sweep can only succeed if the plan's points are used
  // without it.
  w->Text10->setText("-");
  w->Text11->setText("200");
  w->Text5->setText("-5");
  w->Command11_Click();
  const auto r = Records();
  ASSERT_EQ(r.size(), 3u);
  const double f[] = {1000e6, 1500.5e6, 2000e6};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r[i].address, 1024u + 30u * i);
    EXPECT_NEAR(r[i].fHz, f[i], 1);
    EXPECT_NEAR(r[i].levelDbm, -5, 0.1);
  }
  // 174 is the dwell of 200 less 26.
  EXPECT_EQ(Commands().back(), Start("YB", 3, 174));
  // The band entry is 2 because the 2000 MHz point is now third in the list, at index 2.
  EXPECT_EQ(IndexOf(Bytes({'W', 4, 0x01, 0xFC, 0x22, 0, 2, 0xFF, 0xFF})), 1);

  // Unticked, the boxes rule although the plan is still loaded.
  Clear();
  Tick(w->Check1, false);
  // A step of 500 gives three points as well, so the count alone proves nothing. The middle point
  // decides: 1500 MHz comes from the boxes, 1500.5 would come from the plan.
  w->Text10->setText("500");
  w->Command11_Click();
  EXPECT_EQ(Records().size(), 3u);
  EXPECT_NEAR(Records()[1].fHz, 1500e6, 1);
}

TEST_F(TablesTest, ALostAcknowledgeEndsTheStartBeforeItsStartCommand) {
  // The link is lost at the table download. The start must then report once and give up, since a
  // YB sent now would run a table that never arrived in full; the panel may not claim a sweep
  // either.
  PullCableAt("B");
  w->Command11_Click();
  EXPECT_EQ(NoResponses(), 1);
  EXPECT_EQ(IndexOf("YB", true), -1);
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CW");
}

// ------------------------------------------------------------ level sweep

TEST_F(TablesTest, LevelSweepZeroToMinusTenInThreeDecibelSteps) {
  w->Text1->setText("1000");
  w->Text20->setText("0");
  w->Text21->setText("-10");
  w->Text22->setText("3");
  w->Text23->setText("100");
  Tick(w->Check3, true);
  w->Command19_Click();
  EXPECT_TRUE(Messages().empty());
  const auto r = Records();
  ASSERT_EQ(r.size(), 4u);
  // The stop of -10 is not on the 3 dB grid. The next step after -9 would be -12, past the stop,
  // so the sweep ends at -9 with four points.
  const double level[] = {0, -3, -6, -9};
  for (int i = 0; i < 4; ++i) {
    // Level records lie 14 apart, not 30: 1024, 1038, 1052 and 1066.
    EXPECT_EQ(r[i].address, 1024u + 14u * i);
    EXPECT_NEAR(r[i].fHz, 1e9, 1);
    EXPECT_NEAR(r[i].levelDbm, level[i], 0.1);
  }
  const auto c = Commands();
  ASSERT_GE(c.size(), 2u);
  // The same command as the table stop, but with 0x0F in place of 0. It has to come directly
  // before the X start, here and in the level hop.
  EXPECT_EQ(c[c.size() - 2], Bytes({'Y', 'A', 0x0F}));
  EXPECT_EQ(c.back(), Start("X", 4, 74));
  EXPECT_EQ(IndexOf("W", true), -1) << "no band list for one frequency";
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: Level sweep");
  EXPECT_TRUE(Bold(w->Command20));
  EXPECT_FALSE(w->Check3->isChecked());
  EXPECT_TRUE(w->ReloadSweepOnExit);
}

struct LevelSweepCase {
  const char* name;
  const char *freq, *start, *stop, *step, *dwell;
  const char* message;  // "" when it runs
  int count;            // points loaded
  // An empty shownStop or shownStep means that the box is not compared; the start level is
  // compared in every row.
  const char *shownStart, *shownStop, *shownStep;
};

class LevelSweep : public TablesTest, public testing::WithParamInterface<LevelSweepCase> {};

TEST_P(LevelSweep, ChecksAndLimits) {
  const LevelSweepCase& c = GetParam();
  w->Text1->setText(c.freq);
  w->Text20->setText(c.start);
  w->Text21->setText(c.stop);
  w->Text22->setText(c.step);
  w->Text23->setText(c.dwell);
  w->Command19_Click();
  EXPECT_EQ(Messages(), *c.message ? V{c.message} : V{});
  EXPECT_EQ(static_cast<int>(Records().size()), c.count);
  // The count, not the message, tells a refusal from a run: at 4500 MHz the start warns about the
  // level and still loads four points. With a count of 0 nothing at all may be sent.
  EXPECT_EQ(Commands().empty(), c.count == 0);
  EXPECT_EQ(T(w->Text20), c.shownStart);
  if (*c.shownStop) {
    EXPECT_EQ(T(w->Text21), c.shownStop);
  }
  if (*c.shownStep) {
    EXPECT_EQ(T(w->Text22), c.shownStep);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, LevelSweep,
    testing::Values(
        LevelSweepCase{"dwell10Refused", "1000", "0", "-10", "1", "10",
                       "Dwell time must be between 26 and 65500 us.", 0, "0.0", "", ""},
        LevelSweepCase{"sameLevels", "1000", "-1", "-1.04", "1", "100",
                       "Stop and start levels cannot be the same.", 0, "-1.0", "", "1.0"},
        LevelSweepCase{"tooFew", "1000", "0", "-0.1", "10", "100",
                       "Too few sweep points. Check values.", 0, "0.0", "-0.1", "10.0"},
        LevelSweepCase{"step005Becomes01", "1000", "0", "-1", "0.05", "100", "", 11, "0.0",
                       "-1.0", "0.1"},
        LevelSweepCase{"startAbove6Limited", "1000", "8", "0", "2", "100", "", 4, "6.0", "0.0",
                       "2.0"},
        LevelSweepCase{"plus5Above4GHz", "4500", "5", "0", "1", "100",
                       "Maximum level is +3 dBm above 4GHz", 4, "3.0", "0.0", "1.0"},
        // The stop level takes a plan row's limits: -20, and +6 above 3 GHz.
        LevelSweepCase{"stopBelowMinus20", "1000", "0", "-50", "1", "100", "", 21, "0.0", "-20.0",
                       "1.0"},
        LevelSweepCase{"stopAbove6At4GHz", "4000", "0", "40", "1", "100", "", 7, "0.0", "6.0",
                       "1.0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TablesTest, LevelSweepFromAPlanKeepsItsLevels) {
  auto& p = w->SigPlan;
  // 10 dBm is above the box's limit of 6, which is the point of the test: Text20 is cut to 6.0,
  // but the plan's own level is loaded as it stands.
  p.LevelList[0] = 10;
  p.LevelList[1] = -4;
  p.LevelCount = 2;
  p.LevelPlanLoaded = true;
  Tick(w->Check2, true);
  w->Text1->setText("2000");
  w->Text20->setText("10.0");
  w->Command19_Click();
  EXPECT_EQ(T(w->Text20), "6.0");
  const auto r = Records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0].levelDbm, 10, 0.1);
  EXPECT_NEAR(r[1].levelDbm, -4, 0.1);
  // The test sets no dwell, so the code 74 comes from the 100 that Text23 holds in a new window.
  EXPECT_EQ(Commands().back(), Start("X", 2, 74));
}

// ------------------------------------------------------------ stops

TEST_F(TablesTest, SweepStopsRestoreTheCwOutputWithTheirOwnLimits) {
  // Both stop handlers go through the same checks; the Clear() at the top of the loop keeps the
  // first one's commands and records out of the second's.
  for (auto stop : {&FreqGen2::Command12_Click, &FreqGen2::Command20_Click}) {
    Clear();
    // A negative frequency ends at the 0.3 MHz floor here, unlike in the level hop, where -2000
    // runs as 2000. The level of 20 is cut to 17.
    w->Text1->setText("-5");
    w->Text5->setText("20");
    platform::controls::SetBold(w->Command12, true);
    platform::controls::SetBold(w->Command20, true);
    (w.get()->*stop)();
    const auto c = Commands();
    ASSERT_FALSE(c.empty());
    // Order matters: the table is stopped first, then the CW point is loaded, and the output
    // command comes last so that it acts on the new point.
    EXPECT_EQ(c[0], kStopTable);
    EXPECT_EQ(c.back(), siggentest::kCwOutput);
    EXPECT_EQ(T(w->Text1), "0.30000");
    EXPECT_EQ(T(w->Text5), "17.0");
    ASSERT_EQ(Records().size(), 1u);
    // The CW point goes to its own address, not to 1024, where the tables begin.
    EXPECT_EQ(Records()[0].address, 130064u);
    EXPECT_NEAR(Records()[0].fHz, 300000, 1);
    EXPECT_FALSE(Bold(w->Command12));
    // Both buttons were made bold above. Command12_Click resets only its own, Command20_Click
    // resets both, so Command20 may stay bold only after the former.
    EXPECT_EQ(Bold(w->Command20), stop == &FreqGen2::Command12_Click);
    EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CW");
  }
  Clear();
  // The lower end of the same limits: -18 is raised to -15.
  w->Text5->setText("-18");
  w->RestoreCwOutput();
  EXPECT_EQ(T(w->Text5), "-15.0");
}

TEST_F(TablesTest, RestoreCwOutputReportsAMissingInstrument) {
  // When the probe gets no answer, the restore has to report once and stop before the output
  // command.
  PullCableAtProbe();
  w->RestoreCwOutput();
  EXPECT_EQ(NoResponses(), 1);
  EXPECT_EQ(IndexOf(siggentest::kCwOutput), -1);
}

// ------------------------------------------------------------ trigger options

struct TriggerCase {
  const char* name;
  // A pointer to the window's button member, so that a row can name a button before any window
  // exists. The test applies it to w.
  QRadioButton* FreqGen2::*option;
  QRadioButton* FreqGen2::*other;  // selected with it in the other frame
  // Expected both as the last byte of the YT command and in Sweep().TriggerModeNew.
  int mode;
  int sends;  // SetTriggerMode runs
  const char* panel;
};

class TriggerChoice : public TablesTest, public testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerChoice, SelectsBothFramesAndSendsAtMostTwice) {
  const TriggerCase& c = GetParam();
  if (c.mode == 0) {  // free run is chosen from an external edge
    // setChecked() on a button that is already checked emits no signal, so choosing free run from
    // free run would send nothing and test nothing.
    w->Option6->setChecked(true);
    Clear();
  }
  platform::controls::SetBold(w->Command12, true);
  platform::controls::SetBold(w->Command20, true);
  (w.get()->*c.option)->setChecked(true);
  const std::string yt = Bytes({'Y', 'T', c.mode});
  V expected;
  // One run of SetTriggerMode sends a Q and then the YT command. External edges expect two such
  // pairs, free run only one.
  for (int i = 0; i < c.sends; ++i) expected.insert(expected.end(), {"Q", yt});
  EXPECT_EQ(Commands(), expected);
  EXPECT_TRUE((w.get()->*c.other)->isChecked());
  EXPECT_EQ(Sweep().TriggerModeNew, c.mode);
  EXPECT_EQ(w->Panel2->text().toStdString(), c.panel);
  EXPECT_EQ(events.back(), "timer1 off");
  // Choosing an external edge takes the bold off both stop buttons. For free run the test makes no
  // demand on them.
  if (c.mode != 0) {
    EXPECT_FALSE(Bold(w->Command12));
    EXPECT_FALSE(Bold(w->Command20));
  }
}

// Each mode appears twice with option and other swapped, so the coupling between the two frames is
// tested in both directions.
INSTANTIATE_TEST_SUITE_P(
    Triggers, TriggerChoice,
    testing::Values(
        TriggerCase{"freeRunFrequencyFrame", &FreqGen2::Option4, &FreqGen2::Option7, 0, 1,
                    "Trig: Free run"},
        TriggerCase{"freeRunLevelFrame", &FreqGen2::Option7, &FreqGen2::Option4, 0, 1,
                    "Trig: Free run"},
        TriggerCase{"risingFrequencyFrame", &FreqGen2::Option5, &FreqGen2::Option8, 1, 2,
                    "Trig: Ext +edge"},
        TriggerCase{"risingLevelFrame", &FreqGen2::Option8, &FreqGen2::Option5, 1, 2,
                    "Trig: Ext +edge"},
        TriggerCase{"fallingFrequencyFrame", &FreqGen2::Option6, &FreqGen2::Option9, 2, 2,
                    "Trig: Ext -edge"},
        TriggerCase{"fallingLevelFrame", &FreqGen2::Option9, &FreqGen2::Option6, 2, 2,
                    "Trig: Ext -edge"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ hops

TEST_F(TablesTest, FrequencyHopLoadsTwoPointsAndStartsThem) {
  // Starting from an external edge is what makes the forced free run visible in the commands.
  w->Option5->setChecked(true);
  Clear();
  w->Text12->setText("1000");
  w->Text13->setText("1010");
  w->Text14->setText("100");
  w->Text5->setText("5");
  Tick(w->Check3, true);
  w->Command13_Click();
  EXPECT_TRUE(Messages().empty());
  const auto c = Commands();
  ASSERT_GE(c.size(), 4u);
  // Index 1, because the trigger change opens with a Q.
  EXPECT_EQ(c[1], kFreeRun) << "free run forced first";
  EXPECT_TRUE(w->Option4->isChecked());
  EXPECT_TRUE(w->Option7->isChecked());
  EXPECT_LE(Count(kFreeRun), 2);
  // The band list must follow directly after the last trigger command, so the trigger is settled
  // before the table goes down. It holds only the end word 0xFFFF here, as these two points need
  // no entry.
  EXPECT_EQ(IndexOf(Bytes({'W', 2, 0x01, 0xFC, 0x20, 0xFF, 0xFF})), Last(kFreeRun) + 1);
  const auto r = Records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].address, 1024u);
  EXPECT_EQ(r[1].address, 1054u);
  EXPECT_NEAR(r[0].fHz, 1000e6, 1);
  EXPECT_NEAR(r[1].fHz, 1010e6, 1);
  for (const auto& p : r) EXPECT_NEAR(p.levelDbm, 5, 0.1);
  // The hop uses the sweep's own start command, with a count of 2 and the dwell of 100 less 26.
  EXPECT_EQ(c.back(), Start("YB", 2, 74));
  EXPECT_EQ(T(w->Text12), "1000.00000");
  EXPECT_EQ(T(w->Text13), "1010.00000");
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: Freq hop");
  EXPECT_TRUE(Bold(w->Command14));
  EXPECT_FALSE(w->Check3->isChecked());
  EXPECT_TRUE(w->ReloadSweepOnExit);
  EXPECT_TRUE(Sweep().RestartTimer1);
}

// A loaded plan stays in force through a hop: the hop runs its own two
// points, and the next sweep from the ticked plan sends the plan's points and
// band table again.
TEST_F(TablesTest, FrequencyHopLeavesALoadedPlanInForce) {
  auto& p = w->SigPlan;
  p.FreqList[0] = 1000e6;
  p.FreqList[1] = 1500.5e6;
  p.FreqList[2] = 2000e6;
  p.FreqCount = 3;
  p.FreqPlanLoaded = true;
  Tick(w->Check1, true);
  w->Text8->setText("1000.000");
  w->Text9->setText("2000.000");
  w->Text11->setText("200");
  w->Text12->setText("3000");
  w->Text13->setText("3010");
  w->Text14->setText("100");
  // click() goes through the button's connection, as a user's press does, instead of calling the
  // handler directly.
  w->Command13->click();
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_NEAR(Records()[1].fHz, 3010e6, 1);
  EXPECT_EQ(Commands().back(), Start("YB", 2, 74));
  // Stopped before the Clear(), so that the records and commands of the stop are not counted with
  // those of the sweep.
  w->Command14->click();
  Clear();
  w->Command11->click();
  EXPECT_TRUE(w->Check1->isChecked());
  // The count has to be the plan's 3, not the hop's 2.
  EXPECT_EQ(p.FreqCount, 3);
  const auto r = Records();
  ASSERT_EQ(r.size(), 3u);
  const double f[] = {1000e6, 1500.5e6, 2000e6};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i].fHz, f[i], 1);
  EXPECT_EQ(IndexOf(Bytes({'W', 4, 0x01, 0xFC, 0x22, 0, 2, 0xFF, 0xFF})), 1);
  // 174 comes from the sweep's dwell of 200 in Text11; the hop's dwell of 100 would give 74.
  EXPECT_EQ(Commands().back(), Start("YB", 3, 174));
}

TEST_F(TablesTest, FrequencyHopAbove4GHzRunsAtPlus3) {
  // One frequency lies below 4 GHz and one above. The higher one sets the limit, and both points
  // run at the lowered level.
  w->Text12->setText("3990");
  w->Text13->setText("4010");
  w->Text5->setText("5");
  w->Command13_Click();
  EXPECT_EQ(Messages(), V{"Maximum level is +3 dBm above 4GHz"});
  EXPECT_EQ(T(w->Text5), "3.0");
  for (const auto& p : Records()) EXPECT_NEAR(p.levelDbm, 3, 0.1);
}

struct HopRefusalCase {
  const char* name;
  // The handler also decides which boxes the test fills: Command13_Click is the frequency hop,
  // Command17_Click the level hop.
  void (FreqGen2::*start)();
  const char *a, *b, *dwell;  // frequency hop: Text12, Text13; level hop: Text1, -
  const char* message;
};

class HopRefusal : public TablesTest, public testing::WithParamInterface<HopRefusalCase> {};

TEST_P(HopRefusal, ForcesFreeRunThenStops) {
  const HopRefusalCase& c = GetParam();
  w->Option8->setChecked(true);
  Clear();
  if (c.start == &FreqGen2::Command13_Click) {
    w->Text12->setText(c.a);
    w->Text13->setText(c.b);
    w->Text14->setText(c.dwell);
  } else {
    // The level hop has a single frequency, so b is not used, and both levels keep what a new
    // window holds.
    w->Text1->setText(c.a);
    w->Text19->setText(c.dwell);
  }
  (w.get()->*c.start)();
  EXPECT_EQ(Messages(), V{c.message});
  // The trigger is changed before the values are checked, so Q and free run commands may appear
  // even on a refusal. What must not follow is a band list, a table or a start.
  for (const auto& cmd : Commands()) EXPECT_TRUE(cmd == "Q" || cmd == kFreeRun);
  EXPECT_TRUE(w->Option4->isChecked());
}

// The values sit just outside the limits: 8192.5 over 8192, 0.2 under 0.3, dwells of 25 and 65501
// around 26 to 65500. The phase hop below accepts a dwell of 25, as its own floor is lower.
INSTANTIATE_TEST_SUITE_P(
    Hops, HopRefusal,
    testing::Values(
        HopRefusalCase{"equalFrequencies", &FreqGen2::Command13_Click, "1000", "1000", "100",
                       "Invalid Frequency 2 value."},
        HopRefusalCase{"frequency2Above8192", &FreqGen2::Command13_Click, "1000", "8192.5", "100",
                       "Invalid Frequency 2 value."},
        HopRefusalCase{"frequency1Below03", &FreqGen2::Command13_Click, "0.2", "1000", "100",
                       "Invalid Frequency 1 value."},
        HopRefusalCase{"dwell25", &FreqGen2::Command13_Click, "1000", "1010", "25",
                       "Dwell time must be between 26 and 65500 us."},
        HopRefusalCase{"levelHopFrequency", &FreqGen2::Command17_Click, "8200", "", "100",
                       "Invalid set frequency value."},
        HopRefusalCase{"levelHopDwell", &FreqGen2::Command17_Click, "1000", "", "65501",
                       "Dwell time must be between 26 and 65500 us."}),
    [](const auto& info) { return std::string(info.param.name); });

struct PhaseHopCase {
  const char* name;
  const char *phase, *step, *dwell;
  // Phases are sent in units of 1/16384 of a turn, so 45 degrees is 45 * 16384 / 360 = 2048. The
  // dwell code here is the dwell less 7, not less 26.
  int firstWord, stepWord, dwellCode;
  const char *shownPhase, *shownStep, *shownDwell;
};

class PhaseHop : public TablesTest, public testing::WithParamInterface<PhaseHopCase> {};

TEST_P(PhaseHop, SendsTheWordsAndDwell) {
  const PhaseHopCase& c = GetParam();
  w->Text3->setText(c.phase);
  w->Text15->setText(c.step);
  w->Text16->setText(c.dwell);
  Tick(w->Check3, true);
  w->Command15_Click();
  const std::string yr =
      Bytes({'Y', 'R', c.firstWord >> 8, c.firstWord & 0xFF, c.stepWord >> 8, c.stepWord & 0xFF,
             c.dwellCode >> 8, c.dwellCode & 0xFF});
  EXPECT_EQ(Commands().back(), yr);
  // The phase hop loads no table; its two phase words and the dwell travel in the YR command
  // itself.
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(T(w->Text3), c.shownPhase);
  EXPECT_EQ(T(w->Text15), c.shownStep);
  EXPECT_EQ(T(w->Text16), c.shownDwell);
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: Phase hop");
  EXPECT_TRUE(Bold(w->Command16));
  EXPECT_TRUE(w->Check3->isChecked()) << "the phase hop leaves the complex plan";
  // With no table replaced, there is nothing to reload on exit.
  EXPECT_FALSE(w->ReloadSweepOnExit);
}

// A step of 0 is raised to 0.1 degree, which is 4.55 units and goes out as 5. A step of 400 is cut
// to 350, which gives 15929, and a phase of -400 ends as 360, a full turn of 16384. The dwell of
// 70000 is cut to 65500 and sent as 65493.
INSTANTIATE_TEST_SUITE_P(
    Hops, PhaseHop,
    testing::Values(PhaseHopCase{"dwell25Accepted", "45", "0", "25", 2048, 5, 18, "45.00", "0.10",
                                 "25"},
                    PhaseHopCase{"limits", "-400", "400", "70000", 16384, 15929, 65493, "360.00",
                                 "350.00", "65500"},
                    PhaseHopCase{"dwellRaisedTo25", "90", "10", "3", 4096, 455, 18, "90.00",
                                 "10.00", "25"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LevelHopCase {
  const char* name;
  const char *freq, *level1, *level2;
  // A list, because each of the two levels can raise its own message.
  V messages;
  double f, l1, l2;
  const char* shownFreq;
};

class LevelHop : public TablesTest, public testing::WithParamInterface<LevelHopCase> {};

TEST_P(LevelHop, LoadsTwoOnePointRecords) {
  const LevelHopCase& c = GetParam();
  w->Text1->setText(c.freq);
  w->Text17->setText(c.level1);
  w->Text18->setText(c.level2);
  w->Text19->setText("100");
  w->Command17_Click();
  EXPECT_EQ(Messages(), c.messages);
  const auto r = Records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].address, 1024u);
  // Each level is a record of its own, 14 after the other as in the level sweep.
  EXPECT_EQ(r[1].address, 1038u);
  EXPECT_NEAR(r[0].fHz, c.f, 1);
  EXPECT_NEAR(r[0].levelDbm, c.l1, 0.1);
  EXPECT_NEAR(r[1].levelDbm, c.l2, 0.1);
  const auto cmds = Commands();
  EXPECT_EQ(cmds[cmds.size() - 2], Bytes({'Y', 'A', 0x0F}));
  EXPECT_EQ(cmds.back(), Start("X", 2, 74));
  EXPECT_EQ(IndexOf("W", true), -1);
  EXPECT_EQ(T(w->Text1), c.shownFreq);
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: Level hop");
  EXPECT_TRUE(Bold(w->Command18));
}

// At 3500 MHz a level of 5 passes. At 4500 MHz both 5 and 4 exceed 3, so the same message comes
// twice. A negative frequency loses its sign and runs.
INSTANTIATE_TEST_SUITE_P(
    Hops, LevelHop,
    testing::Values(LevelHopCase{"plus5At3500", "3500", "5", "-10", {}, 3500e6, 5, -10,
                                 "3500.00000"},
                    LevelHopCase{"bothLoweredAt4500",
                                 "4500",
                                 "5",
                                 "4",
                                 {"Maximum level is +3 dBm above 4GHz",
                                  "Maximum level is +3 dBm above 4GHz"},
                                 4500e6,
                                 3,
                                 3,
                                 "4500.00000"},
                    LevelHopCase{"negativeFrequency", "-2000", "0", "-10", {}, 2000e6, 0, -10,
                                 "2000.00000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TablesTest, HopStops) {
  w->Text1->setText("1000");
  w->Text5->setText("0");
  // No hop has been started here: the stop sends its table stop and restores the CW output all the
  // same.
  w->Command14_Click();
  EXPECT_EQ(Commands().front(), kStopTable);
  EXPECT_EQ(Commands().back(), siggentest::kCwOutput);

  w->Command15_Click();
  Clear();
  w->Command16_Click();
  // Stopping the phase hop needs neither a table stop nor a CW restore. Only a Q goes out, and the
  // panel text stays as it was, while the button loses its bold type.
  EXPECT_EQ(Commands(), V{"Q"});
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: Phase hop");
  EXPECT_FALSE(Bold(w->Command16));

  w->Command17_Click();
  Clear();
  w->Command18_Click();
  EXPECT_EQ(Commands().front(), kStopTable);
  EXPECT_EQ(Commands().back(), siggentest::kCwOutput);
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CW");
  EXPECT_FALSE(Bold(w->Command18));
}

// ------------------------------------------------------------ complex sweep

TEST_F(TablesTest, ComplexSweepWithoutAPlanOnlyAsks) {
  w->Command21_Click();
  EXPECT_EQ(Messages(), V{"Please load plan by clicking on 'Get plan from file'"});
  EXPECT_TRUE(Commands().empty());
}

struct ComplexCase {
  const char* name;
  double mhz;
  float phase;
  int word;
};

class ComplexWords : public TablesTest, public testing::WithParamInterface<ComplexCase> {};

TEST_P(ComplexWords, TableEntriesAndStart) {
  const ComplexCase& c = GetParam();
  auto& p = w->SigPlan;
  p.ComplexPlanLoaded = true;
  p.ComplexPlanFreq = c.mhz * 1e6;
  // This dwell goes out as code 5, so the offset differs from the 26 taken off in frequency and
  // level sweeps.
  p.ComplexPlanDwell = 20;
  p.ComplexCount = 2;
  // Each entry is a phase in degrees and a level in dBm.
  p.ComplexList[0] = {c.phase, -3};
  p.ComplexList[1] = {0, 5};
  // Differs from both list levels, so a CW point at -7 can only have got its level from here. The
  // handler may read the value but must leave it unchanged, as checked at the end.
  Plan().TestLevel = -7;
  w->Command21_Click();
  EXPECT_TRUE(Messages().empty());
  const auto r = Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].address, 130064u);
  EXPECT_NEAR(r[0].fHz, c.mhz * 1e6, 1);
  EXPECT_NEAR(r[0].levelDbm, -7, 0.1) << "the CW point at the analyser's test level";
  const auto cmds = Commands();
  const int yi = IndexOf(siggentest::kCwOutput);
  ASSERT_GE(yi, 0);
  // Exactly four commands follow the CW output: two table entries, the YA command and the start.
  ASSERT_EQ(static_cast<int>(cmds.size()), yi + 5);
  // The expected words come from LevelToDacWord itself, so this checks where they are placed in
  // the entry, not the conversion.
  const int l0 = LevelToDacWord(c.mhz * 1e6, -3), l1 = LevelToDacWord(c.mhz * 1e6, 5);
  // An entry is four bytes, the phase word and then the level word, so the second one lies at
  // 0x0404, four after 1024.
  EXPECT_EQ(cmds[yi + 1], Bytes({'W', 4, 0, 0x04, 0x00, c.word >> 8, c.word & 0xFF,
                                 (l0 >> 8) & 0xFF, l0 & 0xFF}));
  EXPECT_EQ(cmds[yi + 2], Bytes({'W', 4, 0, 0x04, 0x04, 0, 0, (l1 >> 8) & 0xFF, l1 & 0xFF}));
  EXPECT_EQ(cmds[yi + 3], Bytes({'Y', 'A', 1}));
  EXPECT_EQ(cmds[yi + 4], Start("YD", 2, 5));
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CPLX");
  EXPECT_TRUE(w->ReloadSweepOnExit);
  EXPECT_EQ(events.back(), "timer1 off");
  EXPECT_FLOAT_EQ(Plan().TestLevel, -7);
}

// Up to and including 125 MHz, 90 degrees is sent as 90 * 16384 / 360 = 4096, as in the phase hop.
// Just above that the word is divided: 655 at 125.1 MHz and 82 at 1000 MHz. The pair at 125 and
// 125.1 fixes the edge.
INSTANTIATE_TEST_SUITE_P(
    Complex, ComplexWords,
    testing::Values(ComplexCase{"at1000MHz", 1000, 90, 82}, ComplexCase{"at100MHz", 100, 90, 4096},
                    ComplexCase{"at125MHzUndivided", 125, 90, 4096},
                    ComplexCase{"at125_1MHzDivided", 125.1, 90, 655},
                    ComplexCase{"phase400At5000MHz", 5000, 400, 82}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TablesTest, ComplexSweepStopAndTheUntickedPlan) {
  w->SigPlan.ComplexPlanLoaded = true;
  Tick(w->Check3, true);
  w->Command22_Click();
  // Unlike the sweep stops, this one sends the table stop alone, with no CW point or output
  // command after it, and turns the timer on again.
  EXPECT_EQ(Commands(), V{kStopTable});
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CW");
  EXPECT_EQ(events, V{"timer1 on"});
  // A level sweep unticks the plan box: the next complex start asks for it.
  w->Text1->setText("1000");
  w->Command19_Click();
  Clear();
  w->Command21_Click();
  EXPECT_EQ(Messages(), V{"Please load plan by clicking on 'Get plan from file'"});
}

}  // namespace tabletest
