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
#include "chart_rows.h"
#include "link/link.h"
#include "link/tables.h"
#include "mixamp/ampreading.h"
#include "platform/ftd2xx.h"
#include "platform/runtime.h"
#include "tests/amp_mismatch.h"
#include "tests/faultproxy.h"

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
 public:
  // For the table rows, which arrange the bench and the window.
  using AmpTest::bench;
  using AmpTest::PullCableAt;
  using AmpTest::Type;
  using StateFileTest::inst;
  using StateFileTest::sim;

 protected:
  std::string SaveTo(P1dBForm& w, const std::string& name) {
    const auto path = dataDir / name;
    bench.AnswerSaveFile(path.string());
    w.Command4->click();
    EXPECT_EQ(fs::path(LastFileDialogFolder()), dataDir);  // the data folder
    return ReadBytes(path);
  }
  std::string Head(const std::string& title) {
    return title + "\r\n" + PadTo(rt::DateText(), 15) + rt::TimeText() + "\r\n\r\r\n";
  }
};

// A title typed in a script the result file's code cannot hold: the save
// says so, naming the file, and writes nothing, where it had written the
// title as question marks.
TEST_F(P1dBTest, ATitleTheFileCannotHoldIsRefusedAtSave) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  Type(w.Text1, "350");
  w.Command5->click();
  ASSERT_TRUE(w.CalDone);
  w.Command1->click();
  Type(w.Text7, "Тест усилителя");
  bench.Clear();
  const auto path = dataDir / "усилитель.dat";
  bench.AnswerSaveFile(path.string());
  w.Command4->click();
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(WindowMessages().size(), 1u);
  EXPECT_NE(WindowMessages()[0].find(path.string()), std::string::npos) << WindowMessages()[0];
  EXPECT_NE(WindowMessages()[0].find("\"Тест усилителя\" holds characters that Windows-1252"),
            std::string::npos)
      << WindowMessages()[0];
  // A title of the code's own characters is written.
  Type(w.Text7, "Verstärker 25 °C");
  const std::string saved = SaveTo(w, "amp.dat");
  EXPECT_EQ(rt::FromCp1252(saved).rfind("Verstärker 25 °C\r\n", 0), 0u);
}

TEST_F(P1dBTest, OneFrequencyFindsTheModelsP1dBAndWritesItsFile) {
  CalibratedPlan(1e8, 25e6, 21);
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

// A stray byte in the reply of one CW reading, from the fault proxy in
// front of the simulator: that run ends with "No Response", and the next
// run, on a sound link, finds the model's P1dB.
TEST_F(P1dBTest, AStrayByteEndsItsRunAndTheNextRunIsRight) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  Type(w.Text1, "345");
  w.Command5->click();
  ASSERT_TRUE(w.CalDone);
  testfault::FaultProxy proxy(sim);
  FT_Close(Link().UsbHandle);
  platform::SetDeviceProvider(&proxy);
  ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
  testfault::Fault stray = testfault::Insert(5, "*", "YU");
  stray.occurrence = 3;  // a level part-way up the run
  proxy.Arm(stray);

  bench.Clear();
  w.Command1->click();
  EXPECT_TRUE(proxy.Fired());
  EXPECT_EQ(WindowMessages(), (std::vector<std::string>{"Connect DUT | P1dB Test", "No Response | P1dB Test"}));

  bench.Clear();
  w.Command1->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Connect DUT"});
  EXPECT_NEAR(rt::Val(Text(w.Text4)), amplifier.p1dbOutDbm, kTolDb) << w.P1dBResult;
  EXPECT_NEAR(rt::Val(Text(w.Text6)), ModelGain(amplifier, -20), kTolDb);
  FT_Close(Link().UsbHandle);
  platform::SetDeviceProvider(&sim);
  ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
}

