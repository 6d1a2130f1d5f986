// SigGen_01_vexa's methods on the generator simulator: finding and closing,
// CW output and phase with their checks, lock status, and the calls as a
// client makes them by name.
#include <sys/stat.h>
#include <unistd.h>

#include <QDialog>
#include <QLineEdit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/comobj.h"
#include "platform/formcontrols.h"
#include "platform/rterror.h"
#include "synthan_class_fixture.h"
#include "tests/watchdog.h"

namespace com = platform::com;

namespace {
std::string CallText(SigGen_01_vexa& o, const char* name, std::vector<com::Variant> args = {}) {
  return com::CallByName(o, name, args).ToText();
}
}  // namespace

TEST_F(SynthanClassTest, FndWithNothingAttachedAnswersZeroAndTheMethodsSayNotConnected) {
  gen.Unplug();
  EXPECT_EQ(vexa.FND(), 0);
  EXPECT_FALSE(Synthan().SigGenConnected);
  EXPECT_EQ(vexa.SetFrequency(com::Variant::R8(1000), com::Variant::R8(0)),
            "Error. No instrument connected.");
  EXPECT_EQ(vexa.CloseSigGen(), "Error. No instrument found.");
  EXPECT_EQ(vexa.GenOff(), "Error. No instrument found.");
  EXPECT_EQ(vexa.LockStatus(), "Error. No instrument connected.");
  EXPECT_EQ(vexa.ShowUI(), "Error. No instrument connected.");
  EXPECT_EQ(vexa.DLLVer(), "V1.0 Jan 2019");
  EXPECT_TRUE(Commands().empty());
}

struct ClassSerialRow {
  const char* name;
  const char* block;
  int32_t serial;
};

class SerialBlocks : public SynthanClassTest, public ::testing::WithParamInterface<ClassSerialRow> {};

// The serial is the leading number of block 2; without one the generator is
// still connected and answers 0. Serial numbers past 32767 are kept whole.
TEST_P(SerialBlocks, GiveTheSerialAndConnect) {
  SetSerialBlock(GetParam().block);
  EXPECT_EQ(vexa.FND(), GetParam().serial);
  EXPECT_TRUE(Synthan().SigGenConnected);
  EXPECT_EQ(Synthan().SigGenSerial, GetParam().serial);
  // The data load ran: a level word can be computed and the output set.
  EXPECT_EQ(vexa.SetFrequency(com::Variant::R8(1000), com::Variant::R8(0)), "OK");
}

INSTANTIATE_TEST_SUITE_P(
    Synthan, SerialBlocks,
    ::testing::Values(ClassSerialRow{"number", "20417", 20417}, ClassSerialRow{"leadingBlanks", "  417xyz", 417},
                      ClassSerialRow{"noNumber", "VS0000101", 0}, ClassSerialRow{"beyond16Bits", "123456", 123456}),
    [](const auto& info) { return std::string(info.param.name); });

// A second FND closes the handle of the first, which would otherwise hold
// the device; FNDSN opens by the USB serial number.
TEST_F(SynthanClassTest, FndAgainAndFndsnReopenTheOpenGenerator) {
  EXPECT_EQ(vexa.FND(), 20417);
  EXPECT_EQ(vexa.FND(), 20417);
  EXPECT_EQ(vexa.FNDSN(gen.SerialNumber()), 20417);
  EXPECT_EQ(vexa.FNDSN("NOSUCH"), 0);
  EXPECT_FALSE(Synthan().SigGenConnected);
  EXPECT_EQ(vexa.FNDSN(gen.SerialNumber()), 20417);
  EXPECT_EQ(vexa.CloseSigGen(), "OK");
  EXPECT_EQ(vexa.CloseSigGen(), "Error. No instrument found.");
}

