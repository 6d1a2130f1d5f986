// FM and AM of the signal generator utility window against the simulator:
// the table records as the instrument decodes them, the mode and start
// commands, and the worked values of the envelope.
#include <QSignalBlocker>
#include <cmath>
#include <memory>

#include "siggen/FreqGen2.h"
#include "siggen/modulation.h"
#include "siggen_fixture.h"

namespace {

using siggentest::Bytes;
constexpr double kIf = 1337500;

// The window is built after the base fixture and destroyed before it, so its constructor and
// destructor both run while the simulator fixture exists.
class ModulationTest : public siggentest::GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so it has to be checked here
    // before a window is built. TearDown still runs afterwards, and resetting the null pointer is
    // harmless.
    if (HasFatalFailure()) return;
    w = std::make_unique<FreqGen2>();
    // Drops whatever building the window logged, so a test sees just what its own steps cause.
    Clear();
  }
  void TearDown() override {
    w.reset();
    GeneratorTest::TearDown();
  }
  std::unique_ptr<FreqGen2> w;
};

// ------------------------------------------------------------ FM

TEST_F(ModulationTest, Fm400HzWrites72SourceRecordsAndStartsThem) {
  // Text1 is the carrier in MHz and Text7 the deviation in kHz, so the crest is expected at
  // 1000.01 MHz and the trough at 999.99 MHz.
  w->Text1->setText("1000");
  w->Text7->setText("10");
  // A marker value: the check near the end expects -7 again, so a run that changed TestLevel has
  // to put it back.
  Plan().TestLevel = -7;
  w->Option2->setChecked(true);

  const auto r = Records();
  ASSERT_EQ(r.size(), 72u);
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_TRUE(r[i].source);
    EXPECT_EQ(r[i].address, 1024 + 14 * i);
  }
  // 1024 + 14 x 71 = 2018, the start of the last record.
  EXPECT_EQ(r.back().address, 2018u);
  // The 1 GHz band's frequency word counts 0.2 a hertz: 2.5 Hz at most off.
  EXPECT_NEAR(r[0].fHz, 1000e6, 2.5);
  // Point 18 is a quarter of the 72-point period, where the sine is 1, and point 54 is three
  // quarters, where it is -1.
  EXPECT_NEAR(r[18].fHz, 1000.01e6, 2.5);
  EXPECT_NEAR(r[54].fHz, 999.99e6, 2.5);
  EXPECT_NEAR(r[0].loHz, 1000e6 + kIf, 2.5);
  for (const auto& p : r) EXPECT_NEAR(p.levelDbm, 0.0, 0.1);

  const auto c = Commands();
  // IndexOf gives a command's position in the log, or -1 if it was not sent. Table mode must not
  // be the first command, and the trigger command has to follow it.
  const int ya1 = IndexOf(Bytes({'Y', 'A', 1}));
  const int yt = IndexOf(Bytes({'Y', 'T', 0}));
  ASSERT_GT(ya1, 0);
  EXPECT_GT(yt, ya1);
  // The start command ends the sequence, after the records are in place. Its bytes 04 00 are 1024,
  // the first record's address, and 48 hex is the 72 points.
  EXPECT_EQ(c.back(), Bytes({'X', 0x00, 0x04, 0x00, 0x00, 0x48, 0x00, 0x09}));
  EXPECT_TRUE(inst().State().tableRunning);

  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: FM 400Hz");
  EXPECT_TRUE(w->ModulationOn);
  EXPECT_TRUE(w->ReloadSweepOnExit);
  EXPECT_TRUE(Sweep().RestartTimer1);
  EXPECT_FALSE(w->Option10->isChecked()) << "AM Off cleared without running it";
  // Had clearing Option10 run its handler, a mode 0 command would be in the log and the table just
  // started would be stopped.
  EXPECT_EQ(IndexOf(Bytes({'Y', 'A', 0})), -1);
  EXPECT_EQ(Plan().TestLevel, -7.0f);
  EXPECT_EQ(w->Text7->text().toStdString(), "10.000");
  // The comparison is exact, so order and repeats count: the timer goes off twice before the
  // trigger option is set.
  EXPECT_EQ(events, std::vector<std::string>({"timer1 off", "timer1 off", "trigger option 0",
                                              "timer1 on", "timer1 off"}));
}

