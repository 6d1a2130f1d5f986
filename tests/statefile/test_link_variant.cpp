// TavrinLink's build of the state files: its own form of the calibration
// file, and a reader that takes that form only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/state.h"
#include "platform/textfile.h"
#include "state/sweepplan.h"
#include "statefile/calstatusfile.h"
#include "statefile/defaults.h"

namespace {

TEST(TavrinLinkBuild, WritesItsOwnFormAndReadsOnlyIt) {
  static_assert(statefile::kBuildDialect == statefile::Dialect::TavrinLink);
  statefile::SetDefaultSettings();
  rt::TextWriter w;
  statefile::EmitCalFile(w);
  const std::string& bytes = w.Bytes();
  EXPECT_EQ(bytes.rfind("\"calfile04\"\r\n\"[sweepplan]\"\r\n", 0), 0u);
  for (const char* absent :
       {"[enhancedrefplane]", "[displaydata]", "[markers]", "[limits]", "[display]"})
    EXPECT_EQ(bytes.find(absent), std::string::npos) << absent;

  Plan().NumPoints = 51;
  rt::TextReader in(bytes, "link.cal");
  statefile::ReadOptions o;
  o.refresh = false;
  EXPECT_EQ(statefile::ReadCalStatus(in, o).kind, statefile::ReadOutcome::Read);
  EXPECT_EQ(Plan().NumPoints, 101);

  rt::TextReader status("\"statusfile04\"\r\n\"EOF\"\r\n", "x.sta");
  const statefile::ReadOutcome r = statefile::ReadCalStatus(status, o);
  EXPECT_EQ(r.kind, statefile::ReadOutcome::InvalidHeader);
  EXPECT_EQ(r.description, "statusfile04");
}

}  // namespace

namespace {

// The main program's shipped demo calibrations load in TavrinLink too, as a
// client's LoadCal of a main-program file does.
TEST(TavrinLinkBuild, ReadsTheShippedDemoCalibrations) {
  namespace fs = std::filesystem;
  const fs::path support = fs::path(KX_BINARY_DIR) / "data" / "Support";
  int read = 0;
  for (int set = 1; set <= 4; ++set) {
    const fs::path file = support / ("DefCal" + std::to_string(set) + ".cal");
    if (!fs::exists(file)) continue;
    statefile::SetDefaultSettings();
    Plan().FreqMax = 8.1e9;
    rt::TextReader in = rt::TextReader::Open(file);
    statefile::ReadOptions o;
    o.refresh = false;
    const statefile::ReadOutcome r = statefile::ReadCalStatus(in, o);
    EXPECT_EQ(r.kind, statefile::ReadOutcome::Read) << file << ": " << r.description;
    ++read;
  }
  EXPECT_EQ(read, 4);
}

}  // namespace
