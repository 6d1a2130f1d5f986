// MixerForm1 against the simulator's mixer and bench: the plan, the cable
// calibration, the level calibration with both meter kinds, the run, the
// report, printing and the chart scales.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "calibration/calkit.h"
#include "instruments_fixture.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "chart_rows.h"
#include "chart_texts.h"
#include "mixamp/MixerForm1.h"
#include "platform/formcontrols.h"
#include "platform/resultchart.h"
#include "platform/runtime.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepstate.h"
#include "tests/bench_operator.h"

namespace mixer1 {
namespace {
namespace ui = platform::ui;
using simulator::Connection;
namespace dut = simulator::dut;

constexpr int kVexa = 4;  // the LO list's row of the Vexa generator (0.3 MHz .. 8 GHz, -15 .. 17 dBm)
constexpr int kSensor = 3;
constexpr float kTestLevel = -10;

class MixerTest : public InstrumentsTest {
 public:
  void SetUp() override {
    InstrumentsTest::SetUp();
    platform::ResetModuleState<MixerForm1Hooks>();
    platform::ResetModuleState<CalKitState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<EnhancementSettings>();
    platform::ResetModuleState<CalibrationState>();
    inst.SetNoise(false);
    inst.SetErrorModel(simulator::IdealErrorModel());
    Plan().TestLevel = kTestLevel;
    Plan().IFBWIndex = 0;
    m = std::make_unique<MixerForm1>(nullptr, w.get());
    Operator();
  }
  void TearDown() override {
    bench_.reset();
    m.reset();
    InstrumentsTest::TearDown();
  }
  // The user at the bench connects what the prompts ask for and the mixer
  // the measurement's set-up shows, as sim mode's operator does, with
  // flush standards offset by these delays (s).
  void Operator(double shortDelay = 0, double openDelay = 0) {
    bench_.reset();
    simulator::BenchKit kit = simulator::SimulatedKit();
    kit.short1 = kit.short2 = dut::Short(shortDelay);
    kit.open1 = kit.open2 = dut::Open(openDelay);
    kit.load1 = kit.load2 = dut::Load();
    bench_ = std::make_unique<kxtest::OperatorScope>(inst, dut::Thru(), kit);
  }
  // Instruments selected after the window loaded (its load forgets them).
  void Select(int meter = kSensor) {
    Apply(kVexa, meter);
    ASSERT_EQ(S().LOSourceConnected, -1);
  }
  struct PlanBoxes {
    int mode = 1;  // 1 "Sweep", 2 "Sweep (var RF)", 3 "Sweep (var LO)"
    const char *rfStart = "1000", *rfStop = "2000", *loStart = "", *ifStart = "10", *ifStop = "",
               *points = "3", *loLevel = "10";
    bool highSide = true;
  };
  void Fill(const PlanBoxes& b) {
    (b.mode == 1 ? m->Option1 : b.mode == 2 ? m->Option2 : m->Option3)->click();
    m->Text1->setText(b.rfStart);
    if (b.mode == 1) m->Text2->setText(b.rfStop);
    m->Text3->setText(b.loStart);
    m->Text5->setText(b.ifStart);
    m->Text6->setText(b.ifStop);
    m->Text7->setText(b.points);
    m->Text12->setText(b.loLevel);
    m->Check1->setChecked(b.highSide);
  }
  // The plan Apply; the message it shows, "" for none.
  std::string ApplyPlan(const PlanBoxes& b, int answer = 0) {
    Fill(b);
    ui.backend.Clear();
    if (answer) ui.backend.AnswerMsgBox(answer);
    m->Command2->click();
    std::string last;
    for (const std::string& text : Messages())
      if (text.find("Do you wish to continue?") == std::string::npos) last = text;
    return last;
  }
  void Through() {
    ui.backend.AnswerMsgBox(ui::vbOK);
    m->Command6->click();
    EXPECT_EQ(inst.CurrentConnection(), Connection::kCablesJoined);
  }
  // The kit's standards, offset by these delays (s), each pair as its
  // prompt asks.
  void ReflectionStandards(double shortDelay = 0, double openDelay = 0) {
    Operator(shortDelay, openDelay);
    m->Check2->setChecked(false);
    ui.backend.AnswerMsgBox(ui::vbOK).AnswerMsgBox(ui::vbOK);
    m->Command3->click();
    ui.backend.AnswerMsgBox(ui::vbOK).AnswerMsgBox(ui::vbOK);
    m->Command5->click();
  }
  // The level calibration: the sensor on the cable end, or the cables
  // joined for the internal meter, as the prompt asks.
  void LevelCal(int meter) {
    ui.backend.AnswerMsgBox(ui::vbOK);
    m->Command11->click();
    EXPECT_EQ(inst.CurrentConnection(),
              meter == kInternal ? Connection::kCablesJoined : Connection::kSensorOnPort1);
  }
  // Through, Apply, level calibration and the run on the mixer.
  void CalibrateAndMeasure(int meter, bool reflection) {
    if (reflection) ReflectionStandards();
    Through();
    m->Command7->click();
    LevelCal(meter);
    ui.backend.Clear();
    m->Command8->click();
    EXPECT_EQ(inst.CurrentConnection(), Connection::kMixerIfOnPort2);
  }
  std::vector<std::string> Commands() {
    std::vector<std::string> c;
    for (const auto& e : inst.Log()) c.push_back(e.bytes);
    return c;
  }

 protected:
  std::unique_ptr<MixerForm1> m;
  std::unique_ptr<kxtest::OperatorScope> bench_;
};

constexpr char kNoLo[] =
    "LO Source/Power level measurement method not selected or not connected. See Instruments drop down menu.";
constexpr char kBadRf[] = "Invalid RF frequency value. Please try again.";
constexpr char kBadIf[] = "Invalid IF frequency value. Please try again.";
constexpr char kBadLo[] =
    "Measurement plan results in an LO frequency outside the capability of the selected LO source.";
constexpr char kBadPoints[] = "Invalid number of measurement points.";

// ---------------------------------------------------------------- the plan
TEST_F(MixerTest, ApplyWithoutInstrumentsRefusesAndBoxesWarn) {
  ui.backend.Clear();
  m->Text1->setText("100");  // the plan-box guard
  m->Command2->click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{kNoLo, kNoLo}));
  EXPECT_EQ(m->MixPlanSet, 0);
}

