// VNA_17R's amplifier tests and utility windows through TavrinLink's windows
// as the class factory wires them (InstallRemoteWindows), on the simulator's
// amplifier, sim mode's operator connecting what the prompts ask for.
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include <unistd.h>

#include "../bench_operator.h"
#include "../qt_app.h"
#include "calibration/CalKitForm.h"
#include "calibration/calkit.h"
#include "calibration/calsolvers.h"
#include "calibration/calsteps.h"
#include "link/pointtable.h"
#include "link/tables.h"
#include "mixamp/AMtoPM.h"
#include "mixamp/MixerForm0.h"
#include "mixamp/MixerForm1.h"
#include "mixamp/MixerForm2.h"
#include "mixamp/SelectInstrument.h"
#include "mixamp/instrumentstate.h"
#include "mixamp/P1dBForm.h"
#include "platform/formcontrols.h"
#include "remote/SaveLoad.h"
#include "remote_fixture.h"
#include "simulator/benchinstruments.h"
#include "state/calstate.h"

namespace utilitymethods {
namespace {
namespace ui = platform::ui;
namespace com = platform::com;
using simulator::Connection;

constexpr char kThrough[] = "Connect through (exclude DUT and IN/OUT attenuators)";

class UtilityMethods : public RemoteTest {
 protected:
  void SetUp() override {
    kxtest::App();
    RemoteTest::SetUp();
    InstallRemoteWindows();
    ui.backend.AutoAcknowledgeOkOnly(true);
    inst().SetNoise(false);
    inst().SetPointTimeUs(100);
    Found();
    // 100 .. 200 MHz in 25 MHz steps, S21-calibrated on a through.
    SweepPlanState& p = Plan();
    p.FreqStart = 1e8;
    p.FreqStep = 25e6;
    p.NumPoints = 5;
    p.FreqStop = 2e8;
    p.TestLevel = -10;
    SetupStartTables();
    LoadLevelTables();
    ASSERT_EQ(LoadFreqSweep(), PlanDownload::Loaded);
    inst().SetConnection(Connection::kCablesJoined);
    ASSERT_EQ(ThruCal(), StepResult::Completed);
    CalcResponseIsoTerms(false);
    Cal().CalOn = Cal().CalS21 = true;
    amplifier.s11 = 0.03;
    amplifier.s22 = 0.04;
    inst().SetAmplifier(amplifier);
    // The operator connects what each prompt asks for.
    operator_ = std::make_unique<kxtest::OperatorScope>(inst());
    inst().ClearLog();
    ui.backend.Clear();
  }
  void TearDown() override {
    operator_.reset();
    delete &P1dBFormWindow();
    delete &AMtoPMWindow();
    RemoteTest::TearDown();
  }
  std::string Call(int position, std::vector<com::Variant> args) {
    ui.backend.Clear();
    return vna.Invoke(kVnaMemberBase + position, args).ToText();
  }
  std::string P1dBCal(double ftest, float loss1 = 0, float loss2 = 0) {
    return Call(33, {com::Variant::R4(loss1), com::Variant::R4(loss2), com::Variant::R8(ftest)});
  }
  std::string P1dBMeas() { return Call(34, {}); }
  std::string AMPMCal(double ftest, float loss1 = 0) {
    return Call(35, {com::Variant::R4(loss1), com::Variant::R4(0), com::Variant::R8(ftest)});
  }
  std::string AMPMMeas(float ptest) { return Call(36, {com::Variant::R4(ptest)}); }
  // The points "YN" parked on, from 1.
  std::vector<int> Parks() {
    std::vector<int> n;
    // Each point once: the level runs park on it again at every level.
    for (const std::string& c : Commands())
      if (c.size() == 4 && c.rfind("YN", 0) == 0) {
        const int p = static_cast<unsigned char>(c[2]) * 256 + static_cast<unsigned char>(c[3]);
        if (n.empty() || n.back() != p) n.push_back(p);
      }
    return n;
  }
  std::vector<std::string> Shown() { return ui.backend.ShownMessages(); }

