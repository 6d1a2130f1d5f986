// MixerForm3 against the simulator's mixer and bench with the fake Vexa LO
// source and USB sensor: the plan, the power and through calibrations with
// the meter correction, the spline search for P0.1 and P1, the results
// file and page 3 of the calibration file.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "chart_rows.h"
#include "instruments_fixture.h"
#include "mixer_values.h"
#include "link/pointreaders.h"
#include "link/link.h"
#include "link/senders.h"
#include "mixamp/MixerForm3.h"
#include "mixamp/mixerframe.h"
#include "mixamp/mixercalvalues.h"
#include "platform/formcontrols.h"
#include "platform/resultchart.h"
#include "platform/textfile.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "tests/bench_operator.h"

namespace mixer3 {
namespace {
namespace ui = platform::ui;
using simulator::Connection;

constexpr int kVexa = 4;  // 0.3 MHz .. 8 GHz, -15 .. 17 dBm
constexpr int kSensor = 3;
constexpr char kOrder[] = "Starting RF test power level must be lower than ending power level.";
constexpr char kConnect[] =
    "Connect cable that connects to the RF port of the mixer to cable that connects the IF port to port 2 of "
    "the VNA.";
constexpr char kConnectMeter[] = "Connect cable that connects to the RF port of the mixer to the power meter.";
constexpr char kMeterRefused[] =
    "Unusually large difference between power meter values and internal instrument values. Check "
    "connections/set up. Meter correction wont be applied.";

class Compression : public InstrumentsTest {
 public:
  void SetUp() override {
    InstrumentsTest::SetUp();
    platform::ResetModuleState<MixerForm1Hooks>();
    platform::ResetModuleState<SweepState>();
    // The factory error model: the internal level table belongs to it.
    inst.SetNoise(false);
    Plan().IFBWIndex = 0;
    m = std::make_unique<MixerForm3>(nullptr, w.get());
    Apply(kVexa, kSensor);
    ASSERT_EQ(S().LOSourceConnected, -1);
    w->Init_Int_PwrMeter();
    // The user connects what the prompts ask for and the mixer as the
    // overview shows it, as sim mode's operator does.
    bench_ = std::make_unique<kxtest::OperatorScope>(inst);
  }
  void TearDown() override {
    bench_.reset();
    m.reset();
    InstrumentsTest::TearDown();
  }
  // The plan Apply with these levels; the messages it shows.
  std::vector<std::string> ApplyPlan(const char* start, const char* end) {
    m->Text4->setText(start);
    m->Text5->setText(end);
    ui.backend.Clear();
    m->Command1->click();
    return Messages();
  }
  // The power calibration, the meter reading the level it is offered plus
  // meterAboveDb.
  void PowerCal(double meterAboveDb) {
    if (m->Check2->isChecked()) m->Check2->click();  // untick "Skip this step"
    const int n = m->MixCmpStepCount;
    const double level = m->MixCmpLevels[(n > 3 ? n - 3 : n) - 1];
    if (meterAboveDb != 0) {
      char reply[40];
      std::snprintf(reply, sizeof reply, "%+.8E\n", level + meterAboveDb);
      visa.reply = reply;
    }
    ui.backend.AnswerMsgBox(ui::vbOK);
    m->Command2->click();
    visa.reply.clear();
    EXPECT_EQ(inst.CurrentConnection(), Connection::kSensorOnPort1);
  }
  void Through() {
    ui.backend.AnswerMsgBox(ui::vbOK);
    m->Command5->click();
  }
  void Measure() {
    ui.backend.Clear();
    m->Command3->click();
    EXPECT_EQ(inst.CurrentConnection(), Connection::kMixerIfOnPort2);
  }
  bool Active(QPushButton* b) {
    return platform::controls::BackColour(*b) == DisplayColours().ButtonActiveColour;
  }
  std::string Text(QLineEdit* b) { return b->text().toStdString(); }

