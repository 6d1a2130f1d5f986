#pragma once
// A shared automation library as a client loads it: the component registry
// in a folder of this test process, the simulator (KX52_DEVICE=sim), dialogs
// answered automatically, the library opened at run time and its server
// registered. One per test executable, as a GoogleTest environment.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "kx52/automation.h"

namespace kxtest {

// A text the library returned, freed as its contract asks.
inline std::string Text(kx52_object* o, char* t) {
  std::string s = t ? t : "(null)";
  kx52_free_text(o, t);
  return s;
}

class LoadedLibrary : public ::testing::Environment {
 public:
  // path: the library; registerEntry: its "<Name>_RegisterServer";
  // registryStem: the registry folder's name before the process id.
  LoadedLibrary(const char* path, const char* registerEntry, const char* registryStem)
      : path_(path), registerEntry_(registerEntry), registryStem_(registryStem) {}
  void SetUp() override {
    const std::filesystem::path registry =
        std::filesystem::temp_directory_path() / (registryStem_ + std::to_string(::getpid()));
    setenv("KX52_COMPONENTS", registry.c_str(), 1);
    setenv("KX52_DEVICE", "sim", 1);
    setenv("KX52_UI", "auto", 1);
    // The library tests measure a flush thru between prompts: their expected
    // values (a known line in the tracking, plain ratios) are written for it.
    setenv("KX52_SIM_DUT", "thru", 0);
    handle = dlopen(path_, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto reg = reinterpret_cast<int32_t (*)(kx52_error*)>(dlsym(handle, registerEntry_));
    ASSERT_NE(reg, nullptr);
    kx52_error error{};
    ASSERT_EQ(reg(&error), KX52_OK) << error.description;
  }
  void TearDown() override { std::filesystem::remove(std::getenv("KX52_COMPONENTS")); }
  static inline void* handle = nullptr;

 private:
  const char* path_;
  const char* registerEntry_;
  std::string registryStem_;
};

}  // namespace kxtest
