// The LO search, set and release on Synthan's real class: libSynthan.so
// registered in a component registry of the test's own, created by ProgID
// the way the program creates it, on the library's simulated generator.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace vexareal
