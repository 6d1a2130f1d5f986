// Synthan's build of the generator window's remote operations against the
// VexaSource simulator: the same steps as TavrinLink's with Synthan's
// limits, its 14-byte records at the 4.1 MHz offset, its level words, the
// shared plan state, the stepped letters and the band-divided phase hop;
// the byte streams and what the generator then runs.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>

#include "generator_fixture.h"
#include "platform/state.h"
#include "siggen/FreqGen2.h"
#include "siggen/synthanplan.h"
#include "synthan/SigGen_01_vexa.h"
#include "synthan/genmodes.h"
#include "synthan/genwindow.h"
#include "synthan/remoteops_synthan.h"
#include "tests/qt_app.h"

namespace remoteops_synthan_test {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

// A command as text: its letters, then its bytes in decimal; a 14-byte
// point record as "pt" and its byte address.
std::string Show(const std::string& c) {
  // The length is part of the test: 5 header bytes plus 14 data bytes make 19, so a W command of
  // another size falls through to the decimal form. A record whose address bytes are 0, 4, 14
  // becomes "pt 1038"; its contents are dropped here and have to be checked through PointAt.
  if (c.size() == 19 && c[0] == 'W' && c[1] == 14) {
    // The address is three bytes, high byte first. Each goes through uint8_t because plain char
    // may be signed, and a byte such as 252 would otherwise smear its sign over the upper bits. 1,
    // 252, 16 gives 65536 + 64512 + 16 = 130064.
    const uint32_t a = static_cast<uint8_t>(c[2]) << 16 | static_cast<uint8_t>(c[3]) << 8 |
                       static_cast<uint8_t>(c[4]);
    return "pt " + std::to_string(a);
  }
  // Commands starting with Y have a second letter; the others have one, and an empty command has
  // none, which keeps c[0] from being read on it.
  const size_t letters = c.empty() ? 0 : c[0] == 'Y' ? 2 : 1;
  std::string s = c.substr(0, letters);
  // The cast keeps bytes above 127 positive, so 255 prints as 255 and not as -1.
  for (size_t i = letters; i < c.size(); ++i) s += " " + std::to_string(static_cast<uint8_t>(c[i]));
  return s;
}

// Gives each test a new window, reset module states and a temporary directory as drive C. Tests
// call the window's routines through w, then compare the bytes sent (Sent, Commands) with what the
// simulator made of them (gen).
class RemoteOpsSynthan : public GeneratorTest {
 protected:
  void SetUp() override {
    // The Qt application has to exist before the window's widgets are built further down.
    kxtest::App();
    GeneratorTest::SetUp();
    ASSERT_TRUE(SigGenLoadData());
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/remoteopsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    drive = pattern;
    // Kept for TearDown. An unset variable leaves oldDrive empty, which TearDown takes as "remove
    // it again".
    if (const char* old = std::getenv("KX52_DRIVE_C")) oldDrive = old;
    setenv("KX52_DRIVE_C", drive.c_str(), 1);
    // A dialog or message no test has scripted fails the test at once, with its text, and cannot
    // pass unnoticed.
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    ui.backend.AutoAcknowledgeOkOnly(true);
    // What the library does when it starts.
    synthan_remote::InstallRemoteOps();
    // The order matters from here on: the old window goes first, the connection flag is set before
    // SigGenWindow() is called, and the plan and mode states are reset after it, so nothing the
    // window's load put there reaches the test.
    DiscardFreqGen2Window();
    platform::ResetModuleState<SynthanState>();
    Synthan().SigGenConnected = true;  // as after FND: the window's load finds no generator
    w = &SigGenWindow();
    platform::ResetModuleState<SynthanPlanState>();
    platform::ResetModuleState<SigGenModeState>();
    // Starts in trigger mode 1, not 0, so that a routine's change to free run is visible in
    // ExpectFreeRunSent.
    SigGenLink().TriggerMode = SigGenLink().TriggerModeNew = 1;
    // Cleared last: from here the log and the backend hold just what the test itself causes.
    gen.ClearLog();
    ui.backend.Clear();
  }
  void TearDown() override {
    // The window is dropped while the simulator of the base fixture is still up;
    // GeneratorTest::TearDown comes last.
    DiscardFreqGen2Window();
    if (oldDrive.empty())
      unsetenv("KX52_DRIVE_C");
    else
      setenv("KX52_DRIVE_C", oldDrive.c_str(), 1);
    fs::remove_all(drive);
    GeneratorTest::TearDown();
  }
  // What came after the free-run trigger ("Q", "YT" 0).
  V Sent() const {
    // Drops trigger commands at the head of the log, however many there are. The first other
    // command ends the skipping, so a trigger sent in the middle of a sequence still shows up and
    // breaks the comparison.
    V out;
    bool trigger = true;
    for (const auto& c : Commands()) {
      // rfind with position 0 can match at the start alone, which makes it a prefix test.
      if (trigger && (c == "Q" || c.rfind("YT", 0) == 0)) continue;
      trigger = false;
      out.push_back(Show(c));
    }
    return out;
  }
  // The free-run trigger went out, and once more by the "Free run"
  // option's click, before anything else.
  void ExpectFreeRunSent() {
    const V c = Commands();
    // Protects the begin() + 4 below from running past the end. A failed ASSERT leaves this helper
    // and not the calling test, which goes on.
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(gen.State().triggerMode, 0);
    EXPECT_EQ(SigGenLink().TriggerMode, 0);
    EXPECT_EQ(V(c.begin(), c.begin() + 4), (V{"Q", Bytes({'Y', 'T', 0}), "Q", Bytes({'Y', 'T', 0})}));
    EXPECT_EQ(w->Panel2->text().toStdString(), "Trig: Free run");
  }
  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path p = drive / name;
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a reader opens it. Binary mode keeps the line ends as the test wrote them.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string Panel1() const { return w->Panel1->text().toStdString(); }

