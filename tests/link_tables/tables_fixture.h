#pragma once
// The link against the instrument simulator on the virtual clock, with
// scripted dialogs and fresh module state. A failing test prints the tail of
// the instrument's command log.
#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/pointtable.h"
#include "link/synth.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftdevice.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "simulator/simulator.h"
#include "simulator/tables.h"
#include "state/sweepplan.h"

template <class Row>
requires requires(const Row& r) { std::string(r.name); }
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

inline void ResetTableState() {
  platform::ResetModuleState<LinkState>();
  platform::ResetModuleState<SynthesizerState>();
  platform::ResetModuleState<InstrumentTablesState>();
  platform::ResetModuleState<PointTableState>();
  platform::ResetModuleState<SweepPlanState>();
}

// Bytes as text, for tables of expected commands.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

class SimLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTableState();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    platform::SetDeviceProvider(&sim);
    ASSERT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
  }
  void TearDown() override {
    if (HasFailure()) {
      const std::string log = sim.instrument().LogText();
      std::cout << "--- instrument log (tail) ---\n"
                << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    }
    FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
  }

  // The start-up's table reads against the image now in the simulator.
  void ReadTables() {
    SetupStartTables();
    ASSERT_TRUE(InstrumentTables().LastEepromRead.complete);
    const EepromReadReport r = LoadLevelTables();
    ASSERT_TRUE(r.complete) << r.table << " at " << r.address;
  }

  platform::clock::VirtualScope clock{1000, 0};
  platform::ui::ScriptedScope ui;
  simulator::Simulator sim;
  simulator::Instrument& inst = sim.instrument();
};
