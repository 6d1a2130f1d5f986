/*
 * Pushes single controls out through one optional hook and refreshes the shared store through
 * another.
 */
#include "statefile/filecontrols.h"

namespace statefile {

void PushControl(FileControl control, int index) {
  if (const auto& push = FileControlHost().Push) push(control, index);
}

const FileControlsState& PulledControls() {
  FileControlsState& store = FileControls();
  // With no hook set, callers get the store as it stands.
  if (const auto& pull = FileControlHost().Pull) pull(store);
  return store;
}

}  // namespace statefile
