// The simulator's side of the device protocol: every command is taken by its
// length, byte by byte, and answered as the command table says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "host_side.h"

namespace {

using hostside::Host;

// The length comes from the list and not from a terminator, so zero bytes inside a command
// survive; a plain string literal passed as a C string would end at the first one.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

// With replyLength left at -1, an empty reply is a real expectation: the command must be answered
// with silence.
struct CommandCase {
  const char* name;
  std::string setup;  // sent (and its replies drained) before the command
  std::string command;
  std::string reply;  // exact reply, unless replyLength is set
  int replyLength = -1;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// Shared by the parameterised test, which sends each setup, and by the single-stream test, which
// sends the commands alone. Order therefore matters: the length of "N" depends on the loaded plan,
// 2 bytes with none and 2 + 3 x 3 = 11 with three points. So levelTableWithoutPlan has to stay
// before segmentTable, and the three-point levelTable after it.
std::vector<CommandCase> Cases() {
  const std::string plan3 = hostside::SegmentTable(3, 5);
  return {
      {"probe", "", "Q", "R"},
      {"version", "", "V", "3.1"},
      {"eepromRead", "", Bytes({'P', 11, 0, 0}), "KX52-86-17R"},
      {"flashRead", "", Bytes({'p', 3, 1, 0, 0}), Bytes({0, 0, 5})},
      {"temperature", "", "t", "", 2},
      {"reset", "", "H", "*"},
      {"triggerMode", "", Bytes({'Y', 'T', 4}), "*"},
      {"manualTrigger", "", "D", ""},
      {"bandwidth", "", Bytes({'Y', 'W', 5}), "*"},
      {"settling", "", Bytes({'Y', 'd', 9}), "*"},
      {"cwTime", "", Bytes({'Y', '6', 1, 0x2A, 0xB9}), "*"},
      {"levelTableWithoutPlan", "", Bytes({'N', 1}), ""},
      {"segmentTable", "", plan3, "*"},
      {"levelTable", plan3, Bytes({'N', 1, 15, 0x09, 0x60, 15, 0x09, 0x60, 13, 0x00, 0x00}), ""},
      {"levelPoint", plan3, Bytes({'Y', 'K', 1, 0, 2, 15, 0x09, 0x60}), ""},
      {"parkPoint", "", Bytes({'Y', 'N', 0, 2}), ""},
      {"forward", "", "YL", ""},
      {"reverse", "", "YM", ""},
      {"pointRecord", "", hostside::PointRecord(256, 1e9), "*"},
      {"downloadMode", "", Bytes({'Y', 'A', 0}), ""},
      {"downloadFlag", "", Bytes({'Y', '9', 1}), "*"},
      {"cwOutput", "", Bytes({'Y', 'I', 0x01, 0xFC, 0x10}), ""},
      {"receiverInit", "", Bytes({'Y', 'R', 0, 0x48, 0x47, 0x50, 0, 0x48, 0x47, 0x50}), ""},
      {"phaseHop", "", Bytes({'Y', 'R', 0x00, 0x10, 0x01, 0x00, 0x00, 0x12}), ""},
      {"cwReading", "", "YU", "", 32},
      {"cwBlockReading", "", "Yu", "", 512},
      {"oneWaySetup", "", "Ye", ""},
      {"twoWaySetup", "", "YE", ""},
      {"frequencyTable", "", Bytes({'Y', 'B', 0, 4, 0, 0, 2, 0, 100}), ""},
      {"levelTableRun", "", Bytes({'X', 0, 4, 0, 0, 2, 0, 100}), ""},
      {"complexTable", "", Bytes({'Y', 'D', 0, 4, 0, 0, 2, 0, 100}), ""},
      {"phaseWord", "", Bytes({'Y', 'Q', 0x10, 0}), ""},
      {"externalLo", "", "Yl", ""},
      {"dcOffsetMode", "", Bytes({'Y', 'Z', 0}), ""},
      {"receiverWord0", "", "Y0", "", 4},
      {"receiverWord1", "", "Y1", "", 4},
      {"receiverWord2", "", "Y2", "", 4},
      {"receiverWord3", "", "Y3", "", 4},
      {"tuningVoltages", hostside::PointRecord(256, 1e9), "T", "", 8},
      {"lockStatus", hostside::PointRecord(256, 1e9), "I", Bytes({7})},
      {"eepromWrite", "", Bytes({'E', 'E', 4, 0x20, 0x00, 'a', 'b', 'c', 'd'}), "*"},
      {"sectorErase", "", Bytes({'Y', 'f', 'f', 0, 0x10, 0}), "*"},
      {"identityQuery", "", "*IDN?", "KX52-86-17"},
      {"sweepForward", "", "F", ""},
      {"sweepBoth", "", "A", ""},
      {"stop", "", "O", "XX"},
  };
}

class CommandLength : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLength, TakenByItsLengthAndAnswered) {
  const CommandCase& c = GetParam();
  Host host;
  // The five characters are what the flashRead case expects as its length reply, 0 0 5.
  host.inst.SetFlashFile("hello");
  // Replies and log entries of the setup are discarded, so that what is checked below belongs to
  // the command alone.
  host.Send(c.setup);
  host.ReadAll();
  host.inst.ClearLog();

