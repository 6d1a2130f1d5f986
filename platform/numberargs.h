#pragma once
// The range test of the automation classes' number arguments. A client can
// pass NaN or an infinity in any Double: a test written "x < lo || x > hi"
// lets NaN through to be stored, and a Single or integer conversion raises
// Overflow before the method could answer with its own refusal. Every test
// here is written so that NaN and infinities lie outside every range; the
// method answers its refusal text and changes nothing.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/comobj.h"

namespace platform::com {

// lo <= x <= hi, and x a finite number.
inline bool InRange(double x, double lo, double hi) { return std::isfinite(x) && x >= lo && x <= hi; }
// A finite Double: the test of an argument with no range of its own.
inline bool Finite(double x) { return InRange(x, -DBL_MAX, DBL_MAX); }

// The argument as a Double (what a range test takes), NaN and infinities
// kept as they are.
inline double NumberArg(const Variant& v) { return v.ToR8(); }

// The argument for a Single parameter: NaN and infinities kept as a Single
// holds them (their conversion would raise Overflow), so that the method's
// own range test refuses them; a finite value beyond a Single still raises.
inline float SingleValue(const Variant& v) {
  const double d = v.ToR8();
  return std::isfinite(d) ? v.ToR4() : static_cast<float>(d);
}

// The argument as the method takes a Single, when it converts and lies in
// lo..hi (compared as a Single).
inline std::optional<float> SingleArg(const Variant& v, float lo = -FLT_MAX, float hi = FLT_MAX) {
  if (!InRange(v.ToR8(), -FLT_MAX, FLT_MAX)) return std::nullopt;
  const float f = v.ToR4();
  if (!InRange(f, lo, hi)) return std::nullopt;
  return f;
}

// The argument as the method takes an integer (halves to even), when it
// lies in lo..hi.
inline std::optional<int32_t> IntArg(const Variant& v, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
  if (!InRange(v.ToR8(), lo - 0.5, hi + 0.5)) return std::nullopt;
  const int32_t n = v.ToI4();
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

// The argument for an Integer parameter, when it lies in an Integer's range.
inline std::optional<int16_t> IntegerArg(const Variant& v) {
  const std::optional<int32_t> n = IntArg(v, INT16_MIN, INT16_MAX);
  if (!n) return std::nullopt;
  return static_cast<int16_t>(*n);
}

}  // namespace platform::com
