// What TavrinLink's methods set, its own SaveCal writes and both programs'
// readers take again: a client on the simulator sets a plan, saves the
// calibration file, loads it back (the answer and the plan read back
// unchanged), and the main program's reader of the same file takes it too.
#define KX52_AUTOMATION_IMPLEMENTATION
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "kx52/tavrinlink.h"
#include "platform/textfile.h"
#include "state/sweepplan.h"
#include "statefile/calstatusfile.h"
#include "statefile/defaults.h"
#include "tests/library_fixture.h"
#include "tests/tavrinlink/analyser_fixture.h"

namespace {

namespace fs = std::filesystem;
using kxtest::Text;

const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(
    new kxtest::LoadedLibrary(KX_TAVRINLINK_PATH, "TavrinLink_RegisterServer", "kx52-written-"));

class WrittenRead : public kxtest::OpenedAnalyser {
 protected:
  WrittenRead() : OpenedAnalyser("kx_written_") {}

  std::string CwMode(double mhz, int32_t points) {
    const kx52_variant f = kx52_r8(mhz), i = kx52_i4(points), u = kx52_r4(0), t = kx52_r4(2);
    kx52_variant r{};
    EXPECT_EQ(TavrinLink_VNA_17R_SetCWmode(o_, &f, &i, &u, &t, &r, &e_), KX52_OK) << e_.description;
    const std::string s = r.vt == KX52_VT_TEXT && r.u.text ? r.u.text : "(no text)";
    kx52_variant_clear(o_, &r);
    return s;
  }
  // The main program's reader of the file, as its File > Load Cal and Status
  // checks it (its instrument's top, 6.02 GHz).
  static statefile::ReadOutcome TavrinReads(const fs::path& file) {
    statefile::SetDefaultSettings();
    Plan_().FreqMax = 6.02e9;
    rt::TextReader in = rt::TextReader::Open(file);
    statefile::ReadOptions o;
    o.dialect = statefile::Dialect::Tavrin;
    o.checkOnly = true;
    return statefile::ReadCalStatus(in, o);
  }
  static SweepPlanState& Plan_() { return ::Plan(); }
};

// SetCWmode takes up to 8.1 GHz, above the swept plan's top: the file its
// SaveCal writes loads back with the same plan, in both programs.
TEST_F(WrittenRead, CwPlansUpToTheMethodsTopRoundTrip) {
  const struct {
    const char* name;
    double mhz;
    int32_t points;
  } cases[] = {{"below the swept top", 1000, 201},
               {"above the swept top", 7000, 201},
               {"at the method's top", 8100, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SetPlan(100, 10, 101), "OK");
    ASSERT_EQ(CwMode(c.mhz, c.points), "OK");
    const std::string plan = Info("FREQPLAN");
    const fs::path file = dir_ / "cw.cal";
    ASSERT_EQ(SaveCal(file), "OK");
    ASSERT_EQ(SetPlan(100, 10, 101), "OK");  // something else in force before the load
    EXPECT_EQ(LoadCal(file), "OK");
    EXPECT_EQ(Info("FREQPLAN"), plan);
    const statefile::ReadOutcome r = TavrinReads(file);
    EXPECT_EQ(r.kind, statefile::ReadOutcome::Read) << r.description;
  }
  // Beyond the method's top is refused by the method, so no file holds it.
  EXPECT_EQ(CwMode(8100.001, 11), "Invalid Frq parameter");
}

// A swept plan's start above the instrument's top stays refused as a plan
// of another instrument: the CW allowance is for CW plans only.
TEST_F(WrittenRead, SweptPlanAboveTheTopStaysRefused) {
  ASSERT_EQ(SetPlan(100, 10, 101), "OK");
  const fs::path file = dir_ / "swept.cal";
  ASSERT_EQ(SaveCal(file), "OK");
  std::string bytes = rt::ReadRegularFile(file, rt::kMaxTextFileBytes);
  // [sweepplan]'s values: points, unit, averages, start, stop, step.
  const size_t at = bytes.find("[sweepplan]");
  ASSERT_NE(at, std::string::npos);
  const size_t line = bytes.find('\n', at) + 1;
  const size_t end = bytes.find('\r', line);
  bytes.replace(line, end - line, "101,1000000,1,7000000000,7000000000,0");
  const fs::path high = dir_ / "high.cal";
  ASSERT_TRUE(rt::CommitFile(high, bytes, nullptr));
  EXPECT_EQ(TavrinReads(high).kind, statefile::ReadOutcome::NotForInstrument);
}

// The 1024-point harmonic plan that ends at 6 GHz: the file of it reads back
// with that plan in both programs.
TEST_F(WrittenRead, TimeDomainGridToSixGigahertzRoundTrips) {
  ASSERT_EQ(SetPlan(5.859375, 5.859375, 1024), "OK");
  const std::string plan = Info("FREQPLAN");
  EXPECT_EQ(plan.rfind("5859375,6000000000,5859375,1024,", 0), 0u) << plan;
  const fs::path file = dir_ / "td.cal";
  ASSERT_EQ(SaveCal(file), "OK");
  ASSERT_EQ(SetPlan(100, 10, 101), "OK");
  EXPECT_EQ(LoadCal(file), "OK");
  EXPECT_EQ(Info("FREQPLAN"), plan);
  const statefile::ReadOutcome r = TavrinReads(file);
  EXPECT_EQ(r.kind, statefile::ReadOutcome::Read) << r.description;
}

}  // namespace
