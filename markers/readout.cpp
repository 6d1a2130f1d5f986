/*
 * Builds the marker readout texts and sends them to the picture. ReadoutContextOf and ReadingOf
 * gather what a readout needs from the program state, ConvertMarkerValues turns the reading into
 * the two numbers on show, and the line builders round and label them. The stimulus line comes
 * before the value line, because on a frequency graph it stores in markerFreqMHz the frequency
 * from which the value line derives a capacitance or inductance. The marker list takes its own
 * shorter path and does not apply the alternative formats.
 */
#include "markers/readout.h"

#include <charconv>
#include <cmath>

#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/graphsettings.h"
#include "graph/graphtext.h"
#include "graph/plotting.h"
#include "state/markerstate.h"
#include "platform/runtime.h"
#include "rfmath/complex.h"
#include "trace/trace.h"

namespace markers {

namespace {

constexpr double kLightSpeed = 299792458;
constexpr double kTwoPi = 6.28319;  // the readout's own constant, not 2*pi in full

// Z = SysZo (1 + G) / (1 - G).
void Impedance(float sysZo, double gRe, double gIm, double& r, double& x) {
  // CDiv takes numerator and denominator as real and imaginary pairs, so 1 - G goes in with its
  // imaginary part negated. G = 0.5 at 50 ohms gives 1.5 / 0.5 = 3, thus r = 150 and x = 0.
  CDiv(1 + gRe, gIm, 1 - gRe, -gIm, r, x);
  r *= sysZo;
  x *= sysZo;
}

bool IsAlternativeFormat(std::string_view f) { return f == "LinMag" || f == "Real" || f == "Imag"; }

// The x position of point p: MHz on a frequency graph, ns on a time axis.
double AxisPosition(const ReadoutContext& c, int p) {
  // Points count from 1, so point 1 lies at AxisStart itself. With a start of 1e6 Hz and a step of
  // 5e5 Hz, point 3 is 2e6 Hz and reads 2 MHz.
  const double x = (p - 1) * c.AxisStep + c.AxisStart;
  return c.TimeDomain ? x : x / 1e6;
}

Shown ValueText(const ReadoutContext& c, double v) {
  return c.Polar ? ShowNumber(v, "#0.00", 2) : ShowNumber(v, "#0.000", 3);
}

}  // namespace

Shown ShowNumber(double x, std::string_view pattern, int decimals) {
  // The text is formatted from the unrounded x and the value is rounded separately, so decimals
  // has to match the places in pattern or the two would disagree. With 3 decimals 12.34567 becomes
  // 12.346.
  const double scale = std::pow(10.0, decimals);
  double v = std::round(x * scale) / scale;
  if (v == 0) v = 0;  // no negative zero
  return {rt::Format(x, pattern), v};
}

Shown StimulusText(const ReadoutContext& c, int point) {
  if (!c.TimeDomain && !c.CWMode) return ShowNumber(AxisPosition(c, point), "###0.0000", 4);
  if (c.CWMode) return ShowNumber((point - 1) * static_cast<double>(c.CWTimePerPoint), "###0.0", 1);
  return ShowNumber(AxisPosition(c, point), "###0.0000", 4);
}

std::string StimulusLine(const ReadoutContext& c, const Shown& s, double& markerFreqMHz) {
  if (c.CWMode) {
    if (s.Value > 1000) return rt::Format(s.Value / 1000, "#0.000") + " s";
    return s.Text + " ms";
  }
  if (c.TimeDomain) {
    // Distance covered in the shown time at light speed divided by the root of RefPlaneEr: 10 ns
    // is 2.9979 m at 1 and 1.4990 m at 4.
    const double metres =
        s.Value * 1e-9 * kLightSpeed / std::sqrt(static_cast<double>(c.RefPlaneEr));
    return s.Text + " ns, " + rt::Format(metres, "#0.0000") + " m";
  }
  // Only this branch writes markerFreqMHz; in CW mode or on a time axis the caller's earlier
  // frequency stays.
  markerFreqMHz = s.Value;
  return s.Text + " MHz";
}

MarkerValues ConvertMarkerValues(const ReadoutContext& c, const MarkerReading& m) {
  MarkerValues out{m.Value1, m.Value2, false};
  // Tested ahead of Smith and polar, so the alternative readout takes precedence. It starts from
  // Gamma and not from Value1 and Value2. For Z = 30 + 40j, LinMag gives 50 and 0.02, Real 30 and
  // 0.012, Imag 40 and -0.016.
  if (c.ConvertReadout && IsAlternativeFormat(c.Format)) {
    double r = 0, x = 0;
    Impedance(c.SysZo, m.GammaRe, m.GammaIm, r, x);
    // |Z| floored as the readout floors its value, so that G and B stay finite.
    const double z2 = std::max(r * r + x * x, 1e-14);
    if (c.Format == "LinMag") {
      out.V = std::max(std::sqrt(r * r + x * x), 1e-7);
      out.W = 1 / out.V;
    } else if (c.Format == "Real") {
      out.V = r;
      out.W = r / z2;  // conductance
    } else {
      out.V = x;
      out.W = -x / z2;  // susceptance
    }
    out.Alternative = true;
  } else if (c.Smith) {
    Impedance(c.SysZo, m.Value1, m.Value2, out.V, out.W);
  } else if (c.Polar) {
    out.V = static_cast<float>(CMag(m.Value1, m.Value2));
    out.W = PhaseDeg(m.Value1, m.Value2);
  }
  return out;
}

std::string ValueLine(const ReadoutContext& c, const Shown& t1, const Shown& t2, bool noExtras,
                      bool alternative, double& markerFreqMHz) {
  if (!c.Smith && !c.Polar && !alternative) {
    std::string line = t1.Text + " " + c.Units;
    if (!noExtras && (c.Parameter == "S11" || c.Parameter == "S22") && c.Format == "TD") {
      // The reflection comes from the rounded text value, with mU scaled back to units: 200 mU is
      // 0.2, and at 50 ohms 1.2 * 50 / 0.8 gives 75.0ohms.
      double rho = c.Units == "mU" ? t1.Value / 1000 : t1.Value;
      // At full reflection 1 - rho would be a zero divisor, so rho is set just under 1 and a very
      // large impedance prints instead.
      if (std::abs(1 - rho) < 1e-8) rho = 0.999999;
      const double z = (rho + 1) * c.SysZo / (1 - rho);
      line += ",  " + rt::Format(z, "#0.0") + "ohms";
    }
    return line;
  }
  if (c.Smith) {
    std::string line = t1.Text + ",  " + t2.Text + " j";
    if (noExtras) return line;
    if (markerFreqMHz < 0.3) markerFreqMHz = 0.3;
    const double x = t2.Value;
    const bool capacitance = x < 0;
    // A negative x reads as a capacitor, C = -1 / (2 pi f x), otherwise as an inductor, L = x / (2
    // pi f). At 1000 MHz, -50 ohms gives 3.18pF and +50 ohms 7.96nH. An x rounded to 0 takes the
    // inductor branch and so never becomes a divisor.
    const double q =
        capacitance ? -1 / (kTwoPi * markerFreqMHz * 1e6 * x) : x / (kTwoPi * markerFreqMHz * 1e6);
    const char unit = capacitance ? 'F' : 'H';
    std::string text;
    if (q < 1e-9)
      text = rt::Format(q / 1e-12, "#0.00") + "p";
    else if (q < 1e-6)
      text = rt::Format(q / 1e-9, "#0.00") + "n";
    else
      text = rt::Format(q / 1e-6, "#0.00") + "u";
    return line + ",  " + text + unit;
  }
  if (c.Polar) return t1.Text + c.Units + ",  " + t2.Text + "°";
  return t1.Text + "R, " + t2.Text + "mho";
}

ReadoutLines MarkerReadoutLines(const ReadoutContext& c, const MarkerReading& m,
                                double& markerFreqMHz) {
  ReadoutLines out;
  out.Stimulus = StimulusLine(c, StimulusText(c, m.Point), markerFreqMHz);
  const MarkerValues v = ConvertMarkerValues(c, m);
  out.Value =
      ValueLine(c, ValueText(c, v.V), ValueText(c, v.W), false, v.Alternative, markerFreqMHz);
  return out;
}

ReadoutLines DeltaReadoutLines(const ReadoutContext& c, const MarkerReading& ref,
                               const MarkerReading& act, double& markerFreqMHz) {
  const MarkerValues r = ConvertMarkerValues(c, ref);
  const MarkerValues a = ConvertMarkerValues(c, act);
  ReadoutLines out;
  // The difference is taken between unrounded positions and rounded once, so the rounding errors
  // of two separate texts cannot add up.
  const Shown stimulus =
      c.CWMode
          ? ShowNumber((act.Point - ref.Point) * static_cast<double>(c.CWTimePerPoint), "###0.0", 1)
          : ShowNumber(AxisPosition(c, act.Point) - AxisPosition(c, ref.Point), "###0.0000", 4);
  out.Stimulus = StimulusLine(c, stimulus, markerFreqMHz);
  double v = a.V, w = a.W;
  if (c.Smith || c.Polar) {
    v = a.V - r.V;
    w = a.W - r.W;
  } else if (!a.Alternative) {
    // ValueLine prints just the first number on a rectangular graph, so w needs no difference
    // here.
    v = a.V - r.V;
  }
  out.Value = ValueLine(c, ValueText(c, v), ValueText(c, w), true, a.Alternative, markerFreqMHz);
  return out;
}

std::string ShortListValue(double v) {
  // Chosen on the unrounded size: 1234 becomes 1.2 and gets a k, while 999.999 rounds to 1000
  // without one.
  const bool thousands = std::abs(v) >= 1000;
  const Shown s = thousands ? ShowNumber(v / 1000, "#0.0", 1) : ShowNumber(v, "#0.00", 2);
  // A value too small for the two decimals keeps them ("0.00", "-0.00"): the
  // shortest form "0" would read as exactly nothing, a 0.004 U reflection as
  // a perfect match.
  if (s.Value == 0 && v != 0) return s.Text.front() == '-' ? s.Text : " " + s.Text;
  char buf[40];
  // to_chars without a precision writes the shortest digits that read back as the same double, so
  // 2.50 shows as 2.5. It adds no terminating zero, hence the append by range.
  const auto end = std::to_chars(buf, buf + sizeof buf, s.Value, std::chars_format::fixed).ptr;
  std::string out = s.Value < 0 ? "" : " ";
  out.append(buf, end);
  if (thousands) out += "k";
  return out;
}

std::optional<ListEntry> MarkerListEntry(const ReadoutContext& c, const MarkerReading& m, int slot,
                                         int listIndex) {
  double v = m.Value1, w = m.Value2;
  if (c.Smith) {
    Impedance(c.SysZo, m.Value1, m.Value2, v, w);
  } else if (c.Polar) {
    v = static_cast<float>(CMag(m.Value1, m.Value2));
    w = PhaseDeg(m.Value1, m.Value2);
  }
  if ((c.Smith || c.Polar) && (slot == 6 || slot == 7)) return std::nullopt;
  return ListEntry{rt::Format(listIndex + 1, "0") + ": " + ShortListValue(v), ShortListValue(w)};
}

std::string JoinMarkerListEntry(const ListEntry& e, std::string_view units, bool smith,
                                bool polar) {
  if (smith) return e.Entry + ", " + e.Second + "j";
  if (polar) return e.Entry + std::string(units) + ", " + e.Second + "°";
  return e.Entry;
}

ReadoutContext ReadoutContextOf(int graph) {
  const PlotContext& p = PlotContextOf(graph);
  // graph counts from 0 here, but the Graphs() calls, and TraceDataMem in ReadingOf, take it from
  // 1.
  const GraphSettings& s = Graphs().GraphSetup(graph + 1);
  ReadoutContext c;
  c.Smith = p.IsSmith;
  c.Polar = p.IsPolar;
  c.TimeDomain = p.IsTimeAxis;
  c.AxisStart = p.IsTimeAxis ? p.AxisStartTD : p.AxisStart;
  c.AxisStep = p.IsTimeAxis ? p.AxisStepTD : p.AxisStep;
  c.Units = p.Units;
  c.Format = s.Format;
  c.Parameter = s.Parameter;
  c.ConvertReadout = Graphs().ConvertMarkerReadout(graph + 1);
  c.CWMode = Plan().CWMode;
  c.CWTimePerPoint = Plan().CWTimePerPoint;
  c.SysZo = Enhancement().SysZo;
  c.RefPlaneEr = Enhancement().RefPlaneEr;
  return c;
}

MarkerReading ReadingOf(int graph, int slot) {
  const GraphMarker& r = Markers().MarkerTable(graph, slot);
  MarkerReading m{r.Point, r.Value1, r.Value2, 0, 0};
  // Outside the trace range Gamma keeps its 0, which reads as Z = SysZo in the alternative
  // formats; without the test the trace would be indexed out of bounds.
  if (r.Point >= 0 && r.Point < graph::kChannelPoints) {
    m.GammaRe = Traces().TraceDataMem(graph + 1, r.Point, 1);
    m.GammaIm = Traces().TraceDataMem(graph + 1, r.Point, 2);
  }
  return m;
}

void PrintReadoutLine(platform::PictureBox& pic, int block, int line, std::string_view text) {
  PrintReadoutColumnLine(pic, ReadoutColumnInUse(pic), block, line, text);
}

ReadoutLines MarkerReadoutOf(int graph, int slot) {
  return MarkerReadoutLines(ReadoutContextOf(graph), ReadingOf(graph, slot), Markers().MarkerFreqMHz);
}

ReadoutLines DeltaReadoutOf(int graph, int referenceSlot, int activeSlot) {
  return DeltaReadoutLines(ReadoutContextOf(graph), ReadingOf(graph, referenceSlot),
                           ReadingOf(graph, activeSlot), Markers().MarkerFreqMHz);
}

void PrintReadoutLines(platform::PictureBox& pic, const ReadoutColumn& c, int block,
                       const ReadoutLines& lines) {
  PrintReadoutColumnLine(pic, c, block, 2, lines.Stimulus);
  PrintReadoutColumnLine(pic, c, block, 3, lines.Value);
}

namespace {
// One block's two lines in one font, the size the wider needs.
void PrintReadoutBlock(platform::PictureBox& pic, int block, const ReadoutLines& lines) {
  // A local copy, so the font size chosen for these two texts affects this block alone.
  ReadoutColumn c = ReadoutColumnInUse(pic);
  const std::string_view texts[] = {lines.Stimulus, lines.Value};
  c.fontSize = ReadoutLinesFontSize(pic, c, texts);
  PrintReadoutLines(pic, c, block, lines);
}
}  // namespace

void ShowMarkerReadout(platform::PictureBox& pic, int graph, int slot, int block) {
  PrintReadoutBlock(pic, block, MarkerReadoutOf(graph, slot));
}

void ShowDeltaReadout(platform::PictureBox& pic, int graph, int referenceSlot, int activeSlot) {
  PrintReadoutBlock(pic, 0, DeltaReadoutOf(graph, referenceSlot, activeSlot));
}

MarkerListPlacementHooks& MarkerListPlacement() {
  return platform::ModuleState<MarkerListPlacementHooks>();
}

void ShowMarkerListEntry(platform::PictureBox& pic, int graph, int slot, int listIndex) {
  const ReadoutContext c = ReadoutContextOf(graph);
  const std::optional<ListEntry> e = MarkerListEntry(c, ReadingOf(graph, slot), slot, listIndex);
  if (!e) return;
  // Calling an empty std::function throws, so a hook that is not installed has to be skipped.
  if (const auto& print = MarkerListPlacement().PrintMarkerListEntry)
    print(pic, graph, listIndex, *e, c.Units, c.Smith, c.Polar);
}

}  // namespace markers