struct Refusal {
  const char* name;
  std::function<void(MixerTest::PlanBoxes&)> edit;
  const char* message;  // "" = accepted
};
class PlanChecks : public MixerTest, public testing::WithParamInterface<Refusal> {};
TEST_P(PlanChecks, Message) {
  Select();
  PlanBoxes b;
  GetParam().edit(b);
  EXPECT_EQ(ApplyPlan(b), GetParam().message);
  EXPECT_EQ(m->MixPlanSet, *GetParam().message ? 0 : -1);
}
INSTANTIATE_TEST_SUITE_P(
    Mixer, PlanChecks,
    testing::Values(
        Refusal{"Points1", [](auto& b) { b.points = "1"; }, kBadPoints},
        Refusal{"Points202", [](auto& b) { b.points = "202"; }, kBadPoints},
        Refusal{"Points201", [](auto& b) { b.points = "201"; }, ""},
        Refusal{"RfStart029", [](auto& b) { b.rfStart = "0.29"; }, kBadRf},
        Refusal{"RfStart03", [](auto& b) { b.rfStart = "0.3"; }, ""},
        Refusal{"RfStart6010", [](auto& b) { b.rfStart = "6010", b.rfStop = "6010"; }, ""},
        Refusal{"RfStart60101", [](auto& b) { b.rfStart = "6010.1", b.rfStop = "6020"; }, kBadRf},
        Refusal{"RfStopAbove6010", [](auto& b) { b.rfStop = "9000"; }, kBadRf},
        Refusal{"RfStopBelowStart", [](auto& b) { b.rfStop = "900"; }, kBadRf},
        Refusal{"If029", [](auto& b) { b.ifStart = "0.29"; }, kBadIf},
        Refusal{"If60101", [](auto& b) { b.ifStart = "6010.1"; }, kBadIf},
        Refusal{"LoAboveSource", [](auto& b) { b.rfStop = "6000", b.ifStart = "2500"; }, kBadLo},
        Refusal{"LoLevelHigh", [](auto& b) { b.loLevel = "17.5"; }, "LO Level outside capability of source selected."},
        Refusal{"LoLevelHuge", [](auto& b) { b.loLevel = "1E300"; }, "LO Level outside capability of source selected."},
        // A low-side "Sweep (var LO)" falls: its last LO (-50 MHz) is no LO.
        Refusal{"FallingLoBelowSource",
                [](auto& b) { b.mode = 3, b.loStart = "50", b.ifStop = "110", b.highSide = false; }, kBadLo},
        Refusal{"VarLoRfAbove6010",
                [](auto& b) { b.mode = 3, b.loStart = "7000", b.ifStop = "110", b.highSide = false; }, kBadRf},
        Refusal{"VarRfStopAbove6010", [](auto& b) { b.mode = 2, b.rfStart = "6000", b.ifStop = "20.1"; }, kBadRf}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MixerTest, TwoPointSweepPlan) {
  Select();
  PlanBoxes b;
  b.points = "2";
  ASSERT_EQ(ApplyPlan(b), "");
  EXPECT_EQ(m->MixPointCount, 2);
  EXPECT_EQ(m->MixStep, 1e9);
  const MixPlanPoint& p = m->MixPlan[1];
  EXPECT_EQ(p.RFFreq, 2e9);
  EXPECT_EQ(p.SweepFreq, 2e9);
  EXPECT_EQ(p.LOFreq, 2.01e9);
  EXPECT_EQ(p.LOFreq2, 2.01e9);
  EXPECT_EQ(p.IFFreq, 10e6);
  EXPECT_EQ(p.RxFreq, 10e6 + 1337500);
  EXPECT_EQ(m->Text3->text(), "1010");
  EXPECT_EQ(m->Text4->text(), "2010");
  EXPECT_EQ(m->Text10->text(), "10");  // the IF is the lowest frequency the cables see
  EXPECT_EQ(m->Text11->text(), "2000");
  EXPECT_EQ(m->Text13->text(), "10");
  EXPECT_EQ(m->Text14->text(), "2000");
  EXPECT_EQ(m->Text1->text(), "1000");  // "Sweep" does not rewrite its RF boxes
  EXPECT_EQ(m->MixModeFixedIF, -1);
  EXPECT_EQ(platform::controls::BackColour(*m->Command2), DisplayColours().ButtonActiveColour);
}

TEST_F(MixerTest, VarRfHighSideSweepsTheLoAtTwiceTheStep) {
  Select();
  PlanBoxes b;
  b.mode = 2;
  b.ifStop = "110";
  ASSERT_EQ(ApplyPlan(b), "");
  EXPECT_EQ(m->MixStep, 50e6);
  const double rf[] = {1000e6, 1050e6, 1100e6}, ifq[] = {10e6, 60e6, 110e6}, lo[] = {1010e6, 1110e6, 1210e6};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(m->MixPlan[k].RFFreq, rf[k]);
    EXPECT_EQ(m->MixPlan[k].IFFreq, ifq[k]);
    EXPECT_EQ(m->MixPlan[k].LOFreq, lo[k]);
  }
  EXPECT_EQ(m->Text2->text(), "1100");
  EXPECT_EQ(m->Text4->text(), "1210");
  EXPECT_EQ(m->MixModeFixedLO, 0);
  b.highSide = false;
  ASSERT_EQ(ApplyPlan(b, ui::vbYes), "");
  EXPECT_EQ(m->MixPlan[2].LOFreq, 990e6);  // fixed LO below the RF
  EXPECT_EQ(m->MixModeFixedLO, -1);
}

