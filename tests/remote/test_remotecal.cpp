// VNA_17R's calibration and set-up methods on the simulator, as a client
// calls them: every calibration kind from plan to corrected data against the
// simulator's device, the measure and apply rules of the hidden calibration
// window, and the plan, CW, enhancement, kit and trigger set-up.
#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>

#include "../qt_app.h"
#include "calibration/CalStepPrompts.h"
#include "calibration/Calibration.h"
#include "platform/state.h"
#include "state/remoteshared.h"
#include "calibration/calkit.h"
#include "calibration/calsteps.h"
#include "platform/formcontrols.h"
#include "remote/SaveLoad.h"
#include "remote_fixture.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "sweep/deembed.h"
#include "trace/timedomain.h"
#include "trace/trace.h"
#include "tests/calbounds.h"
#include "tests/watchdog.h"

namespace {

namespace rcfs = std::filesystem;
namespace com = platform::com;
using namespace simulator;
using RcC = std::complex<double>;


// Methods take Variants, as a client passes them. R8 and Txt let a test choose the type of each
// argument, so it can also pass a number as text ("2.2" for effd) or a word where a flag belongs
// ("maybe" for SetSysZo).
com::Variant R8(double x) { return com::Variant::R8(x); }
com::Variant Txt(std::string s) { return com::Variant::Text(std::move(s)); }

// Linear-magnitude floor of the comparisons with the truth: the receiver
// words' quantum at the widest bandwidth is 3e-5 of full scale.
constexpr double kRcFloor = 1e-4;

// Fixture of the tests in this program: a directory of its own standing in for drive C, the remote
// windows installed, a noiseless simulator and a virtual clock. Its helpers use ASSERT, which
// leaves only the helper on failure; the calling test goes on.
class RemoteCalTest : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    kxtest::App();
    // The process id and test name keep runs side by side out of each other's files.
    dir = rcfs::temp_directory_path() /
          ("kx_remotecal_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    rcfs::remove_all(dir);
    // A parameterised test's name holds a slash, so the path can be more than one level deep and
    // needs create_directories rather than create_directory.
    rcfs::create_directories(dir);
    // File names passed without a path, such as "thru.txt", are looked up here, so tests write
    // their files to dir and hand over the bare name.
    setenv("KX52_DRIVE_C", dir.c_str(), 1);
    InstallRemoteWindows();
    Found();
    // The point loops wait without sleeping: the clock moves by itself.
    platform::clock::UseVirtual(platform::clock::Now(), 1);
    // Without noise the results repeat exactly, and kRcFloor needs to cover only the quantisation,
    // not a random spread.
    inst().SetNoise(false);
    inst().SetPointTimeUs(200);
    // Boxes that only inform need no reply from the test. Questions still do, and these are queued
    // with AnswerMsgBox before the call that asks them.
    ui.backend.AutoAcknowledgeOkOnly(true);
  }
  void TearDown() override {
    unsetenv("KX52_DRIVE_C");
    rcfs::remove_all(dir);
    RemoteTest::TearDown();
  }

  // 21 points from 1 MHz to 5999 MHz, 0 dBm.
  void WidePlan() {
    // The third argument counts points, not steps: 21 points make 20 steps, so the stop is 1 + 20
    // x 299.9 = 5999 MHz.
    ASSERT_EQ(vna.SetFreqPlan(R8(1), R8(299.9), R8(20 + 1), R8(0), R8(140000)), "OK");
  }
  // Both kits ideal: no offsets, capacitance, inductance or loss.
  void IdealKits() {
    // The simulator connects ideal shorts, opens and loads. The kits must describe the same, or
    // the error terms would be worked out from standards other than those measured and the
    // corrected data would miss the truth.
    for (int16_t port : {1, 2})
      ASSERT_EQ(vna.SetKit("Ideal", "Male", R8(0), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0),
                           R8(0), R8(0), port, "False", "", "False", ""),
                "OK");
  }
  // The port-1 kit's characterised thru: flush and lossless, 0 to 6 GHz.
  void IdealThruData() {
    const rcfs::path file = dir / "thru.txt";
    std::ofstream out(file);
    // The columns are the frequency in MHz and then four real and imaginary pairs. The outer
    // pairs, the reflections, are 0 and the two middle ones, the transmissions, are 1.
    for (int r = 0; r < kKitRows; ++r) out << r * 30.0 << ",0,0,1,0,1,0,0,0\r\n";
    // Closed before SetKit opens the file; otherwise the last rows could still sit in the stream's
    // buffer and the table would read as too short.
    out.close();
    ASSERT_EQ(vna.SetKit("Ideal", "Male", R8(0), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0),
                         R8(0), 1, "False", "", "True", "thru.txt"),
              "OK");
  }
  // The data of GetData for a parameter, as complex points.
  std::vector<RcC> Data(const std::string& para) {
    const std::vector<double> re = Numbers(vna.GetData(para, "REAL", 0));
    const std::vector<double> im = Numbers(vna.GetData(para, "IMAG", 0));
    std::vector<RcC> out;
    // The numbers come in pairs and the second of each is the value, hence the start at 1 and the
    // step of 2: 42 numbers give 21 points. The loop ends with the shorter list, so a missing part
    // shows up as a wrong size in the caller.
    for (size_t k = 1; k < re.size() && k < im.size(); k += 2) out.emplace_back(re[k], im[k]);
    return out;
  }

  rcfs::path dir;
};

// ------------------------------------------------- every kind, end to end

Dut RcPorts(OnePort a, OnePort b) { return dut::Reflect(std::move(a), std::move(b)); }

// One step of a calibration: what is connected, the word MeasCal gets for it, and a part of the
// text the user must be shown. The connection is a function, so the device is built when the step
// runs and not with the static table.
struct RcStandard {
  std::function<Dut()> connected;
  const char* standard;
  const char* prompt;  // what the step asks the user to connect
};

// One calibration kind with its steps in order, the device measured afterwards and the parameters
// to compare. The name is separate from the kind word because it becomes part of the test's name,
// where a plus sign as in "S11+S21" is not allowed.
struct RcKindRow {
  const char* name;
  const char* kind;
  std::vector<RcStandard> standards;
  std::function<Dut()> device;
  std::array<bool, 4> reported;  // S11, S21, S12, S22
  // The error allowed at one point for each parameter, in the order of reported. It is added to
  // kRcFloor, so the comparison has room for the receiver's quantum as well as for what the kind
  // leaves uncorrected.
  std::array<double, 4> (*bound)(const PointTruth&);
  bool thruData;     // the kind needs the kit's thru
  bool lengthPrompt;  // the unknown thru's length question
};

