// TavrinLink's build of the generator windows: its frequency limits, its
// exit caption, its one unticked plan box, and the simple window without
// demo refusal or temperature timer.
#include <memory>

#include "siggen/FreqGen.h"
#include "siggen/FreqGen2.h"
#include "siggen_fixture.h"

namespace {

class LinkGeneratorTest : public siggentest::GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    if (HasFatalFailure()) return;
    w = std::make_unique<FreqGen2>();
    Clear();
  }
  void TearDown() override {
    w.reset();
    GeneratorTest::TearDown();
  }
  std::unique_ptr<FreqGen2> w;
};

TEST_F(LinkGeneratorTest, ExitCaption) { EXPECT_EQ(w->Command10->text().toStdString(), "Exit"); }

struct LimitCase {
  const char* name;
  void (FreqGen2::*click)();
  const char* text1;
  const char* message;  // "" for none
  const char* shown;
};

class LinkLimits : public LinkGeneratorTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(LinkLimits, FrequencyStopsAtTheLinkLimits) {
  const LimitCase& c = GetParam();
  w->Text1->setText(c.text1);
  w->Text2->setText("10");
  (w.get()->*c.click)();
  EXPECT_EQ(Messages(),
            *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  EXPECT_EQ(w->Text1->text().toStdString(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Link, LinkLimits,
    testing::Values(LimitCase{"upTo608", &FreqGen2::Command2_Click, "6080",
                              "Value > 6.08 GHz not allowed", "6080.00000"},
                    LimitCase{"setLevel", &FreqGen2::Command7_Click, "7000",
                              "Value > 6.08 GHz not allowed", "6080.00000"},
                    LimitCase{"levelUp", &FreqGen2::Command8_Click, "6080.01",
                              "Value > 6.08 GHz not allowed", "6080.00000"},
                    LimitCase{"setFrequencyAtFreqMax", &FreqGen2::Command1_Click, "6030",
                              "Max frequency exceeded", "6020.00000"},
                    LimitCase{"setFrequencyBelowFreqMax", &FreqGen2::Command1_Click, "6015", "",
                              "6015.00000"},
                    LimitCase{"fm", &FreqGen2::Option2_Click, "7000",
                              "Value > 6.08 GHz not allowed", "6080.00000"},
                    LimitCase{"amSilently", &FreqGen2::Option11_Click, "7000", "", "6080.00000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkGeneratorTest, ModulationUnticksOnlyTheComplexPlanBox) {
  for (QRadioButton* on : {w->Option2, w->Option11}) {
    for (QCheckBox* b : {w->Check1, w->Check2, w->Check3}) b->setChecked(true);
    on->setChecked(true);
    EXPECT_TRUE(w->Check1->isChecked());
    EXPECT_TRUE(w->Check2->isChecked());
    EXPECT_FALSE(w->Check3->isChecked());
  }
}

TEST_F(LinkGeneratorTest, SimpleWindowStopsAtFreqMaxAndKeepsTheDownloadsFlag) {
  auto* g = new FreqGen;
  Plan().PointLowFreq[0] = 1;
  g->Text1->setText("6030");
  g->Command1_Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Freq exceeds maximum allowed."});
  EXPECT_EQ(g->Text1->text().toStdString(), "6020.0000");
  const auto r = Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(r[0].fHz, 6.02e9, 1.0);
  EXPECT_EQ(Plan().PointLowFreq[0], 0) << "as the download set it";
  g->Command2_Click();
  EXPECT_TRUE(events.empty()) << "no temperature timer";
  delete g;
}

}  // namespace
