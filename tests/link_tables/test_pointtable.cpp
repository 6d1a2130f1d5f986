// The point table download against the simulator: records, trailer,
// segment table, level words, the CW point, stopping on a missing
// acknowledgement, and a 201-point table against the golden bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "link/protocol.h"
#include "platform/ftfake.h"
#include "platform/rterror.h"
#include "tables_fixture.h"

namespace {

using simulator::DecodeDownload;
using simulator::DecodePointCommand;
using simulator::LoggedCommands;

// Passed as the offset of the LO above the output: a point at 1 GHz is expected to have its LO at
// 1001337500 Hz.
constexpr double kIf = 1337500;

// Two upper-case digits per byte, so that golden mismatches print legibly. The loop variable is
// unsigned because a signed char holding 0xAF would be sign-extended to FFFFFFAF and cut off by
// the four-byte buffer.
std::string Hex(const std::string& s) {
  std::string h;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    h += buf;
  }
  return h;
}

// Works on the program's copy of the tables, so SetUp stores the image before ReadTables fetches
// it. The log is cleared last; otherwise the commands of the table read would stand ahead of those
// a test expects at index 0.
class DownloadTest : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    inst.SetEeprom(simulator::MakeEepromImage(simulator::BelievableEepromContent()));
    ReadTables();
    inst.ClearLog();
  }
  // The "B" commands of the log, decoded.
  std::vector<simulator::DecodedPoint> Points() {
    // Decodes the whole log, not just the latest download. A test that downloads more than once
    // clears the log in between, or the earlier points would still be at the front.
    return DecodeDownload(LoggedCommands(inst)).points;
  }
};

// ----------------------------------------------------------- segment table

TEST_F(DownloadTest, SegmentTableOfOneEntry) {
  // On the wire this becomes a length of 8, a three-byte address of 0, and then eight bytes that
  // include the start 0, 1, 0 (256) and the point count 0, 201.
  SetWordTableEntry(1, 1, 201, 0, 4);
  SendWordTable();
  EXPECT_EQ(LoggedCommands(inst),
            std::vector<std::string>{Bytes({'W', 8, 0, 0, 0, 1, 0, 1, 0, 0, 201, 0, 4})});
  EXPECT_EQ(inst.Available(), 0u) << "the acknowledgement was read";
}

// A segment starts where the points before it end, at 30 addresses per point from 256 on: after
// 101 points that is 3286, after 101 + 201 points 9316.
TEST_F(DownloadTest, SegmentStartsAccumulateAndAtMostSixteenGo) {
  SetWordTableEntry(3, 1, 101, 0, 2);
  SetWordTableEntry(3, 2, 201, 1, 3);
  SetWordTableEntry(3, 3, 51, 0, 10);
  SendWordTable();
  const auto d = DecodeDownload(LoggedCommands(inst));
  ASSERT_EQ(d.segments.size(), 3u);
  EXPECT_EQ(d.segments[1].start, 256u + 30 * 101);
  EXPECT_EQ(d.segments[2].start, 256u + 30 * 302);
  EXPECT_EQ(d.segments[2].points, 51);
  EXPECT_EQ(d.segments[2].modeB, 10);

  inst.ClearLog();
  // Entries 17 to 20 must be accepted without an error even though they are not sent; the stored
  // count stops at 16 as well.
  for (int16_t i = 1; i <= 20; ++i) SetWordTableEntry(20, i, 10, 0, 0);
  SendWordTable();
  EXPECT_EQ(DecodeDownload(LoggedCommands(inst)).segments.size(), 16u);
  EXPECT_EQ(PointTableDownload().WordTable.count, 16);

  inst.ClearLog();
  SetWordTableEntry(0, 1, 10, 0, 0);
  SendWordTable();
  EXPECT_TRUE(LoggedCommands(inst).empty());
}

// ------------------------------------------------------------- records