// Unplugged during the identity read the generator shows "No Response"
// (Hardware Info); unplugged during the data load it has no level tables.
// Either way FND answers 0 and nothing is connected.
TEST_F(SynthanClassTest, UnplugDuringIdentityReadOrDataLoadLeavesNothingConnected) {
  bus.unplugAtBlock = 4;
  EXPECT_EQ(vexa.FND(), 0);
  EXPECT_FALSE(Synthan().SigGenConnected);
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "No Response");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Hardware Info");
  // Block 2 had been read: the blocks read so far are kept, not the serial.
  EXPECT_EQ(Synthan().SigGenSerial, 0);

  gen.Replug();
  bus.unplugAtBlock = 0;
  ui.backend.Clear();
  int events = 0;
  ui.backend.onDoEvents = [&] {
    if (++events == 5) gen.Unplug();
  };
  EXPECT_EQ(vexa.FND(), 0);
  ui.backend.onDoEvents = nullptr;
  EXPECT_FALSE(Synthan().SigGenConnected);
  EXPECT_EQ(vexa.SetFrequency(com::Variant::R8(1000), com::Variant::R8(0)),
            "Error. No instrument connected.");
}

struct ClassFrequencyRow {
  const char* name;
  double mhz;
  double dbm;
  const char* answer;
};

class FrequencyBounds : public SynthanClassTest, public ::testing::WithParamInterface<ClassFrequencyRow> {};

TEST_P(FrequencyBounds, AreCheckedBeforeAnythingIsSent) {
  const auto& r = GetParam();
  Found();
  EXPECT_EQ(vexa.SetFrequency(com::Variant::R8(r.mhz), com::Variant::R8(r.dbm)), r.answer);
  const auto commands = Commands();
  if (std::string(r.answer) != "OK") {
    EXPECT_TRUE(commands.empty());
    return;
  }
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].size(), 19u);
  EXPECT_EQ(commands[0].substr(0, 5), SigGenBytes({'W', 14, 0x01, 0xFC, 0x10}));
  EXPECT_EQ(commands[1], SigGenBytes({'Y', 'I', 0x01, 0xFC, 0x10}));
  EXPECT_EQ(gen.State().outputAddress, 130064u);
  const auto cw = gen.Cw();
  // Whole register words (10 Hz), tables in tenths of a dB (0.2 dB).
  EXPECT_NEAR(cw.fHz, r.mhz * 1e6, 10.0);
  EXPECT_NEAR(cw.secondHz, SigGenSecondFrequency(r.mhz * 1e6, 4.1e6), 10.0);
  // +17 dBm at 8.192 GHz is past what the generator's output can give; it
  // is sent as asked and comes out at the top of its range.
  if (r.mhz < 8000) {
    EXPECT_NEAR(cw.levelDbm, r.dbm, 0.2);
  }
  EXPECT_NEAR(cw.secondLevelDbm, 3.0, 0.2);
  EXPECT_EQ(SigGenModes().CwFrequency, r.mhz * 1e6);
}

INSTANTIATE_TEST_SUITE_P(
    Synthan, FrequencyBounds,
    ::testing::Values(ClassFrequencyRow{"lowestEdges", 0.3, -25, "OK"},
                      ClassFrequencyRow{"highestEdges", 8192, 17, "OK"},
                      ClassFrequencyRow{"middle", 1000, 0, "OK"},
                      ClassFrequencyRow{"aboveTop", 8192.001, 0, "Error. Invalid frequency."},
                      ClassFrequencyRow{"belowBottom", 0.2999, 0, "Error. Invalid frequency."},
                      ClassFrequencyRow{"levelTooHigh", 1000, 17.5, "Error. Invalid power."},
                      ClassFrequencyRow{"levelTooLow", 1000, -25.1, "Error. Invalid power."},
                      ClassFrequencyRow{"levelNaN", 1000, std::nan(""), "Error. Invalid power."},
                      ClassFrequencyRow{"levelInfinite", 1000, INFINITY, "Error. Invalid power."},
                      ClassFrequencyRow{"frequencyNaN", std::nan(""), 0, "Error. Invalid frequency."},
                      ClassFrequencyRow{"frequencyMinusInfinite", -INFINITY, 0,
                                        "Error. Invalid frequency."}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClassPhaseRow {
  const char* name;
  double mhz;
  double degrees;
  int word;
};

class PhaseWords : public SynthanClassTest, public ::testing::WithParamInterface<ClassPhaseRow> {};

TEST_P(PhaseWords, FollowTheBandOfTheCwFrequency) {
  const auto& r = GetParam();
  Found();
  ASSERT_EQ(vexa.SetFrequency(com::Variant::R8(r.mhz), com::Variant::R8(0)), "OK");
  gen.ClearLog();
  EXPECT_EQ(vexa.SetPhase(com::Variant::R8(r.degrees)), "OK");
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0], SigGenBytes({'Y', 'Q', r.word / 256, r.word % 256}));
  EXPECT_EQ(gen.State().phaseWord, r.word);
}

