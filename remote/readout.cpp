// The data read-out of GetData and GetMem: one item per point, in one
// appending buffer, from the corrected, raw or memory traces, with the group
// delay tables and the smoothing of one point.
#include "remote/readout.h"

#include <algorithm>

#include "platform/rterror.h"
#include "platform/runtime.h"
#include "remote/readout_detail.h"
#include "remote/remotestate.h"
#include "rfmath/complex.h"
#include "state/filecontrols.h"
#include "state/remoteshared.h"
#include "state/sweepstate.h"
#include "trace/trace.h"

namespace readout {

// The match is exact and case-sensitive. Any other text gives Bad, which AppendItem and
// GetMemValue turn into "Error".
Format ParseFormat(std::string_view t) {
  if (t == "REAL") return Format::Real;
  if (t == "IMAG") return Format::Imag;
  if (t == "LOGMAG") return Format::LogMag;
  if (t == "LINMAG") return Format::LinMag;
  if (t == "PHASE") return Format::Phase;
  if (t == "SWR") return Format::Swr;
  if (t == "GD") return Format::Gd;
  if (t == "TD") return Format::Td;
  return Format::Bad;
}

// The index order is S11, S21, S12, S22. The pointers lead into the live arrays, with point n at n
// - 1, so a write through them changes the stored trace and its caches must then be marked stale.
// An index outside 0 to 2 lands on S22, so callers reject a negative p first.
TraceRef Corrected(int p) {
  CorrectedDataState& d = CorrectedData();
  switch (p) {
    case 0: return {d.S11Re.data(), d.S11Im.data()};
    case 1: return {d.S21Re.data(), d.S21Im.data()};
    case 2: return {d.S12Re.data(), d.S12Im.data()};
    default: return {d.S22Re.data(), d.S22Im.data()};
  }
}

TraceRef Memory(int p) {
  RemoteSharedState& r = RemoteShared();
  switch (p) {
    case 0: return {r.MemS11Re.data(), r.MemS11Im.data()};
    case 1: return {r.MemS21Re.data(), r.MemS21Im.data()};
    case 2: return {r.MemS12Re.data(), r.MemS12Im.data()};
    default: return {r.MemS22Re.data(), r.MemS22Im.data()};
  }
}

// Keeps loops inside the fixed arrays whatever the plan holds; a negative count becomes 0.
int PlanPoints() { return std::clamp<int32_t>(Plan().NumPoints, 0, kMaxPoints); }

// Gd and Td cannot be worked out from one point alone, so they end in the default 0 and callers
// branch off before coming here.
double PointValue(double re, double im, Format f) {
  switch (f) {
    case Format::Real: return re;
    case Format::Imag: return im;
    case Format::LogMag: return CdB(re, im);  // TavrinLink's floor: never below -200 dB
    case Format::LinMag: return CMag(re, im);
    case Format::Phase: return PhaseDeg(re, im);
    case Format::Swr: {
      double m = CMag(re, im);
      // Without the cap a magnitude of 1 would divide by zero and 1.2 would give -11.
      if (m > 0.999) m = 0.999;  // so at most 1999
      return (1 + m) / (1 - m);
    }
    default: return 0;
  }
}

// Group delay of every point from the phase steps; a phase that falls with
// frequency gives a positive delay. The constants are the program's own.
void BuildGroupDelayTable(const TraceRef& t, ReadoutState::PointArray& gd) {
  const int n = PlanPoints();
  const double step = Plan().FreqStep;
  // Raised before the table is touched, and the callers then leave the stale flag set.
  if (n >= 2 && step == 0) rt::Raise(rt::ErrDivByZero);
  float previous = n >= 1 ? PhaseDeg(t.re[0], t.im[0]) : 0.0f;
  for (int k = 2; k <= n; ++k) {
    const float phase = PhaseDeg(t.re[k - 1], t.im[k - 1]);
    float d = previous - phase;
    previous = phase;
    // Undoes the wrap at 180 degrees: from -179 to 179 the raw step is -358, which becomes 2.
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    // Degrees to radians, then divided by the angular frequency step: 3.6 degrees over 1 MHz gives
    // 0.0628 / 6283185, about 10 ns.
    gd[static_cast<size_t>(k - 1)] = static_cast<double>(d) / 57.295775 / (step * 6.2831853);
  }
  if (n >= 2) gd[0] = gd[1];
}

}  // namespace readout

using namespace readout;

