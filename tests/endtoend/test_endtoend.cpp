// The instrument end to end, once per calibration kind, through the
// program's windows: a plan typed into the calibration window and applied,
// every standard of the kind measured from its button on the simulator, the
// calibration applied, START run for two sweeps on the main window, and the
// corrected S-parameters of the simulator's device under test compared with
// the device's own S-parameters.
//
// Tolerance. Noise is off, so what remains is the receivers' quantisation:
// at bandwidth index 3 a reading is 8 samples of 1/32000 (the firmware's
// counts per unit), half a count is 2e-6 of a receiver reading near 0.8, so
// a raw ratio is good to about 1e-5. The corrections divide by tracking
// terms near 1 and by match factors (1 - ES S) of at most about 1.5, and the
// standards carry the same quantisation into the terms: a few 1e-5 at most.
// kFloor is 1e-4 in linear magnitude. Kinds whose error model is incomplete
// (response, enhanced response) get their model error on top, bounded per
// point from the simulator's error terms (the functions below).
//
// Negative control: each kind is first applied with one thing the user can
// get wrong (a wrong kit, kits on the wrong ports, the thru's data missing,
// the isolation skipped); that calibration must miss the truth by far more
// than the tolerance. Then the same step data are applied right.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "endtoend_fixture.h"
#include "tests/calbounds.h"
#include "tests/oracle.h"

