// VNA_17R's measurement and data methods, the limit segments and the Z
// conversion of a client's two-port. They check and upper-case their
// arguments and hand the work to the read-out engine.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <variant>

#include "platform/numberargs.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "remote/readout.h"
#include "remote/readout_detail.h"
#include "remote/remotestate.h"
#include "remote/vna17r.h"
#include "rfmath/twoport.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/remoteshared.h"

namespace com = platform::com;

namespace {

// S21 and S12 keep their extension in single precision.
bool SinglePrecisionExtension(int p) { return p == 1 || p == 2; }

}  // namespace

// The parameter name decides only which calibration is refused; RunMeasurement takes no argument,
// so the name reaches it through RawMode alone. The case of the name does not matter.
std::string VNA_17R::Measure(const std::string& para) {
  if (RemoteInstrument().InstReady == 0) return "Error";
  const std::string p = rt::UCase(para);
  const CalibrationState& cal = Cal();
  // Checked before any instrument traffic, in this order.
  if (p == "S11") {
    if (cal.CalS21) return "No valid cal";
  } else if (p == "S21") {
    if (cal.CalS11) return "No valid cal";
  } else if (p == "S11+S21") {
    if (cal.CalS11) return "No valid cal";
    if (cal.CalS21) return "No valid cal";
  } else if (p == "S22" || p == "S12" || p == "ALL") {
    // These need the reverse sweep as well, so only a 12-term calibration will do. The
    // unknown-thru kind passes too, as it is a 12-term calibration with CalUnknownThru set.
    if (!cal.Cal12Term) return "No valid cal";
  } else if (p == "RAW") {
    // MeasureOnce looks at this flag before the calibration kinds and clears it when the raw sweep
    // returns, so it has to be set before RunMeasurement.
    Remote().RawMode = true;
  }
  return RunMeasurement();
}

std::string VNA_17R::GetData(const std::string& para, const std::string& MeasType, int16_t Pnt) {
  return GetDataValue(rt::UCase(para), rt::UCase(MeasType), Pnt);
}

std::string VNA_17R::GetMem(const std::string& para, const std::string& MeasType, int16_t Pnt) {
  // Zeros of a memory never stored are not data.
  if (!RemoteShared().MemoryValid) return "No Memory";
  return GetMemValue(rt::UCase(para), rt::UCase(MeasType), Pnt);
}

std::string VNA_17R::FndPt(float Freq, const std::string& para, const std::string& MeasType,
                           const std::string& Func) {
  return FindTracePoint(Freq, rt::UCase(para), rt::UCase(MeasType), rt::UCase(Func));
}

// Copies the corrected trace of one parameter over its memory trace, for the points of the plan in
// force only; whatever memory holds beyond them stays as it was.
std::string VNA_17R::SaveToMem(const std::string& para) {
  const int p = SParameterIndex(rt::UCase(para));
  if (p < 0) return "Error";
  const readout::TraceRef from = readout::Corrected(p);
  const readout::TraceRef to = readout::Memory(p);
  const int n = readout::PlanPoints();
  for (int k = 0; k < n; ++k) {
    to.re[k] = from.re[k];
    to.im[k] = from.im[k];
  }
  RemoteShared().MemoryValid = true;
  // Group delay worked out from the previous memory trace no longer fits. Only this parameter's
  // trace changed, so the others keep theirs.
  Remote().MemGroupDelayStale[static_cast<size_t>(p)] = true;
  return "OK";
}

// The memory check comes first, so a wrong name or function is answered with "No Memory" as long
// as nothing is stored.
std::string VNA_17R::AppMemMath(const std::string& para, const std::string& Func) {
  if (!RemoteShared().MemoryValid) return "No Memory";
  return DoMemoryMath(rt::UCase(para), rt::UCase(Func));
}