INSTANTIATE_TEST_SUITE_P(
    Synthan, PhaseWords,
    ::testing::Values(ClassPhaseRow{"below125MHzUndivided", 100, 90, 0x1000},
                      // 4096 / 50 = 81.92, rounded to 82.
                      ClassPhaseRow{"at1000MHzDividedBy50", 1000, 90, 0x52},
                      ClassPhaseRow{"above360IsFullCircle", 100, 400, 0x4000},
                      // Taken round the circle: -90 is 270 degrees.
                      ClassPhaseRow{"negativeModulo360", 100, -90, 0x3000},
                      // 4096 / 6.25 = 655.36 at the 125 MHz band edge.
                      ClassPhaseRow{"at125MHzDividedBy6p25", 125, 90, 655}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SynthanClassTest, PhaseBeforeAnyFrequencyAnswersFrequencyNotSetWithTheNumber) {
  Found();
  EXPECT_EQ(vexa.SetPhase(com::Variant::R8(90)), "Error. Frequency not set.0");
  EXPECT_TRUE(Commands().empty());
}

// A write that fails even after its retry is no success: Tavrin's LO
// selection counts only "OK".
TEST_F(SynthanClassTest, WritesLostAfterTheirRetryAnswerTheNoGeneratorTexts) {
  Found();
  ASSERT_EQ(vexa.SetFrequency(com::Variant::R8(100), com::Variant::R8(0)), "OK");
  ASSERT_EQ(vexa.SetFreqPlan(com::Variant::R8(1000), com::Variant::R8(1), com::Variant::I4(3),
                             com::Variant::I4(100), com::Variant::R4(0)),
            "OK");
  gen.Unplug();
  EXPECT_EQ(vexa.GoFreqSweep(), "Error. No instrument connected.");
  EXPECT_EQ(vexa.SetFrequency(com::Variant::R8(1000), com::Variant::R8(0)),
            "Error. No instrument connected.");
  EXPECT_EQ(vexa.SetPhase(com::Variant::R8(90)), "Error. No instrument connected.");
  EXPECT_EQ(vexa.GenOff(), "Error. No instrument found.");
  // Unplugged is still "connected" until CloseSigGen.
  EXPECT_TRUE(Synthan().SigGenConnected);
}

struct ClassLockRow {
  const char* name;
  int byte;  // -1: no reply
  const char* text;
};

class LockTexts : public SynthanClassTest, public ::testing::WithParamInterface<ClassLockRow> {};

TEST_P(LockTexts, NameTheLoopsThatAreUnlocked) {
  Found();
  if (GetParam().byte < 0)
    gen.DropReplies(1);
  else
    gen.SetLockByte(GetParam().byte);
  EXPECT_EQ(vexa.LockStatus(), GetParam().text);
  EXPECT_EQ(Commands().front(), "Y9");
}

INSTANTIATE_TEST_SUITE_P(
    Synthan, LockTexts,
    ::testing::Values(ClassLockRow{"locked", 0, "Locked"}, ClassLockRow{"pll", 1, "Unlocked!"},
                      ClassLockRow{"agc", 4, "AGC unlocked!"}, ClassLockRow{"both", 5, "PLL and AGC Unlocked!"},
                      // Only bits 0 and 2 count.
                      ClassLockRow{"otherBitsMasked", 0xFA, "Locked"}, ClassLockRow{"allBits", 0xFF, "PLL and AGC Unlocked!"},
                      ClassLockRow{"noReply", -1, "Unknown"}),
    [](const auto& info) { return std::string(info.param.name); });

// Called by name as a client does: member ids from 0x60030000, numeric text
// converts, other text is a type mismatch with no status text.
TEST_F(SynthanClassTest, CallsByNameConvertTheirArgumentsAsAutomationDoes) {
  EXPECT_EQ(vexa.IdOfName("setfrequency"), 0x60030005);
  EXPECT_EQ(vexa.IdOfName("LockStatus"), 0x6003000C);
  EXPECT_EQ(vexa.IdOfName("SetSigGen"), 0x6003000D);
  EXPECT_EQ(vexa.IdOfName("SetCWmode"), std::nullopt);
  EXPECT_EQ(CallText(vexa, "DLLVer"), "V1.0 Jan 2019");
  EXPECT_EQ(com::CallByName(vexa, "FND").ToI4(), 20417);
  EXPECT_EQ(CallText(vexa, "SetFrequency", {com::Variant::Text("1000"), com::Variant::I2(5)}), "OK");
  gen.ClearLog();
  try {
    CallText(vexa, "SetFrequency", {com::Variant::Text("1 GHz"), com::Variant::I2(0)});
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrTypeMismatch);
  }
  EXPECT_TRUE(Commands().empty());
  try {
    CallText(vexa, "SetPhase");
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), com::kErrArgCount);
  }
}