TEST_F(DownloadTest, OnePointSendsOneRecordAndTheTrailer) {
  std::vector<int32_t> progress;
  PointTableDownload().OnDownloadProgress = [&](int32_t p) { progress.push_back(p); };
  // The first flag ends up in "YA" and the second in "Y9", both sent after the record.
  PointTableDownload().DownloadModeFlags = {1, 0};
  EXPECT_TRUE(DownloadPointTable(256, 1, 1e9, 1000, kIf, 0.0f));
  const auto cmds = LoggedCommands(inst);
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[1], Bytes({'Y', 'A', 1}));
  EXPECT_EQ(cmds[2], Bytes({'Y', '9', 0}));
  EXPECT_EQ(inst.Available(), 0u) << "both acknowledgements were read";
  EXPECT_EQ(progress, (std::vector<int32_t>{0, 0, 0}));  // empty again at the end
  const auto p = DecodePointCommand(cmds[0]);
  EXPECT_TRUE(p.lengthOk);
  EXPECT_EQ(p.address, 256u);
  EXPECT_NEAR(p.rf.outHz, 1e9, 0.01);
  EXPECT_NEAR(p.lo.outHz, 1e9 + kIf, 0.01);
  EXPECT_EQ(p.marks, 0xF);
}

TEST_F(DownloadTest, TrailerFlagsFollowTheModeFlags) {
  // The two flags are converted differently. For the first, 5 and -1 both give 1, so nonzero
  // counts as set; for the second, 2 gives 0 while 1 gives 1.
  const struct {
    std::array<int16_t, 2> flags;
    int ya, y9;
  } rows[] = {{{0, 0}, 0, 0}, {{5, 1}, 1, 1}, {{0, 2}, 0, 0}, {{-1, 1}, 1, 1}};
  for (const auto& r : rows) {
    inst.ClearLog();
    PointTableDownload().DownloadModeFlags = r.flags;
    DownloadPointTable(256, 1, 1e9, 1000, kIf, 0.0f);
    const auto d = DecodeDownload(LoggedCommands(inst));
    EXPECT_EQ(d.modeByte, r.ya);
    EXPECT_EQ(d.flagByte, r.y9);
  }
}

// A level of -100 dBm asks for no output. The point is still sent, with its RF flag off and
// attenuator code 0. The shift drops the low four bits of word 16 before the comparison.
TEST_F(DownloadTest, RfOffRecord) {
  DownloadPointTable(256, 1, 2e9, 1000, kIf, -100.0f);
  const auto pts = Points();
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_EQ(pts[0].word16 >> 4, 0x3E9);
  EXPECT_EQ(pts[0].attCode, 0);
  EXPECT_FALSE(pts[0].rfOn);
}

// Above 4 GHz at most +3 dBm is programmed; below, the level as asked.
TEST_F(DownloadTest, LevelLimitAboveFourGigahertz) {
  const struct {
    double f;
    float asked;
    double programmed;
  } rows[] = {{4.5e9, 5.0f, 3.0}, {3.5e9, 5.0f, 5.0}, {4.5e9, -10.0f, -10.0}};
  for (const auto& r : rows) {
    inst.ClearLog();
    DownloadPointTable(256, 1, r.f, 1000, kIf, r.asked);
    const auto pts = Points();
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0].levelDbm, r.programmed, 0.1) << r.f << " Hz";
  }
}

TEST_F(DownloadTest, LoByteChangeMark) {
  // Two points with the same LO band and attenuator code.
  DownloadPointTable(256, 2, 1e9, 1000, kIf, 0.0f);
  auto pts = Points();
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_TRUE(pts[0].loByteChanged);
  EXPECT_FALSE(pts[1].loByteChanged);

  // LO code 0x60 with attenuator code 3 (24 dB) is the low byte 99 itself:
  // the first point then has the mark clear.
  auto& t = InstrumentTables();
  // Replaces the program's copy directly, without going through the EEPROM. Entries are five
  // bytes: level in hundredths of a dB as sign and magnitude, DAC word, attenuation. For j = 12
  // the level is -100, giving 0x80, 100, then DAC word 265 as 1, 9, then 24. Attenuation 24 dB
  // becomes code 15 - 24 / 2 = 3, and 0x60 + 3 = 99.
  t.LevelingTable.clear();
  for (int i = 1; i <= kLevelPoints; ++i)
    for (int j = 1; j <= 36; ++j) {  // 10 dBm down in 1 dB steps, 24 dB attenuation
      const int centi = 1000 - 100 * (j - 1), m = std::abs(centi), dac = 100 + 15 * (j - 1);
      t.LevelingTable +=
          Bytes({(centi < 0 ? 0x80 : 0) | (m >> 8), m & 0xFF, dac >> 8, dac & 0xFF, 24});
    }
  inst.ClearLog();
  DownloadPointTable(256, 2, 120e6, 1000, kIf, 0.0f);
  pts = Points();
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[0].word15 & 0xFF, 99);
  EXPECT_FALSE(pts[0].loByteChanged);
  EXPECT_FALSE(pts[1].loByteChanged);
}

