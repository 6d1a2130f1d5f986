// The enhancement dialog's Apply, Auto Ref, reference-plane switch, system
// impedance conversion (against scikit-rf), help and opening, through the
// main window offscreen with the simulator as the instrument.
#include <QCloseEvent>
#include <QCoreApplication>
#include <cmath>
#include <complex>

#include "graph/displaycolours.h"
#include "platform/paths.h"
#include "state/hooks.h"
#include "link/protocol.h"
#include "simulator/circuits.h"
#include "tests/enhancement/fixture.h"

namespace {

using kxtest::FixtureOracle;
namespace ui = platform::ui;
// Speed of light in m/s, which turns a delay into the free-space length in metres kept in
// RefPlane: 1 ns becomes 0.299792458 m.
constexpr double kC = 299792458;

// Drives the dialog through its own buttons and boxes, then reads the module state and the panels.
// Measure fills the corrected arrays directly, so a test gets exact device data without running a
// sweep.
class Enhance : public kxtest::EnhancementWindow {
 protected:
  void Apply() { dialog->ApplyEnhance->click(); }
  // Corrected data of every parameter from the simulator's device model.
  static void Measure(const simulator::Dut& dut) {
    // The frequency grid comes from the plan, so UseSimulator or SetPlan has to run before
    // Measure. PlanPoints is not written here; the test that depends on it sets it by hand.
    const SweepPlanState& p = Plan();
    CorrectedDataState& d = CorrectedData();
    for (int k = 0; k < p.NumPoints; ++k) {
      // Each frequency is computed from the start rather than by adding steps up, so rounding does
      // not build up along the trace. Point 0 lies at FreqStart.
      const simulator::SParams s = dut.at(p.FreqStart + p.FreqStep * k);
      const auto i = static_cast<size_t>(k);
      d.S11Re[i] = s.s11.real(), d.S11Im[i] = s.s11.imag();
      d.S21Re[i] = s.s21.real(), d.S21Im[i] = s.s21.imag();
      d.S12Re[i] = s.s12.real(), d.S12Im[i] = s.s12.imag();
      d.S22Re[i] = s.s22.real(), d.S22Im[i] = s.s22.imag();
    }
  }
};

// --- Apply's values -----------------------------------------------------------

struct ApplyCase {
  // Becomes the last part of the test's name, so gtest needs it to be unique in the table and made
  // of letters, digits or underscores.
  const char* name;
  // Kept as text because reading the boxes is part of what is tested: "x" and "2.5" are legal
  // things to type.
  const char* averages, *smoothing, *level;
  // Decides the upper level limit: 5 dBm typed with a start of 4.5 GHz comes back as 3.0, while
  // with a start of 1 GHz it stays 5.0.
  double freqStart;
  int points;
  // What the boxes hold after Apply. The aperture follows from the smoothing percentage and comes
  // out odd: with 101 points, 10 % gives 9, 4 % gives 3 and 0 % gives 1.
  const char* averagesShown, *smoothingShown, *apertureShown, *levelShown;
  const char* panel4;  // nullptr: level unchanged
};

// Averages are held to 1..255 and lose their fraction ("2.5" becomes 2), smoothing stops at 10,
// and the level is held at -20 from below and rounded to one decimal (6.04 becomes 6.0). In
// textReadsAsZero the level is 0 as before, so neither its box nor the panel is rewritten.
const ApplyCase kApply[] = {
    {"lowClamps", "0", "3", "-25", 1e6, 101, "1", "3", "3", "-20.0", "P1 Level: -20.0dBm"},
    {"highClamps", "300", "12", "5", 4.5e9, 101, "255", "10", "9", "3.0", "P1 Level: 3.0dBm"},
    {"levelStaysBelow4GHz", "4", "4", "5", 1e9, 101, "4", "4", "3", "5.0", "P1 Level: 5.0dBm"},
    {"textReadsAsZero", "x", "5", "0", 1e6, 101, "1", "5", "5", "0", nullptr},
    {"noSmoothing", "2.5", "0", "6.04", 1e6, 101, "2", "0", "1", "6.0", "P1 Level: 6.0dBm"},
};

class ApplyValues : public Enhance, public ::testing::WithParamInterface<ApplyCase> {};

// Out-of-range entries are corrected in the boxes without a message, in contrast to BoxTooLarge,
// where the number cannot be stored and Apply refuses.
TEST_P(ApplyValues, ClampAndShow) {
  const ApplyCase& c = GetParam();
  UseSimulator(c.freqStart, 1e6, c.points);
  dialog->InputAverages->setText(c.averages);
  dialog->InputSmoothing->setText(c.smoothing);
  dialog->Text2->setText(c.level);
  // A marker text: if it is still there after Apply, the panel was not written, which is what a
  // nullptr panel4 expects.
  form->SetPanelText(4, "before");
  Apply();
  EXPECT_EQ(dialog->InputAverages->text(), c.averagesShown);
  EXPECT_EQ(dialog->InputSmoothing->text(), c.smoothingShown);
  EXPECT_EQ(dialog->SmoothAper->text(), c.apertureShown);
  EXPECT_EQ(dialog->Text2->text(), c.levelShown);
  EXPECT_EQ(form->PanelText(4), c.panel4 ? c.panel4 : "before");
  // Reads the shown text back as a number, so the box and the stored level cannot drift apart. The
  // comparison is in float because TestLevel has that precision.
  EXPECT_FLOAT_EQ(Plan().TestLevel, std::stof(c.levelShown));
  EXPECT_TRUE(Messages().empty());
}
INSTANTIATE_TEST_SUITE_P(Cases, ApplyValues, ::testing::ValuesIn(kApply),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry too large for where Apply keeps it: Apply changes nothing, also
// not the boxes before it, and says which box it is.
struct TooLarge {
  const char* name;
  // A pointer to member lets one test body put the bad text into any of the boxes; dialog->*c.box
  // picks the widget for the case.
  QLineEdit* EnhancePara::*box;
  const char* text;
  const char* label;
};
// Each text exceeds a different limit. 40000 is above the 32767 of an int16_t, 1e308 fits a double
// but not the float of the level, and 1e400 and 1e999 are beyond a double. The label has to match
// the wording in the message exactly.
const TooLarge kTooLarge[] = {
    {"averages", &EnhancePara::InputAverages, "99999999999999999999", "Averages (1-255)"},
    {"smoothing", &EnhancePara::InputSmoothing, "1e30", "Smoothing (0-10%)"},
    {"settling", &EnhancePara::Text5, "40000", "Extra synth settling time (ms)"},
    {"level", &EnhancePara::Text2, "1e308", "Port 1 Lev (dBm)"},
    {"referencePlane", &EnhancePara::TimeInput, "1e400", "Ref Plane value"},
    {"loss", &EnhancePara::Text7, "1e999", "Loss (dB), 1 GHz"},
};

class BoxTooLarge : public Enhance, public ::testing::WithParamInterface<TooLarge> {};

// All boxes first get valid values that differ from the state, then one is spoiled. If Apply
// stored boxes one by one before checking them all, one of the saved values below would differ.
TEST_P(BoxTooLarge, ChangesNothingAndNamesTheBox) {
  const TooLarge& c = GetParam();
  simulator::Instrument& inst = UseSimulator(1e6, 1e6, 101);
  dialog->InputAverages->setText("7");
  dialog->InputSmoothing->setText("4");
  dialog->Text5->setText("12");
  dialog->Text2->setText("-3");
  dialog->TimeInput->setText("25");
  dialog->Text7->setText("0.5");
  (dialog->*c.box)->setText(c.text);
  const SweepState& sw = Sweep();
  // Taken after typing but before Apply, so the comparison shows that the state in force survived
  // and not merely that the typed values were refused.
  const int16_t averages = sw.AveragesSetting, smoothing = Traces().SmoothPercent,
                settling = Senders().ExtraSynthSettling;
  const float level = Plan().TestLevel;
  const double plane = Enhancement().RefPlane, loss = Enhancement().RefPlaneLoss;
  // UseSimulator has already loaded level tables and a sweep over the link; without clearing, that
  // traffic would hide whether Apply sent something.
  inst.ClearLog();
  Apply();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], std::string("The value in \"") + c.label + "\" is too large: " + c.text);
  EXPECT_EQ(sw.AveragesSetting, averages);
  EXPECT_EQ(Traces().SmoothPercent, smoothing);
  EXPECT_EQ(Senders().ExtraSynthSettling, settling);
  EXPECT_EQ(Plan().TestLevel, level);
  EXPECT_EQ(Enhancement().RefPlane, plane);
  EXPECT_EQ(Enhancement().RefPlaneLoss, loss);
  EXPECT_TRUE(inst.Log().empty());  // nothing sent
  // The boxes keep what the user typed.
  EXPECT_EQ(dialog->InputAverages->text(), c.box == &EnhancePara::InputAverages ? c.text : "7");
  EXPECT_EQ((dialog->*c.box)->text(), c.text);
}
INSTANTIATE_TEST_SUITE_P(Cases, BoxTooLarge, ::testing::ValuesIn(kTooLarge),
                         [](const auto& info) { return std::string(info.param.name); });

