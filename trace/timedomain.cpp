#include "trace/timedomain.h"

#include <cmath>

#include "platform/rterror.h"
#include "platform/ui.h"
#include "state/sweepplan.h"

#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
#define KX_TD_FIXED_GRID 1
#else
#define KX_TD_FIXED_GRID 0
#endif

TimeDomainState& TimeDomain() { return platform::ModuleState<TimeDomainState>(); }

namespace {

constexpr double kPiLiteral = 3.14159265;
constexpr double kGridStart = -5e-9;  // s: the 5 ns delay every point gets before the transform

#if KX_TD_FIXED_GRID
constexpr double kFixedGridStep = 6.103516e-11;  // s
constexpr int kFixedSplineSamples = 2027;
constexpr int kFixedSearchSamples = 2047;
#endif

#if !KX_TD_FIXED_GRID
// Grid samples of the display's point count (2 per point), 0 when the count
// has no grid.
int GridSamples(int numPoints) {
  switch (numPoints) {
    case 512:
    case 1024:
    case 2048:
    case 4096:
      return 2 * numPoints;
    default:
      return 0;
  }
}

// TDSpan (ns) with the 0 -> 10 replacement, written back as both routines do.
double SpanNs() {
  SweepPlanState& plan = Plan();
  if (plan.TDSpan == 0) plan.TDSpan = 10;
  return plan.TDSpan;
}
#endif

// (a + b) / 2 rounded to the nearest integer, ties to even.
int MidRoundEven(int a, int b) {
  const int s = a + b;
  const int q = s >> 1;
  if ((s & 1) == 0) return q;
  return (q % 2 == 0) ? q : q + 1;
}

void CheckFinite(double v) {
  if (!std::isfinite(v)) [[unlikely]]
    rt::Raise(std::isnan(v) ? rt::ErrInvalidCall : rt::ErrOverflow, "TimeDomainTransform");
}

}  // namespace

int TDTransformSize(int numPoints) {
#if KX_TD_FIXED_GRID
  (void)numPoints;
  return 2048;
#else
  switch (numPoints) {
    case 512:
      return 1024;
    case 1024:
      return 2048;
    case 2048:
      return 4096;
    case 4096:
      return 8192;
    default:
      return 2048;
  }
#endif
}

double Factorial(int n) {
  double f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  if (!std::isfinite(f)) [[unlikely]]
    rt::Raise(rt::ErrOverflow, "Factorial");
  return f;
}

double BesselI0Series(double x) {
  // (i!)^2, i = 0..20: every i! up to 20! is exact in a double.
  static const std::array<double, 21> kFactorialSquared = [] {
    std::array<double, 21> t{};
    for (int i = 0; i <= 20; ++i) t[i] = Factorial(i) * Factorial(i);
    return t;
  }();
  double sum = 0;
  for (int i = 0; i <= 20; ++i) sum += std::pow(x / 2, 2 * i) / kFactorialSquared[i];
  if (!std::isfinite(sum)) [[unlikely]]
    rt::Raise(std::isnan(sum) ? rt::ErrInvalidCall : rt::ErrOverflow, "BesselI0Series");
  return sum;
}

void ExtrapolateDcTerm() {
  TimeDomainState& td = TimeDomain();
  double dc = 3 * td.TDWorkRe[1] - 3 * td.TDWorkRe[2] + td.TDWorkRe[3];
  if (!(dc >= -1)) dc = -1;
  if (dc > 1) dc = 1;
  td.TDWorkRe[0] = dc;
}

