// The files a user needs to try what the windows offer, shipped with the
// program: the user guide (Help > Users Guide) and the Zo-conversion note
// (Enhancement > Help) as PDFs with pages (pdftoppm renders them), and the
// simulated instrument's uncertainty budget in "Cal kits", which Utilities >
// Compare Data loads.
#include <QAction>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "mainwindow/EnhancePara.h"
#include "measfiles/CompareDataForm.h"
#include "measfiles/uncertainty.h"
#include "platform/paths.h"
#include "simbench_fixture.h"

namespace simbench {
namespace {

// The pages pdftoppm renders of a PDF.
int RenderedPages(const fs::path& pdf) {
  const fs::path out = fs::temp_directory_path() / ("kx_simbench_pages_" + std::to_string(getpid()));
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string command =
      "pdftoppm -r 20 -png '" + pdf.string() + "' '" + (out / "page").string() + "' 2>&1";
  if (std::system(command.c_str()) != 0) return -1;
  int pages = 0;
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().extension() == ".png" && fs::file_size(e.path()) > 0) ++pages;
  fs::remove_all(out);
  return pages;
}

TEST_F(SimBenchTest, UsersGuideOpensAPdfWithPages) {
  auto& docs = Program().dialogs.documents;
  docs.clear();
  auto* action = Form().findChild<QAction*>("UsersGuide");
  ASSERT_NE(action, nullptr);
  action->trigger();
  ASSERT_EQ(docs.size(), 1u) << (Messages().empty() ? "" : Messages().back());
  EXPECT_EQ(fs::path(docs[0]).filename(), "UsersManual.pdf");
  EXPECT_GE(RenderedPages(docs[0]), 2);
}

TEST_F(SimBenchTest, ZoConversionNoteOpensFromTheEnhancementWindow) {
  auto& docs = Program().dialogs.documents;
  docs.clear();
  EnhanceParaWindow().Command2->click();
  ASSERT_EQ(docs.size(), 1u) << (Messages().empty() ? "" : Messages().back());
  EXPECT_EQ(fs::path(docs[0]).filename(), "ZoConversion.pdf");
  EXPECT_GE(RenderedPages(docs[0]), 1);
}

// The budget: a band's entry is the residual error e of the simulated
// instrument judged at the band's lowest level m, 20 log10(1 + e / m) dB and
// asin(e / m). e is three standard deviations of the noise of a ratio and
// the standards' readings at 10 kHz (0.8 the reference reading) plus 1e-4
// of quantisation.
TEST_F(SimBenchTest, CompareDataLoadsTheSimulatedInstrumentsBudget) {
  auto* action = Form().findChild<QAction*>("CompareData");
  ASSERT_NE(action, nullptr);
  action->trigger();
  CompareDataForm& compare = CompareDataFormWindow();
  Program().dialogs.pick = (platform::paths::CalKitsFolder() / "Simulator uncertainty.dat").string();
  compare.Command1->click();
  ASSERT_TRUE(compare.State.UncertLoaded) << (Messages().empty() ? "" : Messages().back());

  const double e = 3 * simulator::ReceiverNoiseRms(10e3) / 0.8 * 2 + 1e-4;
  const measfiles::UncertFile file =
      measfiles::ReadUncertFile(platform::paths::CalKitsFolder() / "Simulator uncertainty.dat");
  float mag = 0, phase = 0;
  // A reflection of -25 dB at 2 GHz falls in the -30..-20 dB band.
  const double v = std::pow(10.0, -25.0 / 20);
  ASSERT_TRUE(measfiles::LookupUncert(file.Refl, file.ReflCount, 2e9, v, 0, mag, phase));
  const double m = std::pow(10.0, -30.0 / 20);
  EXPECT_NEAR(mag, 20 * std::log10(1 + e / m), 1e-3);
  EXPECT_NEAR(phase, std::asin(e / m) * 180 / M_PI, 1e-2);
  // A transmission of +20 dB (an amplifier) has its entry too.
  EXPECT_TRUE(measfiles::LookupUncert(file.Trans, file.TransCount, 2e9, 10, 0, mag, phase));
  // So has every level a reading can have: a reflection a little above
  // total, nothing at all (the -220 dB floor), a transmission below -120 dB.
  for (double f : {0.3e6, 6e9}) {
    EXPECT_TRUE(measfiles::LookupUncert(file.Refl, file.ReflCount, f, -1.0003, 0, mag, phase));
    EXPECT_NEAR(mag, 20 * std::log10(1 + e), 1e-3);
    EXPECT_TRUE(measfiles::LookupUncert(file.Refl, file.ReflCount, f, 0, 0, mag, phase));
    EXPECT_EQ(phase, 180);
    EXPECT_TRUE(measfiles::LookupUncert(file.Trans, file.TransCount, f, 1e-7, 0, mag, phase));
    EXPECT_TRUE(measfiles::LookupUncert(file.Trans, file.TransCount, f, 0, 0, mag, phase));
  }
  compare.Command4->click();
}

}  // namespace
}  // namespace simbench