TEST_F(MixerTest, VarLoLowSideFalls) {
  Select();
  PlanBoxes b;
  b.mode = 3;
  b.loStart = "2000";
  b.ifStop = "110";
  b.highSide = false;
  ASSERT_EQ(ApplyPlan(b), "");
  const double lo[] = {2000e6, 1950e6, 1900e6};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(m->MixPlan[k].RFFreq, 2010e6);
    EXPECT_EQ(m->MixPlan[k].LOFreq, lo[k]);
    EXPECT_EQ(m->MixPlan[k].IFFreq, 10e6 + 50e6 * k);
  }
  EXPECT_EQ(m->MixModeVarLO, -1);
  EXPECT_EQ(m->Text1->text(), "2010");
}

TEST_F(MixerTest, LowFrequencyFlagAtNineHundredKilohertz) {
  Select();
  PlanBoxes b;
  b.ifStart = "0.9";
  ASSERT_EQ(ApplyPlan(b), "");
  EXPECT_EQ(m->MixPlan[0].IFLowFlag, 1);
  EXPECT_EQ(m->MixPlan[0].RFLowFlag, 0);
  b.ifStart = "0.9000001";
  ASSERT_EQ(ApplyPlan(b, ui::vbYes), "");
  EXPECT_EQ(m->MixPlan[0].IFLowFlag, 0);
}

TEST_F(MixerTest, NoKeepsThePlanAndRefillsTheBoxes) {
  Select();
  PlanBoxes b;
  ASSERT_EQ(ApplyPlan(b), "");
  b.rfStart = "1500";
  Fill(b);
  ui.backend.AnswerMsgBox(ui::vbNo);
  m->Command2->click();
  EXPECT_EQ(ui.backend.Shown().back().prompt,
            "This will delete the current frequency plan. Do you wish to continue?");
  EXPECT_EQ(m->MixPlan[0].RFFreq, 1000e6);
  EXPECT_EQ(m->Text1->text(), "1000");
  EXPECT_EQ(m->Text2->text(), "2000");
}

// A confirmed replacement of a calibrated plan drops the calibration: its
// readings belong to the old plan's frequencies.
TEST_F(MixerTest, ReplacingACalibratedPlanClearsTheCalibration) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  Through();
  m->Command7->click();
  LevelCal(kSensor);
  ASSERT_EQ(m->MixThruDone, -1);
  ASSERT_EQ(m->MixPowerCalDone, -1);
  PlanBoxes b;
  b.rfStart = "1500";
  ASSERT_EQ(ApplyPlan(b, ui::vbYes), "");
  EXPECT_EQ(ui.backend.Shown().front().prompt,
            "This will delete the current calibration. Do you wish to continue?");
  EXPECT_EQ(m->MixThruDone, 0);
  EXPECT_EQ(m->MixPowerCalDone, 0);
  EXPECT_EQ(m->MixReflApplied, 0);
  EXPECT_EQ(platform::controls::BackColour(*m->Command11), DisplayColours().ButtonColour);
  ui.backend.Clear();
  m->Command8->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"No calibration or calibration incomplete."});
}

// ------------------------------------------------------ cable calibration
TEST_F(MixerTest, IgnoreRefusesReflectionStepsAndNeedsOnlyTheThrough) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  ui.backend.Clear();
  m->Command3->click();
  m->Command5->click();
  m->Command7->click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Reflection calibration is currently disabled. Untick box to enable it.",
                            "Reflection calibration is currently disabled. Untick box to enable it.",
                            "Calibration process not complete."}));
  Through();
  m->Command7->click();
  EXPECT_EQ(m->MixThruDone, -1);
  EXPECT_EQ(m->MixReflApplied, 0);
  EXPECT_EQ(m->ErrP1RF.e121.re[0], 1);
  EXPECT_EQ(m->ErrP2IF.e22.re[0], 0);
}

TEST_F(MixerTest, IdealStandardsGiveIdealTerms) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  ReflectionStandards();
  Through();
  m->Command7->click();
  ASSERT_EQ(m->MixReflApplied, -1);
  ASSERT_NEAR(m->P1RFShort.re[0], -1, 1e-3);
  ASSERT_NEAR(m->P1RFOpen.re[0], 1, 1e-3);
  ASSERT_NEAR(m->P2IFOpen.re[0], 1, 1e-3);
  for (const MixErrTermSet* s : {&m->ErrP1RF, &m->ErrP1IF, &m->ErrP2IF})
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(std::abs(std::complex<double>(s->e11.re[k], s->e11.im[k])), 0, 1e-4);
      EXPECT_NEAR(std::abs(std::complex<double>(s->e22.re[k], s->e22.im[k])), 0, 1e-4);
      EXPECT_NEAR(s->e121.re[k], 1, 1e-4);
      EXPECT_NEAR(s->e121.im[k], 0, 1e-4);
    }
  double r = 0, i = 0;
  MixerForm1::Compute_Corr_SingleRefl(0.3, -0.2, 0, 0, 0, 0, 1, 0, r, i);
  EXPECT_EQ(r, 0.3);
  EXPECT_EQ(i, -0.2);
  // Applied once, the reflection steps must be measured again.
  ui.backend.Clear();
  m->Command7->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Calibration process not complete."});
}

// A real cable and an offset kit: each port's terms come out as the
// instrument's own error boxes at the frequency they were measured (the
// kit's offsets taken there too), port 2's from its own readings with its
// open and short in their true places.
TEST_F(MixerTest, NonIdealCableTermsRecovered) {
  inst.SetErrorModel(simulator::DefaultErrorModel());
  CalKit().Kit1ShortDelay = 25e-12;
  CalKit().Kit1OpenDelay = 40e-12;
  Select();
  PlanBoxes b;
  b.ifStart = "200";
  ASSERT_EQ(ApplyPlan(b), "");
  ReflectionStandards(25e-12, 40e-12);
  Through();
  m->Command7->click();
  const auto model = simulator::DefaultErrorModel();
  for (int k = 0; k < 3; ++k) {
    const auto rf = model.at(m->MixPlan[k].RFFreq), ifb = model.at(m->MixPlan[k].IFFreq);
    auto near = [](const MixComplexArray& a, int k, std::complex<double> v) {
      EXPECT_NEAR(a.re[k], v.real(), 2e-4);
      EXPECT_NEAR(a.im[k], v.imag(), 2e-4);
    };
    near(m->ErrP1RF.e11, k, rf.directivity1);
    near(m->ErrP1RF.e22, k, rf.sourceMatch1);
    near(m->ErrP1RF.e121, k, rf.reflectionTracking1);
    near(m->ErrP1IF.e22, k, ifb.sourceMatch1);
    near(m->ErrP2IF.e11, k, ifb.directivity2);
    near(m->ErrP2IF.e22, k, ifb.sourceMatch2);
    near(m->ErrP2IF.e121, k, ifb.reflectionTracking2);
  }
}

