#pragma once
// Module-level shared state: plain structs named as the program names them,
// reached through one accessor per subsystem:
//
//   struct SweepState { ... };
//   inline SweepState& Sweep() { return platform::ModuleState<SweepState>(); }
//
// Tavrin has one instance per process. TavrinLink serves each client with its
// own copy, so its build (KX_TAVRINLINK_BUILD) keeps one instance per
// apartment, allocated on first use. A client's calls all run on the
// library's window thread, so the apartment is not the running thread: the
// call selects it with an ApartmentScope, and a thread that selects none uses
// its own (tests, and a client that calls the engine directly). The structs
// can be large (the error terms alone are megabytes), so instances live on
// the heap, never in TLS.
#include <memory>
#include <new>
#include <vector>

namespace platform {

// True in TavrinLink's build of a library (KX_TAVRINLINK_BUILD), for the
// differences that are plain `if constexpr` choices.
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
inline constexpr bool kTavrinLinkBuild = true;
#else
inline constexpr bool kTavrinLinkBuild = false;
#endif

// True in Synthan's build of a library (KX_SYNTHAN_BUILD).
#if defined(KX_SYNTHAN_BUILD) && KX_SYNTHAN_BUILD
inline constexpr bool kSynthanBuild = true;
#else
inline constexpr bool kSynthanBuild = false;
#endif

// One apartment's set of module state: one slot per state type.
class ApartmentState {
 public:
  struct SlotBase {
    virtual ~SlotBase() = default;
  };
  std::vector<std::unique_ptr<SlotBase>> instances;
};

// The apartment the calling thread works in now.
ApartmentState& CurrentApartmentState();

// What a library keeps for an apartment outside its module state (an open
// handle, an entry of a table keyed by the apartment) is given back by a
// hook run when the apartment ends; hooks live as long as the process.
using ApartmentEndHook = void (*)(const ApartmentState& ending);
void AtApartmentEnd(ApartmentEndHook hook);
// Ends the apartment's use: runs the hooks, then destroys its module state,
// the last made first, with the apartment selected (a destructor that reads
// another state struct gets its own apartment's). The apartments of a
// component library end so when their thread and their last object are gone
// (platform/apartments.h); the memory of `apartment` itself stays the
// caller's.
void EndApartmentState(ApartmentState& apartment);

// The apartment the calling thread has selected, nullptr for its own; and
// the selection set directly (the window thread's switches between calls
// that wait on their own stacks, platform/apartments.h).
ApartmentState* SelectedApartmentState();
void SelectApartmentState(ApartmentState* apartment);

// Selects an apartment for the calling thread for the scope's lifetime.
class ApartmentScope {
 public:
  explicit ApartmentScope(ApartmentState& apartment);
  ~ApartmentScope();
  ApartmentScope(const ApartmentScope&) = delete;
  ApartmentScope& operator=(const ApartmentScope&) = delete;

 private:
  ApartmentState* previous_;
};

namespace detail {
int NewStateSlotIndex();
template <class T>
int StateSlotIndex() {
  static const int index = NewStateSlotIndex();
  return index;
}
template <class T>
struct TypedSlot : ApartmentState::SlotBase {
  std::unique_ptr<T> instance;
};

template <class T>
std::unique_ptr<T>& StateSlot() {
// Synthan (KX_SYNTHAN_BUILD) serves its clients per apartment as TavrinLink does.
#if (defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD) || (defined(KX_SYNTHAN_BUILD) && KX_SYNTHAN_BUILD)
  auto& instances = CurrentApartmentState().instances;
  const size_t index = static_cast<size_t>(StateSlotIndex<T>());
  if (index >= instances.size()) instances.resize(index + 1);
  if (!instances[index]) instances[index] = std::make_unique<TypedSlot<T>>();
  return static_cast<TypedSlot<T>*>(instances[index].get())->instance;
#else
  static std::unique_ptr<T> instance;
  return instance;
#endif
}
}  // namespace detail

template <class T>
T& ModuleState() {
  auto& slot = detail::StateSlot<T>();
  if (!slot) slot = std::make_unique<T>();
  return *slot;
}

// Gives the calling scope a fresh default instance (tests, and a restart of
// the program's defaults). Built on the heap: the structs can be too large
// for the stack. The instance is rebuilt in its own memory: a multi-megabyte
// struct is then not mapped and faulted in afresh on every reset, and
// references to it stay valid. A constructor that throws leaves no instance
// (the next access builds one).
template <class T>
void ResetModuleState() {
  auto& slot = detail::StateSlot<T>();
  if (!slot) {
    slot = std::make_unique<T>();
    return;
  }
  T* p = slot.get();
  p->~T();
  try {
    ::new (static_cast<void*>(p)) T();
  } catch (...) {
    slot.release();
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      ::operator delete(p, std::align_val_t(alignof(T)));
    } else {
      ::operator delete(p);
    }
    throw;
  }
}

}  // namespace platform
