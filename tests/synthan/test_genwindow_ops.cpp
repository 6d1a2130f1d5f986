// Synthan's generator window, offscreen: the three hops, their Stops, the
// complex sweep with its step-mode box and the Exit button, clicked as the
// user clicks them, run on the VexaSource generator with its limits, its
// 14-byte records and its level words; what the generator then runs.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "link/protocol.h"
#include "synthan/remoteops_synthan.h"
#include "synthan_class_fixture.h"

namespace genwindow_ops_test {

constexpr double kLevelTolDb = 0.2;

class WindowOps : public SynthanClassTest {
 protected:
  void SetUp() override {
    SynthanClassTest::SetUp();
    // What the library does when it starts.
    synthan_remote::InstallRemoteOps();
    Found();
    w = &SigGenWindow();
    gen.ClearLog();
    ui.backend.Clear();
  }
  static void Set(QLineEdit* box, const char* text) { box->setText(text); }
  static std::string Text(const QWidget* box) {
    if (auto* l = qobject_cast<const QLabel*>(box)) return l->text().toStdString();
    return qobject_cast<const QLineEdit*>(box)->text().toStdString();
  }
  simulator::GeneratorPoint Point(int i) const { return gen.PointAt(kGeneratorPointTable + 14 * i); }
  // A level hop at 4.5 GHz between +10 and -25 dBm, 200 us a level, CW 0 dBm.
  void StartLevelHop() {
    Set(w->Text1, "-4500");
    Set(w->Text17, "10");
    Set(w->Text18, "-25");
    Set(w->Text19, "200");
    Set(w->Text5, "0");
    w->Command17_Click();
  }

  FreqGen2* w = nullptr;
};

// +15 dBm above 4 GHz is within the generator's range: no analyser limit or
// warning; both points are generator records in free run.
TEST_F(WindowOps, FrequencyHopRunsTwoGeneratorPointsAtTheEnteredLevel) {
  SigGenLink().TriggerMode = SigGenLink().TriggerModeNew = 1;
  Set(w->Text12, "4000");
  Set(w->Text13, "8192");
  Set(w->Text14, "100");
  Set(w->Text5, "15");
  w->Command13_Click();
  EXPECT_TRUE(ui.backend.Shown().empty());
  const auto& s = gen.State();
  EXPECT_EQ(s.triggerMode, 0);
  EXPECT_EQ(s.table, "YB");
  EXPECT_EQ(s.tableCount, 2);
  EXPECT_EQ(s.tableDwellUs, 100);
  EXPECT_NEAR(Point(0).fHz, 4000e6, 10.0);
  EXPECT_NEAR(Point(1).fHz, 8192e6, 10.0);
  EXPECT_EQ(Point(1).level1Word, SigGenLevelWord(8192e6, 15, 1));
  EXPECT_EQ(Text(w->Text5), "15.0");
  EXPECT_EQ(Text(w->Panel1), "Status: Freq hop");
  EXPECT_TRUE(w->Command14->font().bold());
  EXPECT_TRUE(w->ReloadSweepOnExit);

  // Stop: table mode off and the CW output of the boxes back.
  Set(w->Text1, "1200");
  Set(w->Text5, "-5");
  w->Command14_Click();
  EXPECT_EQ(s.runMode, 0);
  EXPECT_EQ(s.outputAddress, kCwPointSlot);
  EXPECT_NEAR(gen.Cw().fHz, 1200e6, 10.0);
  EXPECT_NEAR(gen.Cw().levelDbm, -5.0, kLevelTolDb);
  EXPECT_FALSE(w->Command14->font().bold());
}

TEST_F(WindowOps, FrequencyHopAboveTheGeneratorsRangeIsRefused) {
  Set(w->Text12, "1000");
  Set(w->Text13, "8192.5");
  w->Command13_Click();
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{"Invalid Frequency 2 value."});
  EXPECT_EQ(gen.State().table, "");
}

// The hop's words are divided for the CW output's band: 1 GHz divides by 50.
TEST_F(WindowOps, PhaseHopSendsBandDividedWordsAndItsStopProbes) {
  ASSERT_EQ(vexa.SetSigGen(platform::com::Variant::Text("CW"), platform::com::Variant::R8(1000),
                           platform::com::Variant::R8(0), {}, {}, {}),
            "OK");
  Set(w->Text3, "90");
  Set(w->Text15, "45");
  Set(w->Text16, "25");
  gen.ClearLog();
  w->Command15_Click();
  const auto& s = gen.State();
  EXPECT_EQ(s.table, "YR");
  EXPECT_EQ(s.hopPhase1, 82);   // 4096 / 50
  EXPECT_EQ(s.hopPhase2, 41);   // 2048 / 50
  EXPECT_EQ(Commands().back(), SigGenBytes({'Y', 'R', 0, 82, 0, 41, 0, 18}));
  EXPECT_EQ(Text(w->Panel1), "Status: Phase hop");
  gen.ClearLog();
  w->Command16_Click();
  EXPECT_EQ(Commands(), std::vector<std::string>{"Q"});
  EXPECT_FALSE(w->Command16->font().bold());
  // The probe's reply was taken: the next read gets its own reply.
  EXPECT_EQ(vexa.LockStatus(), "Locked");
}

