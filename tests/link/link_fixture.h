#pragma once
// The link against the scripted fake device, on the virtual clock, with
// scripted dialogs. A failing test prints the USB transaction log.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftfake.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "row_name.h"

inline constexpr const char* kBridge = "FT240X USB FIFO";
inline constexpr const char* kReplugMessage =
    "USB error. Unplug and replug the USB connector to continue";

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<LinkState>();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    ui.backend.onDoEvents = [this] { ++doEvents; };
  }
  void TearDown() override {
    if (HasFailure()) std::cout << usb.fake.Log();
    FT_Close(Link().UsbHandle);
  }

  // The instrument, opened as the start-up opens it, with its records cleared.
  platform::FakeFtUnit& Connect(const std::string& serial = "KX0001",
                                std::vector<std::string> descriptions = {kBridge}) {
    auto& dev = usb.fake.Add(serial, std::move(descriptions));
    EXPECT_EQ(UsbOpen(kBridge), "OK");
    Link().InstrumentConnected = true;
    dev.ClearCalls();
    dev.ClearWritten();
    return dev;
  }

  static uint32_t Now() { return platform::clock::Now(); }

  platform::clock::VirtualScope clock{1000, 0};
  platform::ui::ScriptedScope ui;
  platform::FakeFtScope usb;
  int doEvents = 0;
};
