// Tools > "Back Up EEPROM" and "Restore EEPROM" against the simulator's
// 64 KB EEPROM: the backup file, the checks that guard the restore, the
// erase by firmware, the refusals, and the cable pulled while writing.
#include <numeric>

#include "platform/paths.h"
#include "service/eeprom.h"
#include "service_fixture.h"
#include "state/sweepstate.h"

namespace servicetest {
namespace {

// The file as the format describes it: 8192 lines of 8 values, each value a
// blank, its decimal digits and a blank.
std::string BakText(const std::vector<uint8_t>& image) {
  std::string t;
  for (size_t i = 0; i < image.size(); ++i) {
    t += " " + std::to_string(image[i]) + " ";
    if (i % 8 == 7) t += "\r\n";
  }
  return t;
}

// An image with a pattern in every block and a valid checksum byte.
std::vector<uint8_t> Pattern() {
  std::vector<uint8_t> image(65536);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 7 + i / 256) & 0xFF);
  unsigned sum = 0;
  for (size_t i = 0; i + 1 < image.size(); ++i) sum += image[i];
  image.back() = static_cast<uint8_t>(sum & 0xFF);
  return image;
}

class Eeprom : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    MainWin().FirmwareVersion = "3.0";
    onModal = [this](QDialog& d) {
      if (auto* w = dynamic_cast<EepromBk*>(&d)) w->Command1->click();
      if (auto* w = dynamic_cast<EepromRest*>(&d)) {
        w->Command1->click();
        restoreStillShown = w->isVisible();
      }
    };
    inst.ClearLog();
  }
  void Backup(const fs::path& file) {
    // Yes to the question, the file, then OK to the box that ends it.
    bench.AnswerMsgBox(ui::vbYes).AnswerSaveFile(file.string()).AnswerMsgBox(ui::vbOK);
    Tool("SaveEEPROM", "Back Up EEPROM")->trigger();
  }
  void Restore(const fs::path& file, bool confirm = true) {
    bench.AnswerMsgBox(ui::vbYes).AnswerOpenFile(file.string());
    if (confirm) bench.AnswerMsgBox(ui::vbYes);
    Tool("RestoreEEPROM", "Restore EEPROM")->trigger();
  }
  fs::path File(const char* name) const { return dataDir / name; }
  bool restoreStillShown = false;
};

TEST_F(Eeprom, BackupWritesTheWholeImage) {
  const auto image = Pattern();
  inst.SetEeprom(image);
  inst.ClearLog();
  Backup(File("unit.bak"));
  EXPECT_EQ(Commands("P").size(), 1024u);
  EXPECT_EQ(Commands("P")[1], std::string("P\x40\x00\x40", 4));
  EXPECT_EQ(ReadBytes(File("unit.bak")), BakText(image));
  EXPECT_FALSE(EepromBkWindow().isVisible());
  EXPECT_EQ(EepromBkWindow().ProgressBar1->value(), 100);  // the last block read
  const auto& opts = bench.Shown()[1].file;
  EXPECT_EQ(opts.filter, "All Files (*.*)|*.*|bak_files(*.bak)|*.bak|");
  EXPECT_EQ(opts.filterIndex, 2);
  // It starts in the data folder and says where the backup went.
  EXPECT_EQ(opts.initialDir, platform::paths::DataFolderText());
  EXPECT_EQ(Messages().back(), "EEPROM data backed up to " + File("unit.bak").string());
  EXPECT_EQ(bench.Shown().back().title, "Eeprom Backup");
}

TEST_F(Eeprom, BackupWithAWrongChecksumWritesNoFile) {
  std::vector<uint8_t> image(65536, 0);
  image[0] = 200;
  image[1] = 100;  // sum 300: low byte 44
  inst.SetEeprom(image);
  Backup(File("bad.bak"));
  EXPECT_EQ(Messages().back(), "Incorrect CheckSum. Cannot Continue.44");
  EXPECT_FALSE(fs::exists(File("bad.bak")));
}

