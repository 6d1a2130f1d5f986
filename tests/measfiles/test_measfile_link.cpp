// TavrinLink's build of the save window: Touchstone only as "Touchstone"
// with S11 ticked, no S1p option and no memory-math or raw-data boxes, the
// close button "Exit", R 50, the reference plane without the dielectric
// root, magnitudes in fixed point and frequencies also in CW mode.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "measfiles/SaveMeas.h"
#include "measfiles/measfile.h"
#include "measfiles_fixture.h"
#include "tests/qt_app.h"

namespace {

using kxtest::Row;
using measfiles::SaveFormat;

class LinkSaveMeas : public kxtest::MeasFilesTest {
 protected:
  void SetUp() override {
    kxtest::App();
    MeasFilesTest::SetUp();
    kxtest::SetArrays();
    driveC = dir / "drive-c";
    fs::create_directories(driveC);
    setenv("KX52_DRIVE_C", driveC.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KX52_DRIVE_C");
    MeasFilesTest::TearDown();
  }
  fs::path driveC;
};

TEST_F(LinkSaveMeas, WindowHasTheLinksControlsAndDefaults) {
  SaveMeas w;
  EXPECT_EQ(w.Option3->text(), "Touchstone");
  EXPECT_EQ(w.Command2->text(), "Exit");
  EXPECT_EQ(w.Option5, nullptr);
  EXPECT_EQ(w.Check5, nullptr);
  EXPECT_EQ(w.Check6, nullptr);
  EXPECT_EQ(w.findChild<QCheckBox*>("Check5"), nullptr);
  EXPECT_TRUE(w.Option3->isChecked());
  const std::array<bool, 4> s11Only{true, false, false, false};
  auto ticks = [&] {
    return std::array<bool, 4>{w.Check1->isChecked(), w.Check2->isChecked(), w.Check3->isChecked(),
                               w.Check4->isChecked()};
  };
  EXPECT_EQ(ticks(), s11Only);
  w.Option1->setChecked(true);
  w.Option3->setChecked(true);
  EXPECT_EQ(ticks(), s11Only);  // selecting Touchstone ticks nothing

  const fs::path file = dir / "link.s2p";
  ui.backend.AnswerSaveFile(file.string());
  w.Command1->click();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].file.filter, "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|");
  // TavrinLink's drive "C:\\", where its Save / Load window starts too.
  EXPECT_EQ(fs::path(ui.backend.Shown()[0].file.initialDir), driveC);
  const std::string bytes = kxtest::ReadBytes(file);
  EXPECT_NE(bytes.find("\r\n! Ref Plane: 100.000 mm\r\n# MHZ S MA R 50\r\n!\r\n" +
                       Row({"1.0000", "0.50", "0.00"})),
            std::string::npos)
      << bytes;
}

TEST_F(LinkSaveMeas, MagnitudesInFixedPointAndFrequenciesInCw) {
  Plan().CWMode = true;
  Plan().CWTimePerPoint = 2.5f;
  measfiles::SaveChoice c;
  c.Params = {true, true, true, true};
  c.Format = SaveFormat::Touch;
  c.Comment = "c";
  c.Date = "d";
  c.Time = "t";
  EXPECT_EQ(
      measfiles::WriteMeasurements(c).Bytes(),
      "! c  d  t\r\n! Ref Plane: 100.000 mm\r\n# MHZ S MA R 50\r\n!\r\n" +
          Row({"1.0000", "0.50", "0.00", "0.01234", "0.00", "1.00", "0.00", "0.12346", "0.00"}) +
          Row({"1.5000", "0.50", "126.87", "0.002", "-90.00", "0.14142", "-135.00", "0.20",
               "0.00"}));
  c.Format = SaveFormat::LogMag;
  EXPECT_EQ(
      measfiles::WriteMeasurements(c).Bytes(),
      Row({" 1", "-6.0206", "0.00", "-38.1737", "0.00", "0.00", "0.00", "-18.16976", "0.00"}) +
          Row({" 1.5", "-6.0206", "126.87", "-53.9794", "-90.00", "-16.9897", "-135.00", "-13.9794",
               "0.00"}));
}

}  // namespace
