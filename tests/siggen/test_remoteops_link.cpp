// TavrinLink's remote generator operations against the analyser simulator:
// each operation's checks in order, the byte streams it sends, what the
// instrument then holds and runs, the window traces, TestLevel kept, the
// plan readers, and the exit that reloads the analyser's sweep.
#include <unistd.h>

#include <QSignalBlocker>
#include <filesystem>
#include <fstream>
#include <memory>

#include "siggen/FreqGen2.h"
#include "siggen/remoteops.h"
#include "siggen_fixture.h"

namespace remoteopslink {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

// A command as text: its leading letters, then each further byte in decimal;
// a point record as "rec" and its word address.
std::string Show(const simulator::LogEntry& e) {
  // Tested first because a point record is compared by address alone. Its contents are checked
  // separately through Records(), where frequency and level need a tolerance.
  if (e.record.present) return "rec " + std::to_string(e.record.address);
  std::string s;
  // Two-letter commands all begin with "Y".
  const size_t letters = e.bytes.empty() ? 0 : e.bytes[0] == 'Y' ? 2 : 1;
  size_t i = 0;
  for (; i < letters && i < e.bytes.size(); ++i) s += e.bytes[i];
  // The cast to uint8_t keeps bytes above 127 positive, so an end marker reads "255 255" whether
  // or not char is signed.
  for (; i < e.bytes.size(); ++i) s += " " + std::to_string(static_cast<uint8_t>(e.bytes[i]));
  return s;
}

// The free-run trigger sent, then once more by the "Free run" option's click.
const V kFreeRunTwice = {"Q", "YT 0", "Q", "YT 0"};
// A table with no band change: the end marker alone at 130080.
const char* kNoBandChange = "W 2 1 252 32 255 255";

// Each test drives one window, w, against the simulator. It calls an operation, compares Sent()
// with the exact command list, then looks at the records, the labels and the bold Stop buttons.
// Clear() between two operations makes the next Sent() and Records() start from nothing.
class RemoteOpsLinkTest : public siggentest::GeneratorTest {
 protected:
  // The base fixture has to be up before the window is built on it. Clear() comes last, so the log
  // a test sees holds nothing from building the window.
  void SetUp() override {
    GeneratorTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it has to be tested
    // here to keep the window from being built on a broken fixture.
    if (HasFatalFailure()) return;
    w = std::make_unique<FreqGen2>();
    // The process id keeps test processes that run at the same time out of each other's plan
    // files.
    dir = fs::temp_directory_path() / ("kx_remoteops_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // An odd level that the tests pass to no operation. Finding -7.5 afterwards shows that
    // TestLevel was kept, and in the complex sweep that the carrier used it.
    Plan().TestLevel = -7.5f;
    Clear();
  }
  // The reverse of SetUp: the window goes first, while the simulator and the user interface of the
  // base fixture still exist.
  void TearDown() override {
    w.reset();
    fs::remove_all(dir);
    GeneratorTest::TearDown();
  }
  // Entries without bytes are left out, so what remains is the commands in the order they were
  // sent. The tests compare the whole list, so an extra command fails as surely as a missing one.
  V Sent() {
    V out;
    for (const auto& e : inst().Log())
      if (!e.bytes.empty()) out.push_back(Show(e));
    return out;
  }
  // The first list is taken by value, so a shared constant such as kFreeRunTwice is extended as a
  // copy.
  static V Cat(V a, const V& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  std::string File(const std::string& name, const std::string& text) {
    // Binary mode keeps "\r\n" and "\n" as the test wrote them. The temporary stream is destroyed
    // at the end of this statement, so the file is complete before its path is handed to a reader.
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  std::string T(QLineEdit* b) const { return b->text().toStdString(); }
  std::string Panel1() const { return w->Panel1->text().toStdString(); }
  bool Bold(QPushButton* b) const { return b->font().bold(); }
  // Buttons missing from both lists go unchecked. The object name in the failure text tells which
  // one of a list was wrong.
  void ExpectBold(std::initializer_list<QPushButton*> on, std::initializer_list<QPushButton*> off) {
    for (QPushButton* b : on) EXPECT_TRUE(Bold(b)) << b->objectName().toStdString();
    for (QPushButton* b : off) EXPECT_FALSE(Bold(b)) << b->objectName().toStdString();
  }
  // Makes all five Stop buttons bold beforehand, so a test can tell a button that an operation
  // cleared from one that was never bold.
  void AllBold() {
    for (QPushButton* b : {w->Command12, w->Command14, w->Command16, w->Command18, w->Command20})
      platform::controls::SetBold(b, true);
  }
  // A level plan in the window's fields, as ReadPowerPlan2 leaves one.
  void LevelPlan(double fHz, std::vector<float> levels, int32_t dwell) {
    // The plan holds Hz, while the hop operations take MHz. LevelPlanLoaded is not touched here,
    // and the levels are stored unrounded and unclamped, so the sweep's own checks can be tried
    // with values out of range.
    w->SigPlan.LevelPlanFreq = fHz;
    for (size_t i = 0; i < levels.size(); ++i) w->SigPlan.LevelList[i] = levels[i];
    w->SigPlan.LevelCount = static_cast<int32_t>(levels.size());
    w->SigPlan.LevelPlanDwell = dwell;
  }

  std::unique_ptr<FreqGen2> w;
  fs::path dir;
};

// ------------------------------------------------------------ frequency hop

TEST_F(RemoteOpsLinkTest, FrequencyHopLoadsTwoPointsAndRunsThem) {
  AllBold();
  EXPECT_EQ(w->GoSigGenFHop(1000, 1010, -5, 100, "On"), "") << "success sets no text";
  // The band table goes out before the points, and the run command last. Its final two bytes are
  // the dwell less 26, high byte first: 100 us gives 74, sent as 0 74.
  EXPECT_EQ(Sent(), Cat(kFreeRunTwice, {kNoBandChange, "rec 1024", "rec 1054", "YA 0", "Y9 0",
                                        "YB 0 4 0 0 2 0 74"}));
  const auto r = Records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0].fHz, 1000e6, 1);
  EXPECT_NEAR(r[1].fHz, 1010e6, 1);
  EXPECT_NEAR(r[0].levelDbm, -5, 0.3);
  EXPECT_TRUE(inst().State().tableRunning);
  EXPECT_EQ(Plan().TestLevel, -7.5f) << "restored";
  EXPECT_EQ(w->SigPlan.FreqCount, 0) << "the hop's two points are not a plan";
  EXPECT_EQ(Panel1(), "Status: Freq hop");
  EXPECT_EQ(w->Panel2->text().toStdString(), "Trig: Free run");
  ExpectBold({w->Command14}, {w->Command12, w->Command16, w->Command18});
  EXPECT_TRUE(w->Command20->font().bold()) << "the level sweep's Stop is not touched";
  EXPECT_TRUE(w->ReloadSweepOnExit) << "the hop's points overwrote the table memory";

  Clear();
  // The zeros would be refused when switching on, as equal frequencies. Success here shows that
  // switching off does not look at the other arguments.
  EXPECT_EQ(w->GoSigGenFHop(0, 0, 0, 0, "off"), "");
  EXPECT_EQ(Sent(), V{"YA 0"});
  EXPECT_FALSE(inst().State().tableRunning);
  ExpectBold({}, {w->Command12, w->Command14, w->Command16, w->Command18});
}

TEST_F(RemoteOpsLinkTest, FrequencyHopBandChangeGoesOutBeforeThePoints) {
  // 26 us is the shortest dwell accepted, and becomes 0 0 in the run command. The two table writes
  // go to 130080 and 130082 (1 252 32 and 1 252 34, high byte first), and each carries its own 255
  // 255 end marker.
  EXPECT_EQ(w->GoSigGenFHop(900, 1100, 0, 26, "ON"), "");
  // 900 MHz and 1100 MHz lie in different bands: index 0 (the wrap round),
  // then index 1.
  EXPECT_EQ(Sent(), Cat(kFreeRunTwice, {"W 4 1 252 32 0 0 255 255", "W 4 1 252 34 0 1 255 255",
                                        "rec 1024", "rec 1054", "YA 0", "Y9 0",
                                        "YB 0 4 0 0 2 0 0"}));
}

// Arguments in the order GoSigGenFHop takes them: frequencies in MHz, one level in dBm for both
// points, dwell in microseconds.
struct HopRefusal {
  const char* name;
  double f1, f2;
  float level;
  int32_t dwell;
  const char* result;
};

class FrequencyHopRefusal : public RemoteOpsLinkTest,
                            public testing::WithParamInterface<HopRefusal> {};

// The free-run trigger is sent before the arguments are checked, so even a refused hop leaves it
// in the log. No band table, record or run command may follow it, and the status stays at CW.
TEST_P(FrequencyHopRefusal, SendsOnlyTheTrigger) {
  const HopRefusal& c = GetParam();
  EXPECT_EQ(w->GoSigGenFHop(c.f1, c.f2, c.level, c.dwell, "ON"), c.result);
  EXPECT_EQ(Sent(), kFreeRunTwice);
  EXPECT_EQ(Panel1(), "Status: CW");
}

// Apart from frequencyBeforeDwell, each row breaks one rule and keeps the others, so the text
// returned points to that rule. In plus4Above4GHz the first point, 3990 MHz, would allow +4, but
// the second, 4010 MHz, brings the limit of +3 into force. The row names become part of the test
// names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Link, FrequencyHopRefusal,
    testing::Values(
        HopRefusal{"equalFrequencies", 1000, 1000, 0, 100, "Error. Invalid frequency value."},
        HopRefusal{"secondBelowFirst", 1000, 999, 0, 100, "Error. Invalid frequency value."},
        HopRefusal{"below300kHz", 0.29, 10, 0, 100, "Error. Invalid frequency value."},
        HopRefusal{"above6080", 1000, 6080.5, 0, 100, "Error. Invalid frequency value."},
        // The frequency comes first: a bad dwell and level are not reached.
        HopRefusal{"frequencyBeforeDwell", 7000, 7001, 50, 1, "Error. Invalid frequency value."},
        HopRefusal{"dwell25", 1000, 1010, 0, 25, "Error. Invalid dwell time."},
        HopRefusal{"dwell65501", 1000, 1010, 0, 65501, "Error. Invalid dwell time."},
        HopRefusal{"levelAbove6", 1000, 1010, 6.5f, 100, "Error. Invalid Level value."},
        HopRefusal{"levelBelowMinus20", 1000, 1010, -20.5f, 100, "Error. Invalid Level value."},
        HopRefusal{"plus4Above4GHz", 3990, 4010, 4, 100, "Error. Invalid Level value."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteOpsLinkTest, FrequencyHopAtTheLimitsIsAccepted) {
  // Each argument sits on its limit: 0.3 and 6080 MHz, +3 dBm as the highest level above 4 GHz,
  // and the longest dwell. 65500 less 26 is 65474, which is 255 * 256 + 194.
  EXPECT_EQ(w->GoSigGenFHop(0.3, 6080, 3, 65500, "ON"), "");
  EXPECT_EQ(Sent().back(), "YB 0 4 0 0 2 255 194");
}

// ------------------------------------------------------------ phase hop

struct PhaseCase {
  // Phases are in degrees and the dwell in microseconds. An empty sent string, not a null pointer,
  // marks a refusal, because the test reads its first character.
  const char* name;
  int32_t p1, p2, dwell;
  const char* result;
  const char* sent;  // the "YR" command, or "" for none
};

class PhaseHop : public RemoteOpsLinkTest, public testing::WithParamInterface<PhaseCase> {};

// Command12 and Command14 lose their bold even when the hop is refused, but Command16 changes only
// on success. Starting from all bold is what makes the difference visible.
TEST_P(PhaseHop, ChecksInOrderAndSendsTheWords) {
  const PhaseCase& c = GetParam();
  AllBold();
  EXPECT_EQ(w->GoSigGenPhHop(c.p1, c.p2, c.dwell, "on"), c.result);
  const V expected = *c.sent ? Cat(kFreeRunTwice, {c.sent}) : kFreeRunTwice;
  EXPECT_EQ(Sent(), expected);
  // Cleared before any check.
  ExpectBold({}, {w->Command12, w->Command14});
  if (*c.sent) {
    EXPECT_EQ(Panel1(), "Status: Phase hop");
    ExpectBold({w->Command16}, {w->Command18});
    EXPECT_TRUE(inst().State().tableRunning);
  } else {
    EXPECT_TRUE(Bold(w->Command16)) << "a refusal leaves the phase hop's Stop";
  }
}

// A phase becomes degrees * 16384 / 360, rounded and sent high byte first: 10 degrees gives 455,
// sent as 1 199, and 350 gives 15929, sent as 62 57. The dwell is sent less 7, not less 26, so 100
// becomes 93 and the shortest, 25, becomes 18. In sameTurn, 360 and 0 count as equal although
// their words would differ. In sameBeforeDwell the dwell of 1 is bad as well, which proves that
// the phases are compared first.
INSTANTIATE_TEST_SUITE_P(
    Link, PhaseHop,
    testing::Values(
        // 10 degrees is word 455.1, 45 degrees 2048, 90 degrees 4096.
        PhaseCase{"plain", 45, 90, 100, "OK", "YR 8 0 16 0 0 93"},
        PhaseCase{"first360IsAWholeTurn", 360, 90, 100, "OK", "YR 64 0 16 0 0 93"},
        // -10 degrees is 350 (word 15928.9), not 10.
        PhaseCase{"minus10Is350", 10, -10, 100, "OK", "YR 1 199 62 57 0 93"},
        PhaseCase{"dwell25SentAs18", 45, 90, 25, "OK", "YR 8 0 16 0 0 18"},
        PhaseCase{"dwell65500", 45, 90, 65500, "OK", "YR 8 0 16 0 255 213"},
        PhaseCase{"first361", 361, 90, 100, "Error. Incorret phasae value.", ""},
        PhaseCase{"second355", 45, 355, 100, "Error. Incorret phasae value.", ""},
        PhaseCase{"same", 10, 10, 100, "Error. Phase values cannot be the same.", ""},
        PhaseCase{"sameTurn", 360, 0, 100, "Error. Phase values cannot be the same.", ""},
        PhaseCase{"sameBeforeDwell", 20, 20, 1, "Error. Phase values cannot be the same.", ""},
        PhaseCase{"dwell24", 45, 90, 24, "Error. Incorrect Dwell time.", ""},
        PhaseCase{"dwell65501", 45, 90, 65501, "Error. Incorrect Dwell time.", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteOpsLinkTest, PhaseHopStopSendsTheStopAndClearsFourStops) {
  AllBold();
  // Equal phases would be refused when switching on, but a stop does not check them. "stop" also
  // shows that the word need not be "off". Stopping sends no free-run trigger.
  EXPECT_EQ(w->GoSigGenPhHop(0, 0, 0, "stop"), "OK");
  EXPECT_EQ(Sent(), V{"YA 0"});
  ExpectBold({w->Command20}, {w->Command12, w->Command14, w->Command16, w->Command18});
}

// ------------------------------------------------------------ level hop

TEST_F(RemoteOpsLinkTest, LevelHopAbove4GHzCapsAtPlus3WithOneMessage) {
  // GoSigGenFHop refuses a level over the limit, whereas this operation lowers it and goes on. The
  // +5 becomes +3 in the record and in Text17, while -10 is within range and stays.
  EXPECT_EQ(w->GoSigGenLevelHop(5000, 5, -10, 100, "on"), "OK");
  EXPECT_EQ(Messages(), V{"Maximum level is +3 dBm above 4GHz"});
  // One point at a time, a 30-word record apart.
  EXPECT_EQ(Sent(), Cat(kFreeRunTwice, {"rec 1024", "YA 0", "Y9 0", "rec 1054", "YA 0", "Y9 0",
                                        "YA 15", "X 0 4 0 0 2 0 74"}));
  const auto r = Records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0].fHz, 5000e6, 1);
  EXPECT_NEAR(r[0].levelDbm, 3, 0.3);
  EXPECT_NEAR(r[1].levelDbm, -10, 0.3);
  EXPECT_EQ(T(w->Text17), "3.0");
  EXPECT_EQ(T(w->Text18), "-10.0");
  EXPECT_EQ(Plan().TestLevel, -7.5f);
  EXPECT_TRUE(w->ReloadSweepOnExit);
  EXPECT_EQ(Panel1(), "Status: Level hop");
  ExpectBold({w->Command18}, {w->Command12, w->Command14, w->Command16});

  Clear();
  // An empty switch counts as off, and the zero arguments go unchecked.
  EXPECT_EQ(w->GoSigGenLevelHop(0, 0, 0, 0, ""), "OK");
  EXPECT_EQ(Sent(), V{"YA 0"});
  EXPECT_EQ(Panel1(), "Status: CW");
  EXPECT_FALSE(Bold(w->Command18));
}

TEST_F(RemoteOpsLinkTest, LevelHopRoundsAndClampsItsLevels) {
  // At 1 GHz the limits are +6 and -20, and the clamping is silent. The message in the test above
  // belongs to the cap above 4 GHz.
  EXPECT_EQ(w->GoSigGenLevelHop(1000, 9, -30, 100, "ON"), "OK");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(T(w->Text17), "6.0");
  EXPECT_EQ(T(w->Text18), "-20.0");
  // Both levels are exact in binary, so they are true ties at one decimal. Rounding ties away from
  // zero would show -3.3 and 0.3 instead.
  EXPECT_EQ(w->GoSigGenLevelHop(1000, -3.25f, 0.25f, 100, "ON"), "OK");
  EXPECT_EQ(T(w->Text17), "-3.2") << "halves to even";
  EXPECT_EQ(T(w->Text18), "0.2");
}

TEST_F(RemoteOpsLinkTest, LevelHopBadDwellShowsItsMessageAndSendsNothingMore) {
  // The text returned to the caller and the message shown to the user are different strings, so
  // each is checked by itself.
  EXPECT_EQ(w->GoSigGenLevelHop(1000, 0, -10, 20, "ON"), "Error. Invalid dwell time.");
  EXPECT_EQ(Messages(), V{"Dwell time must be between 26 and 65500 us."});
  EXPECT_EQ(Sent(), kFreeRunTwice);
  // The flag must stay off here: no point was loaded, so the table memory does not need the
  // analyser's sweep put back.
  EXPECT_FALSE(w->ReloadSweepOnExit);
}

TEST_F(RemoteOpsLinkTest, LevelHopAt7000MHzSendsOnlyTheTrigger) {
  // Level 0 is below the +3 cap, so no cap message is due, and the frequency error is only
  // returned, not shown.
  EXPECT_EQ(w->GoSigGenLevelHop(7000, 0, -10, 100, "ON"), "Error. Invalid frequency value.");
  EXPECT_EQ(Sent(), kFreeRunTwice);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(RemoteOpsLinkTest, AFailedLoadAnswersNoResponseAndKeepsTestLevel) {
  PullCableAt("B");
  EXPECT_EQ(w->GoSigGenLevelHop(1000, 0, -10, 100, "ON"), "No Response");
  EXPECT_EQ(NoResponses(), 1);
  // TestLevel has to come back on the failure path too, or the window would go on with the hop's
  // level. The reload flag and the status also stay as they were before the call.
  EXPECT_EQ(Plan().TestLevel, -7.5f);
  EXPECT_FALSE(w->ReloadSweepOnExit);
  EXPECT_EQ(Panel1(), "Status: CW");
}

// ------------------------------------------------------------ plan readers

TEST_F(RemoteOpsLinkTest, FrequencyPlanReaderTakesTheFileAsItIs) {
  w->SigPlan.FreqPlanDwell = 777;
  // The sample mixes the forms the reader has to accept: quoted and lower-case keys, several
  // fields on one line, blank lines, and comma, tab or spaces between fields. The kept rows are 1,
  // 2, 3 and 8.
  const std::string text =
      "\"[frequencysweep]\", [level], 12\r\n[PLAN]\r\n\r\n1,1000\r\n2\t1500.5\r\n"
      "3 ,   2000\r\n4,5,6\r\n7\r\nPoint,MHz\r\n8,2500\r\n";
  EXPECT_TRUE(w->ReadFreqPlan2(File("f.dat", text)));
  EXPECT_TRUE(w->SigPlan.FreqPlanLoaded);
  EXPECT_EQ(w->SigPlan.FreqCount, 4) << "rows of one or three fields, and a heading, skipped";
  EXPECT_EQ(w->SigPlan.FreqList[1], 1500.5e6);
  EXPECT_EQ(w->SigPlan.FreqList[2], 2000e6);
  // The row numbered 8 lands at index 3: rows are stored in the order they are read, and the
  // number in the first field does not choose the place.
  EXPECT_EQ(w->SigPlan.FreqList[3], 2500e6);
  EXPECT_EQ(w->SigPlan.FreqPlanLevel, 10.0f) << "capped at +10";
  EXPECT_EQ(w->SigPlan.FreqPlanDwell, 777) << "no [DWELL]: the dwell before";
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Messages().empty()) << "no dialog, no message";
}

struct ReaderCase {
  const char* name;
  bool freq;  // ReadFreqPlan2, else ReadPowerPlan2
  std::string text;
  bool result;
  bool flag;   // the plan-valid flag afterwards (true before)
  int count;   // the count afterwards (-1: unchanged)
};

// Gives n rows numbered from 1, all with the same value, so the tests of the row limit can build
// long plans.
std::string Rows(int n, const char* value) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + "," + value + "\n";
  return s;
}

class PlanReaders : public RemoteOpsLinkTest, public testing::WithParamInterface<ReaderCase> {};

TEST_P(PlanReaders, ResultFlagAndCount) {
  const ReaderCase& c = GetParam();
  // -1 can never be a real count, so finding it afterwards means the reader did not store one. The
  // flags start as true for a like reason: a false can only come from the reader.
  w->SigPlan.FreqCount = w->SigPlan.LevelCount = -1;
  w->SigPlan.FreqPlanLoaded = w->SigPlan.LevelPlanLoaded = true;
  const std::string path = File("p.dat", c.text);
  EXPECT_EQ(c.freq ? w->ReadFreqPlan2(path) : w->ReadPowerPlan2(path), c.result);
  EXPECT_EQ(c.freq ? w->SigPlan.FreqPlanLoaded : w->SigPlan.LevelPlanLoaded, c.flag);
  EXPECT_EQ(c.freq ? w->SigPlan.FreqCount : w->SigPlan.LevelCount, c.count);
}

// A plan needs 2 to 9001 rows. The flag and the result can differ: with no header, a key without
// its value or too many rows, the reader returns false while the flag is still true. A caller must
// therefore go by the result. With a single row the count of 1 is stored all the same, but a row
// out of range leaves the old count.
INSTANTIATE_TEST_SUITE_P(
    Link, PlanReaders,
    testing::Values(
        ReaderCase{"freqOneRow", true, "[FREQUENCYSWEEP]\n[PLAN]\n1,1000\n", false, false, 1},
        ReaderCase{"freq9001Rows", true, "[FREQUENCYSWEEP]\n[PLAN]\n" + Rows(9001, "1000"), true,
                   true, 9001},
        // The header's flag stays; the count is not updated.
        ReaderCase{"freq9002Rows", true, "[FREQUENCYSWEEP]\n[PLAN]\n" + Rows(9002, "1000"), false,
                   true, -1},
        ReaderCase{"freqRowBelow300kHz", true, "[FREQUENCYSWEEP]\n[PLAN]\n1,1000\n2,0.2\n3,2000\n",
                   false, false, -1},
        ReaderCase{"freqRowAbove6080", true, "[FREQUENCYSWEEP]\n[PLAN]\n1,1000\n2,6080.1\n", false,
                   false, -1},
        ReaderCase{"freqLevelPlan", true, "[LEVELSWEEP]\n[PLAN]\n1,1000\n2,2000\n", false, false,
                   -1},
        ReaderCase{"freqHeaderThenLevel", true,
                   "[FREQUENCYSWEEP]\n[LEVELSWEEP]\n[PLAN]\n1,1000\n2,2000\n", false, false, -1},
        ReaderCase{"freqNoHeader", true, "[PLAN]\n1,1000\n2,2000\n", false, true, -1},
        ReaderCase{"freqKeyWithoutValue", true, "[FREQUENCYSWEEP]\n[DWELL]", false, true, -1},
        ReaderCase{"powerTwoRows", false, "[LEVELSWEEP]\n[FREQUENCY]\n1000\n[PLAN]\n1,0\n2,-1\n",
                   true, true, 2},
        ReaderCase{"powerFrequencyPlan", false, "[FREQUENCYSWEEP]\n[PLAN]\n1,0\n2,-1\n", false,
                   false, -1},
        ReaderCase{"powerOneRow", false, "[LEVELSWEEP]\n[PLAN]\n1,0\n", false, false, 1},
        ReaderCase{"power9002Rows", false, "[LEVELSWEEP]\n[PLAN]\n" + Rows(9002, "0"), false,
                   true, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteOpsLinkTest, ReadersTrapAMissingFile) {
  // A missing file must come back as a plain false, with no exception escaping and no message
  // shown by the reader.
  EXPECT_FALSE(w->ReadFreqPlan2((dir / "none.dat").string()));
  EXPECT_FALSE(w->ReadPowerPlan2((dir / "none.dat").string()));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(RemoteOpsLinkTest, LevelPlanRowsAreClampedAgainstTheFrequencyHeldBefore) {
  // The cap on a row follows the frequency held when the row is read. With 4 GHz held, 8 becomes 6
  // and -30 becomes -20. The later [FREQUENCY] and 1000 are rows of one field and are skipped, so
  // three rows remain. The dwell of 10.9 is raised to 26.
  w->SigPlan.LevelPlanFreq = 4e9;
  EXPECT_TRUE(w->ReadPowerPlan2(File(
      "l.dat", "[LEVELSWEEP],[DWELL],10.9\n[PLAN]\n1,8\n2,-30\n[FREQUENCY]\n1000\n3,4.5\n")));
  EXPECT_EQ(w->SigPlan.LevelPlanFreq, 4e9) << "a [FREQUENCY] after [PLAN] is a row";
  EXPECT_EQ(w->SigPlan.LevelCount, 3);
  EXPECT_EQ(w->SigPlan.LevelList[0], 6.0f) << "+6 above 3 GHz";
  EXPECT_EQ(w->SigPlan.LevelList[1], -20.0f);
  EXPECT_EQ(w->SigPlan.LevelList[2], 4.5f);
  EXPECT_EQ(w->SigPlan.LevelPlanDwell, 26);

  EXPECT_TRUE(w->ReadPowerPlan2(File("m.dat", "[LEVELSWEEP]\n[FREQUENCY]\n-7000\n[PLAN]\n1,8\n2,12\n")));
  EXPECT_EQ(w->SigPlan.LevelPlanFreq, 6080e6) << "|value|, capped at 6080 MHz";
  EXPECT_EQ(w->SigPlan.LevelList[0], 6.0f);
  // 3000 MHz is exactly on the boundary and still gets the higher cap, so 8 stays and 12 becomes
  // 10. The reader accepts more than the sweep does: GoSigGenLevSweep refuses levels above +6 even
  // at 1 GHz.
  EXPECT_TRUE(w->ReadPowerPlan2(File("n.dat", "[LEVELSWEEP]\n[FREQUENCY]\n3000\n[PLAN]\n1,8\n2,12\n")));
  EXPECT_EQ(w->SigPlan.LevelList[0], 8.0f);
  EXPECT_EQ(w->SigPlan.LevelList[1], 10.0f) << "+10 at or below 3 GHz";
}

// ------------------------------------------------------------ frequency sweep

TEST_F(RemoteOpsLinkTest, FrequencySweepReadsThePlanThroughTheDialog) {
  AllBold();
  w->SigPlan.FreqPlanDwell = 10;
  // The answer is queued before the call because the file dialog opens inside GoSigGenFreqSweep.
  // The file has no [DWELL], so the 10 set above stays in the plan.
  ui.backend.AnswerOpenFile(File("s.dat", "[FREQUENCYSWEEP]\n[LEVEL]\n2.04\n[PLAN]\n1,900\n2,1000\n3,1100\n"));
  Plan().TestLevel = -7.5f;
  EXPECT_EQ(w->GoSigGenFreqSweep("ON"), "OK");
  // Unlike the hops, the sweep sends no free-run trigger. Records are 30 words apart, so the third
  // is at 1084. The run command carries the count 3 and a dwell of 0 0, which is 26 less 26.
  EXPECT_EQ(Sent(), (V{"W 4 1 252 32 0 0 255 255", "W 4 1 252 34 0 1 255 255", "rec 1024",
                       "YA 0", "Y9 0", "rec 1054", "YA 0", "Y9 0", "rec 1084", "YA 0", "Y9 0",
                       "YB 0 4 0 0 3 0 0"}));
  const auto r = Records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_NEAR(r[2].fHz, 1100e6, 1);
  EXPECT_NEAR(r[2].levelDbm, 2, 0.3);
  // Text9 ends up with the plan's last frequency. The level 2.04 is shown with one decimal in
  // Text5.
  EXPECT_EQ(T(w->Text9), "1100.00000");
  EXPECT_EQ(T(w->Text5), "2.0");
  EXPECT_EQ(T(w->Text11), "26") << "the plan kept the dwell of 10, sent as 26";
  EXPECT_EQ(Plan().TestLevel, -7.5f);
  EXPECT_TRUE(w->ReloadSweepOnExit);
  EXPECT_EQ(Panel1(), "Status: Freq sweep");
  ExpectBold({w->Command12}, {w->Command14, w->Command16, w->Command18});
  EXPECT_TRUE(inst().State().tableRunning);
}

TEST_F(RemoteOpsLinkTest, FrequencySweepShowsModulationOffWithoutSwitchingItOff) {
  w->ModulationOn = true;
  {
    // The blockers let the buttons be checked without running their handlers, which could send
    // commands. They end with this inner block, so signals work again when the sweep starts.
    const QSignalBlocker a(w->Option2), b(w->Option11);
    w->Option2->setChecked(true);
    w->Option11->setChecked(true);
  }
  ui.backend.AnswerOpenFile(File("s.dat", "[FREQUENCYSWEEP]\n[PLAN]\n1,1000\n2,1001\n"));
  EXPECT_EQ(w->GoSigGenFreqSweep("ON"), "OK");
  EXPECT_TRUE(w->Option1->isChecked());
  EXPECT_TRUE(w->Option10->isChecked());
  EXPECT_TRUE(w->ModulationOn) << "the Off handlers did not run";
  EXPECT_EQ(Sent().back(), "YB 0 4 0 0 2 0 0") << "no dwell yet: 26";
  EXPECT_EQ(Panel1(), "Status: Freq sweep");
}

struct SweepRefusal {
  const char* name;
  const char* plan;  // nullptr: the dialog is cancelled
  const char* result;
  std::vector<std::string> messages;
};

class FrequencySweepRefusal : public RemoteOpsLinkTest,
                              public testing::WithParamInterface<SweepRefusal> {};

TEST_P(FrequencySweepRefusal, SendsNothing) {
  const SweepRefusal& c = GetParam();
  // A null plan stands for a cancelled dialog. The explicit optional gives both branches of the
  // conditional a common type.
  ui.backend.AnswerOpenFile(c.plan ? std::optional<std::string>(File("r.dat", c.plan))
                                   : std::nullopt);
  EXPECT_EQ(w->GoSigGenFreqSweep("ON"), c.result);
  EXPECT_EQ(Messages(), c.messages);
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(w->ReloadSweepOnExit);
}

// A cancelled dialog and a plan that is too short return the same text but show different
// messages. In lastEqualsFirst the middle row differs, yet the plan is refused because the first
// and last frequencies are compared. In plus7Above3GHz the reader's cap of +10 lets 7 through, and
// the sweep then refuses it because the plan reaches 3001 MHz.
INSTANTIATE_TEST_SUITE_P(
    Link, FrequencySweepRefusal,
    testing::Values(
        SweepRefusal{"cancelled", nullptr, "Error. No freq plan.", {"Error reading freq sweep plan."}},
        SweepRefusal{"oneRow", "[FREQUENCYSWEEP]\n[PLAN]\n1,1000\n", "Error. No freq plan.",
                     {"Too few points in plan."}},
        SweepRefusal{"lastEqualsFirst", "[FREQUENCYSWEEP]\n[PLAN]\n1,1000\n2,900\n3,1000\n",
                     "Error. Incorrect Start/Stop freq values.", {}},
        SweepRefusal{"plus7Above3GHz", "[FREQUENCYSWEEP]\n[LEVEL]\n7\n[PLAN]\n1,1000\n2,3001\n",
                     "Error. Incorrect power level.", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteOpsLinkTest, FrequencySweepSwitchIsCaseSensitive) {
  AllBold();
  // The hops take the switch in either case, but here only the exact "ON" starts the sweep. No
  // dialog answer is queued, because the stop path opens no file.
  EXPECT_EQ(w->GoSigGenFreqSweep("on"), "OK") << "stops";
  EXPECT_EQ(Sent(), V{"YA 0"});
  EXPECT_EQ(Panel1(), "Status: CW");
  ExpectBold({w->Command20}, {w->Command12, w->Command14, w->Command16, w->Command18});
}

// ------------------------------------------------------------ level sweep

TEST_F(RemoteOpsLinkTest, LevelSweepLoadsEachLevelAsStored) {
  AllBold();
  LevelPlan(2000e6, {0.04f, -5, -10}, 200);
  // This operation reports success as "True", for starting and for stopping, where the others
  // return "OK" or an empty text. Callers have to compare with the right one.
  EXPECT_EQ(w->GoSigGenLevSweep("on"), "True");
  // The three levels go to three records at the same frequency. The dwell is again sent less 26,
  // so 200 us becomes 174.
  EXPECT_EQ(Sent(), (V{"rec 1024", "YA 0", "Y9 0", "rec 1054", "YA 0", "Y9 0", "rec 1084", "YA 0",
                       "Y9 0", "YA 15", "X 0 4 0 0 3 0 174"}));
  const auto r = Records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_NEAR(r[1].fHz, 2000e6, 1);
  EXPECT_NEAR(r[1].levelDbm, -5, 0.3);
  EXPECT_NEAR(r[2].levelDbm, -10, 0.3);
  EXPECT_EQ(T(w->Text1), "2000.00000");
  EXPECT_EQ(T(w->Text20), "0.0");
  EXPECT_EQ(Plan().TestLevel, -7.5f);
  EXPECT_TRUE(w->ReloadSweepOnExit);
  EXPECT_EQ(Panel1(), "Status: Level sweep");
  ExpectBold({w->Command20}, {w->Command12, w->Command14, w->Command16, w->Command18});

  Clear();
  EXPECT_EQ(w->GoSigGenLevSweep("OFF"), "True");
  EXPECT_EQ(Sent(), V{"YA 0"});
  // Stopping the level sweep clears its own Stop, Command20, which stopping the frequency sweep or
  // the phase hop leaves bold.
  ExpectBold({}, {w->Command20});
  EXPECT_EQ(Panel1(), "Status: CW");
}

// Fields of the plan that LevelPlan() stores. The frequency is in Hz here, unlike in HopRefusal.
struct LevelSweepRefusal {
  const char* name;
  double fHz;
  std::vector<float> levels;
  int32_t dwell;
  const char* result;
};

class LevelSweepRefusals : public RemoteOpsLinkTest,
                           public testing::WithParamInterface<LevelSweepRefusal> {};

TEST_P(LevelSweepRefusals, SendNothing) {
  const LevelSweepRefusal& c = GetParam();
  LevelPlan(c.fHz, c.levels, c.dwell);
  EXPECT_EQ(w->GoSigGenLevSweep("ON"), c.result);
  EXPECT_TRUE(Sent().empty());
}

// The bad level stands second in levelAbove6 and first in plus3Point1Above4GHz, so a check of one
// end of the list alone would not pass. In levelBeforeDwell the dwell of 1 is bad too, which shows
// that levels are checked first.
INSTANTIATE_TEST_SUITE_P(
    Link, LevelSweepRefusals,
    testing::Values(
        LevelSweepRefusal{"below300kHz", 299999, {0, 1}, 100, "Error. Incorrect freq value."},
        LevelSweepRefusal{"above608GHz", 6.0801e9, {0, 1}, 100, "Error. Incorrect freq value."},
        LevelSweepRefusal{"levelAbove6", 1e9, {0, 6.06f}, 100, "Error. Incorrect level value."},
        LevelSweepRefusal{"plus3Point1Above4GHz", 4.1e9, {3.1f, 0}, 100,
                          "Error. Incorrect level value."},
        LevelSweepRefusal{"levelBeforeDwell", 1e9, {-20.1f}, 1, "Error. Incorrect level value."},
        LevelSweepRefusal{"dwell25", 1e9, {0, 1}, 25, "Error. Incorrect dwell value."}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ complex sweep

TEST_F(RemoteOpsLinkTest, ComplexSweepDividesPhaseWordsAbove125MHz) {
  // A reference, so the changes reach the plan the window will run.
  auto& p = w->SigPlan;
  p.ComplexPlanLoaded = true;
  p.ComplexCount = 2;
  p.ComplexList[0] = {90, 0};
  p.ComplexList[1] = {400, -10};
  p.ComplexPlanDwell = 100;
  // The two frequencies lie on either side of the limit: 125 MHz itself still uses the full phase
  // word, and 125.1 MHz the divided one.
  for (double mhz : {125.0, 125.1}) {
    Clear();
    p.ComplexPlanFreq = mhz * 1e6;
    EXPECT_EQ(w->GoSigGenCplxSweep("ON"), "OK");
    const double f = mhz * 1e6;
    // Builds the write expected for point i: four bytes at address 1024 + 4 * i, phase word first,
    // then level word, each high byte first. The level word comes from LevelToDacWord itself, so
    // this test covers where the bytes go, not the conversion.
    auto record = [&](int i, int word, float level) {
      const int32_t l = LevelToDacWord(f, level);
      return "W 4 0 4 " + std::to_string(4 * i) + " " + std::to_string(word >> 8) + " " +
             std::to_string(word & 255) + " " + std::to_string((l >> 8) & 255) + " " +
             std::to_string(l & 255);
    };
    // 90 degrees is word 4096, 400 is taken as 360 (16384); above 125 MHz
    // divided by 6.25 (655.4 and 2621.4).
    const bool divided = mhz > 125;
    // The carrier's record goes to 130064 first, and "YI 1 252 16" names that same address (65536
    // + 252 * 256 + 16). The points follow as plain writes, then the run command. Its dwell is
    // sent less 15, so 100 us becomes 85.
    EXPECT_EQ(Sent(), (V{"rec 130064", "YA 0", "Y9 0", "YI 1 252 16",
                         record(0, divided ? 655 : 4096, 0), record(1, divided ? 2621 : 16384, -10),
                         "YA 1", "YD 0 4 0 0 2 0 85"}))
        << mhz;
    const auto r = Records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].fHz, f, 1);
    EXPECT_NEAR(r[0].levelDbm, -7.5, 0.3) << "the carrier at TestLevel";
  }
  EXPECT_EQ(T(w->Text1), "125.1000");
  EXPECT_TRUE(w->ReloadSweepOnExit);
  EXPECT_EQ(Panel1(), "Status: CPLX");
  EXPECT_TRUE(inst().State().tableRunning);
  // Each record's acknowledge was read: none is left to answer the next probe.
  EXPECT_EQ(w->GoSigGenPhHop(45, 90, 100, "ON"), "OK");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(RemoteOpsLinkTest, ComplexSweepWithoutAPlanAndItsStop) {
  AllBold();
  EXPECT_EQ(w->GoSigGenCplxSweep("ON"), "Error. No plan.");
  EXPECT_TRUE(Sent().empty());
  // Only the exact "ON" asks for a plan. The lower-case "on" takes the stop path, which works with
  // no plan loaded.
  EXPECT_EQ(w->GoSigGenCplxSweep("on"), "OK");
  EXPECT_EQ(Sent(), V{"YA 0"});
  EXPECT_EQ(Panel1(), "Status: CW");
  // Stopping the complex sweep leaves all five Stop buttons as they were, unlike stopping a phase
  // hop, which clears four of them.
  ExpectBold({w->Command12, w->Command14, w->Command16, w->Command18, w->Command20}, {});
}

// ------------------------------------------------------------ the window's exit

TEST_F(RemoteOpsLinkTest, ExitReloadsTheAnalyserSweepAfterATable) {
  // The analyser needs a sweep of its own to go back to. Its 11 points start at address 256, not
  // at the generator's 1024, so the first address shows whose points were loaded.
  LoadAnalyserPlan();
  EXPECT_EQ(w->GoSigGenLevelHop(1000, 0, -10, 100, "ON"), "OK");
  ASSERT_TRUE(w->ReloadSweepOnExit);
  // Without this, the hop's two records would be counted along with the reloaded ones.
  Clear();
  w->Command10_Click();
  const auto r = Records();
  ASSERT_EQ(r.size(), 11u) << "the analyser's 11 points again";
  EXPECT_EQ(r[0].address, 256u);
  EXPECT_NEAR(r[10].fHz, 1.01e9, 1);
  // The reload clears the flag, so a further exit does not load the sweep again. The window is
  // still usable, and the next hop has to set the flag anew.
  EXPECT_FALSE(w->ReloadSweepOnExit);

  // The close box after a frequency hop, whose points overwrote the table
  // memory, too.
  EXPECT_EQ(w->GoSigGenFHop(1000, 1010, 0, 100, "ON"), "");
  Clear();
  w->close();
  EXPECT_EQ(Records().size(), 11u);
}

TEST_F(RemoteOpsLinkTest, UnloadReloadsTheSweepAfterATable) {
  LoadAnalyserPlan();
  // The sweep runs from the plan already in the window's fields, so this test needs no file and no
  // dialog answer. Closing the window straight away must reload the analyser's sweep without
  // Command10 being clicked.
  LevelPlan(1e9, {0, -1}, 100);
  EXPECT_EQ(w->GoSigGenLevSweep("ON"), "True");
  Clear();
  w->close();
  EXPECT_EQ(Records().size(), 11u);
}

}  // namespace remoteopslink
