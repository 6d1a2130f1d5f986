#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "raises.h"
#include "rfmath/cspline.h"

namespace ui = platform::ui;

namespace {

class CSpline : public ::testing::Test {
 protected:
  // An unexpected message box fails the test instead of aborting the run.
  void SetUp() override {
    scope_.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
  }
  ui::ScriptedScope scope_;
};

TEST_F(CSpline, TwoPointsAreAStraightLine) {
  CSplineObject s;
  s.XYAdd(0, 0);
  s.XYAdd(1, 1);
  s.DoCoeffs();
  EXPECT_NEAR(*s.GetY(0.5), 0.5, 1e-15);
  EXPECT_NEAR(*s.GetY(2), 2, 1e-15);  // extrapolated along the line
}

TEST_F(CSpline, NaturalEnds) {
  CSplineObject s;
  s.XYAdd(0, 0);
  s.XYAdd(1, 1);
  s.XYAdd(2, 0);
  s.DoCoeffs();  // Y2 = 0, -3, 0
  EXPECT_NEAR(*s.GetY(0.5), 0.6875, 1e-15);
  EXPECT_NEAR(*s.GetY(1.5), 0.6875, 1e-15);
  EXPECT_NEAR(*s.GetY(1), 1, 1e-15);
}

TEST_F(CSpline, TabulatedXReturnsItsSinglePrecisionY) {
  CSplineObject s;
  const double ys[] = {0.1, -2.3, 0.7, 1e-3, 5.5};
  for (int i = 0; i < 5; ++i) s.XYAdd(10.0 * i, ys[i]);
  s.DoCoeffs();
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(*s.GetY(10.0 * i), static_cast<float>(ys[i]), 1e-12) << i;
}

// Over many points the spline follows a smooth function closely.
TEST_F(CSpline, FollowsASmoothFunction) {
  CSplineObject s;
  for (int i = 0; i <= 200; ++i) s.XYAdd(i * 0.05, std::sin(i * 0.05));
  s.DoCoeffs();
  for (double x = 0.5; x < 9.5; x += 0.0123) EXPECT_NEAR(*s.GetY(x), std::sin(x), 2e-6) << x;
}

TEST_F(CSpline, EmptyUntilCoefficientsMatchThePoints) {
  CSplineObject s;
  s.XYAdd(0, 1);
  EXPECT_FALSE(s.GetY(0).has_value());
  s.DoCoeffs();  // one point: nothing to do
  EXPECT_FALSE(s.GetY(0).has_value());
  s.XYAdd(1, 2);
  EXPECT_FALSE(s.GetY(0.5).has_value());
  s.DoCoeffs();
  EXPECT_TRUE(s.GetY(0.5).has_value());
  s.XYAdd(2, 2);
  EXPECT_FALSE(s.GetY(0.5).has_value());
  s.DoCoeffs();
  EXPECT_TRUE(s.GetY(0.5).has_value());
  s.init();
  EXPECT_FALSE(s.GetY(0.5).has_value());
}

// Abscissas are kept in double precision: plan points 100 Hz apart near 6 GHz
// stay distinct (in single precision they would be one value).
TEST_F(CSpline, FineFrequencyStepsStayDistinct) {
  ASSERT_EQ(static_cast<float>(6.0000001e9), static_cast<float>(6.0000002e9));
  CSplineObject s;
  s.XYAdd(6.0000000e9, 0);
  s.XYAdd(6.0000001e9, 1);
  s.XYAdd(6.0000002e9, 2);
  s.XYAdd(6.0000003e9, 3);
  s.DoCoeffs();
  EXPECT_NEAR(*s.GetY(6.00000015e9), 1.5, 1e-6);
  EXPECT_TRUE(scope_.backend.Shown().empty());
}

TEST_F(CSpline, EqualAbscissasShowTheDataErrorThenDivideByZero) {
  scope_.backend.AnswerMsgBox(ui::vbOK);
  CSplineObject s;
  s.XYAdd(1e9, 0.25);
  s.XYAdd(1e9, 0.5);
  s.DoCoeffs();  // two points: nothing is divided yet
  EXPECT_EQ(RaisedNumber([&] { (void)s.GetY(1e9); }), rt::ErrDivByZero);
  ASSERT_EQ(scope_.backend.Shown().size(), 1u);
  const ui::ShownDialog& box = scope_.backend.Shown()[0];
  EXPECT_EQ(box.prompt, "Cubic Spline Data Error");
  EXPECT_EQ(box.title, "CS Computation");
  EXPECT_EQ(box.style, ui::vbOKOnly + ui::vbInformation);
}

TEST_F(CSpline, EqualAbscissasAmongThreePointsFailDoCoeffs) {
  CSplineObject s;
  s.XYAdd(0, 0);
  s.XYAdd(1, 1);
  s.XYAdd(1, 2);
  EXPECT_EQ(RaisedNumber([&] { s.DoCoeffs(); }), rt::ErrDivByZero);
  EXPECT_FALSE(s.GetY(0.5).has_value());
  EXPECT_TRUE(scope_.backend.Shown().empty());
}

TEST_F(CSpline, OrdinateBeyondSingleRangeIsOverflowAndNotAdded) {
  CSplineObject s;
  s.XYAdd(0, 0);
  EXPECT_EQ(RaisedNumber([&] { s.XYAdd(1, 1e39); }), rt::ErrOverflow);
  s.XYAdd(1, 1);
  s.DoCoeffs();
  EXPECT_NEAR(*s.GetY(0.5), 0.5, 1e-15);
}

TEST_F(CSpline, PointBeyondCapacityIsSubscriptErrorUntilInit) {
  CSplineObject s;
  for (int i = 0; i < CSplineObject::kMaxPoints; ++i) s.XYAdd(i, i);
  EXPECT_EQ(RaisedNumber([&] { s.XYAdd(1e6, 0); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([&] { s.DoCoeffs(); }), rt::ErrSubscript);
  s.init();
  s.XYAdd(0, 0);
  s.XYAdd(1, 2);
  s.DoCoeffs();
  EXPECT_NEAR(*s.GetY(0.5), 1, 1e-15);
}

// Two columns over the same abscissas solved together: each spline as its
// own DoCoeffs makes it, bit for bit; a fault of either raises as the single
// solves in turn do, the first column solved where the second fails.
TEST_F(CSpline, PairGivesTheSingleCoefficientsBitForBit) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  for (int points : {3, 4, 201}) {
    CSplineObject a, b, a1, b1;
    double at = 1e6;
    for (int k = 0; k < points; ++k) {
      at += 1e7 * (0.01 + u(rng));
      const double ya = u(rng) - 0.5, yb = 3 * u(rng) - 1;
      a.XYAdd(at, ya), a1.XYAdd(at, ya);
      b.XYAdd(at, yb), b1.XYAdd(at, yb);
    }
    CSplineObject::DoCoeffs(a, b);
    a1.DoCoeffs();
    b1.DoCoeffs();
    std::vector<double> t;
    for (int j = 0; j < 500; ++j) t.push_back(at * 1.1 * u(rng));
    for (double v : t)
      for (auto [got, want] : {std::pair{&a, &a1}, std::pair{&b, &b1}}) {
        const double g = *got->GetY(v), w = *want->GetY(v);
        ASSERT_EQ(std::memcmp(&g, &w, sizeof g), 0) << points << " points, t " << v;
      }
    // Both evaluated together along a run: each as its own GetY.
    std::sort(t.begin(), t.end());
    std::vector<double> ga(t.size()), gb(t.size());
    ASSERT_TRUE(CSplineObject::GetYRun(a, b, t.data(), static_cast<int>(t.size()), ga.data(),
                                       gb.data()));
    for (size_t j = 0; j < t.size(); ++j) {
      const double wa = *a1.GetY(t[j]), wb = *b1.GetY(t[j]);
      ASSERT_EQ(std::memcmp(&ga[j], &wa, sizeof wa), 0) << points << " points, t " << t[j];
      ASSERT_EQ(std::memcmp(&gb[j], &wb, sizeof wb), 0) << points << " points, t " << t[j];
    }
    std::reverse(t.begin(), t.end());
    EXPECT_FALSE(CSplineObject::GetYRun(a, b, t.data(), static_cast<int>(t.size()), ga.data(),
                                        gb.data()));
  }
}

TEST_F(CSpline, PairFaultsAsTheSingleSolvesInTurn) {
  struct Case {
    const char* name;
    std::vector<double> x, ya, yb;
    int errorA, errorB;  // 0: solved
  };
  const Case cases[] = {
      {"equalAbscissas", {0, 1, 1, 2}, {0, 1, 2, 3}, {1, 0, 1, 0}, rt::ErrDivByZero, rt::ErrDivByZero},
      // A slope beyond double range in the second column only.
      {"overflowInSecond", {0, 1e-300, 1}, {0, 1, 0}, {0, 3e38, 0}, 0, rt::ErrOverflow},
      {"overflowInFirst", {0, 1e-300, 1}, {0, 3e38, 0}, {0, 1, 0}, rt::ErrOverflow, 0},
  };
  for (const Case& c : cases) {
    CSplineObject a, b;
    for (size_t k = 0; k < c.x.size(); ++k) a.XYAdd(c.x[k], c.ya[k]), b.XYAdd(c.x[k], c.yb[k]);
    const int raised = RaisedNumber([&] { CSplineObject::DoCoeffs(a, b); });
    EXPECT_EQ(raised, c.errorA ? c.errorA : c.errorB) << c.name;
    EXPECT_EQ(a.GetY(0.5).has_value(), c.errorA == 0) << c.name;
    // The second is left unsolved once the first raised.
    EXPECT_EQ(b.GetY(0.5).has_value(), c.errorA == 0 && c.errorB == 0) << c.name;
  }
  // Different abscissas: each solved on its own.
  CSplineObject a, b;
  for (double v : {0.0, 1.0, 2.0}) a.XYAdd(v, v), b.XYAdd(2 * v, v);
  CSplineObject::DoCoeffs(a, b);
  EXPECT_EQ(*a.GetY(1.5), 1.5);
  EXPECT_EQ(*b.GetY(3), 1.5);
  const double t[] = {0.5, 1.5, 3};
  double ga[3], gb[3];
  ASSERT_TRUE(CSplineObject::GetYRun(a, b, t, 3, ga, gb));
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(ga[j], *a.GetY(t[j]));
    EXPECT_EQ(gb[j], *b.GetY(t[j]));
  }
}

// The intervals a run finds against GetY's bisection on random tables:
// the same bits at every abscissa, inside, between, on and beyond the table
// points; a table that does not rise, or abscissas that fall, are refused.
TEST_F(CSpline, RunGivesGetYBitForBit) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  for (int points : {2, 3, 17, 200}) {
    CSplineObject s;
    std::vector<double> x(static_cast<size_t>(points));
    double at = 1e6;
    for (double& v : x) v = at += 1e6 * (0.01 + u(rng));
    for (double v : x) s.XYAdd(v, u(rng) - 0.5);
    s.DoCoeffs();
    std::vector<double> t;
    for (int j = 0; j < 300; ++j) t.push_back(x.front() - 5e6 + (x.back() - x.front() + 1e7) * u(rng));
    t.insert(t.end(), x.begin(), x.end());
    t.push_back(x.back());  // repeated
    std::sort(t.begin(), t.end());
    std::vector<double> got(t.size());
    // The whole run, and runs that start inside the table, as a block of a
    // sweep does.
    for (size_t from : {size_t{0}, t.size() / 3, t.size() - 2}) {
      ASSERT_TRUE(s.GetYRun(t.data() + from, static_cast<int>(t.size() - from), got.data()))
          << points;
      for (size_t j = from; j < t.size(); ++j) {
        const double want = *s.GetY(t[j]);
        EXPECT_EQ(std::memcmp(&got[j - from], &want, sizeof want), 0)
            << points << " points, t " << t[j];
      }
    }
    std::reverse(t.begin(), t.end());
    EXPECT_FALSE(s.GetYRun(t.data(), static_cast<int>(t.size()), got.data()));
  }
  CSplineObject falling;
  for (double v : {3.0, 2.0, 1.0}) falling.XYAdd(v, v);
  falling.DoCoeffs();
  const double t[] = {1.5, 2.5};
  double out[2];
  EXPECT_FALSE(falling.GetYRun(t, 2, out));
}