// The one-port standards go on port 1 while port 2 stays terminated in a load.
RcStandard Load1() { return {[] { return RcPorts(dut::Load(), dut::Load()); }, "LOAD", "Matched Load on Port 1"}; }
RcStandard Short1() { return {[] { return RcPorts(dut::Short(), dut::Load()); }, "SHORT", "Short Circuit on Port 1"}; }
RcStandard Open1() { return {[] { return RcPorts(dut::Open(), dut::Load()); }, "OPEN", "Open Circuit on Port 1"}; }
RcStandard Thru(const char* prompt) { return {[] { return dut::Thru(); }, "THRU", prompt}; }
RcStandard Iso(const char* word) {
  // The prompt is looked for as a substring, so this beginning of the word is enough.
  return {[] { return RcPorts(dut::Load(), dut::Load()); }, word, "Termina"};
}
// The steps for a single set of standards, with different ones on the two ports. The first two
// give each port its short and its open, the next two give each port its load, and the thru comes
// last. The thru is a parameter because the kind with a known thru measures a flush one and the
// unknown-thru kind one with a delay.
std::vector<RcStandard> OneKit(const char* thruPrompt, std::function<Dut()> thru) {
  return {{[] { return RcPorts(dut::Short(), dut::Open()); }, "SHORTP1OPENP2", "Short on Port 1 / Open on Port 2"},
          {[] { return RcPorts(dut::Open(), dut::Short()); }, "OPENP1SHORTP2", "Open on Port 1 / Short on Port 2"},
          {[] { return RcPorts(dut::Load(), dut::Short()); }, "LOADP1SHORTP2", "Matched Load on Port 1 / Short on Port 2"},
          {[] { return RcPorts(dut::Short(), dut::Load()); }, "LOADP2SHORTP1", "Matched Load on Port 2 / Short on Port 1"},
          {std::move(thru), "THRU", thruPrompt}};
}

// A response calibration leaves the port mismatches in the data, so the S21 and S11+S21 rows have
// wider bounds of their own; the one-port and the full two-port kinds are held to Exact. The order
// of the steps also differs: S21 takes the isolation before the thru, S11+S21 after it.
const RcKindRow kRcKinds[] = {
    {"S11", "S11", {Load1(), Short1(), Open1()},
     [] { return RcPorts(dut::MismatchedLoad(30, 0.4e-9, 0.3e-12), dut::Load()); },
     {true, false, false, false}, kxtest::bounds::Exact, false, false},
    {"S21", "S21", {Iso("ISOLATION"), Thru("Connect Through")}, [] { return dut::Attenuator(6); },
     {false, true, false, false}, kxtest::bounds::ResponseBound, false, false},
    {"S11S21", "S11+S21", {Load1(), Short1(), Open1(), Thru("Connect Through"), Iso("ISOLATION")},
     [] { return dut::LowPass(5, 2.5e9, 0.5, 60); }, {true, true, false, false}, kxtest::bounds::EnhancedResponseBound,
     false, false},
    {"Insertable", "ALL",
     {{[] { return RcPorts(dut::Load(), dut::Load()); }, "LOAD", "Matched Load on Ports 1 & 2"},
      {[] { return RcPorts(dut::Short(), dut::Short()); }, "SHORT", "Short Circuit on Ports 1 and 2"},
      {[] { return RcPorts(dut::Open(), dut::Open()); }, "OPEN", "Open Circuit on Ports 1 and 2"},
      Thru("Connect Through"),
      {[] { return RcPorts(dut::Load(), dut::Load()); }, "ISOLATION0", "Termination or DUT"}},
     [] { return dut::LowPass(5, 2.5e9, 0.5, 60); }, {true, true, true, true}, kxtest::bounds::Exact, false, false},
    {"NonInsertable", "ALLN", OneKit("Connect through using Through Standard", [] { return dut::Thru(); }),
     [] { return dut::LowPass(5, 2.5e9, 0.5, 60); }, {true, true, true, true}, kxtest::bounds::Exact, true, false},
    {"UnknownThru", "ALLUT", OneKit("Connect through", [] { return dut::Thru(100e-12, 0.2); }),
     [] { return dut::LowPass(5, 2.5e9, 0.5, 60); }, {true, true, true, true}, kxtest::bounds::Exact, false, true},
};

class RemoteCalKind : public RemoteCalTest, public ::testing::WithParamInterface<RcKindRow> {};