namespace {

// The bound is the array size, not the plan's point count.
void CheckPoint(int n) {
  if (n < 1 || n > kMaxPoints) rt::Raise(rt::ErrSubscript);
}

// The abscissa of point n: time (s) in CW mode, else frequency (Hz).
void AppendAbscissa(std::string& out, int n) {
  const SweepPlanState& plan = Plan();
  if (plan.CWMode)
    rt::AppendCStr(out, static_cast<double>(static_cast<float>(n - 1) * plan.CWTimePerPoint) * 0.001);
  else
    rt::AppendCStr(out, plan.FreqStart + (n - 1) * plan.FreqStep);
}

// Only the text added here is searched for commas, so the field separators already in the buffer
// survive.
void AppendPointDecimal(std::string& out, double x) {
  const size_t from = out.size();
  rt::AppendCStr(out, x);
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), ',', '.');
}

// Smoothing aperture: L points, half-width h, and the window's centre for
// point n, moved inside the trace.
struct Window {
  int L, h, c;
};
// An even aperture of 4 or more loses one point so that the window is symmetric. With 201 points
// and 5 percent, 10.05 becomes 10, then 9, and h is 4. Point 2 is then centred on 5 (window 1 to
// 9) and point 200 on 197 (window 193 to 201). Apertures of 2 and 3 both give h = 1.
Window SmoothWindow(int n) {
  const int points = PlanPoints();
  int L = static_cast<int>(rt::Int(static_cast<double>(Traces().SmoothPercent) * points / 100));
  if (L < 1) L = 1;
  if (L >= 4 && L % 2 == 0) L -= 1;
  const int h = L / 2;
  int c = n;
  if (n <= h)
    c = h + 1;
  else if (n > points - h)
    c = points - h;
  // Reached when the aperture outgrows the trace or the plan is empty, where points - h falls
  // below 1.
  if (c < 1) c = 1;
  return {L, h, c};
}

// The window's points that lie in the trace (an aperture wider than the
// trace would otherwise read outside it).
int WindowFirst(const Window& w) { return std::max(w.c - w.h, 1); }
int WindowLast(const Window& w) { return std::min(w.c + w.h, std::max(PlanPoints(), 1)); }

// Smooths the formatted values (dB, degrees), not the complex data. Only the slots of this window
// are refreshed; the rest may hold another format from an earlier call. SmoothPointValue must
// therefore follow at once with the same parameter and point, for which it derives the same
// window.
double SmoothedValue(std::string_view para, int p, Format f, int n) {
  const Window w = SmoothWindow(n);
  ReadoutState::PointArray& work = Readout().SmoothWork[static_cast<size_t>(p)];
  const int first = WindowFirst(w), last = WindowLast(w);
  if (f == Format::Gd) {
    GroupDelayValue(para, n);  // rebuilds a stale table
    const ReadoutState::PointArray& gd = Readout().GroupDelayTable[static_cast<size_t>(p)];
    for (int i = first; i <= last; ++i) work[static_cast<size_t>(i - 1)] = gd[static_cast<size_t>(i - 1)];
  } else {
    const TraceRef t = Corrected(p);
    for (int i = first; i <= last; ++i)
      work[static_cast<size_t>(i - 1)] = PointValue(t.re[i - 1], t.im[i - 1], f);
  }
  return SmoothPointValue(para, n);
}

void AppendItem(std::string& out, std::string_view para, int p, Format f, int n) {
  // Tested before p and f, so the measurement type has no effect on raw records.
  if (para == "RAWDATA") {
    AppendAbscissa(out, n);
    for (const auto& receiver : Remote().RawReceivers) {
      out += ", ";
      AppendPointDecimal(out, receiver[static_cast<size_t>(n - 1)]);
    }
    return;
  }
  if (p < 0 || f == Format::Bad) {
    out += "Error";
    return;
  }
  // Time-domain values bypass smoothing, and their abscissa is the plan's time in ns, the unit
  // RemTimeDomain scales by 1e-9.
  if (f == Format::Td) {
    float value = 0;
    if (!TimeDomainPointValue(p, n, value)) {
      out += "Error";
      return;
    }
    const SweepPlanState& plan = Plan();
    rt::AppendCStr(out, static_cast<float>(plan.TimeStart + (n - 1) * plan.TimeStep));
    out += ',';
    rt::AppendCStr(out, value);
    return;
  }
  double v;
  if (FileControls().SmoothOn) {
    v = SmoothedValue(para, p, f, n);
  } else if (f == Format::Gd) {
    v = GroupDelayValue(para, n);
  } else {
    const TraceRef t = Corrected(p);
    v = PointValue(t.re[n - 1], t.im[n - 1], f);
  }
  // Written after the value is known, so a failure while computing it leaves no half item in the
  // buffer.
  AppendAbscissa(out, n);
  out += ',';
  rt::AppendCStr(out, v);
}

}  // namespace