// The second point is 9 Hz above the first. A command opens with five bytes (letter, length, three
// address bytes), so the substring takes payload bytes 24 to 27.
TEST_F(DownloadTest, FractionRoundedIntoTheTagByteOnTheWire) {
  DownloadPointTable(256, 2, 2000000001.0, 9, kIf, 0.0f);
  const auto cmds = LoggedCommands(inst);
  ASSERT_GE(cmds.size(), 2u);
  EXPECT_EQ(Hex(cmds[0].substr(5 + 24, 4)), "AF080086");
  EXPECT_EQ(Hex(cmds[1].substr(5 + 24, 4)), "AF080420");  // 2000000010 Hz
}

// The limit lies at 900 kHz inclusive, so the flags come out 1, 1, 0. Index 3 is set beforehand to
// show that a three-point download leaves entries past its own points alone.
TEST_F(DownloadTest, PointLowFreqFlagsOfTheTable) {
  Plan().PointLowFreq[3] = 1;                           // beyond the table: kept
  DownloadPointTable(256, 3, 600e3, 300e3, kIf, 0.0f);  // 600, 900, 1200 kHz
  EXPECT_EQ(Plan().PointLowFreq[0], 1);
  EXPECT_EQ(Plan().PointLowFreq[1], 1);
  EXPECT_EQ(Plan().PointLowFreq[2], 0);
  EXPECT_EQ(Plan().PointLowFreq[3], 1);
  const auto pts = Points();
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_TRUE(pts[1].lowFreq);
  EXPECT_FALSE(pts[2].lowFreq);
}

// The address bytes 0x01, 0xFC, 0x10 are 130064, and "YI" must name the same address as the
// record. PointLowFreq[0] is preset to 1, the opposite of what 1 GHz would give, so a CW point
// that overwrote the sweep's flag would show.
TEST_F(DownloadTest, CwPointAtItsOwnAddress) {
  Plan().PointLowFreq[0] = 1;
  EXPECT_TRUE(SetCwPoint(1e9, 1e9 + kIf, 0.0f));
  const auto cmds = LoggedCommands(inst);
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(cmds[0].substr(0, 5), Bytes({'B', 60, 0x01, 0xFC, 0x10}));
  EXPECT_EQ(cmds[3], Bytes({'Y', 'I', 0x01, 0xFC, 0x10}));
  EXPECT_EQ(Plan().PointLowFreq[0], 1);
  EXPECT_EQ(inst.State().outputAddress, 130064u);
  EXPECT_NEAR(inst.PointAt(130064).fHz, 1e9, 0.01);
}

// The second call has a valid count but runs out of three-byte addresses: point 7 would start at
// 16777210, point 8 at 16777240, above the limit of 16777215. The empty log shows that no part of
// a rejected table reaches the instrument.
TEST_F(DownloadTest, BoundsAreCheckedBeforeAnythingIsSent) {
  try {
    DownloadPointTable(256, kMaxPoints + 1, 1e6, 1e3, kIf, 0.0f);
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrSubscript);
  }
  try {
    DownloadPointTable(16777000, 10, 1e6, 1e3, kIf, 0.0f);
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrOverflow);
  }
  EXPECT_TRUE(LoggedCommands(inst).empty());
}

// A 10001-point table at the top of the range: the sweep plan's largest.
TEST_F(DownloadTest, LargestTableDecodesBack) {
  // The step is 599970 Hz, which puts the last of the 10001 points on 6 GHz.
  ASSERT_TRUE(DownloadPointTable(256, kMaxPoints, 300e3, (6e9 - 300e3) / 10000, kIf, 0.0f));
  const auto d = DecodeDownload(LoggedCommands(inst));
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(d.problems.empty()) << d.problems.front();
  ASSERT_EQ(d.points.size(), static_cast<size_t>(kMaxPoints));
  for (size_t k = 0; k < d.points.size(); k += 97) {
    const double f = 300e3 + (6e9 - 300e3) / 10000 * static_cast<double>(k);
    EXPECT_NEAR(d.points[k].rf.outHz, f, 0.05) << "point " << k;
    EXPECT_EQ(d.points[k].address, 256 + 30 * k);
  }
}

