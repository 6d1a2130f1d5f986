// The P1dB window against the simulator's amplifier: its through
// calibration, the measurement at one frequency and over the plan, the
// result files, the refusals and what the window puts back after them.
#include <QCheckBox>
#include <QProgressBar>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "amp_fixture.h"
#include "link/tables.h"
#include "mixamp/ampreading.h"
#include "platform/runtime.h"

namespace amptest {
namespace {

// The model's truth: the gain at an input level and the output power where
// the gain is 1 dB below the small-signal gain.
double ModelGain(const simulator::AmplifierModel& a, double inDbm) {
  return simulator::AmplifierGainDb(a, inDbm);
}

// Tolerance of the measured gain, output power and P1dB (dB), the bound the
// window is built to: below 600 MHz the analyser's source and load match are
// near -25 dB (0.056), so what an S21 response calibration leaves of the
// through's ES EL and of the amplifier's ES S11 and EL S22 (|S11| 0.03,
// |S22| 0.04) is 20 log10(1 + 0.056 (0.056 + 0.03 + 0.04)) = 0.06 dB; the
// sensor table reads a wave arriving at port 2 as the factory's thru did,
// which the amplifier's mismatch moves by up to 0.2 dB more; the degree-2
// fit of the magnitude over five levels is exact to a few hundredths.
constexpr double kTolDb = 0.3;

// Blanks after text up to column `col` (from 1), as a print zone puts them.
std::string PadTo(std::string s, size_t col) {
  if (s.size() < col - 1) s.append(col - 1 - s.size(), ' ');
  else s.push_back(' ');
  return s;
}

std::tm FixedTime() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 16;
  t.tm_hour = 10;
  t.tm_min = 20;
  t.tm_sec = 30;
  t.tm_isdst = -1;
  return t;
}

class P1dBTest : public AmpTest {
 protected:
  std::string SaveTo(P1dBForm& w, const std::string& name) {
    const auto path = dataDir / name;
    bench.AnswerSaveFile(path.string());
    w.Command4->click();
    return ReadBytes(path);
  }
  std::string Head(const std::string& title) {
    return title + "\r\n" + PadTo(rt::DateText(), 15) + rt::TimeText() + "\r\n\r\r\n";
  }
};

TEST_F(P1dBTest, OneFrequencyFindsTheModelsP1dBAndWritesItsFile) {
  Setup(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  EXPECT_EQ(modal, std::vector<std::string>{"P1dBForm"});
  EXPECT_EQ(Text(w.Text1), "375.0000");  // point Int(21 / 2 + 0.5) from 0
  Type(w.Text1, "345");

  w.Command5->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kConnectThru});
  EXPECT_EQ(w.Command5->text().toStdString(), "Calibrate*");
  EXPECT_TRUE(w.CalDone);
  EXPECT_EQ(w.CalPoint, 10);
  EXPECT_EQ(Text(w.Text1), "350.0000");
  // The through, corrected by the same terms, is 1 at every one of the 24
  // levels (the levels scale a1 and b2 alike).
  for (int k = 0; k < 24; ++k) {
    EXPECT_NEAR(w.RefThru->Re[10][k], 1, 2e-3) << k;
    EXPECT_NEAR(w.RefThru->Im[10][k], 0, 2e-3) << k;
  }
  EXPECT_EQ(w.RefThru->Re[9][0], 0);  // other points untouched
  EXPECT_TRUE(Timer1Running());

  bench.Clear();
  w.Command1->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Connect DUT"});
  EXPECT_NEAR(rt::Val(Text(w.Text4)), amplifier.p1dbOutDbm, kTolDb) << w.P1dBResult;
  EXPECT_EQ(Text(w.Text4).find('?'), std::string::npos);
  EXPECT_NEAR(rt::Val(Text(w.Text6)), ModelGain(amplifier, -20), kTolDb);
  EXPECT_EQ(Text(w.Text4), rt::Format(w.P1dBResult, "#0.00"));

  // The chart: gain and output power over the input power, level by level
  // from -20 dBm up.
  const platform::ResultChart& c = *w.NTGraph1;
  EXPECT_EQ(c.XLabel(), "Pin (dBm)");
  EXPECT_EQ(c.YLabel(), "(dB/dBm)");
  ASSERT_EQ(c.Elements().size(), 2u);
  EXPECT_EQ(c.Elements()[0].Name, "Gain");
  EXPECT_EQ(c.Elements()[0].Colour, 255 * 65536);
  EXPECT_EQ(c.Elements()[1].Name, "Pout");
  EXPECT_EQ(c.Elements()[1].Colour, 255);
  EXPECT_TRUE(c.ElementsShown());
  ASSERT_EQ(c.Elements()[0].Points.size(), 24u);
  ASSERT_EQ(c.Elements()[1].Points.size(), 24u);
  double lo = 1e9, hi = -1e9;
  for (int m = 0; m < 24; ++m) {
    const double level = -20 + m;
    const auto g = c.Elements()[0].Points[m], p = c.Elements()[1].Points[m];
    EXPECT_NEAR(g.x, level, kTolDb) << m;
    EXPECT_NEAR(g.y, ModelGain(amplifier, level), kTolDb) << m;
    EXPECT_EQ(p.x, g.x);
    EXPECT_NEAR(p.y, level + ModelGain(amplifier, level), kTolDb) << m;
    lo = std::min({lo, g.y, p.y});
    hi = std::max({hi, g.y, p.y});
  }
  const auto r = c.GetRange();
  EXPECT_EQ(r.XMin, -22);
  EXPECT_EQ(r.XMax, 4);
  EXPECT_EQ(r.YMin, std::floor(lo - 1));
  EXPECT_EQ(r.YMax, std::floor(hi + 1));

