#pragma once
// Running average over the last n sweeps (n = 1..255), kept separately for
// every point: each new complex sample of a point replaces that point's oldest
// sample in a small ring, and the average comes from a running sum, so a
// sample costs the same whatever n is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rfmath/complex.h"

class MovingAver {
 public:
  // Starts a fresh average over points 1..points (at most 10001) with n
  // samples; n is clamped to 1..255 and returned.
  int16_t init(int32_t points, int16_t n);
  // One more than the number of samples now averaged at the point, at most
  // n + 1 (index 0 exists and reads 0).
  int16_t CounterValue(int32_t index) const;
  // Adds one sample of point index (1..points) and returns the average of the
  // samples so far, or of the last n once n have arrived.
  void AverData(int32_t index, double re, double im, double& outRe, double& outIm);

 private:
  int16_t n_ = 1;
  int32_t points_ = -1;  // no index is valid before init
  // Per point, element 0 unused: running sums, next slot (1..n+1), counter.
  std::vector<double> SumRe_, SumIm_;
  std::vector<int16_t> Slot_, Counter_;
  // The rings: n + 1 slots for each of points 1..points, point p's slot s at
  // (p - 1) * (n + 1) + s - 1. The newest sample goes in before the oldest
  // leaves, hence the one slot beyond n.
  std::vector<double> HistRe_, HistIm_;
};

inline void MovingAver::AverData(int32_t index, double re, double im, double& outRe,
                                 double& outIm) {
  if (index < 1 || index > points_) [[unlikely]]
    rfmath::detail::RaiseSubscript();
  const int n = n_;
  const size_t i = static_cast<size_t>(index);
  const int slot = Slot_[i];
  const int counter = Counter_[i];
  double* hRe = HistRe_.data() + (i - 1) * static_cast<size_t>(n + 1);
  double* hIm = HistIm_.data() + (i - 1) * static_cast<size_t>(n + 1);
  double sRe = SumRe_[i] + re;
  double sIm = SumIm_[i] + im;
  if (counter > n) {  // the ring is full: drop the oldest sample
    const int old = slot == n + 1 ? 1 : slot + 1;
    sRe -= hRe[old - 1];
    sIm -= hIm[old - 1];
  }
  const double div = counter <= n ? counter : n;
  const double aRe = sRe / div;
  const double aIm = sIm / div;
  if (!rfmath::detail::Finite(aRe, aIm)) [[unlikely]]
    rfmath::detail::Fault(re, im);
  hRe[slot - 1] = re;
  hIm[slot - 1] = im;
  SumRe_[i] = sRe;
  SumIm_[i] = sIm;
  Counter_[i] = static_cast<int16_t>(counter + 1 > n ? n + 1 : counter + 1);
  Slot_[i] = static_cast<int16_t>(slot + 1 > n + 1 ? 1 : slot + 1);
  outRe = aRe;
  outIm = aIm;
}
