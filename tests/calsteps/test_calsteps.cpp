// The steps end to end against the simulator: what each stores against the
// simulator's own record of every point, the commands it sends, its flags,
// and what an abort, a failure or a second step leaves.
#include <functional>

#include "../faultproxy.h"
#include "steps_fixture.h"

namespace stepstest {
namespace {

const std::vector<double> kFreqs = {500e3, 30e6, 1e9, 3e9, 5.5e9};

// The ratio a reader makes of a point, from the simulator's truth.
enum class Ratio { FwdS11, FwdS21, RevS22, RevS12, BothS11, BothS21, BothS12, BothS22 };
C Truth(const PointTruth& t, Ratio r) {
  const Receivers& f = t.forward;
  const Receivers& v = t.reverse;
  switch (r) {
    case Ratio::FwdS11: return f.b1 / f.a1;
    case Ratio::FwdS21: return f.b2 / f.a1;
    case Ratio::RevS22: return v.b2 / v.a2;
    case Ratio::RevS12: return v.b1 / v.a2;
    case Ratio::BothS11: return t.measured.s11;
    case Ratio::BothS21: return t.measured.s21;
    case Ratio::BothS12: return t.measured.s12;
    case Ratio::BothS22: return t.measured.s22;
  }
  return {};
}

using Pair = std::function<ComplexPoints()>;
Pair Meas(PointArray MeasuredStandardsArrays::*re, PointArray MeasuredStandardsArrays::*im) {
  return [=] { return ComplexPoints{Cal().MeasuredStandards.*re, Cal().MeasuredStandards.*im}; };
}
Pair Leak(PointArray LeakageReadingsArrays::*re, PointArray LeakageReadingsArrays::*im) {
  return [=] { return ComplexPoints{CalSteps().LeakageReadings.*re, CalSteps().LeakageReadings.*im}; };
}
Pair Term(ComplexPoints (ErrorTermTable::*f)()) {
  return [=] { return (Cal().ErrorTerms.*f)(); };
}
#define MS(stem) Meas(&MeasuredStandardsArrays::stem##Re, &MeasuredStandardsArrays::stem##Im)
#define LK(stem) Leak(&LeakageReadingsArrays::stem##Re, &LeakageReadingsArrays::stem##Im)
#define ET(name) Term(&ErrorTermTable::name)

struct Expect {
  Pair pair;
  Ratio ratio;
};

struct StepRow {
  const char* name;
  std::function<StepResult()> run;
  Dut dut;
  bool enhancedBox;
  std::string prompt, title;
  const char* setup;  // "Ye", "YE" or nullptr
  const char* sweep;  // "F" or "A"
  bool yn;
  std::vector<Expect> stored;
  std::vector<Pair> untouched;  // pairs of the other arrangement or standard
  // flags after: -1 unchanged (from the marker values), 0 / 1
  int thruMeasured, fixedIsolation, enhancedIsolation;
};

Dut Shorts() { return dut::Reflect(dut::Short(), dut::Short()); }
Dut Opens() { return dut::Reflect(dut::Open(), dut::Open()); }
Dut Loads() { return dut::Reflect(dut::Load(), dut::Load()); }
Dut LoadShort() { return dut::Reflect(dut::Load(), dut::Short()); }
Dut ShortLoad() { return dut::Reflect(dut::Short(), dut::Load()); }
Dut ShortOpen() { return dut::Reflect(dut::Short(), dut::Open()); }

std::vector<StepRow> Rows() {
  using R = Ratio;
  return {
      {"ThruCal", ThruCal, dut::Thru(0.2e-9, 0.3), false, "Connect Through", "Through Cal", "Ye",
       "F", true,
       {{MS(MeasThruS11), R::FwdS11}, {ET(ETT), R::FwdS21}},
       {ET(ETTRev), MS(MeasThruS22)}, 1, 0, -1},
      {"ThruCal2", ThruCal2, dut::Thru(0.2e-9, 0.3), false, "Connect Through (0.00 mm)",
       "Through Cal", "YE", "A", true,
       {{MS(MeasThruS11), R::FwdS11}, {ET(ETT), R::FwdS21}, {MS(MeasThruS22), R::RevS22},
        {ET(ETTRev), R::RevS12}},
       {}, 1, -1, -1},
      {"ThruCal4", ThruCal4, dut::Thru(0.1e-9), false, "Connect through using Through Standard",
       "Through Cal", "YE", "A", false,
       {{MS(MeasThruS11), R::FwdS11}, {ET(ETT), R::FwdS21}, {MS(MeasThruS22), R::RevS22},
        {ET(ETTRev), R::RevS12}},
       {}, 1, 0, -1},
      {"ThruCal5", ThruCal5, dut::Thru(0.1e-9), false, "Connect through",
       "Unknown through calibration", "YE", "A", false,
       {{MS(MeasThruS11), R::BothS11}, {ET(ETT), R::BothS21}, {ET(ETTRev), R::BothS12},
        {MS(MeasThruS22), R::BothS22}},
       {}, 1, 0, -1},
      {"IsoCal", IsoCal, Loads(), false, "Terminate Ports 1 & 2", "Iso Cal", nullptr, "F", true,
       {{ET(EX), R::FwdS21}}, {ET(EXRev), MS(MeasLoad1)}, -1, 1, -1},
      {"IsoCal2 enhanced", IsoCal2, ShortOpen(), true, "Short on Port 1, Open on Port 2 ", "Iso Cal",
       "YE", "A", true,
       {{ET(EX), R::FwdS21}, {ET(EXRev), R::RevS12}, {LK(MeasShort1Open2S21), R::FwdS21},
        {LK(MeasShort1Open2S12), R::RevS12}},
       {}, -1, 1, 1},
      {"IsoCal2 plain", IsoCal2, Loads(), false,
       "Termination or DUT on Port 1, Termination or DUT on Port 2 ", "Iso Cal", "YE", "A", true,
       {{ET(EX), R::FwdS21}, {ET(EXRev), R::RevS12}},
       {LK(MeasShort1Open2S21), LK(MeasShort1Open2S12)}, -1, 1, 0},
      {"IsoCal5", IsoCal5, Loads(), true,
       "Termination or DUT on Port 1, Termination or DUT on Port 2 ", "Iso Cal", "YE", "A", true,
       {{ET(EX), R::BothS21}, {ET(EXRev), R::BothS12}, {ET(EXStored), R::BothS21},
        {ET(EXStoredRev), R::BothS12}},
       {}, -1, 1, 1},
      {"Match_Cal", Match_Cal, Loads(), false, "Matched Load on Port 1", "Load Cal", "Ye", "F",
       true, {{MS(MeasLoad1), R::FwdS11}}, {MS(MeasLoad2), ET(EXStored)}, -1, -1, -1},
      {"Match_Cal3", Match_Cal3, Loads(), false, "Matched Load on Port 1", "Load Cal", "Ye", "F",
       true, {{MS(MeasLoad1), R::FwdS11}, {ET(EXStored), R::FwdS21}}, {}, -1, -1, -1},
      {"Short_Cal (offset 12.345 mm)", Short_Cal, Shorts(), false,
       "Short Circuit on Port 1 (12.35mm)", "Short Cal", "Ye", "F", false,
       {{MS(MeasShort1), R::FwdS11}}, {LK(MeasShort1S21)}, -1, -1, -1},
      {"Match_Cal2", Match_Cal2, Loads(), false, "Matched Load on Ports 1 & 2", "Load Cal", "YE",
       "A", true,
       {{MS(MeasLoad1), R::FwdS11}, {ET(EXStored), R::FwdS21}, {MS(MeasLoad2), R::RevS22},
        {ET(EXStoredRev), R::RevS12}},
       {}, -1, -1, -1},
      {"Open_Cal2", Open_Cal2, Opens(), false, "Open Circuit on Ports 1 and 2 (0.00 / 0.00mm)",
       "Open Cal", "YE", "A", true,
       {{MS(MeasOpen1), R::FwdS11}, {LK(MeasOpen1S21), R::FwdS21}, {MS(MeasOpen2), R::RevS22},
        {LK(MeasOpen2S12), R::RevS12}},
       {}, -1, -1, -1},
      {"Match_Cal4 port 2", [] { return Match_Cal4(false); }, ShortLoad(), false,
       "Matched Load on Port 2 / Short on Port 1", "Load Cal", "YE", "A", false,
       {{LK(MeasShort1Load2S21), R::FwdS21}, {MS(MeasLoad2), R::RevS22},
        {LK(MeasShort1Load2S12), R::RevS12}},
       {MS(MeasLoad1), LK(MeasLoad1Short2S21)}, -1, -1, -1},
      {"Match_Cal5 port 1", [] { return Match_Cal5(true); }, LoadShort(), false,
       "Matched Load on Port 1 / Short on Port 2", "Load Cal", "YE", "A", false,
       {{MS(MeasLoad1), R::BothS11}, {LK(MeasLoad1Short2S21), R::BothS21},
        {LK(MeasLoad1Short2S12), R::BothS12}},
       {MS(MeasLoad2)}, -1, -1, -1},
      {"ShortOpen_Cal port 1", [] { return ShortOpen_Cal(true); }, ShortOpen(), false,
       "Short on Port 1 / Open on Port 2", "Short/Open Cal", "YE", "A", false,
       {{MS(MeasShort1), R::FwdS11}, {LK(MeasShort1Open2S21), R::FwdS21},
        {MS(MeasOpen2), R::RevS22}, {LK(MeasShort1Open2S12), R::RevS12}},
       {MS(MeasOpen1), MS(MeasShort2)}, -1, -1, -1},
      {"Open_Cal4 port 1", [] { return Open_Cal4(true); }, Opens(), false,
       "Open Circuit on Port 1  (0.00mm)", "Open Cal", "YE", "A", true,
       {{MS(MeasOpen1), R::FwdS11}, {LK(MeasOpen1S21), R::FwdS21}},
       {MS(MeasOpen2), LK(MeasOpen2S12)}, -1, -1, -1},
  };
}

class StepTable : public StepsTest, public ::testing::WithParamInterface<StepRow> {};

TEST_P(StepTable, StoresTheRawRatiosSendsItsCommandsAndSetsItsFlags) {
  const StepRow& row = GetParam();
  inst.SetDut(row.dut);
  LoadPlan(kFreqs);
  CalKit().Kit1Koff2 = 0.012345f;
  CalWindow().EnhancedIsolationTicked = [&] { return row.enhancedBox; };
  for (const Expect& e : row.stored) Mark(e.pair(), 9);
  for (const Pair& p : row.untouched) Mark(p(), 7);
  Cal().ThruMeasured = false;
  Cal().FixedIsolation = true;
  if (row.fixedIsolation == 1) Cal().FixedIsolation = false;
  Cal().EnhancedIsolation = 5;

  ASSERT_EQ(row.run(), StepResult::Completed);

  const auto& truth = inst.SweepTruth();
  ASSERT_EQ(truth.size(), kFreqs.size());
  for (const Expect& e : row.stored)
    for (size_t k = 0; k < kFreqs.size(); ++k)
      EXPECT_NEAR(std::abs(At(e.pair(), k) - Truth(truth[k], e.ratio)), 0, 1e-4)
          << "point " << k << " ratio " << static_cast<int>(e.ratio);
  for (const Pair& p : row.untouched) {
    EXPECT_EQ(p().Re[0], 7);
    EXPECT_EQ(p().Im[kFreqs.size() - 1], -7);
  }

  const auto shown = ui.backend.Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().prompt, row.prompt);
  EXPECT_EQ(shown.back().title, row.title);
  EXPECT_EQ(shown.back().style, platform::ui::vbInformation);