  rt::FixedNowScope now(FixedTime());
  std::string expected = Head("P1dB Test") + "Test Frequency (MHz)=350.0000\r\n" +
                         "Measured P1dB (dBm)=" + rt::Format(w.P1dBResult, "#0.00") + "\r\n\r\n" +
                         "  Pin(dBm)   Gain(dB)    Pout(dBm)\r\n";
  for (int m = 0; m < 24; ++m) {
    const auto g = c.Elements()[0].Points[m], p = c.Elements()[1].Points[m];
    expected += PadTo(PadTo(rt::Format(g.x, "#0.00"), 15) + rt::Format(g.y, "#0.00"), 29) +
                rt::Format(p.y, "#0.00") + "\r\n";
  }
  EXPECT_EQ(SaveTo(w, "single.dat"), expected);
  EXPECT_TRUE(Timer1Running());
  EXPECT_EQ(ui::Current().MousePointer(), ui::vbDefault);
}

TEST_F(P1dBTest, PlanRunMeasuresEveryPointChartsThemAndWritesThePlanFile) {
  Setup(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  w.CalPoint = 7;
  w.Check1->setChecked(true);
  EXPECT_FALSE(w.Text1->isEnabled());
  w.Command5->click();
  EXPECT_TRUE(w.CalDone);
  EXPECT_EQ(w.CalPoint, 7);  // a plan calibration leaves it
  for (int i = 0; i < 21; ++i) EXPECT_NEAR(w.RefThru->Re[i][23], 1, 2e-3) << i;
  EXPECT_EQ(w.ProgressBar1->value(), 100);

  bench.Clear();
  w.Command1->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Connect DUT"});
  const platform::ResultChart& c = *w.NTGraph1;
  EXPECT_EQ(c.XLabel(), "Freq (MHz)");
  ASSERT_EQ(c.Elements().size(), 2u);
  EXPECT_EQ(c.Elements()[1].Name, "P1dB");
  ASSERT_EQ(c.Elements()[1].Points.size(), 21u);
  EXPECT_EQ(c.GetRange().XMin, 100);
  EXPECT_EQ(c.GetRange().XMax, 600);
  int best = 0;
  for (int i = 0; i < 21; ++i) {
    EXPECT_NEAR(w.PointP1dB[i], amplifier.p1dbOutDbm, kTolDb) << i;
    EXPECT_NEAR(w.PointGain[i], ModelGain(amplifier, -20), kTolDb) << i;
    EXPECT_DOUBLE_EQ(c.Elements()[0].Points[i].x, 100 + 25.0 * i);
    EXPECT_EQ(c.Elements()[1].Points[i].y, w.PointP1dB[i]);
    if (w.PointP1dB[i] > w.PointP1dB[best]) best = i;
  }
  EXPECT_EQ(Text(w.Text1), rt::Format(100 + 25.0 * best, "###0.0000"));
  EXPECT_EQ(Text(w.Text4), rt::Format(w.PointP1dB[best], "#0.00"));
  EXPECT_EQ(Text(w.Text6), rt::Format(w.PointGain[best], "#0.00"));

  rt::FixedNowScope now(FixedTime());
  std::string expected = Head("P1dB Test") + "Frequency(MHz)  Gain(dB)   P1dB(dBm)\r\n";
  for (int i = 0; i < 21; ++i)
    expected += PadTo(PadTo(rt::Str(100 + 25.0 * i) + " ", 18) +
                          rt::Format(w.PointGain[i], "#0.0"),
                      29) +
                rt::Format(w.PointP1dB[i], "#0.0") + "\r\n";
  EXPECT_EQ(SaveTo(w, "plan.dat"), expected);

  // The single-frequency layout after the plan run holds the last point.
  w.Check1->setChecked(false);
  const std::string single = SaveTo(w, "last.dat");
  EXPECT_NE(single.find("Measured P1dB (dBm)=" + rt::Format(w.PointP1dB[20], "#0.00") + "\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace amptest
