#include <sys/wait.h>

#include <QTimer>

#include "link/DemoSelect.h"
#include "link/pointreaders.h"
#include "link/protocol.h"
#include "platform/paths.h"
#include "program/identity.h"
#include "graph/plotting.h"
#include "mainwindow/notices.h"
#include "support/democals.h"
#include "sweep/sweeploops.h"
#include "platform/folderlock.h"
#include "startup_fixture.h"
#include "tests/faultproxy.h"
#include "tests/tavrin_invariants.h"

namespace startuptest {
namespace {

// ------------------------------------------------------------ simulator

TEST_F(StartupTest, InstrumentStartUpExchangeInOrder) {
  UseSimulator();
  Form1& f = MakeForm();
  f.Form_Load();

  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  EXPECT_FALSE(Link().DemoActive);
  EXPECT_TRUE(Link().InstrumentConnected);

  // The model check, two "H" around a pause, the set-up reads of the tables,
  // one more "H", the identity records each followed by a probe, the version
  // twice, then the trigger mode.
  std::vector<std::string> expected = {"P", "H", "H", "YR"};
  const int tableReads = 4 * 128 + 129 * 2 + 70 + 101;
  expected.insert(expected.end(), tableReads, "P");
  expected.insert(expected.end(), {"H", "Q"});
  for (int k = 1; k <= 15; ++k) expected.insert(expected.end(), {"P", "Q"});
  expected.insert(expected.end(), {"V", "Q", "V", "Q", "YT"});
  EXPECT_EQ(CommandHeads(), expected);

  std::vector<std::string> identityReads;
  std::vector<uint32_t> resetTimes;
  for (const auto& e : sim->instrument().Log()) {
    if (e.bytes == "H") resetTimes.push_back(e.timeMs);
    if (e.bytes.size() == 4 && e.bytes[0] == 'P' && e.bytes[1] == 11) identityReads.push_back(e.bytes);
  }
  ASSERT_EQ(identityReads.size(), 16u);  // the model check and the 15 records
  for (int k = 1; k <= 15; ++k)
    EXPECT_EQ(identityReads[static_cast<size_t>(k)], protocol::EepromRead(11, 11 * (k - 1))) << k;
  ASSERT_EQ(resetTimes.size(), 3u);
  EXPECT_GE(resetTimes[1] - resetTimes[0], 500u);

  EXPECT_EQ(MainWin().SerialNumber, 101);
  EXPECT_EQ(f.PanelText(1), "17R23/00101");
  EXPECT_EQ(f.PanelText(2), "USB, 4 Mb/s");
  EXPECT_EQ(f.PanelText(5), "Sweep Off");
  EXPECT_EQ(f.PanelText(9), "Averages: 1");
  EXPECT_EQ(MainWin().FirmwareVersion, "3.1");
  EXPECT_EQ(Sweep().SweepStatusText, "Sweep Off");

  EXPECT_TRUE(f.Timer1.isActive());
  EXPECT_EQ(f.Timer1.interval(), 10000);
  EXPECT_FALSE(f.Timer2.isActive());
  EXPECT_EQ(f.Timer2.interval(), 5000);
  EXPECT_FALSE(f.Timer3.isActive());
  EXPECT_EQ(f.Timer3.interval(), 2000);

  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(EEPROMdata().isVisible());
  EXPECT_EQ(EEPROMdata().ProgressBar1->value(), 100);
  // The busy pointer shown from step 11 on is put back.
  ASSERT_FALSE(ui.backend.PointerChanges().empty());
  EXPECT_EQ(ui.backend.PointerChanges().front(), ui::vbHourglass);
  EXPECT_EQ(ui.backend.MousePointer(), ui::vbDefault);
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(downloads, 1);
  EXPECT_TRUE(downloadShowedProgress);

  const std::string log = ReadFile(LogPath("0101-log.txt"));
  EXPECT_EQ(log.rfind(" \r\nSystem Started: Sweep Off.  ", 0), 0u) << log;
  EXPECT_EQ(Count(log, "\r\n"), 2u);
}

TEST_F(StartupTest, PanelsStartWithTheirTextsAndTooltips) {
  Form1& f = MakeForm();
  const char* texts[] = {"0000", "USB, 500 Kb/s", "UNCAL", "P1 Level: 0dBm", "Sweep Off",
                         "29.9700 MHz", "Pts: 201", "BW: 10kHz", "Aver: 1", "20 degC"};
  const char* tips[] = {"Instrument S/N:", "USB port, data rate", "Cal Status", "Test Signal Level",
                        "Sweep Status", "Frequency sweep step size", "Number of sweep points",
                        "Receiver bandwidth", "Number of averages in use", "Internal temperature"};
  for (int n = 1; n <= Form1::kPanelCount; ++n) {
    EXPECT_EQ(f.PanelText(n), texts[n - 1]) << n;
    EXPECT_EQ(f.Panel(n)->toolTip(), tips[n - 1]) << n;
  }
  EXPECT_EQ(f.windowTitle(), "KX52-86-17R ZID Idirazu");
  EXPECT_EQ(EEPROMdata().windowTitle(), "Initialising");
  EXPECT_EQ(EEPROMdata().LoadEEPROM->text(), "Loading Data from ROM");
}

struct GateRow {
  const char* name;
  const char* version;
  bool facCalPresent;
  bool download;
};

class FactoryCalGate : public StartupTest, public ::testing::WithParamInterface<GateRow> {};

TEST_P(FactoryCalGate, DownloadOnlyFromVersionThreeWhenMissing) {
  const GateRow& r = GetParam();
  UseSimulator().instrument().SetFirmwareVersion(r.version);
  if (r.facCalPresent) {
    fs::create_directories(dataDir);
    std::ofstream(dataDir / "FacCal.cal") << "calfile04";
  }
  MakeForm().Form_Load();
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(downloads, r.download ? 1 : 0);
  EXPECT_FALSE(EEPROMdata().isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FactoryCalGate,
    ::testing::Values(GateRow{"version29", "2.9", false, false},
                      GateRow{"version30", "3.0", false, true},
                      GateRow{"version31", "3.1", false, true},
                      GateRow{"version31FilePresent", "3.1", true, false},
                      // Compared as numbers: a two-digit major version is later.
                      GateRow{"version10", "10 ", false, true},
                      // "V" answers 3 characters: "10.0" arrives as "10.".
                      GateRow{"version10Cut", "10.0", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ModelRow {
  const char* name;
  const char* record1;
};

class WrongModelAtModelCheck : public StartupTest, public ::testing::WithParamInterface<ModelRow> {};

TEST_P(WrongModelAtModelCheck, EndsTheProgramAfterTheFirstRead) {
  UseSimulator().instrument().SetIdentityRecord(1, GetParam().record1);
  MakeForm().Form_Load();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{kWrongInstrument});
  EXPECT_EQ(CommandHeads(), std::vector<std::string>{"P"});
  EXPECT_FALSE(fs::exists(LogPath("0101-log.txt")));
  // The link was closed: the device opens again.
  FT_HANDLE h = 0;
  EXPECT_EQ(FT_OpenEx("FT240X USB FIFO", FT_OPEN_BY_DESCRIPTION, &h), FT_OK);
  FT_Close(h);
}

INSTANTIATE_TEST_SUITE_P(Rows, WrongModelAtModelCheck,
                         ::testing::Values(ModelRow{"siblingS", "KX52-86-17S"},
                                           ModelRow{"sibling", "KX52-86-17"},
                                           ModelRow{"lowerCase", "kx52-86-17r"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults of the cable during the start-up reads, from the fault proxy in
// front of the simulator: a model check out of step is asked again, never
// taken for another model; a table out of step is named to the user.
class StartupFaults : public StartupTest {
 protected:
  testfault::FaultProxy& UseProxy() {
    proxy = std::make_unique<testfault::FaultProxy>(UseSimulator());
    platform::SetDeviceProvider(proxy.get());
    return *proxy;
  }
  std::unique_ptr<testfault::FaultProxy> proxy;
};

TEST_F(StartupFaults, AModelCheckOutOfStepIsAskedAgain) {
  UseProxy().Arm(testfault::Insert(4, "\x2D", protocol::EepromRead(11, 0)));
  Form1& f = MakeForm();
  f.Form_Load();
  EXPECT_TRUE(proxy->Fired());
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(Messages().empty()) << testing::PrintToString(Messages());
  EXPECT_EQ(f.PanelText(1), "17R23/00101");
}

TEST_F(StartupFaults, ATableOutOfStepIsNamed) {
  UseProxy().Arm(testfault::Insert(10, "\x07", protocol::EepromRead(108, 8692)));
  Form1& f = MakeForm();
  f.Form_Load();
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Could not read the levelling table (EEPROM address 8692: reply out of "
                            "step) from the instrument. Check the USB connection and restart the "
                            "program."});
  EXPECT_EQ(f.PanelText(1), "17R23/00101");
}

// ------------------------------------------------------------ fake device

struct IdentityModelRow {
  const char* name;
  std::string record1;
  const char* message;
};

class IdentityModel : public StartupTest, public ::testing::WithParamInterface<IdentityModelRow> {};

TEST_P(IdentityModel, RefusedAfterTheIdentityRead) {
  auto& dev = UseFake(GetParam().record1);
  MakeForm().Form_Load();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{GetParam().message});
  EXPECT_FALSE(fs::exists(LogPath("0101-log.txt")));
  EXPECT_EQ(dev.Calls().back(), "Close");
  EXPECT_FALSE(dev.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, IdentityModel,
    ::testing::Values(
        IdentityModelRow{"siblingS", "KX52-86-17S",
                         "Wrong model instrument. This software is for the KX5286-17R model. Aborting."},
        IdentityModelRow{"siblingPadded", "KX52-86-17 ",
                         "Wrong model instrument. This software is for the KX5286-17R model. Aborting."},
        IdentityModelRow{"foreign", "ACME-VNA-01",
                         "No instrument found. This software is for the KX5286-17R model. Aborting."}),
    [](const auto& info) { return std::string(info.param.name); });

struct SerialRow {
  const char* name;
  const char* record2;
  const char* panel1;
  const char* logName;  // empty: start-up stops, nothing logged
};

class SerialFromIdentity : public StartupTest, public ::testing::WithParamInterface<SerialRow> {};

TEST_P(SerialFromIdentity, NamesTheLogFile) {
  const SerialRow& r = GetParam();
  UseFake("KX52-86-17R", r.record2);
  Form1& f = MakeForm();
  f.Form_Load();
  EXPECT_EQ(ended, 0);
  if (*r.logName) {
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(f.PanelText(1), r.panel1);
    EXPECT_TRUE(fs::exists(LogPath(r.logName)));
  } else {
    EXPECT_EQ(Messages(), std::vector<std::string>{kFailedToRespond});
    EXPECT_EQ(f.PanelText(1), "0000");
    EXPECT_EQ(f.PanelText(2), "No Instrument!");
    for (const auto& e : fs::directory_iterator(dataDir))
      EXPECT_EQ(e.path().string().find("-log.txt"), std::string::npos) << e.path();
    EXPECT_EQ(restores, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SerialFromIdentity,
    ::testing::Values(SerialRow{"lettersThenDigits", "ABCDE01234 ", "ABCDE/01234", "1234-log.txt"},
                      SerialRow{"leadingZeros", "XXXXX00007 ", "XXXXX/00007", "0007-log.txt"},
                      SerialRow{"noLeadingDigit", "ABCDEX1234 ", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An EEPROM table that comes back short at start-up is named to the user
// and in the log once the log has its name; start-up goes on.
struct ShortTableRow {
  const char* name;
  int32_t address;
  const char* what;
};

class ShortTableRead : public StartupTest, public ::testing::WithParamInterface<ShortTableRow> {};

TEST_P(ShortTableRead, IsToldAndLogged) {
  const ShortTableRow& r = GetParam();
  shortTableAddress = r.address;
  UseFake();
  Form1& f = MakeForm();
  f.Form_Load();
  EXPECT_EQ(ended, 0);
  const std::string message = std::string("Could not read the ") + r.what +
                              " from the instrument. Check the USB connection and restart the "
                              "program.";
  ASSERT_EQ(Messages(), std::vector<std::string>{message});
  EXPECT_EQ(FindMessage(message)->title, "VNA Initialisation");
  EXPECT_EQ(FindMessage(message)->style, ui::vbExclamation);
  const std::string log = ReadFile(LogPath("0101-log.txt"));
  EXPECT_EQ(Count(log, "System Started: "), 1u) << log;
  EXPECT_EQ(Count(log, std::string("\r\nTable not read: ") + r.what + ". "), 1u) << log;
  EXPECT_EQ(restores, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ShortTableRead,
    ::testing::Values(
        ShortTableRow{"vcoBands", 64002, "VCO band tables (EEPROM address 64002: 1 of 3 bytes)"},
        ShortTableRow{"levelling", 8692, "levelling table (EEPROM address 8692: 54 of 108 bytes)"},
        ShortTableRow{"sensor", 1650, "sensor table (EEPROM address 1650: 50 of 100 bytes)"},
        ShortTableRow{"factoryCorrection", 31612,
                      "factory correction (EEPROM address 31612: 12 of 24 bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, SilentDuringIdentityStopsStartUpWithTheWindowUsable) {
  auto& dev = UseFake();
  // The probe before the records and after the first two answer; then silence.
  dev.Answer("Q", "R").Answer("Q", "R").Answer("Q", "");
  Form1& f = MakeForm();
  f.Form_Load();
  EXPECT_EQ(ended, 0);
  ASSERT_EQ(Messages(), (std::vector<std::string>{"No Response", kFailedToRespond}));
  const ui::ShownDialog* noResponse = FindMessage("No Response");
  EXPECT_EQ(noResponse->title, "Hardware Info");
  EXPECT_EQ(noResponse->style, ui::vbCritical);
  const ui::ShownDialog* failed = FindMessage(kFailedToRespond);
  EXPECT_EQ(failed->title, "VNA Initialisation");
  EXPECT_EQ(failed->style, ui::vbCritical);
  EXPECT_EQ(f.PanelText(2), "No Instrument!");
  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(EEPROMdata().isVisible());
  EXPECT_EQ(ui.backend.PointerChanges(), (std::vector<int>{ui::vbHourglass, ui::vbDefault}));
  EXPECT_EQ(restores, 0);
  EXPECT_FALSE(fs::exists(LogPath("0101-log.txt")));
  EXPECT_FALSE(fs::exists(dataDir / "DefCal.cal"));
}

TEST_F(StartupTest, VersionUnansweredGivesZeroButTheLogIsWritten) {
  auto& dev = UseFake();
  // Sixteen probes of the identity read answer, then the instrument is gone.
  for (int i = 0; i < 15; ++i) dev.Answer("Q", "R");
  dev.Answer("Q", "");
  Form1& f = MakeForm();
  f.Form_Load();
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(MainWin().FirmwareVersion, "0.0");
  EXPECT_EQ(MainWin().SerialNumber, 101);
  EXPECT_EQ(f.PanelText(1), "17R23/00101");
  EXPECT_TRUE(fs::exists(LogPath("0101-log.txt")));
  EXPECT_EQ(downloads, 0);
  // The trigger mode finds no instrument.
  ASSERT_NE(FindMessage("No Response"), nullptr);
  EXPECT_EQ(FindMessage("No Response")->title, "Trigger mode");
}

// Saves killed mid-way left temporary files in the data folder and its
// subfolders; start-up removes those whose writer is gone, and only those.
TEST_F(StartupTest, StaleTemporaryFilesAreRemoved) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::vector<fs::path> stale = {dataDir / (".DefCal.cal.tmp" + dead + "-3"),
                                       dataDir / "Cal kits" / (".My kit.kit.tmp" + dead + "-0")};
  const fs::path kept = dataDir / (".DefCal.cal.tmp" + std::to_string(getpid()) + "-1");
  fs::create_directories(dataDir / "Cal kits");
  for (const auto& p : stale) std::ofstream(p) << "part";
  std::ofstream(kept) << "part";
  UseSimulator();
  Form1& f = MakeForm();
  f.Form_Load();
  for (const auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(kept));
}

// ------------------------------------------------------------ no instrument

TEST_F(StartupTest, AbortEndsAtOnceWritingNothing) {
  ui.backend.AnswerMsgBox(ui::vbAbort);
  Form1& f = MakeForm();
  f.Form_Load();
  EXPECT_EQ(ended, 1);
  ASSERT_EQ(Messages(), std::vector<std::string>{kNoInstrument});
  const ui::ShownDialog* box = FindMessage(kNoInstrument);
  EXPECT_EQ(box->style, ui::vbAbortRetryIgnore);
  EXPECT_EQ(box->title, "ZID Idirazu");
  EXPECT_FALSE(f.isVisible());
  // Only what the program ships: its folders and its documents, and the
  // lock file of the running instance (empty).
  for (const auto& e : fs::directory_iterator(dataDir))
    EXPECT_TRUE(e.is_directory() ||
                (e.path().filename() == platform::kFolderLockName && fs::is_empty(e.path())) ||
                fs::exists(platform::paths::ShippedDataFolder() / e.path().filename()))
        << e.path();
}

TEST_F(StartupTest, RetryUntilTheInstrumentAnswers) {
  UseFake();
  // Each open tries twice; the first two attempts find nothing.
  usb.fake.FailOpens({platform::kFtDeviceNotFound, platform::kFtDeviceNotFound,
                      platform::kFtDeviceNotFound, platform::kFtDeviceNotFound});
  ui.backend.AnswerMsgBox(ui::vbRetry).AnswerMsgBox(ui::vbRetry);
  int pumps = 0;
  ui.backend.onDoEvents = [&] { ++pumps; };
  Form1& f = MakeForm();
  f.Form_Load();
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{kNoInstrument, kNoInstrument}));
  EXPECT_GE(pumps, 3);  // events run before every open
  EXPECT_FALSE(Link().DemoActive);
  EXPECT_EQ(f.PanelText(1), "17R23/00101");
  EXPECT_TRUE(fs::exists(LogPath("0101-log.txt")));
}

// The "Select Demo" dialog is modal: choose a device once it is up.
void ChooseDemo(int device) {
  QTimer::singleShot(0, [device] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<DemoSelect*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      dialog->Option(device)->setChecked(true);
      dialog->Command1->click();
    }
  });
}

TEST_F(StartupTest, IgnoreStartsDemoModeFromTheShippedRecording) {
  ui.backend.AnswerMsgBox(ui::vbIgnore);
  ChooseDemo(3);
  std::string hardwareInfo;
  Form1& f = MakeForm(false);
  MainServices().SetHardwareInfoText = [&](const std::string& t) { hardwareInfo = t; };
  f.Form_Load();

  EXPECT_EQ(ended, 0);
  ASSERT_GE(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0], kNoInstrument);
  EXPECT_EQ(Messages()[1], "Going into demo mode.");
  EXPECT_EQ(Messages().size(), 2u) << Messages().back();
  EXPECT_TRUE(Link().DemoActive);
  EXPECT_TRUE(Link().InstrumentConnected);
  EXPECT_EQ(Emulator().DemoDataSet, 3);
  EXPECT_EQ(f.PanelText(2), "USB, 4 Mb/s");
  EXPECT_EQ(f.PanelText(1), "17R23/00101");
  EXPECT_EQ(hardwareInfo.rfind(" Model: \t\tKX52-86-17R\r\n S/N: \t\t17R23/00101\r\n", 0), 0u)
      << hardwareInfo;
  EXPECT_NE(hardwareInfo.find("\r\n Embedded S/W:\tV3.1\r\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(LogPath("0101-log.txt")));
  EXPECT_TRUE(fs::exists(dataDir / "Support" / "DefCal3.cal"));

  // The demo calibration of set 3 was restored: its plan, and the
  // simulator's own error boxes as its terms, in the twelve-term form the
  // raw ratios see (the transmission tracking carries the switch term).
  EXPECT_TRUE(Cal().Cal12Term);
  // One active channel, the first graph, so that marker readouts show.
  for (int g = 1; g <= 4; ++g) EXPECT_EQ(Graphs().GraphSetup(g).ActiveChannel, g == 1) << g;
  EXPECT_EQ(Graphs().DisplayOption, 1);
  EXPECT_EQ(Plan().NumPoints, 401);
  EXPECT_DOUBLE_EQ(Plan().FreqStart, 10e6);
  const simulator::Instrument reference;
  for (int n : {1, 200, 401}) {
    const double fHz = Plan().FreqStart + Plan().FreqStep * (n - 1);
    const auto e = reference.Expected(fHz, Plan().TestLevel, Plan().IFBWIndex).error;
    const auto k = static_cast<size_t>(n - 1);
    EXPECT_NEAR(Cal().ErrorTerms.EDRe()[k], e.directivity1.real(), 1e-12) << n;
    EXPECT_NEAR(Cal().ErrorTerms.ETTIm()[k], simulator::ToTwelveTerm(e).etf.imag(), 1e-12) << n;
    EXPECT_NEAR(Cal().ErrorTerms.ERTRevRe()[k], e.reflectionTracking2.real(), 1e-12) << n;
  }

  // The tables read from the recording are those the simulator holds: read
  // them again from the simulator with an instrument, and compare.
  const auto demoVco = Synthesizers().VcoBandTables;
  const std::string demoLevels = InstrumentTables().LevelingTable;
  const std::string demoSensor = InstrumentTables().SensorCalTable;
  ASSERT_EQ(demoLevels.size(), 129u * 180u);
  UseSimulator();
  Link().DemoActive = false;
  ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
  InitInstrument();
  EXPECT_TRUE(InstrumentTables().LastEepromRead.complete);
  EXPECT_EQ(Synthesizers().VcoBandTables, demoVco);
  EXPECT_EQ(InstrumentTables().LevelingTable, demoLevels);
  EXPECT_EQ(InstrumentTables().SensorCalTable, demoSensor);
}

// Demo mode asked for at the program's start (KX52_DEVICE=demo) is the
// answer to the instrument question: the start goes into it without asking,
// also with an instrument on the bus, and tells it as after Ignore.
TEST_F(StartupTest, DemoModeAskedForAtStartAsksNothingAboutTheInstrument) {
  UseFake();
  ChooseDemo(2);
  Form1& f = MakeForm(false);
  MainWin().DemoRequested = true;
  f.Form_Load();
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Going into demo mode."});
  EXPECT_TRUE(Link().DemoActive);
  EXPECT_EQ(Emulator().DemoDataSet, 2);
  EXPECT_EQ(f.PanelText(1), "17R23/00101");
}

TEST_F(StartupTest, ShippedFilesDoNotOverwriteTheUsers) {
  fs::create_directories(dataDir / "Support");
  std::ofstream(dataDir / "Support" / "DefCal1.cal") << "mine";
  ui.backend.AnswerMsgBox(ui::vbAbort);
  MakeForm().Form_Load();
  EXPECT_EQ(ReadFile(dataDir / "Support" / "DefCal1.cal"), "mine");
  EXPECT_TRUE(fs::exists(dataDir / "Support" / "eeprom_read1.dat"));
  EXPECT_TRUE(fs::exists(dataDir / "Support" / "Demo_dat4_10.dat"));
  EXPECT_FALSE(fs::exists(dataDir / "Support" / ".demodata.stamp"));
}

}  // namespace
}  // namespace startuptest

namespace startuptest {

// The whole path a user takes without an instrument: Ignore, a demo device,
// START, and the swept trace drawn over the graph frames.
TEST_F(StartupTest, DemoSweepDrawsItsTraceOverTheGraphFrames) {
  ui.backend.AnswerMsgBox(ui::vbIgnore);
  ChooseDemo(2);
  Form1& f = MakeForm(false);
  f.Form_Load();
  ASSERT_TRUE(Cal().Cal12Term);
  const QImage frames = PicGraph().Image().copy();
  ASSERT_FALSE(frames.isNull());

  long pumps = 0;
  ui.backend.onDoEvents = [&] {
    // Stop once two sweeps have been drawn, or give up (the test then fails).
    if (++pumps > 2000000 || (Sweep().SweepDrawPos >= Plan().NumPoints && pumps > 50000))
      StopMeasurement_Click();
  };
  StartMeasurement_Click();
  ui.backend.onDoEvents = nullptr;
  ASSERT_LE(pumps, 2000000) << "the demo sweep never completed";
  EXPECT_TRUE(Sweep().SweepIdle);

  const QImage drawn = PicGraph().Image();
  ASSERT_EQ(drawn.size(), frames.size());
  int changed = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (drawn.pixel(x, y) != frames.pixel(x, y)) ++changed;
  // Four graphs of a 401-point trace: thousands of pixels, not a stray few.
  EXPECT_GT(changed, 2000);
  // The bar, the axes and the buttons are those of the plan and calibration
  // in force, and the trace lies within the plan swept.
  for (const kxinv::Mismatches& m :
       {kxinv::StatusPanelMismatches(f), kxinv::GraphAxisMismatches(),
        kxinv::DataTraceMismatches(Plan().NumPoints), kxinv::ButtonLookMismatches(f),
        kxinv::SavedStateMismatches()})
    for (const std::string& what : m) ADD_FAILURE() << what;
}

}  // namespace startuptest

namespace startuptest {

// The simulator's factory instrument: a far-port path its factory tables
// hold, its calibration in the flash. The start-up downloads the calibration,
// restores it, and the sweep corrects the DUT to its truth.
TEST_F(StartupTest, FactoryCalibrationFromTheFlashCorrectsTheDut) {
  const std::string image =
      ReadFile(fs::path(KX_BINARY_DIR) / "data" / "Support" / demodata::kSimulatorFactoryCalFile);
  ASSERT_GT(image.size(), 10000u);
  simulator::Instrument& inst = UseSimulator().instrument();
  simulator::MakeFactoryInstrument(inst, image);
  inst.SetDut(simulator::dut::Attenuator(10));
  inst.SetNoise(false);
  inst.SetPointTimeUs(100);

  Form1& f = MakeForm(false);
  f.Form_Load();
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  EXPECT_EQ(ReadFile(dataDir / "FacCal.cal"), image);
  EXPECT_EQ(EEPROMdata().ProgressBar1->value(), 100);
  ASSERT_TRUE(Cal().CalOn);
  ASSERT_TRUE(Cal().Cal12Term);
  ASSERT_EQ(Plan().NumPoints, demodata::kFactoryCalPoints);
  // The start-up read tables that are not neutral: at 6 GHz the far-port
  // path is 1.12 at -0.4 rad.
  const auto& tables = InstrumentTables().FactoryCorrectionTables;
  EXPECT_NEAR(tables[4][100], 1.12 * std::cos(0.4), 1e-6);
  EXPECT_NEAR(tables[5][100], -1.12 * std::sin(0.4), 1e-6);

  long pumps = 0;
  ui.backend.onDoEvents = [&] {
    if (++pumps > 5000000 || (Sweep().SweepDrawPos >= Plan().NumPoints && pumps > 1000))
      StopMeasurement_Click();
  };
  StartMeasurement_Click();
  ui.backend.onDoEvents = nullptr;
  ASSERT_LE(pumps, 5000000) << "the sweep never completed";
  EXPECT_TRUE(ui.backend.Shown().empty());
  for (const kxinv::Mismatches& m :
       {kxinv::StatusPanelMismatches(f), kxinv::GraphAxisMismatches(),
        kxinv::DataTraceMismatches(Plan().NumPoints), kxinv::SavedStateMismatches()})
    for (const std::string& what : m) ADD_FAILURE() << what;

  // Noise off: what is left is the receivers' quantising and the file's and
  // tables' single precision, far below 1e-3; the far-port path uncorrected
  // would be off by up to 12 %.
  const CorrectedDataState& c = CorrectedData();
  for (int n = 1; n <= Plan().NumPoints; ++n) {
    const auto k = static_cast<size_t>(n - 1);
    const double fHz = Plan().FreqStart + Plan().FreqStep * (n - 1);
    const simulator::SParams truth = inst.Expected(fHz, 0, Senders().IFBWIndexSet).dut;
    ASSERT_LT(std::abs(simulator::Complex(c.S21Re[k], c.S21Im[k]) - truth.s21), 1e-3) << fHz;
    ASSERT_LT(std::abs(simulator::Complex(c.S12Re[k], c.S12Im[k]) - truth.s12), 1e-3) << fHz;
    ASSERT_LT(std::abs(simulator::Complex(c.S11Re[k], c.S11Im[k]) - truth.s11), 1e-3) << fHz;
  }
}

}  // namespace startuptest