// k is a query ("?"), "AUTO" or a length, tried in that order because the first two are not
// numbers. RefPlaneSet holds the electrical length, the physical one times the root of RefPlaneEr,
// while clients give and get the physical length. A length that was accepted is answered with "0",
// not "OK".
std::string VNA_17R::SetRef(const std::string& para, const com::Variant& k) {
  try {
    const std::string name = rt::UCase(para);
    const int p = SParameterIndex(name);
    if (p < 0) return "Error";
    EnhancementSettings& enh = Enhancement();
    const double root = std::sqrt(static_cast<double>(enh.RefPlaneEr));
    const std::string text = k.ToText();
    // The stored value goes through text before the division. For S21 and S12 it is narrowed to
    // single first, so that the digits a float gains when widened to double (0.1 becoming
    // 0.10000000149) do not show up in the answer.
    auto physicalLength = [&] {
      const double length = *enh.RefPlaneSet.Length(name);
      const std::string lengthText = SinglePrecisionExtension(p)
                                         ? rt::CStr(static_cast<float>(length))
                                         : rt::CStr(length);
      return rt::CStr(rt::Val(lengthText) / root);
    };
    if (text == "?") return physicalLength();
    if (rt::UCase(text) == "AUTO") {
      // The variant holds a float on success and otherwise the text to hand back to the client.
      const std::variant<float, std::string> r = AutoRefExtension(name);
      // The length shown is the physical one, as the query answers it.
      if (std::holds_alternative<float>(r)) return physicalLength();
      return std::get<std::string>(r);
    }
    const double value = com::NumberArg(k);
    // Open at both ends.
    if (!com::InRange(value, -10, 10) || value == -10 || value == 10) return "Error";
    // Physical to electrical length: with RefPlaneEr 4 and k 0.5 the root is 2, the stored length
    // 1 and the delay 1 / kC. A later "?" divides by the root again and answers 0.5.
    double length = value * root;
    double delay = length / refplane::kC;
    // Both are narrowed only after the delay was worked out, so the delay comes from the unrounded
    // length. Length and delay must change together: the sweep tests the length for zero and then
    // applies the delay.
    if (SinglePrecisionExtension(p)) {
      length = static_cast<float>(length);
      delay = static_cast<float>(delay);
    }
    *enh.RefPlaneSet.Length(name) = length;
    *enh.RefPlaneSet.Delay(name) = delay;
    return "0";
  } catch (const rt::Error&) {
    return "Error";
  }
}

// Sets, queries or resets one of the eight limit segments of a parameter; FreqLow carries the
// keyword for the last two. Edges are given in MHz but stored and answered in Hz: 100 comes back
// as 100000000. The query answers the lower limit before the upper one.
std::string VNA_17R::SetLimits(const com::Variant& Segment, const com::Variant& para,
                               const com::Variant& FreqLow, const com::Variant& FreqHigh,
                               const com::Variant& min, const com::Variant& max) {
  try {
    const int16_t segment = Segment.ToI2();
    if (segment < 1 || segment > 8) return "Error";
    const int p = SParameterIndex(rt::UCase(para.ToText()));
    if (p < 0) return "Error";
    LimitSegment& s =
        Readout().Limits[static_cast<size_t>(p)][static_cast<size_t>(segment - 1)];
    const std::string low = FreqLow.ToText();
    if (low == "?") {
      std::string out = rt::CStr(s.FreqLow);
      out += ',' + rt::CStr(s.FreqHigh) + ',' + rt::CStr(s.MinLimit) + ',' + rt::CStr(s.MaxLimit);
      return out;
    }
    if (rt::UCase(low) == "RESET") {
      // With both edges at 0 Hz the segment covers no point above 0 Hz, so TestLimits passes over
      // it.
      s = LimitSegment{0, 0, 400, -400};
      return "OK";
    }
    // Filled aside and assigned whole at the end, so a refused or unreadable argument leaves the
    // old segment untouched.
    LimitSegment set;
    set.FreqLow = com::NumberArg(FreqLow) * 1e6;
    set.FreqHigh = com::NumberArg(FreqHigh) * 1e6;
    const std::optional<float> maxLimit = com::SingleArg(max), minLimit = com::SingleArg(min);
    // A segment that could not be read back or tested (an edge or level
    // beyond any number, 1e308 MHz in Hz among them) is refused.
    if (!com::Finite(set.FreqLow) || !com::Finite(set.FreqHigh) || !maxLimit || !minLimit)
      return "Error";
    set.MaxLimit = *maxLimit;
    set.MinLimit = *minLimit;
    s = set;
    return "OK";
  } catch (const rt::Error&) {
    return "Error";
  }
}

