#pragma once
// Every value of an uncertainty table file, one row each: levels and band
// edges the comparison can look up, uncertainties that are not negative and
// stay inside what a budget can mean, polynomial coefficients finite and
// bounded (their values over any level stay finite).
#include "state/filevalues.h"

namespace measfiles::uncertvalues {

using filevalues::Form;
using filevalues::Rule;

inline constexpr Rule Level{"level", Form::Single, -300, 100};  // dB
inline constexpr Rule BandEdge{"band edge", Form::Double, 0, 1e11};  // Hz
inline constexpr Rule MagUncert{"magnitude uncertainty", Form::Single, 0, 1000};  // dB
inline constexpr Rule PhaseUncert{"phase uncertainty", Form::Single, 0, 360};  // degrees
inline constexpr Rule Coefficient{"polynomial coefficient", Form::Single, -1e6, 1e6};

inline constexpr const Rule* kAll[] = {&Level, &BandEdge, &MagUncert, &PhaseUncert, &Coefficient};

}  // namespace measfiles::uncertvalues
