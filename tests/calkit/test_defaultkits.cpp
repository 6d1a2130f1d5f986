// The default kit files the program ships read back as the kits they
// describe, both as the build wrote them and as the generator writes them.
#include <gtest/gtest.h>

#include <complex>
#include <memory>

#include "calibration/calsolvers.h"
#include "calibration/kitfile.h"
#include "calibration/standards.h"
#include "kit_test_support.h"
#include "support/supportfiles.h"

namespace {

using namespace kittest;

constexpr double c0 = 299792458;

class DefaultKits : public DataFolderTest {
 protected:
  std::unique_ptr<KitFile> Kit(const std::string& file) {
    return std::make_unique<KitFile>(ReadKitFile(dir_ / "Cal kits" / file));
  }
  void SetUp() override {
    DataFolderTest::SetUp();
    written_ = support::WriteDefaultCalKits(dir_);
  }
  std::vector<fs::path> written_;
};

TEST_F(DefaultKits, TheBuildTreeHoldsTheSameFiles) {
  const fs::path built = fs::path(KX_BINARY_DIR) / "data" / "Cal kits";
  ASSERT_FALSE(written_.empty());
  for (const fs::path& p : written_) {
    SCOPED_TRACE(p.filename().string());
    ASSERT_TRUE(fs::exists(built / p.filename()));
    EXPECT_EQ(Read(built / p.filename()), Read(p));
  }
}

TEST_F(DefaultKits, IdealAndDefaultKitsHoldTheirModels) {
  const auto ideal = Kit("Ideal.kit");
  EXPECT_EQ(ideal->Name, "Ideal");
  for (double v : {double(ideal->Koff), double(ideal->Koff2), ideal->CF0, ideal->CF1, ideal->CF2,
                   ideal->CF3, ideal->ShortL, double(ideal->OffLoss1), double(ideal->OffLoss2)})
    EXPECT_EQ(v, 0);
  EXPECT_FALSE(ideal->LoadData);
  EXPECT_FALSE(ideal->ThruData);
  EXPECT_FALSE(ideal->ShortOpenFlag.value_or(true));

  // The built-in kit of the defaults.
  const auto def = Kit("Default.kit");
  EXPECT_EQ(def->Name, "Default");
  EXPECT_TRUE(def->Male);
  EXPECT_EQ(def->CF0, 2.5e-15);
  EXPECT_EQ(def->CF1, 2.9e-25);
  EXPECT_EQ(def->CF2, -1e-35);
  EXPECT_EQ(def->CF3, 2.4e-46);
  EXPECT_EQ(def->Koff, 0);
}

TEST_F(DefaultKits, TypicalKitsCarryTheirSexAndOffsetModels) {
  for (const char* file : {"Typical SMA male.kit", "Typical SMA female.kit"}) {
    SCOPED_TRACE(file);
    const auto k = Kit(file);
    EXPECT_EQ(k->Male, std::string(file).find("female") == std::string::npos);
    EXPECT_EQ(k->Koff, 0.005f);
    EXPECT_EQ(k->Koff2, 0.005f);
    // The invariant of every kit: delay = length / c.
    EXPECT_DOUBLE_EQ(k->OpenDelay, 0.005f / c0);
    EXPECT_DOUBLE_EQ(k->ShortDelay, 0.005f / c0);
    EXPECT_DOUBLE_EQ(k->CF0, 50e-15);
    EXPECT_DOUBLE_EQ(k->ShortL, 2e-12);
    EXPECT_EQ(k->OffLoss1, KitOffsetValue(2.0));
  }
}

TEST_F(DefaultKits, DataKitHoldsItsLoadAndA20mmThrough) {
  const auto k = Kit("Typical SMA with data.kit");
  ASSERT_TRUE(k->LoadData);
  ASSERT_TRUE(k->ThruData);
  // 50.5 ohm with 15 pH in series, against 50 ohm.
  for (int row : {0, 100, 200}) {
    const double f = k->MData(row, 0);
    EXPECT_NEAR(f, 300000.0 + row * 30e6, 1e3);
    const std::complex<double> z(50.5, 2 * 3.14159265358979 * f * 15e-12);
    const std::complex<double> g = (z - 50.0) / (z + 50.0);
    EXPECT_NEAR(k->MData(row, 1), g.real(), 1e-7);
    EXPECT_NEAR(k->MData(row, 2), g.imag(), 1e-7);
  }
  // A matched 20 mm line: its phase slope gives 20 mm back.
  EXPECT_NEAR(ThruLengthMm(k->TData), 20.0, 0.01);
  EXPECT_EQ(k->TData(0, 1), 0);
  EXPECT_EQ(k->TData(0, 7), 0);
}

TEST_F(DefaultKits, ShortOpenKitLoadsIntoAPortWithDerivedOffsets) {
  CalKitState& kits = CalKit();
  LoadKitIntoPort(kits, 2, dir_ / "Cal kits" / "Typical SMA short open data.kit");
  EXPECT_TRUE(kits.Kit2ShortOpenData);
  // Lossless expectation: a 5 mm short with 2 pH (0.012 mm more), and a 5 mm
  // open whose 50 fF fringing adds about Z0 C c (0.73 mm at 3 GHz).
  EXPECT_NEAR(kits.Kit2Koff2 * 1000, 5.012, 0.02);
  EXPECT_NEAR(kits.Kit2Koff * 1000, 5.729, 0.02);
  EXPECT_EQ(kits.Kit2CF0, 0);
  EXPECT_EQ(kits.Kit2ShortL, 0);
  for (int row : {0, 200}) {
    EXPECT_NEAR(std::hypot(kits.Kit2ShortData(row, 1), kits.Kit2ShortData(row, 2)), 1.0, 0.01);
    EXPECT_NEAR(std::hypot(kits.Kit2OpenData(row, 1), kits.Kit2OpenData(row, 2)), 1.0, 0.01);
  }
}

// A one-port calibration whose standards are the typical kit's: calibrated
// with the kit as models or as its measured tables, the solver finds the
// same error box.
TEST_F(DefaultKits, MeasuredKitCalibratesLikeTheModelItWasMadeFrom) {
  using Cx = std::complex<double>;
  platform::ResetModuleState<CalibrationState>();
  platform::ResetModuleState<SweepPlanState>();
  SweepPlanState& plan = Plan();
  plan.NumPoints = 101;
  plan.FreqStart = 300000;
  plan.FreqStep = 59997000;  // off the tables' 30 MHz grid
  auto box = [](double f) {
    const double w = 2 * 3.14159265358979 * f;
    return std::array<Cx, 3>{0.05 * std::polar(1.0, -w * 0.2e-9),
                             0.12 * std::polar(1.0, -w * 0.5e-9),
                             0.9 * std::polar(1.0, -w * 2e-9)};  // ED, ES, ERT
  };

  // The actual standards: the model kit's, as the solvers model a kit.
  CalKitState& kits = CalKit();
  LoadKitIntoPort(kits, 1, dir_ / "Cal kits" / "Typical SMA male.kit");
  const KitStandards truth(KitPort(kits, 1), 0, 50);
  MeasuredStandardsArrays& m = Cal().MeasuredStandards;
  for (int n = 1; n <= plan.NumPoints; ++n) {
    const double f = plan.FreqStart + plan.FreqStep * (n - 1);
    const StandardReflections g =
        truth.At({plan.FreqStart, plan.FreqStep, false}, static_cast<int16_t>(n));
    const std::array<Cx, 3> terms = box(f);
    const Cx ED = terms[0], ES = terms[1], ERT = terms[2];
    auto raw = [&](calmath::Cx s, PointArray& re, PointArray& im) {
      const Cx G(s.re, s.im);
      const Cx M = ED + ERT * G / (1.0 - ES * G);
      re[n - 1] = M.real();
      im[n - 1] = M.imag();
    };
    raw(g.load, m.MeasLoad1Re, m.MeasLoad1Im);
    raw(g.shrt, m.MeasShort1Re, m.MeasShort1Im);
    raw(g.open, m.MeasOpen1Re, m.MeasOpen1Im);
  }

  for (const char* file : {"Typical SMA male.kit", "Typical SMA short open data.kit"}) {
    SCOPED_TRACE(file);
    LoadKitIntoPort(kits, 1, dir_ / "Cal kits" / file);
    CalcOnePortTerms();
    const ErrorTermTable& t = Cal().ErrorTerms;
    for (int n : {1, 2, 50, 101}) {
      SCOPED_TRACE(n);
      const auto [ED, ES, ERT] = box(plan.FreqStart + plan.FreqStep * (n - 1));
      EXPECT_LT(std::abs(Cx(t.EDRe()[n - 1], t.EDIm()[n - 1]) - ED), 1e-4);
      EXPECT_LT(std::abs(Cx(t.ESRe()[n - 1], t.ESIm()[n - 1]) - ES), 1e-4);
      EXPECT_LT(std::abs(Cx(t.ERTRe()[n - 1], t.ERTIm()[n - 1]) - ERT), 1e-4);
    }
  }
}

}  // namespace
