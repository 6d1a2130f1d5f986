// The generator's side of the firmware: table records decoded into the log
// as they arrive, and the probe that ends a running table.
#include <gtest/gtest.h>

#include "host_side.h"

namespace {

using hostside::Host;

std::string Raw(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::vector<simulator::MemoryRecord> Records(const Host& host) {
  std::vector<simulator::MemoryRecord> r;
  for (const auto& e : host.inst.Log())
    if (e.record.present) r.push_back(e.record);
  return r;
}

TEST(GeneratorRecords, PointRecordsDecodedAsTheyArriveWhateverThePitch) {
  Host host;
  // 14 words apart: the second record overwrites the first one's tail.
  host.Send(hostside::PointRecord(1024, 1e9, 150));
  host.Send(hostside::PointRecord(1038, 2e9, 300));
  const auto r = Records(host);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].address, 1024u);
  EXPECT_NEAR(r[0].fHz, 1e9, 1.0);
  EXPECT_EQ(r[0].dacWord, 150);
  EXPECT_TRUE(r[0].rfOn);
  EXPECT_NEAR(r[0].levelDbm, simulator::OutputLevelDbm(1e9, 150, 15), 1e-9);
  EXPECT_EQ(r[1].address, 1038u);
  EXPECT_NEAR(r[1].fHz, 2e9, 1.0);
  EXPECT_EQ(r[1].dacWord, 300);
  EXPECT_NE(host.inst.PointAt(1024).dacWord, 150) << "memory no longer holds the first whole";
}

TEST(GeneratorRecords, SourceRecordsCarryTheirFrequencyAndLevelWords) {
  Host host;
  // 1 GHz in the 0x30 band (0.2 a hertz), the LO 1337500 Hz above it; DAC
  // word 0x0123; the LO level word 0x0200.
  const uint32_t rf = 200000000, lo = 200267500;
  host.Send(Raw({'W', 14, 0x00, 0x04, 0x00, int(rf >> 24), int(rf >> 16 & 0xFF),
                 int(rf >> 8 & 0xFF), int(rf & 0xFF), 0x30, 0x01, 0x23, int(lo >> 24),
                 int(lo >> 16 & 0xFF), int(lo >> 8 & 0xFF), int(lo & 0xFF), 0x30, 0x02, 0x00}));
  EXPECT_EQ(host.ReadText(), "*");
  const auto r = Records(host);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(r[0].source);
  EXPECT_EQ(r[0].address, 1024u);
  EXPECT_DOUBLE_EQ(r[0].fHz, 1e9);
  EXPECT_DOUBLE_EQ(r[0].loHz, 1e9 + 1337500);
  EXPECT_EQ(r[0].dacWord, 0x123);
  EXPECT_NEAR(r[0].levelDbm, simulator::OutputLevelDbm(1e9, 0x123, 15), 1e-9);
}

TEST(GeneratorRecords, TheSegmentTableIsNoRecord) {
  Host host;
  host.LoadPlan({1e9, 2e9}, 0);
  const auto r = Records(host);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].address, 256u);
}

TEST(GeneratorStop, ProbeEndsARunningTableButNotAnAnalyserSweep) {
  Host host;
  host.Send(Raw({'X', 0x00, 0x04, 0x00, 0x00, 0x48, 0x00, 0x09}));
  EXPECT_TRUE(host.inst.State().tableRunning);
  host.Send("Q");
  EXPECT_EQ(host.ReadText(), "R");
  EXPECT_FALSE(host.inst.State().tableRunning);
  EXPECT_EQ(host.inst.State().outputAddress, 130064u);

  host.Send(Raw({'Y', 'R', 0x00, 0x00, 0x00, 0x80, 0x00, 0x5D}));  // a phase hop
  EXPECT_TRUE(host.inst.State().tableRunning);
  host.Send("Q");
  EXPECT_FALSE(host.inst.State().tableRunning);

  host.inst.SetPointTimeUs(1000);
  host.LoadPlan(std::vector<double>(10, 1e9), 0);
  host.Send("F");
  host.Send("Q");
  EXPECT_TRUE(host.inst.SweepActive());
}

}  // namespace
