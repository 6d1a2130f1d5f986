// SetSigGen on the generator simulator: the connection check before any
// word, every mode with its arguments converted and what the generator then
// runs, the plan readers' answers and flags, the trigger modes through the
// window's own trigger options, the step-trigger flag and the other words.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/comobj.h"
#include "platform/rterror.h"
#include "synthan/remoteops_synthan.h"
#include "synthan_class_fixture.h"

namespace setsiggen_test {

namespace com = platform::com;
namespace fs = std::filesystem;
using com::Variant;

// Adds a temporary drive C and helpers for calling SetSigGen. A test calls Found() when it needs
// the generator connected; without it each word is refused.
class SetSigGenTest : public SynthanClassTest {
 protected:
  void SetUp() override {
    SynthanClassTest::SetUp();
    // What the library does when it starts.
    synthan_remote::InstallRemoteOps();
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/setsiggenXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    drive = pattern;
    setenv("KX52_DRIVE_C", drive.c_str(), 1);
  }
  void TearDown() override {
    SynthanClassTest::TearDown();
    unsetenv("KX52_DRIVE_C");
    fs::remove_all(drive);
  }
  std::string Call(const std::string& mode, std::vector<Variant> p = {}) {
    // Brings the list to the five arguments SetSigGen takes after the mode: missing ones become
    // default Variants, and a sixth would be cut off.
    p.resize(5);
    return vexa.SetSigGen(Variant::Text(mode), p[0], p[1], p[2], p[3], p[4]);
  }
  // A file on drive C, and its name as a client gives it.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(drive + "/" + name, std::ios::binary) << text;
    return "C:\\" + name;
  }
  // The trigger bytes the generator took, in order.
  std::vector<int> TriggerSends() const {
    // Collects the mode byte of each three-byte YT command, repeats included, and leaves out the Q
    // commands that go with them.
    std::vector<int> out;
    for (const std::string& c : Commands())
      if (c.size() == 3 && c.compare(0, 2, "YT") == 0) out.push_back(static_cast<uint8_t>(c[2]));
    return out;
  }

  std::string drive;
};

// Without a connection every word, one of the table's or not, answers the
// same and nothing reaches the generator.
TEST_F(SetSigGenTest, WithoutAConnectionEveryWordAnswersNoInstrumentFound) {
  // Known words, a lower-case one, an unknown one and the empty text all get the same answer, so
  // the connection is checked before the word is looked up.
  for (const char* word : {"CW", "cw", "SETTRIGGER", "STEPTRIGGER", "FREQSWEEP", "SWEEP", ""})
    EXPECT_EQ(Call(word, {Variant::I2(5)}), "Error. No instrument found.") << word;
  // STEPTRIGGER was among the words with the argument 5, so a 0 here shows that it did not get as
  // far as storing the flag.
  EXPECT_EQ(Synthan().StepTrigger, 0);
  EXPECT_TRUE(Commands().empty());
  // The refusal must not load the window as a side effect.
  EXPECT_EQ(FreqGen2IfLoaded(), nullptr);
}

TEST_F(SetSigGenTest, AWordOutsideTheTableAnswersTheEmptyTextAndSendsNothing) {
  Found();
  // The empty answer is also what a successful FREQHOP gives, so the answer alone does not tell a
  // caller that the word was unknown; the empty log does.
  EXPECT_EQ(Call("SWEEP", {Variant::Text("ON")}), "");
  // "CW2" shows that the whole word has to match and not just its beginning.
  EXPECT_EQ(Call("CW2", {Variant::R8(1000), Variant::R8(0)}), "");
  EXPECT_TRUE(Commands().empty());
}

// A level or frequency that is no number is refused with the word's own
// error text before anything is sent.
struct NonFiniteRow {
  const char* name;
  const char* mode;
  // The leading numeric arguments in order, one of them NaN or infinite; the test puts the "ON"
  // behind them.
  std::vector<double> args;
  const char* answer;
};
class NonFinite : public SetSigGenTest, public ::testing::WithParamInterface<NonFiniteRow> {};