// Half as many points as at 400 Hz with the same spacing and start address. The count byte is
// therefore 24 hex, 36, and the last record starts at 1024 + 490 = 1514.
TEST_F(ModulationTest, Fm1kHzWrites36Records) {
  w->Option3->setChecked(true);
  const auto r = Records();
  ASSERT_EQ(r.size(), 36u);
  EXPECT_EQ(r[35].address, 1024u + 14 * 35);
  EXPECT_EQ(Commands().back(), Bytes({'X', 0x00, 0x04, 0x00, 0x00, 0x24, 0x00, 0x03}));
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: FM 1kHz");
}

TEST(FmTable, PointFrequenciesOnTheTablesCircle) {
  // Angle 18 x 6.2832 / 72 = 1.5708: a hair past the crest.
  EXPECT_DOUBLE_EQ(siggen::FmPointFrequency(1e9, 10e3, 0, 72), 1e9);
  EXPECT_NEAR(siggen::FmPointFrequency(1e9, 10e3, 18, 72), 1000.01e6, 0.01);
}

// A 100 kHz deviation around 1.35 MHz sweeps 1.25 to 1.45 MHz, so the period crosses 1.3375 MHz
// and has points on both sides of it. The expected LO is worked out here independently of the
// window.
TEST_F(ModulationTest, FmNearTheIfMovesTheLoOffItsSpur) {
  w->Text1->setText("1.35");
  w->Text7->setText("100");
  w->Option2->setChecked(true);
  const auto r = Records();
  ASSERT_EQ(r.size(), 72u);
  int down = 0, up = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const double f = 1.35e6 + 100e3 * std::sin(i * 6.2832 / 72);
    double lo = f + kIf;
    if (std::fabs(f - kIf) <= 50000) {
      // The LO moves away from the side the signal is on. Point 0 at 1.35 MHz is 12.5 kHz above,
      // so its LO drops from 2.6875 to 2.6375 MHz.
      lo += f > kIf ? -50000 : 50000;
      (f > kIf ? down : up)++;
    }
    // The low-frequency spurs near 1.3668 and 1.64 MHz move it 7 kHz more.
    for (double spur : {1.0252e6, 1.3668e6, 1.64e6})
      if (std::fabs(f - spur) <= 2000) {
        // This shift adds to the one above. Point 2 is at about 1367365 Hz, 565 Hz over the 1.3668
        // MHz spur, so its LO falls by 57 kHz in total. The break lets one spur at most act on a
        // point.
        lo += f > spur ? -7000 : 7000;
        break;
      }
    // Below 4.15 MHz the words count 10 a hertz.
    EXPECT_NEAR(r[i].fHz, f, 0.06) << i;
    EXPECT_NEAR(r[i].loHz, lo, 0.06) << i;
  }
  // Guards the test itself: without points on both sides of the IF, one direction of the move
  // would go unchecked.
  EXPECT_GT(down, 0);
  EXPECT_GT(up, 0);
}

TEST_F(ModulationTest, DeviationAbove200IsRewrittenAs200) {
  w->Text7->setText("250");
  w->Option3->setChecked(true);
  EXPECT_EQ(w->Text7->text().toStdString(), "200.000");
  // Point 9 of 36 is the crest, about 1000.2 MHz, so the table has to be built with the held
  // deviation and not just the box rewritten.
  EXPECT_NEAR(Records()[9].fHz, 1000e6 + 200e3 * std::sin(9 * 6.2832 / 36), 2.5);
}

TEST_F(ModulationTest, FmTableReachingAbove4GHzIsBuiltAtPlus3Throughout) {
  w->Text1->setText("3999.93");
  w->Text5->setText("5");
  w->Text7->setText("100");
  w->Option2->setChecked(true);
  EXPECT_TRUE(Messages().empty()) << "the carrier itself is below 4 GHz";
  const auto r = Records();
  ASSERT_EQ(r.size(), 72u);
  // Point 8 is 3999.93 + 0.1 x sin 40 degrees = 3999.994 MHz and point 9, at 45 degrees, is
  // 4000.0007 MHz, so the crossing falls between them.
  EXPECT_LT(r[8].fHz, 4e9);
  EXPECT_GT(r[9].fHz, 4e9);
  // Points 0 to 8 lie below 4 GHz too: a level that changed inside the
  // period would be amplitude modulation.
  for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(r[i].levelDbm, 3.0, 0.1) << i;
}

// The counterpart of the test above: deviation is held to 200 kHz, so no point around 3000 MHz
// comes near 4 GHz and the 5 dBm entry stands.
TEST_F(ModulationTest, FmBelowTheTableOnlyKeepsItsLevel) {
  w->Text1->setText("3000");
  w->Text5->setText("5");
  w->Option2->setChecked(true);
  for (const auto& p : Records()) EXPECT_NEAR(p.levelDbm, 5.0, 0.1);
}