 protected:
  std::unique_ptr<MixerForm3> m;
  std::unique_ptr<kxtest::OperatorScope> bench_;
};

const std::vector<std::string> kRemember = {
    "Remember to set the port 2 cable loss value. See the Instrument drop down menu."};

struct StepsRow {
  const char *start, *end;
  int steps;
  const char *firstShown, *lastShown;
  int meterStep;
};
class CompressionSteps : public Compression, public testing::WithParamInterface<StepsRow> {};
TEST_P(CompressionSteps, CountsLevelsAndMeterStep) {
  const StepsRow& r = GetParam();
  ASSERT_EQ(ApplyPlan(r.start, r.end), kRemember);
  EXPECT_EQ(m->MixCmpStepCount, r.steps);
  EXPECT_EQ(Text(m->Text4), r.firstShown);
  EXPECT_EQ(Text(m->Text5), r.lastShown);
  EXPECT_EQ(m->MixCmpLevels[r.steps - 1], rt::Val(r.lastShown));
  PowerCal(0);
  EXPECT_EQ(m->MixCmpMeterStep, r.meterStep);
  EXPECT_EQ(m->MixCmpPowerCalDone, -1);
}
INSTANTIATE_TEST_SUITE_P(Mixer3, CompressionSteps,
                         testing::Values(StepsRow{"-20", "+3", 41, "-17", "3", 38},  // start raised to -17
                                         StepsRow{"0", "0.2", 1, "0", "0", 1},       // 0.4 steps round to 0
                                         StepsRow{"0", "0.25", 1, "0", "0", 1},      // 0.5 rounds to even
                                         StepsRow{"0", "1", 3, "0", "1", 3},
                                         StepsRow{"-17", "12", 47, "-17", "6", 44}));  // end lowered to +6

TEST_F(Compression, PlanChecksInOrder) {
  EXPECT_EQ(ApplyPlan("3", "3"), std::vector<std::string>{kOrder});
  // Both ends are brought into -17 .. +6 first: this range holds no step.
  EXPECT_EQ(ApplyPlan("-20", "-18"), std::vector<std::string>{kOrder});
  EXPECT_EQ(m->MixCmpPlanSet, 0);
  struct Row {
    const char *box, *text, *message;
  };
  for (const Row& r : {Row{"Text1", "6010.1", "RF frequency outside the limits of the VNA."},
                       Row{"Text1", "0.29", "RF frequency outside the limits of the VNA."},
                       Row{"Text2", "6010.1", "IF frequency outside the limits of the VNA."},
                       Row{"Text2", "999.9", "Resulting LO frequency below the minimum from the LO source. Please check values."},
                       Row{"Text6", "-16", "LO power below the minimum from the LO source. Please check values."},
                       Row{"Text6", "17.5", "LO power above the maximum from the LO source. Please check values."}}) {
    QLineEdit* box = m->findChild<QLineEdit*>(r.box);
    const QString old = box->text();
    box->setText(r.text);
    EXPECT_EQ(ApplyPlan("-17", "3"), std::vector<std::string>{r.message}) << r.box << " " << r.text;
    box->setText(old);
  }
  m->Check1->setChecked(true);
  m->Text1->setText("6000");
  m->Text2->setText("2001");
  EXPECT_EQ(ApplyPlan("-17", "3"),
            std::vector<std::string>{"Resulting LO frequency above the maximum from the LO source. Please check values."});
  EXPECT_EQ(m->MixCmpPlanSet, 0);
  m->Text1->setText("1000");
  m->Text2->setText("30");
  ASSERT_EQ(ApplyPlan("-17", "3"), kRemember);
  EXPECT_EQ(Text(m->Text3), "1030");
  const MixPlanPoint& p = m->MixCmpPlan[40];
  EXPECT_EQ(p.SweepFreq, 1000e6);
  EXPECT_EQ(p.LOFreq, 1030e6);
  EXPECT_EQ(p.RxFreq, 30e6 + 1337500);
  EXPECT_TRUE(Active(m->Command1));
  // At 900 kHz the points read in block form, as every point record does.
  m->Text1->setText("0.9");
  m->Text2->setText("0.5");
  ASSERT_EQ(ApplyPlan("-17", "3"), kRemember);
  EXPECT_EQ(m->MixCmpPlan[0].RFLowFlag, 1);
  EXPECT_EQ(m->MixCmpPlan[0].IFLowFlag, 1);
}

TEST_F(Compression, GuardsStop) {
  ui.backend.Clear();
  m->Command2->click();
  m->Command5->click();
  m->Command3->click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"No measurement plan set.", "No measurement plan set.",
                                                  "No calibration."}));
  ApplyPlan("-17", "3");
  m->Check2->click();  // untick: the power calibration is needed now
  ui.backend.Clear();
  m->Command5->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Power cal (step 1) not completed yet."});
  EXPECT_EQ(m->MixCmpThruDone, 0);
  // A through flag without through readings (a zero reference).
  m->MixCmpThruDone = -1;
  ui.backend.Clear();
  m->Command3->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"No calibration."});
  EXPECT_EQ(m->NTGraph1->Elements()[0].Points.size(), 0u);
}

