/*
 * A forwarding bus sits between the host code and the simulated generator: Open wraps the
 * simulator's own device in a Device that passes every call through, while Write also keeps the
 * sizes and counts block requests. The fixture installs this bus as device provider and resets the
 * module states but leaves the link closed, so connecting is up to the test, often through FND.
 * The serial number FND answers comes from the EEPROM block written in SetUp.
 */
#pragma once
// SigGen_01_vexa and Synthan's generator window against the generator
// simulator, from an apartment that has not opened it yet.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ftdevice.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "siggen/FreqGen2.h"
#include "simulator/generator.h"
#include "synthan/SigGen_01_vexa.h"
#include "synthan/genmodes.h"
#include "synthan/genwindow.h"
#include "siggen/synthanplan.h"
#include "synthan/siggenlink.h"
#include "tests/qt_app.h"

// The simulator behind a seam that counts the opens and can unplug the
// generator when the host asks for the n-th identity block.
class UnpluggingBus : public platform::FtDeviceProvider {
 public:
  explicit UnpluggingBus(simulator::Generator& gen) : gen_(gen) {}
  std::unique_ptr<platform::FtDevice> Open(int by, const std::string& key, uint32_t* status) override {
    // Counted before the simulator is asked, so a failed open counts too.
    ++opens;
    auto device = gen_.Open(by, key, status);
    if (!device) return nullptr;
    return std::make_unique<Device>(std::move(device), *this);
  }
  int opens = 0;
  int unplugAtBlock = 0;  // 0: never
  int blocksAsked = 0;
  std::vector<size_t> writeSizes;  // bytes of each driver write

 private:
  class Device : public platform::FtDevice {
   public:
    Device(std::unique_ptr<platform::FtDevice> inner, UnpluggingBus& bus)
        : inner_(std::move(inner)), bus_(bus) {}
    uint32_t Write(const uint8_t* data, size_t n, size_t* written) override {
      // The order of the && terms matters: only a four-byte request for 11 bytes advances
      // blocksAsked, and the count starts at 1, so an unplugAtBlock of 0 never matches. The unplug
      // comes before the write is forwarded, so the n-th request itself meets an unplugged
      // generator. The count lives in the bus and runs on across opens.
      if (n == 4 && data[0] == 'P' && data[1] == 11 && ++bus_.blocksAsked == bus_.unplugAtBlock)
        bus_.gen_.Unplug();
      bus_.writeSizes.push_back(n);
      return inner_->Write(data, n, written);
    }
    uint32_t ReadNow(uint8_t* buf, size_t n, size_t* got) override { return inner_->ReadNow(buf, n, got); }
    uint32_t QueueStatus(size_t* count) override { return inner_->QueueStatus(count); }
    uint32_t Purge(uint32_t mask) override { return inner_->Purge(mask); }
    uint32_t SetTimeouts(uint32_t r, uint32_t w) override { return inner_->SetTimeouts(r, w); }
    uint32_t SetLatencyTimer(uint8_t ms) override { return inner_->SetLatencyTimer(ms); }
    uint32_t SetUSBParameters(uint32_t i, uint32_t o) override { return inner_->SetUSBParameters(i, o); }
    uint32_t SetFlowControl(uint16_t m, uint8_t x, uint8_t y) override { return inner_->SetFlowControl(m, x, y); }
    uint32_t CyclePort() override { return inner_->CyclePort(); }
    uint32_t Close() override { return inner_->Close(); }
    std::string SerialNumber() const override { return inner_->SerialNumber(); }

   private:
    std::unique_ptr<platform::FtDevice> inner_;
    UnpluggingBus& bus_;
  };
  simulator::Generator& gen_;
};

inline std::string SigGenBytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

class SynthanClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before any widget exists, so this comes ahead of everything
    // that may touch the window.
    kxtest::App();
    DiscardFreqGen2Window();
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<SigGenLinkState>();
    platform::ResetModuleState<SigGenDataState>();
    platform::ResetModuleState<SynthanState>();
    platform::ResetModuleState<SigGenModeState>();
    platform::ResetModuleState<SynthanPlanState>();
    platform::SetDeviceProvider(&bus);
    SetSerialBlock("20417");
    // Boxes with only OK are recorded; the others need a queued answer.
    ui.backend.AutoAcknowledgeOkOnly(true);
  }
  void TearDown() override {
    DiscardFreqGen2Window();
    // A test may end without a link, having never opened one or having lost it, so the close
    // depends on the connected flag.
    if (Synthan().SigGenConnected) UsbClose();
    platform::SetDeviceProvider(nullptr);
    if (HasFailure()) std::cout << gen.LogText();
  }
  // EEPROM block 2 (address 11), blank-padded to 11 characters.
  void SetSerialBlock(std::string text) {
    // Resizing also cuts longer text to 11 characters, so the copy fills bytes 11 to 21 and cannot
    // run into the next block.
    text.resize(11, ' ');
    std::copy(text.begin(), text.end(), gen.Eeprom().begin() + 11);
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& e : gen.Log())
      if (!e.bytes.empty()) out.push_back(e.bytes);
    return out;
  }
  // FND on a generator with the numbered serial block, then a clean log.
  void Found() {
    // A failed ASSERT returns from this helper only, not from the test that called it.
    ASSERT_EQ(vexa.FND(), 20417);
    gen.ClearLog();
    ui.backend.Clear();
  }

  platform::clock::VirtualScope clock;
  platform::ui::ScriptedScope ui;
  simulator::Generator gen;
  // Declared after gen because it holds a reference to it: members are built in this order and
  // destroyed in reverse.
  UnpluggingBus bus{gen};
  SigGen_01_vexa vexa;
};