// With no sweep running, the new average count, bandwidth and level take effect within Apply: no
// pending flag is left and neither notice window stays open.
TEST_F(Enhance, IdleApplySendsAtOnce) {
  simulator::Instrument& inst = UseSimulator(1e6, 1e6, 101);
  // NumAverages follows the box only while averaging is on; with it off the count stays 1, as
  // AveragesWithAveragingOffOnlyKeepTheSetting shows.
  form->AverOn->setChecked(true);
  dialog->InputAverages->setText("8");
  dialog->ListDwell->setCurrentIndex(6);
  dialog->Text2->setText("-3");
  (void)inst;
  // Emptied so that "BW: 1kHz", the text for list index 6, must come from this Apply and not from
  // the setup.
  form->SetPanelText(8, "");
  Apply();
  EXPECT_EQ(Sweep().NumAverages, 8);
  EXPECT_EQ(form->PanelText(9), "Averages: 8");
  EXPECT_EQ(Senders().IFBWIndexSet, 6);
  EXPECT_EQ(form->PanelText(8), "BW: 1kHz");
  EXPECT_FALSE(Sweep().BandwidthChangePending);
  EXPECT_FALSE(Sweep().LevelChangePending);
  EXPECT_FALSE(Updating().isVisible());
  EXPECT_FALSE(Updating2().isVisible());
}

