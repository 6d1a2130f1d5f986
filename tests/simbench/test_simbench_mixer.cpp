// The mixer windows in sim mode, each from Utilities > Mixer measurements
// and its chooser, as a user runs them on the bench: the LO source (the
// bench's Vexa generator) and the USB sensor chosen in the window's
// Instruments menu, the calibrations whose prompts the operator follows,
// then the measurement, for which the operator connects the mixer as the
// window's set-up picture shows it (simulator::MixerModel's defaults). The
// results must equal the model within what the measurements allow.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>

#include "mixamp/MixerForm0.h"
#include "mixamp/MixerForm1.h"
#include "mixamp/MixerForm2.h"
#include "mixamp/MixerForm3.h"
#include "mixamp/SelectInstrument.h"
#include "mixamp/instruments_help.h"
#include "mixamp/instrumentstate.h"
#include "platform/runtime.h"
#include "simbench_fixture.h"
#include "simulator/circuits.h"
#include "state/sweepplan.h"

namespace simbench {
namespace {

constexpr int kVexaRow = 4;    // "Vexa QM406", 0.3 MHz .. 8 GHz
constexpr int kSensorRow = 3;  // "Keysight U2000 series sensor"
constexpr char kRemember[] = "Remember to set the port 2 cable loss value. See the Instrument drop down menu.";

class MixerWindows : public SimBenchTest {
 protected:
  // Opens the chooser from its menu entry and presses `button` there; `run`
  // works the measurement window it opens, which Exit then hides.
  // `notices`: the OK boxes that ask nothing of the bench.
  template <class W>
  void RunWindow(QPushButton* MixerForm0::*button, const std::function<void(W&)>& run,
                 const std::vector<std::string>& notices = {}) {
    bool shown = false;
    Program().atModal = [&](QDialog& d) {
      if (auto* chooser = dynamic_cast<MixerForm0*>(&d)) {
        (chooser->*button)->click();
      } else if (auto* select = dynamic_cast<SelectInstrument*>(&d)) {
        select->List1->setCurrentRow(kVexaRow);
        select->List2->setCurrentRow(kSensorRow);
        select->Command1->click();  // Apply
        select->Command2->click();  // Close
      } else if (auto* w = dynamic_cast<W*>(&d)) {
        shown = true;
        run(*w);
      } else {
        ADD_FAILURE() << "unexpected window " << d.objectName().toStdString();
      }
    };
    auto* action = Form().findChild<QAction*>("MixerMeas");
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_TRUE(shown);
    ExpectEveryPromptKnown(notices);
    // The windows closed: the device under test is back between the ports.
    EXPECT_EQ(Bench().CurrentConnection(), simulator::Connection::kDut);
  }
  static void ExpectConnected() { ASSERT_EQ(ExternalInstruments().LOSourceConnected, -1); }
  const simulator::MixerModel mixer{};
};

// Conversion loss with the reflection calibration: the cable ends' standards,
// the through, the level at the cable end read by the sensor, then the run.
TEST_F(MixerWindows, ConversionLossEqualsTheMixerModel) {
  // The mixer is driven by the wave its RF port's mismatch with the cable
  // end lets in (up to 0.15 dB from the source's level here), which the
  // window's correction takes out again: what is left is the receivers'
  // noise on a product some 17 dB below 0 dBm (a few thousandths of a dB;
  // the sensor reads to nine digits), so 0.02 dB; the matches inside 0.01.
  constexpr double kLossTolDb = 0.02, kMatchTol = 0.01;
  RunWindow<MixerForm1>(&MixerForm0::Command1, [&](MixerForm1& m) {
    m.SelectInst->trigger();
    ExpectConnected();
    m.Option1->click();  // "Sweep": the IF fixed, RF and LO stepped
    m.Text1->setText("1000");
    m.Text2->setText("3000");
    m.Text5->setText("50");
    m.Text7->setText("11");
    m.Text12->setText("10");
    m.Check1->setChecked(true);
    m.Command2->click();
    ASSERT_EQ(m.MixPlanSet, -1);
    m.Check2->setChecked(false);  // the reflection calibration in use
    m.Command3->click();          // Short / Open
    m.Command5->click();          // Load
    m.Command6->click();          // Through
    m.Command7->click();          // Apply
    ASSERT_EQ(m.MixReflApplied, -1);
    m.Command11->click();  // Calibrate power level
    ASSERT_EQ(m.MixPowerCalDone, -1);
    EXPECT_EQ(Bench().CurrentConnection(), simulator::Connection::kSensorOnPort1);
    Messages().clear();
    m.Command8->click();  // Measure
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Bench().CurrentConnection(), simulator::Connection::kMixerIfOnPort2);
    const double level = Plan().TestLevel;
    for (int k = 0; k < m.MixPointCount; ++k) {
      const MixPlanPoint& p = m.MixPlan[k];
      EXPECT_NEAR(m.MixConvLoss[k], -simulator::MixerConversionLossDb(mixer, p.RFFreq, level), kLossTolDb)
          << p.RFFreq;
      EXPECT_NEAR(m.MixRFGamma.re[k], mixer.rfMatch.real(), kMatchTol) << p.RFFreq;
      EXPECT_NEAR(m.MixRFGamma.im[k], mixer.rfMatch.imag(), kMatchTol) << p.RFFreq;
      EXPECT_NEAR(m.MixIFGamma.re[k], mixer.ifMatch.real(), kMatchTol) << p.RFFreq;
      EXPECT_NEAR(m.MixIFGamma.im[k], mixer.ifMatch.imag(), kMatchTol) << p.RFFreq;
    }
    m.Command1->click();  // Exit
  });
  EXPECT_EQ(Program().dialogs.acknowledged,
            (std::vector<std::string>{
                "Connect calibration Short to port 1 and Open to port 2",
                "Connect calibration Open to port 1 and Short to port 2", "Connect calibration Load to port 1",
                "Connect calibration Load to port 2", "Connect test cables using calibrated Thru adaptor",
                "Connect cable that connects to the RF port of the mixer to the power meter."}));
}

// Conversion loss with "Ignore" ticked: the through and the level only, no
// reflection calibration. The mismatch of the mixer's RF port with port 1's
// source match, and of its IF port with port 2's load match, stays in the
// loss as a ripple over the RF frequency; the through's own ES EL term comes
// out with it. Its bound follows from the factory model's matches and the
// mixer's at each point; the largest deviation is the figure the README
// gives.
TEST_F(MixerWindows, ConversionLossWithIgnoreKeepsTheMismatchRipple) {
  double largest = 0;
  RunWindow<MixerForm1>(&MixerForm0::Command1, [&](MixerForm1& m) {
    m.SelectInst->trigger();
    ExpectConnected();
    m.Option1->click();  // "Sweep": the IF fixed, RF and LO stepped
    m.Text1->setText("300");
    m.Text2->setText("6000");
    m.Text5->setText("50");
    m.Text7->setText("115");  // a point every 50 MHz: the ripple's period is some hundreds of MHz
    m.Text12->setText("10");
    m.Check1->setChecked(true);
    m.Command2->click();
    ASSERT_EQ(m.MixPlanSet, -1);
    m.Check2->setChecked(true);  // "Ignore": no reflection calibration
    m.Command6->click();         // Through
    m.Command7->click();         // Apply
    m.Command11->click();        // Calibrate power level
    ASSERT_EQ(m.MixPowerCalDone, -1);
    Messages().clear();
    m.Command8->click();  // Measure
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    const double level = Plan().TestLevel;
    const simulator::ErrorModel model = simulator::FactoryErrorModel();
    for (int k = 0; k < m.MixPointCount; ++k) {
      const MixPlanPoint& p = m.MixPlan[k];
      const simulator::TwelveTerm rf = simulator::ToTwelveTerm(model.at(p.RFFreq));
      const simulator::TwelveTerm ifq = simulator::ToTwelveTerm(model.at(p.IFFreq));
      auto worst = [](double a, double b) { return -20 * std::log10(1 - a * b); };
      const double bound = worst(std::abs(rf.esf), std::abs(mixer.rfMatch)) +
                           worst(std::abs(ifq.elf), std::abs(mixer.ifMatch)) +
                           worst(std::abs(ifq.esf), std::abs(ifq.elf)) + 0.02;
      const double deviation = m.MixConvLoss[k] + simulator::MixerConversionLossDb(mixer, p.RFFreq, level);
      EXPECT_LE(std::abs(deviation), bound) << p.RFFreq;
      largest = std::max(largest, std::abs(deviation));
    }
    m.Command1->click();  // Exit
  });
  // The ripple is there (the window does not correct what it was told to
  // ignore), and it is the README's figure.
  EXPECT_GT(largest, 0.1);
  RecordProperty("largest_deviation_db", std::to_string(largest));
  std::printf("conversion loss with Ignore: largest deviation from the model %.3f dB\n", largest);
}

// Both isolation runs, each on the set-up its picture shows: the mixer's IF
// port on the IF cable for RF-to-IF and LO-to-IF, its RF port there for
// LO-to-RF.
TEST_F(MixerWindows, IsolationEqualsTheMixerModel) {
  // The leaks arrive 26 to 38 dB below the through: a few counts of the
  // receiver words in some thousands, and the noise.
  constexpr double kReadingTolDb = 0.1;
  // The RF-to-IF ratio is not corrected for mismatch: against the joined
  // cables' through it carries the mixer's port matches against the cable
  // ends' (the forward source and load matches of the instrument's raw
  // ratios), as the forward model of those ratios gives it. The LO readings
  // are absolute levels of waves arriving at port 2, as the LO through's are.
  const simulator::ErrorModel cables = simulator::FactoryErrorModel();
  auto rfToIfTruthDb = [&](double fHz) {
    const simulator::TwelveTerm t = simulator::ToTwelveTerm(cables.at(fHz));
    const std::complex<double> s21 = std::pow(10.0, -mixer.rfToIfDb / 20);
    const std::complex<double> d =
        1.0 - t.esf * mixer.rfMatch - t.elf * mixer.ifMatch +
        t.esf * t.elf * (mixer.rfMatch * mixer.ifMatch - s21 * s21);
    return 20 * std::log10(std::abs(s21 * (1.0 - t.esf * t.elf) / d));
  };
  RunWindow<MixerForm2>(&MixerForm0::Command3, [&](MixerForm2& m) {
    m.Select_LO_pwrmeter->trigger();
    ExpectConnected();
    m.Text1->setText("500");
    m.Text2->setText("2500");
    m.Text3->setText("500");
    m.Text4->setText("2500");
    m.Text7->setText("11");
    m.Command3->click();  // Apply
    ASSERT_EQ(m.MixIsoPlanSet, -1);
    m.Command1->click();  // RF to IF through
    m.Command2->click();  // LO to IF/RF through
    ASSERT_EQ(m.MixIsoRFThruDone, -1);
    ASSERT_EQ(m.MixIsoLOThruDone, -1);
    m.Command4->click();  // RF to IF and LO to IF
    EXPECT_EQ(Bench().CurrentConnection(), simulator::Connection::kMixerIfOnPort2);
    m.Command6->click();  // LO to RF
    EXPECT_EQ(Bench().CurrentConnection(), simulator::Connection::kMixerRfOnPort2);
    for (int k = 0; k < m.MixIsoPointCount; ++k) {
      const double rfToIf = 20 * std::log10(std::hypot(m.MixIsoRFtoIF.re[k], m.MixIsoRFtoIF.im[k]));
      EXPECT_NEAR(rfToIf, rfToIfTruthDb(m.MixIsoRFPlan[k].RFFreq), kReadingTolDb) << k;
      EXPECT_NEAR(20 * std::log10(m.MixIsoLOtoIF[k]), -mixer.loToIfDb, kReadingTolDb) << k;
      EXPECT_NEAR(20 * std::log10(m.MixIsoLOtoRF[k]), -mixer.loToRfDb, kReadingTolDb) << k;
    }
    m.Command7->click();  // Exit
  });
  EXPECT_EQ(Program().dialogs.acknowledged,
            (std::vector<std::string>{
                "Connect RF test cable to IF Test cable (remember attenuator) using a low loss through adaptor",
                "Connect LO test cable to IF Test cable (remember attenuator) using a low loss through adaptor",
                "Connect mixer as shown (remember attenuator)", "Connect mixer as shown (remember attenuator)"}));
}

// Compression with the power calibration by the sensor, the through on the
// joined cables, then the run on the mixer.
TEST_F(MixerWindows, CompressionEqualsTheMixerModel) {
  RunWindow<MixerForm3>(&MixerForm0::Command2, [&](MixerForm3& m) {
    m.InstSelect->trigger();
    ExpectConnected();
    m.Text4->setText("-17");
    m.Text5->setText("6");
    m.Command1->click();  // Apply
    ASSERT_EQ(m.MixCmpPlanSet, -1);
    m.Check2->click();    // untick "Skip this step": the sensor corrects the levels
    m.Command2->click();  // power calibration
    ASSERT_EQ(m.MixCmpPowerCalDone, -1);
    m.Command5->click();  // through calibration
    ASSERT_EQ(m.MixCmpThruDone, -1);
    m.Command3->click();  // Measure
    EXPECT_EQ(Bench().CurrentConnection(), simulator::Connection::kMixerIfOnPort2);
    const int n = m.MixCmpStepCount;
    ASSERT_EQ(n, 47);
    // Each step's compression against the first step's, at the levels the
    // steps put out: the through's level readings and the receivers' noise.
    constexpr double kCompressionTolDb = 0.05;
    const double c1 = simulator::MixerCompressionDb(mixer, m.MixCmpLevels[0]);
    for (int d = 1; d < n; ++d)
      EXPECT_NEAR(m.MixCmpCompression[d], -(simulator::MixerCompressionDb(mixer, m.MixCmpLevels[d]) - c1),
                  kCompressionTolDb)
          << m.MixCmpLevels[d];
    // The search's 0.1 dB grid, and the sensor's correction of the level
    // axis (its reading's resolution).
    constexpr double kPointTolDb = 0.1;
    EXPECT_NEAR(m.MixCmpP1, simulator::MixerCompressionPointDbm(mixer, m.MixCmpLevels[0], 1), kPointTolDb);
    EXPECT_NEAR(m.MixCmpP01, simulator::MixerCompressionPointDbm(mixer, m.MixCmpLevels[0], 0.1), kPointTolDb);
    m.Command4->click();  // Exit
  }, {kRemember});
  EXPECT_EQ(Program().dialogs.acknowledged,
            (std::vector<std::string>{
                kRemember, "Connect cable that connects to the RF port of the mixer to the power meter.",
                "Connect cable that connects to the RF port of the mixer to cable that connects the IF port to "
                "port 2 of the VNA."}));
}

// What each set-up picture of the isolation window shows is what the
// operator connects for it.
TEST(MixerPictures, EveryIsolationPictureIsKnownAtTheBench) {
  for (const char* d : {kTypicalMixerSetup, kIsoMixerToIfSetup, kIsoMixerToRfSetup})
    EXPECT_TRUE(simulator::SetupForPicture(d)) << d;
}

}  // namespace
}  // namespace simbench