  EXPECT_EQ(Sent("Ye"), row.setup && std::string(row.setup) == "Ye" ? 1 : 0);
  EXPECT_EQ(Sent("YE"), row.setup && std::string(row.setup) == "YE" ? 1 : 0);
  EXPECT_EQ(Sent(row.sweep), 1);
  EXPECT_EQ(Sent("YN"), row.yn ? 1 : 0);
  EXPECT_EQ(Sent("O"), 0);

  if (row.thruMeasured >= 0) EXPECT_EQ(Cal().ThruMeasured, row.thruMeasured == 1);
  else EXPECT_FALSE(Cal().ThruMeasured);
  if (row.fixedIsolation >= 0) EXPECT_EQ(Cal().FixedIsolation, row.fixedIsolation == 1);
  else EXPECT_TRUE(Cal().FixedIsolation);
  EXPECT_EQ(Cal().EnhancedIsolation, row.enhancedIsolation >= 0 ? row.enhancedIsolation : 5);
  EXPECT_EQ(Cal().CalAverages, 1);
  EXPECT_TRUE(panel9.empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, StepTable, ::testing::ValuesIn(Rows()),
                         [](const auto& info) {
                           std::string n;
                           for (char c : std::string(info.param.name))
                             if (std::isalnum(static_cast<unsigned char>(c))) n += c;
                           return n;
                         });

// Per step: where the presence probe ("Q") comes against the prompt, and
// whether the progress bar is reset once or at every sweep (two sweeps: a
// reset at every sweep drops the bar back to 0 twice).
struct OrderRow {
  const char* name;
  std::function<StepResult()> run;
  int probesBeforePrompt, probesAfterPrompt;
  int progressResets;
};

// The prompt as an event in the simulator's log, between the commands.
class PromptNoting : public platform::ui::ScriptedBackend {
 public:
  explicit PromptNoting(Instrument& inst) : inst_(inst) {}
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    inst_.Note("prompt");
    return ScriptedBackend::MsgBox(prompt, style, title);
  }

