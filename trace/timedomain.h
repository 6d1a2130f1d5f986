#pragma once
// Time-domain view of a harmonic sweep (point k at k * FreqStep): the
// one-sided spectrum is turned into the impulse response by a band-limited
// inverse transform after a DC term and a window are added, the impulse is
// integrated into the step response, and a natural cubic spline through the
// step response gives its value at any display time.
//
// Transform size N by point count: 512 -> 1024, 1024 -> 2048, 2048 -> 4096,
// 4096 -> 8192, any other -> 2048; the spectrum holds DC and harmonics
// 1..N/2. TavrinLink's build always transforms N = 2048 from 1024 points on a
// fixed time grid.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/state.h"
#include "rfmath/tdinverse.h"

inline constexpr int kTDMaxHarmonics = 4096;
inline constexpr int kTDMaxSamples = 8192;

struct TimeDomainState {
  // Settings chosen in the time-domain options dialog.
  std::string TDWindow = "Rect";  // "Rect", "RaisedCos" (shown as "Hanning"), "KaiserB"
  std::string TDDCMode = "Auto";  // "Auto", "Short", "Open", "Res"
  int16_t TDKaiserOrder = 5;      // Kaiser-Bessel beta, 1..10
  float TDTermR = 50;             // ohms, the termination of "Res"

  // Input: the delayed complex value of sweep point k at index k.
  std::array<double, kTDMaxHarmonics + 1> TDInputRe{};
  std::array<double, kTDMaxHarmonics + 1> TDInputIm{};
  // Working one-sided spectrum: index 0 DC, index k harmonic k.
  std::array<double, kTDMaxHarmonics + 1> TDWorkRe{};
  std::array<double, kTDMaxHarmonics + 1> TDWorkIm{};
  std::array<double, kTDMaxSamples> TDImpulse{};   // samples 0..N-1
  std::array<double, kTDMaxSamples + 1> TDStep{};  // samples 1..N
  std::array<double, kTDMaxHarmonics + 1> TDKaiserArg{};
  std::array<double, kTDMaxHarmonics + 1> TDKaiserWeight{};
  // Second derivatives of the step-response spline, samples 1..N.
  std::array<double, 10002> TDSpline2{};

  // Work space of the spline and of the fast inverse transform, kept so that
  // a sweep's transform allocates nothing after the first.
  std::array<double, kTDMaxSamples + 1> SplineWork{};
  rfmath::td::FftInverse Inverse;
  // The order and harmonic count the Kaiser arrays were last computed for;
  // the weights depend on nothing else, so a sweep at unchanged settings
  // reuses them.
  int KaiserOrderDone = -1;
  int KaiserHarmonicsDone = -1;
};

TimeDomainState& TimeDomain();

// N for a point count (the fixed 2048 in TavrinLink's build).
int TDTransformSize(int numPoints);

// Fills TDWorkRe/Im, TDImpulse and TDStep (and the Kaiser arrays for
// "KaiserB") from TDInputRe/Im 1..N/2. `window` "Rect", "RaisedCos" or
// "KaiserB"; `dcMode` "Auto", "Short", "Open" or "Res" (termination termR
// ohms seen from 50 ohms); kaiserOrder is the Kaiser-Bessel beta.
void TimeDomainTransform(std::string_view window, std::string_view dcMode, int kaiserOrder,
                         double termR);

// n! as a double, 1 for n <= 0.
double Factorial(int n);
// I0(x) by the first 21 terms of its power series.
double BesselI0Series(double x);
// TDWorkRe(0) := the value at 0 of the parabola through harmonics 1..3,
// clamped to -1..+1.
void ExtrapolateDcTerm();

// Fits the spline through TDStep on the transform's time grid; run after each
// transform, before TDSplineResample. Point counts without a grid (other than
// 512, 1024, 2048, 4096) leave the spline as it was.
void TDSetup();
// The step response at t seconds. A point count without a grid gives 0.
double TDSplineResample(double t);
