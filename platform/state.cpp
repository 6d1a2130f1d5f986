#include "platform/state.h"

#include <atomic>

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

namespace detail {
int NewStateSlotIndex() {
  static std::atomic<int> next{0};
  return next++;
}
}  // namespace detail

}  // namespace platform
