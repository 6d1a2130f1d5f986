#include <algorithm>
#include <cmath>
#include <string>

#include "platform/rterror.h"
#include "rfmath/blockmath.h"
#include "rfmath/complex.h"
#include "rfmath/twoport.h"
#include "state/graphsettings.h"
#include "state/sweepplan.h"
#include "trace/timedomain.h"
#include "trace/trace.h"

TraceHostHooks& TraceHost() { return platform::ModuleState<TraceHostHooks>(); }
TraceState& Traces() { return platform::ModuleState<TraceState>(); }

namespace {

enum class Kind {
  None,
  LogMag,
  Phase,
  Smith,
  PolarLinear,
  SWR,
  GroupDelay,
  LinMag,
  Real,
  Imag,
  TD
};
enum class MemOp { None, Plus, Subtract, Divide, Other };

Kind ReflectionKind(std::string_view f) {
  if (f == "LogMag") return Kind::LogMag;
  if (f == "Phase") return Kind::Phase;
  if (f == "Smith") return Kind::Smith;
  if (f == "Polar linear") return Kind::PolarLinear;
  if (f == "SWR") return Kind::SWR;
  if (f == "Group Delay") return Kind::GroupDelay;
  if (f == "LinMag") return Kind::LinMag;
  if (f == "Real") return Kind::Real;
  if (f == "Imag") return Kind::Imag;
  if (f == "TD") return Kind::TD;
  return Kind::None;
}

// "Smith" and "SWR" have no meaning for a transmission and produce nothing.
Kind TransmissionKind(std::string_view f) {
  if (f == "LogMag") return Kind::LogMag;
  if (f == "Phase") return Kind::Phase;
  if (f == "Group Delay") return Kind::GroupDelay;
  if (f == "LinMag") return Kind::LinMag;
  if (f == "Real") return Kind::Real;
  if (f == "Imag") return Kind::Imag;
  if (f == "Polar linear") return Kind::PolarLinear;
  if (f == "TD") return Kind::TD;
  return Kind::None;
}

// Everything a point's conversion needs of its channel, looked up once per
// call or block rather than per string comparison.
struct ChannelContext {
  int channel = 1;
  bool reflection = true;
  Kind kind = Kind::None;
  MemOp memOp = MemOp::None;
  bool milliUnits = false;         // Units "mU"
  double delayUnit = 1;            // seconds per group-delay unit
  const double* memory = nullptr;  // MemoryData row of the channel
  double* data = nullptr;          // TraceData row
  double* dataMem = nullptr;       // TraceDataMem row
  PlotSink* sink = nullptr;
  // Smoothing is on (SmoothPercent > 0 and Form1.SmoothOn); no window
  // events run while a call or block is formatted, so it holds throughout.
  bool smoothing = false;
  double freqStep = 0;  // Hz
};

NullPlotSink& NoSink() {
  static NullPlotSink& none = *new NullPlotSink;  // never destroyed: see HACKING, statics
  return none;
}

PlotSink& Sink() {
  PlotSink* p = TraceHost().Plot;
  return p ? *p : NoSink();
}

ChannelContext MakeContext(int channel, bool reflection, std::string_view format) {
  if (channel < 1 || channel > graph::kChannels) rt::Raise(rt::ErrSubscript);
  GraphState& g = Graphs();
  const GraphSettings& gs = g.GraphSetup(channel);
  TraceState& ts = Traces();
  ChannelContext c;
  c.channel = channel;
  c.reflection = reflection;
  c.kind = reflection ? ReflectionKind(format) : TransmissionKind(format);
  if (g.DisplayData == "Memory+" && gs.MemoryValid) {
    const std::string& op = g.MemoryMathOp;
    c.memOp = op == "Plus"       ? MemOp::Plus
              : op == "Subtract" ? MemOp::Subtract
              : op == "Divide"   ? MemOp::Divide
                                 : MemOp::Other;
  }
  c.milliUnits = gs.Units == "mU";
  if (gs.Units == "ps")
    c.delayUnit = 1e-12;
  else if (gs.Units == "ns")
    c.delayUnit = 1e-9;
  else if (gs.Units == "us")
    c.delayUnit = 1e-6;
  c.memory = g.MemoryData.Row(channel);
  c.data = ts.TraceData.Row(channel);
  c.dataMem = ts.TraceDataMem.Row(channel);
  c.sink = &Sink();
  const TraceHostHooks& host = TraceHost();
  c.smoothing = ts.SmoothPercent > 0 && host.SmoothOn && host.SmoothOn();
  c.freqStep = Plan().FreqStep;
  return c;
}

void CheckPoint(int point, int trace) {
  if (point < 1 || point > rfmath::kMaxTracePoints || trace < 0 || trace >= kTraceCount)
      [[unlikely]]
    rt::Raise(rt::ErrSubscript);
}

void Plot(PlotSink& sink, int point, int channel, int trace, double value, double second) {
  int t = trace;
  sink.StorePlotPoint(point, channel - 1, t, value, second);
}

int PlanPoints() {
  const int n = Plan().NumPoints;
  return n < 0 ? 0 : (n > rfmath::kMaxTracePoints ? rfmath::kMaxTracePoints : n);
}

void SetPanel(int panel, const std::string& text) {
  if (auto& f = TraceHost().SetStatusPanel) f(panel, text);
}

// Smoothing when it is on, else the plain plot of the stored value.
void HandOff(const ChannelContext& c, int point, int trace, double v) {
  if (c.smoothing)
    SmoothTrace(c.channel, point, trace);
  else
    Plot(*c.sink, point, c.channel, trace, v, 0);
}

double Units(const ChannelContext& c, double v) { return c.milliUnits ? v / 0.001 : v; }

void TimeDomainPoint(const ChannelContext& c, double re, double im, int point, int trace) {
  const SweepPlanState& plan = Plan();
  TimeDomainState& td = TimeDomain();
  TraceState& ts = Traces();
  const TraceHostHooks& host = TraceHost();
  double dRe;
  double dIm;
  // 5 ns of delay puts the response at time 0 five nanoseconds into the
  // transform, so the display can start before it.
  ApplyElectricalDelay(re, im, 5e-9, dRe, dIm, static_cast<int16_t>(point), plan.FreqStart,
                       plan.FreqStep, plan.CWMode);
  // The input holds 4096 harmonics; a plan with more points has no
  // time-domain view.
  if (point <= kTDMaxHarmonics) {
    td.TDInputRe[point] = dRe;
    td.TDInputIm[point] = dIm;
  }
  const int numPoints = PlanPoints();
  if (point != numPoints) return;

  const bool running = host.SweepRunning && host.SweepRunning();
  const int ifbw = host.IFBWIndexSet ? host.IFBWIndexSet() : 0;
  // At the wide IF bandwidths a sweep is faster than the transform: only
  // every second sweep is transformed.
  if (running && ts.TDComputedLast && ifbw <= 7) {
    ts.TDComputedLast = false;
    return;
  }
  ts.TDComputedLast = true;
  SetPanel(5, "Computing TD");
  TimeDomainTransform(td.TDWindow, td.TDDCMode, td.TDKaiserOrder, td.TDTermR);
  const double factor = c.milliUnits ? 1000 : 1;
  TDSetup();
  for (int l = 1; l <= numPoints; ++l) {
    const double t = static_cast<float>(((l - 1) * plan.TimeStep + plan.TimeStart) * 1e-9);
    const double v = factor * TDSplineResample(t);
    c.data[2 * l] = v;
    Plot(*c.sink, l, c.channel, trace, v, 0);
  }
  SetPanel(5, host.SweepStatusText ? host.SweepStatusText() : std::string());
}

void GroupDelayPoint(const ChannelContext& c, double re, double im, int point, int trace) {
  float& prev = Traces().GroupDelayPhase[c.channel - 1][trace];
  const float phi = PhaseDeg(re, im);
  if (point == 1) {
    prev = phi;
  } else {
    double v = static_cast<double>(prev) - phi;
    prev = phi;
    if (v > 180) v -= 360;
    if (v < -180) v += 360;
    // Over 57.295775 (radians), over 2 pi times the step (seconds), over the
    // unit; a CW plan has no frequency step, and its group delay reads 0.
    v = rfmath::GroupDelayOfStep(v, c.freqStep, c.delayUnit);
    if (!std::isfinite(v)) [[unlikely]]
      rt::Raise(rt::ErrOverflow, "FormatTraces");
    c.data[2 * point] = v;
  }
  // Point 1 has no predecessor: it shows the value of point 2.
  c.data[2] = c.data[4];
  HandOff(c, point, trace, c.data[2 * point]);
}

void FormatPoint(const ChannelContext& c, double re, double im, int point, int trace) {
  switch (c.memOp) {
    case MemOp::None:
    case MemOp::Other:
      break;
    case MemOp::Plus:
      re += c.memory[2 * point];
      im += c.memory[2 * point + 1];
      break;
    case MemOp::Subtract:
      re -= c.memory[2 * point];
      im -= c.memory[2 * point + 1];
      break;
    case MemOp::Divide: {
      double qRe;
      double qIm;
      CDiv(re, im, c.memory[2 * point], c.memory[2 * point + 1], qRe, qIm);
      re = qRe;
      im = qIm;
      break;
    }
  }

  double* v = c.data + 2 * point;  // v[0] part 1, v[1] part 2
  switch (c.kind) {
    case Kind::None:
      return;
    case Kind::LogMag:
      v[0] = CdB(re, im);
      break;
    case Kind::Phase:
      v[0] = PhaseDeg(re, im);
      break;
    case Kind::Smith:
      v[0] = re;
      v[1] = im;
      Plot(*c.sink, point, c.channel, trace, v[0], v[1]);
      return;
    case Kind::PolarLinear:
      v[0] = re;
      v[1] = im;
      if (!c.reflection && c.milliUnits) {
        v[0] *= 1000;
        v[1] *= 1000;
      }
      Plot(*c.sink, point, c.channel, trace, v[0], v[1]);
      return;
    case Kind::SWR:
      v[0] = Units(c, TraceSwr(re, im));
      break;
    case Kind::GroupDelay:
      GroupDelayPoint(c, re, im, point, trace);
      return;
    case Kind::LinMag:
    case Kind::Real:
    case Kind::Imag:
      if (c.reflection) {
        c.dataMem[2 * point] = re;
        c.dataMem[2 * point + 1] = im;
      }
      v[0] = Units(c, c.kind == Kind::LinMag ? CMag(re, im) : c.kind == Kind::Real ? re : im);
      break;
    case Kind::TD:
      TimeDomainPoint(c, re, im, point, trace);
      return;
  }
  HandOff(c, point, trace, v[0]);
}

// The block path of the plain formats: each conversion as one loop over the
// block (the per-point form is FormatPoint), then the plot calls in point
// order. Points go through in chunks, their values on the stack.
constexpr int kChunk = 256;

// Values of points first .. first + count - 1 into the data row (part 1).
// False when a point would raise: the caller then formats the block point by
// point, which writes the same values and raises where it did.
bool BlockValues(const ChannelContext& c, const double* re, const double* im, int first,
                 int count, int trace) {
  double* row = c.data + 2 * first;
  switch (c.kind) {
    case Kind::LogMag:
      for (int k0 = 0; k0 < count; k0 += kChunk) {
        const int m = std::min(kChunk, count - k0);
        double v[kChunk];
        if (!rfmath::CdBBlock(re + k0, im + k0, m, v)) return false;
        rfmath::SpreadEvenDoubles(v, m, row + 2 * k0);
      }
      return true;
    case Kind::Phase:
      for (int k0 = 0; k0 < count; k0 += kChunk) {
        const int m = std::min(kChunk, count - k0);
        float v[kChunk];
        if (!rfmath::PhaseDegBlock(re + k0, im + k0, m, v)) return false;
        rfmath::SpreadEvenFloats(v, m, row + 2 * k0);
      }
      return true;
    case Kind::Smith:
    case Kind::PolarLinear: {
      // A transmission in milli-units shows both coordinates times 1000.
      const bool milli = c.kind == Kind::PolarLinear && !c.reflection && c.milliUnits;
      for (int k = 0; k < count; ++k) {
        row[2 * k] = milli ? re[k] * 1000 : re[k];
        row[2 * k + 1] = milli ? im[k] * 1000 : im[k];
      }
      return true;
    }
    case Kind::SWR:
      for (int k0 = 0; k0 < count; k0 += kChunk) {
        const int m = std::min(kChunk, count - k0);
        double v[kChunk];
        if (!rfmath::SwrBlock(re + k0, im + k0, m, c.milliUnits ? 0.001 : 1, v)) return false;
        rfmath::SpreadEvenDoubles(v, m, row + 2 * k0);
      }
      return true;
    case Kind::LinMag:
    case Kind::Real:
    case Kind::Imag: {
      if (c.reflection) {
        double* mem = c.dataMem + 2 * first;
        for (int k = 0; k < count; ++k) {
          mem[2 * k] = re[k];
          mem[2 * k + 1] = im[k];
        }
      }
      for (int k0 = 0; k0 < count; k0 += kChunk) {
        const int m = std::min(kChunk, count - k0);
        double v[kChunk];
        if (c.kind == Kind::LinMag) {
          if (!rfmath::CMagBlock(re + k0, im + k0, m, v)) return false;
        } else {
          const double* src = c.kind == Kind::Real ? re + k0 : im + k0;
          for (int j = 0; j < m; ++j) v[j] = src[j];
        }
        for (int j = 0; j < m; ++j) row[2 * (k0 + j)] = c.milliUnits ? v[j] / 0.001 : v[j];
      }
      return true;
    }
    case Kind::GroupDelay: {
      float& prevPhase = Traces().GroupDelayPhase[c.channel - 1][trace];
      float prev = prevPhase;
      for (int k0 = 0; k0 < count; k0 += kChunk) {
        const int m = std::min(kChunk, count - k0);
        float phi[kChunk];
        if (!rfmath::PhaseDegBlock(re + k0, im + k0, m, phi)) return false;
        // Point 1 has no step: its phase starts the chain.
        const int j = first + k0 == 1 ? 1 : 0;
        if (j == 1) prev = phi[0];
        double v[kChunk];
        if (!rfmath::GroupDelayBlock(phi + j, prev, m - j, c.freqStep, c.delayUnit, v)) return false;
        rfmath::SpreadEvenDoubles(v, m - j, row + 2 * (k0 + j));
        prev = phi[m - 1];
      }
      prevPhase = prev;
      c.data[2] = c.data[4];
      return true;
    }
    default:
      return false;
  }
}

// The formats BlockValues converts, on a channel whose points need nothing of
// their neighbours beyond the group delay's phase (no smoothing, no memory
// math). "TD" stays point by point: it transforms at the last point.
bool HasBlockPath(const ChannelContext& c) {
  if (c.smoothing || c.memOp == MemOp::Plus || c.memOp == MemOp::Subtract ||
      c.memOp == MemOp::Divide)
    return false;
  switch (c.kind) {
    case Kind::LogMag:
    case Kind::Phase:
    case Kind::Smith:
    case Kind::PolarLinear:
    case Kind::SWR:
    case Kind::LinMag:
    case Kind::Real:
    case Kind::Imag:
    case Kind::GroupDelay:
      return true;
    default:
      return false;
  }
}

void FormatBlock(const ChannelContext& c, const double* re, const double* im, int first,
                 int count, int trace) {
  if (HasBlockPath(c)) {
    const float phaseBefore = Traces().GroupDelayPhase[c.channel - 1][trace];
    // Point 1 of the group delay plots the value point 2 had before it.
    const double firstGroupDelay = c.data[4];
    if (BlockValues(c, re, im, first, count, trace)) {
      if (c.sink == &NoSink()) return;
      const bool pairs = c.kind == Kind::Smith || c.kind == Kind::PolarLinear;
      if (c.kind == Kind::GroupDelay && first == 1 && count > 0) {
        Plot(*c.sink, 1, c.channel, trace, firstGroupDelay, 0);
        ++first;
        --count;
      }
      // One call for the block: the sink sets its mapping up once.
      if (count > 0) c.sink->StorePlotBlock(first, count, c.channel - 1, trace, c.data + 2 * first, pairs);
      return;
    }
    Traces().GroupDelayPhase[c.channel - 1][trace] = phaseBefore;
  }
  for (int k = 0; k < count; ++k) FormatPoint(c, re[k], im[k], first + k, trace);
}

// Which converter a point of `parameter` goes to on a channel showing
// `shown`: 1 reflection, 2 transmission, 0 none.
int Route(std::string_view parameter, const std::string& shown) {
  if (parameter != shown) return 0;
  if (parameter == "S11" || parameter == "S22") return 1;
  if (parameter == "S21" || parameter == "S12") return 2;
  return 0;
}

bool LayoutRange(int& first, int& last) {
  const std::string& layout = Graphs().DisplayLayout;
  if (layout == "one") {
    first = 1, last = 1;
  } else if (layout == "all") {
    first = 1, last = 4;
  } else if (layout == "one-two") {
    first = 1, last = 2;
  } else if (layout == "three-four") {
    first = 3, last = 4;
  } else {
    return false;  // empty: nothing is shown yet
  }
  return true;
}

}  // namespace

