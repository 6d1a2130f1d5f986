// TavrinLink's single-shot engine against the simulator: the drivers, the
// point pipelines of every kind after a calibration made by the library's
// own steps and solvers, the failure paths, the raw receivers and the
// time-domain values.
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>

#include "calibration/applycal.h"
#include "calibration/calkit.h"
#include "calibration/calsteps.h"
#include "link/pointreaders.h"
#include "link/tables.h"
#include "remote/measure.h"
#include "remote_fixture.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "sweep/sweeploops.h"
#include "trace/timedomain.h"
#include "tests/calbounds.h"
#include "tests/faultproxy.h"

namespace {

using namespace simulator;
using testfault::FaultProxy;
using C = std::complex<double>;

// Linear-magnitude floor of every comparison with the truth: the receiver
// words' quantum at the widest bandwidth is 3e-5 of full scale.
constexpr double kFloor = 1e-4;

class MeasureTest : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    // Apply Cal appends its line to the instrument's log in the data folder.
    dataDir = std::filesystem::temp_directory_path() /
              ("kx_remote_measure_" + std::to_string(getpid()));
    std::filesystem::create_directories(dataDir);
    setenv("KX52_DATA_DIR", dataDir.c_str(), 1);
    Found();
    // The poll loop waits without sleeping: the clock must move by itself.
    platform::clock::UseVirtual(platform::clock::Now(), 1);
    inst().SetNoise(false);
    inst().SetErrorModel(IdealErrorModel());
    inst().SetPointTimeUs(200);
    ui.backend.AutoAcknowledgeOkOnly(true);
  }
  void TearDown() override {
    ui.backend.onDoEvents = nullptr;
    RemoteTest::TearDown();
    std::filesystem::remove_all(dataDir);
  }

  void LoadPlan(int32_t points, double start, double step) {
    SweepPlanState& p = Plan();
    p.NumPoints = points;
    p.FreqStart = start;
    p.FreqStep = step;
    RemLoadFreqSweep();
    ASSERT_TRUE(p.SweepLoaded);
    inst().ClearLog();
  }
  // 21 points from 300 kHz to 6 GHz: the first comes in block form.
  void WidePlan() { LoadPlan(21, 300e3, (6e9 - 300e3) / 20); }

  int Sent(const std::string& command) {
    int n = 0;
    for (const auto& c : Commands()) n += c == command;
    return n;
  }

  static void IdealTerms() {
    ErrorTermTable& t = Cal().ErrorTerms;
    for (PointArray* a : {&t.ERTRe(), &t.ETTRe(), &t.ERTRevRe(), &t.ETTRevRe()}) a->fill(1);
    for (auto pair : {t.A11(), t.A22(), t.B11(), t.B22(), t.K()}) pair.Re.fill(1);
  }

  static void IdealKits() {
    for (int port : {1, 2}) {
      CalKitPortRefs p = CalKitPort(CalKit(), port);
      p.OpenDelay = p.ShortDelay = 0;
      p.Koff = p.Koff2 = 0;
      p.CF0 = p.CF1 = p.CF2 = p.CF3 = 0;
      p.ShortL = 0;
      p.OffLoss1 = p.OffLoss2 = 0;
      p.LoadData = p.ShortOpenData = false;
    }
    CalKit().KitThruData = false;
  }

  std::filesystem::path dataDir;
};

C Corrected(int param, size_t k) {
  const CorrectedDataState& d = CorrectedData();
  switch (param) {
    case kRemS11: return {d.S11Re[k], d.S11Im[k]};
    case kRemS21: return {d.S21Re[k], d.S21Im[k]};
    case kRemS12: return {d.S12Re[k], d.S12Im[k]};
    default: return {d.S22Re[k], d.S22Im[k]};
  }
}
C Raw(int param, size_t k) {
  const RawDataState& r = RawData();
  switch (param) {
    case kRemS11: return {r.RawS11Re[k], r.RawS11Im[k]};
    case kRemS21: return {r.RawS21Re[k], r.RawS21Im[k]};
    case kRemS12: return {r.RawS12Re[k], r.RawS12Im[k]};
    default: return {r.RawS22Re[k], r.RawS22Im[k]};
  }
}
C Truth(int param, const SParams& s) {
  return param == kRemS11 ? s.s11 : param == kRemS21 ? s.s21 : param == kRemS12 ? s.s12 : s.s22;
}

// ------------------------------------------------------------------ kinds

struct Flags {
  bool s11 = false, s21 = false, s11s21 = false, twelve = false, ut = false;
};
void SetFlags(const Flags& f) {
  CalibrationState& c = Cal();
  c.CalOn = true;
  c.CalS11 = f.s11;
  c.CalS21 = f.s21;
  c.CalS11S21 = f.s11s21;
  c.Cal12Term = f.twelve || f.ut;
  c.CalUnknownThru = f.ut;
}

struct IdealRow {
  const char* name;
  Flags flags;
  std::array<bool, 4> measured;  // S11, S21, S12, S22
};

class IdealTermsKind : public MeasureTest, public ::testing::WithParamInterface<IdealRow> {};

