#pragma once
// The one-port solve of a run of points at once, for the two-port solvers'
// block path: SolveOnePort's arithmetic (standardskernels.h), so the same
// bits, in a loop the compiler vectorises; and the kits' standards at a
// plan's points, kept from one solve to the next.
#include <cstdint>
#include <vector>

#include "calibration/standards.h"

namespace standardsblock {

// Points a block holds.
inline constexpr int kBlock = 128;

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

// The frequencies of a block's points first .. first + count - 1 (from 1),
// and what the offset models take of them alone, made once for both ports.
struct BlockPoints {
  int first = 1, count = 0;
  double f[kBlock];
  BlockPoints(const PlanPoint& plan, int first, int count);
  // sqrt(f / 1e9), made on first asking.
  const double* Root();
  // sqrt(f / 1e9) / (4 pi f), made with Root.
  const double* LineFactor();
  // Every frequency above 0, as an offset needs; found with Root.
  bool Positive();
  // The frequencies the offsets' delay is taken at: ApplyElectricalDelay's
  // (n - 1) FreqStep + FreqStart, off CW mode f itself (the same product and
  // sum in the other order).
  const double* DelayFrequency() const { return cw_ ? cwf_ : f; }

 private:
  bool rooted_ = false, cw_ = false, positive_ = false;
  double root_[kBlock], line_[kBlock], cwf_[kBlock];
};
// kit.AtBlock of points first .. first + count - 1 into g; false where that
// is false or raises.
bool StandardsOf(const KitStandards& kit, const PlanPoint& plan, BlockPoints& points,
                 Standards& g);

// The standards of one port at a plan's points, block by block, kept from
// one solve to the next: they depend only on the kit, the open capacitance
// floor, the system impedance and the plan, which re-measured steps leave
// alone, and making them is most of a solve's work.
class PlanStandards {
 public:
  // Forgets what it holds unless it was made for these.
  void For(const KitPortModel& kit, double capFloor, float SysZo, const PlanPoint& plan,
           int points);
  // The points (from 1; the first one after a multiple of kBlock, within
  // the points For took, made from For's plan) as kit.AtBlock makes them; null where some point
  // would have made kit.At raise. kit: made from For's kit, floor and impedance.
  const Standards* Block(const KitStandards& kit, BlockPoints& points);

 private:
  struct Key {
    double values[13];  // the kit's numbers, the floor, the impedance, the plan's start and step
    bool flags[3];      // the kit's table switches, CW mode
    int points;
    bool used[3];  // the load, short and open tables
    bool Same(const Key& o) const;
  };
  Key key_{};
  // The contents of the tables the standards take (a kit can be edited in
  // place), where used.
  KitStandardTable tables_[3];
  bool valid_ = false;
  PlanPoint plan_;
  std::vector<Standards> blocks_;
  std::vector<int8_t> state_;  // per block: 0 not made, 1 made, -1 would raise
};

// The measured load, short and open of one port, from the block's first point.
struct Measured {
  const double *loadRe, *loadIm, *shortRe, *shortIm, *openRe, *openIm;
};

// Where a block's one-port terms are, from its first point: a Solution's
// arrays, or the error term table's.
struct SolutionAt {
  double *edRe, *edIm, *esRe, *esIm, *ertRe, *ertIm;
};

struct Solution {
  double edRe[kBlock], edIm[kBlock], esRe[kBlock], esIm[kBlock], ertRe[kBlock], ertIm[kBlock];
  OnePortSolution At(int j) const {
    return {{edRe[j], edIm[j]}, {esRe[j], esIm[j]}, {ertRe[j], ertIm[j]}};
  }
  SolutionAt Arrays() { return {edRe, edIm, esRe, esIm, ertRe, ertIm}; }
};

// SolveOnePort of points 0 .. n - 1 (n <= kBlock) into s, whose arrays
// overlap none of the inputs. False when some point would have made
// SolveOnePort raise; the caller then takes the point by point path, which
// raises there (and writes every term again from the block's first point).
bool SolveOnePortBlock(const Standards& g, const Measured& m, int n, const SolutionAt& s);

// What the insertable solve takes of one port's terms and readings, from
// the block's first point: the thru's reflection, the raw thru and the
// isolation in use and stored.
struct ThruIn {
  const double *thruRe, *thruIm, *ettRe, *ettIm, *exRe, *exIm, *exStoredRe, *exStoredIm;
};
// Its results that replace its inputs, held until the block is known good
// (the point by point path would read the inputs): the isolation in use and
// the transmission.
struct ThruOut {
  double exRe[kBlock], exIm[kBlock], ettRe[kBlock], ettIm[kBlock];
};
// The insertable solve's rest of one port without the isolation model:
// EL (into elRe, elIm, which overlap no input) from the thru's reflection
// through the one-port terms s, the isolation in use taken from the stored
// one (unless fixed), ETT = (thru - EX) (1 - ES EL). False where a point
// would raise.
bool SolveThruBlock(const SolutionAt& s, const ThruIn& in, bool fixedIsolation, int n,
                    double* __restrict elRe, double* __restrict elIm, ThruOut& __restrict out);

}  // namespace standardsblock
