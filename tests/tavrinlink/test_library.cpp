// libTavrinLink.so as a client uses it: loaded at run time, the class created
// by ProgID through the component registry, called by name and id through
// the C interface, on the simulator (KX52_DEVICE=sim), unattended.
#define KX52_AUTOMATION_IMPLEMENTATION
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>

#include "kx52/tavrinlink.h"
#include "tests/library_fixture.h"

namespace {

using kxtest::Text;
using Library = kxtest::LoadedLibrary;
const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(
    new kxtest::LoadedLibrary(KX_TAVRINLINK_PATH, "TavrinLink_RegisterServer", "kx52-components-"));

class TavrinLinkLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kx52_create_object("TavrinLink.VNA_17R", &vna, &error), KX52_OK) << error.description;
  }
  void TearDown() override { kx52_release(vna); }
  kx52_object* vna = nullptr;
  kx52_error error{};
};

TEST(TavrinLinkRegistry, CreatesOnlyRegisteredClassesAndUnloadsWhenNoneIsLeft) {
  kx52_object* o = nullptr;
  kx52_error error{};
  EXPECT_EQ(kx52_create_object("TavrinLink.NoSuch", &o, &error), KX52_E_EXCEPTION);
  EXPECT_EQ(error.number, 429);
  EXPECT_EQ(o, nullptr);

  auto canUnload = reinterpret_cast<int32_t (*)()>(dlsym(Library::handle, "TavrinLink_CanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  ASSERT_EQ(kx52_create_object("tavrinlink.vna_17r", &o, &error), KX52_OK) << error.description;
  EXPECT_EQ(canUnload(), KX52_S_FALSE);
  kx52_release(o);
  EXPECT_EQ(canUnload(), KX52_OK);
  // Nothing but the prefixed C entry points is exported.
  EXPECT_EQ(dlsym(Library::handle, "_Z18InitRemoteDefaultsv"), nullptr);
  EXPECT_NE(dlsym(Library::handle, "TavrinLink_CreateObject"), nullptr);
}

TEST_F(TavrinLinkLibrary, CallsByNameInAnyCaseAndByMemberId) {
  const char* names[] = {"dllver", "GETINFO", "ZConversion", "NoSuchMethod"};
  int32_t ids[4];
  EXPECT_EQ(kx52_ids_of_names(vna, names, 4, ids), KX52_E_UNKNOWN_NAME);
  EXPECT_EQ(ids[0], 0x60030000);
  EXPECT_EQ(ids[1], 0x6003000f);
  EXPECT_EQ(ids[2], 0x60030028);
  EXPECT_EQ(ids[3], -1);

  kx52_variant result;
  ASSERT_EQ(kx52_invoke(vna, ids[0], nullptr, 0, &result, &error), KX52_OK);
  ASSERT_EQ(result.vt, KX52_VT_TEXT);
  EXPECT_EQ(Text(vna, result.u.text), "V1.10 Feb 2020");

  kx52_variant key = kx52_text("cwmode");
  ASSERT_EQ(kx52_invoke(vna, ids[1], &key, 1, &result, &error), KX52_OK);
  EXPECT_EQ(Text(vna, result.u.text), "False");
}

TEST_F(TavrinLinkLibrary, ErrorsReachTheClientAsNumberAndDescription) {
  kx52_variant result;
  EXPECT_EQ(kx52_invoke(vna, TAVRINLINK_ID_GETINFO, nullptr, 0, &result, &error), KX52_E_EXCEPTION);
  EXPECT_EQ(error.number, 450);
  EXPECT_STREQ(error.description, "Wrong number of arguments or invalid property assignment");

  kx52_variant odd;
  odd.vt = 99;
  odd.u.r8 = 0;
  EXPECT_EQ(kx52_invoke(vna, TAVRINLINK_ID_GETINFO, &odd, 1, &result, &error), KX52_E_EXCEPTION);
  EXPECT_EQ(error.number, 13);
  EXPECT_STREQ(error.description, "Type mismatch");

  EXPECT_EQ(kx52_invoke(vna, 0x60030099, nullptr, 0, &result, &error), KX52_E_EXCEPTION);
  EXPECT_EQ(error.number, 438);
}

TEST_F(TavrinLinkLibrary, OpensTheSimulatorAndAnswersThroughTheMethodFunctions) {
  int32_t serial = -1;
  char* text = nullptr;
  ASSERT_EQ(TavrinLink_VNA_17R_FND(vna, &serial, &error), KX52_OK) << error.description;
  EXPECT_EQ(serial, 101);
  ASSERT_EQ(TavrinLink_VNA_17R_GetInfo(vna, "FREQPLAN", &text, &error), KX52_OK);
  EXPECT_EQ(Text(vna, text), "300000,6000000000,59997000,101,0");
  ASSERT_EQ(TavrinLink_VNA_17R_GetInfo(vna, "sn", &text, &error), KX52_OK);
  EXPECT_EQ(Text(vna, text), "101");
  ASSERT_EQ(TavrinLink_VNA_17R_CloseVNA(vna, &text, &error), KX52_OK);
  EXPECT_EQ(Text(vna, text), "OK");
  ASSERT_EQ(TavrinLink_VNA_17R_CloseVNA(vna, &text, &error), KX52_OK);
  EXPECT_EQ(Text(vna, text), "Error");
}

TEST(TavrinLinkApartments, TwoClientThreadsEachDriveTheirOwnInstrument) {
  std::latch bothOpen(2);
  std::string results[2];
  auto client = [&](int k) {
    kx52_object* vna = nullptr;
    kx52_error error{};
    if (kx52_create_object(TAVRINLINK_PROGID, &vna, &error) != KX52_OK) return;
    int32_t serial = 0;
    char* text = nullptr;
    TavrinLink_VNA_17R_FND(vna, &serial, &error);
    bothOpen.count_down();
    bothOpen.wait();
    // After the other thread's open: still this thread's instrument.
    TavrinLink_VNA_17R_GetInfo(vna, "SN", &text, &error);
    results[k] = std::to_string(serial) + "/" + Text(vna, text);
    TavrinLink_VNA_17R_CloseVNA(vna, &text, &error);
    kx52_free_text(vna, text);
    kx52_release(vna);
  };
  std::thread a(client, 0), b(client, 1);
  a.join();
  b.join();
  EXPECT_EQ((std::set<std::string>{results[0], results[1]}),
            (std::set<std::string>{"101/101", "102/102"}));
}

// A presence probe before the first open opens the link itself: it answers
// the reply of the probe that answered, and the open that follows closes that
// handle and takes the first instrument, not the next free one.
TEST(TavrinLinkApartments, AProbeBeforeTheOpenAnswersAndLeavesNoHandleBehind) {
  std::string before, after;
  int32_t serial = 0;
  std::thread([&] {
    kx52_object* vna = nullptr;
    kx52_error error{};
    if (kx52_create_object(TAVRINLINK_PROGID, &vna, &error) != KX52_OK) return;
    char* text = nullptr;
    TavrinLink_VNA_17R_GetInfo(vna, "STAT", &text, &error);
    before = Text(vna, text);
    TavrinLink_VNA_17R_FND(vna, &serial, &error);
    TavrinLink_VNA_17R_GetInfo(vna, "STAT", &text, &error);
    after = Text(vna, text);
    TavrinLink_VNA_17R_CloseVNA(vna, &text, &error);
    kx52_free_text(vna, text);
    kx52_release(vna);
  }).join();
  EXPECT_FALSE(after.empty());
  EXPECT_NE(after, "E");
  EXPECT_EQ(before, after);
  EXPECT_EQ(serial, 101);
}

}  // namespace
