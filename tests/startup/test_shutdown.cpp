/*
 * Tests what Exit, closing the window and Re-Start do to a program that has finished its start-up.
 * A test starts the form against the simulator or in demo mode, queues the answers to the coming
 * questions, and only then triggers the action, because the handler asks its questions before it
 * returns. The outcome is read from state shared through the fixture: the count of program ends,
 * the recorded messages, the log, the data folder and the sweep flags. Exit during a sweep takes
 * two stages, a request made inside the loop and the real end after it.
 */
#include <QTimer>

#include "link/DemoSelect.h"
#include "mainwindow/notices.h"
#include "startup_fixture.h"

namespace startuptest {
namespace {

constexpr char kExitQuestion[] = "Close Program and Exit?";
constexpr char kCloseQuestion[] =
    "This will exit the program without saving the current calibration. Continue? ";
constexpr char kRestartQuestion[] =
    "This will re-start the program and any Cal data will be lost. Continue?";
constexpr char kReconnect[] = "Disconnect and re-connect the USB lead. Click OK when Ready";

class ShutdownTest : public StartupTest {
 protected:
  Form1& StartWithSimulator() {
    UseSimulator();
    Form1& f = MakeForm();
    f.Form_Load();
    EXPECT_EQ(ended, 0);
    // Drops the messages of the start-up, so that Messages() in a test holds just what its own
    // action showed.
    ui.backend.Clear();
    return f;
  }
  Form1& StartInDemoMode() {
    ui.backend.AnswerMsgBox(ui::vbIgnore);
    // Queued before Form_Load, which blocks in the modal dialog: the timer fires once that dialog
    // runs its event loop. No option is chosen here, so the dialog's preset one stands.
    QTimer::singleShot(0, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<DemoSelect*>(w); d && d->isVisible()) d->Command1->click();
    });
    Form1& f = MakeForm(false);
    f.Form_Load();
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(Link().DemoActive);
    ui.backend.Clear();
    return f;
  }
  // The name comes from the last four digits of the instrument's serial number: 17R23/00101 gives
  // 0101.
  std::string Log() const { return ReadFile(LogPath("0101-log.txt")); }
  // Tests the link by opening the device again, which succeeds only once the program has given up
  // its handle. The new handle is closed at once so that the check doesn't hold the device itself.
  bool LinkClosed() const {
    FT_HANDLE h = 0;
    if (FT_OpenEx("FT240X USB FIFO", FT_OPEN_BY_DESCRIPTION, &h) != FT_OK) return false;
    FT_Close(h);
    return true;
  }
};

TEST_F(ShutdownTest, ExitNoRunsOn) {
  Form1& f = StartWithSimulator();
  ui.backend.AnswerMsgBox(ui::vbNo);
  f.Exit->trigger();
  EXPECT_EQ(ended, 0);
  // ASSERT rather than EXPECT: the lines below dereference the result of FindMessage, which is
  // null when the message was not shown.
  ASSERT_EQ(Messages(), std::vector<std::string>{kExitQuestion});
  EXPECT_EQ(FindMessage(kExitQuestion)->title, "ZID Idirazu Exit");
  EXPECT_EQ(FindMessage(kExitQuestion)->style, ui::vbYesNo);
  EXPECT_TRUE(f.Timer1.isActive());
  EXPECT_FALSE(Sweep().ShutdownRequested);
  EXPECT_FALSE(ShuttingDown().isVisible());
  EXPECT_FALSE(fs::exists(dataDir / "DefCal.cal"));
  EXPECT_EQ(Count(Log(), "Shut down. "), 0u);
}

TEST_F(ShutdownTest, ExitYesSavesLogsAndEnds) {
  Form1& f = StartWithSimulator();
  ui.backend.AnswerMsgBox(ui::vbYes);
  f.Exit->trigger();
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(fs::exists(dataDir / "DefCal.cal"));
  // rfind with position 0 looks only at the start of the text, so this is a prefix test.
  EXPECT_EQ(ReadFile(dataDir / "DefCal.cal").rfind("\"calfile04\"", 0), 0u);
  EXPECT_NE(Log().find("\r\nShut down. Sweep Off. "), std::string::npos) << Log();
  EXPECT_TRUE(LinkClosed());
}

TEST_F(ShutdownTest, ExitDuringSweepEndsOnlyAfterTheLoopReturns) {
  Form1& f = StartWithSimulator();
  SweepState& sweep = Sweep();
  sweep.SweepIdle = false;
  sweep.SweepRunning = true;
  ui.backend.AnswerMsgBox(ui::vbYes);
  bool chosen = false;
  ui.backend.onDoEvents = [&] {
    if (chosen) return;
    // Set before the trigger, so that events pumped by the Exit handler itself can't choose Exit a
    // second time.
    chosen = true;
    f.Exit->trigger();  // chosen while the loop lets events run
  };
  // The sweep loop: events between points, until SweepRunning is cleared.
  int passes = 0;
  // The limit of 10 keeps the test from hanging if Exit fails to clear SweepRunning; the count of
  // passes then shows the failure.
  while (sweep.SweepRunning && passes < 10) {
    ++passes;
    ui::DoEvents();
    EXPECT_TRUE(ShuttingDown().isVisible());
    EXPECT_EQ(ShuttingDown().Label1->text(), "Shutting Down. Please Wait.");
    // Still inside the loop, so nothing may be ended, saved or logged yet.
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(fs::exists(dataDir / "DefCal.cal"));
    EXPECT_EQ(Count(Log(), "Shut down. "), 0u);
  }
  EXPECT_EQ(passes, 1);
  EXPECT_TRUE(sweep.ShutdownRequested);
  // What the START handler does after its loop.
  sweep.SweepIdle = true;
  RunHandler([&] {
    ShuttingDown().hide();
    f.ShutDownProgram();
  });
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(fs::exists(dataDir / "DefCal.cal"));
  EXPECT_EQ(Count(Log(), "Shut down. Sweep Off. "), 1u);
}

