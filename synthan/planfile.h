#pragma once
// The fields of a frequency plan file (synthan/genplans.h describes the
// format), read into Synthan's plan as they come. No widgets and no
// messages: SigGenReadPlanFile opens the file and shows the outcome.
#include <cstdint>

#include "platform/textfile.h"
#include "siggen/synthanplan.h"

struct SigGenPlanFileRead {
  bool frequencyPlan = false;  // "[FREQUENCYSWEEP]", not unmarked by "[LEVELSWEEP]"
  int32_t rows = 0;            // rows stored from PlanFrequencies(0)
};

// Stores PlanLevel, PlanDwell and the rows' frequencies into `plan` as they
// are met; PlanPointCount is the caller's. Raises rt::Error for a read error
// and for a 9002nd row.
SigGenPlanFileRead SigGenParsePlanFile(rt::TextReader& reader, SynthanPlanState& plan);