TEST_P(NonFinite, IsRefusedAndNothingIsSent) {
  const NonFiniteRow& r = GetParam();
  Found();
  std::vector<Variant> p;
  for (double a : r.args) p.push_back(Variant::R8(a));
  // For FM and AM, with four numbers, this lands on the fifth argument, the switch. For CW it is
  // an extra third argument.
  p.push_back(Variant::Text("ON"));
  // With the switch at ON and the other numbers in range, the refusal can come from the bad value
  // alone.
  EXPECT_EQ(Call(r.mode, p), r.answer);
  EXPECT_TRUE(Commands().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Words, NonFinite,
    ::testing::Values(
        NonFiniteRow{"cwFrequency", "CW", {std::nan(""), 0}, "Error. Invalid frequency."},
        NonFiniteRow{"cwLevel", "CW", {1000, std::nan("")}, "Error. Invalid level."},
        NonFiniteRow{"cwInfiniteLevel", "CW", {1000, -INFINITY}, "Error. Invalid level."},
        NonFiniteRow{"fmLevel", "FM", {1000, 100, std::nan(""), 1000},
                     "Error. Level outside valid range."},
        NonFiniteRow{"fmDeviation", "FM", {1000, std::nan(""), 0, 1000},
                     "Error. Deviation exceeds 200kHz."},
        NonFiniteRow{"amLevel", "AM", {1000, 50, std::nan(""), 1000},
                     "Error. Output level outside allowed range."}),
    [](const auto& info) { return std::string(info.param.name); });

// Every number argument of every method and word, NaN and both
// infinities, called through the member table as a client calls it: the
// argument's own refusal, nothing sent, nothing of the plan, the CW
// frequency or the trigger changed.
struct NumberArgRow {
  const char* method;  // a member, or a SetSigGen word
  std::vector<Variant> args;  // valid values; the one at `bad` is replaced
  // Index into args, counted from 0. In SetSigGen rows args[0] is the mode word, so the first
  // number there has index 1.
  size_t bad;
  const char* refusal;
};

// Builds a new list on each call, so a caller can alter its rows, or hand them to Invoke, without
// touching another's.
std::vector<NumberArgRow> NumberArgRows() {
  const auto R8 = [](double v) { return Variant::R8(v); };
  const auto T = [](const char* v) { return Variant::Text(v); };
  // Members called directly, without a mode word. Several SetFreqPlan arguments share the bare
  // "Error.", so those rows tell that a value was refused but not which one.
  std::vector<NumberArgRow> rows = {
      {"SetFrequency", {R8(1000), R8(0)}, 0, "Error. Invalid frequency."},
      {"SetFrequency", {R8(1000), R8(0)}, 1, "Error. Invalid power."},
      {"SetPhase", {R8(90)}, 0, "Error. Invalid phase."},
      {"SetFreqPlan", {R8(1000), R8(1), R8(10), R8(100), R8(0)}, 0, "Error. Invalid start freq."},
      {"SetFreqPlan", {R8(1000), R8(1), R8(10), R8(100), R8(0)}, 1, "Error."},
      {"SetFreqPlan", {R8(1000), R8(1), R8(10), R8(100), R8(0)}, 2, "Error. Invalid # pts."},
      {"SetFreqPlan", {R8(1000), R8(1), R8(10), R8(100), R8(0)}, 3, "Error."},
      {"SetFreqPlan", {R8(1000), R8(1), R8(10), R8(100), R8(0)}, 4, "Error."},
  };
  // One valid argument list per mode with its refusals. The number in each pair counts from 0
  // without the mode word and is shifted by one when the row is made.
  struct Word {
    const char* mode;
    std::vector<Variant> args;
    std::vector<std::pair<size_t, const char*>> refusals;
  };
  // The texts differ from word to word even for the same kind of value, and the test compares them
  // letter for letter, so spelling must follow the code that answers.
  const Word words[] = {
      {"CW", {R8(1000), R8(0)}, {{0, "Error. Invalid frequency."}, {1, "Error. Invalid level."}}},
      {"PHASE", {R8(1000), R8(90)}, {{0, "Error. Incorrect Freq value."}, {1, "Error. Incorrect Phase value."}}},
      {"FM",
       {R8(1000), R8(100), R8(0), T("1KHZ"), T("ON")},
       {{0, "Error. Freq outside valid range."},
        {1, "Error. Deviation exceeds 200kHz."},
        {2, "Error. Level outside valid range."}}},
      {"FMEXT",
       {R8(1000), R8(20), R8(0), T("ON")},
       {{0, "Value > 8.192GHz not allowed"},
        {1, "Error. Deviation exceeds 200kHz."},
        {2, "Error. Level outside valid range."}}},
      {"AM",
       {R8(1000), R8(50), R8(0), T("1KHZ"), T("ON")},
       {{0, "Error. Frequency outside allowed range."},
        {1, "Error. Modulation depth is 5-90%."},
        {2, "Error. Output level outside allowed range."}}},
      {"AMEXT",
       {R8(1000), R8(50), R8(0), T("ON")},
       {{0, "Error. Frequency outside allowed range."},
        {1, "Minimum modulation depth is 5%. Value reset."},
        {2, "Error. Output level outside allowed range."}}},
      {"FREQHOP",
       {R8(1000), R8(1010), R8(0), R8(100), T("ON")},
       {{0, "Error. Invalid frequency value."},
        {1, "Error. Invalid frequency value."},
        {2, "Error. Invalid Level value."},
        {3, "Error. Invalid dwell time."}}},
      {"PHASEHOP",
       {R8(10), R8(20), R8(100), T("ON")},
       {{0, "Error. Incorret phasae value."}, {1, "Error. Incorret phasae value."}, {2, "Error. Incorrect Dwell time."}}},
      {"LEVELHOP",
       {R8(1000), R8(0), R8(-10), R8(100), T("ON")},
       {{0, "Error. Invalid frequency value."},
        {1, "Error. Invalid Level value."},
        {2, "Error. Invalid Level value."},
        {3, "Error. Invalid dwell time."}}},
      {"SETTRIGGER", {R8(1)}, {{0, "Error"}}},
      {"STEPTRIGGER", {R8(1)}, {{0, "Error"}}},
  };
  // Turns each refusal into a row of its own. {"PHASE", {1000, 90}} with refusal 1 becomes the
  // arguments "PHASE", 1000, 90 and three empty ones, with bad = 2.
  for (const Word& w : words) {
    for (const auto& [at, refusal] : w.refusals) {
      std::vector<Variant> args{T(w.mode)};
      args.insert(args.end(), w.args.begin(), w.args.end());
      // The mode plus five parameters: the member is called with its full count of six, the unused
      // ones left empty.
      args.resize(6);
      rows.push_back({"SetSigGen", args, at + 1, refusal});
    }
  }
  return rows;
}

// Joins the values a refused call must not touch into one text, so a single comparison covers them
// and a failure prints them side by side. One plan frequency stands for the list.
std::string NumberArgState() {
  const SynthanPlanState& p = SynthanPlan();
  std::string s = std::to_string(SigGenModes().CwFrequency) + "," + std::to_string(p.PlanPointCount) + "," +
                  std::to_string(p.PlanLevel) + "," + std::to_string(p.PlanDwell) + "," +
                  std::to_string(p.FreqPlanValid) + "," + std::to_string(p.PlanFrequencies[1]) + "," +
                  std::to_string(Synthan().StepTrigger) + "," + std::to_string(SigGenLink().TriggerModeNew);
  return s;
}

TEST_F(SetSigGenTest, EveryNumberArgumentThatIsNoNumberIsRefusedAndChangesNothing) {
  Found();
  // A CW frequency and a plan are set first, so that a refusal that wrongly clears or resets them
  // shows up against the text taken below.
  ASSERT_EQ(vexa.SetFrequency(Variant::R8(500), Variant::R8(-3)), "OK");
  ASSERT_EQ(vexa.SetFreqPlan(Variant::R8(800), Variant::R8(2), Variant::R8(5), Variant::R8(300),
                             Variant::R8(-5)),
            "OK");
  gen.ClearLog();
  ui.backend.Clear();
  const std::string before = NumberArgState();
  for (const NumberArgRow& r : NumberArgRows()) {
    // Each argument is tried with NaN and with both infinities. A plain range check written as
    // "too low or too high" lets NaN through, because comparisons with it are false.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
      std::vector<Variant> args = r.args;
      args[r.bad] = Variant::R8(bad);
      const std::string what = std::string(r.method) + " " + r.args[0].ToText() + " argument " +
                               std::to_string(r.bad + 1) + " " + std::to_string(bad);
      // An error raised instead of an answer is recorded with the row's label, and the loop goes
      // on to the remaining rows.
      try {
        // Goes by member name and id, with the arguments as Variants, and not through a direct C++
        // call.
        EXPECT_EQ(vexa.Invoke(*vexa.IdOfName(r.method), args).ToText(), r.refusal) << what;
      } catch (const rt::Error& e) {
        ADD_FAILURE() << what << ": error " << e.Number();
      }
      EXPECT_TRUE(Commands().empty()) << what << ": sent to the generator";
      EXPECT_EQ(NumberArgState(), before) << what;
      EXPECT_TRUE(ui.backend.Shown().empty()) << what;
      // Cleared after each try so that one bad row is reported once and not again by the rows
      // after it.
      gen.ClearLog();
      ui.backend.Clear();
    }
  }
  // The table's valid values are taken: each refusal is its bad argument's.
  for (NumberArgRow& r : NumberArgRows())
    EXPECT_NE(vexa.Invoke(*vexa.IdOfName(r.method), r.args).ToText(), r.refusal)
        << r.method << " " << r.args[0].ToText() << " " << r.bad + 1;
}