// A linear plan, then the sweep: the generator steps through the plan's
// points at the dwell asked for. ClearFPlan resets the display only.
TEST_F(SynthanClassTest, LinearPlanThenSweepRunsThePlanAtItsDwell) {
  Found();
  EXPECT_EQ(vexa.GoFreqSweep(), "Error. No freq plan.");
  EXPECT_EQ(vexa.SetFreqPlan(com::Variant::R8(1000), com::Variant::R8(10), com::Variant::I4(11),
                             com::Variant::I4(200), com::Variant::R4(0)),
            "OK");
  EXPECT_TRUE(SynthanPlan().FreqPlanValid);
  gen.ClearLog();
  EXPECT_EQ(vexa.GoFreqSweep(), "OK");
  EXPECT_EQ(gen.State().table, "YB");
  EXPECT_EQ(gen.State().tableStart, 1024u);
  EXPECT_EQ(gen.State().tableCount, 11);
  EXPECT_EQ(gen.State().tableDwellUs, 200);
  EXPECT_NEAR(gen.PointAt(1024).fHz, 1000e6, 10.0);
  EXPECT_NEAR(gen.PointAt(1024 + 14 * 10).fHz, 1100e6, 10.0);

  EXPECT_EQ(vexa.ClearFPlan(), "OK");
  EXPECT_EQ(SigGenWindow().Text8->text().toStdString(), "1000.000");
  EXPECT_EQ(vexa.GoFreqSweep(), "OK");

  EXPECT_EQ(vexa.SetFreqPlan(com::Variant::R8(1000), com::Variant::R8(10), com::Variant::I4(0),
                             com::Variant::I4(200), com::Variant::R4(0)),
            "Error. Invalid # pts.");
  EXPECT_FALSE(SynthanPlan().FreqPlanValid);
  EXPECT_EQ(vexa.GoFreqSweep(), "Error. No freq plan.");
}

