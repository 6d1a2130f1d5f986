// The set-up senders against the simulated instrument: the commands it
// takes, what it makes of them, and the status panels and timers the
// senders leave.
#include <cmath>
#include <functional>

#include "senders_fixture.h"

namespace {

// Table rows print as their name in test output.
template <class Row>
  requires requires(const Row& r) { std::string(r.name); }
// GoogleTest finds this overload through the namespace of the row type, and the constraint keeps
// it to types whose name converts to a string. PrintToStringParamName builds the test name from
// the same output, so a row's name must hold only letters, digits and underscores and be unique
// within its table.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

using CommandList = std::vector<std::string>;
using Events = std::vector<std::string>;

// The segment table of one entry of `points` points with bandwidth index b.
std::string Segment(int points, int b) {
  // The point count goes high byte first: 201 points give 0x00 0xC9, and 1001 would give 0x03
  // 0xE9. The bandwidth index is the last byte, so two tables of the same length for different
  // bandwidths differ only there.
  return Bytes({'W', 8, 0, 0, 0, 1, 0, 1, 0, points >> 8, points & 0xFF, 0, b});
}

// ---------------------------------------------------------------------------
// Sender, settings, expected bytes and main-window events.
struct SenderRow {
  const char* name;
  // Applied before the recorded window events are dropped. The settings in the table below only
  // assign state; a command sent from here could turn up in the list compared with `commands`.
  std::function<void(simulator::Instrument&)> settings;
  std::function<void()> send;
  // An empty list is an expectation too: the sender must stay silent, as the count sender does
  // without a loaded plan or without a connection.
  CommandList commands;
  // Compared whole and in order, so an extra panel write, or a timer switched back on before the
  // panel is written, fails the row.
  Events events;
};

class SenderBytes : public SimulatedSenders, public ::testing::WithParamInterface<SenderRow> {};

TEST_P(SenderBytes, InstrumentTakesTheCommandsAndTheWindowFollows) {
  const SenderRow& row = GetParam();
  row.settings(inst());
  // Whatever the fixture or the settings made the window record is dropped here, so the comparison
  // below sees the sender's own events.
  window.events.clear();
  row.send();
  EXPECT_EQ(Commands(), row.commands);
  EXPECT_EQ(window.events, row.events);
}

// Marks a plan as loaded on the host side without downloading one, which is enough for senders
// that look at SweepLoaded. In the count rows 1001 points expect 0x02 0x9B, high byte first, which
// is 667; the same 1001 points in CW mode expect 1.
void Loaded(int32_t points, bool cw = false) {
  Plan().NumPoints = points;
  Plan().CWMode = cw;
  Plan().SweepLoaded = true;
}

// The trigger and bandwidth rows start with the "Q" probe and keep timer1 off while they talk to
// the instrument; the count and direction rows expect neither. Direction matching is exact:
// "Reverse" gives "YM", while lower-case "reverse" falls through to "YL" like other text. The
// averages row sends nothing and writes its panel after timer1 is back on.
INSTANTIATE_TEST_SUITE_P(
    Senders, SenderBytes,
    ::testing::Values(
        SenderRow{"triggerPositiveEdge", [](auto&) { Sweep().TriggerModeNew = 1; }, SetTriggerMode,
                  {"Q", Bytes({'Y', 'T', 1})},
                  {"timer1 off", "trigger option 1", "timer1 on"}},
        SenderRow{"triggerManual", [](auto&) { Sweep().TriggerModeNew = 4; }, SetTriggerMode,
                  {"Q", Bytes({'Y', 'T', 4})},
                  {"timer1 off", "trigger option 4", "timer1 on"}},
        SenderRow{"bandwidthFirmware16",
                  [](auto& i) {
                    // Just below 1.7, where the settling command starts: the version is still
                    // asked for with "V", but neither "Yd" nor a settling box event follows.
                    i.SetFirmwareVersion("1.6");
                    Senders().IFBWIndexSet = 5;
                  },
                  SetBandwidth, {"Q", Bytes({'Y', 'W', 5}), "V"},
                  {"timer1 off", "panel 8 BW: 5kHz", "timer1 on"}},
        SenderRow{"bandwidthFirmware17",
                  [](auto& i) {
                    // The lowest version that gets "Yd", so this row and the one for 1.6 fix both
                    // sides of the limit.
                    i.SetFirmwareVersion("1.7");
                    Senders().IFBWIndexSet = 5;
                    Senders().ExtraSynthSettling = 9;
                  },
                  SetBandwidth, {"Q", Bytes({'Y', 'W', 5}), "V", Bytes({'Y', 'd', 9})},
                  {"timer1 off", "panel 8 BW: 5kHz", "settling box 9", "timer1 on"}},
        SenderRow{"bandwidthFirmware20",
                  [](auto& i) {
                    // Both values are at their upper end: 10 is the last bandwidth index, and 255
                    // is the most the single settling byte can carry.
                    i.SetFirmwareVersion("2.0");
                    Senders().IFBWIndexSet = 10;
                    Senders().ExtraSynthSettling = 255;
                  },
                  SetBandwidth, {"Q", Bytes({'Y', 'W', 10}), "V", Bytes({'Y', 'd', 255})},
                  {"timer1 off", "panel 8 BW: 10Hz", "settling box 255", "timer1 on"}},
        // The segment table is sent again with the new bandwidth in mode byte B.
        SenderRow{"bandwidthWithPlanLoaded",
                  [](auto& i) {
                    // An old version keeps "Yd" out of the list, which leaves the place of the
                    // segment table visible: after "YW" and before "V".
                    i.SetFirmwareVersion("1.6");
                    Loaded(201);
                    Senders().IFBWIndexSet = 3;
                  },
                  SetBandwidth, {"Q", Bytes({'Y', 'W', 3}), Segment(201, 3), "V"},
                  {"timer1 off", "panel 8 BW: 15kHz", "timer1 on"}},
        SenderRow{"bandwidthIndexOutOfRange",
                  [](auto& i) {
                    i.SetFirmwareVersion("1.6");
                    // The index in force, which must survive the refused request. The segment
                    // table still goes out, carrying this 4 and not the requested 11, and there is
                    // no "YW" and no panel 8 text.
                    Plan().IFBWIndex = 4;
                    Loaded(51);
                    Senders().IFBWIndexSet = 11;
                  },
                  SetBandwidth, {"Q", Segment(51, 4), "V"}, {"timer1 off", "timer1 on"}},
        SenderRow{"countTwoPoints", [](auto&) { Loaded(2); }, SendYNCount,
                  {Bytes({'Y', 'N', 0, 1})}, {}},
        SenderRow{"countThreePoints", [](auto&) { Loaded(3); }, SendYNCount,
                  {Bytes({'Y', 'N', 0, 2})}, {}},
        SenderRow{"count1001Points", [](auto&) { Loaded(1001); }, SendYNCount,
                  {Bytes({'Y', 'N', 0x02, 0x9B})}, {}},
        SenderRow{"countCwMode", [](auto&) { Loaded(1001, true); }, SendYNCount,
                  {Bytes({'Y', 'N', 0, 1})}, {}},
        SenderRow{"countWithoutPlan", [](auto&) { Plan().NumPoints = 201; }, SendYNCount, {}, {}},
        SenderRow{"countNotConnected",
                  [](auto&) {
                    // The plan is marked loaded so that the lost connection alone can be the
                    // reason for sending nothing.
                    Loaded(201);
                    Link().InstrumentConnected = false;
                  },
                  SendYNCount, {}, {}},
        SenderRow{"directionReverse", [](auto&) {}, [] { SetDirection("Reverse"); }, {"YM"}, {}},
        SenderRow{"directionForward", [](auto&) {}, [] { SetDirection("Forward"); }, {"YL"}, {}},
        SenderRow{"directionOtherText", [](auto&) {}, [] { SetDirection("reverse"); }, {"YL"}, {}},
        SenderRow{"directionNotConnected", [](auto&) { Link().InstrumentConnected = false; },
                  [] { SetDirection("Reverse"); }, {}, {}},
        SenderRow{"averages", [](auto&) { Sweep().NumAverages = 16; }, ShowAveragesCount, {},
                  {"timer1 off", "timer1 on", "panel 9 Averages: 16"}}),
    ::testing::PrintToStringParamName());

// TriggerModeNew holds the request and TriggerMode the mode in force. Checking the simulator's
// state as well shows that host and instrument agree, not merely that the host copied its own
// request.
TEST_F(SimulatedSenders, TriggerModeIsInForceAfterTheAcknowledge) {
  Sweep().TriggerModeNew = 2;
  SetTriggerMode();
  EXPECT_EQ(Sweep().TriggerMode, 2);
  EXPECT_EQ(inst().State().triggerMode, 2);
}

TEST_F(SimulatedSenders, AveragesChangeIsMarkedAndNoLongerPending) {
  // Set beforehand so that the cleared flag below is the work of ShowAveragesCount and not a
  // default.
  Sweep().AverChangePending = true;
  ShowAveragesCount();
  EXPECT_TRUE(Senders().AveragesSetFlag);
  EXPECT_FALSE(Sweep().AverChangePending);
}

// ---------------------------------------------------------------------------
// Bandwidth texts of panel 8, by index.
struct BandwidthRow {
  const char* name;
  int16_t index;
  const char* text;
};

// Covers each index from 0, the widest at 140 kHz, to 10, the narrowest at 10 Hz. The order is
// part of the protocol with the instrument, since the index itself is sent and not the frequency.
class BandwidthText : public SimulatedSenders, public ::testing::WithParamInterface<BandwidthRow> {};

TEST_P(BandwidthText, PanelShowsTheBandwidthInForce) {
  Senders().IFBWIndexSet = GetParam().index;
  SetBandwidth();
  // The same index must arrive in three places: as text on the panel, in the host's plan and in
  // the instrument. A text table shifted by one entry would fail here although the command is
  // right.
  EXPECT_EQ(window.panel[8], GetParam().text);
  EXPECT_EQ(Plan().IFBWIndex, GetParam().index);
  EXPECT_EQ(inst().State().ifbwIndex, GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(
    Senders, BandwidthText,
    ::testing::Values(BandwidthRow{"bw140k", 0, "BW: 140kHz"}, BandwidthRow{"bw70k", 1, "BW: 70kHz"},
                      BandwidthRow{"bw35k", 2, "BW: 35kHz"}, BandwidthRow{"bw15k", 3, "BW: 15kHz"},
                      BandwidthRow{"bw10k", 4, "BW: 10kHz"}, BandwidthRow{"bw5k", 5, "BW: 5kHz"},
                      BandwidthRow{"bw1k", 6, "BW: 1kHz"}, BandwidthRow{"bw500", 7, "BW: 500Hz"},
                      BandwidthRow{"bw100", 8, "BW: 100Hz"}, BandwidthRow{"bw50", 9, "BW: 50Hz"},
                      BandwidthRow{"bw10", 10, "BW: 10Hz"}),
    ::testing::PrintToStringParamName());

// ---------------------------------------------------------------------------
// The plan download and the level senders.

TEST_F(SimulatedSenders, DownloadWritesTheWholePlanFromWord256) {
  // 201 points in 25 MHz steps run from 1 GHz to 1 GHz + 200 * 25 MHz = 6 GHz.
  SetPlan(1e9, 25e6, 201);
  Plan().IFBWIndex = 4;
  LoadLevelTables();
  // Cleared right before the download, so that the first logged command is the download's own
  // probe.
  inst().ClearLog();
  LoadFreqSweep();

  const CommandList c = Commands();
  // Stops the test before c[0] and c[1] are read from a list that is too short.
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ(c[0], "Q");
  EXPECT_EQ(c[1], Segment(201, 4));
  // One "B" command per plan point; a skipped or repeated point changes the count.
  EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const auto& s) { return s[0] == 'B'; }), 201);
  EXPECT_TRUE(Plan().SweepLoaded);

