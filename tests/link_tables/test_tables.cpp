// Levelling indices and level words, the sensor index, and the start-up's
// EEPROM reads against the simulator (read order, decoding, short reads).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "link/demo.h"
#include "link/protocol.h"
#include "platform/ftfake.h"
#include "../faultproxy.h"
#include "tables_fixture.h"

namespace fs = std::filesystem;

namespace {

// A levelling record: entry j (1..36) gets level(j) dBm (0.01 dB steps),
// DAC word dac(j) and attenuation att(j).
template <class Level, class Dac, class Att>
std::string Record(Level level, Dac dac, Att att) {
  std::string r;
  for (int j = 1; j <= 36; ++j) {
    const int centi = static_cast<int>(std::lround(level(j) * 100));
    const int m = std::abs(centi);
    r += static_cast<char>((centi < 0 ? 0x80 : 0) | (m >> 8));
    r += static_cast<char>(m & 0xFF);
    r += static_cast<char>(dac(j) >> 8);
    r += static_cast<char>(dac(j) & 0xFF);
    r += static_cast<char>(att(j));
  }
  return r;
}

// 10 dBm down in 1 dB steps, DAC 100 + 15 per entry, attenuation byte = j.
std::string OneDbRecord(int dacBase = 100, int att = -1) {
  return Record([](int j) { return 10.0 - (j - 1); }, [=](int j) { return dacBase + 15 * (j - 1); },
                [=](int j) { return att < 0 ? j : att; });
}

// ------------------------------------------------------------- indices

struct IndexRow {
  const char* name;
  double f;
  int32_t index;
};

class LevelIndexTest : public ::testing::TestWithParam<IndexRow> {};

TEST_P(LevelIndexTest, Index) { EXPECT_EQ(LevelPointIndex(GetParam().f), GetParam().index); }

INSTANTIATE_TEST_SUITE_P(Points, LevelIndexTest,
                         ::testing::Values(IndexRow{"at300k", 300e3, 1},
                                           IndexRow{"at999k", 999e3, 4}, IndexRow{"at1M", 1e6, 5},
                                           IndexRow{"at2M", 2e6, 6}, IndexRow{"at16M", 16e6, 9},
                                           IndexRow{"at49M", 49e6, 9}, IndexRow{"at50M", 50e6, 10},
                                           IndexRow{"at99M9", 99.9e6, 10},
                                           IndexRow{"at100M", 100e6, 11},
                                           IndexRow{"at6G", 6e9, 129},
                                           IndexRow{"at6G02", 6.02e9, 129},
                                           // f / 1e6 - 50 taken as a Single is already 50.
                                           IndexRow{"justBelow100M", 99999999, 11}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelPointFrequencyTest, CalibrationFrequencies) {
  const struct {
    int16_t i;
    double f;
  } rows[] = {{1, 300e3}, {4, 600e3}, {5, 1e6}, {9, 16e6}, {10, 50e6}, {11, 100e6}, {129, 6e9}};
  for (const auto& r : rows) EXPECT_EQ(LevelPointFrequency(r.i), r.f) << "point " << r.i;
}

struct SensorRow {
  const char* name;
  double f;
  int16_t index;
};

class SensorIndexTest : public ::testing::TestWithParam<SensorRow> {};

TEST_P(SensorIndexTest, Index) { EXPECT_EQ(SensorCalFactorIndex(GetParam().f), GetParam().index); }

INSTANTIATE_TEST_SUITE_P(
    Points, SensorIndexTest,
    ::testing::Values(SensorRow{"at275k", 275e3, 0}, SensorRow{"at2M05", 2.05e6, 68},
                      SensorRow{"at17M", 17e6, 219}, SensorRow{"at20M", 20e6, 200},
                      SensorRow{"at6G", 6e9, 1749}, SensorRow{"beyondTheTable", 20e9, 1749},
                      SensorRow{"belowTheTable", 100e3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------- level words

struct WordRow {
  const char* name;
  std::string record;
  float level;
  int32_t word;
};

class LevelRecordTest : public ::testing::TestWithParam<WordRow> {};

TEST_P(LevelRecordTest, Word) {
  EXPECT_EQ(LevelRecordToWord(GetParam().record, GetParam().level), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(
    Records, LevelRecordTest,
    ::testing::Values(
        // 0 dBm is entry 11: its DAC word, the attenuation of entry 12.
        WordRow{"onAnEntry", OneDbRecord(), 0.0f, 250 + 12 * 65536},
        // Halfway between entries 11 and 12: 242.5 rounds up.
        WordRow{"halfway", OneDbRecord(), 0.5f, 243 + 12 * 65536},
        // Above every entry: search at entry 2, extrapolated below D(1).
        WordRow{"aboveAllClampsAt0", OneDbRecord(), 20.0f, 0 + 3 * 65536},
        // Below every entry: search at entry 35, extrapolated upward.
        WordRow{"belowAllClampsAt1000", OneDbRecord(), -60.0f, 1000 + 36 * 65536},
        // A flat record: slope 0 is replaced by 0.001 dB per entry.
        WordRow{"flatRecord",
                Record([](int) { return 0.0; }, [](int j) { return 100 + 15 * (j - 1); },
                       [](int j) { return j; }),
                0.01f, 490 + 20 * 65536},
        // Missing characters count as 0.
        WordRow{"emptyRecord", "", 0.0f, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class LevelWordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTableState();
    auto& t = InstrumentTables();
    // Record i: DAC words from 5 i, attenuation 2 (i mod 4).
    for (int i = 1; i <= kLevelPoints; ++i) t.LevelingTable += OneDbRecord(5 * i, 2 * (i % 4));
    t.LevelTablesLoaded = true;
  }
};

TEST_F(LevelWordTest, InterpolatesBetweenCalibrationPoints) {
  const struct {
    const char* name;
    double f;
    int32_t word;
  } rows[] = {
      // 0 dBm is entry 11 of every record: DAC 5 i + 150.
      {"at50MOnlyItsRecord", 50e6, 200 + 4 * 65536},  // record 10
      // Records 10 and 11 (DAC 200 and 205), the attenuation of record 11.
      {"at75MHalfway", 75e6, 202 + 6 * 65536},
      {"at6G", 6e9, 795 + 2 * 65536},  // record 129
      {"at6G02", 6.02e9, 795 + 2 * 65536},
      // 99999999 Hz: the index (from a Single, 49.999999 MHz above 50 MHz
      // rounds to 50) is already 11, the fraction -2e-8: the attenuation of
      // record 12 (0) and floor(-2e-8 x (210 - 205)) = -1 on record 11's 205.
      {"justBelow100MStepsDownFromRecord11", 99999999, 204 + 0 * 65536},
      {"belowTheRangeUsesRecord1", 250e3, 155 + 2 * 65536},
  };
  for (const auto& r : rows) EXPECT_EQ(LevelToDacWord(r.f, 0.0f), r.word) << r.name;
}

TEST_F(LevelWordTest, AttenuatorCodeAndDacInTheRecordWords) {
  const struct {
    const char* name;
    int att;
    int code;
  } rows[] = {{"noAttenuation", 0, 15},      {"oneDbRoundsToEven", 1, 15}, {"threeDb", 3, 13},
              {"fiveDbRoundsToEven", 5, 13}, {"thirtyDb", 30, 0},          {"beyond30", 40, 0}};
  for (const auto& r : rows) {
    InstrumentTables().LevelingTable = std::string(180 * 9, '\0') + OneDbRecord(100, r.att);
    PointRecord w;
    SetPointLevelWords(50e6, 0.0, w);  // record 10
    EXPECT_EQ(w(15), r.code) << r.name;
    EXPECT_EQ(w(16), 250 * 16) << r.name;
  }
}

// ------------------------------------------------ start-up reads, simulator

class StartupReadTest : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    content = simulator::BelievableEepromContent();
    // Values that tell the factory record's six Singles apart.
    for (int i = 0; i < 101; ++i)
      for (int s = 0; s < 6; ++s) content.factory[i][s] = static_cast<float>((s + 1) * 1000 + i);
    image = simulator::MakeEepromImage(content);
    inst.SetEeprom(image);
    inst.ClearLog();
  }
  // The tables hold what the image says.
  void ExpectTheContent();
  simulator::EepromContent content;
  std::vector<uint8_t> image;
};

TEST_F(StartupReadTest, IdentityWhereTheStartupReadsIt) {
  UsbWrite(protocol::EepromRead(11, 0));
  EXPECT_EQ(UsbRead(11), "KX52-86-17R");
}

TEST_F(StartupReadTest, ReadsEveryTableInTheProgramsOrder) {
  std::vector<double> progress;
  InstrumentTables().OnLoadProgress = [&](double p) { progress.push_back(p); };
  ReadTables();

  std::vector<std::string> expected;
  for (int base : {63999, 64767, 64383, 65151})
    for (int k = 0; k < 128; ++k) expected.push_back(protocol::EepromRead(3, base + 3 * k));
  for (int i = 0; i < 129; ++i) {
    expected.push_back(protocol::EepromRead(108, 8152 + 180 * i));
    expected.push_back(protocol::EepromRead(72, 8152 + 180 * i + 108));
  }
  for (int i = 0; i < 70; ++i) expected.push_back(protocol::EepromRead(100, 1150 + 100 * i));
  for (int i = 0; i < 101; ++i) expected.push_back(protocol::EepromRead(24, 31372 + 24 * i));
  EXPECT_EQ(simulator::LoggedCommands(inst), expected);

  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_DOUBLE_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(StartupReadTest, TablesDecodeToTheContent) {
  ReadTables();
  ExpectTheContent();
}

void StartupReadTest::ExpectTheContent() {
  const auto& vco = Synthesizers().VcoBandTables;
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 128; ++k)
      ASSERT_NEAR(vco[t][k], content.vcoHz[t][k], simulator::kVcoTableScale[t] / 512)
          << "table " << t << " entry " << k + 1;

  const auto& tables = InstrumentTables();
  EXPECT_EQ(tables.LevelingTable, std::string(image.begin() + 8152, image.begin() + 8152 + 23220));
  EXPECT_EQ(tables.SensorCalTable, std::string(image.begin() + 1150, image.begin() + 8150));
  EXPECT_EQ(GetSensorFactorTable(), tables.SensorCalTable);
  EXPECT_TRUE(tables.LevelTablesLoaded);
  // Singles 1..4 to tables 3..6, Singles 5 and 6 to tables 1 and 2.
  const int single[6] = {5, 6, 1, 2, 3, 4};
  for (int t = 0; t < 6; ++t)
    for (int k = 0; k <= 100; ++k)
      ASSERT_EQ(tables.FactoryCorrectionTables[t][k], single[t] * 1000 + k)
          << "table " << t + 1 << " entry " << k;
}

// The levels the believable table gives come out of the source as asked.
TEST_F(StartupReadTest, LevelWordsReproduceTheRequestedLevel) {
  ReadTables();
  for (double f : {300e3, 10e6, 75e6, 1e9, 2.345e9, 4e9, 6e9})
    for (float level : {-20.0f, -7.3f, 0.0f, 3.0f}) {
      const int32_t w = LevelToDacWord(f, level);
      const int att = w >> 16;
      const int code = 15 - static_cast<int>(std::nearbyint(att / 2.0));
      // Half a DAC count of rounding and one of the interpolation's floor.
      EXPECT_NEAR(simulator::OutputLevelDbm(f, w & 0xFFFF, code), level, 0.1)
          << f << " Hz, " << level << " dBm";
    }
}

TEST_F(StartupReadTest, LevelWordLoadsTheTablesWhenNotLoaded) {
  ASSERT_FALSE(InstrumentTables().LevelTablesLoaded);
  LevelToDacWord(1e9, 0.0f);
  EXPECT_TRUE(InstrumentTables().LevelTablesLoaded);
  EXPECT_EQ(simulator::LoggedCommands(inst).size(), 258u + 70 + 101);
}

// The cable pulled and plugged in again before a load: the load opens the
// dead link again before its first read, and reads every table whole.
TEST_F(StartupReadTest, AReplugBeforeTheLoadLeavesItWhole) {
  ui.backend.AutoAcknowledgeOkOnly(true);
  std::vector<EepromReadReport> reports;
  InstrumentTables().OnEepromShortRead = [&](const EepromReadReport& r) { reports.push_back(r); };
  for (auto load : {+[] { SetupStartTables(); }, +[] { LoadLevelTables(); }}) {
    sim.Unplug();
    platform::clock::Advance(1000);
    sim.Replug();
    load();
  }
  EXPECT_TRUE(reports.empty()) << reports.front().table;
  ExpectTheContent();
}

// Faults of the cable in one read of each table, from the fault proxy in
// front of the simulator: the load either ends with the tables the image
// holds or names the table it could not read, and that table keeps what it
// had; the load after it, on a sound link, reads the image.
using CableFault = testfault::Fault;
struct TableFaultRow {
  const char* name;
  CableFault fault;
};
const TableFaultRow kTableFaults[] = {
    {"insertedByte", testfault::Insert(1, "\x5A")},
    {"insertedAtTheEnd", testfault::Insert(2, "\x01\x02")},
    {"lostBytes", testfault::Drop(1, 2)},
    {"stall", testfault::Stall(1, 6000)},
    {"unplugReplug", testfault::Unplug(1, 1000)},
};
struct TableReadRow {
  const char* name;
  const char* table;
  std::string read;  // the read the fault strikes
};
const TableReadRow kTableReads[] = {
    {"vcoBands", "VCO band tables", protocol::EepromRead(3, 64002)},
    {"levelling", "levelling table", protocol::EepromRead(108, 8692)},
    {"sensor", "sensor table", protocol::EepromRead(100, 1650)},
    {"factoryCorrection", "factory correction", protocol::EepromRead(24, 31612)},
};

class TableReadFaults
    : public StartupReadTest,
      public ::testing::WithParamInterface<std::tuple<TableReadRow, TableFaultRow>> {
 protected:
  void SetUp() override {
    StartupReadTest::SetUp();
    // The link opened on the simulator; open it again through the proxy.
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(&proxy);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    // A recovery whose re-open fails asks the user to replug.
    ui.backend.AutoAcknowledgeOkOnly(true);
    InstrumentTables().OnEepromShortRead = [this](const EepromReadReport& r) {
      reports.push_back(r);
    };
  }
  testfault::FaultProxy proxy{sim};
  std::vector<EepromReadReport> reports;
};

TEST_P(TableReadFaults, TheContentOrTheTableNamedAndTheNextLoadIsTheContent) {
  const auto& [read, row] = GetParam();
  CableFault fault = row.fault;
  fault.after = read.read;
  proxy.Arm(fault);
  // What a table that could not be read must keep.
  Synthesizers().VcoBandTables[kRfDirect].fill(1.5e9);
  InstrumentTables().LevelingTable = "levelling before";
  InstrumentTables().SensorCalTable = "sensor before";
  InstrumentTables().FactoryCorrectionTables[0].fill(-3);

  SetupStartTables();
  const bool vcoRead = InstrumentTables().LastEepromRead.complete;
  if (vcoRead) LoadLevelTables();
  EXPECT_TRUE(proxy.Fired());
  ASSERT_EQ(reports.size(), 1u) << "the fault's table is named once";
  EXPECT_EQ(reports[0].table, read.table);
  const auto& t = InstrumentTables();
  const std::string table = read.table;
  if (table == "VCO band tables") {
    EXPECT_EQ(Synthesizers().VcoBandTables[kRfDirect][5], 1.5e9);
  } else if (table == "levelling table") {
    EXPECT_EQ(t.LevelingTable, "levelling before");
  } else if (table == "sensor table") {
    EXPECT_EQ(t.SensorCalTable, "sensor before");
  } else {
    EXPECT_EQ(t.FactoryCorrectionTables[0][50], -3);
  }

  // Whatever the cable still had to deliver has come by now.
  platform::clock::Advance(10000);
  reports.clear();
  ReadTables();
  EXPECT_TRUE(reports.empty());
  ExpectTheContent();
}

// A byte of a VCO band entry inverted on the way: the count frames, the
// entry is a sub-band out of its table's order, and the tables are refused
// as a short read is; the next load reads the image.
TEST_F(TableReadFaults, ACorruptedVcoEntryIsRefused) {
  proxy.Arm(testfault::Corrupt(1, 1, protocol::EepromRead(3, 64002)));
  Synthesizers().VcoBandTables[kRfDirect].fill(1.5e9);
  SetupStartTables();
  EXPECT_TRUE(proxy.Fired());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].table, "VCO band tables");
  EXPECT_FALSE(reports[0].plausible);
  EXPECT_EQ(reports[0].address, 64002);
  EXPECT_EQ(Synthesizers().VcoBandTables[kRfDirect][1], 1.5e9);

  reports.clear();
  ReadTables();
  EXPECT_TRUE(reports.empty());
  ExpectTheContent();
}

// A byte of a levelling entry inverted on the way (the first entry's level,
// then a DAC word): the entry leaves its record's order and the levelling
// table is refused, the sensor and factory tables not read; the next load
// reads the image.
TEST_F(TableReadFaults, ACorruptedLevellingEntryIsRefused) {
  for (size_t at : {0u, 7u}) {
    SCOPED_TRACE(at);
    proxy.Arm(testfault::Corrupt(at, 1, protocol::EepromRead(108, 8692)));
    InstrumentTables().LevelingTable = "levelling before";
    reports.clear();
    SetupStartTables();
    LoadLevelTables();
    EXPECT_TRUE(proxy.Fired());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].table, "levelling table");
    EXPECT_FALSE(reports[0].plausible);
    EXPECT_EQ(InstrumentTables().LevelingTable, "levelling before");
  }
  reports.clear();
  ReadTables();
  EXPECT_TRUE(reports.empty());
  ExpectTheContent();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TableReadFaults,
    ::testing::Combine(::testing::ValuesIn(kTableReads), ::testing::ValuesIn(kTableFaults)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// ------------------------------------------------- short reads, fake device

class ShortReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTableState();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    dev = &usb.fake.Add("KX0001");
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    InstrumentTables().OnEepromShortRead = [this](const EepromReadReport& r) {
      reports.push_back(r);
    };
  }
  void TearDown() override {
    if (HasFailure()) std::cout << usb.fake.Log();
    FT_Close(Link().UsbHandle);
  }
  platform::clock::VirtualScope clock{1000, 0};
  platform::ui::ScriptedScope ui;
  platform::FakeFtScope usb;
  platform::FakeFtUnit* dev = nullptr;
  std::vector<EepromReadReport> reports;
};

TEST_F(ShortReadTest, VcoTablesKeepTheirValuesAndTheReadStops) {
  Synthesizers().VcoBandTables[kLoDivided].fill(2.2e9);
  dev->Answer(protocol::EepromRead(3, 63999), Bytes({0x00, 0x17, 0x70}));
  dev->Answer(protocol::EepromRead(3, 64002), Bytes({0x00}));  // one byte of three
  EXPECT_EQ(SetupStartTables(), 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].complete);
  EXPECT_EQ(reports[0].table, "VCO band tables");
  EXPECT_EQ(reports[0].address, 64002);
  EXPECT_EQ(reports[0].requested, 3);
  EXPECT_EQ(reports[0].received, 1);
  EXPECT_EQ(dev->Written(), protocol::EepromRead(3, 63999) + protocol::EepromRead(3, 64002));
  EXPECT_EQ(Synthesizers().VcoBandTables[kRfDirect][0], 0.0);
  EXPECT_EQ(Synthesizers().VcoBandTables[kLoDivided][127], 2.2e9);
}

TEST_F(ShortReadTest, LevelTablesStopAtTheSilentReadAndKeepTheRest) {
  InstrumentTables().SensorCalTable = "earlier";
  for (int i = 0; i < 129; ++i) {
    dev->Answer(protocol::EepromRead(108, 8152 + 180 * i), std::string(108, static_cast<char>(i)));
    dev->Answer(protocol::EepromRead(72, 8260 + 180 * i), std::string(72, static_cast<char>(i)));
  }
  // The first sensor read stays unanswered: one time-out, a recovery, another.
  const EepromReadReport r = LoadLevelTables();
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.table, "sensor table");
  EXPECT_EQ(r.address, 1150);
  EXPECT_EQ(r.received, 0);
  ASSERT_EQ(reports.size(), 1u);
  const auto& t = InstrumentTables();
  EXPECT_EQ(t.LevelingTable.size(), 23220u);
  EXPECT_EQ(static_cast<uint8_t>(t.LevelingTable[180 * 128]), 128);
  EXPECT_EQ(t.SensorCalTable, "earlier");
  EXPECT_TRUE(t.LevelTablesLoaded) << "no reload for every level word";
  EXPECT_FALSE(t.LastEepromRead.complete);
  const std::string written = dev->Written();
  EXPECT_EQ(written.substr(written.size() - 4), protocol::EepromRead(100, 1150))
      << "nothing is read after the short read";
}