TEST_F(Eeprom, RestoreWritesTheFileBack) {
  const auto image = Pattern();
  WriteBytes(File("good.bak"), BakText(image));
  inst.ClearLog();
  Restore(File("good.bak"));
  EXPECT_EQ(inst.Eeprom(), image);
  const auto erases = Commands("Yff");
  ASSERT_EQ(erases.size(), 16u);
  for (int s = 0; s < 16; ++s) EXPECT_EQ(erases[s], std::string("Yff\0", 4) + char(16 * s) + '\0');
  EXPECT_EQ(Commands("EE").size(), 1024u);
  EXPECT_FALSE(EepromRestWindow().EepromWriting);
  EXPECT_FALSE(restoreStillShown);
  for (const ui::ShownDialog& d : bench.Shown())
    if (d.kind == ui::ShownDialog::OpenFile) {
      EXPECT_EQ(d.file.initialDir, platform::paths::DataFolderText());
    }
}

// Values separated by commas and line ends read as well as by blanks;
// anything after the 65536th is ignored.
TEST_F(Eeprom, ReaderTakesCommasAndLineEnds) {
  const auto image = Pattern();
  std::string t;
  for (size_t i = 0; i < image.size(); ++i) t += std::to_string(image[i]) + (i % 3 ? "," : "\n");
  t += "999 junk\r\n";
  WriteBytes(File("commas.bak"), t);
  const auto read = service::ReadEepromBackup(File("commas.bak"));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, image);
}

struct BadFile {
  const char* name;
  std::function<std::string(std::string)> spoil;
};

class RestoreRefused : public Eeprom, public ::testing::WithParamInterface<BadFile> {};

