// Error-term layout: every array is filled with a value that encodes its own
// number (1000*k + point index), so any transposition of terms shows.
#include <gtest/gtest.h>

#include <functional>

#include "state/calstate.h"

namespace {

// At any one index the values of two terms differ by 1000 per term number, so a swapped pair
// cannot match: Code(12, 7) is 12007 and Code(13, 7) is 13007.
double Code(int k, int i) { return 1000.0 * k + i; }

class TermLayout : public testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<CalibrationState>();
    // Only the first point, point 7 and the last point get a code. A new check in this fixture
    // must read one of these, or add its index here.
    for (int k = 0; k < term::kCount; ++k)
      for (int i : {0, 7, kMaxPoints - 1}) Cal().ErrorTerms[k][i] = Code(k, i);
  }
};

struct PairRow {
  const char* name;
  std::function<ConstComplexPoints(const ErrorTermTable&)> get;
  int re, im;  // numbers as the term table gives them
};

TEST_F(TermLayout, ComplexTermsUseTheNumberedArrays) {
// The name serves twice: as text for the failure message and as the accessor called on the table.
#define ROW(name, re, im) \
  {#name, [](const ErrorTermTable& t) { return t.name(); }, re, im}
  const PairRow rows[] = {
      ROW(ETT, 0, 1),
      ROW(EX, 2, 3),
      ROW(EXStored, 4, 5),
      ROW(EXC1, 6, 7),
      ROW(EXC2, 8, 9),
      ROW(EL, 10, 11),
      ROW(ED, 12, 15),  // three real parts, then three imaginary parts
      ROW(ERT, 13, 16),
      ROW(ES, 14, 17),
      ROW(ETTRev, 18, 19),
      ROW(EXRev, 20, 21),
      ROW(EXStoredRev, 22, 23),
      ROW(EXC1Rev, 24, 25),
      ROW(EXC2Rev, 26, 27),
      ROW(ELRev, 28, 29),
      ROW(EDRev, 30, 31),
      ROW(ESRev, 32, 33),  // ES' before ERT'
      ROW(ERTRev, 34, 35),
      ROW(A11, 36, 37),  // stored 11, 21, 22, 12
      ROW(A21, 38, 39),
      ROW(A22, 40, 41),
      ROW(A12, 42, 43),
      ROW(B11, 44, 45),
      ROW(B21, 46, 47),
      ROW(B22, 48, 49),
      ROW(B12, 50, 51),
      ROW(K, 52, 53),
  };
#undef ROW
  const ErrorTermTable& t = Cal().ErrorTerms;
  for (const PairRow& r : rows) {
    ConstComplexPoints p = r.get(t);
    EXPECT_EQ(p.Re[7], Code(r.re, 7)) << r.name;
    EXPECT_EQ(p.Im[7], Code(r.im, 7)) << r.name;
    // The last point shows that the view still lies in the same numbered array at its far end.
    EXPECT_EQ(p.Im[kMaxPoints - 1], Code(r.im, kMaxPoints - 1)) << r.name;
  }
}

// In this block the three real parts come before the three imaginary ones, so a term's two parts
// are three numbers apart: ED is 12 and 15.
TEST_F(TermLayout, NamedArraysOfTheSplitBlock) {
  const ErrorTermTable& t = Cal().ErrorTerms;
  EXPECT_EQ(t.EDRe()[7], Code(12, 7));
  EXPECT_EQ(t.ERTRe()[7], Code(13, 7));
  EXPECT_EQ(t.ESRe()[7], Code(14, 7));
  EXPECT_EQ(t.EDIm()[7], Code(15, 7));
  EXPECT_EQ(t.ERTIm()[7], Code(16, 7));
  EXPECT_EQ(t.ESIm()[7], Code(17, 7));
  // UTTerm takes the number used in the whole table, not an offset from 36. 36 and 53 are the two
  // ends of its range, and the next test has 35 refused.
  EXPECT_EQ(t.UTTerm(36)[0], Code(36, 0));
  EXPECT_EQ(t.UTTerm(53)[0], Code(53, 0));
}

TEST(TermTables, NumbersFromOutsideAreBounded) {
  CalibrationState& s = Cal();
  // True only for a subscript error. No error, or an rt::Error with another number, gives false
  // and fails the expectation.
  auto subscript = [](auto&& f) {
    try {
      f();
    } catch (const rt::Error& e) {
      return e.Number() == rt::ErrSubscript;
    }
    return false;
  };
  EXPECT_TRUE(subscript([&] { s.ErrorTerms[54]; }));
  EXPECT_TRUE(subscript([&] { s.ErrorTerms[-1]; }));
  EXPECT_TRUE(subscript([&] { s.ErrorTerms.UTTerm(35); }));
  EXPECT_TRUE(subscript([&] { s.ErrorTermsBackup[kBackupArrays]; }));
  EXPECT_NO_THROW(s.ErrorTermsBackup[kBackupFacNormPoint + 3]);  // last FacNormPoint copy
}

TEST(CalDefaults, ClearTheKindsAndTerms0To35Only) {
  platform::ResetModuleState<CalibrationState>();
  CalibrationState& s = Cal();
  // The codes use index 1, not 0, so that term 0 holds 1 and its clearing can be seen. One value
  // fills the whole array, so the first and last points can be checked against the same number.
  for (int k = 0; k < term::kCount; ++k) s.ErrorTerms[k].fill(Code(k, 1));
  s.ErrorTermsBackup[0][0] = 5;
  s.CalOn = s.Cal12Term = s.CalUnknownThru = s.CalInterpolated = true;
  s.EnhancedIsolation = 1;
  s.CalTypeWord = "All";
  s.CalPlan.CalNumPoints = 201;

  SetCalibrationDefaults(s);

  EXPECT_FALSE(s.CalOn || s.CalS11 || s.CalS21 || s.CalS11S21 || s.Cal12Term);
  EXPECT_FALSE(s.CalInForce());
  EXPECT_FALSE(s.CalInterpolated);
  EXPECT_EQ(s.EnhancedIsolation, 0);
  EXPECT_EQ(s.CalTypeWord, "both");
  EXPECT_TRUE(s.CalUnknownThru);
  for (int k = 0; k < term::kCount; ++k) {
    // The boundary lies between 35, which must read 0, and 36, which must still read 36001.
    const double expected = k < 36 ? 0.0 : Code(k, 1);
    EXPECT_EQ(s.ErrorTerms[k][0], expected) << k;
    EXPECT_EQ(s.ErrorTerms[k][kMaxPoints - 1], expected) << k;
  }
  EXPECT_EQ(s.ErrorTermsBackup[0][0], 5);
  EXPECT_EQ(s.CalPlan.CalNumPoints, 201);
}

}  // namespace