// The mode is upper-cased; the arguments convert as automation converts.
TEST_F(SetSigGenTest, CwInLowerCaseWithTextArgumentsSetsTheOutput) {
  Found();
  // The frequency comes as text and the level as a 16-bit integer; both must reach the CW routine
  // as numbers, 1000 in MHz and -10 in dBm.
  EXPECT_EQ(Call("cw", {Variant::Text("1000"), Variant::I2(-10)}), "OK");
  // The generator must also be playing the CW slot; a record that is just stored there would
  // satisfy the two checks below.
  EXPECT_EQ(gen.State().outputAddress, kCwPointSlot);
  EXPECT_NEAR(gen.Cw().fHz, 1000e6, 1.0);
  EXPECT_NEAR(gen.Cw().levelDbm, -10.0, 0.2);
}

// A generator whose serial block holds no number is connected, but "CW"
// refuses it; the other modes still run.
TEST_F(SetSigGenTest, CwWithoutASerialNumberAnswersNoInstrument) {
  SetSerialBlock("VS0000101");
  // FND still succeeds and sets the connected flag, which shows that the refusal below is CW's own
  // and not the general connection check.
  ASSERT_EQ(vexa.FND(), 0);
  ASSERT_TRUE(Synthan().SigGenConnected);
  gen.ClearLog();
  EXPECT_EQ(Call("CW", {Variant::R8(1000), Variant::R8(0)}), "Error. No instrument.");
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Call("PHASE", {Variant::R8(1000), Variant::R4(90)}), "OK");
}