  // Complete only with its last byte: not earlier, not later.
  host.Send(c.command.substr(0, c.command.size() - 1));
  // For a one-byte command such as "Q" the first part is empty, and this merely confirms that
  // nothing was logged.
  EXPECT_TRUE(host.Commands().empty()) << host.inst.LogText();
  host.Send(c.command.substr(c.command.size() - 1));
  EXPECT_EQ(host.Commands(), std::vector<std::string>{c.command}) << host.inst.LogText();

  const std::string reply = host.ReadText();
  if (c.replyLength >= 0)
    EXPECT_EQ(reply.size(), size_t(c.replyLength));
  else
    EXPECT_EQ(reply, c.reply);
}

// The case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandLength, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A command taken one byte too long would swallow the next command's first byte, and one taken too
// short would leave a stray byte to be parsed as a command. Either way the logged list would
// differ from the one sent.
TEST(CommandStream, AllCommandsInOneWriteSplitAtTheirBoundaries) {
  Host host;
  host.inst.ClearLog();
  std::vector<std::string> sent;
  std::string stream;
  for (const auto& c : Cases()) {
    sent.push_back(c.command);
    stream += c.command;
  }
  size_t written = 0;
  ASSERT_EQ(
      host.dev->Write(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), &written),
      platform::kFtOk);
  EXPECT_EQ(host.Commands(), sent) << host.inst.LogText();
  for (const auto& e : host.inst.Log()) EXPECT_EQ(e.note.find("unknown"), std::string::npos);
}

// A simulator with a log limit (the program's sim mode) keeps the last
// commands and stays bounded however long it runs; without one it keeps all.
TEST(CommandStream, ALimitedLogKeepsTheLastCommandsAndStaysBounded) {
  Host host;
  host.inst.ClearLog();
  host.inst.SetLogLimit(50);
  for (int i = 0; i < 1000; ++i) {
    host.Send("Q");
    host.ReadText();
  }
  host.Send("V");
  const auto& log = host.inst.Log();
  EXPECT_GE(log.size(), 50u);
  // The bounds leave room for trimming in batches: after 1001 commands with a limit of 50, any
  // size from 50 to 99 passes.
  EXPECT_LT(log.size(), 100u);
  EXPECT_EQ(log.back().bytes, "V");
  EXPECT_EQ(log[log.size() - 2].bytes, "Q");
  // A limit of 0 means no limit, so 300 commands must leave exactly 300 entries.
  host.inst.SetLogLimit(0);
  host.inst.ClearLog();
  for (int i = 0; i < 300; ++i) host.Send("Q");
  EXPECT_EQ(host.inst.Log().size(), 300u);
}

