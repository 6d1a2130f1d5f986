#include "calibration/correction.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include "platform/rterror.h"

namespace {

constexpr int kN = 1000;
// A run long enough for the path that fetches ahead and writes around the
// caches.
constexpr int kLong = 70001;

// Terms and readings with no structure, some divisors under CDiv's floor.
struct Fixture {
  std::vector<std::vector<double>> terms, in;
  explicit Fixture(int n = kN) : terms(24, std::vector<double>(n)), in(8, std::vector<double>(n)) {
    uint64_t x = 0x2545F4914F6CDD1Dull;
    auto next = [&x] {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      return 2.0 * static_cast<double>(x >> 11) / 9007199254740992.0 - 1;
    };
    for (auto& a : terms)
      for (double& v : a) v = next();
    for (auto& a : in)
      for (double& v : a) v = next();
    // ERT (terms 2, 3) and ETT' (20, 21) of a few points at or near zero.
    for (int k : {5, 300, 999}) terms[2][k] = terms[3][k] = 0;
    for (int k : {7, 301}) terms[20][k] = 1e-8, terms[21][k] = -1e-8;
  }
  correction::Terms12 Terms() const {
    correction::Terms12 t{};
    const double** p = &t.edRe;
    for (int a = 0; a < 24; ++a) p[a] = terms[a].data();
    return t;
  }
  correction::TwoPortIn In() const {
    return {in[0].data(), in[1].data(), in[2].data(), in[3].data(),
            in[4].data(), in[5].data(), in[6].data(), in[7].data()};
  }
};

// Array r starts r doubles into its storage, so the arrays start at
// different offsets within a cache line.
struct Out {
  std::array<std::vector<double>, 8> store;
  explicit Out(int n = kN) {
    for (int r = 0; r < 8; ++r) store[r].assign(n + r, -7);
  }
  double At(int r, int k) const { return store[r][r + k]; }
  correction::TwoPortOut Ptrs() {
    double* p[8];
    for (int r = 0; r < 8; ++r) p[r] = store[r].data() + r;
    return {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
  }
};

// The block loop gives the point-by-point results bit for bit, over blocks
// that start anywhere and end anywhere within and across its chunks.
TEST(Correction12Term, BlockIsThePointByPointFormBitForBit) {
  const Fixture f;
  Out ref, fast;
  correction::Correct12TermPerPoint(f.Terms(), f.In(), ref.Ptrs(), 0, kN);
  for (const auto& [k0, count] : {std::pair{0, 1}, {1, 126}, {127, 130}, {257, 743}})
    correction::Correct12Term(f.Terms(), f.In(), fast.Ptrs(), k0, count);
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < kN; ++k) ASSERT_EQ(fast.At(r, k), ref.At(r, k)) << r << " " << k;
}

// The same for a long run, which fetches its inputs ahead and writes its
// results around the caches: every point bit for bit, the points outside
// the run untouched.
TEST(Correction12Term, LongRunIsThePointByPointFormBitForBit) {
  const Fixture f(kLong);
  Out ref(kLong), fast(kLong);
  constexpr int k0 = 3, count = kLong - 8;
  correction::Correct12TermPerPoint(f.Terms(), f.In(), ref.Ptrs(), k0, count);
  correction::Correct12Term(f.Terms(), f.In(), fast.Ptrs(), k0, count);
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < kLong; ++k) {
      ASSERT_EQ(fast.At(r, k), ref.At(r, k)) << r << " " << k;
      if (k < k0 || k >= k0 + count) {
        ASSERT_EQ(fast.At(r, k), -7) << r << " " << k;
      }
    }
}

// A reading that makes a result non-finite raises as the point-by-point form
// does: the points before it written, the point and those after untouched.
// Also within a long run, the points before it through its path.
TEST(Correction12Term, RaisesAtTheFaultyPointAndLeavesTheRest) {
  for (const auto& [n, at, bad] : {std::tuple{kN, 600, std::numeric_limits<double>::quiet_NaN()},
                                   {kN, 600, 1e300},
                                   {kLong, 67000, std::numeric_limits<double>::quiet_NaN()}}) {
    Fixture f(n);
    f.in[2][at] = bad;  // S21
    f.in[3][at] = bad;
    Out ref(n), fast(n);
    int refError = 0, fastError = 0;
    try {
      correction::Correct12TermPerPoint(f.Terms(), f.In(), ref.Ptrs(), 0, n);
    } catch (const rt::Error& e) {
      refError = e.Number();
    }
    try {
      correction::Correct12Term(f.Terms(), f.In(), fast.Ptrs(), 0, n);
    } catch (const rt::Error& e) {
      fastError = e.Number();
    }
    EXPECT_NE(refError, 0) << bad;
    EXPECT_EQ(fastError, refError) << bad;
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < n; ++k)
        ASSERT_EQ(fast.At(r, k), ref.At(r, k)) << bad << " " << r << " " << k;
    EXPECT_NE(fast.At(0, at - 1), -7);
    EXPECT_EQ(fast.At(0, at), -7);
    EXPECT_EQ(fast.At(0, at + 100), -7);
  }
}

}  // namespace
