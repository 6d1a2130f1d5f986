// Synthan's plan-file reader: any file fails with a run-time error or gives
// rows that fit the plan list, at frequencies the generator can be sent
// (finite, not negative), with the level and dwell within their limits.
#include <cmath>
#include <memory>

#include "fuzz/fuzz_common.h"
#include "platform/rterror.h"
#include "platform/textfile.h"
#include "synthan/planfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Setup();
  static auto plan = std::make_unique<SynthanPlanState>();
  plan->Clear();
  plan->PlanPointCount = -1;
  SigGenPlanFileRead read;
  try {
    rt::TextReader reader(kxfuzz::Bytes(data, size), "fuzz.dat");
    read = SigGenParsePlanFile(reader, *plan);
  } catch (const rt::Error&) {
    return 0;
  }
  if (plan->PlanPointCount != -1) kxfuzz::Fail("the reader took the count");
  if (read.rows < 0 || read.rows > kSynthanPlanPoints) kxfuzz::Fail("rows outside the list");
  for (int32_t i = 0; i < read.rows; ++i) {
    const double f = plan->PlanFrequencies[static_cast<size_t>(i)];
    if (!std::isfinite(f) || f < 0) kxfuzz::Fail("row frequency not sendable");
  }
  if (!(plan->PlanLevel >= -25 && plan->PlanLevel <= 15)) kxfuzz::Fail("plan level out of range");
  if (plan->PlanDwell != 0 && (plan->PlanDwell < 26 || plan->PlanDwell > 65500))
    kxfuzz::Fail("dwell out of range");
  return 0;
}
