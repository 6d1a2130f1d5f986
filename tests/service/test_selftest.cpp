// The self-test window opened from Tools > "Diagnostic Tests": its four
// stages against the simulator's synthesizer lock, source and receivers, its
// refusals, its option groups and the lines it appends to the log file.
#include <cmath>

#include "platform/paths.h"
#include "program/logfile.h"
#include "service/selftest.h"
#include "service_fixture.h"
#include "state/sweepstate.h"

namespace servicetest {
namespace {

constexpr char kConnect[] = "Connect Port1 to Port2 with Low Loss Cable";
constexpr char kRemove[] = "Remove Connection from Port1 to Port2";

// A crosstalk path of -40 dB below 10 MHz, none above: what the receivers
// see with both ports left open on a unit whose port 2 picks up port 1.
simulator::Dut LeakBelow10MHz() {
  return {"leak", [](double f) {
            simulator::SParams s{};
            if (f < 10e6) s.s21 = s.s12 = 0.01;
            return s;
          }};
}
simulator::Dut OpenPorts() {
  return {"open ports", [](double) { return simulator::SParams{1.0, 0.0, 0.0, 1.0}; }};
}

class SelfTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    kxtest::LoadOnePortSweep();
    MainWin().SerialNumber = 1234;
    Sweep().SweepStatusText = "Sweep Off";
    inst.SetDut(simulator::dut::Thru());
    bench.onMessage[kRemove] = [this] { inst.SetDut(crosstalk); };
    inst.ClearLog();
  }

  // Opens the window from the menu, presses Start Tests, then Close.
  DiagnosticsTests& Run() {
    onModal = [](QDialog& d) {
      auto& w = static_cast<DiagnosticsTests&>(d);
      w.Command1->click();
      w.Command2->click();
    };
    Tool("Diagnostics", "Diagnostic Tests")->trigger();
    EXPECT_EQ(modal, std::vector<std::string>{"DiagnosticsTests"});
    return DiagnosticsTestsWindow();
  }
  static std::vector<std::string> Verdicts(const DiagnosticsTests& w) {
    return {w.Text1->text().toStdString(), w.Text3->text().toStdString(),
            w.Text4->text().toStdString(), w.Text5->text().toStdString()};
  }
  fs::path LogFile() const { return dataDir / "1234-log.txt"; }

  simulator::Dut crosstalk = OpenPorts();
};

TEST_F(SelfTest, HealthyInstrumentPassesEveryStageAndLogsIt) {
  Plan().TestLevel = -5.5f;
  const auto& w = Run();
  EXPECT_EQ(Verdicts(w), (std::vector<std::string>{"OK", " OK", " OK", " OK"}));
  EXPECT_EQ(Plan().TestLevel, -5.5f);
  EXPECT_EQ(w.ProgressBar1->value(), 100);
  EXPECT_EQ(Messages(), (std::vector<std::string>{kConnect, kRemove}));
  // 150 MHz to 6 GHz in 50 MHz steps, all on the diagnostic test point.
  EXPECT_EQ(Commands("I").size(), 118u);
  for (const auto& c : Commands("YI")) EXPECT_EQ(c, std::string("YI\x07\xFE\xC0", 5));
  EXPECT_EQ(inst.State().outputAddress, 523968u);
  EXPECT_NEAR(inst.PointAt(523968).fHz, 6e9, 1);
  // The plan's first point keeps its low-frequency flag.
  EXPECT_EQ(Plan().PointLowFreq[0], 0);
  // Close restarts the temperature timer.
  EXPECT_TRUE(Timer1Running());

  const auto lines = SplitLines(ReadBytes(LogFile()));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("Diagnostics Tests Started. Sweep Off. ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "Synth Range: OK");
  EXPECT_EQ(lines[2], "Test Levels:  OK");
  EXPECT_EQ(lines[3], "RX Levels:  OK");
  EXPECT_EQ(lines[4], "RX xTalk:  OK");
}

struct FaultCase {
  const char* name;
  std::function<void(simulator::Instrument&)> fault;
  simulator::Dut crosstalk;
  std::vector<std::string> verdicts;
};

class SelfTestFault : public SelfTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SelfTestFault, ShowsTheFailingPoint) {
  const FaultCase& c = GetParam();
  c.fault(inst);
  crosstalk = c.crosstalk;
  Plan().TestLevel = -5.5f;
  EXPECT_EQ(Verdicts(Run()), c.verdicts);
  EXPECT_EQ(Plan().TestLevel, -5.5f);
}

void Healthy(simulator::Instrument&) {}