void FormatReflectionPoint(double re, double im, int point, int channel, std::string_view format,
                           int trace) {
  CheckPoint(point, trace);
  FormatPoint(MakeContext(channel, true, format), re, im, point, trace);
}

void FormatTransmissionPoint(double re, double im, int point, int channel, std::string_view format,
                             int trace) {
  CheckPoint(point, trace);
  FormatPoint(MakeContext(channel, false, format), re, im, point, trace);
}

void FormatChannelTrace(double re, double im, int point, std::string_view parameter, int trace,
                        int channel) {
  if (channel < 1 || channel > graph::kChannels) rt::Raise(rt::ErrSubscript);
  const GraphSettings& gs = Graphs().GraphSetup(channel);
  switch (Route(parameter, gs.Parameter)) {
    case 1:
      FormatReflectionPoint(re, im, point, channel, gs.Format, trace);
      break;
    case 2:
      FormatTransmissionPoint(re, im, point, channel, gs.Format, trace);
      break;
    default:
      break;
  }
}

void FormatTraces(double re, double im, int point, std::string_view parameter, int trace) {
  int first;
  int last;
  if (!LayoutRange(first, last)) return;
  for (int c = first; c <= last; ++c) FormatChannelTrace(re, im, point, parameter, trace, c);
}

void FormatTraceBlock(const double* re, const double* im, int firstPoint, int count,
                      std::string_view parameter, int trace) {
  if (count <= 0) return;
  CheckPoint(firstPoint, trace);
  CheckPoint(firstPoint + count - 1, trace);
  int first;
  int last;
  if (!LayoutRange(first, last)) return;
  for (int ch = first; ch <= last; ++ch) {
    const GraphSettings& gs = Graphs().GraphSetup(ch);
    const int route = Route(parameter, gs.Parameter);
    if (route == 0) continue;
    const ChannelContext c = MakeContext(ch, route == 1, gs.Format);
    if (c.kind == Kind::None) continue;
    FormatBlock(c, re, im, firstPoint, count, trace);
  }
}