TEST_F(ModulationTest, FmCarrierOutOfRange) {
  w->Text1->setText("9000");
  w->Option2->setChecked(true);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Value > 8.192GHz not allowed"});
  EXPECT_EQ(w->Text1->text().toStdString(), "8192.00000");
}

TEST_F(ModulationTest, FmUnticksThePlanFromFileBoxes) {
  // The boxes ticked without their plan reads.
  for (QCheckBox* b : {w->Check1, w->Check2, w->Check3}) {
    // The blocker lasts for one pass of the loop and keeps the tick from running the box's
    // handler, which would open a file dialog.
    const QSignalBlocker quiet(b);
    b->setChecked(true);
  }
  w->Option2->setChecked(true);
  for (QCheckBox* b : {w->Check1, w->Check2, w->Check3}) EXPECT_FALSE(b->isChecked());
}

// ------------------------------------------------------------ AM

struct EnvelopeCase {
  // One worked envelope. The depth is in percent, and crest and trough are the highest and lowest
  // levels of the period.
  const char* name;
  double fHz;
  float levelDbm;
  float depth;
  double amplitude;  // 0: not quoted
  double crestDbm;
  double troughDbm;  // 99: not quoted
};

class Envelope : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(Envelope, WorkedValues) {
  const EnvelopeCase& c = GetParam();
  const float a = siggen::AmCarrierAmplitude(c.fHz, c.levelDbm, c.depth);
  if (c.amplitude > 0) {
    EXPECT_NEAR(a, c.amplitude, 5e-5);
  }
  // Points 18 and 54 of 72 are the crest and the trough.
  EXPECT_NEAR(siggen::AmPointLevel(a, c.depth, 18, 72), c.crestDbm, 0.005);
  if (c.troughDbm < 99) {
    EXPECT_NEAR(siggen::AmPointLevel(a, c.depth, 54, 72), c.troughDbm, 0.005);
  }
}

// With the carrier at 0 dBm, 50 % depth gives 20 log 1.5 = 3.52 and 20 log 0.5 = -6.02 dBm. At 2
// GHz a 10 dBm carrier would crest at 13.52, so it is lowered to 2.48 dBm to crest at 6. At -20
// dBm and 90 % the trough would be 20 dB lower, so the carrier is raised to 0 dBm. At 3.5 GHz, 6 +
// 5.58 exceeds 10 and is held there.
INSTANTIATE_TEST_SUITE_P(
    Am, Envelope,
    testing::Values(EnvelopeCase{"zeroDbmHalfDepth", 1e9, 0, 50, 0.63245, 3.52, -6.02},
                    EnvelopeCase{"crestHeldTo6", 2e9, 10, 50, 0.84127, 6.00, -3.54},
                    EnvelopeCase{"troughHeldAtMinus20", 1e9, -20, 90, 0.6325, 5.58, -20.00},
                    EnvelopeCase{"crestTo10Above3GHz", 3.5e9, 6, 90, 0, 10.00, 99}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AmTable, FirstPointIsTheCarrier) {
  EXPECT_NEAR(siggen::AmPointLevel(siggen::AmCarrierAmplitude(1e9, 0, 50), 50, 0, 72), 0.0, 0.005);
}

TEST_F(ModulationTest, Am400HzWritesPointRecords14WordsApart) {
  w->Text1->setText("1000");
  w->Text5->setText("0");
  w->Text24->setText("50");
  Plan().TestLevel = -7;
  w->Option11->setChecked(true);

  const auto r = Records();
  ASSERT_EQ(r.size(), 72u);
  // The points are compared with the same functions the envelope cases check. The literal crest
  // and trough levels below tie the records to fixed numbers as well.
  const float a = siggen::AmCarrierAmplitude(1e9, 0, 50);
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_FALSE(r[i].source);
    EXPECT_EQ(r[i].address, 1024 + 14 * i);
    EXPECT_NEAR(r[i].fHz, 1e9, 1.0);
    EXPECT_NEAR(r[i].levelDbm, siggen::AmPointLevel(a, 50, static_cast<int32_t>(i), 72), 0.1) << i;
  }
  EXPECT_NEAR(r[18].levelDbm, 3.52, 0.1);
  EXPECT_NEAR(r[54].levelDbm, -6.02, 0.1);
  EXPECT_EQ(Commands().back(), Bytes({'X', 0x00, 0x04, 0x00, 0x00, 0x48, 0x00, 0x09}));
  EXPECT_GT(IndexOf(Bytes({'Y', 'T', 0})), IndexOf(Bytes({'Y', 'A', 1})));
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: AM 400Hz");
  EXPECT_TRUE(w->ModulationOn);
  EXPECT_TRUE(w->ReloadSweepOnExit);
  EXPECT_FALSE(w->Option1->isChecked()) << "FM Off cleared without running it";
  EXPECT_EQ(Plan().TestLevel, -7.0f) << "AM does not use TestLevel";
  EXPECT_EQ(w->Text5->text().toStdString(), "0") << "the carrier level is not rewritten";
  EXPECT_EQ(w->Text24->text().toStdString(), "50.0");
  EXPECT_EQ(events, std::vector<std::string>({"timer1 off", "timer1 off", "trigger option 0",
                                              "timer1 on", "timer1 off"}));
}

