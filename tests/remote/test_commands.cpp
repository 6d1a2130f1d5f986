// TavrinLink's instrument commands, by what reaches the instrument.
#include "remote_fixture.h"

#include "link/cwtiming.h"
#include "link/tables.h"
#include "state/calstate.h"
#include "state/sweepstate.h"

namespace {

// Drives the instrument commands over a link that is already open and checks the bytes that
// arrive, the module state left behind, and the texts or dialogs given back. Found() clears the
// log at the end of SetUp, and PlanLoaded() clears it again after its download, so a test that
// counts Commands() sees just its own traffic. Commands that need a sweep plan call PlanLoaded()
// first; tests of a lost link unplug the simulator only after that.
class RemoteCommands : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    // A fatal failure inside Found() makes googletest skip the test body, so no test runs on a
    // link that did not open.
    Found();
  }
  // The default plan downloaded, logs cleared.
  void PlanLoaded(float level = 0) {
    Plan().TestLevel = level;
    RemLoadFreqSweep();
    ASSERT_TRUE(Plan().SweepLoaded);
    // Without this the download's own commands would upset the exact counts the tests expect.
    inst().ClearLog();
    ui.backend.Clear();
  }
};

TEST_F(RemoteCommands, LoadFreqSweepPutsThePlanIntoTheInstrument) {
  Plan().NumPoints = 11;
  Plan().FreqStart = 1e9;
  Plan().FreqStep = 1e8;
  RemLoadFreqSweep();
  EXPECT_TRUE(Plan().SweepLoaded);
  const std::vector<simulator::PlanPoint> points = inst().Plan();
  ASSERT_EQ(points.size(), 11u);
  // Eleven points span ten steps: 1e9 + 10 * 1e8 = 2e9. The first of them sits at address 256, not
  // 0.
  EXPECT_NEAR(points.front().fHz, 1e9, 1);
  EXPECT_NEAR(points.back().fHz, 2e9, 1);
  EXPECT_EQ(points.front().address, 256u);
}

// An index past the table still sends "Q" and a "W" message; only the "YW" command between them is
// left out. Index 5 sends all three, which is why "W" moves from c[1] to c[2].
TEST_F(RemoteCommands, BandwidthOutsideTheTableSendsNothingButTheSegmentTable) {
  PlanLoaded();
  RemSetBandwidth(11);
  std::vector<std::string> c = Commands();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], "Q");
  EXPECT_EQ(c[1][0], 'W');
  EXPECT_EQ(Plan().IFBWIndex, 0);

  inst().ClearLog();
  RemSetBandwidth(5);
  c = Commands();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1], Bytes({'Y', 'W', 5}));
  EXPECT_EQ(c[2][0], 'W');
  EXPECT_EQ(inst().State().ifbwIndex, 5);
  EXPECT_EQ(inst().Plan().front().ifbwIndex, 5);
}

struct SettlingRow {
  const char* name;
  const char* firmware;
  int16_t value;
  int sent;  // -1: nothing after "V"
};
// RemoteCommands already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Settling : public RemoteCommands, public ::testing::WithParamInterface<SettlingRow> {};

TEST_P(Settling, IsHeldTo0To255FromFirmware17On) {
  const SettlingRow& row = GetParam();
  // The version changes after the link was opened, so the sender has to ask for it again: that is
  // the "V" expected first.
  inst().SetFirmwareVersion(row.firmware);
  inst().ClearLog();
  SetSynthSettling(row.value);
  const std::vector<std::string> c = Commands();
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c[0], "V");
  if (row.sent < 0) {
    EXPECT_EQ(c.size(), 1u);
  } else {
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1], Bytes({'Y', 'd', row.sent}));
    // The stored setting is the clamped one, not the request: 300 is kept as 255 and -5 as 0.
    EXPECT_EQ(Senders().ExtraSynthSettling, row.sent);
  }
}

