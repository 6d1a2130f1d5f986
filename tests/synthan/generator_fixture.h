/*
 * SetUp leaves a test with an open link. It clears the module states first, so nothing from an
 * earlier test reaches the open, and installs gen as device provider before asking for the link.
 * TearDown goes the other way: it closes the link while gen can still answer, then takes the
 * pointer to gen away before the fixture destroys it.
 */
#pragma once
// Synthan's engine against the VexaSource generator simulator, on the
// virtual clock, with every dialog scripted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ui.h"
#include "simulator/generator.h"
#include "synthan/siggenlink.h"

static_assert(KX_SYNTHAN_BUILD, "these tests run against Synthan's build of the link");

// Taking ints lets a test list bytes of 128 and above, and zeros, without narrowing errors.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<SigGenLinkState>();
    platform::ResetModuleState<SigGenDataState>();
    platform::SetDeviceProvider(&gen);
    ASSERT_EQ(SigGenUsbOpen(kSigGenDescription), "OK");
  }
  void TearDown() override {
    UsbClose();
    platform::SetDeviceProvider(nullptr);
    SigGenProgressHost().Progress = nullptr;
    if (HasFailure()) std::cout << gen.LogText();
  }
  // The commands the generator took, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& e : gen.Log())
      if (!e.bytes.empty()) out.push_back(e.bytes);
    return out;
  }

  platform::clock::VirtualScope clock;
  platform::ui::ScriptedScope ui;
  simulator::Generator gen;
};
