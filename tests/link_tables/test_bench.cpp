// The simulator's bench read through the program's CW readings: absolute
// levels that agree between the port-1 output, a sensor there and the
// port-2 receiver's sensor table, and the amplifier's and mixer's truths.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "link/cwtiming.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "tables_fixture.h"

namespace benchtest {
namespace {

using simulator::Connection;
constexpr double kIf = 1337500;
constexpr double kPi = 3.14159265358979323846;

class BenchTest : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    ReadTables();
  }
  // Outputs f at `level` with the receivers tuned to `receive`.
  void Cw(double f, double level, double receive = 0) {
    ASSERT_TRUE(SetCwPoint(f, (receive != 0 ? receive : f) + kIf, static_cast<float>(level)));
  }
  std::complex<double> B2() {
    double re = 0, im = 0;
    EXPECT_TRUE(ReadCwReceived(re, im));
    return {re, im};
  }
  std::complex<double> Ratio() {
    double re = 0, im = 0, m = 0;
    EXPECT_TRUE(ReadCwRatio(re, im, m));
    return {re, im};
  }
  // The internal level measurement: 20 log10(|b2| x 1000 / A) + B with the
  // entry of f in the sensor table the start-up read (B x 1000, then
  // A x 10, signed, high byte first).
  double Port2Dbm(double f) {
    const std::string t = GetSensorFactorTable();
    const size_t i = static_cast<size_t>(SensorCalFactorIndex(f));
    auto word = [&](size_t at) {
      return static_cast<int16_t>(static_cast<uint8_t>(t.at(at)) << 8 | static_cast<uint8_t>(t.at(at + 1)));
    };
    const double b = word(4 * i) / 1000.0, a = word(4 * i + 2) / 10.0;
    return 20 * std::log10(std::abs(B2()) * 1000 / a) + b;
  }
};

TEST_F(BenchTest, SensorTableReadsTheThruAsThePort1Level) {
  const double fs[] = {300e3, 512e3, 1.3e6, 2.05e6, 9e6, 17e6, 50e6, 333e6, 1e9, 2.2e9, 3.7e9, 5.1e9, 6e9};
  for (double f : fs)
    for (double level : {0.0, -12.0}) {
      inst.SetConnection(Connection::kSensorOnPort1);
      Cw(f, level);
      const double sensor = inst.Port1SensorDbm();
      EXPECT_NEAR(sensor, level, 0.5) << f;  // the levelling table's own accuracy
      inst.SetConnection(Connection::kCablesJoined);
      EXPECT_NEAR(Port2Dbm(f), sensor, 0.1) << f << " Hz at " << level << " dBm";
    }
}

TEST_F(BenchTest, LoCableOnPort2IsReadAtTheLoFrequencyOnly) {
  inst.SetConnection(Connection::kLoCableOnPort2);
  inst.SetExternalLo({2.1e9, 5.0, true});
  Cw(1e9, 0, 2.1e9);
  EXPECT_NEAR(Port2Dbm(2.1e9), 5.0, 0.1);
  // Tuned beside it, or with the source off: the receiver's noise, far down.
  Cw(1e9, 0, 2.1e9 + 200e3);
  EXPECT_LT(Port2Dbm(2.1e9), -60);
  inst.SetExternalLo({2.1e9, 5.0, false});
  Cw(1e9, 0, 2.1e9);
  EXPECT_LT(Port2Dbm(2.1e9), -60);
}

TEST_F(BenchTest, AmplifierGainCompressionAndAmToPm) {
  inst.SetErrorModel(simulator::IdealErrorModel());
  inst.SetNoise(false);
  simulator::AmplifierModel amp;
  amp.gainDb = 18;
  amp.p1dbOutDbm = 10;
  amp.amPmDegPerDb = 5;
  inst.SetAmplifier(amp);
  inst.SetConnection(Connection::kAmplifier);
  const double f = 1.5e9;
  // Levels in quarter-dB steps; each reading's input is what the bench put out.
  std::vector<double> in, gain, phase;
  for (double level = -20; level <= 3; level += 0.25) {
    Cw(f, level);
    const std::complex<double> s21 = Ratio();
    in.push_back(inst.Port1SensorDbm());
    gain.push_back(20 * std::log10(std::abs(s21)));
    phase.push_back(std::arg(s21) * 180 / kPi);
  }
  EXPECT_NEAR(gain.front(), amp.gainDb, 0.02);
  // P1dB: the output level where the gain is 1 dB below its small-signal value.
  double p1 = 0;
  for (size_t k = 1; k < gain.size(); ++k)
    if (gain[k] <= gain.front() - 1) {
      const double t = (gain[k - 1] - (gain.front() - 1)) / (gain[k - 1] - gain[k]);
      p1 = in[k - 1] + t * (in[k] - in[k - 1]) + gain.front() - 1;
      // Phase relative to the small-signal phase, at the 1 dB point.
      const double ph = phase[k - 1] + t * (phase[k] - phase[k - 1]) - phase.front();
      EXPECT_NEAR(ph, amp.amPmDegPerDb * 1.0, 0.2);
      break;
    }
  EXPECT_NEAR(p1, amp.p1dbOutDbm, 0.05);
  // Growing with compression, within the receiver words' phase resolution.
  for (size_t k = 1; k < phase.size(); ++k) EXPECT_GE(phase[k], phase[k - 1] - 0.05) << in[k];
}

