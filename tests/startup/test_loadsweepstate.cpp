// A calibration/status file loaded against the simulator: the trigger mode
// it was saved with becomes the instrument's, and the sweep status it was
// saved with (during a sweep) does not stand for the idle program's.
#include <QPushButton>
#include <QRadioButton>
#include <string>

#include "calibration/Calibration.h"
#include "startup_fixture.h"
#include "state/sweepstate.h"
#include "tests/tavrin_invariants.h"

namespace startuptest {
namespace {

class LoadSweepStateTest : public StartupTest {
 protected:
  Form1& Start() { return StartWithoutDownload(); }

  void SaveCal(Form1& f, const std::string& name) {
    ui.backend.AnswerSaveFile((dataDir / name).string());
    f.SaveCal->trigger();
    ASSERT_TRUE(fs::exists(dataDir / name));
  }
  void LoadCal(Form1& f, const std::string& name) {
    ui.backend.AnswerOpenFile((dataDir / name).string());
    f.LoadCal->trigger();
  }
};

struct TriggerCase {
  const char* name;
  QRadioButton* Form1::*saved;    // the mode the file is saved in
  QRadioButton* Form1::*current;  // the mode the instrument is in at the load
  int savedMode;
};

TEST_F(LoadSweepStateTest, TheFilesTriggerModeIsSentToTheInstrument) {
  const TriggerCase cases[] = {
      {"free run file, manual instrument", &Form1::FreeRun, &Form1::ManTrigger, 0},
      {"manual file, free-running instrument", &Form1::ManTrigger, &Form1::FreeRun, 4},
      {"+edge file, -edge instrument", &Form1::PosTrigger, &Form1::NegTrigger, 1},
  };
  simulator::Simulator& s = UseSimulator();
  Form1& f = Start();
  for (const TriggerCase& c : cases) {
    SCOPED_TRACE(c.name);
    (f.*c.saved)->click();
    SaveCal(f, "trigger.cal");
    (f.*c.current)->click();
    ASSERT_NE(s.instrument().State().triggerMode, c.savedMode);
    LoadCal(f, "trigger.cal");
    EXPECT_TRUE(ui.backend.ShownMessages().empty());
    EXPECT_EQ(s.instrument().State().triggerMode, c.savedMode);
    EXPECT_EQ(Sweep().TriggerMode, c.savedMode);
    EXPECT_TRUE((f.*c.saved)->isChecked());
    ui.backend.Clear();
  }
}

// The instrument left in manual trigger by the user, a free-run file loaded:
// START sweeps, where the loop would have waited on a trigger nobody gives.
TEST_F(LoadSweepStateTest, StartSweepsAfterAFreeRunFileLoadedInManualTrigger) {
  UseSimulator();
  Form1& f = Start();
  CalibrationWindow().Command1->click();  // the plan entered: START asks for one
  Cal().ErrorTerms.ERTRe().fill(1);       // and for a calibration: unit tracking
  Cal().CalOn = Cal().CalS11 = true;
  SaveCal(f, "free.cal");
  f.ManTrigger->click();
  LoadCal(f, "free.cal");
  ui.backend.Clear();
  // Stopped once the instrument has begun a second sweep, or after a minute.
  const int64_t until = platform::clock::Now() + 60000;
  ui.backend.onDoEvents = [&] {
    if (Count(sim->instrument().LogText(), "sweep 2 ") > 0 || platform::clock::Now() > until)
      f.StopMeasurement->click();
  };
  f.StartMeasurement->click();
  ui.backend.onDoEvents = nullptr;
  EXPECT_EQ(Count(sim->instrument().LogText(), "sweep 2 "), 1u);
  for (const std::string& m : ui.backend.ShownMessages()) ADD_FAILURE() << m;
}

// Saved during a sweep, the file says "SWEEP ON"; loaded with no sweep
// running, the status in force stays "Sweep Off" (what a time-domain graph's
// redraw, the diagnostics log and the calibration's log line show).
TEST_F(LoadSweepStateTest, ASweepsStatusInTheFileDoesNotStandAfterTheLoad) {
  UseSimulator();
  Form1& f = Start();
  Sweep().SweepStatusText = "SWEEP ON";  // as while a sweep runs
  SaveCal(f, "during.cal");
  Sweep().SweepStatusText = "Sweep Off";
  LoadCal(f, "during.cal");
  EXPECT_EQ(Sweep().SweepStatusText, "Sweep Off");
  for (const std::string& m : kxinv::StatusPanelMismatches(f)) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace startuptest