TEST_P(RestoreRefused, BeforeAnythingIsErased) {
  const auto before = inst.Eeprom();
  WriteBytes(File("x.bak"), GetParam().spoil(BakText(Pattern())));
  inst.ClearLog();
  Restore(File("x.bak"), false);
  EXPECT_EQ(Messages().back(), "Invalid data or file. Aborting.");
  EXPECT_TRUE(Commands("Yff").empty());
  EXPECT_TRUE(Commands("EE").empty());
  EXPECT_EQ(inst.Eeprom(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RestoreRefused,
    ::testing::Values(
        BadFile{"OneValueChanged",
                [](std::string t) {
                  const size_t at = t.find(' ', 1) + 1;  // the second value
                  t[at + 1] = t[at + 1] == '1' ? '2' : '1';
                  return t;
                }},
        BadFile{"Only8191Lines",
                [](std::string t) { return t.substr(0, t.rfind("\r\n", t.size() - 3) + 2); }},
        BadFile{"AValueOf300", [](std::string t) { return " 300 " + t.substr(t.find("  ") + 1); }},
        BadFile{"NotANumber", [](std::string t) { return " x" + t.substr(2); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Cancel is the user's answer: nothing more is said and nothing written.
TEST_F(Eeprom, CancelledOpenSaysNothing) {
  bench.AnswerMsgBox(ui::vbYes).AnswerOpenFile(std::nullopt);
  Tool("RestoreEEPROM", "Restore EEPROM")->trigger();
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "This will restore the EEPROM data in your VNA from data in your hard "
                            "disk. Continue?"});
  EXPECT_TRUE(Commands("Yff").empty());
  EXPECT_TRUE(Commands("EE").empty());
  EXPECT_FALSE(EepromRestWindow().EepromWriting);
}

// A backup named without an extension gets the filter's ".bak", so Restore's
// list (which shows *.bak files) finds it.
TEST_F(Eeprom, BackupNamedWithoutExtensionIsListedByRestore) {
  const auto image = Pattern();
  inst.SetEeprom(image);
  Backup(File("ee1"));
  EXPECT_FALSE(fs::exists(File("ee1")));
  EXPECT_EQ(ReadBytes(File("ee1.bak")), BakText(image));
  EXPECT_EQ(Messages().back(), "EEPROM data backed up to " + File("ee1.bak").string());

  inst.SetEeprom(std::vector<uint8_t>(65536, 0));
  Restore(File("ee1.bak"));
  const ui::ShownDialog* open = nullptr;
  for (const ui::ShownDialog& d : bench.Shown())
    if (d.kind == ui::ShownDialog::OpenFile) open = &d;
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(ui::FilterExtension(open->file.filter, open->file.filterIndex), "bak");
  EXPECT_EQ(inst.Eeprom(), image);
}

// Firmware is compared as a number: "10.0" is after "2.0".
TEST_F(Eeprom, EraseOnlyFromFirmware2) {
  WriteBytes(File("good.bak"), BakText(Pattern()));
  for (auto [version, erases] : std::vector<std::pair<const char*, size_t>>{
           {"1.7", 0}, {"2.0", 16}, {"10.0", 16}}) {
    MainWin().FirmwareVersion = version;
    inst.ClearLog();
    Restore(File("good.bak"));
    EXPECT_EQ(Commands("Yff").size(), erases) << version;
    EXPECT_EQ(Commands("EE").size(), 1024u) << version;
    EXPECT_EQ(inst.Eeprom(), Pattern()) << version;
  }
}

// Pulled half-way: "No Response", the flag down, and Close / Abort closes;
// while writing, Close / Abort only says it cannot interrupt.
TEST_F(Eeprom, UnpluggedWhileWritingStopsWithNoResponse) {
  WriteBytes(File("good.bak"), BakText(Pattern()));
  int writes = 0;
  inst.OnCommand([&](const std::string& bytes) {
    if (bytes.compare(0, 2, "EE") == 0 && ++writes == 500) sim.Unplug();
  });
  bool refused = false;
  QObject::connect(EepromRestWindow().ProgressBar1, &QProgressBar::valueChanged, [&](int v) {
    if (v != 25) return;
    EepromRestWindow().Command2->click();
    refused = EepromRestWindow().isVisible() &&
              Messages().back() == "Writing to EEPROM. Cannot Interrupt";
  });
  onModal = [this](QDialog& d) {
    auto& w = static_cast<EepromRest&>(d);
    w.show();
    w.Command1->click();
    EXPECT_FALSE(w.EepromWriting);
    EXPECT_EQ(Messages().back(), "No Response");
    w.Command2->click();
    restoreStillShown = w.isVisible();
  };
  Restore(File("good.bak"));
  inst.OnCommand(nullptr);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(restoreStillShown);
  EXPECT_EQ(writes, 500);
}

TEST_F(Eeprom, MenuRefusals) {
  struct Case {
    const char* item;
    const char* caption;
    bool demo;
    const char* message;
    const char* title;
  };
  for (const Case& c : std::vector<Case>{
           {"SaveEEPROM", "Back Up EEPROM", true, "This function is not available in demo mode.", ""},
           {"RestoreEEPROM", "Restore EEPROM", true, "This function is not available in demo mode.", ""},
           {"SaveEEPROM", "Back Up EEPROM", false, "Stop Sweep First", "BackUp EEPROM"},
           {"RestoreEEPROM", "Restore EEPROM", false, "Stop Sweep First", "Restore EEPROM"}}) {
    Link().DemoActive = c.demo;
    Sweep().SweepRunning = !c.demo;
    bench.Clear();
    Tool(c.item, c.caption)->trigger();
    ASSERT_EQ(bench.Shown().size(), 1u) << c.item;
    EXPECT_EQ(bench.Shown()[0].prompt, c.message);
    EXPECT_EQ(bench.Shown()[0].title, c.title);
  }
  Link().DemoActive = false;
  Sweep().SweepRunning = false;
  EXPECT_TRUE(modal.empty());
}

}  // namespace
}  // namespace servicetest
