// Protocol exchanges through the link: the builder's bytes as written, the
// instrument's canned reply, and what the host reads back.
#include <array>
#include <functional>

#include "link/protocol.h"
#include "link_fixture.h"
#include "platform/rterror.h"

namespace {

// Checks the command builders byte by byte and sends their output through the link to the fake
// device. A table row holds the expected bytes, the lengths that CommandLength and ReplyLength
// must derive from them, and the reply; the expected bytes also key the canned answer, which ties
// the reply to the right command. The later tests call the protocol functions without a device,
// for point records, incomplete commands and values too large for their bytes. Commands are built
// from numbers here because they may contain zeros, which would cut a plain literal short.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

struct ExchangeRow {
  const char* name;
  // A function rather than finished bytes, so the builder runs inside the test and not while the
  // table is set up.
  std::function<ByteString()> build;
  std::string expected;  // bytes on the wire
  // Can exceed the bytes written: "pointLevelHeadIsIndexPlusOne" writes five but is parsed as
  // eight, so three more have to follow before the command is whole.
  int32_t length;        // whole command as the instrument parses it
  int32_t replyLength;   // what the host reads (-1: the stream decides)
  std::string reply;     // the instrument's answer; "*" for an acknowledge
};

// Counts up from 0xA0, so for 32 bytes they run to 0xBF without a repeat and a wrong order or a
// lost byte is noticed.
std::string Bytes32(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(0xA0 + i));
  return s;
}

}  // namespace

class Exchange : public LinkTest, public ::testing::WithParamInterface<ExchangeRow> {};

TEST_P(Exchange, WritesTheTableBytesAndReadsTheReply) {
  const auto& row = GetParam();
  auto& dev = Connect();
  const ByteString command = row.build();
  EXPECT_EQ(command, row.expected);
  EXPECT_EQ(protocol::CommandLength(command), row.length);
  EXPECT_EQ(protocol::ReplyLength(command), row.replyLength);
  // An empty reply scripts nothing, so the device stays silent after such a command.
  if (!row.reply.empty()) dev.Answer(row.expected, row.reply);

  EXPECT_EQ(UsbWrite(command), "OK");
  EXPECT_EQ(dev.Written(), row.expected);
  if (row.reply == "*") {
    EXPECT_TRUE(ReadAck());
  } else if (row.replyLength > 0) {
    // "cwBlockReading" expects 512 bytes but has no scripted reply. The read goes through its
    // time-outs and the recovery, in virtual time, and returns the empty string the row holds.
    EXPECT_EQ(UsbRead(row.replyLength), row.reply);
  }
  // Nothing may be left over: a reply length that is too small would leave bytes to be mistaken
  // for the next reply.
  EXPECT_EQ(dev.Waiting(), 0u);
}

