/*
 * Checks both directions of packing numbers into bytes. The splitters write the high byte first
 * while the readers take the low byte first, so feeding one's output straight to the other
 * reverses the order. One parameterised body runs every splitter over a table of values. The
 * readers are tested on literal arrays. Errors are compared by number through RaisedNumber, where
 * 0 stands for a normal return.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raises.h"
#include "rfmath/bytepack.h"

namespace {

struct SplitCase {
  const char* name;
  double a;
  // Together with fromDouble this selects the splitter. A pair the test body has no call for, such
  // as 3 with fromDouble, would leave the bytes at their fill value.
  int bytes;                // 2, 3 or 4
  bool fromDouble;          // the Double splitters
  // Only the first element marks an overflow, and elements past the byte count are not compared,
  // so {-1} is enough for an error row.
  std::array<int, 4> want;  // high byte first; -1 for an overflow
};

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, HighByteFirst) {
  const SplitCase& c = GetParam();
  // The fill of 7 lets the overflow branch detect a splitter that stores some bytes before it
  // raises.
  std::array<uint8_t, 4> b{7, 7, 7, 7};
  auto call = [&] {
    if (c.fromDouble && c.bytes == 2) SplitDoubleTo2Bytes(c.a, b[0], b[1]);
    if (c.fromDouble && c.bytes == 4) SplitDoubleTo4Bytes(c.a, b[0], b[1], b[2], b[3]);
    if (!c.fromDouble && c.bytes == 2) SplitTo2Bytes(static_cast<int32_t>(c.a), b[0], b[1]);
    if (!c.fromDouble && c.bytes == 3) SplitTo3Bytes(static_cast<int32_t>(c.a), b[0], b[1], b[2]);
  };
  if (c.want[0] < 0) {
    EXPECT_EQ(RaisedNumber(call), rt::ErrOverflow);
    EXPECT_EQ(b, (std::array<uint8_t, 4>{7, 7, 7, 7})) << "no byte written on overflow";
    return;
  }
  call();
  for (int k = 0; k < c.bytes; ++k) EXPECT_EQ(b[k], c.want[k]) << "byte " << k + 1;
}

// The first values too large for three and four bytes. They are exact in a double, and so is each
// less 1.
constexpr double k2_24 = 16777216.0, k2_32 = 4294967296.0;

// In the 255.6 row the low byte rounds to 256 and is kept as 0, while the high byte stays 0, hence
// {0, 0} and not {1, 0}. The row for -0.25 must raise although it would round to 0.
INSTANTIATE_TEST_SUITE_P(
    BytePack, SplitCases,
    ::testing::Values(
        SplitCase{"twoBytes258", 258, 2, false, {1, 2}},
        SplitCase{"twoBytesMax", 65535, 2, false, {255, 255}},
        SplitCase{"twoBytesTooLarge", 65536, 2, false, {-1}},
        SplitCase{"twoBytesNegative", -1, 2, false, {-1}},
        SplitCase{"threeBytesMax", k2_24 - 1, 3, false, {255, 255, 255}},
        SplitCase{"threeBytesTooLarge", k2_24, 3, false, {-1}},
        SplitCase{"threeBytesMixed", 0x010203, 3, false, {1, 2, 3}},
        SplitCase{"threeBytesNegative", -5, 3, false, {-1}},
        // only the low byte is rounded; nothing carries into the high byte
        SplitCase{"doubleTwoBytesFraction", 255.6, 2, true, {0, 0}},
        SplitCase{"doubleTwoBytesHalfToEven", 2.5, 2, true, {0, 2}},
        SplitCase{"doubleTwoBytesHalfToEvenUp", 3.5, 2, true, {0, 4}},
        SplitCase{"doubleTwoBytes258", 258, 2, true, {1, 2}},
        SplitCase{"doubleTwoBytesTooLarge", 65536, 2, true, {-1}},
        SplitCase{"doubleTwoBytesNegative", -0.25, 2, true, {-1}},
        SplitCase{"fourBytesMax", k2_32 - 1, 4, true, {255, 255, 255, 255}},
        SplitCase{"fourBytesMixed", 1 * k2_24 + 2 * 65536.0 + 3 * 256.0 + 4, 4, true, {1, 2, 3, 4}},
        SplitCase{"fourBytesFractionRoundsLowWord",
                  1 * k2_24 + 2 * 65536.0 + 0x0304 + 0.5,
                  4,
                  true,
                  {1, 2, 3, 4}},
        SplitCase{"fourBytesFractionRoundsUp",
                  1 * k2_24 + 2 * 65536.0 + 0x0304 + 0.6,
                  4,
                  true,
                  {1, 2, 3, 5}},
        // the low word rounds up to 65536 and wraps to 0 without carrying into byte 2
        SplitCase{"fourBytesLowWordNoCarry", 2 * 65536.0 + 65535.6, 4, true, {0, 2, 0, 0}},
        SplitCase{"fourBytesTooLarge", k2_32, 4, true, {-1}},
        SplitCase{"fourBytesNegative", -1, 4, true, {-1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BytePack, ReadersAreLittleEndianFromTheLowerBound) {
  const std::vector<uint8_t> one{1, 0, 0, 0};
  const std::vector<uint8_t> minLong{0, 0, 0, 128};
  // Low byte first this is 0x3F800000, the bits of 1.0f.
  const std::vector<uint8_t> oneSingle{0, 0, 128, 63};
  EXPECT_EQ(BytesToLong(one), 1);
  EXPECT_EQ(BytesToLong(minLong), INT32_MIN);
  float f = 0;
  BytesToSingle(oneSingle, f);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(BytesToInteger(std::vector<uint8_t>{0xff, 0x7f}), 32767);
  EXPECT_EQ(BytesToInteger(std::vector<uint8_t>{0x00, 0x80}), -32768);
  // A longer array is read from its first element on.
  const std::vector<uint8_t> longer{0x34, 0x12, 0xaa, 0xbb, 0xcc};
  EXPECT_EQ(BytesToInteger(longer), 0x1234);
}

TEST(BytePack, ShortOrEmptyArrayIsSubscriptError) {
  const std::vector<uint8_t> three{1, 2, 3};
  float f;
  EXPECT_EQ(RaisedNumber([&] { (void)BytesToLong(three); }), rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([&] { BytesToSingle(three, f); }), rt::ErrSubscript);
  // A view of one element, one short of the two that are needed.
  EXPECT_EQ(RaisedNumber([&] { (void)BytesToInteger(std::span<const uint8_t>(three).first(1)); }),
            rt::ErrSubscript);
  EXPECT_EQ(RaisedNumber([] { (void)BytesToInteger({}); }), rt::ErrSubscript);
}

}  // namespace
