// The calibration/status file: layout and line counts from the format's
// tables, every field through a write and a read, and the reader's treatment
// of reordered, foreign, short, refused, truncated and out-of-range files.
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "fill_state.h"
#include "statefile/calfilevalues.h"

namespace {

using Kind = sf::ReadOutcome::Kind;

// The section words and where each starts (0-based line), in a written file.
std::map<std::string, size_t> SectionLines(const std::vector<std::string>& lines) {
  // The keys keep their quotes, so look them up through Q. The map is ordered by word and not by
  // place in the file, and a word that occurs twice keeps its later line. The length test comes
  // first so that looking at the second character is in range.
  std::map<std::string, size_t> at;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].size() > 3 && lines[i].front() == '"' && lines[i][1] == '[') at[lines[i]] = i;
  return at;
}

// Quotes inside the text are not escaped.
std::string Q(const std::string& s) { return '"' + s + '"'; }

// Replaces item `item` (from 0) of a line that has no quoted commas.
void ReplaceItem(std::vector<std::string>& lines, size_t line, size_t item,
                 const std::string& text) {
  // Splits the line at each comma, changes one item and joins the rest back unchanged, which is
  // why a quoted comma would be cut in two.
  std::vector<std::string> items;
  std::stringstream ss(lines[line]);
  std::string part;
  while (std::getline(ss, part, ',')) items.push_back(part);
  // A failed assertion here leaves this helper but not the calling test, which then goes on with
  // the line unchanged.
  ASSERT_LT(item, items.size()) << lines[line];
  items[item] = text;
  std::string joined;
  for (size_t k = 0; k < items.size(); ++k) joined += (k ? "," : "") + items[k];
  lines[line] = joined;
}

// Adds the cycle that these tests share: fill the state, write it, return to the defaults, then
// read the file, whole or altered. After FilledFile the program is at its defaults, so a Written()
// taken next is the reference for "nothing changed", and a filled value found after a read can
// only have come from the file.
class CalFile : public StateFileTest {
 protected:
  // The filled state written, then the program back at its defaults.
  std::string FilledFile(const FillOptions& o = {}, sf::Dialect d = sf::Dialect::Tavrin) {
    FillState(o);
    const std::string bytes = Written(d);
    BackToDefaults();
    return bytes;
  }
  // Repeats the state part of SetUp and leaves the link to the simulator open. The reset also
  // drops the status text hook and FreqMax, so both are set again; the plan checks of the reader
  // depend on the 6020 MHz limit.
  void BackToDefaults() {
    ResetProgramState();
    MainStatusPanels().SetText = [this](int n, const std::string& text) {
      panel.at(static_cast<size_t>(n)) = text;
    };
    sf::SetDefaultSettings();
    Plan().FreqMax = 6.02e9;
  }
};

// --- Layout --------------------------------------------------------------

