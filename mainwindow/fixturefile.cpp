/*
 * Resamples a fixture network onto the sweep points. Each column of the table goes in turn through
 * the caller's spline, whose previous contents are overwritten, and the results gather in local
 * arrays before they are copied to the shared de-embedding state. The sweep plan must be set
 * beforehand, since its start, step and point count are read during the load.
 */
#include "mainwindow/fixturefile.h"

#include <algorithm>
#include <vector>

#include "measfiles/measload.h"
#include "measfiles/touchstone.h"
#include "platform/rterror.h"
#include "rfmath/cspline.h"
#include "state/sweepplan.h"
#include "sweep/deembed.h"

namespace fixturefile {
namespace {

[[noreturn]] void Fail(const std::string& why) { rt::Raise(rt::ErrInvalidCall, "Load Data", why); }

}  // namespace

void LoadNetwork(const std::string& path, int port, NetworkSpline& spline) {
  const measfiles::TouchstoneRead read = measfiles::ReadTouchstoneFile(path);
  if (!read.Data) Fail(read.Error);
  // The de-embedding works in 50 ohms.
  const measfiles::LoadedTable t = measfiles::RenormaliseTo50(*read.Data);

  // A one-port fills the pair of S11; a file of S11 and S21 those two pairs.
  const int c = t.ValuesPerRow;
  // A row of 6 values gives its first four columns; a count other than 4, 6 or 8 gives the first
  // two.
  const int columns = c == 8 ? 8 : (c == 4 || c == 6) ? 4 : 2;
  const int n = static_cast<int>(t.FreqHz.size());
  // Checked before the loop below writes knots 1 to n into the spline's arrays.
  if (n > spline.Capacity()) Fail("More than " + std::to_string(spline.Capacity()) + " data lines.");
  const SweepPlanState& plan = Plan();
  const int points = std::clamp<int>(plan.NumPoints, 1, kMaxPoints);
  std::vector<DeembedArray> out(static_cast<size_t>(columns));
  for (int j = 0; j < columns; ++j) {
    for (int i = 0; i < n; ++i) {
      spline.SplineX[static_cast<size_t>(i) + 1] = t.FreqHz[static_cast<size_t>(i)];
      spline.SplineY[static_cast<size_t>(i) + 1] =
          t.S[static_cast<size_t>(i)][static_cast<size_t>(j)];
    }
    spline.spline2(static_cast<int16_t>(n));
    DeembedArray& a = out[static_cast<size_t>(j)];
    // Sweep points count from 1 but are stored from 0, so point 1, at FreqStart, goes to element
    // 0.
    for (int p = 1; p <= points; ++p)
      a[static_cast<size_t>(p) - 1] =
          spline.splint2(plan.FreqStart + plan.FreqStep * (p - 1), static_cast<int16_t>(n));
  }
  const int base = port == 0 ? fixture::kPort1 : fixture::kPort2;
  DeembedState& d = Deembedding();
  for (int j = 0; j < columns; ++j)
    std::copy_n(out[static_cast<size_t>(j)].begin(), points,
                d.FixtureNet[static_cast<size_t>(base + j)].begin());
}

}  // namespace fixturefile
