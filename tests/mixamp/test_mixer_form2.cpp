// MixerForm2 against the simulator's mixer and bench with the fake Vexa LO
// source: the plan, the two through calibrations, the two runs, the scale
// box, the results file and page 2 of the calibration file.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "chart_rows.h"
#include "chart_texts.h"
#include "instruments_fixture.h"
#include "mixer_values.h"
#include "link/pointreaders.h"
#include "link/link.h"
#include "link/senders.h"
#include "mixamp/MixerForm2.h"
#include "mixamp/mixercalvalues.h"
#include "platform/formcontrols.h"
#include "platform/ftd2xx.h"
#include "platform/resultchart.h"
#include "platform/textfile.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "tests/bench_operator.h"
#include "tests/faultproxy.h"

namespace mixer2 {
namespace {
namespace ui = platform::ui;
using simulator::Connection;

// The row of List1 that holds this LO source, which is also the first value under [instruments] in
// the saved page. The plan refusals below sit just past its limits: 17.5 and -16 dBm, 8001 MHz.
constexpr int kVexa = 4;  // 0.3 MHz .. 8 GHz, -15 .. 17 dBm
constexpr int kSensor = 3;
constexpr char kNoLo[] =
    "LO Source/Power level measurement method not selected or not connected. See Instruments drop down menu.";
constexpr char kRfOutsideVna[] = "LO Frequency range results in an RF outside the capability of the VNA.";

// The process id in the name keeps two test processes running at once from writing to the same
// file. The file is not created here, and whoever uses the path removes it.
std::filesystem::path TempFile(const std::string& stem) {
  return std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ".cal");
}
// Binary mode keeps the CR LF pairs as they are on disk, which the offsets and replacements in the
// page 2 tests count on.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
// Magnitude of a complex ratio in dB, phase ignored: a ratio of 0.05 gives about -26 dB. The LO
// results are plain amplitudes, so the tests take 20 log10 of those directly.
double Db(double re, double im) { return 20 * std::log10(std::hypot(re, im)); }
// The receiver words' resolution at the leak's -36 dBm: a few counts in a
// few thousand.
constexpr double kTolDb = 0.05;

// Fixture that drives the window through its boxes and buttons as a user would. The usual order is
// Select, ApplyPlan, Calibrate, Measure: the plan needs a connected source, the calibrations need
// a plan, and the runs need both calibrations.
class Isolation : public InstrumentsTest {
 public:
  void SetUp() override {
    InstrumentsTest::SetUp();
    // Both module states are reset before the window is built, so that settings from an earlier
    // test, such as the averages count some tests raise to 4, do not carry over.
    platform::ResetModuleState<MixerForm1Hooks>();
    platform::ResetModuleState<SweepState>();
    // With noise off and ideal error terms, what is left between a reading and the model is the
    // receiver's resolution, so kTolDb can stay tight.
    inst.SetNoise(false);
    inst.SetErrorModel(simulator::IdealErrorModel());
    // At -10 dBm, the model's 26 dB from RF to IF leaves a leak of -36 dBm, the level kTolDb is
    // chosen for.
    Plan().TestLevel = -10;
    Plan().IFBWIndex = 0;
    m = std::make_unique<MixerForm2>(nullptr, w.get());
    // The user connects what the prompts ask for, the mixer as the run's
    // picture shows it, as sim mode's operator does.
    bench_ = std::make_unique<kxtest::OperatorScope>(inst);
  }
  void TearDown() override {
    // The operator goes first and the window second, while inst and w, which they were built on,
    // still exist in the base fixture.
    bench_.reset();
    m.reset();
    InstrumentsTest::TearDown();
  }
  // Connects the LO source and the power sensor that a plan needs. -1 is the set value of these
  // flags and 0 the cleared one. A failed ASSERT in here leaves this helper, not the test that
  // called it.
  void Select() {
    Apply(kVexa, kSensor);
    ASSERT_EQ(S().LOSourceConnected, -1);
  }
  // What gets typed into the plan's boxes, kept as text so that a test can enter values such as
  // 2.5 or 0.29 unchanged. The defaults give 100, 1550 and 3000 MHz in both sweeps with a 10 MHz
  // IF and the LO on the low side.
  struct Boxes {
    const char *rfStart = "100", *rfStop = "3000", *rfIF = "10", *loStart = "100", *loStop = "3000",
               *loIF = "10", *points = "3", *level = "10";
    bool rfHi = false, loHi = false;
  };
  // The plan Apply; the last message it shows, "" for none.
  std::string ApplyPlan(const Boxes& b, int answer = 0) {
    // The boxes are filled before the backend is cleared, because a change in the RF start box can
    // itself show a message, and that one must not count as the plan's.
    m->Text1->setText(b.rfStart);
    m->Text2->setText(b.rfStop);
    m->Text5->setText(b.rfIF);
    m->Text3->setText(b.loStart);
    m->Text4->setText(b.loStop);
    m->Text6->setText(b.loIF);
    m->Text7->setText(b.points);
    m->Text8->setText(b.level);
    m->Check1->setChecked(b.rfHi);
    m->Check2->setChecked(b.loHi);
    ui.backend.Clear();
    // An answer is needed once a plan is in force, since Apply then asks before replacing it. On a
    // fresh window the default 0 queues nothing.
    if (answer) ui.backend.AnswerMsgBox(answer);
    m->Command3->click();
    std::string last;
    // The question about replacing the plan is passed over, so the result is the last refusal or
    // warning, and an empty string means the plan was accepted.
    for (const std::string& t : Messages())
      if (t.find("Do you wish") == std::string::npos) last = t;
    return last;
  }
  // Runs both through calibrations, RF first. Each click brings up a prompt that takes the queued
  // OK, and the bench operator then makes the connection the prompt asks for, which is checked
  // after each one.
  void Calibrate() {
    ui.backend.AnswerMsgBox(ui::vbOK);
    m->Command1->click();
    EXPECT_EQ(inst.CurrentConnection(), Connection::kCablesJoined);
    ui.backend.AnswerMsgBox(ui::vbOK);
    m->Command2->click();
    EXPECT_EQ(inst.CurrentConnection(), Connection::kLoCableOnPort2);
  }
  // Runs RF and LO to IF with Command4, then LO to RF with Command6, each after its own prompt.
  // The two runs need different mixer ports on port 2, so the connection is checked after each.
  void Measure() {
    ui.backend.AnswerMsgBox(ui::vbOK);
    m->Command4->click();
    EXPECT_EQ(inst.CurrentConnection(), Connection::kMixerIfOnPort2);
    ui.backend.AnswerMsgBox(ui::vbOK);
    m->Command6->click();
    EXPECT_EQ(inst.CurrentConnection(), Connection::kMixerRfOnPort2);
  }
  // Counts log entries equal to the whole command, case included, so that YU and Yu are counted
  // apart. Clear the log first to count one run alone.
  int Count(const std::string& command) {
    int n = 0;
    for (const auto& e : inst.Log()) n += e.bytes == command;
    return n;
  }
  // The window shows a step as done by its button's colour, so this compares that colour with the
  // current display colours instead of a fixed value.
  bool Active(QPushButton* b) {
    return platform::controls::BackColour(*b) == DisplayColours().ButtonActiveColour;
  }

