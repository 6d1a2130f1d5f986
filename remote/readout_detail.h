#pragma once
// What the read-out's own files share: the formats, the traces by parameter
// index and the per-point value of a format.
#include <string_view>

#include "remote/readout.h"

namespace readout {

enum class Format { Real, Imag, LogMag, LinMag, Phase, Swr, Gd, Td, Bad };
Format ParseFormat(std::string_view MeasType);

struct TraceRef {
  double* re;
  double* im;
};
// Index 0..3 in SParameterIndex order.
TraceRef Corrected(int parameter);
TraceRef Memory(int parameter);

// NumPoints held to 0..10001, so that no loop reads past the arrays.
int PlanPoints();
// The value of one point in a format of the table other than "GD" and "TD".
double PointValue(double re, double im, Format f);
void BuildGroupDelayTable(const TraceRef& trace, ReadoutState::PointArray& gd);

}  // namespace readout