// The level-stepped reading of the amplifier windows: "YK" sets the level
// of the plan point that "YN" parks on, and the reading there follows the
// amplifier's gain at that drive.
TEST_F(BenchTest, AmplifierReadAtAParkedPlanPointFollowsTheYkLevel) {
  inst.SetErrorModel(simulator::IdealErrorModel());
  inst.SetNoise(false);
  simulator::AmplifierModel amp;
  amp.p1dbOutDbm = 12;
  inst.SetAmplifier(amp);
  inst.SetConnection(Connection::kAmplifier);
  SweepPlanState& plan = Plan();
  plan.FreqStart = 1e9;
  plan.FreqStep = 1e8;
  plan.NumPoints = 11;
  plan.FreqStop = 2e9;
  LoadFreqSweep();
  ASSERT_TRUE(plan.SweepLoaded);
  const int n = 6;  // 1.5 GHz
  for (float level : {3.0f, -3.0f, -20.0f}) {
    plan.TestLevel = level;
    SetPort1LevelP1dB(n - 1);
    UsbWrite(protocol::SweepCount(n));
    SetDirection("Forward");
    const double in = inst.Port1SensorDbm();
    EXPECT_NEAR(in, level, 0.5);
    EXPECT_NEAR(20 * std::log10(std::abs(Ratio())), simulator::AmplifierGainDb(amp, in), 0.01)
        << level << " dBm";
  }
}

struct MixerRow {
  const char* name;
  double rf, lo;
};
class MixerTruth : public BenchTest, public testing::WithParamInterface<MixerRow> {};

TEST_P(MixerTruth, ConversionLossIsolationsAndCompression) {
  const MixerRow& row = GetParam();
  simulator::MixerModel m;
  m.lossDb = 7;
  m.lossSlopeDbPerGHz = 0.5;
  m.p01InDbm = -6;
  m.p1InDbm = 2;
  m.loToIfDb = 30;
  m.loToRfDb = 40;
  m.rfToIfDb = 25;
  inst.SetMixer(m);
  inst.SetExternalLo({row.lo, 7.0, true});
  inst.SetConnection(Connection::kMixerIfOnPort2);
  const double fIf = std::fabs(row.rf - row.lo);

  Cw(row.rf, -20, fIf);
  const double small = inst.Port1SensorDbm() - Port2Dbm(fIf);
  // The mixer converts the wave its RF port lets in: the source's, through
  // the loop of the port's match with port 1's source match.
  const simulator::TwelveTerm t = simulator::ToTwelveTerm(simulator::DefaultErrorModel().at(row.rf));
  const double driveDb = -20 * std::log10(std::abs(1.0 - t.esf * m.rfMatch));
  EXPECT_NEAR(small, m.lossDb + m.lossSlopeDbPerGHz * (row.rf / 1e9 - 1) - driveDb, 0.1);
  // 1 dB compression: the RF input level where the loss has risen 1 dB.
  double previousIn = 0, previousRise = 0, p1 = 1000;
  for (double level = -10; level <= 6; level += 0.5) {
    Cw(row.rf, level, fIf);
    const double pin = inst.Port1SensorDbm();
    const double rise = pin - Port2Dbm(fIf) - small;
    if (rise >= 1 && p1 == 1000)
      p1 = previousIn + (1 - previousRise) / (rise - previousRise) * (pin - previousIn);
    previousIn = pin;
    previousRise = rise;
  }
  EXPECT_NEAR(p1, m.p1InDbm, 0.05);

  // LO to IF: the receivers on the LO at port 2.
  Cw(row.rf, -20, row.lo);
  EXPECT_NEAR(7.0 - Port2Dbm(row.lo), m.loToIfDb, 0.1);
  // RF to IF: the receivers on the RF; the leak stands between the two
  // ports' matches, which bound the error.
  Cw(row.rf, -10, row.rf);
  const simulator::ErrorBoxes e = simulator::DefaultErrorModel().at(row.rf);
  const double sw = std::abs(e.switchForward), e11 = std::abs(e.sourceMatch1),
               e22 = std::abs(e.sourceMatch2), e33 = std::abs(e.directivity2),
               rt2 = std::abs(e.reflectionTracking2);
  const double bound =
      20 * std::log10(1 + e11 * std::abs(m.rfMatch) + e22 * std::abs(m.ifMatch) +
                      sw * (rt2 * std::abs(m.ifMatch) + e33)) +
      20 * std::log10(1 + e11 * e22 + sw * (rt2 * e11 + e33));
  EXPECT_NEAR(inst.Port1SensorDbm() - Port2Dbm(row.rf), m.rfToIfDb, bound + 0.1);
  // LO to RF: the mixer's RF port on port 2.
  inst.SetConnection(Connection::kMixerRfOnPort2);
  Cw(row.rf, -20, row.lo);
  EXPECT_NEAR(7.0 - Port2Dbm(row.lo), m.loToRfDb, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Sides, MixerTruth,
                         testing::Values(MixerRow{"highSideLo", 1.2e9, 1.27e9},
                                         MixerRow{"lowSideLo", 2.4e9, 2.1e9}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace benchtest
