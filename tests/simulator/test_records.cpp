// Point records: frequencies recovered from the downloaded table, records
// that the host's decoding turns back into the chosen S-parameters, the
// error model against the textbook 12-term model, and circuit DUTs against
// their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "host_side.h"
#include "simulator/operator.h"

namespace {

using hostside::C;
using hostside::Host;
using namespace simulator;

constexpr double kPi = 3.14159265358979323846;

// Reads every record of a finished sweep.
std::vector<hostside::Record> Records(Host& host, const std::vector<double>& f, int ifbw,
                                      bool both) {
  const auto bytes = host.ReadAll();
  std::vector<hostside::Record> r;
  size_t pos = 0;
  for (double fk : f)
    for (int d = 0; d < (both ? 2 : 1); ++d)
      r.push_back(hostside::ReadRecord(bytes, pos, ifbw, fk <= 900e3));
  EXPECT_EQ(pos, bytes.size());
  return r;
}

TEST(Plan, FrequenciesRecoveredFromTheSynthesizerWords) {
  Host host;
  // Worked values of the register programming: 1 GHz (band 4) and
  // 2000000001 Hz (band 3, fraction rounding into the tag byte).
  std::string b1 = "B";
  hostside::Put(b1, 60, 1);
  hostside::Put(b1, 256, 3);
  hostside::Put(b1, 1296, 4);
  hostside::Put(b1, 7448, 4);
  hostside::Put(b1, 1231374920, 4);
  hostside::Put(b1, 563240, 4);
  hostside::Put(b1, 4263976, 4);
  hostside::Put(b1, 0, 4);
  hostside::Put(b1, 3445948448u, 4);
  hostside::Put(b1, 0, 28);
  hostside::Put(b1, 0x3F30, 2);
  hostside::Put(b1, 0, 2);
  host.Send(b1);
  EXPECT_NEAR(host.inst.PointAt(256).fHz, 1e9, 0.01);

  std::string b2 = "B";
  hostside::Put(b2, 60, 1);
  hostside::Put(b2, 286, 3);
  hostside::Put(b2, 8 * 256 + 16, 4);
  hostside::Put(b2, 47 * 256 + 24, 4);
  hostside::Put(b2, 0, 4);
  hostside::Put(b2, 563240, 4);
  hostside::Put(b2, 10522664, 4);
  hostside::Put(b2, 0, 4);
  b2 += std::string("\xAF\x08\x00\x86", 4);
  hostside::Put(b2, 0, 28);
  hostside::Put(b2, 0x2F00, 2);
  hostside::Put(b2, 0, 2);
  host.Send(b2);
  EXPECT_NEAR(host.inst.PointAt(286).fHz, 2000000001.0, 0.01);

  // Every band, through the download's own word rules.
  const std::vector<double> f = {300e3, 900e3, 900001, 1.3375e6, 2.5e6, 40e6,  60e6,   150e6,
                                 300e6, 600e6, 1.2e9,  2.4e9,    3e9,   3.5e9, 4.24e9, 6.02e9};
  host.LoadPlan(f, 3);
  const auto plan = host.inst.Plan();
  ASSERT_EQ(plan.size(), f.size());
  for (size_t k = 0; k < f.size(); ++k) {
    EXPECT_NEAR(plan[k].fHz, f[k], 0.05) << k;
    EXPECT_EQ(plan[k].lowFreq, f[k] <= 900e3) << k;
    EXPECT_EQ(plan[k].ifbwIndex, 3);
  }
}

TEST(Plan, LevelTableRewritesLevelsAndKeepsTheFlags) {
  Host host;
  host.LoadPlan({500e3, 1e9}, 0);
  // Per point: attenuator code, DAC word x 16 (level words of "N").
  host.Send(std::string("N\x01", 2) + std::string("\x0D\x12\xC0", 3) +
            std::string("\x0F\x3E\x90", 3));
  const auto plan = host.inst.Plan();
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].attCode, 13);
  EXPECT_EQ(plan[0].dacWord, 300);
  EXPECT_TRUE(plan[0].lowFreq);
  EXPECT_TRUE(plan[0].rfOn);
  EXPECT_FALSE(plan[1].rfOn);  // DAC field 1001: RF off
  EXPECT_NEAR(plan[1].fHz, 1e9, 0.01);
}

class DecodeBack : public testing::TestWithParam<int> {};