  const auto plan = inst().Plan();
  // The loop runs over what the instrument holds, so a shorter plan would pass it unnoticed
  // without this check.
  ASSERT_EQ(plan.size(), 201u);
  for (size_t k = 0; k < plan.size(); ++k) {
    // Consecutive points lie 30 addresses apart: the first at 256, the second at 286 and the last,
    // k = 200, at 6256.
    EXPECT_EQ(plan[k].address, 256 + 30 * k);
    EXPECT_NEAR(plan[k].fHz, 1e9 + 25e6 * k, 1.0) << "point " << k + 1;
    EXPECT_EQ(plan[k].ifbwIndex, 4);
  }
}

// Port-1 level table: the levels the instrument then gives, point by point.
struct LevelRow {
  const char* name;
  // In Hz. Point k lies at start + k * step, so 1e9, 0.5e9 and 11 points end at 6 GHz.
  double start, step;
  int32_t points;
  float level;
  bool note;  // "Note: Max test power above 4GHz is +3 dBm"
};

class Port1Level : public SimulatedSenders, public ::testing::WithParamInterface<LevelRow> {};

TEST_P(Port1Level, EveryPointGetsTheTestLevelAtMost3dBmAbove4GHz) {
  const LevelRow& row = GetParam();
  // The plan goes in at -10 dBm, a level no row asks for, so a point that SetPort1Level leaves out
  // keeps a level that fails the check.
  LoadPlan(row.start, row.step, row.points, -10);
  Plan().TestLevel = row.level;
  // The answer is prepared only for rows that expect the note; the other rows check that no box
  // was shown.
  if (row.note) ui.backend.AnswerMsgBox(platform::ui::vbOK);

  SetPort1Level(Senders().LevelMode);

  if (row.note) {
    ASSERT_EQ(ui.backend.Shown().size(), 1u);
    EXPECT_EQ(ui.backend.Shown()[0].prompt, "Note: Max test power above 4GHz is +3 dBm");
    EXPECT_EQ(ui.backend.Shown()[0].title, "Port 1 Test Level Set");
    EXPECT_EQ(ui.backend.Shown()[0].style, platform::ui::vbInformation);
  } else {
    EXPECT_TRUE(ui.backend.Shown().empty());
  }
  const CommandList c = Commands();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], "Q");
  EXPECT_EQ(c[1].substr(0, 2), Bytes({'N', 1}));
  // Two leading bytes and three per point: 11 points make 35 bytes.
  EXPECT_EQ(c[1].size(), 2u + 3u * row.points);
  EXPECT_EQ(window.events, (Events{"timer1 off", "timer1 on"}));

  const auto plan = inst().Plan();
  ASSERT_EQ(plan.size(), static_cast<size_t>(row.points));
  for (const auto& p : plan) {
    // Both comparisons are strict. At +5 dBm the points at 4.5 to 6 GHz drop to 3 while the one at
    // exactly 4 GHz keeps 5. A level of 3 or less passes unchanged at any frequency.
    const double expected = row.level > 3 && p.fHz > 4e9 ? 3.0 : row.level;
    EXPECT_NEAR(p.levelDbm, expected, 0.1) << p.fHz << " Hz";
  }
}