// Runs a row as a client would: connect and measure each standard, apply, then connect the device
// and compare its corrected data with what the simulator says the device is.
TEST_P(RemoteCalKind, CalibratedDataAreTheDevice) {
  const RcKindRow& row = GetParam();
  // With an error model the raw readings differ from the device, so agreement at the end can come
  // only from the correction.
  inst().SetErrorModel(DefaultErrorModel());
  WidePlan();
  IdealKits();
  // Must follow IdealKits, which sets the port-1 kit without a thru; this call sets that kit again
  // with one.
  if (row.thruData) IdealThruData();
  for (const RcStandard& s : row.standards) {
    inst().SetDut(s.connected());
    // Drops the messages of earlier steps, so the single message expected below belongs to this
    // step.
    ui.backend.Clear();
    ASSERT_EQ(vna.MeasCal(row.kind, s.standard), "OK") << s.standard;
    const std::vector<std::string> shown = ui.backend.ShownMessages();
    // Fatal, because the next line reads the first message and there would be none in an empty
    // list.
    ASSERT_EQ(shown.size(), 1u) << s.standard;
    EXPECT_NE(shown[0].find(s.prompt), std::string::npos) << shown[0];
  }
  // Yes accepts the length offered for the unknown thru. The reply is queued before AppCal because
  // the question comes up inside that call.
  if (row.lengthPrompt) ui.backend.AnswerMsgBox(platform::ui::vbYes);
  ASSERT_EQ(vna.AppCal(row.kind), "OK");
  // A reply still waiting would mean that the length question was never asked.
  EXPECT_EQ(ui.backend.PendingReplies(), 0u);

  inst().SetDut(row.device());
  // The full kinds, told here by S12 being reported, are all measured with "ALL", since "ALLN" and
  // "ALLUT" name ways to calibrate. For the other rows the calibration word names the measurement
  // too.
  ASSERT_EQ(vna.Measure(row.reported[2] ? "ALL" : row.kind), "OK");
  // The simulator's own record of the sweep just made, one entry per point, each with the exact
  // S-parameters of the connected device.
  const auto& truth = inst().SweepTruth();
  ASSERT_EQ(truth.size(), 21u);
  const char* names[4] = {"S11", "S21", "S12", "S22"};
  for (int p = 0; p < 4; ++p) {
    if (!row.reported[p]) continue;
    const std::vector<RcC> got = Data(names[p]);
    ASSERT_EQ(got.size(), 21u) << names[p];
    for (size_t k = 0; k < 21; ++k) {
      const SParams& d = truth[k].dut;
      const RcC want = p == 0 ? d.s11 : p == 1 ? d.s21 : p == 2 ? d.s12 : d.s22;
      // GetData writes 7 significant digits.
      EXPECT_LT(std::abs(got[k] - want), kRcFloor + row.bound(truth[k])[static_cast<size_t>(p)])
          << names[p] << " point " << k + 1 << " at " << truth[k].setting.fHz;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemoteCalKind, ::testing::ValuesIn(kRcKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------ measure and apply rules

TEST_F(RemoteCalTest, StandardWordsOutsideTheTableMeasureNothing) {
  WidePlan();
  // Unticked first, so that the tick found further down must come from MeasCal.
  CalibrationWindow().Check3->setChecked(false);
  inst().ClearLog();
  EXPECT_EQ(vna.MeasCal("ALL", "ISOLATION"), "Error");
  EXPECT_EQ(vna.MeasCal("S11", "BRIDGE"), "Error");
  EXPECT_EQ(vna.MeasCal("ALLUT", "ISOLATION"), "Error");
  EXPECT_TRUE(CalibrationWindow().Check3->isChecked());  // ticked before the words are looked at
  // For S11 a word that is no standard, like "BRIDGE", answers "Error", but a real standard this
  // kind does not use answers "Invalid request". Lower-case words get the same treatment.
  EXPECT_EQ(vna.MeasCal("s11", "thru"), "Invalid request");
  EXPECT_EQ(vna.MeasCal("S21", "open"), "Invalid request");
  EXPECT_EQ(inst().SweepCount(), 0);
  EXPECT_TRUE(ui.backend.Shown().empty());
}

// For "ALL" the digit at the end of the isolation word chooses the setting: 0 clears the box and
// the flag, 1 sets both. A later isolation step replaces the earlier choice.
TEST_F(RemoteCalTest, AllIsolationWordsSetTheBoxAndTheFlag) {
  WidePlan();
  EXPECT_EQ(vna.MeasCal("ALL", "ISOLATION0"), "OK");
  EXPECT_FALSE(CalibrationWindow().Check3->isChecked());
  EXPECT_EQ(Cal().EnhancedIsolation, 0);
  EXPECT_TRUE(CalWindow().IsoDone);
  EXPECT_EQ(vna.MeasCal("all", "isolation1"), "OK");
  EXPECT_TRUE(CalibrationWindow().Check3->isChecked());
  EXPECT_EQ(Cal().EnhancedIsolation, 1);
}

TEST_F(RemoteCalTest, OneKitPairsCompleteTheirMarksOnlyTogether) {
  WidePlan();
  IdealThruData();
  CalWindowState& m = CalWindow();
  // Each step with its own standards: a calibration from standards that
  // measured alike is refused.
  inst().SetDut(RcPorts(dut::Short(), dut::Open()));
  ASSERT_EQ(vna.MeasCal("ALLN", "SHORTP1OPENP2"), "OK");
  // After one order each port has had only one of its two standards, port 1 the short and port 2
  // the open. Both marks wait for the reverse order.
  EXPECT_FALSE(m.ShortDone || m.OpenDone);
  inst().SetDut(RcPorts(dut::Open(), dut::Short()));
  ASSERT_EQ(vna.MeasCal("ALLN", "OPENP1SHORTP2"), "OK");
  EXPECT_TRUE(m.ShortDone && m.OpenDone);
  inst().SetDut(RcPorts(dut::Load(), dut::Short()));
  ASSERT_EQ(vna.MeasCal("ALLN", "LOADP1SHORTP2"), "OK");
  EXPECT_FALSE(m.LoadDone || m.IsoDone);
  inst().SetDut(RcPorts(dut::Short(), dut::Load()));
  ASSERT_EQ(vna.MeasCal("ALLN", "LOADP2SHORTP1"), "OK");
  // The two load steps complete the isolation mark as well; this kind has no isolation step of its
  // own.
  EXPECT_TRUE(m.LoadDone && m.IsoDone);
  inst().SetDut(dut::Thru());
  ASSERT_EQ(vna.MeasCal("ALLN", "THRU"), "OK");
  ASSERT_EQ(vna.AppCal("ALLN"), "OK");
  EXPECT_EQ(Cal().CalTypeWord, "Alln");
  // The known and the unknown thru both store the type word "Alln", so this flag is the only thing
  // here that tells them apart.
  EXPECT_FALSE(Cal().CalUnknownThru);
  // The per-port marks went with the kind marks: one order does not
  // complete its pair from the calibration just applied.
  ASSERT_EQ(vna.MeasCal("ALLN", "SHORTP1OPENP2"), "OK");
  EXPECT_FALSE(m.ShortDone || m.OpenDone);
  EXPECT_EQ(ShortCalWindow().Command1->text(), "Port 1 Short, Port 2 Open");
  // One button stands for both standards in this kind, so the separate open button is disabled.
  EXPECT_EQ(CalibrationWindow().S_Cal->text(), "Short/Open");
  EXPECT_FALSE(CalibrationWindow().O_Cal->isEnabled());
}

TEST_F(RemoteCalTest, NonInsertableKindNeedsTheKitsThru) {
  WidePlan();
  ASSERT_FALSE(CalKit().KitThruData);
  // The unknown-thru kind leaves this flag at 1 after its steps. Starting from 0 shows that a
  // refused step does not get as far as setting it.
  Cal().EnhancedIsolation = 0;
  EXPECT_EQ(vna.MeasCal("ALLN", "THRU"), "Error");
  EXPECT_EQ(Cal().EnhancedIsolation, 0);
  EXPECT_EQ(inst().SweepCount(), 0);
}

TEST_F(RemoteCalTest, UnknownThruAppliesAsAllnWithItsFlag) {
  inst().SetErrorModel(DefaultErrorModel());
  WidePlan();
  IdealKits();
  // The empty prompt is never looked at here; only the connections and the standard words of the
  // steps are used.
  for (const RcStandard& s : OneKit("", [] { return dut::Thru(100e-12, 0.2); })) {
    inst().SetDut(s.connected());
    ASSERT_EQ(vna.MeasCal("allut", s.standard), "OK");
  }
  EXPECT_EQ(Cal().EnhancedIsolation, 1);
  // A cancelled length prompt applies nothing and keeps the standards.
  ui.backend.AnswerMsgBox(platform::ui::vbNo).AnswerInput(std::nullopt);
  // No turns down the offered length and leads to an input box, where the empty optional stands
  // for Cancel. Both replies are used up by this call.
  EXPECT_EQ(vna.AppCal("ALLUT"), "Error");
  EXPECT_FALSE(Cal().Cal12Term || Cal().CalOn || Cal().CalUnknownThru);
  EXPECT_TRUE(CalWindow().ThruDone && CalWindow().LoadDone);
  // The marks kept above let the second attempt succeed without measuring anything again.
  ui.backend.AnswerMsgBox(platform::ui::vbYes);
  ASSERT_EQ(vna.AppCal("allut"), "OK");
  EXPECT_EQ(Cal().CalTypeWord, "Alln");
  EXPECT_TRUE(Cal().CalUnknownThru && Cal().Cal12Term && Cal().CalOn);
}

// S11 is a known kind that still lacks its open, S99 is no kind at all. The answers differ, but in
// both cases the calibration in force, the marks and the reference plane must stay as they were.
TEST_F(RemoteCalTest, IncompleteOrUnknownApplyChangesNothing) {
  WidePlan();
  ASSERT_EQ(vna.MeasCal("S11", "LOAD"), "OK");
  ASSERT_EQ(vna.MeasCal("S11", "SHORT"), "OK");
  // A successful apply sets the reference plane to 0, so a value other than 0 shows whether a
  // refused one touched it. The S21 calibration is likewise written straight into the state, to be
  // found unchanged.
  Enhancement().RefPlane = 0.25;
  Cal().CalS21 = Cal().CalOn = true;
  Cal().CalTypeWord = "S21";
  for (const char* word : {"S11", "S99"}) {
    // The second character tells the two words apart: '1' in "S11", '9' in "S99".
    EXPECT_EQ(vna.AppCal(word), word[1] == '1' ? "Error (incomplete cal)" : "Error") << word;
    EXPECT_TRUE(Cal().CalS21 && Cal().CalOn && !Cal().CalS11);
    EXPECT_EQ(Cal().CalTypeWord, "S21");
    EXPECT_TRUE(CalWindow().LoadDone && CalWindow().ShortDone);
    EXPECT_EQ(Enhancement().RefPlane, 0.25);
  }
}

// The thru is enough for an S21 calibration; the isolation step may be left out. Applying it also
// clears the reference plane and the measurement marks, so the fields are given values other than
// 0 first to make the reset visible.
TEST_F(RemoteCalTest, ThroughAloneAppliesTheResponseAndResetsTheWindow) {
  WidePlan();
  ASSERT_EQ(vna.SetEnhance(Txt("POWR"), R8(1.5)), "OK");
  Enhancement().RefPlane = 0.25;
  Enhancement().RefPlaneSet.S21Length = 0.1;
  ASSERT_EQ(vna.MeasCal("S21", "THRU"), "OK");
  ASSERT_EQ(vna.AppCal("s21"), "OK");
  const CalibrationState& c = Cal();
  EXPECT_TRUE(c.CalS21 && c.CalOn && !c.CalS11 && !c.Cal12Term && !c.CalS11S21);
  EXPECT_EQ(c.CalTypeWord, "S21");
  EXPECT_EQ(Plan().CalLevel, 2);  // 1.5 rounded to even
  EXPECT_EQ(Enhancement().RefPlane, 0);
  EXPECT_EQ(Enhancement().RefPlaneSet.S21Length, 0);
  // The marks belong to the measurement in progress. Once applied they are gone, and a new
  // calibration starts with none.
  EXPECT_FALSE(CalWindow().ThruDone);
  EXPECT_TRUE(CalWindow().SysZoWarningArmed);
  // The calibration keeps the plan it was made on, which later plans are compared with to decide
  // between keeping, interpolating and restoring.
  EXPECT_EQ(c.CalPlan.CalNumPoints, 21);
  EXPECT_EQ(c.CalPlan.CalFreqStart, 1e6);
  EXPECT_FALSE(c.CalInterpolated);
  // The load prompt back at its not-done captions, which its close question
  // and the Load button compare with.
  EXPECT_EQ(MatchCalWindow().Command1->text(), MatchCalWindow().NotDone1());
  EXPECT_EQ(MatchCalWindow().Command2->text(), "Port 1 Short, Port 2 Load");
}

TEST_F(RemoteCalTest, AStepThatDidNotCompleteMarksNothing) {
  // No plan loaded: the step refuses with "Sweep Not Set".
  EXPECT_EQ(vna.MeasCal("S21", "THRU"), "Error");
  EXPECT_FALSE(CalWindow().ThruDone);
  // The client only gets "Error"; the reason is in the message on the screen.
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{"Sweep Not Set"});
  EXPECT_EQ(vna.AppCal("S21"), "Error (incomplete cal)");
}

// ------------------------------------------------------------- set-up

struct PlanRow {
  const char* name;
  // Start and step are in MHz, the bandwidth in Hz, and points counts both ends of the sweep.
  double start, step, points, level, bandwidth;
  const char* answer;
};

class FreqPlanCase : public RemoteCalTest, public ::testing::WithParamInterface<PlanRow> {};

// An accepted plan must reach the state, the window and the instrument; a refused one must leave
// all the checked plan values as they were.
TEST_P(FreqPlanCase, AcceptsOrRefusesWholly) {
  const PlanRow& r = GetParam();
  // Puts the filter at index 4, so a row can tell a kept filter from a changed one: 1000 Hz would
  // give index 6.
  ASSERT_EQ(vna.SetEnhance(Txt("BW"), R8(10000)), "OK");
  const SweepPlanState before = Plan();
  // Earlier calls may have changed the pointer too, so only the changes after this count are
  // judged.
  const size_t pointers = ui.backend.PointerChanges().size();
  EXPECT_EQ(vna.SetFreqPlan(R8(r.start), R8(r.step), R8(r.points), R8(r.level), R8(r.bandwidth)),
            r.answer);
  // The hourglass while it works, the pointer as it was afterwards.
  const std::vector<int>& shapes = ui.backend.PointerChanges();
  // Exactly two changes, one to the hourglass and one back, for refused plans as well. The check
  // is fatal because the next lines index into the list.
  ASSERT_EQ(shapes.size(), pointers + 2);
  EXPECT_EQ(shapes[pointers], platform::ui::vbHourglass);
  EXPECT_NE(shapes.back(), platform::ui::vbHourglass);
  const SweepPlanState& p = Plan();
  if (std::string(r.answer) != "OK") {
    EXPECT_EQ(p.FreqStart, before.FreqStart);
    EXPECT_EQ(p.NumPoints, before.NumPoints);
    EXPECT_EQ(p.TestLevel, before.TestLevel);
    EXPECT_EQ(p.IFBWIndex, 4);
    return;
  }
  EXPECT_EQ(p.FreqStart, r.start * 1e6);
  // For the Plain row this is (1 + 1 x 100) x 1e6 = 101 MHz. The margin of 1e-3 Hz covers the
  // rounding of the sum.
  EXPECT_NEAR(p.FreqStop, (r.start + r.step * (r.points - 1)) * 1e6, 1e-3);
  EXPECT_EQ(p.NumPoints, static_cast<int32_t>(r.points));
  EXPECT_TRUE(p.SweepLoaded);
  EXPECT_EQ(inst().Plan().size(), static_cast<size_t>(r.points));
  EXPECT_EQ(p.IFBWIndex, r.bandwidth == 1000 ? 6 : 4);  // 2000 is no filter: kept
  EXPECT_EQ(CalibrationWindow().Text6->text().toStdString(), rt::Format(r.level, "#0.0"));
}

// Worked limits: StepUnder10Hz asks for 0.000009 MHz = 9 Hz, and StopAboveMax ends at 10.5 + 100 x
// 60 = 6010.5 MHz.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreqPlanCase,
    ::testing::Values(PlanRow{"Plain", 1, 1, 101, 0, 1000, "OK"},
                      PlanRow{"NoFilterValue", 1, 1, 101, 0, 2000, "OK"},
                      PlanRow{"OnePoint", 1, 1, 1, 0, 1000, "Error (invalid value)"},
                      PlanRow{"StepUnder10Hz", 1, 0.000009, 101, 0, 1000, "Error (invalid value)"},
                      PlanRow{"LevelAbove6", 1, 1, 101, 6.5, 1000, "Error (invalid value)"},
                      PlanRow{"Bandwidth9", 1, 1, 101, 0, 9, "Error (invalid value)"},
                      PlanRow{"StopAboveMax", 10.5, 100, 61, 0, 1000, "Error (invalid value)"},
                      PlanRow{"StartBelowMin", 0.2, 1, 11, 0, 1000, "Error (invalid value)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteCalTest, PlanNeedsAnInstrument) {
  // With the instrument not ready even the arguments of the Plain row are refused, with the same
  // answer as a bad value.
  RemoteInstrument().InstReady = 0;
  EXPECT_EQ(vna.SetFreqPlan(R8(1), R8(1), R8(101), R8(0), R8(1000)), "Error (invalid value)");
  EXPECT_EQ(vna.SetFreqPlan(Txt("x"), R8(1), R8(101), R8(0), R8(1000)), "Error (invalid value)");
}

// A calibration from 10 to 1000 MHz (100 points), applied through the interface.
class CalibratedSpan : public RemoteCalTest {
 protected:
  void SetUp() override {
    RemoteCalTest::SetUp();
    ASSERT_EQ(vna.SetFreqPlan(R8(10), R8(10), R8(100), R8(0), R8(140000)), "OK");
    ASSERT_EQ(vna.MeasCal("S21", "THRU"), "OK");
    ASSERT_EQ(vna.AppCal("S21"), "OK");
    // A copy of the terms as applied. SetFreqPlan may rewrite the ones in Cal(), and the tests
    // compare those with this copy.
    terms = std::make_unique<ErrorTermTable>(Cal().ErrorTerms);
    // The messages of the calibration itself are dropped, so the tests see only what a change of
    // plan brings up.
    ui.backend.Clear();
  }
  std::unique_ptr<ErrorTermTable> terms;
};

TEST_F(CalibratedSpan, PlanStartingBelowRestoresTheCalibratedPlan) {
  // The plan would run from 5 to 255 MHz and so starts below the calibrated 10 MHz. The answer is
  // still "OK"; the message alone says that another plan is in force.
  ASSERT_EQ(vna.SetFreqPlan(R8(5), R8(5), R8(51), R8(-3), R8(1000)), "OK");
  EXPECT_EQ(ui.backend.ShownMessages(),
            std::vector<std::string>{"Start frequency outside existing calibration span. "
                                     "Calibration values will be restored"});
  const SweepPlanState& p = Plan();
  EXPECT_EQ(p.FreqStart, 10e6);
  EXPECT_EQ(p.FreqStop, 1000e6);
  EXPECT_EQ(p.NumPoints, 100);
  // The level is taken from the request even though its frequencies and points are not.
  EXPECT_EQ(p.TestLevel, -3);
  EXPECT_EQ(p.FreqUnit, 1e6);
  EXPECT_FALSE(Cal().CalInterpolated);
  EXPECT_EQ(p.IFBWIndex, 0);  // the bandwidth argument is not applied under a calibration
  // Index 99 is the last of the 100 calibrated points.
  EXPECT_EQ(Cal().ErrorTerms.ETTRe()[99], terms->ETTRe()[99]);
  EXPECT_EQ(CalibrationWindow().Text1->text().toStdString(), "10.0000");
  EXPECT_EQ(CalibrationWindow().Text2->text().toStdString(), "1000.0000");
  EXPECT_EQ(inst().Plan().size(), 100u);
}

TEST_F(CalibratedSpan, PlanStoppingAboveRestoresToo) {
  // This plan starts inside the span but ends at 20 + 20 x 59 = 1200 MHz, beyond the calibrated
  // 1000 MHz.
  ASSERT_EQ(vna.SetFreqPlan(R8(20), R8(20), R8(60), R8(0), R8(1000)), "OK");
  EXPECT_EQ(ui.backend.ShownMessages(),
            std::vector<std::string>{"Stop frequency outside existing calibration span. "
                                     "Calibration values will be restored"});
  EXPECT_EQ(Plan().FreqStart, 10e6);
  EXPECT_EQ(Plan().NumPoints, 100);
}

TEST_F(CalibratedSpan, PlanInsideTheSpanReinterpolatesTheTerms) {
  // The step is 480 / 40 = 12 MHz, so the 41 points run from 20 to 500 MHz, within the calibrated
  // span.
  ASSERT_EQ(vna.SetFreqPlan(R8(20), R8(480.0 / 40), R8(41), R8(0), R8(1000)), "OK");
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_TRUE(Cal().CalInterpolated);
  EXPECT_EQ(Plan().FreqStart, 20e6);
  EXPECT_EQ(Plan().NumPoints, 41);
  // The calibrated plan's point 2 is 20 MHz, the new plan's first point;
  // 500 MHz is the calibrated point 50. The spline holds its values as
  // Singles: half a unit in the last of 24 bits.
  const ErrorTermTable& t = Cal().ErrorTerms;
  EXPECT_NEAR(t.ETTRe()[0], terms->ETTRe()[1], 6e-8 * std::abs(terms->ETTRe()[1]));
  EXPECT_NEAR(t.ETTIm()[40], terms->ETTIm()[49], 6e-8 * std::abs(terms->ETTIm()[49]));
  EXPECT_EQ(vna.GetInfo("INTERPOL"), "Yes");
  // Back to the calibrated plan: the stored terms unchanged.
  ASSERT_EQ(vna.SetFreqPlan(R8(10), R8(10), R8(100), R8(0), R8(1000)), "OK");
  EXPECT_FALSE(Cal().CalInterpolated);
  // Exact equality, unlike the tolerance above: the terms must come from the stored calibration,
  // not from a second interpolation of the interpolated ones.
  EXPECT_EQ(Cal().ErrorTerms.ETTIm()[37], terms->ETTIm()[37]);
}

// The calibration deleted in the shown window ("Keep existing Cal?" No)
// leaves no terms to keep: the next plan is the client's, with its bandwidth.
TEST_F(CalibratedSpan, PlanAfterTheCalibrationWasDeletedIsTheClients) {
  // The hook runs in place of the modal display and plays the user. SelectCal returns once it has
  // finished.
  platform::controls::ModalWindowHost().ShowModal = [&](QDialog& d) {
    auto& w = static_cast<Calibration&>(d);
    w.Text1->setText("300");
    // Queued before Enter, because the signal runs its handler at once and the question is asked
    // inside it.
    ui.backend.AnswerMsgBox(ui::vbNo);
    emit w.Text1->returnPressed();  // Enter
    w.Cls_Cal->click();
  };
  EXPECT_EQ(vna.SelectCal("?"), "OK");
  // The hook is shared beyond this test and refers to the fixture, so it must not outlive the
  // test.
  platform::controls::ModalWindowHost().ShowModal = nullptr;
  ASSERT_EQ(vna.GetInfo("CALTYPE"), "UnCal");
  ui.backend.Clear();
  ASSERT_EQ(vna.SetFreqPlan(R8(100), R8(50), R8(21), R8(0), R8(1000)), "OK");
  EXPECT_TRUE(ui.backend.Shown().empty());
  // The stop is 100 + 50 x 20 = 1100 MHz. That lies beyond the deleted calibration's 1000 MHz, so
  // any trace of it would have brought the old plan back.
  EXPECT_EQ(vna.GetInfo("FREQPLAN"), "100000000,1100000000,50000000,21,0");
  EXPECT_FALSE(Cal().CalInterpolated);
  EXPECT_EQ(Plan().IFBWIndex, 6);  // 1 kHz: applied without a calibration
  EXPECT_EQ(inst().Plan().size(), 21u);
}

// Each call with several bad arguments shows which is looked at first: frequency, then steps, then
// power, then time. The time of 70 is wrong in the first three calls but reported only when the
// rest is right.
TEST_F(RemoteCalTest, CwModeChecksInOrder) {
  EXPECT_EQ(vna.SetCWmode(R8(1000), R8(201), R8(0), R8(70)), "Invalid time parameter");
  EXPECT_EQ(vna.SetCWmode(R8(0.2), R8(201), R8(0), R8(70)), "Invalid Frq parameter");
  EXPECT_EQ(vna.SetCWmode(R8(1000), R8(1), R8(9), R8(70)), "Invalid steps parameter");
  EXPECT_EQ(vna.SetCWmode(R8(1000), R8(201), R8(7), R8(2)), "Invalid power parameter");
  EXPECT_EQ(vna.SetCWmode(R8(8000), R8(201), R8(0), R8(2)), "OK");  // beyond FreqMax is allowed
  EXPECT_EQ(Plan().FreqStart, 8e9);
  EXPECT_EQ(Plan().FreqStep, 10);
  EXPECT_EQ(Plan().NumPoints, 201);
  EXPECT_TRUE(inst().State().cwTimeOn);
  // The reply is a Variant holding the text.
  std::vector<com::Variant> args = {R8(1000), R8(201), R8(0), R8(70)};
  // The same method called by its member number, with the arguments of the first case above, as a
  // late-bound client would.
  const com::Variant v = vna.Invoke(kVnaMemberBase + 12, args);
  EXPECT_EQ(v.Type(), com::VarType::Text);
  EXPECT_EQ(v.text(), "Invalid time parameter");
}

// Unlike the calibration words, which are also taken in lower case, a trigger word must match
// exactly. A refused word leaves the mode alone, an accepted one reaches the instrument.
TEST_F(RemoteCalTest, TriggerWordsAreExact) {
  EXPECT_EQ(vna.SetTrig("free"), "Invalid argument");
  EXPECT_EQ(Sweep().TriggerModeNew, 0);
  EXPECT_EQ(vna.SetTrig("Negative"), "OK");
  EXPECT_EQ(Sweep().TriggerMode, 2);
  EXPECT_EQ(inst().State().triggerMode, 2);
}

TEST_F(RemoteCalTest, EnhanceKeywords) {
  EXPECT_EQ(vna.SetEnhance(Txt("effd"), Txt("2.2")), "OK");
  EXPECT_FLOAT_EQ(Enhancement().RefPlaneEr, 2.2f);
  // A refused value does not keep the old one here: the 2.2 set above gives way to 1.
  EXPECT_EQ(vna.SetEnhance(Txt("EFFD"), R8(0.5)), "Error");
  EXPECT_EQ(Enhancement().RefPlaneEr, 1);

  EXPECT_EQ(vna.SetEnhance(Txt("POWR"), R8(8)), "Error");  // no plan loaded yet
  ASSERT_EQ(vna.SetFreqPlan(R8(1000), R8(10), R8(11), R8(0), R8(1000)), "OK");
  // The power limit depends on the plan. Level 8 passes for 1000 to 1100 MHz but is refused for
  // 3500 to 3600 MHz, and also before there is a plan.
  EXPECT_EQ(vna.SetEnhance(Txt("POWR"), R8(8)), "OK");
  EXPECT_EQ(Plan().TestLevel, 8);
  ASSERT_EQ(vna.SetFreqPlan(R8(3500), R8(10), R8(11), R8(0), R8(1000)), "OK");
  EXPECT_EQ(vna.SetEnhance(Txt("POWR"), R8(8)), "Error");
  EXPECT_EQ(Plan().TestLevel, 0);

  EXPECT_EQ(vna.SetEnhance(Txt("AVER"), R8(16)), "OK");
  EXPECT_EQ(Sweep().NumAverages, 16);
  EXPECT_EQ(vna.SetEnhance(Txt("AVER"), R8(255)), "Error");
  EXPECT_EQ(vna.SetEnhance(Txt("SMOO"), R8(2.5)), "OK");
  // The percentage is stored as a whole number, so 2.5 becomes 2.
  EXPECT_EQ(Traces().SmoothPercent, 2);
  EXPECT_TRUE(FileControls().SmoothOn);
  EXPECT_EQ(vna.SetEnhance(Txt("BW"), R8(50)), "OK");
  EXPECT_EQ(inst().State().ifbwIndex, 9);
  // SetFreqPlan accepts a bandwidth that is no filter and keeps the old one; this keyword refuses
  // it.
  EXPECT_EQ(vna.SetEnhance(Txt("BW"), R8(2000)), "Invalid parameter");
  EXPECT_EQ(vna.SetEnhance(Txt("SYNDWELL"), R8(256)), "Invalid parameter");
  EXPECT_EQ(vna.SetEnhance(Txt("APPLYDEM"), Txt("on")), "OK");
  EXPECT_TRUE(Deembedding().DeembedOn);
  EXPECT_EQ(vna.SetEnhance(Txt("DEM1"), Txt("missing.s2p")), "Error");
  EXPECT_FALSE(Deembedding().DeembedPort1);
  EXPECT_EQ(vna.SetEnhance(Txt("NOSUCH"), R8(1)), "Error");
  // Without a ready instrument even a valid setting is refused, and the average count stays at the
  // 16 set before.
  RemoteInstrument().InstReady = 0;
  EXPECT_EQ(vna.SetEnhance(Txt("AVER"), R8(2)), "Error");
  EXPECT_EQ(Sweep().NumAverages, 16);
}

TEST_F(RemoteCalTest, TimeDomainTimes) {
  // Cleared first, so that the stale mark found below must come from the new time range.
  Remote().TimeDomainStale.fill(false);
  EXPECT_EQ(vna.SetEnhance(Txt("TDTIME"), Txt("-5,150")), "OK");
  EXPECT_EQ(Plan().TimeStart, -5);
  EXPECT_EQ(Plan().TimeStop, 150);
  // The range of 150 - (-5) = 155 is divided into 1023 steps, which makes 1024 points with both
  // ends.
  EXPECT_DOUBLE_EQ(Plan().TimeStep, 155.0 / 1023);
  EXPECT_TRUE(Remote().TimeDomainStale[kRemS21]);
  // A stop too late, a start too early, an end before its start, and one value too many.
  for (const char* refused : {"0,170", "-6,10", "10,5", "1,2,3"})
    EXPECT_EQ(vna.SetEnhance(Txt("TDTIME"), Txt(refused)), "Error") << refused;
  EXPECT_EQ(Plan().TimeStop, 150);
}

// The text passed, the answer, and the whole state expected afterwards. "Res" carries its
// resistance as an extra field before the window, which is why termR is 50 only there; the other
// accepted modes leave 0.
struct TdpRow {
  const char* value;
  const char* answer;
  const char* mode;
  float termR;
  const char* window;
  int order;
};

TEST_F(RemoteCalTest, TimeDomainParameters) {
  // The rows run in order on one state, so a refused row expects what the last accepted row left.
  // The order is kept only for KaiserB, where 2.5 is stored as 2; the 1 given with raisedcos ends
  // as 0.
  const TdpRow rows[] = {
      {"Res,50,KaiserB,6", "OK", "Res", 50, "KaiserB", 6},
      {"Auto,Rect", "Error", "Res", 50, "KaiserB", 6},
      {"Auto,Rect,0", "OK", "Auto", 0, "Rect", 0},
      {"short, RaisedCos,0", "Error", "Auto", 0, "Rect", 0},  // a blank before the window
      {" open ,raisedcos,1", "OK", "Open", 0, "RaisedCos", 0},
      {"Auto,KaiserB,11", "Error", "Open", 0, "RaisedCos", 0},
      {"Res,-1,Rect", "Error", "Open", 0, "RaisedCos", 0},
      {"Auto,KaiserB,2.5", "OK", "Auto", 0, "KaiserB", 2},
      {"Bridge,Rect,0", "Error", "Auto", 0, "KaiserB", 2},
  };
  for (const TdpRow& r : rows) {
    EXPECT_EQ(vna.SetEnhance(Txt("TDP"), Txt(r.value)), r.answer) << r.value;
    const TimeDomainState& td = TimeDomain();
    EXPECT_EQ(td.TDDCMode, r.mode) << r.value;
    EXPECT_EQ(td.TDTermR, r.termR) << r.value;
    EXPECT_EQ(td.TDWindow, r.window) << r.value;
    EXPECT_EQ(td.TDKaiserOrder, r.order) << r.value;
  }
  // Without its beta the call fails as an automation error (subscript).
  try {
    // With "Res" the window is the third field and its beta would be the fourth, which is absent.
    // This raises an error, whereas "Auto,Rect" above, also one field short, gets a plain "Error"
    // answer.
    vna.SetEnhance(Txt("TDP"), Txt("Res,50,KaiserB"));
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrSubscript);
  }
}

// Port 3 fills the Kit2 fields, just as port 2 does. Offsets are given in mm and kept in metres,
// the short one before the open one: 5 becomes 0.005 m, a delay of about 16.7 ps.
TEST_F(RemoteCalTest, SetKitMapsOffsetsLossesAndPorts) {
  ASSERT_EQ(vna.SetKit("K3", "male", R8(5), R8(7.5), R8(2.5e-15), R8(1e-27), R8(0), R8(0),
                       R8(12), R8(1.5), R8(2.5), 3, "False", "", "True", "none"),
            "OK");
  const CalKitState& k = CalKit();
  EXPECT_EQ(k.Kit2Name, "K3");
  EXPECT_TRUE(k.Kit2Male);
  EXPECT_FLOAT_EQ(k.Kit2Koff2, 0.005f);   // short
  EXPECT_FLOAT_EQ(k.Kit2Koff, 0.0075f);   // open
  // Length and delay are Singles here: two roundings of 2^-24 each.
  EXPECT_NEAR(k.Kit2ShortDelay, 0.005 / 299792458, 1.2e-7 * 0.005 / 299792458);
  EXPECT_NEAR(k.Kit2OpenDelay, 0.0075 / 299792458, 1.2e-7 * 0.0075 / 299792458);
  EXPECT_EQ(k.Kit2CF0, 2.5e-15);
  // The inductance is given in pH and stored in henries, while the capacitance above is passed
  // through in farads unchanged.
  EXPECT_DOUBLE_EQ(k.Kit2ShortL, 12e-12);
  EXPECT_FLOAT_EQ(k.Kit2OffLoss2, 1.5f);  // short loss
  EXPECT_FLOAT_EQ(k.Kit2OffLoss1, 2.5f);  // open loss
  EXPECT_FALSE(k.KitThruData);            // port 2 reads no thru
  EXPECT_EQ(CalibrationWindow().Text5->text().toStdString(), "K3");
}

TEST_F(RemoteCalTest, SetKitReadsTablesAndKeepsAHalfReadThruUnmarked) {
  {
    // The streams live in a block of their own, so both files are closed and complete on disk
    // before SetKit reads them.
    std::ofstream out(dir / "load.txt");
    // A passive load: its reflection at most 0.81.
    for (int r = 0; r < kKitRows; ++r) out << r * 30 << "," << 0.004 * r << ",-0.1\r\n";
    std::ofstream half(dir / "half.txt");
    // A single row, far short of the full table, makes the thru fail after a good load.
    half << "1,0,0,1,0,1,0,0,0\r\n";
  }
  EXPECT_EQ(vna.SetKit("P1", "Female", R8(1), R8(1), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0),
                       R8(0), 1, "True", "load.txt", "True", "half.txt"),
            "Error");
  const CalKitState& k = CalKit();
  // The load table stays in force although the call as a whole answers "Error"; only the thru is
  // left unmarked.
  EXPECT_TRUE(k.Kit1LoadData && k.Kit1LoadTableRead);
  EXPECT_FLOAT_EQ(k.Kit1MData(200, 0), 6000e6f);
  EXPECT_FLOAT_EQ(k.Kit1MData(100, 1), 0.4f);
  EXPECT_FALSE(k.KitThruData);
  // A missing load file clears port 1's flags.
  EXPECT_EQ(vna.SetKit("P1", "Female", R8(1), R8(1), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0),
                       R8(0), 1, "True", "none.txt", "False", ""),
            "Error");
  EXPECT_FALSE(k.Kit1LoadData || k.Kit1LoadTableRead);
  // So does a table the kit and calibration files' readers refuse (no
  // passive load), and no table of it is taken.
  {
    std::ofstream gain(dir / "gain.txt");
    // Only row 100 is out of bounds, so the whole table has to be checked before any of it is
    // taken.
    for (int r = 0; r < kKitRows; ++r) gain << r * 30 << "," << (r == 100 ? "1E+30" : "0.1") << ",0\r\n";
  }
  ASSERT_EQ(vna.SetKit("P1", "Female", R8(1), R8(1), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0),
                       R8(0), 1, "True", "load.txt", "False", ""),
            "OK");
  EXPECT_EQ(vna.SetKit("P1", "Female", R8(1), R8(1), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0),
                       R8(0), 1, "True", "gain.txt", "False", ""),
            "Error");
  EXPECT_FALSE(k.Kit1LoadData || k.Kit1LoadTableRead);
  // Row 100 still holds 0.004 x 100 = 0.4 from load.txt, not the 1E+30 of the refused file.
  EXPECT_FLOAT_EQ(k.Kit1MData(100, 1), 0.4f);
  // And a model value beyond its row: a short offset of 20 m.
  const auto before = std::make_unique<CalKitState>(k);
  EXPECT_EQ(vna.SetKit("P1", "Female", R8(20000), R8(1), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0),
                       R8(0), 1, "False", "", "False", ""),
            "Error");
  EXPECT_EQ(k.Kit1Koff2, before->Kit1Koff2);
}

