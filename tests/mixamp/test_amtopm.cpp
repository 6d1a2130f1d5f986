// The AM-to-PM window against the simulator's amplifier: the conversion at
// the readout power against the model's, also where the phase crosses
// +-180 degrees between levels, the doubt flags, the result file, and what
// its refusals and failures leave.
#include <cmath>
#include <ctime>

#include "amp_fixture.h"
#include "chart_rows.h"
#include "link/tables.h"
#include "platform/runtime.h"

namespace amptest {
namespace {

// Relative tolerance of the conversion: the window's input powers are read
// within 0.15 dB (the level table and the gain, as the P1dB tests bound
// them), and the conversion of this model grows by a factor of 2.5 over
// 2 dB (ln 2.5 / 2 = 0.46 per dB): 0.46 x 0.15 = 7 %; the degree-2 fit over
// five levels of that curve is within 0.5 %.
constexpr double kRelTol = 0.075;

class AMtoPMTest : public AmpTest {
 public:
  using AmpTest::bench;
  using AmpTest::PullCableAt;
  using AmpTest::Type;
  using StateFileTest::inst;
  using StateFileTest::sim;

 protected:
  AMtoPM& OpenAt(const char* mhz) {
    AMtoPM& w = Open("AMtoPMConversion", AMtoPMWindow);
    Type(w.Text1, mhz);
    return w;
  }
  void CalibrateThenStart(AMtoPM& w) {
    w.Command5->click();
    ASSERT_TRUE(w.CalDone);
    bench.Clear();
    w.Command1->click();
  }
};

struct ConversionRow {
  const char* name;
  const char* mhz;
  bool crossesBoundary;
};
class AMtoPMConversion : public AMtoPMTest, public ::testing::WithParamInterface<ConversionRow> {};

// 41 points, 100 MHz to 1.1 GHz. At 850 MHz the amplifier's phase starts
// near +176 degrees and its compression turns it on past +180.
TEST_P(AMtoPMConversion, MatchesTheModelAtTheReadoutPower) {
  const ConversionRow& r = GetParam();
  CalibratedPlan(1e8, 25e6, 41);
  AMtoPM& w = OpenAt(r.mhz);
  EXPECT_EQ(Text(w.Text6), "-6.00");
  CalibrateThenStart(w);
  EXPECT_EQ(WindowMessages(), std::vector<std::string>{"Connect DUT | AM to PM Test"});
  bool crossed = false;
  for (int i = 0; i < 20; ++i) crossed = crossed || std::abs(w.DutPhase[i] - w.DutPhase[i + 1]) > 180;
  EXPECT_EQ(crossed, r.crossesBoundary);

  const double expected = simulator::AmplifierAmPmConversion(amplifier, -6);
  EXPECT_NEAR(w.AmpmResult, expected, kRelTol * expected);
  EXPECT_EQ(Text(w.Text4), rt::Format(w.AmpmResult, "#0.00"));
  for (int i = 2; i <= 18; ++i)
    EXPECT_NEAR(w.AmpmSlope[i], simulator::AmplifierAmPmConversion(amplifier, w.Pin(i)),
                kRelTol * simulator::AmplifierAmPmConversion(amplifier, w.Pin(i)) + 0.01)
        << i;
  EXPECT_EQ(w.AmpmSlope[19], w.AmpmSlope[18]);
  EXPECT_EQ(w.AmpmSlope[20], w.AmpmSlope[18]);

  const platform::ResultChart& c = *w.NTGraph1;
  EXPECT_EQ(c.XLabel(), "Pin (dBm)");
  EXPECT_EQ(c.YLabel(), "(deg/dB)");
  ASSERT_EQ(c.Elements().size(), 1u);
  EXPECT_EQ(c.Elements()[0].Colour, 255 * 65536);
  const auto& pts = c.Elements()[0].Points;
  ASSERT_EQ(pts.size(), 21u);
  double xl = 1e9, xu = -1e9, yl = 1e9, yu = -1e9;
  for (int m = 0; m < 21; ++m) {
    EXPECT_NEAR(pts[m].x, -20 + m, 0.3) << m;  // from -20 dBm up
    xl = std::min(xl, pts[m].x);
    xu = std::max(xu, pts[m].x);
    yl = std::min(yl, pts[m].y);
    yu = std::max(yu, pts[m].y);
  }
  // Whole numbers beyond the data; a bound of 0 moves half a unit out.
  auto lower = [](double v) { return std::floor(v - 1) == 0 ? -0.5 : std::floor(v - 1); };
  auto upper = [](double v) { return std::floor(v + 1) == 0 ? 0.5 : std::floor(v + 1); };
  const auto range = c.GetRange();
  EXPECT_EQ(range.XMin, lower(xl));
  EXPECT_EQ(range.XMax, upper(xu));  // Pin(0) is near 0 dBm: 0.5
  EXPECT_EQ(range.YMin, lower(yl));
  EXPECT_EQ(range.YMax, upper(yu));
}

INSTANTIATE_TEST_SUITE_P(Windows, AMtoPMConversion,
                         ::testing::Values(ConversionRow{"plain", "350", false},
                                           ConversionRow{"acrossPlusMinus180", "850", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AMtoPMTest, ResultFileHoldsTheReadoutAndEveryLevel) {
  CalibratedPlan(1e8, 25e6, 21);
  AMtoPM& w = OpenAt("350");
  Type(w.Text7, "Amp 7");
  CalibrateThenStart(w);
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 16;
  t.tm_hour = 9;
  t.tm_isdst = -1;
  rt::FixedNowScope now(t);
  std::string expected = "Amp 7\r\n" + PadTo(rt::DateText(), 15) + rt::TimeText() +
                         "\r\n\r\r\nTest Frequency (MHz)=350.0000\r\n" +
                         "Measured AM to PM (deg/dB)=" + rt::Format(w.AmpmResult, "#0.00") +
                         " at Pin= -6.00 dBm\r\n\r\n  Pin(dBm)   AM to PM (deg/dB)\r\n";
  for (const auto& p : w.NTGraph1->Elements()[0].Points)
    expected += PadTo(rt::Format(p.x, "#0.00"), 15) + rt::Format(p.y, "#0.00") + "\r\n";
  const auto path = dataDir / "ampm.dat";
  bench.AnswerSaveFile(path.string());
  w.Command2->click();
  EXPECT_EQ(fs::path(LastFileDialogFolder()), dataDir);
  EXPECT_EQ(ReadBytes(path), expected);
}

// Doubt: no calibration, a calibration at another point, a readout power
// outside the measured ones; the fit then extrapolates from levels 18..20.
TEST_F(AMtoPMTest, StartWithoutCalibrationShowsDoubt) {
  CalibratedPlan(1e8, 25e6, 21);
  AMtoPM& w = OpenAt("350");
  bench.AnswerMsgBox(ui::vbYes);
  w.Command1->click();
  EXPECT_EQ(WindowMessages().front(), "Cal Not Done. Continue? | AM to PM Test");
  EXPECT_TRUE(w.ResultDoubtful);
  EXPECT_EQ(Text(w.Text4), rt::Format(w.AmpmResult, "#0.00") + " ?");
}

TEST_F(AMtoPMTest, MeasuringAtAnotherPointDoubtsAndDropsTheCalibration) {
  CalibratedPlan(1e8, 25e6, 21);
  AMtoPM& w = OpenAt("350");
  w.Command5->click();
  EXPECT_EQ(w.Command5->text().toStdString(), "Calibrate*");
  Type(w.Text1, "400");
  bench.Clear();
  bench.AnswerMsgBox(ui::vbYes);
  w.Command1->click();
  EXPECT_EQ(WindowMessages().front(), "Cal Not at Correct Freq. Continue? | AM to PM Test");
  EXPECT_NE(Text(w.Text4).find(" ?"), std::string::npos);
  EXPECT_FALSE(w.CalDone);
  EXPECT_EQ(w.Command5->text().toStdString(), "Calibrate");
  EXPECT_EQ(w.CalPoint, 10);  // the phases of 350 MHz are still its reference
}

TEST_F(AMtoPMTest, ReadoutBelowTheMeasuredPowersExtrapolatesLevels18To20) {
  CalibratedPlan(1e8, 25e6, 21);
  AMtoPM& w = OpenAt("350");
  Type(w.Text6, "-30");
  CalibrateThenStart(w);
  EXPECT_EQ(Text(w.Text4).substr(Text(w.Text4).size() - 2), " ?");
  // The parabola through the three points of levels 20, 19, 18 (Lagrange).
  const auto& p = w.NTGraph1->Elements()[0].Points;
  const double x = -30;
  double v = 0;
  for (int a = 0; a < 3; ++a) {
    double l = p[a].y;
    for (int b = 0; b < 3; ++b)
      if (b != a) l *= (x - p[b].x) / (p[a].x - p[b].x);
    v += l;
  }
  EXPECT_NEAR(w.AmpmResult, v, 1e-6 * (1 + std::abs(v)));
}

// The through measured as the DUT, with a source that puts out 0 dBm for
// both the 0 and the -2 dBm levels: the same output power 2 dB apart gives
// c x 10^6 (c as small as the readings' rounding), no division by zero.
TEST_F(AMtoPMTest, SameOutputPowerTwoLevelsApartDividesByNothing) {
  CalibratedPlan(1e8, 25e6, 21);
  AMtoPM& w = OpenAt("350");
  w.Command5->click();
  bench.onMessage["Connect DUT"] = [this] {
    inst.SetConnection(Connection::kCablesJoined);
    inst.SetSourceError([](double, double level) { return std::abs(level + 2) < 0.25 ? 2.0 : 0.0; });
  };
  w.Command1->click();
  EXPECT_NEAR(w.LevelPout[0], w.LevelPout[2], 1e-6);
  const double c = std::remainder(static_cast<float>(w.DutPhase[0] - w.DutPhase[2]), 360.0) -
                   std::remainder(static_cast<float>(w.RefPhase[0] - w.RefPhase[2]), 360.0);
  EXPECT_EQ(w.AmpmSlope[0], c * 1e6);
  EXPECT_TRUE(std::isfinite(w.AmpmResult));
}

// A probe that fails inside a level run: Calibrate is not done, Start shows
// no result; Timer1 and the pointer come back either way.
TEST_F(AMtoPMTest, FailedLevelRunLeavesNoCalibrationAndNoResult) {
  CalibratedPlan(1e8, 25e6, 21);
  AMtoPM& w = OpenAt("350");
  int readings = 0;
  inst.OnCommand([&](const std::string& c) {
    if (c == "YU" && ++readings == 7) sim.Unplug();
  });
  form->Timer1.stop();
  w.Command5->click();
  EXPECT_FALSE(w.CalDone);
  EXPECT_EQ(w.Command5->text().toStdString(), "Calibrate");
  EXPECT_EQ(WindowMessages().back(), "No Response | AM-PM Test");
  EXPECT_TRUE(Timer1Running());
  EXPECT_EQ(ui::Current().MousePointer(), ui::vbDefault);

  sim.Replug();
  readings = -1000;
  w.Command5->click();  // the recovery finds it again
  ASSERT_TRUE(w.CalDone);
  readings = 0;
  bench.Clear();
  w.Command1->click();
  EXPECT_EQ(Text(w.Text4), "0.00");  // as at load: no result
  EXPECT_EQ(w.NTGraph1->Elements()[0].Points.size(), 0u);
  EXPECT_EQ(WindowMessages().back(), "No Response | AM-PM Test");
  EXPECT_TRUE(Timer1Running());
}

TEST_F(AMtoPMTest, LevelTableErrorEndsWithoutAResult) {
  CalibratedPlan(1e8, 25e6, 21);
  AMtoPM& w = OpenAt("350");
  w.Command5->click();
  InstrumentTables().SensorCalTable.resize(100);
  bench.Clear();
  w.Command1->click();
  EXPECT_EQ(WindowMessages(), (std::vector<std::string>{"Connect DUT | AM to PM Test",
                                                        "I/O File Error | AM to PM Test"}));
  EXPECT_EQ(Text(w.Text4), "0.00");
  EXPECT_TRUE(Timer1Running());
  EXPECT_EQ(ui::Current().MousePointer(), ui::vbDefault);
}

struct AmPmRefusalRow {
  const char* name;
  std::function<void(AMtoPMTest&, AMtoPM&)> arrange;
  QPushButton* AMtoPM::*button;
  std::vector<std::string> messages;
  int reply = 0;  // the answer to a Yes/No question, if one comes
};
class AMtoPMRefusal : public AMtoPMTest, public ::testing::WithParamInterface<AmPmRefusalRow> {};

TEST_P(AMtoPMRefusal, SaysWhyAndPutsTheTimerBack) {
  const AmPmRefusalRow& r = GetParam();
  CalibratedPlan(1e8, 25e6, 21);
  AMtoPM& w = Open("AMtoPMConversion", AMtoPMWindow);
  r.arrange(*this, w);
  bench.Clear();
  if (r.reply) bench.AnswerMsgBox(r.reply);
  form->Timer1.stop();
  (w.*r.button)->click();
  EXPECT_EQ(WindowMessages(), r.messages);
  EXPECT_EQ(Timer1Running(), !Link().DemoActive);
  EXPECT_FALSE(w.CalDone);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, AMtoPMRefusal,
    ::testing::Values(
        AmPmRefusalRow{"calInDemo", [](AMtoPMTest&, AMtoPM&) { Link().DemoActive = true; },
                       &AMtoPM::Command5, {"This function is not available in demo mode."}},
        AmPmRefusalRow{"saveInDemo", [](AMtoPMTest&, AMtoPM&) { Link().DemoActive = true; },
                       &AMtoPM::Command2, {"This function is not available in demo mode."}},
        AmPmRefusalRow{"calAboveFreqMax",
                       [](AMtoPMTest& t, AMtoPM& w) { t.Type(w.Text1, "6020.000001"); },
                       &AMtoPM::Command5,
                       {"Max Freq exceeds maximum allowed | AM to PM Calibration"}},
        AmPmRefusalRow{"calOutsideThePlan",
                       [](AMtoPMTest& t, AMtoPM& w) { t.Type(w.Text1, "6020"); },
                       &AMtoPM::Command5,
                       {"Test Frequency Outisde Cal Range | AM to PM Calibration"}},
        AmPmRefusalRow{"calNoInstrument",
                       [](AMtoPMTest& t, AMtoPM&) { t.PullCableAt(kConnectThru); },
                       &AMtoPM::Command5,
                       {std::string(kConnectThru) + " | AM to PM Test", "No Response | AM-PM Test"}},
        AmPmRefusalRow{"startNotCalibratedNo", [](AMtoPMTest&, AMtoPM&) {}, &AMtoPM::Command1,
                       {"Cal Not Done. Continue? | AM to PM Test"}, ui::vbNo}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ chart kinds
// The AM-to-PM chart at load, after a measurement on the amplifier and on
// the through as the DUT (every conversion near 0).
class AMtoPMCharts : public AMtoPMTest, public testing::WithParamInterface<chart_rows::Row<AMtoPMCharts>> {
 public:
  using AMtoPMTest::bench;
  using AMtoPMTest::CalibratedPlan;
  using AMtoPMTest::CalibrateThenStart;
  using AMtoPMTest::OpenAt;
};
using AMtoPMRow = chart_rows::Row<AMtoPMCharts>;
const std::vector<AMtoPMRow> kAMtoPMCharts = {
    {"AtLoad", chart_rows::ChartKind::AmPm,
     [](AMtoPMCharts& t) {
       t.CalibratedPlan(1e8, 25e6, 21);
       return t.OpenAt("350").NTGraph1;
     }},
    {"Amplifier", chart_rows::ChartKind::AmPm,
     [](AMtoPMCharts& t) {
       t.CalibratedPlan(1e8, 25e6, 21);
       AMtoPM& w = t.OpenAt("350");
       t.CalibrateThenStart(w);
       return w.NTGraph1;
     }},
    {"ThroughAsTheDut", chart_rows::ChartKind::AmPm,
     [](AMtoPMCharts& t) {
       t.CalibratedPlan(1e8, 25e6, 21);
       AMtoPM& w = t.OpenAt("350");
       t.bench.onMessage["Connect DUT"] = [&t] { t.inst.SetConnection(Connection::kCablesJoined); };
       t.CalibrateThenStart(w);
       return w.NTGraph1;
     }},
};
TEST_P(AMtoPMCharts, ShowWhatTheyHold) {
  platform::ResultChart* chart = GetParam().fill(*this);
  ASSERT_NE(chart, nullptr);
  chart_rows::ExpectShowsItsKind(AMtoPMWindow(), *chart, GetParam());
}
INSTANTIATE_TEST_SUITE_P(Windows, AMtoPMCharts, testing::ValuesIn(chart_rows::Walks(kAMtoPMCharts)),
                         chart_rows::RowName<AMtoPMCharts>);

// Every kind of chart of the two amplifier windows is drawn by a row above
// or in the P1dB window's tests.
TEST(AmplifierChartKinds, EveryKindIsDrawnByARow) {
  chart_rows::ExpectEveryKindWalked(chart_rows::kAmplifierWindows);
}

}  // namespace
}  // namespace amptest