// With four averages each reading condition is the mean of its own four
// passes: the short's offset changes from pass to pass, and the averaged
// step is compared with single passes of the four shorts.
TEST_F(MixerTest, FourAveragesGiveEachConditionsMean) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  const double delays[] = {0, 20e-12, 45e-12, 70e-12};
  std::array<MixComplexArray, 4> rf, ifa, p2;
  inst.SetConnection(Connection::kDut);
  for (int pass = 0; pass < 4; ++pass) {
    inst.SetDut(dut::Reflect(dut::Short(delays[pass]), dut::Open(delays[pass])));
    m->ShortOpen_MixCal(-1);
    rf[pass] = m->P1RFShort;
    ifa[pass] = m->P1IFShort;
    p2[pass] = m->P2IFOpen;
  }
  Sweep().NumAverages = 4;
  int yl = 0;
  inst.SetDut(dut::Reflect(dut::Short(delays[0]), dut::Open(delays[0])));
  inst.OnCommand([&](const std::string& bytes) {
    if (bytes != "YL") return;
    const int pass = yl++ / 3;  // one "YL" per point
    if (yl % 3 == 1 && pass < 4) inst.SetDut(dut::Reflect(dut::Short(delays[pass]), dut::Open(delays[pass])));
  });
  m->ShortOpen_MixCal(-1);
  inst.OnCommand(nullptr);
  EXPECT_EQ(Cal().CalAverages, 4);
  for (int k = 0; k < 3; ++k) {
    auto mean = [&](const std::array<MixComplexArray, 4>& a, bool im) {
      double s = 0;
      for (const auto& x : a) s += im ? x.im[k] : x.re[k];
      return s / 4;
    };
    EXPECT_NEAR(m->P1RFShort.re[k], mean(rf, false), 1e-9);
    EXPECT_NEAR(m->P1RFShort.im[k], mean(rf, true), 1e-9);
    EXPECT_NEAR(m->P1IFShort.re[k], mean(ifa, false), 1e-9);
    EXPECT_NEAR(m->P2IFOpen.im[k], mean(p2, true), 1e-9);
    EXPECT_GT(std::abs(rf[3].im[k] - rf[0].im[k]), 0.01);  // the passes do differ
  }
}

TEST_F(MixerTest, IdealTermsLeaveTheRawRatio) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  inst.SetConnection(Connection::kDut);
  inst.SetDut(dut::Reflect(dut::MismatchedLoad(75, 1e-9, 0.5e-12), dut::Load()));
  m->Init_ErrTerms();
  ASSERT_TRUE(SetCwPoint(1e9, 1e9 + 1337500, kTestLevel));
  double r = 0, i = 0, ar = 0, ai = 0;
  m->Meas_Refl_Coeff(1, 0, 1, r, i, ar, ai);
  UsbWrite("YU");
  double s11r = 0, s11i = 0, s21r = 0, s21i = 0;
  ReadPointPort2(s11r, s11i, s21r, s21i, Plan().IFBWIndex, 0);
  EXPECT_EQ(r, s11r);
  EXPECT_EQ(i, s11i);
  EXPECT_GT(std::hypot(r, i), 0.1);
}

// ------------------------------------------------------------ measurement
struct Mode {
  const char* name;
  int mode;
  int meter;
  bool reflection;
};
class Measure : public MixerTest, public testing::WithParamInterface<Mode> {};