TEST_F(Compression, FindsTheModelsCompressionPoints) {
  ASSERT_EQ(ApplyPlan("-17", "6"), kRemember);
  Through();
  ASSERT_EQ(m->MixCmpThruDone, -1);
  EXPECT_EQ(inst.CurrentConnection(), Connection::kCablesJoined);
  EXPECT_EQ(m->MixCmpMeterCorrection, 0);  // skipped: no meter
  Measure();
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  const simulator::MixerModel model;
  const double p01 = simulator::MixerCompressionPointDbm(model, -17, 0.1);
  const double p1 = simulator::MixerCompressionPointDbm(model, -17, 1);
  // The search's 0.1 dB grid, the receiver words' resolution and the
  // level readings' table: well inside 0.1 dB.
  EXPECT_NEAR(m->MixCmpP01, p01, 0.1);
  EXPECT_NEAR(m->MixCmpP1, p1, 0.1);
  EXPECT_EQ(Text(m->Text7), rt::CStr(rt::Round(m->MixCmpP01, 2)));
  EXPECT_EQ(Text(m->Text8), rt::CStr(rt::Round(m->MixCmpP1, 2)));
  EXPECT_NEAR(m->InputLevel(1), -17, 0.1);
  EXPECT_NEAR(m->MixCmpCompression[46], -(simulator::MixerCompressionDb(model, 6) -
                                         simulator::MixerCompressionDb(model, -17)), 0.05);
  const auto& e = m->NTGraph1->Elements();
  EXPECT_EQ(e[0].Points.size(), 47u);
  EXPECT_EQ(m->NTGraph1->YLabel(), "C/Loss compression (dB)");
}

// A record that comes back short ends the run with the readers' message and
// finds no compression points from it.
TEST_F(Compression, AShortRecordEndsTheRunWithTheReadersMessage) {
  ASSERT_EQ(ApplyPlan("-17", "6"), kRemember);
  Through();
  ASSERT_EQ(m->MixCmpThruDone, -1);
  m->MixCmpP1 = 99;
  int reads = 0;
  inst.OnCommand([&](const std::string& c) {
    if (c == "YU" && ++reads == 10) inst.PurgeOutput();
  });
  ui.backend.Clear();
  Measure();
  inst.OnCommand(nullptr);
  const std::vector<std::string> shown = Messages();
  EXPECT_NE(std::find(shown.begin(), shown.end(), kShortRecordMessage), shown.end());
  EXPECT_EQ(m->MixCmpP1, 99);
}

TEST_F(Compression, MeterCorrectionShiftsTheInputLevels) {
  ASSERT_EQ(ApplyPlan("-17", "6"), kRemember);
  Through();
  Measure();
  const double x1 = m->InputLevel(1), p01 = m->MixCmpP01;
  ASSERT_EQ(ApplyPlan("-17", "6"), kRemember);
  PowerCal(2);
  EXPECT_EQ(m->MixCmpMeterStep, 44);
  Through();
  // The internal reading at the meter step is the level within its table's
  // 0.1 dB; the correction moves every input level by exactly itself.
  const double corr = m->MixCmpMeterCorrection;
  EXPECT_NEAR(corr, 2, 0.1);
  Measure();
  EXPECT_NEAR(m->InputLevel(1), x1 + corr, 1e-3);
  EXPECT_NEAR(m->MixCmpP01, p01 + corr, 0.1);
  const std::string report = m->MeasurementReport();
  std::istringstream in(report);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.find('\r')));
  ASSERT_GE(lines.size(), 7u + 47 + 3);
  EXPECT_EQ(lines[2], "RF freq (MHz) = 1000   IF (MHz) = 30");
  EXPECT_EQ(lines[3], "LO freq (MHz) = 970");
  EXPECT_EQ(lines[4], "LO level (dBm) = 10");
  EXPECT_EQ(lines[6], "RF Pin (dBm)  Compression (dB)");
  EXPECT_NEAR(rt::Val(lines[7].substr(0, 14)), x1 + corr, 0.006);
  EXPECT_EQ(rt::Val(lines[7].substr(14)), 0);
  EXPECT_EQ(lines[55], "RF Power input for 0.1 dB compression = " + rt::CStr(rt::Round(m->MixCmpP01, 2)) + " dBm");
  EXPECT_EQ(lines[56], "RF Power input for   1 dB compression = " + rt::CStr(rt::Round(m->MixCmpP1, 2)) + " dBm");

  // 4 dB is refused and no correction used.
  ASSERT_EQ(ApplyPlan("-17", "6"), kRemember);
  PowerCal(4);
  ui.backend.Clear();
  Through();
  EXPECT_EQ(Messages(), (std::vector<std::string>{kConnect, kMeterRefused}));
  EXPECT_EQ(m->MixCmpMeterCorrection, 0);
  // A click of the skip box (either way) asks for the power calibration again.
  m->Check2->click();
  EXPECT_EQ(m->MixCmpPowerCalDone, 0);
  EXPECT_FALSE(Active(m->Command2));
}

