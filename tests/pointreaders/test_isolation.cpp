// The isolation terms in use, by the flags of the calibration in force.
#include <gtest/gtest.h>

#include <complex>

#include "../rfmath/raises.h"
#include "platform/state.h"
#include "state/calstate.h"
#include "sweep/isolation.h"

namespace {

using C = std::complex<double>;

// Terms of point 9 (index 8) that encode their role.
constexpr int16_t kPoint = 9;
constexpr int kK = kPoint - 1;
// These differ from the stored terms below, so a term left alone cannot pass for one that was
// reloaded.
const C kEX(0.02, 0.002), kEXRev(0.202, 0.0202);  // in use before the call
const C kD(1e-3, -2e-3), kDRev(-3e-3, 4e-3);
const C kC1(0.1, 0.2), kC2(-0.05, 0.3), kC1Rev(0.15, -0.1), kC2Rev(0.25, 0.05);
// The two reflections handed to the update: kX multiplies the C1 coefficients and kY the C2 ones,
// in both directions.
const C kX(0.3, -0.1), kY(0.05, 0.2);

// Writes one index only; the rest of the table keeps its reset zeros, which FullUpdate relies on.
void Set(ComplexPoints p, C v) {
  p.Re[kK] = v.real();
  p.Im[kK] = v.imag();
}
C Get(ConstComplexPoints p) { return {p.Re[kK], p.Im[kK]}; }
C Get(ComplexPoints p) { return {p.Re[kK], p.Im[kK]}; }

// Where the term in use comes from: computed from coefficients and reflections, copied from the
// stored term, or left as it was before the call.
enum class Source { Model, Stored, Kept };

// The two updates need separate expectations because they treat the fixed flag differently when
// the model is off.
struct FlagRow {
  const char* name;
  int16_t enhanced;
  bool fixed;
  Source full;     // EX and EX' after UpdateIsolationTerms
  Source forward;  // EX after UpdateForwardIsolationTerm
};
void PrintTo(const FlagRow& r, std::ostream* os) { *os << r.name; }

class IsolationFlags : public testing::TestWithParam<FlagRow> {
 protected:
  // The reset must come first, as it would wipe the flags and terms set after it.
  void SetUp() override {
    platform::ResetModuleState<CalibrationState>();
    auto& cal = Cal();
    cal.EnhancedIsolation = GetParam().enhanced;
    cal.FixedIsolation = GetParam().fixed;
    ErrorTermTable& t = cal.ErrorTerms;
    Set(t.EX(), kEX);
    Set(t.EXRev(), kEXRev);
    Set(t.EXStored(), kD);
    Set(t.EXStoredRev(), kDRev);
    Set(t.EXC1(), kC1);
    Set(t.EXC2(), kC2);
    Set(t.EXC1Rev(), kC1Rev);
    Set(t.EXC2Rev(), kC2Rev);
  }
  // The caller passes all three candidates and the row's Source picks one, so a single check
  // serves both directions and both updates.
  static void ExpectEx(C got, Source s, C model, C stored, C kept, const char* what) {
    const C want = s == Source::Model ? model : s == Source::Stored ? stored : kept;
    EXPECT_NEAR(std::abs(got - want), 0, 1e-16) << what;
  }
};

// With the model on, EX is (0.05+0.05i) + (0.001-0.002i) + (-0.0625+0.005i) = -0.0115+0.053i.
TEST_P(IsolationFlags, FullUpdate) {
  UpdateIsolationTerms(kX.real(), kX.imag(), kY.real(), kY.imag(), kPoint);
  const ErrorTermTable& t = Cal().ErrorTerms;
  ExpectEx(Get(t.EX()), GetParam().full, kX * kC1 + kD + kY * kC2, kD, kEX, "EX");
  // The reverse term takes the same reflections.
  ExpectEx(Get(t.EXRev()), GetParam().full, kX * kC1Rev + kDRev + kY * kC2Rev, kDRev, kEXRev,
           "EX'");
  EXPECT_EQ(t.EXRe()[kK + 1], 0);  // other points untouched
}

// Only one reflection is passed, so the C2 product drops out and the model gives 0.051+0.048i. EX'
// must stay exactly as it was.
TEST_P(IsolationFlags, ForwardUpdate) {
  UpdateForwardIsolationTerm(kX.real(), kX.imag(), kPoint);
  const ErrorTermTable& t = Cal().ErrorTerms;
  ExpectEx(Get(t.EX()), GetParam().forward, kX * kC1 + kD, kD, kEX, "EX");
  EXPECT_EQ(Get(t.EXRev()), kEXRev);
}

// With the model off, the fixed flag makes the full update keep its terms, but the forward update
// still loads the stored one. With the model on, the flag changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, IsolationFlags,
    testing::Values(FlagRow{"modelOffNotFixed", 0, false, Source::Stored, Source::Stored},
                    FlagRow{"modelOffFixed", 0, true, Source::Kept, Source::Stored},
                    FlagRow{"modelOn", 1, false, Source::Model, Source::Model},
                    FlagRow{"modelOnFixed", 1, true, Source::Model, Source::Model},
                    // Only 1 switches the model on.
                    FlagRow{"minusOneIsOff", -1, false, Source::Stored, Source::Stored},
                    FlagRow{"twoIsOffFixed", 2, true, Source::Kept, Source::Stored}),
    [](const auto& info) { return std::string(info.param.name); });

// The reset leaves the C1 and C2 coefficients at zero, so both products vanish and exact equality
// holds.
TEST(Isolation, ModelWithoutCoefficientsIsTheStoredTerm) {
  platform::ResetModuleState<CalibrationState>();
  auto& cal = Cal();
  cal.EnhancedIsolation = 1;
  Set(cal.ErrorTerms.EXStored(), kD);
  Set(cal.ErrorTerms.EXStoredRev(), kDRev);
  UpdateIsolationTerms(kX.real(), kX.imag(), kY.real(), kY.imag(), kPoint);
  EXPECT_EQ(Get(cal.ErrorTerms.EX()), kD);
  EXPECT_EQ(Get(cal.ErrorTerms.EXRev()), kDRev);
}

// The stored terms are filled with 5 so that a stray write to EX would show against its zeros at
// either end of the array.
TEST(Isolation, PointOutsideThePlanWritesNothing) {
  platform::ResetModuleState<CalibrationState>();
  auto& cal = Cal();
  cal.ErrorTerms.EXStoredRe().fill(5);
  for (int16_t p : {int16_t{0}, int16_t{10002}, int16_t{-1}}) {
    EXPECT_EQ(RaisedNumber([&] { UpdateIsolationTerms(0, 0, 0, 0, p); }), rt::ErrSubscript) << p;
    EXPECT_EQ(RaisedNumber([&] { UpdateForwardIsolationTerm(0, 0, p); }), rt::ErrSubscript) << p;
  }
  EXPECT_EQ(cal.ErrorTerms.EXRe()[0], 0);
  EXPECT_EQ(cal.ErrorTerms.EXRe()[10000], 0);
  // Point numbers start at 1, so 10001 maps to index 10000. With zero reflections the result is
  // the stored 5.
  UpdateIsolationTerms(0, 0, 0, 0, 10001);  // the last point is in range
  EXPECT_EQ(cal.ErrorTerms.EXRe()[10000], 5);
}

}  // namespace
