// The senders when the instrument does not answer as it should: a failed
// presence probe, no plan, short "t" and "V" replies; and the firmware
// version comparison behind "Yd".
#include <algorithm>
#include <functional>

#include "senders_fixture.h"

namespace {

// Table rows print as their name in test output.
template <class Row>
  requires requires(const Row& r) { std::string(r.name); }
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

using Events = std::vector<std::string>;

// ---------------------------------------------------------------------------
// A failed probe: "No Response" with the sender's title, nothing sent after
// the probe, and the temperature timer left able to run at its next tick.
struct ProbeFailureRow {
  const char* name;
  std::function<void()> send;
  const char* title;
  bool usesTimer1;  // the download leaves the timer alone
};

class FailedProbe : public FakeSenders, public ::testing::WithParamInterface<ProbeFailureRow> {};

TEST_P(FailedProbe, ReportsNoResponseAndSendsNothing) {
  const ProbeFailureRow& row = GetParam();
  auto& dev = Connect();  // "Q" goes unanswered
  SetPlan(1e9, 1e6, 11, 0);
  Plan().SweepLoaded = true;
  Sweep().TriggerModeNew = 1;
  Senders().IFBWIndexSet = 5;
  ui.backend.AnswerMsgBox(platform::ui::vbOK);

  row.send();

  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No Response");
  EXPECT_EQ(ui.backend.Shown()[0].title, row.title);
  EXPECT_EQ(ui.backend.Shown()[0].style, platform::ui::vbCritical);
  EXPECT_FALSE(dev.Written().empty());
  EXPECT_TRUE(std::all_of(dev.Written().begin(), dev.Written().end(),
                          [](char c) { return c == 'Q'; }))
      << "sent after the probe failed";
  if (row.usesTimer1) {
    EXPECT_EQ(window.events, (Events{"timer1 off", "timer1 on"}));
  } else {
    EXPECT_TRUE(window.events.empty());
  }
  EXPECT_TRUE(window.timer1);
  EXPECT_EQ(Sweep().TriggerMode, 0);
  EXPECT_EQ(Plan().IFBWIndex, 0);

  // The instrument is back: the next temperature tick reads it.
  dev.Answer("t", Bytes({0x01, 0x90}));
  EXPECT_TRUE(ReadTemperature());
  EXPECT_FLOAT_EQ(Senders().InstTemperature, 76.7f);
}

INSTANTIATE_TEST_SUITE_P(
    Senders, FailedProbe,
    ::testing::Values(ProbeFailureRow{"download", LoadFreqSweep, "Load Freq Sweep.", false},
                      ProbeFailureRow{"trigger", SetTriggerMode, "Trigger mode", true},
                      ProbeFailureRow{"bandwidth", SetBandwidth, "Set bandwidth", true},
                      ProbeFailureRow{"level", [] { SetPort1Level(1); }, "Port 1 Level Set", true},
                      ProbeFailureRow{"pointLevel", [] { SetPort1LevelP1dB(3); },
                                      "Port 1 Level Set", true}),
    ::testing::PrintToStringParamName());

// A late "R" still queued must not pass the probe for an instrument that no
// longer answers.
TEST_F(FakeSenders, StaleReplyDoesNotPassTheDownloadProbe) {
  auto& dev = Connect();  // "Q" goes unanswered
  dev.Inject("R");
  SetPlan(1e9, 1e6, 11, 0);
  ui.backend.AnswerMsgBox(platform::ui::vbOK);

  LoadFreqSweep();

  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No Response");
  EXPECT_EQ(dev.Written().find_first_not_of('Q'), std::string::npos) << "sent after the probe";
  EXPECT_FALSE(Plan().SweepLoaded);
}

// A download the instrument stops acknowledging is no loaded plan: the level
// and count senders must refuse it rather than address a partial table.
TEST_F(FakeSenders, DownloadCutShortLeavesNoPlanLoaded) {
  auto& dev = Connect();
  dev.Answer("Q", "R").Answer(Bytes({'W', 8, 0, 0, 0, 1, 0, 1, 0, 0, 11, 0, 0}), "*");
  SetPlan(1e9, 1e6, 11, 0);
  Plan().SweepLoaded = true;  // an earlier plan
  window.panel[3] = "before";
  Cal().CalS11 = true;
  ui.backend.AnswerMsgBox(platform::ui::vbOK);

  LoadFreqSweep();

  EXPECT_FALSE(Plan().SweepLoaded);
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No Response");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Load Freq Sweep.");
  EXPECT_EQ(window.panel[3], "before");
}

// ---------------------------------------------------------------------------
// A level before any plan was downloaded.
struct NoPlanRow {
  const char* name;
  std::function<void()> send;
};

class LevelWithoutPlan : public FakeSenders, public ::testing::WithParamInterface<NoPlanRow> {};

TEST_P(LevelWithoutPlan, SaysSweepNotSetAndLeavesTheTimer) {
  auto& dev = Connect();
  dev.Answer("Q", "R");
  SetPlan(1e9, 1e6, 11, 0);
  ui.backend.AnswerMsgBox(platform::ui::vbOK);
  GetParam().send();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "Sweep Not Set");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Port1 Level Set");
  EXPECT_EQ(ui.backend.Shown()[0].style, platform::ui::vbExclamation);
  EXPECT_EQ(dev.Written(), "");
  EXPECT_TRUE(window.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Senders, LevelWithoutPlan,
                         ::testing::Values(NoPlanRow{"table", [] { SetPort1Level(1); }},
                                           NoPlanRow{"onePoint", [] { SetPort1LevelP1dB(0); }}),
                         ::testing::PrintToStringParamName());

