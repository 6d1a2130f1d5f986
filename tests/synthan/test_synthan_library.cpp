// libSynthan.so as a client uses it: loaded at run time, SigGen_01_vexa
// created by ProgID through the component registry and called through the
// C functions of kx52/synthan.h, on the simulated generator
// (KX52_DEVICE=sim), unattended.
#define KX52_AUTOMATION_IMPLEMENTATION
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "kx52/synthan.h"
#include "tests/library_fixture.h"

namespace {

using kxtest::Text;
using SynthanLibrary = kxtest::LoadedLibrary;
// Registration happens during static initialisation, before the tests run; gtest takes ownership
// of the environment and deletes it, so nothing here frees it.
const auto* const kSynthanLibrary = ::testing::AddGlobalTestEnvironment(
    new kxtest::LoadedLibrary(KX_SYNTHAN_PATH, "Synthan_RegisterServer", "kx52-synthan-components-"));

TEST(SynthanRegistry, CreatesTheClassByProgIdAndExportsOnlyItsEntryPoints) {
  kx52_object* o = nullptr;
  kx52_error error{};
  // Error 429 is the Visual Basic number for a component that cannot be created, which clients
  // test for.
  EXPECT_EQ(kx52_create_object("Synthan.NoSuch", &o, &error), KX52_E_EXCEPTION);
  EXPECT_EQ(error.number, 429);
  auto canUnload = reinterpret_cast<int32_t (*)()>(dlsym(SynthanLibrary::handle, "Synthan_CanUnloadNow"));
  auto help = reinterpret_cast<const char* (*)()>(dlsym(SynthanLibrary::handle, "Synthan_HelpText"));
  ASSERT_NE(canUnload, nullptr);
  ASSERT_NE(help, nullptr);
  EXPECT_STREQ(help(), "QM407 Sig Gen DLL library");
  // The lower-case ProgID shows that the registry ignores case; the member names looked up below
  // are likewise in mixed case.
  ASSERT_EQ(kx52_create_object("synthan.siggen_01_vexa", &o, &error), KX52_OK) << error.description;
  // A live object holds the library in memory: the answer is KX52_S_FALSE until the release below,
  // and KX52_OK after it.
  EXPECT_EQ(canUnload(), KX52_S_FALSE);
  const char* names[] = {"fnd", "LOCKSTATUS", "SetSigGen"};
  int32_t ids[3];
  EXPECT_EQ(kx52_ids_of_names(o, names, 3, ids), KX52_OK);
  EXPECT_EQ(ids[0], SYNTHAN_ID_FND);
  EXPECT_EQ(ids[1], 0x6003000c);
  EXPECT_EQ(ids[2], 0x6003000d);
  kx52_release(o);
  EXPECT_EQ(canUnload(), KX52_OK);
  // This is the mangled C++ name of SigGenLoadData(); internal functions must stay hidden, while
  // the C entry point on the next line has to be visible.
  EXPECT_EQ(dlsym(SynthanLibrary::handle, "_Z14SigGenLoadDatav"), nullptr);
  EXPECT_NE(dlsym(SynthanLibrary::handle, "Synthan_CreateObject"), nullptr);
}

// Objects of one thread share its connection, and releasing one leaves it
// open; another thread has an apartment of its own with no connection.
TEST(SynthanRegistry, AnIdOfNoMemberIsError438) {
  kx52_object* gen = nullptr;
  kx52_error error{};
  ASSERT_EQ(kx52_create_object(SYNTHAN_PROGID, &gen, &error), KX52_OK) << error.description;
  kx52_variant result;
  // The ids lie just below the member range, past its end, at zero and negative, and at both ends
  // of int32_t, where an index computed by subtracting a base could overflow.
  for (const int32_t id : {0x60030000 - 1, 0x60030099, 0, -1, INT32_MIN, INT32_MAX}) {
    // The same object takes each call in turn, so a refused id must also leave it usable for the
    // next one.
    EXPECT_EQ(kx52_invoke(gen, id, nullptr, 0, &result, &error), KX52_E_EXCEPTION) << id;
    EXPECT_EQ(error.number, 438) << id;
  }
  kx52_release(gen);
}

TEST(SynthanApartments, ObjectsOfAThreadShareItsConnection) {
  kx52_object* a = nullptr;
  kx52_object* b = nullptr;
  kx52_error error{};
  ASSERT_EQ(kx52_create_object(SYNTHAN_PROGID, &a, &error), KX52_OK) << error.description;
  ASSERT_EQ(kx52_create_object(SYNTHAN_PROGID, &b, &error), KX52_OK) << error.description;
  int32_t serial = 0;
  char* text = nullptr;
  // Only object a opens the connection; b does not call FND itself and relies on the state they
  // share.
  ASSERT_EQ(Synthan_SigGen_01_vexa_FND(a, &serial, &error), KX52_OK) << error.description;
  EXPECT_EQ(serial, 20417);
  // Releasing a before b is used shows that the connection belongs to the thread's apartment and
  // not to the object that opened it.
  kx52_release(a);
  const kx52_variant mhz = kx52_r8(1000), dbm = kx52_r8(0), bad = kx52_text("1 GHz");
  ASSERT_EQ(Synthan_SigGen_01_vexa_SetFrequency(b, &mhz, &dbm, &text, &error), KX52_OK);
  EXPECT_EQ(Text(b, text), "OK");
  // Text where a number is expected raises error 13, type mismatch, as a failed call rather than
  // as a result text. The calls on b that follow show that the connection survives it.
  EXPECT_EQ(Synthan_SigGen_01_vexa_SetFrequency(b, &bad, &dbm, &text, &error), KX52_E_EXCEPTION);
  EXPECT_EQ(error.number, 13);
  const kx52_variant ph = kx52_i2(90);
  ASSERT_EQ(Synthan_SigGen_01_vexa_SetPhase(b, &ph, &text, &error), KX52_OK);
  EXPECT_EQ(Text(b, text), "OK");
  ASSERT_EQ(Synthan_SigGen_01_vexa_LockStatus(b, &text, &error), KX52_OK);
  EXPECT_EQ(Text(b, text), "Locked");

  // The thread writes this string and the test reads it only after join, so it needs no lock.
  std::string other;
  std::thread([&] {
    kx52_object* c = nullptr;
    kx52_error e{};
    char* t = nullptr;
    // An early return leaves the string empty, so a failed creation shows up in the comparison
    // after the join.
    if (kx52_create_object(SYNTHAN_PROGID, &c, &e) != KX52_OK) return;
    if (Synthan_SigGen_01_vexa_SetFrequency(c, &mhz, &dbm, &t, &e) == KX52_OK) other = Text(c, t);
    kx52_release(c);
  }).join();
  // A missing connection is reported in the result text of a call that itself returns KX52_OK, so
  // callers have to check both.
  EXPECT_EQ(other, "Error. No instrument connected.");

  ASSERT_EQ(Synthan_SigGen_01_vexa_DLLVer(b, &text, &error), KX52_OK);
  EXPECT_EQ(Text(b, text), "V1.0 Jan 2019");
  ASSERT_EQ(Synthan_SigGen_01_vexa_CloseSigGen(b, &text, &error), KX52_OK);
  EXPECT_EQ(Text(b, text), "OK");
  // A second close is no failed call either: it returns KX52_OK, and only the text says that there
  // was nothing left to close.
  ASSERT_EQ(Synthan_SigGen_01_vexa_CloseSigGen(b, &text, &error), KX52_OK);
  EXPECT_EQ(Text(b, text), "Error. No instrument found.");
  kx52_release(b);
}

}  // namespace

