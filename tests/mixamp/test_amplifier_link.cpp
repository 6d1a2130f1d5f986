// TavrinLink's build of the amplifier windows against the simulator's
// amplifier: the P1dB levels 0 to -20 dBm with the gain at -20 dBm, its own
// frequency limit and question for a calibration at another point, AM to
// PM's own limit text, and neither a demo refusal nor the overload watch.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <map>
#include <memory>

#include "calibration/calsolvers.h"
#include "calibration/calsteps.h"
#include "link/cwtiming.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "link/tables.h"
#include "mixamp/AMtoPM.h"
#include "mixamp/ampreading.h"
#include "mixamp/P1dBForm.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/resultchart.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "simulator/simulator.h"
#include "state/calstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "tests/bench_operator.h"
#include "tests/qt_app.h"

static_assert(KX_TAVRINLINK_BUILD, "this test runs against TavrinLink's build");

namespace {

namespace ui = platform::ui;
using simulator::Connection;

class Bench : public ui::ScriptedBackend {
 public:
  std::map<std::string, std::function<void()>> onMessage;
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    if (auto it = onMessage.find(prompt); it != onMessage.end()) it->second();
    return ScriptedBackend::MsgBox(prompt, style, title);
  }
};

class AmplifierLink : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kxtest::App(); }
  void SetUp() override {
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<InstrumentTablesState>();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<OverloadHooks>();
    platform::ResetModuleState<StatusPanels>();
    bench.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    bench.AutoAcknowledgeOkOnly(true);
    ui::SetBackend(&bench);
    platform::SetDeviceProvider(&sim);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    inst().SetNoise(false);
    inst().SetPointTimeUs(100);
    amplifier.s11 = 0.03;
    amplifier.s22 = 0.04;
    inst().SetAmplifier(amplifier);
    // The operator connects what each prompt asks for.
    operator_ = std::make_unique<kxtest::OperatorScope>(inst());
    OverloadHost().Beep = [this] { ++beeps; };

    SweepPlanState& p = Plan();
    p.FreqStart = 1e8;
    p.FreqStep = 25e6;
    p.NumPoints = 21;
    p.FreqStop = 6e8;
    p.FreqMax = 6.02e9;
    p.TestLevel = -10;
    SetupStartTables();
    LoadLevelTables();
    ASSERT_EQ(LoadFreqSweep(), PlanDownload::Loaded);
    Senders().IFBWIndexSet = 3;
    SetBandwidth();
    inst().SetConnection(Connection::kCablesJoined);
    ASSERT_EQ(ThruCal(), StepResult::Completed);
    CalcResponseIsoTerms(false);
    Cal().CalOn = Cal().CalS21 = true;
    bench.Clear();
  }
  void TearDown() override {
    operator_.reset();
    delete &P1dBFormWindow();
    delete &AMtoPMWindow();
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
    ui::SetBackend(nullptr);
  }
  simulator::Instrument& inst() { return sim.instrument(); }
  static void Type(QLineEdit* box, const char* text) { box->setText(text); }

  platform::clock::VirtualScope clock{1000, 0};
  Bench bench;
  std::unique_ptr<kxtest::OperatorScope> operator_;
  simulator::Simulator sim;
  simulator::AmplifierModel amplifier;
  int beeps = 0;
};

// 21 levels: the references stop at index 20, the gain is that of -20 dBm,
// and the search and fit stay within 0..20. The 1 dB point of the default
// amplifier (-9 dBm in) lies inside the shorter list.
TEST_F(AmplifierLink, P1dBRunsTwentyOneLevelsFrom0To20) {
  P1dBForm& w = P1dBFormWindow();
  Type(w.Text1, "350");
  w.Command5->click();
  ASSERT_TRUE(w.CalDone);
  for (int k = 0; k <= 20; ++k) EXPECT_NEAR(w.RefThru->Re[10][k], 1, 2e-3) << k;
  EXPECT_EQ(w.RefThru->Re[10][21], 0);
  w.Command1->click();
  EXPECT_NEAR(w.P1dBResult, amplifier.p1dbOutDbm, 0.3);
  EXPECT_NEAR(w.GainResult, simulator::AmplifierGainDb(amplifier, -20), 0.3);
  EXPECT_FLOAT_EQ(w.GainResult, static_cast<float>(w.LevelGain[20]));
  const auto& gains = w.NTGraph1->Elements()[0].Points;
  ASSERT_EQ(gains.size(), 21u);
  EXPECT_NEAR(gains.back().x, 0, 0.3);  // the top level is 0 dBm
}

// Yes goes on at a point the calibration did not cover.
TEST_F(AmplifierLink, P1dBAsksAboutACalibrationAtAnotherPointAndGoesOn) {
  P1dBForm& w = P1dBFormWindow();
  Type(w.Text1, "350");
  w.Command5->click();
  Type(w.Text1, "400");
  bench.Clear();
  bench.AnswerMsgBox(ui::vbYes);
  w.Command1->click();
  EXPECT_EQ(bench.ShownMessages(),
            (std::vector<std::string>{"Cal Not at Correct Freq. Continue?", "Connect DUT"}));
  // Measured, against no reference: every gain sits at the floor, alike, so
  // the fit has no solution.
  EXPECT_EQ(w.LevelGain[0], -200);
  EXPECT_EQ(w.Text4->text().toStdString(), "100.00 ?");
}

TEST_F(AmplifierLink, OwnFrequencyLimitsAndNoDemoRefusal) {
  Link().DemoActive = true;  // refused in Tavrin only
  P1dBForm& p = P1dBFormWindow();
  Type(p.Text1, "8192.0001");
  p.Command1->click();
  Type(p.Text1, "8192");
  p.Command1->click();
  AMtoPM& a = AMtoPMWindow();
  Type(a.Text1, "6020.5");
  a.Command5->click();
  EXPECT_EQ(bench.ShownMessages(),
            (std::vector<std::string>{"Max Freq is 8192 MHz", "Test Frequency Outisde Cal Range",
                                      "Max Freq exceeded"}));
}

TEST_F(AmplifierLink, NoOverloadWatch) {
  amplifier.gainDb = 30;
  amplifier.p1dbOutDbm = 25;
  inst().SetAmplifier(amplifier);
  std::vector<std::string> panel3;
  MainStatusPanels().SetText = [&](int n, const std::string& t) {
    if (n == 3) panel3.push_back(t);
  };
  P1dBForm& w = P1dBFormWindow();
  Type(w.Text1, "350");
  w.Command5->click();
  w.Command1->click();
  AMtoPM& a = AMtoPMWindow();
  Type(a.Text1, "350");
  a.Command5->click();
  a.Command1->click();
  EXPECT_EQ(beeps, 0);
  EXPECT_EQ(std::count(panel3.begin(), panel3.end(), "Port 2 Overload!"), 0);
  // The port-2 receiver saw more than 7 (held at its full scale, 8.192).
  const double f = Plan().FreqStart + a.TestPoint * Plan().FreqStep;
  EXPECT_GT(a.LevelPout[0], amp::ReceiverLevelDbm(a.LevelTable, f, kOverloadLevel * 1e4));
}

}  // namespace
