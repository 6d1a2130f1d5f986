// The Touchstone reader against scikit-rf: files written by hand in other
// tools' styles, files scikit-rf wrote, and our own files read by scikit-rf;
// version 2 files against the same data as version 1; the per-port
// renormalisation; the refusals; and a fuzz run over mutated files.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "measfiles/measfile.h"
#include "measfiles/measload.h"
#include "measfiles/touchstone.h"
#include "measfiles_fixture.h"
#include "platform/textfile.h"

namespace {

using measfiles::ReadTouchstone;
using measfiles::ReadTouchstoneFile;
using measfiles::TouchstoneData;

// Our values in scikit-rf's dump order (f, then re im of each parameter).
kxtest::OracleRow OurRow(const measfiles::LoadedTable& t, size_t r) {
  // The frequency takes index 0, which moves every value up by one.
  kxtest::OracleRow row{t.FreqHz[r]};
  const int n = t.ValuesPerRow;
  // Takes as many values as the file's rows hold, so a one-port row becomes 3 entries and a full
  // two-port row 9.
  for (int k = 0; k < n; ++k) row.push_back(t.S[r][static_cast<size_t>(k)]);
  return row;
}

// Values within tol * max(1, |value|); frequencies within 1e-12 relative.
void ExpectRowsNear(const std::vector<kxtest::OracleRow>& ours,
                    const std::vector<kxtest::OracleRow>& oracle, double tol) {
  // A failed ASSERT leaves this helper only; the calling test goes on. It is needed here because
  // the loop indexes both tables by the same row.
  ASSERT_EQ(ours.size(), oracle.size());
  for (size_t r = 0; r < ours.size(); ++r) {
    ASSERT_EQ(ours[r].size(), oracle[r].size()) << "row " << r;
    // Relative to the expected frequency: at 1 GHz the limit is 0.001 Hz.
    EXPECT_NEAR(ours[r][0], oracle[r][0], 1e-12 * oracle[r][0]) << "row " << r;
    // Starts at 1 because index 0 is the frequency. Up to a magnitude of 1 the tolerance is
    // absolute, above that it grows with the value.
    for (size_t k = 1; k < ours[r].size(); ++k)
      EXPECT_NEAR(ours[r][k], oracle[r][k], tol * std::max(1.0, std::abs(oracle[r][k])))
          << "row " << r << " value " << k;
  }
}

// Runs a file through the reader and the renormalisation to 50 ohms, as rows ready for comparison.
std::vector<kxtest::OracleRow> Ours(const fs::path& file) {
  const measfiles::TouchstoneRead read = ReadTouchstoneFile(file);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
  // function that returns one. The check below then gives back no rows, and the caller's row count
  // fails.
  EXPECT_TRUE(read.Data) << read.Error;
  std::vector<kxtest::OracleRow> rows;
  if (!read.Data) return rows;
  // The rows compared are therefore on 50 ohms whatever reference the file names.
  const measfiles::LoadedTable t = measfiles::RenormaliseTo50(*read.Data);
  for (size_t r = 0; r < t.FreqHz.size(); ++r) rows.push_back(OurRow(t, r));
  return rows;
}

// The parameter is the name of a file among the test data.
class Oracle : public kxtest::MeasFilesTest, public ::testing::WithParamInterface<const char*> {};

// MA and DB pairs are converted with the program's own constants (pi as
// 3.1415927 and 3.141593, the imaginary part in single precision): at most
// 3.5e-7 rad of angle and 6e-8 relative, so 1e-6 of a value up to 1 bounds
// them; RI values pass unrounded but for the single-precision imaginary part.
TEST_P(Oracle, HandWrittenFileReadsAsScikitRfReadsIt) {
  const fs::path file = kxtest::DataFile(GetParam());
  // The command names the input and the file scikit-rf writes its rows to; the second argument is
  // where they are picked up.
  const auto oracle =
      kxtest::Skrf("read " + file.string() + " " + (dir / "o.txt").string(), dir / "o.txt");
  // Stops here because two empty tables would compare as equal.
  ASSERT_FALSE(oracle.empty()) << "scikit-rf could not read " << file;
  ExpectRowsNear(Ours(file), oracle, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(OtherToolsStyles, Oracle,
                         ::testing::Values("ri_ghz_tabs.s2p", "db_hz_r75.s2p",
                                           "ma_lower_comments.s2p", "noise.s2p", "ri_khz.s1p",
                                           "v1_same.s2p"),
                         [](const auto& info) {
                           // Test names may hold letters, digits and underscores only, so the dot
                           // is replaced: "ri_khz.s1p" becomes "ri_khz_s1p".
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

class ScikitRf : public kxtest::MeasFilesTest {};

TEST_F(ScikitRf, FilesItWritesReadBackExactly) {
  const fs::path s2p = dir / "sk.s2p", s1p = dir / "sk.s1p";
  // One run writes both Touchstone files, each with a ".truth" file of the values beside it. The
  // result here only shows that the run worked; the loop reads both truth files itself.
  ASSERT_FALSE(
      kxtest::Skrf("write " + s2p.string() + " " + s1p.string(), dir / "sk.s2p.truth").empty());
  for (const fs::path& f : {s2p, s1p}) {
    std::vector<kxtest::OracleRow> truth;
    {
      std::ifstream in(f.string() + ".truth");
      std::string line;
      // One line per frequency, in the order f, re, im and so on.
      while (std::getline(in, line)) {
        std::istringstream s(line);
        kxtest::OracleRow r;
        // Ends at the first failed extraction, which is the end of the line.
        for (double v; s >> v;) r.push_back(v);
        truth.push_back(r);
      }
    }
    // A truth file that is missing or cut short stops the test here instead of giving misleading
    // differences below.
    ASSERT_EQ(truth.size(), 31u);
    // RI with 17 digits: only the single-precision imaginary part rounds.
    ExpectRowsNear(Ours(f), truth, 1e-7);
  }
}

// Our Touchstone files as scikit-rf reads them, against the arrays they
// were written from. The formats keep five decimals of the S11 and S22
// magnitudes (5e-6) down to 1e-3 and below that, as for the S21 and S12
// magnitudes, three decimals of the mantissa (5e-4 relative), two decimals
// of the phase (8.7e-5 rad, relative to the magnitude) and four decimals of
// the MHz (50 Hz).
TEST_F(ScikitRf, ReadsOurFilesAsTheArraysTheyWereWrittenFrom) {
  SweepPlanState& p = Plan();
  // 51 points from 1 MHz in steps of 119.98 MHz end at 1 + 50 * 119.98 = 6000 MHz.
  p.NumPoints = 51;
  p.FreqStart = 1e6;
  p.FreqStep = 119.98e6;
  // With a 50 ohm system the file says R 50, so no renormalisation comes between the arrays and
  // the values read back.
  Enhancement().SysZo = 50;
  // A fixed seed, so that a failure can be repeated.
  std::mt19937_64 rng(33);
  // Parts up to 0.7 keep the magnitude below 0.7 * sqrt(2) = 0.99.
  std::uniform_real_distribution<double> u(-0.7, 0.7);
  // A reference to the program's own state: filling it is what gives the writer its data.
  CorrectedDataState& d = CorrectedData();
  for (auto* a : {&d.S11Re, &d.S11Im, &d.S21Re, &d.S21Im, &d.S12Re, &d.S12Im, &d.S22Re, &d.S22Im})
    for (int i = 0; i < 51; ++i) (*a)[static_cast<size_t>(i)] = u(rng);
  d.S21Re[3] = 1e-4;  // a deep stop band: the exponent form keeps its digits
  d.S21Im[3] = -2e-5;
  d.S11Re[5] = 3e-6;  // a well-matched port: five decimals would make it 0
  d.S11Im[5] = 0;
  d.S11Re[6] = -4e-4;  // two significant digits in five decimals
  // The magnitude is 4.717e-4. Five decimals would give 0.00047, an error of 0.4 percent, where
  // the tolerance below allows less than 0.06 percent.
  d.S11Im[6] = 2.5e-4;

  // The same arrays are saved as a two-port and as a one-port file.
  struct Variant {
    const char* file;
    std::array<bool, 4> params;
  };
  for (const Variant& v : {Variant{"ours.s2p", {true, true, true, true}},
                           Variant{"ours.s1p", {true, false, false, false}}}) {
    // Adds the file name to every failure reported inside this pass of the loop.
    SCOPED_TRACE(v.file);
    measfiles::SaveChoice c;
    c.Params = v.params;
    c.Format = measfiles::SaveFormat::Touch;
    c.Comment = "from the tests";
    c.Date = "12/16/26";
    c.Time = "05:20:00";
    const fs::path file = dir / v.file;
    // Commit puts the content on the disk and returns whether that worked; without the file the
    // comparison has no input.
    ASSERT_TRUE(measfiles::WriteMeasurements(c).Commit(file));
    const auto oracle =
        kxtest::Skrf("read " + file.string() + " " + (dir / "o.txt").string(), dir / "o.txt");
    // The loops below index 51 rows, so the count has to stop the test.
    ASSERT_EQ(oracle.size(), 51u) << "scikit-rf could not read " << file;
    // In the order of the file's columns, so that the index k means the same parameter here and in
    // the row scikit-rf returns.
    const std::array<double, 10001>* re[4] = {&d.S11Re, &d.S21Re, &d.S12Re, &d.S22Re};
    const std::array<double, 10001>* im[4] = {&d.S11Im, &d.S21Im, &d.S12Im, &d.S22Im};
    // Reading the second flag is enough because the variants tick either all four boxes or S11
    // alone.
    const int params = v.params[1] ? 4 : 1;
    for (size_t i = 0; i < 51; ++i) {
      // The frequency and two numbers for each parameter: 9 or 3.
      ASSERT_EQ(oracle[i].size(), 1u + 2 * params);
      // Four decimals of a MHz are steps of 100 Hz, so rounding moves a frequency by 50 Hz at
      // most.
      EXPECT_NEAR(oracle[i][0], p.FreqStart + p.FreqStep * static_cast<double>(i), 50);
      for (int k = 0; k < params; ++k) {
        const std::complex<double> truth((*re[k])[i], (*im[k])[i]);
        // Parameter k has its real part at 1 + 2k and its imaginary part at 2 + 2k, so S22 with k
        // = 3 is found at 7 and 8.
        const std::complex<double> read(oracle[i][1 + 2 * k], oracle[i][2 + 2 * k]);
        // Index 0 is S11 and 3 is S22. The two transmissions are written with an exponent at any
        // size.
        const bool reflection = k == 0 || k == 3;
        const bool fixedPoint = reflection && std::abs(truth) >= 1e-3;
        // Half of the last phase decimal, 0.005 degrees, is 8.73e-5 rad, rounded up to 8.8e-5. An
        // S11 of magnitude 0.5 may be off by 5e-6 + 4.4e-5 = 4.9e-5, while an S21 of 1e-4 may be
        // off by about 6e-8.
        const double tol =
            fixedPoint ? 5e-6 + std::abs(truth) * 8.8e-5 : std::abs(truth) * (5e-4 + 8.8e-5);
        // The distance in the complex plane covers the errors of magnitude and phase together.
        // Points are reported counted from 1.
        EXPECT_LE(std::abs(read - truth), tol) << "point " << i + 1 << " parameter " << k;
      }
    }
    // Our reader makes the same of the file as scikit-rf (see Oracle).
    ExpectRowsNear(Ours(file), oracle, 1e-6);
  }
}

// --- Version 2 -------------------------------------------------------------

TEST(Version2, ReadsTheSameDataAsVersion1WithItsPerPortReferences) {
  // Two files with the same measurement, one in each version of the format.
  const auto v1 = ReadTouchstoneFile(kxtest::DataFile("v1_same.s2p"));
  const auto v2 = ReadTouchstoneFile(kxtest::DataFile("v2_1221.s2p"));
  ASSERT_TRUE(v1.Data) << v1.Error;
  ASSERT_TRUE(v2.Data) << v2.Error;
  EXPECT_EQ(v2.Data->Version, 2);
  EXPECT_EQ(v2.Data->Ports, 2);
  EXPECT_EQ(v2.Data->ValuesPerRow, 8);
  // The references differ while S must be equal below: the reader reports the values as the file
  // states them and leaves the renormalisation to RenormaliseTo50.
  EXPECT_EQ(v2.Data->Reference, (std::array<double, 2>{50, 25}));
  EXPECT_EQ(v1.Data->Reference, (std::array<double, 2>{50, 50}));
  EXPECT_EQ(v2.Data->FreqHz, v1.Data->FreqHz);
  EXPECT_EQ(v2.Data->S, v1.Data->S);
}

TEST(Version2, LowerAndUpperMatricesFillTheSymmetricPartner) {
  // Shared by the three texts, so that they differ in the matrix format and the layout of the data
  // alone.
  const std::string head =
      "[Version] 2.1\n# GHz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
      "[Number of Frequencies] 2\n";
  // S21 and S12 are equal in each row. The triangular formats can describe no other kind of
  // matrix.
  const std::string full = head +
                           "[Network Data]\n1 0.1 0.2 0.3 0.4 0.3 0.4 0.5 0.6\n"
                           "2 0.2 0.1 0.4 0.3 0.4 0.3 0.6 0.5\n[End]\n";
  // Each frequency gives S11, then S21 and S22 on the next line; the reader has to fill in S12
  // from S21. A matrix may thus run over several lines.
  const std::string lower = head +
                            "[Matrix Format] Lower\n[Network Data]\n1 0.1 0.2\n0.3 0.4 0.5 0.6\n"
                            "2 0.2 0.1\n0.4 0.3 0.6 0.5\n[End]\n";
  // Here S11 and S12 come first and S22 follows. The lower case keyword value and the bracketed
  // word inside the information block must not disturb the reader.
  const std::string upper = head +
                            "[Matrix Format] upper\n[Begin Information]\nanything [x]\n"
                            "[End Information]\n[Network Data]\n1 0.1 0.2 0.3 0.4\n0.5 0.6\n"
                            "2 0.2 0.1 0.4 0.3\n0.6 0.5\n[End]\n";
  const auto f = ReadTouchstone(full, "full.s2p");
  ASSERT_TRUE(f.Data) << f.Error;
  for (const std::string* text : {&lower, &upper}) {
    const auto r = ReadTouchstone(*text, "m.s2p");
    ASSERT_TRUE(r.Data) << r.Error;
    EXPECT_EQ(r.Data->S, f.Data->S);
    // Checked apart from S because the GHz of the option line have to become Hz.
    EXPECT_EQ(r.Data->FreqHz, (std::vector<double>{1e9, 2e9}));
  }
}

class PerPort : public kxtest::MeasFilesTest {};

// The v2 file's data referred to 50 and 25 ohms, renormalised to 50 ohms,
// against scikit-rf renormalising the same data from z0 = [50, 25]. RI
// values: only the single-precision imaginary part rounds.
TEST_F(PerPort, RenormalisesEachPortFromItsOwnReference) {
  const auto v2 = ReadTouchstoneFile(kxtest::DataFile("v2_1221.s2p"));
  ASSERT_TRUE(v2.Data) << v2.Error;
  // The arguments are the file, the references of port 1 and port 2, and the output. The version 1
  // file serves as input because it holds the same values, and the references come from the
  // command.
  const auto oracle = kxtest::Skrf(
      "perport " + kxtest::DataFile("v1_same.s2p").string() + " 50 25 " + (dir / "o.txt").string(),
      dir / "o.txt");
  // The number of frequencies in the file.
  ASSERT_EQ(oracle.size(), 3u);
  const measfiles::LoadedTable t = measfiles::RenormaliseTo50(*v2.Data);
  std::vector<kxtest::OracleRow> ours;
  for (size_t r = 0; r < t.FreqHz.size(); ++r) ours.push_back(OurRow(t, r));
  ExpectRowsNear(ours, oracle, 1e-7);
  // A reference far outside 10..200 ohms is still a reference.
  TouchstoneData low = *v2.Data;
  // The values themselves stay as they were, so any difference after renormalising comes from the
  // references.
  low.Reference = {5, 5};
  // If 5 ohms were taken as implausible and replaced by 50, S would come back unchanged.
  EXPECT_NE(measfiles::RenormaliseTo50(low).S, low.S);
}

// --- What is accepted and what is refused --------------------------------

struct Accepted {
  const char* name;
  std::string text;
  // In Hz, after the unit of the option line has been applied.
  double firstHz;
  std::array<double, 2> s11;  // re, im of the first row
  // Numbers in a row after the frequency: 2, 4, 6 or 8.
  int values;
};

class Accepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(Accepts, ReadsTheVariant) {
  const Accepted& c = GetParam();
  // The text is parsed directly; the name serves for the messages.
  const auto r = ReadTouchstone(c.text, "t.s2p");
  ASSERT_TRUE(r.Data) << r.Error;
  EXPECT_DOUBLE_EQ(r.Data->FreqHz.front(), c.firstHz);
  // The margin leaves room for the rounded pi and the single-precision imaginary part: 0.5 at 90
  // degrees need not give a real part of exactly 0.
  EXPECT_NEAR(r.Data->S[0][0], c.s11[0], 1e-7);
  EXPECT_NEAR(r.Data->S[0][1], c.s11[1], 1e-7);
  EXPECT_EQ(r.Data->ValuesPerRow, c.values);
}

// The expected values follow by hand. -6.0206 dB is 10^(-6.0206 / 20) = 0.5, which at -90 degrees
// is -j0.5. In the case with two option lines the 1 must mean 1 MHz with RI values; had the second
// line counted, it would be 1 GHz with dB values.
INSTANTIATE_TEST_SUITE_P(
    Variants, Accepts,
    ::testing::Values(
        // "#" alone: GHz, S, MA, R 50.
        Accepted{"defaultsAreGhzMa", "#\n1 0.5 90\n", 1e9, {0, 0.5}, 2},
        Accepted{"tokensInAnyOrderAndCase", "# r 50 ri S khz\n2 0.1 0.2\n", 2e3, {0.1, 0.2}, 2},
        Accepted{"byteOrderMarkAndCrLf",
                 "\xEF\xBB\xBF! c\r\n# MHz S RI\r\n3 0.1 0.2\r\n",
                 3e6,
                 {0.1, 0.2},
                 2},
        Accepted{
            "laterOptionLinesIgnored", "# MHz S RI\n# GHz S DB\n1 0.1 0.2\n", 1e6, {0.1, 0.2}, 2},
        Accepted{
            "mixedBlanksAndTabs", "# MHz S RI\n1 \t 0.1\t\t0.2  0.3 \t0.4\n", 1e6, {0.1, 0.2}, 4},
        Accepted{"ourSixValueRows", "# MHz S MA\n1 1 0 0.5 0 0.25 0\n", 1e6, {1, 0}, 6},
        Accepted{"dbAngle", "# Hz S DB\n5 -6.0205999 -90\n", 5, {0, -0.5}, 2},
        Accepted{"maBeyond90", "# Hz S MA\n5 0.5 180\n", 5, {-0.5, 0}, 2},
        // Everything before the option line is passed over, numbers included.
        Accepted{"freeTextBeforeTheOptionLine",
                 "Filter 2, measured 2026-03-01\n1 0.9 0.9\n# MHz S RI\n4 0.1 0.2\n",
                 4e6,
                 {0.1, 0.2},
                 2},
        Accepted{"freeTextBeforeAVersion2File",
                 "Bench B\n[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 1\n"
                 "[Number of Frequencies] 1\n[Network Data]\n6 0.3 0.4\n[End]\n",
                 6e6,
                 {0.3, 0.4},
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
  const char* name;
  std::string text;
  std::string because;  // part of the description
};

class Refuses : public ::testing::TestWithParam<Refused> {};

// A refusal gives no data and an error text. A part of the text is compared, so each case names
// the words that matter, often with the line number.
TEST_P(Refuses, NamesWhatIsWrong) {
  const Refused& c = GetParam();
  const auto r = ReadTouchstone(c.text, "t.s2p");
  ASSERT_FALSE(r.Data);
  EXPECT_NE(r.Error.find(c.because), std::string::npos) << r.Error;
}

std::string ManyRows(int n) {
  std::string s = "# Hz S RI\n";
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + " 0.1 0.2\n";
  return s;
}

// A valid version 2 start for two ports and one frequency. The cases append what follows, so that
// one mistake at a time decides the refusal.
const std::string kV2Head =
    "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
    "[Number of Frequencies] 1\n";
// One complete frequency for that head: four pairs after the frequency.
const std::string kV2Row = "1 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n";

// Version 1 has no mark for noise rows, so the ordinary rules have to catch them: in a file with 8
// values a noise row has the wrong count, and in a file with 4 values it has the right count but a
// falling frequency. The two limits of single precision are 1e300, which still fits a double, and
// 1000 dB, which is 10^50 where a float ends near 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    EveryRule, Refuses,
    ::testing::Values(
        Refused{"empty", "", "t.s2p: no option line"},
        Refused{"commentsOnly", "! nothing\n", "no option line"},
        Refused{"textThenNoOptionLine", "Filter 2\n1 0.1 0.2\n", "no option line"},
        Refused{"noRows", "# MHz S RI R 50\n! end\n", "holds no data rows"},
        Refused{"notS", "# MHz Y RI\n1 0.1 0.2\n", "Line 1 of t.s2p: only S-parameters"},
        Refused{"unknownToken", "# MHz S XX\n", "\"XX\" is not an option line token"},
        Refused{"rWithoutNumber", "# MHz S RI R\n", "\"R\" must be followed"},
        Refused{"rNegative", "# MHz S RI R -5\n", "\"R\" must be followed"},
        Refused{"rZero", "# MHz S RI R 0\n", "\"R\" must be followed"},
        Refused{"unitTwice", "# MHz GHz\n", "frequency unit twice"},
        Refused{"oddCount", "# MHz S RI\n1 0.1 0.2 0.3\n", "2, 4, 6 or 8 values, this one 3"},
        Refused{"countChanges", "# MHz S RI\n1 0.1 0.2\n2 0.1 0.2 0.3 0.4\n",
                "Line 3 of t.s2p: the row holds 4 values where line 2 holds 2"},
        Refused{"fallingFrequency", "# MHz S RI\n2 0.1 0.2\n1 0.1 0.2\n",
                "Line 3 of t.s2p: the frequency is not above"},
        Refused{"repeatedFrequency", "# MHz S RI\n1 0.1 0.2\n1 0.1 0.2\n", "not above"},
        Refused{"noiseRowAboveTheData",
                "# MHz S RI\n1 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n5 1 0.2 30 0.3\n",
                "holds 4 values where line 2 holds 8"},
        Refused{"noiseInAFourValueFile", "# MHz S RI\n2 0.1 0.2 0.3 0.4\n1 0.1 0.2 0.3 0.4\n",
                "not above"},
        Refused{"negativeFrequency", "# MHz S RI\n-1 0.1 0.2\n", "is negative"},
        Refused{"notANumber", "# MHz S RI\n1 0.1 abc\n",
                "Line 2 of t.s2p: \"abc\" is not a number"},
        Refused{"numberWithText", "# MHz S RI\n1 0.1 0.2dB\n", "\"0.2dB\" is not a number"},
        Refused{"beyondDouble", "# MHz S RI\n1 0.1 1e999\n", "\"1e999\" is out of range"},
        Refused{"beyondSingle", "# MHz S MA\n1 1e300 0\n", "a value is out of range"},
        Refused{"dbBeyondSingle", "# MHz S DB\n1 1000 0\n", "a value is out of range"},
        Refused{"tooManyRows", ManyRows(10002), "Line 10003 of t.s2p: more than 10001"},
        Refused{"badVersion", "[Version] 3.0\n# MHz\n", "[Version] must be 2.0 or 2.1"},
        Refused{"keywordBeforeOptionLine", "[Number of Ports] 2\n# MHz\n",
                "\"[NUMBER OF PORTS]\" before the option line"},
        Refused{"threePorts", "[Version] 2.0\n# MHz\n[Number of Ports] 3\n",
                "[Number of Ports] must be a whole number from 1 to 2"},
        Refused{"noDataOrder",
                "[Version] 2.0\n# MHz S RI\n[Number of Ports] 2\n[Number of Frequencies] 1\n"
                "[Network Data]\n" +
                    kV2Row + "[End]\n",
                "[Two-Port Data Order] is missing"},
        Refused{
            "frequencyCount",
            kV2Head + "[Network Data]\n" + kV2Row + "2 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n[End]\n",
            "[Number of Frequencies] is 1 but the data hold 2"},
        Refused{"referenceCount", kV2Head + "[Reference] 50\n[Network Data]\n" + kV2Row + "[End]\n",
                "[Reference] gives 1 values for 2 ports"},
        Refused{"referenceZero",
                kV2Head + "[Reference] 50 0\n[Network Data]\n" + kV2Row + "[End]\n",
                "[Reference] values must be positive"},
        Refused{"mixedMode", kV2Head + "[Mixed-Mode Order] D2,1 C2,1\n", "mixed-mode data"},
        Refused{"declaredNoiseMissing",
                kV2Head + "[Number of Noise Frequencies] 1\n[Network Data]\n" + kV2Row + "[End]\n",
                "[Noise Data] is declared but missing"},
        Refused{"incompleteFrequency", kV2Head + "[Network Data]\n1 0.1 0.2 0.3\n[End]\n",
                "the last frequency's data are incomplete"},
        Refused{"unknownKeyword", kV2Head + "[Foo] 1\n", "\"[Foo]\" is not a keyword"},
        Refused{"badMatrixFormat", kV2Head + "[Matrix Format] Diagonal\n",
                "[Matrix Format] must be Full, Lower or Upper"},
        Refused{"noEnd", kV2Head + "[Network Data]\n" + kV2Row, "[End] is missing"},
        Refused{"dataBeforeCounts",
                "[Version] 2.0\n# MHz\n[Number of Ports] 1\n[Network Data]\n1 0.1 0.2\n[End]\n",
                "[Network Data] before [Number of Frequencies]"},
        Refused{"strayData", kV2Head + "1 2 3\n", "\"1\" stands outside [Network Data]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFile, AMissingFileIsRefusedWithItsName) {
  const auto r = ReadTouchstoneFile("/nonexistent/dir/x.s2p");
  ASSERT_FALSE(r.Data);
  EXPECT_EQ(r.Error, "File not found: /nonexistent/dir/x.s2p");
}

// --- Fuzz ----------------------------------------------------------------

class Fuzz : public kxtest::MeasFilesTest {};

// Mutated and cut copies of valid files: each either loads (finite values
// into memory) or is refused with a description; never a crash or an
// out-of-bounds write (the sanitizer build watches).
TEST_F(Fuzz, MutatedFilesLoadOrAreRefused) {
  std::vector<std::string> seeds;
  // Valid files of different styles, one port and two, version 1 and 2, so that the edits reach
  // different branches of the reader.
  for (const char* f : {"ri_ghz_tabs.s2p", "db_hz_r75.s2p", "ma_lower_comments.s2p", "noise.s2p",
                        "ri_khz.s1p", "v2_1221.s2p"})
    seeds.push_back(kxtest::ReadBytes(kxtest::DataFile(f)));
  // The sweep the data are fitted to: 21 points from 1 MHz to 2001 MHz. The loop that checks the
  // memory below relies on this count.
  SweepPlanState& p = Plan();
  p.NumPoints = 21;
  p.FreqStart = 1e6;
  p.FreqStep = 100e6;
  Graphs().DisplayLayout = "all";
  const char* params[4] = {"S11", "S21", "S12", "S22"};
  // One graph for each parameter, so that whichever parameters a file holds have a graph to go to.
  for (int g = 1; g <= 4; ++g) Graphs().GraphSetup(g).Parameter = params[g - 1];

  // A fixed seed gives the same edits in every run, and with them the same counts at the end.
  std::mt19937 rng(20261216);
  // Characters with a meaning in the format: digits, signs, exponents, comment and option marks,
  // brackets, blanks, line ends and the letters of the tokens. Random bytes would mostly be
  // refused at once and would test little beyond that.
  const std::string alphabet = "0123456789.-+eE #![]\t\r\nRrSsMmAaDdBbGgHhZzKk_";
  int loaded = 0, refused = 0;
  for (int iteration = 0; iteration < 3000; ++iteration) {
    std::string s = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 6);
    // A cut or an erase can empty the text, and the remainder by a size of 0 is undefined, so the
    // edits stop there.
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = rng() % s.size();
      switch (rng() % 5) {
        case 0:
          s[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          s.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
        case 2:
          // Takes out 1 to 8 characters; std::string shortens the count by itself near the end.
          s.erase(at, 1 + rng() % 8);
          break;
        case 3:
          s.resize(at);  // cut
          break;
        default: {
          // Copies up to 39 characters from one place to another, which can repeat rows, keywords
          // or option lines. substr makes its own copy, so inserting into the same string is
          // sound.
          const size_t from = rng() % s.size();
          s.insert(at, s.substr(from, rng() % 40));
        }
      }
    }
    const auto r = ReadTouchstone(s, "fuzz.s2p");
    if (!r.Data) {
      ++refused;
      // A refusal without a text would leave the user with no reason.
      ASSERT_FALSE(r.Error.empty()) << s;
      continue;
    }
    // What any accepted file must satisfy: one row of values for each frequency, at least one row
    // and no more than the reader's limit of 10001.
    ASSERT_EQ(r.Data->FreqHz.size(), r.Data->S.size());
    ASSERT_GE(r.Data->FreqHz.size(), 1u);
    ASSERT_LE(r.Data->FreqHz.size(), 10001u);
    try {
      // Accepted text can still fail here with rt::Error, which counts as a refusal. Any other
      // exception leaves the handler below and fails the test.
      measfiles::LoadIntoGraphs(*r.Data, true);
      ++loaded;
      // Both parts of every sweep point on all four graphs have to be finite, including points
      // outside the file's frequency range.
      for (int g = 1; g <= 4; ++g)
        for (int n = 1; n <= 21; ++n)
          ASSERT_TRUE(std::isfinite(Graphs().MemoryData(g, n, 1)) &&
                      std::isfinite(Graphs().MemoryData(g, n, 2)))
              << s;
    } catch (const rt::Error& e) {
      ++refused;  // an overflow of the conversion or the spline's extension
    }
  }
  // The mutations must exercise both outcomes, or the test shows nothing.
  EXPECT_GT(loaded, 300);
  // With 3000 passes, each bound asks for a tenth.
  EXPECT_GT(refused, 300);
}

// --- The probe -------------------------------------------------------------

std::string RunProbe(const fs::path& file, int* rc) {
  // The single quotes keep a path with blanks together as one argument in the shell.
  const std::string cmd =
      std::string(KX_BINARY_DIR) + "/tests/measfiles/touchstone_probe '" + file.string() + "'";
  std::string out;
  FILE* pipe = popen(cmd.c_str(), "r");
  // Leaves *rc untouched, so the caller's starting value shows that the probe never ran.
  if (!pipe) return out;
  // A longer line arrives in several pieces, which the loop joins again.
  char buf[512];
  while (fgets(buf, sizeof buf, pipe)) out += buf;
  // Waits for the probe to end and returns its wait status, from which the exit code has to be
  // extracted.
  const int status = pclose(pipe);
  *rc = WEXITSTATUS(status);
  return out;
}

class Probe : public kxtest::MeasFilesTest {};

TEST_F(Probe, PrintsWhatTheReaderMadeOfTheFile) {
  // Not a possible exit code, so a probe that was not started cannot pass for one that ended with
  // 0.
  int rc = -1;
  // The values of a point come as pairs in the order S11, S21, S12, S22, and frequencies in Hz.
  EXPECT_EQ(RunProbe(kxtest::DataFile("v2_1221.s2p"), &rc),
            "ports 2\npoints 3\nfirst 100000000\nlast 300000000\nreferences 50 25\n"
            "first_point 0.11 -0.21 0.81 -0.32 0.79 -0.33 0.15 0.12\n"
            "last_point 0.18 -0.35 0.37 -0.77 0.36 -0.78 0.22 0.02\n");
  EXPECT_EQ(rc, 0);
  kxtest::WriteBytes(dir / "bad.s1p", "# MHz S RI\n1 x 2\n");
  // The error arrives on standard output, the one stream the pipe reads, and exit code 1 sets it
  // apart from a successful run.
  EXPECT_EQ(RunProbe(dir / "bad.s1p", &rc), "error Line 2 of bad.s1p: \"x\" is not a number\n");
  EXPECT_EQ(rc, 1);
}

}  // namespace
