// The BASIC runtime conventions: rounding, Val, Str, Format, CBool,
// Windows-1252 and the sequential text files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "tests/watchdog.h"

namespace fs = std::filesystem;

namespace {

// The error number a call raises, 0 when it raises none.
int ErrorOf(const std::function<void()>& f) {
  // Just rt::Error is turned into a number. An exception of another type passes through and fails
  // the calling test. A result of 0 stands for no error, so a caller comparing with a nonzero code
  // also fails when the call returns normally.
  try {
    f();
  } catch (const rt::Error& e) {
    return e.Number();
  }
  return 0;
}

// Binary mode keeps CR LF pairs as they are on disk, which the byte comparisons rely on. A file
// that cannot be opened gives an empty string and no error, so an expected non-empty content also
// proves that the file exists.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An existing file is cut to nothing first, and the stream closes on return, so the bytes are on
// disk for the next call. A failed open is silent: the folder must already exist.
void WriteBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// A fresh folder per test.
class TempFolder {
 public:
  // The path joins the process id and the test's name, so test processes running side by side keep
  // apart. Within one test the path is the same each time: a second TempFolder made while the
  // first is alive would wipe its contents. Make it inside a running test, since current_test_info
  // is null elsewhere.
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ =
        fs::temp_directory_path() / ("kx_rt_" + std::to_string(::getpid()) + "_" + info->name());
    // Clears what an earlier process with the same id may have left, so that Entries counts
    // nothing but this test's files.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code form of remove_all reports a failure instead of throwing it; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Counts the direct entries, names with a leading dot included, and does not go into subfolders.
  // This is how the commit tests notice a leftover temporary, whose name starts with a dot.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(path_), {}));
  }

 private:
  fs::path path_;
};

}  // namespace

// --- Rounding -------------------------------------------------------------

struct IntCase {
  const char* name;
  double x;
  int expected;  // ignored when an error is expected
  // The rt error number the call must raise, or 0 when the value in expected is to be compared
  // instead.
  int error;
  // googletest finds this friend by argument lookup and prints the row's name in messages, in
  // place of a dump of the struct's bytes. The other case structs do the same.
  friend void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }
};

class CIntTest : public ::testing::TestWithParam<IntCase> {};
TEST_P(CIntTest, HalvesToEvenAndRange) {
  const IntCase& c = GetParam();
  // A nonzero error selects the failure branch; the row's expected value is then not looked at.
  if (c.error) {
    EXPECT_EQ(ErrorOf([&] { rt::CInt(c.x); }), c.error);
  } else {
    EXPECT_EQ(rt::CInt(c.x), c.expected);
  }
}
// The two ends of the 16-bit range differ because ties go to the even neighbour. 32767.5 lies
// between 32767 and 32768, goes to 32768 and overflows, while -32768.5 goes to -32768 and still
// fits. The range check therefore has to follow the rounding. NaN has no integer value and counts
// as an overflow too.
INSTANTIATE_TEST_SUITE_P(
    Rows, CIntTest,
    ::testing::Values(IntCase{"halfToEvenDown", 2.5, 2, 0}, IntCase{"halfToEvenUp", 3.5, 4, 0},
                      IntCase{"negativeHalf", -2.5, -2, 0}, IntCase{"negativeHalfUp", -3.5, -4, 0},
                      IntCase{"belowHalf", 2.4999999, 2, 0}, IntCase{"aboveHalf", 2.5000001, 3, 0},
                      IntCase{"top", 32767.4, 32767, 0}, IntCase{"bottomHalf", -32768.5, -32768, 0},
                      IntCase{"topHalfOverflows", 32767.5, 0, rt::ErrOverflow},
                      IntCase{"belowBottom", -32769, 0, rt::ErrOverflow},
                      IntCase{"huge", 1e300, 0, rt::ErrOverflow},
                      IntCase{"nan", std::numeric_limits<double>::quiet_NaN(), 0, rt::ErrOverflow}),
    [](const auto& info) { return info.param.name; });

// The same tie rule at 32 bits: -2147483648.5 goes to the even -2147483648 and fits, and
// 2147483647.5 goes to 2147483648, one past the top. 100000.5 would overflow CInt but is an
// ordinary value here.
TEST(Rounding, CLngRangeIsThirtyTwoBits) {
  EXPECT_EQ(rt::CLng(2147483647.4), 2147483647);
  // The lowest value is written as a subtraction because 2147483648 does not fit an int, so
  // negating that literal would not give an int constant.
  EXPECT_EQ(rt::CLng(-2147483648.5), -2147483647 - 1);
  EXPECT_EQ(rt::CLng(100000.5), 100000);
  EXPECT_EQ(ErrorOf([] { rt::CLng(2147483647.5); }), rt::ErrOverflow);
}

