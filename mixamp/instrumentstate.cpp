/*
 * Hands out the selection state by reference, as platform::ModuleState holds it.
 */
#include "mixamp/instrumentstate.h"

#include "platform/state.h"

ExternalInstrumentState& ExternalInstruments() {
  return platform::ModuleState<ExternalInstrumentState>();
}
