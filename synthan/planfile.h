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

// Reads PlanLevel, PlanDwell and the rows' frequencies, each checked against
// its row of siggen/planvalues.h, and stores them into `plan` when the whole
// file has been read; PlanPointCount is the caller's. Raises rt::Error, with
// `plan` unchanged, for a read error, a value its row refuses (naming file
// and line) and a 9002nd row.
SigGenPlanFileRead SigGenParsePlanFile(rt::TextReader& reader, SynthanPlanState& plan);
