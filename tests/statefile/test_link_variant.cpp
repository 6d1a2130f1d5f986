// TavrinLink's build of the state files: its own form of the calibration
// file, and a reader that takes that form only.
#include <gtest/gtest.h>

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