// At 4.5 GHz the generator takes +10 and -25 dBm as they are.
TEST_F(WindowOps, LevelHopRunsTheGeneratorsLevelsAndItsStopRestoresTheCwOutput) {
  StartLevelHop();
  EXPECT_TRUE(ui.backend.Shown().empty());
  const auto& s = gen.State();
  EXPECT_EQ(s.table, "X");
  EXPECT_EQ(s.runMode, 15);
  EXPECT_EQ(s.tableCount, 2);
  EXPECT_EQ(s.tableDwellUs, 200);
  EXPECT_NEAR(Point(0).fHz, 4500e6, 10.0);
  EXPECT_NEAR(Point(0).levelDbm, 10.0, kLevelTolDb);
  EXPECT_NEAR(Point(1).levelDbm, -25.0, kLevelTolDb);
  EXPECT_EQ(Text(w->Text1), "4500.00000");
  EXPECT_EQ(Text(w->Text17), "10.0");
  EXPECT_EQ(Text(w->Panel1), "Status: Level hop");

  w->Command18_Click();
  EXPECT_EQ(s.runMode, 0);
  EXPECT_NEAR(gen.Cw().fHz, 4500e6, 10.0);
  EXPECT_NEAR(gen.Cw().levelDbm, 0.0, kLevelTolDb);
  EXPECT_EQ(Text(w->Panel1), "Status: CW");
}

// The frequency and level sweeps' Stops end the generator's table run,
// whatever runs, and put its CW point out again (in Synthan's build the link
// they write to is the generator's).
TEST_F(WindowOps, SweepStopsEndTheGeneratorsTableRun) {
  for (auto stop : {&FreqGen2::Command12_Click, &FreqGen2::Command20_Click}) {
    StartLevelHop();
    ASSERT_EQ(gen.State().runMode, 15);
    gen.ClearLog();
    (w->*stop)();
    ASSERT_FALSE(Commands().empty());
    EXPECT_EQ(Commands().front(), protocol::TableMode(0));
    EXPECT_EQ(gen.State().runMode, 0);
    EXPECT_NEAR(gen.Cw().fHz, 4500e6, 10.0);
    EXPECT_NEAR(gen.Cw().levelDbm, 0.0, kLevelTolDb);
    EXPECT_EQ(Text(w->Panel1), "Status: CW");
  }
}

// The complex table's records carry the generator's level words; the
// step-mode box chooses the stepped start letter.
TEST_F(WindowOps, ComplexSweepWritesGeneratorLevelWordsAndStepModeChoosesItsLetter) {
  auto& p = w->SigPlan;
  p.ComplexPlanLoaded = true;  // as "Get plan from file" leaves it
  p.ComplexPlanFreq = 1000e6;
  p.ComplexCount = 2;
  p.ComplexList[0] = {90, 0};
  p.ComplexList[1] = {180, -10};
  p.ComplexPlanDwell = 40;
  for (const bool step : {false, true}) {
    w->Check6->setChecked(step);
    gen.ClearLog();
    w->Command21_Click();
    const auto& s = gen.State();
    EXPECT_EQ(s.table, step ? "Yd" : "YD");
    EXPECT_EQ(s.tableCount, 2);
    EXPECT_EQ(s.runMode, 1);
    EXPECT_NEAR(gen.Cw().fHz, 1000e6, 10.0);
    const int level = SigGenLevelWord(1000e6, -10, 1);
    // 180 degrees: word 8192 divided by 50 in the 1 GHz band.
    EXPECT_EQ(Commands()[Commands().size() - 3],
              SigGenBytes({'W', 4, 0, 4, 4, 0, 164, level >> 8, level & 255}));
    EXPECT_EQ(Text(w->Panel1), "Status: CPLX");
  }
  w->Command22_Click();
  EXPECT_EQ(gen.State().runMode, 0);
  EXPECT_EQ(Text(w->Panel1), "Status: CW");
}

// Exit after a hop with FM running: the probe, FM off, free run, and the
// window hidden with its table flag cleared; the generator answers every
// step, so no "No Response".
TEST_F(WindowOps, ExitAfterAHopEndsInFreeRunWithoutMessages) {
  w->Option2->click();  // FM 400 Hz
  ASSERT_TRUE(w->ModulationOn);
  Set(w->Text1, "1000");
  w->Command17_Click();
  ASSERT_TRUE(w->ReloadSweepOnExit);
  SigGenLink().TriggerMode = SigGenLink().TriggerModeNew = 2;
  gen.ClearLog();
  ui.backend.Clear();
  w->Command10_Click();
  EXPECT_EQ(Commands().front(), "Q");
  EXPECT_EQ(gen.State().runMode, 0);  // FM off
  EXPECT_EQ(gen.State().triggerMode, 0);
  EXPECT_FALSE(w->ReloadSweepOnExit);
  EXPECT_FALSE(w->ModulationOn);
  EXPECT_TRUE(w->Option4->isChecked());
  EXPECT_EQ(Text(w->Panel1), "Status: CW");
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_TRUE(w->isHidden());
}

}  // namespace genwindow_ops_test
