// The simple signal generator window against the simulator: the output
// point with its parked LO, the switch, the demo refusal and the window's
// life.
#include <memory>

#include "siggen/FreqGen.h"
#include "siggen_fixture.h"

namespace {

using siggentest::Bytes;
namespace ui = platform::ui;

// The fixture builds a fresh window for each test once the base has opened the simulated link and
// loaded the tables. Tests fill the text boxes and call the click handlers directly, then judge
// the result from three sides: the table record the instrument decoded, the commands in its log,
// and the window's own captions and flags. Recorded timer events show whether the temperature
// timer was stopped or restarted.
class FreqGenTest : public siggentest::GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the window would be built on a link that never opened.
    if (HasFatalFailure()) return;
    w = new FreqGen;
    Clear();
  }
  void TearDown() override {
    // The guarded pointer is null if the window has already deleted itself, and deleting null does
    // nothing, so both endings are handled here.
    delete w.data();
    GeneratorTest::TearDown();
  }
  QPointer<FreqGen> w;
};

// Entries are typed in MHz and dBm, while the expected output and LO are in Hz: "1000" becomes
// 1e9.
struct ApplyCase {
  const char* name;
  const char* text1;
  const char* text2;
  const char* shown1;
  const char* shown2;
  const char* message;  // "" for none
  double outputHz;
  double loHz;
  float levelDbm;
};

class Apply : public FreqGenTest, public testing::WithParamInterface<ApplyCase> {};

TEST_P(Apply, OutputsThePointWithTheLoParked) {
  const ApplyCase& c = GetParam();
  // Marker values that no row outputs: a handler that left its own level or flag in the analyser's
  // plan would fail the two checks further down.
  Plan().TestLevel = -7;
  Plan().PointLowFreq[0] = 1;
  w->Text1->setText(c.text1);
  w->Text2->setText(c.text2);
  w->Command1_Click();
  EXPECT_EQ(w->Text1->text().toStdString(), c.shown1);
  EXPECT_EQ(w->Text2->text().toStdString(), c.shown2);
  EXPECT_EQ(Messages(),
            *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  const auto r = Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].address, 130064u);
  EXPECT_NEAR(r[0].fHz, c.outputHz, 1.0);
  EXPECT_NEAR(r[0].loHz, c.loHz, 1.0);
  EXPECT_TRUE(r[0].rfOn);
  EXPECT_NEAR(r[0].levelDbm, c.levelDbm, 0.1);
  // The output command comes last, after the point has been written at the word it names.
  EXPECT_EQ(Commands().back(), siggentest::kCwOutput);
  EXPECT_EQ(Plan().TestLevel, -7.0f);
  EXPECT_EQ(Plan().PointLowFreq[0], 1);
  EXPECT_EQ(w->Command3->text().toStdString(), "ON");
  EXPECT_EQ(w->GeneratorOutputOn, 1);
  EXPECT_EQ(events, std::vector<std::string>{"timer1 off"});
}

// FreqMax is 6.02 GHz here, so 6010 passes, but 6030 falls back to 6000 and not to 6020.
// 2999.99996 is rounded to the four decimals shown before it is used: the output is 3 GHz, not 40
// Hz below, and the LO parks at 10 MHz instead of 6 GHz. Levels go to half decibels (5.54 gives
// 5.5) and are held between -20 and 6 without a message; only the +3 dBm limit at 4500 MHz speaks.
INSTANTIATE_TEST_SUITE_P(
    FreqGen, Apply,
    testing::Values(ApplyCase{"loAt6GHz", "1000", "-10", "1000.0000", "-10", "", 1e9, 6e9, -10},
                    ApplyCase{"aboveFreqMaxIs6000", "6030", "0", "6000.0000", "0",
                              "Value > maximum allowed", 6e9, 1e7, 0},
                    ApplyCase{"6010Accepted", "6010", "0", "6010.0000", "0", "", 6.01e9, 1e7, 0},
                    ApplyCase{"roundsTo3000", "2999.99996", "0", "3000.0000", "0", "", 3e9, 1e7, 0},
                    ApplyCase{"plus5At4500", "4500", "5", "4500.0000", "3",
                              "Maximum level is +3 dBm above 4GHz", 4.5e9, 1e7, 3},
                    ApplyCase{"levelRoundedAndClamped", "1000", "7.26", "1000.0000", "6", "", 1e9,
                              6e9, 6},
                    ApplyCase{"halfDecibel", "1000", "5.54", "1000.0000", "5.5", "", 1e9, 6e9, 5.5},
                    ApplyCase{"below300kHz", "0.1", "-25", "0.3000", "-20",
                              "Value < 0.3MHz not allowed", 300e3, 6e9, -20}),
    [](const auto& info) { return std::string(info.param.name); });

