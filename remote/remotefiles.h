#pragma once
// TavrinLink's files without a window of their own: the calibration file
// ("calfile04", statefile's TavrinLink dialect) saved and loaded with the
// steps that follow a load, and the de-embedding network files resampled
// into a port's FixtureNet arrays.
//
// File names are taken with drive C current (platform::paths::OnDriveC).
#include <array>
#include <string>

#include "platform/state.h"

// "OK", or "Error reading data" when the file could not be written whole
// (nothing is then left at the path but what was there).
std::string RemSaveCalFile(const std::string& path);

// "OK"; "Error (type)" followed by the file's first field when it is not
// "calfile04" (nothing changes). A file that cannot be opened or is refused
// (cut, misspelled, incomplete, a value no instrument state can have) shows
// the reader's message naming file, line and reason (title "Load Cal"),
// sets ErrFlag and answers "Error reading data"; the state is as it was.
// The plan is not downloaded to the instrument; callers do that.
std::string RemLoadCalFile(const std::string& path);

// The network-file tables: 1001 points (0..1000), frequency (Hz) in row 0,
// the values of each line in rows 1..8 (after conversion: S11, S21, S12,
// S22, each real and imaginary). Cells a file does not write keep their values.
inline constexpr int kNetFilePoints = 1001;
struct NetworkFileState {
  std::array<std::array<float, kNetFilePoints>, 9> NetFileTable{};
};
inline NetworkFileState& NetworkFiles() { return platform::ModuleState<NetworkFileState>(); }

// Reads a Touchstone-shaped network file and resamples it onto the sweep
// plan in force into port 1's (port 0) or port 2's (any other value)
// FixtureNet arrays: "OK", or "Error" with that port's de-embedding flag
// cleared and its arrays as they were.
std::string LoadNetworkFile(int16_t port, const std::string& filename);

// dB and angle (degrees) to re and im, single precision.
void DbDegToReIm(double dB, double angleDeg, float& re, float& im);
