// The time-domain values of the four corrected traces, on the fixed forms
// of TavrinLink's transform (1024 points in, 2048 samples out, the fixed
// knot grid), cached per parameter.
#include <array>

#include "platform/state.h"
#include "remote/measure.h"
#include "remote/remotestate.h"
#include "rfmath/twoport.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/timedomain.h"

namespace {

// The delay every point gets before the transform, so that times down to
// -5 ns appear in the output.
constexpr double kPreShiftS = 5.09e-9;

struct TDCounterState {
  int32_t transforms = 0;
};

using Arr = std::array<double, kMaxPoints>;

int16_t RemTimeDomain(int param, const Arr& re, const Arr& im) {
  RemoteState& remote = Remote();
  // The input and the transform's work areas are shared by the four
  // parameters: only the one computed last keeps its cache.
  for (int q = 0; q < 4; ++q)
    if (q != param) remote.TimeDomainStale[static_cast<size_t>(q)] = true;
  bool& stale = remote.TimeDomainStale[static_cast<size_t>(param)];
  if (!stale) return 0;
  const SweepPlanState& plan = Plan();
  if (plan.NumPoints != kTDPoints) return 1;
  TimeDomainState& td = TimeDomain();
  for (int b = 1; b <= kTDPoints; ++b)
    ApplyElectricalDelay(re[static_cast<size_t>(b - 1)], im[static_cast<size_t>(b - 1)], kPreShiftS,
                         td.TDInputRe[static_cast<size_t>(b)], td.TDInputIm[static_cast<size_t>(b)],
                         static_cast<int16_t>(b), plan.FreqStart, plan.FreqStep, plan.CWMode);
  TimeDomainTransform(td.TDWindow, td.TDDCMode, td.TDKaiserOrder, td.TDTermR);
  TDSetup();
  auto& out = remote.TDResult[static_cast<size_t>(param)];
  for (int i = 1; i <= kTDPoints; ++i) {
    const auto t = static_cast<float>(((i - 1) * plan.TimeStep + plan.TimeStart) * 1e-9);
    out[static_cast<size_t>(i - 1)] = static_cast<float>(TDSplineResample(t));
  }
  ++platform::ModuleState<TDCounterState>().transforms;
  stale = false;
  return 0;
}

}  // namespace

int16_t RemTimeDomainS11() {
  const CorrectedDataState& d = CorrectedData();
  return RemTimeDomain(kRemS11, d.S11Re, d.S11Im);
}
int16_t RemTimeDomainS21() {
  const CorrectedDataState& d = CorrectedData();
  return RemTimeDomain(kRemS21, d.S21Re, d.S21Im);
}
int16_t RemTimeDomainS12() {
  const CorrectedDataState& d = CorrectedData();
  return RemTimeDomain(kRemS12, d.S12Re, d.S12Im);
}
int16_t RemTimeDomainS22() {
  const CorrectedDataState& d = CorrectedData();
  return RemTimeDomain(kRemS22, d.S22Re, d.S22Im);
}

int32_t RemTimeDomainTransforms() { return platform::ModuleState<TDCounterState>().transforms; }