// The instrument runs its synthesizers from these words: over the whole
// range, spur-shifted points included, both loops lock on the sub-bands the
// program chose and the receivers listen where the source is.
TEST_F(DownloadTest, EveryPointLocksAndIsHeardAtItsFrequency) {
  const std::vector<uint8_t> images[] = {
      simulator::MakeEepromImage(simulator::BelievableEepromContent()),
      simulator::DefaultEepromImage()};
  for (const auto& image : images) {
    // The program computes from the tables it last read, so a new image takes effect only after
    // ReadTables.
    inst.SetEeprom(image);
    ReadTables();
    ASSERT_TRUE(DownloadPointTable(256, kMaxPoints, 300e3, (6e9 - 300e3) / 10000, kIf, 0.0f));
    for (int32_t k = 0; k < kMaxPoints; ++k) {
      const double f = 300e3 + (6e9 - 300e3) / 10000 * k;
      const simulator::PlanPoint p = inst.PointAt(256 + 30 * static_cast<uint32_t>(k));
      ASSERT_TRUE(p.rf.locked && p.lo.locked && p.Heard()) << "point " << k << " at " << f;
      ASSERT_NEAR(p.fHz, f, 0.05) << "point " << k;
    }
    // The spur centres below 2.7 MHz, on them and either side within reach.
    for (double x : {1337500.0, 891700.0, 535000.0, 1190000.0, 2675000.0})
      for (double d : {-19999.0, -5000.0, 0.0, 5000.0, 19999.0}) {
        // Sent alone to address 256, over the first record of the long table. Heard() has to hold
        // although receiverHz differs from fHz, so the shift must stay within what the receivers
        // accept.
        ASSERT_TRUE(DownloadPointTable(256, 1, x + d, 1000, kIf, 0.0f));
        const simulator::PlanPoint p = inst.PointAt(256);
        EXPECT_TRUE(p.Heard()) << x + d;
        EXPECT_NE(p.receiverHz, p.fHz) << "the LO moved off the spur at " << x + d;
      }
  }
}

// ------------------------------------------------- missing acknowledgement

TEST_F(DownloadTest, UnpluggedMidTableStopsWithTheOperationsMessage) {
  ui.backend.AutoAcknowledgeOkOnly(true);
  int points = 0;
  // The callback runs before the record it announces, so unplugging in the fourth call leaves
  // exactly three records in the log.
  PointTableDownload().OnDownloadProgress = [&](int32_t) {
    if (++points == 4) sim.Unplug();  // after the third record
  };
  EXPECT_FALSE(DownloadPointTable(256, 201, 1e9, 1e6, kIf, 0.0f, "Load Freq Sweep."));
  EXPECT_EQ(Points().size(), 3u);
  const auto& shown = ui.backend.Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().prompt, "No Response");
  EXPECT_EQ(shown.back().title, "Load Freq Sweep.");
  EXPECT_EQ(shown.back().style, platform::ui::vbCritical);
}

// Sets up its own clock, dialogs and device instead of using the fixture, whose simulator would
// acknowledge. One OK is scripted; a second message box would reach onUnscripted and fail the
// test.
TEST(DownloadSilentDevice, StopsAfterTheFirstRecord) {
  ResetTableState();
  platform::clock::VirtualScope clock{1000, 0};
  platform::ui::ScriptedScope ui;
  ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
  ui.backend.AnswerMsgBox(platform::ui::vbOK);
  platform::FakeFtScope usb;
  auto& dev = usb.fake.Add("KX0001");  // takes every byte, answers nothing
  ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
  Link().InstrumentConnected = true;
  // This device cannot answer a table read, so the tables are marked as loaded by hand.
  InstrumentTables().LevelTablesLoaded = true;
  const uint32_t t0 = platform::clock::Now();

  EXPECT_FALSE(SetCwPoint(1e9, 1e9 + kIf, 0.0f, "CW"));
  // 65 bytes are the five-byte opening plus the 60-byte payload of a single "B" command.
  EXPECT_EQ(dev.Written().size(), 65u) << "one record, no trailer, no \"YI\"";
  ASSERT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{"No Response"});
  EXPECT_EQ(ui.backend.Shown()[0].title, "CW");
  // Two read time-outs and one recovery, not one per point.
  EXPECT_LT(platform::clock::Elapsed(t0), 12000u);
  FT_Close(Link().UsbHandle);
}

