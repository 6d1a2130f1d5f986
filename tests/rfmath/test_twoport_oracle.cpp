// S/T/Z conversions, renormalisation and electrical delay on random two-ports,
// checked against scikit-rf (Debian's python3-scikit-rf run by /usr/bin/python3).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <string>
#include <vector>

#include "rfmath/twoport.h"
#include "tests/oracle.h"

namespace fs = std::filesystem;

namespace {

using Mat = std::array<double, 8>;  // 11, 12, 21, 22, each re then im

// Point 1 lies at 300 kHz and point 201 at 6 GHz, 200 steps of 29.9985 MHz apart. The three
// impedances are exact in single precision, so the script reads the same values the conversions
// get.
constexpr int kPoints = 201;
constexpr float kZ0 = 75;
constexpr float kZfrom = 50;
constexpr float kZto = 37.5;
constexpr double kFreqStart = 300e3;
constexpr double kFreqStep = (6e9 - 300e3) / (kPoints - 1);

// One point's inputs. The three matrices are drawn independently: z and t are not conversions of
// s.
struct Row {
  Mat s, z, t;
  double delay;
};

// The script's results for one Row, in the order they are read from its output: t, z, sRenorm and
// sDelayed come from the row's s, sFromT from its t and sFromZ from its z.
struct Expected {
  Mat t, sFromT, z, sFromZ, sRenorm, sDelayed;
};

std::vector<Row> RandomRows() {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_real_distribution<double> res(5, 200);
  std::uniform_real_distribution<double> delay(-5e-9, 5e-9);
  std::vector<Row> rows(kPoints);
  for (Row& r : rows) {
    for (double& v : r.s) v = 0.7 * unit(rng);
    for (int k = 0; k < 8; k += 2) {
      const bool diag = k == 0 || k == 6;
      // Self-impedances get a positive resistance of 5 to 200 ohms; the transfer terms may have
      // either sign, up to 60 ohms.
      r.z[k] = diag ? res(rng) : 0.3 * res(rng) * unit(rng);
      r.z[k + 1] = 100 * unit(rng);
    }
    for (double& v : r.t) v = 2 * unit(rng);
    r.t[6] += r.t[6] < 0 ? -0.5 : 0.5;  // keep T22 away from the divisor floor
    r.delay = delay(rng);
  }
  return rows;
}

// Runs the oracle script over the rows; fails the test when it cannot.
std::vector<Expected> Oracle(const std::vector<Row>& rows) {
  // The process id keeps test programs running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("rfmath_oracle_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path in = dir / "in.txt";
  const fs::path out = dir / "out.txt";
  {
    // The inner scope closes the stream, so the whole input is on disk before the script starts.
    // With 17 significant digits each double reads back as the same bits.
    std::ofstream f(in);
    f << std::setprecision(17) << kZ0 << ' ' << kZfrom << ' ' << kZto << ' ' << kFreqStart << ' '
      << kFreqStep << '\n';
    // Each row is one line of 25 numbers: three matrices of eight, then the delay.
    for (const Row& r : rows) {
      for (const Mat* m : {&r.s, &r.z, &r.t})
        for (double v : *m) f << v << ' ';
      f << r.delay << '\n';
    }
  }
  const int rc = kxtest::RunPython("rfmath/skrf_oracle.py", {in.string(), out.string()});
  std::vector<Expected> ex;
  if (rc != 0) {
    // A fatal assertion needs a function returning void, so the failure is recorded here and the
    // empty result makes SetUp stop each test.
    ADD_FAILURE() << "oracle rfmath/skrf_oracle.py failed (" << rc << ")";
  } else {
    std::ifstream f(out);
    for (size_t i = 0; i < rows.size(); ++i) {
      Expected e;
      for (Mat* m : {&e.t, &e.sFromT, &e.z, &e.sFromZ, &e.sRenorm, &e.sDelayed})
        for (double& v : *m) f >> v;
      // A row cut short is dropped whole; the size check below then reports it.
      if (!f) break;
      ex.push_back(e);
    }
    EXPECT_EQ(ex.size(), rows.size()) << "short oracle output " << out;
  }
  fs::remove_all(dir);
  return ex;
}

// Largest element-wise distance relative to the matrix's own scale.
double RelErr(const Mat& got, const Mat& want) {
  // The scale starts at 1, so a matrix with no element above 1 is compared by absolute error. With
  // a largest element of 200, an error of 1e-10 counts as 5e-13.
  double scale = 1, err = 0;
  for (double v : want) scale = std::max(scale, std::abs(v));
  for (size_t k = 0; k < 8; ++k) err = std::max(err, std::abs(got[k] - want[k]));
  return err / scale;
}

// Spreads a matrix into eight separate arguments, for inputs and for results taken by reference.
// The argument is evaluated eight times, so it must have no side effects.
#define MAT_OUT(m) m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]

class TwoPortOracle : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share one Python run and must leave the rows
  // unchanged.
  static void SetUpTestSuite() {
    rows_ = new std::vector<Row>(RandomRows());
    expected_ = new std::vector<Expected>(Oracle(*rows_));
  }
  static void TearDownTestSuite() {
    delete rows_;
    delete expected_;
  }
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, which would otherwise index expected_ past its
    // end.
    if (expected_->size() != rows_->size()) GTEST_FAIL() << "no oracle values";
  }
  static std::vector<Row>* rows_;
  static std::vector<Expected>* expected_;
};
std::vector<Row>* TwoPortOracle::rows_ = nullptr;
std::vector<Expected>* TwoPortOracle::expected_ = nullptr;