// ------------------------------------------------------- demo emulator

// The emulator serves "P" from one file in the order the program reads;
// its factory records are 16 bytes: Singles 1 and 2 go to tables 1 and 2.
TEST(DemoTables, FactoryRecordsOfSixteenBytes) {
  platform::ui::ScriptedScope ui;
  ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
  const char* old = std::getenv("KX52_DATA_DIR");
  const std::string saved = old ? old : "";
  const fs::path dir = fs::temp_directory_path() / ("kxtables-" + std::to_string(::getpid()));
  fs::create_directories(dir / "Support");
  setenv("KX52_DATA_DIR", dir.c_str(), 1);
  ResetTableState();
  platform::ResetModuleState<EmulatorState>();
  Link().DemoActive = true;
  Link().InstrumentConnected = true;
  InstrumentTables().FactoryCorrectionTables[4].fill(9);  // demo records do not carry table 5

  {
    std::ofstream out(dir / "Support" / "eeprom_read1.dat", std::ios::binary);
    // Levelling records of equal entries (a table with no order is refused),
    // then sensor bytes.
    for (int i = 0; i < 23220 + 7000; ++i) out << (i < 23220 ? 0 : i % 251) << ",";
    for (int k = 0; k <= 100; ++k) {
      const float v[4] = {static_cast<float>(k), -static_cast<float>(k), 77, 78};
      const auto* b = reinterpret_cast<const uint8_t*>(v);
      for (int i = 0; i < 16; ++i) out << int{b[i]} << (k == 100 && i == 15 ? "\r\n" : ",");
    }
  }
  DemoInit();
  const EepromReadReport r = LoadLevelTables();
  EXPECT_TRUE(r.complete) << r.table << " at " << r.address;
  const auto& t = InstrumentTables();
  EXPECT_EQ(t.LevelingTable.size(), 23220u);
  EXPECT_EQ(t.SensorCalTable.size(), 7000u);
  for (int k = 0; k <= 100; ++k) {
    EXPECT_EQ(t.FactoryCorrectionTables[0][k], k);
    EXPECT_EQ(t.FactoryCorrectionTables[1][k], -k);
    EXPECT_EQ(t.FactoryCorrectionTables[4][k], 0);
  }

  DemoInit();
  if (saved.empty())
    unsetenv("KX52_DATA_DIR");
  else
    setenv("KX52_DATA_DIR", saved.c_str(), 1);
  fs::remove_all(dir);
}

}  // namespace