 protected:
  std::unique_ptr<MixerForm2> m;
  std::unique_ptr<kxtest::OperatorScope> bench_;
};

// ------------------------------------------------------------------- the plan
TEST_F(Isolation, ApplyWithoutInstrumentsRefusesAndTheRfStartBoxWarns) {
  ui.backend.Clear();
  m->Text1->setText("200");
  m->Command3->click();
  // The same text comes twice: first from the change in the RF start box, then from the Apply
  // click.
  EXPECT_EQ(Messages(), (std::vector<std::string>{kNoLo, kNoLo}));
  EXPECT_EQ(m->MixIsoPlanSet, 0);
}

TEST_F(Isolation, PlanFieldsStepsAndClampedCounts) {
  Select();
  Boxes b;
  b.points = "2";
  b.rfHi = true;
  ASSERT_EQ(ApplyPlan(b), "");
  // The step is the span divided by the points less one: (3000 - 100) / (2 - 1) = 2900 MHz.
  EXPECT_EQ(m->MixIsoRFStep, 2900e6);
  EXPECT_EQ(m->MixIsoLOStep, 2900e6);
  const MixIsoPoint& r = m->MixIsoRFPlan[1];
  EXPECT_EQ(r.RFFreq, 3000e6);
  // High side in the RF sweep puts the LO one IF above the RF: 3000 + 10 = 3010 MHz.
  EXPECT_EQ(r.LOFreq, 3010e6);
  EXPECT_EQ(r.HiSide, 1);
  EXPECT_EQ(r.LOLevel, 10);
  EXPECT_EQ(m->MixIsoLOPlan[1].RFFreq, 3010e6);  // LO sweep, low side: RF = LO + IF
  EXPECT_TRUE(Active(m->Command3));
  // The count is held to 2..201, and the box is rewritten with the value used. Halves go to the
  // even neighbour, so 2.5 becomes 2 while 3.5 becomes 4.
  for (auto [typed, shown] : {std::pair{"1", "2"}, {"500", "201"}, {"2.5", "2"}, {"3.5", "4"}}) {
    b.points = typed;
    ASSERT_EQ(ApplyPlan(b, ui::vbYes), "") << typed;
    EXPECT_EQ(m->Text7->text().toStdString(), shown);
    EXPECT_EQ(m->MixIsoPointCount, std::stoi(shown));
  }
}

TEST_F(Isolation, HighSideLoSweepAndTheVnaRangeOfItsRf) {
  Select();
  Boxes b;
  b.loHi = true;
  ASSERT_EQ(ApplyPlan(b), "");
  // In the LO sweep the RF follows from the LO. High side means RF = LO - IF, so 100 - 10 = 90 MHz
  // at the start and 3000 - 10 = 2990 MHz at the end.
  EXPECT_EQ(m->MixIsoLOPlan[0].RFFreq, 90e6);
  EXPECT_EQ(m->MixIsoLOPlan[2].RFFreq, 2990e6);
  b.loStart = "5";
  EXPECT_EQ(ApplyPlan(b, ui::vbYes), kRfOutsideVna);  // RF -5 MHz
  EXPECT_EQ(m->MixIsoLOPlan[0].RFFreq, 90e6);          // the old plan stays
  // The same 5 MHz start is accepted on the low side, where the RF is 5 + 10 = 15 MHz.
  b.loHi = false;
  ASSERT_EQ(ApplyPlan(b, ui::vbYes), "");
  EXPECT_EQ(m->MixIsoLOPlan[0].RFFreq, 15e6);
  EXPECT_EQ(m->MixIsoLOPlan[2].RFFreq, 3010e6);
}

// One edit to the default boxes and the message it must bring. An empty message marks a plan that
// has to be accepted.
struct PlanRefusal {
  const char* name;
  std::function<void(Isolation::Boxes&)> edit;
  const char* message;
};
class IsolationPlanChecks : public Isolation, public testing::WithParamInterface<PlanRefusal> {};
TEST_P(IsolationPlanChecks, Message) {
  Select();
  Boxes b;
  GetParam().edit(b);
  EXPECT_EQ(ApplyPlan(b), GetParam().message);
  // A refused plan leaves the set flag at 0 on this fresh window, and an accepted one makes it -1.
  EXPECT_EQ(m->MixIsoPlanSet, *GetParam().message ? 0 : -1);
}
// Some edits break two limits at once, and the message expected is that of the swept range itself.
// RF 0.29 MHz would also put the LO at -9.71 MHz, and LO 8001 MHz would put the RF at 8011 MHz.
// LoRfAboveVna keeps its LO within the source's range, so only the derived RF of 6005 + 10 = 6015
// MHz is at fault.
INSTANTIATE_TEST_SUITE_P(
    Mixer2, IsolationPlanChecks,
    testing::Values(
        PlanRefusal{"LevelHigh", [](auto& b) { b.level = "17.5"; }, "LO Level outside capability of source selected."},
        PlanRefusal{"LevelLow", [](auto& b) { b.level = "-16"; }, "LO Level outside capability of source selected."},
        PlanRefusal{"LoAbove", [](auto& b) { b.loStop = "8001"; },
                    "LO Frequency range outside the capability of the selected LO source."},
        // The range checks take each sweep's ends whichever box holds them.
        PlanRefusal{"LoReversedAbove", [](auto& b) { b.loStart = "8001", b.loStop = "100"; },
                    "LO Frequency range outside the capability of the selected LO source."},
        PlanRefusal{"RfBelow", [](auto& b) { b.rfStart = "0.29"; },
                    "RF Frequency range outside the capability of the VNA."},
        PlanRefusal{"RfReversedAbove", [](auto& b) { b.rfStart = "6010.1", b.rfStop = "100"; },
                    "RF Frequency range outside the capability of the VNA."},
        PlanRefusal{"RfLoBelowSource", [](auto& b) { b.rfStart = "10"; },  // LO 0 MHz
                    "RF Frequency range results in an LO outside the capability of the selected LO source."},
        PlanRefusal{"LoRfAboveVna", [](auto& b) { b.loStop = "6005"; }, kRfOutsideVna},
        PlanRefusal{"ReversedSweepsApply", [](auto& b) { b.rfStart = "3000", b.rfStop = "100"; }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Isolation, NoToReApplyRestoresTheBoxesYesAsksForTheCalibrationsAgain) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  Calibrate();
  Boxes other;
  other.rfStart = "500";
  other.points = "7";
  // Answering No puts the boxes back to the plan in force and leaves its calibrations valid.
  ApplyPlan(other, ui::vbNo);
  EXPECT_EQ(m->Text1->text(), "100");
  EXPECT_EQ(m->Text7->text(), "3");
  EXPECT_EQ(m->MixIsoLOThruDone, -1);
  // Answering Yes drops the calibrations, because they were taken at the old plan's frequencies
  // and hold one value for each of its points. The runs are then refused until both are done
  // again.
  ApplyPlan(other, ui::vbYes);
  EXPECT_EQ(m->MixIsoPointCount, 7);
  EXPECT_EQ(m->MixIsoRFThruDone, 0);
  EXPECT_FALSE(Active(m->Command1));
  ui.backend.Clear();
  m->Command4->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Calibration not complete."});
}

// ------------------------------------------------------------------- the runs
TEST_F(Isolation, RunsReturnTheModelsThreeIsolations) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  Calibrate();
  ASSERT_TRUE(Active(m->Command1));
  ASSERT_TRUE(Active(m->Command2));
  // After both calibrations the chart keeps the last one's range.
  Measure();
  // The model gives its isolations as positive dB, hence the minus signs. The results are already
  // relative to the through calibrations, so they compare directly with the model.
  const simulator::MixerModel model;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(Db(m->MixIsoRFtoIF.re[k], m->MixIsoRFtoIF.im[k]), -model.rfToIfDb, kTolDb) << k;
    EXPECT_NEAR(20 * std::log10(m->MixIsoLOtoIF[k]), -model.loToIfDb, kTolDb) << k;
    EXPECT_NEAR(20 * std::log10(m->MixIsoLOtoRF[k]), -model.loToRfDb, kTolDb) << k;
  }
  const auto range = m->NTGraph1->GetRange();
  EXPECT_EQ(range.YMin, -35);
  EXPECT_EQ(range.YMax, 15);
  EXPECT_EQ(range.XMin, 100);
  EXPECT_EQ(range.XMax, 3000);
  const auto& e = m->NTGraph1->Elements();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].Name, "RF to IF");
  EXPECT_EQ(e[1].Name, "LO to IF");
  EXPECT_EQ(e[2].Name, "LO to RF");
  EXPECT_EQ(e[2].Colour, 124 + 256 * 124);
  EXPECT_EQ(e[0].Points.size(), 3u);
  // Index 1 is the middle point, 1550 MHz. The element holds the measured -38 dB although the
  // range above ends at -35, so the scale does not alter the stored points.
  EXPECT_NEAR(e[2].Points[1].y, -model.loToRfDb, kTolDb);
}

