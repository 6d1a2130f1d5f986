// Synthan's generator window, offscreen: its load handler with and without
// a generator, the RF switch, the lock panel the output handlers write, and
// the running mode they restart.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <string>
#include <vector>
#include <tuple>

#include "platform/formcontrols.h"
#include "synthan/remoteops_synthan.h"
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

struct WindowFmRow {
  const char* mhz;
  const char* deviation;
  const char* shown;
  uint32_t scale;
};

class ExternalFmOption : public SynthanClassTest, public ::testing::WithParamInterface<WindowFmRow> {};

// The deviation snaps to 10, 20 or 40 kHz; the scale follows the carrier's band.
TEST_P(ExternalFmOption, SnapsTheDeviationAndScalesItForTheBand) {
  const auto& r = GetParam();
  Found();
  FreqGen2& w = SigGenWindow();
  w.Command23->click();
  gen.ClearLog();
  w.Text1->setText(r.mhz);
  w.Text7->setText(r.deviation);
  w.Option13->click();
  EXPECT_EQ(w.Text7->text().toStdString(), r.shown);
  EXPECT_TRUE(gen.State().externalFm);
  EXPECT_EQ(gen.State().fmScale, r.scale);
  EXPECT_EQ(Commands().front(), SigGenBytes({'Y', 'A', 1}));
  EXPECT_EQ(Commands().back()[0], 'Z');
  EXPECT_EQ(Text(w.Panel1), "Status: Ext FM");
  EXPECT_TRUE(w.ModulationOn);
  EXPECT_EQ(w.Command23->text().toStdString(), "ON");
  EXPECT_TRUE(ui.backend.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Synthan, ExternalFmOption,
    ::testing::Values(WindowFmRow{"4500", "15", "20.0", 2}, WindowFmRow{"4500", "30", "40.0", 4},
                      WindowFmRow{"4500", "12", "10.0", 1}, WindowFmRow{"4500", "200", "40.0", 4},
                      // 40 / 20 x 16 in the 250 to 500 MHz row, as 40 / 10 x 8 above it.
                      WindowFmRow{"300", "40", "40.0", 32}, WindowFmRow{"600", "40", "40.0", 32},
                      WindowFmRow{"100", "40", "40.0", 800}),
    [](const auto& info) { return std::string("at") + info.param.mhz + "MHz" + info.param.deviation + "kHz"; });

TEST_F(SynthanClassTest, ExternalFmReplacesAnOutOfRangeCarrierWithAMessage) {
  Found();
  FreqGen2& w = SigGenWindow();
  for (auto [entry, message, shown] : {std::tuple{"0.1", "Value < 0.3MHz not allowed", "0.30000"},
                                       std::tuple{"9000", "Value > 8.192GHz not allowed", "8192.00000"}}) {
    SCOPED_TRACE(entry);
    ui.backend.Clear();
    gen.ClearLog();
    w.Text1->setText(entry);
    w.Option13->click();
    ASSERT_EQ(ui.backend.Shown().size(), 1u);
    EXPECT_EQ(ui.backend.Shown()[0].prompt, message);
    EXPECT_EQ(ui.backend.Shown()[0].title, "Signal Gen");
    EXPECT_EQ(ui.backend.Shown()[0].style & 0x70, ui::vbExclamation);
    EXPECT_EQ(w.Text1->text().toStdString(), shown);
    EXPECT_TRUE(gen.State().externalFm);
  }
}

// Depth outside 5..90 % is reset with a message (OK only, no title); the
// table of 4096 words goes out in 32 writes of 256 bytes after "YS".
TEST_F(SynthanClassTest, ExternalAmResetsTheDepthAndSendsItsTable) {
  Found();
  FreqGen2& w = SigGenWindow();
  w.Check2->setChecked(true);  // shown only: its handler does not run
  for (auto [entry, message, shown] :
       {std::tuple{"2", "Minimum modulation depth is 5%. Value reset.", "5.0"},
        std::tuple{"95", "Maximum modulation depth is 90%. Value reset.", "90.0"}}) {
    SCOPED_TRACE(entry);
    ui.backend.Clear();
    gen.ClearLog();
    w.Text1->setText("1000");
    w.Text5->setText("0");
    w.Text24->setText(entry);
    w.Option14->click();
    ASSERT_EQ(ui.backend.Shown().size(), 1u);
    EXPECT_EQ(ui.backend.Shown()[0].prompt, message);
    EXPECT_EQ(ui.backend.Shown()[0].title, "");
    EXPECT_EQ(w.Text24->text().toStdString(), shown);
    EXPECT_EQ(Commands().back().substr(0, 2), "YS");
    // "YS" alone, then the table in 32 writes.
    const auto& sizes = bus.writeSizes;
    ASSERT_GE(sizes.size(), 33u);
    EXPECT_EQ(sizes[sizes.size() - 33], 2u);
    EXPECT_TRUE(std::all_of(sizes.end() - 32, sizes.end(), [](size_t n) { return n == 256; }));
    EXPECT_TRUE(gen.State().externalAm);
    EXPECT_EQ(gen.State().externalAmTable.size(), 4096u);
    EXPECT_EQ(Text(w.Panel1), "Status: AM Ext");
    EXPECT_TRUE(w.ReloadSweepOnExit);
    EXPECT_TRUE(w.ModulationOn);
    EXPECT_FALSE(w.Option1->isChecked());
    EXPECT_FALSE(w.Check2->isChecked());
  }
}

// A trigger option selected from code runs its click; the FM and AM "Off"
// options and the plan boxes only show the change.
TEST_F(SynthanClassTest, OnlyTriggerOptionsRunTheirClickWhenSelectedFromCode) {
  Found();
  FreqGen2& w = SigGenWindow();
  w.Option2->click();  // FM 400 Hz by the user
  ASSERT_EQ(Text(w.Panel1), "Status: FM 400Hz");
  gen.ClearLog();
  w.Option1->setChecked(true);
  w.Option10->setChecked(true);
  w.Check1->setChecked(true);
  w.Check3->setChecked(true);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Text(w.Panel1), "Status: FM 400Hz");
  EXPECT_TRUE(ui.backend.Shown().empty());

  w.Option5->setChecked(true);
  EXPECT_EQ(Commands().back(), SigGenBytes({'Y', 'T', 1}));
  EXPECT_EQ(gen.State().triggerMode, 1);
  EXPECT_TRUE(w.Option8->isChecked());
  EXPECT_EQ(Text(w.Panel2), "Trig: Ext +edge");
}