// Messages() returns the prompts alone, so title and icon need a test of their own.
TEST_F(FreqGenTest, MessagesTitlesAndIcons) {
  w->Text1->setText("6030");
  w->Command1_Click();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].title, "Signal Gen");
  EXPECT_EQ(ui.backend.Shown()[0].style, ui::vbExclamation);
}

// The window opens as "ON", so the first click switches off. Off is itself a table point, with RF
// off at 6 GHz and the LO at 100 MHz, and it needs the same output command to take effect. The
// second click reads the frequency box again.
TEST_F(FreqGenTest, FirstSwitchClickSendsTheRfOffPoint) {
  EXPECT_EQ(w->Command3->text().toStdString(), "ON");
  w->Command3_Click();
  auto r = Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_FALSE(r[0].rfOn);
  EXPECT_NEAR(r[0].fHz, 6e9, 1.0);
  EXPECT_NEAR(r[0].loHz, 100e6, 1.0);
  EXPECT_EQ(Commands().back(), siggentest::kCwOutput);
  EXPECT_EQ(w->Command3->text().toStdString(), "OFF");
  EXPECT_EQ(w->GeneratorOutputOn, 0);

  Clear();
  w->Text1->setText("2000");
  w->Command3_Click();
  r = Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(r[0].rfOn);
  EXPECT_NEAR(r[0].fHz, 2e9, 1.0);
  EXPECT_EQ(w->Command3->text().toStdString(), "ON");
  EXPECT_EQ(w->GeneratorOutputOn, 1);
}

// The cable goes when the probe arrives, which is after the point was sent. The user sees one
// message, the output command is withheld, and caption and flag stay as the click set them.
TEST_F(FreqGenTest, FailedProbeSendsNoYiAndKeepsTheSwitchState) {
  PullCableAtProbe();
  w->Command3_Click();
  EXPECT_EQ(NoResponses(), 1);
  EXPECT_EQ(Count(siggentest::kCwOutput), 0);
  EXPECT_EQ(w->Command3->text().toStdString(), "OFF");
  EXPECT_EQ(w->GeneratorOutputOn, 0);
}

TEST_F(FreqGenTest, DemoModeRefusesApplyAndTheSwitch) {
  Link().DemoActive = true;
  w->Command1_Click();
  w->Command3_Click();
  EXPECT_EQ(Messages(),
            std::vector<std::string>(2, "This function is not available in demo mode."));
  EXPECT_EQ(ui.backend.Shown()[0].title, "");
  // The refusal comes before the switch toggles, so the flag still has its opening value.
  EXPECT_EQ(w->GeneratorOutputOn, 1);
  Link().DemoActive = false;
  EXPECT_TRUE(Commands().empty());
}

TEST_F(FreqGenTest, EscapeIsClose) {
  w->show();
  // Qt turns the Escape key in a dialog into reject(), so the call stands in for the key press.
  static_cast<QDialog&>(*w).reject();
  // Any deletion the window had posted would run here, which gives the null check below its
  // meaning.
  RunDeferredDeletes();
  ASSERT_FALSE(w.isNull());
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(Sweep().RestartTimer1);
  EXPECT_EQ(events, std::vector<std::string>{"timer1 on"});
}

TEST_F(FreqGenTest, CloseHidesAndTheCloseBoxUnloads) {
  EXPECT_TRUE(Sweep().RestartTimer1) << "set at load";
  w->show();
  w->Command3_Click();  // off
  w->Command2_Click();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(Sweep().RestartTimer1);
  EXPECT_EQ(events.back(), "timer1 on");
  ASSERT_FALSE(w.isNull());
  EXPECT_EQ(w->GeneratorOutputOn, 0) << "hidden, not unloaded";

  // The close box ends the window as Close does (the timer back on, the
  // restart flag cleared) and unloads it: the next opening starts "ON".
  w->show();
  // Close has already cleared this flag, so it is set again to see the close box clear it by
  // itself.
  Sweep().RestartTimer1 = true;
  events.clear();
  w->close();
  RunDeferredDeletes();
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(events, std::vector<std::string>{"timer1 on"});
  EXPECT_FALSE(Sweep().RestartTimer1);
  // The old window is gone, so this call makes a new one. The fixture's pointer does not follow
  // it, hence the delete at the end.
  FreqGen& again = FreqGenWindow();
  EXPECT_EQ(again.GeneratorOutputOn, 1);
  EXPECT_EQ(again.Command3->text().toStdString(), "ON");
  delete &again;
}

}  // namespace