namespace endtoend {
namespace {

namespace ui = platform::ui;
using std::abs;

constexpr double kFloor = 1e-4;
constexpr double kPi = std::numbers::pi;

Complex Phasor(double f, double delayS, double phase = 0) {
  return std::polar(1.0, phase - 2 * kPi * f * delayS);
}
double Db(double db) { return std::pow(10.0, db / 20); }

// ------------------------------------------------------------ instruments
// The default instrument with -50 dB of leakage, so that the isolation
// steps have something to remove.
ErrorBoxes WithLeakage(ErrorBoxes e, double f) {
  e.leakageForward = Db(-50) * Phasor(f, 1.2e-9, 0.5);
  e.leakageReverse = Db(-52) * Phasor(f, 1.4e-9, -1.1);
  return e;
}
ErrorModel LeakyInstrument() {
  return {"default, -50 dB leakage",
          [](double f) { return WithLeakage(DefaultErrorModel().at(f), f); }};
}
// The response kinds cannot correct the port-2 load match; with the port-2
// bridge match and the switch term 40 dB better than the default, the
// model error stays small enough for the bound below to mean something.
ErrorModel QuietPort2Instrument() {
  return {"default, quiet port 2, -50 dB leakage", [](double f) {
            ErrorBoxes e = WithLeakage(DefaultErrorModel().at(f), f);
            e.sourceMatch2 *= 0.01;
            e.switchForward *= 0.01;
            return e;
          }};
}

// --------------------------------------------------------- devices under test
// A 75-ohm-ish termination with lead inductance and pad capacitance.
Dut MismatchedLoad() {
  return dut::Reflect(dut::MismatchedLoad(27, 0.9e-9, 0.35e-12), dut::Load());
}
// A matched 20 dB pad and a lossy 50-ohm line.
Dut PadAndLine() {
  const double k = Db(20);
  return dut::Network("20 dB pad and line",
                      {{.kind = Element::kShunt, .r = 50 * (k + 1) / (k - 1)},
                       {.kind = Element::kSeries, .r = 50 * (k * k - 1) / (2 * k)},
                       {.kind = Element::kShunt, .r = 50 * (k + 1) / (k - 1)},
                       {.kind = Element::kLine, .z0 = 50, .delayS = 0.35e-9, .lossDbAt1GHz = 0.6}});
}
// An asymmetric mismatched two-port: series R-L, a 38-ohm line, shunt C and a 6 dB pad.
Dut MismatchedNetwork() {
  const double k = Db(6);
  return dut::Network("mismatched network",
                      {{.kind = Element::kSeries, .r = 12, .l = 0.7e-9},
                       {.kind = Element::kLine, .z0 = 38, .delayS = 0.15e-9, .lossDbAt1GHz = 0.3},
                       {.kind = Element::kShunt, .c = 0.4e-12},
                       {.kind = Element::kShunt, .r = 50 * (k + 1) / (k - 1)},
                       {.kind = Element::kSeries, .r = 50 * (k * k - 1) / (2 * k)},
                       {.kind = Element::kShunt, .r = 50 * (k + 1) / (k - 1)}});
}
// Amplifier-like: gain with a roll-off forward, -28 dB reverse, a
// mismatched input and output. No two parameters are alike.
Dut Amplifier() {
  const Dut input = dut::Network("input", {{.kind = Element::kSeries, .r = 8, .l = 0.6e-9},
                                           {.kind = Element::kShunt, .c = 0.9e-12}});
  const OnePort output = dut::MismatchedLoad(35, 0.4e-9, 0.5e-12);
  return {"amplifier", [input, output](double f) {
            SParams s;
            s.s11 = input.at(f).s11;
            s.s21 = 2.2 / Complex(1, f / 4e9) * Phasor(f, 0.45e-9);
            s.s12 = 0.04 * Phasor(f, 0.3e-9, 0.7);
            s.s22 = output(f);
            return s;
          }};
}

// ------------------------------------------------------------------ thrus
Dut FlushThru() { return dut::Thru(); }
// The one-kit kind's characterised adapter: two line sections, slightly off 50 ohms.
Dut AdapterThru() { return dut::SteppedLine({{45, 30e-12}, {55, 40e-12}}, 0.2); }
// An unknown thru of about 31 mm.
Dut UnknownThru() { return dut::SteppedLine({{50, 60e-12}, {62, 45e-12}}, 0.3); }
constexpr double kUnknownThruDelayS = 105e-12;

// ------------------------------------------------------------------ kits
// Kit A's load is a characterised 53-ohm one; kit B's is ideal.
const KitDef kKitA{.name = "A",
                   .openDelayS = 29e-12,
                   .openCapF = 42e-15,
                   .shortDelayS = 31e-12,
                   .shortL = 6e-12,
                   .loadOhms = 53,
                   .loadL = 25e-12};
const KitDef kKitB{.name = "B", .openDelayS = 18e-12, .openCapF = 25e-15, .shortDelayS = 21e-12};
const KitDef kIdealKit{.name = "ideal"};

// -------------------------------------------------------- model-error bounds
// Allowed model error of S11, S21, S12, S22 at a point, from the
// simulator's terms there (ES, EL: forward source and load match).
using Bound = std::array<double, 4> (*)(const PointTruth&);

using kxtest::bounds::EnhancedResponseBound;
using kxtest::bounds::Exact;
using kxtest::bounds::ResponseBound;

// ------------------------------------------------------------------ rows
enum class Spoil { WrongKit, SwappedKits, NoThruData, NoIsolation };

// The state Apply Cal leaves for a kind (its row of the calibration-state table).
struct KindState {
  const char* panel3;
  const char* CalTypeWord;
  bool CalS11, CalS21, CalS11S21, Cal12Term, CalUnknownThru;
};

struct KindRow {
  const char* name;
  CalKind kind;
  ErrorModel (*instrument)();
  Dut (*device)();
  std::vector<Standard> standards;
  std::array<bool, 4> reported;  // S11, S21, S12, S22
  KindState state;
  KitDef kit1 = kKitA;
  KitDef kit2 = kKitA;  // the insertable kind's port-2 kit; the others use kit 1 on both ports
  Dut (*thru)() = FlushThru;
  bool thruTable = false;  // the kit's characterised thru is installed
  Bound bound = Exact;
  Spoil spoil = Spoil::WrongKit;
  bool skrf = false;  // also corrected by scikit-rf from the same raw readings
};

using S = Standard;
const KindRow kRows[] = {
    {.name = "S11",
     .kind = CalKind::S11,
     .instrument = DefaultErrorModel,
     .device = MismatchedLoad,
     .standards = {S::Load, S::Short, S::Open},
     .reported = {true, false, false, false},
     .state = {"S11 Cal", "S11", true, false, false, false, false}},
    {.name = "S21",
     .kind = CalKind::S21,
     .instrument = QuietPort2Instrument,
     .device = PadAndLine,
     .standards = {S::Isolation, S::Thru},
     .reported = {false, true, false, false},
     .state = {"S21 Cal", "S21", false, true, false, false, false},
     .bound = ResponseBound,
     .spoil = Spoil::NoIsolation},
    {.name = "S11S21",
     .kind = CalKind::S11S21,
     .instrument = QuietPort2Instrument,
     .device = MismatchedNetwork,
     .standards = {S::Load, S::Short, S::Open, S::Thru},
     .reported = {true, true, false, false},
     .state = {"S11+S21 Cal", "both", false, false, true, false, false},
     .bound = EnhancedResponseBound},
    {.name = "InsertableTwoKits",
     .kind = CalKind::Insertable,
     .instrument = LeakyInstrument,
     .device = Amplifier,
     .standards = {S::Load, S::Short, S::Open, S::Thru, S::Isolation},
     .reported = {true, true, true, true},
     .state = {"12 Term Cal", "All", false, false, false, true, false},
     .kit2 = kKitB,
     .spoil = Spoil::SwappedKits,
     .skrf = true},
    {.name = "NonInsertableOneKit",
     .kind = CalKind::NonInsertable,
     .instrument = LeakyInstrument,
     .device = Amplifier,
     .standards = {S::Load, S::Short, S::Isolation, S::Thru},
     .reported = {true, true, true, true},
     .state = {"12 Term Cal", "All", false, false, false, true, false},
     .thru = AdapterThru,
     .thruTable = true,
     .spoil = Spoil::NoThruData},
    {.name = "NonInsertableUnknownThru",
     .kind = CalKind::UnknownThru,
     .instrument = DefaultErrorModel,
     .device = Amplifier,
     .standards = {S::Load, S::Short, S::Thru},
     .reported = {true, true, true, true},
     .state = {"12 Term Cal (U/T)", "All", false, false, false, true, true},
     .thru = UnknownThru},
};

void PrintTo(const KindRow& row, std::ostream* os) { *os << row.name; }

// scikit-rf's TwelveTerm (Debian's python3-scikit-rf, run by /usr/bin/python3
// through the solver tests' oracle script) on the raw readings the steps and
// the sweep took: the standards as connected, a flush thru, the isolation.
// Returns per point the corrected S11, S12, S21, S22.
std::vector<std::array<Complex, 4>> ScikitRfTwelveTerm(const CalibrationState& steps,
                                                       const KitDef& kit1, const KitDef& kit2) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("endtoend_skrf_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path in = dir / "in.txt", out = dir / "out.txt";
  {
    std::ofstream f(in);
    f << std::setprecision(17);
    const MeasuredStandardsArrays& m = steps.MeasuredStandards;
    const ErrorTermTable& t = steps.ErrorTerms;
    const RawDataState& r = RawData();
    auto at = [](const PointArray& re, const PointArray& im, int i) {
      return Complex(re[i], im[i]);
    };
    for (int i = 0; i < Plan().NumPoints; ++i) {
      const double fHz = Plan().FreqStart + Plan().FreqStep * i;
      const Complex row[] = {kit1.Open()(fHz),
                             kit1.Short()(fHz),
                             kit1.Load()(fHz),
                             at(m.MeasOpen1Re, m.MeasOpen1Im, i),
                             at(m.MeasShort1Re, m.MeasShort1Im, i),
                             at(m.MeasLoad1Re, m.MeasLoad1Im, i),
                             kit2.Open()(fHz),
                             kit2.Short()(fHz),
                             kit2.Load()(fHz),
                             at(m.MeasOpen2Re, m.MeasOpen2Im, i),
                             at(m.MeasShort2Re, m.MeasShort2Im, i),
                             at(m.MeasLoad2Re, m.MeasLoad2Im, i),
                             at(t.EXRe(), t.EXIm(), i),
                             at(t.EXRevRe(), t.EXRevIm(), i),
                             at(m.MeasThruS11Re, m.MeasThruS11Im, i),
                             at(t.ETTRevRe(), t.ETTRevIm(), i),
                             at(t.ETTRe(), t.ETTIm(), i),
                             at(m.MeasThruS22Re, m.MeasThruS22Im, i),
                             0,
                             1,
                             1,
                             0,  // the flush thru
                             at(r.RawS11Re, r.RawS11Im, i),
                             at(r.RawS12Re, r.RawS12Im, i),
                             at(r.RawS21Re, r.RawS21Im, i),
                             at(r.RawS22Re, r.RawS22Im, i)};
      f << fHz;
      for (const Complex& v : row) f << ' ' << v.real() << ' ' << v.imag();
      f << '\n';
    }
  }
  std::vector<std::array<Complex, 4>> result;
  for (const auto& v : RunOracle("calibration/skrf_cal_oracle.py", "twelveterm", in, out)) {
    if (v.size() != 14) break;  // ten terms, then the device
    result.push_back({v[10], v[11], v[12], v[13]});
  }
  EXPECT_EQ(result.size(), static_cast<size_t>(Plan().NumPoints)) << "oracle output " << out;
  std::filesystem::remove_all(dir);
  return result;
}

class KindTest : public EndToEndTest {
 protected:
  void InstallKits(const KindRow& row) {
    InstallKit(1, row.kit1);
    InstallKit(2, row.kit2);
    if (row.thruTable) InstallThruTable(thru);
  }