INSTANTIATE_TEST_SUITE_P(
    Faults, SelfTestFault,
    ::testing::Values(
        // RF unlocked from the first frequency: the synthesizer loop ends there,
        // the other stages still run.
        FaultCase{"RfUnlockedAt150MHz",
                  [](simulator::Instrument& i) { i.SetLockStatus([](double) { return 5; }); },
                  OpenPorts(),
                  {"1: RF Lock Failure (150MHz)", " OK", " OK", " OK"}},
        FaultCase{"AlcFailureFrom3GHz",
                  [](simulator::Instrument& i) {
                    i.SetLockStatus([](double f) { return f >= 2999e6 ? 6 : 7; });
                  },
                  OpenPorts(),
                  {"4: RF ALC lock failure (3000MHz)", " OK", " OK", " OK"}},
        // The source falls 2.6 dB short from -11 dBm on: that step is 0.4 dB,
        // the next ones are 3 dB again.
        FaultCase{"LevelStepOf0.4dB",
                  [](simulator::Instrument& i) {
                    i.SetSourceError([](double, double l) { return l > -12.5 ? -2.6 : 0.0; });
                  },
                  OpenPorts(),
                  {"OK", "> Limit (-11dBm)", " OK", " OK"}},
        // 8 dB low at 1 GHz and 3 GHz: both receivers fail there, the last
        // check shown.
        FaultCase{"ReceiversLowAt1And3GHz",
                  [](simulator::Instrument& i) {
                    i.SetSourceError([](double f, double) {
                      return std::abs(f - 1e9) < 1e6 || std::abs(f - 3e9) < 1e6 ? -8.0 : 0.0;
                    });
                  },
                  OpenPorts(),
                  {"OK", " OK", "> Limit (REF, 3GHz)", " OK"}},
        // Crosstalk at 3 MHz stays shown although the later points pass.
        FaultCase{"CrosstalkAt3MHz", Healthy, LeakBelow10MHz(),
                  {"OK", " OK", " OK", "> Limit (3MHz)"}}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// The cable pulled while the operator connects it: one "No Response", the
// synthesizer verdict stays, the stages not run keep " -", nothing is logged.
// While the stages run the window shows it: Start Tests is off and the
// rows finished so far show their verdicts (the level stage's prompt comes
// after the synthesizer stage).
TEST_F(SelfTest, RunningStagesShowInTheWindow) {
  bool startOff = false;
  std::string synthRow, levelRow;
  bench.onMessage[kConnect] = [&] {
    const DiagnosticsTests& w = DiagnosticsTestsWindow();
    startOff = !w.Command1->isEnabled();
    synthRow = w.Text1->text().toStdString();
    levelRow = w.Text3->text().toStdString();
  };
  const auto& w = Run();
  EXPECT_TRUE(startOff);
  EXPECT_EQ(synthRow, "OK");
  EXPECT_EQ(levelRow, service::kNotRun);
  EXPECT_TRUE(w.Command1->isEnabled()) << "on again once the run ended";
}

TEST_F(SelfTest, InstrumentGoneEndsTheRunWithOneNoResponse) {
  bench.onMessage[kConnect] = [this] { sim.Unplug(); };
  const auto& w = Run();
  EXPECT_EQ(Verdicts(w), (std::vector<std::string>{"OK", " -", " -", " -"}));
  int noResponse = 0;
  for (const auto& m : Messages()) noResponse += m == "No Response";
  EXPECT_EQ(noResponse, 1);
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(SelfTest, DemoModeTurnsTheBoxesOkHalfASecondApart) {
  Link().DemoActive = true;
  std::vector<uint32_t> times;
  onModal = [&](QDialog& d) {
    auto& w = static_cast<DiagnosticsTests&>(d);
    QObject::connect(w.Text5, &QLineEdit::textChanged, [&] { times.push_back(platform::clock::Now()); });
    const uint32_t t0 = platform::clock::Now();
    w.Command1->click();
    EXPECT_GE(platform::clock::Now() - t0, 2000u);
    w.Command2->click();
  };
  Tool("Diagnostics", "Diagnostic Tests")->trigger();
  EXPECT_EQ(Verdicts(DiagnosticsTestsWindow()), (std::vector<std::string>{"OK", "OK", "OK", "OK"}));
  EXPECT_TRUE(inst.Log().empty());
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(SelfTest, MenuRefusesWithoutPlanOrDuringASweep) {
  Plan().SweepLoaded = false;
  Tool("Diagnostics", "Diagnostic Tests")->trigger();
  Plan().SweepLoaded = true;
  Sweep().SweepRunning = true;
  Tool("Diagnostics", "Diagnostic Tests")->trigger();
  Sweep().SweepRunning = false;
  const auto& shown = bench.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].prompt, "Set Sweep First");
  EXPECT_EQ(shown[1].prompt, "Stop Measurement First");
  for (const auto& s : shown) {
    EXPECT_EQ(s.title, "Diagnostic Tests");
    EXPECT_EQ(s.style, ui::vbExclamation);
  }
  EXPECT_TRUE(modal.empty());
}

// "Yes" asks for the plan again; the next download carries the flag byte.
TEST_F(SelfTest, ReturnToStartTakesEffectWithTheNextDownload) {
  onModal = [](QDialog& d) {
    auto& w = static_cast<DiagnosticsTests&>(d);
    EXPECT_TRUE(w.Option1->isChecked());
    EXPECT_TRUE(w.Option4->isChecked());
    w.Option3->setChecked(true);
    w.Option2->setChecked(true);
  };
  Tool("Diagnostics", "Diagnostic Tests")->trigger();
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "You will need to generate the sweep plan again for changes to take effect"});
  EXPECT_TRUE(Link().CorrectionsOff);
  EXPECT_EQ(inst.State().returnToStart, 0);
  LoadFreqSweep();
  EXPECT_EQ(inst.State().returnToStart, 1);
}