// The power calibration reads the chosen meter: an outside sensor where the
// cable ends (a sensor left off the cable would read nothing), the internal
// meter through the joined cables.
TEST_F(Compression, PowerCalibrationAsksForTheChosenMeter) {
  ASSERT_EQ(ApplyPlan("-17", "6"), kRemember);
  ui.backend.Clear();
  PowerCal(0);
  EXPECT_EQ(Messages(), std::vector<std::string>{kConnectMeter});
  // The sensor read the level it was offered: no correction is refused.
  ui.backend.Clear();
  Through();
  EXPECT_EQ(Messages(), std::vector<std::string>{kConnect});
  EXPECT_LT(std::fabs(m->MixCmpMeterCorrection), 0.1);
  Apply(kVexa, kInternal);
  ASSERT_EQ(S().LOSourceConnected, -1);
  ui.backend.Clear();
  ui.backend.AnswerMsgBox(ui::vbOK);
  m->Command2->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kConnect});
  EXPECT_EQ(inst.CurrentConnection(), Connection::kCablesJoined);
}

TEST_F(Compression, NotInRange) {
  simulator::MixerModel hard;
  hard.p01InDbm = 12;
  hard.p1InDbm = 20;
  inst.SetMixer(hard);
  ASSERT_EQ(ApplyPlan("-17", "3"), kRemember);
  Through();
  Measure();
  EXPECT_EQ(m->MixCmpP01, 1000);
  EXPECT_EQ(Text(m->Text7), "Not in range");
  EXPECT_EQ(Text(m->Text8), "Not in range");
  const std::string report = m->MeasurementReport();
  EXPECT_EQ(report.find("compression ="), std::string::npos);
  // A single step: no spline.
  inst.SetMixer({});
  ASSERT_EQ(ApplyPlan("0", "0.2"), kRemember);
  Through();
  Measure();
  EXPECT_EQ(Text(m->Text7), "Not in range");
  EXPECT_EQ(Text(m->Text8), "Not in range");
}

TEST_F(Compression, LevelsThatDoNotRiseStayOutOfTheSpline) {
  ASSERT_EQ(ApplyPlan("-17", "6"), kRemember);
  // The source falls 1 dB short at -10 dBm: that step's input lies below
  // the one before.
  inst.SetSourceError([](double, double level) { return std::fabs(level + 10) < 0.01 ? -1.0 : 0.0; });
  Through();
  Measure();
  inst.SetSourceError(nullptr);
  EXPECT_LT(m->InputLevel(15), m->InputLevel(14));
  EXPECT_EQ(m->NTGraph1->Elements()[0].Points.size(), 47u);
  const simulator::MixerModel model;
  EXPECT_NEAR(m->MixCmpP01, simulator::MixerCompressionPointDbm(model, -17, 0.1), 0.1);
  EXPECT_NEAR(m->MixCmpP1, simulator::MixerCompressionPointDbm(model, -17, 1), 0.1);
}

