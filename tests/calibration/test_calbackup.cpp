// The term backup: copy and restore are identities on the same plan, and the
// re-interpolation carries the backed-up terms onto another plan.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "calibration/calbackup.h"
#include "link/pointreaders.h"
#include "link/tables.h"
#include "platform/rterror.h"
#include "platform/state.h"
#include "state/calstate.h"
#include "state/sweepplan.h"

namespace {

// A smooth term value: term k at frequency f, of order 1.
double TermValue(int k, double f) { return std::cos(2 * M_PI * f * 0.1e-9 + 0.3 * k) + 0.01 * k; }

class Backup : public testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<PointReaderState>();
    platform::ResetModuleState<InstrumentTablesState>();
    // A factory normalisation of 0.5 + j0.25 above 2 GHz, so a recomputed
    // FacNormPoint tells itself from a copied one.
    auto& t = InstrumentTables().FactoryCorrectionTables;
    t[4].fill(0.5f);
    t[5].fill(0.25f);
  }
  static void SetPlan(double start, double stop, int n) {
    SweepPlanState& p = Plan();
    p.FreqStart = start;
    p.FreqStop = stop;
    p.NumPoints = n;
    p.FreqStep = (stop - start) / (n - 1);
  }
  static double F(int i) { return Plan().FreqStart + Plan().FreqStep * i; }
  static void FillTerms() {
    for (int k = 0; k < term::kCount; ++k)
      for (int i = 0; i < Plan().NumPoints; ++i) Cal().ErrorTerms[k][i] = TermValue(k, F(i));
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < Plan().NumPoints; ++i) PointReaders().FacNormPoint[k][i] = 100 + k;
  }
};

TEST_F(Backup, CopyThenRestoreGivesTheSameTermsAndPlan) {
  SetPlan(10e6, 6e9, 201);
  FillTerms();
  Cal().ErrorTermsBackup[7][201] = -5;  // beyond the plan
  CopyTerms();
  const auto terms = std::make_unique<ErrorTermTable>(Cal().ErrorTerms);
  const CalPlanRecord& cp = Cal().CalPlan;
  EXPECT_EQ(cp.CalFreqStart, 10e6);
  EXPECT_EQ(cp.CalFreqStop, 6e9);
  EXPECT_EQ(cp.CalFreqStep, Plan().FreqStep);
  EXPECT_EQ(cp.CalNumPoints, 201);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Cal().ErrorTermsBackup[kBackupFacNormPoint + k][200], 100 + k);
  EXPECT_EQ(Cal().ErrorTermsBackup[7][201], -5);

  const double step = Plan().FreqStep;
  SetPlan(1e9, 2e9, 51);
  for (int k = 0; k < term::kCount; ++k) Cal().ErrorTerms[k].fill(7);
  RestoreTerms();
  EXPECT_EQ(Plan().FreqStart, 10e6);
  EXPECT_EQ(Plan().FreqStop, 6e9);
  EXPECT_EQ(Plan().FreqStep, step);
  EXPECT_EQ(Plan().NumPoints, 201);
  for (int k = 0; k < term::kCount; ++k)
    for (int i = 0; i < 201; ++i) ASSERT_EQ(Cal().ErrorTerms[k][i], (*terms)[k][i]) << k << " " << i;
  // FacNormPoint is recomputed for the plan, not copied back.
  const auto& norm = PointReaders().FacNormPoint;
  for (int i = 0; i < 201; ++i) {
    EXPECT_EQ(norm[FacNormS21Re][i], F(i) >= 2e9 ? 0.5 : 1) << i;
    EXPECT_EQ(norm[FacNormS12Im][i], F(i) >= 2e9 ? 0.25 : 0) << i;
  }
}