// Ideal reflectometers but real switch terms: the host's switch-term
// correction must give back the device itself, in point and block form.
TEST_P(DecodeBack, SwitchCorrectedRecordsGiveTheDut) {
  const int ifbw = GetParam();
  Host host;
  ErrorModel model = IdealErrorModel();
  model.at = [](double) {
    ErrorBoxes e;
    e.switchForward = C(0.08, -0.05);
    e.switchReverse = C(-0.06, 0.07);
    return e;
  };
  host.inst.SetErrorModel(model);
  host.inst.SetNoise(false);
  // Values that encode their position: 11 in S11, 21 in S21, ...
  const SParams s{C(0.11, 0.011), C(0.21, 0.021), C(0.12, 0.012), C(0.22, 0.022)};
  host.inst.SetDut(dut::Constant(s));
  host.inst.SetPointTimeUs(100);
  const std::vector<double> f = {500e3, 1e6, 1e9, 5e9};
  host.LoadPlan(f, ifbw);
  host.Send("A");
  platform::clock::Advance(10);
  const auto r = Records(host, f, ifbw, true);
  ASSERT_EQ(r.size(), 2 * f.size());
  const auto& truth = host.inst.SweepTruth();
  ASSERT_EQ(truth.size(), f.size());
  for (size_t k = 0; k < f.size(); ++k) {
    // Each receiver as the simulator meant it (the scaling, not just ratios).
    const Receivers* sent[2] = {&truth[k].forward, &truth[k].reverse};
    for (int d = 0; d < 2; ++d) {
      const auto& got = r[2 * k + d];
      EXPECT_NEAR(std::abs(got.a1 - sent[d]->a1), 0, 1e-4) << f[k];
      EXPECT_NEAR(std::abs(got.a2 - sent[d]->a2), 0, 1e-4) << f[k];
      EXPECT_NEAR(std::abs(got.b1 - sent[d]->b1), 0, 1e-4) << f[k];
      EXPECT_NEAR(std::abs(got.b2 - sent[d]->b2), 0, 1e-4) << f[k];
    }
    const auto c = hostside::PointBoth(r[2 * k], r[2 * k + 1]);
    const double tol = 2e-4;
    EXPECT_NEAR(std::abs(c.s11 - s.s11), 0, tol) << f[k];
    EXPECT_NEAR(std::abs(c.s21 - s.s21), 0, tol) << f[k];
    EXPECT_NEAR(std::abs(c.s12 - s.s12), 0, tol) << f[k];
    EXPECT_NEAR(std::abs(c.s22 - s.s22), 0, tol) << f[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, DecodeBack, testing::Values(0, 1, 5, 10));

// The records of one "A" sweep of a fresh instrument with this model and plan.
std::vector<uint8_t> FreshSweep(ErrorModel (*model)(), const std::vector<double>& f,
                                const std::string& levels = "") {
  Host host;
  host.inst.SetErrorModel(model());
  host.inst.SetNoise(false);
  host.inst.SetPointTimeUs(100);
  host.LoadPlan(f, 4);
  if (!levels.empty()) {
    host.Send(levels);
    host.ReadAll();
  }
  host.Send("A");
  platform::clock::Advance(10);
  return host.ReadAll();
}

// Later sweeps of one instrument are what a fresh instrument sends once the
// plan's frequencies or the error model have changed: nothing of an earlier
// plan, level table or model is carried over.
TEST(Sweep, RecordsFollowANewPlanAndANewErrorModel) {
  const std::vector<double> f1 = {500e3, 1e6, 1e9, 5e9};
  const std::vector<double> f2 = {700e3, 2e6, 3e9, 5.5e9};
  // Each fresh instrument keeps its own virtual clock: made before the one
  // under test.
  const auto default1 = FreshSweep(&DefaultErrorModel, f1);
  const auto default2 = FreshSweep(&DefaultErrorModel, f2);
  const auto ideal2 = FreshSweep(&IdealErrorModel, f2);
  // Per point: attenuator code, DAC word x 16; the second point's RF off.
  const std::string levels = std::string("N\x01", 2) + "\x0D\x12\xC0" + "\x0F\x3E\x90" +
                             "\x0D\x12\xC0" + "\x0D\x12\xC0";
  const auto levelled2 = FreshSweep(&IdealErrorModel, f2, levels);
  ASSERT_NE(default2, ideal2);
  ASSERT_NE(ideal2, levelled2);
  Host host;
  host.inst.SetNoise(false);
  host.inst.SetPointTimeUs(100);
  auto sweep = [&] {
    host.Send("A");
    platform::clock::Advance(10);
    return host.ReadAll();
  };
  host.LoadPlan(f1, 4);
  EXPECT_EQ(sweep(), default1);
  EXPECT_EQ(sweep(), default1);
  host.LoadPlan(f2, 4);
  EXPECT_EQ(sweep(), default2);
  host.inst.SetErrorModel(IdealErrorModel());
  EXPECT_EQ(sweep(), ideal2);
  host.Send(levels);
  host.ReadAll();
  EXPECT_EQ(sweep(), levelled2);
}

// One-direction sweep: the raw ratios the host reads are the textbook
// forward 12-term model of the DUT with the error model's twelve terms, and
// the receivers are the truth the simulator reports. The factory model's
// far-port path (from 2 GHz) is in the transmission ratio.
class RawRatios : public testing::TestWithParam<ErrorModel (*)()> {};

TEST_P(RawRatios, FollowTheTwelveTermModel) {
  Host host;
  const ErrorModel model = GetParam()();
  host.inst.SetErrorModel(model);
  host.inst.SetNoise(false);
  host.inst.SetDut(dut::SteppedLine({{75, 0.3e-9}, {35, 0.2e-9}}, 0.3));
  host.inst.SetPointTimeUs(100);
  const std::vector<double> f = {800e3, 30e6, 700e6, 2.2e9, 4.9e9};
  host.LoadPlan(f, 8);
  host.Send("F");
  platform::clock::Advance(10);
  const auto r = Records(host, f, 8, false);
  const auto& truth = host.inst.SweepTruth();
  ASSERT_EQ(truth.size(), f.size());
  for (size_t k = 0; k < f.size(); ++k) {
    const SParams s = truth[k].dut;
    const TwelveTerm t = ToTwelveTerm(model.at(truth[k].setting.fHz));
    const C ds = s.s11 * s.s22 - s.s21 * s.s12;
    const C den = 1.0 - t.esf * s.s11 - t.elf * s.s22 + t.esf * t.elf * ds;
    const C s11m = t.edf + t.erf * (s.s11 - t.elf * ds) / den;
    const C s21m = t.exf + t.etf * s.s21 / den;
    const double tol = 1e-5 * (f[k] <= 900e3 ? 10 : 1);
    EXPECT_NEAR(std::abs(r[k].b1 / r[k].a1 - s11m), 0, tol) << f[k];
    EXPECT_NEAR(std::abs(r[k].b2 / r[k].a1 - s21m), 0, tol) << f[k];
    EXPECT_NEAR(std::abs(r[k].a1 - truth[k].forward.a1), 0, 1e-5);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, RawRatios, testing::Values(&DefaultErrorModel, &FactoryErrorModel));

TEST(DecodeBack, ReverseTwelveTermModelFromASingleReading) {
  Host host;
  host.inst.SetNoise(false);
  host.inst.SetDut(dut::BandPass(3, 1e9, 200e6, 0.1, 80));
  host.LoadPlan({1.05e9}, 6);
  host.Send("YM");
  host.Send("YU");
  size_t pos = 0;
  const auto rec = hostside::ReadRecord(host.ReadAll(), pos, 6, false);
  const PointTruth tr = host.inst.Expected(host.inst.Plan()[0].fHz, 0, 6);
  const SParams s = tr.dut;
  const TwelveTerm t = ToTwelveTerm(tr.error);
  const C ds = s.s11 * s.s22 - s.s21 * s.s12;
  const C den = 1.0 - t.esr * s.s22 - t.elr * s.s11 + t.esr * t.elr * ds;
  EXPECT_NEAR(std::abs(rec.b2 / rec.a2 - (t.edr + t.err * (s.s22 - t.elr * ds) / den)), 0, 1e-5);
  EXPECT_NEAR(std::abs(rec.b1 / rec.a2 - (t.exr + t.etr * s.s12 / den)), 0, 1e-5);
}

TEST(Stream, RecordsArriveAsTimePassesAndStopEndsThem) {
  Host host;
  host.inst.SetPointTimeUs(1000);  // 1 ms a point
  host.LoadPlan(std::vector<double>(10, 1e9), 0);
  host.Send("F");
  EXPECT_EQ(host.ReadAll().size(), 0u);
  platform::clock::Advance(3);
  EXPECT_EQ(host.ReadAll().size(), 3 * 32u);
  platform::clock::Advance(2);
  host.Send("O");
  const auto tail = host.ReadAll();
  ASSERT_EQ(tail.size(), 2 * 32u + 2);
  EXPECT_EQ(std::string(tail.end() - 2, tail.end()), "XX");
  platform::clock::Advance(100);
  EXPECT_EQ(host.ReadAll().size(), 0u);
  EXPECT_FALSE(host.inst.SweepActive());
}

TEST(Stream, ManualTriggerModeWaitsForD) {
  Host host;
  host.inst.SetPointTimeUs(1000);
  host.LoadPlan({1e9, 2e9}, 0);
  host.Send(std::string("YT\x04", 3));
  host.ReadAll();
  host.Send("A");
  platform::clock::Advance(1000);
  EXPECT_EQ(host.ReadAll().size(), 0u);
  host.Send("D");
  platform::clock::Advance(4);
  EXPECT_EQ(host.ReadAll().size(), 2 * 2 * 32u);
}

TEST(Noise, GrowsWithBandwidthAndReplaysFromItsSeed) {
  auto sweep = [](int ifbw) {
    Host host;
    host.inst.SetNoise(true, 7);
    host.inst.SetDut(dut::Reflect(dut::Load(), dut::Load()));  // nothing reaches b2
    host.inst.SetErrorModel(IdealErrorModel());
    host.inst.SetPointTimeUs(10);
    host.LoadPlan(std::vector<double>(200, 1e9), ifbw);
    host.Send("F");
    platform::clock::Advance(10);
    const auto bytes = host.ReadAll();
    EXPECT_NE(host.inst.LogText().find("seed 8"), std::string::npos);  // seed + sweep 1
    double power = 0;
    size_t pos = 0;
    while (pos < bytes.size()) power += std::norm(hostside::ReadRecord(bytes, pos, ifbw, false).b2);
    return std::make_pair(std::sqrt(power / 200), bytes);
  };
  const auto wide = sweep(0), narrow = sweep(10), again = sweep(0);
  EXPECT_GT(wide.first, 30 * narrow.first);
  EXPECT_GT(narrow.first, 0);
  EXPECT_EQ(wide.second, again.second);
}

// Circuit DUTs against their closed forms.
struct DutCase {
  const char* name;
  Dut dut;
  double fHz;
  double s21Db;
  double s11Mag;
};
void PrintTo(const DutCase& c, std::ostream* os) { *os << c.name; }

class Circuits : public testing::TestWithParam<DutCase> {};

TEST_P(Circuits, MatchTheClosedForm) {
  const auto& c = GetParam();
  const SParams s = c.dut.at(c.fHz);
  EXPECT_NEAR(20 * std::log10(std::abs(s.s21)), c.s21Db, 0.01);
  EXPECT_NEAR(std::abs(s.s21 - s.s12), 0, 1e-12);  // reciprocal
  if (c.s11Mag >= 0) {
    EXPECT_NEAR(std::abs(s.s11), c.s11Mag, 1e-4);
  }
}

double ButterworthDb(int n, double x) { return -10 * std::log10(1 + std::pow(x, 2 * n)); }
double ChebyshevDb(int n, double rippleDb, double x) {
  const double eps2 = std::pow(10, rippleDb / 10) - 1;
  const double t = x <= 1 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(x));
  return -10 * std::log10(1 + eps2 * t * t);
}

INSTANTIATE_TEST_SUITE_P(
    ClosedForms, Circuits,
    testing::Values(
        DutCase{"attenuator10dB", dut::Attenuator(10), 1e9, -10, 0},
        DutCase{"butterworthAtCutoff", dut::LowPass(5, 1e9), 1e9, ButterworthDb(5, 1), -1},
        DutCase{"butterworthTwiceCutoff", dut::LowPass(5, 1e9), 2e9, ButterworthDb(5, 2), -1},
        DutCase{"chebyshevPassband", dut::LowPass(5, 1e9, 0.5), 0.7e9, ChebyshevDb(5, 0.5, 0.7),
                -1},
        DutCase{"chebyshevStopband", dut::LowPass(5, 1e9, 0.5), 1.5e9, ChebyshevDb(5, 0.5, 1.5),
                -1},
        // Band-pass: x = (f / f0 - f0 / f) / fractional bandwidth.
        DutCase{"bandPassEdge", dut::BandPass(3, 1e9, 100e6), 1.05e9,
                ButterworthDb(3, (1.05 - 1 / 1.05) / 0.1), -1},
        // A quarter-wave 75-ohm section: |S11| = (75^2 - 50^2) / (75^2 + 50^2).
        DutCase{"quarterWaveStep", dut::SteppedLine({{75, 0.25e-9}}), 1e9,
                10 * std::log10(1 - std::pow(3125.0 / 8125, 2)), 3125.0 / 8125},
        // Skin-effect loss grows with the root of frequency.
        DutCase{"lossyLine", dut::LossyLine(50, 1e-9, 2), 4e9, -4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The devices KX52_SIM_DUT names, at the frequencies where the user
// documentation gives their loss: each figure to the digits it is given
// with. `below` marks a figure given as a bound.
struct DocumentedLoss {
  const char* dut;
  double fHz;
  double lossDb;
  double tolDb;  // half the last digit given; 0 for a bound
};
TEST(SimulatedDuts, LossesAreTheOnesTheDocumentationGives) {
  const DocumentedLoss cases[] = {
      {"bandpass", 2e9, 1.01, 0.005},   {"bandpass", 1.8e9, 2.8, 0.05}, {"bandpass", 2.2e9, 1.7, 0.05},
      {"bandpass", 1.5e9, 50, 0},       {"bandpass", 6e9, 120, 0},      {"lowpass", 100e6, 0.03, 0.005},
      {"lowpass", 1e9, 0.2, 0.05},      {"lowpass", 1.5e9, 0.5, 0.05},  {"lowpass", 1.8e9, 16, 0.5},
      {"attenuator", 1e9, 10, 0.005},   {"line", 1e9, 0.3, 0.05},       {"line", 6e9, 0.75, 0.005},
      {"thru", 3e9, 0, 0.005},
  };
  for (const DocumentedLoss& c : cases) {
    const std::optional<Dut> dut = SimulatedDut(c.dut);
    ASSERT_TRUE(dut.has_value()) << c.dut;
    const double loss = -20 * std::log10(std::abs(dut->at(c.fHz).s21));
    if (c.tolDb == 0)
      EXPECT_GT(loss, c.lossDb) << c.dut << " at " << c.fHz;
    else
      EXPECT_NEAR(loss, c.lossDb, c.tolDb) << c.dut << " at " << c.fHz;
  }
}

TEST(Circuits, StandardsReflectAsTheirModels) {
  const double f = 3e9, w = 2 * kPi * f;
  EXPECT_NEAR(std::abs(dut::Short()(f) - C(-1, 0)), 0, 1e-12);
  EXPECT_NEAR(std::abs(dut::Open()(f) - C(1, 0)), 0, 1e-12);
  EXPECT_NEAR(std::abs(dut::Load()(f)), 0, 1e-12);
  // An offset of 20 ps turns the short by -2 w 20 ps.
  EXPECT_NEAR(std::arg(dut::Short(20e-12)(f) / C(-1, 0)), -2 * w * 20e-12, 1e-9);
  const C z(25, w * 1e-9);
  EXPECT_NEAR(std::abs(dut::MismatchedLoad(25, 1e-9, 0)(f) - (z - 50.0) / (z + 50.0)), 0, 1e-12);
}

TEST(ErrorModel, DefaultInstrumentLooksLikeOneOfItsClass) {
  const auto m = DefaultErrorModel();
  auto db = [](C x) { return 20 * std::log10(std::abs(x)); };
  for (double f = 1e6; f <= 6e9; f += 50e6) {
    const ErrorBoxes e = m.at(f);
    EXPECT_LT(db(e.directivity1), -20) << f;
    EXPECT_GT(db(e.directivity1), -48) << f;
    EXPECT_LT(db(e.sourceMatch1), -10) << f;
    EXPECT_GT(db(e.sourceMatch1), -32) << f;
    EXPECT_NEAR(db(e.leakageForward), -100, 10) << f;
    EXPECT_NEAR(db(e.switchForward), -20, 2) << f;
  }
  // Directivity gets worse with frequency.
  double low = 0, high = 0;
  for (int k = 0; k < 100; ++k) {
    low += std::abs(m.at(100e6 + k * 10e6).directivity1);
    high += std::abs(m.at(5e9 + k * 10e6).directivity1);
  }
  EXPECT_GT(high, 3 * low);
}

}  // namespace