// The model's conversion loss (at the level the source was asked for) and,
// with the reflection calibration, the mixer's port matches.
TEST_P(Measure, ReturnsTheModelsConversionLoss) {
  const Mode& c = GetParam();
  // The internal level table is the default instrument's: its readings hold
  // on that instrument only.
  if (c.reflection || c.meter == kInternal) inst.SetErrorModel(simulator::DefaultErrorModel());
  Select(c.meter);
  PlanBoxes b;
  b.mode = c.mode;
  b.rfStart = c.mode == 3 ? "" : "1000";
  b.loStart = c.mode == 3 ? "1500" : "";
  b.ifStart = "50";
  b.ifStop = c.mode == 1 ? "" : "250";
  ASSERT_EQ(ApplyPlan(b), "");
  CalibrateAndMeasure(c.meter, c.reflection);
  ASSERT_EQ(Messages(), std::vector<std::string>{});
  const simulator::MixerModel mixer;
  for (int k = 0; k < 3; ++k) {
    const MixPlanPoint& p = m->MixPlan[k];
    EXPECT_NEAR(m->MixConvLoss[k], -simulator::MixerConversionLossDb(mixer, p.RFFreq, kTestLevel), 0.2)
        << "point " << k + 1;
    if (c.reflection) {
      EXPECT_NEAR(m->MixRFGamma.re[k], mixer.rfMatch.real(), 0.01);
      EXPECT_NEAR(m->MixRFGamma.im[k], mixer.rfMatch.imag(), 0.01);
      EXPECT_NEAR(m->MixIFGamma.re[k], mixer.ifMatch.real(), 0.01);
      EXPECT_NEAR(m->MixIFGamma.im[k], mixer.ifMatch.imag(), 0.01);
    }
    EXPECT_TRUE(std::isfinite(m->MixConvLoss[k]));
  }
  const auto& e1 = m->NTGraph1->Elements();
  ASSERT_EQ(e1.size(), 1u);
  ASSERT_EQ(e1[0].Points.size(), 3u);
  EXPECT_EQ(e1[0].Points[2].y, m->MixConvLoss[2]);
  EXPECT_EQ(m->NTGraph1->XLabel(), c.mode == 1 ? "RF Freq (MHz)" : "IF Freq (MHz)");
  EXPECT_EQ(m->NTGraph1->Caption(), c.mode == 3 ? "LO (MHz) = 1500 -  1700" : c.mode == 1 ? "LO (MHz) = 1050 -  2050" : "LO (MHz) = 1050 -  1450");
  const std::string text = m->Text15->text().toStdString();
  if (c.mode == 2) {
    EXPECT_EQ(text, "");
  }
  if (c.mode == 1 && !c.reflection) {
    EXPECT_EQ(text, "No return loss values (no reflection calibration).");
  }
  if (c.mode == 1 && c.reflection) {
    EXPECT_EQ(text.rfind(" IF port return loss at last sweep point (mag and phase) =-13.", 0), 0u) << text;
  }
  if (c.mode == 3 && c.reflection) {
    EXPECT_EQ(text.rfind(" RF port return loss at last sweep point (mag and phase) =-14.", 0), 0u) << text;
  }
  if (!c.reflection) {
    for (const auto& pt : m->NTGraph2->Elements()[0].Points) EXPECT_EQ(pt.y, -220);
    // "Ignore": D = 1, and no mismatch correction of the through.
    if (c.meter == kSensor) {
      EXPECT_NEAR(m->MixF4[0], m->MixPlan[0].ThruRefMag / m->MixF2[0], 1e-12);
    }
  }
}
INSTANTIATE_TEST_SUITE_P(
    Mixer, Measure,
    testing::Values(Mode{"SweepSensorIgnore", 1, kSensor, false}, Mode{"SweepInternalIgnore", 1, kInternal, false},
                    Mode{"VarRfSensorIgnore", 2, kSensor, false}, Mode{"VarRfInternalIgnore", 2, kInternal, false},
                    Mode{"VarLoSensorIgnore", 3, kSensor, false}, Mode{"VarLoInternalIgnore", 3, kInternal, false},
                    Mode{"SweepSensorReflection", 1, kSensor, true},
                    Mode{"SweepInternalReflection", 1, kInternal, true},
                    Mode{"VarRfSensorReflection", 2, kSensor, true},
                    Mode{"VarRfInternalReflection", 2, kInternal, true},
                    Mode{"VarLoSensorReflection", 3, kSensor, true},
                    Mode{"VarLoInternalReflection", 3, kInternal, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MixerTest, LowIfIsReadInBlocks) {
  Select();
  PlanBoxes b;
  b.ifStart = "0.9";
  b.rfStart = "100";
  b.rfStop = "200";
  ASSERT_EQ(ApplyPlan(b), "");
  Through();
  m->Command7->click();
  LevelCal(kSensor);
  inst.ClearLog();
  m->Command8->click();
  const auto c = Commands();
  int blocks = 0;
  for (size_t i = 0; i + 1 < c.size(); ++i)
    if (c[i] == "Yl") {
      EXPECT_EQ(c[i + 1], "Yu");
      ++blocks;
    }
  EXPECT_EQ(blocks, 3);
}

TEST_F(MixerTest, MeasureRefusals) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  ui.backend.Clear();
  m->Command8->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"No calibration or calibration incomplete."});
  // Level calibration with "Ignore" ticked reads no reference; measuring
  // with reflection then would divide by zero.
  Through();
  m->Command7->click();
  LevelCal(kSensor);
  m->Check2->setChecked(false);
  ui.backend.Clear();
  m->Command8->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"No calibration or calibration incomplete."});
}

// A point record that comes back short ends the run with the readers'
// message: no zeros or stale receiver values become results or flags.
struct ShortCase {
  const char* name;
  int meter;
  int at;  // the CW read whose record is lost, counted from 1 in the run
  std::function<void(MixerTest&)> run;
  std::function<void(MixerTest&)> check;
};
class ShortRecord : public MixerTest, public testing::WithParamInterface<ShortCase> {
 public:
  MixerForm1& M() { return *m; }
  // Drops the record of the at-th CW read ("YU") from here on.
  void LoseRead(int at) {
    int reads = 0;
    inst.OnCommand([this, at, reads](const std::string& bytes) mutable {
      if (bytes == "YU" && ++reads == at) inst.PurgeOutput();
    });
  }
};

