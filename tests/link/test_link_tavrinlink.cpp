// TavrinLink's build of the link: open by serial number, a recovery without
// message, a probe that answers with a text, no demo routing.
#include "link_fixture.h"

using platform::kFtOk;
using Calls = std::vector<std::string>;

static_assert(KX_TAVRINLINK_BUILD, "this test runs against TavrinLink's build of the link");

TEST_F(LinkTest, OpenBySerialNumberConfiguresAndKeepsTheDeviceId) {
  usb.fake.Add("KX0001");
  auto& b = usb.fake.Add("KX0002");
  EXPECT_EQ(UsbOpenSerial("KX0002"), "OK");
  EXPECT_EQ(b.Calls(), (Calls{"Open", "SetTimeouts 4000 4000", "SetUSBParameters 512 512",
                              "SetLatencyTimer 1", "SetFlowControl 0x0100 0x11 0x13"}));
  EXPECT_EQ(usb.fake.OpenAttempts(), Calls{"serial KX0002"});
  EXPECT_EQ(Link().UsbDeviceId, "");
  EXPECT_EQ(Link().UsbSerialNumber, "KX0002");
  EXPECT_EQ(UsbOpenSerial("KX0009"), "Open Failed");
}

TEST_F(LinkTest, RecoveryShowsNoMessageAndWaits400AfterTheSecondReopen) {
  Connect();
  usb.fake.Unit().Unplug();
  const uint32_t t0 = Now();
  RecoverUsbLink();  // an unscripted message box would fail the test
  EXPECT_EQ(platform::clock::Elapsed(t0), 101u + 2001u + 401u);
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_EQ(usb.fake.OpenAttempts().size(), 1u + 4u);
}

struct ProbeRow {
  const char* name;
  std::vector<std::string> answers;  // replies to "Q" in turn
  bool unplugged;
  std::vector<std::string> descriptions;
  const char* result;
  bool notFound;
};

class ProbeText : public LinkTest, public ::testing::WithParamInterface<ProbeRow> {};

TEST_P(ProbeText, IsEWhenAbsentElseTheReplyThatAnswered) {
  const auto& row = GetParam();
  auto& dev = Connect("KX0001", row.descriptions);
  for (const auto& a : row.answers) dev.Answer("Q", a);
  if (row.unplugged) dev.Unplug(kFtOk);
  EXPECT_EQ(CheckInstrument(), row.result);
  EXPECT_EQ(Link().InstrumentNotFound, row.notFound);
}

INSTANTIATE_TEST_SUITE_P(
    Link, ProbeText,
    ::testing::Values(
        ProbeRow{"present", {"S"}, false, {kBridge}, "S", false},
        ProbeRow{"absent", {}, true, {kBridge}, "E", true},
        // The second probe, after the link was opened again, is the one that
        // answered: its reply, not the empty first one.
        ProbeRow{"foundAfterReopenGivesTheSecondReply", {"", "R"}, false,
                 {kBridge, "KX52-86-17R"}, "R", false},
        ProbeRow{"wrongLetterThenNoAnswer", {"X", ""}, false, {kBridge}, "E", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, DemoFlagDoesNotRouteAwayFromTheDevice) {
  auto& dev = Connect();
  dev.Answer("V", "1.7");
  Link().DemoActive = true;
  EXPECT_EQ(UsbWrite("V"), "OK");
  EXPECT_EQ(UsbRead(3), "1.7");
  EXPECT_EQ(dev.Written(), "V");
  dev.Inject("x");
  EXPECT_FALSE(ReadAck());  // read from the device, not assumed in demo mode
}
