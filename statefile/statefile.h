#pragma once
// The state-file subsystem: the calibration/status file (its writers, its
// reader and the refresh after a read), the built-in defaults, the factory
// calibration download, and the load and save commands.
#include "state/filecontrols.h"   // IWYU pragma: export
#include "state/hooks.h"          // IWYU pragma: export
#include "statefile/calstatusfile.h"  // IWYU pragma: export
#include "statefile/defaults.h"       // IWYU pragma: export
#include "statefile/faccal.h"         // IWYU pragma: export
#include "statefile/loadsave.h"       // IWYU pragma: export
#include "statefile/staterefresh.h"   // IWYU pragma: export