// ---------------------------------------------------------------- page 3
class CompressionFile : public Compression {
 public:
  void SetUp() override {
    Compression::SetUp();
    ASSERT_EQ(ApplyPlan("-17", "6"), kRemember);
    PowerCal(1);
    Through();
    Measure();
    Plan().IFBWIndex = 4;
    w->Set_P2_CableLoss(2.5);
    path = std::filesystem::temp_directory_path() / ("cmp_page3_" + std::to_string(::getpid()) + ".cal");
    ui.backend.AnswerSaveFile(path.string());
    m->SaveCal->trigger();
    ASSERT_TRUE(std::filesystem::exists(path));
    saved = *m;
  }
  void TearDown() override {
    std::filesystem::remove(path);
    Compression::TearDown();
  }
  std::string Saved() {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::unique_ptr<MixerForm3> LoadInto(const std::string& bytes) {
    {
      std::ofstream f(path, std::ios::binary);
      f << bytes;
    }
    auto fresh = std::make_unique<MixerForm3>(nullptr, w.get());
    S().LOSourceConnected = S().LOSourceFound = 0;
    Senders().IFBWIndexSet = 0;
    w->List1->setCurrentRow(0);
    ui.backend.Clear();
    ui.backend.AnswerOpenFile(path.string());
    fresh->LoadCal->trigger();
    return fresh;
  }
  std::filesystem::path path;
  MixerForm3Data saved;
};

TEST_F(CompressionFile, SavedAndLoadedBack) {
  const std::string bytes = Saved();
  EXPECT_EQ(bytes.substr(0, 26), "Mixcalfile04\r\n[page]\r\n 3 \r");
  auto fresh = LoadInto(bytes);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  // Print # keeps 15 significant digits of a Double.
  auto near = [](double a, double b) { EXPECT_EQ(a, b); };  // written to read back exactly
  EXPECT_EQ(fresh->MixCmpStepCount, 47);
  for (int k = 0; k < 47; ++k) {
    EXPECT_EQ(fresh->MixCmpLevels[k], saved.MixCmpLevels[k]);
    const MixPlanPoint &p = fresh->MixCmpPlan[k], &q = saved.MixCmpPlan[k];
    EXPECT_EQ(p.SweepFreq, q.SweepFreq);
    EXPECT_EQ(p.LOFreq, q.LOFreq);
    EXPECT_EQ(p.IFFreq, q.IFFreq);
    EXPECT_EQ(p.RxFreq, q.RxFreq);
    EXPECT_EQ(p.RFLowFlag, q.RFLowFlag);
    EXPECT_EQ(p.IFLowFlag, q.IFLowFlag);
    near(p.RFPortVolts, q.RFPortVolts);
    near(fresh->MixCmpCompression[k], saved.MixCmpCompression[k]);
    EXPECT_EQ(fresh->MixCmpIFVolts[k], 0);  // not stored
  }
  near(fresh->MixCmpRefRatio, saved.MixCmpRefRatio);
  near(fresh->MixCmpMeterCorrection, saved.MixCmpMeterCorrection);
  near(fresh->MixCmpP01, saved.MixCmpP01);
  near(fresh->MixCmpP1, saved.MixCmpP1);
  EXPECT_EQ(fresh->MixCmpLOLevel, saved.MixCmpLOLevel);
  EXPECT_EQ(fresh->MixCmpPlanSet, -1);
  EXPECT_EQ(fresh->MixCmpPowerCalDone, -1);
  EXPECT_EQ(fresh->MixCmpThruDone, -1);
  EXPECT_EQ(fresh->MixCmpMeterStep, 0);  // not stored
  EXPECT_EQ(fresh->MixCmpMeterVolts, 0);
  EXPECT_FALSE(fresh->Check2->isChecked());
  for (int i = 1; i <= 6; ++i) {
    const auto name = QString("Text%1").arg(i);
    EXPECT_EQ(rt::Val(fresh->findChild<QLineEdit*>(name)->text().toStdString()),
              rt::Val(m->findChild<QLineEdit*>(name)->text().toStdString()))
        << i;
  }
  EXPECT_EQ(Text(fresh->Text7), rt::CStr(rt::Round(saved.MixCmpP01, 2)));
  EXPECT_TRUE(Active(fresh->Command5));
  EXPECT_EQ(Senders().IFBWIndexSet, 4);
  EXPECT_EQ(w->List1->currentRow(), kVexa);
  EXPECT_EQ(S().LOSourceConnected, -1);
  EXPECT_EQ(w->Get_P2_CableLoss(), 2.5);
  // A through after the load uses no meter correction: the meter step is gone.
  ASSERT_NE(saved.MixCmpMeterCorrection, 0);
  ui.backend.AnswerMsgBox(ui::vbOK);
  fresh->Command5->click();
  EXPECT_EQ(fresh->MixCmpThruDone, -1);
  EXPECT_EQ(fresh->MixCmpMeterCorrection, 0);
}

// Every value of page 3 against its row; each row's boundary cases refused
// by Load cal, naming file and line, with nothing in force changed.
TEST_F(CompressionFile, EveryValueHasARowAndItsBoundaryCasesAreRefused) {
  namespace mv = mixamp::values;
  const std::string good = Saved();
  const auto first = mixervalues::FirstPlaces(good, [&] { LoadInto(good); });
  int cases = 0;
  for (const auto& [rule, at] : first) {
    for (const filevaluecases::Mutation& mu : filevaluecases::Mutations(*rule)) {
      if (mu.text.empty()) continue;  // a field of blanks is no field here
      SCOPED_TRACE(std::string(rule->item) + " <- " + mu.text.substr(0, 40));
      auto fresh = LoadInto(mixervalues::WithField(good, at, mu.text));
      ++cases;
      const auto shown = Messages();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find(", line " + std::to_string(at.line)), std::string::npos) << shown[0];
      if (mu.namesItem) {
        EXPECT_NE(shown[0].find(rule->item), std::string::npos) << shown[0];
      }
      // What LoadInto put in force before the load stays.
      EXPECT_EQ(fresh->MixCmpStepCount, 0);
      EXPECT_EQ(fresh->MixCmpThruDone, 0);
      EXPECT_EQ(Senders().IFBWIndexSet, 0);
      EXPECT_EQ(w->List1->currentRow(), 0);
      EXPECT_EQ(S().LOSourceConnected, 0);
    }
  }
  EXPECT_GT(cases, 0);
  EXPECT_TRUE(first.count(&mv::StepCount));
  EXPECT_TRUE(first.count(&mv::StepLevel));
}