TEST_F(RemoteCalTest, SystemImpedanceBounds) {
  EXPECT_EQ(vna.SetSysZo(10, com::Variant::Bool(false)), "Error");
  EXPECT_EQ(vna.SetSysZo(200, com::Variant::Bool(false)), "Error");
  // Here the impedance is valid and the flag is not, so a text that is no Boolean is enough for a
  // refusal.
  EXPECT_EQ(vna.SetSysZo(75, Txt("maybe")), "Error");
  EXPECT_EQ(vna.SetSysZo(75, com::Variant::Bool(true)), "OK");
  EXPECT_EQ(Enhancement().SysZo, 75);
}

TEST_F(RemoteCalTest, SignalGeneratorOnlyCw) {
  EXPECT_EQ(vna.SetSigGen(Txt("AM"), R8(1000), R8(0)), "Error");
  EXPECT_EQ(vna.SetSigGen(Txt("cw"), R8(1000), R8(0)), "OK");
  EXPECT_EQ(vna.SetSigGen(Txt("cw"), R8(1000), R8(7)), "Error");
  // Not a number: the method's own answer, no conversion error.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN compares false with every bound, so a test such as "below the minimum or above the
  // maximum" would let it through.
  EXPECT_EQ(vna.SetSigGen(Txt("CW"), R8(nan), R8(0)), "Error");
  EXPECT_EQ(vna.SetSigGen(Txt("CW"), R8(1000), R8(nan)), "Error");
}

