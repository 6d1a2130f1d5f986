// The one-port, 12-term and unknown-thru solvers against scikit-rf (Debian's
// python3-scikit-rf run by /usr/bin/python3) on the same synthetic
// readings: the terms and the corrected device must agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "sweep/correction.h"
#include "tests/calibration/calsetup.h"
#include "tests/oracle.h"

namespace fs = std::filesystem;
using namespace calsetup;
namespace ui = platform::ui;

namespace {

// Both sides model the standards; ours rotate the offsets from a
// single-precision phase and read single-precision kit tables.
constexpr double kTol = 1e-5;

// Writes the rows to a file, runs the script on it in the given mode and returns one row of
// complex results per input row. The directory name carries the process id, so test processes
// running at the same time do not overwrite each other's files; it is removed before returning.
std::vector<Row> Oracle(const char* mode, const std::vector<std::pair<double, Row>>& rows) {
  const fs::path dir = fs::temp_directory_path() / ("cal_oracle_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path in = dir / "in.txt", out = dir / "out.txt";
  WriteOracleInput(in.string(), rows);
  std::vector<Row> result;
  for (const auto& r : RunOracle("calibration/skrf_cal_oracle.py", mode, in, out))
    result.emplace_back(r.begin(), r.end());
  // The callers loop over the returned rows, so a short or empty result would skip comparisons
  // without notice if the count were not checked here.
  EXPECT_EQ(result.size(), rows.size()) << "short oracle output " << out;
  fs::remove_all(dir);
  return result;
}

SP Dut(double f) { return calmodel::LowPassFilter(f); }
SP Flush(double) { return {0, 1, 1, 0}; }
SP UnknownLine(double f) { return calmodel::Line(45, 25e-3 / calmodel::kC0, 0.03, f); }

class AgainstScikitRf : public testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    SetPlan(10e6, 6e9, 201);
    rig.kit1 = LossyOffsetKit();
    SetKit(1, rig.kit1);
  }
  // Each row holds the ten terms in the order of got, followed by the corrected device at columns
  // 10 to 13, hence the minimum of 14. A new term must be added at the same place on both sides.
  void ExpectTwelveTerms(const std::vector<Row>& want) {
    for (size_t i = 0; i < want.size(); ++i) {
      const calmodel::Terms12 t = Rig::Terms(static_cast<int>(i));
      const C got[] = {t.ED, t.ES, t.ERT, t.EL, t.ETT, t.EDr, t.ESr, t.ERTr, t.ELr, t.ETTr};
      ASSERT_GE(want[i].size(), 14u);
      for (int k = 0; k < 10; ++k)
        EXPECT_LT(std::abs(got[k] - want[i][k]), kTol) << "term " << k << " at index " << i;
      const SP c = rig.Correct12(static_cast<int>(i), Dut(Freq(static_cast<int>(i))));
      ExpectDevice(c, want[i], 10, i);
    }
  }
  // Compares four columns beginning at from, in the order S11, S12, S21, S22: 10 for twelve-term
  // rows, 0 for unknown-thru rows, which hold the device alone.
  static void ExpectDevice(const SP& got, const Row& want, size_t from, size_t i) {
    const C g[] = {got.s11, got.s12, got.s21, got.s22};
    for (int k = 0; k < 4; ++k)
      EXPECT_LT(std::abs(g[k] - want[from + k]), kTol) << "S" << k << " at index " << i;
  }
  Rig rig;
};

TEST_F(AgainstScikitRf, OnePort) {
  rig.OnePortSteps();
  // The rows are built from the readings before our solver runs, so both sides work on the same
  // untouched input.
  const auto want = Oracle("oneport", OracleRows(rig, rig.kit1, Flush, Dut));
  CalcOnePortTerms();
  for (size_t i = 0; i < want.size(); ++i) {
    const calmodel::Terms12 t = Rig::Terms(static_cast<int>(i));
    ASSERT_EQ(want[i].size(), 3u);
    EXPECT_LT(std::abs(t.ED - want[i][0]), kTol) << i;
    EXPECT_LT(std::abs(t.ES - want[i][1]), kTol) << i;
    EXPECT_LT(std::abs(t.ERT - want[i][2]), kTol) << i;
  }
}

TEST_F(AgainstScikitRf, TwelveTermInsertable) {
  rig.kit2 = SecondKit();
  SetKit(2, rig.kit2);
  rig.InsertableSteps(false);
  // The kit passed here is the one on port 2, and Flush is the thru the insertable kind assumes,
  // with the ports joined directly.
  const auto want = Oracle("twelveterm", OracleRows(rig, rig.kit2, Flush, Dut));
  CalcTerms12Insertable();
  ExpectTwelveTerms(want);
}

TEST_F(AgainstScikitRf, TwelveTermNonInsertableWithItsCharacterisedThru) {
  rig.kit2 = rig.kit1;
  CalKit().KitThruData = true;
  FillThruTable(CalKit().KitTData, Adapter);
  rig.NonInsertableSteps(false, Adapter);
  // The oracle gets the same Adapter that fills the thru table and that the rig measures, so all
  // three agree on the thru.
  const auto want = Oracle("twelveterm", OracleRows(rig, rig.kit1, Adapter, Dut));
  CalcTerms12NonInsertable(false);
  ExpectTwelveTerms(want);
}

TEST_F(AgainstScikitRf, UnknownThru) {
  rig.kit2 = rig.kit1;
  rig.switchCorrected = true;
  rig.NonInsertableSteps(false, UnknownLine);
  // scikit-rf takes the thru's approximate response only to choose the root.
  const auto want = Oracle("unknownthru", OracleRows(rig, rig.kit1,
                                                    [](double f) { return calmodel::Line(50, 25e-3 / calmodel::kC0, 0, f); },
                                                    Dut));
  // The question about the estimated length is answered in advance, since the solver waits for a
  // reply before it picks its root.
  ui::ScriptedScope scope;
  scope.backend.AnswerMsgBox(ui::vbYes);
  ASSERT_EQ(CalcTermsUnknownThru(false), UnknownThruResult::Solved);
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(want[i].size(), 4u);
    ExpectDevice(rig.CorrectUnknownThru(static_cast<int>(i), Dut(Freq(static_cast<int>(i)))), want[i], 0, i);
    // The sweep's correction of the same readings, the isolation taken off
    // as the loop takes it.
    const int k = static_cast<int>(i);
    const calmodel::Raw r = rig.Read(Freq(k), Dut(Freq(k)));
    const auto [ex, exr] = rig.Isolation(k, r.m11, r.m22);
    const C m21 = r.m21 - ex, m12 = r.m12 - exr;
    // Results arrive as real and imaginary pairs in the order S11, S21, S12, S22, the order in
    // which the readings are passed.
    double o[8];
    correction::UnknownThru(Cal().ErrorTerms, k, r.m11.real(), r.m11.imag(), m21.real(), m21.imag(),
                            m12.real(), m12.imag(), r.m22.real(), r.m22.imag(),
                            {o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]});
    // SP lists S12 before S21, so the pair at 4 and 5 goes ahead of the one at 2 and 3; without
    // the swap the two transmissions would be exchanged.
    ExpectDevice({C(o[0], o[1]), C(o[4], o[5]), C(o[2], o[3]), C(o[6], o[7])}, want[i], 0, i);
  }
}

}  // namespace
