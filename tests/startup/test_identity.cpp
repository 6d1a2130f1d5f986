/*
 * Table-driven checks of how an instrument's identity records become a serial number, a log file
 * name, a model verdict and a block of text. Number and display text come from the same record,
 * and a nonzero number then feeds the file name. The last test sets a whole set of records against
 * one expected string.
 */
#include <gtest/gtest.h>

#include <string>

#include "program/identity.h"
#include "program/logfile.h"

namespace {

struct SerialRow {
  const char* name;
  const char* record2;
  int32_t serial;
  const char* text;
  const char* logName;
};

class SerialNumberTest : public ::testing::TestWithParam<SerialRow> {};

TEST_P(SerialNumberTest, FromRecordTwo) {
  const SerialRow& r = GetParam();
  const int32_t serial = identity::SerialNumberOf(r.record2);
  EXPECT_EQ(serial, r.serial);
  EXPECT_EQ(identity::SerialNumberTextOf(r.record2), r.text);
  // Zero stands for no number, so no file name is asked for and those rows leave logName empty; a
  // negative serial still gets one.
  if (serial != 0) {
    EXPECT_EQ(logfile::FileName(serial), r.logName);
  }
}

// The first five characters are a prefix and the next five hold the number: "17R2345678 " gives
// 45678, the prefix's own digits left out. Reading skips blanks, stops at a letter that cannot
// continue the number, and gives 0 for 9E+99, which no int32_t holds. File names pad the number to
// four digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, SerialNumberTest,
    ::testing::Values(SerialRow{"lettersThenDigits", "ABCDE01234 ", 1234, "ABCDE/01234", "1234-log.txt"},
                      SerialRow{"leadingZeros", "XXXXX00007 ", 7, "XXXXX/00007", "0007-log.txt"},
                      SerialRow{"fiveDigits", "17R2345678 ", 45678, "17R23/45678", "45678-log.txt"},
                      SerialRow{"blanksIgnored", "KX52 0 1 2 ", 12, "KX52 /0 1 2", "0012-log.txt"},
                      SerialRow{"stopsAtLetter", "ABCDE12X34 ", 12, "ABCDE/12X34", "0012-log.txt"},
                      SerialRow{"noLeadingDigit", "ABCDEX1234 ", 0, "ABCDE/X1234", ""},
                      SerialRow{"zero", "ABCDE00000 ", 0, "ABCDE/00000", ""},
                      SerialRow{"exponentForm", "ABCDE9E+99 ", 0, "ABCDE/9E+99", ""},
                      SerialRow{"negative", "ABCDE-0012 ", -12, "ABCDE/-0012", "-0012-log.txt"},
                      // A fraction is taken to the nearest integer, halves to even.
                      SerialRow{"fractionHalfDown", "ABCDE12.5 ", 12, "ABCDE/12.5 ", "0012-log.txt"},
                      SerialRow{"fractionHalfUp", "ABCDE13.5 ", 14, "ABCDE/13.5 ", "0014-log.txt"},
                      SerialRow{"fractionBelowHalf", "ABCDE0.4  ", 0, "ABCDE/0.4  ", ""},
                      SerialRow{"shortRecord", "ABC", 0, "ABC/", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ModelRow {
  const char* name;
  // A std::string, because one row holds a NUL that a plain C string would end at.
  std::string record1;
  identity::ModelCheck expected;
};

class ModelCheckTest : public ::testing::TestWithParam<ModelRow> {};

TEST_P(ModelCheckTest, ExactOverElevenCharacters) {
  EXPECT_EQ(identity::CheckModel(GetParam().record1), GetParam().expected);
}

using MC = identity::ModelCheck;
// The eleventh character tells this model (R) from a sibling (S, blank, NUL, 0xFF or nothing). A
// difference in the first ten, even of case, makes the record foreign.
INSTANTIATE_TEST_SUITE_P(
    Rows, ModelCheckTest,
    ::testing::Values(ModelRow{"thisModel", "KX52-86-17R", MC::ThisModel},
                      ModelRow{"siblingS", "KX52-86-17S", MC::Sibling},
                      ModelRow{"siblingPaddedBlank", "KX52-86-17 ", MC::Sibling},
                      ModelRow{"siblingPaddedNul", std::string("KX52-86-17\0", 11), MC::Sibling},
                      ModelRow{"siblingPaddedErased", "KX52-86-17\xFF", MC::Sibling},
                      ModelRow{"lowerCase", "kx52-86-17r", MC::Foreign},
                      ModelRow{"shortRead", "KX52-86-17", MC::Sibling},
                      ModelRow{"truncatedModel", "KX52-86-1", MC::Foreign},
                      ModelRow{"foreign", "ACME-VNA-01", MC::Foreign},
                      ModelRow{"empty", "", MC::Foreign}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HardwareInfoText, ThirteenLinesWithTheirLabels) {
  identity::Records r;
  for (int k = 0; k < identity::kRecords; ++k) {
    // Each record names its own number, so a transposed line shows at once.
    std::string text = "rec" + std::to_string(k + 1);
    text.resize(11, '.');
    r[static_cast<size_t>(k)] = text;
  }
  r[1] = "ABCDE01234 ";
  const std::string expected =
      " Model: \t\trec1.......\r\n"
      " S/N: \t\tABCDE/01234\r\n"
      " DWG: \t\trec3.......Iss: rec4.......\r\n"
      " Main board S/N: \trec5.......\r\n"
      " N/A: \t\trec6.......\r\n"
      " N/A: \t\trec7.......\r\n"
      " Controller DWG: \trec8.......Iss:rec9.......\r\n"
      " Embedded S/W:\tV3.1\r\n"
      " N/A:\t\trec11......\r\n"
      " N/A:\t\trec12......\r\n"
      " N/A:\t\trec13......\r\n"
      " Build Date: \trec14......\r\n"
      " Hardware S/N: \trec15......\r\n";
  // The version argument prints where record 10 would; records 3 and 4 share a line, as do 8 and
  // 9, so fifteen records make thirteen lines.
  EXPECT_EQ(identity::HardwareInfoText(r, "3.1"), expected);
}

}  // namespace