TEST_F(RemoteCalTest, WindowMethodsShowModallyWhenReady) {
  std::vector<std::string> shown;
  // Records the window's name and returns, so no dialog waits for a user.
  platform::controls::ModalWindowHost().ShowModal = [&](QDialog& d) {
    shown.push_back(d.objectName().toStdString());
  };
  EXPECT_EQ(vna.SelectKit("?", 1), "OK");
  EXPECT_EQ(vna.SelectCal("?"), "OK");
  EXPECT_EQ(vna.SaveCal("?"), "OK");
  EXPECT_EQ(vna.LoadCal(Txt("?")), "OK");
  EXPECT_EQ(shown, (std::vector<std::string>{"CalKitFormDialog", "Calibration", "SaveLoad",
                                             "SaveLoad"}));
  // After the call the window is hidden and has no parent, ready to be shown again.
  EXPECT_FALSE(CalKitFormWindow().isVisible());
  EXPECT_EQ(CalKitFormWindow().parent(), nullptr);
  RemoteInstrument().InstReady = 0;
  shown.clear();
  // All four calls run before the first answer is checked, and none of them may open a window.
  for (const std::string& r : {vna.SelectKit("?", 1), vna.SelectCal("?"), vna.SaveCal("?"),
                               vna.LoadCal(Txt("?"))})
    EXPECT_EQ(r, "Error");
  EXPECT_TRUE(shown.empty());
  platform::controls::ModalWindowHost().ShowModal = nullptr;
}

