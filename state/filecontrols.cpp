/*
 * A push reaches one window's hook, while a pull runs every installed one.
 */
#include "state/filecontrols.h"

namespace statefile {

void PushControl(FileControl control, int index) {
  // Calling an empty std::function would throw.
  if (const auto& push = FileControlHost()[WindowOf(control)].Push) push(control, index);
}

const FileControlsState& PulledControls() {
  FileControlsState& store = FileControls();
  for (const FileControlHooks& w : FileControlHost().windows)
    if (w.Pull) w.Pull(store);
  return store;
}

}  // namespace statefile
