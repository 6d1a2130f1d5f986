// Plan files: the reader on small texts, the three "Get plan from file"
// boxes through the open dialog, and the band-change list as the
// instrument receives it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/textfile.h"
#include "siggen/FreqGen2.h"
#include "siggen/plans.h"
#include "siggen_fixture.h"

namespace plantest {

namespace fs = std::filesystem;
using siggen::PlanKind;
using siggen::PlanRead;
using siggentest::Bytes;

// Nine CRLF lines with the level and dwell values on lines of their own and a blank after each
// comma, the layout that both the reader and the box tests take as a good plan.
const char* kNineLines =
    "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n-5\r\n[DWELL]\r\n200\r\n[PLAN]\r\n1, 1000\r\n2, 1500.5\r\n3, "
    "2000\r\n";

// Rows are numbered from 1 and all hold the same frequency, written with six decimals, such as
// "1,1000.000000". It serves the row-limit cases, where only the number of rows matters.
std::string Rows(int n, double mhz) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + "," + std::to_string(mhz) + "\n";
  return s;
}

// ------------------------------------------------------------ the reader

struct ReadCase {
  // One plan text and what reading it should leave behind. For a complex plan the expected list
  // runs row by row, phase then level, so {90, 10, 400, -5} is two rows.
  const char* name;
  PlanKind kind;
  std::string text;
  PlanRead result;
  int count;                  // the kind's count afterwards (-1: not set)
  std::vector<double> first;  // leading list values (Hz, dBm or phase, level pairs)
  double head = 0;            // [LEVEL] or [FREQUENCY] Hz as stored (0: not checked)
  int dwell = 0;              // 0: not checked
};

// Returns the same object on each call, reset to defaults, so a reference from an earlier call
// sees the reset too. The counts start at -1, which no successful read stores, to tell an
// untouched count from an empty plan.
siggen::SigGenPlan& FreshPlan() {
  static auto plan = std::make_unique<siggen::SigGenPlan>();
  *plan = siggen::SigGenPlan{};
  plan->FreqCount = plan->LevelCount = plan->ComplexCount = -1;
  return *plan;
}

class ReadPlanCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadPlanCases, StoresWhatTheFileHolds) {
  const ReadCase& c = GetParam();
  siggen::SigGenPlan& p = FreshPlan();
  rt::TextReader r(c.text, "plan.dat");
  // The last argument is the upper frequency limit in MHz. The assertion ends the test on a wrong
  // result, since the lists would then mean nothing.
  ASSERT_EQ(siggen::ReadPlan(r, c.kind, p, 8192), c.result);
  const int count = c.kind == PlanKind::Frequency ? p.FreqCount
                    : c.kind == PlanKind::Level   ? p.LevelCount
                                                  : p.ComplexCount;
  EXPECT_EQ(count, c.count);
  for (size_t i = 0; i < c.first.size(); ++i) {
    // For a complex plan, i / 2 picks the row and i % 2 the phase or level: entry 3 is the level
    // of the second row.
    const double got = c.kind == PlanKind::Frequency ? p.FreqList[i]
                       : c.kind == PlanKind::Level   ? p.LevelList[i]
                                                     : p.ComplexList[i / 2][i % 2];
    EXPECT_DOUBLE_EQ(got, c.first[i]) << "entry " << i;
  }
  if (c.head != 0) {
    const double head = c.kind == PlanKind::Frequency ? p.FreqPlanLevel
                        : c.kind == PlanKind::Level   ? p.LevelPlanFreq
                                                      : p.ComplexPlanFreq;
    EXPECT_DOUBLE_EQ(head, c.head);
  }
  if (c.dwell != 0) {
    const int dwell = c.kind == PlanKind::Frequency ? p.FreqPlanDwell
                      : c.kind == PlanKind::Level   ? p.LevelPlanDwell
                                                    : p.ComplexPlanDwell;
    EXPECT_EQ(dwell, c.dwell);
  }
}

const std::string kFreqHead = "[FREQUENCYSWEEP]\n[PLAN]\n";
// A run of n blanks, for the cases where the exact length decides how a row is split.
std::string B(int n) { return std::string(static_cast<size_t>(n), ' '); }