void SmoothTrace(int channel, int point, int trace) {
  CheckPoint(point, trace);
  TraceState& ts = Traces();
  const double* data = ts.TraceData.Row(channel);
  float* out = ts.TraceDataF.Row(channel);
  const int numPoints = PlanPoints();
  PlotSink& sink = Sink();

  // The aperture: SmoothPercent of the sweep's points, at least 1, made odd
  // from 4 up so the window has a centre point.
  int n = static_cast<int>(std::floor(static_cast<int32_t>(ts.SmoothPercent * numPoints) / 100.0));
  if (n < 1) n = 1;
  if (n > 3 && n % 2 == 0) n -= 1;
  const int half = n / 2;
  if (point < n) return;

  const int start = point - n + 1;
  const bool uniform = n < 4 || half < 2;
  double s1 = 0;
  double s2 = 0;
  float wsum = 0;
  for (int k = 0; k < n; ++k) {
    // Ends weigh 0.2, the centre and its neighbours 1, linear between.
    double w = 1;
    if (!uniform) {
      w = 0.8 * (half - std::abs(k - half)) / (half - 1) + 0.2;
      if (w > 1) w = 1;
    }
    const int i = start + k;
    s1 += w * data[2 * i];
    s2 += w * data[2 * i + 1];
    wsum = static_cast<float>(wsum + w);
  }
  const int centre = point - half;
  out[2 * centre] = static_cast<float>(s1 / wsum);
  out[2 * centre + 1] = static_cast<float>(s2 / wsum);
  Plot(sink, centre, channel, trace, out[2 * centre], out[2 * centre + 1]);

  // The first and last half apertures repeat the nearest computed value.
  if (point == n) {
    for (int d = 1; d <= half; ++d) {
      out[2 * d] = out[2 * centre];
      out[2 * d + 1] = out[2 * centre + 1];
      Plot(sink, d, channel, trace, out[2 * d], out[2 * d + 1]);
    }
  }
  if (point == numPoints && half >= 1) {
    const int src = numPoints - half;
    for (int d = point - half + 1; d <= numPoints; ++d) {
      out[2 * d] = out[2 * src];
      out[2 * d + 1] = out[2 * src + 1];
      Plot(sink, d, channel, trace, out[2 * d], out[2 * d + 1]);
    }
  }
}