TEST_P(ShortRecord, EndsTheRunWithTheReadersMessage) {
  const ShortCase& c = GetParam();
  inst.SetErrorModel(simulator::DefaultErrorModel());
  Select(c.meter);
  PlanBoxes b;
  b.ifStart = "50";
  ASSERT_EQ(ApplyPlan(b), "");
  if (std::string(c.name) != "throughStep") {
    Through();
    m->Command7->click();
  }
  if (std::string(c.name) == "measurement") LevelCal(c.meter);
  m->MixConvLoss.fill(99);
  ui.backend.Clear();
  LoseRead(c.at);
  c.run(*this);
  inst.OnCommand(nullptr);
  const std::vector<std::string> shown = Messages();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), kShortRecordMessage);
  c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, ShortRecord,
    testing::Values(
        ShortCase{"throughStep", kSensor, 2, [](MixerTest& t) { static_cast<ShortRecord&>(t).Through(); },
                  [](MixerTest& t) { EXPECT_EQ(static_cast<ShortRecord&>(t).M().MixThruDone, 0); }},
        // The internal meter's own reading of point 2's RF level.
        ShortCase{"internalLevel", kInternal, 2,
                  [](MixerTest& t) { static_cast<ShortRecord&>(t).LevelCal(kInternal); },
                  [](MixerTest& t) { EXPECT_EQ(static_cast<ShortRecord&>(t).M().MixPowerCalDone, 0); }},
        ShortCase{"measurement", kSensor, 2,
                  [](MixerTest& t) {
                    auto& s = static_cast<ShortRecord&>(t);
                    s.M().Command8->click();
                  },
                  [](MixerTest& t) {
                    auto& s = static_cast<ShortRecord&>(t);
                    EXPECT_NE(s.M().MixConvLoss[0], 99);
                    EXPECT_EQ(s.M().MixConvLoss[1], 99);
                    EXPECT_EQ(s.M().MixConvLoss[2], 99);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MixerTest, LevelCalibrationWithoutPlanSetsNoFlag) {
  Select();
  ui.backend.Clear();
  m->Command11->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Please set the measurement plan first."});
  EXPECT_EQ(m->MixPowerCalDone, 0);
}

TEST_F(MixerTest, ExpectedLevelWindowAndWarning) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  struct Case {
    float level;
    double yMin, yMax;
  };
  for (const Case c : {Case{-4.9f, -15, 10}, Case{-5, -25, 0}}) {
    Plan().TestLevel = c.level;
    ui.backend.Clear();
    LevelCal(kSensor);
    EXPECT_EQ(Messages().size(), 1u);  // the prompt only
    EXPECT_EQ(m->Graph2YMin, c.yMin);
    EXPECT_EQ(m->Graph1YMax, c.yMax);
  }
  // A cable loss 30 dB too high puts the internal readings far above the window.
  Select(kInternal);
  w->Set_P2_CableLoss(30);
  m->MixPowerCalDone = 0;
  ui.backend.Clear();
  LevelCal(kInternal);
  EXPECT_EQ(Messages().back(), "Warning, at least one measured level outside expected limits.");
  EXPECT_EQ(m->MixPowerCalDone, -1);
}

// While a step lets events run, the other steps and Exit do nothing.
TEST_F(MixerTest, ButtonsWaitWhileAStepRuns) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  bool hidden = false;
  MixerForm1Host().HideChooser = [&] { hidden = true; };
  m->show();
  int inside = 0;
  ui.backend.AnswerMsgBox(ui::vbOK);
  ui.backend.onDoEvents = [&] {
    if (inside++) return;
    m->Command1->click();
    m->Command6->click();
    m->Command11->click();
  };
  m->Command6->click();
  ui.backend.onDoEvents = nullptr;
  EXPECT_TRUE(m->isVisible());
  EXPECT_FALSE(hidden);
  EXPECT_EQ(ui.backend.PendingReplies(), 0u);
  m->Command1->click();  // Exit: LO released, window and chooser hidden
  EXPECT_FALSE(m->isVisible());
  EXPECT_TRUE(hidden);
  EXPECT_EQ(S().LOSourceConnected, 0);
}

// -------------------------------------------------- report, print, scales
class Report : public MixerTest {
 protected:
  std::string Save() {
    const auto path = std::filesystem::temp_directory_path() / ("mixreport_" + std::to_string(::getpid()) + ".dat");
    ui.backend.AnswerSaveFile(path.string());
    m->Mixer_save_meas->trigger();
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::filesystem::remove(path);
    return s.str();
  }
  std::tm Noon() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 16;
    t.tm_hour = 12;
    return t;
  }
  void Set(MixComplexArray& a, int k, double re, double im) {
    a.re[k] = re;
    a.im[k] = im;
  }
};

TEST_F(Report, BeforeAnyMeasurement) {
  Select();
  PlanBoxes b;
  b.points = "2";
  ASSERT_EQ(ApplyPlan(b), "");
  rt::FixedNowScope now(Noon());
  const std::string report = Save();
  // The whole date, its year in four digits, and nothing of the time.
  const std::string head = report.substr(0, report.find("\r\n"));
  EXPECT_NE(head.find("2026"), std::string::npos) << head;
  EXPECT_NE(head.find("16"), std::string::npos) << head;
  EXPECT_EQ(head.find(':'), std::string::npos) << head;
  EXPECT_EQ(report, head +
                        "\r\n\r\n"
                        "RF freq range (MHz) = 1000 to 2000\r\n"
                        "LO freq range (MHz) = 1010 to 2010\r\n"
                        "LO level (dBm) = 10\r\n"
                        "\r\n"
                        // No reflection measured: no return-loss columns of
                        // the logarithm's floor (-220 dB).
                        "Freq (MHz)  Con loss (dB)\r\n"
                        " 1000          0 \r\n"
                        " 2000          0 \r\n"
                        "\r\n"
                        "IF S22 not measured (no calibration).\r\n");
}

TEST_F(Report, SweepWithIfMatch) {
  Select();
  PlanBoxes b;
  b.points = "2";
  ASSERT_EQ(ApplyPlan(b), "");
  m->MixConvLoss[0] = -6.504;
  m->MixConvLoss[1] = -7.125;
  Set(m->MixRFGamma, 0, 0.1, 0);    // -20 dB, 0 deg
  Set(m->MixRFGamma, 1, 0, -0.01);  // -40 dB, -90 deg
  Set(m->MixIFGamma, 1, 0, 0.1);    // -20 dB, 90 deg
  rt::FixedNowScope now(Noon());
  const std::string report = Save();
  const std::string tail = report.substr(report.find("Freq (MHz)"));
  EXPECT_EQ(tail,
            "Freq (MHz)  Con loss (dB)  RF S11 (dB)  RF S11 (deg)\r\n"
            " 1000         -6.5          -20            0 \r\n"
            " 2000         -7.12         -40           -90 \r\n"
            "\r\n"
            "IF S22 (mag, dB), S22 (phase):\r\n"
            "-20            90 \r\n");
}

TEST_F(Report, VarRfEndsWithTheRfPortTable) {
  Select();
  PlanBoxes b;
  b.mode = 2;
  b.points = "2";
  b.ifStop = "20";
  ASSERT_EQ(ApplyPlan(b), "");
  m->MixConvLoss[0] = -6.5;
  m->MixConvLoss[1] = -6.55;
  Set(m->MixIFGamma, 0, -0.1, 0);  // 180 deg
  Set(m->MixRFGamma, 0, 0.1, 0);
  Set(m->MixRFGamma, 1, 0.01, 0);
  const std::string report = Save();
  EXPECT_EQ(report.substr(report.find("RF freq")),
            "RF freq range (MHz) = 1000 to 1010\r\n"
            "LO freq range (MHz) = 1010 to 1030\r\n"
            "LO level (dBm) = 10\r\n"
            "\r\n"
            "Freq (MHz)  Con loss (dB)  IF S22 (dB)  IF S22 (deg)\r\n"
            " 10           -6.5          -20            180 \r\n"
            " 20           -6.55         -220           0 \r\n"
            "\r\n"
            "Freq (MHz)  RF S11 (dB)  RF S11 (deg)\r\n"
            " 1000         -20            0 \r\n"
            " 1010         -40            0 \r\n");
}

