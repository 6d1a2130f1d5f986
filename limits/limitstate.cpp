/*
 * Gives its callers one shared LimitState, kept as module state.
 */
#include "limits/limitstate.h"

LimitState& Limits() { return platform::ModuleState<LimitState>(); }