// The first lines of every section and of its per-point blocks, as the
// format's tables lay them out for the filled state (N = 7, M = 5, unknown
// thru, per-point reference plane).
TEST_F(CalFile, LinesFollowTheLayout) {
  const std::string file = FilledFile();
  const auto lines = SplitLines(file);
  // These have to agree with the default counts in FillOptions, since the file is written with
  // those.
  const size_t N = 7, M = 5;
  // Section word positions from the format's per-section line counts.
  const std::vector<std::pair<std::string, size_t>> sizes = {{"[sweepplan]", 3},
                                                             {"[calibration]", 7},
                                                             {"[enhancement]", 21},
                                                             {"[enhancedrefplane]", 5 + 8 * N},
                                                             {"[extrasynthsettling]", 2},
                                                             {"[systemimpedance]", 3 + 4 * N},
                                                             {"[TDR]", 7},
                                                             {"[errorterms]", 1 + 25 * N},
                                                             {"[displaydata]", 33 + 20 * N},
                                                             {"[markers]", 34},
                                                             {"[limits]", 33},
                                                             {"[display]", 22},
                                                             {"[interpolation]", 3 + 21 * M},
                                                             {"[calkit]", 620}};
  const auto at = SectionLines(lines);
  size_t expected = 1;
  for (const auto& [word, size] : sizes) {
    // Asserted first because at() throws for a missing word, which would hide which section is
    // absent.
    ASSERT_TRUE(at.count(Q(word))) << word;
    EXPECT_EQ(at.at(Q(word)), expected) << word;
    expected += size;
  }
  // The sizes add up to 1298 lines, so expected is now 1299, the index of "EOF", and the file has
  // 1300 lines. LineCount's formula gives the same: 796 + 322 + 90 + 56 + 21 + 15.
  ASSERT_EQ(lines.size(), expected + 1);
  EXPECT_EQ(lines.back(), Q("EOF"));
  EXPECT_EQ(lines[0], Q("calfile04"));

  // One expected line, found by its section so that a change in an earlier section does not shift
  // it. Offset 0 would be the section word itself.
  struct Line {
    const char* section;
    size_t offset;  // from the section word
    std::string text;
  };
  // Per-point values are read back through V: 313001.5 is reference plane column 13 at point 1.
  // [errorterms] holds block A with 9 lines a point, B with 13, C with 2 and D with 1, hence
  // offsets 9 N, 22 N and 24 N and 25 N lines in all. [interpolation] has 18 lines a point from
  // offset 3, so point 2 starts at 21. In [calkit] the 201 table rows of the first kit take
  // offsets 8 to 208.
  const std::vector<Line> golden = {
      {"[sweepplan]", 1, "7,1000000,3,1500000,61500000,10000000"},
      {"[sweepplan]", 2, Q("False")},
      {"[calibration]", 1, Q("True")},
      {"[calibration]", 2, Q("False")},
      {"[calibration]", 5, Q("True")},
      {"[calibration]", 6, Q("True")},
      {"[enhancement]", 1, "4"},
      {"[enhancement]", 3, Q("True")},
      {"[enhancement]", 4, "1,2"},
      {"[enhancement]", 5, Q("False") + ",3.5"},
      {"[enhancement]", 6, Q("All")},
      {"[enhancement]", 8, Q("Sweep Off")},
      {"[enhancement]", 10, Q("Data+")},
      {"[enhancement]", 11, Q("Divide")},
      {"[enhancement]", 12, "-7.5,9,-8,4,3"},
      {"[enhancement]", 13, Q("ps")},
      {"[enhancement]", 14, ".0123,5E-10"},
      {"[enhancement]", 15, "1.5E-09,3.5E-09"},
      {"[enhancement]", 16, "2.5E-09,4.5E-09"},
      {"[enhancement]", 17, "5.5E-09,7.5E-09"},
      {"[enhancement]", 18, "6.5E-09,8.5E-09"},
      {"[enhancement]", 19, Q("three-four")},
      {"[enhancement]", 20, "2.25"},
      {"[enhancedrefplane]", 1, "1"},
      {"[enhancedrefplane]", 2, ".375"},
      {"[enhancedrefplane]", 3, ".11,.21"},
      {"[enhancedrefplane]", 4, ".12,.22"},
      {"[enhancedrefplane]", 5, "300001.5,301001.5"},
      {"[enhancedrefplane]", 10, "310001.5"},
      {"[enhancedrefplane]", 12, "313001.5,314001.5"},
      {"[enhancedrefplane]", 13, "300002.5,301002.5"},
      {"[extrasynthsettling]", 1, "77"},
      {"[systemimpedance]", 1, "75"},
      {"[systemimpedance]", 2, Q("True")},
      {"[systemimpedance]", 3, "400001.5,401001.5"},
      {"[systemimpedance]", 6, "406001.5,407001.5"},
      {"[systemimpedance]", 7, "400002.5,401002.5"},
      {"[TDR]", 1, Q("KaiserB")},
      {"[TDR]", 2, "37.5"},
      {"[TDR]", 3, Q("Res")},
      {"[TDR]", 4, "7"},
      {"[TDR]", 5, "-2.5"},
      {"[TDR]", 6, "12.25"},
      // Block A: ED, ERT, ES, EX, ETT, then S11, S22, S21, S12 of point 1.
      {"[errorterms]", 1, "12001.5,15001.5"},
      {"[errorterms]", 2, "13001.5,16001.5"},
      {"[errorterms]", 3, "14001.5,17001.5"},
      {"[errorterms]", 4, "2001.5,3001.5"},
      {"[errorterms]", 5, "1.5,1001.5"},
      {"[errorterms]", 6, "500001.5,501001.5"},
      {"[errorterms]", 7, "506001.5,507001.5"},
      {"[errorterms]", 8, "502001.5,503001.5"},
      {"[errorterms]", 9, "504001.5,505001.5"},
      {"[errorterms]", 10, "12002.5,15002.5"},
      // Block B after all of A.
      {"[errorterms]", 9 * N + 1, "30001.5,31001.5"},
      {"[errorterms]", 9 * N + 2, "34001.5,35001.5"},
      {"[errorterms]", 9 * N + 6, "10001.5,11001.5"},
      {"[errorterms]", 9 * N + 13, "26001.5,27001.5"},
      // Blocks C and D.
      {"[errorterms]", 22 * N + 1,
       "36001.5,37001.5,42001.5,43001.5,38001.5,39001.5,40001.5,41001.5"},
      {"[errorterms]", 22 * N + 2,
       "44001.5,45001.5,50001.5,51001.5,46001.5,47001.5,48001.5,49001.5"},
      {"[errorterms]", 24 * N + 1, "52001.5,53001.5"},
      {"[displaydata]", 1, Q("ns")},
      {"[displaydata]", 2, "1.5,1,.25"},
      {"[displaydata]", 3, Q("S22")},
      {"[displaydata]", 4, Q("Phase")},
      {"[displaydata]", 5, Q("False")},
      {"[displaydata]", 6, Q("True")},
      {"[displaydata]", 7, Q("S12")},
      {"[displaydata]", 8, Q("False")},
      {"[displaydata]", 9, "101001.5,102001.5"},
      {"[displaydata]", 10, "103001.5,104001.5"},
      {"[displaydata]", 11, "105001.5,-106001.5"},
      {"[displaydata]", 12, "107001.5,108001.5"},
      {"[displaydata]", 13, "109001.5"},
      {"[displaydata]", 14, "101002.5,102002.5"},
      {"[displaydata]", 8 + 5 * N + 1, Q("deg")},
      {"[displaydata]", 8 + 5 * N + 2, "3,2,.5"},
      {"[markers]", 1, Q("True")},
      {"[markers]", 4, "11"},
      {"[markers]", 10, Q("True")},
      {"[markers]", 15, Q("True")},
      {"[markers]", 32, "88"},
      {"[markers]", 33, Q("True")},
      {"[limits]", 1, Q("True")},
      {"[limits]", 2, "12.5"},
      {"[limits]", 3, "1.25"},
      {"[limits]", 15, "16.25"},
      {"[limits]", 16, "1"},
      {"[limits]", 18, "2"},
      {"[limits]", 21, "1"},
      {"[limits]", 22, "0"},
      {"[limits]", 26, "2"},
      {"[display]", 1, "3"},
      {"[display]", 2, "197121"},
      {"[display]", 8, rt::CStr(platform::OleRgb(7, 14, 21))},
      {"[display]", 9, Q("Bench, port 1")},
      {"[display]", 10, "1"},
      {"[display]", 11, "0"},
      {"[display]", 13, Q("a, b, c")},
      {"[display]", 16, Q("")},
      {"[display]", 17, Q(" ")},
      {"[display]", 18, Q("True")},
      {"[display]", 19, rt::CStr(platform::OleRgb(8, 16, 24))},
      {"[display]", 21, rt::CStr(platform::OleRgb(10, 20, 30))},
      {"[interpolation]", 1, Q("True")},
      {"[interpolation]", 2, "2000000,34000000,5,8000000"},
      {"[interpolation]", 3, "612001.5,615001.5"},
      {"[interpolation]", 7, "600001.5,601001.5"},
      {"[interpolation]", 8, "630001.5,631001.5"},
      {"[interpolation]", 20, "626001.5,627001.5"},
      {"[interpolation]", 21, "612002.5,615002.5"},
      {"[interpolation]", 2 + 18 * M + 1,
       "636001.5,637001.5,642001.5,643001.5,638001.5,639001.5,640001.5,641001.5"},
      {"[interpolation]", 2 + 20 * M + 1, "652001.5,653001.5"},
      {"[calkit]", 1, Q("Kit A")},
      {"[calkit]", 2, Q("True")},
      {"[calkit]", 3, ".0125,4.25E-11,.0075,2.5E-11,1.5E-15,2.5E-27,-3.5E-36,4.5E-45"},
      {"[calkit]", 4, "1.5E-12"},
      {"[calkit]", 5, "1.25,.75"},
      {"[calkit]", 6, Q("True")},
      {"[calkit]", 8, "10,.5,-.5"},
      {"[calkit]", 9, "20,.5005,-.50025"},
      {"[calkit]", 209, Q("Kit B")},
      {"[calkit]", 210, Q("False")},
      {"[calkit]", 215, Q("False")},
      {"[calkit]", 417, Q("True")},
      {"[calkit]", 418, "10,.0625,.125,.1875,.25,.3125,.375,.4375,.5"},
      {"[calkit]", 619, "1"},
  };
  for (const Line& g : golden) {
    const size_t i = at.at(Q(g.section)) + g.offset;
    // Keeps a wrong offset near the end of the file from reading past the last line.
    ASSERT_LT(i, lines.size());
    EXPECT_EQ(lines[i], g.text) << g.section << " +" << g.offset;
  }
  // The last load row, held as 2.5E+09 Hz, in MHz.
  EXPECT_EQ(lines[at.at(Q("[calkit]")) + 208].rfind("2500,", 0), 0u);
}