// The isolation chart at the window's own size keeps its numbers whole beside
// its three named lines.
TEST_F(Isolation, ChartShownKeepsWholeNumbers) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  Calibrate();
  Measure();
  // Showing the window and processing events lets the layout settle at its real size, which
  // decides whether the axis numbers fit.
  m->show();
  QApplication::processEvents();
  const std::vector<std::string> texts = kxtest::ChartTexts(*m->NTGraph1);
  // More than six texts means there are axis numbers besides the three line names, so the loop
  // below has something to check.
  EXPECT_GT(texts.size(), 6u);
  for (const std::string& t : texts) EXPECT_FALSE(kxtest::Cut(t)) << t;
  EXPECT_EQ(kxtest::LegendEntries(*m->NTGraph1),
            (std::vector<std::string>{"RF to IF", "LO to IF", "LO to RF"}));
  m->hide();
}

// A CW record that comes back short ends the run with the readers' message:
// the point it was for keeps no stale value.
TEST_F(Isolation, AShortRecordEndsTheRunWithTheReadersMessage) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  Calibrate();
  // 99 is a marker no isolation could give. Where it is still found afterwards, the run stored
  // nothing.
  m->MixIsoLOtoIF.fill(99);
  int reads = 0;
  // Dropping the waiting output at the fifth YU makes that record come back short. This falls
  // before the third point's LO level has been stored, which is why index 2 must still hold 99.
  inst.OnCommand([&](const std::string& c) {
    if (c == "YU" && ++reads == 5) inst.PurgeOutput();
  });
  ui.backend.Clear();
  Measure();
  // The hook refers to the local counter, so it has to be taken off before the test returns.
  inst.OnCommand(nullptr);
  const std::vector<std::string> shown = Messages();
  EXPECT_NE(std::find(shown.begin(), shown.end(), kShortRecordMessage), shown.end());
  EXPECT_EQ(m->MixIsoLOtoIF[2], 99);
}