// Each client apartment has its own calibration window, step windows and
// marks: one client's calibration never completes another's.
TEST_F(RemoteCalTest, EachApartmentHasItsOwnCalibrationWindows) {
  Calibration* mine = &CalibrationWindow();
  MatchCal* myPrompt = &MatchCalWindow();
  {
    platform::ApartmentState other;
    // Makes the other apartment the current one until the end of the block, so the window and
    // state calls in between refer to it.
    platform::ApartmentScope in(other);
    Calibration* theirs = &CalibrationWindow();
    MatchCal* theirPrompt = &MatchCalWindow();
    EXPECT_NE(theirs, mine);
    EXPECT_NE(theirPrompt, myPrompt);
    CalWindow().LoadDone = true;
    // The windows created for the other apartment are deleted by the test while that apartment is
    // still current, the step window before the calibration window.
    delete theirPrompt;
    delete theirs;
  }
  EXPECT_EQ(&CalibrationWindow(), mine);
  // The mark set in the other apartment must not show up in this one.
  EXPECT_FALSE(CalWindow().LoadDone);
}

// SelectCal("?") shows the plan in force, and a plan entered in the window
// is the one in force afterwards, in the instrument too, with the memory
// traces of the plan before gone.
TEST_F(RemoteCalTest, PlanEnteredInTheShownWindowIsInForce) {
  ASSERT_EQ(vna.SetFreqPlan(R8(100), R8(10), R8(101), R8(-3), R8(1000)), "OK");
  RemoteShared().MemoryValid = true;
  std::string shownStart, shownLevel;
  platform::controls::ModalWindowHost().ShowModal = [&](QDialog& d) {
    auto& w = static_cast<Calibration&>(d);
    shownStart = w.Text1->text().toStdString();
    shownLevel = w.Text6->text().toStdString();
    w.Text1->setText("200");
    w.Text2->setText("700");
    w.PntsCombo->setCurrentIndex(2);  // 201
    // Enter in the stop field takes over the start, stop and point count together, so the texts
    // are set before the signal.
    emit w.Text2->returnPressed();    // Enter
    w.Cls_Cal->click();
  };
  EXPECT_EQ(vna.SelectCal("?"), "OK");
  platform::controls::ModalWindowHost().ShowModal = nullptr;
  EXPECT_EQ(shownStart, "100.00000");
  EXPECT_EQ(shownLevel, "-3.0");
  // The step follows from the entries: (700 - 200) / 200 = 2.5 MHz for 201 points. The level of -3
  // stays from the plan before.
  EXPECT_EQ(vna.GetInfo("FREQPLAN"), "200000000,700000000,2500000,201,-3");
  EXPECT_FALSE(RemoteShared().MemoryValid);
  const auto held = inst().Plan();
  ASSERT_EQ(held.size(), 201u);
  EXPECT_DOUBLE_EQ(held.front().fHz, 200e6);
  EXPECT_DOUBLE_EQ(held.back().fHz, 700e6);
}

