/*
 * Turns a trace's values into a scale and reference: it finds the extremes, rounds the padded
 * range and the midpoint to decimals that suit the range, moves both to another unit if the scale
 * is awkward, then formats the texts. Scale and reference change unit together, so both stay in
 * p.units.
 */
#include "mainwindow/autoscale.h"

#include <cmath>

#include "platform/runtime.h"

namespace autoscale {

std::optional<Proposal> SelectAutoscale(std::span<const double> values, int divisions,
                                        const std::string& units) {
  // The start values differ, so an empty scan is caught by name.
  double max = -1e9, min = 1e12;
  for (const double v : values) {
    if (v > max) max = v;
    if (v < min) min = v;
  }
  if (values.empty() || max == min) return std::nullopt;

  const double range = max - min;
  const double absRange = std::fabs(range);
  const int d = absRange < 0.1 ? 3 : absRange < 1 ? 2 : 1;
  const double n = divisions;
  // With values from 0 to 10 over 10 divisions, d is 1, s is 1.2 and ref is 5.
  double s = rt::Round(range * 1.2 / n, d);
  if (d == 1 && s == 0) s = 1;
  double ref = rt::Round(absRange / 2 + min, d);
  if (std::fabs(ref) > 10) ref = rt::Round(ref, d == 1 ? 0 : 1);
  if (std::fabs(s) > 2) s = rt::Round(s, 0);

  Proposal p;
  p.refPosition = divisions == 10 ? 5 : 6;
  p.units = units;
  auto finer = [&](const char* to) {
    s *= 1000;
    ref *= 1000;
    p.units = to;
  };
  auto coarser = [&](const char* to) {
    s /= 1000;
    ref /= 1000;
    p.units = to;
  };
  // The test uses the rounded scale: 0 to 0.05 U over 10 divisions gives 0.006 and 0.025, which
  // become 6 and 25 mU.
  if (s < 0.1) {
    if (units == "U") {
      finer("mU");
    } else if (units == "us") {
      finer("ns");
      if (s < 0.1) finer("ps");
    } else if (units == "ns") {
      finer("ps");
    }
  } else if (s > 999) {
    if (units == "mU") {
      coarser("U");
    } else if (units == "ps") {
      coarser("ns");
      if (s > 999) coarser("us");
    } else if (units == "ns") {
      coarser("us");
    }
  }
  if (s < 0.01) s = 0.01;
  p.scale = s;
  p.ref = ref;
  p.scaleText = rt::Format(rt::Round(s, 2), "####0.00");
  p.refText = rt::Format(rt::Round(ref, 2), "###0.00");
  return p;
}

}  // namespace autoscale