// A stray byte in the reply of one CW reading, from the fault proxy in
// front of the simulator: that run ends with the readings' message, and
// the runs after it, on a sound link, give the model's isolations (the
// byte left over must not reach them).
TEST_F(Isolation, AStrayByteEndsItsRunAndTheNextRunsAreRight) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  Calibrate();
  testfault::FaultProxy proxy(sim);
  // The open handle belongs to the simulator, so it is closed before the provider changes, and the
  // link is opened again so that its traffic passes through the proxy.
  FT_Close(Link().UsbHandle);
  platform::SetDeviceProvider(&proxy);
  ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
  proxy.Arm(testfault::Insert(5, "*", "YU"));
  ui.backend.Clear();
  ui.backend.AnswerMsgBox(ui::vbOK);
  m->Command4->click();
  // Without this check the test could pass with no fault ever having been put in.
  EXPECT_TRUE(proxy.Fired());
  const std::vector<std::string> shown = Messages();
  EXPECT_NE(std::find(shown.begin(), shown.end(), kUnframedReadingMessage), shown.end());

  // Only the messages of the next runs count from here on, so those of the failed run are cleared.
  ui.backend.Clear();
  Measure();
  // Nothing but the run's own prompts: no stray box of the fault before.
  for (const std::string& t : Messages()) {
    EXPECT_EQ(t.find("discarded"), std::string::npos) << t;
    EXPECT_NE(t, "No Response");
  }
  const simulator::MixerModel model;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(Db(m->MixIsoRFtoIF.re[k], m->MixIsoRFtoIF.im[k]), -model.rfToIfDb, kTolDb) << k;
    EXPECT_NEAR(20 * std::log10(m->MixIsoLOtoIF[k]), -model.loToIfDb, kTolDb) << k;
    EXPECT_NEAR(20 * std::log10(m->MixIsoLOtoRF[k]), -model.loToRfDb, kTolDb) << k;
  }
  // The fixture closes the link on the simulator itself.
  FT_Close(Link().UsbHandle);
  // The proxy is a local object, so the simulator must be the provider again before the proxy goes
  // out of scope.
  platform::SetDeviceProvider(&sim);
  ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
}

// A reading's reply held back past the link's read time-out: that run ends
// with the short record's message, the held bytes arrive afterwards, and
// the next run neither reads them as an acknowledgement nor shows a box.
TEST_F(Isolation, ALateReplyEndsItsRunAndTheNextRunShowsNoStrayBox) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  Calibrate();
  testfault::FaultProxy proxy(sim);
  FT_Close(Link().UsbHandle);
  platform::SetDeviceProvider(&proxy);
  ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
  proxy.Arm(testfault::Stall(5, 9000, "YU"));
  ui.backend.Clear();
  ui.backend.AnswerMsgBox(ui::vbOK);
  m->Command4->click();
  EXPECT_TRUE(proxy.Fired());
  EXPECT_FALSE(Messages().empty());
  // The clock moves 10000, past the 9000 of the stall, so that the late bytes are already waiting
  // when the next run starts. That is the state this test is about.
  platform::clock::Advance(10000);  // the held bytes have come

  ui.backend.Clear();
  Measure();
  for (const std::string& t : Messages()) {
    EXPECT_EQ(t.find("discarded"), std::string::npos) << t;
    EXPECT_NE(t, "No Response");
  }
  const simulator::MixerModel model;
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(Db(m->MixIsoRFtoIF.re[k], m->MixIsoRFtoIF.im[k]), -model.rfToIfDb, kTolDb) << k;
  FT_Close(Link().UsbHandle);
  // As in the stray byte test, the provider is set back while the proxy still exists, and the link
  // is left open for the fixture to close.
  platform::SetDeviceProvider(&sim);
  ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
}

TEST_F(Isolation, EachRfReadingPutsTheLoWhereItsPointSaysFirst) {
  Select();
  Boxes b;
  b.rfHi = true;
  ASSERT_EQ(ApplyPlan(b), "");
  ui.backend.AnswerMsgBox(ui::vbOK);
  m->Command1->click();
  // The calibration ends on its last point, RF 3000 MHz with the LO on the high side, so the
  // source must be left at 3010 MHz and the plan's 10 dBm.
  EXPECT_EQ(inst.CurrentExternalLo().fHz, 3010e6);
  EXPECT_EQ(inst.CurrentExternalLo().levelDbm, 10);
}

TEST_F(Isolation, LowRfPointSendsBlockReadings) {
  Select();
  Boxes b;
  b.rfStart = "0.5";
  b.rfStop = "0.9";
  // With a 10 MHz IF the low side would need an LO of -9.5 MHz for the first point. The high side
  // gives 10.5 and 10.9 MHz, which the source can reach.
  b.rfHi = true;
  b.points = "2";
  ASSERT_EQ(ApplyPlan(b), "");
  EXPECT_EQ(m->MixIsoRFPlan[0].LowFreqFlag, 1);
  EXPECT_EQ(m->MixIsoRFPlan[1].LowFreqFlag, 1);  // at 900 kHz, as the point records
  inst.ClearLog();
  ui.backend.AnswerMsgBox(ui::vbOK);
  m->Command1->click();
  // One block reading for each of the two points, and no ordinary reading beside them.
  EXPECT_EQ(Count("Yu"), 2);
  EXPECT_EQ(Count("YU"), 0);
  EXPECT_NEAR(Db(m->MixIsoRFThru.re[0], m->MixIsoRFThru.im[0]), 0, kTolDb);
}

TEST_F(Isolation, FourAveragesMakeFourPassesWithSeparateAverages) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  Calibrate();
  // Raised only after the calibrations, so that they run as usual and the four passes belong to
  // the run alone.
  Sweep().NumAverages = 4;
  inst.ClearLog();
  ui.backend.AnswerMsgBox(ui::vbOK);
  m->Command4->click();
  // Four passes over three points make 12 readings of each kind.
  EXPECT_EQ(Count("YL"), 4 * 3);
  EXPECT_EQ(Count("Yl"), 4 * 3);
  // One averager for both kinds would mix the RF ratios with the LO levels.
  const simulator::MixerModel model;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(Db(m->MixIsoRFtoIF.re[k], m->MixIsoRFtoIF.im[k]), -model.rfToIfDb, kTolDb);
    EXPECT_NEAR(20 * std::log10(m->MixIsoLOtoIF[k]), -model.loToIfDb, kTolDb);
  }
}

TEST_F(Isolation, EachPointKeepsTheAverageOfItsFourReadings) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  Sweep().NumAverages = 4;
  // Two passes on the joined cables, two with port 2's cable open: the
  // through reads 1, 1, 0, 0 at every point.
  inst.SetConnection(Connection::kCablesJoined);
  // Each pass makes one YU reading at each of the three points, so the sixth is the last of the
  // second pass. Changing the connection there leaves readings 7 to 12 without a through.
  int readings = 0;
  inst.OnCommand([&](const std::string& c) {
    if (c == "YU" && ++readings == 6) inst.SetConnection(Connection::kSensorOnPort1);
  });
  ui.backend.AnswerMsgBox(ui::vbOK);
  m->Command1->click();
  inst.OnCommand(nullptr);
  // (1 + 1 + 0 + 0) / 4 = 0.5 at each point. If a point's four readings were taken in a row
  // instead of in passes, the first point would give 1 and the last 0.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::hypot(m->MixIsoRFThru.re[k], m->MixIsoRFThru.im[k]), 0.5, 1e-6);
}

