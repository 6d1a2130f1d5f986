// The generator link: whole-command writes, block reads that never take the
// next reply, the recovery, the presence probe and the trigger sender; and
// the generator's command set parsed by length.
#include "generator_fixture.h"
#include "platform/ftfake.h"

// The elapsed-time limit and the TimeOut flag together show that a read stops as soon as the
// requested count has arrived, instead of waiting for more bytes.
TEST_F(GeneratorTest, ReadOfAWholeReplyTakesNoTimeOut) {
  // The command carries the count 70 and then the address, high byte first: 0x1F * 256 + 0xD8 =
  // 8152, the start of the EEPROM slice compared below.
  SigGenUsbWrite(Bytes({'P', 70, 0x1F, 0xD8}));
  const uint32_t t0 = platform::clock::Now();
  const ByteString got = SigGenUsbRead(70);
  EXPECT_EQ(got, std::string(gen.Eeprom().begin() + 8152, gen.Eeprom().begin() + 8152 + 70));
  EXPECT_LT(platform::clock::Elapsed(t0), 10u);
  EXPECT_FALSE(SigGenLink().TimeOut);
}

TEST_F(GeneratorTest, SplitReplyIsCollectedAfterOneTimeOutAndLeavesTheNextReply) {
  // The delay of 4500 outlasts the 4000 ms driver time-out, so the first read comes back short and
  // the link has to read again for the remainder.
  gen.SplitReplies(40, 4500);
  SigGenUsbWrite(Bytes({'P', 70, 0x1F, 0xD8}));
  // The reply to V is queued behind the 70 bytes, so a second read that asked for more than the
  // missing remainder would swallow it.
  SigGenUsbWrite("V");
  const uint32_t t0 = platform::clock::Now();
  const ByteString got = SigGenUsbRead(70);
  const uint32_t took = platform::clock::Elapsed(t0);
  EXPECT_EQ(got, std::string(gen.Eeprom().begin() + 8152, gen.Eeprom().begin() + 8152 + 70));
  // One driver time-out (4000 ms) for the first part, then the rest.
  EXPECT_GE(took, 4000u);
  // A second full time-out would bring the total to 8000 ms, so this bound shows that the
  // remainder arrived without one.
  EXPECT_LT(took, 8000u);
  EXPECT_EQ(SigGenUsbRead(3), "2.1");
}

TEST_F(GeneratorTest, ReadOfNothingIsEmptyAndTheNextReadStartsClean) {
  // No command has been sent, so there is nothing to collect: the read gives an empty string and
  // sets TimeOut, which the next successful read must clear.
  EXPECT_EQ(SigGenUsbRead(1), "");
  EXPECT_TRUE(SigGenLink().TimeOut);
  SigGenUsbWrite("Q");
  EXPECT_EQ(SigGenUsbRead(1), "R");
  EXPECT_FALSE(SigGenLink().TimeOut);
  EXPECT_FALSE(SigGenLink().Error);
}

TEST_F(GeneratorTest, UnpluggedWriteIsErrorWithoutAMessageAndAReplugRecovers) {
  gen.Unplug();
  // The failure is reported only through the return value; the empty message list on the next line
  // shows that no box was raised.
  EXPECT_EQ(SigGenUsbWrite(Bytes({'Y', 'A', 0})), "Error");
  EXPECT_TRUE(ui.backend.Shown().empty());
  gen.Replug();
  // The dead handle fails once; the recovery re-opens by the remembered id.
  EXPECT_EQ(SigGenUsbWrite(Bytes({'Y', 'T', 1})), "OK");
  // The generator's own state proves that the command was sent again after the re-open, not merely
  // that the handle was restored.
  EXPECT_EQ(gen.State().triggerMode, 1);
}

