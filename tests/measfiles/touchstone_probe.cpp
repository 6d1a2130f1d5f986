// touchstone_probe FILE: what the program's Touchstone reader makes of a
// file, before any renormalisation: ports, points, first and last frequency
// (Hz), the references and the first and last point's re/im (S11 S21 S12 S22
// as far as the rows hold them); or "error" and the description, exit code 1.
#include <cstdio>

#include "measfiles/touchstone.h"

namespace {
void PrintPoint(const char* label, const measfiles::TouchstoneData& d, size_t row) {
  std::printf("%s", label);
  for (int k = 0; k < d.ValuesPerRow; ++k) std::printf(" %.15g", d.S[row][static_cast<size_t>(k)]);
  std::printf("\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: touchstone_probe FILE\n");
    return 2;
  }
  const measfiles::TouchstoneRead r = measfiles::ReadTouchstoneFile(argv[1]);
  if (!r.Data) {
    std::printf("error %s\n", r.Error.c_str());
    return 1;
  }
  const measfiles::TouchstoneData& d = *r.Data;
  std::printf("ports %d\npoints %zu\n", d.Ports, d.FreqHz.size());
  std::printf("first %.15g\nlast %.15g\n", d.FreqHz.front(), d.FreqHz.back());
  if (d.Ports == 1)
    std::printf("references %.15g\n", d.Reference[0]);
  else
    std::printf("references %.15g %.15g\n", d.Reference[0], d.Reference[1]);
  PrintPoint("first_point", d, 0);
  PrintPoint("last_point", d, d.FreqHz.size() - 1);
  return 0;
}
