#pragma once
// The point readers against a scripted fake device: records are built here
// from receiver values, byte by byte as the instrument sends them, and the
// window hooks record what the readers show. A failing test prints the USB
// transaction log.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "link/cwtiming.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "link/tables.h"
#include "platform/clock.h"
#include "platform/ftd2xx.h"
#include "platform/ftfake.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "state/sweepplan.h"

namespace readertest {

using C = std::complex<double>;

inline constexpr int kSamples[11] = {1, 2, 4, 8, 12, 24, 120, 240, 1200, 2400, 12000};

// The 4 bytes of a raw word, least significant first.
inline std::string RawWord(int32_t raw) {
  const auto u = static_cast<uint32_t>(raw);
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

// The word the receivers send for a value: value x samples / 3.125e-5.
inline std::string Word(double value, int ifbw) {
  return RawWord(static_cast<int32_t>(std::nearbyint(value * kSamples[ifbw] * 262144 / 8.192)));
}

struct Receivers {
  C a1, a2, b1, b2;
};

// A 32-byte record: a1, a2, b1, b2, real word then imaginary word.
inline std::string Record(const Receivers& r, int ifbw) {
  std::string s;
  for (const C& v : {r.a1, r.a2, r.b1, r.b2}) s += Word(v.real(), ifbw) + Word(v.imag(), ifbw);
  return s;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<PointReaderState>();
    platform::ResetModuleState<CwTimingState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<InstrumentTablesState>();
    platform::ResetModuleState<StatusPanels>();
    platform::ResetModuleState<OverloadHooks>();
    platform::ResetModuleState<Form1Hooks>();
    platform::ResetModuleState<CwTimingHooks>();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };

    MainStatusPanels().SetText = [this](int panel, const std::string& text) {
      panels.push_back(std::to_string(panel) + ":" + text);
    };
    MainStatusPanels().Refresh = [this] { ++refreshes; };
    OverloadHost().Timer2Enabled = [this] { return timer2; };
    OverloadHost().StartTimer2 = [this] { timer2 = true; };
    OverloadHost().Beep = [this] { ++beeps; };

    dev = &usb.fake.Add("KX0001", {"FT240X USB FIFO"});
    EXPECT_EQ(UsbOpen("FT240X USB FIFO"), "OK");
    Link().InstrumentConnected = true;
    dev->ClearCalls();
    dev->ClearWritten();
  }
  void TearDown() override {
    if (HasFailure()) std::cout << usb.fake.Log();
    FT_Close(Link().UsbHandle);
  }

  platform::clock::VirtualScope clock{1000, 0};
  platform::ui::ScriptedScope ui;
  platform::FakeFtScope usb;
  platform::FakeFtUnit* dev = nullptr;

  std::vector<std::string> panels;  // "3:Port 2 Overload!"
  int refreshes = 0;
  bool timer2 = false;
  int beeps = 0;
};

}  // namespace readertest