// The rows sit on the edges of the limit: +3 dBm needs no note even up to 6 GHz, and +5 dBm needs
// none when the seventh and last point is 1 GHz + 6 * 0.5 GHz = 4 GHz. The wide row ends at 6 GHz
// with -12 dBm, which the limit must not raise to 3.
INSTANTIATE_TEST_SUITE_P(
    Senders, Port1Level,
    ::testing::Values(LevelRow{"plus5To6GHz", 1e9, 0.5e9, 11, 5, true},
                      LevelRow{"plus3To6GHz", 1e9, 0.5e9, 11, 3, false},
                      LevelRow{"plus5To4GHzExactly", 1e9, 0.5e9, 7, 5, false},
                      LevelRow{"minus12WideBand", 300e3, 59.997e6, 101, -12, false}),
    ::testing::PrintToStringParamName());

struct PointLevelRow {
  const char* name;
  // Counts from zero, unlike the point number in the command.
  int16_t index;
  double expectedDbm;
};

class Port1LevelP1dB : public SimulatedSenders,
                       public ::testing::WithParamInterface<PointLevelRow> {};

TEST_P(Port1LevelP1dB, OnlyThatPointChanges) {
  const PointLevelRow& row = GetParam();
  LoadPlan(1e9, 0.5e9, 11, -10);  // 1 .. 6 GHz
  Plan().TestLevel = 5;

  SetPort1LevelP1dB(row.index);

  EXPECT_TRUE(ui.backend.Shown().empty());  // no +3 dBm note for one point
  const CommandList c = Commands();
  ASSERT_EQ(c.size(), 2u);
  // The instrument numbers points from 1, so index 6 is sent as 7. Sending the bare index would
  // change the neighbouring point.
  EXPECT_EQ(c[1].substr(0, 5), Bytes({'Y', 'K', 1, 0, row.index + 1}));
  // The five bytes checked above and three more, the same size per point as in the whole table.
  EXPECT_EQ(c[1].size(), 8u);
  const auto plan = inst().Plan();
  for (int k = 0; k < 11; ++k)
    EXPECT_NEAR(plan[k].levelDbm, k == row.index ? row.expectedDbm : -10.0, 0.1) << "index " << k;
}

