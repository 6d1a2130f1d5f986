// The time-domain options and sweep settings dialogs: their clamps, the
// settings they store and the messages they show, with the documentation's worked
// values as goldens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/state.h"
#include "platform/ui.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "trace/TDR_Freq_settings.h"
#include "trace/TDR_Opts.h"
#include "trace/tdwindowhooks.h"
#include "trace/timedomain.h"
#include "tests/qt_app.h"

namespace ui = platform::ui;

namespace {

// Every fixture calls this first, because Qt widgets can only be built once a QApplication exists.
QApplication& App() { return kxtest::App(); }

std::string Txt(const QLineEdit* t) { return t->text().toStdString(); }

// Shared base of all the tests here. The dialogs keep their settings in state that outlives them,
// so each test starts from defaults, and message boxes go to a scripted backend that is given its
// answers in advance and records what was shown.
struct DialogTest : ::testing::Test {
  void SetUp() override {
    App();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<TimeDomainState>();
    platform::ResetModuleState<EnhancementSettings>();
    platform::ResetModuleState<TDWindowHooksState>();
    ui::SetBackend(&scripted);
  }
  // Runs before the fixture's members are destroyed, so the ui layer never holds a pointer to a
  // dead backend.
  void TearDown() override { ui::SetBackend(nullptr); }
  std::vector<ui::ShownDialog> Shown() const { return scripted.Shown(); }
  ui::ScriptedBackend scripted;
};

// ---------------------------------------------------------------------------
// Time Domain Options

using TDOptionsTest = DialogTest;

// No show() is needed: the constructor itself fills the fields from the freshly reset state.
TEST_F(TDOptionsTest, LoadShowsTheDefaults) {
  TDR_Opts d;
  EXPECT_EQ(Txt(d.Text1), "-5.000");
  EXPECT_EQ(Txt(d.Text2), "125.000");
  EXPECT_EQ(Txt(d.Text4), "5");
  EXPECT_EQ(Txt(d.Text3), "50.00");
  EXPECT_TRUE(d.Option4->isChecked());
  EXPECT_TRUE(d.Option6->isChecked());
  EXPECT_EQ(d.Option9->toolTip().toStdString(),
            "Check if termination is resistive (enter value below)");
  EXPECT_EQ(d.windowTitle().toStdString(), "Time Domain Options");
}

// One apply of the options dialog. Rows with a message are refusals, and their last four fields
// are ignored.
struct RangeRow {
  const char* name;
  bool full;
  const char* t1;
  const char* t2;
  float span;
  std::optional<std::string> message;  // shown, then nothing stored
  std::string title;
  int style;
  // Nanoseconds, like the span above.
  double timeStart, timeStop;  // stored when no message
  const char* text1;
  const char* text2;
};

class TDOptionsRange : public DialogTest, public ::testing::WithParamInterface<RangeRow> {};

TEST_P(TDOptionsRange, ClampsAndStoresOrRefuses) {
  const RangeRow& r = GetParam();
  Plan().NumPoints = 1024;
  Plan().TDSpan = r.span;
  // Marker values that no row would produce, so a refusal that stored even one of the three times
  // is noticed.
  Plan().TimeStart = 111;
  Plan().TimeStop = 222;
  Plan().TimeStep = 333;
  TimeDomain().TDWindow = "Rect";
  TimeDomain().TDDCMode = "Auto";
  TDR_Opts d;
  int redraws = 0;
  // Hooked up after construction, so only redraws caused by the apply are counted: one on success,
  // none on refusal.
  TDWindowHooks().RedrawGraphs = [&] { ++redraws; };
  d.Text1->setText(r.t1);
  d.Text2->setText(r.t2);
  (r.full ? d.Option4 : d.Option5)->setChecked(true);
  d.Option3->setChecked(true);  // a window and DC choice that a refusal must not store
  d.Option8->setChecked(true);
  // An answer is queued only where a message is expected; the success path checks that no box was
  // shown at all.
  if (r.message) scripted.AnswerMsgBox(ui::vbOK);
  d.Command1_Click();

  if (r.message) {
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].prompt, *r.message);
    EXPECT_EQ(Shown()[0].title, r.title);
    EXPECT_EQ(Shown()[0].style, r.style);
    EXPECT_EQ(Plan().TimeStart, 111);
    EXPECT_EQ(Plan().TimeStop, 222);
    EXPECT_EQ(Plan().TimeStep, 333);
    EXPECT_EQ(TimeDomain().TDWindow, "Rect");
    EXPECT_EQ(TimeDomain().TDDCMode, "Auto");
    EXPECT_EQ(redraws, 0);
    return;
  }
  EXPECT_TRUE(Shown().empty());
  EXPECT_NEAR(Plan().TimeStart, r.timeStart, 1e-4);
  EXPECT_NEAR(Plan().TimeStop, r.timeStop, 1e-4);
  // 1024 points have 1023 intervals between them, so the entered row from 2.5 to 40 gives a step
  // of 37.5 / 1023, about 0.03666.
  EXPECT_NEAR(Plan().TimeStep, (r.timeStop - r.timeStart) / 1023, 1e-7);
  EXPECT_EQ(Txt(d.Text1), r.text1);
  EXPECT_EQ(Txt(d.Text2), r.text2);
  // A full-range apply writes the computed times into the text fields and switches to the entered
  // range, so the next apply works from those texts.
  EXPECT_TRUE(d.Option5->isChecked());  // also after "Full"
  EXPECT_EQ(TimeDomain().TDWindow, "KaiserB");
  EXPECT_EQ(TimeDomain().TDDCMode, "Short");
  EXPECT_EQ(redraws, 1);
}

