// The USB link against the scripted fake device (Tavrin's build).
#include <random>
#include <utility>
#include <vector>

#include "link/demo.h"
#include "link_fixture.h"

using platform::FakeFtCall;
using platform::kFtDeviceNotFound;
using platform::kFtIoError;
using platform::kFtOk;
using platform::kFtOtherError;
using Calls = std::vector<std::string>;

namespace {
// Runs the USB link functions against a fake device and checks what they return together with the
// driver calls they cause, in order. A test scripts answers or failures first, then calls the
// link, then looks at the device's record and at the state in Link(). Connect() supplies an open
// link whose opening calls are no longer in dev.Calls(), while usb.fake.OpenAttempts() still
// counts the start-up open. Time is virtual, so time-outs of seconds can be checked to a few
// milliseconds.
const Calls kConfigure = {"SetTimeouts 4000 4000", "SetUSBParameters 512 512",
                          "SetLatencyTimer 1", "SetFlowControl 0x0100 0x11 0x13"};
// Takes the first list by value and appends to that copy, so kConfigure stays unchanged for the
// next row.
Calls Join(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
}  // namespace

TEST_F(LinkTest, OpenConfiguresTheBridgeInOrder) {
  auto& dev = usb.fake.Add("KX0001");
  EXPECT_EQ(UsbOpen(kBridge), "OK");
  EXPECT_EQ(dev.Calls(), Join({"Open"}, kConfigure));
  EXPECT_EQ(usb.fake.OpenAttempts(), Calls{"description FT240X USB FIFO"});
  EXPECT_EQ(Link().UsbDeviceId, kBridge);
  // The link was opened by description, yet it keeps the unit's serial number, which a later
  // recovery uses to find the same unit again.
  EXPECT_EQ(Link().UsbSerialNumber, "KX0001");
  EXPECT_TRUE(dev.IsOpen());
}

// --- open failures: each step's text, in order, stopping at the first ---
struct OpenRow {
  const char* name;
  // Statuses for successive open attempts; an attempt beyond the list succeeds, so a single entry
  // lets the second try through.
  std::vector<uint32_t> openResults;
  std::vector<FakeFtCall> failing;
  const char* result;
  // A failed open leaves no entry here, but a failed set-up call does, so the failing step stands
  // last before "Close".
  Calls calls;
  // True once the open itself succeeded, even if a later set-up step failed and the handle was
  // closed again.
  bool deviceIdSet;
};

class OpenFailure : public LinkTest, public ::testing::WithParamInterface<OpenRow> {};

TEST_P(OpenFailure, GivesTheStepsText) {
  const OpenRow& row = GetParam();
  auto& dev = usb.fake.Add("KX0001");
  usb.fake.FailOpens(row.openResults);
  for (FakeFtCall c : row.failing) dev.FailNext(c);
  EXPECT_EQ(UsbOpen(kBridge), row.result);
  EXPECT_EQ(dev.Calls(), row.calls);
  EXPECT_EQ(Link().UsbDeviceId, row.deviceIdSet ? kBridge : "");
}

// A set-up failure closes the handle and returns that step's text. If the close fails as well, its
// text wins: the last row fails both flow control and close and expects "Close Failed".
INSTANTIATE_TEST_SUITE_P(
    Link, OpenFailure,
    ::testing::Values(
        OpenRow{"bothOpensFail", {kFtDeviceNotFound, kFtDeviceNotFound}, {}, "Open Failed", {},
                false},
        OpenRow{"secondOpenSucceeds", {kFtDeviceNotFound}, {}, "OK", Join({"Open"}, kConfigure),
                true},
        OpenRow{"timeouts", {}, {FakeFtCall::SetTimeouts}, "SetTimeouts Failed",
                {"Open", "SetTimeouts 4000 4000", "Close"}, true},
        OpenRow{"usbParameters", {}, {FakeFtCall::SetUSBParameters}, "Set USB Failed",
                {"Open", "SetTimeouts 4000 4000", "SetUSBParameters 512 512", "Close"}, true},
        OpenRow{"latency", {}, {FakeFtCall::SetLatencyTimer}, "Latency Timer Set Failed",
                {"Open", "SetTimeouts 4000 4000", "SetUSBParameters 512 512",
                 "SetLatencyTimer 1", "Close"},
                true},
        OpenRow{"flowControl", {}, {FakeFtCall::SetFlowControl}, "Flow Control Set Failed",
                Join(Join({"Open"}, kConfigure), {"Close"}), true},
        OpenRow{"flowControlThenClose", {}, {FakeFtCall::SetFlowControl, FakeFtCall::Close},
                "Close Failed", Join(Join({"Open"}, kConfigure), {"Close"}), true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- reads ---
TEST_F(LinkTest, ShortReplyReturnsAfterOneTimeoutWithoutRecovery) {
  auto& dev = Connect();
  // The explicit length 4 keeps the two zero bytes; built from the bare literal, the string would
  // end before the first of them.
  dev.Answer(std::string("P\x0B\x00\x00", 4), "KX52");
  UsbWrite(std::string("P\x0B\x00\x00", 4));
  const uint32_t t0 = Now();
  // Eleven bytes are asked for and four come. The read waits out its 4000 ms for the rest, then
  // returns the four; having received something, it does not start a recovery.
  EXPECT_EQ(UsbRead(11), "KX52");
  EXPECT_GE(platform::clock::Elapsed(t0), 4000u);
  EXPECT_LE(platform::clock::Elapsed(t0), 4005u);
  EXPECT_EQ(dev.CountCalls("CyclePort"), 0);
}

TEST_F(LinkTest, SilenceCostsTimeoutRecoveryAndSecondTimeout) {
  auto& dev = Connect();
  UsbWrite("V");
  const uint32_t t0 = Now();
  EXPECT_EQ(UsbRead(3), "");
  // 4000 + 101 + 2001 + 4000: two time-outs and the recovery's two pauses.
  EXPECT_GE(platform::clock::Elapsed(t0), 10102u);
  EXPECT_LE(platform::clock::Elapsed(t0), 10110u);
  // One recovery cycles the port, closes, opens with the full configuration and purges both
  // directions last. The second time-out adds no further calls, so a read that stays silent
  // recovers once and then gives up with an empty string.
  EXPECT_EQ(dev.Calls(), Join(Join({"CyclePort", "Close", "Open"}, kConfigure),
                              {"Purge 1", "Purge 2"}));
  EXPECT_EQ(doEvents, 1);
  EXPECT_TRUE(ui.backend.ShownMessages().empty());
}

// The first read asks for two bytes, gets one and ends at its time-out. That must not disturb the
// next exchange, whose three bytes come 3000 ms after the "V": the read has to wait for them and
// then return at once, not at 4000 ms.
TEST_F(LinkTest, ReadAfterTimeoutGetsAllBytesWhenTheyArrive) {
  auto& dev = Connect();
  dev.Answer("t", "\x01");
  dev.Answer("V", "1.7", 3000);  // well inside the read time-out
  UsbWrite("t");
  EXPECT_EQ(UsbRead(2), "\x01");
  UsbWrite("V");
  const uint32_t t0 = Now();
  EXPECT_EQ(UsbRead(3), "1.7");
  EXPECT_GE(platform::clock::Elapsed(t0), 3000u);
  EXPECT_LT(platform::clock::Elapsed(t0), 3010u);
  EXPECT_EQ(dev.CountCalls("CyclePort"), 0);
}

struct ReadStatusRow {
  const char* name;
  uint32_t status;
  const char* reply;  // the instrument's answer to "V"
  const char* result;
  int recoveries;
};

class ReadStatus : public LinkTest, public ::testing::WithParamInterface<ReadStatusRow> {};

// FT_IO_ERROR counts as FT_OK: the returned count decides.
TEST_P(ReadStatus, DecidesByCountForIoError) {
  const auto& row = GetParam();
  auto& dev = Connect();
  dev.Answer("V", row.reply).ReadStatus(row.status);
  UsbWrite("V");
  EXPECT_EQ(UsbRead(3), row.result);
  EXPECT_EQ(dev.CountCalls("CyclePort"), row.recoveries);
}

// In the last row the three bytes do arrive, but the status makes the pass count as empty:
// recovery runs once and the result is still empty.
INSTANTIATE_TEST_SUITE_P(
    Link, ReadStatus,
    ::testing::Values(ReadStatusRow{"okWithData", kFtOk, "1.7", "1.7", 0},
                      ReadStatusRow{"ioErrorWithData", kFtIoError, "1.7", "1.7", 0},
                      ReadStatusRow{"ioErrorWithoutDataIsTimeout", kFtIoError, "", "", 1},
                      ReadStatusRow{"otherErrorEndsThePass", kFtOtherError, "1.7", "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, ReadNoRetryRunsNoRecovery) {
  auto& dev = Connect();
  // Nothing was sent, so nothing comes. UsbRead would answer the same silence with a recovery;
  // this variant returns the empty string after its only pass.
  EXPECT_EQ(UsbReadNoRetry(4), "");
  EXPECT_EQ(dev.CountCalls("CyclePort"), 0);
}

struct BlockRow {
  const char* name;
  size_t now;          // bytes there at once
  size_t later;        // bytes arriving at 5000 ms, after the first time-out
  size_t length;
  int recoveries;
};

class ReadBlock : public LinkTest, public ::testing::WithParamInterface<BlockRow> {};

// A short first pass is followed by one read for the missing bytes. In "lateTail" 100 bytes are
// there, the first wait ends near 4000 ms, and the 28 arriving at 5000 ms fall into the second. In
// "shortBlock" the tail read meets silence and costs a recovery, yet the 100 bytes already read
// are still returned.
TEST_P(ReadBlock, ReadsTheMissingTailOnce) {
  const auto& row = GetParam();
  auto& dev = Connect();
  std::string block;
  // Byte i has the value i, so a lost, doubled or shifted byte shows up in the comparison.
  for (int i = 0; i < 128; ++i) block.push_back(static_cast<char>(i));
  dev.Inject(block.substr(0, row.now));
  if (row.later) dev.Inject(block.substr(row.now, row.later), 5000);
  const std::string got = UsbReadBlock128();
  EXPECT_EQ(got, block.substr(0, row.length));
  EXPECT_EQ(dev.CountCalls("CyclePort"), row.recoveries);
}

INSTANTIATE_TEST_SUITE_P(Link, ReadBlock,
                         ::testing::Values(BlockRow{"whole", 128, 0, 128, 0},
                                           BlockRow{"lateTail", 100, 28, 128, 0},
                                           BlockRow{"shortBlock", 100, 0, 100, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A record of eight words: UsbReadWords takes the same bytes, with the same
// recoveries, as one UsbRead per word that stops at the first short word,
// for records arriving in two parts at random (the second part soon, after a
// byte's time-out, or never) and for reads that fail.
TEST_F(LinkTest, ReadWordsTakeWhatWordByWordReadsTake) {
  auto& dev = Connect();
  // Plays one record to either way of reading and returns the bytes with the number of recoveries
  // they cost. The device's call count keeps growing over the runs, hence the difference against
  // the count taken at the start.
  auto read = [&](const std::string& record, size_t now, size_t later, uint32_t laterMs,
                  uint32_t status, bool wordByWord) {
    // Without this, bytes the previous run left unread would be taken as the start of this record.
    UsbPurge();
    const int cycles = dev.CountCalls("CyclePort");
    dev.ReadStatus(status);
    dev.Inject(record.substr(0, now));
    if (later) dev.Inject(record.substr(now, later), laterMs);
    std::string got;
    if (wordByWord) {
      std::string word;
      for (int w = 0; w < 8; ++w) {
        UsbRead(4, word);
        got += word;
        // A short word ends the record; reading on would add time-outs and recoveries that
        // UsbReadWords is not meant to have.
        if (word.size() < 4) break;
      }
    } else {
      uint8_t buf[32];
      // UsbReadWords is an argument here, so it has filled buf before assign copies from it, and
      // its return value limits the copy to the bytes it reports.
      got.assign(reinterpret_cast<const char*>(buf), UsbReadWords(buf, 8, 4));
    }
    // The status stays in force until changed, so it is put back before the next run's purge and
    // reads.
    dev.ReadStatus(kFtOk);
    platform::clock::Advance(20000);  // what was still to come has come, for the purge
    return std::make_pair(got, dev.CountCalls("CyclePort") - cycles);
  };
  // The seed is fixed and the generator is exactly defined by the standard, so case k is the same
  // record and timing on each run and a reported failure can be repeated.
  std::mt19937 rng(5286);
  for (int k = 0; k < 80; ++k) {
    std::string record(32, '\0');
    for (char& c : record) c = static_cast<char>(rng());
    const size_t now = rng() % 33;
    // The two parts together never exceed the record: with 20 bytes now, rng() % 13 gives at most
    // 12 later. Half of the cases have no second part by this choice alone.
    const size_t later = rng() % 2 ? rng() % (33 - now) : 0;
    // 1000 ms falls inside the 4000 ms read time-out, 6000 ms after it.
    const uint32_t laterMs = rng() % 2 ? 1000 : 6000;
    // Of the 80 cases, ten read with kFtOtherError, ten with kFtIoError and sixty with kFtOk.
    const uint32_t status = k % 8 == 0 ? kFtOtherError : k % 8 == 1 ? kFtIoError : kFtOk;
    const auto reference = read(record, now, later, laterMs, status, true);
    const auto words = read(record, now, later, laterMs, status, false);
    EXPECT_EQ(words, reference) << "case " << k << ": " << now << " now, " << later << " after "
                                << laterMs << " ms, status " << status;
  }
}

// --- writes ---
struct WriteRow {
  const char* name;
  // How many writes fail in a row, counted from the first byte.
  int failures;
  const char* result;
  std::string written;
};

class WriteRetry : public LinkTest, public ::testing::WithParamInterface<WriteRow> {};

// One failure leads to a recovery and a second try of the same byte, after which all four bytes
// stand on the device once and in order. With two failures the second try fails too, and the three
// bytes behind it are not sent. Either way there is a single recovery.
TEST_P(WriteRetry, RecoversOnceAndRetriesTheByte) {
  const auto& row = GetParam();
  auto& dev = Connect();
  dev.FailWrites(row.failures);
  EXPECT_EQ(UsbWrite(std::string("P\x0B\x00\x00", 4)), row.result);
  EXPECT_EQ(dev.Written(), row.written);
  EXPECT_EQ(dev.CountCalls("CyclePort"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Link, WriteRetry,
    ::testing::Values(WriteRow{"retrySucceeds", 1, "OK", std::string("P\x0B\x00\x00", 4)},
                      WriteRow{"retryFailsDropsTheRest", 2, "Error", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- purge, queue ---
struct PurgeRow {
  const char* name;
  std::vector<FakeFtCall> failing;
  const char* result;
  Calls calls;
};

class Purge : public LinkTest, public ::testing::WithParamInterface<PurgeRow> {};

TEST_P(Purge, ReceiveThenTransmit) {
  const auto& row = GetParam();
  auto& dev = Connect();
  for (auto c : row.failing) dev.FailNext(c);
  EXPECT_EQ(UsbPurge(), row.result);
  EXPECT_EQ(dev.Calls(), row.calls);
}

// A failed purge is recorded as well, so a lone "Purge 1" means that the transmit side was not
// tried.
INSTANTIATE_TEST_SUITE_P(
    Link, Purge,
    ::testing::Values(PurgeRow{"both", {}, "OK", {"Purge 1", "Purge 2"}},
                      PurgeRow{"receiveFailsSkipsTransmit", {FakeFtCall::PurgeRx}, "Error",
                               {"Purge 1"}},
                      PurgeRow{"transmitFails", {FakeFtCall::PurgeTx}, "Error",
                               {"Purge 1", "Purge 2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, BytesWaitingCountsAndFailsToZero) {
  auto& dev = Connect();
  dev.Inject("12345");
  EXPECT_EQ(UsbBytesWaiting(), 5);
  dev.FailNext(FakeFtCall::QueueStatus);
  // The five bytes have not been read, yet the failed query gives 0: a zero can mean an empty
  // queue or a failed call.
  EXPECT_EQ(UsbBytesWaiting(), 0);
}

// --- presence probe ---
class ProbeLetter : public LinkTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProbeLetter, AnyOfTheThreeMeansPresent) {
  auto& dev = Connect();
  dev.Answer("Q", GetParam());
  // Set beforehand so that the false expected below has to come from the probe itself.
  Link().InstrumentNotFound = true;
  CheckInstrument();
  EXPECT_FALSE(Link().InstrumentNotFound);
  EXPECT_EQ(dev.Written(), "Q");
  EXPECT_EQ(dev.CountCalls("CyclePort"), 0);
}

INSTANTIATE_TEST_SUITE_P(Link, ProbeLetter, ::testing::Values("R", "S", "T"));

TEST_F(LinkTest, UnpluggedProbeAsksForReplugAndReportsNotFound) {
  Connect();
  usb.fake.Unit().Unplug(kFtOk);  // writes vanish, the reply times out
  // The recovery's message box needs a scripted answer, since no user is there to press OK.
  ui.backend.AnswerMsgBox(platform::ui::vbOK);
  CheckInstrument();
  EXPECT_TRUE(Link().InstrumentNotFound);
  EXPECT_EQ(ui.backend.ShownMessages(), Calls{kReplugMessage});
  EXPECT_EQ(ui.backend.Shown()[0].style, platform::ui::vbOKOnly);
  // Several opens are tried on the way; this asks only that the model name was among them, not at
  // which place.
  const auto& tried = usb.fake.OpenAttempts();
  EXPECT_NE(std::find(tried.begin(), tried.end(), "description KX52-86-17R"), tried.end());
}

TEST_F(LinkTest, ProbeReopensByModelNameAndFindsTheInstrument) {
  auto& dev = Connect("KX0001", {kBridge, "KX52-86-17R"});
  // The unit answers to both descriptions. The first "Q" meets silence, the probe opens the link
  // again under the model name, and the second "Q" gets its letter, hence "QQ" as written and the
  // model name as device id.
  dev.Answer("Q", "").Answer("Q", "T");  // the first probe goes unanswered
  CheckInstrument();
  EXPECT_FALSE(Link().InstrumentNotFound);
  EXPECT_EQ(Link().UsbDeviceId, "KX52-86-17R");
  EXPECT_EQ(dev.Written(), "QQ");
}

// The model-name re-open fails on a bridge that answers only to its factory
// description; the link must still be open for the next command.
TEST_F(LinkTest, FailedProbeDoesNotLeaveTheLinkClosed) {
  auto& dev = Connect();
  dev.Answer("V", "1.7");
  // No answer to "Q" is scripted, so the probe ends with not found.
  CheckInstrument();
  EXPECT_TRUE(Link().InstrumentNotFound);
  EXPECT_TRUE(dev.IsOpen());
  // Drops what the probe itself caused, so the count below covers only the exchange that follows.
  dev.ClearCalls();
  UsbWrite("V");
  EXPECT_EQ(UsbRead(3), "1.7");
  EXPECT_EQ(dev.CountCalls("CyclePort"), 0);
}

// --- recovery ---
TEST_F(LinkTest, RecoveryReopensTheRememberedSerialNumber) {
  auto& a = Connect("KX0001");
  auto& b = usb.fake.Add("KX0002");
  a.Answer("V", "1.7");
  // Both units can be opened by the same description, so their answers differ: "9.9" would betray
  // a recovery that landed on the wrong one.
  b.Answer("V", "9.9");
  a.Unplug();
  a.Replug();  // now enumerates after KX0002
  // The handle is dead after the unplugging. The write fails, recovers and repeats its byte, which
  // is why the caller still sees "OK".
  EXPECT_EQ(UsbWrite("V"), "OK");
  EXPECT_EQ(UsbRead(3), "1.7");
  EXPECT_EQ(b.CountCalls("Open"), 0);
  EXPECT_EQ(usb.fake.OpenAttempts().back(), "serial KX0001");
}

TEST_F(LinkTest, RecoveryWithoutSerialNumberUsesTheDescription) {
  auto& dev = Connect("");
  dev.Answer("V", "1.7");
  dev.Unplug();
  dev.Replug();
  EXPECT_EQ(UsbWrite("V"), "OK");
  EXPECT_EQ(UsbRead(3), "1.7");
  // With an empty serial number there is nothing to search by, so the recovery falls back to the
  // description used at the start.
  EXPECT_EQ(usb.fake.OpenAttempts().back(), "description FT240X USB FIFO");
}

TEST_F(LinkTest, FailedReopenAsksForReplugThenTriesOnceMore) {
  Connect();
  usb.fake.Unit().Unplug();
  ui.backend.AnswerMsgBox(platform::ui::vbOK);
  const uint32_t t0 = Now();
  RecoverUsbLink();
  // The two usual pauses and a third of 201 ms that belongs to the second re-open, 2303 ms in all;
  // the message box takes no virtual time.
  EXPECT_EQ(platform::clock::Elapsed(t0), 101u + 2001u + 201u);
  EXPECT_EQ(ui.backend.ShownMessages(), Calls{kReplugMessage});
  EXPECT_EQ(usb.fake.OpenAttempts().size(), 1u + 4u);  // start-up, then two re-opens of two tries
}

TEST_F(LinkTest, RecoveryRequestedDuringRecoveryIsNotStarted) {
  auto& dev = Connect();
  ui.backend.onDoEvents = [&] {
    ++doEvents;
    // Events are handled in the middle of a recovery, so a handler can come back into the link
    // while it is closed. The nested recovery, write and read must all return without starting
    // another one, or the recoveries would nest without end.
    RecoverUsbLink();  // a handler that hits the broken link meanwhile
    UsbWrite("t");
    UsbRead(2);
  };
  RecoverUsbLink();
  EXPECT_EQ(doEvents, 1);
  EXPECT_EQ(dev.CountCalls("CyclePort"), 1);
  // The flag has to be down again at the end, so that it no longer marks a recovery as under way.
  EXPECT_FALSE(Link().RecoveryRunning);
  EXPECT_TRUE(dev.IsOpen());
}

// --- acknowledge, delay ---
struct AckRow {
  const char* name;
  bool connected;
  bool demo;
  const char* arrives;
  bool result;
  size_t left;  // bytes still waiting on the device afterwards
};

class Ack : public LinkTest, public ::testing::WithParamInterface<AckRow> {};

TEST_P(Ack, IsTrueExactlyForStar) {
  const auto& row = GetParam();
  auto& dev = Connect();
  Link().InstrumentConnected = row.connected;
  Link().DemoActive = row.demo;
  dev.Inject(row.arrives);
  EXPECT_EQ(ReadAck(), row.result);
  EXPECT_EQ(dev.Waiting(), row.left);
}

// A byte other than the star is refused but still consumed. Without a connection, and in demo
// mode, the device is not read at all, so its byte stays waiting; the answer is then false and
// true respectively.
INSTANTIATE_TEST_SUITE_P(Link, Ack,
                         ::testing::Values(AckRow{"star", true, false, "*", true, 0},
                                           AckRow{"otherByte", true, false, "R", false, 0},
                                           AckRow{"notConnected", false, false, "*", false, 1},
                                           AckRow{"demoReadsNothing", true, true, "*", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DelayRow {
  const char* name;
  int16_t ms;
  // Wider than the count because the longest delay, 32767, takes 32768 ms, which no longer fits 16
  // bits.
  uint32_t elapsed;
};

class Delay : public LinkTest, public ::testing::WithParamInterface<DelayRow> {};

// The wait ends only when more than the count has passed, so 0 takes 1 ms and 500 takes 501, while
// a negative count returns at once. No events are handled meanwhile, so no handler can run in
// between.
TEST_P(Delay, WaitsMoreThanTheCountWithoutEvents) {
  const uint32_t t0 = Now();
  DelayMs(GetParam().ms);
  EXPECT_EQ(platform::clock::Elapsed(t0), GetParam().elapsed);
  EXPECT_EQ(doEvents, 0);
}

INSTANTIATE_TEST_SUITE_P(Link, Delay,
                         ::testing::Values(DelayRow{"zero", 0, 1}, DelayRow{"pause", 500, 501},
                                           DelayRow{"longest", 32767, 32768},
                                           DelayRow{"negative", -5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- demo routing ---
TEST_F(LinkTest, DemoModeRoutesByteCallsToTheEmulator) {
  // A real device is connected on purpose: its empty records at the end prove that probe, write,
  // read, queue count and purge were all served by the emulator, which answers "O" with two bytes.
  auto& dev = Connect();
  platform::ResetModuleState<EmulatorState>();
  Link().DemoActive = true;
  Link().InstrumentNotFound = true;
  CheckInstrument();
  EXPECT_FALSE(Link().InstrumentNotFound);
  EXPECT_EQ(UsbWrite("O"), "OK");
  EXPECT_EQ(UsbBytesWaiting(), 2);
  EXPECT_EQ(UsbRead(2), "XX");
  EXPECT_EQ(UsbPurge(), "OK");
  EXPECT_EQ(dev.Written(), "");
  EXPECT_TRUE(dev.Calls().empty());
}