TEST(SelfTestCodes, LockStatusBytes) {
  const std::vector<std::pair<int, int>> table{{7, 0},   {5, 1}, {2, 2},   {128, 3},
                                               {0, 3},   {6, 4}, {1, 4},   {255, 4}};
  for (auto [s, code] : table) EXPECT_EQ(service::LockCodeOfStatus(s), code) << s;
  EXPECT_EQ(service::SynthVerdict(4, 3e9, service::SynthCodeText(4)),
            "4: RF ALC lock failure (3000MHz)");
  EXPECT_EQ(service::SynthVerdict(3, 7950.3e6, service::SynthCodeText(3)),
            "3: RF & LO Lock Failure (7950.3MHz)");
}

TEST(SelfTestCodes, TavrinLinkLockBytes) {
  const std::vector<std::pair<int, const char*>> table{
      {1, ": RF Lock Failure ("},          {2, ": LO Lock Failure ("},
      {3, ": RF & LO Lock Failure ("},     {4, ": RF ALC lock failure ("},
      {5, ": RF ALC and RF lock failure ("}, {6, ": RF ALC and LO lock failure ("},
      {7, ": RF ALC and synth lock failure ("}, {8, ": LO ALC lock failure ("},
      {9, ": LO ALC and RF lock failure ("}, {10, ": LO ALC and LO lock failure ("},
      {11, ": LO ALC and synth lock failure ("}, {12, ": RF & LO ALC lock failure ("},
      {13, ": ALC and RF lock failure ("},  {14, ": ALC and LO lock failure ("},
      {15, ": RF & LO lock and ALC failure ("}, {16, ": Unknown lock status ("},
      {200, ": Unknown lock status ("}};
  for (auto [code, text] : table) EXPECT_EQ(service::RemoteSynthCodeText(code), text) << code;
}

TEST(SelfTestCodes, DcOffsetLimits) {
  using P = std::array<double, 2>;
  struct Case {
    std::array<P, 3> offsets;
    const char* verdict;
  };
  const std::vector<Case> table{
      {{P{0, 0}, P{0, 0}, P{0, 0}}, " OK"},
      {{P{0.5, 0.035}, P{-0.5, -0.035}, P{0.4, 0.05}}, " OK"},  // 0.5 rounds to even 0
      {{P{1.5, 0}, P{0, 0}, P{0, 0}}, "dc Offstet 1 Exceeds Limit"},
      {{P{0, 0}, P{0, 0.0351}, P{0, 0}}, "dc Offset 2 Exceeds Limit"},
      {{P{0, 0.04}, P{0, 0}, P{0, -0.0501}}, "dc Offset 3 Exceeds Limit"},
  };
  for (const Case& c : table) EXPECT_EQ(service::DcOffsetVerdict(c.offsets), c.verdict);
}

// Print-zone fill after the date: at least one blank, a full 14 when the
// text ends on a zone start.
TEST(SelfTestLog, LinesWithTheTimeInTheNextZone) {
  service::DiagnosticsBoxes b;
  b.Text1 = "OK";
  b.Text3 = "> Limit (-11dBm)";
  b.Text4 = " OK";
  b.Text5 = "> Limit (3MHz)";
  const std::string start = "Diagnostics Tests Started. SWEEP ON. ";  // 37 characters
  EXPECT_EQ(SplitLines(service::DiagnosticsLogLines("SWEEP ON", "16/12/2026", "08:30:00", b)
                           .Bytes()),
            (std::vector<std::string>{start + "16/12/2026" + std::string(9, ' ') + "08:30:00",
                                      "Synth Range: OK", "Test Levels: > Limit (-11dBm)",
                                      "RX Levels:  OK", "RX xTalk: > Limit (3MHz)"}));
  // 27 + 3 + 2 + 10 = 42 = 3 x 14: the time goes to column 56.
  EXPECT_EQ(SplitLines(service::DiagnosticsLogLines("ABC", "2026-12-16", "08:30", b).Bytes())[0],
            "Diagnostics Tests Started. ABC. 2026-12-16" + std::string(14, ' ') + "08:30");
}

}  // namespace
}  // namespace servicetest