TEST_F(Report, VarLoClosesWithTheRfPort) {
  Select();
  PlanBoxes b;
  b.mode = 3;
  b.loStart = "1500";
  b.ifStop = "20";
  b.points = "2";
  b.loLevel = "7.125";
  ASSERT_EQ(ApplyPlan(b), "");
  Set(m->MixRFGamma, 1, 0, 0.1);
  const std::string report = Save();
  EXPECT_EQ(report.substr(report.find("RF freq")),
            "RF freq range (MHz) = 1490 to 1490\r\n"
            "LO freq range (MHz) = 1500 to 1510\r\n"
            "LO level (dBm) = 7.12\r\n"
            "\r\n"
            "Freq (MHz)  Con loss (dB)\r\n"
            " 10            0 \r\n"
            " 20            0 \r\n"
            "\r\n"
            "RF S11 (mag, dB), S11 (phase):\r\n"
            "-20            90 \r\n");
}

TEST_F(Report, GraphScalesRefuseEqualLimitsAndRedraw) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  m->MixConvLoss[1] = -6;
  GraphScales& g = *m->GraphScalesDialog;
  g.Text1->setText("5");
  g.Text2->setText("5");
  ui.backend.Clear();
  g.Command1->click();
  g.Text1->setText("-20");
  g.Text3->setText("-10");
  g.Text4->setText("-10");
  g.Command1->click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Invalid graph 1 values", "Invalid graph 2 values"}));
  EXPECT_EQ(m->Graph1YMin, -15);
  g.Text4->setText("2");
  g.Command1->click();
  EXPECT_EQ(m->Graph1YMin, -20);
  EXPECT_EQ(m->Graph1YMax, 5);
  EXPECT_EQ(m->Graph2YMax, 2);
  const auto r = m->NTGraph1->GetRange();
  EXPECT_EQ(r.XMin, 1000);
  EXPECT_EQ(r.XMax, 2000);
  EXPECT_EQ(r.YMin, -20);
  EXPECT_EQ(m->NTGraph2->YLabel(), "RF Return loss (dB)");
  EXPECT_EQ(m->NTGraph1->Elements()[0].Points[1].y, -6);
}

// The result charts at the window's own size, after the run and after new
// vertical scales: every axis number drawn whole, and a legend entry only for
// a named line, each name drawn once.
class ChartsShown : public Report, public testing::WithParamInterface<int> {};

TEST_P(ChartsShown, KeepWholeNumbersAndNamedEntries) {
  const int mode = GetParam();
  Select();
  PlanBoxes b;
  b.mode = mode;
  b.rfStart = mode == 3 ? "" : "1000";
  b.loStart = mode == 3 ? "1500" : "";
  b.ifStart = "50";
  b.ifStop = mode == 1 ? "" : "250";
  ASSERT_EQ(ApplyPlan(b), "");
  CalibrateAndMeasure(kSensor, false);
  m->show();
  QApplication::processEvents();
  auto check = [&](const char* when) {
    for (platform::ResultChart* chart : {m->NTGraph1, m->NTGraph2}) {
      const std::vector<std::string> texts = kxtest::ChartTexts(*chart);
      EXPECT_GT(texts.size(), 6u) << when;
      for (const std::string& t : texts) EXPECT_FALSE(kxtest::Cut(t)) << when << ": " << t;
      for (const std::string& e : kxtest::LegendEntries(*chart)) EXPECT_NE(e, "") << when;
    }
  };
  check("after the run");
  GraphScales& g = *m->GraphScalesDialog;
  g.Text1->setText("-20");
  g.Text2->setText("5");
  g.Text3->setText("-30");
  g.Text4->setText("0");
  g.Command1->click();
  QApplication::processEvents();
  check("after the scales");
  // The redraw names the line by the LO range, which the chart's caption
  // already shows: the range is drawn once, and no entry stands beside the
  // plot for it.
  EXPECT_EQ(m->NTGraph1->Elements()[0].Name, m->MixLOCaption);
  // (The title's rich text draws a run of blanks as one.)
  const auto words = [](const std::string& t) {
    std::string out;
    for (char c : t)
      if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    return out;
  };
  int drawn = 0;
  for (const std::string& t : kxtest::ChartTexts(*m->NTGraph1)) drawn += words(t) == words(m->MixLOCaption);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(kxtest::LegendEntries(*m->NTGraph1), std::vector<std::string>{});
  m->hide();
}
INSTANTIATE_TEST_SUITE_P(Mixer, ChartsShown, testing::Values(1, 2, 3));