TEST_F(SetSigGenTest, AnArgumentThatDoesNotConvertFailsBeforeAnythingIsSent) {
  Found();
  for (const char* mode : {"CW", "FREQHOP", "SETTRIGGER"}) {
    try {
      // "1 GHz" is no number in any of the three modes. The failure comes out as a type mismatch
      // error and not as an answer text, so a normal return is the fault here.
      Call(mode, {Variant::Text("1 GHz"), Variant::R8(1010), Variant::R8(0), Variant::I4(100),
                  Variant::Text("ON")});
      ADD_FAILURE() << mode << ": no error";
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.Number(), rt::ErrTypeMismatch) << mode;
    }
  }
  // FREQHOP has good values after the bad one; nothing may go out for them either.
  EXPECT_TRUE(Commands().empty());
}

struct ModeCase {
  const char* name;
  const char* mode;
  // The number types are mixed on purpose of the conversion: 8- and 4-byte reals, 16- and 32-bit
  // integers and text.
  std::vector<Variant> args;
  const char* answer;
  // Gets the state for table, count and words, and the generator itself for decoding single point
  // records.
  std::function<void(const simulator::GeneratorState&, simulator::Generator&)> check;
};

class EveryMode : public SetSigGenTest, public ::testing::WithParamInterface<ModeCase> {};

// Each mode's arguments reach its routine: the generator runs what they ask.
TEST_P(EveryMode, RunsItsRoutineWithTheConvertedArguments) {
  const ModeCase& c = GetParam();
  Found();
  // A sweep without a plan asks for one: the dialog is cancelled.
  ui.backend.AnswerOpenFile(std::nullopt);
  // The cancelled dialog set up above is used by FREQSWEEP without a plan; COMPLEXSWEEP without
  // one is refused with no dialog.
  EXPECT_EQ(Call(c.mode, c.args), c.answer);
  c.check(gen.State(), gen);
}