// Points added as a run: the spline of the points added one by one; a run
// with a point XYAdd would refuse adds nothing.
TEST_F(CSpline, RunOfPointsIsTheirAddsOneByOne) {
  std::vector<float> x, y;
  for (int k = 0; k < 50; ++k) x.push_back(1e6f * (k + 1)), y.push_back(std::sin(0.3f * k));
  CSplineObject run, each;
  ASSERT_TRUE(run.XYAddRun(x.data(), y.data(), 20));
  ASSERT_TRUE(run.XYAddRun(x.data() + 20, y.data() + 20, 30));
  for (int k = 0; k < 50; ++k) each.XYAdd(x[k], y[k]);
  run.DoCoeffs();
  each.DoCoeffs();
  for (double t : {5e5, 1e6, 2.5e6, 3.3e7, 5e7, 6e7}) EXPECT_EQ(*run.GetY(t), *each.GetY(t)) << t;
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    CSplineObject s;
    std::vector<float> yb = y;
    yb[7] = bad;
    EXPECT_FALSE(s.XYAddRun(x.data(), yb.data(), 50));
    std::vector<float> xb = x;
    xb[49] = bad;
    EXPECT_FALSE(s.XYAddRun(xb.data(), y.data(), 50));
    // Nothing was added: two points make a line.
    s.XYAdd(0, 0), s.XYAdd(1, 2);
    s.DoCoeffs();
    EXPECT_EQ(*s.GetY(0.5), 1.0);
  }
  CSplineObject full;
  std::vector<float> many(CSplineObject::kMaxPoints + 1, 1.0f);
  EXPECT_FALSE(full.XYAddRun(many.data(), many.data(), CSplineObject::kMaxPoints + 1));
}

}  // namespace
