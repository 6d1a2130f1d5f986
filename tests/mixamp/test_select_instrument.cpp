// Apply, Set, Close and the options of SelectInstrument with every LO source
// and both meter kinds, through the fake instruments on the transports.
#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "instruments_fixture.h"
#include "link/link.h"
#include "platform/formcontrols.h"

namespace selectinstrument {
namespace {

using Strings = std::vector<std::string>;

struct LoRow {
  const char* name;
  int row;
  const char* kind;
  const char* id;
  double minHz, maxHz;
  float maxDbm, minDbm;
  const char* found;  // Text1 after the search
};

class ApplyLoRow : public InstrumentsTest, public testing::WithParamInterface<LoRow> {};

// Each row found and opened, with the internal meter: its range and levels
// copied, both flags ready, Apply painted as done, the hourglass put back.
TEST_P(ApplyLoRow, FindsTheSourceAndCopiesTheRow) {
  const LoRow& r = GetParam();
  Apply(r.row, kInternal);
  EXPECT_EQ(Messages(), Strings{kRemember});
  EXPECT_EQ(S().LOSourceKind, r.kind);
  EXPECT_EQ(S().LOSourceId, r.id);
  EXPECT_EQ(S().LOMinFreq, r.minHz);
  EXPECT_EQ(S().LOMaxFreq, r.maxHz);
  EXPECT_EQ(S().LOMaxLevel, r.maxDbm);
  EXPECT_EQ(S().LOMinLevel, r.minDbm);
  EXPECT_EQ(S().LOSourceFound, -1);
  EXPECT_EQ(S().LOSourceConnected, -1);
  EXPECT_EQ(S().PowerMeterKind, "Internal");
  EXPECT_EQ(w->Get_PwrMeter_adrs(), "Internal");
  EXPECT_EQ(w->Text2->text(), "Internal");
  EXPECT_EQ(Text1(), r.found);
  EXPECT_EQ(platform::controls::BackColour(*w->Command1), DisplayColours().ButtonActiveColour);
  EXPECT_EQ(ui.backend.PointerChanges(), (std::vector<int>{platform::ui::vbHourglass, platform::ui::vbDefault}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ApplyLoRow,
    testing::Values(
        LoRow{"Ssg15gHigh", 0, "DLL", "SSG-15G-RC", 50e6, 15e9, 16, -35, "SSG-15G-RC, SN:11910250031"},
        LoRow{"Ssg15gLow", 1, "DLL", "SSG-15G-RC", 10e6, 50e6, 8, -35, "SSG-15G-RC, SN:11910250031"},
        LoRow{"Ssg6001", 2, "DLL", "SSG-6001RC", 1e6, 6e9, 15, -35, "SSG-6001RC, SN:11910250031"},
        LoRow{"Ssg6000", 3, "DLL", "SSG-6000RC", 25e6, 6e9, 14, -35, "SSG-6000RC, SN:11910250031"},
        LoRow{"SerialTgr6000", 5, "USB_COM", "TGR6000", 10e6, 6e9, 7, -35, "TGR6000 (USB COM port)"},
        LoRow{"GpibTgr6000", 6, "GPIB", "TGR6000", 10e6, 6e9, 7, -35, "TGR6000 (GPIB address = 11)"}));

struct Missing {
  const char* name;
  int row;
  std::function<void(InstrumentsTest&)> arrange;
  Strings messages;
};
class ApplyLoMissing : public InstrumentsTest, public testing::WithParamInterface<Missing> {};

const char kTgrMessage[] =
    "TGR6000 not found. This needs to be on a COMM port between 1 and 16. See the Device Manager, under the "
    "Ports (COM & LPT) entry. You can manually change the port by right clicking on the entry to see "
    "properties and going to the advanced menu";

// A search that fails leaves both flags 0, Text1 "--", Apply not done, and
// never looks at the meter.
TEST_P(ApplyLoMissing, ReportsAndLeavesNothingOpen) {
  const Missing& m = GetParam();
  platform::gpib::LinuxGpibBus noLibrary("libkx-no-such-gpib.so.0");
  if (std::string(m.name) == "GpibLibraryMissing") platform::gpib::SetBus(&noLibrary);
  if (m.arrange) m.arrange(*this);
  Apply(m.row, kInternal);
  EXPECT_EQ(Messages(), m.messages);
  EXPECT_EQ(S().LOSourceFound, 0);
  EXPECT_EQ(S().LOSourceConnected, 0);
  EXPECT_EQ(Text1(), "--");
  EXPECT_EQ(w->Text2->text(), "--");
  EXPECT_EQ(platform::controls::BackColour(*w->Command1), DisplayColours().ButtonColour);
  EXPECT_EQ(ui.backend.PointerChanges().back(), platform::ui::vbDefault);
  EXPECT_EQ(w->SetLOSigGen(1e9, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyLoMissing,
    testing::Values(
        Missing{"VexaNotFound", 4, [](InstrumentsTest& t) { t.gens.vexaSerial = 0; },
                {kNoLo}},
        Missing{"VexaNotRegistered", 4, [](InstrumentsTest&) { simulator::UnregisterFakeGenerators(); },
                {kDllErrorText, kNoLo}},
        Missing{"VexaRaises", 4, [](InstrumentsTest& t) { t.gens.vexaThrows = true; },
                {kDllErrorText, kNoLo}},
        Missing{"VendorNotConnected", 2,
                [](InstrumentsTest& t) { t.gens.vendorPresent = false; }, {kNoLo}},
        Missing{"VendorNotRegistered", 0, [](InstrumentsTest&) { simulator::UnregisterFakeGenerators(); },
                {kDllErrorText, kNoLo}},
        Missing{"GpibWrongIdentity", 6,
                [](InstrumentsTest& t) {
                  t.bus.Attach(11, [](std::string_view l) {
                    return l == "*IDN?" ? std::string("ROHDE&SCHWARZ,SMB100A,1234") : std::string();
                  });
                },
                {kNoLo}},
        Missing{"GpibNobodyAtAddress", 6, [](InstrumentsTest& t) { t.w->Set_LO_GPIB_Add(12); }, {kNoLo}},
        Missing{"GpibLibraryMissing", 6, nullptr, {kIoErrorText, kNoLo}},
        Missing{"NoSerialPort", 5,
                [](InstrumentsTest& t) { t.ports = simulator::FakeSerialPorts(); },
                {kTgrMessage, kNoLo}}),
    [](const testing::TestParamInfo<Missing>& i) { return std::string(i.param.name); });

// Every source and meter name shows whole: the lists are as wide as their
// longest entry, with no horizontal scroll bar.
TEST_F(InstrumentsTest, ListsShowTheirLongestEntryWhole) {
  w->show();
  QCoreApplication::processEvents();
  for (QListWidget* list : {w->List1, w->List2}) {
    SCOPED_TRACE(list->objectName().toStdString());
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
      widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->item(i)->text()));
    EXPECT_GE(list->viewport()->width(), widest);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  }
  w->hide();
}

TEST_F(InstrumentsTest, ApplyInDemoModeDoesNothing) {
  Link().DemoActive = true;
  Apply(6, kInternal);
  w->Text3->setText("700");
  w->Command3_Click();
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_TRUE(ui.backend.PointerChanges().empty());
  EXPECT_EQ(S().LOSourceKind, "");
  EXPECT_EQ(S().LOSourceFound, 0);
  EXPECT_TRUE(bus.DevCalls().empty());
  EXPECT_TRUE(gens.calls.empty());
  Link().DemoActive = false;
}

TEST_F(InstrumentsTest, ApplyWithoutRowsStopsAtTheFirstMissing) {
  Apply(-1, kInternal);
  EXPECT_EQ(Messages(), Strings{"No LO signal source selected. Aborting"});
  EXPECT_EQ(S().PowerMeterKind, "");  // the meter list was not read
  EXPECT_TRUE(bus.DevCalls().empty());
  ui.backend.Clear();
  Apply(6, -1);
  EXPECT_EQ(Messages(), Strings{"No power meter selected"});
  EXPECT_EQ(S().LOSourceId, "TGR6000");
  EXPECT_EQ(S().LOSourceConnected, 0);
  EXPECT_TRUE(bus.DevCalls().empty());
}

// The window as the operator sees it: the lists take keyboard focus (Tab
// into the LO list, then the meter list) and the operator picks only a meter.
// Focus makes a list's first row current; that is no choice of a source.
TEST_F(InstrumentsTest, FocusedListsWithoutAPickedSourceAbort) {
  w->show();
  w->activateWindow();
  QApplication::processEvents();
  w->List1->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  w->List2->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(w->List1->currentRow(), 0);  // what the focus did
  w->List2->setCurrentRow(kInternal);
  w->Command1->click();
  EXPECT_EQ(Messages(), Strings{"No LO signal source selected. Aborting"});
  EXPECT_EQ(S().LOSourceKind, "");
  EXPECT_EQ(S().LOSourceConnected, 0);
  EXPECT_TRUE(gens.calls.empty());
  // A picked row is used as before.
  ui.backend.Clear();
  w->List1->setCurrentRow(6);
  w->Command1->click();
  EXPECT_EQ(S().LOSourceId, "TGR6000");
  EXPECT_EQ(S().LOSourceFound, -1);
  w->hide();
}

// The Keysight U2000 row finds the sensor: the set-up in order, its name
// shown and kept as the address, the 2 s open time-out.
TEST_F(InstrumentsTest, UsbSensorFoundAndSetUp) {
  Apply(4, 3);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(S().LOSourceConnected, -1);
  const std::string name = "USB0::0x2A8D::0x2B18::MY57200145::INSTR";
  EXPECT_EQ(w->Text2->text().toStdString(), name);
  EXPECT_EQ(w->Get_PwrMeter_adrs(), name);
  EXPECT_EQ(visa.writes, (Strings{"SYST:PRES DEF", "CONF:POW:AC DEF,2,(@1)", "INIT:CONT OFF", "CONF DEF 3 (@1)",
                                  "SENS:MRATE FAST", "*IDN?"}));
  EXPECT_EQ(visa.timeouts, std::vector<uint32_t>{2000});
}

// An Agilent row's pattern misses the Keysight sensor: the LO stays found,
// so the trial Set still drives it, while the mixer windows would refuse.
TEST_F(InstrumentsTest, FoundLoWithoutMeterStillSets) {
  Apply(4, 1);
  EXPECT_EQ(Messages(), Strings{kNoMeter});
  EXPECT_EQ(S().LOSourceFound, -1);
  EXPECT_EQ(S().LOSourceConnected, 0);
  EXPECT_EQ(platform::controls::BackColour(*w->Command1), DisplayColours().ButtonColour);
  w->Text3->setText("2100.5");
  w->Text4->setText("-3");
  w->Command3_Click();
  EXPECT_EQ(inst.CurrentExternalLo().fHz, 2100.5e6);
  EXPECT_EQ(inst.CurrentExternalLo().levelDbm, -3);
  EXPECT_TRUE(inst.CurrentExternalLo().on);
}

TEST_F(InstrumentsTest, VisaFailureIsReportedAsIoLibrary) {
  visa.failFind = true;
  Apply(4, 3);
  EXPECT_EQ(Messages(), (Strings{kIoErrorText, kNoMeter}));
  EXPECT_EQ(S().LOSourceConnected, 0);
}

TEST_F(InstrumentsTest, SetWithoutSourceSaysSo) {
  w->Command3_Click();
  EXPECT_EQ(Messages(), Strings{"No source selected."});
  EXPECT_TRUE(gens.calls.empty());
}

// Each Apply releases the previous source first, by its own transport.
TEST_F(InstrumentsTest, ApplyClosesThePreviousSource) {
  Apply(4, kInternal);
  Apply(2, kInternal);
  Apply(6, kInternal);
  Apply(6, kInternal);
  EXPECT_EQ(gens.calls, (Strings{"FND", "CloseSigGen", "Connect", "Read_SN", "PowerOn", "PowerOff", "Disconnect"}));
  EXPECT_EQ(bus.LocalCalls(), 1);
  EXPECT_EQ(w->CloseLOSigGen(), -1);  // GPIB: returned to local, answers -1
}

// The GPIB search's exact traffic: the device opened at the address, the
// identity asked, then 500 MHz (written with its leading blank) and +7 dBm.
TEST_F(InstrumentsTest, GpibSearchTraffic) {
  Apply(6, kInternal);
  ASSERT_EQ(bus.DevCalls().size(), 1u);
  const auto& d = bus.DevCalls()[0];
  EXPECT_EQ((std::vector<int>{d.board, d.pad, d.sad, d.tmo, d.eot, d.eos}), (std::vector<int>{0, 11, 0, 11, 1, 0}));
  EXPECT_EQ(bus.Writes(11), (Strings{"*CLS\n", "*IDN?\n", "FREQ  500\n", "DBMLEV 7\n", "RFON\n"}));
  EXPECT_EQ(inst.CurrentExternalLo().fHz, 500e6);
  EXPECT_EQ(inst.CurrentExternalLo().levelDbm, 7);
  EXPECT_TRUE(inst.CurrentExternalLo().on);
  EXPECT_EQ(w->SetLOSigGen(1234.5e6, -2.5), -1);  // nothing is read back
  const Strings writes = bus.Writes(11);
  EXPECT_EQ(Strings(writes.end() - 3, writes.end()), (Strings{"FREQ 1234.5\n", "DBMLEV -2.5\n", "RFON\n"}));
  EXPECT_EQ(gpibSource.FrequencyMHz(), 1234.5);
}

// COM1 and COM2 do not open, COM4 answers as another instrument: the
// source on COM3 is found, stays open, and the search stops there.
TEST_F(InstrumentsTest, SerialSourceOnCom3) {
  ports.Attach(4, [](std::string_view) { return std::string("THURLBY THANDAR,TG5011,1,1"); });
  EXPECT_EQ(w->ComPort_find("TGR6000"), 3);
  EXPECT_EQ(w->SerialPrt, 3);
  EXPECT_EQ(Text1(), "TGR6000 (USB COM port)");
  EXPECT_EQ(ports.Opened(), std::vector<int>{3});
  EXPECT_EQ(ports.Written(3), "*IDN?\n");
  EXPECT_TRUE(ports.Dtr(3));
  EXPECT_TRUE(ports.Rts(3));
  EXPECT_EQ(ports.LastSettings().baud, 9600);
  EXPECT_TRUE(w->MSComm1.PortOpen());
  EXPECT_EQ(w->MSComm1.CommPort(), 3);
}

TEST_F(InstrumentsTest, SerialPortWithOtherIdentityShowsError) {
  ports = simulator::FakeSerialPorts();
  ports.Attach(2, [](std::string_view) { return std::string("THURLBY THANDAR,TG5011,1,1"); });
  EXPECT_EQ(w->ComPort_find("TGR6000"), 0);
  EXPECT_EQ(w->SerialPrt, 0);
  EXPECT_EQ(Text1(), "Error");
  ports.Attach(7, serialSource.Handler());
  EXPECT_EQ(w->ComPort_find("TGR6000"), 7);
  EXPECT_EQ(ports.Opened(), (std::vector<int>{2, 2, 7}));
}

// The serial set is one write of all three commands; a closed port is
// reopened on SerialPrt first.
TEST_F(InstrumentsTest, SerialSetIsOneWrite) {
  Apply(5, kInternal);
  const int before = ports.WriteCount(3);
  const std::string sent = ports.Written(3);
  w->MSComm1.SetPortOpen(false);
  EXPECT_EQ(w->SetLOSigGen(1234.5e6, -3), 1);
  EXPECT_EQ(ports.WriteCount(3), before + 1);
  EXPECT_EQ(ports.Written(3).substr(sent.size()), "FREQ 1234.5\nDBMLEV -3\nRFON\n");
  EXPECT_EQ(inst.CurrentExternalLo().fHz, 1234.5e6);
  EXPECT_TRUE(inst.CurrentExternalLo().on);
}

// The pace of SetLOSigGen on the virtual clock, with the LO option of 150 ms
// where the transport adds it.
struct Pace {
  const char* name;
  int row;
  int32_t option;
  uint32_t ms;
  int16_t answer;
};
class SetPace : public InstrumentsTest, public testing::WithParamInterface<Pace> {};
TEST_P(SetPace, WaitsTheSourcesSettlingTime) {
  const Pace& p = GetParam();
  Apply(p.row, kInternal);
  if (p.option) {
    ui.backend.AnswerInput(std::to_string(p.option));
    w->LOSourceDelay_Click();
  }
  const uint32_t t0 = platform::clock::Now();
  EXPECT_EQ(w->SetLOSigGen(3e9, 5), p.answer);
  EXPECT_EQ(platform::clock::Elapsed(t0), p.ms);
  EXPECT_EQ(inst.CurrentExternalLo().fHz, 3e9);
}
INSTANTIATE_TEST_SUITE_P(Sources, SetPace,
                         testing::Values(Pace{"Vexa", 4, 150, 0, 1}, Pace{"Ssg6001", 2, 150, 2, 1},
                                         Pace{"Ssg6000", 3, 0, 2, 1}, Pace{"Ssg15g", 0, 150, 4, 1},
                                         Pace{"Gpib", 6, 0, 50, -1}, Pace{"GpibOption", 6, 150, 200, -1},
                                         Pace{"Serial", 5, 0, 200, 1}, Pace{"SerialOption", 5, 150, 350, 1}));

TEST_F(InstrumentsTest, GpibAddressSetter) {
  w->Set_LO_GPIB_Add(0);
  w->Set_LO_GPIB_Add(1);
  EXPECT_EQ(w->Get_LO_GPIB_Add(), 11);
  w->Set_LO_GPIB_Add(31);  // no such primary address
  EXPECT_EQ(w->Get_LO_GPIB_Add(), 11);
  w->Set_LO_GPIB_Add(5);
  EXPECT_EQ(w->Get_LO_GPIB_Add(), 5);
}

struct OptionCase {
  const char* name;
  void (SelectInstrument::*click)();
  std::optional<std::string> answer;
  int32_t (SelectInstrument::*read)() const;
  int32_t expected;
};
class Options : public InstrumentsTest, public testing::WithParamInterface<OptionCase> {};
TEST_P(Options, InputBoxSetsTheValue) {
  const OptionCase& c = GetParam();
  ui.backend.AnswerInput(c.answer);
  (w.get()->*c.click)();
  EXPECT_EQ((w.get()->*c.read)(), c.expected);
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].kind, platform::ui::ShownDialog::Input);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Options,
    testing::Values(
        OptionCase{"DelayNegative", &SelectInstrument::LOSourceDelay_Click, "-5", &SelectInstrument::LoSettlingDelayMs, 1},
        OptionCase{"DelayHalfToEven", &SelectInstrument::LOSourceDelay_Click, "200.5", &SelectInstrument::LoSettlingDelayMs,
                   200},
        OptionCase{"SettlingCancelled", &SelectInstrument::SettlingTime_Click, std::nullopt,
                   &SelectInstrument::MeterSettlingMs, 1},
        OptionCase{"SettlingText", &SelectInstrument::SettlingTime_Click, "35 ms", &SelectInstrument::MeterSettlingMs,
                   35}));

TEST_F(InstrumentsTest, GpibAddressOptionRefusesOutsideTheBus) {
  ui.backend.AnswerInput("31");
  w->GPIBAdd_Click();
  EXPECT_EQ(w->Get_LO_GPIB_Add(), 11);
  EXPECT_EQ(Messages(), Strings{"GPIB address must be between 0 and 30."});
  ui.backend.AnswerInput("0");
  w->GPIBAdd_Click();
  EXPECT_EQ(w->Get_LO_GPIB_Add(), 0);  // the option, unlike the setter, takes 0
  ui.backend.AnswerInput("12");
  w->GPIBAdd_Click();
  bus.Attach(12, gpibSource.Handler());
  Apply(6, kInternal);
  EXPECT_EQ(bus.DevCalls().back().pad, 12);
  EXPECT_EQ(Text1(), "TGR6000 (GPIB address = 12)");
}

}  // namespace
}  // namespace selectinstrument

namespace selectinstrument {
namespace {

// The simulator run's bench (KX52_DEVICE=sim): the serial TGR6000 on COM3
// and the Keysight sensor are found, and the trial Set reaches the bench.
TEST_F(InstrumentsTest, SimulatorBenchInstruments) {
  simulator::InstallBenchInstruments(inst);
  Apply(5, 3);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(w->SerialPrt, 3);
  EXPECT_EQ(S().LOSourceConnected, -1);
  w->Text3->setText("1500");
  w->Text4->setText("4");
  w->Command3_Click();
  EXPECT_EQ(inst.CurrentExternalLo().fHz, 1500e6);
  EXPECT_EQ(inst.CurrentExternalLo().levelDbm, 4);
  EXPECT_TRUE(inst.CurrentExternalLo().on);
  EXPECT_TRUE(ports.Opened().empty());  // the fixture's own fakes were replaced
}

}  // namespace
}  // namespace selectinstrument