struct WindowRestartRow {
  const char* status;
  const char* selected;  // the option selected afterwards
  const char* last;      // the command the restart ends with
};

class RestartModes : public SynthanClassTest, public ::testing::WithParamInterface<WindowRestartRow> {};

// A new output restarts the modulation that ran, at the new carrier.
TEST_P(RestartModes, RunTheModeAgainAndSelectItsOption) {
  const auto& r = GetParam();
  Found();
  FreqGen2& w = SigGenWindow();
  w.Text1->setText("1500");
  gen.ClearLog();
  RestartRunningMode(w, r.status);
  EXPECT_TRUE(w.findChild<QRadioButton*>(r.selected)->isChecked());
  ASSERT_FALSE(Commands().empty());
  EXPECT_EQ(Commands().back().substr(0, std::string(r.last).size()), r.last);
  EXPECT_EQ(Text(w.Panel1), r.status);
}

INSTANTIATE_TEST_SUITE_P(
    Synthan, RestartModes,
    ::testing::Values(WindowRestartRow{"Status: FM 400Hz", "Option2", "X"},
                      WindowRestartRow{"Status: FM 1kHz", "Option3", "X"},
                      WindowRestartRow{"Status: Ext FM", "Option13", "Z"},
                      WindowRestartRow{"Status: AM 400Hz", "Option11", "X"},
                      WindowRestartRow{"Status: AM 1kHz", "Option12", "X"}),
    [](const auto& info) { return std::string(info.param.selected); });

// The level button on a running FM: the lock is read, then the FM restarts
// at the new level.
TEST_F(SynthanClassTest, SetLevelRestartsTheRunningModulation) {
  Found();
  FreqGen2& w = SigGenWindow();
  w.Text1->setText("1000");
  w.Option3->click();
  ASSERT_EQ(Text(w.Panel1), "Status: FM 1kHz");
  gen.ClearLog();
  w.Text5->setText("-10");
  w.Command7->click();
  const auto commands = Commands();
  const auto y9 = std::find(commands.begin(), commands.end(), "Y9");
  ASSERT_NE(y9, commands.end());
  EXPECT_EQ(std::count_if(y9, commands.end(), [](const std::string& c) { return c[0] == 'W'; }), 36);
  EXPECT_EQ(gen.State().tableCount, 36);
  EXPECT_NEAR(gen.PointAt(1024).levelDbm, -10.0, 0.2);
  EXPECT_EQ(Text(w.Panel1), "Status: FM 1kHz");
}

