#pragma once
// The peak and minimum search over one channel's display values and the
// band edges round the extreme. Pure functions of the trace: `row` is a
// channel's TraceData row (point p, part q at row[2p + q - 1]); point counts
// are bounded to 1..10001 by the caller.

namespace markers {

enum class SearchKind { Peak, Min };

// The value searched at point p: part 1, or on a Smith chart the magnitude
// of parts 1 and 2.
double SearchValue(const double* row, int point, bool smith);

// The first point (lowest number) holding the extreme of points 1..numPoints.
int FindExtremePoint(const double* row, int numPoints, bool smith, SearchKind kind);

struct BandEdges {
  int Lower = 0;  // 0 when the lower side has no candidate
  int Upper = 0;  // the lower edge when the upper side has none
};

// Edges at depthDb (-3, -6, +3, +6) from the extreme at extremePoint, on a
// "LogMag" (dB) or "LinMag" (linear) trace. On a LinMag trace the extreme
// must not be 0 (the caller checks).
BandEdges FindBandEdges(const double* row, int numPoints, bool linMag, SearchKind kind,
                        double depthDb, int extremePoint);

}  // namespace markers
