/*
 * Reaches the module's limit state, constructed with every point unlimited.
 */
#include "state/limitstate.h"

LimitState& Limits() { return platform::ModuleState<LimitState>(); }