// SetSigGen through the library: the window's operations run on the
// generator the library installs when it starts, on a fresh apartment.
TEST(SynthanSetSigGen, DispatchesToTheModesAndTheWindowsOperations) {
  // A new thread brings an apartment without a connection, whatever earlier tests left on the main
  // thread. An ASSERT that fails inside the lambda ends only the lambda, which still lets join
  // return.
  std::thread([] {
    kx52_object* o = nullptr;
    kx52_error error{};
    ASSERT_EQ(kx52_create_object(SYNTHAN_PROGID, &o, &error), KX52_OK) << error.description;
    char* text = nullptr;
    const kx52_variant levelHop = kx52_text("levelhop"), f = kx52_r8(1000), l1 = kx52_r4(0),
                       l2 = kx52_r4(-10), dwell = kx52_i4(100), on = kx52_text("ON");
    // The first call comes before FND on purpose: the mode name is accepted, and the missing
    // instrument is reported as text. The same arguments succeed once FND has connected.
    ASSERT_EQ(Synthan_SigGen_01_vexa_SetSigGen(o, &levelHop, &f, &l1, &l2, &dwell, &on, &text, &error),
              KX52_OK);
    EXPECT_EQ(Text(o, text), "Error. No instrument found.");
    int32_t serial = 0;
    ASSERT_EQ(Synthan_SigGen_01_vexa_FND(o, &serial, &error), KX52_OK) << error.description;
    ASSERT_EQ(Synthan_SigGen_01_vexa_SetSigGen(o, &levelHop, &f, &l1, &l2, &dwell, &on, &text, &error),
              KX52_OK)
        << error.description;
    EXPECT_EQ(Text(o, text), "OK");
    const kx52_variant trigger = kx52_text("SETTRIGGER"), seven = kx52_i2(7);
    // Operations that take fewer values get null pointers in the unused places; SETTRIGGER needs
    // only the first.
    ASSERT_EQ(Synthan_SigGen_01_vexa_SetSigGen(o, &trigger, &seven, nullptr, nullptr, nullptr, nullptr,
                                               &text, &error),
              KX52_OK);
    EXPECT_EQ(Text(o, text), "OK");
    const kx52_variant sweep = kx52_text("SWEEP");
    ASSERT_EQ(Synthan_SigGen_01_vexa_SetSigGen(o, &sweep, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               &text, &error),
              KX52_OK);
    // With no arguments at all, SWEEP returns KX52_OK and an empty text, not "OK", so a client
    // cannot take an empty result for a failed call.
    EXPECT_EQ(Text(o, text), "");
    // The connection belongs to this thread's apartment, so it is closed here, before the object
    // is released and the thread ends.
    ASSERT_EQ(Synthan_SigGen_01_vexa_CloseSigGen(o, &text, &error), KX52_OK);
    EXPECT_EQ(Text(o, text), "OK");
    kx52_release(o);
  }).join();
}