// A name that is no regular file answers at once with the read error and
// leaves the plan in force.
TEST_F(RemoteCalTest, LoadCalOfADeviceOrAFifoAnswersAtOnce) {
  ASSERT_EQ(vna.SetFreqPlan(R8(100), R8(10), R8(11), R8(0), R8(1000)), "OK");
  const rcfs::path fifo = dir / "pipe.cal";
  // A pipe with no writer: simply opening it for reading would block for good. The other name,
  // /dev/zero, opens but never comes to an end.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {std::string("/dev/zero"), fifo.string()}) {
    ui.backend.Clear();
    std::string answer;
    {
      // The watchdog lives only as long as this block, so the limit of one second applies to
      // LoadCal alone.
      kxtest::Watchdog dog(std::chrono::seconds(1), "LoadCal(" + name + ")");
      answer = vna.LoadCal(Txt(name));
    }
    // rfind from position 0 finds the word only at the very start, so this accepts any answer that
    // begins with "Error".
    EXPECT_EQ(answer.rfind("Error", 0), 0u) << name << ": " << answer;
    EXPECT_EQ(Plan().NumPoints, 11) << name;
  }
}

TEST_F(RemoteCalTest, CalibrationFileRoundTripLoadsThePlan) {
  ASSERT_EQ(vna.SetFreqPlan(R8(100), R8(10), R8(11), R8(0), R8(1000)), "OK");
  // Nothing has been measured here, so the file is saved for its plan alone.
  ASSERT_EQ(vna.SaveCal("c.cal"), "OK");
  ASSERT_EQ(vna.SetFreqPlan(R8(1), R8(1), R8(51), R8(0), R8(1000)), "OK");
  inst().ClearLog();
  EXPECT_EQ(vna.LoadCal(Txt("c.cal")), "OK");
  EXPECT_EQ(Plan().NumPoints, 11);
  EXPECT_EQ(inst().Plan().size(), 11u);
  // The plan is changed again, so that the 11 points found below can come only from SelectCal
  // reading the file.
  ASSERT_EQ(vna.SetFreqPlan(R8(1), R8(1), R8(51), R8(0), R8(1000)), "OK");
  EXPECT_EQ(vna.SelectCal("c.cal"), "OK");
  EXPECT_EQ(inst().Plan().size(), 11u);
  EXPECT_EQ(vna.SaveKit("k1.txt", 1), "OK");
  EXPECT_EQ(vna.SelectKit("k1.txt", 1), "OK");
  EXPECT_EQ(vna.SelectKit("nothere.txt", 1), "Error");
}

}  // namespace
