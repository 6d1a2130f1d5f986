// VNA_17R's connection and status methods, the open's steps and their
// decisions (a second open closes the first link, a wrong model leaves the
// link closed, CloseVNA ends readiness), and the defaults of InitVar.
#include "remote_fixture.h"

#include <algorithm>

#include <thread>

#include "calibration/calkit.h"
#include "link/pointreaders.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "sweep/deembed.h"
#include "tests/faultproxy.h"

namespace {

struct SerialRow {
  const char* name;
  const char* record2;
  int32_t serial;
};

class OpenSerial : public RemoteTest, public ::testing::WithParamInterface<SerialRow> {};

TEST_P(OpenSerial, FndAnswersTheSerialOfIdentityBlock2) {
  inst().SetIdentityRecord(2, GetParam().record2);
  EXPECT_EQ(vna.FND(), GetParam().serial);
  EXPECT_EQ(RemoteInstrument().InstReady, GetParam().serial);
  EXPECT_EQ(Remote().ErrFlag, GetParam().serial <= 0);
  EXPECT_EQ(vna.GetInfo("ERRFLAG"), GetParam().serial <= 0 ? "Error" : "OK");
}

INSTANTIATE_TEST_SUITE_P(
    Remote, OpenSerial,
    ::testing::Values(SerialRow{"factory", "17R2300101", 101},
                      SerialRow{"fiveDigitsBeyond16Bits", "17R2354321", 54321},
                      SerialRow{"noNumber", "17R23ABCDE", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteTest, FndRunsTheOpenStepsInOrder) {
  Remote().RawMode = true;
  Senders().IFBWIndexSet = 3;  // the defaults come first and request index 0
  ASSERT_EQ(vna.FND(), 101);
  const std::vector<std::string> c = Commands();
  // Model check first, then the identity blocks, bandwidth, CW sweep off,
  // reset, free-running trigger and the last "H".
  std::vector<std::string> expected = {Bytes({'P', 11, 0, 0}), Bytes({'P', 11, 0, 0}),
                                       Bytes({'P', 11, 0, 11}), "V",
                                       Bytes({'Y', 'W', 0}), Bytes({'Y', '6', 0, 0x2A, 0xBA}), "H",
                                       Bytes({'Y', 'T', 0}), "H"};
  size_t at = 0;
  for (const std::string& cmd : c)
    if (at < expected.size() && cmd == expected[at]) ++at;
  EXPECT_EQ(at, expected.size()) << "missing from the order: " << ::testing::PrintToString(expected[at < expected.size() ? at : 0]);
  EXPECT_EQ(c.back(), "H");
  EXPECT_TRUE(Link().InstrumentConnected);
  EXPECT_FALSE(Remote().RawMode);
  EXPECT_EQ(Plan().FreqMax, 6.01e9);
  EXPECT_EQ(Remote().FreqMin, 300000);
  EXPECT_EQ(Plan().IFBWIndex, 0);
  EXPECT_FALSE(Plan().CWMode);
  EXPECT_EQ(inst().State().triggerMode, 0);
}

TEST_F(RemoteTest, FndOnAnotherModelShowsTheMessageAndLeavesTheLinkClosed) {
  inst().SetIdentityRecord(1, "KX52-86-17S");
  ui.backend.AnswerMsgBox(platform::ui::vbOK);
  EXPECT_EQ(vna.FND(), 0);
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{kWrongInstrumentText});
  EXPECT_FALSE(Link().InstrumentConnected);
  EXPECT_EQ(Plan().FreqMax, 6.01e9);
  EXPECT_EQ(vna.CloseVNA(), "Error");
  EXPECT_EQ(vna.InsDiag(), "Tests not performed");
  // The closed link lets the same instrument be opened again.
  EXPECT_EQ(vna.FNDSN(sim.SerialNumber()), 101);
}

TEST_F(RemoteTest, FndWithNothingAttachedAnswers0AndStillSetsTheRange) {
  NoDevices none;
  platform::SetDeviceProvider(&none);
  Plan().FreqMax = 0;
  EXPECT_EQ(vna.FND(), 0);
  EXPECT_FALSE(Link().InstrumentConnected);
  EXPECT_EQ(Plan().FreqMax, 6.01e9);
  EXPECT_EQ(Remote().FreqMin, 300000);
  EXPECT_EQ(vna.InsDiag(), "Tests not performed");
  EXPECT_EQ(vna.ResetErr(), "OK");
}

TEST_F(RemoteTest, FndsnOpensByUsbSerialWithoutTheModelCheck) {
  inst().SetIdentityRecord(1, "SOMETHING");
  EXPECT_EQ(vna.FNDSN("NOSUCHUNIT"), 0);
  EXPECT_EQ(vna.FNDSN(sim.SerialNumber()), 101);
  EXPECT_TRUE(ui.backend.Shown().empty());
}

// Faults of the cable during FND's reads (the model check, the identity
// blocks, the tables), from the fault proxy in front of the simulator: FND
// answers the serial number or 0 with a message, never another number or a
// wrong model, and the FND after it answers the serial number.
using CableFault = testfault::Fault;
// A fault in a counted read whose reply FND keeps (the identity blocks)
// shows the library's message and answers 0: a short block is never read
// as a number.
struct FndFaultRow {
  const char* name;
  CableFault fault;
  bool reported = false;
};
const FndFaultRow kFndFaults[] = {
    {"modelCheckInserted", testfault::Insert(2, "X", Bytes({'P', 11, 0, 0}))},
    // Short: asked once more, and the model found.
    {"modelCheckShort", testfault::Drop(3, 6, Bytes({'P', 11, 0, 0}))},
    {"serialBlockInserted", testfault::Insert(3, "9", Bytes({'P', 11, 0, 11})), true},
    {"serialBlockLost", testfault::Drop(3, 1, Bytes({'P', 11, 0, 11})), true},
    {"serialBlockShort", testfault::Drop(3, 6, Bytes({'P', 11, 0, 11})), true},
    {"lastBlockShort", testfault::Drop(3, 6, Bytes({'P', 11, 0, 154})), true},
    {"sensorTableInserted", testfault::Insert(10, "\x01", Bytes({'P', 100, 4, 0x7E}))},
};
class FndFaults : public RemoteTest, public ::testing::WithParamInterface<FndFaultRow> {};

TEST_P(FndFaults, AnswerTheSerialOrZeroAndTheNextFndTheSerial) {
  testfault::FaultProxy proxy(sim);
  platform::SetDeviceProvider(&proxy);
  ui.backend.AutoAcknowledgeOkOnly(true);
  proxy.Arm(GetParam().fault);
  const int32_t first = vna.FND();
  EXPECT_TRUE(proxy.Fired());
  EXPECT_TRUE(first == 101 || first == 0) << first;
  const std::vector<std::string> shown = ui.backend.ShownMessages();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string(kWrongInstrumentText)), 0);
  if (first == 0 || GetParam().reported) {
    EXPECT_FALSE(shown.empty());
  }
  if (GetParam().reported) {
    EXPECT_EQ(first, 0);
  }
  platform::clock::Advance(10000);
  EXPECT_EQ(vna.FND(), 101);
  EXPECT_EQ(vna.CloseVNA(), "OK");
}