TEST(CommandStream, UnknownByteIsSkippedAndTheNextCommandStillParses) {
  Host host;
  // The hex escape ends at Q because Q is not a hex digit; a following digit or a letter from A to
  // F would be read as part of the escape.
  host.Send("\x01Q");
  EXPECT_EQ(host.ReadText(), "R");
  EXPECT_NE(host.inst.LogText().find("unknown"), std::string::npos);
}

TEST(CommandStream, Y9WithoutItsFlagByteIsTheLockStatusQuery) {
  Host host;
  host.Send(hostside::PointRecord(256, 1e9));  // the point being output
  host.ReadAll();
  host.Send("Y9");
  EXPECT_EQ(host.ReadAll().size(), 0u);  // could still be the download flag
  // Virtual time settles the ambiguity: once no third byte has come for this long, the two bytes
  // count as a complete query.
  platform::clock::Advance(150);
  EXPECT_EQ(host.ReadAll(), std::vector<uint8_t>{0});  // locked
  // Shows that the parser is back at a command boundary and does not take this byte as the late
  // flag.
  host.Send("Q");
  EXPECT_EQ(host.ReadText(), "R");
}

TEST(Replies, TemperatureReadsBackThroughTheHostConversion) {
  for (double t : {21.5, 35.0, 48.2}) {
    Host host;
    host.inst.SetTemperature(t);
    host.Send("t");
    const auto b = host.ReadAll();
    ASSERT_EQ(b.size(), 2u);
    // r = b1 x 256 + b2; T = (r x 3.24 / 1023 - 0.5) / 0.01.
    const double r = b[0] * 256 + b[1];
    // One count is 3.24 / 1023 / 0.01 = 0.317 degrees, so rounding to the nearest count costs at
    // most 0.16. For 35.0, r is 268 and converts back to 34.88.
    EXPECT_NEAR((r * 3.24 / 1023 - 0.5) / 0.01, t, 0.2);
  }
}

TEST(Replies, FirmwareVersionIsSettable) {
  Host host;
  host.inst.SetFirmwareVersion("1.6");
  host.Send("V");
  EXPECT_EQ(host.ReadText(), "1.6");
}

TEST(Eeprom, IdentityRecordsAsTheStartUpReadsThem) {
  Host host;
  // Ten characters in an 11-byte record: the read-back below expects a trailing space as padding.
  host.inst.SetIdentityRecord(2, "ABCDE01234");
  std::string records;
  for (int k = 1; k <= 15; ++k) {
    // Records lie back to back from address 0: record 2 starts at 11 and record 15 at 154, which
    // makes 165 bytes in all.
    const int a = 11 * (k - 1);
    host.Send(Bytes({'P', 11, a / 256, a % 256}));
    records += host.ReadText();
  }
  ASSERT_EQ(records.size(), 165u);
  EXPECT_EQ(records.substr(0, 11), "KX52-86-17R");
  EXPECT_EQ(records.substr(11, 11), "ABCDE01234 ");
  host.Send(Bytes({'P', 8, 0, 154}));
  EXPECT_EQ(host.ReadText().size(), 8u);
}

TEST(Eeprom, ImageKeepsItsChecksumAndHostWritesLand) {
  Host host;
  // The last byte of the 64 KB image holds the sum of the 65535 bytes before it, modulo 256.
  auto checksumOk = [&] {
    const auto& e = host.inst.Eeprom();
    return uint8_t(std::accumulate(e.begin(), e.end() - 1, 0u)) == e[65535];
  };
  EXPECT_TRUE(checksumOk());
  host.inst.WriteEeprom(1000, "xyz");
  EXPECT_TRUE(checksumOk());

  host.Send(Bytes({'E', 'E', 4, 0x20, 0x00, 'a', 'b', 'c', 'd'}));
  EXPECT_EQ(host.ReadText(), "*");
  host.Send(Bytes({'P', 4, 0x20, 0x00}));
  EXPECT_EQ(host.ReadText(), "abcd");
  host.Send(Bytes({'Y', 'f', 'f', 0, 0x20, 0}));  // sector 2: 8192..12287
  EXPECT_EQ(host.ReadText(), "*");
  // Reads across the sector's lower edge: 8191 lies outside the erased range and is compared with
  // the image, while 8192 held 'a' and must now read 0xFF.
  host.Send(Bytes({'P', 2, 0x1F, 0xFF}));
  EXPECT_EQ(host.ReadAll(), (std::vector<uint8_t>{host.inst.Eeprom()[8191], 0xFF}));
}