// This is a plain TEST because it needs a bare fake device whose single write can be made to fail,
// so it sets up the clock, module state and fake that it uses.
TEST(SigGenQuickRecover, ReopensAfterASuccessfulPortCycleWithoutWaiting) {
  platform::clock::VirtualScope clock;
  // Both link states are reset before the open, so that no handle or remembered serial number from
  // an earlier test can steer the recovery.
  platform::ResetModuleState<LinkState>();
  platform::ResetModuleState<SigGenLinkState>();
  platform::FakeFtScope usb;
  auto& dev = usb.fake.Add("VS0001", {kSigGenDescription});
  ASSERT_EQ(SigGenUsbOpenBySerial("VS0001"), "OK");
  // Only the first write fails, so the retry after the port cycle goes through.
  dev.FailWrites(1);
  const uint32_t t0 = platform::clock::Now();
  EXPECT_EQ(SigGenUsbWrite("YT\x02"), "OK");
  EXPECT_LT(platform::clock::Elapsed(t0), 5u);
  // Exactly one copy of the command must reach the device: the failed attempt leaves no bytes, and
  // the retry is not repeated.
  EXPECT_EQ(dev.Written(), "YT\x02");
  EXPECT_EQ(dev.CountCalls("CyclePort"), 1);
  EXPECT_EQ(usb.fake.OpenAttempts().back(), "serial VS0001");
  UsbClose();
}

TEST_F(GeneratorTest, ProbeFindsTheGeneratorAndMissesItUnplugged) {
  CheckInstrument();
  EXPECT_FALSE(Link().InstrumentNotFound);
  gen.Unplug();
  // The second call has to probe again; a result kept from the first would still report the
  // generator as found.
  CheckInstrument();
  EXPECT_TRUE(Link().InstrumentNotFound);
}

TEST_F(GeneratorTest, TriggerIsSentWhenPresent) {
  // TriggerModeNew holds the request and TriggerMode the mode in force; the sender copies one to
  // the other once the generator has answered.
  SigGenLink().TriggerModeNew = 2;
  SigGenSetTrigger();
  EXPECT_EQ(gen.State().triggerMode, 2);
  EXPECT_EQ(SigGenLink().TriggerMode, 2);
  EXPECT_EQ(Commands().back(), Bytes({'Y', 'T', 2}));
}

TEST_F(GeneratorTest, TriggerWithTheGeneratorAbsentShowsNoResponseAndSendsNothing) {
  SigGenLink().TriggerModeNew = 1;
  gen.Unplug();
  // The log is cleared after the unplug, so the empty command list at the end speaks for
  // SigGenSetTrigger alone.
  gen.ClearLog();
  // The answer is queued before the call because the message box is raised, and needs its reply,
  // inside it.
  ui.backend.AnswerMsgBox(platform::ui::vbOK);
  SigGenSetTrigger();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No Response");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Trigger mode");
  // The mask 0x30 keeps the icon bits that tell vbCritical (16) from vbExclamation (48), whatever
  // buttons the style also holds.
  EXPECT_EQ(ui.backend.Shown()[0].style & 0x30, platform::ui::vbCritical);
  // The requested mode 1 is not adopted when sending fails, so TriggerMode keeps its initial 0.
  EXPECT_EQ(SigGenLink().TriggerMode, 0);
  EXPECT_TRUE(Commands().empty());
}

// Every command of the generator's set, as the library composes it, is one
// write that the generator parses as exactly one command of that length.
struct LayoutRow {
  // The name becomes part of the gtest test name, so it must be unique and made of letters and
  // digits only.
  const char* name;
  std::string bytes;
};

class CommandLayout : public GeneratorTest, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(CommandLayout, IsParsedAsOneCommand) {
  const auto& row = GetParam();
  gen.ClearLog();
  std::string sent = row.bytes;
  // YS is followed by a table of 8192 bytes, which the generator's log shortens to "YS<table>";
  // the row therefore holds only the two letters.
  if (row.bytes == "YS") sent += std::string(8192, '\x01');
  EXPECT_EQ(SigGenUsbWrite(sent), "OK");
  SigGenUsbWrite("Q");  // must come out as a command of its own
  const auto commands = Commands();
  // A parser that took too few bytes would log the rest as extra commands, and one that took too
  // many would swallow the Q. The assertion stops the test before the two entries are indexed.
  ASSERT_EQ(commands.size(), 2u) << row.name;
  EXPECT_EQ(commands[0], row.bytes == "YS" ? std::string("YS<table>") : row.bytes);
  EXPECT_EQ(commands[1], "Q");
}