TEST_F(Backup, RestoreRefusesAPointCountOutOfRangeAndChangesNothing) {
  SetPlan(1e9, 2e9, 51);
  Cal().CalPlan = {10e6, 6e9, 1e6, 20000};
  try {
    RestoreTerms();
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrSubscript);
  }
  EXPECT_EQ(Plan().NumPoints, 51);
  EXPECT_EQ(Plan().FreqStart, 1e9);
}

TEST_F(Backup, ReinterpolatingOntoTheSamePlanReproducesTheBackup) {
  SetPlan(10e6, 6e9, 201);
  FillTerms();
  CopyTerms();
  for (int k = 0; k < term::kCount; ++k) Cal().ErrorTerms[k].fill(0);
  AllNewTerms();
  // The spline passes through its points, whose values it holds in single
  // precision.
  for (int k = 0; k < term::kCount; ++k)
    for (int i = 0; i < 201; ++i)
      ASSERT_NEAR(Cal().ErrorTerms[k][i], Cal().ErrorTermsBackup[k][i], 1e-7) << k << " " << i;
}

TEST_F(Backup, ReinterpolatingFrom101To1001PointsFillsEveryPoint) {
  SetPlan(10e6, 6e9, 101);
  FillTerms();
  CopyTerms();
  const auto backup = std::make_unique<ErrorTermsBackupTable>(Cal().ErrorTermsBackup);
  SetPlan(10e6, 6e9, 1001);
  for (int k = 0; k < term::kCount; ++k) Cal().ErrorTerms[k].fill(99);
  std::vector<int> progress;
  AllNewTerms([&](int v) { progress.push_back(v); });

  EXPECT_EQ(progress, (std::vector<int>{6, 11, 17, 22, 28, 34, 39, 45, 50, 56, 62, 67, 73, 78, 84,
                                        90, 95, 100}));
  for (int k = 0; k < term::kCount; ++k) {
    for (int j = 0; j < 1001; ++j) {
      // Every tenth point is a backed-up point; between them the spline
      // follows the smooth term.
      const double tol = j % 10 == 0 ? 1e-7 : 1e-4;
      ASSERT_NEAR(Cal().ErrorTerms[k][j], TermValue(k, F(j)), tol) << k << " " << j;
    }
    EXPECT_EQ(Cal().ErrorTerms[k][1001], 99);
  }
  for (int k = 0; k < kBackupArrays; ++k) EXPECT_EQ(Cal().ErrorTermsBackup[k], (*backup)[k]);
  EXPECT_EQ(Cal().CalPlan.CalNumPoints, 101);
  EXPECT_EQ(PointReaders().FacNormPoint[FacNormS21Re][1000], 0.5);
}

// A CW calibration holds every point at one frequency: kept over a CW plan of
// another count, each new point takes the term there (the mean of its
// points), where a spline through one abscissa would divide by zero.
TEST_F(Backup, ACwCalibrationKeptOverAnotherCountTakesItsTermAtEveryPoint) {
  SweepPlanState& p = Plan();
  p.FreqStart = 1e9;
  p.FreqStop = 1e9;
  p.NumPoints = 101;
  p.FreqStep = 0;
  p.CWMode = true;
  for (int k = 0; k < term::kCount; ++k)
    for (int i = 0; i < 101; ++i) Cal().ErrorTerms[k][i] = 0.01 * k + (i % 2 ? 1e-3 : -1e-3) * (i < 100);
  CopyTerms();
  for (const int n : {401, 11}) {
    SCOPED_TRACE(n);
    p.NumPoints = n;
    p.FreqStep = 1e6;  // the entry's grid before the CW switch clears it
    for (int k = 0; k < term::kCount; ++k) Cal().ErrorTerms[k].fill(99);
    AllNewTerms();
    for (int k = 0; k < term::kDefaulted; ++k)
      for (int j = 0; j < n; ++j) ASSERT_NEAR(Cal().ErrorTerms[k][j], 0.01 * k, 1e-15) << k << " " << j;
    EXPECT_EQ(Cal().ErrorTerms[0][n], 99);
  }
}

}  // namespace