  // 20 dB, P1dB +10 dBm out, 4 deg/dB. P1dB within kTolDb: below 600 MHz
  // the analyser's source and load match are near -25 dB (0.056), so what
  // the S21 response calibration leaves of the through's and the
  // amplifier's mismatch (|S11| 0.03, |S22| 0.04) is
  // 20 log10(1 + 0.056 (0.056 + 0.03 + 0.04)) = 0.06 dB; the sensor table
  // reads the wave at port 2 as the factory's thru did, which the
  // amplifier's mismatch moves by up to 0.2 dB more; the degree-2 fit over
  // five levels adds a few hundredths.
  static constexpr double kTolDb = 0.3;
  simulator::AmplifierModel amplifier;
  std::unique_ptr<kxtest::OperatorScope> operator_;
};

TEST_F(UtilityMethods, P1dBAtOneFrequency) {
  EXPECT_EQ(P1dBMeas(), "No cal");
  EXPECT_TRUE(Shown().empty());
  // 137.5 MHz lies halfway between points 2 and 3 (from 1): the upper one.
  ASSERT_EQ(P1dBCal(137.5, 1.234f, 2.345f), "OK");
  EXPECT_EQ(Shown(), std::vector<std::string>{kThrough});
  EXPECT_EQ(Parks(), std::vector<int>{3});
  EXPECT_EQ(P1dBFormWindow().AttIn, 1.23);
  EXPECT_EQ(P1dBFormWindow().AttOut, 2.35);
  inst().ClearLog();
  const std::string answer = P1dBMeas();
  EXPECT_EQ(Shown(), std::vector<std::string>{"Connect DUT"});
  EXPECT_EQ(Parks(), std::vector<int>{3});
  // The output attenuation is added to what port 2 saw.
  EXPECT_NEAR(rt::Val(answer), amplifier.p1dbOutDbm + 2.35, kTolDb) << answer;
  EXPECT_EQ(answer, rt::Format(P1dBFormWindow().P1dBResult, "#0.00"));
  EXPECT_EQ(P1dBFormWindow().Text1->text().toStdString(), "150.000");
}

// Ftest 0 and below both calibrate the whole plan; the measurement answers
// a frequency and a P1dB per point, each followed by ", ".
class P1dBWholePlan : public UtilityMethods, public testing::WithParamInterface<double> {};
TEST_P(P1dBWholePlan, EveryPoint) {
  // The window's progress bar moves with each remote run, point by point.
  QProgressBar* bar = P1dBFormWindow().ProgressBar1;
  std::vector<int> moves;
  QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int v) { moves.push_back(v); },
                   Qt::DirectConnection);
  bar->setValue(100);
  moves.clear();
  ASSERT_EQ(P1dBCal(GetParam()), "OK");
  EXPECT_EQ(Parks(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(moves, (std::vector<int>{0, 20, 40, 60, 80, 100}));
  moves.clear();
  const std::string answer = P1dBMeas();
  EXPECT_EQ(moves, (std::vector<int>{0, 20, 40, 60, 80, 100}));
  QObject::disconnect(bar, &QProgressBar::valueChanged, bar, nullptr);
  ASSERT_GE(answer.size(), 2u);
  EXPECT_EQ(answer.substr(answer.size() - 2), ", ");
  const std::vector<double> v = Numbers(answer.substr(0, answer.size() - 2));
  ASSERT_EQ(v.size(), 10u) << answer;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(v[2 * i], 100 + 25 * i);
    EXPECT_NEAR(v[2 * i + 1], amplifier.p1dbOutDbm, kTolDb) << i;
  }
  EXPECT_EQ(answer.rfind("100.000, ", 0), 0u) << answer;
  EXPECT_EQ(P1dBFormWindow().TestPoint, 4);
}
INSTANTIATE_TEST_SUITE_P(UtilityMethods, P1dBWholePlan, testing::Values(0.0, -1.0));

struct P1dBRefusal {
  const char* name;
  std::function<void()> arrange;
  double ftest;
  const char* answer;
  bool message;  // a box says why
};
class P1dBRefusals : public UtilityMethods, public testing::WithParamInterface<P1dBRefusal> {};
TEST_P(P1dBRefusals, Answer) {
  GetParam().arrange();
  EXPECT_EQ(P1dBCal(GetParam().ftest), GetParam().answer);
  EXPECT_EQ(Shown().size(), GetParam().message ? 1u : 0u);
  EXPECT_TRUE(Parks().empty());
  EXPECT_FALSE(P1dBFormWindow().CalDone);
}
INSTANTIATE_TEST_SUITE_P(
    UtilityMethods, P1dBRefusals,
    testing::Values(P1dBRefusal{"UnknownThru", [] { Cal().CalUnknownThru = true; }, 150, "Error", true},
                    P1dBRefusal{"NoS21", [] { Cal().CalS21 = false; }, 150, "Error", true},
                    P1dBRefusal{"BelowFreqMin", [] {}, 0.29, "Error (invalid freq)", false},
                    P1dBRefusal{"AboveFreqMax", [] {}, 6010.5, "Error (invalid freq)", false},
                    P1dBRefusal{"OutsidePlan", [] {}, 213, "Error (freq outside current cal span)", false},
                    // A plan without a step has no nearest point (no division by 0).
                    P1dBRefusal{"PlanWithoutStep", [] { Plan().FreqStep = 0; }, 150,
                                "Error (freq outside current cal span)", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UtilityMethods, P1dBPointLostMidRunIsNoCalibration) {
  int readings = 0;
  inst().OnCommand([&](const std::string& c) {
    if (c == "YU" && ++readings == 30) sim.Unplug();
  });
  EXPECT_EQ(P1dBCal(0), "Error");
  EXPECT_FALSE(P1dBFormWindow().CalDone);
  sim.Replug();
  EXPECT_EQ(P1dBMeas(), "No cal");
}

TEST_F(UtilityMethods, AmPmLevelLostMidRunIsNoCalibration) {
  int readings = 0;
  inst().OnCommand([&](const std::string& c) {
    if (c == "YU" && ++readings == 7) sim.Unplug();
  });
  EXPECT_EQ(AMPMCal(150), "Error");
  EXPECT_FALSE(AMtoPMWindow().CalDone);
  EXPECT_EQ(AMPMMeas(-6), "No calibration (AM to PM)");
}

TEST_F(UtilityMethods, AmPmAtTheModelsConversion) {
  EXPECT_EQ(AMPMMeas(-61), "Invalid level (AM to PM)");
  EXPECT_EQ(AMPMMeas(-6), "No calibration (AM to PM)");
  EXPECT_EQ(AMPMCal(0.2), "Error");
  EXPECT_EQ(AMPMCal(6010.5), "Error");
  EXPECT_EQ(AMPMCal(300), "Error");  // outside the plan
  EXPECT_TRUE(Shown().empty());
  ASSERT_EQ(AMPMCal(150), "OK");
  EXPECT_EQ(Shown(), std::vector<std::string>{kThrough});
  const std::string answer = AMPMMeas(-6);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Connect DUT"});
  // Input powers within 0.15 dB, the conversion growing 0.46 per dB: 7 %.
  const double expected = simulator::AmplifierAmPmConversion(amplifier, -6);
  EXPECT_NEAR(rt::Val(answer), expected, 0.075 * expected) << answer;
  EXPECT_EQ(answer, rt::CStr(AMtoPMWindow().AmpmResult));
}

TEST_F(UtilityMethods, AmPmLevelRecordOfScaleZeroIsAFileError) {
  ASSERT_EQ(AMPMCal(150), "OK");
  std::string& t = InstrumentTables().SensorCalTable;
  const size_t k = static_cast<size_t>(SensorCalFactorIndex(1.5e8));
  t[4 * k + 2] = t[4 * k + 3] = 0;
  EXPECT_EQ(AMPMMeas(-6), "");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Connect DUT", "I/O File Error"}));
}

TEST_F(UtilityMethods, WindowMethodsShowModallyWhenReady) {
  std::vector<std::string> shown;
  platform::controls::ModalWindowHost().ShowModal = [&](QDialog& d) {
    shown.push_back(d.objectName().toStdString());
  };
  for (int position : {8, 27, 28, 29, 30}) EXPECT_EQ(vna.Invoke(kVnaMemberBase + position, {}).Type(), com::VarType::Empty);
  const int32_t serial = RemoteInstrument().InstReady;
  RemoteInstrument().InstReady = 0;
  for (int position : {8, 27, 28, 29, 30}) vna.Invoke(kVnaMemberBase + position, {});
  RemoteInstrument().InstReady = serial;
  EXPECT_EQ(shown, (std::vector<std::string>{"FreqGen", "P1dBForm", "AMtoPM", "MixerForm0", "SaveMeas",
                                              "SaveMeas"}));
  platform::controls::ModalWindowHost().ShowModal = nullptr;
}

// A port-2 kit file loaded without a dialog shows the port-1 kit in force
// on the mixer window.
TEST_F(RemoteTest, KitLoadShowsThePort1KitOnTheMixerWindow) {
  kxtest::App();
  InstallRemoteWindows();
  const auto file = std::filesystem::temp_directory_path() / ("p2_" + std::to_string(::getpid()) + ".kit");
  CalKit().Kit2Name = "Port 2 kit";
  ASSERT_EQ(CalKitFormWindow().StoreKit(file.string(), 2), "OK");
  CalKit().Kit1Name = "Kit A";
  auto mixer = std::make_unique<MixerForm1>();
  mixer->Text8->clear();
  EXPECT_EQ(CalKitFormWindow().RemLoadKit(file.string(), 2), "OK");
  EXPECT_EQ(mixer->Text8->text().toStdString(), "Kit A");
  mixer.reset();
  EXPECT_EQ(CalKitFormWindow().RemLoadKit(file.string(), 2), "OK") << "no window, no box";
  std::filesystem::remove(file);
}

// TavrinLink's mixer window saves and loads its file in demo mode too.
TEST_F(RemoteTest, MixerCalFileCommandsHaveNoDemoGuard) {
  kxtest::App();
  Link().DemoActive = true;
  ui.backend.AutoAcknowledgeOkOnly(true);
  MixerForm1 mixer;
  const auto missing = std::filesystem::temp_directory_path() / ("none_" + std::to_string(::getpid()) + ".cal");
  ui.backend.AnswerSaveFile(missing.string()).AnswerOpenFile(missing.string());
  mixer.Mixer_save_cal->trigger();
  mixer.Mixer_load_cal->trigger();
  const std::vector<std::string> shown = ui.backend.ShownMessages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "No calibration to save.");
  EXPECT_EQ(shown[1].rfind("File not found", 0), 0u) << shown[1];
  EXPECT_EQ(ui.backend.Shown().back().title, "Load Cal");
  Link().DemoActive = false;
}

// TavrinLink's isolation window from SelectMixerFrm, as its client's user
// works it on the bench: the window's own instrument selection, the two
// through calibrations and both runs, the operator connecting the mixer as
// the picture beside each run's button shows it.
class RemoteMixerBench : public UtilityMethods {
 protected:
  void SetUp() override {
    UtilityMethods::SetUp();
    generators.bench = &inst();
    simulator::RegisterFakeGenerators(generators);
    platform::visa::SetResourceManager(&visa);
  }
  void TearDown() override {
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    platform::visa::SetResourceManager(nullptr);
    simulator::UnregisterFakeGenerators();
    UtilityMethods::TearDown();
  }
  simulator::FakeGenerators generators;
  simulator::FakeVisa visa{&inst()};
};

TEST_F(RemoteMixerBench, IsolationRunsOnTheSetUpTheirPicturesShow) {
  const simulator::MixerModel mixer;
  bool measured = false;
  platform::controls::ModalWindowHost().ShowModal = [&](QDialog& d) {
    if (auto* chooser = dynamic_cast<MixerForm0*>(&d)) {
      chooser->Command3->click();
    } else if (auto* select = dynamic_cast<SelectInstrument*>(&d)) {
      select->List1->setCurrentRow(4);  // Vexa QM406
      select->List2->setCurrentRow(3);  // Keysight U2000 sensor
      select->Command1->click();
    } else if (auto* m = dynamic_cast<MixerForm2*>(&d)) {
      m->Select_LO_pwrmeter->trigger();
      ASSERT_EQ(ExternalInstruments().LOSourceConnected, -1);
      m->Text7->setText("3");
      m->Command3->click();
      // The four prompts answered OK.
      for (int k = 0; k < 4; ++k) ui.backend.AnswerMsgBox(ui::vbOK);
      m->Command1->click();
      m->Command2->click();
      m->Command4->click();
      EXPECT_EQ(inst().CurrentConnection(), Connection::kMixerIfOnPort2);
      m->Command6->click();
      EXPECT_EQ(inst().CurrentConnection(), Connection::kMixerRfOnPort2);
      // The LO readings are absolute levels of waves at port 2, as the LO
      // through's: no mismatch enters them, only the readings' resolution.
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(20 * std::log10(m->MixIsoLOtoIF[k]), -mixer.loToIfDb, 0.05) << k;
        EXPECT_NEAR(20 * std::log10(m->MixIsoLOtoRF[k]), -mixer.loToRfDb, 0.05) << k;
      }
      measured = true;
      m->Command7->click();
    }
  };
  Call(29, {});  // SelectMixerFrm
  EXPECT_TRUE(measured);
  for (const std::string& prompt : Shown())
    if (prompt.rfind("Connect", 0) == 0) {
      EXPECT_TRUE(simulator::SetupForPrompt(prompt)) << prompt;
    }
}

}  // namespace
}  // namespace utilitymethods