// One file size to check: the two point counts and the four switches that add blocks. The name
// becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct CountCase {
  const char* name;
  int32_t n;
  int16_t m;
  bool refPlane, unknownThru, shortOpen1, shortOpen2;
};

class LineCount : public CalFile, public ::testing::WithParamInterface<CountCase> {};

// 796 + 46 N + 18 M, + 8 N (reference-plane table), + 3 N + 3 M (unknown
// thru), + 403 per short/open block; and each reads back without error.
TEST_P(LineCount, CalibrationFile) {
  const CountCase& c = GetParam();
  FillOptions o;
  o.n = c.n;
  o.m = c.m;
  o.refPlaneTable = c.refPlane;
  o.unknownThru = c.unknownThru;
  o.shortOpen1 = c.shortOpen1;
  o.shortOpen2 = c.shortOpen2;
  const std::string file = FilledFile(o);
  // For shortOpenBoth, with 11 points in both plans, this is 796 + 506 + 198 + 88 + 66 + 806 =
  // 2460 lines. The 403 of a short/open block are two tables of 201 rows and one line more.
  const size_t expected = 796 + 46 * c.n + 18 * c.m + (c.refPlane ? 8 * c.n : 0) +
                          (c.unknownThru ? 3 * c.n + 3 * c.m : 0) +
                          403 * ((c.shortOpen1 ? 1 : 0) + (c.shortOpen2 ? 1 : 0));
  EXPECT_EQ(SplitLines(file).size(), expected);
  // Read without the refresh, since the concern is that the reader consumes just as many lines as
  // the writer made.
  const sf::ReadOutcome r = Read(file, NoRefresh());
  EXPECT_EQ(r.kind, Kind::Read) << r.description;
}