TEST_F(Isolation, GuardsStop) {
  ui.backend.Clear();
  m->Command1->click();
  m->Command2->click();
  m->Command4->click();
  // With no plan, both calibrations name the plan, while the run names the calibration.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Measurement plan not set.", "Measurement plan not set.",
                                                  "Calibration not complete."}));
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  Calibrate();
  // Clears the flag as if the source had been lost after a complete calibration. The plan and its
  // data stay in place, so what stops the buttons now is the instrument check.
  S().LOSourceConnected = 0;
  ui.backend.Clear();
  m->Command2->click();
  m->Command6->click();
  const char* none =
      "No external instruments (LO source and power meter). Please use the Instruments drop down menu to select "
      "or reconnect.";
  EXPECT_EQ(Messages(), (std::vector<std::string>{none, none}));
  // The refused click keeps the earlier calibration's done flag, but its button no longer shows as
  // active.
  EXPECT_EQ(m->MixIsoLOThruDone, -1);
  EXPECT_FALSE(Active(m->Command2));
}

TEST_F(Isolation, ScaleBox) {
  // The box takes two numbers separated by a comma, with or without a space. A third number is
  // ignored, as the 9 here.
  for (auto [answer, min, max] : {std::tuple{"-70, -5", -70.0, -5.0}, {"-20,30,9", -20.0, 30.0}}) {
    ui.backend.AnswerInput(answer);
    m->Set_graph_scale->trigger();
    EXPECT_EQ(m->MixIsoYMin, min);
    EXPECT_EQ(m->MixIsoYMax, max);
  }
  // No value stands for a cancelled box, and "-50" for an entry with one number where two are
  // needed. Both are refused, and the -20 set by the last good answer stays.
  for (std::optional<std::string> bad : {std::optional<std::string>{}, std::optional<std::string>{"-50"}}) {
    ui.backend.Clear();
    ui.backend.AnswerInput(bad);
    m->Set_graph_scale->trigger();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Input data error."});
    EXPECT_EQ(m->MixIsoYMin, -20);
  }
  for (const auto& d : ui.backend.Shown())
    if (d.kind == ui::ShownDialog::Input) {
      EXPECT_EQ(d.title, "Testing");
    }
}

TEST_F(Isolation, ResultsFile) {
  Select();
  Boxes b;
  // High side for the RF sweep alone makes the two header lines differ, so a swap of the two
  // options would show.
  b.rfHi = true;
  ASSERT_EQ(ApplyPlan(b), "");
  Calibrate();
  Measure();
  const std::string text = m->MeasurementReport();
  std::istringstream in(text);
  std::vector<std::string> lines;
  // Lines are split at LF and cut at CR, so the comparisons below work on the text alone.
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.find('\r')));
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[2], "RF freq range (MHz) = 100 to 3000   IF (MHz) = 10  (High side LO)");
  EXPECT_EQ(lines[3], "LO freq range (MHz) = 100 to 3000   IF (MHz) = 10  (Low side LO)");
  EXPECT_EQ(lines[4], "LO level (dBm) = 10");
  EXPECT_EQ(lines[6], "Freq (MHz)  RF to IF isolation (dB) ");
  EXPECT_EQ(lines[7].substr(0, 14), " 100          ");
  EXPECT_NEAR(rt::Val(lines[8].substr(14)), -26, kTolDb);
  EXPECT_EQ(lines[10], " ");
  EXPECT_EQ(lines[13].substr(0, 14), " 1550         ");
  const std::string values = lines[13].substr(14);
  // The first value in an LO row is LO to RF, -38 dB. Val reads the leading number and stops at
  // the blanks after it.
  EXPECT_NEAR(rt::Val(values), -38, kTolDb);
  // The second value, LO to IF at -32 dB, follows a gap of 23 blanks.
  const size_t gap = values.find(std::string(23, ' '));
  ASSERT_NE(gap, std::string::npos);
  EXPECT_NEAR(rt::Val(values.substr(gap + 23)), -32, kTolDb);
  // With no plan: nothing written, the error shown.
  MixerForm2 fresh(nullptr, w.get());
  const auto path = TempFile("iso_meas");
  // A file left by an earlier run under the same name would spoil the check that nothing was
  // written.
  std::filesystem::remove(path);
  ui.backend.Clear();
  ui.backend.AnswerSaveFile(path.string());
  fresh.Save_meas->trigger();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Subscript out of range"});
  EXPECT_EQ(ui.backend.Shown().back().title, "Save meas.");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// ------------------------------------------------------------ chart kinds
