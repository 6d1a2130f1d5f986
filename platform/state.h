#pragma once
// Module-level shared state: plain structs named as the program names them,
// reached through one accessor per subsystem:
//
//   struct SweepState { ... };
//   inline SweepState& Sweep() { return platform::ModuleState<SweepState>(); }
//
// Tavrin has one instance per process. TavrinLink serves each client thread
// with its own copy, so its build (KX_TAVRINLINK_BUILD) keeps one instance per
// calling thread, allocated on first use. The structs can be large (the error
// terms alone are megabytes), so instances live on the heap, never in TLS.
#include <memory>

namespace platform {

namespace detail {
template <class T>
std::unique_ptr<T>& StateSlot() {
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  thread_local std::unique_ptr<T> instance;
#else
  static std::unique_ptr<T> instance;
#endif
  return instance;
}
}  // namespace detail

template <class T>
T& ModuleState() {
  auto& slot = detail::StateSlot<T>();
  if (!slot) slot = std::make_unique<T>();
  return *slot;
}

// Replaces the calling scope's instance with a fresh default one (tests, and
// a restart of the program's defaults). Built on the heap: the structs can be
// too large for the stack.
template <class T>
void ResetModuleState() {
  detail::StateSlot<T>() = std::make_unique<T>();
}

}  // namespace platform