// otherCalPlan and unknownThru have different counts for the two plans, so a block that uses the
// wrong one changes the total. maxPoints fills the per-point arrays to their full 10001 entries,
// while its calibration plan has a single point and thus no step.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LineCount,
    ::testing::Values(CountCase{"plain201", 201, 201, false, false, false, false},
                      CountCase{"otherCalPlan", 101, 201, false, false, false, false},
                      CountCase{"refPlaneTable", 51, 51, true, false, false, false},
                      CountCase{"unknownThru", 51, 21, false, true, false, false},
                      CountCase{"shortOpenPort1", 11, 11, false, false, true, false},
                      CountCase{"shortOpenBoth", 11, 11, true, true, true, true},
                      CountCase{"maxPoints", 10001, 1, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalFile, StatusFileHas146Plus4NLines) {
  FillOptions o;
  o.n = 201;
  FillState(o);
  // For 201 points that is 146 + 804 = 950 lines. The reference plane table and the unknown thru
  // stay switched on in the options, yet add nothing to the status form.
  EXPECT_EQ(SplitLines(WrittenStatus()).size(), 146u + 4 * 201);
}

// --- Round trip ------------------------------------------------------------

TEST_F(CalFile, EveryFieldRoundTrips) {
  FillState({});
  Graphs().UserLabels[2] = "say \"hi\"";  // the form cannot hold a quote
  const std::string file = Written();
  BackToDefaults();
  ASSERT_EQ(Read(file, NoRefresh()).kind, Kind::Read);
  // Equal bytes show that each value the file carries was read and kept. They cannot show a value
  // that writer and reader both put in the wrong place, which is what the checks below are for.
  EXPECT_EQ(Written(), file);

  // Where a few of the values landed.
  EXPECT_EQ(Cal().ErrorTerms[42][3], V(42, 4));
  // Number 650 is backup term 50, and index 4 is point 5, the last one of the calibration plan.
  EXPECT_EQ(Cal().ErrorTermsBackup[50][4], V(650, 5));
  EXPECT_EQ(CorrectedData().S22Im[6], V(507, 7));
  EXPECT_EQ(Enhancement().RefPlaneTable[10][2], V(310, 3));
  EXPECT_EQ(Traces().TraceDataF(4, 7, 2), static_cast<float>(V(408, 7)));
  EXPECT_EQ(sf::StateFile().TraceDataF2[3][7], static_cast<float>(V(409, 7)));
  EXPECT_EQ(Limits().LimitData(2, 1, 2), static_cast<float>(-V(206, 1)));
  EXPECT_EQ(CalKit().Kit1MData(200, 0), 2.5e9f);
  EXPECT_EQ(Graphs().UserLabels[0], "a, b, c");
  EXPECT_EQ(Graphs().UserLabels[2], "say 'hi'");
  EXPECT_EQ(Graphs().DisplayOption, 3);
  EXPECT_EQ(Markers().MarkerSetup(8).Point, 88);
  const FileControlsState& c = FileControls();
  // The boxes hold formatted text, so a read does not bring back the text that was saved: "12.5
  // dB" goes out as 12.5 and returns with four decimals. The last box is 13 * 1.25 = 16.25.
  EXPECT_EQ(c.LimitsSetText[0], "12.5000");
  EXPECT_EQ(c.LimitsSetText[13], "16.2500");
  EXPECT_EQ(c.LabelText, "Bench, port 1");
  // The read also fills the form's controls, here the list of the five user labels with the first
  // one selected.
  ASSERT_EQ(c.LabList.size(), 5u);
  EXPECT_EQ(c.LabList[0], "a, b, c");
  EXPECT_EQ(c.LabListIndex, 0);
  EXPECT_EQ(c.DisplayParaCheck1, 1);
  EXPECT_EQ(c.EnhanceParaCheck5, 1);
  // The box shows two decimals of the loss of 0.375; the state itself keeps the full value.
  EXPECT_EQ(c.EnhanceParaText7, "0.38");
  EXPECT_EQ(c.CalKitFormCheck3, 1);
  EXPECT_EQ(ColourSlot(10), platform::OleRgb(10, 20, 30));
}

// The top of the Double range, which 15 digits round beyond: what the writer
// writes, the reader takes back.
// The largest term the file takes comes back to the bit.
TEST_F(CalFile, TopOfTheTermRangeRoundTrips) {
  constexpr double kMax = sf::values::kData;
  FillState({});
  Cal().ErrorTerms[term::EDRe][2] = kMax;
  Cal().ErrorTerms[term::EDIm][2] = -kMax;
  // One step below the limit is closer to kMax than the written digits can tell, so it is expected
  // back as kMax itself. The two terms above lie on the limit with both signs.
  Cal().ErrorTermsBackup[7][1] = std::nextafter(kMax, 0.0);
  const std::string file = Written();
  BackToDefaults();
  ASSERT_EQ(Read(file, NoRefresh()).kind, Kind::Read);
  EXPECT_EQ(Cal().ErrorTerms[term::EDRe][2], kMax);
  EXPECT_EQ(Cal().ErrorTerms[term::EDIm][2], -kMax);
  EXPECT_EQ(Cal().ErrorTermsBackup[7][1], kMax);
  // Holds although one backup term has moved by a step, because both values have the same text.
  EXPECT_EQ(Written(), file);
}

TEST_F(CalFile, StatusFileKeepsPlanCalibrationAndMemories) {
  FillState({});
  const std::string status = WrittenStatus();
  BackToDefaults();
  // The limit pairs are read over the points in force.
  Plan().NumPoints = 7;
  // These four differ both from the filled state and from what a read of the full file would give,
  // so they show whether the status form touches them. Graph 1 was filled with a valid memory of
  // S12, and point 3 of that memory with 103003.5.
  Graphs().GraphSetup(1).MemoryValid = false;
  Graphs().GraphSetup(1).MemoryParameter = "S21";
  Graphs().MemoryData(1, 3, 1) = -4.25;
  Traces().TraceData(2, 5, 2) = 8.75;
  // Taken after the four changes, so that the last check compares the state just before the read
  // with the state after it.
  const std::string before = Written();

  ASSERT_EQ(Read(status, NoRefresh()).kind, Kind::Read);
  EXPECT_FALSE(Graphs().GraphSetup(1).MemoryValid);
  EXPECT_EQ(Graphs().GraphSetup(1).MemoryParameter, "S21");
  EXPECT_EQ(Graphs().MemoryData(1, 3, 1), -4.25);
  EXPECT_EQ(Traces().TraceData(2, 5, 2), 8.75);
  EXPECT_FALSE(Cal().CalOn);
  EXPECT_EQ(Cal().ErrorTerms[12][0], 0);
  // The default start of 300 kHz is still there; the filled state had 1.5 MHz.
  EXPECT_EQ(Plan().FreqStart, 300000);
  // What the status form holds was read.
  EXPECT_EQ(Graphs().GraphSetup(1).Units, "ns");
  EXPECT_EQ(Limits().LimitData(3, 7, 1), static_cast<float>(V(305, 7)));
  EXPECT_EQ(Markers().MarkerSetup(3).Point, 33);
  // Guards against a reader that accepts the file and does nothing, which would pass the checks
  // for unchanged values.
  EXPECT_NE(Written(), before);
}

// --- Order, foreign and short files ------------------------------------------

TEST_F(CalFile, SectionsInAnotherOrderReadTheSame) {
  const std::string file = FilledFile();
  const auto lines = SplitLines(file);
  // Cut into sections; [sweepplan] and [calibration] stay first and
  // [calkit], which ends at "EOF" or a short/open flag, last; the rest comes
  // in reverse order.
  std::vector<std::vector<std::string>> sections;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    if (lines[i].front() == '"' && lines[i][1] == '[') sections.emplace_back();
    sections.back().push_back(lines[i]);
  }
  ASSERT_EQ(sections.size(), 14u);
  std::vector<std::string> shuffled = {lines[0]};
  // The point count in [sweepplan] sets the length of the per-point blocks, so it has to be known
  // before them.
  for (size_t s : {0, 1}) shuffled.insert(shuffled.end(), sections[s].begin(), sections[s].end());
  // The test lowers s before the body runs: with 14 sections the body sees 12 down to 2. Sections
  // 0 and 1 are already placed, and 13, [calkit], follows after the loop.
  for (size_t s = sections.size() - 1; s-- > 2;)
    shuffled.insert(shuffled.end(), sections[s].begin(), sections[s].end());
  shuffled.insert(shuffled.end(), sections.back().begin(), sections.back().end());
  shuffled.push_back(Q("EOF"));
  const sf::ReadOutcome r = Read(JoinLines(shuffled), NoRefresh());
  ASSERT_EQ(r.kind, Kind::Read) << r.description;
  // The writer always uses its own order, so the same bytes as the original mean the same state.
  EXPECT_EQ(Written(), file);
}

// [errorterms] may come after [display]; when it does not come at all the
// file is refused at its end and the display state read meanwhile is not
// put in force either: a refused file changes nothing.
TEST_F(CalFile, KindWithoutItsTermsAfterTheDisplayChangesNothing) {
  const auto lines = SplitLines(FilledFile());
  std::vector<std::string> cut;
  bool inTerms = false;
  for (const std::string& l : lines) {
    // Decided anew at each section word, so the cut takes the word [errorterms] and its lines up
    // to the next section, 176 lines with 7 points.
    if (l.front() == '"' && l[1] == '[') inTerms = l == Q("[errorterms]");
    if (!inTerms) cut.push_back(l);
  }
  // Makes sure something was removed; without this a renamed section would leave the file whole
  // and the test would check nothing.
  ASSERT_LT(cut.size(), lines.size());
  const std::string before = Written();
  const sf::ReadOutcome r = Read(JoinLines(cut), NoRefresh());
  EXPECT_EQ(r.kind, Kind::FirstTreatmentError);
  EXPECT_EQ(r.description.rfind("Section [errorterms] missing (", 0), 0u) << r.description;
  EXPECT_EQ(Written(), before);
}