struct RoundCase {
  const char* name;
  double x;
  // The number of decimals kept; 0 rounds to a whole number.
  int digits;
  double expected;
  friend void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }
};
class RoundTest : public ::testing::TestWithParam<RoundCase> {};
TEST_P(RoundTest, HalvesToEven) {
  const RoundCase& c = GetParam();
  // EXPECT_DOUBLE_EQ allows four units in the last place, so a last-bit difference from scaling by
  // a power of ten passes, but a tie sent the wrong way does not.
  EXPECT_DOUBLE_EQ(rt::Round(c.x, c.digits), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, RoundTest,
    ::testing::Values(RoundCase{"twoAndHalf", 2.5, 0, 2}, RoundCase{"oneAndHalf", 1.5, 0, 2},
                      RoundCase{"negative", -2.5, 0, -2},
                      // A level entry of 2.25 becomes 2.2.
                      RoundCase{"levelEntry", 2.25, 1, 2.2},
                      RoundCase{"binaryTieAtTwo", 0.125, 2, 0.12},
                      // 0 to 0.25 dB in 0.5 dB steps: 0.5 rounds to 0, one step.
                      RoundCase{"zeroSteps", 0.25 / 0.5, 0, 0},
                      // -17 to +3 dB in 0.5 dB steps gives 41 steps.
                      RoundCase{"stepCount", (3.0 - -17.0) / 0.5, 0, 40},
                      RoundCase{"pointsPerCall", 10001 / 100.0, 0, 100},
                      RoundCase{"notATie", 2.26, 1, 2.3}, RoundCase{"large", 1e300, 3, 1e300}),
    [](const auto& info) { return info.param.name; });

// Int goes down to the next whole number and Fix cuts towards zero, so they part for negative
// fractions: -2.5 gives -3 and -2, while 2.7 gives 2 with both. 1e39 is above the largest Single,
// about 3.4e38. A negative digit count is refused rather than read as rounding to tens.
TEST(Rounding, IntFixCSngAndBadDigits) {
  EXPECT_EQ(rt::Int(-2.5), -3);
  EXPECT_EQ(rt::Fix(-2.5), -2);
  EXPECT_EQ(rt::Int(2.7), 2);
  EXPECT_EQ(rt::Fix(2.7), 2);
  EXPECT_EQ(rt::CSng(0.1), 0.1f);
  EXPECT_EQ(ErrorOf([] { rt::CSng(1e39); }), rt::ErrOverflow);
  EXPECT_EQ(ErrorOf([] { rt::Round(1.5, -1); }), rt::ErrInvalidCall);
}

// --- Val and ParseNumber --------------------------------------------------

struct ValCase {
  const char* name;
  const char* text;
  double expected;
  friend void PrintTo(const ValCase& c, std::ostream* os) { *os << c.name; }
};
class ValTest : public ::testing::TestWithParam<ValCase> {};
// Val reads as much of the text as forms a number and ignores the rest; a text without a number
// gives 0 and no error.
TEST_P(ValTest, LeadingNumber) { EXPECT_DOUBLE_EQ(rt::Val(GetParam().text), GetParam().expected); }
// Blanks, tabs and line feeds are skipped even between digits, so 1615 198th reads as 1615198 and
// stops at the t. Hex and octal values take the sign of the size they fill: FFFF fits 16 bits and
// gives -1, FFFFF needs more and stays 1048575, and FFFFFFFF fills 32 bits and gives -1 again. An
// exponent letter without digits after it is dropped, leaving the mantissa. A number too small for
// a Double becomes 0, not an error.
INSTANTIATE_TEST_SUITE_P(
    Rows, ValTest,
    ::testing::Values(ValCase{"empty", "", 0}, ValCase{"trailingText", "  12.5abc", 12.5},
                      ValCase{"blanksInside", " 1615 198th Street N.E.", 1615198},
                      ValCase{"tabsAndLineFeeds", "\t1\n2", 12}, ValCase{"hexWord", "&HFFFF", -1},
                      ValCase{"hexBeyondWord", "&HFFFFF", 1048575},
                      ValCase{"hexLong", "&HFFFFFFFF", -1}, ValCase{"hexSmall", "&h10", 16},
                      ValCase{"hexIntegerTop", "&H7FFF", 32767},
                      ValCase{"hexIntegerBottom", "&H8000", -32768}, ValCase{"octal", "&O17", 15},
                      ValCase{"octalWord", "&O177777", -1}, ValCase{"hexNoDigits", "&Hxyz", 0},
                      ValCase{"exponentE", "1.5E3", 1500}, ValCase{"exponentD", "2.5D-3", 0.0025},
                      ValCase{"noLeadingZero", "-.5", -0.5}, ValCase{"danglingE", "1e", 1},
                      ValCase{"exponentWithoutDigits", "1E+x", 1}, ValCase{"commaStops", "1,5", 1},
                      ValCase{"secondPointStops", "1.2.3", 1.2}, ValCase{"plus", "+7", 7},
                      ValCase{"doubleSign", "--5", 0}, ValCase{"words", "abc", 0},
                      ValCase{"underflow", "1E-400", 0},
                      ValCase{"smallExponent", "2.5E-15", 2.5e-15}),
    [](const auto& info) { return info.param.name; });

TEST(Val, OverflowIsError6) {
  EXPECT_EQ(ErrorOf([] { rt::Val("1E400"); }), rt::ErrOverflow);
  // Nine hex digits starting with 1 need 33 bits, one more than the largest size Val accepts.
  EXPECT_EQ(ErrorOf([] { rt::Val("&H123456789"); }), rt::ErrOverflow);
  // Half a unit of the 15th digit above the largest Double is beyond it.
  EXPECT_EQ(ErrorOf([] { rt::Val("1.797693134862325E+308"); }), rt::ErrOverflow);
  EXPECT_EQ(ErrorOf([] { rt::Val("1.8E+308"); }), rt::ErrOverflow);
}

// The largest Double as the writers write it (15 digits, rounded up past it)
// reads back as the largest Double; so do values between the two.
TEST(Val, WrittenTopOfTheRangeReadsBack) {
  // The largest Double is about 1.7976931348623157E+308. Its 15-digit text ends in 232, which is
  // above it, so a strict reader would report an overflow for a text the program wrote itself.
  constexpr double kMax = std::numeric_limits<double>::max();
  // The neighbour just below the largest Double shares its 15-digit text, so it comes back as the
  // largest Double and not as itself. That is why one expected value serves both.
  for (double x : {kMax, -kMax, std::nextafter(kMax, 0.0)}) {
    const std::string written = rt::Str(x);
    SCOPED_TRACE(written);
    EXPECT_EQ(rt::Val(written), x < 0 ? -kMax : kMax);
    // CStr is used here because ParseNumber refuses the leading blank that Str puts before a
    // positive number. value_or(0) turns a refused text into a plain mismatch.
    EXPECT_EQ(rt::ParseNumber(rt::CStr(x)).value_or(0), x < 0 ? -kMax : kMax);
  }
  EXPECT_EQ(rt::Str(kMax), " 1.79769313486232E+308");
  EXPECT_EQ(rt::Val("1.7976931348623249E+308"), kMax);
  // The same value as the text above with the decimal point moved: 17976931348623.2 times ten to
  // the 295 is 1.79769313486232E+308. The top-of-range rule must go by value, not by the shape of
  // the text.
  EXPECT_EQ(rt::Val("17976931348623.2E+295"), kMax);
}

// StrRoundTrip writes Str's text where it reads back, and more digits in
// the same style where it does not; every value comes back bit for bit.
TEST(Str, RoundTripTextReadsBackToTheSameValue) {
  EXPECT_EQ(rt::StrRoundTrip(0.5), " .5");
  EXPECT_EQ(rt::StrRoundTrip(-0.25), "-.25");
  EXPECT_EQ(rt::StrRoundTrip(0.1), " .1");
  // A Single is judged as a Single: 0.1f widened to Double is not 0.1, yet the short text is
  // enough because it narrows back to the same Single.
  EXPECT_EQ(rt::StrRoundTrip(0.1f), " .1");
  EXPECT_EQ(rt::StrRoundTrip(1.0 / 3), " .3333333333333333");  // 16 digits suffice
  EXPECT_EQ(rt::StrRoundTrip(1e20), " 1E+20");
  // These include values whose 15-digit text is not enough. For example, 0.1 + 0.2 prints as .3
  // with Str, and .3 reads back as a different Double.
  for (double x : {1.0 / 3, -2.0 / 3, 1e-20 / 3, 123456789.123456789, 6.02214076e23 / 7, 0.1 + 0.2,
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()}) {
    const std::string text = rt::StrRoundTrip(x);
    SCOPED_TRACE(text);
    // EXPECT_EQ and not EXPECT_DOUBLE_EQ: a difference in the last bit is exactly what the round
    // trip must exclude.
    EXPECT_EQ(rt::Val(text), x);
  }
  for (float x : {1.0f / 3, -2.0f / 3, 0.1f + 0.2f, 16777217.0f / 3, 1e-30f / 3}) {
    const std::string text = rt::StrRoundTrip(x);
    SCOPED_TRACE(text);
    // The text is read as a Double and then narrowed, and the comparison is made on the Single.
    // The Double in between need not equal the widened original.
    EXPECT_EQ(static_cast<float>(rt::Val(text)), x);
  }
}

TEST(ParseNumber, WholeTextMustBeANumber) {
  struct Row {
    const char* text;
    // Empty when the text must be refused. ParseNumber reports this through the optional, so no
    // rt::Error is expected for these rows.
    std::optional<double> expected;
  };
  // The rows mark where ParseNumber is stricter than Val: blanks before or inside the number,
  // trailing letters, and an exponent or hex prefix without digits are refused, where Val would
  // return the part it understood. A point may end the number, as in 5., but cannot stand alone.
  const Row rows[] = {
      {"-.5", -0.5}, {"1E-05", 1e-5}, {"&H10", 16}, {"5.", 5},    {"+3", 3},
      {"1D2", 100},  {"abc", {}},     {"", {}},     {"1.5x", {}}, {"1 2", {}},
      {"-", {}},     {"1E", {}},      {".", {}},    {" 5", {}},   {"&H", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::optional<double> got = rt::ParseNumber(r.text);
    // Both sides must agree on being empty before the values are compared, since dereferencing an
    // empty optional is undefined.
    ASSERT_EQ(got.has_value(), r.expected.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *r.expected);
    }
  }
}

// --- Str and CStr ---------------------------------------------------------

struct StrCase {
  const char* name;
  // A function rather than a value, so each row chooses its own overload (Double, Single or
  // integer), and the conversion runs inside the test, not while the rows are being registered.
  std::function<std::string()> make;
  const char* expected;
  friend void PrintTo(const StrCase& c, std::ostream* os) { *os << c.name; }
};
class StrTest : public ::testing::TestWithParam<StrCase> {};
TEST_P(StrTest, GeneralNumberText) { EXPECT_EQ(GetParam().make(), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    Rows, StrTest,
    ::testing::Values(
        StrCase{"half", [] { return rt::Str(0.5); }, " .5"},
        StrCase{"negativeQuarter", [] { return rt::Str(-0.25); }, "-.25"},
        StrCase{"whole", [] { return rt::Str(100.0); }, " 100"},
        StrCase{"zero", [] { return rt::Str(0.0); }, " 0"},
        StrCase{"negativeZero", [] { return rt::Str(-0.0); }, " 0"},
        StrCase{"fifteenDigits", [] { return rt::Str(123456789012345.0); }, " 123456789012345"},
        StrCase{"oneE15", [] { return rt::Str(1e15); }, " 1E+15"},
        StrCase{"oneE16", [] { return rt::Str(1e16); }, " 1E+16"},
        StrCase{"smallMantissa", [] { return rt::Str(1.5e-7); }, " 1.5E-07"},
        StrCase{"tenThousandth", [] { return rt::Str(0.0001); }, " .0001"},
        StrCase{"hundredThousandth", [] { return rt::Str(0.00001); }, " 1E-05"},
        StrCase{"sumRoundsToFifteen", [] { return rt::Str(0.1 + 0.2); }, " .3"},
        StrCase{"third", [] { return rt::Str(1.0 / 3.0); }, " .333333333333333"},
        StrCase{"threeDigitExponent", [] { return rt::Str(-1e-300); }, "-1E-300"},
        StrCase{"delay", [] { return rt::Str(2.5e-15); }, " 2.5E-15"},
        StrCase{"frequencyMHz", [] { return rt::Str(300000.0 / 1e6); }, " .3"},
        StrCase{"singleTenth", [] { return rt::Str(0.1f); }, " .1"},
        StrCase{"singleThird", [] { return rt::Str(1.0f / 3.0f); }, " .3333333"},
        StrCase{"singleSevenDigits", [] { return rt::Str(1234567.0f); }, " 1234567"},
        StrCase{"singleOneE7", [] { return rt::Str(1e7f); }, " 1E+07"},
        StrCase{"singleRounded", [] { return rt::Str(12345678.0f); }, " 1.234568E+07"},
        StrCase{"integer", [] { return rt::Str(5); }, " 5"},
        StrCase{"negativeInteger", [] { return rt::Str(-5); }, "-5"},
        StrCase{"cstrHalf", [] { return rt::CStr(0.5); }, ".5"},
        StrCase{"cstrNegative", [] { return rt::CStr(-0.5); }, "-.5"},
        StrCase{"cstrSmall", [] { return rt::CStr(1e-5); }, "1E-05"},
        StrCase{"cstrSpan", [] { return rt::CStr(100.0f); }, "100"},
        StrCase{"cstrInteger", [] { return rt::CStr(int16_t{7}); }, "7"}),
    [](const auto& info) { return info.param.name; });

// Infinity and NaN have no number text, so both Str and Format raise an overflow instead of
// writing a word that the readers would later refuse.
TEST(Str, NotFiniteIsOverflow) {
  EXPECT_EQ(ErrorOf([] { rt::Str(std::numeric_limits<double>::infinity()); }), rt::ErrOverflow);
  EXPECT_EQ(ErrorOf([] { rt::Format(std::nan(""), "0.00"); }), rt::ErrOverflow);
}

// --- Format ---------------------------------------------------------------

struct FormatCase {
  const char* name;
  double value;
  const char* pattern;
  const char* expected;
  friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};
class FormatTest : public ::testing::TestWithParam<FormatCase> {};
TEST_P(FormatTest, Pattern) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(rt::Format(c.value, c.pattern), c.expected) << c.value << " with " << c.pattern;
}
INSTANTIATE_TEST_SUITE_P(
    Rows, FormatTest,
    ::testing::Values(
        // Rounding half away from zero on the decimal value.
        FormatCase{"halfUp", 2.5, "0", "3"}, FormatCase{"negativeHalf", -2.5, "0", "-3"},
        FormatCase{"binaryTie", 0.125, "0.00", "0.13"},
        FormatCase{"decimalTie", 1.005, "0.00", "1.01"},
        FormatCase{"decimalTieThree", 1.0005, "0.000", "1.001"},
        FormatCase{"negativeRoundsToZero", -0.001, "0.00", "-0.00"},
        FormatCase{"carryIntoInteger", 99.96, "#0.0", "100.0"},
        // The measurement-file patterns.
        FormatCase{"magnitude", 0.123456, "#0.00###", "0.12346"},
        FormatCase{"magnitudeHalf", 0.5, "#0.00###", "0.50"},
        FormatCase{"exponentNoZeros", 0.01234, "0.00#E-#", "1.234E-2"},
        FormatCase{"exponentTwoDigits", 0.01234, "0.0000E-00", "1.2340E-02"},
        FormatCase{"phase", -45.678, "##0.00", "-45.68"},
        FormatCase{"frequency", 300, "###0.0000", "300.0000"},
        FormatCase{"refPlaneZero", 0, "###0.000", "0.000"},
        FormatCase{"impedance", 50, "##0", "50"},
        // Serial numbers in log file names.
        FormatCase{"serialPadded", 7, "0000", "0007"},
        FormatCase{"serialFull", 1234, "0000", "1234"},
        FormatCase{"serialLonger", 123456, "0000", "123456"},
        // The program's other patterns.
        FormatCase{"threeDecimals", 2.0004999, "0.000", "2.000"},
        FormatCase{"oneDecimal", 1.25, "#0.0", "1.3"},
        FormatCase{"oneDecimalSmall", 0.04, "#0.0", "0.0"},
        FormatCase{"scientific", 12345, "0.00E+00", "1.23E+04"},
        FormatCase{"scientificSmall", 0.000123, "0.00E+00", "1.23E-04"},
        FormatCase{"scientificZero", 0, "0.00E+00", "0.00E+00"},
        FormatCase{"scientificCarry", 9.999, "0.00E+00", "1.00E+01"},
        FormatCase{"scientificLowerMinus", 1234, "0.00e-00", "1.23e03"},
        FormatCase{"scientificNegative", -0.001234, "0.00E-00", "-1.23E-03"},
        FormatCase{"fiveDecimals", 3.14159265, "###0.00000", "3.14159"},
        FormatCase{"noIntegerDigit", 0.5, "#######.00", ".50"},
        FormatCase{"noIntegerDigitLarge", 1234.567, "#######.00", "1234.57"},
        FormatCase{"integerDigit", 0.5, "#######0.00", "0.50"},
        FormatCase{"hashesZero", 0, "##", ""}, FormatCase{"hashes", 42, "##", "42"},
        FormatCase{"hashesOverflow", 123, "##", "123"},
        FormatCase{"twoDecimals", -0.005, "#0.00", "-0.01"},
        FormatCase{"tenths", 2.25, "0.0", "2.3"}, FormatCase{"whole", 0.4, "0", "0"},
        FormatCase{"percent", 0.256, "0.0%", "25.6%"},
        FormatCase{"grouping", 1234567, "#,##0", "1,234,567"},
        FormatCase{"groupingSmall", 12, "#,##0", "12"},
        FormatCase{"scaleThousand", 1234567, "0,", "1235"},
        FormatCase{"pointAlwaysShown", 5, "0.#", "5."}, FormatCase{"escaped", 5, "\\$0", "$5"},
        FormatCase{"quoted", 5, "0\" dB\"", "5 dB"},
        FormatCase{"literalsBetween", 1234, "00-00", "12-34"},
        FormatCase{"minusBeforeLiterals", -5, "\\$0", "-$5"},
        // Sections positive;negative;zero.
        FormatCase{"negativeSection", -5, "0;(0)", "(5)"},
        FormatCase{"negativeSectionTiny", -0.001, "0.00;(0.00)", "(0.00)"},
        FormatCase{"zeroSection", 0, "0;(0);\"zero\"", "zero"},
        FormatCase{"emptyNegativeSection", -5, "0;;z", "-5"},
        FormatCase{"emptyZeroSection", 0, "0.0;-0.0;", "0.0"},
        FormatCase{"twoSectionsZero", 0, "0;(0)", "0"},
        FormatCase{"semicolonQuoted", 5, "0\";\"", "5;"},
        FormatCase{"emptyPattern", 0.5, "", ".5"}),
    [](const auto& info) { return info.param.name; });

// --- Booleans -------------------------------------------------------------

TEST(CBool, WordsTokensAndNumbers) {
  struct Row {
    const char* text;
    bool expected;
  };
  // Words match in either case, with blanks around them or between a pair of # marks. Other texts
  // must be whole numbers or fractions, where zero in whatever notation is false and the rest,
  // such as 2.5, is true.
  const Row rows[] = {{"True", true},     {"FALSE", false}, {"true", true}, {"#TRUE#", true},
                      {"#false#", false}, {"-1", true},     {"0", false},   {"2.5", true},
                      {" True ", true},   {"0.0", false},   {"&H0", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(rt::CBool(r.text), r.expected);
  }
  // Refused rather than read as false: a missing closing #, an abbreviation, an empty text, and a
  // number with letters after it, which Val would have accepted.
  for (const char* bad : {"yes", "", "T", "#TRUE", "1x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ErrorOf([&] { rt::CBool(bad); }), rt::ErrTypeMismatch);
  }
  // BoolText is compared as a C string; EXPECT_EQ on two char pointers would compare addresses.
  EXPECT_STREQ(rt::BoolText(true), "True");
  EXPECT_STREQ(rt::BoolText(false), "False");
}

// --- Windows-1252 ---------------------------------------------------------

TEST(Cp1252, EncodesAndDecodes) {
  // Codes as Python's cp1252 codec gives them.
  struct Row {
    const char* utf8;
    const char* cp1252;
  };
  const Row rows[] = {{"ABC", "ABC"},     {"\u20AC", "\x80"}, {"\u00E9", "\xE9"},
                      {"\u00B5", "\xB5"}, {"\u00B0", "\xB0"}, {"\u2014", "\x97"},
                      {"\u2122", "\x99"}, {"\u0178", "\x9F"}, {"\u00FC\u00DF", "\xFC\xDF"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.utf8);
    // The table is checked in both directions, so a wrong entry in either conversion shows up. The
    // last row has two characters, which become two bytes from four.
    EXPECT_EQ(rt::ToCp1252(r.utf8), r.cp1252);
    EXPECT_EQ(rt::FromCp1252(r.cp1252), r.utf8);
  }
  // A character without a code becomes one question mark, however many UTF-8 bytes it took: the
  // omega has two bytes and the Chinese character three, and the result is two marks with the
  // blank kept.
  EXPECT_EQ(rt::ToCp1252("\u03A9 \u4E2D"), "? ?");  // no code in Windows-1252
  // The literal is split because a hex escape takes as many hex digits as follow, and b is one of
  // them.
  EXPECT_EQ(rt::ToCp1252("a\xFF"
                         "b"),
            "a?b");                        // malformed UTF-8
  EXPECT_EQ(rt::ToCp1252("\xC3"), "?");    // truncated sequence
  EXPECT_EQ(rt::ToCp1252("\u0080"), "?");  // 0x80 is the euro sign, not U+0080
}

TEST(Cp1252, EveryByteSurvivesReadAndRewrite) {
  std::string all;
  // The counter is an int: an 8-bit one would wrap before reaching 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Windows-1252 leaves a few codes, such as 0x81, unassigned. They too must map to a character
  // and back, or reading and saving a file would change its bytes.
  EXPECT_EQ(rt::ToCp1252(rt::FromCp1252(all)), all);
}

// Texts that leave the program: valid UTF-8 is kept byte for byte, a stray
// byte is read as Windows-1252, and a cut never splits a character.
TEST(Utf8, ValidTextIsKeptStrayBytesReadAsWindows1252AndCutsFallBetweenCharacters) {
  struct Row {
    const char* text;
    // utf8 is whether the bytes are well formed, fits whether Windows-1252 can hold the text
    // without loss. A text can be well formed and not fit, as the Cyrillic row shows.
    bool utf8, fits;
    const char* repaired;
  };
  // Malformed bytes are read one at a time as Windows-1252, not replaced. The surrogate ED A0 80
  // becomes three characters: i with acute accent, no-break space and euro sign. A well-formed
  // text comes back unchanged even when Windows-1252 cannot hold it.
  const Row rows[] = {
      {"plain", true, true, "plain"},
      {"M\u00EBss \u00FCn\u00EF \u20AC\u2122", true, true, "M\u00EBss \u00FCn\u00EF \u20AC\u2122"},
      {"\u0422\u0435\u0441\u0442", true, false, "\u0422\u0435\u0441\u0442"},
      {"\U0001F600", true, false, "\U0001F600"},
      {"\u0081", true, true, "\u0081"},         // an unassigned code stands for itself
      {"\u0080", true, false, "\u0080"},         // 0x80 is the euro sign, not U+0080
      {"M\xEBss", false, false, "M\u00EBss"},    // Latin-1 bytes
      {"\x80\x99", false, false, "\u20AC\u2122"},
      {"\xC3", false, false, "\u00C3"},          // a cut sequence
      {"\xED\xA0\x80", false, false, "\u00ED\u00A0\u20AC"},  // a surrogate
      {"\xC0\xAF", false, false, "\u00C0\u00AF"},  // an overlong slash
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(rt::IsUtf8(r.text), r.utf8);
    EXPECT_EQ(rt::FitsCp1252(r.text), r.fits);
    EXPECT_EQ(rt::Utf8Repaired(r.text), r.repaired);
    EXPECT_TRUE(rt::IsUtf8(rt::Utf8Repaired(r.text)));
    // The way through Windows-1252 and back is checked just for texts that fit, because the others
    // would lose characters to question marks.
    if (r.fits) {
      EXPECT_EQ(rt::FromCp1252(rt::ToCp1252(r.text)), r.text);
    }
  }
  const std::string cyrillic = "\u0422\u0435\u0441\u0442";  // two bytes a letter
  // The loop runs one past the text's eight bytes, to cover a limit longer than the text, which
  // must return it whole.
  for (size_t n = 0; n <= cyrillic.size() + 1; ++n) {
    const std::string_view cut = rt::Utf8Prefix(cyrillic, n);
    EXPECT_TRUE(rt::IsUtf8(cut)) << n;
    // Each letter takes two bytes, so an odd limit rounds down: 3 bytes allow one letter, size 2,
    // and 9 bytes give the full 8.
    EXPECT_EQ(cut.size(), std::min(n, cyrillic.size()) / 2 * 2) << n;
  }
}

// --- Writer ---------------------------------------------------------------

TEST(TextWriter, WriteItems) {
  rt::TextWriter w;
  // Items chain on one line with commas between them until a WriteLine ends it, across statements
  // too. Strings are put in quotes, so the comma in the first item is not taken for a separator.
  // Booleans become # tokens, and numbers are written without Str's leading blank.
  w.Write("Kit, A").Write(0.5).Write(-0.5).Write(1e-5).Write(true).Write(false).Write(42);
  w.Write(2.5e-15).Write(1.5f).Write(std::string("\u00B5m")).WriteLine();
  w.WriteLine("EOF");
  // WriteLine with arguments writes them as items and ends the line, the same as separate Write
  // calls followed by an empty WriteLine.
  w.WriteLine(int16_t{-3}, 7.0);
  EXPECT_EQ(w.Bytes(),
            "\"Kit, A\",.5,-.5,1E-05,#TRUE#,#FALSE#,42,2.5E-15,1.5,\"\xB5m\"\r\n"
            "\"EOF\"\r\n"
            "-3,7\r\n");
}

// A Single written as an item reads back to itself: the largest, the least,
// the least normal and values whose 7 digits name a neighbour.
TEST(TextWriter, SinglesReadBackToThemselves) {
  using L = std::numeric_limits<float>;
  const float values[] = {L::max(), -L::max(), L::min(), L::denorm_min(), 233.086181640625f,
                          0.0123456789f, 1.0f / 3, 16777217.0f / 3, 1e7f, 9999999.0f, 1.5f, 0.0f};
  rt::TextWriter w;
  for (float x : values) w.Write(x);
  w.WriteLine();
  rt::TextReader r(w.Bytes(), "singles");
  // Read as a double, within what a reader takes as a Single.
  for (float x : values) {
    // The reader gives a Double, so the checks below cover both the narrowing and the size of the
    // text as written.
    const double v = r.InputDouble();
    EXPECT_EQ(static_cast<float>(v), x) << x;
    // Narrowing alone would hide an excess: 3.4028235E+38 becomes the largest Single when cast,
    // yet as a Double it lies above it, and a range check made before narrowing would refuse it.
    EXPECT_LE(std::fabs(v), L::max()) << x;
  }
  rt::TextWriter seven;
  seven.Write(0.1f).Write(-2.5f).Write(1e-5f).Write(1.5e7f).WriteLine();
  EXPECT_EQ(seven.Bytes(), ".1,-2.5,1E-05,1.5E+07\r\n");  // 7 digits where they suffice
}

TEST(TextWriter, PrintItemsAndZones) {
  struct Row {
    const char* name;
    std::function<void(rt::TextWriter&)> write;
    std::string expected;
  };
  // Print zones are 14 columns wide. A number takes a place for its sign and a blank after it, so
  // 5 and -2.5 fill 8 columns and Zone adds 6 blanks before dB. Text gets neither. Zone at an
  // exact zone start still moves on by a full zone, even at the start of a line. Tab counts
  // columns from 1: Tab(10) after two letters adds 7 blanks, and Tab(3) after six letters has to
  // start a new line first.
  const Row rows[] = {
      {"numbersJoinAndZone",
       [](rt::TextWriter& w) { w.Print(5).Print(-2.5).Zone().Print("dB").EndLine(); },
       " 5 -2.5       dB\r\n"},
      // The log file's start line: the date ends at column 38, four blanks
      // follow and the time starts at column 43.
      {"logLineZoneGap",
       [](rt::TextWriter& w) {
         w.Print("System Started: Sweep Off.  ").Print("31/01/2024").Zone().Print("12:00:00");
         w.EndLine();
       },
       "System Started: Sweep Off.  31/01/2024    12:00:00\r\n"},
      // A field that fills its zone is still followed by a blank.
      {"fullZone", [](rt::TextWriter& w) { w.Print("12345678901234").Zone().Print("x").EndLine(); },
       "12345678901234" + std::string(14, ' ') + "x\r\n"},
      {"leadingZone", [](rt::TextWriter& w) { w.Zone().Print("x").EndLine(); },
       std::string(14, ' ') + "x\r\n"},
      {"columnData",
       [](rt::TextWriter& w) {
         // Format returns text, so -45.68 gets no sign place and no blank after it: 6 columns plus
         // 8 blanks reach the next zone. The number .3 takes 4 columns with its blanks and needs
         // 10 more.
         w.Print(0.3).Zone().Print(rt::Format(-45.678, "##0.00")).Zone().Print(" ").EndLine();
       },
       " .3 " + std::string(10, ' ') + "-45.68" + std::string(8, ' ') + " \r\n"},
      {"tabAndSpc", [](rt::TextWriter& w) { w.Print("ab").Tab(10).Print("x").Spc(2).Print("y"); },
       "ab       x  y"},
      {"tabBackwardsStartsNewLine", [](rt::TextWriter& w) { w.Print("abcdef").Tab(3).Print("x"); },
       "abcdef\r\n  x"},
      {"singleAndBool", [](rt::TextWriter& w) { w.Print(0.1f).Print(true).EndLine(); },
       " .1 True\r\n"},
      {"linePrint", [](rt::TextWriter& w) { w.LinePrint("[sweepplan]").LinePrint("\u00B0"); },
       "[sweepplan]\r\n\xB0\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    rt::TextWriter w;
    r.write(w);
    EXPECT_EQ(w.Bytes(), r.expected);
  }
}

// Texts and files are the same bytes under a locale with a decimal comma.
TEST(Locale, SameBytesUnderCommaDecimalLocale) {
  // Stands in for the German locale where that is not installed: a comma as decimal point and dots
  // between groups of three digits.
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string oldC = std::setlocale(LC_ALL, nullptr);
  // A default-constructed locale is a copy of the current global one, so this must be taken before
  // the global locale is changed.
  const std::locale oldGlobal;
  // The C library and the C++ streams have separate locales. Both are switched where possible, so
  // a conversion using either one would show a comma in its output.
  bool named = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  if (named) {
    std::locale::global(std::locale("de_DE.UTF-8"));
  } else {
    // The new locale takes ownership of the facet and deletes it. Having no name, it changes the
    // C++ side and leaves the C locale as it was.
    std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  }
  // Without this check the test could pass with a decimal point in force and prove nothing.
  ASSERT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');

  rt::TextWriter w;
  w.Write(0.5).Write(1234.5).Write(1.5e-7f).WriteLine();
  w.Print(-2.25).Zone().Print(rt::Format(1234.5, "#,##0.00")).EndLine();
  const std::string str = rt::Str(0.25) + rt::CStr(1e16);
  // The comma must still stop the number: 1 plus 2.5 gives the expected 3.5. Were the comma read
  // as a decimal point, the first term would be 1.5.
  const double val = rt::Val("1,5") + rt::Val("2.5");
  const std::optional<double> parsed = rt::ParseNumber("-.5");

  // Everything is computed by now, so the locales are put back before the checks run and print.
  // The C locale is restored last because setting a named global C++ locale sets the C one as
  // well.
  std::locale::global(oldGlobal);
  std::setlocale(LC_ALL, oldC.c_str());
  if (!named) std::cout << "de_DE.UTF-8 is not installed; used a decimal-comma std::locale\n";

  EXPECT_EQ(w.Bytes(), ".5,1234.5,1.5E-07\r\n-2.25 " + std::string(8, ' ') + "1,234.50\r\n");
  EXPECT_EQ(str, " .251E+16");
  EXPECT_DOUBLE_EQ(val, 3.5);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_DOUBLE_EQ(*parsed, -0.5);
}

// --- Reader ---------------------------------------------------------------

TEST(TextReader, WriteThenInputRoundTrip) {
  TempFolder dir;
  const fs::path file = dir.path() / "kit.kit";
  rt::TextWriter w;
  w.WriteLine("Kit, \"A\" no", "  padded  ", "", "\u00B5m \u20AC");
  w.WriteLine(0.1, -0.5, 1e-5, 1.5e300, 123456789.123456, 0.0);
  w.WriteLine(0.1f, 3.402823e38f, true, false, int16_t{-32768}, 100000);
  w.WriteLine("EOF");
  ASSERT_TRUE(w.Commit(file));

  rt::TextReader r = rt::TextReader::Open(file);
  // A quote inside a Write # string ends the item: the rest up to the comma
  // is dropped, as Input # does.
  EXPECT_EQ(r.InputString(), "Kit, ");
  EXPECT_EQ(r.InputString(), "  padded  ");
  EXPECT_EQ(r.InputString(), "");
  EXPECT_EQ(r.InputString(), "\u00B5m \u20AC");
  EXPECT_EQ(r.Line(), 2);
  // The comparison is exact, which these values allow because 15 digits are enough to write each
  // of them.
  for (double expected : {0.1, -0.5, 1e-5, 1.5e300, 123456789.123456, 0.0})
    EXPECT_EQ(r.InputDouble(), expected);
  // The file holds decimal text without a type, so a Single comes back as a Double and CSng
  // narrows it to the value that was written.
  EXPECT_EQ(rt::CSng(r.InputDouble()), 0.1f);
  EXPECT_EQ(rt::CSng(r.InputDouble()), 3.402823e38f);
  EXPECT_TRUE(r.InputBool());
  EXPECT_FALSE(r.InputBool());
  EXPECT_EQ(r.InputInt(), -32768);
  EXPECT_EQ(r.InputLong(), 100000);
  EXPECT_FALSE(r.Eof());
  // InputItem also tells whether the item stood in quotes, which InputString does not. That
  // separates the quoted word EOF from the same word written bare.
  rt::InputField end = r.InputItem();
  EXPECT_EQ(end.text, "EOF");
  EXPECT_TRUE(end.quoted);
  // The end is reached right after the last item, although a CR LF follows it in the file, so a
  // loop on Eof does not try one item too many.
  EXPECT_TRUE(r.Eof());
  EXPECT_EQ(ErrorOf([&] { r.InputString(); }), rt::ErrPastEnd);
}

// An editor's UTF-8 byte order mark before the first item is no part of
// it; one anywhere else is text (Windows-1252) like any other.
TEST(TextReader, ALeadingByteOrderMarkIsSkipped) {
  // The mark stands before the opening quote. If it were kept, the item would start with a
  // character other than a quote and be read as unquoted text.
  rt::TextReader r("\xEF\xBB\xBF\"calfile04\"\r\n1.5,\"\xEF\xBB\xBF\"\r\n", "a.cal");
  const rt::InputField first = r.InputItem();
  EXPECT_EQ(first.text, "calfile04");
  EXPECT_TRUE(first.quoted);
  EXPECT_EQ(r.InputDouble(), 1.5);
  EXPECT_EQ(r.InputString(), "\u00EF\u00BB\u00BF");
  // Two of the mark's three bytes are not a mark, so they stay as text.
  EXPECT_EQ(rt::TextReader("\xEF\xBB", "b.cal").InputString(), "\u00EF\u00BB");
}

// What has no end or may never answer is refused before it is read, and a
// file longer than the bound its format gives is refused, not read whole.
TEST(TextReader, RefusesWhatIsNoRegularFileAtOnce) {
  TempFolder dir;
  const fs::path fifo = dir.path() / "plan.dat";
  // A named pipe without a writer blocks a plain open for reading, so the kind of file has to be
  // known before such an open is made.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& p : {fs::path("/dev/zero"), fifo, dir.path()}) {
    // Made anew for each path, with one second and a text naming the path, because a blocked or
    // endless read would not return to report a failure.
    kxtest::Watchdog dog(std::chrono::seconds(1), "TextReader::Open(" + p.string() + ")");
    try {
      rt::TextReader::Open(p);
      ADD_FAILURE() << p << " was read";
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.Number(), rt::ErrPathAccess) << p;
    }
  }
}

TEST(TextReader, StopsAtTheBoundOfTheFormat) {
  TempFolder dir;
  const fs::path file = dir.path() / "big.txt";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before it is opened for reading.
  std::ofstream(file, std::ios::binary) << std::string(1000, 'x');
  // The bound is inclusive: 1000 bytes pass with a bound of 1000 and are refused with 999.
  EXPECT_EQ(rt::TextReader::Open(file, 1000).LineInput().size(), 1000u);
  try {
    rt::TextReader::Open(file, 999);
    ADD_FAILURE() << "a file over the bound was read";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrPathAccess);
  }
}

TEST(TextReader, LineEndsCrLfLfAndCr) {
  for (const char* bytes : {"a,1\r\n\"b,c\"\r\nlast", "a,1\n\"b,c\"\nlast", "a,1\r\"b,c\"\rlast"}) {
    // PrintToString shows the line ends as escapes, so a failure tells which of the three variants
    // it came from.
    SCOPED_TRACE(::testing::PrintToString(std::string(bytes)));
    rt::TextReader r(bytes, "t.txt");
    EXPECT_EQ(r.InputString(), "a");
    EXPECT_EQ(r.InputInt(), 1);
    EXPECT_EQ(r.Line(), 2);
    // LineInput returns the line as it stands, quotes and comma included; splitting into items
    // belongs to the Input calls.
    EXPECT_EQ(r.LineInput(), "\"b,c\"");
    EXPECT_EQ(r.LineInput(), "last");
    EXPECT_TRUE(r.Eof());
  }
  // A line end at the very end closes the last line and does not start an empty one.
  rt::TextReader crlfAtEnd("x\r\n", "t.txt");
  EXPECT_EQ(crlfAtEnd.LineInput(), "x");
  EXPECT_TRUE(crlfAtEnd.Eof());
}

TEST(TextReader, InputItemRules) {
  // Blanks around an item are dropped and those inside quotes are kept with the comma. What
  // follows a closing quote, such as junk, is skipped up to the next comma. A comma right before a
  // line end leaves an empty item, and the tab and blanks around 12 go.
  rt::TextReader r("  \"x, y\"  , plain item  ,\"q\"junk,next\n#TRUE#,\n\t 12 \n", "t.txt");
  struct Row {
    const char* text;
    bool quoted;
  };
  const Row rows[] = {{"x, y", true},    {"plain item", false}, {"q", true},  {"next", false},
                      {"#TRUE#", false}, {"", false},           {"12", false}};
  for (const Row& row : rows) {
    rt::InputField f = r.InputItem();
    EXPECT_EQ(f.text, row.text);
    // The flag is needed beside the text: a # token or an empty item reads differently when it
    // stood in quotes.
    EXPECT_EQ(f.quoted, row.quoted) << row.text;
  }
  EXPECT_TRUE(r.Eof());
}

TEST(TextReader, PrintedNumbersEndAtBlanks) {
  // Print # output: leading blank for the sign, a trailing blank, zones.
  rt::TextWriter w;
  // Printed numbers are separated by blanks, not commas, so a blank has to end a number. The
  // doubled EndLine leaves an empty line before the last value, which a numeric read passes over,
  // and that last value has no line end after it.
  w.Print(1.5).Print(2.5).EndLine().Print(-3).Zone().Print(1e-5).EndLine().EndLine().Print(0.25);
  rt::TextReader r(w.Bytes(), "mix.dat");
  for (double expected : {1.5, 2.5, -3.0, 1e-5, 0.25}) EXPECT_EQ(r.InputDouble(), expected);
  EXPECT_TRUE(r.Eof());
}

TEST(TextReader, FlagsAsTheKitReaderAcceptsThem) {
  // Flags come as quoted words, numbers, # tokens and bare words, all on one line. InputBool
  // accepts each form and ignores case.
  rt::TextReader r("\"True\",\"false\",-1,0,#TRUE#,#FALSE#,TRUE\r\n", "a.kit");
  for (bool expected : {true, false, true, false, true, false, true})
    EXPECT_EQ(r.InputBool(), expected);
}

TEST(TextReader, BadItemsNameFileAndLine) {
  struct Row {
    const char* name;
    const char* bytes;
    std::function<void(rt::TextReader&)> read;
    int error;
    // The line the message must name, counted from 1: the line of the bad item, or where the
    // reader stood when the data ran out.
    int line;
  };
  const Row rows[] = {
      {"word", "1\r\nabc\r\n",
       [](rt::TextReader& r) {
         r.InputDouble();
         r.InputDouble();
       },
       rt::ErrTypeMismatch, 2},
      {"trailingJunk", "1.5x\r\n", [](rt::TextReader& r) { r.InputDouble(); }, rt::ErrTypeMismatch,
       1},
      {"emptyItem", ",1\r\n", [](rt::TextReader& r) { r.InputDouble(); }, rt::ErrTypeMismatch, 1},
      {"badFlag", "\"x\",maybe\r\n",
       [](rt::TextReader& r) {
         r.InputString();
         r.InputBool();
       },
       rt::ErrTypeMismatch, 1},
      {"integerRange", "1\r\n\r\n40000\r\n",
       [](rt::TextReader& r) {
         r.InputInt();
         r.InputInt();
       },
       rt::ErrOverflow, 3},
      {"pastEnd", "1\r\n",
       [](rt::TextReader& r) {
         r.InputDouble();
         r.InputDouble();
       },
       rt::ErrPastEnd, 2},
      {"lineInputPastEnd", "", [](rt::TextReader& r) { r.LineInput(); }, rt::ErrPastEnd, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The second argument is a name for the messages; the data comes from the bytes, so no such
    // file has to exist.
    rt::TextReader r(row.bytes, "Cal kits/a.kit");
    try {
      row.read(r);
      ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.Number(), row.error);
      EXPECT_NE(e.Description().find("Cal kits/a.kit"), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find("line " + std::to_string(row.line)), std::string::npos)
          << e.Description();
    }
  }
}

TEST(TextReader, MissingFileIsError53) {
  TempFolder dir;
  const fs::path missing = dir.path() / "none.cal";
  try {
    rt::TextReader::Open(missing);
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrFileNotFound);
    EXPECT_NE(e.Description().find(missing.string()), std::string::npos);
  }
}

