#pragma once
// The one instance of a mixamp window, made on first use. TavrinLink keeps
// its windows per client thread, as its module state.
#include <QPointer>

#include "platform/state.h"

namespace mixamp_window {

template <class W>
W& TheWindow() {
  if constexpr (platform::kTavrinLinkBuild) {
    thread_local QPointer<W> window;
    if (!window) window = new W;
    return *window;
  }
  static QPointer<W> window;
  if (!window) window = new W;
  return *window;
}

}  // namespace mixamp_window