TEST_P(IdealTermsKind, CorrectedValuesAreTheRawOnes) {
  const IdealRow& row = GetParam();
  inst().SetErrorModel(DefaultErrorModel());
  inst().SetDut(dut::LowPass(5, 2.5e9, 0.5, 60));
  WidePlan();
  IdealTerms();
  SetFlags(row.flags);
  ASSERT_EQ(MeasureOnce(), "OK");
  for (size_t k = 0; k < 21; ++k)
    for (int p = 0; p < 4; ++p)
      if (row.measured[p]) {
        EXPECT_LT(std::abs(Corrected(p, k) - Raw(p, k)), 1e-9 * (1 + std::abs(Raw(p, k))))
            << "parameter " << p << " point " << k + 1;
      }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IdealTermsKind,
    ::testing::Values(IdealRow{"S11", {.s11 = true}, {true, false, false, false}},
                      IdealRow{"S21", {.s21 = true}, {false, true, false, false}},
                      IdealRow{"S11S21", {.s11s21 = true}, {true, true, false, false}},
                      IdealRow{"TwelveTerm", {.twelve = true}, {true, true, true, true}},
                      IdealRow{"UnknownThru", {.ut = true}, {true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Model error left by the one-direction kinds, from the simulator's terms at
// the point (ES, EL: forward source and load match), as the program's own
// end-to-end test derives them.
//
using kxtest::bounds::EnhancedResponseBound;
using kxtest::bounds::Exact;
using kxtest::bounds::ResponseBound;

Dut Ports(OnePort port1, OnePort port2) { return dut::Reflect(std::move(port1), std::move(port2)); }

struct Step {
  Dut connected;
  std::function<StepResult()> run;
};

struct CalRow {
  const char* name;
  CalKind kind;
  std::vector<Step> (*steps)();
  Dut (*device)();
  std::array<bool, 4> reported;
  std::array<double, 4> (*bound)(const PointTruth&);
  const char* command;
};

std::vector<Step> OnePortSteps() {
  return {{Ports(dut::Load(), dut::Load()), Match_Cal},
          {Ports(dut::Short(), dut::Load()), Short_Cal},
          {Ports(dut::Open(), dut::Load()), Open_Cal}};
}
std::vector<Step> ResponseSteps() {
  return {{Ports(dut::Load(), dut::Load()), IsoCal}, {dut::Thru(), ThruCal}};
}
std::vector<Step> EnhancedSteps() {
  return {{Ports(dut::Load(), dut::Load()), Match_Cal3},
          {Ports(dut::Short(), dut::Load()), Short_Cal3},
          {Ports(dut::Open(), dut::Load()), Open_Cal3},
          {dut::Thru(), ThruCal3},
          {Ports(dut::Load(), dut::Load()), IsoCal3}};
}
std::vector<Step> InsertableSteps() {
  return {{Ports(dut::Load(), dut::Load()), Match_Cal2},
          {Ports(dut::Short(), dut::Short()), Short_Cal2},
          {Ports(dut::Open(), dut::Open()), Open_Cal2},
          {dut::Thru(), ThruCal2},
          {Ports(dut::Load(), dut::Load()), IsoCal2}};
}
std::vector<Step> UnknownThruSteps() {
  return {{Ports(dut::Load(), dut::Short()), [] { return Match_Cal5(true); }},
          {Ports(dut::Short(), dut::Load()), [] { return Match_Cal5(false); }},
          {Ports(dut::Short(), dut::Open()), [] { return ShortOpen_Cal2(true); }},
          {Ports(dut::Open(), dut::Short()), [] { return ShortOpen_Cal2(false); }},
          {dut::Thru(100e-12, 0.2), ThruCal5}};
}
Dut MismatchedLoad() { return Ports(dut::MismatchedLoad(30, 0.4e-9, 0.3e-12), dut::Load()); }
Dut Pad() { return dut::Attenuator(6); }
Dut Filter() { return dut::LowPass(5, 2.5e9, 0.5, 60); }

class CalibratedKind : public MeasureTest, public ::testing::WithParamInterface<CalRow> {};

TEST_P(CalibratedKind, ReturnsTheDeviceTruth) {
  const CalRow& row = GetParam();
  inst().SetErrorModel(DefaultErrorModel());
  WidePlan();
  IdealKits();
  for (const Step& s : row.steps()) {
    inst().SetDut(s.connected);
    ASSERT_EQ(s.run(), StepResult::Completed);
  }
  if (row.kind == CalKind::UnknownThru) ui.backend.AnswerMsgBox(platform::ui::vbYes);  // length
  // The window marks a standard done when its step completes.
  ApplyCalSelections done{.kind = row.kind, .LoadDone = true, .ShortDone = true, .OpenDone = true,
                          .IsoDone = true, .ThruDone = true};
  ASSERT_EQ(ApplyCal(done), ApplyCalResult::Applied);
  inst().SetDut(row.device());
  inst().ClearLog();

  ASSERT_EQ(MeasureOnce(), "OK");
  EXPECT_EQ(Sent(row.command), 1);
  const auto& truth = inst().SweepTruth();
  ASSERT_EQ(truth.size(), 21u);
  for (size_t k = 0; k < truth.size(); ++k) {
    const std::array<double, 4> bound = row.bound(truth[k]);
    for (int p = 0; p < 4; ++p)
      if (row.reported[p]) {
        EXPECT_LT(std::abs(Corrected(p, k) - Truth(p, truth[k].dut)), kFloor + bound[p])
            << "parameter " << p << " point " << k + 1 << " at " << truth[k].setting.fHz;
      }
  }
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_FALSE(Sweep().SweepRunning);
  EXPECT_EQ(Sweep().SweepStatusText, "Sweep Off");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CalibratedKind,
    ::testing::Values(
        CalRow{"S11", CalKind::S11, OnePortSteps, MismatchedLoad, {true, false, false, false},
               Exact, "F"},
        CalRow{"S21", CalKind::S21, ResponseSteps, Pad, {false, true, false, false},
               ResponseBound, "F"},
        CalRow{"S11S21", CalKind::S11S21, EnhancedSteps, Filter, {true, true, false, false},
               EnhancedResponseBound, "F"},
        CalRow{"TwelveTerm", CalKind::Insertable, InsertableSteps, Filter,
               {true, true, true, true}, Exact, "A"},
        CalRow{"UnknownThru", CalKind::UnknownThru, UnknownThruSteps, Filter,
               {true, true, true, true}, Exact, "A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeasureTest, UnknownThruLeavesTheRawTransmissionsIsolationSubtracted) {
  LoadPlan(5, 1e9, 2e8);
  IdealTerms();
  SetFlags({.ut = true});
  Cal().EnhancedIsolation = 0;
  Cal().FixedIsolation = true;
  ErrorTermTable& t = Cal().ErrorTerms;
  t.EXRe().fill(0.01);
  t.EXRevIm().fill(-0.02);
  inst().SetDut(Filter());
  ASSERT_EQ(MeasureOnce(), "OK");
  const auto& truth = inst().SweepTruth();
  for (size_t k = 0; k < 5; ++k) {
    // Ideal instrument: the raw ratios are the device.
    EXPECT_LT(std::abs(Raw(kRemS21, k) - (truth[k].dut.s21 - 0.01)), kFloor);
    EXPECT_LT(std::abs(Raw(kRemS12, k) - (truth[k].dut.s12 - C(0, -0.02))), kFloor);
    EXPECT_LT(std::abs(Corrected(kRemS21, k) - Raw(kRemS21, k)), 1e-9);
  }
}

// ------------------------------------------------------------ the drivers

struct ChoiceRow {
  const char* name;
  bool calOn;
  Flags flags;
  bool raw;
  const char* result;
  const char* command;  // nullptr: no sweep
};

class DriverChoice : public MeasureTest, public ::testing::WithParamInterface<ChoiceRow> {};

TEST_P(DriverChoice, FollowsTheCalibrationInForce) {
  const ChoiceRow& row = GetParam();
  LoadPlan(5, 1e9, 2e8);
  IdealTerms();
  CalibrationState& c = Cal();
  c.CalS11 = row.flags.s11;
  c.CalS21 = row.flags.s21;
  c.Cal12Term = row.flags.twelve;
  c.CalOn = row.calOn;
  Remote().RawMode = row.raw;
  EXPECT_EQ(MeasureOnce(), row.result);
  EXPECT_EQ(Sent("F"), row.command && std::string(row.command) == "F" ? 1 : 0);
  EXPECT_EQ(Sent("A"), row.command && std::string(row.command) == "A" ? 1 : 0);
  EXPECT_FALSE(Remote().RawMode);
  EXPECT_TRUE(Sweep().SweepIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, DriverChoice,
    ::testing::Values(
        ChoiceRow{"NoCalibration", true, {}, false, "No cal", nullptr},
        ChoiceRow{"RawWithoutAppliedCal", false, {}, true, "No Calibration (Measure All)", nullptr},
        ChoiceRow{"S11DriverWithoutCalOn", false, {.s11 = true}, false,
                  "No Calibration (Measure S11)", nullptr},
        ChoiceRow{"TwoPortBeforeS11", true, {.s11 = true, .twelve = true}, false, "OK", "A"},
        ChoiceRow{"Raw", true, {.s21 = true}, true, "OK", "A"},
        ChoiceRow{"S21", true, {.s21 = true}, false, "OK", "F"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeasureTest, AveragesTheSweepsOfOneCall) {
  // Each sweep sees another device: the averages are their means.
  LoadPlan(5, 1e9, 2e8);
  IdealTerms();
  SetFlags({.s21 = true});
  Sweep().NumAverages = 3;
  int sweep = 0;
  inst().OnCommand([&](const std::string& bytes) {
    if (bytes != "F") return;
    ++sweep;
    inst().SetDut(dut::Constant({.s11 = 0.1 * sweep, .s21 = C(0.2 * sweep, -0.1), .s12 = 0, .s22 = 0}));
  });
  ASSERT_EQ(MeasureOnce(), "OK");
  inst().OnCommand(nullptr);
  EXPECT_EQ(sweep, 3);
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_LT(std::abs(Raw(kRemS11, k) - 0.2), kFloor);
    EXPECT_LT(std::abs(Raw(kRemS21, k) - C(0.4, -0.1)), kFloor);
    EXPECT_LT(std::abs(Corrected(kRemS21, k) - C(0.4, -0.1)), kFloor);
  }
  EXPECT_EQ(Remote().AveragersCreated(), 2);
}

TEST_F(MeasureTest, OneSweepCreatesNoAveragerAndNoneBelowOneStillMeasures) {
  LoadPlan(5, 1e9, 2e8);
  IdealTerms();
  SetFlags({.s11 = true});
  ASSERT_EQ(MeasureOnce(), "OK");
  EXPECT_EQ(Remote().AveragersCreated(), 0);
  // A cal file can hold 0 averages: one sweep runs all the same.
  Sweep().NumAverages = 0;
  inst().ClearLog();
  ASSERT_EQ(MeasureOnce(), "OK");
  EXPECT_EQ(Sent("F"), 1);
  EXPECT_EQ(inst().SweepTruth().size(), 5u);
}

LinkFault Stall(int sweep, size_t at, uint32_t ms) {
  LinkFault f;
  f.kind = LinkFault::kStall;
  f.sweep = sweep;
  f.at = at;
  f.ms = ms;
  return f;
}

struct StallRow {
  const char* name;
  size_t at;  // record byte of sweep 2 where nothing more arrives
};

class StallInSecondSweep : public MeasureTest, public ::testing::WithParamInterface<StallRow> {};

// At a record's boundary the queue is empty; in the middle of one, half a
// record waits on its own: both end in the time-out.
TEST_P(StallInSecondSweep, EndsWithTheTimeOutAndStartsNoThird) {
  LoadPlan(11, 1e9, 1e8);
  IdealTerms();
  SetFlags({.s21 = true});
  Sweep().NumAverages = 3;
  inst().InjectFault(Stall(inst().SweepCount() + 2, GetParam().at, 600000));
  EXPECT_EQ(MeasureOnce(), "No Response (measure S21)");
  EXPECT_EQ(Sent("F"), 2);
  EXPECT_EQ(Sent("O"), 1);  // the instrument is stopped
  EXPECT_TRUE(Link().InstrumentNotFound);
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_FALSE(Sweep().SweepRunning);
  EXPECT_EQ(Sweep().SweepStatusText, "Sweep Off");
  // The next measurement runs.
  inst().ClearLog();
  Sweep().NumAverages = 1;
  EXPECT_EQ(MeasureOnce(), "OK");
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallInSecondSweep,
                         ::testing::Values(StallRow{"AtARecord", 32}, StallRow{"MidRecord", 40}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeasureTest, RecordsOfAnAbandonedSweepNeverReachTheNext) {
  LoadPlan(11, 1e9, 1e8);
  IdealTerms();
  SetFlags({.s21 = true});
  inst().SetDut(dut::Attenuator(3));
  // The stream stops after point 4 for longer than the time-out, then
  // resumes with the rest of that sweep.
  inst().InjectFault(Stall(inst().SweepCount() + 1, 64, 5000));
  EXPECT_EQ(MeasureOnce(), "No Response (measure S21)");
  inst().SetDut(dut::Attenuator(20));
  ASSERT_EQ(MeasureOnce(), "OK");
  const auto& truth = inst().SweepTruth();
  ASSERT_EQ(truth.size(), 11u);
  for (size_t k = 0; k < 11; ++k)
    EXPECT_LT(std::abs(Corrected(kRemS21, k) - truth[k].dut.s21), kFloor) << "point " << k + 1;
}

TEST_F(MeasureTest, AShortRecordEndsTheMeasurementWithTheTimeOutText) {
  LoadPlan(11, 1e9, 1e8);
  IdealTerms();
  SetFlags({.twelve = true});
  // The last point's reverse record loses 12 bytes: more than half of it
  // waits, and the reader comes back short after the link's read time-out.
  LinkFault drop;
  drop.kind = LinkFault::kDrop;
  drop.sweep = inst().SweepCount() + 1;
  drop.at = 10 * 64 + 40;
  drop.count = 12;
  inst().InjectFault(drop);
  EXPECT_EQ(MeasureOnce(), "No Response (measure all)");
  EXPECT_EQ(Sent("O"), 1);
}

// Faults of the cable during a measurement, from the fault proxy in front of
// the simulator: the answer is "OK" with the device's truth or the
// no-response text, never "OK" with other numbers; the measurement after it,
// on a sound link, is the truth.
using testfault::Fault;
struct MeasureFaultRow {
  const char* name;
  Fault fault;
  bool mustFail;  // false: the fault may only delay the data
};
const MeasureFaultRow kMeasureFaults[] = {
    {"insertedBytes", testfault::Insert(100, "\x55\xAA\x01\x80"), true},
    {"insertedByte", testfault::Insert(37, "\x01"), true},
    {"lostBytes", testfault::Drop(100, 4), true},
    {"shortStall", testfault::Stall(100, 20), false},
    {"longStall", testfault::Stall(100, 6000), true},
    {"unplugReplug", testfault::Unplug(100, 1000), true},
};

struct MeasureKindRow {
  const char* name;
  Flags flags;
  const char* command;
  const char* noResponse;
  std::array<bool, 4> measured;  // S11, S21, S12, S22
};
const MeasureKindRow kMeasureKinds[] = {
    {"S21", {.s21 = true}, "F", "No Response (measure S21)", {false, true, false, false}},
    {"All", {.twelve = true}, "A", "No Response (measure all)", {true, true, true, true}},
};

void PrintTo(const MeasureKindRow& r, std::ostream* os) { *os << r.name; }

class ProxiedMeasure : public MeasureTest {
 protected:
  void SetUp() override {
    MeasureTest::SetUp();
    // The link opened on the simulator; open it again through the proxy.
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(&proxy);
    ASSERT_EQ(UsbOpen("KX52-86-17R"), "OK");
  }
  void ExpectTruth(const std::array<bool, 4>& measured, const char* what) {
    const auto& truth = inst().SweepTruth();
    ASSERT_EQ(truth.size(), 11u) << what;
    for (size_t k = 0; k < truth.size(); ++k)
      for (int p = 0; p < 4; ++p)
        if (measured[p]) {
          EXPECT_LT(std::abs(Corrected(p, k) - Truth(p, truth[k].dut)), kFloor)
              << what << ", parameter " << p << " point " << k + 1;
        }
  }
  FaultProxy proxy{sim};
};

class MeasureFaults
    : public ProxiedMeasure,
      public ::testing::WithParamInterface<std::tuple<MeasureKindRow, MeasureFaultRow>> {};

TEST_P(MeasureFaults, AnswerTheTruthOrNoResponseAndTheNextIsTheTruth) {
  const auto& [kind, row] = GetParam();
  LoadPlan(11, 1e9, 1e8);
  IdealTerms();
  SetFlags(kind.flags);
  inst().SetDut(dut::Attenuator(3));
  Fault fault = row.fault;
  fault.after = kind.command;
  proxy.Arm(fault);
  const std::string answer = MeasureOnce();
  EXPECT_TRUE(proxy.Fired());
  if (row.mustFail) {
    EXPECT_EQ(answer, kind.noResponse);
  } else {
    EXPECT_EQ(answer, "OK");
    ExpectTruth(kind.measured, "the measurement with the fault");
  }
  EXPECT_TRUE(Sweep().SweepIdle);

  // Whatever the cable still had to deliver has come by now.
  platform::clock::Advance(10000);
  inst().SetDut(dut::Attenuator(20));
  ASSERT_EQ(MeasureOnce(), "OK");
  ExpectTruth(kind.measured, "the next measurement");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MeasureFaults,
    ::testing::Combine(::testing::ValuesIn(kMeasureKinds), ::testing::ValuesIn(kMeasureFaults)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Faults the count cannot see, struck by the instrument's side of the link
// (the proxy holds one fault and does not corrupt): a stray byte in and a
// byte lost later in the same sweep, a stray word in and a word lost, a
// receiver word's high byte inverted. The answer is the no-response text,
// never "OK" with the shifted numbers, and the next measurement is the truth.
struct UncountedFaultRow {
  const char* name;
  LinkFault first, second;
};
void PrintTo(const UncountedFaultRow& r, std::ostream* os) { *os << r.name; }
const UncountedFaultRow kUncountedFaults[] = {
    {"byteInByteOut", {LinkFault::kInsert, 1, 100, "*", 0, 0}, {LinkFault::kDrop, 1, 300, {}, 1, 0}},
    {"wordInWordOut", {LinkFault::kInsert, 1, 100, "XX*R", 0, 0}, {LinkFault::kDrop, 1, 300, {}, 4, 0}},
    // Port 2's real word in the record at bytes 192..223.
    {"highByteOfPort2", {LinkFault::kCorrupt, 1, 192 + 27, {}, 1, 0}, {LinkFault::kCorrupt, 0, 0, {}, 1, 0}},
};

class UncountedFaults
    : public ProxiedMeasure,
      public ::testing::WithParamInterface<std::tuple<MeasureKindRow, UncountedFaultRow>> {};

TEST_P(UncountedFaults, AnswerNoResponseAndTheNextIsTheTruth) {
  const auto& [kind, row] = GetParam();
  LoadPlan(11, 1e9, 1e8);
  IdealTerms();
  SetFlags(kind.flags);
  inst().SetDut(dut::Attenuator(3));
  for (LinkFault f : {row.first, row.second}) {
    if (f.sweep == 0) continue;
    f.sweep = inst().SweepCount() + 1;
    inst().InjectFault(f);
  }
  EXPECT_EQ(MeasureOnce(), kind.noResponse);
  EXPECT_TRUE(Sweep().SweepIdle);

  platform::clock::Advance(10000);
  inst().SetDut(dut::Attenuator(20));
  ASSERT_EQ(MeasureOnce(), "OK");
  ExpectTruth(kind.measured, "the next measurement");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UncountedFaults,
    ::testing::Combine(::testing::ValuesIn(kMeasureKinds), ::testing::ValuesIn(kUncountedFaults)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// The same faults inside a block record (points at or below 900 kHz come as
// four 128-byte blocks of 16 samples): bytes shifted between a stray byte
// and a lost one, within one block or across two, and a value's high or
// third byte inverted. The count comes out right; the blocks' samples no
// longer fit their tone. Offsets are into the second point's record.
struct BlockFaultRow {
  const char* name;
  size_t first, second;  // record offsets; second 0: one fault
  LinkFault::Kind kind;  // kInsert: "*" at first, one byte lost at second
};
void PrintTo(const BlockFaultRow& r, std::ostream* os) { *os << r.name; }
const BlockFaultRow kBlockFaults[] = {
    {"byteInByteOutInOneBlock", 10, 100, LinkFault::kInsert},
    {"byteInByteOutAcrossBlocks", 100, 300, LinkFault::kInsert},
    {"highByteOfIncident", 3, 0, LinkFault::kCorrupt},
    {"thirdByteOfPort2", 384 + 8 + 2, 0, LinkFault::kCorrupt},
};

class BlockFaults
    : public ProxiedMeasure,
      public ::testing::WithParamInterface<std::tuple<MeasureKindRow, BlockFaultRow>> {};

TEST_P(BlockFaults, AnswerNoResponseAndTheNextIsTheTruth) {
  const auto& [kind, row] = GetParam();
  LoadPlan(11, 300e3, 100e3);  // points 1..7 in block form
  IdealTerms();
  SetFlags(kind.flags);
  inst().SetDut(dut::Attenuator(3));
  const size_t record = std::string(kind.command) == "A" ? 1024 : 512;
  const int sweep = inst().SweepCount() + 1;
  if (row.kind == LinkFault::kInsert) {
    inst().InjectFault({LinkFault::kInsert, sweep, record + row.first, "*", 0, 0});
    inst().InjectFault({LinkFault::kDrop, sweep, record + row.second, {}, 1, 0});
  } else {
    inst().InjectFault({LinkFault::kCorrupt, sweep, record + row.first, {}, 1, 0});
  }
  EXPECT_EQ(MeasureOnce(), kind.noResponse);
  EXPECT_TRUE(Sweep().SweepIdle);

  platform::clock::Advance(10000);
  inst().SetDut(dut::Attenuator(20));
  ASSERT_EQ(MeasureOnce(), "OK");
  ExpectTruth(kind.measured, "the next measurement");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BlockFaults,
    ::testing::Combine(::testing::ValuesIn(kMeasureKinds), ::testing::ValuesIn(kBlockFaults)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// The cable pulled and plugged in again between two measurements: the
// handle died with it, and the next measurement opens the link again before
// its sweep, so that the reopen is no fault of the sweep's.
TEST_F(MeasureTest, AReplugBetweenMeasurementsLeavesTheNextOneRight) {
  LoadPlan(11, 1e9, 1e8);
  IdealTerms();
  SetFlags({.twelve = true});
  inst().SetDut(dut::Attenuator(3));
  ASSERT_EQ(MeasureOnce(), "OK");
  sim.Unplug();
  platform::clock::Advance(1000);
  sim.Replug();
  inst().SetDut(dut::Attenuator(20));
  EXPECT_EQ(MeasureOnce(), "OK");
  const auto& truth = inst().SweepTruth();
  ASSERT_EQ(truth.size(), 11u);
  for (size_t k = 0; k < truth.size(); ++k)
    for (int p = 0; p < 4; ++p)
      EXPECT_LT(std::abs(Corrected(p, k) - Truth(p, truth[k].dut)), kFloor)
          << "parameter " << p << " point " << k + 1;
}

struct BlockRow {
  int32_t points;
  int16_t perCall;
};
class BlockLimit : public MeasureTest, public ::testing::WithParamInterface<BlockRow> {};

TEST_P(BlockLimit, IsAHundredthOfThePointsRoundedToEven) {
  LoadPlan(GetParam().points, 1e9, 1e6);
  UsbWrite("F");
  platform::clock::Advance(20000);  // the whole sweep is waiting
  Remote().PointsReceivedS11 = 0;
  int yields = 0;
  ui.backend.onDoEvents = [&] { ++yields; };
  EXPECT_EQ(RemProcessS11Block(), "OK");
  EXPECT_EQ(Remote().PointsReceivedS11, GetParam().perCall);
  EXPECT_EQ(yields, GetParam().perCall);  // one yield per point
}

INSTANTIATE_TEST_SUITE_P(Limits, BlockLimit,
                         ::testing::Values(BlockRow{101, 1}, BlockRow{250, 2}, BlockRow{350, 4}));

TEST_F(MeasureTest, AMeasureFromInsideAYieldAnswersEmpty) {
  LoadPlan(5, 1e9, 2e8);
  IdealTerms();
  SetFlags({.s11 = true});
  std::vector<std::string> inner;
  ui.backend.onDoEvents = [&] {
    if (inner.empty()) inner.push_back(MeasureOnce());
  };
  EXPECT_EQ(MeasureOnce(), "OK");
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0], "");
  EXPECT_EQ(Sent("F"), 1);
  EXPECT_EQ(Remote().PointsReceivedS11, 5);
}

TEST_F(MeasureTest, AConvertedOneDirectionMeasurementWritesOnlyWhatItMeasured) {
  LoadPlan(5, 1e9, 2e8);
  IdealTerms();
  SetFlags({.s11 = true});
  EnhancementSettings& e = Enhancement();
  e.ConvertToSysZo = true;
  e.SysZo = 75;
  CorrectedDataState& d = CorrectedData();
  for (auto* a : {&d.S21Re, &d.S12Re, &d.S22Re}) a->fill(0.25);
  inst().SetDut(MismatchedLoad());
  ASSERT_EQ(MeasureOnce(), "OK");
  const auto& truth = inst().SweepTruth();
  for (size_t k = 0; k < 5; ++k) {
    const C g = truth[k].dut.s11;
    const C z = 50.0 * (1.0 + g) / (1.0 - g);
    EXPECT_LT(std::abs(Corrected(kRemS11, k) - (z - 75.0) / (z + 75.0)), kFloor);
    EXPECT_EQ(d.S21Re[k], 0.25);
    EXPECT_EQ(d.S12Re[k], 0.25);
    EXPECT_EQ(d.S22Re[k], 0.25);
  }
  e.ConvertToSysZo = false;
  e.SysZo = 50;
}

TEST_F(MeasureTest, ReflectionAndTransmissionDelaysFollowTheReferencePlanes) {
  LoadPlan(5, 1e9, 2e8);
  IdealTerms();
  SetFlags({.twelve = true});
  RefPlaneRecord& ref = Enhancement().RefPlaneSet;
  ref.S11Length = ref.S21Length = 0.03;
  ref.S11Delay = ref.S21Delay = 0.1e-9;
  inst().SetDut(Filter());
  ASSERT_EQ(MeasureOnce(), "OK");
  const auto& truth = inst().SweepTruth();
  for (size_t k = 0; k < 5; ++k) {
    const double f = 1e9 + 2e8 * static_cast<double>(k);
    const double w = 2 * std::numbers::pi * f * 0.1e-9;
    // Phase in single precision: a few 1e-7 of the magnitude.
    EXPECT_LT(std::abs(Corrected(kRemS11, k) - truth[k].dut.s11 * std::polar(1.0, 2 * w)), kFloor);
    EXPECT_LT(std::abs(Corrected(kRemS21, k) - truth[k].dut.s21 * std::polar(1.0, w)), kFloor);
    EXPECT_LT(std::abs(Corrected(kRemS22, k) - truth[k].dut.s22), kFloor);
  }
  ref = RefPlaneRecord{};
}

// ------------------------------------------------------------------- RAW

class RawReceiversTest : public MeasureTest {
 protected:
  // 5 points above 2 GHz, where the factory correction applies; F1 and F2
  // constant, so the spline gives them back exactly.
  void Run(bool correctionsOff) {
    auto& tables = InstrumentTables().FactoryCorrectionTables;
    tables[0].fill(0.125f);    // F1 re (reverse)
    tables[1].fill(-0.0625f);  // F1 im
    tables[2].fill(-0.25f);    // F2 re (forward)
    tables[3].fill(0.5f);      // F2 im
    LoadPlan(5, 2.5e9, 5e8);
    for (auto& a : PointReaders().FacCorrPoint) a.fill(9);  // recomputed at point 1
    IdealTerms();
    SetFlags({.twelve = true});
    Link().CorrectionsOff = correctionsOff;
    inst().SetErrorModel(DefaultErrorModel());  // switch terms: a2 and a1 are not zero
    inst().SetDut(Filter());
    RawDataState& r = RawData();
    CorrectedDataState& d = CorrectedData();
    r.RawS11Re.fill(7);
    d.S22Im.fill(7);
    Remote().RawMode = true;
    ASSERT_EQ(MeasureOnce(), "OK");
    EXPECT_EQ(Sent("A"), 1);
    EXPECT_FALSE(Remote().RawMode);
    EXPECT_EQ(r.RawS11Re[2], 7);  // no raw ratio or corrected value changes
    EXPECT_EQ(d.S22Im[2], 7);
    Link().CorrectionsOff = false;
  }
  static C Rx(int receiver, size_t k) {
    const auto& rx = Remote().RawReceivers;
    return {rx[static_cast<size_t>(2 * receiver - 2)][k], rx[static_cast<size_t>(2 * receiver - 1)][k]};
  }
  // The truth's receivers in the order 1..8: forward a1, b1, a2, b2, then reverse.
  static std::array<C, 8> Want(const PointTruth& t) {
    return {t.forward.a1, t.forward.b1, t.forward.a2, t.forward.b2,
            t.reverse.a1, t.reverse.b1, t.reverse.a2, t.reverse.b2};
  }
};

TEST_F(RawReceiversTest, WithCorrectionsOffTheReceiversAreAsRead) {
  Run(true);
  const auto& truth = inst().SweepTruth();
  ASSERT_EQ(truth.size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    const auto want = Want(truth[k]);
    for (int n = 1; n <= 8; ++n)
      EXPECT_LT(std::abs(Rx(n, k) - want[static_cast<size_t>(n - 1)]), kFloor)
          << "receiver " << n << " point " << k + 1;
  }
}

TEST_F(RawReceiversTest, TheFactoryCorrectionGoesToForwardA2AndReverseA1) {
  Run(false);
  const C f1(0.125, -0.0625), f2(-0.25, 0.5);
  const auto& truth = inst().SweepTruth();
  ASSERT_EQ(truth.size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    auto want = Want(truth[k]);
    want[2] += f2 * want[3];  // forward a2 += F2 forward b2
    want[4] += f1 * want[5];  // reverse a1 += F1 reverse b1
    for (int n = 1; n <= 8; ++n)
      EXPECT_LT(std::abs(Rx(n, k) - want[static_cast<size_t>(n - 1)]), kFloor)
          << "receiver " << n << " point " << k + 1;
  }
  EXPECT_EQ(PointReaders().FacCorrPoint[FacCorrForwardRe][0], -0.25);
}

// --------------------------------------------------------- time domain

class TimeDomainTest : public MeasureTest {
 protected:
  static void Stale() { Remote().TimeDomainStale.fill(true); }
};

TEST_F(TimeDomainTest, OnlyA1024PointPlanIsTransformed) {
  for (int32_t points : {1023, 1025}) {
    Plan().NumPoints = points;
    Stale();
    const int32_t before = RemTimeDomainTransforms();
    EXPECT_EQ(RemTimeDomainS11(), 1) << points;
    EXPECT_EQ(RemTimeDomainS22(), 1) << points;
    EXPECT_EQ(RemTimeDomainTransforms(), before);
    EXPECT_TRUE(Remote().TimeDomainStale[kRemS11]);
  }
}

TEST_F(TimeDomainTest, OneParameterIsCachedAndComputingAnotherInvalidatesIt) {
  Plan().NumPoints = 1024;
  Plan().FreqStart = Plan().FreqStep = 6e9 / 1024;
  Stale();
  const int32_t start = RemTimeDomainTransforms();
  EXPECT_EQ(RemTimeDomainS11(), 0);
  EXPECT_EQ(RemTimeDomainS11(), 0);
  EXPECT_EQ(RemTimeDomainTransforms() - start, 1);
  Stale();
  EXPECT_EQ(RemTimeDomainS11(), 0);
  EXPECT_EQ(RemTimeDomainS21(), 0);
  EXPECT_EQ(RemTimeDomainS11(), 0);
  EXPECT_EQ(RemTimeDomainTransforms() - start, 4);
}

TEST_F(TimeDomainTest, AResistiveTerminationSetsTheDcTerm) {
  Plan().NumPoints = 1024;
  Plan().FreqStart = Plan().FreqStep = 6e9 / 1024;
  TimeDomainState& td = TimeDomain();
  td.TDDCMode = "Res";
  td.TDWindow = "Rect";
  for (const auto& [r, dc] : {std::pair{50.0f, 0.0}, std::pair{75.0f, 0.2}}) {
    td.TDTermR = r;
    Stale();
    ASSERT_EQ(RemTimeDomainS12(), 0);
    // Scaled by 1/1024 and halved, as every DC term is.
    EXPECT_NEAR(td.TDWorkRe[0] * 2048, dc, 1e-12) << r;
  }
  td.TDDCMode = "Auto";
}

// The transform written out term by term from its definition, on the
// pre-shifted input the routine built: DC term by "Auto", rectangular
// window, 1/1024 scaling with both ends halved, the direct sum (with the
// program's literal 6.2831853 for 2 pi) and its running sum.
std::vector<double> OracleStep(const TimeDomainState& td) {
  std::vector<double> a(1025), b(1025);
  for (int n = 1; n <= 1024; ++n) a[n] = td.TDInputRe[n], b[n] = td.TDInputIm[n];
  a[0] = std::clamp(3 * a[1] - 3 * a[2] + a[3], -1.0, 1.0);
  b[0] = 0;
  for (int n = 0; n <= 1024; ++n) a[n] /= 1024, b[n] = -b[n] / 1024;
  a[0] /= 2;
  a[1024] /= 2;
  std::vector<double> step(2049);
  double sum = 0;
  for (int k = 0; k < 2048; ++k) {
    double out = 0;
    for (int n = 0; n <= 1024; ++n) {
      const double theta = 6.2831853 * n * k / 2048;
      out += a[n] * std::cos(theta) + b[n] * std::sin(theta);
    }
    sum += out;
    step[static_cast<size_t>(k + 1)] = sum;  // knot k + 1
  }
  return step;
}

TEST_F(TimeDomainTest, AMeasuredLineGivesTheStepOfItsDelay) {
  // A harmonic plan to 6 GHz, a matched 1 ns line, an ideal instrument.
  const double df = 6e9 / 1024;
  LoadPlan(1024, df, df);
  IdealTerms();
  SetFlags({.s21 = true});
  inst().SetDut(dut::Thru(1e-9));
  ASSERT_EQ(MeasureOnce(), "OK");
  TimeDomain().TDWindow = "Rect";
  TimeDomain().TDDCMode = "Auto";

  // The default axis, -5 ns to 57.5 ns: both ends fall on knots 1 and 1025.
  ASSERT_EQ(RemTimeDomainS21(), 0);
  const TimeDomainState& td = TimeDomain();
  for (int b : {1, 300, 1024}) {  // the pre-shift: 5.09 ns of delay
    const double f = df * b;
    const C want = Corrected(kRemS21, static_cast<size_t>(b - 1)) *
                   std::polar(1.0, -2 * std::numbers::pi * f * 5.09e-9);
    EXPECT_LT(std::abs(C(td.TDInputRe[b], td.TDInputIm[b]) - want), 1e-5) << b;
  }
  const std::vector<double> step = OracleStep(td);
  // Single-precision times and values: 1e-7 of the value, and a time within
  // 1e-4 of a knot interval of the knot.
  const auto& tdr = Remote().TDResult[kRemS21];
  EXPECT_NEAR(tdr[0], step[1], 2e-5);
  EXPECT_NEAR(tdr[1023], step[1025], 2e-5);

  // On the knot grid every value is a sample of the step response.
  Plan().TimeStart = -5;
  Plan().TimeStep = 0.06103516;
  Stale();
  ASSERT_EQ(RemTimeDomainS21(), 0);
  for (size_t i = 0; i < 1024; ++i) EXPECT_NEAR(tdr[i], step[i + 1], 2e-5) << "point " << i + 1;

  // The physics: the line's step rises from 0 to 1 where the knot time,
  // scaled from its 8 MHz grid to this plan's spacing, reaches 1 ns.
  const double scale = 8e6 / df;  // knot time per true time
  for (size_t i = 0; i < 1024; ++i) {
    const double knotS = static_cast<double>(i) * 6.103516e-11 - 5e-9;
    const double trueS = (knotS + 5e-9) * scale - 5.09e-9;
    if (trueS < 1e-9 - 1.5e-9) {
      EXPECT_NEAR(tdr[i], 0, 0.1) << "point " << i + 1;
    } else if (trueS > 1e-9 + 1.5e-9) {
      EXPECT_NEAR(tdr[i], 1, 0.1) << "point " << i + 1;
    }
  }
  Plan().TimeStep = 62.5 / 1023;
}

}  // namespace
