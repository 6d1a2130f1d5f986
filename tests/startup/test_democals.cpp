// The shipped demo states as the program reads them.
#include <gtest/gtest.h>

#include <filesystem>

#include "state/sweepplan.h"
#include "state/graphsettings.h"
#include "platform/state.h"
#include "platform/textfile.h"
#include "statefile/calstatusfile.h"
#include "support/demosets.h"
#include "state/sweepstate.h"

namespace {

namespace fs = std::filesystem;

// Each shipped demo state, as the program reads it: idle sweep status, and
// the time-domain set shows its line in a time-domain graph.
TEST(ShippedDemoData, DemoStatesShowTheirSet) {
  const fs::path support = fs::path(KX_BINARY_DIR) / "data" / "Support";
  for (const demodata::DemoSet& set : demodata::DemoSets()) {
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<SweepPlanState>();
    Plan().FreqMax = demodata::kFreqMax;
    rt::TextReader in = rt::TextReader::Open(support / demodata::DemoCalFileName(set.number));
    statefile::ReadOptions options;
    options.refresh = false;
    ASSERT_EQ(statefile::ReadCalStatus(in, options).kind, statefile::ReadOutcome::Read) << set.number;
    EXPECT_EQ(Sweep().SweepStatusText, "Sweep Off") << set.number;
    int timeDomain = 0;
    for (int g = 1; g <= 4; ++g) {
      const GraphSettings& s = Graphs().GraphSetup(g);
      if (s.Format != "TD") continue;
      ++timeDomain;
      EXPECT_EQ(s.Units, "U");
    }
    EXPECT_EQ(timeDomain, set.number == 4 ? 1 : 0) << set.number;
    if (set.number == 4) {
      // The line's echoes lie within 2 x 1.8 ns of its input.
      EXPECT_LT(Plan().TimeStart, 0);
      EXPECT_GT(Plan().TimeStop, 2 * 1.8);
      EXPECT_LT(Plan().TimeStop, 20);
    }
  }
}

}  // namespace
