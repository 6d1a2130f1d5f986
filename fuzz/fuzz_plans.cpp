// The generator's plan reader, in all three kinds: any file is refused
// (with no count taken) or gives a plan that is safe to send: 2..9001
// points, frequencies the source makes, levels and dwells in their limits,
// no negative phase.
#include <cmath>
#include <memory>

#include "fuzz/fuzz_common.h"
#include "platform/rterror.h"
#include "platform/textfile.h"
#include "siggen/plans.h"

namespace {

// The ceiling depends on frequency: 10 up to and including 3 GHz, 6 above it, so a level of 8
// passes at 3e9 and fails at 4e9. A NaN level fails the comparisons and is refused.
bool LevelOk(float l, double f) { return l >= -20 && l <= (f > 3e9 ? 6 : 10); }
bool FixedFrequencyOk(double f) { return f >= 0.3e6 && f <= 8192e6; }

// Reads the bytes as one kind of plan and checks the outcome. The plan object is kept between
// calls, so it is reset first and nothing from the last input can pass for a value just read.
void Check(siggen::PlanKind kind, std::string_view bytes) {
  static auto plan = std::make_unique<siggen::SigGenPlan>();
  *plan = siggen::SigGenPlan{};
  siggen::SigGenPlan& p = *plan;
  // No reader result can be a count of -1, so it marks a count as not taken; even a count of 0
  // written by a refused read shows up.
  p.FreqCount = p.LevelCount = p.ComplexCount = -1;
  siggen::PlanRead result;
  try {
    rt::TextReader reader(bytes, "fuzz.dat");
    result = siggen::ReadPlan(reader, kind, p, 8192);
  } catch (const rt::Error&) {
    if (p.FreqCount != -1 || p.LevelCount != -1 || p.ComplexCount != -1)
      kxfuzz::Fail("a failed read took a count");
    return;
  }
  if (result == siggen::PlanRead::NotThisKind) {
    if (p.FreqCount != -1 || p.LevelCount != -1 || p.ComplexCount != -1)
      kxfuzz::Fail("a refused plan took a count");
    return;
  }
  using siggen::PlanKind;
  // Only the count, list, dwell and fixed frequency of the kind asked for are looked at from here
  // on.
  const int32_t n = kind == PlanKind::Frequency ? p.FreqCount
                    : kind == PlanKind::Level   ? p.LevelCount
                                                : p.ComplexCount;
  if (n < 0 || n > siggen::kPlanPoints) kxfuzz::Fail("count outside the list");
  // This checks both directions: Valid with one point fails, and so does any other result with two
  // or more.
  if ((result == siggen::PlanRead::Valid) != (n >= 2)) kxfuzz::Fail("short plan taken");
  for (int32_t i = 0; i < n; ++i) {
    switch (kind) {
      case PlanKind::Frequency:
        if (!FixedFrequencyOk(p.FreqList[i])) kxfuzz::Fail("plan frequency out of range");
        break;
      case PlanKind::Level:
        if (!LevelOk(p.LevelList[i], p.LevelPlanFreq)) kxfuzz::Fail("level out of range");
        break;
      case PlanKind::Complex:
        // Written as a negated comparison so that a NaN phase fails too; a plain "less than 0"
        // test would let it through.
        if (!(p.ComplexList[i][0] >= 0)) kxfuzz::Fail("negative phase taken");
        if (!LevelOk(p.ComplexList[i][1], p.ComplexPlanFreq)) kxfuzz::Fail("level out of range");
        break;
    }
  }
  const int32_t dwell = kind == PlanKind::Frequency ? p.FreqPlanDwell
                        : kind == PlanKind::Level   ? p.LevelPlanDwell
                                                    : p.ComplexPlanDwell;
  // A dwell of 0 passes, as the reset plan may still hold it. Otherwise the lower limit is 20 for
  // a complex plan and 26 for the other two, so 20 is in range for one kind only.
  if (dwell != 0 && (dwell < (kind == PlanKind::Complex ? 20 : 26) || dwell > 65500))
    kxfuzz::Fail("dwell out of range");
  if (kind == PlanKind::Frequency && !(std::fabs(p.FreqPlanLevel) <= 20))
    kxfuzz::Fail("plan level out of range");
  // For a frequency plan this picks up the complex plan's value, which the kind test in the next
  // condition then ignores. A fixed frequency of 0 passes, like a dwell of 0.
  const double fixed = kind == PlanKind::Level ? p.LevelPlanFreq : p.ComplexPlanFreq;
  if (kind != PlanKind::Frequency && fixed != 0 && !FixedFrequencyOk(fixed))
    kxfuzz::Fail("plan frequency out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Setup();
  const std::string_view bytes = kxfuzz::Bytes(data, size);
  // Each input goes to all three readers, so one file can exercise acceptance by one kind and
  // refusal by another.
  for (auto kind : {siggen::PlanKind::Frequency, siggen::PlanKind::Level,
                    siggen::PlanKind::Complex})
    Check(kind, bytes);
  return 0;
}
