// The LO search, set and release on Synthan's real class: libSynthan.so
// registered in a component registry of the test's own, created by ProgID
// the way the program creates it, on the library's simulated generator.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/tavrin/components.h"
#include "include/kx52/automation.h"
#include "instruments_fixture.h"
#include "platform/comobj.h"
#include "platform/rterror.h"

namespace vexareal {
namespace {

namespace com = platform::com;

class RealVexaTest : public InstrumentsTest {
 public:
  void SetUp() override {
    static const bool registered = [] {
      const std::filesystem::path registry =
          std::filesystem::temp_directory_path() / ("kx52-vexa-components-" + std::to_string(::getpid()));
      setenv("KX52_COMPONENTS", registry.c_str(), 1);
      std::atexit([] { std::filesystem::remove(std::getenv("KX52_COMPONENTS")); });
      setenv("KX52_DEVICE", "sim", 1);
      setenv("KX52_UI", "auto", 1);
      void* library = dlopen(KX_SYNTHAN_PATH, RTLD_NOW | RTLD_LOCAL);
      if (!library) return false;
      auto reg = reinterpret_cast<int32_t (*)(kx52_error*)>(dlsym(library, "Synthan_RegisterServer"));
      return reg && reg(nullptr) == 0;
    }();
    ASSERT_TRUE(registered) << dlerror();
    InstrumentsTest::SetUp();
    // The real class, not the bench's fake of it.
    com::RemoveFactory(simulator::kFakeVexaProgId);
    tavrin::InstallComponentLoader();
  }
  void TearDown() override {
    com::SetRegistryLoader(nullptr);
    InstrumentsTest::TearDown();
  }
};

// A registered class whose library file is gone: error 429 names the file
// and the loader's reason.
TEST_F(RealVexaTest, ARegisteredLibraryThatIsGoneIsError429NamingIt) {
  const std::string gone = (std::filesystem::temp_directory_path() / "kx52-no-such-dir" / "libGone.so").string();
  com::RegisterClass({"Gone.Class", "{00000000-0000-0000-0000-000000000000}", gone, "Gone"});
  try {
    (void)com::CreateObject("Gone.Class");
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), 429);
    EXPECT_NE(e.Description().find(gone), std::string::npos) << e.Description();
    EXPECT_NE(e.Description().find("No such file"), std::string::npos) << e.Description();
  }
  com::UnregisterClass("Gone.Class");
}

// The list's Vexa row: its range and levels copied, the serial shown.
TEST_F(RealVexaTest, FindsSetsAndReleasesTheGenerator) {
  Apply(4, kInternal);
  EXPECT_EQ(Messages(), std::vector<std::string>{kRemember});
  EXPECT_EQ(S().LOSourceKind, "DLL");
  EXPECT_EQ(S().LOSourceId, "vexasynth");
  EXPECT_EQ(S().LOMinFreq, 300e3);
  EXPECT_EQ(S().LOMaxFreq, 8e9);
  EXPECT_EQ(S().LOMaxLevel, 17);
  EXPECT_EQ(S().LOMinLevel, -15);
  EXPECT_EQ(Text1(), "VexaSource QM407, SN:20417");
  EXPECT_EQ(S().LOSourceFound, -1);
  EXPECT_EQ(S().LOSourceConnected, -1);
  EXPECT_EQ(w->SetLOSigGen(1e9, 0), 1);
  EXPECT_EQ(w->SetLOSigGen(1e9, -30), -1);  // "Error. Invalid power."
  EXPECT_EQ(w->SetLOSigGen(9e9, 0), -1);    // "Error. Invalid frequency."
  EXPECT_EQ(w->CloseLOSigGen(), 1);
  EXPECT_EQ(S().LOSourceConnected, 0);
  EXPECT_EQ(w->CloseLOSigGen(), -1);  // "Error. No instrument found."
  // Found again after the release, by a new object of the same apartment.
  Apply(4, kInternal);
  EXPECT_EQ(S().LOSourceConnected, -1);
}

// Tavrin's texts reach Synthan and come back as they are: a plan file under
// a Cyrillic name in a folder whose name is not ASCII is read by that name,
// and a name no file is kept under is refused.
TEST_F(RealVexaTest, ATextInAnyLanguageCrossesToSynthanAndBackUnchanged) {
  const std::filesystem::path drive = std::filesystem::temp_directory_path() /
                                      ("kx52-vexa-Диск-" + std::to_string(::getpid()));
  std::filesystem::create_directories(drive / "Планы ü");
  std::ofstream(drive / "Планы ü" / "Частоты.dat", std::ios::binary)
      << "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n-5\r\n[DWELL]\r\n150\r\n[PLAN]\r\n1,500\r\n2,700\r\n";
  const char* old = std::getenv("KX52_DRIVE_C");
  const std::string saved = old ? old : "";
  setenv("KX52_DRIVE_C", drive.c_str(), 1);
  std::unique_ptr<com::Dispatch> gen = com::CreateObject("Synthan.SigGen_01_vexa");
  EXPECT_EQ(com::CallByName(*gen, "FND").ToI4(), 20417);
  auto read = [&](const std::string& name) {
    std::vector<com::Variant> args = {com::Variant::Text(name)};
    return com::CallByName(*gen, "ReadFplan", args).ToText();
  };
  EXPECT_EQ(read("C:\\Планы ü\\Частоты.dat"), "OK");
  EXPECT_EQ(read("C:\\Планы u\\Частоты.dat"), "Error reading file.");
  EXPECT_EQ(read("Z:\\Планы ü\\Частоты.dat"), "Error reading file.");
  gen.reset();
  if (saved.empty()) unsetenv("KX52_DRIVE_C");
  else setenv("KX52_DRIVE_C", saved.c_str(), 1);
  std::filesystem::remove_all(drive);
}

}  // namespace
}  // namespace vexareal