// Index 6 is 4 GHz and keeps the full 5 dBm; index 8 is 5 GHz and index 10 is 6 GHz, and both are
// held to 3. The single-point sender thus applies the same limit as the table, only without a
// message.
INSTANTIATE_TEST_SUITE_P(Senders, Port1LevelP1dB,
                         ::testing::Values(PointLevelRow{"first", 0, 5},
                                           PointLevelRow{"at4GHz", 6, 5},
                                           PointLevelRow{"above4GHz", 8, 3},
                                           PointLevelRow{"last", 10, 3}),
                         ::testing::PrintToStringParamName());

// ---------------------------------------------------------------------------
// Panel 3 after a download: the calibration in force, with " ?" when the
// level differs from the calibration's or the terms were interpolated.
struct CalFlags {
  // All flags default to false, so a row names just those it needs and {} means no calibration.
  bool s11 = false, s21 = false, s11s21 = false, twelveTerm = false, unknownThru = false;
  bool interpolated = false;
};

// Assigns each flag, the false ones included, so nothing from the fixture or an earlier pass of a
// loop stays set.
void Apply(const CalFlags& f) {
  CalibrationState& c = Cal();
  c.CalS11 = f.s11;
  c.CalS21 = f.s21;
  c.CalS11S21 = f.s11s21;
  c.Cal12Term = f.twelveTerm;
  c.CalUnknownThru = f.unknownThru;
  c.CalInterpolated = f.interpolated;
}