TEST_F(ShutdownTest, ExitInDemoModeLogsButSavesNothing) {
  Form1& f = StartInDemoMode();
  ui.backend.AnswerMsgBox(ui::vbYes);
  f.Exit->trigger();
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(fs::exists(dataDir / "DefCal.cal"));
  EXPECT_EQ(Count(Log(), "Shut down. Sweep Off. "), 1u);
}

struct CloseRow {
  const char* name;
  bool demo;
  // Also used as a condition: vbYes and vbNo are nonzero, so 0 queues no answer and expects an
  // empty message list.
  int answer;  // 0: no question expected
  bool ends;
};

class CloseBox : public ShutdownTest, public ::testing::WithParamInterface<CloseRow> {};

TEST_P(CloseBox, NeverSavesNorLogs) {
  const CloseRow& r = GetParam();
  Form1& f = r.demo ? StartInDemoMode() : StartWithSimulator();
  // Taken after the start-up, whose own line is thus in both copies; anything close() logged would
  // make them differ.
  const std::string before = Log();
  if (r.answer) ui.backend.AnswerMsgBox(r.answer);
  f.close();
  EXPECT_EQ(ended, r.ends ? 1 : 0);
  EXPECT_EQ(Messages(), r.answer ? std::vector<std::string>{kCloseQuestion}
                                 : std::vector<std::string>{});
  EXPECT_EQ(f.isVisible(), !r.ends);
  EXPECT_FALSE(fs::exists(dataDir / "DefCal.cal"));
  EXPECT_EQ(Log(), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, CloseBox,
                         ::testing::Values(CloseRow{"instrumentNo", false, ui::vbNo, false},
                                           CloseRow{"instrumentYes", false, ui::vbYes, true},
                                           CloseRow{"demoAsksNothing", true, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShutdownTest, ReStartRefusedInDemoMode) {
  Form1& f = StartInDemoMode();
  f.ReStart->trigger();
  EXPECT_EQ(Messages(), std::vector<std::string>{"This function is not available in demo mode."});
  EXPECT_TRUE(f.Timer1.isActive());
  EXPECT_FALSE(MainWin().SkipWindowScaling);
  // The one line is from the first start; a second would mean that the start-up ran again.
  EXPECT_EQ(Count(Log(), "System Started: "), 1u);
}

TEST_F(ShutdownTest, ReStartNoChangesNothing) {
  Form1& f = StartWithSimulator();
  ui.backend.AnswerMsgBox(ui::vbNo);
  f.ReStart->trigger();
  EXPECT_EQ(Messages(), std::vector<std::string>{kRestartQuestion});
  EXPECT_EQ(FindMessage(kRestartQuestion)->title, "Re-Start Program");
  EXPECT_TRUE(f.Timer1.isActive());
  EXPECT_FALSE(MainWin().SkipWindowScaling);
}

TEST_F(ShutdownTest, ReStartCancelEnablesBothTimers) {
  Form1& f = StartWithSimulator();
  // Timer2 must be off here, or finding it active at the end would prove nothing about Cancel.
  ASSERT_FALSE(f.Timer2.isActive());
  // Answers are used in the order queued: Yes to the restart question, then Cancel to the
  // reconnect prompt.
  ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbCancel);
  f.ReStart->trigger();
  EXPECT_EQ(Messages(), (std::vector<std::string>{kRestartQuestion, kReconnect}));
  EXPECT_EQ(FindMessage(kReconnect)->style, ui::vbOKCancel);
  EXPECT_TRUE(f.Timer1.isActive());
  EXPECT_TRUE(f.Timer2.isActive());
  EXPECT_EQ(Count(Log(), "System Started: "), 1u);
}

TEST_F(ShutdownTest, ReStartRunsTheStartUpAgainWithoutScaling) {
  Form1& f = StartWithSimulator();
  // As if the first start had scaled the layout for a large screen.
  f.ScaleMainWindow(1920 * 15, 1080 * 15);
  // A copy, to compare with the layout after the restart: scaling a second time would change the
  // sizes.
  const layout::MainLayout scaled = f.Layout();
  Sweep().SweepRunning = true;  // the STOP handler clears it first
  ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbOK);
  f.ReStart->trigger();
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(Sweep().SweepRunning);
  EXPECT_TRUE(MainWin().SkipWindowScaling);
  // One restore from the first start and one from the restart.
  EXPECT_EQ(restores, 2);
  EXPECT_EQ(f.Layout().window.Width, scaled.window.Width);
  EXPECT_EQ(f.Layout()[layout::ManTrigButton].Height, scaled[layout::ManTrigButton].Height);
  // A second start line follows the first, with no shut-down between.
  const std::string log = Log();
  EXPECT_EQ(Count(log, "System Started: "), 2u);
  EXPECT_EQ(Count(log, "Shut down. "), 0u);
  // Each start line opens with a space and a line break, the first one at the very top of the log.
  EXPECT_EQ(Count(log, " \r\nSystem Started: "), 2u);
  EXPECT_EQ(f.PanelText(1), "17R23/00101");
}

}  // namespace
}  // namespace startuptest
