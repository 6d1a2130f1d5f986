// Tools > "Hardware ID": the identity records and firmware version read
// from the simulator, the window kept between openings, the lost
// instrument, demo mode and the refusals during a sweep.
#include <QTextLayout>
#include <QTextOption>
#include <cmath>
#include <set>

#include "platform/clock.h"
#include "service_fixture.h"
#include "tests/faultproxy.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "sweep/sweeploops.h"

namespace servicetest {
namespace {

class HardwareId : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    const char* records[15] = {"KX52-86-17R", "12345678901", "DWG-0042   ", "B          ",
                               "MB-77      ", "", "", "CTL-9      ", "C          ", "",
                               "", "", "", "2026-11-30 ", "HW-00017   "};
    for (int k = 1; k <= 15; ++k) inst.SetIdentityRecord(k, records[k - 1]);
    inst.SetFirmwareVersion("3.1");
    inst.ClearLog();
  }
  // The box's text, its line ends as the text was given (the box keeps
  // them as line breaks).
  std::string Text() {
    std::string t;
    for (char c : HardwareInfoWindow().Text1->toPlainText().toStdString())
      c == '\n' ? t += "\r\n" : t += c;
    return t;
  }
  void Open() { Tool("HardwareID", "Hardware ID")->trigger(); }
};

// The simulated instrument's own records, as it leaves the factory: each
// drawing line reads as a drawing number, a blank and its issue.
TEST_F(ServiceTest, TheFactoryRecordsReadAsDrawingAndIssue) {
  Tool("HardwareID", "Hardware ID")->trigger();
  std::string text;
  for (char c : HardwareInfoWindow().Text1->toPlainText().toStdString())
    c == '\n' ? text += "\r\n" : text += c;
  const auto lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[2], " DWG: \t\tDWG5286-17 Iss: C          ");
  EXPECT_EQ(lines[6], " Controller DWG: \tDWG5286-C2 Iss: B         ");
}

TEST_F(HardwareId, FirstOpeningReadsTheRecordsAndTheVersion) {
  Open();
  EXPECT_EQ(Commands("P").size(), 15u);
  EXPECT_EQ(Commands("V").size(), 1u);
  const auto lines = SplitLines(Text());
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], " Model: \t\tKX52-86-17R");
  EXPECT_EQ(lines[1], " S/N: \t\t12345/67890");  // character 11 not shown
  EXPECT_EQ(lines[2], " DWG: \t\tDWG-0042   Iss: B          ");
  EXPECT_EQ(lines[7], " Embedded S/W:\tV3.1");
  EXPECT_EQ(lines[11], " Build Date: \t2026-11-30 ");
  EXPECT_TRUE(Timer1Running());

  // Closed and opened again: the old text, no traffic.
  HardwareInfoWindow().Command1->click();
  EXPECT_FALSE(HardwareInfoWindow().isVisible());
  inst.ClearLog();
  Open();
  EXPECT_TRUE(HardwareInfoWindow().isVisible());
  EXPECT_TRUE(inst.Log().empty());
  EXPECT_EQ(SplitLines(Text())[7], " Embedded S/W:\tV3.1");
}

// Every value starts in one column in the box's font, whatever the width of
// its label and its one or two tabs, as Qt lays the lines out.
TEST_F(HardwareId, ValuesStandInOneColumn) {
  Open();
  QPlainTextEdit& box = *HardwareInfoWindow().Text1;
  QTextOption option;
  option.setTabStopDistance(box.tabStopDistance());
  std::set<int> columns;
  for (const QString& line : box.toPlainText().split('\n')) {
    const qsizetype tab = line.indexOf('\t');
    if (tab < 0) continue;
    qsizetype value = tab;
    while (value < line.size() && line[value] == '\t') ++value;
    QTextLayout layout(line, box.font());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    l.setLineWidth(10000);
    layout.endLayout();
    columns.insert(static_cast<int>(std::lround(l.cursorToX(static_cast<int>(value)))));
  }
  EXPECT_EQ(columns.size(), 1u) << "value columns: " << columns.size();
}

// Pulled after the third record: one "No Response", the text as it was,
// and the temperature timer running again.
TEST_F(HardwareId, InstrumentLostKeepsTheTextAndTheTimer) {
  Open();
  const std::string before = Text();
  // A record that reads differently now, and the timer stopped: what stays
  // is the window's doing.
  inst.SetIdentityRecord(1, "KX52-86-17X");
  form->Timer1.stop();
  int reads = 0;
  inst.OnCommand([&](const std::string& bytes) {
    if (bytes[0] == 'P' && ++reads == 3) sim.Unplug();
  });
  HardwareInfoWindow().Command2->click();
  inst.OnCommand(nullptr);
  int noResponse = 0;
  for (const auto& s : bench.Shown())
    if (s.prompt == "No Response") {
      ++noResponse;
      EXPECT_EQ(s.title, "Hardware Info");
      EXPECT_EQ(s.style, ui::vbCritical);
    }
  EXPECT_EQ(noResponse, 1);
  EXPECT_EQ(Text(), before);
  EXPECT_TRUE(Timer1Running());
}