INSTANTIATE_TEST_SUITE_P(Faults, FndFaults, ::testing::ValuesIn(kFndFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The hardware serial number is a counted read of eight bytes: short or
// shifted, it answers "0", never part of the number.
TEST_F(RemoteTest, HardwareSerialShortOrShiftedAnswersZero) {
  testfault::FaultProxy proxy(sim);
  platform::SetDeviceProvider(&proxy);
  ASSERT_EQ(vna.FND(), 101);
  const std::string request = Bytes({'P', 8, 0, 154});
  for (const CableFault& fault : {testfault::Drop(3, 2, request), testfault::Insert(3, "7", request)}) {
    proxy.Arm(fault);
    EXPECT_EQ(vna.GetInfo("HWSN"), "0");
    EXPECT_TRUE(proxy.Fired());
    platform::clock::Advance(10000);
    EXPECT_EQ(vna.GetInfo("HWSN"), "HW010101");
  }
}

TEST_F(RemoteTest, ASecondFndClosesTheFirstLink) {
  // The driver allows one handle per device: without closing, the second
  // open would not find the instrument.
  EXPECT_EQ(vna.FND(), 101);
  EXPECT_EQ(vna.FND(), 101);
  EXPECT_EQ(vna.CloseVNA(), "OK");
}

TEST_F(RemoteTest, CloseVnaTwiceAndBeforeAnyOpen) {
  EXPECT_EQ(vna.CloseVNA(), "Error");
  Found();
  EXPECT_EQ(vna.CloseVNA(), "OK");
  EXPECT_FALSE(Link().InstrumentConnected);
  EXPECT_EQ(RemoteInstrument().InstReady, 0);  // gated methods must not use the closed handle
  EXPECT_EQ(vna.CloseVNA(), "Error");
}

TEST_F(RemoteTest, StatusMethodsAnswerInEveryState) {
  EXPECT_EQ(vna.DLLVer(), "V1.10 Feb 2020");
  Remote().ErrFlag = true;
  EXPECT_EQ(vna.ResetErr(), "OK");
  EXPECT_FALSE(Remote().ErrFlag);
  Found();
  EXPECT_EQ(vna.DLLVer(), "V1.10 Feb 2020");
  bool shown = false;
  RemoteWindows().ShowSelfTest = [&] {
    shown = true;
    RemoteInstrument().DiagCompleted = true;
  };
  EXPECT_EQ(vna.InsDiag(), "Tests completed");
  EXPECT_TRUE(shown);
}

TEST_F(RemoteTest, InitVarSetsTheDefaultsAndLeavesTheRest) {
  RemoteState& r = Remote();
  RemoteInstrument().InstReady = 777;
  r.ErrFlag = true;
  r.RawMode = true;
  r.FreqMin = 1;
  Plan().FreqMax = 2;
  Cal().CalUnknownThru = true;
  Cal().Cal12Term = true;
  Cal().CalPlan.CalNumPoints = 55;
  CalKit().Kit1ShortL = 3e-12;
  CalKit().Kit1Koff = 0.5f;
  Cal().ErrorTerms[5][7] = 9;
  Cal().ErrorTerms[40][7] = 9;
  Deembedding().FixtureNet[fixture::kPort2 + fixture::S21Re][3] = 0.5;
  Deembedding().DeembedPort1 = true;
  Plan().CWMode = true;

  EXPECT_EQ(vna.InitVar(), "OK");
  EXPECT_TRUE(Commands().empty());  // no instrument talk

  EXPECT_EQ(RemoteInstrument().InstReady, 777);
  EXPECT_TRUE(r.ErrFlag);
  EXPECT_TRUE(r.RawMode);
  EXPECT_EQ(r.FreqMin, 1);
  EXPECT_EQ(Plan().FreqMax, 2);
  EXPECT_TRUE(Cal().CalUnknownThru);
  EXPECT_EQ(Cal().CalPlan.CalNumPoints, 55);
  EXPECT_EQ(CalKit().Kit1ShortL, 3e-12);
  EXPECT_EQ(Cal().ErrorTerms[40][7], 9);
  EXPECT_TRUE(Deembedding().DeembedPort1);

  EXPECT_EQ(Cal().ErrorTerms[5][7], 0);
  EXPECT_EQ(CalKit().Kit1Koff, 0);
  EXPECT_EQ(Deembedding().FixtureNet[fixture::kPort2 + fixture::S21Re][3], 1.0);
  EXPECT_EQ(Enhancement().EnhStore[0][10000], 1e-6);
  EXPECT_EQ(Enhancement().EnhStore[1][10000], 0);
  EXPECT_EQ(CorrectedData().S11Re[0], 1e-6);
  EXPECT_EQ(Cal().EnhancedIsolation, 1);
  EXPECT_EQ(vna.GetInfo("FREQPLAN"), "300000,6000000000,59997000,101,0");
  EXPECT_EQ(vna.GetInfo("AVERSET"), "1");
  EXPECT_EQ(vna.GetInfo("BWSET"), "140000");
  EXPECT_EQ(vna.GetInfo("CALTYPE"), "UnCal");  // U/T kept, but no two-port cal selects it
  EXPECT_EQ(vna.GetInfo("CALKIT1") + "/" + vna.GetInfo("CALKIT2"), "Default/Default");
  EXPECT_EQ(vna.GetInfo("KITSEX1") + "/" + vna.GetInfo("KITSEX2"), "Male/Female");
  EXPECT_EQ(Numbers(vna.GetInfo("KITC2")), (std::vector<double>{2.5e-15, 2.9e-25, -1e-35, 2.4e-46}));
  EXPECT_EQ(vna.GetInfo("CWMODE"), "False");
  EXPECT_EQ(vna.GetInfo("SYSZO"), "50");
}

TEST_F(RemoteTest, TwoClientThreadsKeepTheirOwnPlans) {
  // Two instruments, one per thread, each opened by its USB serial number.
  simulator::Simulator second;
  second.SetSerialNumber("KX5286B2");
  second.instrument().SetIdentityRecord(2, "17R2300202");
  struct Both : platform::FtDeviceProvider {
    simulator::Simulator* a;
    simulator::Simulator* b;
    std::unique_ptr<platform::FtDevice> Open(int by, const std::string& key, uint32_t* status) override {
      auto d = a->Open(by, key, status);
      return d ? std::move(d) : b->Open(by, key, status);
    }
  } both;
  both.a = &sim;
  both.b = &second;
  platform::SetDeviceProvider(&both);

  std::string planA, planB, serialB;
  auto client = [](const std::string& usb, int16_t bandwidth, int32_t points, std::string& plan,
                   std::string* sn) {
    platform::clock::VirtualScope clock{1000, 0};
    platform::ui::ScriptedScope ui;
    VNA_17R vna;
    if (vna.FNDSN(usb) <= 0) return;
    Plan().NumPoints = points;
    RemSetBandwidth(bandwidth);
    plan = vna.GetInfo("FREQPLAN") + "|" + vna.GetInfo("BWSET");
    if (sn) *sn = vna.GetInfo("SN");
    vna.CloseVNA();
  };
  std::thread a(client, sim.SerialNumber(), int16_t{2}, 51, std::ref(planA), nullptr);
  std::thread b(client, second.SerialNumber(), int16_t{6}, 201, std::ref(planB), &serialB);
  a.join();
  b.join();
  EXPECT_EQ(planA, "300000,6000000000,59997000,51,0|35000");
  EXPECT_EQ(planB, "300000,6000000000,59997000,201,0|1000");
  EXPECT_EQ(serialB, "202");
  // This thread's own apartment saw neither.
  EXPECT_EQ(Plan().NumPoints, 0);
  platform::SetDeviceProvider(&sim);
}

}  // namespace