// --- Commit and append ----------------------------------------------------

TEST(TextWriter, CommitReplacesTheFile) {
  TempFolder dir;
  const fs::path file = dir.path() / "DefCal.cal";
  WriteBytes(file, "old contents");
  rt::TextWriter w;
  w.LinePrint("calfile04");
  std::string error;
  ASSERT_TRUE(w.Commit(file, &error)) << error;
  EXPECT_EQ(ReadBytes(file), "calfile04\r\n");
  EXPECT_EQ(dir.Entries(), 1u);  // no temporary file left
}

// A text Windows-1252 cannot hold is never written as '?' without a word:
// the commit refuses it, naming the file and the text, and the file stays
// as it was, whichever way the text came in. Texts of the code's upper
// half (degree sign, micro, accents, the euro) are written and read back.
TEST(TextWriter, TextOutsideWindows1252IsRefusedAndTheFileKept) {
  TempFolder dir;
  const fs::path file = dir.path() / "p1db.dat";
  WriteBytes(file, "old contents");
  const std::function<void(rt::TextWriter&, const std::string&)> ways[] = {
      [](rt::TextWriter& w, const std::string& t) { w.Print(t); },
      [](rt::TextWriter& w, const std::string& t) { w.LinePrint(t); },
      [](rt::TextWriter& w, const std::string& t) { w.Write(t); },
      [](rt::TextWriter& w, const std::string& t) { w.WriteLine(t, 0.5); },
  };
  for (const auto& write : ways) {
    rt::TextWriter w;
    // A text that does fit goes in first, to show that one unfit text stops the whole commit and
    // not just its own line.
    w.LinePrint("title next");
    write(w, "Тест усилителя");
    write(w, "Ω second");
    // Unencodable keeps the first text that did not fit; the second one does not replace it.
    EXPECT_EQ(w.Unencodable(), "Тест усилителя");
    std::string error;
    EXPECT_FALSE(w.Commit(file, &error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find("Тест усилителя"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(file), "old contents");
    EXPECT_EQ(dir.Entries(), 1u);
  }
  rt::TextWriter fits;
  fits.LinePrint("25 °C, 3 µs, café, 5 €");
  EXPECT_EQ(fits.Unencodable(), "");
  std::string error;
  ASSERT_TRUE(fits.Commit(file, &error)) << error;
  EXPECT_EQ(rt::FromCp1252(ReadBytes(file)), "25 °C, 3 µs, café, 5 €\r\n");
  // Another writer's bytes go in as they are.
  rt::TextWriter outer;
  // PrintBytes takes bytes that are already Windows-1252. Passed on as text, a lone 0xB0 would be
  // malformed UTF-8, and ToCp1252 turns such bytes into question marks.
  outer.PrintBytes(fits.Bytes());
  EXPECT_EQ(outer.Bytes(), fits.Bytes());
  EXPECT_EQ(outer.Unencodable(), "");
}

TEST(TextWriter, FailedCommitLeavesTheOldState) {
  struct Row {
    const char* name;
    // Prepares the folder it is given and returns the path to commit to, which each row makes
    // impossible to write in its own way.
    std::function<fs::path(const fs::path&)> setUp;  // returns the target
  };
  const Row rows[] = {
      {"targetIsAFolder",
       [](const fs::path& d) {
         fs::create_directory(d / "plan.pln");
         WriteBytes(d / "plan.pln" / "inside", "keep");
         return d / "plan.pln";
       }},
      {"folderMissing", [](const fs::path& d) { return d / "missing" / "plan.pln"; }},
      {"folderIsAFile",
       [](const fs::path& d) {
         WriteBytes(d / "notafolder", "keep");
         return d / "notafolder" / "plan.pln";
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder dir;
    const fs::path target = row.setUp(dir.path());
    // Counted after setUp, so the row's own files are included and a difference later can come
    // just from the commit: a leftover temporary, or a missing folder that it created.
    const size_t before = dir.Entries();
    rt::TextWriter w;
    w.LinePrint("new");
    std::string error;
    EXPECT_FALSE(w.Commit(target, &error));
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_EQ(dir.Entries(), before);
  }
  // The folder case keeps its contents.
  TempFolder dir;
  // The loop's folders are gone by now, so the first row is set up again in a new one to look
  // inside the target.
  const fs::path target = rows[0].setUp(dir.path());
  rt::TextWriter w;
  w.LinePrint("new");
  EXPECT_FALSE(w.Commit(target));
  EXPECT_EQ(ReadBytes(target / "inside"), "keep");
}

TEST(TextWriter, WriteErrorKeepsTheOldFile) {
  TempFolder dir;
  const fs::path file = dir.path() / "kit.kit";
  WriteBytes(file, "old contents");
  rt::TextWriter w;
  // The shortest row, with a one-digit number, takes 12 bytes, so the text is at least 24000 bytes
  // and well over the limit set below.
  for (int i = 0; i < 2000; ++i) w.WriteLine(i, 0.5, "row");
  // A file-size limit makes the write fail part way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Just the soft limit is lowered. The hard limit stays, so an ordinary user may raise the soft
  // one again afterwards.
  rlimit small = old;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  bool ok = w.Commit(file, &error);
  // The limit holds for the whole process, so it is lifted before the checks, which may write
  // output to a file of their own.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(file), "old contents");
  EXPECT_EQ(dir.Entries(), 1u);
}

// A save killed mid-way leaves its temporary file; the next save of that
// file, and the start-up sweep of the folder, remove the ones whose writer
// is gone and nothing else.
TEST(TextWriter, StaleTemporaryFilesOfDeadWritersAreRemoved) {
  // A child that ends at once and is waited for gives a process id whose owner is gone. The wait
  // matters: until it is reaped, an ended child still exists as a zombie and its id can look
  // alive.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit ends the child without running exit handlers or flushing the buffers it inherited, which
  // would repeat the parent's output.
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), live = std::to_string(getpid());
  TempFolder dir;
  const fs::path d = dir.path();
  // A temporary is named by a dot, the target's name, .tmp, the writer's process id, a hyphen and
  // a number. The number differs between these two to show that it does not matter for the
  // removal.
  const std::vector<std::string> gone = {".DefCal.cal.tmp" + dead + "-0",
                                         ".DefCal.cal.tmp" + dead + "-17"};
  const std::string otherTarget = ".state.sta.tmp" + dead + "-3";
  // Each of these misses one condition: the writer still runs, the id is not a number, the leading
  // dot is absent, the hyphen and number are absent, or the name is unrelated.
  const std::vector<std::string> kept = {".DefCal.cal.tmp" + live + "-5",  // a writer at work
                                         ".DefCal.cal.tmpx-1", "DefCal.cal.tmp" + dead + "-1",
                                         ".DefCal.cal.tmp" + dead, "notes.txt"};
  for (const auto& n : gone) WriteBytes(d / n, "part");
  for (const auto& n : kept) WriteBytes(d / n, "keep");
  WriteBytes(d / otherTarget, "part");

  rt::TextWriter w;
  w.LinePrint("calfile04");
  ASSERT_TRUE(w.Commit(d / "DefCal.cal"));
  for (const auto& n : gone) EXPECT_FALSE(fs::exists(d / n)) << n;
  EXPECT_TRUE(fs::exists(d / otherTarget));  // only the saved file's own
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(d / n)) << n;

  // One is left to count: the commit has already removed the two of its own target, and the sweep
  // takes the remaining dead writer's file whatever its target.
  EXPECT_EQ(rt::RemoveStaleTemporaries(d), 1);
  EXPECT_FALSE(fs::exists(d / otherTarget));
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(d / n)) << n;
  EXPECT_EQ(ReadBytes(d / "DefCal.cal"), "calfile04\r\n");
}

// Every name a file can have is saved through its temporary, up to the
// 255 bytes a name holds, in one-byte and in two-byte (Cyrillic) letters; a
// long name's stale temporary is still known as its own.
TEST(TextWriter, NamesUpToTheLongestAreSaved) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  std::vector<std::string> names;
  // 255 bytes is the limit for one name, and a temporary adds a dot, .tmp, the process id and a
  // number. For the longest names the target's part must therefore be shortened to leave room.
  for (size_t bytes : {200u, 229u, 230u, 231u, 240u, 251u, 255u}) {
    names.push_back(std::string(bytes - 4, 'a') + ".cal");
    std::string cyrillic;
    while (cyrillic.size() + 2 <= bytes - 4) cyrillic += "\xd0\x96";  // "Zhe"
    // The b fills the odd byte, so the name has exactly the wanted length: at 229 bytes, 225
    // remain before .cal, which is 112 letters and one b. It also shifts the letters by one byte,
    // so a shortening at a fixed byte could fall inside a letter.
    names.push_back(std::string(bytes - 4 - cyrillic.size(), 'b') + cyrillic + ".cal");
  }
  for (const std::string& name : names) {
    TempFolder dir;
    const fs::path file = dir.path() / name;
    rt::TextWriter w;
    w.LinePrint("calfile04");
    std::string error;
    ASSERT_TRUE(w.Commit(file, &error)) << name.size() << " bytes: " << error;
    EXPECT_EQ(ReadBytes(file), "calfile04\r\n") << name.size();
    EXPECT_EQ(dir.Entries(), 1u) << name.size() << ": a temporary was left";
    // What a killed save of this file left is removed by its next save.
    const std::string stale = "." + rt::TemporaryStem(name) + ".tmp" + std::to_string(child) + "-0";
    // Checks that the shortened stem leaves room for the process id and number; a longer name
    // could not be created by the next line at all.
    ASSERT_LE(stale.size(), 255u);
    WriteBytes(dir.path() / stale, "part");
    // The writer keeps its text after a commit, so the same one can save again.
    ASSERT_TRUE(w.Commit(file, &error)) << error;
    EXPECT_FALSE(fs::exists(dir.path() / stale)) << name.size();
    EXPECT_EQ(dir.Entries(), 1u);
  }
}

