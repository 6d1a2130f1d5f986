/*
 * Finds the extreme of one trace row and the points round it that lie closest to a given depth.
 * FindBandEdges turns the depth into a target and a stop level, then scans outwards from the
 * extreme, first down to point 1 and then up to the last point.
 */
#include "markers/markersearch.h"

#include <cmath>

namespace markers {

double SearchValue(const double* row, int point, bool smith) {
  const double a = row[2 * point];
  if (!smith) return a;
  const double b = row[2 * point + 1];
  return std::sqrt(a * a + b * b);
}

int FindExtremePoint(const double* row, int numPoints, bool smith, SearchKind kind) {
  double best = SearchValue(row, 1, smith);
  int bestPoint = 1;
  for (int p = 2; p <= numPoints; ++p) {
    const double v = SearchValue(row, p, smith);
    if (kind == SearchKind::Peak ? v > best : v < best) {
      best = v;
      bestPoint = p;
    }
  }
  return bestPoint;
}

namespace {

struct BandRule {
  bool linMag;
  SearchKind kind;
  double extreme;
  double target;  // dB level, or ratio to the extreme
  double stop;    // dB level, or ratio, one and a half depths out

  double Distance(double v) const {
    return linMag ? std::abs(v / extreme - target) : std::abs(v - target);
  }
  bool Beyond(double v) const {
    const double x = linMag ? v / extreme : v;
    return kind == SearchKind::Peak ? x < stop : x > stop;
  }
  // Scans from `from` by `step` to `to` (inclusive); keeps edge unless a
  // candidate is found.
  int Scan(const double* row, int from, int to, int step, int edge) const {
    double dmin = 1e9;
    for (int p = from; step < 0 ? p >= to : p <= to; p += step) {
      const double v = row[2 * p];
      const double d = Distance(v);
      // On a peak search, values equal to or above the extreme are no candidates. The strict
      // comparison with dmin keeps the point nearer the extreme when two are equally close.
      if ((kind == SearchKind::Min || v < extreme) && d < dmin) {
        dmin = d;
        edge = p;
      }
      // Tested after the candidate, so the first point past the stop level can still become the
      // edge on a steep slope.
      if (Beyond(v)) break;
    }
    return edge;
  }
};

}  // namespace

// For a peak of -10 dB and a depth of -3, the target is -13 dB and the stop -14.5 dB. On a linear
// trace a depth of -6 gives ratios to the extreme of about 0.501 and 0.355.
BandEdges FindBandEdges(const double* row, int numPoints, bool linMag, SearchKind kind,
                        double depthDb, int extremePoint) {
  const double e = row[2 * extremePoint];
  BandRule rule{linMag, kind, e, 0, 0};
  if (linMag) {
    rule.target = std::pow(10.0, depthDb / 20);
    rule.stop = std::pow(10.0, 1.5 * depthDb / 20);
  } else {
    rule.target = e + depthDb;
    rule.stop = e + 1.5 * depthDb;
  }
  BandEdges out;
  out.Lower = rule.Scan(row, extremePoint - 1, 1, -1, 0);
  out.Upper = rule.Scan(row, extremePoint + 1, numPoints, 1, out.Lower);
  return out;
}

}  // namespace markers