// ------------------------------------------------------ golden 201 points

// The EEPROM content make_golden.py computes the golden bytes for.
simulator::EepromContent GoldenContent() {
  simulator::EepromContent c;
  // Moves the four tables apart by a few MHz, so that reading the wrong one changes the result.
  // Within a table the frequency falls with k throughout, by 16.325 MHz at the first step and
  // 10.025 MHz at the last.
  static constexpr double kOffset[4] = {0, -3000000, 2000000, -1000000};
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 128; ++k)
      c.vcoHz[t][k] = 3100000000.0 - 16350000.0 * k + 25000.0 * k * k + kOffset[t];
  for (int i = 1; i <= 129; ++i) {
    // Kept in 64 bits because 120 * f is already 1.2e11 at 1 GHz. The division truncates; there,
    // top is 1100 - 120 = 980, or 9.8 dBm.
    const auto f = static_cast<int64_t>(simulator::LevellingFrequency(i));
    const auto top = static_cast<int>(1100 - (120 * f) / 1000000000);
    // Attenuation cycles through 2, 4 and 0 dB from record to record, so taking a neighbouring
    // record shows up in the attenuator code. A change to any of these formulas needs new golden
    // files.
    for (int j = 0; j < 36; ++j)
      c.levelling[i - 1][j] = {top - 100 * j - (j * j) / 4, 100 + 15 * j, 2 * (i % 3)};
  }
  return c;
}

// One command per line in hex, with blank and # lines skipped. A file that cannot be opened yields
// an empty list, which the callers catch by asserting sizes first.
std::vector<std::string> ReadGolden() {
  std::ifstream in(std::string(KX_SOURCE_DIR) + "/tests/link_tables/download_201.golden");
  std::vector<std::string> cmds;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string bytes;
    for (size_t i = 0; i + 1 < line.size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
    cmds.push_back(bytes);
  }
  return cmds;
}

// 200 steps from 300 kHz end at 5999999800 Hz, just below 6 GHz.
constexpr double kGoldenStart = 300000, kGoldenStep = 29998499;

// Has no SetUp of its own: the tests store the golden image themselves and then read the tables.
class GoldenTest : public SimLinkTest {};

TEST_F(GoldenTest, TwoHundredOnePointsAsTheGoldenBytes) {
  const auto golden = ReadGolden();
  // One segment table, 201 records and two trailer commands.
  ASSERT_EQ(golden.size(), 204u);
  inst.SetEeprom(simulator::MakeEepromImage(GoldenContent()));
  ReadTables();
  inst.ClearLog();
  PointTableDownload().DownloadModeFlags = {0, 1};
  SetWordTableEntry(1, 1, 201, 0, 4);
  SendWordTable();
  ASSERT_TRUE(DownloadPointTable(256, 201, kGoldenStart, kGoldenStep, kIf, 5.0f));
  const auto sent = LoggedCommands(inst);
  ASSERT_EQ(sent.size(), golden.size());
  for (size_t i = 0; i < golden.size(); ++i)
    ASSERT_EQ(Hex(sent[i]), Hex(golden[i])) << "command " << i;
}

