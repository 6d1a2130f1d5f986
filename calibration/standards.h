#pragma once
// The actual reflections of a kit's open, short and load at a sweep point,
// from the kit's models or its measured tables, and the exact one-port solve
// from the three measured standards. Shared by every solver.
#include <cstdint>
#include <optional>

#include "calibration/calkit.h"
#include "calibration/calmath.h"
#include "rfmath/cspline.h"

// The plan as the standard models need it.
struct PlanPoint {
  double FreqStart = 0;
  double FreqStep = 0;
  bool CWMode = false;
  // Frequency of point n (from 1): FreqStart in CW mode.
  double Frequency(int n) const { return CWMode ? FreqStart : FreqStart + FreqStep * (n - 1); }
};

struct StandardReflections {
  calmath::Cx open, shrt, load;
};

namespace standardsblock {
struct Standards;
struct BlockPoints;
}

// Splines of a kit's tables, built once per solve from the tables as they are
// now; then the standards of any point without allocating.
class KitStandards {
 public:
  // capFloor: the least open capacitance the model takes (F).
  KitStandards(const KitPortModel& kit, double capFloor, float SysZo);
  StandardReflections At(const PlanPoint& plan, int16_t point) const;
  // The standards at one frequency f (Hz), the offsets' rotation taken at f.
  StandardReflections AtFrequency(double f) const { return At(PlanPoint{f, 0, true}, 1); }
  // At of points first .. first + count - 1 (count <= standardsblock::kBlock),
  // the same bits. False when some point would have made At raise: the
  // caller then goes point by point.
  bool AtBlock(const PlanPoint& plan, int first, int count, standardsblock::Standards& g) const;
  // The same for points whose frequencies the caller has made.
  bool AtBlock(const PlanPoint& plan, standardsblock::BlockPoints& points,
               standardsblock::Standards& g) const;

 private:
  // open: v holds 2 pi f C of the open, else the short's reactances.
  bool OffsetBlock(int first, int count, const double* fd, const double* root, const double* h,
                   bool open, const double* v, double delay, double loss, double* outRe,
                   double* outIm) const;
  struct SplinePair {
    CSplineObject re, im;
    void Build(const KitStandardTable& table);
    calmath::Cx At(double f) const;
    bool AtBlock(const double* f, int count, double* re, double* im) const;
  };
  // A table's splines, built when a standard is first asked of it: a solve
  // that finds its standards kept from the solve before builds none.
  class TableSplines {
   public:
    explicit TableSplines(const KitStandardTable* table) : table_(table) {}
    explicit operator bool() const { return table_ != nullptr; }
    const SplinePair* operator->() const;

   private:
    const KitStandardTable* table_;
    mutable std::optional<SplinePair> built_;
  };
  KitPortModel kit_;
  double capFloor_;
  double z0_;
  TableSplines load_, short_, open_;
};

struct OnePortSolution {
  calmath::Cx ED, ES, ERT;
};

// ED, ES and ERT from the measured load, short and open (Ml, Ms, Mo) and their
// actual reflections, from M = ED + ES (G M) - Delta G for each standard
// (standardskernels.h); ERT = ED ES - Delta.
OnePortSolution SolveOnePort(const StandardReflections& g, calmath::Cx Ml, calmath::Cx Ms,
                             calmath::Cx Mo);
