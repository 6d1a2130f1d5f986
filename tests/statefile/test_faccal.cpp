// The factory calibration download against the simulator's flash.
#include "fill_state.h"

namespace {

class FactoryCal : public StateFileTest {
 protected:
  fs::path FacCal() const { return dataDir / "FacCal.cal"; }
  // "p" reads of data blocks (250 bytes) the host sent.
  int BlockReads() const {
    int n = 0;
    for (const auto& e : inst.Log())
      if (e.bytes.size() == 5 && e.bytes[0] == 'p' && static_cast<uint8_t>(e.bytes[1]) == 250) ++n;
    return n;
  }
  int LengthReads() const {
    int n = 0;
    for (const auto& e : inst.Log())
      if (e.bytes == std::string("p\x03\x01\x00\x00", 5)) ++n;
    return n;
  }
  void Download(bool progress = true) {
    StateFileHost().FlashProgress = [this](int p) { this->progress.push_back(p); };
    ui.backend.AutoAcknowledgeOkOnly(true);
    sf::ReadFactoryCalFromFlash(progress);
  }
  std::vector<int> progress;

  // A genuine calibration file (the state in force as the program writes
  // it) padded with blank lines to exactly `size` bytes; nothing smaller.
  std::string CalImage(size_t size) {
    std::string image = Written();
    EXPECT_LE(image.size(), size);
    image.resize(std::max(size, image.size()), '\n');
    return image;
  }
};

struct BlockCase {
  const char* name;
  size_t extra;  // bytes beyond the whole blocks a genuine image fills
  int extraBlocks;
};

class FlashBlocks : public FactoryCal, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(FlashBlocks, ImageIsCopiedByteForByte) {
  const BlockCase& c = GetParam();
  const size_t blocks = (Written().size() + 249) / 250;
  const std::string image = CalImage(blocks * 250 + c.extra);
  inst.SetFlashFile(image);
  Download();
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_EQ(LengthReads(), 1);
  EXPECT_EQ(BlockReads(), static_cast<int>(blocks) + c.extraBlocks);
  ASSERT_TRUE(fs::exists(FacCal()));
  EXPECT_EQ(ReadBytes(FacCal()), image);
  // 0 before the first block, then the share of the image read, 100 at the end.
  ASSERT_EQ(progress.size(), blocks + static_cast<size_t>(c.extraBlocks) + 1);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // One byte beyond the whole blocks: the last whole block already rounds to 100.
  if (c.extraBlocks) {
    EXPECT_EQ(progress[progress.size() - 2], 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, FlashBlocks,
                         ::testing::Values(BlockCase{"wholeBlocks", 0, 0},
                                           BlockCase{"oneByteMore", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FactoryCal, WholeCalibrationFileWithEveryByteValue) {
  FillState({});
  CalKit().Kit1Name = "Kit \xC3\xA9\xC3\xBC\xC2\x81";  // Windows-1252 codes, one unassigned
  std::string image = Written();
  ASSERT_NE(image.find('\x81'), std::string::npos);
  inst.SetFlashFile(image);
  Download();
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_EQ(ReadBytes(FacCal()), image);
  EXPECT_EQ(BlockReads(), static_cast<int>((image.size() + 249) / 250));
}

struct RefusedCase {
  const char* name;
  std::string image;
};

class FlashRefused : public FactoryCal, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FlashRefused, NoFileIsLeft) {
  inst.SetFlashFile(GetParam().image);
  Download();
  EXPECT_EQ(ui.backend.ShownMessages(),
            std::vector<std::string>{"Factory cal data appears corrupt. Aborting cal read."});
  EXPECT_FALSE(fs::exists(FacCal()));
  for (const auto& e : fs::directory_iterator(dataDir))
    ADD_FAILURE() << "left behind: " << e.path();
}

INSTANTIATE_TEST_SUITE_P(
    Images, FlashRefused,
    ::testing::Values(RefusedCase{"lengthZero", ""},
                      RefusedCase{"tooLarge", std::string(1000001, 'x')},
                      RefusedCase{"notACalFile", std::string(300, 'x')},
                      RefusedCase{"statusForm", "\"statusfile04\"\r\n\"EOF\"\r\n"},
                      RefusedCase{"cutInASection",
                                  "\"calfile04\"\r\n\"[sweepplan]\"\r\n101,1000000\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FactoryCal, TooLargeReadsNoBlock) {
  inst.SetFlashFile(std::string(1000001, 'x'));
  Download();
  EXPECT_EQ(BlockReads(), 0);
}

// A million bytes is the largest image taken.
TEST_F(FactoryCal, OneMillionBytesIsTaken) {
  const std::string image = CalImage(1000000);
  inst.SetFlashFile(image);
  Download(false);
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_EQ(BlockReads(), 4000);
  EXPECT_EQ(fs::file_size(FacCal()), 1000000u);
  EXPECT_TRUE(progress.empty());  // no progress asked for
}

// The instrument stops answering in the middle of the image: the
// download gives up after a few empty reads and keeps nothing.
TEST_F(FactoryCal, InstrumentLostMidwayLeavesNoFile) {
  inst.SetFlashFile(CalImage(40000));
  int blocks = 0;
  ui.backend.onDoEvents = [&] {
    if (++blocks == 3) sim.Unplug();
  };
  Download();
  EXPECT_FALSE(fs::exists(FacCal()));
  const auto shown = ui.backend.ShownMessages();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "Factory cal data appears corrupt. Aborting cal read.");
}

// Late bytes of an earlier exchange, queued or still on their way, are not
// read as the image's length.
TEST_F(FactoryCal, StrayBytesBeforeTheDownloadAreDropped) {
  const std::string image = CalImage(40000);
  inst.SetFlashFile(image);
  inst.Stray("\x7F\x01");
  inst.Stray("R*", 5);
  Download();
  EXPECT_TRUE(ui.backend.Shown().empty());
  ASSERT_TRUE(fs::exists(FacCal()));
  EXPECT_EQ(ReadBytes(FacCal()), image);
}

TEST_F(FactoryCal, ShortLengthReplyEndsSilently) {
  inst.SetFlashFile(CalImage(40000));
  sim.Unplug();
  Download();
  EXPECT_FALSE(fs::exists(FacCal()));
  for (const std::string& m : ui.backend.ShownMessages())
    EXPECT_NE(m, "Factory cal data appears corrupt. Aborting cal read.");
}

struct DueCase {
  const char* name;
  const char* firmware;
  bool connected, demo, fileThere, due;
};

class DownloadDue : public FactoryCal, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DownloadDue, OnlyForFirmware3WithoutTheFile) {
  const DueCase& c = GetParam();
  MainWin().FirmwareVersion = c.firmware;
  Link().InstrumentConnected = c.connected;
  Link().DemoActive = c.demo;
  if (c.fileThere) WriteBytes(FacCal(), "x");
  EXPECT_EQ(sf::FactoryCalDownloadDue(), c.due);
  Link().DemoActive = false;
}

INSTANTIATE_TEST_SUITE_P(Conditions, DownloadDue,
                         ::testing::Values(DueCase{"firmware30", "3.0", true, false, false, true},
                                           DueCase{"firmware31", "3.1", true, false, false, true},
                                           DueCase{"firmware29", "2.9", true, false, false, false},
                                           // As numbers, "10 " is later than "3.0".
                                           DueCase{"firmware10", "10 ", true, false, false, true},
                                           // "10.0" as the 3-character reply keeps it.
                                           DueCase{"firmware10Cut", "10.", true, false, false, true},
                                           DueCase{"notConnected", "3.0", false, false, false,
                                                   false},
                                           DueCase{"demo", "3.0", true, true, false, false},
                                           DueCase{"fileThere", "3.0", true, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