using S = const simulator::GeneratorState&;
using G = simulator::Generator&;

INSTANTIATE_TEST_SUITE_P(
    Synthan, EveryMode,
    ::testing::Values(
        // 90 degrees is word 4096, divided by 50 in the 1 GHz band.
        ModeCase{"phase", "PHASE", {Variant::R8(1000), Variant::R4(90)}, "OK",
                 [](S s, G) { EXPECT_EQ(s.phaseWord, 82); }},
        ModeCase{"fm",
                 "FM",
                 {Variant::R8(1000), Variant::Text("100"), Variant::R4(0), Variant::Text("400hz"),
                  Variant::Text("on")},
                 "OK",
                 [](S s, G g) {
                   // The 400 Hz table spreads one sine over 72 points, so point 18 is a quarter
                   // turn on: sin 90 degrees = 1 gives 1000 MHz + 100 kHz = 1000.1 MHz.
                   EXPECT_EQ(s.table, "X");
                   EXPECT_EQ(s.tableCount, 72);
                   EXPECT_NEAR(g.PointAt(kGeneratorPointTable + 14 * 18).fHz, 1000.1e6, 10.0);
                 }},
        // Any rate text but 400 Hz is 1 kHz.
        ModeCase{"fm1kHz",
                 "fm",
                 {Variant::R8(1000), Variant::R8(100), Variant::R4(0), Variant::Text("fast"),
                  Variant::Text("ON")},
                 "OK", [](S s, G) { EXPECT_EQ(s.tableCount, 36); }},
        ModeCase{"fmRefused",
                 "FM",
                 {Variant::R8(1000), Variant::R8(250), Variant::R4(0), Variant::Text("400HZ"),
                  Variant::Text("ON")},
                 "Error. Deviation exceeds 200kHz.", [](S s, G) { EXPECT_EQ(s.table, ""); }},
        // 30 kHz snaps to 40; at 300 MHz that is scale 32.
        ModeCase{"fmExt", "FMEXT", {Variant::R8(300), Variant::R8(30), Variant::R4(0), Variant::Text("ON")},
                 "OK",
                 [](S s, G) {
                   EXPECT_TRUE(s.externalFm);
                   EXPECT_EQ(s.fmScale, 32u);
                 }},
        // FMEXT's switch is exact: "on" switches off.
        ModeCase{"fmExtLowerCaseIsOff", "FMEXT",
                 {Variant::R8(300), Variant::R8(30), Variant::R4(0), Variant::Text("on")}, "OK",
                 [](S s, G) { EXPECT_FALSE(s.externalFm); }},
        // 50 % at 0 dBm: crest +3.52 dBm, trough -6.02 dBm.
        ModeCase{"am",
                 "AM",
                 {Variant::R8(1000), Variant::R8(50), Variant::R4(0), Variant::Text("1KHZ"),
                  Variant::Text("On")},
                 "OK",
                 [](S s, G g) {
                   // One period takes 36 points, so point 9 is the crest and point 27 the trough.
                   // The levels are 20 log 1.5 = 3.52 dB and 20 log 0.5 = -6.02 dB around 0 dBm.
                   EXPECT_EQ(s.tableCount, 36);
                   EXPECT_NEAR(g.PointAt(kGeneratorPointTable + 14 * 9).levelDbm, 3.52, 0.2);
                   EXPECT_NEAR(g.PointAt(kGeneratorPointTable + 14 * 27).levelDbm, -6.02, 0.2);
                 }},
        ModeCase{"amExt", "AMEXT", {Variant::R8(1000), Variant::R4(50), Variant::R4(0), Variant::Text("ON")},
                 "OK",
                 [](S s, G) {
                   // ASSERT and not EXPECT: back() on an empty table would be undefined, and this
                   // leaves the check before it is reached.
                   ASSERT_EQ(s.externalAmTable.size(), 4096u);
                   // The last entry is the crest of 50 % modulation, the same +3.52 dBm as in the
                   // AM case.
                   EXPECT_NEAR(simulator::GeneratorLevel1Dbm(1e9, s.externalAmTable.back()), 3.52, 0.2);
                 }},
        // The frequency hop answers the empty text.
        ModeCase{"freqHop",
                 "FREQHOP",
                 {Variant::R8(1000), Variant::R8(1010), Variant::R4(0), Variant::I2(100), Variant::Text("ON")},
                 "",
                 [](S s, G g) {
                   EXPECT_EQ(s.table, "YB");
                   EXPECT_EQ(s.tableCount, 2);
                   EXPECT_EQ(s.tableDwellUs, 100);
                   // The second record starts 14 bytes after the first and holds the second
                   // frequency.
                   EXPECT_NEAR(g.PointAt(kGeneratorPointTable + 14).fHz, 1010e6, 10.0);
                 }},
        ModeCase{"phaseHop", "PHASEHOP", {Variant::I4(0), Variant::I4(90), Variant::I4(100), Variant::Text("ON")},
                 "OK",
                 [](S s, G) {
                   EXPECT_EQ(s.table, "YR");
                   EXPECT_NE(s.hopPhase1, s.hopPhase2);
                 }},
        ModeCase{"phaseHopSamePhase", "PHASEHOP",
                 {Variant::I4(10), Variant::I4(10), Variant::I4(100), Variant::Text("ON")},
                 "Error. Phase values cannot be the same.", [](S s, G) { EXPECT_EQ(s.table, ""); }},
        ModeCase{"levelHop",
                 "LEVELHOP",
                 {Variant::R8(1000), Variant::R4(0), Variant::R4(-10), Variant::I4(100), Variant::Text("ON")},
                 "OK",
                 [](S s, G g) {
                   EXPECT_EQ(s.table, "X");
                   EXPECT_EQ(s.tableCount, 2);
                   EXPECT_NEAR(g.PointAt(kGeneratorPointTable + 14).levelDbm, -10.0, 0.2);
                 }},
        ModeCase{"freqSweepWithoutPlan", "FREQSWEEP", {Variant::Text("on")}, "Error. No freq plan.",
                 [](S s, G) { EXPECT_EQ(s.table, ""); }},
        ModeCase{"complexSweepWithoutPlan", "COMPLEXSWEEP", {Variant::Text("on")}, "Error. No plan.",
                 [](S s, G) { EXPECT_EQ(s.table, ""); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The three plan readers with their sweeps: a switch in lower case starts
// a sweep, since it is upper-cased; a failed read keeps the flag it had.
TEST_F(SetSigGenTest, PlanReadersAnswerOkOrTheirErrorAndTheSweepsRunThePlans) {
  // These files have CR LF line ends, while the plans in the remote operation tests have plain LF;
  // the readers take both.
  const std::string freq = Write("f.dat", "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n-5\r\n[DWELL]\r\n150\r\n[PLAN]\r\n"
                                          "1,500\r\n2,700\r\n3,2500\r\n");
  const std::string level = Write("l.dat", "[LEVELSWEEP]\r\n[FREQUENCY]\r\n1000\r\n[DWELL]\r\n50\r\n[PLAN]\r\n"
                                           "1,0\r\n2,-10\r\n");
  const std::string complex = Write("c.dat", "[COMPLEXSWEEP]\r\n[FREQUENCY]\r\n1000\r\n[DWELL]\r\n40\r\n"
                                             "[PLAN]\r\n1,90,0\r\n2,180,-10\r\n");
  fs::create_directory(drive + "/KX52-44-17");  // where the dialog opens
  Found();
  FreqGen2& w = SigGenWindow();

  EXPECT_EQ(Call("READFREQPLAN", {Variant::Text(freq)}), "OK");
  EXPECT_TRUE(SynthanPlan().FreqPlanValid);
  // The reader loads the plan, and the sweep boxes keep what they showed.
  EXPECT_NEAR(gen.PointAt(kGeneratorPointTable + 28).fHz, 2500e6, 10.0);
  // The box does not follow the 500 MHz at which the plan starts.
  EXPECT_EQ(w.Text8->text().toStdString(), "1000.000");
  // The answer is about this read alone. The plan read before stays valid, and the sweep further
  // down runs it.
  EXPECT_EQ(Call("READFREQPLAN", {Variant::Text("C:\\missing.dat")}), "Error");
  EXPECT_TRUE(SynthanPlan().FreqPlanValid);
  ui.backend.AnswerOpenFile(std::nullopt);
  // "?" asks for the file through the dialog. The cancelled dialog also shows a message, on top of
  // the "Error" answer.
  EXPECT_EQ(Call("READFREQPLAN", {Variant::Text("?")}), "Error");
  // No scripted reply is left over, which proves that the dialog did open.
  EXPECT_EQ(ui.backend.PendingReplies(), 0u);
  EXPECT_EQ(ui.backend.ShownMessages().back(), "Error reading freq sweep plan.");
  EXPECT_TRUE(SynthanPlan().FreqPlanValid);
  // The window's own routine would take "on" as a stop; it starts here because the switch is
  // upper-cased on the way. Three records and 150 us show that the plan from the first read is the
  // one running.
  EXPECT_EQ(Call("FREQSWEEP", {Variant::Text("on")}), "OK");
  EXPECT_EQ(gen.State().table, "YB");
  EXPECT_EQ(gen.State().tableCount, 3);
  EXPECT_EQ(gen.State().tableDwellUs, 150);
  EXPECT_EQ(Call("FREQSWEEP", {Variant::Text("off")}), "OK");
  EXPECT_EQ(gen.State().runMode, 0);

  EXPECT_EQ(Call("READPOWERPLAN", {Variant::Text("C:\\missing.dat")}), "Error");
  EXPECT_EQ(Call("READPOWERPLAN", {Variant::Text(level)}), "OK");
  ui.backend.AnswerOpenFile(drive + "/l.dat");
  EXPECT_EQ(Call("READPOWERPLAN", {Variant::Text("?")}), "OK");
  // The level sweep answers "True" where the other sweeps answer "OK", for a start and for a stop.
  EXPECT_EQ(Call("LEVSWEEP", {Variant::Text("on")}), "True");
  EXPECT_EQ(gen.State().table, "X");
  EXPECT_NEAR(gen.PointAt(kGeneratorPointTable + 14).levelDbm, -10.0, 0.2);
  EXPECT_EQ(Call("LEVSWEEP", {Variant::Text("off")}), "True");

  EXPECT_EQ(Call("READCOMPLEXPLAN", {Variant::Text("C:\\missing.dat")}), "Error reading frequency plan.");
  // Nothing valid was read before, so the failed read leaves the flag at false and the sweep is
  // refused. After the good read a cancelled dialog leaves it at true.
  EXPECT_FALSE(Synthan().ComplexPlanValid);
  EXPECT_EQ(Call("COMPLEXSWEEP", {Variant::Text("on")}), "Error. No plan.");
  EXPECT_EQ(Call("READCOMPLEXPLAN", {Variant::Text(complex)}), "OK");
  EXPECT_TRUE(Synthan().ComplexPlanValid);
  ui.backend.AnswerOpenFile(std::nullopt);
  EXPECT_EQ(Call("READCOMPLEXPLAN", {Variant::Text("?")}), "Error reading frequency plan.");
  EXPECT_TRUE(Synthan().ComplexPlanValid);
  EXPECT_EQ(Call("COMPLEXSWEEP", {Variant::Text("on")}), "OK");
  EXPECT_EQ(gen.State().table, "YD");
  EXPECT_EQ(gen.State().tableCount, 2);
}

struct TriggerCase {
  int p1;
  int sent;  // the mode the generator ends in
  // Pointers to members, so that the table can name the window's buttons before it has a window;
  // the test applies them to w.
  QRadioButton* FreqGen2::*freqOption;
  QRadioButton* FreqGen2::*levelOption;
  const char* panel;
};

// Each choice goes out, then through the options' own clicks, which send it
// again: the generator ends in it and both trigger groups show it.
TEST_F(SetSigGenTest, SetTriggerSelectsTheWindowsOptionsAndTheGeneratorFollows) {
  Found();
  // The order makes each row a change from the one before. 7 follows 0, so its arrival in mode 2
  // cannot be a leftover from the first row.
  const TriggerCase cases[] = {
      {2, 2, &FreqGen2::Option6, &FreqGen2::Option9, "Trig: Ext -edge"},
      {0, 0, &FreqGen2::Option4, &FreqGen2::Option7, "Trig: Free run"},
      {7, 2, &FreqGen2::Option6, &FreqGen2::Option9, "Trig: Ext -edge"},
      {1, 1, &FreqGen2::Option5, &FreqGen2::Option8, "Trig: Ext +edge"},
      {0, 0, &FreqGen2::Option4, &FreqGen2::Option7, "Trig: Free run"},
  };
  FreqGen2& w = SigGenWindow();
  for (const TriggerCase& c : cases) {
    // Set to bold before each call, so that the check at the end sees the call clear it and not a
    // font that was never bold.
    platform::controls::SetBold(w.Command12, true);
    gen.ClearLog();
    EXPECT_EQ(Call("SETTRIGGER", {Variant::I4(c.p1)}), "OK") << c.p1;
    const std::vector<int> sends = TriggerSends();
    ASSERT_GE(sends.size(), 2u) << c.p1;
    // Compares with a list of the same length filled with the wanted mode: any number of sends
    // from two up is fine, but a single one with another mode on the way fails.
    EXPECT_EQ(sends, std::vector<int>(sends.size(), c.sent)) << c.p1;
    EXPECT_EQ(gen.State().triggerMode, c.sent);
    EXPECT_EQ(SigGenLink().TriggerMode, c.sent);
    // The parentheses are needed: -> binds tighter than .* and would otherwise be applied to the
    // member pointer.
    EXPECT_TRUE((w.*c.freqOption)->isChecked()) << c.p1;
    EXPECT_TRUE((w.*c.levelOption)->isChecked()) << c.p1;
    EXPECT_EQ(w.Panel2->text().toStdString(), c.panel);
    if (c.sent != 0) {
      EXPECT_FALSE(w.Command12->font().bold()) << c.p1;
    }
  }
  EXPECT_TRUE(ui.backend.ShownMessages().empty());
}

TEST_F(SetSigGenTest, SetTriggerWithTheGeneratorGoneShowsOneNoResponse) {
  Found();
  // Unplugged after Found(), so the connection check passes and it is the write that fails.
  gen.Unplug();
  EXPECT_EQ(Call("SETTRIGGER", {Variant::I2(2)}), "Error. No instrument found.");
  // A working call sends the mode at least twice; with the generator gone the message must still
  // appear once and not once per send.
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{"No Response"});
  EXPECT_EQ(TriggerSends(), std::vector<int>{});
}

// The flag is only stored; the next sweep started here takes the stepped
// letter while an external trigger is in force.
TEST_F(SetSigGenTest, StepTriggerStoresTheFlagAndTheNextSweepStartsStepped) {
  const std::string freq = Write("f.dat", "[FREQUENCYSWEEP]\r\n[PLAN]\r\n1,500\r\n2,700\r\n");
  Found();
  // A nonzero value is stored as 1: the 5 here and the 3 in the test below both end so.
  EXPECT_EQ(Call("STEPTRIGGER", {Variant::I2(5)}), "OK");
  EXPECT_EQ(Synthan().StepTrigger, 1);
  EXPECT_TRUE(Commands().empty());
  ASSERT_EQ(Call("READFREQPLAN", {Variant::Text(freq)}), "OK");
  // The flag alone would not change the letter; the sweep also needs a trigger mode other than 0,
  // which this sets.
  ASSERT_EQ(Call("SETTRIGGER", {Variant::I2(1)}), "OK");
  EXPECT_EQ(Call("FREQSWEEP", {Variant::Text("ON")}), "OK");
  EXPECT_EQ(gen.State().table, "Yb");
  // The trigger mode stays external, so the return to YB below comes from the flag alone.
  EXPECT_EQ(Call("STEPTRIGGER", {Variant::I2(0)}), "OK");
  EXPECT_EQ(Synthan().StepTrigger, 0);
  EXPECT_EQ(Call("FREQSWEEP", {Variant::Text("ON")}), "OK");
  EXPECT_EQ(gen.State().table, "YB");
}

// By name, as a client calls it: member 13 with six arguments.
TEST_F(SetSigGenTest, CalledByNameItIsTheFourteenthMember) {
  Found();
  // The word is in mixed case and still found, since the mode is upper-cased. The four unused
  // parameters are passed as empty Variants to make up the six.
  std::vector<Variant> args = {Variant::Text("stepTrigger"), Variant::I2(3), {}, {}, {}, {}};
  EXPECT_EQ(com::CallByName(vexa, "SetSigGen", args).ToText(), "OK");
  EXPECT_EQ(Synthan().StepTrigger, 1);
}

}  // namespace setsiggen_test
