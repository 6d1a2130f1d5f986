#pragma once
// The one-port solve of a run of points at once, for the two-port solvers'
// block path: the same operations as SolveOnePort in the same order, so the
// same bits, in a loop the compiler vectorises.
#include "calibration/standards.h"

namespace standardsblock {

// Points a block holds.
inline constexpr int kBlock = 64;

// The actual reflections of a block's standards.
struct Standards {
  double openRe[kBlock], openIm[kBlock], shrtRe[kBlock], shrtIm[kBlock], loadRe[kBlock],
      loadIm[kBlock];
  void Set(int j, const StandardReflections& g) {
    openRe[j] = g.open.re, openIm[j] = g.open.im;
    shrtRe[j] = g.shrt.re, shrtIm[j] = g.shrt.im;
    loadRe[j] = g.load.re, loadIm[j] = g.load.im;
  }
};

// The measured load, short and open of one port, from the block's first point.
struct Measured {
  const double *loadRe, *loadIm, *shortRe, *shortIm, *openRe, *openIm;
};

struct Solution {
  double edRe[kBlock], edIm[kBlock], esRe[kBlock], esIm[kBlock], ertRe[kBlock], ertIm[kBlock];
  OnePortSolution At(int j) const {
    return {{edRe[j], edIm[j]}, {esRe[j], esIm[j]}, {ertRe[j], ertIm[j]}};
  }
};

// SolveOnePort of points 0 .. n - 1 (n <= kBlock). False when some point
// would have made SolveOnePort raise; the caller then takes the point by
// point path, which raises there.
bool SolveOnePortBlock(const Standards& g, const Measured& m, int n, Solution& s);

// What the insertable solve takes of one port's terms and readings, from
// the block's first point: the thru's reflection, the raw thru and the
// isolation in use and stored.
struct ThruIn {
  const double *thruRe, *thruIm, *ettRe, *ettIm, *exRe, *exIm, *exStoredRe, *exStoredIm;
};
// Its results: the load match, the isolation in use and the transmission.
struct ThruOut {
  double elRe[kBlock], elIm[kBlock], exRe[kBlock], exIm[kBlock], ettRe[kBlock], ettIm[kBlock];
};
// The insertable solve's rest of one port without the isolation model:
// EL from the thru's reflection through the one-port terms, the isolation
// in use taken from the stored one (unless fixed), ETT = (thru - EX)
// (1 - ES EL). False where a point would raise.
bool SolveThruBlock(const Solution& s, const ThruIn& in, bool fixedIsolation, int n, ThruOut& out);

}  // namespace standardsblock
