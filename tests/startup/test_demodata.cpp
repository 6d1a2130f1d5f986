// The demo data: what the emulator serves from a generated file is what the
// simulator sent through the link when it was recorded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "link/demo.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "simulator/simulator.h"
#include "state/sweepplan.h"
#include "support/demodata.h"

namespace {

namespace fs = std::filesystem;

class DemoDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kx_demodata_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "Support");
    setenv("KX52_DATA_DIR", dir.c_str(), 1);
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<EmulatorState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<InstrumentTablesState>();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    sim.instrument().WriteEeprom(31372, std::string(101 * 24, '\0'));
    sim.instrument().SetNoise(true, 7);
    sim.instrument().SetPointTimeUs(40);
    platform::SetDeviceProvider(&recorder);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
  }
  void TearDown() override {
    if (HasFailure()) std::cout << sim.instrument().LogText();
    UsbClose();
    platform::SetDeviceProvider(nullptr);
    fs::remove_all(dir);
    unsetenv("KX52_DATA_DIR");
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / "Support" / name, std::ios::binary) << text;
  }

  platform::clock::VirtualScope clock{0, 1};
  platform::ui::ScriptedScope ui;
  simulator::Simulator sim;
  demodata::RecordingProvider recorder{sim};
  fs::path dir;
};

TEST_F(DemoDataTest, EepromFileServesEveryStartUpReadAsTheSimulatorSentIt) {
  const demodata::Recording r = demodata::RecordStartupReads(recorder);
  // The start-up's demo-mode reads: VCO tables, levelling, sensor and
  // 16-byte factory records, then the 15 identity records.
  EXPECT_EQ(r.eepromReads.size(), 4u * 128 * 3 + 129 * 180 + 7000 + 101 * 16 + 15 * 11);
  EXPECT_EQ(r.version, "3.1");
  EXPECT_EQ(r.serialNumber, 101);
  Write("eeprom_read1.dat", demodata::ValuesText(r.eepromReads, 32));

  // Replay each "P" the simulator answered against the emulator, by its own
  // count; the address bytes do not matter to the emulator.
  DemoInit();
  size_t reads = 0;
  for (const auto& e : recorder.Exchanges()) {
    if (e.written.size() < 4 || e.written[e.written.size() - 4] != 'P') continue;
    const int count = static_cast<uint8_t>(e.written[e.written.size() - 3]);
    ASSERT_EQ(DemoWrite(protocol::EepromRead(count, 0)), "OK");
    ASSERT_EQ(DemoRead(count), e.read) << "read " << reads;
    ++reads;
  }
  EXPECT_EQ(reads, 4u * 128 + 129 * 2 + 70 + 101 + 15);
  // At its end the file starts again from its first value.
  ASSERT_EQ(DemoWrite(protocol::EepromRead(3, 0)), "OK");
  EXPECT_EQ(DemoRead(3), r.eepromReads.substr(0, 3));
}

TEST_F(DemoDataTest, SweepFileServesTheSweepsTheSimulatorSent) {
  const demodata::Recording startup = demodata::RecordStartupReads(recorder);
  ASSERT_EQ(startup.serialNumber, 101);
  const demodata::DemoSet& set = demodata::DemoSets()[1];
  sim.instrument().SetDut(set.dut());
  recorder.Clear();
  const std::string sweeps = demodata::RecordSweeps(set, 6);
  const size_t sweepBytes = static_cast<size_t>(set.numPoints) * 64;
  ASSERT_EQ(sweeps.size(), sweepBytes * static_cast<size_t>(set.sweepsPerFile));

  // What crossed the cable after each "A", seen at the device.
  const auto sent = recorder.RepliesTo("A");
  ASSERT_EQ(sent.size(), static_cast<size_t>(set.sweepsPerFile));
  for (size_t k = 0; k < sent.size(); ++k) EXPECT_EQ(sent[k], sweeps.substr(k * sweepBytes, sweepBytes));
  // Noise differs from sweep to sweep.
  EXPECT_NE(sent[0], sent[1]);
  // The sweeps saw the device under test: the second point's forward S21
  // record is not the first's.
  EXPECT_NE(sent[0].substr(0, 64), sent[0].substr(64, 64));

  Write(demodata::SweepFileName(2, 6), demodata::ValuesText(sweeps, 32));
  DemoInit();
  Emulator().DemoDataSet = 2;
  Plan().NumPoints = set.numPoints;
  Plan().IFBWIndex = 6;
  for (int round = 0; round < 2; ++round) {
    for (size_t k = 0; k < sent.size(); ++k) {
      ASSERT_EQ(DemoWrite(protocol::SweepAll()), "OK");
      // The records come at the instrument's pace: 1.8 ms a point at 1 kHz.
      EXPECT_EQ(DemoQueueCount(), 0);
      platform::clock::Advance(static_cast<uint32_t>(2 * set.numPoints));
      EXPECT_EQ(DemoQueueCount(), static_cast<int32_t>(sweepBytes));
      EXPECT_EQ(DemoRead(static_cast<int32_t>(sweepBytes)), sent[k]) << round << " " << k;
      EXPECT_EQ(DemoQueueCount(), 0);
    }
  }
}

// The files the build generated for the program to ship.
TEST(ShippedDemoData, EverySupportFileDemoModeReads) {
  const fs::path support = fs::path(KX_BINARY_DIR) / "data" / "Support";
  // Values are runs of digits between commas and line ends.
  auto values = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    size_t n = 0;
    bool inValue = false;
    for (char c; in.get(c);) {
      const bool digit = c >= '0' && c <= '9';
      if (digit && !inValue) ++n;
      inValue = digit;
    }
    return n;
  };
  ASSERT_TRUE(fs::exists(support / "eeprom_read1.dat"));
  EXPECT_EQ(values(support / "eeprom_read1.dat"),
            4u * 128 * 3 + 129 * 180 + 7000 + 101 * 16 + 15 * 11);
  EXPECT_EQ(values(support / "ver_read1.dat"), 3u);
  for (const demodata::DemoSet& set : demodata::DemoSets()) {
    EXPECT_LE(set.numPoints, 1024);
    EXPECT_GT(set.freqStartHz, 900e3);
    for (int b = 0; b < demodata::kBandwidths; ++b) {
      const fs::path file = support / demodata::SweepFileName(set.number, b);
      EXPECT_EQ(values(file), static_cast<size_t>(set.numPoints) * 64 * set.sweepsPerFile) << file;
    }
    EXPECT_TRUE(fs::exists(support / demodata::DemoCalFileName(set.number)));
  }
}

}  // namespace