// The isolation window's charts as a user brings them about: both through
// calibrations and the runs, with one frequency, sweeps running down (start
// above stop, which the plan accepts), one sweep up and one down, and a
// vertical scale the other way round. Equal ends are refused by the scale
// box, and the runs keep the scale before.
class IsolationCharts : public Isolation,
                        public testing::WithParamInterface<chart_rows::Row<IsolationCharts>> {
 public:
  using Isolation::ApplyPlan;
  using Isolation::Calibrate;
  using Isolation::m;
  using Isolation::Measure;
  using Isolation::Select;
  // Enters a vertical scale and returns the last message, or an empty string if it was accepted.
  // Clearing first keeps earlier messages out of the result.
  std::string Scale(const std::string& answer) {
    ui.backend.Clear();
    ui.backend.AnswerInput(answer);
    m->Set_graph_scale->trigger();
    const std::vector<std::string> shown = Messages();
    return shown.empty() ? "" : shown.back();
  }
  // Queues no answer to the question about replacing a plan, so it is meant for a window without
  // one, as each row of the table has.
  platform::ResultChart* Planned(const Boxes& b) {
    Select();
    EXPECT_EQ(ApplyPlan(b), "");
    return m->NTGraph1;
  }
  platform::ResultChart* ThruRf(const Boxes& b) {
    Planned(b);
    ui.backend.AnswerMsgBox(ui::vbOK);
    m->Command1->click();
    return m->NTGraph1;
  }
  platform::ResultChart* ThruLo(const Boxes& b) {
    Planned(b);
    ui.backend.AnswerMsgBox(ui::vbOK);
    m->Command2->click();
    return m->NTGraph1;
  }
  // Does only the first of the two runs and expects the plan and both calibrations to be done
  // already.
  platform::ResultChart* RfAndLoToIf() {
    ui.backend.AnswerMsgBox(ui::vbOK);
    m->Command4->click();
    return m->NTGraph1;
  }
  // The runs at the window's first scale, set again after the calibrations
  // (which leave theirs).
  platform::ResultChart* Runs(const Boxes& b) {
    Planned(b);
    Calibrate();
    EXPECT_EQ(Scale("-60, -10"), "");
    Measure();
    return m->NTGraph1;
  }
  static Boxes Rf(const char* start, const char* stop) {
    Boxes b;
    b.rfStart = start;
    b.rfStop = stop;
    return b;
  }
  // Takes the boxes to start from, so a row can set both sweeps by nesting: Lo("3000", "2000",
  // Rf("100", "1000")).
  static Boxes Lo(const char* start, const char* stop, Boxes b = {}) {
    b.loStart = start;
    b.loStop = stop;
    return b;
  }
};
using chart_rows::ChartKind;
using IsoRow = chart_rows::Row<IsolationCharts>;
// Each row holds a name, the kind of chart expected and the steps that bring it about, run on the
// test's own window. The two rows that end in false are those where the LO to RF line lies below
// the scale and is drawn at the edge.
const std::vector<IsoRow> kIsolationCharts = {
    {"RfToIf", ChartKind::IsolationThru, [](IsolationCharts& t) { return t.ThruRf({}); }},
    {"LoToIfRf", ChartKind::IsolationThru, [](IsolationCharts& t) { return t.ThruLo({}); }},
    {"OneRfFrequency", ChartKind::IsolationThru, [](IsolationCharts& t) { return t.ThruRf(t.Rf("1000", "1000")); }},
    {"RfSweepRunningDown", ChartKind::IsolationThru, [](IsolationCharts& t) { return t.ThruRf(t.Rf("3000", "100")); }},
    {"LoSweepRunningDown", ChartKind::IsolationThru, [](IsolationCharts& t) { return t.ThruLo(t.Lo("3000", "100")); }},
    {"BothRuns", ChartKind::Isolation, [](IsolationCharts& t) { return t.Runs({}); }},
    // Without a scale set after them, the runs keep the last calibration's
    // -35..15 dB, below which LO to RF (-38 dB) is drawn at the edge.
    {"AtTheCalibrationsScale", ChartKind::Isolation,
     [](IsolationCharts& t) {
       t.Planned({});
       t.Calibrate();
       t.Measure();
       return t.m->NTGraph1;
     },
     false},
    {"ScaleTheOtherWayRound", ChartKind::Isolation,
     [](IsolationCharts& t) {
       t.Planned({});
       t.Calibrate();
       EXPECT_EQ(t.Scale("-10, -60"), "");
       t.Measure();
       platform::ResultChart* c = t.m->NTGraph1;
       // GetRange returns the ends as they were typed, with -10 as the minimum, while ShownRange
       // gives them in rising order, -60 to -10.
       EXPECT_EQ(c->GetRange().YMin, -10);
       EXPECT_EQ(c->ShownRange().YMin, -60);
       EXPECT_EQ(c->ShownRange().YMax, -10);
       return c;
     }},
    {"EqualScaleRefused", ChartKind::Isolation,
     [](IsolationCharts& t) {
       t.Planned({});
       t.Calibrate();
       EXPECT_EQ(t.Scale("-70, -20"), "");
       EXPECT_EQ(t.Scale("-38, -38"), "Input data error.");
       // The ends are compared as numbers, so -38 and -38.0 count as equal although the texts
       // differ.
       EXPECT_EQ(t.Scale("-38,-38.0"), "Input data error.");
       t.Measure();
       platform::ResultChart* c = t.m->NTGraph1;
       EXPECT_EQ(c->GetRange().YMin, -70);
       EXPECT_EQ(c->GetRange().YMax, -20);
       return c;
     }},
    {"OneFrequency", ChartKind::Isolation,
     [](IsolationCharts& t) { return t.Runs(t.Lo("1000", "1000", t.Rf("1000", "1000"))); }},
    {"SweepsRunningDown", ChartKind::Isolation,
     [](IsolationCharts& t) { return t.Runs(t.Lo("3000", "100", t.Rf("3000", "100"))); }},
    {"OneSweepUpOneDown", ChartKind::Isolation,
     [](IsolationCharts& t) {
       platform::ResultChart* c = t.Runs(t.Lo("3000", "2000", t.Rf("100", "1000")));
       // One X axis serves both sweeps. RF runs 100 to 1000 and LO 3000 to 2000, so the axis spans
       // the lowest to the highest of all four ends, 100 to 3000.
       EXPECT_EQ(c->ShownRange().XMin, 100);
       EXPECT_EQ(c->ShownRange().XMax, 3000);
       return c;
     }},
    // Before the LO-to-RF run its line plots the empty array, -220 dB, at
    // the plot's lower edge.
    {"LoToRfNotYetMeasured", ChartKind::Isolation,
     [](IsolationCharts& t) {
       t.Planned({});
       t.Calibrate();
       return t.RfAndLoToIf();
     },
     false},
};
TEST_P(IsolationCharts, ShowWhatTheyHold) {
  platform::ResultChart* chart = GetParam().fill(*this);
  ASSERT_NE(chart, nullptr);
  chart_rows::ExpectShowsItsKind(*m, *chart, GetParam());
}
INSTANTIATE_TEST_SUITE_P(Mixer2, IsolationCharts, testing::ValuesIn(chart_rows::Walks(kIsolationCharts)),
                         chart_rows::RowName<IsolationCharts>);

