// FndPt's engine: one point at a frequency, the peak or minimum of a trace,
// and the 3 dB / 6 dB bandwidth around the peak or notch. Every value comes
// through the text read-out, so the search sees GetData's formats and
// smoothing.
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/rterror.h"
#include "platform/runtime.h"
#include "remote/readout.h"
#include "remote/readout_detail.h"
#include "remote/remotestate.h"

namespace {

constexpr int kBandTablePoints = 1024;

// The value of an item "x,v"; nothing when the item has another number of
// fields ("Error", RAWDATA's 17 fields).
std::optional<float> ItemValue(const std::string& item) {
  const size_t comma = item.find(',');
  if (comma == std::string::npos || item.find(',', comma + 1) != std::string::npos)
    return std::nullopt;
  // The text is our own general text (a period, no blanks), which
  // from_chars reads without the copy rt::ParseNumber makes of long digits.
  const char* first = item.data() + comma + 1;
  const char* last = item.data() + item.size();
  double v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last) rt::Raise(rt::ErrTypeMismatch);
  return rt::CSng(v);
}

std::string SearchAnswer(int e, float value) {
  const SweepPlanState& plan = Plan();
  std::string out = rt::CStr(plan.FreqStart + plan.FreqStep * (e - 1));
  out += ',';
  out += rt::CStr(value);
  out += ',';
  out += rt::CStr(e);
  return out;
}

}  // namespace

std::string FindTracePoint(float Freq, std::string_view para, std::string_view MeasType,
                           std::string_view Func) {
  const SweepPlanState& plan = Plan();
  const float low = static_cast<float>(Remote().FreqMin / 1e6);
  const float high = static_cast<float>(plan.FreqMax / 1e6);
  if (!(low <= Freq && Freq <= high)) return "Error";
  if (plan.FreqStep == 0) rt::Raise(rt::ErrDivByZero);
  const int points = readout::PlanPoints();
  // The nearest point; exactly half-way goes to the higher one.
  const int e = rt::CInt(
      rt::Int((static_cast<double>(Freq) * 1e6 - plan.FreqStart) / plan.FreqStep + 1.5));
  if (e < 1 || e > points) return "Error";

  if (Func == "NORMAL") {
    std::string out = GetDataValue(para, MeasType, static_cast<int16_t>(e));
    out += ',';
    out += rt::CStr(e);
    return out;
  }

  const bool peak = Func == "PK" || Func == "-3DB" || Func == "-6DB";
  const bool notch = Func == "MIN" || Func == "+3DB" || Func == "+6DB";
  if (!peak && !notch) return "Error";
  const bool band = Func != "PK" && Func != "MIN";
  if (band) {
    if (MeasType != "LOGMAG") return "Error";
    if (points > kBandTablePoints) rt::Raise(rt::ErrSubscript);
  }

  std::array<float, kBandTablePoints> table;
  std::string item;
  item.reserve(64);
  float best = peak ? -1e9f : 1e9f;
  int at = e;
  for (int i = 1; i <= points; ++i) {
    item.clear();
    AppendDataValue(item, para, MeasType, static_cast<int16_t>(i));
    const std::optional<float> v = ItemValue(item);
    if (!v) return "Error";
    if (band) table[static_cast<size_t>(i - 1)] = *v;
    // Ties keep the earlier point.
    if (peak ? *v > best : *v < best) {
      best = *v;
      at = i;
    }
  }
  if (!band) return SearchAnswer(at, best);

  const float D = Func[1] == '3' ? 3.0f : 6.0f;
  const float target = peak ? best - D : best + D;
  auto reached = [&](int l) {
    const float v = table[static_cast<size_t>(l - 1)];
    return peak ? v <= target : v >= target;
  };
  // From the extreme outwards, the point nearest the target level up to and
  // including the first point that reaches it, so that a second lobe
  // further out never becomes an edge. Among equal distances the point
  // nearest the extreme wins.
  auto edge = [&](int step) {
    int kept = at;
    float keptDistance = INFINITY;
    for (int l = at + step; l >= 1 && l <= points; l += step) {
      const float distance = std::abs(table[static_cast<size_t>(l - 1)] - target);
      if (distance < keptDistance) {
        keptDistance = distance;
        kept = l;
      }
      if (reached(l)) break;
    }
    return kept;
  };
  const int u = edge(-1);
  const int v = edge(+1);
  std::string out = rt::CStr(plan.FreqStart + plan.FreqStep * (at - 1));
  out += ',';
  out += rt::CStr(best);
  out += ',';
  out += rt::CStr(plan.FreqStep * (v - u));
  out += ',';
  out += rt::CStr(at);
  return out;
}
