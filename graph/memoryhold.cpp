/*
 * Reduces the measured point and the memory point to one number each in the display format, then
 * compares the two in the direction the hold option asks for.
 */
#include "graph/memoryhold.h"

#include "graph/graphhooks.h"
#include "rfmath/complex.h"
#include "state/sweepstate.h"

bool TestMemoryHold(int point, std::string_view parameter, std::string_view format, double memoryRe,
                    double memoryIm) {
  // Must come before the index is formed: point 0 would wrap round to a huge unsigned index.
  if (point < 1 || point > 10001) return false;
  const CorrectedDataState& data = CorrectedData();
  const std::size_t i = static_cast<std::size_t>(point - 1);
  double re, im;
  bool reflection = false;
  if (parameter == "S11") re = data.S11Re[i], im = data.S11Im[i], reflection = true;
  else if (parameter == "S21") re = data.S21Re[i], im = data.S21Im[i];
  else if (parameter == "S12") re = data.S12Re[i], im = data.S12Im[i];
  else if (parameter == "S22") re = data.S22Re[i], im = data.S22Im[i], reflection = true;
  else return false;

  double d, e;
  if (format == "LogMag") d = CdB(re, im), e = CdB(memoryRe, memoryIm);
  else if (format == "LinMag") d = CMag(re, im), e = CMag(memoryRe, memoryIm);
  else if (format == "Smith" || format == "SWR") {
    // SWR is derived from a reflection, so S21 and S12 are refused here.
    if (!reflection) return false;
    d = CSWR(re, im), e = CSWR(memoryRe, memoryIm);
  } else if (format == "Real") d = re, e = memoryRe;
  else if (format == "Imag") d = im, e = memoryIm;
  else if (format == "Phase") d = PhaseDeg(re, im), e = PhaseDeg(memoryRe, memoryIm);  // Singles
  else return false;

  auto& hold = GraphHooks().MemoryHold;
  const bool max = hold && hold() == MemoryHoldOption::Max;
  // With -20 dB measured against -25 dB in memory, max hold replaces and min hold keeps. An unset
  // hook means min hold, and a NaN on either side compares false, leaving the memory as it is.
  return max ? d >= e : d <= e;
}