INSTANTIATE_TEST_SUITE_P(Remote, Settling,
                         ::testing::Values(SettlingRow{"oldFirmware", "1.6", 20, -1},
                                           SettlingRow{"negative", "1.7", -5, 0},
                                           SettlingRow{"above255", "2.0", 300, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CwRow {
  const char* name;
  double fMHz;
  float level;
  const char* result;
};
class SigGenCw : public RemoteCommands, public ::testing::WithParamInterface<CwRow> {};

TEST_P(SigGenCw, ChecksFrequencyAndLevelBeforeAnythingChanges) {
  const CwRow& row = GetParam();
  // No row uses -7 as its level, so finding it afterwards proves that a refused call left the
  // plan's level alone.
  Plan().TestLevel = -7;
  EXPECT_EQ(SetSigGenCW(row.fMHz, row.level), row.result);
  const bool ok = std::string(row.result) == "OK";
  EXPECT_EQ(Plan().TestLevel, ok ? row.level : -7);
  // The three bytes are the point's address, high byte first: 0x01FC10 = 130064, the address read
  // back below.
  EXPECT_EQ(Sent(Bytes({'Y', 'I', 0x01, 0xFC, 0x10})), ok);
  if (ok) {
    const simulator::PlanPoint p = inst().PointAt(130064);
    EXPECT_NEAR(p.fHz, row.fMHz * 1e6, 1);
    EXPECT_TRUE(p.rfOn);
  }
}

// At 5000 MHz the level limit lies between 6 and 7. The two frequency rows use level 0, so that
// only the frequency can cause their refusal.
INSTANTIATE_TEST_SUITE_P(Remote, SigGenCw,
                         ::testing::Values(CwRow{"top", 5000, 6, "OK"},
                                           CwRow{"levelAboveRange", 5000, 7, "Error"},
                                           CwRow{"belowRange", 0.2, 0, "Error"},
                                           CwRow{"aboveFreqMax", 6020, 0, "Error"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteCommands, SigGenCwAtMinus100SwitchesTheOutputOffWhateverTheFrequency) {
  Plan().TestLevel = 2;
  EXPECT_EQ(SetSigGenCW(0.001, -100), "OK");
  EXPECT_FALSE(inst().PointAt(130064).rfOn);
  EXPECT_EQ(Plan().TestLevel, 2);
  EXPECT_TRUE(Sent(Bytes({'Y', 'I', 0x01, 0xFC, 0x10})));
}

TEST_F(RemoteCommands, Port1LevelAbove3dBmIsHeldTo3dBmAbove4GHz) {
  PlanLoaded(5);
  // The answer must be queued before the call, since the fixture turns a dialog without a script
  // into a test failure.
  ui.backend.AnswerMsgBox(platform::ui::vbOK);
  RemSetPort1Level(1);
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "Note: Max test power above 4GHz is +3 dBm");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Port 1 Test Level Set");
  EXPECT_EQ(ui.backend.Shown()[0].style, platform::ui::vbInformation);
  for (const simulator::PlanPoint& p : inst().Plan()) {
    // With 5 dBm requested, a point at 5 GHz is expected at 3 and one at 1 GHz at 5, each lowered
    // further where the simulated instrument's own maximum is smaller.
    const double wanted = std::min(p.fHz > 4e9 ? 3.0 : 5.0, simulator::MaxLevelDbm(p.fHz));
    // The level words are interpolated in the levelling table: a tenth of a
    // dB covers their rounding.
    EXPECT_NEAR(p.levelDbm, wanted, 0.25) << p.fHz;
  }
}

TEST_F(RemoteCommands, Port1LevelP1dBSendsThePointNumberFrom1) {
  PlanLoaded();
  RemSetPort1LevelP1dB(0);
  const std::vector<std::string> c = Commands();
  ASSERT_EQ(c.size(), 2u);
  // Index 0 in the call is point 1 in the message. Only the first five bytes are compared.
  EXPECT_EQ(c[1].substr(0, 5), Bytes({'Y', 'K', 1, 0, 1}));
}

// One command run with the instrument gone. needsPlan marks a command that checks for a plan
// before it looks for the instrument; without one it would stop at "Sweep Not Set" and never reach
// "No Response". The captureless lambdas in the rows convert to the plain function pointer.
struct GuardRow {
  const char* name;
  void (*run)();
  bool needsPlan;
  const char* text;
  const char* title;
};
class Guards : public RemoteCommands, public ::testing::WithParamInterface<GuardRow> {};

TEST_P(Guards, AMissingInstrumentIsToldWithTheCommandsTitle) {
  if (GetParam().needsPlan) PlanLoaded();
  // Unplugging comes after PlanLoaded(), whose download needs the instrument.
  sim.Unplug();
  ui.backend.AutoAcknowledgeOkOnly(true);
  GetParam().run();
  ASSERT_FALSE(ui.backend.Shown().empty());
  // Only the last dialog is compared, so a command may show others before it.
  EXPECT_EQ(ui.backend.Shown().back().prompt, GetParam().text);
  EXPECT_EQ(ui.backend.Shown().back().title, GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Remote, Guards,
    ::testing::Values(
        GuardRow{"loadFreqSweep", [] { RemLoadFreqSweep(); }, false, "No Response", "Load Freq Sweep."},
        GuardRow{"bandwidth", [] { RemSetBandwidth(1); }, false, "No Response", "Bandwidth set"},
        GuardRow{"trigger", [] { RemSetTriggerMode(); }, false, "No Response", "Trigger mode"},
        GuardRow{"level", [] { RemSetPort1Level(1); }, true, "No Response", "Port 1 Level Set"},
        GuardRow{"identity", [] { (void)ReadHardwareInfoBlocks(); }, false, "No Response",
                 "Hardware Info"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteCommands, LevelSettersRefuseWithoutAPlan) {
  ui.backend.AutoAcknowledgeOkOnly(true);
  RemSetPort1Level(1);
  RemSetPort1LevelP1dB(0);
  // The two setters word the refusal differently, and both give up before anything is sent.
  EXPECT_EQ(ui.backend.ShownMessages(),
            (std::vector<std::string>{"Warning: Sweep Not Set", "Sweep Not Set"}));
  EXPECT_TRUE(Commands().empty());
}

TEST_F(RemoteCommands, CwSweepHoldsTheTimeTo60ms) {
  EXPECT_EQ(SetCWSweep(1e9, 21, 0, 65), "OK");
  // The requested 65 is cut to 60 without an error, and FREQPLAN reports the cut value as its last
  // field.
  EXPECT_EQ(Plan().CWTimePerPoint, 60.0f);
  EXPECT_TRUE(Plan().CWMode);
  EXPECT_TRUE(inst().State().cwTimeOn);
  EXPECT_EQ(Plan().FreqStep, 10);
  EXPECT_EQ(vna.GetInfo("FREQPLAN"), "1000000000,21,0,60");
  EXPECT_EQ(vna.GetInfo("CWMODE"), "True");
}

TEST_F(RemoteCommands, ReceiverSetUpNeedsAPlanAndFollowsTheTwoPortCal) {
  EXPECT_EQ(SetRXQMode(), "No sweep set");
  PlanLoaded();
  Cal().Cal12Term = true;
  EXPECT_EQ(SetRXQMode(), "OK");
  // The log grows over the calls, so the last entry is the one to look at. The letter's case
  // carries the choice: "YE" with the two-port calibration, "Ye" without.
  EXPECT_EQ(Commands().back(), "YE");
  Cal().Cal12Term = false;
  EXPECT_EQ(SetRXQMode(), "OK");
  EXPECT_EQ(Commands().back(), "Ye");
  sim.Unplug();
  EXPECT_EQ(SetRXQMode(), "No Response");
}

TEST_F(RemoteCommands, TriggerModeSendsTheRequestedModeAndPutsItInForce) {
  // TriggerModeNew holds the request; TriggerMode follows once the command has run.
  Sweep().TriggerModeNew = 2;
  RemSetTriggerMode();
  EXPECT_EQ(Commands(), (std::vector<std::string>{"Q", Bytes({'Y', 'T', 2})}));
  EXPECT_EQ(Sweep().TriggerMode, 2);
  EXPECT_EQ(inst().State().triggerMode, 2);
}

TEST_F(RemoteCommands, LevelTableTailIsASignedTenthOfADb) {
  // The last two bytes form a signed 16-bit number, high byte first: 0xFF9C = -100 tenths, or
  // -10.0. The leading "abc" must not affect the result.
  InstrumentTables().LevelingTable = std::string("abc") + Bytes({0xFF, 0x9C});
  EXPECT_EQ(GetLevelTableTailValue(), -10.0f);
}

TEST_F(RemoteCommands, DcOffsetPairReadsB2AndTakesOffTheStoredOffsets) {
  inst().SetNoise(false);
  double re0 = 0, im0 = 0, re1 = 0, im1 = 0;
  ReadDcOffsetPair(re0, im0);
  EXPECT_EQ(Commands(), (std::vector<std::string>{Bytes({'Y', 'Z', 0}), "Y2", "Y3"}));
  // The first two offsets belong to the pair read here. The 7s would show up in the differences if
  // the wrong pair were subtracted.
  RemoteInstrument().DcOffsets = {0.5, 0.25, 7, 7};
  ReadDcOffsetPair(re1, im1);
  EXPECT_NEAR(re0 - re1, 0.5, 1e-9);
  EXPECT_NEAR(im0 - im1, 0.25, 1e-9);
}

TEST_F(RemoteCommands, IdentityReads) {
  EXPECT_EQ(ReadHardwareSerialNo(), "HW010101");
  EXPECT_EQ(vna.GetInfo("HWSN"), "HW010101");
  EXPECT_EQ(vna.GetInfo("SN"), "101");
  EXPECT_EQ(vna.GetInfo("MODEL"), "KX52-86-17");
  const std::string stat = vna.GetInfo("STAT");
  EXPECT_TRUE(stat == "R" || stat == "S" || stat == "T") << stat;
  // Each query has its own answer for a lost instrument: "E", an empty text and "0".
  sim.Unplug();
  EXPECT_EQ(vna.GetInfo("STAT"), "E");
  EXPECT_EQ(vna.GetInfo("MODEL"), "");
  EXPECT_EQ(ReadHardwareSerialNo(), "0");
}

}  // namespace

namespace {
TEST_F(RemoteCommands, CwReceivedReadsTheTwoWordsOfY0Y1) {
  // Two separate reads are compared below, so noise between them has to be off.
  inst().SetNoise(false);
  double re = 0, im = 0, incRe = 0, incIm = 0;
  ASSERT_TRUE(ReadCwReceived(re, im));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"Y0", "Y1"}));
  // "Y0" and "Y1" are the incident receiver of the record "YU" reads.
  ASSERT_TRUE(ReadCwIncident(incRe, incIm));
  EXPECT_NEAR(re, incRe, 1e-9 + 1e-6 * std::abs(incRe));
  EXPECT_NEAR(im, incIm, 1e-9 + 1e-6 * std::abs(incIm));
}
}  // namespace
