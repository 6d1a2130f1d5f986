// Every counted read of Synthan (the identity blocks, the version, the
// levelling tables and data blocks of the load, the lock byte) with bytes
// lost or a stray byte in its reply, from a faulty cable in front of the
// generator: each reports its failure as the library does (its box, its
// answer) or asks again, and no number comes from a short or shifted reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/faultproxy.h"
#include "tests/synthan/synthan_class_fixture.h"

namespace countedreads_test {

using testfault::Fault;

std::string EepromBytes(simulator::Generator& g, uint32_t from, size_t n) {
  return std::string(g.Eeprom().begin() + from, g.Eeprom().begin() + from + n);
}

enum class Then {
  kNoResponse,  // "No Response" titled "Hardware Info"; FND answers 20417 or 0
  kAskedAgain,  // the read is asked again; FND answers 20417 with the tables whole
  kUnknownLock, // LockStatus answers "Unknown"
};

struct CountedReadRow {
  std::string name;
  Fault fault;
  Then then;
  bool serialLost = false;  // the serial's block never came whole: FND answers 0
};

std::string Block(int k) {
  const int a = 11 * (k - 1);
  return SigGenBytes({'P', 11, a / 256, a % 256});
}

std::vector<CountedReadRow> Rows() {
  std::vector<CountedReadRow> rows;
  // Six bytes lost at byte 3, and a stray byte, in each identity block.
  for (int k = 1; k <= 15; ++k) {
    const std::string block = "identityBlock" + std::to_string(k);
    rows.push_back({block + "Short", testfault::Drop(3, 6, Block(k)), Then::kNoResponse, k <= 2});
    rows.push_back({block + "Stray", testfault::Insert(3, "7", Block(k)), Then::kNoResponse, k <= 2});
  }
  rows.push_back({"versionShort", testfault::Drop(1, 2, "V"), Then::kNoResponse});
  rows.push_back({"versionStray", testfault::Insert(0, "9", "V"), Then::kNoResponse});
  // The first levelling record (8152) and the first data block (1150).
  rows.push_back({"levelRecordShort", testfault::Drop(3, 6, SigGenBytes({'P', 70, 0x1F, 0xD8})),
                  Then::kAskedAgain});
  rows.push_back({"dataBlockShort", testfault::Drop(3, 6, SigGenBytes({'P', 100, 0x04, 0x7E})),
                  Then::kAskedAgain});
  rows.push_back({"lockByteLost", testfault::Drop(0, 1, "Y9"), Then::kUnknownLock});
  rows.push_back({"lockByteStray", testfault::Insert(0, "\x05", "Y9"), Then::kUnknownLock});
  return rows;
}

class CountedReads : public SynthanClassTest, public ::testing::WithParamInterface<CountedReadRow> {};

TEST_P(CountedReads, ReportTheFailureAndNeverANumberOfAShortReply) {
  const CountedReadRow& row = GetParam();
  testfault::FaultProxy proxy(gen);
  platform::SetDeviceProvider(&proxy);
  if (row.then == Then::kUnknownLock) {
    ASSERT_EQ(vexa.FND(), 20417);
    ui.backend.Clear();
    proxy.Arm(row.fault);
    EXPECT_EQ(vexa.LockStatus(), "Unknown");
    EXPECT_TRUE(proxy.Fired());
    // The link is emptied for the next reading, which is the generator's.
    platform::clock::Advance(10000);
    EXPECT_EQ(vexa.LockStatus(), "Locked");
    return;
  }
  proxy.Arm(row.fault);
  gen.ClearLog();
  const int32_t serial = vexa.FND();
  EXPECT_TRUE(proxy.Fired());
  const std::vector<platform::ui::ShownDialog> shown = ui.backend.Shown();
  const auto noResponse = std::count_if(shown.begin(), shown.end(), [](const auto& d) {
    return d.prompt == "No Response" && d.title == "Hardware Info";
  });
  if (row.then == Then::kNoResponse) {
    EXPECT_EQ(noResponse, 1);
    EXPECT_EQ(serial, row.serialLost ? 0 : 20417);
  } else {
    EXPECT_EQ(noResponse, 0);
    EXPECT_EQ(serial, 20417);
    const auto commands = Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), row.fault.after), 2);
    const auto& d = SigGenData();
    EXPECT_EQ(d.SigGenLevelTable1, EepromBytes(gen, 8152, 11830));
    EXPECT_EQ(d.SigGenDataBlock3, EepromBytes(gen, 1150, 7000) + EepromBytes(gen, 8150, 2));
  }
  // The next open finds the generator.
  platform::clock::Advance(10000);
  ui.backend.Clear();
  EXPECT_EQ(vexa.FND(), 20417);
  EXPECT_TRUE(ui.backend.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Reads, CountedReads, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace countedreads_test
