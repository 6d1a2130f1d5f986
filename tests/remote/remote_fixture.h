#pragma once
// TavrinLink's engine and class on the instrument simulator, in an apartment
// of its own per test: every module state starts as a client's first call
// finds it. Dialogs are scripted, time is virtual; a failing test prints what
// went over the link.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/senders.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftdevice.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "remote/commands.h"
#include "remote/remotestate.h"
#include "remote/vna17r.h"
#include "simulator/simulator.h"
#include "state/filecontrols.h"
#include "state/remoteshared.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Every open fails, as with no instrument attached.
class NoDevices : public platform::FtDeviceProvider {
 public:
  std::unique_ptr<platform::FtDevice> Open(int, const std::string&, uint32_t* status) override {
    if (status) *status = platform::kFtDeviceNotFound;
    return nullptr;
  }
};

class RemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    platform::SetDeviceProvider(&sim);
  }
  void TearDown() override {
    if (HasFailure()) std::cout << inst().LogText();
    if (Link().UsbHandle) FT_Close(Link().UsbHandle);
    platform::SetDeviceProvider(nullptr);
  }

  simulator::Instrument& inst() { return sim.instrument(); }

  // The commands the instrument took since the log was cleared, in order.
  std::vector<std::string> Commands() {
    std::vector<std::string> c;
    for (const auto& e : inst().Log())
      if (!e.bytes.empty()) c.push_back(e.bytes);
    return c;
  }
  bool Sent(const std::string& bytes) {
    for (const auto& c : Commands())
      if (c == bytes) return true;
    return false;
  }

  // Opened and initialised as FND leaves it, logs and dialogs cleared.
  void Found() {
    ASSERT_GT(vna.FND(), 0);
    inst().ClearLog();
    ui.backend.Clear();
  }

  std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    size_t from = 0;
    while (from <= text.size()) {
      const size_t comma = std::min(text.find(',', from), text.size());
      out.push_back(rt::Val(text.substr(from, comma - from)));
      from = comma + 1;
    }
    return out;
  }

  platform::ApartmentState apartment;
  platform::ApartmentScope scope{apartment};
  platform::clock::VirtualScope clock{1000, 0};
  platform::ui::ScriptedScope ui;
  simulator::Simulator sim;
  VNA_17R vna;
};