struct LevelStatusRow {
  const char* name;
  CalFlags flags;
  // The test level may have fractions while the calibration level is a whole number of dB, so a
  // test level of 0.5 can't be matched by any calLevel in these rows.
  float testLevel;
  int16_t calLevel;
  const char* panel3;
};

class DownloadStatus : public SimulatedSenders,
                       public ::testing::WithParamInterface<LevelStatusRow> {};

TEST_P(DownloadStatus, Panel3ShowsTheCalibrationAndItsDoubt) {
  const LevelStatusRow& row = GetParam();
  // A marker text: finding it again afterwards proves that the download left the panel alone,
  // which an empty panel could not show.
  window.panel[3] = "before";
  Apply(row.flags);
  SetPlan(1e9, 1e6, 3, row.testLevel);
  // A calibration applied at calLevel in this run.
  Plan().CalLevel = row.calLevel;
  // With the exact level known the comparison is exact, so 0.5 against 0 is already in doubt.
  // CalibrationFromAFileIsAtItsLevelToTheWholeDb covers the case where it is not known.
  Plan().CalLevelApplied = row.calLevel;
  LoadFreqSweep();
  EXPECT_EQ(window.panel[3], row.panel3);
}

// One read from a file knows its level as the file keeps it, a whole dB:
// a level that rounds to it is the calibration's own.
TEST_F(SimulatedSenders, CalibrationFromAFileIsAtItsLevelToTheWholeDb) {
  // Halves round to the even neighbour: -2.5 gives -2, -7.5 gives -8 and 0.5 gives 0, all matching
  // their calLevel. 1.5 gives 2, which is not 0, and so earns the mark. Rounding halves away from
  // zero would turn -2.5 into -3 and 0.5 into 1 and fail those rows.
  const struct {
    float testLevel;
    int16_t calLevel;
    const char* panel3;
  } rows[] = {{-2.5f, -2, "S11 Cal"}, {-7.5f, -8, "S11 Cal"}, {0.5f, 0, "S11 Cal"},
              {-3, -2, "S11 Cal ?"}, {1.5f, 0, "S11 Cal ?"}};
  for (const auto& r : rows) {
    // Put back on each pass; otherwise the "S11 Cal" of the previous row could stand in for a text
    // that was never written.
    window.panel[3] = "before";
    Apply({.s11 = true});
    SetPlan(1e9, 1e6, 3, r.testLevel);
    Plan().CalLevel = r.calLevel;
    // NaN stands for an exact level that is not known and leaves only the whole-dB CalLevel to
    // compare with. It equals nothing, itself included, so code reading this field has to test for
    // it and not compare.
    Plan().CalLevelApplied = std::numeric_limits<float>::quiet_NaN();
    LoadFreqSweep();
    EXPECT_EQ(window.panel[3], r.panel3) << r.testLevel << " " << r.calLevel;
  }
}

