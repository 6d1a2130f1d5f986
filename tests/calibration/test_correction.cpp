#include "calibration/correction.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/rterror.h"

namespace {

constexpr int kN = 1000;

// Terms and readings with no structure, some divisors under CDiv's floor.
struct Fixture {
  std::vector<std::vector<double>> terms = std::vector<std::vector<double>>(24, std::vector<double>(kN));
  std::vector<std::vector<double>> in = std::vector<std::vector<double>>(8, std::vector<double>(kN));
  Fixture() {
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

struct Out {
  std::array<std::vector<double>, 8> v;
  Out() { v.fill(std::vector<double>(kN, -7)); }
  correction::TwoPortOut Ptrs() {
    return {v[0].data(), v[1].data(), v[2].data(), v[3].data(),
            v[4].data(), v[5].data(), v[6].data(), v[7].data()};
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
    for (int k = 0; k < kN; ++k) ASSERT_EQ(fast.v[r][k], ref.v[r][k]) << r << " " << k;
}

// A reading that makes a result non-finite raises as the point-by-point form
// does: the points before it written, the point and those after untouched.
TEST(Correction12Term, RaisesAtTheFaultyPointAndLeavesTheRest) {
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), 1e300}) {
    Fixture f;
    f.in[2][600] = bad;  // S21 at point 601
    f.in[3][600] = bad;
    Out ref, fast;
    int refError = 0, fastError = 0;
    try {
      correction::Correct12TermPerPoint(f.Terms(), f.In(), ref.Ptrs(), 0, kN);
    } catch (const rt::Error& e) {
      refError = e.Number();
    }
    try {
      correction::Correct12Term(f.Terms(), f.In(), fast.Ptrs(), 0, kN);
    } catch (const rt::Error& e) {
      fastError = e.Number();
    }
    EXPECT_NE(refError, 0) << bad;
    EXPECT_EQ(fastError, refError) << bad;
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < kN; ++k) ASSERT_EQ(fast.v[r][k], ref.v[r][k]) << bad << " " << r << " " << k;
    EXPECT_EQ(fast.v[0][700], -7);
  }
}

}  // namespace