TEST(Eeprom, VcoTablesDecodeToFallingVcoFrequencies) {
  Host host;
  // DecodeVcoTableEntry: sign in bit 3 of b1, magnitude (b1 and 7, b2, b3),
  // (12800 +/- magnitude) x scale / 256.
  const struct {
    int base;
    double scale;
  } tables[] = {{63999, 41943040}, {64767, 41943040}, {64383, 67108864}, {65151, 66708864}};
  for (const auto& t : tables) {
    // Higher than any real entry, so the first comparison of each table passes.
    double previous = 1e12;
    for (int k = 1; k <= 128; ++k) {
      const int a = t.base + 3 * (k - 1);
      host.Send(Bytes({'P', 3, a / 256, a % 256}));
      const auto b = host.ReadAll();
      ASSERT_EQ(b.size(), 3u);
      const double mag = (b[0] & 7) * 65536.0 + b[1] * 256 + b[2];
      const double fv = (12800 + ((b[0] & 8) ? -mag : mag)) * t.scale / 256;
      EXPECT_LT(fv, previous);
      EXPECT_GT(fv, 1.3e9);
      EXPECT_LT(fv, 3.2e9);
      previous = fv;
    }
  }
}

// The host's LevelRecordToWord on the levelling record of 1 GHz: the DAC
// word and attenuator it picks give the requested level in the source model.
TEST(Eeprom, LevellingTableGivesTheRequestedLevel) {
  Host host;
  const double f = 1e9;
  const int a = 8152 + 180 * (29 - 1);  // calibration point 29 is 1000 MHz
  host.Send(Bytes({'P', 108, a / 256, a % 256}));
  std::string rec = host.ReadText();
  host.Send(Bytes({'P', 72, (a + 108) / 256, (a + 108) % 256}));
  rec += host.ReadText();
  ASSERT_EQ(rec.size(), 180u);
  // Sized 37 so that entries can be numbered from 1 to 36; index 0 stays unused.
  float lv[37];
  int dac[37], att[37];
  for (int j = 1; j <= 36; ++j) {
    const auto* c = reinterpret_cast<const uint8_t*>(rec.data()) + 5 * (j - 1);
    // Sign and magnitude in hundredths of a dB: bytes 0x82 0xDA give 2 x 256 + 218 = 730, hence
    // -7.30.
    const float m = ((c[0] & 0x7F) * 256 + c[1]) / 100.0f;
    lv[j] = c[0] >= 128 ? -m : m;
    dac[j] = c[2] * 256 + c[3];
    att[j] = c[4];
  }
  for (float want : {8.0f, 0.0f, -7.3f, -20.0f}) {
    // A halving search from the middle, with steps 8, 4, 2 and then 1. It relies on levels falling
    // as the index rises: a wanted level above lv[g] moves g down. h remembers the closest entry
    // visited.
    int g = 19, h = 19, step = 8;
    float best = 1000;
    for (int i = 0; i < 8; ++i) {
      const float e = std::fabs(lv[g] - want);
      if (e < best) best = e, h = g;
      g += want > lv[g] ? -step : step;
      step = std::max(1, step / 2);
      // Keeps g off both ends, because the fit below reads entries h - 1 and h + 1.
      g = std::clamp(g, 2, 35);
    }
    // The loop moves g after its last comparison, so the final position still has to be compared.
    if (std::fabs(lv[g] - want) < best) h = g;
    // Least-squares line through the three entries around h, placed at x = 1, 2 and 3: c1 is the
    // slope and c0 the value at x = 0.
    double c1 = (lv[h + 1] - lv[h - 1]) / 2.0;
    const double c0 = (lv[h - 1] + lv[h] + lv[h + 1]) / 3.0 - 2 * c1;
    // Three nearly equal levels would otherwise make the division below blow up.
    if (std::fabs(c1) < 0.0001) c1 = 0.001;
    const double x = (want - c0) / c1;
    // x = 1 stands for entry h - 1, and each step of x is worth 15 DAC words, so x = 2 gives dac[h
    // - 1] + 15. Adding 0.5 before floor rounds to the nearest word.
    const int v =
        std::clamp(static_cast<int>(std::floor((x - 1) * 15 + dac[h - 1] + 0.5)), 0, 1000);
    // The attenuation is stored in half steps of the code and counts down from 15: a stored 4
    // gives code 13.
    const int code = 15 - static_cast<int>(std::nearbyint(att[h + 1] / 2.0));
    EXPECT_NEAR(simulator::OutputLevelDbm(f, v, code), want, 0.05) << want;
  }
}