  // Borrowed from SigGenWindow(), not owned; not to be used after TearDown discards the window.
  FreqGen2* w = nullptr;
  fs::path drive;
  std::string oldDrive;
};

TEST_F(RemoteOpsSynthan, FrequencyHopWritesTwoRecordsAndRunsThem) {
  EXPECT_EQ(w->GoSigGenFHop(1000, 1010, -5, 100, "on"), "");
  ExpectFreeRunSent();
  // Both records are written before YB starts the table. Its bytes read: start 0 4 0 = 1024, count
  // 0 2, dwell word 0 74. The word is 26 less than the dwell, so 74 stands for the 100 us the
  // simulator reports below.
  EXPECT_EQ(Sent(), (V{"W 2 1 252 32 255 255", "pt 1024", "pt 1038", "YB 0 4 0 0 2 0 74"}));
  const auto& s = gen.State();
  EXPECT_EQ(s.table, "YB");
  EXPECT_EQ(s.tableStart, 1024u);
  EXPECT_EQ(s.tableCount, 2);
  EXPECT_EQ(s.tableDwellUs, 100);
  EXPECT_NEAR(gen.PointAt(1024).fHz, 1000e6, 1);
  EXPECT_NEAR(gen.PointAt(1038).fHz, 1010e6, 1);
  // The second frequency lies 4.1 MHz above the first: 1010 + 4.1 = 1014.1 MHz.
  EXPECT_NEAR(gen.PointAt(1038).secondHz, 1014.1e6, 1);
  EXPECT_NEAR(gen.PointAt(1024).levelDbm, -5, 0.1);
  EXPECT_EQ(SynthanPlan().PlanPointCount, 0) << "the hop's two points are not a plan";
  EXPECT_EQ(Panel1(), "Status: Freq hop");
  EXPECT_TRUE(w->Command14->font().bold());

  gen.ClearLog();
  // Switching off ignores the other arguments: zeros that would fail the limits for a start are
  // accepted, and one command is the whole traffic.
  EXPECT_EQ(w->GoSigGenFHop(0, 0, 0, 0, "OFF"), "");
  EXPECT_EQ(Commands(), V{Bytes({'Y', 'A', 0})});
  EXPECT_EQ(gen.State().table, "");
}

// An empty result stands for success, as this routine answers it, and also tells the test which
// table to expect.
struct LimitCase {
  const char* name;
  double f1, f2;
  float level;
  const char* result;
};

class FrequencyHopLimits : public RemoteOpsSynthan,
                           public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FrequencyHopLimits, AreSynthans) {
  const LimitCase& c = GetParam();
  EXPECT_EQ(w->GoSigGenFHop(c.f1, c.f2, c.level, 100, "ON"), c.result);
  // Looks at the first character of the expected text: with an error text no table may run, with
  // the empty text the hop must be running.
  EXPECT_EQ(gen.State().table, *c.result ? "" : "YB");
}