  void MakeMistake(const KindRow& row) {
    switch (row.spoil) {
      case Spoil::WrongKit:
        InstallKit(1, kIdealKit);
        InstallKit(2, kIdealKit);
        break;
      case Spoil::SwappedKits:
        InstallKit(1, row.kit2);
        InstallKit(2, row.kit1);
        break;
      case Spoil::NoThruData:
        CalKit().KitThruData = false;
        break;
      case Spoil::NoIsolation:
        // As if the isolation button had not been clicked.
        CalWindow().IsoDone = false;
        dialogs.AnswerMsgBox(ui::vbYes);  // "Isolation Not Done. Continue?"
        break;
    }
  }

  // The worst ratio of error to tolerance over the points and reported
  // parameters of the last sweep; with `check` every excess also fails.
  double WorstRatio(const KindRow& row, bool check) {
    const auto& truth = inst.SweepTruth();
    EXPECT_EQ(truth.size(), static_cast<size_t>(Plan().NumPoints));
    const CorrectedDataState& d = CorrectedData();
    const std::array<const PointArray*, 8> arrays = {&d.S11Re, &d.S11Im, &d.S21Re, &d.S21Im,
                                                     &d.S12Re, &d.S12Im, &d.S22Re, &d.S22Im};
    static constexpr const char* kNames[] = {"S11", "S21", "S12", "S22"};
    double worst = 0;
    for (size_t k = 0; k < truth.size(); ++k) {
      const SParams& s = truth[k].dut;
      const Complex want[4] = {s.s11, s.s21, s.s12, s.s22};
      const std::array<double, 4> bound = row.bound(truth[k]);
      for (int p = 0; p < 4; ++p) {
        if (!row.reported[p]) continue;
        const Complex got((*arrays[2 * p])[k], (*arrays[2 * p + 1])[k]);
        // A NaN or an infinity is an error larger than any tolerance.
        const double err = std::isfinite(abs(got - want[p])) ? abs(got - want[p]) : HUGE_VAL;
        const double tol = kFloor + bound[p];
        worst = std::max(worst, err / tol);
        if (check && err > tol) {
          ADD_FAILURE() << kNames[p] << " at point " << k + 1 << " (" << truth[k].setting.fHz / 1e6
                        << " MHz): " << got << ", truth " << want[p] << ", error " << err << " > "
                        << tol;
          return worst;
        }
      }
    }
    return worst;
  }
};

class EveryKind : public KindTest, public ::testing::WithParamInterface<KindRow> {};

TEST_P(EveryKind, CorrectedDeviceEqualsItsTruth) {
  const KindRow& row = GetParam();
  inst.SetErrorModel(row.instrument());
  port1 = row.kit1;
  port2 = row.kind == CalKind::Insertable ? row.kit2 : row.kit1;
  thru = row.thru();

  // The first visit to the calibration window: the plan, the kind, every
  // standard, and "Apply Cal" with the mistake made.
  std::unique_ptr<CalibrationState> stepData;
  std::array<bool, 5> done{};
  AtCalibrationWindow([&](Calibration& c) {
    // 51 points from 300 kHz to 6 GHz, 0 dBm: the first point is below
    // 900 kHz and comes in block form.
    EnterPlan(c, "0.3", "6000", 0, "0");
    ASSERT_TRUE(Plan().SweepLoaded);
    ASSERT_EQ(Plan().NumPoints, 51);
    EXPECT_EQ(Plan().FreqStep, 119994000);  // Int(5999.7 MHz / 50 / 10 Hz + 0.5) * 10 Hz
    EXPECT_EQ(Plan().PointLowFreq[0], 1);
    EXPECT_EQ(Plan().PointLowFreq[1], 0);
    EXPECT_EQ(Plan().IFBWIndex, kIfbwIndex);
    EXPECT_EQ(Panel(7), "Pts: 51");
    // The kits follow the plan (their tables' rows are plan points).
    InstallKits(row);

    QRadioButton* option = c.*OptionOf(row.kind);
    option->click();
    ASSERT_TRUE(option->isChecked());
    for (Standard s : row.standards) {
      MeasureStandard(c, row.kind, s);
      if (HasFatalFailure()) return;
    }
    const CalWindowState& w = CalWindow();
    done = {w.LoadDone, w.ShortDone, w.OpenDone, w.IsoDone, w.ThruDone};
    stepData = std::make_unique<CalibrationState>(Cal());
    inst.SetDut(row.device());

    // The mistake first: it must show.
    MakeMistake(row);
    if (row.kind == CalKind::UnknownThru) dialogs.AnswerMsgBox(ui::vbYes);  // the length
    c.App_Cal->click();
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(stepData);
  ASSERT_EQ(LogLines().size(), 1u) << "the first Apply Cal did not apply";
  Sweep(row.kind, 1);
  const double mistaken = WorstRatio(row, false);
  RecordProperty("mistaken_error_to_tolerance", std::to_string(mistaken));
  EXPECT_GT(mistaken, 10) << "the mistaken calibration passes as well";

  // The same standards, applied right on a second visit.
  Cal() = *stepData;
  CalWindowState& cw = CalWindow();
  std::tie(cw.LoadDone, cw.ShortDone, cw.OpenDone, cw.IsoDone, cw.ThruDone) =
      std::tuple(done[0], done[1], done[2], done[3], done[4]);
  InstallKits(row);
  AtCalibrationWindow([&](Calibration& c) {
    if (row.kind == CalKind::UnknownThru) dialogs.AnswerMsgBox(ui::vbYes);
    c.App_Cal->click();
    // The window is ready for the next calibration of the kind.
    for (Standard s : row.standards)
      EXPECT_FALSE((c.*ButtonOf(s))->text().endsWith(" *"))
          << (c.*ButtonOf(s))->text().toStdString();
  });
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 2u) << "the second Apply Cal did not apply";

  // The state of the kind.
  const CalibrationState& cal = Cal();
  const KindState& want = row.state;
  EXPECT_EQ(Panel(3), want.panel3);
  EXPECT_EQ(Panel(4), "P1 Level: 0dBm");
  EXPECT_TRUE(cal.CalOn);
  EXPECT_EQ(cal.CalS11, want.CalS11);
  EXPECT_EQ(cal.CalS21, want.CalS21);
  EXPECT_EQ(cal.CalS11S21, want.CalS11S21);
  EXPECT_EQ(cal.Cal12Term, want.Cal12Term);
  EXPECT_EQ(cal.CalUnknownThru, want.CalUnknownThru);
  EXPECT_EQ(cal.CalTypeWord, want.CalTypeWord);
  EXPECT_FALSE(cal.CalInterpolated);
  EXPECT_EQ(cal.CalPlan.CalFreqStart, Plan().FreqStart);
  EXPECT_EQ(cal.CalPlan.CalFreqStep, Plan().FreqStep);
  EXPECT_EQ(cal.CalPlan.CalNumPoints, Plan().NumPoints);
  EXPECT_FALSE(cw.LoadDone || cw.ShortDone || cw.OpenDone || cw.IsoDone || cw.ThruDone);
  if (row.kind != CalKind::S11) {
    EXPECT_TRUE(cal.ThruMeasured);
  }
  if (row.kind == CalKind::UnknownThru) {  // the estimate the user confirmed
    EXPECT_NEAR(CalSteps().UnknownThruLength, kUnknownThruDelayS * kC0 * 1000, 1.0);
  }
  EXPECT_EQ(log.back().rfind("Cal complete: " + std::string(want.panel3) + " - Sweep Off. ", 0), 0u)
      << log.back();

  panel5.clear();
  Sweep(row.kind, 2);
  const double worst = WorstRatio(row, true);
  RecordProperty("worst_error_to_tolerance", std::to_string(worst));

  if (row.skrf) {
    // The oracle's standards are the simulator's own; ours are the kit
    // models, whose offsets turn with a single-precision phase and whose
    // load is a single-precision table: some 1e-8 apart.
    const auto oracle = ScikitRfTwelveTerm(*stepData, port1, port2);
    const CorrectedDataState& d = CorrectedData();
    static constexpr const char* kOrder[] = {"S11", "S12", "S21", "S22"};
    for (size_t i = 0; i < oracle.size(); ++i) {
      const Complex got[4] = {{d.S11Re[i], d.S11Im[i]},
                              {d.S12Re[i], d.S12Im[i]},
                              {d.S21Re[i], d.S21Im[i]},
                              {d.S22Re[i], d.S22Im[i]}};
      for (int p = 0; p < 4; ++p)
        EXPECT_LT(abs(got[p] - oracle[i][p]), 1e-6) << kOrder[p] << " at point " << i + 1 << ": "
                                                    << got[p] << ", scikit-rf " << oracle[i][p];
    }
  }

  EXPECT_EQ(Panel(3), want.panel3);  // no overload warning took its place
  ASSERT_FALSE(panel5.empty());
  EXPECT_EQ(panel5.front(), "SWEEP ON");
  EXPECT_EQ(panel5.back(), "Sweep Off");
  EXPECT_TRUE(::Sweep().SweepIdle);
  for (const ui::ShownDialog& d : dialogs.Shown())
    EXPECT_TRUE(d.style != ui::vbExclamation && d.style != ui::vbCritical)
        << "\"" << d.prompt << "\" (" << d.title << ")";
  EXPECT_EQ(dialogs.PendingReplies(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The one-kit kind with the isolation measured before the thru: the thru
// step keeps the flag that says the isolation was measured, and the solve
// keeps that isolation instead of loading the stored one (which this kind's
// steps never write; a marker here).
TEST_F(KindTest, OneKitIsolationBeforeTheThruSurvivesToTheSolve) {
  inst.SetErrorModel(LeakyInstrument());
  port1 = port2 = kKitA;
  thru = AdapterThru();
  std::vector<Complex> isolation;
  AtCalibrationWindow([&](Calibration& c) {
    EnterPlan(c, "0.3", "6000", 0, "0");
    ASSERT_TRUE(Plan().SweepLoaded);
    InstallKit(1, kKitA);
    InstallKit(2, kKitA);
    InstallThruTable(thru);
    c.Option7->click();
    ErrorTermTable& t = Cal().ErrorTerms;
    for (int i = 0; i < Plan().NumPoints; ++i) t.EXStoredRe()[i] = t.EXStoredIm()[i] = 0.25;
    for (Standard s : {Standard::Load, Standard::Short, Standard::Isolation}) {
      MeasureStandard(c, CalKind::NonInsertable, s);
      if (HasFatalFailure()) return;
    }
    for (int i = 0; i < Plan().NumPoints; ++i) isolation.emplace_back(t.EXRe()[i], t.EXIm()[i]);
    MeasureStandard(c, CalKind::NonInsertable, Standard::Thru);
    EXPECT_TRUE(Cal().FixedIsolation);
    c.App_Cal->click();
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Cal().Cal12Term);
  const ErrorTermTable& t = Cal().ErrorTerms;
  ASSERT_EQ(isolation.size(), static_cast<size_t>(Plan().NumPoints));
  for (size_t i = 0; i < isolation.size(); ++i) {
    EXPECT_EQ(Complex(t.EXRe()[i], t.EXIm()[i]), isolation[i]) << "point " << i + 1;
    // What was measured is the instrument's -50 dB leakage, not the marker.
    EXPECT_LT(abs(isolation[i]), 0.01) << "point " << i + 1;
  }
}

// The S11 + S21 kind on the instrument's own load match, not quietened. The
// solver and the loop share one exact one-path model, so the calibration's
// own thru, measured again, reads 1 to rounding (the same readings as in the
// step; a first-order model would read 1 - (ES EL)^2). A reflective device
// then meets its truth within what the uncorrectable load match leaves.
TEST_F(KindTest, EnhancedResponseThruReadsOneAndOnlyTheLoadMatchRemains) {
  const KindRow row{.name = "S11S21DefaultMatch",
                    .kind = CalKind::S11S21,
                    .instrument = DefaultErrorModel,
                    .device = MismatchedNetwork,
                    .standards = {S::Load, S::Short, S::Open, S::Thru},
                    .reported = {true, true, false, false},
                    .state = {},
                    .bound = EnhancedResponseBound};
  inst.SetErrorModel(row.instrument());
  port1 = port2 = row.kit1;
  thru = FlushThru();
  AtCalibrationWindow([&](Calibration& c) {
    EnterPlan(c, "0.3", "6000", 0, "0");
    ASSERT_TRUE(Plan().SweepLoaded);
    InstallKits(row);
    c.Option6->click();
    for (Standard s : row.standards) {
      MeasureStandard(c, row.kind, s);
      if (HasFatalFailure()) return;
    }
    c.App_Cal->click();
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Cal().CalS11S21);

  inst.SetDut(FlushThru());
  Sweep(row.kind, 1);
  const CorrectedDataState& d = CorrectedData();
  double worstEsEl = 0;
  for (int i = 0; i < Plan().NumPoints; ++i) {
    const Complex s21(d.S21Re[i], d.S21Im[i]);
    EXPECT_LT(abs(s21 - 1.0), 1e-9) << "point " << i + 1 << ": " << s21;
    const TwelveTerm w = ToTwelveTerm(inst.SweepTruth()[static_cast<size_t>(i)].error);
    worstEsEl = std::max(worstEsEl, abs(w.esf * w.elf));
  }
  // The control: the first-order model's miss, (ES EL)^2, is far above 1e-9.
  EXPECT_GT(worstEsEl * worstEsEl, 1e-5);

  inst.SetDut(row.device());
  Sweep(row.kind, 1);
  const double worst = WorstRatio(row, true);
  RecordProperty("worst_error_to_tolerance", std::to_string(worst));
}

// A load connected again where the short was asked for makes the S11 kind
// "complete" (a matched pad would read 0 dB everywhere). Apply Cal asks
// first: No keeps the calibration in force and logs nothing, Yes applies.
// The receivers' noise is on, as at a bench: the good calibration of the
// first pass must not be questioned.
TEST_F(KindTest, LoadInPlaceOfTheShortIsQuestioned) {
  const KindRow& row = kRows[0];
  ASSERT_EQ(row.kind, CalKind::S11);
  inst.SetErrorModel(row.instrument());
  inst.SetNoise(true);
  port1 = port2 = row.kit1;
  const std::string question =
      "The measured standards are too alike: check the connections. Apply anyway?";
  struct Pass {
    const char* name;
    bool loadForShort;
    int answer;  // 0: no question
    bool applied;
  };
  for (const Pass& pass : {Pass{"good", false, 0, true}, Pass{"declined", true, ui::vbNo, false},
                           Pass{"applied anyway", true, ui::vbYes, true}}) {
    SCOPED_TRACE(pass.name);
    Cal().CalS11 = false;
    const size_t shownBefore = dialogs.Shown().size();
    AtCalibrationWindow([&](Calibration& c) {
      EnterPlan(c, "0.3", "6000", 0, "0");
      ASSERT_TRUE(Plan().SweepLoaded);
      InstallKits(row);
      c.Option3->click();
      MeasureStandard(c, row.kind, Standard::Load);
      if (pass.loadForShort) {
        dialogs.onPrompt = [&](const std::string&) {
          Arrange(inst, BenchSetup::kPort1Load, Kit(), dut::Thru());
        };
        c.S_Cal->click();
        dialogs.onPrompt = nullptr;
      } else {
        MeasureStandard(c, row.kind, Standard::Short);
      }
      MeasureStandard(c, row.kind, Standard::Open);
      if (pass.answer) dialogs.AnswerMsgBox(pass.answer);
      c.App_Cal->click();
      if (c.isVisible()) c.Cls_Cal->click();
    });
    ASSERT_FALSE(HasFatalFailure());
    int asked = 0;
    for (size_t k = shownBefore; k < dialogs.Shown().size(); ++k)
      if (dialogs.Shown()[k].prompt == question) ++asked;
    EXPECT_EQ(asked, pass.answer ? 1 : 0);
    EXPECT_EQ(Cal().CalS11, pass.applied);
  }
  std::ifstream in(dataDir / "4711-log.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t lines = 0;
  for (size_t at = log.find("Cal complete: S11 Cal"); at != std::string::npos;
       at = log.find("Cal complete: S11 Cal", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << log;
}

}  // namespace
}  // namespace endtoend
