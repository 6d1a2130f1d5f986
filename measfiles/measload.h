#pragma once
// Loading a Touchstone file's S-parameters into the graphs: renormalised to
// 50 ohms port by port, resampled onto the sweep plan by cubic splines, and
// written into the memory traces or the live (corrected) arrays of the
// graphs of the current layout that show them.
//
// Everything is computed before anything is written, so a load that fails
// leaves the graphs as they were.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "measfiles/touchstone.h"

namespace measfiles {

// The file's table as the load window keeps it: per row the frequency (Hz)
// and S11, S21, S12, S22 as re/im pairs, referred to 50 ohms.
struct LoadedTable {
  std::vector<double> FreqHz;
  std::vector<std::array<double, 8>> S;
  int ValuesPerRow = 2;  // 2: S11; 4 or 6: S11 and S21; 8: all four
};

// The file's values referred to 50 ohms: every port whose reference is not
// 50 is renormalised; parameters a row lacks enter as 1e-6 + j0. Raises
// rt::Error when a value cannot be converted.
LoadedTable RenormaliseTo50(const TouchstoneData& data);

// One parameter ("S11".."S22") resampled at the plan's points 1..NumPoints:
// re, im per point; a point beyond the file's rows takes the value of the
// nearer end row. With fewer than two rows every value is 0.
struct Resampled {
  std::vector<double> Re, Im;
  double FirstHz = 0, LastHz = 0;  // the file's first and last row
};
Resampled ResampleParameter(const LoadedTable& table, std::string_view param);

// Writes a resampled parameter into graph `graph` (1..4): its memory trace
// (MemoryValid, MemoryParameter, the memory's range and MemoryHasData set),
// or the parameter's
// corrected arrays.
void LoadParameterToGraph(int16_t graph, std::string_view param, const Resampled& values,
                          bool toMemory);

struct LoadOutcome {
  int Loads = 0;  // LoadParameterToGraph calls made
  // Some sweep point lies outside the file's frequencies (first, last, Hz).
  bool OutsideRange = false;
  double FirstHz = 0;
  double LastHz = 0;
};

// The whole load: which graphs take which parameter follows DisplayLayout
// (empty counts as "all") and each graph's Parameter.
LoadOutcome LoadIntoGraphs(const TouchstoneData& data, bool toMemory);

}  // namespace measfiles
