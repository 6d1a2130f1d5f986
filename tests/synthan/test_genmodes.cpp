// Synthan's output modes against the generator simulator: what the
// generator outputs after each mode, the refusals that send nothing, and
// what the generator window shows.
#include <cmath>

#include "generator_fixture.h"
#include "siggen/FreqGen2.h"
#include "synthan/genmodes.h"
#include "synthan/genwindow.h"
#include "tests/qt_app.h"

namespace genmodes_test {

// Level words and records decode to within 0.2 dB: the levelling tables
// hold tenths of a dB at 1 dB steps, and the worked values are rounded to
// 0.1 dB.
constexpr double kLevelTolDb = 0.2;

// Adds to the open link what the output modes need: the loaded generator data, fresh mode state
// and a window in a known position. Boxes with only an OK button are acknowledged and recorded, so
// a test can still check that none appeared.
class Modes : public GeneratorTest {
 protected:
  void SetUp() override {
    kxtest::App();
    GeneratorTest::SetUp();
    ASSERT_TRUE(SigGenLoadData());
    platform::ResetModuleState<SigGenModeState>();
    ui.backend.AutoAcknowledgeOkOnly(true);
    FreqGen2& w = FreqGen2Window();
    // The window is not discarded between these tests, so ticks can carry over. The two free-run
    // options are put back here; a test that changes another control has to restore it itself.
    synthan_window::ShowChecked(w.Option4, true);
    synthan_window::ShowChecked(w.Option7, true);
    // The open and the data load have sent commands of their own. With the log emptied, Commands()
    // holds only what the test causes.
    gen.ClearLog();
  }
  FreqGen2& W() { return FreqGen2Window(); }
  // Bolds all five stop buttons beforehand, so that a later false from AnyStopBold shows that the
  // mode cleared each of them.
  void BoldStops() {
    for (QPushButton* b : {W().Command12, W().Command14, W().Command16, W().Command18, W().Command20})
      platform::controls::SetBold(b, true);
  }
  bool AnyStopBold() {
    for (QPushButton* b : {W().Command12, W().Command14, W().Command16, W().Command18, W().Command20})
      if (b->font().bold()) return true;
    return false;
  }
  std::string Panel1() { return W().Panel1->text().toStdString(); }
};

struct CwCase {
  const char* name;
  double mhz;
  float dbm;
  std::string result;
  double outHz;
};

class CwModes : public Modes, public ::testing::WithParamInterface<CwCase> {};

// An accepted case is checked at the generator and in the stored frequency. A refused one must
// leave the log empty and CwFrequency at the 0 it has after the reset in SetUp.
TEST_P(CwModes, OutputTheRoundedFrequencyOrRefuse) {
  const CwCase& c = GetParam();
  EXPECT_EQ(SigGenModeCW(c.mhz, c.dbm), c.result);
  if (c.result != "OK") {
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(SigGenModes().CwFrequency, 0);
    return;
  }
  EXPECT_EQ(gen.State().outputAddress, kCwPointSlot);
  EXPECT_NEAR(gen.Cw().fHz, c.outHz, 1.0);
  EXPECT_NEAR(gen.Cw().levelDbm, c.dbm, kLevelTolDb);
  EXPECT_EQ(SigGenModes().CwFrequency, c.outHz);
}

// The first two rows straddle the rounding to whole hertz: 0.2999995 MHz is 299999.5 Hz and
// becomes 300000, while 299999.4 Hz becomes 299999 and falls below the limit.
INSTANTIATE_TEST_SUITE_P(
    SigGen, CwModes,
    ::testing::Values(CwCase{"roundsUpTo300kHz", 0.2999995, 0, "OK", 300000},
                      CwCase{"below300kHz", 0.2999994, 0, "Error. Invalid frequency.", 0},
                      CwCase{"plus17", 1000, 17, "OK", 1e9},
                      CwCase{"plus17p05", 1000, 17.05f, "Error. Invalid level.", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct PhaseCase {
  const char* name;
  double mhz;
  float degrees;
  int word;
};

class PhaseModes : public Modes, public ::testing::WithParamInterface<PhaseCase> {};

// The word travels high byte first: 4096 goes out as 16, 0 and 246 as 0, 246.
TEST_P(PhaseModes, SendTheBandDividedWord) {
  const PhaseCase& c = GetParam();
  EXPECT_EQ(SigGenModePhase(c.mhz, c.degrees), "OK");
  EXPECT_EQ(Commands(), std::vector<std::string>{"YQ" + Bytes({c.word >> 8, c.word & 255})});
  EXPECT_EQ(gen.State().phaseWord, c.word);
}

// A full turn is 16384, so 90 degrees is 4096. At 1000 MHz that is divided by 50: 81.92, rounded
// to 82. Negative angles wrap round, but 400 degrees gives the word of 360, not that of 40.
INSTANTIATE_TEST_SUITE_P(
    SigGen, PhaseModes,
    ::testing::Values(PhaseCase{"at100MHz", 100, 90, 4096}, PhaseCase{"at125MHzUndivided", 125, 90, 4096},
                      PhaseCase{"at1000MHz", 1000, 90, 82},
                      // -90 is 270 degrees: 12288 / 50.
                      PhaseCase{"minus90", 1000, -90, 246},
                      // -400 is 320 degrees: 14563.6 rounded.
                      PhaseCase{"minus400", 100, -400, 14564}, PhaseCase{"above360", 100, 400, 16384}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Modes, PhaseRefusalsAndTheHopWord) {
  EXPECT_EQ(SigGenModePhase(8192.5, 90), "Error. Incorrect Freq value.");
  EXPECT_EQ(SigGenModePhase(0.29, 90), "Error. Incorrect Freq value.");
  EXPECT_TRUE(Commands().empty());
  // The hop's word: undivided at 125 MHz, divided above.
  EXPECT_EQ(SigGenPhaseWord(125e6, 4096), 4096);
  // Just above 125 MHz the divisor is about 6.25, which takes 4096 to 655.
  EXPECT_EQ(SigGenPhaseWord(125.1e6, 4096), 655);
}

// Each call has one argument out of range and the others valid, so each answer belongs to its own
// check.
TEST_F(Modes, FmRefusalsSendNothing) {
  EXPECT_EQ(SigGenModeFM(1000, 250, 0, "400HZ", "ON"), "Error. Deviation exceeds 200kHz.");
  EXPECT_EQ(SigGenModeFM(1000, 10, 17.06f, "400HZ", "ON"), "Error. Level outside valid range.");
  EXPECT_EQ(SigGenModeFM(0.2, 10, 0, "400HZ", "ON"), "Error. Freq outside valid range.");
  EXPECT_TRUE(Commands().empty());
}

TEST_F(Modes, FmRunsItsTableInFreeRun) {
  BoldStops();
  // A trigger mode other than free run is put in the link state first, so the call has to choose
  // the 0 expected below itself.
  SigGenLink().TriggerModeNew = 2;
  // Rate and on/off are compared upper-cased.
  EXPECT_EQ(SigGenModeFM(1000, 100, 0, "400hz", "on"), "OK");
  // This must stay a reference to the live state: it is read again after the second call, and a
  // copy would still show run mode 1.
  const auto& s = gen.State();
  EXPECT_EQ(s.runMode, 1);
  EXPECT_EQ(s.triggerMode, 0);
  EXPECT_EQ(s.table, "X");
  // 72 points of 35 us make 2520 us, close to the 2500 us period of 400 Hz. A quarter period is
  // therefore point 18, where the carrier stands 100 kHz up at 1000.1 MHz.
  EXPECT_EQ(s.tableCount, 72);
  EXPECT_EQ(s.tableDwellUs, 35);
  // A quarter period in, the peak deviation.
  EXPECT_NEAR(gen.PointAt(kGeneratorPointTable + 14 * 18).fHz, 1000.1e6, 10.0);
  EXPECT_EQ(Panel1(), "Status: FM 400Hz");
  EXPECT_FALSE(AnyStopBold());

  EXPECT_EQ(SigGenModeFM(1000, 100, 0, "1kHz", "off"), "OK");
  EXPECT_EQ(s.runMode, 0);
  EXPECT_EQ(Panel1(), "Status: CW");
}

TEST_F(Modes, ExternalFmSnapsTheDeviationAndScalesIt) {
  EXPECT_EQ(SigGenModeFMExt(300, 30, 0, "ON"), "OK");
  EXPECT_TRUE(gen.State().externalFm);
  EXPECT_EQ(gen.State().fmScale, 32u);  // D 40, 40 / 20 x 16
  EXPECT_EQ(gen.State().runMode, 1);
  // The box shows the deviation after snapping, 40, not the 30 that was asked for.
  EXPECT_EQ(W().Text7->text().toStdString(), "40.0");
  EXPECT_EQ(W().Text1->text().toStdString(), "300.00000");
  EXPECT_EQ(Panel1(), "Status: Ext FM");
  // The external modes compare on/off exactly.
  EXPECT_EQ(SigGenModeFMExt(300, 30, 0, "on"), "OK");
  // Lower-case "on" is no error here: the call still answers OK, but modulation is off and the
  // output is plain CW.
  EXPECT_EQ(gen.State().runMode, 0);
  EXPECT_EQ(Panel1(), "Status: CW");
}

struct AmCase {
  const char* name;
  float dbm;
  double carrier, peak, trough;  // worked levels, dBm
};

class AmModes : public Modes, public ::testing::WithParamInterface<AmCase> {};

TEST_P(AmModes, TableFollowsTheEnvelopeWithinItsLimits) {
  const AmCase& c = GetParam();
  W().Panel1->setText("Status: Level hop");
  BoldStops();
  EXPECT_EQ(SigGenModeAM(1000, 50, c.dbm, "1KHZ", "ON"), "OK");
  // 36 points: the carrier at 0, the crest at 9, the trough at 27.
  auto level = [&](int i) { return gen.PointAt(kGeneratorPointTable + 14 * static_cast<uint32_t>(i)).levelDbm; };
  EXPECT_NEAR(level(0), c.carrier, kLevelTolDb);
  EXPECT_NEAR(level(9), c.peak, kLevelTolDb);
  EXPECT_NEAR(level(27), c.trough, kLevelTolDb);
  EXPECT_NEAR(gen.PointAt(kGeneratorPointTable + 14 * 9).fHz, 1e9, 10.0);
  EXPECT_EQ(gen.State().table, "X");
  // 36 points of 29 us make 1044 us, near the 1000 us period of 1 kHz. The crest is a quarter of
  // the way in at 9, the trough three quarters at 27.
  EXPECT_EQ(gen.State().tableCount, 36);
  EXPECT_EQ(gen.State().tableDwellUs, 29);
  EXPECT_EQ(Panel1(), "Status: Level hop");  // AM leaves the status panel
  EXPECT_FALSE(AnyStopBold());
}

// At 50% depth the crest is 20 log 1.5 = 3.52 dB above the carrier and the trough 20 log 0.5 =
// 6.02 dB below it. Holding one end moves the whole envelope: a crest at 6.0 puts the carrier at
// 2.48 and the trough at -3.54; a trough at -20 puts them at -13.98 and the crest at -10.46.
INSTANTIATE_TEST_SUITE_P(
    SigGen, AmModes,
    ::testing::Values(AmCase{"zeroDbm", 0, 0.0, 3.52, -6.02},
                      // Crest held at +6 dBm: V = 0.8413.
                      AmCase{"plus10CrestHeld", 10, 2.48, 6.0, -3.54},
                      // Trough held at -20 dBm: V = 0.1265.
                      AmCase{"minus25TroughHeld", -25, -13.98, -10.46, -20.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Modes, AmRefusalsSendNothing) {
  EXPECT_EQ(SigGenModeAM(1000, 4, 0, "1KHZ", "ON"), "Error. Modulation depth is 5-90%.");
  EXPECT_EQ(SigGenModeAM(1000, 50, 17.5f, "1KHZ", "ON"), "Error. Output level outside allowed range.");
  EXPECT_EQ(SigGenModeAM(8193, 50, 0, "1KHZ", "ON"), "Error. Frequency outside allowed range.");
  EXPECT_TRUE(Commands().empty());
}

TEST_F(Modes, ExternalAmDepth4ChangesNothingButTheFrequencyBox) {
  // Even at 9000 MHz the answer is about the depth. The box read at the end shows the frequency of
  // the second call.
  EXPECT_EQ(SigGenModeAMExt(9000, 4, 0, "ON"), "Minimum modulation depth is 5%. Value reset.");
  EXPECT_EQ(SigGenModeAMExt(1000, 95, 0, "ON"), "Maximum modulation depth is 90%. Value reset.");
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(W().Text1->text().toStdString(), "1000.00000");
}

TEST_F(Modes, ExternalAmSendsTheRampFromTroughToCrest) {
  FreqGen2& w = W();
  BoldStops();
  synthan_window::ShowChecked(w.Check1, true);
  synthan_window::ShowChecked(w.Check3, true);
  EXPECT_EQ(SigGenModeAMExt(1000, 50, 0, "ON"), "OK");
  const auto& s = gen.State();
  ASSERT_TRUE(s.externalAm);
  ASSERT_EQ(s.externalAmTable.size(), 4096u);
  // The ends of the table are the envelope's extremes for a 0 dBm carrier at 50%: the first word
  // is the trough, the last the crest.
  EXPECT_NEAR(simulator::GeneratorLevel1Dbm(1e9, s.externalAmTable.front()), -6.02, kLevelTolDb);
  EXPECT_NEAR(simulator::GeneratorLevel1Dbm(1e9, s.externalAmTable.back()), 3.52, kLevelTolDb);
  EXPECT_EQ(s.runMode, 1);
  EXPECT_EQ(s.triggerMode, 0);
  EXPECT_EQ(w.Text24->text().toStdString(), "50.0");
  EXPECT_EQ(Panel1(), "Status: AM Ext");
  EXPECT_FALSE(AnyStopBold());
  EXPECT_FALSE(w.Option1->isChecked());
  EXPECT_FALSE(w.Check1->isChecked());
  EXPECT_FALSE(w.Check3->isChecked());
  // The unticked boxes and the cleared option ran nothing: mode, trigger,
  // the 33 writes of the table.
  const auto c = Commands();
  // The log keeps the whole table as one YS entry, however many writes carried it. An extra entry
  // would mean that changing a control had run its handler and sent something.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0], Bytes({'Y', 'A', 1}));
  EXPECT_EQ(c[1], "Q");
  EXPECT_EQ(c[2], Bytes({'Y', 'T', 0}));
  EXPECT_EQ(c[3].substr(0, 2), "YS");
  ASSERT_TRUE(SigGenModeAMExt(1000, 50, 0, "OFF") == "OK");
  EXPECT_EQ(Panel1(), "Status: CW");
  // Option1 was cleared by the mode and SetUp does not restore it, so it is ticked again for the
  // tests that share the window.
  w.Option1->setChecked(true);
}

TEST_F(Modes, FreeRunSelectsBothFreeRunOptionsThroughTheirClicks) {
  FreqGen2& w = W();
  // SetUp leaves Option4 and Option7 ticked, so the other options are chosen first; otherwise the
  // checks below would hold even if the call did nothing.
  synthan_window::ShowChecked(w.Option5, true);
  synthan_window::ShowChecked(w.Option8, true);
  w.Panel2->setText("Trig: Ext +edge");
  SigGenLink().TriggerModeNew = 1;
  SigGenTriggerFreeRun();
  EXPECT_EQ(gen.State().triggerMode, 0);
  EXPECT_TRUE(w.Option4->isChecked());
  EXPECT_TRUE(w.Option7->isChecked());
  EXPECT_EQ(w.Panel2->text().toStdString(), "Trig: Free run");
}

TEST_F(Modes, OutputOffParksTheOutputOrReportsTheLostGenerator) {
  BoldStops();
  EXPECT_EQ(SigGenOutputOff(), "OK");
  // Off does not silence the generator but parks it in the CW slot at 193 MHz and -25 dBm.
  EXPECT_NEAR(gen.Cw().fHz, 193e6, 10.0);
  EXPECT_NEAR(gen.Cw().levelDbm, -25, kLevelTolDb);
  EXPECT_EQ(gen.State().outputAddress, kCwPointSlot);
  EXPECT_EQ(Panel1(), "Status: Off");
  EXPECT_FALSE(AnyStopBold());

  // The panel gets a text other than "Status: Off", so finding it unchanged shows that the failed
  // call left it alone. The failure is reported by the return value, without a box.
  W().Panel1->setText("Status: CW");
  gen.Unplug();
  EXPECT_EQ(SigGenOutputOff(), "Error. No instrument found.");
  EXPECT_EQ(Panel1(), "Status: CW");
  EXPECT_TRUE(ui.backend.ShownMessages().empty());
}

TEST_F(Modes, IdentityReadsFifteenBlocksAndTheVersion) {
  gen.SetFirmwareVersion("2.4");
  SigGenIdentityBlocks blocks;
  SigGenReadIdentity(blocks);
  EXPECT_EQ(blocks[1], "VexaSource ");
  EXPECT_EQ(blocks[2], "VS0000101  ");
  // Slot 10 holds the version answer, three characters without padding, while the EEPROM blocks
  // checked here keep their full 11.
  EXPECT_EQ(blocks[10], "2.4");
  EXPECT_EQ(blocks[15], "VXS-8G-R2  ");
  EXPECT_TRUE(ui.backend.ShownMessages().empty());
}

TEST_F(Modes, IdentityReadStopsWhenTheProbeAfterABlockFails) {
  // The two probes before the read, the first block and the two probes
  // after it go unanswered.
  gen.DropReplies(5);
  SigGenIdentityBlocks blocks;
  SigGenReadIdentity(blocks);
  EXPECT_TRUE(blocks[1].empty());
  EXPECT_TRUE(blocks[2].empty());
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No Response");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Hardware Info");
  int p = 0, v = 0;
  for (const auto& c : Commands()) {
    // Indexing the first byte is valid because Commands() leaves out empty entries.
    p += c[0] == 'P';
    v += c == "V";
  }
  EXPECT_EQ(p, 1);
  EXPECT_EQ(v, 0);
}

}  // namespace genmodes_test
