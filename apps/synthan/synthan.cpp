// libSynthan.so entry points. The generator class and its C functions are
// added here as the generator library lands.
#include "apps/synthan/progress.h"

namespace {
// The engine reports the data load's progress to the library's own window.
[[maybe_unused]] const bool kProgressInstalled = (synthan::InstallProgressWindow(), true);
}  // namespace

extern "C" const char* Synthan_Version() { return "0.1"; }