TEST_F(TwoPortOracle, SToTMatchesAndTToSRestoresS) {
  for (size_t i = 0; i < rows_->size(); ++i) {
    const Row& r = (*rows_)[i];
    Mat t, s;
    SToT(MAT_OUT(r.s), MAT_OUT(t));
    EXPECT_LT(RelErr(t, (*expected_)[i].t), 1e-12) << "point " << i + 1;
    // Converts the T just computed, not the script's, so this checks the round trip.
    TToS(MAT_OUT(t), MAT_OUT(s));
    EXPECT_LT(RelErr(s, r.s), 1e-12) << "point " << i + 1;
  }
}

TEST_F(TwoPortOracle, TToSMatches) {
  for (size_t i = 0; i < rows_->size(); ++i) {
    Mat s;
    TToS(MAT_OUT((*rows_)[i].t), MAT_OUT(s));
    EXPECT_LT(RelErr(s, (*expected_)[i].sFromT), 1e-12) << "point " << i + 1;
  }
}

TEST_F(TwoPortOracle, SToZAndZToSMatch) {
  for (size_t i = 0; i < rows_->size(); ++i) {
    const Row& r = (*rows_)[i];
    Mat z, s;
    // Z from S inverts I - S, which magnifies rounding when that matrix is nearly singular; the
    // bound here is 1e-11.
    SToZ(kZ0, MAT_OUT(r.s), MAT_OUT(z));
    EXPECT_LT(RelErr(z, (*expected_)[i].z), 1e-11) << "point " << i + 1;
    ZToS(kZ0, MAT_OUT(r.z), MAT_OUT(s));
    EXPECT_LT(RelErr(s, (*expected_)[i].sFromZ), 1e-12) << "point " << i + 1;
  }
}

TEST_F(TwoPortOracle, RenormaliseZ0Matches) {
  for (size_t i = 0; i < rows_->size(); ++i) {
    const Row& r = (*rows_)[i];
    Mat s, same;
    RenormaliseZ0(kZfrom, kZto, MAT_OUT(r.s), MAT_OUT(s));
    EXPECT_LT(RelErr(s, (*expected_)[i].sRenorm), 1e-11) << "point " << i + 1;
    // Equal impedances must give the input back.
    RenormaliseZ0(kZfrom, kZfrom, MAT_OUT(r.s), MAT_OUT(same));
    EXPECT_LT(RelErr(same, r.s), 1e-11) << "point " << i + 1;
  }
}

// The phase goes through single precision and the rotation through the
// 7-digit degrees-to-radians constant, so agreement is to about 1e-6.
TEST_F(TwoPortOracle, ApplyElectricalDelayMatchesPhaseRotation) {
  for (size_t i = 0; i < rows_->size(); ++i) {
    const Row& r = (*rows_)[i];
    // Points count from 1, so row 0 is the one at kFreqStart.
    const auto point = static_cast<int16_t>(i + 1);
    Mat got;
    // Each of the four parameters turns by the same angle. A delay of 5 ns at 6 GHz is 30 whole
    // turns, so large phases are covered too.
    for (int k = 0; k < 8; k += 2)
      ApplyElectricalDelay(r.s[k], r.s[k + 1], r.delay, got[k], got[k + 1], point, kFreqStart,
                           kFreqStep, false);
    const Mat& want = (*expected_)[i].sDelayed;
    for (int k = 0; k < 8; ++k)
      EXPECT_NEAR(got[k], want[k], 1e-6) << "point " << point << " element " << k;
  }
}

}  // namespace
