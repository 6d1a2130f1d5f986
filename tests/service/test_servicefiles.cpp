// The self-test window's two service files: the error terms of the
// calibration in force ("Cal Terms") and the raw readings of the four
// receivers over one two-port sweep of the simulator ("Receiver data").
#include <cmath>
#include <cstdlib>

#include "link/link.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "platform/clock.h"
#include "link/tables.h"
#include "service_fixture.h"

namespace servicetest {
namespace {

constexpr char kExportQuestion[] =
    "This will save a copy of the current calibration terms (12-term cal) to your hard disk. "
    "Continue?";

// The numbers of a data line and the column each starts at: its sign, or the
// blank before its first digit.
struct Item {
  size_t column;
  double value;
};
std::vector<Item> Items(const std::string& line) {
  std::vector<Item> items;
  const char* p = line.c_str();
  while (true) {
    const char* q = p;
    while (*q == ' ') ++q;
    if (!*q) break;
    char* end = nullptr;
    const double v = std::strtod(q, &end);
    EXPECT_NE(end, q) << line;
    if (end == q) break;
    items.push_back({static_cast<size_t>((*q == '-' ? q : q - 1) - line.c_str()), v});
    p = end;
  }
  return items;
}

// Term t at point i (from 0): a distinct value with a short exact decimal.
double TermValue(int t, int i) { return (t % 2 ? -0.25 : 0.5) * (t + 1) + 0.125 * i; }

class ServiceFiles : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    SweepPlanState& p = Plan();
    p.FreqStart = 1.5e6;
    p.FreqStep = 1e6;
    p.NumPoints = 3;
    p.FreqStop = 3.5e6;
    LoadLevelTables();
    LoadFreqSweep();
    for (int t = 0; t < 54; ++t)
      for (int i = 0; i < 3; ++i) Cal().ErrorTerms[t][static_cast<size_t>(i)] = TermValue(t, i);
    inst.ClearLog();
  }
  // Opens the window from the menu and clicks the button.
  void Click(QPushButton* DiagnosticsTests::*button) {
    onModal = [button](QDialog& d) { (static_cast<DiagnosticsTests&>(d).*button)->click(); };
    Tool("Diagnostics", "Diagnostic Tests")->trigger();
  }
  fs::path Out() const { return dataDir / "out.dat"; }
};

TEST_F(ServiceFiles, TwelveTermBlockInTheIndexOrder) {
  Cal().Cal12Term = true;
  bench.AnswerMsgBox(ui::vbYes).AnswerSaveFile(Out().string());
  Click(&DiagnosticsTests::Command3);
  EXPECT_EQ(Messages(), std::vector<std::string>{kExportQuestion});
  const auto lines = SplitLines(ReadBytes(Out()));
  ASSERT_EQ(lines.size(), 7u + 1 + 3);
  EXPECT_EQ(lines[0], "Key: Real and imaginary components, terms marked ' are reverse terms");
  EXPECT_EQ(lines[1], "ED = Forward directivity ");
  EXPECT_EQ(lines[6], "EL = Forward load match");
  EXPECT_EQ(lines[7].substr(0, 24), "EDr EDi   ERTr  ERTi  ES");
  const std::vector<int> order{12, 15, 13, 16, 14, 17, 2,  3,  0,  1,  10, 11,
                               30, 31, 34, 35, 32, 33, 20, 21, 18, 19, 28, 29};
  for (int i = 0; i < 3; ++i) {
    const auto items = Items(lines[8 + static_cast<size_t>(i)]);
    ASSERT_EQ(items.size(), 24u);
    for (size_t k = 0; k < 24; ++k) {
      EXPECT_EQ(items[k].value, TermValue(order[k], i)) << "point " << i << " item " << k;
      if (k % 2 == 0) {
        EXPECT_EQ(items[k].column % 14, 0u) << "point " << i << " term " << k / 2;
      } else {
        // Directly after the real part's trailing blank.
        const size_t realEnd = lines[8 + static_cast<size_t>(i)].find(' ', items[k - 1].column + 1);
        EXPECT_EQ(items[k].column, realEnd + 1) << lines[8 + static_cast<size_t>(i)];
      }
    }
  }
  const auto& dialog = bench.Shown()[1].file;
  EXPECT_EQ(dialog.filter, "All Files (*.*)|*.*|data_files(*.dat)|*.dat|");
  EXPECT_EQ(dialog.filterIndex, 2);
}

TEST_F(ServiceFiles, BlocksOfTheKindsInForceS21First) {
  Cal().CalS11 = Cal().CalS21 = true;
  bench.AnswerMsgBox(ui::vbYes).AnswerSaveFile(Out().string());
  Click(&DiagnosticsTests::Command3);
  const auto lines = SplitLines(ReadBytes(Out()));
  ASSERT_EQ(lines.size(), 7u + 4 + 4);
  EXPECT_EQ(lines[7], "EXr  EXi  ETTr  ETTi");
  EXPECT_EQ(lines[11], "EDr EDi   ERTr  ERTi  ESr  ESi");
  const std::vector<int> s21{2, 3, 0, 1}, s11{12, 15, 13, 16, 14, 17};
  auto values = [](const std::string& l) {
    std::vector<double> v;
    for (const Item& it : Items(l)) v.push_back(it.value);
    return v;
  };
  std::vector<double> expect21, expect11;
  for (int t : s21) expect21.push_back(TermValue(t, 2));
  for (int t : s11) expect11.push_back(TermValue(t, 0));
  EXPECT_EQ(values(lines[10]), expect21);
  EXPECT_EQ(values(lines[12]), expect11);
}

