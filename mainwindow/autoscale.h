#pragma once
// The display dialog's "Autoscale": a scale per division and a reference
// value that make a trace fill five sixths of the graph's height, centred on
// the middle grid line, in a finer or coarser unit of the same kind where
// the numbers call for one. A function of the values only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace autoscale {

struct Proposal {
  double scale = 0;         // units per division
  double ref = 0;           // reference value
  int16_t refPosition = 0;  // ListRefPos index of the middle grid line
  std::string units;        // the units of scale and ref
  std::string scaleText;    // "####0.00"
  std::string refText;      // "###0.00"
};

// `values` are the trace's display values (points 1..NumPoints) in `units`,
// the graph's `divisions` its vertical grid divisions. A flat trace (all
// values equal, a single point or none) gives no proposal.
std::optional<Proposal> SelectAutoscale(std::span<const double> values, int divisions,
                                        const std::string& units);

}  // namespace autoscale
