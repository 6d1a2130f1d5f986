#pragma once
// What every fuzz target shares: the virtual clock (a read that waits out
// its time-out costs no real time), dialogs answered at once, and a data
// folder of its own under the temporary folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/clock.h"
#include "platform/ui.h"

namespace kxfuzz {

namespace fs = std::filesystem;

// Installed once per process; the targets run one input after another.
struct Harness {
  Harness() {
    platform::clock::UseVirtual(1000, 1);
    ui.backend.AutoAcknowledgeOkOnly(true);
    ui.backend.onUnscripted = [](const std::string&) {};
    dataDir = fs::temp_directory_path() / ("kx-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(dataDir / "Support");
    fs::create_directories(dataDir / "Cal kits");
    ::setenv("KX52_DATA_DIR", dataDir.c_str(), 1);
  }
  platform::ui::ScriptedScope ui;
  fs::path dataDir;
};

inline Harness& Setup() {
  static Harness h;
  return h;
}

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A broken promise of a target: abort, so libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace kxfuzz
