// The kit a user loads in the selection window is the kit the calibration
// solves with: a one-port calibration on the instrument simulator whose
// standards are a non-ideal kit corrects a known device to its truth with
// that kit loaded, and misses it clearly with the ideal kit loaded instead.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../calsteps/steps_fixture.h"
#include "calibration/CalKitForm.h"
#include "calibration/applycal.h"
#include "calibration/calkit.h"
#include "kit_test_support.h"
#include "program/mainstate.h"
#include "simulator/circuits.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "tests/qt_app.h"

namespace {

namespace fs = std::filesystem;
using stepstest::C;
using kittest::Num;

constexpr double kC = 299792458;

// The lab kit: both offsets, the short's inductance, the open's fringing
// capacitance and a load that is not 50 ohms. Round values in the window's
// box units (mm, fF, pH), so that Apply takes back exactly what was loaded.
constexpr double kShortMm = 10, kOpenMm = 8;
constexpr double kShortL = 20e-12, kOpenC = 60e-15;
const simulator::OnePort kLabShort = simulator::dut::Short(kShortMm / 1000 / kC, kShortL);
const simulator::OnePort kLabOpen = simulator::dut::Open(kOpenMm / 1000 / kC, kOpenC);
const simulator::OnePort kLabLoad = simulator::dut::MismatchedLoad(56, 0.2e-9, 0.05e-12);
// The device the calibration must see through the error boxes.
const simulator::OnePort kDevice = simulator::dut::MismatchedLoad(22, 1.2e-9, 0.3e-12);

std::string LabKitText() {
  kittest::KitText t;
  t.name = "\"Lab kit\"";
  t.values = Num(kShortMm / 1000) + "," + Num(kShortMm / 1000 / kC) + "," + Num(kOpenMm / 1000) +
             "," + Num(kOpenMm / 1000 / kC) + "," + Num(kOpenC) + ",0,0,0";
  t.inductance = Num(kShortL);
  t.losses = "0,0";
  t.loadFlag = "\"True\"";
  // The load's table at the kit grid, 300 kHz to 6000.3 MHz in 30 MHz steps.
  t.loadRows = kittest::Rows([](int n) {
    const double mhz = 0.3 + 30.0 * (n - 1);
    const C g = kLabLoad(mhz * 1e6);
    return Num(mhz) + "," + Num(g.real()) + "," + Num(g.imag());
  });
  return t.Text();
}

std::string IdealKitText() {
  kittest::KitText t;
  t.name = "\"Ideal\"";
  t.values = "0,0,0,0,0,0,0,0";
  t.inductance = "0";
  t.losses = "0,0";
  return t.Text();
}

class KitCalibration : public stepstest::StepsTest {
 protected:
  static void SetUpTestSuite() {
    kxtest::App();
  }
  void SetUp() override {
    StepsTest::SetUp();
    dir_ = fs::temp_directory_path() / ("kx_kitcal_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Cal kits");
    ::setenv("KX52_DATA_DIR", dir_.c_str(), 1);
    platform::ResetModuleState<CalWindowHooksState>();
    platform::ResetModuleState<ApplyCalHooksState>();
    platform::ResetModuleState<EnhancementSettings>();
    platform::ResetModuleState<MainWindowState>();
    MainWin().SerialNumber = 7;  // names the log file Apply Cal writes
    Sweep().SweepStatusText = "Sweep Off";

    std::vector<double> f;
    for (int i = 0; i < kPoints; ++i) f.push_back(kStart + kStep * i);  // on the kit grid
    LoadPlan(f);
    SweepPlanState& p = Plan();
    p.FreqStart = kStart;
    p.FreqStep = kStep;
    p.FreqStop = kStart + kStep * (kPoints - 1);
  }
  void TearDown() override {
    ::unsetenv("KX52_DATA_DIR");
    fs::remove_all(dir_);
    StepsTest::TearDown();
  }

  fs::path WriteKit(const std::string& name, const std::string& text) const {
    const fs::path p = dir_ / "Cal kits" / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // One step with this one-port on port 1; the raw ratios it stored.
  std::vector<C> Measure(const simulator::OnePort& g, StepResult (*step)(),
                         PointArray MeasuredStandardsArrays::*re,
                         PointArray MeasuredStandardsArrays::*im) {
    inst.SetDut(simulator::dut::Reflect(g, simulator::dut::Load()));
    EXPECT_EQ(step(), StepResult::Completed);
    std::vector<C> raw;
    const MeasuredStandardsArrays& m = Cal().MeasuredStandards;
    for (int k = 0; k < kPoints; ++k) raw.emplace_back((m.*re)[k], (m.*im)[k]);
    return raw;
  }

  // Load a kit file through "Load P1 Kit" and apply the window's boxes.
  void LoadAndApply(CalKitForm& form, const fs::path& kit) {
    ui.backend.AnswerOpenFile(kit.string());
    form.Command1->click();
    form.Command4->click();
  }

  // The largest distance between the corrected device and its truth.
  double WorstError(const std::vector<C>& raw) const {
    const ErrorTermTable& t = Cal().ErrorTerms;
    double worst = 0;
    for (int k = 0; k < kPoints; ++k) {
      const C ED(t.EDRe()[k], t.EDIm()[k]), ES(t.ESRe()[k], t.ESIm()[k]);
      const C ERT(t.ERTRe()[k], t.ERTIm()[k]);
      const C corrected = (raw[k] - ED) / (ERT + ES * (raw[k] - ED));
      worst = std::max(worst, std::abs(corrected - kDevice(kStart + kStep * k)));
    }
    return worst;
  }

  static constexpr int kPoints = 10;
  static constexpr double kStart = 30.3e6, kStep = 600e6;
  fs::path dir_;
};

TEST_F(KitCalibration, TheLoadedKitIsTheOneTheSolverUses) {
  CalKitForm form;
  const fs::path lab = WriteKit("Lab.kit", LabKitText());
  const fs::path ideal = WriteKit("Ideal.kit", IdealKitText());

  // The device first, as a sweep would read it, then the lab kit's standards.
  const std::vector<C> device = Measure(kDevice, Match_Cal, &MeasuredStandardsArrays::MeasLoad1Re,
                                        &MeasuredStandardsArrays::MeasLoad1Im);
  Measure(kLabLoad, Match_Cal, &MeasuredStandardsArrays::MeasLoad1Re,
          &MeasuredStandardsArrays::MeasLoad1Im);
  Measure(kLabShort, Short_Cal, &MeasuredStandardsArrays::MeasShort1Re,
          &MeasuredStandardsArrays::MeasShort1Im);
  Measure(kLabOpen, Open_Cal, &MeasuredStandardsArrays::MeasOpen1Re,
          &MeasuredStandardsArrays::MeasOpen1Im);

  ApplyCalSelections s;
  s.kind = CalKind::S11;
  s.LoadDone = s.ShortDone = s.OpenDone = true;
  constexpr double kTolerance = 1e-4;

  LoadAndApply(form, lab);
  ASSERT_EQ(CalKit().Kit1Name, "Lab kit");
  ASSERT_TRUE(CalKit().Kit1LoadData);
  ASSERT_EQ(ApplyCal(s), ApplyCalResult::Applied);
  EXPECT_LT(WorstError(device), kTolerance);

  // The same measured standards solved with the ideal kit miss the device.
  LoadAndApply(form, ideal);
  ASSERT_EQ(CalKit().Kit1Name, "Ideal");
  ASSERT_EQ(ApplyCal(s), ApplyCalResult::Applied);
  EXPECT_GT(WorstError(device), 100 * kTolerance);
}

}  // namespace