// ---------------------------------------------------------------- page 2
class IsolationFile : public Isolation {
 public:
  // Makes one complete page 2 file: plan, both calibrations and both runs, saved through the menu.
  // A copy of the window's data is kept so that the loaded values can be compared field by field.
  void SetUp() override {
    Isolation::SetUp();
    Select();
    Boxes b;
    b.loHi = true;
    ASSERT_EQ(ApplyPlan(b), "");
    Calibrate();
    Measure();
    // Set after the runs, so the measurements use the usual level. These values differ from the
    // ones LoadInto puts in force, so a load that failed to restore them would be noticed.
    Plan().TestLevel = -7.5;
    Plan().IFBWIndex = 3;
    w->Set_P2_CableLoss(1.5);
    path = TempFile("iso_page2");
    ui.backend.AnswerSaveFile(path.string());
    m->Save_cal_plan->trigger();
    ASSERT_TRUE(std::filesystem::exists(path));
    saved = *m;
  }
  void TearDown() override {
    std::filesystem::remove(path);
    Isolation::TearDown();
  }
  // A fresh window, state it would lose, and the file loaded into it.
  std::unique_ptr<MixerForm2> LoadInto(const std::string& bytes) {
    {
      // The inner block closes the file, and so flushes it, before the window opens it. This
      // overwrites the saved file, so a test has to read the good bytes before its first call.
      std::ofstream f(path, std::ios::binary);
      f << bytes;
    }
    auto fresh = std::make_unique<MixerForm2>(nullptr, w.get());
    // Everything the file should restore is first set to something else. After a good load the
    // saved values must be back, and after a refused one these must still stand.
    S().LOSourceConnected = S().LOSourceFound = 0;
    Plan().TestLevel = 0;
    Senders().IFBWIndexSet = 0;
    w->List1->setCurrentRow(0);
    // Cleared after the list row changes, so that the messages left are those of the load.
    ui.backend.Clear();
    ui.backend.AnswerOpenFile(path.string());
    fresh->Load_cal_plan->trigger();
    return fresh;
  }
  // Print # keeps 15 significant digits of a Double, a Single whole.
  static void Near(double a, double b) { EXPECT_EQ(a, b); }  // written to read back exactly
  // Compares the plan, the flags, both calibrations and all three results. The arrays are compared
  // up to the point count of the first argument, and the counts themselves are checked first.
  static void ExpectSame(const MixerForm2Data& a, const MixerForm2Data& b) {
    EXPECT_EQ(a.MixIsoPointCount, b.MixIsoPointCount);
    EXPECT_EQ(a.MixIsoRFStep, b.MixIsoRFStep);
    EXPECT_EQ(a.MixIsoLOStep, b.MixIsoLOStep);
    EXPECT_EQ(a.MixIsoPlanSet, b.MixIsoPlanSet);
    EXPECT_EQ(a.MixIsoRFThruDone, b.MixIsoRFThruDone);
    EXPECT_EQ(a.MixIsoLOThruDone, b.MixIsoLOThruDone);
    for (int k = 0; k < a.MixIsoPointCount; ++k) {
      for (auto [p, q] : {std::pair{&a.MixIsoRFPlan[k], &b.MixIsoRFPlan[k]}, {&a.MixIsoLOPlan[k], &b.MixIsoLOPlan[k]}}) {
        EXPECT_EQ(p->RFFreq, q->RFFreq);
        EXPECT_EQ(p->LOFreq, q->LOFreq);
        EXPECT_EQ(p->IFFreq, q->IFFreq);
        EXPECT_EQ(p->HiSide, q->HiSide);
        EXPECT_EQ(p->LowFreqFlag, q->LowFreqFlag);
        EXPECT_EQ(p->LOLevel, q->LOLevel);
      }
      Near(a.MixIsoRFThru.re[k], b.MixIsoRFThru.re[k]);
      Near(a.MixIsoRFThru.im[k], b.MixIsoRFThru.im[k]);
      Near(a.MixIsoLOThru[k], b.MixIsoLOThru[k]);
      Near(a.MixIsoRFtoIF.re[k], b.MixIsoRFtoIF.re[k]);
      Near(a.MixIsoRFtoIF.im[k], b.MixIsoRFtoIF.im[k]);
      Near(a.MixIsoLOtoIF[k], b.MixIsoLOtoIF[k]);
      Near(a.MixIsoLOtoRF[k], b.MixIsoLOtoRF[k]);
    }
  }

  std::filesystem::path path;
  MixerForm2Data saved;
};

TEST_F(IsolationFile, SavedAndLoadedBackFieldByField) {
  const std::string bytes = ReadAll(path);
  // The 26 characters are 14 for the first line with its CR LF, 8 for [page] with its own, then "
  // 2 " and a CR. Numbers are written with a blank on each side.
  EXPECT_EQ(bytes.substr(0, 26), "Mixcalfile04\r\n[page]\r\n 2 \r");
  auto fresh = LoadInto(bytes);
  // The bandwidth and level sends ran (no sweep plan is loaded here).
  EXPECT_EQ(Messages(), std::vector<std::string>{"Sweep Not Set"});
  ExpectSame(*fresh, saved);
  for (int i = 1; i <= 8; ++i) {
    const auto name = QString("Text%1").arg(i);
    EXPECT_EQ(fresh->findChild<QLineEdit*>(name)->text(), m->findChild<QLineEdit*>(name)->text()) << i;
  }
  EXPECT_FALSE(fresh->Check1->isChecked());  // the plan's side wins over the option line
  EXPECT_TRUE(fresh->Check2->isChecked());
  EXPECT_TRUE(Active(fresh->Command1));
  EXPECT_TRUE(Active(fresh->Command2));
  EXPECT_EQ(Plan().TestLevel, -7.5f);
  EXPECT_EQ(Senders().IFBWIndexSet, 3);
  EXPECT_EQ(w->List1->currentRow(), kVexa);
  EXPECT_EQ(S().LOSourceConnected, -1);  // the selection's Apply found them again
  EXPECT_EQ(w->Get_P2_CableLoss(), 1.5);
  // Building the page again from the loaded window must give the same text, which also covers
  // fields not compared one by one above.
  EXPECT_EQ(fresh->CalFilePage(), m->CalFilePage());
}

