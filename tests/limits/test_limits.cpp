// The limit editors as the main window creates them: the channel Apply's
// segment rules, Apply and Close, the close box, the reload after a state
// file read, the older editor and the tab page colouring; and a limit line
// that a sweep against the instrument simulator crosses. Offscreen, on the
// virtual clock, every dialog scripted.
//
// Expected points and texts are worked by hand from the segment rules: the
// stop is the point at or below it, segment 1's start the nearest point, the
// other starts the point at or below.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <memory>
#include <string>
#include <vector>

#include "calibration/CalKitForm.h"
#include "calibration/CalStepPrompts.h"
#include "calibration/Calibration.h"
#include "graph/graphhooks.h"
#include "limits/LimitsSet.h"
#include "limits/NewLimitsSet.h"
#include "mainwindow/DisplayPara.h"
#include "mainwindow/EnhancePara.h"
#include "mainwindow/Form1.h"
#include "markers/MarkersSet.h"
#include "platform/clock.h"
#include "program/layoutscale.h"
#include "simulator/circuits.h"
#include "state/hooks.h"
#include "statefile_fixture.h"
#include "sweep/sweeploops.h"
#include "tests/mainwindow/onesweep.h"
#include "tests/qt_app.h"
#include "trace/TDR_Opts.h"

namespace {

namespace ui = platform::ui;
using platform::OleColor;

OleColor BackColour(const QWidget* w) {
  return static_cast<OleColor>(w->property("BackColor").toInt());
}

struct Pair {
  float upper, lower;
  bool operator==(const Pair&) const = default;
};
void PrintTo(const Pair& p, std::ostream* os) { *os << p.upper << "/" << p.lower; }
constexpr Pair kNone{kNoUpperLimit, kNoLowerLimit};

// A run of points from `from` to `to` holding one pair.
struct PointRun {
  int from, to;
  Pair pair;
};

// Each test starts as the program does: a new main window, which creates the
// limit editors and installs their hooks.
class LimitEditor : public StateFileTest {
 protected:
  static void SetUpTestSuite() { kxtest::App(); }
  void SetUp() override {
    StateFileTest::SetUp();
    platform::ResetModuleState<NewLimitsSetHostHooks>();
    platform::ResetModuleState<SweepHostHooks>();
    ui.backend.AutoAcknowledgeOkOnly(true);
    form = std::make_unique<Form1>();
    editor = &NewLimitsSetWindow();
    UsePlan(100e6, 1e6, 101);  // 100 to 200 MHz, 1 MHz steps
  }
  void TearDown() override {
    form.reset();
    delete &CalibrationWindow();
    delete &EnhanceParaWindow();
    delete &DisplayParaWindow();
    delete &NewLimitsSetWindow();
    delete &LimitsSetWindow();
    delete &CalKitFormWindow();
    delete &MarkersSetWindow();
    TDROptsDialog().hide();
    StateFileTest::TearDown();
  }

  static void UsePlan(double start, double step, int points) {
    SweepPlanState& p = Plan();
    p.FreqStart = start;
    p.FreqStep = step;
    p.NumPoints = points;
    p.FreqStop = start + step * (points - 1);
  }
  void Row(int channel, int segment, const char* start, const char* stop, const char* upper,
           const char* lower) {
    const char* texts[4] = {start, stop, upper, lower};
    for (int f = 0; f < 4; ++f) editor->SegmentText(channel, segment, f)->setText(texts[f]);
  }
  std::string Field(int channel, int segment, int f) const {
    return editor->SegmentText(channel, segment, f)->text().toStdString();
  }
  // The channel's "Apply" button.
  void Apply(int channel) {
    QPushButton* buttons[4] = {editor->Command2, editor->Command3, editor->Command6,
                               editor->Command8};
    buttons[channel - 1]->click();
  }
  static Pair At(int channel, int point) {
    return {Limits().LimitData(channel, point, 1), Limits().LimitData(channel, point, 2)};
  }
  static void Fill(int channel, const std::vector<PointRun>& runs) {
    for (const PointRun& r : runs)
      for (int p = r.from; p <= r.to; ++p) {
        Limits().LimitData(channel, p, 1) = r.pair.upper;
        Limits().LimitData(channel, p, 2) = r.pair.lower;
      }
  }
  // Points 1..NumPoints of the channel are the runs, no limit elsewhere.
  static void ExpectPoints(int channel, const std::vector<PointRun>& runs) {
    for (int p = 1; p <= Plan().NumPoints; ++p) {
      Pair want = kNone;
      for (const PointRun& r : runs)
        if (p >= r.from && p <= r.to) want = r.pair;
      EXPECT_EQ(At(channel, p), want) << "channel " << channel << " point " << p;
    }
  }
  std::vector<std::string> Messages() const { return ui.backend.ShownMessages(); }