TEST_F(ModulationTest, AmLostDownloadSaysNoResponseOnceAndStartsNothing) {
  PullCableAt("B");
  w->Option11->setChecked(true);
  EXPECT_EQ(NoResponses(), 1);
  // One logged record out of 72 shows that the download stops at the first lost reply, which is
  // also why the message appears once and not for each point.
  EXPECT_EQ(Records().size(), 1u);
  EXPECT_EQ(IndexOf("X", true), -1);
  EXPECT_FALSE(w->ModulationOn);
}

TEST_F(ModulationTest, Am1kHzStartCommand) {
  w->Option12->setChecked(true);
  EXPECT_EQ(Records().size(), 36u);
  EXPECT_EQ(Commands().back(), Bytes({'X', 0x00, 0x04, 0x00, 0x00, 0x24, 0x00, 0x03}));
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: AM 1kHz");
}

TEST_F(ModulationTest, AmDepthOutsideItsRangeIsReset) {
  struct Row {
    const char* entry;
    const char* message;
    const char* shown;
  };
  // Out-of-range depths are moved to the nearer limit with a message. A minus sign is dropped
  // without one, and -30.04 is shown rounded as 30.0.
  const Row rows[] = {{"3", "Minimum modulation depth is 5%. Value reset.", "5.0"},
                      {"95", "Maximum modulation depth is 90%. Value reset.", "90.0"},
                      {"-30.04", "", "30.0"}};
  for (const Row& row : rows) {
    Clear();
    // Going back to AM Off makes the next selection of Option11 a real change; a radio button that
    // is already checked emits no toggle and the handler would not run.
    w->Option10->setChecked(true);
    w->Text24->setText(row.entry);
    w->Option11->setChecked(true);
    EXPECT_EQ(Messages(),
              *row.message ? std::vector<std::string>{row.message} : std::vector<std::string>{})
        << row.entry;
    if (*row.message) {
      EXPECT_EQ(ui.backend.Shown()[0].title, "");
    }
    EXPECT_EQ(w->Text24->text().toStdString(), row.shown);
  }
}

// Unlike FM, no message appears. The sign is dropped first, or -9000 could not end at the upper
// limit.
TEST_F(ModulationTest, AmCarrierClampedSilently) {
  w->Text1->setText("-9000");
  w->Option11->setChecked(true);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(w->Text1->text().toStdString(), "8192.00000");
}

// ------------------------------------------------------------ Off

TEST_F(ModulationTest, OffOptionsSendModeZeroOnly) {
  // Command20 is last so that the loop over the first four can treat it apart: AM Off clears its
  // bold face and FM Off leaves it.
  QPushButton* stops[] = {w->Command12, w->Command14, w->Command16, w->Command18, w->Command20};
  struct Row {
    QRadioButton* on;
    QRadioButton* off;
    bool clearsCommand20;
  };
  for (const Row& row : {Row{w->Option2, w->Option1, false}, Row{w->Option11, w->Option10, true}}) {
    row.on->setChecked(true);
    ASSERT_TRUE(inst().State().tableRunning);
    // All five are made bold by hand, so a plain font afterwards can only come from the Off
    // handler.
    for (QPushButton* b : stops) platform::controls::SetBold(b, true);
    Clear();
    row.off->setChecked(true);
    EXPECT_EQ(Commands(), std::vector<std::string>{Bytes({'Y', 'A', 0})});
    EXPECT_FALSE(inst().State().tableRunning);
    EXPECT_FALSE(w->ModulationOn);
    EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CW");
    for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(stops[i]->font().bold());
    EXPECT_EQ(stops[4]->font().bold(), !row.clearsCommand20);
    // Selecting it again changes nothing and runs nothing.
    Clear();
    row.off->setChecked(true);
    EXPECT_TRUE(Commands().empty());
  }
}

}  // namespace