TEST(TextWriter, AppendToAddsLines) {
  TempFolder dir;
  const fs::path log = dir.path() / "0007-log.txt";
  rt::TextWriter first;
  first.LinePrint(" ");
  // AppendTo creates the file when it does not exist yet; the second call then adds after the
  // first line.
  ASSERT_TRUE(first.AppendTo(log));
  rt::TextWriter second;
  second.Print("Shut down. Sweep Off. ").Print("31/01/2024").Zone().Print("12:00:00").EndLine();
  ASSERT_TRUE(second.AppendTo(log));
  // The date ends at column 32, so the time starts at column 43.
  EXPECT_EQ(ReadBytes(log),
            " \r\nShut down. Sweep Off. 31/01/2024" + std::string(10, ' ') + "12:00:00\r\n");

  std::string error;
  // A missing file is created but a missing folder is not: the call fails and the message names
  // the path.
  EXPECT_FALSE(first.AppendTo(dir.path() / "missing" / "log.txt", &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

// The C locale's formats (POSIX: d_fmt "%m/%d/%y", t_fmt "%H:%M:%S").
TEST(DateTexts, FixedNowInTheCLocale) {
  // Copied before the next setlocale call, which may overwrite the returned text.
  const std::string previous = std::setlocale(LC_TIME, nullptr);
  std::setlocale(LC_TIME, "C");
  std::tm t{};
  // tm counts years from 1900 and months from 0, so month 0 with day 31 is 31 January.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 31;
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_sec = 9;
  {
    rt::FixedNowScope now(t);
    EXPECT_EQ(rt::DateText(), "01/31/24");
    EXPECT_EQ(rt::TimeText(), "07:05:09");
    EXPECT_EQ(rt::DateTimeText(), "01/31/24 07:05:09");
    std::tm later = t;
    later.tm_hour = 23;
    {
      // Scopes nest: while the inner one lives its time is the current one, and its end gives back
      // the outer time, not the real clock.
      rt::FixedNowScope inner(later);
      EXPECT_EQ(rt::TimeText(), "23:05:09");
    }
    EXPECT_EQ(rt::TimeText(), "07:05:09");
  }
  std::setlocale(LC_TIME, previous.c_str());
}
