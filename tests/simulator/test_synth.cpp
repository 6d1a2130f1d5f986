// The synthesizers as the instrument runs them from the words it received:
// the LO words tune the receivers, the sub-band words decide the lock, and
// the lock status and tuning voltages report what the loops did.
#include <gtest/gtest.h>

#include <cmath>

#include "host_side.h"

namespace {

using hostside::C;
using hostside::Host;
using hostside::Tuning;
using namespace simulator;

struct TuningRow {
  const char* name;
  double f;
  Tuning tuning;
  bool rfLocked, loLocked;
  int lockByte;    // "I"
  int statusBits;  // "Y9" without its flag byte
};
void PrintTo(const TuningRow& r, std::ostream* os) { *os << r.name; }

const TuningRow kTunings[] = {
    {"locked", 1e9, {}, true, true, 7, 0},
    {"lowBandLocked", 2e6, {}, true, true, 7, 0},
    {"rfSubBandWrong", 1e9, {0, 12, 0}, false, true, 5, 1},
    {"loSubBandWrong", 2.4e9, {0, 0, -12}, true, false, 2, 2},
    {"bothWrong", 300e6, {0, 12, 12}, false, false, 0, 3},
    // Locked, but listening 200 kHz beside the source.
    {"receiverMistuned", 1e9, {1e9 + 1537500, 0, 0}, true, true, 7, 0},
};

class Synthesizers : public testing::TestWithParam<TuningRow> {};

TEST_P(Synthesizers, WordsDecideLockTuningAndWhatTheReceiversHear) {
  const TuningRow& row = GetParam();
  Host host;
  host.inst.SetDut(dut::Thru());
  host.inst.SetErrorModel(IdealErrorModel());
  host.inst.SetNoise(false);
  host.Send(hostside::SegmentTable(1, 3));
  host.Send(hostside::PointRecord(256, row.f, 150, 15, row.tuning));
  host.ReadAll();

  const PlanPoint p = host.inst.PointAt(256);
  EXPECT_NEAR(p.fHz, row.f, 0.05);
  const double lo = row.tuning.loHz != 0 ? row.tuning.loHz : row.f + 1337500;
  EXPECT_NEAR(p.receiverHz, lo - 1337500, 0.05);
  EXPECT_EQ(p.rf.locked, row.rfLocked);
  EXPECT_EQ(p.lo.locked, row.loLocked);

  host.Send("I");
  EXPECT_EQ(host.ReadAll(), std::vector<uint8_t>{static_cast<uint8_t>(row.lockByte)});
  host.Send("Y9");
  platform::clock::Advance(150);
  EXPECT_EQ(host.ReadAll(), std::vector<uint8_t>{static_cast<uint8_t>(row.statusBits)});

  // Tuning voltages, 3.6 V / 1024 a count: a locked loop sits between 1.0
  // and 2.1 V, an unlocked one outside.
  host.Send("T");
  const auto t = host.ReadAll();
  ASSERT_EQ(t.size(), 8u);
  for (int loop = 0; loop < 2; ++loop) {
    const double v = (t[2 * loop] * 256 + t[2 * loop + 1]) * 3.6 / 1024;
    const bool locked = loop == 0 ? row.rfLocked : row.loLocked;
    EXPECT_EQ(v >= 1.0 && v <= 2.1, locked) << "loop " << loop << ": " << v << " V";
  }

  // One reading of a thru on a perfect instrument: b2 / a1 = 1 when the
  // source is heard, else only what the receivers pick up besides it.
  host.Send("YU");
  const auto bytes = host.ReadAll();
  size_t pos = 0;
  const hostside::Record r = hostside::ReadRecord(bytes, pos, 3, false);
  const bool heard = row.rfLocked && row.loLocked && row.tuning.loHz == 0;
  if (heard) {
    EXPECT_NEAR(std::abs(r.b2 / r.a1 - 1.0), 0, 1e-4);
  } else {
    EXPECT_LT(std::abs(r.a1), 1e-6);
    EXPECT_LT(std::abs(r.b2), 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Points, Synthesizers, testing::ValuesIn(kTunings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SynthesizerWords, RfWordsOfAnotherFrequencyMeasureTheDutThere) {
  Host host;
  host.inst.SetDut(dut::BandPass(3, 1e9, 100e6));
  host.inst.SetErrorModel(IdealErrorModel());
  host.inst.SetNoise(false);
  // The plan meant 1 GHz; both synthesizers' words say 1.2 GHz.
  host.Send(hostside::SegmentTable(1, 3));
  host.Send(hostside::PointRecord(256, 1.2e9));
  host.ReadAll();
  host.Send("YU");
  const auto bytes = host.ReadAll();
  size_t pos = 0;
  const hostside::Record r = hostside::ReadRecord(bytes, pos, 3, false);
  const C s21 = r.b2 / r.a1;
  // Within the receiver words' resolution (1/32000 of a unit per sample) at this level.
  EXPECT_NEAR(std::abs(s21 - dut::BandPass(3, 1e9, 100e6).at(1.2e9).s21), 0, 1e-4);
  EXPECT_GT(std::abs(s21 - dut::BandPass(3, 1e9, 100e6).at(1e9).s21), 0.5);
}

}  // namespace
