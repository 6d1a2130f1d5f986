// The amplifier windows in sim mode, each from its Utilities menu entry
// under the calibration in force (the factory's, downloaded at the
// start-up): "Calibrate" prompts for the through, "Measure" for the DUT,
// and the operator connects the test cables, then the bench's amplifier
// (simulator::AmplifierModel's defaults: 20 dB, P1dB +10 dBm out, 4 degrees
// per dB of compression). The results must equal the model within what the
// measurements' own audits allow: P1dB 0.5 dB, AM-to-PM 3 %.
#include <QAction>
#include <QLineEdit>
#include <cmath>

#include "mixamp/AMtoPM.h"
#include "mixamp/P1dBForm.h"
#include "platform/runtime.h"
#include "simbench_fixture.h"

namespace simbench {
namespace {

constexpr double kP1dBTolDb = 0.5;
constexpr double kAmPmRelTol = 0.03;

class AmplifierWindows : public SimBenchTest {
 protected:
  void Trigger(const char* entry) {
    auto* action = Form().findChild<QAction*>(entry);
    ASSERT_NE(action, nullptr) << entry;
    action->trigger();
  }
  const simulator::AmplifierModel amplifier{};
};

TEST_F(AmplifierWindows, P1dBEqualsTheAmplifierModel) {
  bool shown = false;
  double p1db = 0, gain = 0;
  Program().atModal = [&](QDialog& d) {
    auto* w = dynamic_cast<P1dBForm*>(&d);
    ASSERT_NE(w, nullptr) << d.objectName().toStdString();
    shown = true;
    w->Text1->setText("1000");
    w->Command5->click();
    ASSERT_TRUE(w->CalDone);
    w->Command1->click();
    p1db = rt::Val(w->Text4->text().toStdString());
    gain = rt::Val(w->Text6->text().toStdString());
    EXPECT_EQ(w->Text4->text().toStdString().find('?'), std::string::npos);
  };
  Trigger("P1dB");
  ASSERT_TRUE(shown);
  EXPECT_NEAR(p1db, amplifier.p1dbOutDbm, kP1dBTolDb);
  EXPECT_NEAR(gain, simulator::AmplifierGainDb(amplifier, -20), kP1dBTolDb);
  ExpectEveryPromptKnown();
  EXPECT_EQ(Program().dialogs.acknowledged,
            (std::vector<std::string>{"Connect through (exclude DUT and IN/OUT attenuators)",
                                      "Connect DUT"}));
  // The window closed: the device under test is back between the ports.
  EXPECT_EQ(Bench().CurrentConnection(), simulator::Connection::kDut);
}

TEST_F(AmplifierWindows, AmToPmEqualsTheAmplifierModel) {
  bool shown = false;
  double result = 0;
  Program().atModal = [&](QDialog& d) {
    auto* w = dynamic_cast<AMtoPM*>(&d);
    ASSERT_NE(w, nullptr) << d.objectName().toStdString();
    shown = true;
    w->Text1->setText("1000");
    w->Command5->click();
    ASSERT_TRUE(w->CalDone);
    w->Command1->click();
    result = w->AmpmResult;
  };
  Trigger("AMtoPMConversion");
  ASSERT_TRUE(shown);
  const double expected = simulator::AmplifierAmPmConversion(amplifier, -6);  // the readout power's default
  EXPECT_NEAR(result, expected, kAmPmRelTol * expected);
  ExpectEveryPromptKnown();
  EXPECT_EQ(Bench().CurrentConnection(), simulator::Connection::kDut);
}

}  // namespace
}  // namespace simbench
