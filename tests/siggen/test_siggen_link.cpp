// TavrinLink's build of the generator windows: its frequency limits, its
// exit caption, its one unticked plan box, and the simple window without
// demo refusal or temperature timer.
#include <QSignalBlocker>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "siggen/FreqGen.h"
#include "service/selftest.h"
#include "siggen/FreqGen2.h"
#include "siggen_fixture.h"

namespace {

// Each test gets its own FreqGen2, built after the base set-up. Clear() then drops what the
// construction recorded, so the checks see only the test's own clicks.
class LinkGeneratorTest : public siggentest::GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    // A fatal assertion in the base SetUp() returns only from that function, so without this check
    // the window would be built on a half-prepared fixture.
    if (HasFatalFailure()) return;
    w = std::make_unique<FreqGen2>();
    Clear();
  }
  void TearDown() override {
    // The window has to go before the base tears down; left to the destructor, it would outlive
    // TearDown().
    w.reset();
    GeneratorTest::TearDown();
  }
  std::unique_ptr<FreqGen2> w;
};

TEST_F(LinkGeneratorTest, ExitCaption) { EXPECT_EQ(w->Command10->text().toStdString(), "Exit"); }

struct LimitCase {
  const char* name;
  void (FreqGen2::*click)();
  const char* text1;
  const char* message;  // "" for none
  const char* shown;
};