TEST_F(CalFile, TavrinLinkFileKeepsTheDisplayState) {
  FillState({});
  // These three have more digits than a Single keeps, so the two dialects write them differently:
  // 2.123456789 becomes 2.1234567 in one and stays whole in the other.
  Enhancement().RefPlane = 0.0123456789;
  Enhancement().RefPlaneSet.S21Length = 2.123456789;
  CalKit().Kit1ShortDelay = 4.123456789e-11;
  // Both dialects are written from the same state before the reset, so a difference between them
  // comes from the writer.
  const std::string tavrin = Written();
  const std::string link = Written(sf::Dialect::TavrinLink);
  BackToDefaults();

  const auto lines = SplitLines(link);
  std::vector<std::string> words;
  for (const auto& [word, at] : SectionLines(lines)) words.push_back(word);
  std::sort(words.begin(), words.end());
  std::vector<std::string> expected = {
      Q("[TDR]"),           Q("[calibration]"), Q("[calkit]"),
      Q("[enhancement]"),   Q("[errorterms]"),  Q("[extrasynthsettling]"),
      Q("[interpolation]"), Q("[sweepplan]"),   Q("[systemimpedance]"),
      Q("[memorytraces]")};  // TavrinLink's memory traces, as one is stored
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(words, expected);
  const auto at = SectionLines(lines);
  // Single precision where TavrinLink holds Singles (with the digits that
  // bring the Single back), double elsewhere.
  EXPECT_EQ(lines[at.at(Q("[enhancement]")) + 14], ".012345679,5E-10");
  EXPECT_EQ(lines[at.at(Q("[enhancement]")) + 15], "1.5E-09,3.5E-09");
  EXPECT_EQ(lines[at.at(Q("[enhancement]")) + 16], "2.1234567,4.5E-09");
  EXPECT_EQ(SplitLines(tavrin)[SectionLines(SplitLines(tavrin)).at(Q("[enhancement]")) + 16],
            "2.123456789,4.5E-09");
  EXPECT_EQ(lines[at.at(Q("[calkit]")) + 3].substr(0, 20), ".0125,4.1234568E-11,");

  // The main program's reader takes it and leaves its display alone.
  Graphs().DisplayOption = 2;
  // Values unlike those the state was filled with, set after the reset: slot 1 was 197121 and the
  // units "ns". If the reader put display values from anywhere in force, these would be lost.
  ColourSlot(1) = 0x123456;
  Graphs().GraphSetup(1).Units = "U";
  Graphs().UserLabels[0] = "keep";
  Limits().LimitsActive = true;
  ASSERT_EQ(Read(link).kind, Kind::Read);
  EXPECT_EQ(Graphs().DisplayOption, 2);
  EXPECT_EQ(ColourSlot(1), 0x123456);
  EXPECT_EQ(Graphs().GraphSetup(1).Units, "U");
  EXPECT_EQ(Graphs().UserLabels[0], "keep");
  EXPECT_TRUE(Limits().LimitsActive);
  // The other half of the check: plan, terms and kit do come from the file, up to the last term at
  // the last point.
  EXPECT_EQ(Plan().NumPoints, 7);
  EXPECT_EQ(Cal().ErrorTerms[53][6], V(53, 7));
  EXPECT_EQ(CalKit().Kit2Name, "Kit B");
}

TEST_F(CalFile, TavrinLinkFileErrorsAreAllFirstTreatment) {
  const std::string link = FilledFile({}, sf::Dialect::TavrinLink);
  const auto lines = SplitLines(link);
  // FilledFile has returned to the defaults, so this is the state that has to survive all four
  // cuts. It is not reset in between, as none of the reads may change it.
  const std::string before = Written();
  // Keeps the header with the plan line, half the file, all but 300 lines, and all but the last
  // line. Even with that one line missing the file is refused as a whole.
  for (size_t keep : {size_t{3}, lines.size() / 2, lines.size() - 300, lines.size() - 1}) {
    std::vector<std::string> cut(lines.begin(), lines.begin() + static_cast<long>(keep));
    EXPECT_EQ(Read(JoinLines(cut)).kind, Kind::FirstTreatmentError) << keep;
    EXPECT_EQ(Written(), before) << keep;
  }
}

TEST_F(CalFile, TavrinLinkReaderPassesOverWindowSections) {
  const std::string file = FilledFile();
  // The file holds a non-default value for nearly everything checked below, so a default found
  // afterwards means the section was passed over, and a filled value that it was read.
  ASSERT_EQ(Read(file, NoRefresh(sf::Dialect::TavrinLink)).kind, Kind::Read);
  EXPECT_EQ(Enhancement().RefPlaneMode, 0);      // [enhancedrefplane] passed over
  EXPECT_FALSE(Limits().LimitsActive);           // [limits] values passed over
  EXPECT_EQ(ColourSlot(9), kDefaultColours[8]);  // last three colours passed over
  EXPECT_EQ(FileControls().LabelText, "");       // read, not kept
  EXPECT_EQ(Graphs().UserLabels[1], "two");
  EXPECT_EQ(Graphs().DisplayOption, 3);
  EXPECT_EQ(ColourSlot(7), platform::OleRgb(7, 14, 21));
  EXPECT_EQ(Markers().MarkerSetup(2).Point, 22);
  // Only the calibration form.
  EXPECT_EQ(Read(WrittenStatus(), NoRefresh(sf::Dialect::TavrinLink)).kind, Kind::InvalidHeader);
}

// A [display] that ends after ShowGraphValues, followed by [interpolation]:
// no error, the remaining colours and the [interpolation] values untouched.
TEST_F(CalFile, ShortDisplayEndsAtInterpolation) {
  auto lines = SplitLines(FilledFile());
  const size_t display = SectionLines(lines).at(Q("[display]"));
  // Offsets 19 to 21 are the last three colours, slots 8 to 10. The assertion after it confirms
  // that the next section now follows directly on ShowGraphValues.
  lines.erase(lines.begin() + static_cast<long>(display + 19),
              lines.begin() + static_cast<long>(display + 22));
  ASSERT_EQ(lines[display + 19], Q("[interpolation]"));
  // A copy of the default plan, to compare with after the read. The file says 5 points from 2 MHz,
  // so taking over [interpolation] would show.
  const CalPlanRecord plan = Cal().CalPlan;

  ASSERT_EQ(Read(JoinLines(lines)).kind, Kind::Read);
  EXPECT_TRUE(Graphs().ShowGraphValues);
  EXPECT_EQ(ColourSlot(7), platform::OleRgb(7, 14, 21));
  EXPECT_EQ(ColourSlot(8), kDefaultColours[7]);
  EXPECT_EQ(ColourSlot(10), kDefaultColours[9]);
  EXPECT_EQ(Cal().CalPlan.CalNumPoints, plan.CalNumPoints);
  EXPECT_EQ(Cal().CalPlan.CalFreqStart, plan.CalFreqStart);
  EXPECT_FALSE(Cal().CalInterpolated);
  EXPECT_EQ(CalKit().Kit1Name, "Kit A");  // [calkit] after it is read
}

