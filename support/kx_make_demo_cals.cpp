// kx_make_demo_cals <data folder>
// Writes the four demo calibrations into <data folder>/Support with the
// program's calibration file writer.
#include <cstdio>
#include <exception>

#include "support/democals.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
    return 2;
  }
  try {
    const auto files = demodata::WriteDemoCals(argv[1]);
    std::printf("%zu demo calibrations\n", files.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo calibrations: %s\n", e.what());
    return 1;
  }
  return 0;
}