// The frequency sweep's Start sweeps the boxes' plan, stepped with "Yb"
// when "Step mode" is ticked.
TEST_F(SynthanClassTest, FrequencySweepStartUsesTheStepModeLetter) {
  Found();
  FreqGen2& w = SigGenWindow();
  w.Text8->setText("1000");
  w.Text9->setText("1100");
  w.Text10->setText("10");
  w.Text11->setText("100");
  for (auto [stepped, letters] : {std::pair{false, "YB"}, std::pair{true, "Yb"}}) {
    w.Check4->setChecked(stepped);
    w.Command11->click();
    EXPECT_EQ(gen.State().table, letters);
    EXPECT_EQ(gen.State().tableStart, 1024u);
    EXPECT_EQ(gen.State().tableCount, 11);
    EXPECT_EQ(gen.State().tableDwellUs, 100);
    EXPECT_NEAR(gen.PointAt(1024 + 14 * 10).fHz, 1100e6, 10.0);
    EXPECT_EQ(Text(w.Panel1), "Status: Freq sweep");
    EXPECT_TRUE(w.Command12->font().bold());
  }
  // A running sweep is started again after a level change.
  gen.ClearLog();
  w.Check4->setChecked(false);
  w.Command7->click();
  EXPECT_EQ(gen.State().table, "YB");
  EXPECT_EQ(Commands().back().substr(0, 2), "YB");
}

// The window's level entry takes the generator's own range, -25..+17 dBm.
TEST_F(SynthanClassTest, SetLevelTakesTheGeneratorsRange) {
  Found();
  FreqGen2& w = SigGenWindow();
  w.Text1->setText("1000");
  for (auto [entry, shown, dbm] : {std::tuple{"15", "15.0", 15.0}, std::tuple{"-30", "-25.0", -25.0},
                                   std::tuple{"20", "17.0", 17.0}}) {
    SCOPED_TRACE(entry);
    w.Text5->setText(entry);
    w.Command7->click();
    EXPECT_EQ(w.Text5->text().toStdString(), shown);
    EXPECT_NEAR(gen.Cw().levelDbm, dbm, 0.2);
  }
}

// The level sweep's Start writes one generator point per level and runs the
// table after "YA" 15, stepped with "x" when "Step mode" is ticked.
TEST_F(SynthanClassTest, LevelSweepStartUsesTheStepModeLetter) {
  Found();
  FreqGen2& w = SigGenWindow();
  w.Text1->setText("2000");
  w.Text20->setText("0");
  w.Text21->setText("-10");
  w.Text22->setText("1");
  w.Text23->setText("200");
  for (auto [stepped, letter] : {std::pair{false, "X"}, std::pair{true, "x"}}) {
    gen.ClearLog();
    w.Check5->setChecked(stepped);
    w.Command19->click();
    EXPECT_EQ(gen.State().table, letter);
    EXPECT_EQ(gen.State().runMode, 15);
    EXPECT_EQ(gen.State().tableCount, 11);
    EXPECT_EQ(gen.State().tableDwellUs, 200);
    EXPECT_NEAR(gen.PointAt(1024).fHz, 2000e6, 10.0);
    EXPECT_NEAR(gen.PointAt(1024 + 14 * 10).levelDbm, -10.0, 0.2);
    EXPECT_EQ(Text(w.Panel1), "Status: Level sweep");
    EXPECT_TRUE(w.Command20->font().bold());
    EXPECT_TRUE(ui.backend.Shown().empty());
  }
}

// Every number box of the window, left empty, reads as 0, as the program's
// other boxes do: whatever button or option runs with it shows what it shows
// for "0", and never a run-time error (an empty text is no overflow).
TEST_F(SynthanClassTest, EveryEmptyNumberBoxReadsAsZeroForEveryButton) {
  synthan_remote::InstallRemoteOps();
  ASSERT_EQ(vexa.FND(), 20417);
  FreqGen2& w = SigGenWindow();
  const QList<QLineEdit*> boxes = w.findChildren<QLineEdit*>();
  const QList<QAbstractButton*> buttons = w.findChildren<QAbstractButton*>();
  ASSERT_GE(boxes.size(), 20);
  std::vector<QString> defaults;
  for (QLineEdit* box : boxes) defaults.push_back(box->text());
  const auto run = [&](QLineEdit* box, QAbstractButton* button, const QString& text) {
    for (int i = 0; i < boxes.size(); ++i) boxes[i]->setText(defaults[static_cast<size_t>(i)]);
    box->setText(text);
    ui.backend.Clear();
    // A plan box's dialog is cancelled.
    for (int i = 0; i < 4; ++i) ui.backend.AnswerOpenFile(std::nullopt);
    button->click();
    return ui.backend.ShownMessages();
  };
  for (QLineEdit* box : boxes) {
    for (QAbstractButton* button : buttons) {
      const std::string what = box->objectName().toStdString() + " " + button->objectName().toStdString();
      const std::vector<std::string> zero = run(box, button, "0");
      const std::vector<std::string> empty = run(box, button, "");
      EXPECT_EQ(empty, zero) << what;
      for (const std::string& m : empty)
        for (const char* error : {"Overflow", "Type mismatch", "Division by zero", "Invalid procedure call"})
          EXPECT_EQ(m.find(error), std::string::npos) << what << ": " << m;
    }
  }
}
