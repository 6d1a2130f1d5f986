// The amplifier windows in sim mode, each from its Utilities menu entry
// under the calibration in force (the factory's, downloaded at the
// start-up, on its 201-point plan): "Calibrate" prompts for the through,
// "Measure" for the DUT, and the operator connects the test cables, then the
// bench's amplifier (simulator::AmplifierModel's defaults: 20 dB, |S11| 0.1,
// |S22| 0.12, P1dB +10 dBm out, 4 degrees per dB of compression). The
// windows' response-only through correction leaves the ports' mismatch with
// the amplifier (tests/amp_mismatch.h): up to 0.9 dB of gain and P1dB at
// 6 GHz on this analyser. The results must be the model moved by that
// mismatch, within what the readings themselves allow, and inside its bound.
#include <QAction>
#include <QLineEdit>
#include <cmath>

#include "mixamp/AMtoPM.h"
#include "mixamp/P1dBForm.h"
#include "platform/runtime.h"
#include "simbench_fixture.h"
#include "state/sweepplan.h"
#include "tests/amp_mismatch.h"

namespace simbench {
namespace {

// Beyond the mismatch: the source's levelling steps of 1/15 dB put each
// level within 1/30 dB of its value, the sensor table holds the through's
// b2 per entry (its offsets to 0.001 dB, its entries a few MHz apart on the
// cables' ripple), and the degree-2 fit over five levels is exact to a few
// hundredths: 0.1 dB for P1dB. The gain is a ratio of two readings of the
// same path: their noise at 1 kHz and the quantisation, 0.03 dB.
constexpr double kP1dBTolDb = 0.1;
constexpr double kGainTolDb = 0.03;
// The readout's fit over five levels of a conversion that doubles every
// 1.5 dB or so, and the input powers' own 1/30 dB.
constexpr double kAmPmRelTol = 0.03;

// The plan point the amplifier windows open on: Int(NumPoints / 2 + 0.5)
// from 0, in MHz as Text1 shows it.
std::string MiddleOfThePlan() {
  const SweepPlanState& p = Plan();
  const int i = static_cast<int>(std::floor(p.NumPoints / 2.0 + 0.5));
  return rt::Format((p.FreqStart + i * p.FreqStep) / 1e6, "###0.0000");
}

class AmplifierWindows : public SimBenchTest {
 protected:
  void Trigger(const char* entry) {
    auto* action = Form().findChild<QAction*>(entry);
    ASSERT_NE(action, nullptr) << entry;
    action->trigger();
  }
  const simulator::AmplifierModel amplifier{};
};

TEST_F(AmplifierWindows, P1dBIsTheModelLessTheMismatchAcrossThePlan) {
  // The factory calibration's plan, in force since the start-up: the window
  // opens on its middle point, not on the default plan's it was made under.
  ASSERT_EQ(Plan().NumPoints, 201);
  const std::string middle = MiddleOfThePlan();
  EXPECT_EQ(middle, "3032.9700");
  // Plan points: the middle, the last (6 GHz, where the matches are worst)
  // and the one nearest 1 GHz, where they are good.
  const std::string frequencies[] = {middle, "6000.0000", "995.0100"};
  for (const std::string& f : frequencies) {
    SCOPED_TRACE(f);
    bool shown = false;
    double p1db = 0, gain = 0;
    Program().atModal = [&](QDialog& d) {
      auto* w = dynamic_cast<P1dBForm*>(&d);
      ASSERT_NE(w, nullptr) << d.objectName().toStdString();
      shown = true;
      if (f == middle) {
        EXPECT_EQ(w->Text1->text().toStdString(), middle);
      }
      w->Text1->setText(QString::fromStdString(f));
      w->Command5->click();
      ASSERT_TRUE(w->CalDone);
      EXPECT_EQ(w->Text1->text().toStdString(), f);  // a plan point: it stays
      w->Command1->click();
      p1db = rt::Val(w->Text4->text().toStdString());
      gain = rt::Val(w->Text6->text().toStdString());
      EXPECT_EQ(w->Text4->text().toStdString().find('?'), std::string::npos);
    };
    Program().dialogs.acknowledged.clear();
    Trigger("P1dB");
    ASSERT_TRUE(shown);
    const kxtest::AmplifierMismatch m =
        kxtest::MismatchOf(simulator::FactoryErrorModel(), amplifier, rt::Val(f) * 1e6);
    const double trueGain = simulator::AmplifierGainDb(amplifier, -20);
    EXPECT_NEAR(gain, trueGain + m.gainDb, kGainTolDb + 0.005);  // shown to 0.01 dB
    EXPECT_NEAR(p1db, amplifier.p1dbOutDbm + m.gainDb, kP1dBTolDb);
    EXPECT_GE(p1db - amplifier.p1dbOutDbm, m.gainLowDb - kP1dBTolDb);
    EXPECT_LE(p1db - amplifier.p1dbOutDbm, m.gainHighDb + kP1dBTolDb);
    ExpectEveryPromptKnown();
    EXPECT_EQ(Program().dialogs.acknowledged,
              (std::vector<std::string>{"Connect through (exclude DUT and IN/OUT attenuators)",
                                        "Connect DUT"}));
    // The window closed: the device under test is back between the ports.
    EXPECT_EQ(Bench().CurrentConnection(), simulator::Connection::kDut);
  }
}

TEST_F(AmplifierWindows, AmToPmIsTheModelAtTheMismatchedInputPower) {
  ASSERT_EQ(Plan().NumPoints, 201);
  const std::string middle = MiddleOfThePlan();
  const std::string frequencies[] = {middle, "6000.0000", "995.0100"};
  for (const std::string& f : frequencies) {
    SCOPED_TRACE(f);
    bool shown = false;
    double result = 0;
    Program().atModal = [&](QDialog& d) {
      auto* w = dynamic_cast<AMtoPM*>(&d);
      ASSERT_NE(w, nullptr) << d.objectName().toStdString();
      shown = true;
      if (f == middle) {
        EXPECT_EQ(w->Text1->text().toStdString(), middle);
      }
      w->Text1->setText(QString::fromStdString(f));
      w->Command5->click();
      ASSERT_TRUE(w->CalDone);
      w->Command1->click();
      result = w->AmpmResult;
    };
    Trigger("AMtoPMConversion");
    ASSERT_TRUE(shown);
    const kxtest::AmplifierMismatch m =
        kxtest::MismatchOf(simulator::FactoryErrorModel(), amplifier, rt::Val(f) * 1e6);
    const double readout = -6;  // the readout power's default
    // The window reads its input power m.pinDb off: the power it reports
    // as -6 dBm is -6 - m.pinDb at the amplifier.
    const double expected = simulator::AmplifierAmPmConversion(amplifier, readout - m.pinDb);
    EXPECT_NEAR(result, expected, kAmPmRelTol * expected);
    const double low = simulator::AmplifierAmPmConversion(amplifier, readout - m.pinBoundDb);
    const double high = simulator::AmplifierAmPmConversion(amplifier, readout + m.pinBoundDb);
    EXPECT_GE(result, low * (1 - kAmPmRelTol));
    EXPECT_LE(result, high * (1 + kAmPmRelTol));
    ExpectEveryPromptKnown();
    EXPECT_EQ(Bench().CurrentConnection(), simulator::Connection::kDut);
  }
}

}  // namespace
}  // namespace simbench