// A single row still sets the count to 1, while a text of the wrong kind leaves it at -1. Levels
// are held to -20 to 10 dBm, with 6 as the top at 4000 MHz, so a row of 12 becomes 10 at 2000 MHz
// and 6 at 4000. Dwells of 10 become 26, or 20 in a complex plan, and 70000 becomes 65500. A phase
// of 400 is kept as it is, but one negative phase anywhere makes the whole text not of this kind.
// 9001 rows are still accepted.
INSTANTIATE_TEST_SUITE_P(
    Plans, ReadPlanCases,
    testing::Values(
        ReadCase{"nineLineExample", PlanKind::Frequency, kNineLines, PlanRead::Valid, 3,
                 {1e9, 1500.5e6, 2e9}, -5, 200},
        ReadCase{"oneRowIsTooFew", PlanKind::Frequency, kFreqHead + "1, 1000\n", PlanRead::TooFew,
                 1, {}},
        ReadCase{"commaWithAndWithoutBlanks", PlanKind::Frequency,
                 kFreqHead + "1,1000\n2 , 1500\n3 ,2000\n", PlanRead::Valid, 3, {1e9, 1.5e9, 2e9}},
        ReadCase{"lowerCaseKeysAndLevelFifteen", PlanKind::Frequency,
                 "[frequencysweep]\n[level],15\n[Dwell]\n10\n[plan]\n1,1000\n2,1001\n",
                 PlanRead::Valid, 2, {1e9, 1.001e9}, 10, 26},
        ReadCase{"levelBelowMinus20", PlanKind::Frequency,
                 "[FREQUENCYSWEEP]\n[LEVEL]\n-30\n[DWELL]\n70000\n[PLAN]\n1,1000\n2,1001\n",
                 PlanRead::Valid, 2, {}, -20, 65500},
        ReadCase{"levelPlanOfWrongKind", PlanKind::Frequency,
                 "[LEVELSWEEP]\n[PLAN]\n1,0\n2,-1\n", PlanRead::NotThisKind, -1, {}},
        ReadCase{"noKindKey", PlanKind::Level, "[PLAN]\n1,0\n2,-1\n", PlanRead::NotThisKind, -1, {}},
        ReadCase{"levelRowsAt2000", PlanKind::Level,
                 "[LEVELSWEEP]\n[FREQUENCY]\n2000\n[PLAN]\n1,12\n2,-25\n3,8\n", PlanRead::Valid,
                 3, {10, -20, 8}, 2e9},
        ReadCase{"levelRowsAt4000", PlanKind::Level,
                 "[LEVELSWEEP]\n[FREQUENCY]\n4000\n[PLAN]\n1,12\n2,8\n3,5.5\n", PlanRead::Valid, 3,
                 {6, 6, 5.5}, 4e9},
        ReadCase{"levelFrequencyClamped", PlanKind::Level,
                 "[LEVELSWEEP]\n[FREQUENCY]\n9000\n[DWELL]\n10\n[PLAN]\n1,1\n2,2\n",
                 PlanRead::Valid, 2, {1, 2}, 8192e6, 26},
        ReadCase{"complexDwellTen", PlanKind::Complex,
                 "[COMPLEXSWEEP]\n[FREQUENCY]\n1000\n[DWELL]\n10\n[PLAN]\n1,90,12\n2,400,-5\n",
                 PlanRead::Valid, 2, {90, 10, 400, -5}, 1e9, 20},
        ReadCase{"complexNegativePhaseInAnyRow", PlanKind::Complex,
                 "[COMPLEXSWEEP]\n[PLAN]\n1,0,0\n2,10,0\n3,-1,0\n4,20,0\n",
                 PlanRead::NotThisKind, -1, {}},
        ReadCase{"freqPlanLimit9001", PlanKind::Frequency, kFreqHead + Rows(9001, 1000),
                 PlanRead::Valid, 9001, {1e9}}),
    [](const auto& info) { return std::string(info.param.name); });

