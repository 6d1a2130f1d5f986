#pragma once
// Synthan's frequency plan: module state shared by its generator routines
// (synthan/genplans.h) and its build of the generator window, whose
// frequency-plan fields are these (siggen::SigGenPlan in KX_SYNTHAN_BUILD).
// One copy per apartment, as all of Synthan's state.
//
// The window binds its fields to this instance when it is created, so the
// instance is never replaced: platform::ResetModuleState clears it in place.
#include <array>
#include <cstdint>

#include "platform/state.h"

inline constexpr int32_t kSynthanPlanPoints = 9001;  // points 0..9000
// Synthan's folder of plan files on drive C, where its plan dialogs open.
inline constexpr char kSynthanPlanFolder[] = "KX52-44-17";

struct SynthanPlanState {
  std::array<double, kSynthanPlanPoints> PlanFrequencies{};  // Hz, plan point i at index i
  int32_t PlanPointCount = 0;  // valid entries of PlanFrequencies
  float PlanLevel = 0;         // dBm, kept within -25..+15
  int32_t PlanDwell = 0;       // us per point, kept within 26..65500
  bool PlanFromFile = false;   // the window's frequency-sweep frame shows a plan read from a file
  bool FreqPlanValid = false;  // a plan is loaded and ready to sweep (set and cleared by the class)

  void Clear() {
    PlanFrequencies.fill(0);
    PlanPointCount = 0;
    PlanLevel = 0;
    PlanDwell = 0;
    PlanFromFile = false;
    FreqPlanValid = false;
  }
};

inline SynthanPlanState& SynthanPlan() { return platform::ModuleState<SynthanPlanState>(); }

namespace platform {
// In place: a window of this apartment refers to the instance.
template <>
inline void ResetModuleState<SynthanPlanState>() {
  ModuleState<SynthanPlanState>().Clear();
}
}  // namespace platform