// Every value of page 2 against its row; each row's boundary cases refused
// by Load cal and plan, naming file and line, with nothing in force changed.
TEST_F(IsolationFile, EveryValueHasARowAndItsBoundaryCasesAreRefused) {
  namespace mv = mixamp::values;
  const std::string good = ReadAll(path);
  // Loads the good file once to find, for each value rule, the first place in the file where it
  // applies. The cases below alter that one field and leave the rest intact.
  const auto first = mixervalues::FirstPlaces(good, [&] { LoadInto(good); });
  int cases = 0;
  for (const auto& [rule, at] : first) {
    for (const filevaluecases::Mutation& mu : filevaluecases::Mutations(*rule)) {
      if (mu.text.empty()) continue;  // a field of blanks is no field here
      SCOPED_TRACE(std::string(rule->item) + " <- " + mu.text.substr(0, 40));
      auto fresh = LoadInto(mixervalues::WithField(good, at, mu.text));
      ++cases;
      const auto shown = Messages();
      // Exactly one message: the load stops at the first bad value and does not go on to send
      // settings to the instrument.
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find(", line " + std::to_string(at.line)), std::string::npos) << shown[0];
      if (mu.namesItem) {
        EXPECT_NE(shown[0].find(rule->item), std::string::npos) << shown[0];
      }
      // What LoadInto put in force before the load stays.
      EXPECT_EQ(fresh->MixIsoPointCount, 0);
      EXPECT_EQ(fresh->MixIsoRFThruDone, 0);
      EXPECT_EQ(Plan().TestLevel, 0);
      EXPECT_EQ(Senders().IFBWIndexSet, 0);
      EXPECT_EQ(w->List1->currentRow(), 0);
      EXPECT_EQ(S().LOSourceConnected, 0);
    }
  }
  // Guards against passing with no cases at all. The next check makes sure that the rule for the
  // plan's side flag was among those found.
  EXPECT_GT(cases, 0);
  EXPECT_TRUE(first.count(&mv::SideFlag));
}

TEST_F(IsolationFile, CutOrAlteredFilesChangeNothing) {
  const std::string good = ReadAll(path);
  struct Bad {
    std::string bytes;
    const char* why;
  };
  std::vector<Bad> bad;
  for (const char* section : {"[instruments]", "[sweepplan]", "[options]", "[measvalues]", "[errterms]", "[P2Cable]"}) {
    // The 2 steps over the CR LF after the section's name, so the file ends exactly where the
    // first value should begin.
    const size_t at = good.find(section) + std::string(section).size() + 2;  // the section's first value missing
    bad.push_back({good.substr(0, at), section});
  }
  bad.push_back({good.substr(0, good.find("[P2Cable]")), "cut before [P2Cable]"});
  // Replaces the first occurrence only. If the text is not found, std::string throws, so a change
  // in the file's layout fails the test instead of leaving the good bytes to pass as bad ones.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // 202 and 1 lie just outside the 2 to 201 points that a plan may have.
  bad.push_back({replaced("[sweepplan]\r\n 3 ", "[sweepplan]\r\n 202 "), "count 202"});
  bad.push_back({replaced("[sweepplan]\r\n 3 ", "[sweepplan]\r\n 1 "), "count 1"});
  bad.push_back({replaced("[instruments]\r\n 4 ", "[instruments]\r\n 7 "), "LO row 7"});
  // Builds the line with the same writer the expected text depends on, so the zone padding matches
  // the saved file and the search finds it.
  auto levelLine = [](float level, int bw) {
    rt::TextWriter t;
    t.Print(level).Zone().Print(bw).EndLine();
    return t.Bytes();
  };
  bad.push_back({replaced(levelLine(-7.5f, 3), levelLine(-7.5f, 11)), "bandwidth 11"});
  bad.push_back({replaced(levelLine(-7.5f, 3), levelLine(6.5f, 3)), "level +6.5"});
  for (const Bad& b : bad) {
    auto fresh = LoadInto(b.bytes);
    ASSERT_EQ(Messages().size(), 1u) << b.why;
    // A refused load shows its message under the title Save Cal, the same for all of these files.
    EXPECT_EQ(ui.backend.Shown().back().title, "Save Cal") << b.why;
    EXPECT_EQ(fresh->MixIsoPointCount, 0) << b.why;
    EXPECT_EQ(fresh->MixIsoPlanSet, 0) << b.why;
    EXPECT_EQ(S().LOSourceConnected, 0) << b.why;
    EXPECT_EQ(Plan().TestLevel, 0) << b.why;
    EXPECT_EQ(w->List1->currentRow(), 0) << b.why;
  }
}

TEST_F(IsolationFile, OtherFilesPagesAndRefusals) {
  const std::string good = ReadAll(path);
  auto page = [&](const char* p) {
    std::string s = good;
    // The first " 2 " in the file is the page number, right after the [page] line, so later values
    // of 2 are not touched.
    s.replace(s.find(" 2 "), 3, p);
    return s;
  };
  const char* wrongPage =
      "Data in file not as expected. May not be a mixer conversion loss file (expecting page 2). Aborting.";
  for (auto [bytes, message] : {std::pair{page(" 1 "), wrongPage}, {page(" 3 "), wrongPage},
                                {"calfile04\r\n" + good.substr(14), "Not a valid mixer measurement file. Aborting."}}) {
    auto fresh = LoadInto(bytes);
    EXPECT_EQ(Messages(), std::vector<std::string>{message});
    EXPECT_EQ(fresh->MixIsoPlanSet, 0);
  }
  MixerForm2 fresh(nullptr, w.get());
  ui.backend.Clear();
  fresh.Save_cal_plan->trigger();
  EXPECT_EQ(Messages(), std::vector<std::string>{"No calibration to save."});
  // Demo mode is tried on the window that does have calibrations, so the refusal cannot come from
  // having nothing to save.
  Link().DemoActive = true;
  ui.backend.Clear();
  m->Save_cal_plan->trigger();
  m->Load_cal_plan->trigger();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"This function is not available in demo mode.",
                                                  "This function is not available in demo mode."}));
  // Cleared again because the flag lives in the shared link state and not in the window.
  Link().DemoActive = false;
}

TEST_F(Isolation, PrintsTheWindowToPdf) {
  m->resize(1000, 700);
  m->show();
  const auto pdf = std::filesystem::temp_directory_path() / ("mixer2_" + std::to_string(::getpid()) + ".pdf");
  ui::PrinterChoice choice;
  choice.outputFile = pdf.string();
  ui.backend.AnswerPrinter(choice);
  m->Print->trigger();
  std::ifstream in(pdf, std::ios::binary);
  // Starts as four zero bytes, so if the file is absent or too short the comparison fails instead
  // of reading undefined data.
  std::string head(4, '\0');
  in.read(head.data(), 4);
  // A PDF file begins with these four characters, which is enough to show that the print reached
  // the file in the right format.
  EXPECT_EQ(head, "%PDF");
  // The pointer must be back to the default once printing is over, or the window would go on
  // looking busy.
  EXPECT_EQ(ui.backend.MousePointer(), ui::vbDefault);
  std::filesystem::remove(pdf);
}

}  // namespace
}  // namespace mixer2