// A read that fails, for whatever reason, leaves the plan in force to sweep.
TEST_F(SynthanClassTest, PlanFileByNameIsShownAndSweptAndAFailedReadKeepsThePlan) {
  char pattern[] = "/tmp/synthanplanXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string drive = pattern;
  setenv("KX52_DRIVE_C", drive.c_str(), 1);
  std::ofstream(drive + "/plan.dat", std::ios::binary)
      << "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n-5\r\n[DWELL]\r\n150\r\n[PLAN]\r\n1,500\r\n2,700\r\n3,2500\r\n";
  Found();
  EXPECT_EQ(vexa.ReadFplan("C:\\plan.dat"), "OK");
  EXPECT_TRUE(SynthanPlan().FreqPlanValid);
  FreqGen2& w = SigGenWindow();
  EXPECT_EQ(w.Text8->text().toStdString(), "500.000");
  EXPECT_EQ(w.Text9->text().toStdString(), "2500.000");
  EXPECT_TRUE(w.Check1->isChecked());
  EXPECT_EQ(vexa.GoFreqSweep(), "OK");
  EXPECT_EQ(gen.State().tableCount, 3);
  EXPECT_EQ(gen.State().tableDwellUs, 150);
  EXPECT_NEAR(gen.PointAt(1024 + 28).fHz, 2500e6, 10.0);
  EXPECT_NEAR(gen.PointAt(1024 + 28).levelDbm, -5.0, 0.2);

  EXPECT_EQ(vexa.ReadFplan("C:\\missing.dat"), "Error reading file.");
  // What has no end or may never answer is refused at once.
  ASSERT_EQ(::mkfifo((drive + "/pipe.dat").c_str(), 0600), 0);
  for (const char* name : {"/dev/zero", "C:\\pipe.dat"}) {
    kxtest::Watchdog dog(std::chrono::seconds(1), std::string("ReadFplan(") + name + ")");
    EXPECT_EQ(vexa.ReadFplan(name), "Error reading file.") << name;
  }
  const std::string shown = ui.backend.ShownMessages().back();
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "Error reading freq sweep plan.");
  EXPECT_NE(shown.find("pipe.dat\": a FIFO"), std::string::npos) << shown;
  // Refused for a value, of another kind, of one row.
  std::ofstream(drive + "/nan.dat", std::ios::binary)
      << "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n0\r\n[PLAN]\r\n1,900\r\n2,NaN\r\n";
  std::ofstream(drive + "/level.dat", std::ios::binary) << "[LEVELSWEEP]\r\n[PLAN]\r\n1,900\r\n2,1000\r\n";
  std::ofstream(drive + "/one.dat", std::ios::binary) << "[FREQUENCYSWEEP]\r\n[PLAN]\r\n1,900\r\n";
  for (const char* name : {"C:\\nan.dat", "C:\\level.dat", "C:\\one.dat"})
    EXPECT_EQ(vexa.ReadFplan(name), "Error reading file.") << name;
  EXPECT_NE(ui.backend.ShownMessages().at(ui.backend.ShownMessages().size() - 2).find("nan.dat, line 6)"),
            std::string::npos);
  EXPECT_TRUE(SynthanPlan().FreqPlanValid);
  EXPECT_EQ(SynthanPlan().PlanPointCount, 3);
  EXPECT_EQ(SynthanPlan().PlanLevel, -5);
  EXPECT_EQ(vexa.GoFreqSweep(), "OK");
  EXPECT_EQ(gen.State().tableCount, 3);
  EXPECT_EQ(gen.State().tableDwellUs, 150);
  EXPECT_NEAR(gen.PointAt(1024 + 28).fHz, 2500e6, 10.0);
  unsetenv("KX52_DRIVE_C");
  std::filesystem::remove_all(drive);
}

// A plan whose band-change table does not fit is cut in the generator, so
// its sweep would run the points past the cut in the wrong band: the read is
// a failure and no sweep starts on it.
TEST_F(SynthanClassTest, PlanFileWithTooManyBandChangesIsRefused) {
  char pattern[] = "/tmp/synthanplanXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string drive = pattern;
  setenv("KX52_DRIVE_C", drive.c_str(), 1);
  std::string rows;
  for (int i = 1; i <= 600; ++i) rows += std::to_string(i) + (i % 2 ? ",500\r\n" : ",2500\r\n");
  std::ofstream(drive + "/bands.dat", std::ios::binary)
      << "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n0\r\n[DWELL]\r\n100\r\n[PLAN]\r\n" << rows;
  Found();
  EXPECT_EQ(vexa.ReadFplan("C:\\bands.dat"), "Error reading file.");
  EXPECT_EQ(ui.backend.ShownMessages(),
            std::vector<std::string>{"Error generating sweep plan. Too many band changes."});
  EXPECT_FALSE(SynthanPlan().FreqPlanValid);
  EXPECT_EQ(vexa.GoFreqSweep(), "Error. No freq plan.");
  unsetenv("KX52_DRIVE_C");
  std::filesystem::remove_all(drive);
}

// The end of a linear plan is tested one step beyond its last point.
TEST_F(SynthanClassTest, LinearPlanEndTestedOneStepBeyondTheLastPoint) {
  Found();
  EXPECT_EQ(vexa.SetFreqPlan(com::Variant::R8(8000), com::Variant::R8(10), com::Variant::I4(20),
                             com::Variant::I4(100), com::Variant::R4(0)),
            "Error. End freq > 8192 MHz.");
  EXPECT_FALSE(SynthanPlan().FreqPlanValid);
  EXPECT_EQ(vexa.SetFreqPlan(com::Variant::R8(8000), com::Variant::R8(10), com::Variant::I4(19),
                             com::Variant::I4(100), com::Variant::R4(0)),
            "OK");
}