// The full range ignores the typed times and runs from -5 to the span less 5: 170.6667 gives
// 165.6667. For entered times, T1 is first raised to at least -5, and the checks see the raised
// value: -20 to 500 becomes -5 to 500, which is 505 wide and over the limit of 100.
INSTANTIATE_TEST_SUITE_P(
    Rows, TDOptionsRange,
    ::testing::Values(
        RangeRow{"fullRange", true, "1", "2", 170.6667f, std::nullopt, "", 0, -5, 165.6667,
                 "-5.000", "165.667"},
        RangeRow{"entered", false, "2.5", "40", 100, std::nullopt, "", 0, 2.5, 40, "2.500",
                 "40.000"},
        // Equal times are an axis of no span, which no graph divides by.
        RangeRow{"equalTimes", false, "7", "7", 100, "T2 must greater than T1", "TD Options",
                 ui::vbExclamation, 0, 0, "", ""},
        // Equal after the clamp to -5.
        RangeRow{"equalAfterClamp", false, "-20", "-5", 100, "T2 must greater than T1",
                 "TD Options", ui::vbExclamation, 0, 0, "", ""},
        RangeRow{"emptyT1ReadsZero", false, "", "30", 100, std::nullopt, "", 0, 0, 30, "0.000",
                 "30.000"},
        RangeRow{"clampedThenTooWide", false, "-20", "500", 100, "Span cannot be >100ns", "",
                 ui::vbOKOnly, 0, 0, "", ""},
        RangeRow{"reversed", false, "10", "5", 100, "T2 must greater than T1", "TD Options",
                 ui::vbExclamation, 0, 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct OrderRow {
  const char* name;
  const char* text;
  int order;
  const char* shown;
};
class KaiserOrder : public DialogTest, public ::testing::WithParamInterface<OrderRow> {};

// The sign is dropped, the fraction cut off and the result held within 1 to 10, then written back
// to the field: -3.7 becomes 3 and 0 becomes 1. The 1e30 row does not fit an int, so the limit has
// to be applied before any conversion to int.
TEST_P(KaiserOrder, IntegerPartOfTheMagnitudeWithin1To10) {
  Plan().NumPoints = 1024;
  Plan().TDSpan = 100;
  TDR_Opts d;
  d.Option3->setChecked(true);
  d.Text4->setText(GetParam().text);
  d.Command1_Click();
  EXPECT_EQ(TimeDomain().TDKaiserOrder, GetParam().order);
  EXPECT_EQ(Txt(d.Text4), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Rows, KaiserOrder,
                         ::testing::Values(OrderRow{"negativeFraction", "-3.7", 3, "3"},
                                           OrderRow{"zero", "0", 1, "1"},
                                           OrderRow{"above", "25", 10, "10"},
                                           OrderRow{"empty", "", 1, "1"},
                                           OrderRow{"huge", "1e30", 10, "10"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The DC mode and the window are independent radio groups, so checking a button in one leaves the
// other alone. All passes share one dialog: the first apply leaves -5 to 95 as the entered range,
// and its width of exactly 100 is still allowed in the later passes.
TEST_F(TDOptionsTest, OptionsMapToTheirSettingWords) {
  Plan().NumPoints = 1024;
  Plan().TDSpan = 100;
  TDR_Opts d;
  struct Row {
    QRadioButton* dc;
    const char* mode;
    QRadioButton* window;
    const char* word;
  };
  for (const Row& r : {Row{d.Option7, "Open", d.Option2, "RaisedCos"},
                       Row{d.Option6, "Auto", d.Option1, "Rect"},
                       Row{d.Option9, "Res", d.Option3, "KaiserB"}}) {
    r.dc->setChecked(true);
    r.window->setChecked(true);
    // Only the leading number is read, so a trailing unit does no harm.
    d.Text3->setText("75.5 ohm");
    d.Command1_Click();
    EXPECT_EQ(TimeDomain().TDDCMode, r.mode);
    EXPECT_EQ(TimeDomain().TDWindow, r.word);
  }
  // The resistive row comes last, so this reads the value stored while that mode was selected.
  EXPECT_FLOAT_EQ(TimeDomain().TDTermR, 75.5f);
}

// A "Resitive" termination that is not positive is refused before anything
// is stored: -50 ohm would divide by zero in every sweep's transform.
TEST_F(TDOptionsTest, NonPositiveResistiveTerminationIsRefused) {
  Plan().NumPoints = 1024;
  Plan().TDSpan = 100;
  TDR_Opts d;
  // Negative, zero, a tiny negative and text with no number in it, which is refused in the same
  // way.
  for (const char* text : {"-50", "0", "-1e-3", "abc"}) {
    SCOPED_TRACE(text);
    // Set again in each pass, to values that differ from the choices made below, so anything
    // stored by a refused apply shows up.
    TimeDomain().TDDCMode = "Auto";
    TimeDomain().TDTermR = 50;
    TimeDomain().TDWindow = "Rect";
    Plan().TimeStart = 1;
    d.Option9->setChecked(true);
    d.Option2->setChecked(true);
    d.Text3->setText(text);
    scripted.AnswerMsgBox(ui::vbOK);
    d.Command1_Click();
    ASSERT_EQ(scripted.ShownMessages().size(), 1u);
    EXPECT_EQ(scripted.ShownMessages()[0], "The resistive termination must be greater than 0 ohm");
    EXPECT_EQ(scripted.Shown()[0].title, "TD Options");
    EXPECT_EQ(TimeDomain().TDDCMode, "Auto");
    EXPECT_EQ(TimeDomain().TDTermR, 50);
    EXPECT_EQ(TimeDomain().TDWindow, "Rect");
    EXPECT_EQ(Plan().TimeStart, 1);
    // Empties the record so that the count of one holds in each pass and the accepted apply below
    // starts with no messages.
    scripted.Clear();
  }
  // The resistive option is still checked after the refusals, so correcting the text alone is
  // enough for the apply to succeed.
  d.Text3->setText("0.1");
  d.Command1_Click();
  EXPECT_TRUE(scripted.ShownMessages().empty());
  EXPECT_EQ(TimeDomain().TDDCMode, "Res");
  EXPECT_FLOAT_EQ(TimeDomain().TDTermR, 0.1f);
}

// The frame's close request and Close end the dialog alike.
TEST_F(TDOptionsTest, FrameCloseHidesRestoresButtonAndTimer) {
  TDR_Opts d;
  int button = 0, timer = 0;
  TDWindowHooks().RestoreTDOptionsButton = [&] { ++button; };
  TDWindowHooks().EnableTimer1 = [&] { ++timer; };
  d.show();
  QCloseEvent ev;
  // Sending the event only delivers it; hiding is left to the dialog's own handler. A QCloseEvent
  // starts out accepted, so the handler must ignore it explicitly.
  QApplication::sendEvent(&d, &ev);
  EXPECT_FALSE(ev.isAccepted());
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(button, 1);
  EXPECT_EQ(timer, 1);
  // The dialog was only hidden, so the same object can be shown and closed again, and both hooks
  // fire each time.
  d.show();
  d.Command2_Click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(button, 2);
  EXPECT_EQ(timer, 2);
}

// ---------------------------------------------------------------------------
// TDR Sweep settings

struct CalcRow {
  const char* name;
  const char* start;
  int pointsOption;  // 0: none selected
  std::vector<std::string> messages;
  double planStartHz;
  int planPoints;
  const char* text1;
  const char* text2;
};

class SweepCalc : public DialogTest, public ::testing::WithParamInterface<CalcRow> {};

TEST_P(SweepCalc, HarmonicPlanAndRange) {
  const CalcRow& r = GetParam();
  TDR_Freq_settings d;
  // Indexed by pointsOption, with slot 0 standing for no button checked.
  QRadioButton* options[] = {nullptr, d.Option1, d.Option2, d.Option3, d.Option4};
  if (r.pointsOption) options[r.pointsOption]->setChecked(true);
  d.Text1->setText(r.start);
  d.Text2->setText("123");  // the stop plays no part
  for (size_t i = 0; i < r.messages.size(); ++i) scripted.AnswerMsgBox(ui::vbOK);
  d.Command1_Click();

  ASSERT_EQ(scripted.ShownMessages(), r.messages);
  EXPECT_EQ(d.PlanPoints, r.planPoints);
  EXPECT_EQ(d.PlanStartHz, r.planStartHz);
  // The step equals the start frequency, so point n lies at n times the start and the stop follows
  // from the point count: 300000 Hz times 512 is 153.6 MHz.
  EXPECT_EQ(d.PlanStopHz, r.planStartHz * r.planPoints);
  EXPECT_EQ(Txt(d.Text1), r.text1);
  EXPECT_EQ(Txt(d.Text2), r.text2);
  // The unambiguous range of a harmonic sweep, 1/step.
  const double span = 1e9 / r.planStartHz;
  EXPECT_NEAR(Plan().TDSpan, span, span * 1e-6);
  char buf[64];
  // Formatted from the stored span rather than the ideal one, so rounding in the stored value
  // cannot make the texts differ in the last digit.
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(Plan().TDSpan));
  EXPECT_EQ(Txt(d.Text4), buf);
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(Plan().TDSpan) * 0.2998);
  EXPECT_EQ(Txt(d.Text5), buf);  // er 1
  // Picoseconds, half the reciprocal of the stop frequency: 4096 points at 1 MHz give 1e12 /
  // 8.192e9, or 122.07.
  std::snprintf(buf, sizeof buf, "%.2f", 1e12 / (2.0 * r.planPoints * r.planStartHz));
  EXPECT_EQ(Txt(d.Text6), buf);
  // Applying the sweep is refused until a calculation has been made.
  EXPECT_EQ(d.RangeCalculated, 1);
}

const std::string kTooHigh =
    "Start frequency is too high for the number of points chosen. Value adjusted.";
const std::string k4096 =
    "Warning: 4096 points will significantly slow TD computation time. Consider using fewer "
    "points.";

// 6 MHz times 1024 would reach 6144 MHz, so the start is lowered to 5869141 Hz, which is 6010 MHz
// / 1024 rounded to a whole hertz; that rounding is why the stop ends in 000384. Raising 0.1 to
// 0.3 MHz happens without a message.
INSTANTIATE_TEST_SUITE_P(
    Rows, SweepCalc,
    ::testing::Values(
        CalcRow{"tooHighFor1024", "6", 2, {kTooHigh}, 5869141, 1024, "5.869141", "6010.000384"},
        CalcRow{"raisedTo0p3", "0.1", 1, {}, 300000, 512, "0.300000", "153.600000"},
        CalcRow{"noOptionIs4096", "1", 0, {k4096}, 1000000, 4096, "1.000000", "4096.000000"},
        CalcRow{"2048", "2", 3, {}, 2000000, 2048, "2.000000", "4096.000000"}),
    [](const auto& info) { return std::string(info.param.name); });

struct VelocityRow {
  const char* name;
  bool velocityEntered;
  const char* text3;
  const char* text7;
  const char* text3After;
  const char* text7After;
};
class Velocity : public DialogTest, public ::testing::WithParamInterface<VelocityRow> {};

// The two fields are tied by er = 1 / v², and the checked option decides which one is input. The
// other is computed and disabled.
TEST_P(Velocity, ConvertsAndClamps) {
  const VelocityRow& r = GetParam();
  TDR_Freq_settings d;
  d.Option1->setChecked(true);
  d.Text1->setText("1");
  (r.velocityEntered ? d.Option6 : d.Option5)->setChecked(true);
  d.Text3->setText(r.text3);
  d.Text7->setText(r.text7);
  d.Command1_Click();
  EXPECT_EQ(Txt(d.Text3), r.text3After);
  EXPECT_EQ(Txt(d.Text7), r.text7After);
  EXPECT_EQ(d.Text3->isEnabled(), !r.velocityEntered);
  EXPECT_EQ(d.Text7->isEnabled(), r.velocityEntered);
}

// Velocity is held within 0.04 to 1 and er within 1 to 625, which are the same limits seen from
// either side, as 1 / 0.04² is 625. An entered velocity keeps its short form, such as 0.5, while
// an entered er is rewritten with two decimals.
INSTANTIATE_TEST_SUITE_P(
    Rows, Velocity,
    ::testing::Values(VelocityRow{"half", true, "1.0", "0.5", "4.00", "0.5"},
                      VelocityRow{"aboveOne", true, "1.0", "2", "1.00", "1"},
                      VelocityRow{"belowMinimum", true, "1.0", "0.01", "625.00", "0.04"},
                      VelocityRow{"erBelowOne", false, "0.5", "1.0", "1.00", "1.00"},
                      VelocityRow{"erAboveMax", false, "900", "1.0", "625.00", "0.04"},
                      VelocityRow{"erFour", false, "4", "1.0", "4.00", "0.50"}),
    [](const auto& info) { return std::string(info.param.name); });

using SweepApply = DialogTest;

TEST_F(SweepApply, RefusedBeforeCalculate) {
  TDR_Freq_settings d;
  int calls = 0;
  // All three hooks share one counter, so a single write to another window fails the test.
  TDWindowHooks().SetCalPlanTexts = [&](auto&, auto&, auto&) { ++calls; };
  TDWindowHooks().SetCalPointsList = [&](int) { ++calls; };
  TDWindowHooks().SetEnhancementErTexts = [&](auto&, auto&) { ++calls; };
  scripted.AnswerMsgBox(ui::vbOK);
  d.Command2_Click();
  EXPECT_EQ(scripted.ShownMessages(),
            std::vector<std::string>{"Please click on calculate range first. No changes made."});
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Enhancement().RefPlaneEr, 1.0f);
}

TEST_F(SweepApply, WritesPlanPointsAndDielectricConstant) {
  struct Row {
    // A pointer to member, because each pass builds its own dialog and the button does not exist
    // yet when the rows are listed.
    QRadioButton* TDR_Freq_settings::*option;
    int listIndex;
  };
  for (const Row& r : {Row{&TDR_Freq_settings::Option1, 4}, Row{&TDR_Freq_settings::Option2, 7},
                       Row{&TDR_Freq_settings::Option3, 9}}) {
    TDR_Freq_settings d;
    std::string start, stop, step, er, vf;
    int list = -1;
    // The hooks capture this pass's local strings by reference, so they must be set anew in each
    // pass.
    TDWindowHooks().SetCalPlanTexts = [&](const std::string& a, const std::string& b,
                                          const std::string& c) {
      start = a;
      stop = b;
      step = c;
    };
    TDWindowHooks().SetCalPointsList = [&](int i) { list = i; };
    TDWindowHooks().SetEnhancementErTexts = [&](const std::string& a, const std::string& b) {
      er = a;
      vf = b;
    };
    (d.*r.option)->setChecked(true);
    d.Text1->setText("2.5");
    d.Command1_Click();
    // The velocity is entered after the calculation, so the apply has to convert it itself: 0.5
    // gives er 4, and the text is sent on as 0.50.
    d.Option6->setChecked(true);
    d.Text7->setText("0.5");
    d.Command2_Click();
    EXPECT_EQ(start, "2.50000");
    EXPECT_EQ(step, "2.50000");
    // 2.5 MHz times 512, 1024 and 2048 points.
    const char* stops[] = {"1280.00000", "2560.00000", "5120.00000"};
    EXPECT_EQ(stop, stops[r.listIndex == 4 ? 0 : r.listIndex == 7 ? 1 : 2]);
    EXPECT_EQ(list, r.listIndex);
    EXPECT_FLOAT_EQ(Enhancement().RefPlaneEr, 4.0f);
    EXPECT_EQ(er, "4.00");
    EXPECT_EQ(vf, "0.50");
    EXPECT_EQ(Txt(d.Text3), "4.00");
  }
}

}  // namespace