TEST_F(CompressionFile, CutOrAlteredFilesChangeNothing) {
  const std::string good = Saved();
  std::vector<std::pair<std::string, std::string>> bad;
  for (const char* section : {"[instruments]", "[sweepplan]", "[options]", "[measvalues]", "[P2Cable]"})
    bad.push_back({good.substr(0, good.find(section) + std::string(section).size() + 2), section});
  bad.push_back({good.substr(0, good.find("[P2Cable]")), "cut before [P2Cable]"});
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  bad.push_back({replaced("[sweepplan]\r\n 47 ", "[sweepplan]\r\n 202 "), "count 202"});
  bad.push_back({replaced("[sweepplan]\r\n 47 ", "[sweepplan]\r\n 0 "), "count 0"});
  bad.push_back({replaced("[instruments]\r\n 4  3 ", "[instruments]\r\n 4  5 "), "meter row 5"});
  bad.push_back({replaced(" 4 \r\n 10 \r\n", " 11 \r\n 10 \r\n"), "bandwidth 11"});
  for (const auto& [bytes, why] : bad) {
    ASSERT_NE(bytes, good) << why;
    auto fresh = LoadInto(bytes);
    ASSERT_EQ(Messages().size(), 1u) << why;
    EXPECT_EQ(ui.backend.Shown().back().title, "Save Cal") << why;
    EXPECT_EQ(fresh->MixCmpStepCount, 0) << why;
    EXPECT_EQ(fresh->MixCmpThruDone, 0) << why;
    EXPECT_EQ(S().LOSourceConnected, 0) << why;
    EXPECT_EQ(w->List1->currentRow(), 0) << why;
  }
}

TEST_F(CompressionFile, OtherPagesAndRefusals) {
  std::string page2 = Saved();
  page2.replace(page2.find(" 3 "), 3, " 2 ");
  auto fresh = LoadInto(page2);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Data in file not as expected. May not be a mixer compression file "
                                                 "(expecting page 3). Aborting."});
  EXPECT_EQ(fresh->MixCmpStepCount, 0);
  S().LOSourceConnected = S().LOSourceFound = -1;
  ASSERT_EQ(ApplyPlan("0", "0.2"), kRemember);
  Through();
  ui.backend.Clear();
  m->SaveCal->trigger();
  EXPECT_EQ(Messages(), std::vector<std::string>{"No calibration to save."});
  Link().DemoActive = true;
  ui.backend.Clear();
  m->SaveCal->trigger();
  m->LoadCal->trigger();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"This function is not available in demo mode.",
                                                  "This function is not available in demo mode."}));
  Link().DemoActive = false;
}

