// TavrinLink's self-test run (what InsDiag's window starts) against the
// simulator: its 160 synthesizer points with the last failure shown, its
// "Y9" lock byte, its readings, the dc-offset stage, its log and the
// completion mark.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "link/link.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "service/calterms.h"
#include "service/selftest.h"
#include "state/remoteinstrument.h"
#include "state/calstate.h"
#include "simulator/simulator.h"
#include "state/sweepplan.h"

static_assert(KX_TAVRINLINK_BUILD, "this test runs against TavrinLink's build");

namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

class Bench : public ui::ScriptedBackend {
 public:
  std::map<std::string, std::function<void()>> onMessage;
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    if (auto it = onMessage.find(prompt); it != onMessage.end()) it->second();
    return ScriptedBackend::MsgBox(prompt, style, title);
  }
};

class RemoteSelfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<InstrumentTablesState>();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<service::RemoteDiagnosticsState>();
    platform::ResetModuleState<RemoteInstrumentState>();
    bench.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    bench.AutoAcknowledgeOkOnly(true);
    ui::SetBackend(&bench);
    dir = fs::temp_directory_path() / ("kx-remote-selftest-" + std::to_string(getpid()));
    fs::remove_all(dir);
    platform::SetDeviceProvider(&sim);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    inst().SetNoise(false);
    SetupStartTables();  // the start-up's VCO band tables, which the words use
    LoadLevelTables();
    auto& s = service::RemoteDiagnostics();
    RemoteInstrument().InstReady = 17;
    Plan().FreqMax = 6.01e9;  // as the open sets it
    // The log folder does not exist yet: the run creates it.
    s.LogFolder = [this] { return dir / "KX52-86-09"; };
    inst().SetDut(simulator::dut::Thru());
    bench.onMessage["Remove Connection from Port1 to Port2"] = [this] {
      inst().SetDut({"open ports", [](double) { return simulator::SParams{1.0, 0.0, 0.0, 1.0}; }});
    };
    inst().ClearLog();
  }
  void TearDown() override {
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
    ui::SetBackend(nullptr);
    fs::remove_all(dir);
  }
  simulator::Instrument& inst() { return sim.instrument(); }
  std::vector<std::string> Verdicts() const {
    return {boxes.Text1, boxes.Text3, boxes.Text4, boxes.Text5, boxes.Text6};
  }
  std::string Log() const {
    std::ifstream f(dir / "KX52-86-09" / "0017-log.txt", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  platform::clock::VirtualScope clock{1000, 0};
  Bench bench;
  simulator::Simulator sim;
  service::DiagnosticsBoxes boxes;
  fs::path dir;
};

TEST_F(RemoteSelfTest, HealthyRunLogsSixLinesAndMarksCompletion) {
  // The simulator's own lock bits: every frequency of the stage locks.
  service::RunRemoteDiagnosticsTests(boxes);
  EXPECT_EQ(Verdicts(), (std::vector<std::string>{"OK", " OK", " OK", " OK", " OK"}));
  EXPECT_EQ(Log(),
            "Diagnostics Tests Started. \r\nSynth Range: OK\r\nTest Levels:  OK\r\n"
            "RX Levels:  OK\r\nRX xTalk:  OK\r\ndc Offset:  OK\r\n");
  EXPECT_TRUE(RemoteInstrument().DiagCompleted);
  // The CW point, output with "YI" 01 FC 10, ends at the instrument's top
  // frequency, the crosstalk stage's last point.
  for (const auto& e : inst().Log()) {
    if (e.bytes.compare(0, 2, "YI") == 0) {
      EXPECT_EQ(e.bytes, std::string("YI\x01\xFC\x10", 5));
    }
  }
  EXPECT_EQ(inst().State().outputAddress, 130064u);
  EXPECT_NEAR(inst().PointAt(130064).fHz, 6.01e9, 10);
}

// The crosstalk stage's top point is the instrument's top frequency, where
// its synthesizer still locks, judged against -60 dB.
TEST_F(RemoteSelfTest, CrosstalkAtTheTopFrequencyIsJudged) {
  for (const double top : {6.01e9, 5.5e9}) {
    Plan().FreqMax = top;
    // Open ports that leak -50 dB above 5 GHz: only the top point sees it.
    bench.onMessage["Remove Connection from Port1 to Port2"] = [this] {
      inst().SetDut({"leaky open", [](double f) {
                       return simulator::SParams{1.0, f > 5e9 ? 0.00316 : 0.0, f > 5e9 ? 0.00316 : 0.0, 1.0};
                     }});
    };
    inst().SetDut(simulator::dut::Thru());
    service::RunRemoteDiagnosticsTests(boxes);
    EXPECT_EQ(boxes.Text5, top == 6.01e9 ? "> Limit (6.01GHz)" : "> Limit (5.5GHz)");
    EXPECT_NEAR(inst().PointAt(130064).fHz, top, 10);
  }
}

// Every frequency is tested; the last failure is the one shown.
TEST_F(RemoteSelfTest, LastFailureOfTheHundredAndSixtyIsShown) {
  inst().SetLockBits([](double f) {
    if (std::abs(f - 1000.3e6) < 1e6) return 2;
    if (std::abs(f - 5000.3e6) < 1e6) return 9;
    return 0;
  });
  service::RunRemoteDiagnosticsTests(boxes);
  EXPECT_EQ(boxes.Text1, "9: LO ALC and RF lock failure (5000.3MHz)");
  size_t queries = 0;
  for (const auto& e : inst().Log()) queries += e.note == "lock status query";
  EXPECT_EQ(queries, 121u);  // 300 kHz to 6000.3 MHz
}

TEST_F(RemoteSelfTest, DcOffsetsOutOfLimitAreReported) {
  RemoteInstrument().DcOffsets = {0, 0, 0, 0.06};
  service::RunRemoteDiagnosticsTests(boxes);
  EXPECT_EQ(boxes.Text6, "dc Offset 3 Exceeds Limit");
}

// TavrinLink's export: its own question and folder, and the 12-term block
// whatever kind is in force.
TEST_F(RemoteSelfTest, CalTermsExportWritesTheTwelveTermBlock) {
  Plan().NumPoints = 2;
  Cal().CalS11 = true;
  const fs::path out = dir / "terms.dat";
  bench.AnswerMsgBox(ui::vbYes).AnswerSaveFile(out.string());
  bool hidden = false;
  service::ExportCalTerms([&] { hidden = true; });
  EXPECT_FALSE(hidden);
  ASSERT_EQ(bench.Shown().size(), 2u);
  EXPECT_EQ(bench.Shown()[0].prompt,
            "This will save a copy of the current calibration terms to your hard disk. Continue?");
  EXPECT_EQ(bench.Shown()[1].file.initialDir, (dir / "KX52-86-09").string());
  std::ifstream f(out, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 7u + 1 + 2);
  EXPECT_EQ(lines[7].rfind("EDr EDi   ERTr  ERTi  ESr  ESi  EXr  EXi  ETTr  ETTi  ELr  ELi EDr'", 0), 0u);
}

// Without a folder set by the caller, the log, the cal terms and the
// generator plans go to "C:\KX52-86-09" on the drive C folder.
TEST(RemoteLogFolder, IsTheDriveCFolderUnlessOneIsSet) {
  const fs::path drive = fs::temp_directory_path() / ("kx_drive_c_" + std::to_string(::getpid()));
  const char* old = std::getenv("KX52_DRIVE_C");
  const std::string saved = old ? old : "";
  ::setenv("KX52_DRIVE_C", drive.c_str(), 1);
  service::RemoteDiagnostics().LogFolder = nullptr;
  EXPECT_EQ(service::RemoteLogFolder(), drive / "KX52-86-09");
  service::RemoteDiagnostics().LogFolder = [] { return fs::path("/elsewhere"); };
  EXPECT_EQ(service::RemoteLogFolder(), fs::path("/elsewhere"));
  service::RemoteDiagnostics().LogFolder = nullptr;
  if (old) ::setenv("KX52_DRIVE_C", saved.c_str(), 1); else ::unsetenv("KX52_DRIVE_C");
}

}  // namespace