// A level difference or interpolation is enough for the mark, but without a calibration the panel
// is not touched at all. With S11 and S21 both set the download shows S21. The unknown-thru text
// needs the 12-term flag as well, and its mark follows the bracket without a space.
INSTANTIATE_TEST_SUITE_P(
    Senders, DownloadStatus,
    ::testing::Values(
        LevelStatusRow{"noCalibrationKeepsThePanel", {}, 0, 0, "before"},
        LevelStatusRow{"noCalibrationOtherLevel", {}, 2, 0, "before"},
        LevelStatusRow{"s11", {.s11 = true}, 0, 0, "S11 Cal"},
        LevelStatusRow{"s11HalfDbAbove", {.s11 = true}, 0.5, 0, "S11 Cal ?"},
        LevelStatusRow{"s11Interpolated", {.s11 = true, .interpolated = true}, 0, 0, "S11 Cal ?"},
        LevelStatusRow{"s11AtNegativeCalLevel", {.s11 = true}, -7, -7, "S11 Cal"},
        LevelStatusRow{"s21", {.s21 = true}, 0, 0, "S21 Cal"},
        LevelStatusRow{"s11AndS21LastWins", {.s11 = true, .s21 = true}, 0, 0, "S21 Cal"},
        LevelStatusRow{"twelveTerm", {.twelveTerm = true}, 0, 0, "12 Term Cal"},
        LevelStatusRow{"twelveTermDoubt", {.twelveTerm = true}, 1, 0, "12 Term Cal ?"},
        LevelStatusRow{"unknownThru", {.twelveTerm = true, .unknownThru = true}, 0, 0,
                       "12 Term Cal (U/T)"},
        LevelStatusRow{"unknownThruDoubt",
                       {.twelveTerm = true, .unknownThru = true, .interpolated = true}, 0, 0,
                       "12 Term Cal (U/T)?"},
        LevelStatusRow{"unknownThruAloneIsNoCalibration", {.unknownThru = true}, 0, 0, "before"},
        LevelStatusRow{"s11s21", {.s11s21 = true}, 0, 0, "S11+S21 Cal"},
        LevelStatusRow{"s11s21Doubt", {.s11s21 = true}, -1, 0, "S11+S21 Cal ?"}),
    ::testing::PrintToStringParamName());

TEST_F(SimulatedSenders, LevelChangeShowsTheDoubtToo) {
  LoadPlan(1e9, 1e6, 3, 0);
  Cal().CalS11 = true;
  // The calibration level is 0 in both forms, so the test level alone decides about the mark in
  // the two steps below.
  Plan().CalLevel = 0;
  Plan().CalLevelApplied = 0;
  Plan().TestLevel = 0.5;
  SetPort1Level(1);
  EXPECT_EQ(window.panel[3], "S11 Cal ?");
  // Back at the calibration's level, the mark must go again. The single-point sender does this,
  // which shows that it rewrites panel 3 just as the table sender does.
  Plan().TestLevel = 0;
  SetPort1LevelP1dB(1);
  EXPECT_EQ(window.panel[3], "S11 Cal");
}

// ---------------------------------------------------------------------------
// ShowCalStatus: no space before "?", another order of the flags, and the
// limit-test result cleared. The doubt mark also for a test level other than
// the calibration's, as the panel's other writers give it.
struct CalStatusRow {
  const char* name;
  CalFlags flags;
  const char* panel3;
  // Zero equals the calibration level set in the test, so rows that leave it out carry no doubt
  // from the level.
  float testLevel = 0;
};

class CalStatus : public SendersTestBase, public ::testing::WithParamInterface<CalStatusRow> {};