TEST(Flash, FactoryCalFileBehindItsLength) {
  Host host;
  host.inst.SetFlashFile("[cal]\r\n");
  // Three bytes from 0x010000 hold the file's length, high byte first; the text itself starts at
  // 0x010003.
  host.Send(Bytes({'p', 3, 0x01, 0x00, 0x00}));
  EXPECT_EQ(host.ReadAll(), (std::vector<uint8_t>{0, 0, 7}));
  host.Send(Bytes({'p', 250, 0x01, 0x00, 0x03}));
  const std::string block = host.ReadText();
  // The read returns all 250 bytes asked for, although the file has just 7.
  ASSERT_EQ(block.size(), 250u);
  EXPECT_EQ(block.substr(0, 7), "[cal]\r\n");
}

TEST(Usb, UnplugKillsTheHandleUntilReopened) {
  Host host;
  uint32_t status = 0;
  // The first argument picks what the string is matched against: 1 for the serial number, 2 for
  // the description. Host already holds the device, hence "not opened" here, as against "not
  // found" once it is unplugged.
  EXPECT_EQ(host.sim.Open(2, "FT240X USB FIFO", &status), nullptr);  // opened once only
  EXPECT_EQ(status, platform::kFtDeviceNotOpened);

  host.sim.Unplug();
  const uint8_t q = 'Q';
  size_t n = 0;
  EXPECT_EQ(host.dev->Write(&q, 1, &n), platform::kFtIoError);
  EXPECT_EQ(host.sim.Open(2, "KX52-86-17R", &status), nullptr);
  EXPECT_EQ(status, platform::kFtDeviceNotFound);

  host.sim.Replug();
  EXPECT_EQ(host.dev->Write(&q, 1, &n), platform::kFtIoError);  // the old handle stays dead
  // Closing a dead handle still succeeds, so a host can clean up in the usual way after an unplug.
  EXPECT_EQ(host.dev->Close(), platform::kFtOk);
  auto dev = host.sim.Open(1, host.sim.SerialNumber(), &status);
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->Write(&q, 1, &n), platform::kFtOk);
  uint8_t r = 0;
  EXPECT_EQ(dev->ReadNow(&r, 1, &n), platform::kFtOk);
  EXPECT_EQ(r, 'R');

  EXPECT_EQ(dev->CyclePort(), platform::kFtOk);  // re-enumerates: reopen needed
  EXPECT_EQ(dev->Write(&q, 1, &n), platform::kFtIoError);
  // The stale handle has not been closed at this point; re-enumeration alone must have freed the
  // device for a new open.
  EXPECT_NE(host.sim.Open(2, "FT240X USB FIFO", &status), nullptr);
}

}  // namespace
