// kx_make_demo_data <data folder>
// Records the demo data into <data folder>/Support from the instrument
// simulator, driven through the program's own start-up reads and sweeps.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "support/demodata.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
    return 2;
  }
  try {
    const auto files = demodata::WriteDemoData(argv[1]);
    std::printf("%zu demo data files in %s\n", files.size(),
                (std::filesystem::path(argv[1]) / "Support").string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo data: %s\n", e.what());
    return 1;
  }
  return 0;
}