class LinkLimits : public LinkGeneratorTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(LinkLimits, FrequencyStopsAtTheLinkLimits) {
  const LimitCase& c = GetParam();
  w->Text1->setText(c.text1);
  w->Text2->setText("10");
  (w.get()->*c.click)();
  // An empty message means that no message may appear at all, so the expected list is empty, not a
  // list holding one empty string.
  EXPECT_EQ(Messages(),
            *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  EXPECT_EQ(w->Text1->text().toStdString(), c.shown);
}

// Two ceilings are at work: Command1_Click falls back to 6020, the other handlers to 6080. The
// first row starts on 6080 itself and still expects the message, and the amSilently row is lowered
// without one.
INSTANTIATE_TEST_SUITE_P(
    Link, LinkLimits,
    testing::Values(LimitCase{"upTo608", &FreqGen2::Command2_Click, "6080",
                              "Value > 6.08 GHz not allowed", "6080.00000"},
                    LimitCase{"setLevel", &FreqGen2::Command7_Click, "7000",
                              "Value > 6.08 GHz not allowed", "6080.00000"},
                    LimitCase{"levelUp", &FreqGen2::Command8_Click, "6080.01",
                              "Value > 6.08 GHz not allowed", "6080.00000"},
                    LimitCase{"setFrequencyAtFreqMax", &FreqGen2::Command1_Click, "6030",
                              "Max frequency exceeded", "6020.00000"},
                    LimitCase{"setFrequencyBelowFreqMax", &FreqGen2::Command1_Click, "6015", "",
                              "6015.00000"},
                    LimitCase{"fm", &FreqGen2::Option2_Click, "7000",
                              "Value > 6.08 GHz not allowed", "6080.00000"},
                    LimitCase{"amSilently", &FreqGen2::Option11_Click, "7000", "", "6080.00000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkGeneratorTest, ModulationUnticksOnlyTheComplexPlanBox) {
  for (QRadioButton* on : {w->Option2, w->Option11}) {
    // The boxes ticked without their plan reads.
    for (QCheckBox* b : {w->Check1, w->Check2, w->Check3}) {
      // The blocker lives for one pass of the inner loop, so signals flow again before the radio
      // button is switched on.
      const QSignalBlocker quiet(b);
      b->setChecked(true);
    }
    on->setChecked(true);
    EXPECT_TRUE(w->Check1->isChecked());
    EXPECT_TRUE(w->Check2->isChecked());
    EXPECT_FALSE(w->Check3->isChecked());
  }
}

TEST_F(LinkGeneratorTest, SimpleWindowStopsAtFreqMaxAndKeepsTheDownloadsFlag) {
  auto* g = new FreqGen;
  // Preset to 1 so that the 0 checked after the click can only come from the click.
  Plan().PointLowFreq[0] = 1;
  g->Text1->setText("6030");
  g->Command1_Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Freq exceeds maximum allowed."});
  EXPECT_EQ(g->Text1->text().toStdString(), "6020.0000");
  const auto r = Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(r[0].fHz, 6.02e9, 1.0);
  EXPECT_EQ(Plan().PointLowFreq[0], 0) << "as the download set it";
  // No Clear() comes between the two clicks, so the empty event list covers both handlers.
  g->Command2_Click();
  EXPECT_TRUE(events.empty()) << "no temperature timer";
  delete g;
}

// ------------------------------------------------------------ tables

TEST_F(LinkGeneratorTest, FrequencySweepTakesTheLinkLimitsAndItsStopNoCwPoint) {
  w->Text8->setText("1000");
  // 7000 is first lowered to 6080, then to the step grid: (6080 - 1000) / 1000 is 5.08, so five
  // whole steps fit and the stop becomes 6000.
  w->Text9->setText("7000");
  w->Text10->setText("1000");
  w->Text5->setText("8");
  w->Command11_Click();
  EXPECT_EQ(w->Text9->text().toStdString(), "6000.00000") << "6080 on the 1000 MHz grid";
  EXPECT_EQ(Messages(), std::vector<std::string>{"Maximum level is +6 dBm above 3GHz"});
  EXPECT_EQ(w->Text5->text().toStdString(), "6.0");
  Clear();
  w->Command12_Click();
  EXPECT_EQ(Commands(), (std::vector<std::string>{siggentest::Bytes({'Y', 'A', 0}), "Q"}));
  Clear();
  // The hop's stop sends the table stop alone, without the Q that follows it after a sweep. A CW
  // download would show up as further commands in either list.
  w->Command14_Click();
  EXPECT_EQ(Commands(), std::vector<std::string>{siggentest::Bytes({'Y', 'A', 0})});
}

TEST_F(LinkGeneratorTest, HopsAcceptUpTo6080MHz) {
  w->Text12->setText("6000");
  w->Text13->setText("6081");
  w->Command13_Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid Frequency 2 value."});
  Clear();
  w->Text13->setText("6080");
  // The level message proves that 6080 passed the frequency check, so the limit itself is allowed.
  w->Text5->setText("10");
  w->Command13_Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Maximum level is +6 dBm above 3GHz"});
  Clear();
  // The level hop: Level 1 keeps the +3 dBm rule, Level 2 takes the link's.
  w->Text1->setText("4500");
  // Both levels start at 5 so that the results tell the two rules apart: Level 1 drops to 3.0,
  // Level 2 stays, and only one message appears.
  w->Text17->setText("5");
  w->Text18->setText("5");
  w->Command17_Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Maximum level is +3 dBm above 4GHz"});
  EXPECT_EQ(w->Text17->text().toStdString(), "3.0");
  EXPECT_EQ(w->Text18->text().toStdString(), "5.0");
}

TEST_F(LinkGeneratorTest, PlansFromTheLinkFolder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kx_linkplans_" + std::to_string(getpid()));
  // This creates the parent folder as well, which is where the plan files are written.
  fs::create_directories(dir / "KX52-86-09");
  service::RemoteDiagnostics().LogFolder = [dir] { return dir / "KX52-86-09"; };
  auto file = [&](const char* name, const char* text) {
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is handed out.
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  // The answer is queued before the tick because setChecked() runs the file dialog before it
  // returns.
  ui.backend.AnswerOpenFile(file("one.dat", "[FREQUENCYSWEEP]\n[PLAN]\n1,1000\n"));
  w->Check1->setChecked(true);
  EXPECT_EQ(ui.backend.Shown()[0].file.initialDir, (dir / "KX52-86-09").string());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Too few points in plan."});
  Clear();
  // The plan's 7000 MHz has to reach Text1 as 6080, so the limit also holds for values read from a
  // file.
  ui.backend.AnswerOpenFile(file("lvl.dat", "[LEVELSWEEP]\n[FREQUENCY]\n7000\n[PLAN]\n1,0\n2,1\n"));
  w->Check2->setChecked(true);
  EXPECT_EQ(w->Text1->text().toStdString(), "6080.0000");
  // The hook outlives this test, so it is taken out before the folder it names is removed.
  service::RemoteDiagnostics().LogFolder = nullptr;
  fs::remove_all(dir);
}

}  // namespace