// ---------------------------------------------------------------------------
// "t" replies: only a complete reading within the sensor's range counts.
struct TemperatureReplyRow {
  const char* name;
  std::string reply;
  bool read;
  float expected;  // InstTemperature afterwards; 21.5 = left as it was
};

class TemperatureReply : public FakeSenders,
                         public ::testing::WithParamInterface<TemperatureReplyRow> {};

TEST_P(TemperatureReply, ShortOrImpossibleReadingsLeaveTheTemperature) {
  const TemperatureReplyRow& row = GetParam();
  auto& dev = Connect();
  dev.Answer("t", row.reply);
  Senders().InstTemperature = 21.5f;
  EXPECT_EQ(ReadTemperature(), row.read);
  EXPECT_FLOAT_EQ(Senders().InstTemperature, row.expected);
  EXPECT_EQ(dev.Waiting(), 0u);
  EXPECT_TRUE(window.events.empty());  // the timer stays as it was
}

INSTANTIATE_TEST_SUITE_P(
    Senders, TemperatureReply,
    ::testing::Values(TemperatureReplyRow{"reading400", Bytes({0x01, 0x90}), true, 76.7f},
                      TemperatureReplyRow{"reading155", Bytes({0x00, 0x9B}), true, -0.9f},
                      TemperatureReplyRow{"reading200", Bytes({0x00, 0xC8}), true, 13.3f},
                      TemperatureReplyRow{"largestSigned", Bytes({0x7F, 0xFF}), true, 10327.8f},
                      TemperatureReplyRow{"topBitSet", Bytes({0x80, 0x00}), false, 21.5f},
                      TemperatureReplyRow{"oneByte", Bytes({0x01}), false, 21.5f},
                      TemperatureReplyRow{"silent", "", false, 21.5f}),
    ::testing::PrintToStringParamName());

// ---------------------------------------------------------------------------
// "V" replies that are short or not a version send no "Yd".
struct VersionReplyRow {
  const char* name;
  std::string reply;
  bool settling;
};

class VersionReply : public FakeSenders, public ::testing::WithParamInterface<VersionReplyRow> {};

TEST_P(VersionReply, SettlingOnlyToAKnownNewEnoughFirmware) {
  const VersionReplyRow& row = GetParam();
  auto& dev = Connect();
  dev.Answer("Q", "R").Answer(Bytes({'Y', 'W', 2}), "*").Answer("V", row.reply);
  dev.Answer(Bytes({'Y', 'd', 7}), "*");
  Senders().IFBWIndexSet = 2;
  Senders().ExtraSynthSettling = 7;
  SetBandwidth();
  std::string expected = "Q" + Bytes({'Y', 'W', 2}) + "V";
  if (row.settling) expected += Bytes({'Y', 'd', 7});
  EXPECT_EQ(dev.Written(), expected);
  EXPECT_TRUE(window.timer1);
}

INSTANTIATE_TEST_SUITE_P(Senders, VersionReply,
                         ::testing::Values(VersionReplyRow{"complete", "1.9", true},
                                           VersionReplyRow{"twoBytes", "1.", false},
                                           VersionReplyRow{"oneByte", "2", true},
                                           VersionReplyRow{"silent", "", false},
                                           VersionReplyRow{"garbage", "\xFF\xFF\xFF", false}),
                         ::testing::PrintToStringParamName());

// ---------------------------------------------------------------------------
// Versions compare part by part as numbers.
struct VersionRow {
  const char* name;
  std::string_view version;
  int sign;  // of the comparison with "1.7"
};

class FirmwareVersion : public ::testing::TestWithParam<VersionRow> {};

TEST_P(FirmwareVersion, ComparedWith17AsNumbers) {
  const int c = senders::CompareFirmwareVersions(GetParam().version, "1.7");
  EXPECT_EQ((c > 0) - (c < 0), GetParam().sign);
  EXPECT_EQ(senders::FirmwareAtLeast(GetParam().version, "1.7"), GetParam().sign >= 0);
}

INSTANTIATE_TEST_SUITE_P(
    Senders, FirmwareVersion,
    ::testing::Values(VersionRow{"same", "1.7", 0}, VersionRow{"older", "1.6", -1},
                      VersionRow{"newerMajor", "2.0", 1}, VersionRow{"tenthMinor", "1.10", 1},
                      VersionRow{"zeroPaddedMinor", "1.07", 0}, VersionRow{"majorOnly", "2", 1},
                      VersionRow{"majorOnlyOlder", "1", -1}, VersionRow{"moreParts", "1.7.1", 1},
                      VersionRow{"tenMajor", "10.0", 1}, VersionRow{"trailingBlank", "1.7 ", 0},
                      VersionRow{"trailingNul", std::string_view("1.7\0", 4), 0},
                      VersionRow{"empty", "", -1}, VersionRow{"dotOnly", ".", -1},
                      VersionRow{"trailingDot", "1.", -1}, VersionRow{"letters", "v17", -1},
                      // What the 3-character reply keeps of "10.0" and "12.5".
                      VersionRow{"twoDigitMajorCut", "10.", 1},
                      VersionRow{"twoDigitMajorCut12", "12.", 1},
                      VersionRow{"huge", "99999999999999999999.0", 1}),
    ::testing::PrintToStringParamName());

TEST(FirmwareVersionOrder, TenthMinorAfterSeventhBothWays) {
  EXPECT_LT(senders::CompareFirmwareVersions("1.7", "1.10"), 0);
  EXPECT_EQ(senders::CompareFirmwareVersions("2", "2.0"), 0);
  EXPECT_EQ(senders::CompareFirmwareVersions("x", "y"), 0);  // neither is a version
}

}  // namespace