// These texts have the right kind key, so the reader raises an error instead of returning a
// result. The first is one row over the 9001 accepted above.
TEST(ReadPlanFailures, RaiseForTheReaderToReport) {
  const std::string texts[] = {
      kFreqHead + Rows(9002, 1000),                        // a 9002nd row
      kFreqHead + "1,1000\n2,8192.5\n",                    // a frequency the source cannot make
      kFreqHead + "1,1000\n2,0.2\n",                       //
      "[FREQUENCYSWEEP]\n[DWELL]\n1E12\n[PLAN]\n1,1\n2,2\n",  // a number too large for its field
      "[FREQUENCYSWEEP]\n[LEVEL]\n",                       // a value key at the end of the file
  };
  for (const std::string& t : texts) {
    siggen::SigGenPlan& p = FreshPlan();
    rt::TextReader r(t, "plan.dat");
    EXPECT_THROW(siggen::ReadPlan(r, PlanKind::Frequency, p, 8192), rt::Error) << t.substr(0, 60);
    // Rows are read before the fault is met, so the count has to be stored only once the whole
    // text has passed.
    EXPECT_EQ(p.FreqCount, -1) << "no count taken from a failed read";
  }
}

// A damaged value or row of a file of the reader's kind: refused with the
// value, the file and its line, and nothing of the plan in force changed.
// A number beyond a level's or dwell's range is held to it, as specified;
// what is no number, a negative frequency and a row of other fields never
// are, and no row is passed over.
struct RefusalCase {
  // One damaged text. The line is counted from 1 over the whole text, headings included, and is
  // where the bad value or row stands, not where its key is.
  const char* name;
  PlanKind kind;
  std::string text;
  int line;
  const char* reason;  // the start of the description
};
class ReadPlanRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(ReadPlanRefusals, NameValueFileAndLineAndChangeNothing) {
  const RefusalCase& c = GetParam();
  siggen::SigGenPlan& p = FreshPlan();
  // Distinct values stand in for a plan already in force. The fields of all three kinds are set,
  // so a write into another kind's fields shows up as well.
  p.FreqList[0] = 5e6;
  p.FreqPlanLevel = 1.5f;
  p.LevelList[0] = 2.5f;
  p.LevelPlanFreq = 7e6;
  p.ComplexList[0] = {3, 4};
  p.FreqPlanDwell = p.LevelPlanDwell = p.ComplexPlanDwell = 77;
  rt::TextReader r(c.text, "plan.dat");
  // Caught by hand, not with EXPECT_THROW, because the description has to be examined.
  try {
    siggen::ReadPlan(r, c.kind, p, 8192);
    ADD_FAILURE() << "taken";
  } catch (const rt::Error& e) {
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // wording is left free.
    EXPECT_EQ(e.Description().rfind(c.reason, 0), 0u) << e.Description();
    EXPECT_NE(e.Description().find("(plan.dat, line " + std::to_string(c.line) + ")"),
              std::string::npos)
        << e.Description();
  }
  EXPECT_EQ(p.FreqCount, -1);
  EXPECT_EQ(p.LevelCount, -1);
  EXPECT_EQ(p.ComplexCount, -1);
  EXPECT_EQ(p.FreqList[0], 5e6);
  EXPECT_EQ(p.FreqPlanLevel, 1.5f);
  EXPECT_EQ(p.LevelList[0], 2.5f);
  EXPECT_EQ(p.LevelPlanFreq, 7e6);
  EXPECT_EQ(p.ComplexList[0][1], 4);
  // The three dwells are checked together: 3 x 77 = 231.
  EXPECT_EQ(p.FreqPlanDwell + p.LevelPlanDwell + p.ComplexPlanDwell, 3 * 77);
}