void TimeDomainTransform(std::string_view window, std::string_view dcMode, int kaiserOrder,
                         double termR) {
  TimeDomainState& td = TimeDomain();
  const int N = TDTransformSize(Plan().NumPoints);
  const int H = N / 2;

  for (int k = 1; k <= H; ++k) {
    td.TDWorkRe[k] = td.TDInputRe[k];
    td.TDWorkIm[k] = td.TDInputIm[k];
  }
  td.TDWorkIm[0] = 0;

  if (dcMode == "Short") {
    td.TDWorkRe[0] = -1;
  } else if (dcMode == "Open") {
    td.TDWorkRe[0] = 1;
  } else if (dcMode == "Res") {
    if (termR + 50 == 0) rt::Raise(rt::ErrDivByZero, "TimeDomainTransform");
    td.TDWorkRe[0] = (termR - 50) / (termR + 50);
  } else {
    // "Auto", and any keyword the options dialog never stores: the DC term
    // left from the last transform is already scaled and would not mean
    // anything, so extrapolate.
    ExtrapolateDcTerm();
  }

  if (window == "RaisedCos") {
    // The dialog's "Hanning": a quarter cosine period over the band, so the
    // highest harmonic keeps 0.8536 rather than falling to 0.
    for (int k = 0; k <= H; ++k) {
      const double w = 0.5 + 0.5 * std::cos(k * kPiLiteral / N / 2);
      td.TDWorkRe[k] *= w;
      td.TDWorkIm[k] *= w;
    }
  } else if (window == "KaiserB") {
    if (td.KaiserOrderDone != kaiserOrder || td.KaiserHarmonicsDone != H) {
      const double beta = kaiserOrder;
      const double i0Beta = BesselI0Series(beta);
      for (int k = 0; k <= H; ++k) {
        const double r = static_cast<double>(k) / H;
        td.TDKaiserArg[k] = beta * std::sqrt(1 - r * r);
        td.TDKaiserWeight[k] = BesselI0Series(td.TDKaiserArg[k]) / i0Beta;
      }
      td.KaiserOrderDone = kaiserOrder;
      td.KaiserHarmonicsDone = H;
    }
    for (int k = 0; k <= H; ++k) {
      td.TDWorkRe[k] *= td.TDKaiserWeight[k];
      td.TDWorkIm[k] *= td.TDKaiserWeight[k];
    }
  }

  // Scaling of a real inverse transform of the one-sided spectrum; the
  // imaginary parts are negated so the sum below adds sin terms.
  for (int k = 0; k <= H; ++k) {
    td.TDWorkRe[k] = td.TDWorkRe[k] / H;
    td.TDWorkIm[k] = -td.TDWorkIm[k] / H;
  }
  td.TDWorkRe[0] /= 2;
  td.TDWorkRe[H] /= 2;

  td.Inverse.Run(td.TDWorkRe.data(), td.TDWorkIm.data(), H, N, td.TDImpulse.data());

  td.TDStep[1] = td.TDImpulse[0];
  for (int l = 2; l <= N; ++l) td.TDStep[l] = td.TDStep[l - 1] + td.TDImpulse[l - 1];
  // Non-finite input shows at the end of the running sum.
  CheckFinite(td.TDStep[N]);
}

void TDSetup() {
  TimeDomainState& td = TimeDomain();
#if KX_TD_FIXED_GRID
  const double dt = kFixedGridStep;
  const int n = kFixedSplineSamples;
#else
  const double span = SpanNs();
  const int numPoints = Plan().NumPoints;
  const int n = GridSamples(numPoints);
  if (n == 0) return;
  const double dt = span * 1e-9 / (2 * numPoints - 1);
#endif
  auto x = [dt](int i) { return (i - 1) * dt + kGridStart; };
  const double* y = td.TDStep.data();
  double* y2 = td.TDSpline2.data();
  double* u = td.SplineWork.data();
  y2[1] = 0;
  u[1] = 0;
  for (int k = 2; k <= n - 1; ++k) {
    const double sig = (x(k) - x(k - 1)) / (x(k + 1) - x(k - 1));
    const double p = sig * y2[k - 1] + 2;
    y2[k] = (sig - 1) / p;
    u[k] = (6 * ((y[k + 1] - y[k]) / (x(k + 1) - x(k)) - (y[k] - y[k - 1]) / (x(k) - x(k - 1))) /
                (x(k + 1) - x(k - 1)) -
            sig * u[k - 1]) /
           p;
  }
  y2[n] = 0;
  for (int k = n - 1; k >= 1; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
  // A fault anywhere (grid samples that coincide, a non-finite step
  // response) reaches the first sample through the back substitution.
  if (!std::isfinite(y2[1])) [[unlikely]] {
    for (int k = 1; k <= n; ++k) y2[k] = 0;
    rt::Raise(rt::ErrDivByZero, "TDSetup");
  }
}

double TDSplineResample(double t) {
  const TimeDomainState& td = TimeDomain();
#if KX_TD_FIXED_GRID
  const double dt = kFixedGridStep;
  const int n = kFixedSearchSamples;
#else
  const double span = SpanNs();
  const int numPoints = Plan().NumPoints;
  const int n = GridSamples(numPoints);
  if (n == 0) return 0;
  const double dt = span * 1e-9 / (2 * numPoints - 1);
#endif
  // The grid is computed where the search looks instead of being rebuilt:
  // the same values, without 2 * NumPoints work per call.
  auto x = [dt](int i) { return (i - 1) * dt + kGridStart; };
  int klo = 1;
  int khi = n;
  while (khi - klo > 1) {
    const int k = MidRoundEven(khi, klo);
    if (t < x(k))
      khi = k;
    else
      klo = k;
  }
  const double h = x(khi) - x(klo);
  if (h == 0) {
    platform::ui::MsgBox("Cubic Spline Data Error", platform::ui::vbInformation, "TD Computation");
    return td.TDStep[klo];
  }
  const double A = (x(khi) - t) / h;
  const double B = (t - x(klo)) / h;
  return h * h * ((A * A * A - A) * td.TDSpline2[klo] + (B * B * B - B) * td.TDSpline2[khi]) / 6 +
         (B * td.TDStep[khi] + A * td.TDStep[klo]);
}