// Tests the corrected points between two frequencies in MHz against the segments of one parameter.
// The answer is "Pass", "Error", or one entry for each limit exceeded, each ending in a blank.
std::string VNA_17R::TestLimits(const com::Variant& para, const com::Variant& FreqLow,
                                const com::Variant& FreqHigh, const com::Variant& MeasType) {
  try {
    const double low = com::NumberArg(FreqLow) * 1e6;
    const double high = com::NumberArg(FreqHigh) * 1e6;
    if (!com::Finite(low) || !com::Finite(high)) return "Error";
    // A low edge of 0 asks for the whole plan; the high edge then only has to be a finite number.
    if (low != 0 && low >= high) return "Error";
    const SweepPlanState& plan = Plan();
    const int points = readout::PlanPoints();
    long first = 1, last = points;
    if (low != 0) {
      // Floating-point division would give infinity without an error, so the zero step is raised
      // by hand and ends as "Error" below.
      if (plan.FreqStep == 0) rt::Raise(rt::ErrDivByZero);
      // Nearest point, counted from 1. With start and step both 1 MHz, 2.4 MHz gives Int(1.4 +
      // 1.5) = 2, the point at 2 MHz, and 2.6 MHz gives Int(1.6 + 1.5) = 3.
      first = rt::CLng(rt::Int((low - plan.FreqStart) / plan.FreqStep + 1.5));
      last = rt::CLng(rt::Int((high - plan.FreqStart) / plan.FreqStep + 1.5));
      // Points outside the plan have no value to test (a point of 0 or less
      // would read the all-points answer); a range wholly outside it is an
      // error, not a pass.
      if (first < 1) first = 1;
      if (last > points) last = points;
      if (first > last) return "Error";
    }
    const std::string name = rt::UCase(para.ToText());
    const int p = SParameterIndex(name);
    if (p < 0) return "Error";
    const std::string format = rt::UCase(MeasType.ToText());
    const auto& table = Readout().Limits[static_cast<size_t>(p)];
    std::string result, item;
    for (long n = first; n <= last; ++n) {
      item.clear();
      AppendDataValue(item, name, format, static_cast<int16_t>(n));
      if (item == "Error") return "Error";
      // The value under test is the second comma-separated field: "a,-3.5,b" and "a,-3.5" both
      // give "-3.5".
      const size_t comma = item.find(',');
      if (comma == std::string::npos) return "Error";
      const size_t end = std::min(item.find(',', comma + 1), item.size());
      // A view into item, not a copy: item must stay unchanged until the field has been written to
      // the result.
      const std::string_view field = std::string_view(item).substr(comma + 1, end - comma - 1);
      const std::optional<double> value =
          rt::ParseNumber(field.substr(std::min(field.find_first_not_of(' '), field.size())));
      if (!value) return "Error";
      // Points count from 1, so point 1 lies at FreqStart.
      const double f = plan.FreqStart + plan.FreqStep * (n - 1);
      for (const LimitSegment& s : table) {
        // Both edges belong to the segment. Segments may overlap; a point is tested against each
        // one that covers it and can be reported several times.
        if (!(s.FreqLow <= f && f <= s.FreqHigh)) continue;
        // A value equal to the limit passes. The field is reported as it was read, not as the
        // parsed number printed anew.
        if (*value > s.MaxLimit) {
          result += rt::CStr(f) + " MaxLimit =" + rt::CStr(s.MaxLimit) + " Actual =";
          result.append(field);
          result += ' ';
        }
        if (*value < s.MinLimit) {
          result += rt::CStr(f) + " MinLimit =" + rt::CStr(s.MinLimit) + " Actual =";
          result.append(field);
          result += ' ';
        }
      }
    }
    return result.empty() ? "Pass" : result;
  } catch (const rt::Error&) {
    return "Error";
  }
}

std::string VNA_17R::ZConversion(const com::Variant& ZoOld, const com::Variant& ZoNew,
                                 const com::Variant& A11R, const com::Variant& A11I,
                                 const com::Variant& A21R, const com::Variant& A21I,
                                 const com::Variant& A12R, const com::Variant& A12I,
                                 const com::Variant& A22R, const com::Variant& A22I) {
  try {
    const std::optional<float> zoOld = com::SingleArg(ZoOld), zoNew = com::SingleArg(ZoNew);
    if (!zoOld || !zoNew) return "Error";
    // All eight parts are checked before the conversion, so one that is not finite gives "Error"
    // instead of a partly meaningless matrix.
    for (const com::Variant* v : {&A11R, &A11I, &A21R, &A21I, &A12R, &A12I, &A22R, &A22I})
      if (!com::Finite(com::NumberArg(*v))) return "Error";
    const float from = *zoOld;
    const float to = *zoNew;
    double o[8];
    // RenormaliseZ0 takes the matrix as S11, S12, S21, S22; the method's
    // arguments and answer run A11, A21, A12, A22.
    RenormaliseZ0(from, to, A11R.ToR8(), A11I.ToR8(), A12R.ToR8(), A12I.ToR8(), A21R.ToR8(),
                  A21I.ToR8(), A22R.ToR8(), A22I.ToR8(), o[0], o[1], o[2], o[3], o[4], o[5], o[6],
                  o[7]);
    // Swaps the middle pairs back: o[2], o[3] hold S12 and o[4], o[5] hold S21, so the third and
    // fourth numbers answered are o[4] and o[5], which is A21.
    const int order[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    std::string out;
    for (int i = 0; i < 8; ++i) {
      if (i > 0) out += ',';
      rt::AppendCStr(out, o[order[i]]);
    }
    return out;
  } catch (const rt::Error&) {
    return "Error";
  }
}