 private:
  Instrument& inst_;
};

class StepOrder : public StepsTest, public ::testing::WithParamInterface<OrderRow> {};

TEST_P(StepOrder, ProbeAroundThePromptAndProgressResets) {
  const OrderRow& row = GetParam();
  inst.SetDut(Loads());
  LoadPlan(kFreqs);
  Sweep().NumAverages = 2;
  PromptNoting dialogs(inst);
  dialogs.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
  dialogs.AutoAcknowledgeOkOnly(true);
  platform::ui::SetBackend(&dialogs);
  std::vector<float> progress;
  CalWindow().SetProgress = [&](float v) { progress.push_back(v); };
  SetCalProgress(77);  // what the bar showed before

  const StepResult result = row.run();
  platform::ui::SetBackend(&ui.backend);
  ASSERT_EQ(result, StepResult::Completed);

  int before = 0, after = 0, prompts = 0;
  for (const auto& e : inst.Log()) {
    if (e.note == "prompt") ++prompts;
    if (e.bytes == "Q") ++(prompts == 0 ? before : after);
  }
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(before, row.probesBeforePrompt);
  EXPECT_EQ(after, row.probesAfterPrompt);
  int resets = 0;
  for (size_t k = 1; k < progress.size(); ++k) resets += progress[k] == 0 && progress[k - 1] > 0;
  EXPECT_EQ(resets, row.progressResets);
  EXPECT_EQ(Sent("F") + Sent("A"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepOrder,
    ::testing::Values(
        OrderRow{"Match_Cal", Match_Cal, 1, 0, 2}, OrderRow{"Short_Cal", Short_Cal, 0, 0, 1},
        OrderRow{"Open_Cal", Open_Cal, 0, 0, 1}, OrderRow{"Match_Cal3", Match_Cal3, 1, 0, 1},
        OrderRow{"Short_Cal3", Short_Cal3, 0, 1, 1}, OrderRow{"Open_Cal3", Open_Cal3, 0, 1, 1},
        OrderRow{"Match_Cal2", Match_Cal2, 1, 0, 1}, OrderRow{"Short_Cal2", Short_Cal2, 1, 0, 1},
        OrderRow{"Open_Cal2", Open_Cal2, 1, 0, 1},
        // Probed before, and only tested again after the prompt.
        OrderRow{"Match_Cal4", [] { return Match_Cal4(true); }, 1, 0, 2},
        OrderRow{"Match_Cal5", [] { return Match_Cal5(false); }, 1, 0, 2},
        OrderRow{"ShortOpen_Cal", [] { return ShortOpen_Cal(true); }, 1, 0, 1},
        OrderRow{"ShortOpen_Cal2", [] { return ShortOpen_Cal2(false); }, 1, 0, 1},
        OrderRow{"Open_Cal4", [] { return Open_Cal4(false); }, 1, 0, 1},
        OrderRow{"ThruCal", ThruCal, 0, 0, 1}, OrderRow{"ThruCal3", ThruCal3, 1, 0, 2},
        OrderRow{"ThruCal2", ThruCal2, 0, 0, 1}, OrderRow{"ThruCal4", ThruCal4, 0, 0, 1},
        OrderRow{"ThruCal5", ThruCal5, 0, 0, 1}, OrderRow{"IsoCal", IsoCal, 0, 0, 2},
        OrderRow{"IsoCal3", IsoCal3, 1, 0, 2}, OrderRow{"IsoCal2", IsoCal2, 0, 0, 1},
        OrderRow{"IsoCal5", IsoCal5, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// With noise on, the averaged stores are the mean of the sweeps' own ratios.
TEST_F(StepsTest, AveragedStoresAreTheMeanOfTheSweeps) {
  inst.SetDut(dut::Thru(0.2e-9, 0.5));
  inst.SetNoise(true);
  LoadPlan(kFreqs, 2);
  Sweep().NumAverages = 3;
  const size_t n = kFreqs.size();
  std::vector<std::vector<PointTruth>> sweeps;
  int calls = 0;
  std::vector<float> lastProgress;
  ui.backend.onDoEvents = [&] {
    if (++calls % static_cast<int>(n) == 0) {
      sweeps.push_back(inst.SweepTruth());
      lastProgress.push_back(CalWindow().ProgressValue);
    }
  };
  ASSERT_EQ(ThruCal2(), StepResult::Completed);
  ASSERT_EQ(sweeps.size(), 3u);
  EXPECT_EQ(Sent("A"), 3);
  for (size_t k = 0; k < n; ++k) {
    C fwd{}, rev{};
    for (const auto& s : sweeps) {
      fwd += Truth(s[k], Ratio::FwdS21) / 3.0;
      rev += Truth(s[k], Ratio::RevS12) / 3.0;
    }
    EXPECT_NEAR(std::abs(At(Cal().ErrorTerms.ETT(), k) - fwd), 0, 1e-4) << k;
    EXPECT_NEAR(std::abs(At(Cal().ErrorTerms.ETTRev(), k) - rev), 0, 1e-4) << k;
  }
  // The sweeps differ (noise), so an unaveraged last sweep would not pass.
  EXPECT_GT(std::abs(Truth(sweeps[0][2], Ratio::FwdS21) - Truth(sweeps[2][2], Ratio::FwdS21)), 0);
  EXPECT_EQ(panel9, (std::vector<std::string>{"Averages: 1", "Averages: 2", "Averages: 3"}));
  // ((N - 1)/N + n - 1)/n * 100 while the last point is read; 100 once it is.
  EXPECT_FLOAT_EQ(lastProgress.back(), static_cast<float>((4.0 / 5 + 2) / 3 * 100));
  EXPECT_FLOAT_EQ(CalWindow().ProgressValue, 100);
  EXPECT_EQ(Cal().CalAverages, 3);
}

// Abort in the second of three sweeps: the instrument is stopped and drained,
// "YN" follows, and the standards and flags are as they were.
TEST_F(StepsTest, AbortStopsTheInstrumentAndKeepsTheOldStandards) {
  inst.SetDut(dut::Thru());
  LoadPlan(kFreqs);
  Sweep().NumAverages = 3;
  Mark(Cal().ErrorTerms.ETT(), 4);
  Mark(ComplexPoints{Cal().MeasuredStandards.MeasThruS11Re, Cal().MeasuredStandards.MeasThruS11Im}, 4);
  Cal().FixedIsolation = true;
  int calls = 0;
  ui.backend.onDoEvents = [&] {
    if (++calls == 7) CalWindow().CalAbortRequested = true;
  };
  EXPECT_EQ(ThruCal(), StepResult::Aborted);
  EXPECT_EQ(calls, 7);  // no point after the request
  EXPECT_EQ(Sent("F"), 2);
  EXPECT_EQ(Sent("O"), 1);
  EXPECT_EQ(Sent("YN"), 1);
  EXPECT_FALSE(inst.SweepActive());
  platform::clock::Advance(50);
  EXPECT_EQ(UsbBytesWaiting(), 0);
  for (size_t k = 0; k < kFreqs.size(); ++k) {
    EXPECT_EQ(At(Cal().ErrorTerms.ETT(), k), C(4, -4));
    EXPECT_EQ(Cal().MeasuredStandards.MeasThruS11Re[k], 4);
  }
  EXPECT_FALSE(Cal().ThruMeasured);
  EXPECT_TRUE(Cal().FixedIsolation);
  EXPECT_TRUE(CalWindow().CalAbortRequested);  // the caller clears it
}

// A step started from the event pump while one runs is refused and sends
// nothing; the running step completes.
TEST_F(StepsTest, SecondStepIsRefusedWhileOneRuns) {
  inst.SetDut(dut::Thru());
  LoadPlan(kFreqs);
  Mark(ComplexPoints{Cal().MeasuredStandards.MeasLoad1Re, Cal().MeasuredStandards.MeasLoad1Im}, 3);
  std::vector<StepResult> inner;
  ui.backend.onDoEvents = [&] {
    if (inner.empty()) inner.push_back(Match_Cal());
  };
  EXPECT_EQ(ThruCal2(), StepResult::Completed);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0], StepResult::Busy);
  EXPECT_EQ(Sent("Ye"), 0);
  EXPECT_EQ(Sent("Q"), 0);
  EXPECT_EQ(Cal().MeasuredStandards.MeasLoad1Re[0], 3);
  EXPECT_EQ(ui.backend.Shown().size(), 1u);  // only the thru's prompt
  // Once it has returned, a step runs again.
  inst.SetDut(Loads());
  EXPECT_EQ(Match_Cal(), StepResult::Completed);
}

// The instrument unplugged mid-step: the step ends with "No Response" and
// commits nothing.
TEST_F(StepsTest, LostInstrumentEndsTheStepWithoutCommitting) {
  inst.SetDut(Loads());
  LoadPlan(kFreqs);
  Mark(Cal().ErrorTerms.EX(), 2);
  Cal().FixedIsolation = false;
  int calls = 0;
  ui.backend.onDoEvents = [&] {
    if (++calls == 2) sim.Unplug();  // the link's recovery pumps events too
  };
  EXPECT_EQ(IsoCal(), StepResult::Failed);
  const auto msgs = ui.backend.ShownMessages();
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back(), "No Response");
  EXPECT_EQ(ui.backend.Shown().back().title, "Iso Cal");
  EXPECT_EQ(At(Cal().ErrorTerms.EX(), 0), C(2, -2));
  EXPECT_FALSE(Cal().FixedIsolation);
  EXPECT_TRUE(CalWindow().CalCommsError);
}

struct RefusalRow {
  const char* name;
  std::function<StepResult()> run;
  bool sweepLoaded;
  const char* message;
  const char* title;
};

class Refusals : public StepsTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(Refusals, RefuseBeforeMeasuring) {
  const RefusalRow& row = GetParam();
  LoadPlan(kFreqs);
  Plan().SweepLoaded = row.sweepLoaded;
  if (row.sweepLoaded) sim.Unplug();
  ui.backend.AutoAcknowledgeOkOnly(true);
  Cal().ThruMeasured = false;
  EXPECT_EQ(row.run(), StepResult::Refused);
  const auto msgs = ui.backend.ShownMessages();
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back(), row.message);
  EXPECT_EQ(ui.backend.Shown().back().title, row.title);
  EXPECT_FALSE(Cal().ThruMeasured);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Refusals,
    ::testing::Values(RefusalRow{"ThruNotSet", ThruCal3, false, "Sweep Not Set", "Through Cal"},
                      RefusalRow{"IsoNotSet", IsoCal5, false, "Sweep Not Set", "Iso Cal"},
                      RefusalRow{"ShortOpenNotSet", [] { return ShortOpen_Cal2(true); }, false,
                                 "Sweep Not Set", "Open Cal"},
                      RefusalRow{"ThruCal3Absent", ThruCal3, true, "No Response", "Thru Cal"},
                      RefusalRow{"Match4Absent", [] { return Match_Cal4(true); }, true,
                                 "No Response", "Load Cal"}),
    [](const auto& info) { return std::string(info.param.name); });


// Faults of the cable during a step's sweep, from the fault proxy in front of
// the simulator: the step either stores the simulator's truth or ends with a
// message and keeps the standards it had; the step after it, on a sound
// link, stores the truth.
using CableFault = testfault::Fault;
struct StepFaultRow {
  const char* name;
  CableFault fault;
  // The message the step must end with; nullptr: the fault only delays the
  // data and the step completes; "": either it completes or it ends with
  // "No Response" or the comms error (the late bytes may still frame).
  const char* message;
};
constexpr const char* kCommsError = "Comms error, repeat cal step";

std::vector<StepFaultRow> StepFaultRows() {
  // Byte 600: inside the second point's record (the first is a 512-byte
  // low-frequency block); 100: inside that block.
  return {
      {"insertedBytes", testfault::Insert(600, "\x55\xAA\x01"), kCommsError},
      {"insertedInBlock", testfault::Insert(100, "\x07"), kCommsError},
      {"lostBytes", testfault::Drop(600, 4), kCommsError},
      // The high byte of a receiver word: the count frames, the reading
      // leaves the receivers' range.
      {"corruptedHighByte", testfault::Corrupt(603, 1), kCommsError},
      {"shortStall", testfault::Stall(600, 1000), nullptr},
      {"longStall", testfault::Stall(600, 6000), ""},
      {"unplugReplug", testfault::Unplug(600, 1000), ""},
  };
}

struct StepKindRow {
  const char* name;
  std::function<StepResult()> run;
  std::string sweep;
  Dut dut;
  std::vector<Expect> stored;
};

std::vector<StepKindRow> StepKindRows() {
  using R = Ratio;
  return {
      {"ThruCal", ThruCal, "F", dut::Thru(0.2e-9, 0.3),
       {{MS(MeasThruS11), R::FwdS11}, {ET(ETT), R::FwdS21}}},
      {"IsoCal5", IsoCal5, "A", dut::Thru(0.1e-9, 0.001),
       {{ET(EX), R::BothS21}, {ET(EXRev), R::BothS12}}},
  };
}

class StepFaults : public StepsTest,
                   public ::testing::WithParamInterface<std::tuple<StepKindRow, StepFaultRow>> {
 protected:
  void SetUp() override {
    StepsTest::SetUp();
    // The link opened on the simulator; open it again through the proxy.
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(&proxy);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
  }
  void ExpectTruth(const StepKindRow& kind, const char* what) {
    const auto& truth = inst.SweepTruth();
    ASSERT_EQ(truth.size(), kFreqs.size()) << what;
    for (const Expect& e : kind.stored)
      for (size_t k = 0; k < kFreqs.size(); ++k)
        EXPECT_NEAR(std::abs(At(e.pair(), k) - Truth(truth[k], e.ratio)), 0, 1e-4)
            << what << ", point " << k << " ratio " << static_cast<int>(e.ratio);
  }
  testfault::FaultProxy proxy{sim};
};

TEST_P(StepFaults, StoreTheTruthOrSayWhyAndTheNextStepIsRight) {
  const auto& [kind, row] = GetParam();
  inst.SetDut(kind.dut);
  LoadPlan(kFreqs);
  for (const Expect& e : kind.stored) Mark(e.pair(), 9);
  CableFault fault = row.fault;
  fault.after = kind.sweep;
  proxy.Arm(fault);

  const StepResult result = kind.run();
  EXPECT_TRUE(proxy.Fired());
  const auto msgs = ui.backend.ShownMessages();
  if (row.message == nullptr || (*row.message == 0 && result == StepResult::Completed)) {
    EXPECT_EQ(result, StepResult::Completed);
    ExpectTruth(kind, "step with the fault");
  } else {
    EXPECT_EQ(result, StepResult::Failed);
    ASSERT_FALSE(msgs.empty());
    if (*row.message) {
      EXPECT_EQ(msgs.back(), row.message);
    } else {
      EXPECT_TRUE(msgs.back() == kCommsError || msgs.back() == "No Response") << msgs.back();
    }
    for (const Expect& e : kind.stored) {
      EXPECT_EQ(At(e.pair(), 0), C(9, -9));
      EXPECT_EQ(At(e.pair(), kFreqs.size() - 1), C(9, -9));
    }
  }

  // Whatever the cable still had to deliver has come by now.
  platform::clock::Advance(10000);
  ui.backend.Clear();
  inst.SetDut(kind.dut);
  ASSERT_EQ(kind.run(), StepResult::Completed) << testing::PrintToString(ui.backend.ShownMessages());
  ExpectTruth(kind, "the next step");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StepFaults,
    ::testing::Combine(::testing::ValuesIn(StepKindRows()), ::testing::ValuesIn(StepFaultRows())),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Faults inside the first point's block record (at or below 900 kHz: four
// 128-byte blocks of 16 samples) that the count cannot see: a stray byte in
// and one lost, within a block or across two, and a value's high or third
// byte inverted. The step ends with the comms error and keeps its standards.
struct BlockFaultRow {
  const char* name;
  size_t first, second;  // second 0: one fault
  LinkFault::Kind kind;  // kInsert: "*" at first, one byte lost at second
};
const BlockFaultRow kBlockFaults[] = {
    {"byteInByteOutInOneBlock", 10, 100, LinkFault::kInsert},
    {"byteInByteOutAcrossBlocks", 100, 300, LinkFault::kInsert},
    {"highByteOfIncident", 3, 0, LinkFault::kCorrupt},
    {"thirdByteOfPort2", 384 + 8 + 2, 0, LinkFault::kCorrupt},
};
void PrintTo(const BlockFaultRow& r, std::ostream* os) { *os << r.name; }

class StepBlockFaults
    : public StepsTest,
      public ::testing::WithParamInterface<std::tuple<StepKindRow, BlockFaultRow>> {};

TEST_P(StepBlockFaults, EndWithTheCommsErrorAndKeepTheStandards) {
  const auto& [kind, row] = GetParam();
  inst.SetDut(kind.dut);
  LoadPlan(kFreqs);
  for (const Expect& e : kind.stored) Mark(e.pair(), 9);
  const int sweep = inst.SweepCount() + 1;
  if (row.kind == LinkFault::kInsert) {
    inst.InjectFault({LinkFault::kInsert, sweep, row.first, "*", 0, 0});
    inst.InjectFault({LinkFault::kDrop, sweep, row.second, {}, 1, 0});
  } else {
    inst.InjectFault({LinkFault::kCorrupt, sweep, row.first, {}, 1, 0});
  }
  EXPECT_EQ(kind.run(), StepResult::Failed);
  const auto msgs = ui.backend.ShownMessages();
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back(), kCommsError);
  for (const Expect& e : kind.stored)
    for (size_t k = 0; k < kFreqs.size(); ++k) EXPECT_EQ(At(e.pair(), k), C(9, -9)) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StepBlockFaults,
    ::testing::Combine(::testing::ValuesIn(StepKindRows()), ::testing::ValuesIn(kBlockFaults)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace stepstest