// A byte inserted into a record's reply shifts every later byte, yet each
// reply still reaches its count: the read says "No Response" and keeps the
// text, never showing shifted bytes as the model; the next Refresh is right.
TEST_F(HardwareId, StreamOutOfStepIsNotShown) {
  Open();
  const std::string before = Text();
  testfault::FaultProxy proxy(sim);
  UsbClose();
  platform::SetDeviceProvider(&proxy);
  ASSERT_EQ(UsbOpen("KX52-86-17R"), "OK");
  proxy.Arm(testfault::Insert(3, "\x55", std::string("P\x0b\x00\x0b", 4)));
  HardwareInfoWindow().Command2->click();
  int noResponse = 0;
  for (const auto& d : bench.Shown()) noResponse += d.prompt == "No Response";
  EXPECT_EQ(noResponse, 1);
  EXPECT_EQ(Text(), before);
  EXPECT_TRUE(Timer1Running());
  HardwareInfoWindow().Command2->click();
  EXPECT_EQ(Text(), before);
  noResponse = 0;
  for (const auto& d : bench.Shown()) noResponse += d.prompt == "No Response";
  EXPECT_EQ(noResponse, 1);
  UsbClose();
  platform::SetDeviceProvider(&sim);
  ASSERT_EQ(UsbOpen("KX52-86-17R"), "OK");
}

TEST_F(HardwareId, DemoModeKeepsTheStartUpText) {
  // The demo start-up writes the emulated identity through the window's hook.
  MainServices().SetHardwareInfoText(" Model: \t\tDEMO\r\n");
  Link().DemoActive = true;
  Open();
  HardwareInfoWindow().Command2->click();
  EXPECT_EQ(Text(), " Model: \t\tDEMO\r\n");
  EXPECT_TRUE(inst.Log().empty());
}

TEST_F(HardwareId, RefusedDuringASweep) {
  Sweep().SweepIdle = false;
  Open();
  Sweep().SweepIdle = true;
  ASSERT_EQ(bench.Shown().size(), 1u);
  EXPECT_EQ(bench.Shown()[0].prompt, "Stop Sweep First");
  EXPECT_EQ(bench.Shown()[0].title, "VNA Hardware Info");
  EXPECT_EQ(bench.Shown()[0].style, ui::vbExclamation);
  EXPECT_FALSE(HardwareInfoWindow().isVisible());
  EXPECT_TRUE(inst.Log().empty());
}

// The window is modeless, so its Refresh can be pressed while sweeps run:
// refused as the menu entry refuses, no identity read between the sweep's
// records, and the sweep carries on to its end and into the next one.
TEST_F(HardwareId, RefreshDuringASweepIsRefusedAndTheSweepGoesOn) {
  Open();
  const std::string before = Text();
  kxtest::LoadOnePortSweep();
  bench.Clear();
  inst.ClearLog();
  const int16_t points = static_cast<int16_t>(Plan().NumPoints);
  int completed = 0;
  int16_t last = -1;
  bool refreshed = false, stillRunning = false;
  bench.onDoEvents = [&] {
    SweepState& sw = Sweep();
    const int16_t now = sw.PointsReceived;
    platform::clock::Advance(1);  // the sweep's waits pass on the virtual clock
    if (now == points && last != now) ++completed;
    last = now;
    if (completed == 0 && now == 10 && !refreshed) {
      refreshed = true;
      HardwareInfoWindow().Command2->click();
      stillRunning = sw.SweepRunning && !sw.SweepIdle;
    }
    if (completed == 1 && now == 2 && sw.SweepRunning) StopMeasurement_Click();
  };
  form->StartMeasurement->click();
  bench.onDoEvents = nullptr;

  ASSERT_TRUE(refreshed);
  EXPECT_TRUE(stillRunning);
  EXPECT_EQ(completed, 1);
  ASSERT_EQ(bench.Shown().size(), 1u) << ::testing::PrintToString(Messages());
  EXPECT_EQ(bench.Shown()[0].prompt, "Stop Sweep First");
  EXPECT_EQ(bench.Shown()[0].title, "VNA Hardware Info");
  EXPECT_EQ(bench.Shown()[0].style, ui::vbExclamation);
  EXPECT_TRUE(Commands("P").empty());
  EXPECT_TRUE(Commands("V").empty());
  EXPECT_EQ(Commands("F").size(), 2u);  // the first sweep and the start of the second
  EXPECT_EQ(Text(), before);
  EXPECT_TRUE(Sweep().SweepIdle);
}

}  // namespace
}  // namespace servicetest
