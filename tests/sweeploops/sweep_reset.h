// Every state the sweep loops read, back to its defaults: the fixtures of
// the loop tests start from here.
#pragma once

#include "link/cwtiming.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "link/synth.h"
#include "link/tables.h"
#include "platform/state.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "sweep/sweeploops.h"
#include "trace/trace.h"

// Run this before opening the device or filling a plan, since it discards whatever Link() and
// Plan() hold; PointChain's SetUp calls it first. DeembedState is not among the states here, so a
// fixture that de-embeds resets that itself.
inline void ResetSweepEngine() {
  platform::ResetModuleState<LinkState>();
  platform::ResetModuleState<SweepPlanState>();
  platform::ResetModuleState<CalibrationState>();
  platform::ResetModuleState<SweepState>();
  platform::ResetModuleState<LimitState>();
  platform::ResetModuleState<SenderState>();
  platform::ResetModuleState<StatusPanels>();
  platform::ResetModuleState<Form1Hooks>();
  platform::ResetModuleState<PointTableState>();
  platform::ResetModuleState<InstrumentTablesState>();
  platform::ResetModuleState<SynthesizerState>();
  platform::ResetModuleState<PointReaderState>();
  platform::ResetModuleState<SweepHostHooks>();
  platform::ResetModuleState<SweepEngineState>();
  // Measured arrays go back too, so a loop's results cannot be values left by an earlier test.
  platform::ResetModuleState<RawDataState>();
  platform::ResetModuleState<CorrectedDataState>();
  // PointChain's Prepare writes lengths and losses only for rows that ask for them:
  // "lossWithoutLength" counts on this reset for its zero lengths.
  platform::ResetModuleState<EnhancementSettings>();
  platform::ResetModuleState<GraphState>();
  platform::ResetModuleState<TraceHostHooks>();
  platform::ResetModuleState<CwTimingState>();
}