// Numbers go out high byte first: 1094 becomes 0x04 0x46, and 667 becomes 2 and 0x9B (2 * 256 +
// 155). In a 'W' command the second byte counts what follows the three address bytes. For a
// segment table that is one byte and seven per segment, so one segment gives 8 and a command of 5
// + 8 = 13 bytes.
INSTANTIATE_TEST_SUITE_P(
    Protocol, Exchange,
    ::testing::Values(
        ExchangeRow{"probe", protocol::Probe, "Q", 1, 1, "S"},
        ExchangeRow{"temperature", protocol::Temperature, "t", 1, 2, B({0x01, 0x90})},
        ExchangeRow{"version", protocol::Version, "V", 1, 3, "1.7"},
        ExchangeRow{"eepromIdentity", [] { return protocol::EepromRead(11, 0); },
                    B({'P', 11, 0, 0}), 4, 11, "KX52-86-17R"},
        ExchangeRow{"eepromAddressHighFirst", [] { return protocol::EepromRead(3, 0x1234); },
                    B({'P', 3, 0x12, 0x34}), 4, 3, B({7, 8, 9})},
        ExchangeRow{"triggerManual", [] { return protocol::TriggerMode(4); }, B({'Y', 'T', 4}), 3,
                    1, "*"},
        ExchangeRow{"manualTrigger", protocol::ManualTrigger, "D", 1, 0, ""},
        ExchangeRow{"bandwidth1k", [] { return protocol::Bandwidth(6); }, B({'Y', 'W', 6}), 3, 1,
                    "*"},
        ExchangeRow{"extraSettling", [] { return protocol::ExtraSettling(200); },
                    B({'Y', 'd', 200}), 3, 1, "*"},
        ExchangeRow{"cwTimeOn", [] { return protocol::CwTime(1, 1094); },
                    B({'Y', '6', 1, 0x04, 0x46}), 5, 1, "*"},
        ExchangeRow{"cwTimeOff", [] { return protocol::CwTime(0, protocol::kCwTimeOffWord); },
                    B({'Y', '6', 0, 0x2A, 0xBA}), 5, 1, "*"},
        ExchangeRow{"levelTableHead", [] { return protocol::LevelTableHead(1); }, B({'N', 1}), 2,
                    0, ""},
        ExchangeRow{"pointLevelHeadIsIndexPlusOne", [] { return protocol::PointLevelHead(0); },
                    B({'Y', 'K', 1, 0, 1}), 8, 0, ""},
        ExchangeRow{"sweepCount", [] { return protocol::SweepCount(667); }, B({'Y', 'N', 2, 0x9B}),
                    4, 0, ""},
        ExchangeRow{"forward", protocol::DirectionForward, "YL", 2, 0, ""},
        ExchangeRow{"reverse", protocol::DirectionReverse, "YM", 2, 0, ""},
        ExchangeRow{"segmentTable201",
                    [] { return protocol::SegmentTable({{256, 201, 0, 6}}); },
                    B({'W', 8, 0, 0, 0, 1, 0, 1, 0, 0, 201, 0, 6}), 13, 1, "*"},
        ExchangeRow{"tableMode", [] { return protocol::TableMode(1); }, B({'Y', 'A', 1}), 3, 0,
                    ""},
        ExchangeRow{"tableFlag", [] { return protocol::TableFlag(0); }, B({'Y', '9', 0}), 3, 1,
                    "*"},
        ExchangeRow{"cwOutputPoint",
                    [] { return protocol::OutputPoint(protocol::kCwOutputAddress); },
                    B({'Y', 'I', 0x01, 0xFC, 0x10}), 5, 0, ""},
        ExchangeRow{"receiverSetup", protocol::ReceiverSetup,
                    B({'Y', 'R', 0x00, 0x48, 0x47, 0x50, 0x00, 0x48, 0x47, 0x50}), 10, 0, ""},
        ExchangeRow{"cwReading", protocol::CwReading, "YU", 2, 32, Bytes32(32)},
        ExchangeRow{"oneDirectionSetup", protocol::OneDirectionSetup, "Ye", 2, 0, ""},
        ExchangeRow{"twoDirectionSetup", protocol::TwoDirectionSetup, "YE", 2, 0, ""},
        ExchangeRow{"sweepForward", protocol::SweepForward, "F", 1, -1, ""},
        ExchangeRow{"sweepAll", protocol::SweepAll, "A", 1, -1, ""},
        ExchangeRow{"stop", protocol::Stop, "O", 1, -1, ""},
        ExchangeRow{"reset", protocol::Reset, "H", 1, 1, "*"},
        ExchangeRow{"frequencyTableStart",
                    [] { return protocol::FrequencyTableStart(1024, 201, 74); },
                    B({'Y', 'B', 0x00, 0x04, 0x00, 0x00, 201, 0x00, 74}), 9, 0, ""},
        ExchangeRow{"sourceTableStart", [] { return protocol::SourceTableStart(1024, 72, 9); },
                    B({'X', 0x00, 0x04, 0x00, 0x00, 0x48, 0x00, 0x09}), 8, 0, ""},
        ExchangeRow{"phaseLevelTableStart",
                    [] { return protocol::PhaseLevelTableStart(0x012345, 300, 85); },
                    B({'Y', 'D', 0x01, 0x23, 0x45, 0x01, 0x2C, 0x00, 85}), 9, 0, ""},
        ExchangeRow{"phaseHop", [] { return protocol::PhaseHop(0, 2048, 93); },
                    B({'Y', 'R', 0x00, 0x00, 0x08, 0x00, 0x00, 93}), 8, 0, ""},
        ExchangeRow{"phaseWord", [] { return protocol::Phase(82); }, B({'Y', 'Q', 0x00, 0x52}),
                    4, 0, ""},
        ExchangeRow{"externalLoReading", protocol::ExternalLoReading, "Yl", 2, 0, ""},
        ExchangeRow{"cwBlockReading", protocol::CwBlockReading, "Yu", 2, 512, ""},
        ExchangeRow{"memoryWrite",
                    [] {
                      const uint8_t data[3] = {7, 8, 9};
                      return protocol::MemoryWrite(1024, data);
                    },
                    B({'W', 3, 0x00, 0x04, 0x00, 7, 8, 9}), 8, 1, "*"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Protocol, PointRecordCarriesAddressAndPayload) {
  std::array<uint8_t, protocol::kPointPayloadBytes> payload{};
  // The values run from 100 to 159, so checking the first and last payload byte also shows that
  // the payload starts and ends at the right place.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(100 + i);
  ByteString command;
  protocol::PointRecord(protocol::kCwOutputAddress, payload, command);
  // Five head bytes and 60 of payload. An ASSERT, because index 64 below would lie outside a
  // shorter string.
  ASSERT_EQ(command.size(), 65u);
  EXPECT_EQ(command.substr(0, 5), B({'B', 60, 0x01, 0xFC, 0x10}));
  EXPECT_EQ(static_cast<uint8_t>(command[5]), 100);
  EXPECT_EQ(static_cast<uint8_t>(command[64]), 159);
  EXPECT_EQ(protocol::CommandLength(command), 65);
  EXPECT_EQ(protocol::ReplyLength(command), 1);
}

// Zero means that more bytes are needed before the length is known, -1 that the command is
// unknown. A caller collecting bytes has to keep the two apart: waiting on -1 would never end.
TEST(Protocol, CommandLengthNeedsTheHeadAndTheTableLengthByte) {
  EXPECT_EQ(protocol::CommandLength("Y"), 0);
  EXPECT_EQ(protocol::CommandLength("W"), 0);
  // Two bytes are enough here: 15 is 1 + 2 * 7, and with the five head bytes the command has 20.
  EXPECT_EQ(protocol::CommandLength(B({'W', 15})), 20);  // two segments
  // "YR": six argument bytes tell the set-up form from a phase hop.
  EXPECT_EQ(protocol::CommandLength(B({'Y', 'R', 0x00, 0x48, 0x47, 0x50, 0x00})), 0);
  EXPECT_EQ(protocol::CommandLength(B({'Y', 'R', 0x00, 0x48, 0x47, 0x50, 0x00, 0x48})), 10);
  // One changed bit in the sixth argument byte turns the ten-byte set-up into an eight-byte hop.
  // With only five argument bytes, as above, both are still possible and the answer is 0.
  EXPECT_EQ(protocol::CommandLength(B({'Y', 'R', 0x00, 0x48, 0x47, 0x50, 0x00, 0x49})), 8);
  EXPECT_EQ(protocol::CommandLength("Z"), -1);
  EXPECT_EQ(protocol::CommandLength("Yz"), -1);
}

TEST(Protocol, ValuesThatDoNotFitTheirBytesOverflow) {
  // Most of these lie just past a limit: 65536 for two bytes, 1 << 24 for three, 256 for one. A
  // block of 256 data bytes fails on its length byte, and -1 shows that negative values are
  // refused, not wrapped.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"count16", [] { protocol::SweepCount(65536); }},
      {"negative16", [] { protocol::CwTime(1, -1); }},
      {"phaseWord", [] { protocol::Phase(65536); }},
      {"memoryWriteOf256", [] { protocol::MemoryWrite(0, std::vector<uint8_t>(256)); }},
      {"address24", [] { protocol::OutputPoint(1 << 24); }},
      {"byte", [] { protocol::TriggerMode(256); }},
      {"segments", [] { protocol::SegmentTable(std::vector<protocol::SegmentEntry>(37)); }},
  };
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    try {
      call();
      // Reached only if the call returns. It records the failure without leaving the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << "no error raised";
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.Number(), rt::ErrOverflow);
    }
  }
  // The largest table that fits: 1 + 36 * 7 = 253 goes into the length byte, while 37 segments
  // would need 260.
  EXPECT_EQ(protocol::SegmentTable(std::vector<protocol::SegmentEntry>(36)).size(), 5u + 253u);
}
