// Plan-entry rules: expected values are worked by hand from the rules, or
// are the worked examples of the plan entry.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/rterror.h"
#include "platform/ui.h"
#include "state/sweepplan.h"

using namespace sweepplan;
namespace ui = platform::ui;

namespace {
// Lies above 6 GHz on purpose of the cases below: a start corrected to the constant 6e9 can then
// be told apart from one corrected to the maximum passed in.
constexpr double kFreqMax = 6020000000.0;
constexpr double kHz = 1e3, MHz = 1e6, GHz = 1e9;

// Reduces the messages to their texts in the order reported, so one vector comparison checks
// wording, order and number together; an empty expected list means no correction may be reported.
std::vector<std::string> Texts(const PlanMessages& m) {
  std::vector<std::string> t;
  for (const auto& x : m) t.push_back(x.text);
  return t;
}

// ---------------------------------------------------------------------------
struct FreqCase {
  // Becomes the suffix of the generated test's name, so it must be unique within the suite and
  // hold only letters, digits or underscores.
  const char* name;
  RuleSet rules;
  bool centreSpan;
  // The two entry fields as typed, in multiples of unit: start and stop, or centre and span when
  // centreSpan is set.
  double unit, text1, text2;
  // Expected results in Hz, after unit scaling, rounding and limiting.
  double start, stop;
  std::vector<std::string> messages;
};

class FrequencyEntry : public testing::TestWithParam<FreqCase> {};

TEST_P(FrequencyEntry, CorrectsAndReports) {
  const FreqCase& c = GetParam();
  // Both entry formats return the same structure, so one body checks them; only the meaning of the
  // two texts differs.
  EnteredFrequencies r =
      c.centreSpan ? EnterCentreSpan(c.text1, c.text2, c.unit, kFreqMax, c.rules)
                   : EnterStartStop(c.text1, c.text2, c.unit, kFreqMax, c.rules);
  EXPECT_DOUBLE_EQ(r.FreqStart, c.start);
  EXPECT_DOUBLE_EQ(r.FreqStop, c.stop);
  EXPECT_EQ(Texts(r.messages), c.messages);
  // Title and icon are the same for both formats and both rule sets, hence checked here and not
  // held in each row.
  for (const auto& m : r.messages) {
    EXPECT_EQ(m.title, "Sweep Freq Set");
    EXPECT_EQ(m.style, ui::vbExclamation);
  }
}

const RuleSet T = RuleSet::Tavrin, L = RuleSet::TavrinLink;

// In centre/span rows the limits apply to the computed ends: centre 3 GHz with span 7 GHz gives
// -0.5 and 6.5 GHz, so both are corrected. The stop is compared with the corrected start. With 7
// GHz and 0.1 GHz, Tavrin puts the start at 6 GHz, below the stop at the maximum, and reports two
// messages; TavrinLink puts both at the maximum, which adds the third.
INSTANTIATE_TEST_SUITE_P(
    Rules, FrequencyEntry,
    testing::Values(
        // start/stop: a low start goes to 3 MHz, not 300 kHz
        FreqCase{"startStop_lowStartTo3MHz", T, false, MHz, 0.2, 100, 3e6, 100e6,
                 {"Start Freq < 300kHz"}},
        FreqCase{"startStop_startAboveMax", T, false, MHz, 7000, 8000, kFreqMax, kFreqMax,
                 {"Start Freq > maximum allowed", "Stop Freq > maximum allowed"}},
        FreqCase{"startStop_stopEqualsStart", T, false, MHz, 100, 100, 100e6, kFreqMax,
                 {"Stop Frequency < Start Frequency"}},
        FreqCase{"startStop_stopAboveMax", T, false, MHz, 1000, 6500, 1e9, kFreqMax,
                 {"Stop Freq > maximum allowed"}},
        // 1000125 Hz: halves go up to the next 10 Hz
        FreqCase{"startStop_halfRoundsUp", T, false, kHz, 1000.125, 2000.125, 1000130, 2000130,
                 {}},
        // centre/span: a low start goes to 300 kHz and the stop stays
        FreqCase{"centreSpan_lowStartTo300kHz", T, true, MHz, 1, 1.6, 300000, 1.8e6,
                 {"Resulting start Freq < 300KHz"}},
        FreqCase{"centreSpan_centre3span7GHz", T, true, GHz, 3, 7, 300000, kFreqMax,
                 {"Resulting start Freq < 300KHz", "Resulting stop Freq > maximum allowed"}},
        // a high start goes to the constant 6 GHz, not FreqMax
        FreqCase{"centreSpan_highStartTo6GHz", T, true, GHz, 7, 0.1, 6e9, kFreqMax,
                 {"Resulting start freq exceeds maximum allowed",
                  "Resulting stop Freq > maximum allowed"}},
        FreqCase{"centreSpan_zeroSpan", T, true, MHz, 100, 0, 100e6, kFreqMax,
                 {"Stop Frequency < Start Frequency"}},
        // centre 200000125 Hz (above 125 MHz: 10 Hz) -> 200000130;
        // span 1000062.5 Hz (below: 1 Hz) -> 1000063
        FreqCase{"centreSpan_roundingThreshold", T, true, kHz, 200000.125, 1000.0625,
                 200000130 - 500031.5, 200000130 + 500031.5, {}},
        FreqCase{"link_lowStartTo300kHz", L, false, MHz, 0.2, 100, 300000, 100e6,
                 {"Start Freq < minimum allowed"}},
        FreqCase{"link_highStartTo300kHz", L, false, MHz, 7000, 8000, 300000, kFreqMax,
                 {"Start Freq > Stop Freq", "Stop Freq > maximum allowed"}},
        FreqCase{"link_centreSpanHighStartToMax", L, true, GHz, 7, 0.1, kFreqMax, kFreqMax,
                 {"Resulting start exceeds maximum allowed",
                  "Resulting stop exceed maximum allowed", "Stop Frequency < Start Frequency"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
struct GridCase {
  const char* name;
  int32_t points;
  // The maximum and the requested start in Hz; the start is also the step asked for.
  double freqMax, start;
  // A harmonic grid puts point n at n times the step, so its first point equals the step and its
  // last is points times the step.
  double expectStart, expectStop;  // start = step
};

class TimeDomainGrid : public testing::TestWithParam<GridCase> {};

TEST_P(TimeDomainGrid, IsHarmonic) {
  const GridCase& c = GetParam();
  // The stop passed in is a mere placeholder at twice the start: for 512 points from 1 MHz it is 2
  // MHz, yet the grid must end at 512 MHz.
  PlanGrid g = MakeGrid(c.start, c.start * 2, c.points, c.freqMax);
  EXPECT_DOUBLE_EQ(g.FreqStart, c.expectStart);
  EXPECT_DOUBLE_EQ(g.FreqStep, c.expectStart);
  EXPECT_DOUBLE_EQ(g.FreqStop, c.expectStop);
  EXPECT_DOUBLE_EQ(g.FreqSpan, c.expectStop - c.expectStart);
  // The centre is a real grid point, not the mean of the ends: 512 points from 1 MHz give 256 MHz,
  // where the mean would be 256.5 MHz.
  EXPECT_DOUBLE_EQ(g.FreqCentre, c.expectStart * (c.points / 2));  // point N/2
}

// The requested start is kept while points times start does not exceed the maximum; 512 x
// 11757812.5 Hz is exactly 6.02 GHz and still fits. Beyond that a step set by the point count
// replaces it. The wide steps are 6 GHz over the count, taken down to 10 Hz: 6e9 / 1024 = 5859375
// becomes 5859370, so the last point falls slightly short of 6 GHz.
INSTANTIATE_TEST_SUITE_P(
    Rules, TimeDomainGrid,
    testing::Values(GridCase{"fits512from1MHz", 512, kFreqMax, 1e6, 1e6, 512e6},
                    GridCase{"productAtMaxFits", 512, kFreqMax, 11757812.5, 11757812.5, kFreqMax},
                    GridCase{"wide512", 512, kFreqMax, 100e6, 11718750, 6000000000.0},
                    GridCase{"wide1024from10MHz", 1024, kFreqMax, 10e6, 5859370, 5999994880.0},
                    GridCase{"wide2048", 2048, kFreqMax, 100e6, 2929680, 5999984640.0},
                    GridCase{"wide4096", 4096, kFreqMax, 100e6, 1464840, 5999984640.0},
                    GridCase{"narrow512", 512, 3e9, 100e6, 6250000, 3200000000.0},
                    GridCase{"narrow1024", 1024, 3e9, 100e6, 3125000, 3200000000.0},
                    GridCase{"narrow2048", 2048, 3e9, 100e6, 1250500, 2561024000.0},
                    GridCase{"narrow4096", 4096, 3e9, 100e6, 781250, 3200000000.0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
struct EntryCase {
  const char* name;
  RuleSet rules;
  double start, stop;  // MHz, start/stop format
  // Position in kPointCounts, not a number of points.
  int listIndex;
  // The reply is supplied up front and matters only if the step question comes up; asked records
  // whether it must.
  StepChoice answer;
  bool asked;
  // Checked twice, as the index itself and through the count that kPointCounts holds there, so the
  // two results cannot drift apart.
  int expectIndex;
  double expectStart, expectStep, expectStop;
};

class WholeEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(WholeEntry, FollowsTheRulesInOrder) {
  const EntryCase& c = GetParam();
  // FreqUnit stays at its default, which the rows rely on being MHz: 100 typed is 100e6 Hz.
  PlanEntry e;
  e.Text1 = c.start;
  e.Text2 = c.stop;
  e.PointsListIndex = c.listIndex;
  NormalisedPlan p = NormaliseEntry(e, kFreqMax, c.answer, c.rules);
  EXPECT_EQ(p.stepQuestionAsked, c.asked);
  EXPECT_EQ(p.PointsListIndex, c.expectIndex);
  EXPECT_EQ(p.NumPoints, kPointCounts[c.expectIndex].count);
  EXPECT_DOUBLE_EQ(p.grid.FreqStart, c.expectStart);
  EXPECT_DOUBLE_EQ(p.grid.FreqStep, c.expectStep);
  EXPECT_DOUBLE_EQ(p.grid.FreqStop, c.expectStop);
}

// An ordinary step is the span over one less than the count: 1 MHz over 200 intervals is 5000 Hz.
// In the last row 10 kHz over 200 intervals is 50 Hz, too fine for TavrinLink, and one list
// position down, 101 points, makes it 100 Hz. A change to the list order moves these results as
// well.
INSTANTIATE_TEST_SUITE_P(
    Rules, WholeEntry,
    testing::Values(
        EntryCase{"plan201from1to2MHz", T, 1, 2, 2, StepChoice::FewerPoints, false, 2, 1e6, 5000,
                  2e6},
        // step 5 Hz: k = Int(sqrt(20) + 0.5) = 4, "2001" -> "512 (TDR)", harmonic grid
        EntryCase{"fewerPoints2001over10kHz", T, 100, 100.01, 8, StepChoice::FewerPoints, true,
                  4, 11718750, 11718750, 6000000000.0},
        // mid 100.005 MHz: start 10*Round(9999500) = 99995000, stop + 20010, step 10
        EntryCase{"widerSpan2001over10kHz", T, 100, 100.01, 8, StepChoice::WiderSpan, true, 8,
                  99995000, 10, 100015000},
        EntryCase{"td1024NotStepChecked", T, 10, 10.001, 7, StepChoice::FewerPoints, false, 7,
                  5859370, 5859370, 5999994880.0},
        // 512 is checked: step 1.96 Hz, k = 7 moves past the top to "51"; step 20 Hz
        EntryCase{"tdr512IsStepChecked", T, 1, 1.001, 4, StepChoice::FewerPoints, true, 0, 1e6,
                  20, 1.001e6},
        // start and stop both clamped to the maximum: no step at any count, so
        // the fewest points over the wider span's 10 Hz steps below the top
        EntryCase{"coincidentStartStop", T, 7000, 8000, 1, StepChoice::FewerPoints, true, 0,
                  kFreqMax - 510, 10, kFreqMax - 10},
        // 201 points over 10 kHz: step 50 Hz, asked only below TavrinLink's 100 Hz
        EntryCase{"step50HzTavrin", T, 100, 100.01, 2, StepChoice::FewerPoints, false, 2, 100e6,
                  50, 100.01e6},
        EntryCase{"step50HzLink", L, 100, 100.01, 2, StepChoice::FewerPoints, true, 1, 100e6, 100,
                  100.01e6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WholeEntry, WideningRemembersTheStopBeforeIt) {
  PlanEntry e{.Text1 = 100, .Text2 = 100.01, .PointsListIndex = 8};
  NormalisedPlan p = NormaliseEntry(e, kFreqMax, StepChoice::WiderSpan);
  // The stop as entered, 100.01 MHz; the widened grid itself ends at 100.015 MHz.
  EXPECT_DOUBLE_EQ(p.stopBeforeWidening, 100010000);
}

TEST(WholeEntry, TimeDomainAxisMatchesTheTransformSamples) {
  // The 600 MHz stop has no effect on a harmonic grid, which ends at 512 x 1 MHz.
  PlanEntry e{.Text1 = 1, .Text2 = 600, .PointsListIndex = 4};  // 512 points from 1 MHz
  NormalisedPlan p = NormaliseEntry(e, kFreqMax);
  ASSERT_TRUE(p.timeAxis.has_value());
  // Times are in nanoseconds: the span of 1/1 MHz is 1000. It equals 1024 steps of 0.9765625,
  // twice the point count, while the axis covers only the 511 intervals between its 512 points.
  EXPECT_DOUBLE_EQ(p.timeAxis->TimeStart, -5);
  EXPECT_FLOAT_EQ(p.timeAxis->TDSpan, 1000);          // 1/1 MHz
  EXPECT_DOUBLE_EQ(p.timeAxis->TimeStep, 0.9765625);  // 1/(2 x 512 MHz)
  EXPECT_DOUBLE_EQ(p.timeAxis->TimeStop, -5 + 511 * 0.9765625);
  EXPECT_FALSE(p.cwTime.has_value());
}

TEST(WholeEntry, CwKeepsTheSweptStopAndHasNoTimeAxis) {
  PlanEntry e{.Text1 = 1, .Text2 = 600, .PointsListIndex = 4, .CW = true, .CWTime = 100};
  NormalisedPlan p = NormaliseEntry(e, kFreqMax);
  // With a zero step the stop no longer follows from start, step and count, so code that rebuilds
  // it that way would lose the swept 512 MHz checked next.
  EXPECT_DOUBLE_EQ(p.grid.FreqStep, 0);
  EXPECT_DOUBLE_EQ(p.grid.FreqStop, 512e6);
  EXPECT_FALSE(p.timeAxis.has_value());
  ASSERT_TRUE(p.cwTime.has_value());
  EXPECT_FLOAT_EQ(*p.cwTime, 100);  // the CW-mode switch limits it to 60 itself
}

// ---------------------------------------------------------------------------
TEST(Rounding, LevelAndCwTime) {
  struct Row {
    const char* name;
    double entered;
    float level, cw;
  };
  // Each entered value goes through both functions. Levels are held to -20..6 and times to
  // 0.5..220, in tenths. Ties go to the even tenth, unlike the frequencies, whose halves go up:
  // 2.25 is 22.5 tenths and gives 2.2. The quarters are exact in binary, so these are true ties.
  const Row rows[] = {
      {"high", 7.25, 6, 7.2f},     {"low", -25, -20, 0.5f},   {"halfToEven", 2.25, 2.2f, 2.2f},
      {"cwAboveMax", 300, 6, 220}, {"cwBelowMin", 0.44, 0.4f, 0.5f}, {"cwHalf", 12.25, 6, 12.2f},
  };
  for (const Row& r : rows) {
    EXPECT_FLOAT_EQ(NormaliseTestLevel(r.entered), r.level) << r.name;
    EXPECT_FLOAT_EQ(NormaliseCwTime(r.entered), r.cw) << r.name;
  }
}

TEST(TimeDomainDisplay, RefusesCountsTheGraphsCannotShow) {
  const std::string invalid1 =
      "Invalid number of sweep points for display #1. Use even number when a graph is set to "
      "time domain or change display type.";
  const std::string higher =
      "Interpolating from a TD calibration (even number of sweep points) to another with a "
      "higher number of points is not supported.";
  // One flag per graph, set when it shows time domain; index 0 is display #1, so graph3 must be
  // named as #3 in the message.
  const std::array<bool, 4> graph1{true, false, false, false}, graph3{false, false, true, false},
      none{};
  EXPECT_EQ(CheckTimeDomainDisplay(2048, 1024, graph1)->text, higher);
  EXPECT_EQ(CheckTimeDomainDisplay(2001, 1024, graph1)->text, invalid1);
  EXPECT_EQ(CheckTimeDomainDisplay(2001, 1024, graph3)->text.substr(0, 46),
            "Invalid number of sweep points for display #3.");
  // The three accepted cases: an even count below the calibration's 1024, an odd count with no
  // graph in time domain, and an odd count under TavrinLink, which does not refuse it.
  EXPECT_FALSE(CheckTimeDomainDisplay(512, 1024, graph1));
  EXPECT_FALSE(CheckTimeDomainDisplay(2001, 1024, none));
  EXPECT_FALSE(CheckTimeDomainDisplay(2001, 1024, graph1, RuleSet::TavrinLink));
}

TEST(PointCounts, ListPositions) {
  EXPECT_EQ(PointCountIndex(0), 1);  // never set: 101 points shown
  // the time-domain entries sit where the TDR settings dialog selects them
  EXPECT_EQ(PointCountIndex(512), 4);
  // Inserting or reordering list entries shifts these positions, so the selections made by
  // position have to change with them.
  EXPECT_EQ(PointCountIndex(1024), 7);
  EXPECT_EQ(PointCountIndex(2048), 9);
  EXPECT_EQ(PointCountIndex(4096), 12);
  EXPECT_STREQ(kPointCounts[12].text, "4096 (TD)");
  // The two lookups fail differently: an unlisted count gives -1, which a caller must test before
  // indexing, while a position past the end raises.
  EXPECT_EQ(PointCountIndex(300), -1);
  EXPECT_THROW(PointCountAt(19), rt::Error);
}

TEST(Entry, OverflowingEntryRaises) {
  try {
    // 1e305 GHz is 1e314 Hz, beyond the largest double of about 1.8e308, so the scaling to Hz
    // overflows.
    EnterStartStop(1e305, 1, GHz, kFreqMax);
    // FAIL records the failure and returns without throwing, so the catch below cannot mistake it
    // for the expected error.
    FAIL() << "no error raised";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrOverflow);
  }
}

}  // namespace

namespace {

// Every swept plan the entry makes is a sweep the instrument and the state
// file take: a step above 0, the stop on the grid, inside the top. Spans down
// to a hertz, at the bottom, the middle and the top of the range, with every
// point count of the list and both answers to the step question.
TEST(Entry, EverySweptPlanHasAStepOnItsGrid) {
  // The highest start leaves only 100 Hz of room, so wider requested spans are cut to that and any
  // widening has to deal with the top.
  constexpr double kTop = 6e9;
  for (double start : {300e3, 1e9, kTop - 100})
    for (double span : {0.0, 1.0, 4.0, 5.0, 9.0, 10.0, 99.0, 1000.0})
      for (int index = 0; index < static_cast<int>(kPointCounts.size()); ++index)
        for (StepChoice answer : {StepChoice::WiderSpan, StepChoice::FewerPoints}) {
          PlanEntry e;
          // Makes the texts plain Hz, so that spans of a few hertz can be entered directly.
          e.FreqUnit = 1;
          e.Text1 = start;
          e.Text2 = std::min(start + span, kTop);
          e.PointsListIndex = index;
          NormalisedPlan p;
          try {
            p = NormaliseEntry(e, kTop, answer);
          } catch (const rt::Error&) {
            continue;  // an entry the window refuses
          }
          // Names the combination in any failure below; it shows the requested span, before the
          // limit at the top.
          SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(span) + " Hz, " +
                       std::to_string(p.NumPoints) + " points");
          // A single point has no interval, so the step and grid checks mean nothing for it.
          if (p.NumPoints < 2) continue;
          const PlanGrid& g = p.grid;
          // Strict, because a zero span leaves no step at any count unless the entry rules replace
          // it.
          EXPECT_GT(g.FreqStep, 0);
          EXPECT_NEAR(g.FreqStart + g.FreqStep * (p.NumPoints - 1), g.FreqStop, 1);
          EXPECT_GE(g.FreqStart, 300e3);
          // Allows 5 Hz per interval above the top, half the width of a span in 10 Hz steps: 10
          // kHz for 2001 points.
          EXPECT_LE(g.FreqStop, kTop + 5.0 * (p.NumPoints - 1));
        }
}

}  // namespace