const std::string kLevelHead = "[LEVELSWEEP]\n[FREQUENCY]\n1000\n[PLAN]\n";
const std::string kComplexHead = "[COMPLEXSWEEP]\n[FREQUENCY]\n1000\n[PLAN]\n";
INSTANTIATE_TEST_SUITE_P(
    Plans, ReadPlanRefusals,
    testing::Values(
        RefusalCase{"frequencyNaN", PlanKind::Frequency, kFreqHead + "1,1000\n2,NaN\n", 4,
                    "plan frequency \"NaN\" is not a number"},
        RefusalCase{"frequencyInfinity", PlanKind::Frequency, kFreqHead + "1,1000\n2,Infinity\n", 4,
                    "plan frequency \"Infinity\" is not a number"},
        RefusalCase{"frequencyInfText", PlanKind::Frequency, kFreqHead + "1,1000\n2,1.#INF\n", 4,
                    "plan frequency \"1.#INF\" is not a number"},
        RefusalCase{"frequencyTrailingText", PlanKind::Frequency, kFreqHead + "1,100abc\n2,1000\n", 3,
                    "plan frequency \"100abc\" is not a number"},
        RefusalCase{"frequencyHex", PlanKind::Frequency, kFreqHead + "1,&H10\n2,1000\n", 3,
                    "plan frequency \"&H10\" is not a number"},
        RefusalCase{"frequencyNegative", PlanKind::Frequency, kFreqHead + "1,-100\n2,1000\n", 3,
                    "plan frequency -100 outside"},
        RefusalCase{"frequencyOverflow", PlanKind::Frequency, kFreqHead + "1,1E+400\n2,1000\n", 3,
                    "plan frequency \"1E+400\" is not a number"},
        RefusalCase{"indexNotANumber", PlanKind::Frequency, kFreqHead + "1,1000\nx,1000\n", 4,
                    "plan index \"x\" is not a number"},
        RefusalCase{"threeFields", PlanKind::Frequency, kFreqHead + "1,100,5\n2,1000\n3,1100\n", 3,
                    "Plan row of 3 fields, not 2"},
        RefusalCase{"leadingBlank", PlanKind::Frequency, kFreqHead + "1,900\n 2, 1000\n3, 1100\n", 4,
                    "Plan row of 3 fields, not 2"},
        RefusalCase{"blankBesideTab", PlanKind::Frequency, kFreqHead + "1\t1000\n2 \t900\n", 4,
                    "Plan row of 3 fields, not 2"},
        RefusalCase{"thirtyNineBlanks", PlanKind::Frequency, kFreqHead + "1" + B(39) + "900\n2,1000\n", 3,
                    "Plan row of 3 fields, not 2"},
        RefusalCase{"heading", PlanKind::Frequency, kFreqHead + "Index,MHz\n1,1000\n2,1100\n", 3,
                    "plan index \"Index\" is not a number"},
        RefusalCase{"levelNaN", PlanKind::Frequency, "[FREQUENCYSWEEP]\n[LEVEL]\nNaN\n[PLAN]\n1,1\n2,2\n", 3,
                    "plan level \"NaN\" is not a number"},
        RefusalCase{"levelWord", PlanKind::Frequency, "[FREQUENCYSWEEP]\n[LEVEL]\nx\n[PLAN]\n1,1\n2,2\n", 3,
                    "plan level \"x\" is not a number"},
        RefusalCase{"dwellWord", PlanKind::Frequency, "[FREQUENCYSWEEP]\n[DWELL]\nx\n[PLAN]\n1,1\n2,2\n", 3,
                    "plan dwell \"x\" is not a number"},
        RefusalCase{"fixedFrequencyNegative", PlanKind::Level,
                    "[LEVELSWEEP]\n[FREQUENCY]\n-2000\n[PLAN]\n1,1\n2,2\n", 3, "plan frequency -2000 is negative"},
        RefusalCase{"fixedFrequencyEmpty", PlanKind::Complex,
                    "[COMPLEXSWEEP]\n[FREQUENCY],\n[PLAN]\n1,1,1\n2,2,2\n", 2, "plan frequency \"\" is not a number"},
        RefusalCase{"levelRowWord", PlanKind::Level, kLevelHead + "1,5\n2,x\n", 6,
                    "point level \"x\" is not a number"},
        RefusalCase{"levelRowBeyondASingle", PlanKind::Level, kLevelHead + "1,5\n2,1E+300\n", 6,
                    "point level 1E+300 is beyond a Single"},
        RefusalCase{"complexLevelNaN", PlanKind::Complex, kComplexHead + "1,90,NaN\n2,0,0\n", 5,
                    "point level \"NaN\" is not a number"},
        RefusalCase{"complexPhaseWord", PlanKind::Complex, kComplexHead + "1,ninety,0\n2,0,0\n", 5,
                    "point phase \"ninety\" is not a number"},
        RefusalCase{"complexTwoFields", PlanKind::Complex, kComplexHead + "1,0\n2,10,0\n3,20,1\n", 5,
                    "Plan row of 2 fields, not 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of another kind is no plan to refuse: its damaged values and rows
// say nothing.
TEST(ReadPlanRefusals, AFileOfAnotherKindIsNotRefused) {
  // The first text names another kind and the second names none. Both hold damage that would raise
  // an error in a frequency plan, so the kind has to be settled before any damage is reported.
  for (const char* t : {"[LEVELSWEEP]\n[PLAN]\n1,x\n2,-5,1\n", "[PLAN]\n1,NaN\n"}) {
    siggen::SigGenPlan& p = FreshPlan();
    rt::TextReader r(t, "plan.dat");
    EXPECT_EQ(siggen::ReadPlan(r, PlanKind::Frequency, p, 8192), PlanRead::NotThisKind) << t;
  }
}

// Pins where the collapsing ends: 38 blanks still act as one separator, 39 leave an empty field
// between the numbers. A comma followed by a blank is one separator, a trailing blank yields an
// empty last field, and an empty line has no fields at all.
TEST(PlanRowFields, TheFourCollapsePasses) {
  using V = std::vector<std::string>;
  EXPECT_EQ(siggen::PlanRowFields(""), V{});
  EXPECT_EQ(siggen::PlanRowFields("1" + B(38) + "2"), (V{"1", "2"}));
  EXPECT_EQ(siggen::PlanRowFields("1" + B(39) + "2"), (V{"1", "", "2"}));
  EXPECT_EQ(siggen::PlanRowFields("1, 2,3"), (V{"1", "2", "3"}));
  EXPECT_EQ(siggen::PlanRowFields("1,2 "), (V{"1", "2", ""}));
}

// ------------------------------------------------------------ the boxes

class PlanBoxTest : public siggentest::GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    if (HasFatalFailure()) return;
    // The process id keeps concurrent runs apart and the test name keeps tests apart. A
    // parameterised test's name contains a slash, so the path can be nested and needs
    // create_directories.
    dir = fs::temp_directory_path() /
          ("kx_plans_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    w = std::make_unique<FreqGen2>();
    Clear();
  }
  void TearDown() override {
    // The window goes first, then the folder with its plan files, and the base fixture last.
    w.reset();
    fs::remove_all(dir);
    GeneratorTest::TearDown();
  }
  // Each call writes a new numbered file and returns its path. Binary mode keeps the line ends
  // exactly as given, and the temporary stream is closed at the end of its statement, so the text
  // is complete before the path is used.
  std::string File(const std::string& text) {
    const fs::path p = dir / ("plan" + std::to_string(files++) + ".dat");
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string T(QLineEdit* b) { return b->text().toStdString(); }

  fs::path dir;
  int files = 0;
  std::unique_ptr<FreqGen2> w;
};

TEST_F(PlanBoxTest, FrequencyPlanFillsTheBoxes) {
  // The answer has to be in place before the tick, because setChecked runs the handler at once and
  // the dialog is opened from there.
  ui.backend.AnswerOpenFile(File(kNineLines));
  w->Check1->setChecked(true);
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  const auto& d = ui.backend.Shown()[0].file;
  EXPECT_EQ(d.filter, "All Files (*.*)|*.*|data_files(*.dat)|*.dat|");
  // The index counts from 1, so 2 selects the *.dat entry of the filter.
  EXPECT_EQ(d.filterIndex, 2);
  EXPECT_EQ(d.initialDir, platform::paths::DataFolder().string());
  EXPECT_TRUE(w->Check1->isChecked());
  EXPECT_TRUE(w->SigPlan.FreqPlanLoaded);
  // The boxes show the first and last frequency of the list. A list has no single step, so Text10
  // shows a dash, and all three are locked while the plan is loaded.
  EXPECT_EQ(T(w->Text8), "1000.000");
  EXPECT_EQ(T(w->Text9), "2000.000");
  EXPECT_EQ(T(w->Text10), "-");
  EXPECT_EQ(T(w->Text5), "-5");
  EXPECT_EQ(T(w->Text11), "200");
  for (QLineEdit* b : {w->Text8, w->Text9, w->Text10}) EXPECT_FALSE(b->isEnabled());
  // Loading only fills the plan and the boxes; nothing goes to the instrument until a sweep is
  // started.
  EXPECT_TRUE(Commands().empty());
}

struct FailedPlanCase {
  const char* name;
  std::optional<std::string> text;  // nullopt: the dialog is cancelled
  const char* message;              // "" for none
};

// PlanBoxTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in testing::Test a second time.
class FailedFrequencyPlan : public PlanBoxTest,
                            public testing::WithParamInterface<FailedPlanCase> {};

TEST_P(FailedFrequencyPlan, UntickRestoresTheDefaultsAndStops) {
  const FailedPlanCase& c = GetParam();
  // Values other than the defaults, so that the checks below can tell a restored box from an
  // untouched one.
  w->Text8->setText("1234");
  w->Text5->setText("2.0");
  ui.backend.AnswerOpenFile(c.text ? std::optional(File(*c.text)) : std::nullopt);
  w->Check1->setChecked(true);
  // The reader's words, then which file and why on a line of their own.
  std::vector<std::string> shown = Messages();
  // Without a line break, find returns npos and substr keeps the whole message.
  for (std::string& m : shown) m = m.substr(0, m.find('\n'));
  EXPECT_EQ(shown, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  EXPECT_FALSE(w->Check1->isChecked());
  EXPECT_FALSE(w->SigPlan.FreqPlanLoaded);
  EXPECT_EQ(T(w->Text8), "1000.000");
  EXPECT_EQ(T(w->Text9), "2000.000");
  EXPECT_EQ(T(w->Text10), "10.00");
  EXPECT_EQ(T(w->Text11), "100");
  EXPECT_EQ(T(w->Text5), "0.0");
  EXPECT_TRUE(w->Text8->isEnabled());
  // The frequency sweep's Stop: "YA" 0, then the CW point back.
  EXPECT_EQ(IndexOf(Bytes({'Y', 'A', 0})), 0);
  EXPECT_NE(IndexOf(siggentest::kCwOutput), -1);
  EXPECT_EQ(w->Panel1->text().toStdString(), "Status: CW");
}

// A cancelled dialog is reported in the same words as a failed read, and a plan with one row has
// its own message. A plan of another kind unticks the box without a message, yet the defaults are
// restored and the sweep stopped all the same.
INSTANTIATE_TEST_SUITE_P(
    Plans, FailedFrequencyPlan,
    testing::Values(FailedPlanCase{"cancelled", std::nullopt, "Error reading freq sweep plan."},
                    FailedPlanCase{"rows9002", kFreqHead + Rows(9002, 1000),
                                   "Error reading freq sweep plan."},
                    FailedPlanCase{"rowAbove8192", kFreqHead + "1,1000\n2,9000\n",
                                   "Error reading freq sweep plan."},
                    FailedPlanCase{"oneRow", kFreqHead + "1,1000\n", "Too few sweep points."},
                    FailedPlanCase{"levelPlan", "[LEVELSWEEP]\n[PLAN]\n1,0\n2,1\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlanBoxTest, LevelPlanFillsTheBoxesAndUntickingRestoresThem) {
  ui.backend.AnswerOpenFile(
      File("[LEVELSWEEP]\n[FREQUENCY]\n4000\n[DWELL]\n300\n[PLAN]\n1,8\n2,-3.25\n"));
  w->Check2->setChecked(true);
  EXPECT_TRUE(w->SigPlan.LevelPlanLoaded);
  // At 4000 MHz the first level, 8, is held to 6. The last, -3.25, shows as -3.3, so a half is
  // rounded away from zero.
  EXPECT_EQ(T(w->Text20), "6.0");
  EXPECT_EQ(T(w->Text21), "-3.3");
  EXPECT_EQ(T(w->Text22), "-");
  EXPECT_EQ(T(w->Text1), "4000.0000");
  EXPECT_EQ(T(w->Text23), "300");
  EXPECT_FALSE(w->Text20->isEnabled());
  // Commands logged up to here are dropped, so the stop sequence below can come only from the
  // untick.
  Clear();
  w->Check2->setChecked(false);
  EXPECT_FALSE(w->SigPlan.LevelPlanLoaded);
  EXPECT_EQ(T(w->Text20), "0.0");
  // The two trailing blanks belong to the box's default text and the comparison is exact.
  EXPECT_EQ(T(w->Text21), "-10.0  ");
  EXPECT_EQ(T(w->Text22), "1.00");
  EXPECT_EQ(T(w->Text23), "100");
  EXPECT_TRUE(w->Text21->isEnabled());
  // The level sweep's Stop ran, with the CW point from Text1's default.
  EXPECT_EQ(IndexOf(Bytes({'Y', 'A', 0})), 0);
  ASSERT_FALSE(Records().empty());
  // The last record is at 1 GHz and not at the plan's 4 GHz, so Text1 must be back at its default
  // before the Stop reads it.
  EXPECT_DOUBLE_EQ(Records().back().fHz, 1e9);
}

TEST_F(PlanBoxTest, LevelPlanCancelledShowsItsMessage) {
  ui.backend.AnswerOpenFile(std::nullopt);
  w->Check2->setChecked(true);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Error reading level sweep plan."});
  EXPECT_FALSE(w->Check2->isChecked());
}

TEST_F(PlanBoxTest, ComplexPlanLoadsAndFailsSilentlyOnANegativePhase) {
  // The level of -1 is allowed; only the phase column must not be negative, as the second file of
  // this test shows.
  ui.backend.AnswerOpenFile(File("[COMPLEXSWEEP]\n[FREQUENCY]\n1000\n[PLAN]\n1,0,0\n2,90,-1\n"));
  w->Check3->setChecked(true);
  EXPECT_TRUE(w->Check3->isChecked());
  EXPECT_TRUE(w->SigPlan.ComplexPlanLoaded);
  EXPECT_EQ(w->SigPlan.ComplexCount, 2);
  w->Check3->setChecked(false);
  EXPECT_FALSE(w->SigPlan.ComplexPlanLoaded);

  ui.backend.AnswerOpenFile(File("[COMPLEXSWEEP]\n[PLAN]\n1,0,0\n2,-1,0\n3,5,0\n"));
  w->Check3->setChecked(true);
  EXPECT_FALSE(w->Check3->isChecked());
  EXPECT_FALSE(w->SigPlan.ComplexPlanLoaded);
  ui.backend.AnswerOpenFile(std::nullopt);
  w->Check3->setChecked(true);
  // Messages are not cleared during the test, so this single entry also proves that the negative
  // phase before it was refused without a word.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Error reading complex sweep plan."});
  EXPECT_TRUE(Commands().empty()) << "the complex box sends nothing";
}

// Reading by path gives the outcome as a return value. A missing file returns false and shows the
// same first line as a failed read, followed by the path and the system's reason.
TEST_F(PlanBoxTest, ComplexPlanByName) {
  EXPECT_TRUE(w->ReadComplexPlan(File("[COMPLEXSWEEP]\n[DWELL]\n20\n[PLAN]\n1,0,0\n2,1,0\n")));
  EXPECT_TRUE(ui.backend.Shown().empty()) << "a named file opens no dialog";
  EXPECT_FALSE(w->ReadComplexPlan((dir / "missing.dat").string()));
  ASSERT_EQ(Messages().size(), 1u);
  const std::string shown = Messages()[0];
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "Error reading complex sweep plan.");
  EXPECT_NE(shown.find("missing.dat\": No such file or directory"), std::string::npos) << shown;
}

// ------------------------------------------------------------ band list

// The band-change records as (address, data bytes) pairs.
struct BandRecord {
  // The data holds 16-bit words, high byte first: {0, 100, 0xFF, 0xFF} is point 100 followed by
  // the end marker.
  int address;
  std::vector<int> data;
  // Needed to compare whole vectors of records with EXPECT_EQ.
  bool operator==(const BandRecord&) const = default;
};

class BandListTest : public PlanBoxTest {
 protected:
  // Picks the 'W' commands out of the log in the order sent. Bytes 2 to 4 are the address, high
  // byte first, and the data starts at byte 5, so 01 FC 20 hex is 130080.
  std::vector<BandRecord> BandRecords() {
    std::vector<BandRecord> out;
    for (const std::string& c : Commands()) {
      if (c.empty() || c[0] != 'W') continue;
      // The cast matters where char is signed: 0xFF would otherwise widen to -1 and spoil both
      // address and data.
      auto u = [&](size_t i) { return static_cast<uint8_t>(c[i]); };
      BandRecord r{u(2) << 16 | u(3) << 8 | u(4), {}};
      for (size_t i = 5; i < c.size(); ++i) r.data.push_back(u(i));
      out.push_back(r);
    }
    return out;
  }
  // Fills the frequency list directly, without a plan file, and sends the band list for it. Start
  // and step are in MHz, the list is in Hz.
  void Table(double startMHz, double stepMHz, int n) {
    for (int i = 0; i < n; ++i) w->SigPlan.FreqList[i] = (startMHz + i * stepMHz) * 1e6;
    w->SigPlan.FreqCount = n;
    w->GenerateSweepPlan();
  }
};

TEST_F(BandListTest, EntriesWhereTheBandChanges) {
  Table(1000, 10, 101);  // 1000..2000 MHz: only the last point in band 5
  // Each record carries its entry and the end marker, and the next, two bytes further on,
  // overwrites that marker. The list is therefore terminated after every write. Point 0 has an
  // entry because the sweep wraps: the last point, 2000 MHz, is in another band than the first.
  EXPECT_EQ(BandRecords(), (std::vector<BandRecord>{{130080, {0, 0, 0xFF, 0xFF}},
                                                    {130082, {0, 100, 0xFF, 0xFF}}}));
  Clear();
  Table(200, 2, 101);  // 200..400 MHz, all band 2: the end marker alone
  // First and last point share a band, so there is no wrap entry either.
  EXPECT_EQ(BandRecords(), (std::vector<BandRecord>{{130080, {0xFF, 0xFF}}}));
  Clear();
  Table(100, 1, 31);  // 100..130 MHz: band 2 from point 25 (125 MHz)
  EXPECT_EQ(BandRecords(), (std::vector<BandRecord>{{130080, {0, 0, 0xFF, 0xFF}},
                                                    {130082, {0, 25, 0xFF, 0xFF}}}));
  Clear();
  Table(999, 2, 2);  // the 999/1001 MHz hop
  EXPECT_EQ(BandRecords(), (std::vector<BandRecord>{{130080, {0, 0, 0xFF, 0xFF}},
                                                    {130082, {0, 1, 0xFF, 0xFF}}}));
  Clear();
  w->SigPlan.FreqCount = 0;
  w->GenerateSweepPlan();
  // An empty plan still writes the marker, which replaces the list left by the sweep before it.
  EXPECT_EQ(BandRecords(), (std::vector<BandRecord>{{130080, {0xFF, 0xFF}}}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(BandListTest, OverflowKeeps494EntriesAndEndsAt131068) {
  // 600 points alternating between 999 and 1001 MHz: a change at every point.
  for (int i = 0; i < 600; ++i) w->SigPlan.FreqList[i] = (i % 2 ? 1001 : 999) * 1e6;
  // Point 599 is at 1001 MHz and point 0 at 999 MHz, so the wrap from last to first is a band
  // change as well and point 0 gets an entry.
  w->SigPlan.FreqCount = 600;
  w->GenerateSweepPlan();
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Error generating sweep plan. Too many band changes."});
  const auto r = BandRecords();
  ASSERT_EQ(r.size(), 496u);  // the wrap entry, 494 entries, the marker over the 495th
  EXPECT_EQ(r[0], (BandRecord{130080, {0, 0, 0xFF, 0xFF}}));
  // Entry n lies at 130080 + 2n, so 493 is at 131066, and its point number 493 is 01 ED hex.
  EXPECT_EQ(r[493], (BandRecord{131066, {0x01, 0xED, 0xFF, 0xFF}}));  // entry 493
  EXPECT_EQ(r[494], (BandRecord{131068, {0x01, 0xEE, 0xFF, 0xFF}}));
  // The marker goes to the address of entry 494 and replaces it, which leaves entries 0 to 493 in
  // force, 494 in all.
  EXPECT_EQ(r[495], (BandRecord{131068, {0xFF, 0xFF}}));
}

}  // namespace plantest