// During a sweep Apply only flags; averaging off keeps the count aside.
TEST_F(Enhance, ApplyDuringASweepOnlyFlags) {
  UseSimulator(1e6, 1e6, 101);
  // The setting in force is 1, so the 16 typed below is a real change and has to raise the
  // averages flag.
  Sweep().AveragesSetting = 1;
  form->AverOn->setChecked(true);
  // Stands for a running sweep. No sweep loop runs in this test, so nothing consumes the pending
  // flags before they are checked.
  Sweep().SweepIdle = false;
  dialog->InputAverages->setText("16");
  dialog->Text2->setText("-2");
  Apply();
  EXPECT_EQ(Sweep().NumAverages, 1);
  EXPECT_TRUE(Sweep().AverChangePending);
  EXPECT_TRUE(Sweep().LevelChangePending);
  EXPECT_TRUE(Sweep().BandwidthChangePending);
  EXPECT_TRUE(Updating().isVisible());
  EXPECT_EQ(Updating().Label1->text(), "Updating at end of sweep");
}

// The setting is remembered for when averaging is switched on, while the count in use stays 1 and
// the marker in panel 9 is left alone.
TEST_F(Enhance, AveragesWithAveragingOffOnlyKeepTheSetting) {
  UseSimulator(1e6, 1e6, 101);
  form->SetPanelText(9, "x");
  dialog->InputAverages->setText("12");
  Apply();
  EXPECT_EQ(Sweep().AveragesSetting, 12);
  EXPECT_EQ(Sweep().NumAverages, 1);
  EXPECT_EQ(form->PanelText(9), "x");
}

// pending means a level change made while a sweep runs; updating is the state of the Updating
// window after Apply, updating2Seen that of Updating2 in the middle of it.
struct NoticeCase {
  const char* name;
  int points;
  bool pending;
  bool updating, updating2Seen;
};

class Notice : public Enhance, public ::testing::WithParamInterface<NoticeCase> {};