// --- Refusals ------------------------------------------------------------

struct PlanCase {
  // start and stop are texts because they go into the file as they stand, in either number form.
  const char* name;
  const char* start;
  const char* stop;
  Kind kind;
};

class PlanLimit : public CalFile, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanLimit, PlanBeyondTheInstrumentIsRefused) {
  auto lines = SplitLines(FilledFile());
  const size_t plan = SectionLines(lines).at(Q("[sweepplan]")) + 1;
  // Items 3, 4 and 5 of the plan line are start, stop and step, counted from 0. All three are
  // changed together so that the plan stays consistent and the limit is what decides.
  ReplaceItem(lines, plan, 3, GetParam().start);
  ReplaceItem(lines, plan, 4, GetParam().stop);
  // The step that joins them over the file's 7 points.
  ReplaceItem(lines, plan, 5,
              rt::CStr((rt::Val(GetParam().stop) - rt::Val(GetParam().start)) / 6));
  const std::string before = Written();
  ui.backend.AutoAcknowledgeOkOnly(true);
  rt::TextReader in(JoinLines(lines), "x.cal");
  // Unlike ReadCalStatus, this one reports to the user, so the test looks at the dialogs shown and
  // not at a returned outcome. The name given to the reader turns up in the message.
  sf::ReadCalStatusFile(in);
  const auto& shown = ui.backend.Shown();
  if (GetParam().kind == Kind::NotForInstrument) {
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].prompt.rfind(
                  "Cal file not for this instrument. No cal file will be read.\n\nPlan above the "
                  "instrument's 6020 MHz (x.cal, line 3: \"",
                  0),
              0u)
        << shown[0].prompt;
    EXPECT_EQ(shown[0].title, "");
    EXPECT_EQ(shown[0].style, platform::ui::vbOKOnly);
    EXPECT_EQ(Written(), before);  // a refused file changes nothing
  } else {
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Plan().FreqStop, rt::Val(GetParam().stop));
  }
}

// From 1 MHz to 6020 MHz in 6 steps is 1003166666.67 Hz a step, rounded up to 1003166670, which
// ends at 6020000020 Hz. Those 20 Hz above the limit are accepted. A stop 40 Hz above it cannot
// come from such rounding and is refused.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlanLimit,
    ::testing::Values(PlanCase{"stop8GHz", "1500000", "8E+09", Kind::NotForInstrument},
                      PlanCase{"startAboveMax", "6.03E+09", "6.04E+09", Kind::NotForInstrument},
                      PlanCase{"stopAtMax", "1500000", "6.02E+09", Kind::Read},
                      // The plan entry's step, rounded up to 10 Hz over 6 steps.
                      PlanCase{"stopOfARoundedStep", "1000000", "6020000020", Kind::Read},
                      PlanCase{"stopBeyondARoundedStep", "1000000", "6020000040",
                               Kind::NotForInstrument}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalFile, InvalidHeaderChangesNothing) {
  auto lines = SplitLines(FilledFile());
  // Only the version word is changed; the rest is a file that would read, so the refusal rests on
  // the header alone.
  lines[0] = Q("calfile03");
  const std::string before = Written();
  ui.backend.AutoAcknowledgeOkOnly(true);
  rt::TextReader in(JoinLines(lines), "x.cal");
  sf::ReadCalStatusFile(in);
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "Not a Valid Cal File (invalid header)");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Load Cal");
  EXPECT_EQ(ui.backend.Shown()[0].style, platform::ui::vbExclamation);
  EXPECT_EQ(Written(), before);
}

// --- Truncation -------------------------------------------------------------