TEST_P(CalStatus, Panel3FromTheFlags) {
  const CalStatusRow& row = GetParam();
  Apply(row.flags);
  Plan().CalLevel = 0;
  Plan().CalLevelApplied = 0;
  Plan().TestLevel = row.testLevel;
  // The limit results start out as failed, because false could not show whether ShowCalStatus
  // cleared them.
  Limits().LimitFail = true;
  // Channels count from 1 to 4.
  for (int c = 1; c <= 4; ++c) Limits().ChannelLimitFail(c) = true;

  ShowCalStatus();

  // The whole event list is compared: one write to panel 3, then the refresh, then timer3 off,
  // with no text written in between and corrected later.
  EXPECT_EQ(window.events,
            (Events{std::string("panel 3 ") + row.panel3, "refresh", "timer3 off"}));
  EXPECT_FALSE(Limits().LimitFail);
  for (int c = 1; c <= 4; ++c) EXPECT_FALSE(Limits().ChannelLimitFail(c)) << "channel " << c;
}

// The precedence differs from the download's: S11 and S21 together show S11 here, and S11+S21 goes
// before 12-term. Without a calibration a different level leaves plain "UNCAL", since there is no
// calibration level to differ from, while interpolation still adds the mark.
INSTANTIATE_TEST_SUITE_P(
    Senders, CalStatus,
    ::testing::Values(
        CalStatusRow{"none", {}, "UNCAL"},
        CalStatusRow{"noneInterpolated", {.interpolated = true}, "UNCAL?"},
        CalStatusRow{"s11", {.s11 = true}, "S11 Cal"},
        CalStatusRow{"s11Interpolated", {.s11 = true, .interpolated = true}, "S11 Cal?"},
        CalStatusRow{"s21", {.s21 = true}, "S21 Cal"},
        CalStatusRow{"s11AndS21", {.s11 = true, .s21 = true}, "S11 Cal"},
        CalStatusRow{"twelveTerm", {.twelveTerm = true}, "12 Term Cal"},
        CalStatusRow{"unknownThru", {.twelveTerm = true, .unknownThru = true},
                     "12 Term Cal (U/T)"},
        CalStatusRow{"unknownThruAlone", {.unknownThru = true}, "UNCAL"},
        CalStatusRow{"s11s21Interpolated", {.s11s21 = true, .interpolated = true},
                     "S11+S21 Cal?"},
        CalStatusRow{"s11s21OverTwelveTerm", {.s11s21 = true, .twelveTerm = true},
                     "S11+S21 Cal"},
        CalStatusRow{"twelveTermOtherLevel", {.twelveTerm = true}, "12 Term Cal?", -5},
        CalStatusRow{"s21HalfDbAbove", {.s21 = true}, "S21 Cal?", 0.5f},
        CalStatusRow{"noneOtherLevel", {}, "UNCAL", -5}),
    ::testing::PrintToStringParamName());

// ---------------------------------------------------------------------------
// Temperature: the simulator's sensor model, read back to one decimal.
struct TemperatureRow {
  const char* name;
  double sensorDegC;
  // The converter's step is about 0.32 degrees: readings of 400 and 200 convert to 76.7 and 13.3,
  // so 200 steps span 63.4 degrees. A sensor at 35 therefore reads back as 34.9, and one at -10 as
  // -10.1.
  float expected;  // after the 10-bit converter and the host's conversion
};

class Temperature : public SimulatedSenders, public ::testing::WithParamInterface<TemperatureRow> {
};

TEST_P(Temperature, ReadsTheSensor) {
  inst().SetTemperature(GetParam().sensorDegC);
  // A failed read leaves InstTemperature as it was, so comparing the value would mean nothing
  // after one.
  ASSERT_TRUE(ReadTemperature());
  EXPECT_FLOAT_EQ(Senders().InstTemperature, GetParam().expected);
  // The reading goes out as a bare "t" with no "Q" probe before it, unlike the trigger and level
  // senders.
  EXPECT_EQ(Commands(), CommandList{"t"});
}

INSTANTIATE_TEST_SUITE_P(Senders, Temperature,
                         ::testing::Values(TemperatureRow{"warm", 35, 34.9f},
                                           TemperatureRow{"room", 20, 20.0f},
                                           TemperatureRow{"freezing", 0, 0.0f},
                                           TemperatureRow{"belowZero", -10, -10.1f}),
                         ::testing::PrintToStringParamName());

}  // namespace