// Appends without clearing. A point of 0 or less asks for the whole trace, which adds nothing when
// the plan is empty. An unknown parameter or format then gives one "Error" per point.
void AppendDataValue(std::string& out, std::string_view para, std::string_view MeasType,
                     int16_t Pnt) {
  const int points = PlanPoints();
  if (Pnt > points) {
    out += "Error";
    return;
  }
  const int first = Pnt <= 0 ? 1 : Pnt;
  const int last = Pnt <= 0 ? points : Pnt;
  const int p = SParameterIndex(para);
  const Format f = ParseFormat(MeasType);
  for (int n = first; n <= last; ++n) {
    if (n > first) out += ',';
    AppendItem(out, para, p, f, n);
  }
}

std::string GetDataValue(std::string_view para, std::string_view MeasType, int16_t Pnt) {
  std::string out;
  // About 40 characters a point for the two-field formats.
  out.reserve(Pnt <= 0 ? static_cast<size_t>(PlanPoints()) * (para == "RAWDATA" ? 400 : 40) : 64);
  AppendDataValue(out, para, MeasType, Pnt);
  return out;
}

// Takes a single point only, so 0 is an error here, and the smoothing switch is not consulted.
std::string GetMemValue(std::string_view para, std::string_view MeasType, int16_t Pnt) {
  if (Pnt < 1 || Pnt > PlanPoints()) return "Error";
  const int p = SParameterIndex(para);
  const Format f = ParseFormat(MeasType);
  if (p < 0 || f == Format::Bad || f == Format::Td) return "Error";
  double v;
  if (f == Format::Gd) {
    v = MemGroupDelayValue(para, Pnt);
  } else {
    const TraceRef t = Memory(p);
    v = PointValue(t.re[Pnt - 1], t.im[Pnt - 1], f);
  }
  const SweepPlanState& plan = Plan();
  std::string out;
  rt::AppendCStr(out, plan.FreqStart + (Pnt - 1) * plan.FreqStep);
  out += ',';
  rt::AppendCStr(out, v);
  return out;
}

// The first request after a change builds the table for the whole trace; later points are plain
// look-ups. Code that alters a corrected trace must set GroupDelayStale, as MarkTraceChanged does,
// or old delays are returned.
double GroupDelayValue(std::string_view para, int n) {
  const int p = SParameterIndex(para);
  if (p < 0) return -1;
  CheckPoint(n);
  auto& table = Readout().GroupDelayTable[static_cast<size_t>(p)];
  bool& stale = Remote().GroupDelayStale[static_cast<size_t>(p)];
  if (stale) {
    BuildGroupDelayTable(Corrected(p), table);
    // Cleared only after the build, so a raised error makes the next call try again.
    stale = false;
  }
  return table[static_cast<size_t>(n - 1)];
}

double MemGroupDelayValue(std::string_view para, int n) {
  const int p = SParameterIndex(para);
  if (p < 0) return -1;
  CheckPoint(n);
  auto& table = Readout().MemGroupDelayTable[static_cast<size_t>(p)];
  bool& stale = Remote().MemGroupDelayStale[static_cast<size_t>(p)];
  if (stale) {
    BuildGroupDelayTable(Memory(p), table);
    stale = false;
  }
  return table[static_cast<size_t>(n - 1)];
}

// Weighted mean of what SmoothedValue left in the work array; it computes no trace values itself.
double SmoothPointValue(std::string_view para, int n) {
  const int p = SParameterIndex(para);
  if (p < 0) return 0;
  const Window w = SmoothWindow(n);
  const ReadoutState::PointArray& work = Readout().SmoothWork[static_cast<size_t>(p)];
  double sum = 0, weights = 0;
  for (int i = WindowFirst(w); i <= WindowLast(w); ++i) {
    float weight = 1;
    // Narrow windows get equal weights, which also keeps h - 1 below from being zero.
    if (!(w.L < 4 || w.h < 2)) {
      const int t = std::abs(i - w.c);
      // For h = 4 the weights from the centre outwards are 1 (1.27 capped), 1, 0.73, 0.47 and 0.2.
      const double linear = 0.2 + 0.8 * (w.h - t) / (w.h - 1);
      weight = linear > 1 ? 1.0f : static_cast<float>(linear);
    }
    sum += static_cast<double>(weight) * work[static_cast<size_t>(i - 1)];
    weights += static_cast<double>(weight);
  }
  // Dividing by the weights actually summed keeps the mean right when the window was cut at the
  // trace's ends.
  return weights == 0 ? 0 : sum / weights;
}

std::string PointDecimalText(double x) {
  std::string out;
  AppendPointDecimal(out, x);
  return out;
}