  std::unique_ptr<Form1> form;
  NewLimitsSet* editor = nullptr;
};

// --- The channel Apply ---------------------------------------------------------

struct SnapCase {
  const char* name;
  int segment;
  const char* start;
  const char* stop;
  const char* startShown;
  const char* stopShown;
  int first, last;  // the points filled; first > last fills none
};
void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }

class Snapping : public LimitEditor, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(Snapping, EdgesGoToSweepPointsAndTheFieldsShowThem) {
  const SnapCase& c = GetParam();
  editor->Check3->setChecked(true);
  Row(2, c.segment, c.start, c.stop, "-3", "-9");
  Apply(2);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Field(2, c.segment, 0), c.startShown);
  EXPECT_EQ(Field(2, c.segment, 1), c.stopShown);
  ExpectPoints(2, {{c.first, c.last, {-3, -9}}});
  EXPECT_TRUE(editor->LimitsApplied[1]);          // even when the row filled no point
  EXPECT_FALSE(Graphs().GraphSetup(2).LimitsOn);  // until Apply and Close
}

INSTANTIATE_TEST_SUITE_P(Cases, Snapping,
                         ::testing::Values(SnapCase{"laterSegmentStartsAtOrBelow", 2, "150.7",
                                                    "160.9", "150.0000", "160.0000", 51, 61},
                                           SnapCase{"firstSegmentStartsAtTheNearest", 1, "150.7",
                                                    "160.9", "151.0000", "160.0000", 52, 61},
                                           SnapCase{"firstSegmentNearestBelow", 1, "150.3", "160",
                                                    "150.0000", "160.0000", 51, 61},
                                           SnapCase{"equalWithinAStepFillsOnePoint", 2, "150.7",
                                                    "150.7", "150.0000", "150.0000", 51, 51},
                                           SnapCase{"equalNearerTheUpperPointFillsNone", 1, "150.7",
                                                    "150.7", "151.0000", "150.0000", 52, 51},
                                           SnapCase{"wholeSweep", 3, "100", "200", "100.0000",
                                                    "200.0000", 1, 101}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LimitEditor, OverlappingSegmentsTheLaterWins) {
  editor->Check1->setChecked(true);
  Row(1, 1, "110", "150", "-10", "-20");
  Row(1, 2, "130", "170", "-5", "-30");
  Apply(1);
  EXPECT_TRUE(Messages().empty());
  ExpectPoints(1, {{11, 51, {-10, -20}}, {31, 71, {-5, -30}}});
}

struct RefusalCase {
  const char* name;
  int segment;
  std::array<const char*, 4> row;
  const char* message;
  const char* startShown;  // the row's start field afterwards
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public LimitEditor, public ::testing::WithParamInterface<RefusalCase> {};

// Segment 1 is valid in every case and stays filled; the refused row ends the Apply.
TEST_P(Refusal, ShowsItsMessageAndKeepsTheEarlierSegments) {
  const RefusalCase& c = GetParam();
  editor->Check1->setChecked(true);
  Row(1, 1, "180", "190", "1", "-1");
  Row(1, c.segment, c.row[0], c.row[1], c.row[2], c.row[3]);
  Row(1, 6, "195.5", "199", "2", "-2");  // after the refusal: never read
  Apply(1);
  const auto& shown = ui.backend.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].prompt, c.message);
  EXPECT_EQ(shown[0].title, "Limit Lines Set");
  EXPECT_EQ(shown[0].style, ui::vbExclamation | ui::vbOKOnly);
  EXPECT_EQ(Field(1, c.segment, 0), c.startShown);
  EXPECT_EQ(Field(1, 6, 0), "195.5");
  ExpectPoints(1, {{81, 91, {1, -1}}});
  EXPECT_TRUE(editor->LimitsApplied[0]);
  EXPECT_FALSE(Graphs().GraphSetup(1).LimitsOn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"stopBelowStart",
                    4,
                    {"150", "140", "0", "-1"},
                    "Seg 4: Stop Freq must be > Start Freq",
                    "150"},
        RefusalCase{
            "emptyStop", 2, {"150", "", "0", "-1"}, "Seg 2: Stop Freq must be > Start Freq", "150"},
        RefusalCase{
            "startBelowSweep", 3, {"99.9", "150", "0", "-1"}, "Seg 3: Invalid Start Freq", "99.9"},
        RefusalCase{"startAboveSweep",
                    5,
                    {"200.5", "201", "0", "-1"},
                    "Seg 5: Invalid Start Freq",
                    "200.5"},
        RefusalCase{
            "stopAboveSweep", 2, {"150", "200.1", "0", "-1"}, "Seg 2: Invalid StopFreq", "150"},
        // The limit checks come after the edges are snapped and shown.
        RefusalCase{"emptyUpper",
                    3,
                    {"150.5", "160", "", "-1"},
                    "Seg 3: Invalid Limit Value(s)",
                    "150.0000"},
        RefusalCase{"emptyLower",
                    2,
                    {"150.5", "160", "0", ""},
                    "Seg 2: Invalid Limit Value(s)",
                    "150.0000"},
        RefusalCase{"upperEqualsLower",
                    5,
                    {"150.5", "160", "-5", "-5"},
                    "Seg 5: Invalid Limit Values(s)",
                    "150.0000"},
        RefusalCase{"lowerAboveUpper",
                    3,
                    {"150.5", "160", "-9", "-1"},
                    "Seg 3: Invalid Limit Values(s)",
                    "150.0000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LimitEditor, EmptyRowsAreSkippedAndNonNumericLimitsReadAsZero) {
  editor->Check1->setChecked(true);
  // Starts that are not above 0 skip the row, whatever else it holds.
  Row(1, 1, "0", "150", "", "");
  Row(1, 2, "", "", "-1", "-1");
  Row(1, 3, "-5", "-9", "x", "y");
  Row(1, 4, "abc", "160", "", "5");
  Row(1, 5, "120", "130", "abc", "-3");  // upper reads 0
  Apply(1);
  EXPECT_TRUE(Messages().empty());
  ExpectPoints(1, {{21, 31, {0, -3}}});
  EXPECT_EQ(Field(1, 1, 1), "150");  // a skipped row is not rewritten
}

TEST_F(LimitEditor, AllRowsAtTheirInitialTextsFillNothing) {
  Fill(1, {{5, 9, {1, -1}}});
  editor->LimitsApplied[0] = true;
  editor->Check1->setChecked(true);
  Apply(1);
  EXPECT_TRUE(Messages().empty());
  ExpectPoints(1, {});
  EXPECT_FALSE(editor->LimitsApplied[0]);
}

TEST_F(LimitEditor, ShowLimitsClearOnlyClearsTheChannel) {
  Fill(3, {{5, 9, {1, -1}}});
  Graphs().GraphSetup(3).LimitsOn = true;
  Row(3, 1, "110", "150", "-10", "-20");
  Apply(3);
  EXPECT_TRUE(Messages().empty());
  ExpectPoints(3, {});
  EXPECT_FALSE(Graphs().GraphSetup(3).LimitsOn);
  EXPECT_EQ(Field(3, 1, 0), "110");
}

// Unticked by the user or by the file reader: the channel goes at once.
TEST_F(LimitEditor, UntickingShowLimitsClearsTheChannelAtOnce) {
  editor->Check28->setChecked(true);
  Row(4, 1, "110", "150", "-10", "-20");
  Apply(4);
  ASSERT_TRUE(editor->LimitsApplied[3]);
  Graphs().GraphSetup(4).LimitsOn = true;
  Fill(2, {{5, 9, {1, -1}}});
  editor->Check3->setChecked(true);

  editor->Check28->setChecked(false);
  ExpectPoints(4, {});
  EXPECT_FALSE(Graphs().GraphSetup(4).LimitsOn);
  EXPECT_FALSE(editor->LimitsApplied[3]);

  // A file whose boxes are clear, read through the window's own hook.
  FileControls().NewLimitsSetCheck = {0, 0, 0, 0, 0, 0};
  FileControlHost()[FileControlWindow::NewLimitsSet].Push(FileControl::NewLimitsSetCheck, 1);
  EXPECT_FALSE(editor->Check3->isChecked());
  ExpectPoints(2, {});
}

TEST_F(LimitEditor, CwPlanRefusesASegment) {
  UsePlan(100e6, 0, 101);
  editor->Check1->setChecked(true);
  Row(1, 1, "0", "0", "1000", "-1000");
  Row(1, 2, "100", "100", "-1", "-2");
  Apply(1);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Seg 2: Limit segments need a frequency sweep (CW mode is on)"});
  ExpectPoints(1, {});
  EXPECT_FALSE(editor->LimitsApplied[0]);
}

// A 1 Hz step below 6 GHz: Single precision holds these frequencies only to
// 512 Hz, so CSng(FreqStop) = 6e9 lets a stop of 6000 MHz pass, 100 points
// beyond the plan, and a start of 5999.98976 MHz (CSng(FreqStart)) lies 140
// points before the first. Both edges fill the plan's end points instead.
TEST_F(LimitEditor, EdgesRoundedOutsideThePlanFillItsEndPoints) {
  UsePlan(5999989900, 1, 10001);
  ASSERT_EQ(rt::CSng(Plan().FreqStop), 6e9f);
  ASSERT_EQ(rt::CSng(Plan().FreqStart), 5999989760.0f);
  Limits().LimitData(1, 0, 1) = 7;
  editor->Check1->setChecked(true);
  Row(1, 2, "5999.98976", "6000", "-1", "-2");
  Apply(1);
  EXPECT_TRUE(Messages().empty());
  ExpectPoints(1, {{1, 10001, {-1, -2}}});
  EXPECT_EQ(At(1, 0), (Pair{7, kNoLowerLimit}));  // point 0 belongs to no sweep point
  ExpectPoints(2, {});  // nothing written past the row into the next channel
}

// --- Apply and Close, the close box, the button ----------------------------------

struct CloseCase {
  const char* name;
  bool show, enable, alarm;
  bool applied;  // the channel's rows applied before
  bool limitsOnBefore;
  bool active, limitAlarm, limitsOnAfter;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ApplyAndClose : public LimitEditor, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ApplyAndClose, SetsTheFlagsEndsTheFailStateAndHides) {
  const CloseCase& c = GetParam();
  const DisplayColourState& colours = DisplayColours();
  form->LimiLines->click();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(editor->isModal());
  EXPECT_EQ(BackColour(form->LimiLines), colours.ButtonActiveColour);
  if (c.applied) {
    editor->Check1->setChecked(true);
    Row(1, 1, "110", "150", "-10", "-20");
    Apply(1);
  }
  editor->Check1->setChecked(c.show);
  editor->Check37->setChecked(c.enable);
  editor->Check38->setChecked(c.alarm);
  Graphs().GraphSetup(1).LimitsOn = c.limitsOnBefore;
  LimitState& lim = Limits();
  lim.LimitFail = lim.ChannelLimitFail(1) = true;
  MainStatusPanels().SetText(3, "S11 fail, Ch 1");
  int redraws = 0;
  GraphHooks().DrawMarkers = [&](platform::PictureBox&) { ++redraws; };

  editor->Command1->click();
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(lim.LimitsActive, c.active);
  EXPECT_EQ(lim.LimitAlarm, c.limitAlarm);
  EXPECT_EQ(Graphs().GraphSetup(1).LimitsOn, c.limitsOnAfter);
  EXPECT_FALSE(lim.LimitFail);
  EXPECT_FALSE(lim.ChannelLimitFail(1));
  EXPECT_EQ(form->PanelText(3).toStdString(), "UNCAL");
  EXPECT_FALSE(form->Timer3.isActive());
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(BackColour(form->LimiLines), colours.ButtonColour);
  EXPECT_GT(redraws, 0);
  GraphHooks().DrawMarkers = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, ApplyAndClose,
    ::testing::Values(
        CloseCase{"nothingSet", false, false, false, false, false, false, false, false},
        CloseCase{"shownWithoutAlarm", true, true, false, true, false, true, false, true},
        CloseCase{"shownWithAlarm", true, true, true, true, false, true, true, true},
        CloseCase{"shownButNeverApplied", true, true, true, false, false, false, true, false},
        // LimitsOn is never cleared here: it only stops being drawn and tested.
        CloseCase{"enableClearKeepsLimitsOn", true, false, true, true, true, false, false, true},
        CloseCase{"showClearKeepsLimitsOn", false, true, false, false, true, false, false, true},
        CloseCase{"alarmWithoutEnable", true, false, true, true, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows typed (and "Show Limits" ticked) without the channel's Apply: Apply
// and Close turns them into limits and draws them, as its caption says. A
// row it refuses is named and keeps the window open on that channel, with
// nothing switched on.
TEST_F(LimitEditor, ApplyAndCloseAppliesTheRowsTheChannelShows) {
  form->LimiLines->click();
  editor->Check37->setChecked(true);
  editor->Check3->setChecked(true);
  Row(2, 1, "110", "150", "0", "-2");
  Row(2, 2, "160", "190", "-40", "-1000");
  editor->Command1->click();
  EXPECT_TRUE(Messages().empty());
  ExpectPoints(2, {{11, 51, {0, -2}}, {61, 91, {-40, kNoLowerLimit}}});
  EXPECT_TRUE(editor->LimitsApplied[1]);
  EXPECT_TRUE(Graphs().GraphSetup(2).LimitsOn);
  EXPECT_TRUE(Limits().LimitsActive);
  EXPECT_FALSE(editor->isVisible());

  form->LimiLines->click();
  editor->Check11->setChecked(true);
  Row(3, 1, "150", "120", "0", "-2");
  editor->Command1->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Seg 1: Stop Freq must be > Start Freq"});
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->SSTab1->currentIndex(), 2);
  EXPECT_FALSE(Graphs().GraphSetup(3).LimitsOn);
  ExpectPoints(2, {{11, 51, {0, -2}}, {61, 91, {-40, kNoLowerLimit}}});
  editor->close();
}

TEST_F(LimitEditor, CloseBoxHidesAndAppliesNothing) {
  form->LimiLines->click();
  editor->Check1->setChecked(true);
  editor->Check37->setChecked(true);
  Row(1, 1, "110", "150", "-10", "-20");
  Limits().LimitAlarm = true;
  editor->close();
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(BackColour(form->LimiLines), DisplayColours().ButtonColour);
  ExpectPoints(1, {});
  EXPECT_FALSE(Limits().LimitsActive);
  EXPECT_TRUE(Limits().LimitAlarm);
  EXPECT_FALSE(editor->LimitsApplied[0]);

  // The same window comes back with the edits.
  form->LimiLines->click();
  EXPECT_EQ(&NewLimitsSetWindow(), editor);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(Field(1, 1, 0), "110");
  EXPECT_TRUE(editor->Check1->isChecked());
}

// --- The reload after a state file read ----------------------------------------

// The reload as the state file's refresh runs it, then the channel's Apply.
class Reload : public LimitEditor {
 protected:
  void ReloadThenApply(int channel) {
    StateRefreshHost().NewLimitsSet.ReloadLimits();
    editor->ShowLimits(channel)->setChecked(true);
    Apply(channel);
    EXPECT_TRUE(Messages().empty());
  }
};

TEST_F(Reload, PairsThatComeBackOverlapAndApplyAsTheyWere) {
  const std::vector<PointRun> runs = {
      {11, 20, {-10, -20}}, {21, 30, {-5, -30}}, {31, 40, {-10, -20}}};
  Fill(1, runs);
  ReloadThenApply(1);
  ExpectPoints(1, runs);
}

TEST_F(Reload, AGapBetweenOnePairIsFilled) {
  Fill(1, {{11, 21, {-10, -20}}, {31, 40, {-10, -20}}});
  ReloadThenApply(1);
  ExpectPoints(1, {{11, 40, {-10, -20}}});
}

TEST_F(Reload, SevenRunsComeBackAsSix) {
  std::vector<PointRun> runs;
  for (int k = 0; k < 7; ++k)
    runs.push_back({11 + 10 * k, 20 + 10 * k, {-1.0f - static_cast<float>(k), -30}});
  Fill(1, runs);
  ReloadThenApply(1);
  runs.pop_back();
  ExpectPoints(1, runs);
}

// 5000 to 5100 MHz in 1 MHz steps: point p lies at 5e9 + (p-1)e6 Hz, and 1e6
// is 1953 * 512 + 64, so a point's frequency as a Single (512 Hz apart here)
// falls below it where 64(p-1) mod 512 is 64, 128 or 192. The stop of point
// 18 and the stop of point 36 and start of point 26 (segment 2) move one
// point down; segment 1's start is the nearest point and stays.
TEST_F(Reload, EdgesMoveOnePointDownAtHighFrequencies) {
  UsePlan(5000e6, 1e6, 101);
  Fill(1, {{10, 18, {-10, -20}}, {26, 36, {-5, -30}}});
  ReloadThenApply(1);
  EXPECT_EQ(Field(1, 1, 1), "5016.0000");  // the Apply shows the point it took
  ExpectPoints(1, {{10, 17, {-10, -20}}, {25, 35, {-5, -30}}});
}

TEST_F(Reload, RowsPastThoseFoundGoBackToTheirInitialTexts) {
  editor->Check1->setChecked(true);
  Row(1, 1, "110", "120", "-1", "-2");
  Row(1, 2, "130", "140", "-3", "-4");
  Row(1, 3, "150", "160", "-5", "-6");
  Apply(1);
  ASSERT_TRUE(Messages().empty());
  Fill(1, {{1, 101, kNone}, {51, 61, {-7, -8}}});  // a file holding one segment

  StateRefreshHost().NewLimitsSet.ReloadLimits();
  EXPECT_EQ(Field(1, 1, 0), "150.0000");
  for (int s = 2; s <= 6; ++s)
    EXPECT_EQ((std::array{Field(1, s, 0), Field(1, s, 1), Field(1, s, 2), Field(1, s, 3)}),
              (std::array<std::string, 4>{"0", "0", "1000", "-1000"}))
        << "segment " << s;
  Apply(1);
  ExpectPoints(1, {{51, 61, {-7, -8}}});
}

TEST_F(Reload, HidesTheOpenEditorAndGivesTheButtonItsColour) {
  form->LimiLines->click();
  ASSERT_TRUE(editor->isVisible());
  StateRefreshHost().NewLimitsSet.ReloadLimits();
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(BackColour(form->LimiLines), DisplayColours().ButtonColour);
}

// --- The older editor ------------------------------------------------------------

TEST_F(LimitEditor, OlderEditorKeepsLimitsOnThroughAFirstWriteAndOnlyHides) {
  Limits().LimitsActive = true;
  LimitsSet& older = LimitsSetWindow();
  for (bool used : older.SegmentUsed) EXPECT_FALSE(used);
  const std::string file = WrittenStatus();
  EXPECT_NE(file.find("\"[limits]\""), std::string::npos);
  EXPECT_TRUE(Limits().LimitsActive);

  older.show();
  older.Text(5)->setText("12.5");
  older.close();
  EXPECT_FALSE(older.isVisible());
  EXPECT_EQ(&LimitsSetWindow(), &older);
  EXPECT_EQ(older.Text(5)->text(), "12.5");
}

// --- Tab page colouring ------------------------------------------------------------

TEST(TabPageRect, MarginsOfTheTabControl) {
  EXPECT_EQ(limits::TabPageRect(900, 500, 60), (limits::TwipRect{40, 100, 830, 370}));
}

// Records the tab control's hiding and showing.
class VisibilityLog : public QObject {
 public:
  std::vector<QEvent::Type> events;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide || e->type() == QEvent::Show) events.push_back(e->type());
    return false;
  }
};

TEST_F(LimitEditor, TabPagesTakeTheColourOnLabelsMadeOnce) {
  QTabWidget& tab = *editor->SSTab1;
  editor->show();
  tab.setCurrentIndex(2);
  VisibilityLog log;
  tab.installEventFilter(&log);
  OleColor first = platform::OleRgb(10, 200, 30);
  editor->SetSSTabBackColor(tab, first);
  EXPECT_EQ(log.events, (std::vector<QEvent::Type>{QEvent::Hide, QEvent::Show}));
  EXPECT_EQ(tab.currentIndex(), 0);

  std::vector<QLabel*> labels;
  for (int k = 0; k < 4; ++k) {
    const QList<QLabel*> named =
        editor->findChildren<QLabel*>(QStringLiteral("SSBCCntrl%1").arg(k));
    ASSERT_EQ(named.size(), 1) << k;
    labels.push_back(named[0]);
  }
  tab.setCurrentIndex(3);
  OleColor second = static_cast<OleColor>(0x8000000F);  // the system's button face
  editor->SetSSTabBackColor(tab, second);
  EXPECT_EQ(tab.currentIndex(), 0);

  const limits::TwipRect r =
      limits::TabPageRect(static_cast<float>(tab.width() * layout::kTwipsPerPixel),
                          static_cast<float>(tab.height() * layout::kTwipsPerPixel),
                          static_cast<float>(tab.tabBar()->height() * layout::kTwipsPerPixel));
  const QRect expected(layout::ToPixels(r.left), layout::ToPixels(r.top), layout::ToPixels(r.width),
                       layout::ToPixels(r.height));
  for (int k = 0; k < 4; ++k) {
    const QList<QLabel*> named =
        editor->findChildren<QLabel*>(QStringLiteral("SSBCCntrl%1").arg(k));
    ASSERT_EQ(named.size(), 1) << "made twice: " << k;
    QLabel* label = named[0];
    EXPECT_EQ(label, labels[static_cast<size_t>(k)]);
    EXPECT_EQ(label->parentWidget(), tab.widget(k));
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(BackColour(label), second);
    EXPECT_EQ(label->palette().color(QPalette::Window).rgb(), platform::OleToRgb(second));
    EXPECT_TRUE(label->autoFillBackground());
    EXPECT_EQ(QRect(label->mapTo(&tab, QPoint(0, 0)), label->size()), expected) << k;
    // Beneath every other control of its page.
    QWidget* lowest = nullptr;
    for (QObject* child : tab.widget(k)->children())
      if (auto* w = qobject_cast<QWidget*>(child); w && !lowest) lowest = w;
    EXPECT_EQ(lowest, label) << k;
  }
  tab.removeEventFilter(&log);
}

// --- A limit line crossed by a sweep -----------------------------------------------

// A third-order band pass at 260 MHz, 100 MHz wide, on port 1 of an ideal
// instrument, swept 10 to 510 MHz (51 points) with unit tracking. Upper
// -10 dB on S11 from 150 to 350 MHz (points 15 to 35): at the centre the
// match is far below it; at 350 MHz, 1.7 half-bandwidths out, the filter
// reflects all but about 0.2 dB, so the segment's last point fails and the
// points after it have no limit.
class LimitSweep : public LimitEditor {
 protected:
  void SetUp() override {
    LimitEditor::SetUp();
    platform::clock::UseVirtual(1000, 1);  // the sweep's records come as time passes
    inst.SetErrorModel(simulator::IdealErrorModel());
    kxtest::LoadOnePortSweep();
    ASSERT_TRUE(Plan().SweepLoaded);
    inst.SetDut(simulator::dut::BandPass(3, 260e6, 100e6));
    form->Beep = [this] { ++beeps; };
    form->LimiLines->click();
    editor->Check1->setChecked(true);
    editor->Check37->setChecked(true);
    Row(1, 1, "150", "350", "-10", "-100");
    Apply(1);
    ASSERT_TRUE(Messages().empty());
  }
  void OneSweep() {
    int completed = 0;
    int16_t last = -1;
    ui.backend.onDoEvents = [&] {
      const int16_t now = Sweep().PointsReceived;
      if (now == Plan().NumPoints && last != now) ++completed;
      last = now;
      // In the next sweep, so the first one's limit test has run.
      if (completed == 1 && now > 0 && now < Plan().NumPoints && Sweep().SweepRunning)
        form->StopMeasurement->click();
    };
    form->StartMeasurement->click();
    ui.backend.onDoEvents = nullptr;
    ASSERT_EQ(completed, 1);
  }
  int beeps = 0;
};

TEST_F(LimitSweep, WithTheAlarmASweepFailsAndBeeps) {
  editor->Check38->setChecked(true);
  editor->Command1->click();
  ASSERT_TRUE(Limits().LimitAlarm && Limits().LimitsActive);
  OneSweep();
  EXPECT_LT(Traces().TraceData(1, 26, 1), -10);  // the pass band stays inside
  const LimitState& lim = Limits();
  EXPECT_TRUE(lim.LimitFail);
  EXPECT_TRUE(lim.ChannelLimitFail(1));
  EXPECT_EQ(lim.LimitFailPoint(1), 35);  // where the marker drawing puts the fail mark
  EXPECT_GT(beeps, 0);
  EXPECT_EQ(form->PanelText(3).toStdString(), "S11 fail, Ch 1");

  form->LimiLines->click();
  editor->Command1->click();
  EXPECT_FALSE(lim.LimitFail);
  EXPECT_FALSE(lim.ChannelLimitFail(1));
  EXPECT_EQ(form->PanelText(3).toStdString(), "S11 Cal");
  EXPECT_FALSE(form->Timer3.isActive());  // the alarm beep stops
}

// Sweeps that keep failing keep the alarm going: a beep at the first fail,
// then one every 2 s of the clock for as long as the sweep runs.
TEST_F(LimitSweep, FailingSweepsBeepEveryTwoSeconds) {
  form->Timer3.setInterval(2000);  // as the start-up sets it
  editor->Check38->setChecked(true);
  editor->Command1->click();
  std::vector<uint32_t> beepsAt;
  form->Beep = [&] { beepsAt.push_back(platform::clock::Now()); };
  int sweeps = 0;
  int16_t last = -1;
  ui.backend.onDoEvents = [&] {
    const int16_t now = Sweep().PointsReceived;
    if (now == Plan().NumPoints && last != now) ++sweeps;
    last = now;
    if (!beepsAt.empty() && Sweep().SweepRunning &&
        platform::clock::Elapsed(beepsAt.front()) >= 9900)
      form->StopMeasurement->click();
  };
  form->StartMeasurement->click();
  ui.backend.onDoEvents = nullptr;
  EXPECT_TRUE(Limits().LimitFail);
  EXPECT_GT(sweeps, 10);  // each sweep is far shorter than the alarm's 2 s
  ASSERT_EQ(beepsAt.size(), 5u);
  for (size_t k = 1; k < beepsAt.size(); ++k) {
    const uint32_t gap = beepsAt[k] - beepsAt[k - 1];
    EXPECT_GE(gap, 2000u) << k;
    EXPECT_LT(gap, 2100u) << k;
  }
}

TEST_F(LimitSweep, WithoutTheAlarmTheLinesAreDrawnAndNothingIsTested) {
  editor->Command1->click();
  ASSERT_TRUE(Limits().LimitsActive);
  ASSERT_FALSE(Limits().LimitAlarm);
  EXPECT_TRUE(Graphs().GraphSetup(1).LimitsOn);
  OneSweep();
  EXPECT_FALSE(Limits().LimitFail);
  EXPECT_EQ(beeps, 0);
  EXPECT_EQ(form->PanelText(3).toStdString(), "S11 Cal");
}

}  // namespace
