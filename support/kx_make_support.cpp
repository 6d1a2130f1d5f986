// kx_make_support <data folder> [family ...]
// Writes the files the program ships (all families when none is named) into
// the given folder, laid out as the program's data folder.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "support/supportfiles.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <data folder> [family ...]\nfamilies:", argv[0]);
    for (const support::Family& f : support::SupportFamilies()) std::fprintf(stderr, " %s", f.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const std::filesystem::path dataDir = argv[1];
  int status = 0;
  for (const support::Family& f : support::SupportFamilies()) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], f.name) == 0;
    if (!wanted) continue;
    try {
      for (const auto& path : f.write(dataDir)) std::printf("%s\n", path.string().c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", f.name, e.what());
      status = 1;
    }
  }
  for (int i = 2; i < argc; ++i) {
    bool known = false;
    for (const support::Family& f : support::SupportFamilies())
      known = known || std::strcmp(argv[i], f.name) == 0;
    if (!known) {
      std::fprintf(stderr, "unknown family: %s\n", argv[i]);
      status = 2;
    }
  }
  return status;
}