// A file cut at every section and in the middle of each, and just before its
// "EOF": each is refused with the file and line, and nothing changes.
TEST_F(CalFile, TruncatedFileChangesNothing) {
  const std::string file = FilledFile();
  const auto lines = SplitLines(file);
  const auto at = SectionLines(lines);
  // A cut is the number of lines kept. The first keeps everything but "EOF".
  std::vector<size_t> cuts = {lines.size() - 1};
  std::vector<size_t> starts;
  for (const auto& [word, line] : at) starts.push_back(line);
  // The map gives the sections in the order of their words, while the cuts below need neighbours
  // in the file. The line of "EOF" is added as the end of the last section.
  std::sort(starts.begin(), starts.end());
  starts.push_back(lines.size() - 1);
  for (size_t s = 0; s + 1 < starts.size(); ++s) {
    cuts.push_back(starts[s] + 1);                        // just the section word
    cuts.push_back((starts[s] + starts[s + 1] + 1) / 2);  // the middle
    cuts.push_back(starts[s + 1]);                        // the whole section, no more
  }
  const size_t display = at.at(Q("[display]"));
  // Keeps the section word, the display option and the seven colours, and ends before the label
  // text.
  cuts.push_back(display + 9);  // the seven colours, no more
  cuts.push_back(at.at(Q("[calkit]")) + 100);
  const std::string defaults = Written();

  for (size_t keep : cuts) {
    SCOPED_TRACE("lines kept: " + std::to_string(keep));
    // Each cut starts from the defaults and with an empty record of dialogs, so that a state left
    // by one cut does not fail those after it and the count of one message holds.
    BackToDefaults();
    std::vector<std::string> cut(lines.begin(), lines.begin() + static_cast<long>(keep));
    ui.backend.Clear();
    ui.backend.AutoAcknowledgeOkOnly(true);
    rt::TextReader in(JoinLines(cut), "cut.cal");
    sf::ReadCalStatusFile(in);
    const auto shown = ui.backend.ShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Not a Valid Cal File (", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("(cut.cal, line "), std::string::npos) << shown[0];
    // The message must not speak of defaults being loaded, since the state is left as it was.
    EXPECT_EQ(shown[0].find("default"), std::string::npos) << shown[0];
    EXPECT_EQ(ui.backend.Shown()[0].title, "Load Cal");
    EXPECT_EQ(Written(), defaults);
  }
}

// --- Counts and indices ---------------------------------------------------------

struct RangeCase {
  // One item of a good file is replaced by text and the refusal described: kind is the treatment
  // expected and error the start of its text. item counts from 0 within the line.
  const char* name;
  const char* section;
  size_t line;  // from the section word
  size_t item;
  const char* text;
  Kind kind;
  const char* error;  // start of the description
};

class OutOfRange : public CalFile, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(OutOfRange, RefusedBeforeUse) {
  const RangeCase& c = GetParam();
  auto lines = SplitLines(FilledFile());
  // An index from 0, while messages count from 1, hence the + 1 further down.
  const size_t at = SectionLines(lines).at(Q(c.section)) + c.line;
  ReplaceItem(lines, at, c.item, c.text);
  const std::string before = Written();
  const sf::ReadOutcome r = Read(JoinLines(lines));
  EXPECT_EQ(r.kind, c.kind);
  EXPECT_EQ(r.description.rfind(c.error, 0), 0u) << r.description;
  // The line the changed item stands on (counted from 1).
  const std::string where = "(test.cal, line " + std::to_string(at + 1);
  const size_t found = r.description.find(where);
  ASSERT_NE(found, std::string::npos) << r.description;
  EXPECT_NE(std::string(":)").find(r.description[found + where.size()]), std::string::npos)
      << r.description;
  if (c.kind == Kind::FirstTreatmentError) {
    EXPECT_EQ(Written(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, OutOfRange,
    ::testing::Values(RangeCase{"zeroPoints", "[sweepplan]", 1, 0, "0", Kind::FirstTreatmentError,
                                "Subscript out of range"},
                      RangeCase{"negativePoints", "[sweepplan]", 1, 0, "-5",
                                Kind::FirstTreatmentError, "Subscript out of range"},
                      RangeCase{"points10002", "[sweepplan]", 1, 0, "10002",
                                Kind::FirstTreatmentError, "Subscript out of range"},
                      RangeCase{"points40000", "[sweepplan]", 1, 0, "40000",
                                Kind::FirstTreatmentError, "Subscript out of range"},
                      RangeCase{"pointsBeyondLong", "[sweepplan]", 1, 0, "1E+10",
                                Kind::FirstTreatmentError, "Overflow"},
                      RangeCase{"bandwidthIndex11", "[enhancement]", 1, 0, "11",
                                Kind::FirstTreatmentError, "Subscript out of range"},
                      RangeCase{"bandwidthIndexNegative", "[enhancement]", 1, 0, "-1",
                                Kind::FirstTreatmentError, "Subscript out of range"},
                      RangeCase{"markerPoint10002", "[markers]", 4, 0, "10002",
                                Kind::FirstTreatmentError, "Subscript out of range"},
                      RangeCase{"markerPointNegative", "[markers]", 8, 0, "-3",
                                Kind::FirstTreatmentError, "Subscript out of range"},
                      RangeCase{"limitBoxState3", "[limits]", 17, 0, "3", Kind::FirstTreatmentError,
                                "Invalid property value"},
                      RangeCase{"activeChannel5", "[display]", 1, 0, "5", Kind::FirstTreatmentError,
                                "Subscript out of range"},
                      RangeCase{"activeChannel0", "[display]", 1, 0, "0", Kind::FirstTreatmentError,
                                "Subscript out of range"},
                      RangeCase{"labelBoxState7", "[display]", 10, 0, "7",
                                Kind::FirstTreatmentError, "Invalid property value"},
                      RangeCase{"calPoints10002", "[interpolation]", 2, 2, "10002",
                                Kind::FirstTreatmentError, "Subscript out of range"},
                      RangeCase{"calPointsNegative", "[interpolation]", 2, 2, "-1",
                                Kind::FirstTreatmentError, "Subscript out of range"},
                      RangeCase{"singleOverflow", "[TDR]", 2, 0, "1E+39", Kind::FirstTreatmentError,
                                "Overflow"},
                      RangeCase{"notANumber", "[errorterms]", 3, 1, "x1", Kind::FirstTreatmentError,
                                "Type mismatch"},
                      RangeCase{"flagNotAFlag", "[calibration]", 2, 0, "\"Yes\"",
                                Kind::FirstTreatmentError, "Type mismatch"}),
    [](const auto& info) { return std::string(info.param.name); });

// The point count read refuses a file whose blocks it would overrun: the
// file says 10001 points but holds 7.
TEST_F(CalFile, CountLargerThanTheBlocksIsAnError) {
  auto lines = SplitLines(FilledFile());
  // 10001 is itself an allowed count, as the maxPoints file shows, so the range check on the count
  // cannot be what stops this one.
  ReplaceItem(lines, SectionLines(lines).at(Q("[sweepplan]")) + 1, 0, "10001");
  const std::string before = Written();
  EXPECT_EQ(Read(JoinLines(lines)).kind, Kind::FirstTreatmentError);
  EXPECT_EQ(Written(), before);
}

// --- Clamps and derivations -------------------------------------------------------

struct ClampCase {
  // text replaces the whole line, so it suits lines with a single value. value is called after the
  // read to fetch what was kept, as a double whatever the type of the field.
  const char* name;
  const char* section;
  size_t line;
  const char* text;
  double expected;
  double (*value)();
};

class Clamp : public CalFile, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(Clamp, ValueIsHeldToItsRange) {
  const ClampCase& c = GetParam();
  auto lines = SplitLines(FilledFile());
  lines[SectionLines(lines).at(Q(c.section)) + c.line] = c.text;
  // Each case has to be read without error; a value in range is not a reason to refuse the file.
  ASSERT_EQ(Read(JoinLines(lines), NoRefresh()).kind, Kind::Read);
  EXPECT_EQ(c.value(), c.expected);
}

// Plain functions, because the case table holds function pointers.
double Er() { return Enhancement().RefPlaneEr; }
double Settling() { return Senders().ExtraSynthSettling; }

INSTANTIATE_TEST_SUITE_P(
    Ranges, Clamp,
    // A dielectric constant the windows take (up to 625) loads back as saved.
    ::testing::Values(ClampCase{"er100", "[enhancement]", 20, "100", 100, Er},
                      ClampCase{"er625", "[enhancement]", 20, "625", 625, Er},
                      ClampCase{"er7", "[enhancement]", 20, "7", 7, Er},
                      ClampCase{"settling12", "[extrasynthsettling]", 1, "12", 12, Settling}),
    [](const auto& info) { return std::string(info.param.name); });

// Offset length from the phase step of the last two rows of a table:
// d = phase(200) - phase(201) in degrees, into -180..180, to radians, per Hz,
// over 4 pi, times c.
double ExpectedOffset(const KitStandardTable& t) {
  // Column 1 is the real part and column 2 the imaginary part. Rows count from 0 here, so 199 and
  // 200 are the 200th and 201st of the formula.
  auto phase = [&](int r) { return std::atan2(t(r, 2), t(r, 1)) * 180 / std::numbers::pi; };
  // With the default phases d is 18 degrees over 10 MHz, which gives about 0.749 m. Across the
  // seam, 175 and -170 give 345, which is brought to -15 and so to about -0.625 m; without this
  // step the length would be far too large and of the wrong sign.
  double d = phase(199) - phase(200);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d * std::numbers::pi / 180 / (static_cast<double>(t(200, 0)) - t(199, 0)) /
         (4 * std::numbers::pi) * 299792458;
}

TEST_F(CalFile, ShortOpenTablesReplaceTheModels) {
  FillOptions o;
  o.shortOpen1 = o.shortOpen2 = true;
  FillState(o);
  // Copies of the tables as filled, since the state they come from is reset before the read.
  const auto short1 = std::make_unique<KitStandardTable>(CalKit().Kit1ShortData);
  const auto open1 = std::make_unique<KitStandardTable>(CalKit().Kit1OpenData);
  const auto open2 = std::make_unique<KitStandardTable>(CalKit().Kit2OpenData);
  const std::string file = Written();
  BackToDefaults();
  // Read with the refresh, because the delays checked at the end are derived there.
  ASSERT_EQ(Read(file).kind, Kind::Read);
  const CalKitState& k = CalKit();
  EXPECT_TRUE(k.Kit1ShortOpenData);
  EXPECT_TRUE(k.Kit2ShortOpenData);
  // The tables take the place of the fitted models, so the coefficients read earlier from the same
  // file, 1.5E-12 for this one, have to end at zero.
  EXPECT_EQ(k.Kit1ShortL, 0);
  EXPECT_EQ(k.Kit1OffLoss1, 0);
  EXPECT_EQ(k.Kit1OffLoss2, 0);
  EXPECT_EQ(k.Kit1CF0, 0);
  EXPECT_EQ(k.Kit1CF3, 0);
  EXPECT_EQ(k.Kit2CF1, 0);
  EXPECT_EQ(k.Kit2ShortL, 0);
  // The tolerance is relative because the offsets can be negative and are held in single
  // precision. The short's offset is Koff2 and the open's is Koff; the two open tables are the
  // ones that cross the seam, in opposite directions.
  EXPECT_NEAR(k.Kit1Koff2, ExpectedOffset(*short1), 1e-5 * std::abs(ExpectedOffset(*short1)));
  EXPECT_NEAR(k.Kit1Koff, ExpectedOffset(*open1), 1e-5 * std::abs(ExpectedOffset(*open1)));
  EXPECT_NEAR(k.Kit2Koff, ExpectedOffset(*open2), 1e-5 * std::abs(ExpectedOffset(*open2)));
  EXPECT_EQ(k.Kit1ShortData(150, 1), (*short1)(150, 1));
  EXPECT_EQ(k.Kit2OpenData(200, 0), (*open2)(200, 0));
  // The refresh derives the delays from the lengths.
  EXPECT_DOUBLE_EQ(k.Kit1ShortDelay, k.Kit1Koff2 / 299792458.0);
  EXPECT_EQ(FileControls().CalKitFormCheck4, 1);
  EXPECT_EQ(FileControls().CalKitFormCheck5, 1);
}

// Port-2 tables alone are written after a "False" for port 1, so that they
// come back into port 2.
TEST_F(CalFile, PortTwoShortOpenAloneComesBackToPortTwo) {
  FillOptions o;
  o.shortOpen2 = true;
  const std::string file = FilledFile(o);
  // The last + 1 is the "False" line that stands for port 1, giving 1704 lines in all.
  EXPECT_EQ(SplitLines(file).size(), 796 + 46 * 7 + 18 * 5 + 8 * 7 + 3 * 7 + 3 * 5 + 403 + 1u);
  ASSERT_EQ(Read(file).kind, Kind::Read);
  EXPECT_FALSE(CalKit().Kit1ShortOpenData);
  EXPECT_TRUE(CalKit().Kit2ShortOpenData);
  EXPECT_EQ(CalKit().Kit1ShortL, 1.5e-12);  // port 1 keeps its model
  // Zero because the tables replaced the model; the file itself carries 2.5E-12 for port 2.
  EXPECT_EQ(CalKit().Kit2ShortL, 0);
}

// A file without short/open blocks leaves neither port with tables from
// before, and a mid-file "EOF" elsewhere is passed over.
TEST_F(CalFile, NoShortOpenBlockClearsBothPorts) {
  auto lines = SplitLines(FilledFile());
  // Puts an "EOF" right before [TDR]. That the window type is read at the end shows the reader
  // went on past it.
  lines.insert(lines.begin() + static_cast<long>(SectionLines(lines).at(Q("[TDR]"))), Q("EOF"));
  // Set after FilledFile has returned to the defaults, so only the read can clear them. Tables
  // left marked as in use would go on replacing the models of the newly loaded kit.
  CalKit().Kit2ShortOpenData = CalKit().Kit2ShortOpenFlag = true;
  CalKit().Kit1ShortOpenData = true;
  ASSERT_EQ(Read(JoinLines(lines)).kind, Kind::Read);
  EXPECT_FALSE(CalKit().Kit1ShortOpenData);
  EXPECT_FALSE(CalKit().Kit2ShortOpenData);
  EXPECT_EQ(TimeDomain().TDWindow, "KaiserB");
}

TEST_F(CalFile, EqualFrequenciesInTheLastRowsAreAnError) {
  FillOptions o;
  o.shortOpen1 = true;
  FillState(o);
  // The offset divides by the difference of these two frequencies, which would now be zero.
  CalKit().Kit1OpenData(200, 0) = CalKit().Kit1OpenData(199, 0);
  const std::string file = Written();
  // The open table's last row, just before "EOF".
  const auto lines = SplitLines(file);
  // The count of lines is also the number of the "EOF" line when counted from 1, so the last table
  // row stands on eof - 1. Row 199 is at 200 * 10 MHz, the 2000 MHz named in the message.
  const size_t eof = lines.size();  // "EOF" is the last line; port 2 has no block
  BackToDefaults();
  // The reset comes first, so the comparison at the end is with the defaults and not with the
  // state that made the file.
  const std::string before = Written();
  const sf::ReadOutcome r = Read(file);
  EXPECT_EQ(r.kind, Kind::FirstTreatmentError);
  // Which file and line, as every other refusal.
  // A table in use rises in frequency.
  EXPECT_EQ(r.description.rfind("table frequency 2000 MHz not above the row before (test.cal, line " +
                                    std::to_string(eof - 1) + ")",
                                0),
            0u)
      << r.description;
  EXPECT_EQ(Written(), before);
}

}  // namespace
