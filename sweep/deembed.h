#pragma once
// Fixture de-embedding of corrected sweep points: the measured two-port is
// turned into a cascade (T) matrix, the inverse of the port-1 network's is
// multiplied in from the left and the inverse of the port-2 network's from
// the right, and the result goes back to S-parameters in place.
//
// Orientation: analyser, port-1 network (its port 1 faces the analyser),
// device, port-2 network (its port 2 faces the analyser), analyser.
//
// Every inverse and division goes through the CDiv floor, so a fixture
// without transmission gives finite (meaningless) values rather than a fault.
#include <array>
#include <cstdint>

#include "platform/state.h"
#include "rfmath/complex.h"

using DeembedArray = std::array<double, rfmath::kMaxTracePoints>;

// FixtureNet positions. Each network is stored in the order of a two-port
// Touchstone line: S11, S21, S12, S22, each real then imaginary. Note that
// this is not the S11, S12, S21, S22 order in which the conversions take
// their arguments: the de-embedding maps them by name.
namespace fixture {
enum Index : int {
  S11Re = 0, S11Im = 1, S21Re = 2, S21Im = 3, S12Re = 4, S12Im = 5, S22Re = 6, S22Im = 7,
};
inline constexpr int kArraysPerPort = 8;
inline constexpr int kPort1 = 0;  // first array of the port-1 network
inline constexpr int kPort2 = 8;  // first array of the port-2 network
}  // namespace fixture

struct DeembedState {
  DeembedState();  // both networks a perfect thru
  // 16 arrays, index = point - 1: the port-1 network at fixture::kPort1 +
  // fixture::Index, the port-2 network at fixture::kPort2 + fixture::Index.
  std::array<DeembedArray, 16> FixtureNet;
  bool DeembedOn = false;     // the sweep loops de-embed every point
  bool DeembedPort1 = false;  // apply the port-1 network
  bool DeembedPort2 = false;  // apply the port-2 network
};

DeembedState& Deembedding();

// The routines of the four sweep loops, in place on the corrected data
// (CorrectedData, sweepstate.h) at index k = point - 1 (0..10000, else a
// subscript error). What each takes as the measured two-port:
//   DeembedS11     S11 measured, S12 = 0, S21 = 1, S22 = 0; port 1 only, and
//                  nothing at all unless DeembedPort1; writes S11
//   DeembedS21     S21 measured, the others 0; writes S21
//   DeembedS11S21  S11 and S21 measured, S12 = S22 = 0; writes S11, S21
//   DeembedAll     all four; writes all four
void DeembedS11(int k);
void DeembedS21(int k);
void DeembedS11S21(int k);
void DeembedAll(int k);

// The same over the points at indices first .. first + count - 1.
void DeembedS11(int first, int count);
void DeembedS21(int first, int count);
void DeembedS11S21(int first, int count);
void DeembedAll(int first, int count);