// ------------------------------------------------------------ chart kinds
// The compression window's charts, over the plan's levels and over one
// level (a start 0.2 dB below the end gives one step): the through chart
// after the through chart of another plan, the measurement after the
// through chart, so each chart's captions replace the last.
class CompressionCharts : public Compression,
                          public testing::WithParamInterface<chart_rows::Row<CompressionCharts>> {
 public:
  using Compression::m;
  platform::ResultChart* Thru(const char* start, const char* end) {
    EXPECT_EQ(ApplyPlan("-17", "3"), kRemember);
    Through();
    EXPECT_EQ(ApplyPlan(start, end), kRemember);
    Through();
    return m->NTGraph1;
  }
  platform::ResultChart* Measured(const char* start, const char* end) {
    EXPECT_EQ(ApplyPlan(start, end), kRemember);
    Through();
    Measure();
    return m->NTGraph1;
  }
};
using CompressionRow = chart_rows::Row<CompressionCharts>;
const std::vector<CompressionRow> kCompressionCharts = {
    {"Levels", chart_rows::ChartKind::CompressionThru, [](CompressionCharts& t) { return t.Thru("-17", "3"); }},
    {"OneLevel", chart_rows::ChartKind::CompressionThru, [](CompressionCharts& t) { return t.Thru("0", "0.2"); }},
    // Levels falling from step to step, as a page-3 file may hold them.
    {"FallingLevels", chart_rows::ChartKind::CompressionThru,
     [](CompressionCharts& t) {
       EXPECT_EQ(t.ApplyPlan("-17", "3"), kRemember);
       std::reverse(t.m->MixCmpLevels.begin(), t.m->MixCmpLevels.begin() + t.m->MixCmpStepCount);
       t.Through();
       return t.m->NTGraph1;
     }},
    {"Levels", chart_rows::ChartKind::Compression, [](CompressionCharts& t) { return t.Measured("-17", "3"); }},
    {"OneLevel", chart_rows::ChartKind::Compression,
     [](CompressionCharts& t) {
       platform::ResultChart* c = t.Measured("0", "0.2");
       EXPECT_EQ(t.m->MixCmpStepCount, 1);
       EXPECT_EQ(c->Elements()[0].Points.size(), 1u);
       return c;
     }},
};
TEST_P(CompressionCharts, ShowWhatTheyHold) {
  platform::ResultChart* chart = GetParam().fill(*this);
  ASSERT_NE(chart, nullptr);
  chart_rows::ExpectShowsItsKind(*m, *chart, GetParam());
}
INSTANTIATE_TEST_SUITE_P(Mixer3, CompressionCharts, testing::ValuesIn(chart_rows::Walks(kCompressionCharts)),
                         chart_rows::RowName<CompressionCharts>);

TEST_F(Compression, PrintsTheWindowToPdf) {
  m->resize(1000, 700);
  m->show();
  const auto pdf = std::filesystem::temp_directory_path() / ("mixer3_" + std::to_string(::getpid()) + ".pdf");
  ui::PrinterChoice choice;
  choice.outputFile = pdf.string();
  ui.backend.AnswerPrinter(choice);
  m->Print->trigger();
  std::ifstream in(pdf, std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
  EXPECT_EQ(ui.backend.MousePointer(), ui::vbDefault);
  std::filesystem::remove(pdf);
}

// Laid out at its own size, the window leaves its chart room for the axes'
// numbers (a squeezed chart showed "0..." and no plot area).
TEST_F(Compression, ChartKeepsRoomForItsAxes) {
  m->adjustSize();
  m->show();
  QApplication::processEvents();
  EXPECT_GE(m->NTGraph1->width(), mixer_window::MixerFrameSizes::kChartMinWidth);
  EXPECT_GE(m->NTGraph1->height(), mixer_window::MixerFrameSizes::kChartMinHeight);
  m->hide();
}

}  // namespace
}  // namespace mixer3