TEST_F(P1dBTest, PlanRunMeasuresEveryPointChartsThemAndWritesThePlanFile) {
  CalibratedPlan(1e8, 25e6, 21);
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

namespace amptest {
namespace {

constexpr char kNotDone[] = "Cal Not Done. Continue? | P1dB Test";
constexpr char kThru[] = "Connect through (exclude DUT and IN/OUT attenuators) | P1dB Calibration";

// Refusals and failures of Calibrate and Start: the message, and the
// temperature timer running and the pointer back after each.
struct RefusalRow {
  const char* name;
  std::function<void(P1dBTest&, P1dBForm&)> arrange;
  QPushButton* P1dBForm::*button;
  std::vector<std::string> messages;  // with their titles
  bool timerTouched = true;           // false: refused before the timer was paused
  int reply = 0;                      // the answer to a Yes/No question, if one comes
};

class P1dBRefusal : public P1dBTest, public ::testing::WithParamInterface<RefusalRow> {};

// A through calibration at 350 MHz, point 10, done.
void CalibrateAt350(P1dBTest& t, P1dBForm& w) {
  t.Type(w.Text1, "350");
  w.Command5->click();
  ASSERT_TRUE(w.CalDone);
}

TEST_P(P1dBRefusal, SaysWhyAndPutsTheTimerAndPointerBack) {
  const RefusalRow& r = GetParam();
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  r.arrange(*this, w);
  bench.Clear();
  if (r.reply) bench.AnswerMsgBox(r.reply);
  form->Timer1.stop();
  const bool wasDone = w.CalDone;
  (w.*r.button)->click();
  EXPECT_EQ(WindowMessages(), r.messages);
  EXPECT_EQ(Timer1Running(), r.timerTouched);
  EXPECT_EQ(ui::Current().MousePointer(), ui::vbDefault);
  if (r.button == &P1dBForm::Command5) {
    EXPECT_FALSE(w.CalDone);
  } else {
    EXPECT_EQ(w.CalDone, wasDone);  // a measurement never clears it
    EXPECT_EQ(w.P1dBResult, 100);   // nothing was measured
  }
}

const auto Cal5 = &P1dBForm::Command5;
const auto Start = &P1dBForm::Command1;
auto Text1Is(const char* t) {
  return [t](P1dBTest& f, P1dBForm& w) { f.Type(w.Text1, t); };
}

INSTANTIATE_TEST_SUITE_P(
    Windows, P1dBRefusal,
    ::testing::Values(
        RefusalRow{"calInDemo", [](P1dBTest&, P1dBForm&) { Link().DemoActive = true; }, Cal5,
                   {"This function is not available in demo mode."}, false},
        RefusalRow{"startInDemo", [](P1dBTest&, P1dBForm&) { Link().DemoActive = true; }, Start,
                   {"This function is not available in demo mode."}, false},
        RefusalRow{"unknownThru",
                   [](P1dBTest&, P1dBForm&) {
                     Cal().Cal12Term = Cal().CalUnknownThru = true;
                     Cal().CalS21 = false;
                   },
                   Cal5,
                   {"This utility cannot run with the current calibration (Unknown-Thru). Please "
                    "carry out a valid S21 or full calibration (not Unknown Thru). Aborting."}},
        RefusalRow{"noS21OrFull", [](P1dBTest&, P1dBForm&) { Cal().CalS21 = false; }, Cal5,
                   {"This utility requires valid S21 or full calibration (not Unknown-Thru). "
                    "Aborting."}},
        RefusalRow{"plan202",
                   [](P1dBTest&, P1dBForm& w) {
                     Plan().NumPoints = 202;
                     w.Check1->setChecked(true);
                   },
                   Cal5,
                   {"This utility only supports up to 201 measurement points. Change your sweep "
                    "plan."}},
        RefusalRow{"plan10Hz",
                   [](P1dBTest&, P1dBForm& w) {
                     Plan().IFBWIndex = 10;
                     w.Check1->setChecked(true);
                   },
                   Cal5,
                   {"This utility only supports bandwidths of 1kHz or higher. Adjust the "
                    "measurement bandwidth."}},
        // Without the plan box neither limit applies: the run reaches the
        // instrument, which is gone.
        RefusalRow{"single202And10Hz",
                   [](P1dBTest& t, P1dBForm& w) {
                     Plan().NumPoints = 202;
                     Plan().IFBWIndex = 10;
                     t.Type(w.Text1, "350");
                     t.PullCableAt(kConnectThru);
                   },
                   Cal5, {kThru, "No Response | P1dB Calibrate."}},
        RefusalRow{"atFreqMax", Text1Is("6020"), Cal5,
                   {"Test Frequency Outisde Cal Range | P1dB Calibrate"}},
        RefusalRow{"oneHzAboveFreqMax", Text1Is("6020.000001"), Cal5,
                   {"Max Freq exceeded | P1dB Test"}},
        RefusalRow{"overHalfAStepBelowThePlan", Text1Is("87.49"), Cal5,
                   {"Test Frequency Outisde Cal Range | P1dB Calibrate"}},
        RefusalRow{"pulledDuringTheLevels",
                   [](P1dBTest& t, P1dBForm& w) {
                     t.Type(w.Text1, "350");
                     int readings = 0;
                     t.inst.OnCommand([&t, readings](const std::string& c) mutable {
                       if (c == "YU" && ++readings == 5) t.sim.Unplug();
                     });
                   },
                   Cal5, {kThru, "No Response | P1dB Test"}},
        // Start allows 6010 MHz whatever FreqMax is, and refuses 100 Hz more.
        RefusalRow{"start6010",
                   [](P1dBTest& t, P1dBForm& w) {
                     Plan().FreqMax = 8e9;
                     t.Type(w.Text1, "6010");
                   },
                   Start, {"Test Frequency Outisde Cal Range | P1dB Test"}},
        RefusalRow{"startAbove6010",
                   [](P1dBTest& t, P1dBForm& w) {
                     Plan().FreqMax = 8e9;
                     t.Type(w.Text1, "6010.0001");
                   },
                   Start, {"Max Freq is 6010 MHz | P1dB Test"}},
        RefusalRow{"notCalibratedAndNo",
                   [](P1dBTest& t, P1dBForm& w) {
                     t.Type(w.Text1, "350");
                   },
                   Start, {kNotDone}, true, ui::vbNo},
        RefusalRow{"calibratedAtAnotherPoint",
                   [](P1dBTest& t, P1dBForm& w) {
                     CalibrateAt350(t, w);
                     t.Type(w.Text1, "400");
                   },
                   Start, {"Cal Not at Correct Freq. Unable to continue"}},
        // A plan run needs references at every point.
        RefusalRow{"planRunAfterAOnePointCal",
                   [](P1dBTest& t, P1dBForm& w) {
                     CalibrateAt350(t, w);
                     w.Check1->setChecked(true);
                   },
                   Start, {"Cal Not at Correct Freq. Unable to continue"}},
        // References taken under other terms or another plan are not a
        // calibration any more.
        RefusalRow{"analyserCalChanged",
                   [](P1dBTest& t, P1dBForm& w) {
                     CalibrateAt350(t, w);
                     Cal().ErrorTerms.ETTRe()[10] *= 1.01;
                   },
                   Start, {kNotDone}, true, ui::vbNo},
        RefusalRow{"planChanged",
                   [](P1dBTest& t, P1dBForm& w) {
                     CalibrateAt350(t, w);
                     Plan().FreqStep = 50e6;
                     t.Type(w.Text1, "350");
                   },
                   Start, {kNotDone}, true, ui::vbNo},
        RefusalRow{"noInstrumentAtStart",
                   [](P1dBTest& t, P1dBForm& w) {
                     CalibrateAt350(t, w);
                     t.PullCableAt("Connect DUT");
                   },
                   Start, {"Connect DUT | P1dB Test", "No Response | P1dB Test"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Half a step above a point snaps to the next one, exactly half a step
// below the plan's start to its first point; a plan of step 0 (CW) snaps
// every frequency to point 1.
struct SnapRow {
  const char* name;
  double stepHz;
  const char* typed;
  int32_t point;
  const char* shown;
};
class P1dBSnap : public P1dBTest, public ::testing::WithParamInterface<SnapRow> {};

TEST_P(P1dBSnap, CalibrateSnapsTheTestFrequencyToThePlan) {
  const SnapRow& r = GetParam();
  CalibratedPlan(1e8, r.stepHz, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  Type(w.Text1, r.typed);
  PullCableAt(kConnectThru);  // the snap is all this test wants
  w.Command5->click();
  EXPECT_EQ(w.TestPoint, r.point);
  EXPECT_EQ(Text(w.Text1), r.shown);
}

INSTANTIATE_TEST_SUITE_P(Windows, P1dBSnap,
                         ::testing::Values(SnapRow{"halfAStepAbove", 25e6, "362.5", 11, "375.0000"},
                                           SnapRow{"justBelowHalf", 25e6, "362.4", 10, "350.0000"},
                                           SnapRow{"halfAStepBelowStart", 25e6, "87.5", 0,
                                                   "100.0000"},
                                           SnapRow{"cwPlan", 0, "4321", 0, "100.0000"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(P1dBTest, CwPlanMeasuresAtItsFrequency) {
  CalibratedPlan(3.5e8, 0, 5);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  Type(w.Text1, "1234");
  w.Command5->click();
  EXPECT_TRUE(w.CalDone);
  EXPECT_EQ(w.CalPoint, 0);
  w.Command1->click();
  EXPECT_NEAR(w.P1dBResult, amplifier.p1dbOutDbm, kTolDb);
}

// A plan calibration covers every point, so a single frequency of the plan
// measures whatever CalPoint an earlier calibration left.
TEST_F(P1dBTest, PlanCalibrationServesASingleFrequency) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  w.Check1->setChecked(true);
  w.Command5->click();
  w.Check1->setChecked(false);
  Type(w.Text1, "500");
  bench.Clear();
  w.Command1->click();
  EXPECT_EQ(WindowMessages(), std::vector<std::string>{"Connect DUT | P1dB Test"});
  EXPECT_NEAR(w.P1dBResult, amplifier.p1dbOutDbm, kTolDb);
}

// The cable pulled at the third point of a plan calibration and put back
// when the user reads "No Response": the other points are measured, but
// the calibration is not complete.
TEST_F(P1dBTest, PlanCalibrationWithAFailedPointIsNotDone) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  w.Check1->setChecked(true);
  int readings = 0;
  inst.OnCommand([&](const std::string& c) {
    if (c == "YU" && ++readings == 2 * 24 + 3) sim.Unplug();
  });
  bench.onMessage["No Response"] = [this] { sim.Replug(); };
  form->Timer1.stop();
  w.Command5->click();
  EXPECT_FALSE(w.CalDone);
  EXPECT_EQ(w.Command5->text().toStdString(), "Calibrate");
  EXPECT_NEAR(w.RefThru->Re[20][23], 1, 2e-3);  // the loop went on
  EXPECT_TRUE(Timer1Running());
  EXPECT_EQ(ui::Current().MousePointer(), ui::vbDefault);
}

// A point whose run failed keeps P1dB 100 in its table but is neither
// charted nor the plan's best.
TEST_F(P1dBTest, FailedPlanPointIsNotChartedNorTheBest) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  w.Check1->setChecked(true);
  w.Command5->click();
  ASSERT_TRUE(w.CalDone);
  int readings = 0;
  inst.OnCommand([&](const std::string& c) {
    if (c == "YU" && ++readings == 4 * 24 + 10) sim.Unplug();
  });
  bench.onMessage["No Response"] = [this] { sim.Replug(); };
  w.Command1->click();
  EXPECT_EQ(w.PointP1dB[4], 100);
  EXPECT_EQ(w.PointGain[4], -99);
  const auto& points = w.NTGraph1->Elements()[1].Points;
  ASSERT_EQ(points.size(), 20u);
  for (const auto& p : points) {
    EXPECT_NE(p.x, 200);
    EXPECT_NEAR(p.y, amplifier.p1dbOutDbm, kTolDb);
  }
  EXPECT_NEAR(rt::Val(Text(w.Text4)), amplifier.p1dbOutDbm, kTolDb);
  EXPECT_LT(w.NTGraph1->GetRange().YMax, 100);
}

// An unusable level table: a string too short, or the test frequency's
// entry with A = 0. P1dB stays 100; the gain is measured.
struct TableRow {
  const char* name;
  std::function<void(std::string&)> spoil;
};
class P1dBLevelTable : public P1dBTest, public ::testing::WithParamInterface<TableRow> {};

TEST_P(P1dBLevelTable, ErrorLeavesNoP1dB) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  Type(w.Text1, "350");
  w.Command5->click();
  GetParam().spoil(InstrumentTables().SensorCalTable);
  bench.Clear();
  w.Command1->click();
  EXPECT_EQ(WindowMessages(),
            (std::vector<std::string>{"Connect DUT | P1dB Test", "I/O File Error | P1dB Test"}));
  EXPECT_EQ(Text(w.Text4), "100.00");
  EXPECT_NEAR(rt::Val(Text(w.Text6)), ModelGain(amplifier, -20), kTolDb);
  EXPECT_TRUE(Timer1Running());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, P1dBLevelTable,
    ::testing::Values(TableRow{"short", [](std::string& s) { s.resize(6000); }},
                      TableRow{"zeroReference",
                               [](std::string& s) {
                                 const size_t w = static_cast<size_t>(SensorCalFactorIndex(350e6));
                                 s[4 * w + 2] = s[4 * w + 3] = 0;
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// An amplifier of 30 dB gain reaches the port-2 receiver above its limit at
// the top levels: one warning, one beep while Timer2 runs.
TEST_F(P1dBTest, OverloadWarnsAndBeepsOnce) {
  amplifier.gainDb = 30;
  amplifier.p1dbOutDbm = 25;
  inst.SetAmplifier(amplifier);
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  Type(w.Text1, "350");
  w.Command5->click();
  EXPECT_EQ(beeps, 0);
  // What the main window's panel 3 is given, passed on to it (the level
  // sender puts the calibration status back after each level).
  std::vector<std::string> panel3;
  auto shown = MainStatusPanels().SetText;
  MainStatusPanels().SetText = [&](int n, const std::string& text) {
    if (n == 3) panel3.push_back(text);
    shown(n, text);
  };
  w.Command1->click();
  EXPECT_NE(std::find(panel3.begin(), panel3.end(), "Port 2 Overload!"), panel3.end());
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(form->Timer2.isActive());
}

// Attenuation files: the note once for either box, a value above 60 dB
// refused with one warning and the point keeping its earlier value, a file
// that ends early changing nothing and clearing its box.
TEST_F(P1dBTest, AttenuationFilesNoteOnceAndRefuseSuspectValues) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  auto file = [&](const char* name, int rows, std::function<double(int)> mag) {
    std::string text;
    for (int i = 1; i <= rows; ++i)
      text += rt::Str(100 + 25.0 * (i - 1)) + "," + rt::Str(mag(i)) + ", 12.5\r\n";
    const auto path = dataDir / name;
    WriteBytes(path, text);
    return path.string();
  };
  bench.AnswerOpenFile(file("a.dat", 21, [](int) { return -10.5; }));
  w.Check2->setChecked(true);
  EXPECT_FALSE(w.Text2->isEnabled());
  EXPECT_EQ(w.AttInTable[4], 10.5f);

  w.Check2->setChecked(false);
  EXPECT_TRUE(w.Text2->isEnabled());
  bench.AnswerOpenFile(file("b.dat", 21, [](int i) { return i == 5 ? -61 : i == 7 ? -70 : -3; }));
  w.Check2->setChecked(true);
  EXPECT_EQ(w.AttInTable[4], 10.5f);  // point 5 keeps its value
  EXPECT_EQ(w.AttInTable[6], 10.5f);
  EXPECT_EQ(w.AttInTable[5], 3.0f);

  bench.AnswerOpenFile(file("short.dat", 10, [](int) { return -6; }));
  w.Check3->setChecked(true);
  EXPECT_FALSE(w.Check3->isChecked());
  EXPECT_TRUE(w.Text3->isEnabled());
  EXPECT_EQ(w.AttOutTable[0], 0.0f);  // nothing of the short file

  bench.AnswerOpenFile(std::nullopt);  // cancelled: cleared without a word
  w.Check3->setChecked(true);
  EXPECT_FALSE(w.Check3->isChecked());

  const std::vector<std::string> m = WindowMessages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], "Note: data file must match (number of points and frequency) sweep plan exactly.");
  EXPECT_EQ(m[1], "Suspect attenuation value (>60 dB). Check file data.");
  EXPECT_NE(m[2].find(" | Read AttOut"), std::string::npos);
}

// With an attenuation file, a plan run's chart, its summary and its file
// take each point's own attenuation.
TEST_F(P1dBTest, PlanRunUsesEachPointsAttenuation) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  w.Check1->setChecked(true);
  w.Command5->click();
  std::string text;
  for (int i = 1; i <= 21; ++i)
    text += rt::Str(100 + 25.0 * (i - 1)) + "," + rt::Str(-0.5 * i) + ",0\r\n";
  WriteBytes(dataDir / "in.dat", text);
  bench.AnswerOpenFile((dataDir / "in.dat").string());
  w.Check2->setChecked(true);
  EXPECT_EQ(fs::path(LastFileDialogFolder()), dataDir);
  w.Command1->click();
  const auto& gains = w.NTGraph1->Elements()[0].Points;
  ASSERT_EQ(gains.size(), 21u);
  for (int i = 0; i < 21; ++i)
    EXPECT_NEAR(gains[i].y - w.PointGain[i], 0.5 * (i + 1), 1e-6) << i;
  rt::FixedNowScope now(FixedTime());
  const std::string file = SaveTo(w, "att.dat");
  EXPECT_NE(file.find(rt::Format(w.PointGain[20] + 10.5, "#0.0") + "       "), std::string::npos);
}

struct GuardRow {
  const char* name;
  std::function<void()> arrange;
  const char* entry;
  std::vector<std::string> messages;
  std::vector<std::string> opened;
};
class AmplifierMenu : public AmpTest, public ::testing::WithParamInterface<GuardRow> {};

TEST_P(AmplifierMenu, GuardsBeforeTheWindowOpens) {
  const GuardRow& r = GetParam();
  Cal().CalS21 = true;
  r.arrange();
  windows::WindowRegistry().Run(r.entry);
  EXPECT_EQ(WindowMessages(), r.messages);
  EXPECT_EQ(modal, r.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, AmplifierMenu,
    ::testing::Values(
        GuardRow{"p1dbWhileSweeping", [] { Sweep().SweepIdle = false; }, "P1dB",
                 {"Stop Sweep First | P1dB Test"}, {}},
        GuardRow{"p1dbNoCal", [] { Cal().CalS21 = false; }, "P1dB", {"No S21 Calibration | P1dB Test"},
                 {}},
        GuardRow{"p1dbUnknownThru",
                 [] {
                   Cal().CalS21 = false;
                   Cal().Cal12Term = Cal().CalUnknownThru = true;
                 },
                 "P1dB", {"No S21 Calibration (Unknown Thru' cal not supported) | P1dB Test"}, {}},
        GuardRow{"p1dbS11S21",
                 [] {
                   Cal().CalS21 = false;
                   Cal().CalS11S21 = true;
                 },
                 "P1dB", {}, {"P1dBForm"}},
        GuardRow{"amToPmWhileSweeping", [] { Sweep().SweepRunning = true; }, "AMtoPMConversion",
                 {"Stop Sweep First | AM to PM Test"}, {}},
        GuardRow{"amToPmUnknownThru",
                 [] {
                   Cal().CalS21 = false;
                   Cal().Cal12Term = Cal().CalUnknownThru = true;
                 },
                 "AMtoPMConversion", {"No S21 Calibration | AM to PM Test"}, {}},
        GuardRow{"amToPmFull", [] { Cal().Cal12Term = true; }, "AMtoPMConversion", {}, {"AMtoPM"}},
        GuardRow{"mixerWhileSweeping", [] { Sweep().SweepRunning = true; }, "MixerMeas",
                 {"Stop Sweep First | Mixer measurements"}, {}},
        GuardRow{"mixerIdle", [] {}, "MixerMeas", {}, {"MixerForm0"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace amptest

namespace amptest {
namespace {

// Print: the window's picture on the printer's page (a PDF here), the
// pointer back after; a cancelled dialog prints nothing.
TEST_F(P1dBTest, PrintPutsTheWindowOnThePageAndCancelPrintsNothing) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  ui::PrinterChoice c;
  c.outputFile = (dataDir / "p1db.pdf").string();
  bench.AnswerPrinter(c);
  w.Command3->click();
  EXPECT_GT(std::filesystem::file_size(dataDir / "p1db.pdf"), 1000u);
  bench.AnswerPrinter(std::nullopt);
  w.Command3->click();
  EXPECT_EQ(ui::Current().MousePointer(), ui::vbDefault);
  EXPECT_TRUE(WindowMessages().empty());
}

// A file that cannot be written says why under the window's save title and
// leaves nothing behind.
TEST_F(P1dBTest, SaveFailureIsReportedUnderItsTitle) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  const auto path = dataDir / "no such folder" / "p1db.dat";
  bench.AnswerSaveFile(path.string());
  w.Command4->click();
  const std::vector<std::string> m = WindowMessages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NE(m[0].find(" | Save P1dB"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace amptest

namespace amptest {
namespace {

// The windows live from the program's start, made before the state file
// sets the plan: shown under another plan they open on its middle point,
// and under the same plan keep what the user typed.
TEST_F(P1dBTest, ShownUnderANewPlanTheWindowsTakeItsMiddlePoint) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& p = Open("P1dB", P1dBFormWindow);
  AMtoPM& a = Open("AMtoPMConversion", AMtoPMWindow);
  for (QDialog* w : {static_cast<QDialog*>(&p), static_cast<QDialog*>(&a)}) w->show();
  EXPECT_EQ(Text(p.Text1), "375.0000");
  EXPECT_EQ(Text(a.Text1), "375.0000");
  Type(p.Text1, "345");
  Type(a.Text1, "455");
  for (QDialog* w : {static_cast<QDialog*>(&p), static_cast<QDialog*>(&a)}) {
    w->hide();
    w->show();
  }
  EXPECT_EQ(Text(p.Text1), "345");
  EXPECT_EQ(Text(a.Text1), "455");

  // A 201-point plan entered while they were hidden: point 101 from 0.
  for (QDialog* w : {static_cast<QDialog*>(&p), static_cast<QDialog*>(&a)}) w->hide();
  LoadPlan(6e6, 29.97e6, 201);
  for (QDialog* w : {static_cast<QDialog*>(&p), static_cast<QDialog*>(&a)}) w->show();
  EXPECT_EQ(Text(p.Text1), "3032.9700");
  EXPECT_EQ(Text(a.Text1), "3032.9700");
  for (QDialog* w : {static_cast<QDialog*>(&p), static_cast<QDialog*>(&a)}) w->hide();
}

}  // namespace
}  // namespace amptest

namespace amptest {
namespace {

// The progress bar over a plan run, as the window's events show it after
// each point: from 0 when the run starts, point by point to 100, for the
// calibration and for the measurement alike.
TEST_F(P1dBTest, ProgressBarMovesWithThePlanRun) {
  CalibratedPlan(1e8, 25e6, 21);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  w.Check1->setChecked(true);
  std::vector<int> expected;
  for (int i = 1; i <= 21; ++i) expected.push_back(static_cast<int>(std::floor(i / 21.0 * 100)));
  for (QPushButton* run : {w.Command5, w.Command1}) {
    SCOPED_TRACE(run->text().toStdString());
    w.ProgressBar1->setValue(100);  // as the last run left it
    std::vector<int> seen;
    int atFirstReading = -1;
    inst.OnCommand([&](const std::string& bytes) {
      if (atFirstReading < 0 && bytes.rfind("YK", 0) == 0) atFirstReading = w.ProgressBar1->value();
    });
    bench.onDoEvents = [&] { seen.push_back(w.ProgressBar1->value()); };
    run->click();
    bench.onDoEvents = nullptr;
    inst.OnCommand(nullptr);
    EXPECT_EQ(atFirstReading, 0);
    EXPECT_EQ(seen, expected);
  }
  EXPECT_TRUE(w.CalDone);
}

}  // namespace
}  // namespace amptest

namespace amptest {
namespace {

// A plan run from 300 kHz to 6 GHz under an S21 calibration of the joined
// cables: at every point the gain and P1dB are the model's moved by the
// mismatch the response correction leaves (tests/amp_mismatch.h), within
// what the readings allow, and inside that mismatch's bound.
TEST_F(P1dBTest, PlanRunHoldsTheMismatchBoundAtEveryPoint) {
  // Beyond the mismatch: the source's 1/15 dB levelling steps, the sensor
  // table's entries and the fit over five levels (0.1 dB); the gain, a
  // ratio of two readings of one path, 0.03 dB.
  constexpr double kP1dBTol = 0.1, kGainTol = 0.03;
  CalibratedPlan(3e5, 999.95e6, 7);
  P1dBForm& w = Open("P1dB", P1dBFormWindow);
  w.Check1->setChecked(true);
  w.Command5->click();
  ASSERT_TRUE(w.CalDone);
  w.Command1->click();
  const double trueGain = ModelGain(amplifier, -20);
  for (int i = 0; i < 7; ++i) {
    const double f = 3e5 + 999.95e6 * i;
    SCOPED_TRACE(f);
    const kxtest::AmplifierMismatch m = kxtest::MismatchOf(simulator::DefaultErrorModel(), amplifier, f);
    EXPECT_NEAR(w.PointGain[i], trueGain + m.gainDb, kGainTol);
    EXPECT_NEAR(w.PointP1dB[i], amplifier.p1dbOutDbm + m.gainDb, kP1dBTol);
    EXPECT_GE(w.PointP1dB[i] - amplifier.p1dbOutDbm, m.gainLowDb - kP1dBTol);
    EXPECT_LE(w.PointP1dB[i] - amplifier.p1dbOutDbm, m.gainHighDb + kP1dBTol);
  }
}

// ------------------------------------------------------------ chart kinds
// The P1dB window's charts at one frequency and over the plan: on the
// amplifier, on the through as the DUT (every gain equal), with an input
// attenuation past any real value, and over a CW plan (every point at one
// frequency).
class P1dBCharts : public P1dBTest, public testing::WithParamInterface<chart_rows::Row<P1dBCharts>> {
 public:
  using P1dBTest::bench;
  P1dBForm& OneFrequency(double startHz, double stepHz, int points, const char* mhz) {
    CalibratedPlan(startHz, stepHz, points);
    P1dBForm& w = Open("P1dB", P1dBFormWindow);
    Type(w.Text1, mhz);
    w.Command5->click();
    EXPECT_TRUE(w.CalDone);
    return w;
  }
  P1dBForm& OverThePlan(double startHz, double stepHz, int points) {
    CalibratedPlan(startHz, stepHz, points);
    P1dBForm& w = Open("P1dB", P1dBFormWindow);
    w.Check1->setChecked(true);
    w.Command5->click();
    EXPECT_TRUE(w.CalDone);
    return w;
  }
  platform::ResultChart* Start(P1dBForm& w) {
    bench.Clear();
    w.Command1->click();
    return w.NTGraph1;
  }
  platform::ResultChart* StartUncalibrated() {
    CalibratedPlan(1e8, 25e6, 21);
    P1dBForm& w = Open("P1dB", P1dBFormWindow);
    Type(w.Text1, "350");
    EXPECT_FALSE(w.CalDone);
    bench.Clear();
    bench.AnswerMsgBox(ui::vbYes);
    w.Command1->click();
    return w.NTGraph1;
  }
  void ThroughAsTheDut() {
    bench.onMessage["Connect DUT"] = [this] { inst.SetConnection(Connection::kCablesJoined); };
  }
};
using P1dBRow = chart_rows::Row<P1dBCharts>;
const std::vector<P1dBRow> kP1dBCharts = {
    {"Amplifier", chart_rows::ChartKind::P1dBLevels,
     [](P1dBCharts& t) { return t.Start(t.OneFrequency(1e8, 25e6, 21, "350")); }},
    {"ThroughAsTheDut", chart_rows::ChartKind::P1dBLevels,
     [](P1dBCharts& t) {
       P1dBForm& w = t.OneFrequency(1e8, 25e6, 21, "350");
       t.ThroughAsTheDut();
       return t.Start(w);
     }},
    {"AttenuationPastAnyValue", chart_rows::ChartKind::P1dBLevels,
     [](P1dBCharts& t) {
       P1dBForm& w = t.OneFrequency(1e8, 25e6, 21, "350");
       t.Type(w.Text2, "1E300");
       return t.Start(w);
     }},
    // Started without the through calibration ("Cal Not Done. Continue?"
    // Yes): every gain is the floor's -220 dB, so the input powers lie some
    // 220 dB above the levels stepped.
    {"WithoutCalibration", chart_rows::ChartKind::P1dBLevels,
     [](P1dBCharts& t) { return t.StartUncalibrated(); }},
    {"Amplifier", chart_rows::ChartKind::P1dBPlan, [](P1dBCharts& t) { return t.Start(t.OverThePlan(1e8, 25e6, 21)); }},
    {"ThroughAsTheDut", chart_rows::ChartKind::P1dBPlan,
     [](P1dBCharts& t) {
       P1dBForm& w = t.OverThePlan(1e8, 25e6, 21);
       t.ThroughAsTheDut();
       return t.Start(w);
     }},
    {"CwPlan", chart_rows::ChartKind::P1dBPlan, [](P1dBCharts& t) { return t.Start(t.OverThePlan(3.5e8, 0, 5)); }},
};
TEST_P(P1dBCharts, ShowWhatTheyHold) {
  platform::ResultChart* chart = GetParam().fill(*this);
  ASSERT_NE(chart, nullptr);
  chart_rows::ExpectShowsItsKind(P1dBFormWindow(), *chart, GetParam());
}
INSTANTIATE_TEST_SUITE_P(Windows, P1dBCharts, testing::ValuesIn(chart_rows::Walks(kP1dBCharts)),
                         chart_rows::RowName<P1dBCharts>);

}  // namespace
}  // namespace amptest