// The phase word is divided for the band the output is in: after a CW set by
// the "CW" mode at 1000 MHz, 90 degrees is 4096 / 50, not the undivided word
// of the 100 MHz set before it.
TEST_F(SynthanClassTest, PhaseAfterTheCwModeFollowsItsFrequency) {
  Found();
  ASSERT_EQ(vexa.SetFrequency(com::Variant::R8(100), com::Variant::R8(0)), "OK");
  ASSERT_EQ(vexa.SetSigGen(com::Variant::Text("CW"), com::Variant::R8(1000), com::Variant::R8(0),
                           com::Variant::R8(0), com::Variant::R8(0), com::Variant::R8(0)),
            "OK");
  gen.ClearLog();
  EXPECT_EQ(vexa.SetPhase(com::Variant::R8(90)), "OK");
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0], SigGenBytes({'Y', 'Q', 0x00, 0x52}));
}

// ClearFPlan does not ask for a connection: without a generator it still
// answers "OK" (the window's search is cancelled) and keeps the plan flag.
TEST_F(SynthanClassTest, ClearFPlanWithoutAGeneratorAnswersOk) {
  gen.Unplug();
  SynthanPlan().FreqPlanValid = true;
  ui.backend.AnswerMsgBox(platform::ui::vbCancel);
  EXPECT_EQ(vexa.ClearFPlan(), "OK");
  EXPECT_TRUE(SynthanPlan().FreqPlanValid);
  EXPECT_TRUE(Commands().empty());
}

// ShowUI shows the window modally; the load it causes starts from a cleared
// plan, while a window loaded by an earlier call keeps what was set.
TEST_F(SynthanClassTest, ShowUiLoadsTheWindowWithAClearedPlanAndShowsItModally) {
  Found();
  int shown = 0;
  platform::controls::ModalWindowHost().ShowModal = [&](QDialog& d) {
    ++shown;
    EXPECT_EQ(d.objectName().toStdString(), "FreqGen2");
  };
  SynthanPlan().FreqPlanValid = true;  // a plan the apartment had before its window
  SynthanPlan().PlanPointCount = 5;
  EXPECT_EQ(vexa.ShowUI(), "OK");
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(SynthanPlan().FreqPlanValid);
  EXPECT_EQ(vexa.GoFreqSweep(), "Error. No freq plan.");
  ASSERT_EQ(vexa.SetFreqPlan(com::Variant::R8(1000), com::Variant::R8(1), com::Variant::I4(3),
                             com::Variant::I4(100), com::Variant::R4(0)),
            "OK");
  EXPECT_EQ(vexa.ShowUI(), "OK");
  EXPECT_TRUE(SynthanPlan().FreqPlanValid);
  EXPECT_EQ(vexa.GoFreqSweep(), "OK");
  platform::controls::ModalWindowHost().ShowModal = nullptr;
}

namespace {
// A box Synthan shows without a title of its own carries Synthan's name, not
// that of the library or program that started the process's windows; a box
// with its own title keeps it.
TEST_F(SynthanClassTest, BoxesWithoutATitleOfTheirOwnAreTitledSynthan) {
  Found();
  std::vector<platform::com::Variant> args{platform::com::Variant::Text("C:\\no such plan.dat")};
  EXPECT_EQ(vexa.Invoke(*vexa.IdOfName("ReadFplan"), args).ToText(), "Error reading file.");
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  const std::string& shown = ui.backend.Shown()[0].prompt;
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "Error reading freq sweep plan.");
  EXPECT_NE(shown.find("no such plan.dat"), std::string::npos) << shown;
  EXPECT_EQ(ui.backend.Shown()[0].title, kSigGenCaption);
  EXPECT_EQ(std::string(kSigGenCaption), "Synthan");
  // Outside the class's calls the program's own title is left to the back end.
  platform::ui::MsgBox("x");
  EXPECT_EQ(ui.backend.Shown().back().title, "");
}
}  // namespace