TEST_F(Report, PrintsTheWindowToPdf) {
  Select();
  ASSERT_EQ(ApplyPlan({}), "");
  m->resize(1000, 700);
  m->show();
  const auto pdf = std::filesystem::temp_directory_path() / ("mixer1_" + std::to_string(::getpid()) + ".pdf");
  ui::PrinterChoice choice;
  choice.outputFile = pdf.string();
  ui.backend.AnswerPrinter(choice);
  m->PrintMixGraphics->trigger();
  std::ifstream in(pdf, std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
  EXPECT_GT(std::filesystem::file_size(pdf), 5000u);
  EXPECT_EQ(ui.backend.MousePointer(), ui::vbDefault);
  if (!std::getenv("KX_KEEP_PDF")) std::filesystem::remove(pdf);
}

// ------------------------------------------------------------ chart kinds
// The conversion-loss window's charts as a user brings them about: at load,
// during the level calibration, after the run, after new scales, in each
// sweep mode, with one frequency (a stop equal to the start, a fixed IF
// equal at both ends) and with the IF falling in mode "Sweep (var RF)",
// which the plan accepts.
class MixerCharts : public MixerTest, public testing::WithParamInterface<chart_rows::Row<MixerCharts>> {
 public:
  using MixerTest::m;
  static PlanBoxes Mode(int mode, const char* ifStart = "50", const char* ifStop = "250") {
    PlanBoxes b;
    b.mode = mode;
    b.rfStart = mode == 3 ? "" : "1000";
    b.loStart = mode == 3 ? "1500" : "";
    b.ifStart = ifStart;
    b.ifStop = mode == 1 ? "" : ifStop;
    return b;
  }
  static PlanBoxes OneRf() {
    PlanBoxes b = Mode(1);
    b.rfStop = "1000";
    return b;
  }
  void Planned(const PlanBoxes& b) {
    Select();
    EXPECT_EQ(ApplyPlan(b), "");
  }
  // The level calibration; both charts show its levels.
  void Levels(const PlanBoxes& b) {
    Planned(b);
    LevelCal(kSensor);
  }
  // The run, with the reflection calibration where the return loss is
  // looked at (without it the return loss is -220 dB at every point).
  void Run(const PlanBoxes& b, bool reflection) {
    if (reflection) inst.SetErrorModel(simulator::DefaultErrorModel());
    Planned(b);
    CalibrateAndMeasure(kSensor, reflection);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
  }
  void Scales() {
    GraphScales& g = *m->GraphScalesDialog;
    g.Text1->setText("-20");
    g.Text2->setText("5");
    g.Text3->setText("-30");
    g.Text4->setText("0");
    g.Command1->click();
  }
};
using chart_rows::ChartKind;
using MixerRow = chart_rows::Row<MixerCharts>;
const std::vector<MixerRow> kMixerCharts = {
    {"AtLoad", ChartKind::ConvLossAtLoad, [](MixerCharts& t) { return t.m->NTGraph1; }},
    {"AtLoad", ChartKind::ReturnLossAtLoad, [](MixerCharts& t) { return t.m->NTGraph2; }},
    {"RfLevels", ChartKind::LevelCal, [](MixerCharts& t) { t.Levels(t.Mode(2)); return t.m->NTGraph2; }},
    {"IfLevels", ChartKind::LevelCal, [](MixerCharts& t) { t.Levels(t.Mode(2)); return t.m->NTGraph1; }},
    {"OneRfFrequency", ChartKind::LevelCal, [](MixerCharts& t) { t.Levels(t.OneRf()); return t.m->NTGraph2; }},
    {"IfFalling", ChartKind::LevelCal, [](MixerCharts& t) { t.Levels(t.Mode(2, "250", "50")); return t.m->NTGraph1; }},
    {"RfFalling", ChartKind::LevelCal, [](MixerCharts& t) { t.Levels(t.Mode(2, "250", "50")); return t.m->NTGraph2; }},
    {"Sweep", ChartKind::ConvLossRf, [](MixerCharts& t) { t.Run(t.Mode(1), false); return t.m->NTGraph1; }},
    {"Sweep", ChartKind::ReturnLossRf, [](MixerCharts& t) { t.Run(t.Mode(1), true); return t.m->NTGraph2; }},
    // "Ignore": the return loss is -220 dB at every point, at the plot's
    // lower edge.
    {"SweepIgnoringReflection", ChartKind::ReturnLossRf,
     [](MixerCharts& t) { t.Run(t.Mode(1), false); return t.m->NTGraph2; }, false},
    {"OneRfFrequency", ChartKind::ConvLossRf, [](MixerCharts& t) { t.Run(t.OneRf(), false); return t.m->NTGraph1; }},
    {"OneRfFrequency", ChartKind::ReturnLossRf, [](MixerCharts& t) { t.Run(t.OneRf(), true); return t.m->NTGraph2; }},
    {"NewScales", ChartKind::ConvLossRf,
     [](MixerCharts& t) {
       t.Run(t.Mode(1), false);
       t.Scales();
       return t.m->NTGraph1;
     }},
    {"NewScalesOneRfFrequency", ChartKind::ReturnLossRf,
     [](MixerCharts& t) {
       t.Run(t.OneRf(), true);
       t.Scales();
       return t.m->NTGraph2;
     }},
    {"VarLo", ChartKind::ConvLossIf, [](MixerCharts& t) { t.Run(t.Mode(3), false); return t.m->NTGraph1; }},
    {"VarLo", ChartKind::ReturnLossIf, [](MixerCharts& t) { t.Run(t.Mode(3), true); return t.m->NTGraph2; }},
    {"VarRf", ChartKind::ConvLossIf, [](MixerCharts& t) { t.Run(t.Mode(2), false); return t.m->NTGraph1; }},
    {"VarRfIfFalling", ChartKind::ConvLossIf,
     [](MixerCharts& t) { t.Run(t.Mode(2, "250", "50"), false); return t.m->NTGraph1; }},
    {"VarRfIfFalling", ChartKind::ReturnLossIf,
     [](MixerCharts& t) { t.Run(t.Mode(2, "250", "50"), true); return t.m->NTGraph2; }},
    {"VarLoOneIf", ChartKind::ConvLossIf, [](MixerCharts& t) { t.Run(t.Mode(3, "50", "50"), false); return t.m->NTGraph1; }},
    // New scales before any plan: the charts' x axis is the empty plan's.
    {"NewScalesBeforeAnyPlan", ChartKind::ConvLossIf, [](MixerCharts& t) { t.Scales(); return t.m->NTGraph1; }},
};
TEST_P(MixerCharts, ShowWhatTheyHold) {
  platform::ResultChart* chart = GetParam().fill(*this);
  ASSERT_NE(chart, nullptr);
  chart_rows::ExpectShowsItsKind(*m, *chart, GetParam());
}
INSTANTIATE_TEST_SUITE_P(Mixer1, MixerCharts, testing::ValuesIn(chart_rows::Walks(kMixerCharts)),
                         chart_rows::RowName<MixerCharts>);

// Every kind of chart of the three mixer windows is drawn by a row above or
// in the isolation and compression windows' tests.
TEST(MixerChartKinds, EveryKindIsDrawnByARow) { chart_rows::ExpectEveryKindWalked(chart_rows::kMixerWindows); }

}  // namespace
}  // namespace mixer1