TEST_F(ServiceFiles, CancelledExportClosesTheWindowSilently) {
  Cal().Cal12Term = true;
  bool shownAfter = true;
  onModal = [&](QDialog& d) {
    auto& w = static_cast<DiagnosticsTests&>(d);
    w.show();
    w.Command3->click();
    shownAfter = w.isVisible();
  };
  bench.AnswerMsgBox(ui::vbYes).AnswerSaveFile(std::nullopt);
  Tool("Diagnostics", "Diagnostic Tests")->trigger();
  EXPECT_FALSE(shownAfter);
  EXPECT_EQ(Messages(), std::vector<std::string>{kExportQuestion});
}

// One "A" sweep of the simulator; every point's sixteen readings are what
// its receivers gave, to the receiver words' resolution (one count is
// 8.192 / 262144 at the widest bandwidth: three counts allowed).
TEST_F(ServiceFiles, CaptureHoldsTheReceiversOfEveryPoint) {
  inst.SetDut(simulator::dut::Attenuator(6));
  bench.AnswerMsgBox(ui::vbYes).AnswerSaveFile(Out().string());
  Click(&DiagnosticsTests::Command4);
  EXPECT_EQ(Messages().back(), "Data saved to disk.");
  EXPECT_EQ(Messages()[1], "Click to perform sweep and capture results");
  EXPECT_EQ(Commands("YE").size(), 1u);
  EXPECT_EQ(Commands("A").size(), 1u);
  const auto lines = SplitLines(ReadBytes(Out()));
  ASSERT_EQ(lines.size(), 14u + 3);
  EXPECT_EQ(lines[3], "a3 = Forward port2 refernce");
  EXPECT_EQ(lines[13], " ");
  EXPECT_EQ(lines[14].rfind(" 1.5 ", 0), 0u) << lines[14];
  const auto& truth = inst.SweepTruth();
  ASSERT_EQ(truth.size(), 3u);
  constexpr double kCounts3 = 3 * 8.192 / 262144;
  for (size_t i = 0; i < 3; ++i) {
    const auto items = Items(lines[14 + i]);
    ASSERT_EQ(items.size(), 17u);
    EXPECT_EQ(items[0].value, 1.5 + static_cast<double>(i));
    EXPECT_EQ(items[1].column, 14u);
    const auto& f = truth[i].forward;
    const auto& r = truth[i].reverse;
    const simulator::Complex v[8] = {f.a1, f.b1, f.a2, f.b2, r.a1, r.b1, r.a2, r.b2};
    for (size_t k = 0; k < 8; ++k) {
      EXPECT_NEAR(items[1 + 2 * k].value, v[k].real(), kCounts3) << "point " << i << " " << k;
      EXPECT_NEAR(items[2 + 2 * k].value, v[k].imag(), kCounts3) << "point " << i << " " << k;
    }
  }
}

TEST_F(ServiceFiles, CaptureCancelledOrCutShort) {
  bench.AnswerMsgBox(ui::vbYes).AnswerSaveFile(std::nullopt);
  Click(&DiagnosticsTests::Command4);
  EXPECT_EQ(Messages().back(), "Unexpected error. Aborting.");
  EXPECT_TRUE(Commands("YE").empty());

  // The cable pulled as the sweep starts: no point arrives.
  modal.clear();
  inst.OnCommand([this](const std::string& b) {
    if (b == "A") sim.Unplug();
  });
  bench.AnswerMsgBox(ui::vbYes).AnswerSaveFile(Out().string());
  Click(&DiagnosticsTests::Command4);
  inst.OnCommand(nullptr);
  EXPECT_EQ(Messages().back(), "Unexpected error. Aborting.");
  for (const auto& m : Messages()) EXPECT_NE(m, "Data saved to disk.");
}

// The instrument waiting for a manual trigger: no point comes, the capture
// fails, and its sweep is stopped, so a trigger afterwards sends nothing
// into the next exchange.
TEST_F(ServiceFiles, CaptureCutShortLeavesNoSweepArmed) {
  UsbWrite(protocol::TriggerMode(4));
  bench.AnswerMsgBox(ui::vbYes).AnswerSaveFile(Out().string());
  Click(&DiagnosticsTests::Command4);
  EXPECT_EQ(Messages().back(), "Unexpected error. Aborting.");
  EXPECT_EQ(Commands("O").size(), 1u);
  UsbWrite(protocol::ManualTrigger());
  platform::clock::Sleep(2000);
  EXPECT_EQ(UsbBytesWaiting(), 0);
}

// While the capture waits, the window's buttons wait too:
// Start Tests cannot start the self-test's exchanges inside the capture's.
TEST_F(ServiceFiles, ButtonsWaitForTheCapture) {
  std::vector<bool> enabled;
  bench.AnswerMsgBox(ui::vbYes).AnswerSaveFile(Out().string());
  // The capture's own prompt: the user may click about the window then.
  bench.onMessage["Click to perform sweep and capture results"] = [&] {
    DiagnosticsTests& w = DiagnosticsTestsWindow();
    for (QPushButton* b : {w.Command1, w.Command2, w.Command3, w.Command4})
      enabled.push_back(b->isEnabled());
  };
  Click(&DiagnosticsTests::Command4);
  bench.onMessage.clear();
  EXPECT_EQ(enabled, std::vector<bool>(4, false));
  EXPECT_EQ(Messages().back(), "Data saved to disk.");
  EXPECT_TRUE(DiagnosticsTestsWindow().Command1->isEnabled());
}

TEST_F(ServiceFiles, CaptureRefusedInDemoMode) {
  Link().DemoActive = true;
  bench.AnswerMsgBox(ui::vbYes);
  Click(&DiagnosticsTests::Command4);
  EXPECT_EQ(Messages().back(), "This function is not available in demo mode.");
}

}  // namespace
}  // namespace servicetest
