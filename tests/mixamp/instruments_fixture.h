#pragma once
// SelectInstrument against the instrument simulator and the bench's fake
// outside instruments on every transport seam: a TGR6000 on COM3 and at
// GPIB address 11, the two USB generators in the automation registry and a
// Keysight sensor behind VISA. Dialogs are scripted (OK boxes acknowledged
// and recorded), the clock is virtual.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/displaycolours.h"
#include "mixamp/SelectInstrument.h"
#include "mixamp/instrumentstate.h"
#include "simulator/benchinstruments.h"
#include "tests/link_tables/tables_fixture.h"
#include "tests/qt_app.h"

inline constexpr int kInternal = 4;  // the meter list's internal row
inline constexpr char kRemember[] =
    "Remember to set the port 2 cable loss value. See the Instrument drop down menu.";
inline constexpr char kNoLo[] = "No LO source found. Check selection / connection.";
inline constexpr char kNoMeter[] =
    "No power meter found. Check selection / connection. Ensure correct driver software is installed.";

class InstrumentsTest : public SimLinkTest {
 public:
  void SetUp() override {
    kxtest::App();
    SimLinkTest::SetUp();
    ReadTables();
    platform::ResetModuleState<ExternalInstrumentState>();
    platform::ResetModuleState<DisplayColourState>();
    ui.backend.AutoAcknowledgeOkOnly(true);
    gens.bench = &inst;
    ports.Attach(3, serialSource.Handler());
    bus.Attach(11, gpibSource.Handler());
    platform::serial::SetProvider(&ports);
    platform::gpib::SetBus(&bus);
    platform::visa::SetResourceManager(&visa);
    simulator::RegisterFakeGenerators(gens);
    w = std::make_unique<SelectInstrument>();
  }
  void TearDown() override {
    w.reset();
    simulator::UnregisterFakeGenerators();
    platform::visa::SetResourceManager(nullptr);
    platform::gpib::SetBus(nullptr);
    platform::serial::SetProvider(nullptr);
    SimLinkTest::TearDown();
  }
  // The operator's choice of rows, then Apply.
  void Apply(int loRow, int meterRow) {
    w->List1->setCurrentRow(loRow);
    w->List2->setCurrentRow(meterRow);
    w->Command1_Click();
  }
  std::vector<std::string> Messages() const { return ui.backend.ShownMessages(); }
  std::string Text1() const { return w->Text1->text().toStdString(); }
  ExternalInstrumentState& S() { return ExternalInstruments(); }


  simulator::ScpiLoSource serialSource{&inst}, gpibSource{&inst};
  simulator::FakeSerialPorts ports;
  simulator::FakeGpibBus bus;
  simulator::FakeGenerators gens;
  simulator::FakeVisa visa{&inst};
  std::unique_ptr<SelectInstrument> w;
};