// Updating2 is shown within Apply and gone when it returns.
TEST_P(Notice, FollowsThePointCount) {
  const NoticeCase& c = GetParam();
  // The 0.1 MHz step keeps the longest plan short in frequency: 2002 points from 1 MHz end at
  // 201.1 MHz.
  UseSimulator(1e6, 1e5, c.points);
  Sweep().SweepIdle = !c.pending;
  if (c.pending) dialog->Text2->setText("-1");
  bool seen = false;
  // Updating2 is hidden again by the time Apply returns, so its visibility has to be sampled from
  // inside. Apply calls this hook on its way, which makes it a place to look.
  auto& hook = StateRefreshHost().Calibration.ShowTestLevel;
  // A copy of the callable, since hook is a reference to the shared slot. It is put back after
  // Apply because the replacement captures the local variable seen and must not outlive this test.
  const auto calibrationWindows = hook;
  hook = [&](const std::string&) { seen = Updating2().isVisible(); };
  Apply();
  hook = calibrationWindows;
  EXPECT_EQ(Updating().isVisible(), c.updating);
  EXPECT_EQ(seen, c.updating2Seen);
  EXPECT_FALSE(Updating2().isVisible());
}
// The two limits differ by one point. When idle, 2001 points show nothing and 2002 show Updating2;
// with a change pending, 2000 points still use Updating and 2001 already switch to Updating2.
INSTANTIATE_TEST_SUITE_P(Counts, Notice,
                         ::testing::Values(NoticeCase{"idle2001", 2001, false, false, false},
                                           NoticeCase{"idle2002", 2002, false, false, true},
                                           NoticeCase{"pending2001", 2001, true, false, true},
                                           NoticeCase{"pending2000", 2000, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Outside CW mode the box is left as typed, even at 0.1. In CW mode the value is kept to one
// decimal, and the half in 7.25 goes down to 7.2; the box is rewritten to match.
TEST_F(Enhance, CwTimeOnlyInCwMode) {
  UseSimulator(1e9, 0, 101);
  dialog->Text3->setText("0.1");
  Apply();
  EXPECT_EQ(dialog->Text3->text(), "0.1");
  Plan().CWMode = true;
  dialog->Text3->setText("7.25");
  Apply();
  EXPECT_FLOAT_EQ(Plan().CWTimeLoaded, 7.2f);
  EXPECT_EQ(dialog->Text3->text(), "7.2");
}

// --- Reference plane ---------------------------------------------------------------

struct RefCase {
  const char* name;
  const char* value;
  // Index into the unit list: 0 is cm, 1 mm, 2 ns and 3 ps.
  int unit;
  bool velocity;
  // Text for the velocity factor box if velocity is set, otherwise for the dielectric constant
  // box.
  const char* box;
  // Expected length in metres of free space, which is the typed value times the square root of the
  // dielectric constant. For 10 mm at 4 that is 10 mm x 2 = 0.02 m.
  double refPlane;
  const char* er, *vf;
};

class RefPlaneEntry : public Enhance, public ::testing::WithParamInterface<RefCase> {};

// The active graph decides where the extension goes: graph 2 shows S21, so S21's length and delay
// are set and S11's stay 0.
TEST_P(RefPlaneEntry, StoresTheFreeSpaceLength) {
  const RefCase& c = GetParam();
  UseSimulator(1e6, 1e6, 51);
  MakeActive(2, "S21");
  dialog->TimeInput->setText(c.value);
  dialog->ListRefPlaneInput->setCurrentIndex(c.unit);
  (c.velocity ? dialog->Option4 : dialog->Option3)->setChecked(true);
  (c.velocity ? dialog->Text6 : dialog->Text4)->setText(c.box);
  Apply();
  const EnhancementSettings& e = Enhancement();
  EXPECT_NEAR(e.RefPlane, c.refPlane, 1e-12);
  EXPECT_DOUBLE_EQ(e.RefPlaneSet.S21Length, e.RefPlane);
  EXPECT_DOUBLE_EQ(e.RefPlaneSet.S21Delay, e.RefPlane / kC);
  EXPECT_EQ(e.RefPlaneSet.S11Length, 0);
  EXPECT_EQ(dialog->Text4->text(), c.er);
  EXPECT_EQ(dialog->Text6->text(), c.vf);
}
// The dielectric constant and velocity factor are tied by vf = 1 / sqrt(er), and er stops at 625.
// A factor of 0.02 would mean 2500, so it becomes 625 with factor 0.04, and the length is
// multiplied by 25. The clamp also applies to delays: 5 ps counts as 125 ps.
INSTANTIATE_TEST_SUITE_P(Entries, RefPlaneEntry,
                         ::testing::Values(RefCase{"mm", "10", 1, false, "4", 0.02, "4.00", "0.50"},
                                           RefCase{"ns", "1", 2, false, "1", 0.299792458, "1.00", "1.00"},
                                           RefCase{"cmVelocityClamped", "2", 0, true, "0.02",
                                                   2 * 25 * 0.01, "625.00", "0.04"},
                                           RefCase{"psDielectricClamped", "5", 3, false, "900",
                                                   5 * 25 * kC * 1e-12, "625.00", "0.04"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AutoRefCase {
  const char* name;
  const char* parameter;
  bool reflection;  // offset short, else matched line
  // Text in mm. 10 ns of line is 2997.925 mm; a short behind 5 ns has the same total phase, but
  // the wave passes the line twice, so its length is half, 1498.962 mm.
  const char* shown;
};

class AutoRef : public Enhance, public ::testing::WithParamInterface<AutoRefCase> {};

// 10 ns of line: 3.6 degrees per 1 MHz point.
TEST_P(AutoRef, FindsTheLineLength) {
  // The plan and calibration come first: Measure needs the frequency grid, and Auto Ref refuses a
  // parameter without calibration. Both ports get the same short, so S11 and S22 are tested with
  // one device.
  const AutoRefCase& c = GetParam();
  UseSimulator(1e6, 1e6, 201);
  Cal().Cal12Term = true;
  MakeActive(1, c.parameter);
  Measure(c.reflection ? simulator::dut::Reflect(simulator::dut::Short(5e-9), simulator::dut::Short(5e-9))
                       : simulator::dut::Thru(10e-9));
  dialog->Command1->click();
  ASSERT_TRUE(Messages().empty());
  EXPECT_EQ(dialog->TimeInput->text(), c.shown);
  EXPECT_EQ(dialog->ListRefPlaneInput->currentText(), "mm");
  const EnhancementSettings& e = Enhancement();
  const double length = c.reflection ? kC * 5e-9 : kC * 10e-9;
  EXPECT_NEAR(e.RefPlane, length, 1e-6);
  // Length looks up the record's entry by parameter name and is not const, hence the cast; the
  // test only reads through it.
  EXPECT_DOUBLE_EQ(*const_cast<RefPlaneRecord&>(e.RefPlaneSet).Length(c.parameter), e.RefPlane);
  EXPECT_EQ(e.RefPlaneMode, 0);
}
INSTANTIATE_TEST_SUITE_P(Lines, AutoRef,
                         ::testing::Values(AutoRefCase{"line", "S21", false, "2997.925"},
                                           AutoRefCase{"reverseLine", "S12", false, "2997.925"},
                                           AutoRefCase{"offsetShort", "S11", true, "1498.962"},
                                           AutoRefCase{"offsetShortPort2", "S22", true, "1498.962"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 70 MHz step puts no point on 1 GHz: the loss of the point nearest it,
// scaled by that point's own frequency, is the line's.
TEST_F(Enhance, EnhancedAutoRefTakesTheLossAtOneGigahertz) {
  // The points nearest 1 GHz are 940 MHz and 1010 MHz, and the second is closer. Its loss of 0.8 x
  // sqrt(1.01), about 0.804 dB, divided by the same root gives back 0.8. At 2 ns the phase turns
  // 50.4 degrees per point, well below the half turn where it becomes ambiguous.
  UseSimulator(30e6, 70e6, 41);
  Cal().CalS21 = true;
  MakeActive(1, "S21");
  Measure(simulator::dut::Thru(2e-9, 0.8));
  dialog->Check5->setChecked(true);
  dialog->Command1->click();
  ASSERT_TRUE(Messages().empty());
  const EnhancementSettings& e = Enhancement();
  EXPECT_NEAR(e.RefPlaneLoss, 0.8, 1e-9);
  EXPECT_EQ(dialog->Text7->text(), "0.80");
  EXPECT_EQ(e.RefPlaneMode, 1);
  // First, middle and last point of the 0-based table: 30, 1430 and 2830 MHz. The loss grows with
  // the root of frequency, from about 0.139 dB to 1.346 dB, while the length is the same at each.
  for (int p : {0, 20, 40}) {
    const double f = 30e6 + 70e6 * p;
    EXPECT_NEAR(e.RefPlaneTable[refplane::S21Loss][static_cast<size_t>(p)], 0.8 * std::sqrt(f / 1e9), 1e-9);
    EXPECT_NEAR(e.RefPlaneTable[refplane::S21Length][static_cast<size_t>(p)], kC * 2e-9, 1e-4);
  }
  // Apply stores the loss; unticking leaves the tables but not their use.
  Apply();
  EXPECT_NEAR(e.RefPlaneLossS21, 0.8, 1e-9);
  // The mode drops back to 0 on the untick itself, with no Apply in between.
  dialog->Check5->setChecked(false);
  EXPECT_EQ(e.RefPlaneMode, 0);
  EXPECT_NEAR(e.RefPlaneTable[refplane::S21Loss][0], 0.8 * std::sqrt(0.03), 1e-9);
}

// A delay no state file holds: a line of 5 us over a 10 Hz step is 1.5 km
// of extension (the file's row ends at 1000 m). Auto Ref says so and leaves
// the plane as it was, so the state still saves and loads.
TEST_F(Enhance, AutoRefBeyondTheFilesRangeLeavesThePlane) {
  // The phase moves by only 0.018 degrees per point here, so the delay is found without ambiguity
  // and the refusal is about its size: 5 us times c is about 1499 m.
  UseSimulator(1e9, 10, 51);
  Cal().Cal12Term = true;
  MakeActive(1, "S21");
  Measure(simulator::dut::Thru(5e-6));
  ui.backend.AnswerMsgBox(platform::ui::vbOK);
  dialog->Command1->click();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].starts_with("Auto Ref found no reference plane the calibration file "
                                        "can hold (RefPlane "))
      << Messages()[0];
  const EnhancementSettings& e = Enhancement();
  EXPECT_EQ(e.RefPlane, 0);
  EXPECT_EQ(e.RefPlaneSet.S21Length, 0);
  EXPECT_EQ(e.RefPlaneSet.ActiveDelay, 0);
}

// Auto Ref reads the trace of the plan in force: with none of it swept (a
// new plan, a file with no measurement) it says so and changes nothing; an
// enhanced Auto Ref over a point of no signal (no loss to tabulate) likewise.
TEST_F(Enhance, AutoRefWithoutATraceToReadLeavesThePlane) {
  UseSimulator(1e9, 1e6, 51);
  Cal().Cal12Term = true;
  MakeActive(1, "S21");
  Measure(simulator::dut::Thru(10e-9));
  struct Row {
    const char* name;
    int32_t planPoints;
    bool enhanced, zeroPoint;
    const char* message;
  };
  for (const Row& r : {Row{"unswept", 0, false, false, "Auto Ref needs a sweep of the plan in force"},
                       Row{"halfSwept", 25, true, false, "Auto Ref needs a sweep of the plan in force"},
                       Row{"noSignal", 51, true, true, "Auto Ref found no reference plane"}}) {
    SCOPED_TRACE(r.name);
    CorrectedData().PlanPoints = r.planPoints;
    // Point 30 is put back at the end of each pass, so the rows do not depend on their order.
    const double keptRe = CorrectedData().S21Re[30], keptIm = CorrectedData().S21Im[30];
    // Zero magnitude has no finite value in dB. This row has all 51 points swept, so the refusal
    // must come from the data and not from the point count.
    if (r.zeroPoint) CorrectedData().S21Re[30] = CorrectedData().S21Im[30] = 0;
    dialog->Check5->setChecked(r.enhanced);
    ui.backend.AnswerMsgBox(platform::ui::vbOK);
    dialog->Command1->click();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].starts_with(r.message)) << Messages()[0];
    EXPECT_EQ(Enhancement().RefPlane, 0);
    EXPECT_EQ(Enhancement().RefPlaneMode, 0);
    CorrectedData().S21Re[30] = keptRe;
    CorrectedData().S21Im[30] = keptIm;
    // Drops the recorded messages, so the next row can again expect exactly one.
    ui.backend.Clear();
  }
}

// The dialog takes 625, Auto Ref ends with the dielectric held to 50.
TEST_F(Enhance, AutoRefHoldsTheDielectricToFifty) {
  UseSimulator(1e6, 1e6, 51);
  Cal().Cal12Term = true;
  MakeActive(1, "S21");
  Measure(simulator::dut::Thru(10e-9));
  dialog->Text4->setText("80");
  // Apply is not clicked: Auto Ref itself rewrites the dielectric box, and the length it shows is
  // already divided by the root of the limited value.
  dialog->Command1->click();
  EXPECT_EQ(dialog->Text4->text(), "50.00");
  EXPECT_EQ(Enhancement().RefPlaneEr, 50);
  EXPECT_EQ(dialog->TimeInput->text(), "423.971");  // 2997.925 mm / sqrt(50)
}

struct Refusal {
  const char* name;
  bool cal12, calS11, cw;
  const char* parameter;
  // Extension already set for S11, in metres. Auto Ref has to start from zero, so 0.5 makes it
  // refuse.
  double existing;
  const char* message, *title;
};

class AutoRefRefusal : public Enhance, public ::testing::WithParamInterface<Refusal> {};

// A good 10 ns line is loaded in each case, so the refusal can only come from the calibration, the
// sweep mode or the existing extension. The 7 in the box and the stored lengths must survive it.
TEST_P(AutoRefRefusal, LeavesTheExtension) {
  const Refusal& r = GetParam();
  UseSimulator(1e6, r.cw ? 0 : 1e6, 51);
  Plan().CWMode = r.cw;
  Cal().Cal12Term = r.cal12;
  Cal().CalS11 = r.calS11;
  MakeActive(1, r.parameter);
  Enhancement().RefPlaneSet.S11Length = r.existing;
  Measure(simulator::dut::Thru(10e-9));
  dialog->TimeInput->setText("7");
  dialog->Command1->click();
  const ui::ShownDialog* m = LastMessage();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->prompt, r.message);
  EXPECT_EQ(m->title, r.title);
  EXPECT_EQ(m->style, ui::vbExclamation);
  EXPECT_EQ(dialog->TimeInput->text(), "7");
  EXPECT_EQ(Enhancement().RefPlaneSet.S11Length, r.existing);
  EXPECT_EQ(Enhancement().RefPlaneSet.S21Length, 0);
}
// s11CalOnS21 shows that a calibration has to cover the parameter on the active graph; having one
// for another parameter gives its own warning instead of "No Calibration".
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoRefRefusal,
    ::testing::Values(
        Refusal{"noCal", false, false, false, "S21", 0, "No Calibration", "AutoRef"},
        Refusal{"cw", true, false, true, "S21", 0, "Auto Ref needs a frequency sweep (CW mode is on)",
                "AutoRef"},
        Refusal{"s11CalOnS21", false, true, false, "S21", 0, "Warning: No Cal for Active Graph",
                "AutoRef"},
        Refusal{"notFromZero", true, false, false, "S11", 0.5,
                "Set Ref Plane value to 0mm and Apply first", "AutoRef Start Value"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each channel's loss stays its own when the active channel changes.
TEST_F(Enhance, SwitchThenApplyKeepsEachLoss) {
  UseSimulator(1e6, 1e6, 51);
  MakeActive(1, "S11");
  Graphs().GraphSetup(2).Parameter = "S22";
  dialog->TimeInput->setText("30");
  dialog->Text7->setText("1.5");
  Apply();
  MakeActive(2, "S22");
  // MakeActive only writes graph state, so the dialog has to be told to load the new channel's
  // values. Without this call the boxes would still hold S11's 30 mm and 1.5 dB, and the next
  // Apply would store them for S22.
  dialog->ShowChannelRefPlane(2);
  EXPECT_EQ(dialog->Text7->text(), "0.00");
  EXPECT_EQ(dialog->TimeInput->text(), "0");
  Apply();
  MakeActive(1, "S11");
  dialog->ShowChannelRefPlane(1);
  EXPECT_EQ(dialog->Text7->text(), "1.50");
  EXPECT_EQ(dialog->TimeInput->text(), "30");
  Apply();
  const EnhancementSettings& e = Enhancement();
  EXPECT_EQ(e.RefPlaneLossS11, 1.5);
  EXPECT_EQ(e.RefPlaneLossS22, 0);
  EXPECT_NEAR(e.RefPlaneSet.S11Length, 0.03, 1e-15);
  EXPECT_EQ(e.RefPlaneSet.S22Length, 0);
}

// A name that is not one of the four parameters gives 0. For S21, passing in the line's true
// length gives that length back to within 1 mm.
TEST_F(Enhance, GetEnRefPlaneNamesOnlySParameters) {
  UseSimulator(1e6, 1e6, 51);
  Measure(simulator::dut::Thru(10e-9));
  EXPECT_EQ(dialog->GetEnRefPlane(5, "S31", 1.0), 0);
  EXPECT_NEAR(dialog->GetEnRefPlane(5, "S21", kC * 10e-9), kC * 10e-9, 1e-3);
}

// --- System impedance ---------------------------------------------------------------

class SystemZo : public Enhance {
 protected:
  // The window and dialog must exist before the simulator is attached and the data are loaded. A
  // failed ASSERT here keeps gtest from running the test body, so a missing oracle shows as one
  // clear failure.
  void SetUp() override {
    Enhance::SetUp();
    ASSERT_TRUE(FixtureOracle().ok);
    UseSimulator(1e6, 1e6, 51);
    // Points into the oracle's static object, which lives as long as the process. Columns 0-7 hold
    // the data at 50 ohms, 8-15 at 75 and 16-23 at 100; 24 and 25 hold S11 converted alone at 75.
    rows = &FixtureOracle().blocks.at("renorm");
    CorrectedDataState& d = CorrectedData();
    for (size_t p = 0; p < 51; ++p)
      for (size_t j = 0; j < 8; ++j) (*Arrays()[j])[p] = (*rows)[p][j];
    // One memory trace per parameter, stored from the same data.
    const char* names[] = {"S11", "S12", "S21", "S22"};
    for (int c = 1; c <= 4; ++c) {
      GraphSettings& g = Graphs().GraphSetup(c);
      g.MemoryValid = true;
      g.MemoryParameter = names[c - 1];
      g.Parameter = "S11";  // shown parameter differs from the stored one
      for (int p = 1; p <= 51; ++p) {
        // Channels, points and the real/imaginary index of MemoryData count from 1, the oracle's
        // rows and columns from 0. Channel 3, S21, therefore reads columns 4 and 5.
        Graphs().MemoryData(c, p, 1) = (*rows)[static_cast<size_t>(p) - 1][2 * static_cast<size_t>(c - 1)];
        Graphs().MemoryData(c, p, 2) = (*rows)[static_cast<size_t>(p) - 1][2 * static_cast<size_t>(c - 1) + 1];
      }
    }
    (void)d;
  }
  // The order has to match the oracle's columns, with S12 before S21, because the tests use one
  // index j for both.
  static std::array<std::array<double, 10001>*, 8> Arrays() {
    CorrectedDataState& d = CorrectedData();
    return {&d.S11Re, &d.S11Im, &d.S12Re, &d.S12Im, &d.S21Re, &d.S21Im, &d.S22Re, &d.S22Im};
  }
  // Sets all three controls each time, because Apply may itself have unticked a box in the step
  // before.
  void ApplyZo(bool convert, bool external, const char* zo) {
    dialog->Check3->setChecked(convert);
    dialog->Check4->setChecked(external);
    dialog->Text1->setText(zo);
    Apply();
  }
  // Corrected data and memory traces against oracle block column `base`.
  void ExpectHeldAt(size_t base, double tol) {
    // Column j maps to channel j / 2 + 1 and part j % 2 + 1: j = 5 is the imaginary part of S21 on
    // channel 3. An ASSERT here ends this helper only, and the calling test goes on.
    for (size_t p = 0; p < 51; ++p)
      for (size_t j = 0; j < 8; ++j) {
        ASSERT_NEAR((*Arrays()[j])[p], (*rows)[p][base + j], tol) << "point " << p + 1 << " " << j;
        const int c = static_cast<int>(j / 2) + 1;
        ASSERT_NEAR(Graphs().MemoryData(c, static_cast<int>(p) + 1, static_cast<int>(j % 2) + 1),
                    (*rows)[p][base + j], tol)
            << "memory " << c;
      }
  }
  const kxtest::Block* rows = nullptr;
};

// The steps build on each other: each conversion starts from data already converted by the one
// before. A wrong idea of the present impedance would therefore show at the next check, and the
// rounding of the whole chain has to stay below 1e-11.
TEST_F(SystemZo, ConversionsFollowScikitRf) {
  Cal().Cal12Term = true;
  ApplyZo(true, false, "75");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Enhancement().SysZo, 75);
  EXPECT_TRUE(Enhancement().ConvertToSysZo);
  EXPECT_EQ(dialog->Text1->text(), "75");
  ExpectHeldAt(8, 1e-11);
  ApplyZo(true, false, "100.9");  // Int: 100
  EXPECT_EQ(Enhancement().SysZo, 100);
  ExpectHeldAt(16, 1e-11);
  // External match from internal 100: back to 50, then 75 recorded only.
  ApplyZo(true, true, "75");
  EXPECT_EQ(Enhancement().SysZo, 75);
  EXPECT_TRUE(Enhancement().ExtZoMatch);
  ExpectHeldAt(0, 1e-11);
  // From the external match to internal 100: the data were at 50.
  ApplyZo(true, false, "100");
  ExpectHeldAt(16, 1e-11);
  // The 100 left in the box has no effect once conversion is unticked; the data return to 50.
  ApplyZo(false, false, "100");
  EXPECT_EQ(Enhancement().SysZo, 50);
  EXPECT_FALSE(Enhancement().ConvertToSysZo);
  ExpectHeldAt(0, 1e-11);
}

// Case B at 50 from 75 converts back, as unticking does.
TEST_F(SystemZo, FiftyAgainConvertsBack) {
  Cal().Cal12Term = true;
  ApplyZo(true, false, "75");
  ApplyZo(true, false, "50");
  EXPECT_EQ(Enhancement().SysZo, 50);
  EXPECT_FALSE(Enhancement().ConvertToSysZo);
  EXPECT_FALSE(dialog->Check3->isChecked());
  ExpectHeldAt(0, 1e-11);
}

struct BadZo {
  const char* name;
  const char* text;
  bool external;
};

class InvalidZo : public SystemZo, public ::testing::WithParamInterface<BadZo> {};

// A refused impedance leaves the setting at 50 and the data and memory traces exactly as loaded,
// hence the tolerance of 0 at the end.
TEST_P(InvalidZo, ChangesNothing) {
  Cal().Cal12Term = true;
  ApplyZo(true, GetParam().external, GetParam().text);
  const ui::ShownDialog* m = LastMessage();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->prompt, "Invalid System Impedance (valid range is 10 < Zsys < 200)");
  EXPECT_EQ(m->title, "Enhancement Set");
  EXPECT_EQ(m->style, ui::vbInformation);
  EXPECT_EQ(Enhancement().SysZo, 50);
  EXPECT_FALSE(Enhancement().ConvertToSysZo);
  // Internal conversion unticks its box; with the external match both stay.
  EXPECT_EQ(dialog->Check3->isChecked(), GetParam().external);
  ExpectHeldAt(0, 0);
}
// Text that is no number is refused like a number out of range. 9.9 fails since its whole part is
// 9.
INSTANTIATE_TEST_SUITE_P(Values, InvalidZo,
                         ::testing::Values(BadZo{"designText", "Text1", false},
                                           BadZo{"below10", "9.9", false},
                                           BadZo{"above200", "201", false},
                                           BadZo{"externalBelow10", "9.9", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits themselves are accepted, and the fraction is cut before the check: 200.7 counts as
// 200, while 201 is refused.
TEST_F(SystemZo, EdgesAreAccepted) {
  Cal().Cal12Term = true;
  ApplyZo(true, false, "200.7");
  EXPECT_EQ(Enhancement().SysZo, 200);
  ApplyZo(true, false, "10");
  EXPECT_EQ(Enhancement().SysZo, 10);
}

// With a one-port calibration only S11 is read and written; a trip to 75
// and back is exact, and the other arrays are untouched.
TEST_F(SystemZo, OnePortCalibrationConvertsOnlyS11) {
  Cal().CalS11 = true;
  // Takes the memory traces out of the conversion, so only the corrected data are in play.
  for (int c = 1; c <= 4; ++c) Graphs().GraphSetup(c).MemoryValid = false;
  ApplyZo(true, false, "75");
  const ui::ShownDialog* m = LastMessage();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->prompt,
            "Not all s-parameters are available, so default values will be used for missing data");
  EXPECT_EQ(m->title, "System Zo Conversion");
  for (size_t p = 0; p < 51; ++p) {
    // S11 alone at 75 ohms; the placeholders couple at 1e-12.
    EXPECT_NEAR(CorrectedData().S11Re[p], (*rows)[p][24], 1e-9);
    EXPECT_NEAR(CorrectedData().S11Im[p], (*rows)[p][25], 1e-9);
    // The other parameters are compared for exact equality: default values stand in for them in
    // the calculation, and those must not be written back.
    for (size_t j = 2; j < 8; ++j) EXPECT_EQ((*Arrays()[j])[p], (*rows)[p][j]);
  }
  ApplyZo(false, false, "75");
  for (size_t p = 0; p < 51; ++p)
    for (size_t j = 0; j < 8; ++j) EXPECT_NEAR((*Arrays()[j])[p], (*rows)[p][j], 1e-12);
}

// The external match means nothing without the conversion itself, so Apply unticks its box and
// does not take over the 75.
TEST_F(SystemZo, ExternalMatchAloneStaysAtFifty) {
  ApplyZo(false, true, "75");
  EXPECT_FALSE(dialog->Check4->isChecked());
  EXPECT_EQ(Enhancement().SysZo, 50);
  EXPECT_FALSE(Enhancement().ExtZoMatch);
  ExpectHeldAt(0, 0);
}

// --- Opening, closing, help ---------------------------------------------------------

TEST_F(Enhance, OpensModelessAndHidesOnBothCloses) {
  const DisplayColourState& c = DisplayColours();
  // Read from the button anew at each call, since the colour changes as the dialog opens and
  // closes.
  const auto colour = [&] { return static_cast<OleColor>(form->SetEnhancement->property("BackColor").toInt()); };
  form->SetEnhancement->click();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(colour(), c.ButtonActiveColour);
  dialog->TimeInput->setText("12.5");
  dialog->CloseEnhance->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(colour(), c.ButtonColour);
  form->SetEnhancement->click();
  // This goes through the window's close event rather than the button, and must end the same way:
  // hidden, button colour restored, object and typed text kept.
  dialog->close();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(colour(), c.ButtonColour);
  EXPECT_EQ(&EnhanceParaWindow(), dialog);
  EXPECT_EQ(dialog->TimeInput->text(), "12.5");
}

TEST_F(Enhance, HelpOpensTheNotesOrSaysTheyAreMissing) {
  // The process id keeps tests running in parallel out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("enhancement_data_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Has to be set before DataFolder is asked for the path, so that the test and the dialog look in
  // the same temporary folder.
  setenv("KX52_DATA_DIR", dir.c_str(), 1);
  const auto path = platform::paths::DataFolder() / "ZoConversion.pdf";
  std::filesystem::remove(path);
  dialog->Command2->click();
  const ui::ShownDialog* m = LastMessage();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title, "Users Manual");
  EXPECT_EQ(m->style, ui::vbExclamation);
  EXPECT_TRUE(ui.backend.OpenedDocuments().empty());
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the second click looks for it.
  std::ofstream(path) << "%PDF-1.4\n";
  dialog->Command2->click();
  ASSERT_EQ(ui.backend.OpenedDocuments().size(), 1u);
  EXPECT_EQ(std::filesystem::path(ui.backend.OpenedDocuments()[0]), path);
  // The variable belongs to the whole process, so it is removed again for tests that run after
  // this one.
  unsetenv("KX52_DATA_DIR");
  std::filesystem::remove_all(dir);
}

}  // namespace
