#include "platform/state.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {
ApartmentState*& Selected() {
  thread_local ApartmentState* selected = nullptr;
  return selected;
}
}  // namespace

ApartmentState& CurrentApartmentState() {
  ApartmentState* selected = Selected();
  if (selected) return *selected;
  thread_local ApartmentState own;
  return own;
}

ApartmentState* SelectedApartmentState() { return Selected(); }
void SelectApartmentState(ApartmentState* apartment) { Selected() = apartment; }

ApartmentScope::ApartmentScope(ApartmentState& apartment) : previous_(Selected()) {
  Selected() = &apartment;
}
ApartmentScope::~ApartmentScope() { Selected() = previous_; }

namespace {
struct EndHooks {
  std::mutex lock;
  std::vector<ApartmentEndHook> hooks;
};
EndHooks& Hooks() {
  static EndHooks* hooks = new EndHooks;  // used by apartments ending at any time
  return *hooks;
}
}  // namespace

void AtApartmentEnd(ApartmentEndHook hook) {
  EndHooks& h = Hooks();
  const std::lock_guard<std::mutex> hold(h.lock);
  for (ApartmentEndHook known : h.hooks)
    if (known == hook) return;
  h.hooks.push_back(hook);
}

void EndApartmentState(ApartmentState& apartment) {
  const ApartmentScope scope(apartment);
  std::vector<ApartmentEndHook> hooks;
  {
    EndHooks& h = Hooks();
    const std::lock_guard<std::mutex> hold(h.lock);
    hooks = h.hooks;
  }
  for (ApartmentEndHook hook : hooks) hook(apartment);
  // A destructor may reach a struct not made yet and make it: such are
  // destroyed in the next rounds; a struct that remakes itself stops them.
  for (int round = 0; round < 4 && !apartment.instances.empty(); ++round) {
    std::vector<std::unique_ptr<ApartmentState::SlotBase>> slots = std::move(apartment.instances);
    apartment.instances.clear();
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) it->reset();
  }
}

namespace detail {
int NewStateSlotIndex() {
  static std::atomic<int> next{0};
  return next++;
}
}  // namespace detail

}  // namespace platform
