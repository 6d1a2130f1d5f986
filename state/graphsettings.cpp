#include "state/graphsettings.h"

// Out of line, so the one instance (per client thread in TavrinLink's build)
// is chosen by how this library is built, not by each includer.
GraphState& Graphs() { return platform::ModuleState<GraphState>(); }