// Limits are tried on the last accepted value and half a unit past it: 8192 and 8192.5 MHz, -25
// and -25.5 dBm, 17 and 17.5 dBm. Refusal, not clamping, is expected here, unlike in the level
// hop.
INSTANTIATE_TEST_SUITE_P(
    SigGen, FrequencyHopLimits,
    ::testing::Values(LimitCase{"to8192", 8000, 8192, 0, ""},
                      LimitCase{"above8192", 8000, 8192.5, 0, "Error. Invalid frequency value."},
                      // No +3 dBm rule above 4 GHz.
                      LimitCase{"plus17At5GHz", 5000, 5010, 17, ""},
                      LimitCase{"minus25", 1000, 1010, -25, ""},
                      LimitCase{"plus17Point5", 1000, 1010, 17.5f, "Error. Invalid Level value."},
                      LimitCase{"minus25Point5", 1000, 1010, -25.5f, "Error. Invalid Level value."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteOpsSynthan, PhaseHopDividesItsWordsForTheCwBand) {
  // 45 and 90 degrees are the words 2048 and 4096; at 1000 MHz divided by
  // 50 (41 and 82), at 100 MHz undivided.
  SigGenModes().CwFrequency = 1000e6;
  // The routine takes no frequency; the divisor follows from the CwFrequency set just before. 2048
  // / 50 = 40.96 goes out as 41 and 4096 / 50 = 81.92 as 82. The dwell word is 7 less than the
  // dwell here: 25 us is sent as 18.
  EXPECT_EQ(w->GoSigGenPhHop(45, 90, 25, "ON"), "OK");
  ExpectFreeRunSent();
  EXPECT_EQ(Sent(), V{"YR 0 41 0 82 0 18"});
  EXPECT_EQ(gen.State().table, "YR");
  EXPECT_EQ(gen.State().hopPhase1, 41);
  EXPECT_EQ(gen.State().hopPhase2, 82);
  EXPECT_EQ(gen.State().tableDwellUs, 25);
  gen.ClearLog();
  SigGenModes().CwFrequency = 100e6;
  EXPECT_EQ(w->GoSigGenPhHop(45, -270, 100, "ON"), "OK");
  EXPECT_EQ(Sent(), V{"YR 8 0 16 0 0 93"}) << "-270 degrees is 90";
  // The phases are compared after they are brought into one turn: -350 + 360 = 10, the same as the
  // first.
  EXPECT_EQ(w->GoSigGenPhHop(10, -350, 100, "ON"), "Error. Phase values cannot be the same.");
}

TEST_F(RemoteOpsSynthan, LevelHopAt5GHzLoadsBothLevelsWithoutAMessage) {
  EXPECT_EQ(w->GoSigGenLevelHop(5000, 5, -10, 100, "On"), "OK");
  EXPECT_TRUE(ui.backend.ShownMessages().empty());
  // Same start, count and dwell bytes as the frequency hop, but the table letter is X and YA 15
  // goes out before it; the simulator keeps the 15 as runMode.
  EXPECT_EQ(Sent(), (V{"pt 1024", "pt 1038", "YA 15", "X 0 4 0 0 2 0 74"}));
  EXPECT_NEAR(gen.PointAt(1024).levelDbm, 5, 0.1);
  EXPECT_NEAR(gen.PointAt(1038).levelDbm, -10, 0.1);
  EXPECT_NEAR(gen.PointAt(1038).fHz, 5000e6, 1);
  EXPECT_EQ(gen.State().runMode, 15);
  EXPECT_EQ(gen.State().table, "X");
  EXPECT_EQ(w->Text17->text().toStdString(), "5.0");
  EXPECT_TRUE(w->ReloadSweepOnExit);

  // Levels outside the range do not stop a level hop: -30 is taken and ends as -25.0 in Text18.
  // The frequency is still refused beyond 8192 MHz.
  EXPECT_EQ(w->GoSigGenLevelHop(7000, 17.04f, -30, 100, "ON"), "OK") << "7 GHz is in range";
  EXPECT_EQ(w->Text17->text().toStdString(), "17.0");
  EXPECT_EQ(w->Text18->text().toStdString(), "-25.0");
  EXPECT_EQ(w->GoSigGenLevelHop(8200, 0, 0, 100, "ON"), "Error. Invalid frequency value.");
}

TEST_F(RemoteOpsSynthan, FrequencySweepUsesTheLoadedPlanAndMarksItValid) {
  Write("plan.dat", "[FREQUENCYSWEEP]\n[LEVEL]\n20\n[DWELL]\n300\n[PLAN]\n1,1000\n2,5000\n");
  ASSERT_TRUE(w->ReadFreqPlan2("plan.dat")) << "a relative name is taken on drive C";
  EXPECT_TRUE(SynthanPlan().FreqPlanValid);
  EXPECT_TRUE(SynthanPlan().PlanFromFile);
  EXPECT_EQ(SynthanPlan().PlanLevel, 17.0f) << "[LEVEL] capped at +17";
  // Cleared after the read, so that Commands()[0] below is the sweep's first write.
  gen.ClearLog();
  EXPECT_EQ(w->GoSigGenFreqSweep("ON"), "OK");
  EXPECT_TRUE(ui.backend.Shown().empty()) << "no dialog, no message";
  // 1000 and 5000 MHz: the wrap-round entry and index 1.
  EXPECT_EQ(Commands()[0], Bytes({'W', 4, 1, 252, 32, 0, 0, 255, 255}));
  // The dwell word spans two bytes here: 1 x 256 + 18 = 274, and 274 + 26 = 300 us.
  EXPECT_EQ(Sent().back(), "YB 0 4 0 0 2 1 18");
  EXPECT_EQ(gen.State().tableDwellUs, 300);
  EXPECT_NEAR(gen.PointAt(1038).fHz, 5000e6, 1);
  // +17 dBm above 3 GHz is only clamped (more than the generator makes there).
  EXPECT_EQ(gen.PointAt(1038).level1Word, SigGenLevelWord(5000e6, 17, 1));
  EXPECT_EQ(w->Text5->text().toStdString(), "17.0");
  EXPECT_EQ(Panel1(), "Status: Freq sweep");
}

TEST_F(RemoteOpsSynthan, FrequencySweepWithoutAPlanAsksThroughTheDialog) {
  // An answer without a path is a cancelled dialog. The sweep must then report the missing plan
  // and leave the valid flag down.
  ui.backend.AnswerOpenFile(std::nullopt);
  fs::create_directories(drive / "KX52-44-17");
  EXPECT_EQ(w->GoSigGenFreqSweep("ON"), "Error. No freq plan.");
  EXPECT_EQ(ui.backend.ShownMessages(), V{"Error reading freq sweep plan."});
  EXPECT_FALSE(SynthanPlan().FreqPlanValid);
  ui.backend.Clear();
  // The second try picks a file, so one call reads the plan, marks it valid and starts it. The
  // third record lies at 1024 + 2 x 14.
  ui.backend.AnswerOpenFile(Write("d.dat", "[FREQUENCYSWEEP]\n[PLAN]\n1,100\n2,200\n3,300\n").string());
  EXPECT_EQ(w->GoSigGenFreqSweep("ON"), "OK");
  EXPECT_TRUE(SynthanPlan().FreqPlanValid);
  EXPECT_EQ(gen.State().table, "YB");
  EXPECT_EQ(gen.State().tableCount, 3);
  EXPECT_NEAR(gen.PointAt(1024 + 28).fHz, 300e6, 1);
}

TEST_F(RemoteOpsSynthan, LevelSweepClampsToSynthansRange) {
  // Out-of-range values in a level plan are pulled to the limits while reading: 9000 MHz becomes
  // 8192, 20 dBm becomes 17 and -30 becomes -25. The file is accepted all the same, unlike a
  // frequency plan with a row above 8192 MHz.
  EXPECT_TRUE(w->ReadPowerPlan2(
      Write("l.dat", "[LEVELSWEEP]\n[FREQUENCY]\n9000\n[DWELL]\n50\n[PLAN]\n1,20\n2,-30\n3,16\n")
          .string()));
  EXPECT_EQ(w->SigPlan.LevelPlanFreq, 8192e6);
  EXPECT_EQ(w->SigPlan.LevelList[0], 17.0f);
  EXPECT_EQ(w->SigPlan.LevelList[1], -25.0f);
  gen.ClearLog();
  // Lower case starts this sweep, whereas GoSigGenFreqSweep and GoSigGenCplxSweep take "on" as a
  // stop.
  EXPECT_EQ(w->GoSigGenLevSweep("on"), "True");
  EXPECT_EQ(Sent(), (V{"pt 1024", "pt 1038", "pt 1052", "YA 15", "X 0 4 0 0 3 0 24"}));
  EXPECT_EQ(gen.PointAt(1024).level1Word, SigGenLevelWord(8192e6, 17, 1));
  EXPECT_EQ(gen.PointAt(1052).level1Word, SigGenLevelWord(8192e6, 16, 1));
  EXPECT_NEAR(gen.PointAt(1052).fHz, 8192e6, 1);
  EXPECT_EQ(w->Text1->text().toStdString(), "8192.00000");
}

TEST_F(RemoteOpsSynthan, ComplexSweepWritesFourByteRecordsWithLevelWords) {
  auto& p = w->SigPlan;
  // The plan is filled in by hand, without a reader, so the flag the sweep checks has to be set as
  // well.
  Synthan().ComplexPlanValid = true;
  p.ComplexCount = 2;
  p.ComplexList[0] = {90, 0};
  p.ComplexList[1] = {180, -10};
  p.ComplexPlanDwell = 40;
  // 125.0 and 125.1 MHz lie on either side of a band limit; 125 itself still belongs to the
  // undivided band.
  for (double mhz : {125.0, 125.1}) {
    gen.ClearLog();
    p.ComplexPlanFreq = mhz * 1e6;
    EXPECT_EQ(w->GoSigGenCplxSweep("ON"), "OK");
    const double f = mhz * 1e6;
    // Builds the expected text of one 4-byte record: phase word, then level word, high byte first.
    // Record i lies at 1024 + 4 x i, and the low address byte is enough for the two used here.
    auto record = [&](int i, int word, float level) {
      const int l = SigGenLevelWord(f, level, 1);
      return "W 4 0 4 " + std::to_string(4 * i) + " " + std::to_string(word >> 8) + " " +
             std::to_string(word & 255) + " " + std::to_string(l >> 8) + " " +
             std::to_string(l & 255);
    };
    // 4096 and 8192; above 125 MHz divided by 6.25: 655 and 1311.
    const bool divided = mhz > 125;
    // 4096 / 6.25 = 655.36 and 8192 / 6.25 = 1310.72 round to 655 and 1311. The carrier goes to
    // 130064, the address YI then names as 1 252 16. This table's dwell word is 15 less than the
    // dwell: 40 us is sent as 25.
    EXPECT_EQ(Sent(), (V{"pt 130064", "YI 1 252 16", record(0, divided ? 655 : 4096, 0),
                         record(1, divided ? 1311 : 8192, -10), "YA 1", "YD 0 4 0 0 2 0 25"}))
        << mhz;
    EXPECT_NEAR(gen.Cw().fHz, f, 1);
    EXPECT_NEAR(gen.Cw().levelDbm, 0, 0.1) << "the carrier at 0 dBm";
    EXPECT_EQ(gen.State().table, "YD");
    EXPECT_EQ(gen.State().tableDwellUs, 40);
    // Record 1 starts at 1028 and its level word follows two phase bytes, so the high level byte
    // is at 1030.
    EXPECT_EQ(gen.Memory()[1024 + 6], (SigGenLevelWord(f, -10, 1) >> 8) & 255);
  }
  EXPECT_EQ(Panel1(), "Status: CPLX");
}

// The checks and texts both builds share, on Synthan's generator.
struct SharedCase {
  const char* name;
  // Takes the window as an argument because the rows are built before a fixture, and so its
  // window, exists.
  std::function<std::string(FreqGen2&)> op;
  const char* result;
  std::vector<std::string> messages;
  const char* table;  // what the generator runs afterwards ("" none)
};

class SharedChecks : public RemoteOpsSynthan, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(SharedChecks, AnswerAsInTavrinLink) {
  const SharedCase& c = GetParam();
  gen.ClearLog();
  // A table runs before, so that a stop shows.
  SigGenUsbWrite(Bytes({'Y', 'R', 0, 1, 0, 2, 0, 3}));
  EXPECT_EQ(c.op(*w), c.result);
  EXPECT_EQ(ui.backend.ShownMessages(), c.messages);
  // YR surviving means the routine refused before it touched the generator; an empty table means
  // it stopped what was running. For phase360 the letter is the new hop's own, so the answer is
  // what tells there.
  EXPECT_EQ(gen.State().table, c.table);
}

INSTANTIATE_TEST_SUITE_P(
    SigGen, SharedChecks,
    ::testing::Values(
        SharedCase{"phase360", [](FreqGen2& w) { return w.GoSigGenPhHop(360, 90, 100, "ON"); },
                   "OK", {}, "YR"},
        SharedCase{"phase355", [](FreqGen2& w) { return w.GoSigGenPhHop(45, 355, 100, "ON"); },
                   "Error. Incorret phasae value.", {}, "YR"},
        SharedCase{"phase10and10",
                   [](FreqGen2& w) { return w.GoSigGenPhHop(10, 10, 100, "ON"); },
                   "Error. Phase values cannot be the same.", {}, "YR"},
        SharedCase{"dwell65501",
                   [](FreqGen2& w) { return w.GoSigGenPhHop(10, 20, 65501, "ON"); },
                   "Error. Incorrect Dwell time.", {}, "YR"},
        SharedCase{"equalHopFrequencies",
                   [](FreqGen2& w) { return w.GoSigGenFHop(1000, 1000, 0, 100, "ON"); },
                   "Error. Invalid frequency value.", {}, "YR"},
        SharedCase{"levelHopDwell20",
                   [](FreqGen2& w) { return w.GoSigGenLevelHop(1000, 0, -10, 20, "ON"); },
                   "Error. Invalid dwell time.", {"Dwell time must be between 26 and 65500 us."},
                   "YR"},
        SharedCase{"freqSweepLowerCaseStops",
                   [](FreqGen2& w) { return w.GoSigGenFreqSweep("on"); }, "OK", {}, ""},
        SharedCase{"cplxSweepLowerCaseStops",
                   [](FreqGen2& w) { return w.GoSigGenCplxSweep("on"); }, "OK", {}, ""},
        SharedCase{"cplxSweepNoPlan", [](FreqGen2& w) { return w.GoSigGenCplxSweep("ON"); },
                   "Error. No plan.", {}, "YR"},
        SharedCase{"levSweepStopIsTrue", [](FreqGen2& w) { return w.GoSigGenLevSweep("x"); },
                   "True", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteOpsSynthan, APlanWithoutDwellKeepsTheDwellBefore) {
  SynthanPlan().PlanDwell = 20;  // as no reader leaves it: sent as 26
  // With no [DWELL] section the reader leaves PlanDwell alone, so the 20 set above reaches the
  // sweep and is raised to 26.
  Write("a.dat", "[FREQUENCYSWEEP]\n[PLAN]\n1,1000\n2,1001\n");
  ASSERT_TRUE(w->ReadFreqPlan2("a.dat"));
  EXPECT_EQ(w->GoSigGenFreqSweep("ON"), "OK");
  EXPECT_EQ(gen.State().tableDwellUs, 26);
  EXPECT_EQ(w->Text11->text().toStdString(), "26");
  // Equal frequencies pass the reader and are refused when the sweep starts; the 8193 MHz row
  // below already fails in the reader.
  Write("b.dat", "[FREQUENCYSWEEP]\n[PLAN]\n1,1000\n2,1000\n");
  ASSERT_TRUE(w->ReadFreqPlan2("b.dat"));
  EXPECT_EQ(w->GoSigGenFreqSweep("ON"), "Error. Incorrect Start/Stop freq values.");
  Write("c.dat", "[FREQUENCYSWEEP]\n[PLAN]\n1,1000\n2,8193\n");
  EXPECT_FALSE(w->ReadFreqPlan2("c.dat")) << "a row above 8192 MHz";
  EXPECT_FALSE(SynthanPlan().PlanFromFile);
}

TEST_F(RemoteOpsSynthan, SweepsStartSteppedWhenStepTriggerAndATriggerModeAreSet) {
  Write("f.dat", "[FREQUENCYSWEEP]\n[PLAN]\n1,1000\n2,1001\n");
  ASSERT_TRUE(w->ReadFreqPlan2("f.dat"));
  // The plans are set up field by field; the lists keep their defaults, since the table letters
  // are what is tested.
  w->SigPlan.LevelPlanFreq = 1e9;
  w->SigPlan.LevelCount = 2;
  w->SigPlan.LevelPlanDwell = 100;
  w->SigPlan.ComplexCount = 1;
  w->SigPlan.ComplexPlanDwell = 100;
  w->SigPlan.ComplexPlanFreq = 1e9;
  Synthan().ComplexPlanValid = true;
  struct Row {
    int16_t step, mode;
    const char *freq, *level, *complex;
  };
  // The small second letter needs both conditions: the step flag set and a trigger mode other than
  // 0. The last two rows each lack one of them.
  for (const Row& r : {Row{1, 1, "Yb", "x", "Yd"}, Row{1, 2, "Yb", "x", "Yd"},
                       Row{1, 0, "YB", "X", "YD"}, Row{0, 1, "YB", "X", "YD"}}) {
    Synthan().StepTrigger = r.step;
    SigGenLink().TriggerMode = r.mode;
    ASSERT_EQ(w->GoSigGenFreqSweep("ON"), "OK");
    EXPECT_EQ(gen.State().table, r.freq) << r.step << r.mode;
    ASSERT_EQ(w->GoSigGenLevSweep("ON"), "True");
    EXPECT_EQ(gen.State().table, r.level) << r.step << r.mode;
    ASSERT_EQ(w->GoSigGenCplxSweep("ON"), "OK");
    EXPECT_EQ(gen.State().table, r.complex) << r.step << r.mode;
    // The hops: always the plain letters.
    SigGenLink().TriggerMode = r.mode;
    // The frequency hop itself puts TriggerMode to 0, so the mode is set again before the level
    // hop to give both the same start.
    ASSERT_EQ(w->GoSigGenFHop(1000, 1010, 0, 100, "ON"), "");
    EXPECT_EQ(gen.State().table, "YB");
    SigGenLink().TriggerMode = r.mode;
    ASSERT_EQ(w->GoSigGenLevelHop(1000, 0, -1, 100, "ON"), "OK");
    EXPECT_EQ(gen.State().table, "X");
  }
  EXPECT_EQ(gen.State().tableCount, 2);
}

TEST_F(RemoteOpsSynthan, FrequencySweepOfAnEmptyValidPlanIsRefused) {
  // A window load clears the count but not the class's flag.
  SynthanPlan().FreqPlanValid = true;
  // The flag passes the check for a plan, then the count of 0 is refused with the start/stop text,
  // before a byte goes out.
  EXPECT_EQ(w->GoSigGenFreqSweep("ON"), "Error. Incorrect Start/Stop freq values.");
  EXPECT_TRUE(Commands().empty());
}

TEST_F(RemoteOpsSynthan, ComplexSweepTakesTheClassesPlanFlag) {
  w->SigPlan.ComplexPlanLoaded = true;  // the window's own box
  // The sweep looks at Synthan().ComplexPlanValid; the window's own ComplexPlanLoaded has no say
  // in it.
  EXPECT_EQ(w->GoSigGenCplxSweep("ON"), "Error. No plan.");
}

TEST_F(RemoteOpsSynthan, AFailedWriteAnswersNoInstrumentFound) {
  // Unplugged after SetUp, so the routines get as far as writing and must turn the failed write
  // into this answer, for a stop too.
  gen.Unplug();
  EXPECT_EQ(w->GoSigGenLevelHop(1000, 0, -10, 100, "ON"), "Error. No instrument found.");
  // The mark a successful level hop sets must stay down when the write failed.
  EXPECT_FALSE(w->ReloadSweepOnExit);
  EXPECT_EQ(w->GoSigGenPhHop(10, 20, 100, "ON"), "Error. No instrument found.");
  EXPECT_EQ(w->GoSigGenLevSweep("OFF"), "Error. No instrument found.");
}

}  // namespace remoteops_synthan_test
