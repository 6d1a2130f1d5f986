// Synthan's generator window, offscreen: its load handler with and without
// a generator, the RF switch, the lock panel the output handlers write, and
// the running mode they restart.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/formcontrols.h"
#include "synthan_class_fixture.h"

namespace ui = platform::ui;

namespace {
std::string Text(const QLabel* l) { return l->text().toStdString(); }
}  // namespace

TEST_F(SynthanClassTest, WindowCarriesTheGeneratorsCaptionAndExtraControls) {
  gen.Unplug();
  ui.backend.AnswerMsgBox(ui::vbCancel);
  FreqGen2& w = SigGenWindow();
  EXPECT_EQ(w.windowTitle().toStdString(), "KX52-44-17 Signal generator utility");
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.Command23->text().toStdString(), "ON");
  EXPECT_EQ(w.Frame12->title().toStdString(), "Swtich RF Off");
  // The external options share their frames' exclusive groups.
  EXPECT_EQ(w.Option13->parent(), w.Frame4);
  EXPECT_EQ(w.Option14->parent(), w.Frame10);
  for (QCheckBox* c : {w.Check4, w.Check5, w.Check6}) EXPECT_EQ(c->text().toStdString(), "Step mode");
  // One window per apartment: the next touch finds the same one.
  EXPECT_EQ(&SigGenWindow(), &w);
}

// No generator and Cancel: the handler ends before the identity, sends nothing.
TEST_F(SynthanClassTest, LoadWithoutGeneratorAndCancelLeavesTheIdentityPanelsEmpty) {
  gen.Unplug();
  ui.backend.AnswerMsgBox(ui::vbCancel);
  FreqGen2& w = SigGenWindow();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No instrument detected. Check instrument connection and power.");
  EXPECT_EQ(ui.backend.Shown()[0].title, "SigGen Control");
  EXPECT_EQ(ui.backend.Shown()[0].style & 7, ui::vbRetryCancel);
  EXPECT_EQ(Text(w.Panel1), "Status: CW");
  for (QLabel* p : {w.Panel3, w.Panel4, w.Panel5, w.Panel6}) EXPECT_EQ(Text(p), "");
  EXPECT_TRUE(Commands().empty());
  EXPECT_FALSE(Synthan().SigGenConnected);
}

// Retry after plugging in: found, the data reloaded behind the progress
// window, "H", then the identity.
TEST_F(SynthanClassTest, LoadRetriesUntilTheGeneratorIsThereThenLoadsItsData) {
  gen.Unplug();
  ui.backend.AnswerMsgBox(ui::vbRetry);
  int events = 0;
  ui.backend.onDoEvents = [&] {
    if (++events == 2) gen.Replug();
  };
  FreqGen2& w = SigGenWindow();
  ui.backend.onDoEvents = nullptr;
  EXPECT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_TRUE(Synthan().SigGenConnected);
  EXPECT_EQ(SigGenData().SigGenLevelTable1.size(), 169u * 70u);
  const auto commands = Commands();
  const auto h = std::find(commands.begin(), commands.end(), "H");
  ASSERT_NE(h, commands.end());
  // The data load comes before "H", the identity after it.
  EXPECT_EQ(std::count_if(commands.begin(), h, [](const std::string& c) { return c[0] == 'P'; }),
            169 + 169 + 71 + 71);
  EXPECT_EQ(*(h + 2), SigGenBytes({'P', 11, 0, 0}));  // after the probe
  EXPECT_EQ(Text(w.Panel3), "SN: 20417      ");
  EXPECT_EQ(Text(w.Panel6), "UI SW: V0.3 May 14");
}

// After FND nothing is opened or reloaded; only the identity is read.
TEST_F(SynthanClassTest, LoadAfterFndReadsOnlyTheIdentity) {
  Found();
  gen.SetFirmwareVersion("2.1");
  const int opens = bus.opens;
  FreqGen2& w = SigGenWindow();
  EXPECT_EQ(bus.opens, opens);
  const auto commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "H"), 0);
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                          [](const std::string& c) { return c[0] == 'P' && c[1] != 11; }),
            0);
  EXPECT_EQ(commands.back(), "V");
  EXPECT_EQ(Text(w.Panel3), "SN: 20417      ");
  EXPECT_EQ(Text(w.Panel4), "SW: V2.1");
  EXPECT_EQ(Text(w.Panel5), "HW ID: VXS-8G-R2  ");
  EXPECT_EQ(Text(w.Panel6), "UI SW: V0.3 May 14");
  EXPECT_TRUE(ui.backend.Shown().empty());
}

// The RF button parks the output; Set frequency reads the lock byte into
// panel 7 (the 125 MHz rule for bit 0) and switches the button back on.
TEST_F(SynthanClassTest, RfButtonAndSetFrequencyShowOutputAndLockState) {
  Found();
  FreqGen2& w = SigGenWindow();
  platform::controls::SetBold(w.Command12, true);
  gen.ClearLog();
  w.Command23->click();
  EXPECT_EQ(w.Command23->text().toStdString(), "OFF");
  EXPECT_EQ(Text(w.Panel1), "Status: Off");
  EXPECT_FALSE(w.Command12->font().bold());
  ASSERT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Commands()[1], SigGenBytes({'Y', 'I', 0x01, 0xFC, 0x10}));
  EXPECT_NEAR(gen.Cw().fHz, 193e6, 10.0);
  EXPECT_NEAR(gen.Cw().levelDbm, -25.0, 0.2);

  struct Case {
    const char* mhz;
    int lock;
    const char* panel;
  };
  for (const Case& c : {Case{"100", 1, "Locked"}, Case{"200", 1, "Unlocked!"},
                        Case{"300", 4, "AGC unlocked!"}, Case{"300", 0xFF, "PLL and AGC Unlocked!"},
                        Case{"300", 0, "Locked"}}) {
    SCOPED_TRACE(std::string(c.mhz) + " MHz, lock " + std::to_string(c.lock));
    gen.SetLockByte(c.lock);
    gen.ClearLog();
    w.Text1->setText(c.mhz);
    w.Text5->setText("0");
    w.Command1->click();
    EXPECT_EQ(Text(w.Panel7), c.panel);
    EXPECT_EQ(w.Command23->text().toStdString(), "ON");
    EXPECT_EQ(Text(w.Panel1), "Status: CW");
    EXPECT_NEAR(gen.Cw().fHz, std::stod(c.mhz) * 1e6, 10.0);
    EXPECT_EQ(Commands().back(), "Y9");
  }
  // Values other than 0, 1, 4 and 5 (and no reply at all) leave the panel.
  ShowLockStatus(w, 4, 300e6);
  for (int16_t value : {2, 3, -1}) {
    ShowLockStatus(w, value, 300e6);
    EXPECT_EQ(Text(w.Panel7), "AGC unlocked!");
  }
}

// Statuses that name no restartable mode do nothing.
TEST_F(SynthanClassTest, RestartRunningModeIgnoresCwOffAndHops) {
  Found();
  FreqGen2& w = SigGenWindow();
  gen.ClearLog();
  for (const char* status : {"Status: CW", "Status: Off", "Status: Freq hop", "Status: Phase hop",
                             "Status: Level hop", "Status: Complex sweep"})
    RestartRunningMode(w, status);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(ui.backend.Shown().empty());
}