// The level words of the golden content where the interpolation is most
// delicate: on, just below and just above every levelling frequency, where
// the index, taken from a Single, may already have stepped up (a fraction a
// hair below 0). The instrument was levelled with exactly these words.
TEST_F(GoldenTest, LevelWordsFollowTheLevellingArithmetic) {
  inst.SetEeprom(simulator::MakeEepromImage(GoldenContent()));
  ReadTables();
  std::ifstream in(std::string(KX_SOURCE_DIR) + "/tests/link_tables/level_words.golden");
  std::string line;
  int rows = 0, differing = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    double f = 0, level = 0;
    int32_t word = 0;
    ASSERT_TRUE(ss >> f >> level >> word) << line;
    ++rows;
    const int32_t got = LevelToDacWord(f, static_cast<float>(level));
    // Counts all mismatches but reports the first five, so a systematic error does not flood the
    // output.
    if (got != word && ++differing <= 5)
      ADD_FAILURE() << f << " Hz, " << level << " dBm: " << got << ", golden " << word;
  }
  // 2691 rows. Without this check a missing or shortened file would pass with no differences.
  EXPECT_EQ(rows, 128 * 7 * 3 + 3);
  EXPECT_EQ(differing, 0);
}

// The golden file is checked on its own: its records decode to the plan's
// frequencies, flags and levels.
TEST(GoldenFile, DecodesToThePlan) {
  // Uses neither the download code nor the instrument, so a failure here points to the golden file
  // or its decoding.
  const auto d = DecodeDownload(ReadGolden());
  EXPECT_TRUE(d.problems.empty()) << d.problems.front();
  ASSERT_EQ(d.segments.size(), 1u);
  EXPECT_EQ(d.segments[0].start, 256u);
  EXPECT_EQ(d.segments[0].points, 201);
  EXPECT_EQ(d.segments[0].modeB, 4);
  EXPECT_EQ(d.modeByte, 0);
  EXPECT_EQ(d.flagByte, 1);
  ASSERT_EQ(d.points.size(), 201u);
  const auto content = GoldenContent();
  for (size_t k = 0; k < d.points.size(); ++k) {
    const auto& p = d.points[k];
    const double f = kGoldenStart + kGoldenStep * static_cast<double>(k);
    EXPECT_EQ(p.address, 256 + 30 * k);
    EXPECT_NEAR(p.rf.outHz, f, 0.05) << "point " << k;
    EXPECT_NEAR(p.lo.outHz, f + kIf, 0.05) << "point " << k;
    EXPECT_EQ(p.lowFreq, f <= 900e3) << "point " << k;
    // Marks are expected where the band, n or third word of either synthesizer differs from the
    // previous point. The k == 0 test comes first so that points[k - 1] is not read before the
    // start.
    EXPECT_EQ(p.marks != 0, k == 0 || p.rf.band != d.points[k - 1].rf.band ||
                                p.lo.band != d.points[k - 1].lo.band ||
                                p.rf.n != d.points[k - 1].rf.n || p.lo.n != d.points[k - 1].lo.n ||
                                p.rf.words[2] != d.points[k - 1].rf.words[2] ||
                                p.lo.words[2] != d.points[k - 1].lo.words[2])
        << "point " << k;
    // The calibration record at or below f; the upper one gives the
    // attenuation unless f is on a calibration frequency.
    int i = 1;
    while (i < 129 && simulator::LevellingFrequency(i + 1) <= f) ++i;
    // Record i is at index i - 1, so index i is the upper record. Treating i == 129 as on the
    // point avoids reading past the last record.
    const bool onPoint = simulator::LevellingFrequency(i) == f || i == 129;
    const int att = content.levelling[onPoint ? i - 1 : i][0].attenuation;
    EXPECT_EQ(p.attCode, 15 - static_cast<int>(std::nearbyint(att / 2.0))) << "point " << k;
    // The DAC word reads, in record i's own table, as the programmed level.
    const auto& rec = content.levelling[i - 1];
    // Interpolates between the two entries around the DAC field, which are 15 apart. With top =
    // 1100, field 189 lies between 175 (594) and 190 (491): 594 - 14 / 15 * 103 is about 498, or
    // 4.98 dBm. A field outside the table leaves 0, which fails the check below.
    double level = 0;
    for (int j = 0; j + 1 < 36; ++j)
      if (rec[j].dacWord <= p.dacField && p.dacField <= rec[j + 1].dacWord)
        level = (rec[j].levelCentiDbm + (p.dacField - rec[j].dacWord) / 15.0 *
                                            (rec[j + 1].levelCentiDbm - rec[j].levelCentiDbm)) /
                100;
    EXPECT_NEAR(level, f > 4e9 ? 3.0 : 5.0, 0.15) << "point " << k;
  }
}

}  // namespace
