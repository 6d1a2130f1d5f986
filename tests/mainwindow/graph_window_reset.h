// The module state a test of the main window's graph picture starts from:
// plan, sweep, graphs, traces, markers, limits and their hooks, reset before
// the test builds its Form1 (which installs the hooks again).
#pragma once

#include "graph/displaycolours.h"
#include "graph/graphhooks.h"
#include "graph/plotting.h"
#include "graph/scaleeditor.h"
#include "markers/picking.h"
#include "platform/state.h"
#include "program/mainstate.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/markerstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/trace.h"

namespace kxtest {

inline void ResetGraphWindowState() {
  platform::ResetModuleState<SweepPlanState>();
  platform::ResetModuleState<SweepState>();
  platform::ResetModuleState<MainWindowState>();
  platform::ResetModuleState<GraphState>();
  platform::ResetModuleState<GraphPlotState>();
  platform::ResetModuleState<GraphHostHooks>();
  platform::ResetModuleState<LimitState>();
  platform::ResetModuleState<EnhancementSettings>();
  platform::ResetModuleState<CorrectedDataState>();
  platform::ResetModuleState<CalibrationState>();
  platform::ResetModuleState<DisplayColourState>();
  platform::ResetModuleState<GraphEngineHooks>();
  platform::ResetModuleState<MarkerServiceHooks>();
  platform::ResetModuleState<MarkerState>();
  platform::ResetModuleState<MarkerPickState>();
  platform::ResetModuleState<CaptionEditState>();
  platform::ResetModuleState<TraceState>();
}

}  // namespace kxtest