INSTANTIATE_TEST_SUITE_P(
    SigGen, CommandLayout,
    ::testing::Values(
        LayoutRow{"probe", "Q"}, LayoutRow{"eeprom", Bytes({'P', 11, 0, 11})},
        LayoutRow{"version", "V"}, LayoutRow{"init", "H"},
        LayoutRow{"write2", Bytes({'W', 2, 0x01, 0xFC, 0x20, 0x12, 0x34})},
        LayoutRow{"cwOutput", Bytes({'Y', 'I', 0x01, 0xFC, 0x10})},
        LayoutRow{"phase", Bytes({'Y', 'Q', 0x10, 0x00})}, LayoutRow{"stop", Bytes({'Y', 'A', 0})},
        LayoutRow{"freqTable", Bytes({'Y', 'B', 0, 4, 0, 0, 2, 0x03, 0xCA})},
        LayoutRow{"freqTableStep", Bytes({'Y', 'b', 0, 4, 0, 0, 2, 0x03, 0xCA})},
        LayoutRow{"levelTable", Bytes({'X', 0, 4, 0, 0, 72, 0, 9})},
        LayoutRow{"levelTableStep", Bytes({'x', 0, 4, 0, 0, 72, 0, 9})},
        LayoutRow{"complex", Bytes({'Y', 'D', 0, 4, 0, 0, 10, 0, 85})},
        LayoutRow{"complexStep", Bytes({'Y', 'd', 0, 4, 0, 0, 10, 0, 85})},
        LayoutRow{"phaseHop", Bytes({'Y', 'R', 0, 0, 0x20, 0, 0x03, 0xE1})},
        LayoutRow{"externalAm", "YS"},
        LayoutRow{"externalFm", Bytes({'Z', 1, 2, 3, 4, 0, 0, 0x10, 0})},
        LayoutRow{"trigger", Bytes({'Y', 'T', 1})}, LayoutRow{"lock", "Y9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeneratorTest, RunningTablesAndTheirDwellsAreWhatTheCommandsSay) {
  // The start bytes 0, 4, 0 give 4 * 256 = 1024, the count bytes 0, 2 give 2, and 0x03CE = 974
  // plus the fixed 26 us gives the dwell of 1000.
  SigGenUsbWrite(Bytes({'Y', 'B', 0, 4, 0, 0, 2, 0x03, 0xCE}));  // dwell 1000 - 26 us
  EXPECT_EQ(gen.State().table, "YB");
  EXPECT_EQ(gen.State().tableStart, 1024u);
  EXPECT_EQ(gen.State().tableCount, 2);
  EXPECT_EQ(gen.State().tableDwellUs, 1000);
  SigGenUsbWrite(Bytes({'X', 0, 4, 0, 0, 72, 0, 9}));
  // The same 26 us applies to the level table: 9 + 26 = 35.
  EXPECT_EQ(gen.State().tableDwellUs, 35);
  SigGenUsbWrite(Bytes({'Y', 'A', 0}));
  EXPECT_EQ(gen.State().table, "");
  // Stopping clears the running table and also takes the output back to the CW point.
  EXPECT_EQ(gen.State().outputAddress, kCwPointSlot);
}

TEST(SynthanBuild, KeepsItsStatePerApartment) {
  platform::ApartmentState first, second;
  {
    // The inner block ends this scope before the second apartment is entered, so the values set
    // here belong to the first one only.
    platform::ApartmentScope in(first);
    SigGenLink().TriggerModeNew = 2;
    SigGenData().SigGenDataBlock3 = "a";
  }
  platform::ApartmentScope in(second);
  EXPECT_EQ(SigGenLink().TriggerModeNew, 0);
  EXPECT_TRUE(SigGenData().SigGenDataBlock3.empty());
}
