/*
 * Renders the last sweep as text, one row per point, for a column or a Touchstone file.
 * WriteMeasurements picks the raw or the corrected arrays, passes each ticked value through
 * ApplyMemoryMathToPoint and formats it. It only reads the shared sweep, graph and enhancement
 * state, and leaves writing the returned text to its caller. PushComment stands apart and keeps a
 * short comment history.
 */
#include "measfiles/measfile.h"

#include <cmath>
#include <string>

#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/graphsettings.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "rfmath/complex.h"
#include "sweep/sweeploops.h"
#include "state/sweepstate.h"

namespace measfiles {

namespace {

constexpr bool kLinkBuild = platform::kTavrinLinkBuild;

constexpr const char* kParamNames[4] = {"S11", "S21", "S12", "S22"};

// Borrowed pointers into the sweep state's arrays, indexed from 0.
struct Source {
  const double* re;
  const double* im;
};

// S11 and S22 magnitudes in fixed point, the transmissions in exponent form.
const char* MagnitudePattern(int param, SaveFormat format) {
  if constexpr (kLinkBuild)
    return param == 2 && format == SaveFormat::LogMag ? "#0.00##" : "#0.00###";
  return param == 0 || param == 3 ? "#0.00###" : "0.00#E-#";
}

// A magnitude in its column's pattern. Below 1e-3 five decimals keep fewer
// than three significant digits (a well-matched S11 of 3e-6 would read 0, or
// -inf dB), so such a value takes the transmissions' exponent form, which
// every Touchstone reader takes.
std::string MagnitudeText(double mag, int param, SaveFormat format) {
  const char* pattern = MagnitudePattern(param, format);
  constexpr double kFixedFloor = 1e-3;
  // The leading '#' is what tells a fixed-point pattern from the exponent one, so new patterns
  // must keep to that. Zero stays in fixed point: 0.0005 changes form, 0 does not.
  if (pattern[0] == '#' && mag != 0 && std::abs(mag) < kFixedFloor)
    return rt::Format(mag, "0.00#E-#");
  return rt::Format(mag, pattern);
}

}  // namespace

void ApplyMemoryMathToPoint(bool applyTicked, std::string_view param, int16_t point, double re,
                            double im, double& outRe, double& outIm) {
  outRe = re;
  outIm = im;
  const GraphState& g = Graphs();
  if (!(g.DisplayData == "Memory+" && applyTicked)) return;
  // Each matching graph starts again from re and im, so results do not add up: with Plus, 1 and
  // memories of 0.2 and 0.5 on two graphs give 1.5, not 1.7.
  for (int n = 1; n <= graph::kChannels; ++n) {
    const GraphSettings& s = g.GraphSetup(n);
    if (s.Parameter != param || !s.MemoryValid) continue;
    const double mRe = g.MemoryData(n, point, 1);
    const double mIm = g.MemoryData(n, point, 2);
    if (g.MemoryMathOp == "Plus") {
      outRe = re + mRe;
      outIm = im + mIm;
    } else if (g.MemoryMathOp == "Subtract") {
      outRe = re - mRe;
      outIm = im - mIm;
    } else if (g.MemoryMathOp == "Divide") {
      CDiv(re, im, mRe, mIm, outRe, outIm);
    }
  }
}

rt::TextWriter WriteMeasurements(const SaveChoice& c) {
  const SweepPlanState& plan = Plan();
  // Checked before any array is indexed, since the point loop relies on this count.
  if (plan.NumPoints < 0 || plan.NumPoints > kMaxPoints) rt::Raise(rt::ErrSubscript);
  const int n = plan.NumPoints;

  std::array<Source, 4> src{};
  if (c.Uncorrected) {
    const RawDataState& r = RawData();
    src = {{{r.RawS11Re.data(), r.RawS11Im.data()},
            {r.RawS21Re.data(), r.RawS21Im.data()},
            {r.RawS12Re.data(), r.RawS12Im.data()},
            {r.RawS22Re.data(), r.RawS22Im.data()}}};
  } else {
    const CorrectedDataState& d = CorrectedData();
    src = {{{d.S11Re.data(), d.S11Im.data()},
            {d.S21Re.data(), d.S21Im.data()},
            {d.S12Re.data(), d.S12Im.data()},
            {d.S22Re.data(), d.S22Im.data()}}};
  }

  rt::TextWriter w;
  const bool touch = c.Format == SaveFormat::Touch;
  if (touch) {
    const EnhancementSettings& e = Enhancement();
    // Stays 0 for uncorrected rows. Otherwise the length is divided by the root of RefPlaneEr,
    // except in TavrinLink's build: 0.01 with 4 gives 10 / 2 = 5 mm.
    double refPlaneMm = 0;
    if (!c.Uncorrected)
      refPlaneMm = kLinkBuild ? e.RefPlane * 1000
                              : e.RefPlane * 1000 / std::sqrt(static_cast<double>(e.RefPlaneEr));
    w.LinePrint("! " + c.Comment + "  " + c.Date + "  " + c.Time);
    w.LinePrint("! Ref Plane: " + rt::Format(refPlaneMm, "###0.000") + " mm");
    // The rows must keep to this line: MHz from the division below, magnitude and angle in degrees
    // from the Touch case.
    w.LinePrint(kLinkBuild ? std::string("# MHZ S MA R 50")
                           : "# MHZ S MA R " + rt::Format(e.SysZo, "##0"));
    w.LinePrint("!");
  }

  for (int i = 1; i <= n; ++i) {
    const double fMHz = (plan.FreqStart + plan.FreqStep * (i - 1)) / 1000000;
    // Touchstone is tested first, so a CW sweep still gets frequencies there, while the column
    // formats get the time since the first point.
    if (touch) {
      w.Print(rt::Format(fMHz, "###0.0000"));
    } else if (plan.CWMode && !kLinkBuild) {
      w.Print(plan.CWTimePerPoint * static_cast<float>(i - 1));
    } else {
      w.Print(fMHz);
    }
    w.Zone();
    // Columns run S11, S21, S12, S22, the order of a two-port Touchstone row. An unticked one is
    // skipped without leaving a gap.
    for (int p = 0; p < 4; ++p) {
      if (!c.Params[static_cast<size_t>(p)]) continue;
      double re, im;
      ApplyMemoryMathToPoint(c.ApplyMemoryMath, kParamNames[p], static_cast<int16_t>(i),
                             src[static_cast<size_t>(p)].re[i - 1],
                             src[static_cast<size_t>(p)].im[i - 1], re, im);
      switch (c.Format) {
        case SaveFormat::LogMag:
          // MagnitudeText is bypassed because its small-value rule is for linear magnitudes; a
          // level near 0 dB is an ordinary one.
          w.Print(rt::Format(CdB(re, im), MagnitudePattern(p, c.Format))).Zone();
          w.Print(rt::Format(PhaseDeg(re, im), "##0.00")).Zone();
          break;
        case SaveFormat::Mag:
        case SaveFormat::Touch:
          w.Print(MagnitudeText(CMag(re, im), p, c.Format)).Zone();
          w.Print(rt::Format(PhaseDeg(re, im), "##0.00")).Zone();
          break;
        case SaveFormat::Real:
          w.Print(rt::Format(re, "0.0000E-00")).Zone();
          w.Print(rt::Format(im, "0.0000E-00")).Zone();
          break;
      }
    }
    w.Print(" ").EndLine();
  }
  return w;
}

// Finds the slot to give up, the last one if the text is new, and shifts the newer entries down
// over it. With a, b, c, d, e, saving c yields c, a, b, d, e, while a new x drops e. `text` must
// not refer into `history`, as the shift could overwrite it first.
void PushComment(std::array<std::string, 5>& history, const std::string& text) {
  int m = 4;
  for (int k = 4; k >= 0; --k)
    if (history[static_cast<size_t>(k)] == text) {
      m = k;
      break;
    }
  for (int k = m; k > 0; --k) history[static_cast<size_t>(k)] = history[static_cast<size_t>(k - 1)];
  history[0] = text;
}

}  // namespace measfiles
