// The "Select Demo" dialog, offscreen.
#include <gtest/gtest.h>

#include <QApplication>

#include "link/DemoSelect.h"
#include "link/demo.h"
#include "platform/state.h"

namespace {
// Drives the demo dialog without a user and checks its look, the choice it leaves in
// Emulator().DemoSelection, and what remains when it is dismissed. Qt needs an application object
// before a widget exists, so the tests call App() first; its argc and argv are static because
// QApplication keeps using them. The emulator state is shared, so it is reset before a dialog is
// built.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_link";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}
}  // namespace

TEST(DemoSelect, LoadsWithTheSecondDeviceChosen) {
  App();
  platform::ResetModuleState<EmulatorState>();
  // Zero matches none of the four options, so the 2 expected below must have been stored while the
  // dialog was built.
  Emulator().DemoSelection = 0;
  DemoSelect dialog(QColor(0x10, 0x20, 0x30), QColor(0x40, 0x50, 0x60));
  EXPECT_EQ(dialog.windowTitle(), "Select Demo");
  EXPECT_EQ(dialog.Frame1->title(), "Available demonstrations");
  EXPECT_EQ(dialog.Command1->text(), "Select value and click");
  const char* captions[] = {"1: Attenuator", "2: Bandpass filter", "3: Lowpass filter",
                            "4: Stepped impedance line  (time domain)"};
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    ASSERT_NE(dialog.findChild<QRadioButton*>(QString("Option1_%1").arg(k)), nullptr);
    EXPECT_EQ(dialog.Option(k)->text(), captions[k - 1]);
    EXPECT_EQ(dialog.Option(k)->isChecked(), k == 2);
    EXPECT_EQ(dialog.Option(k)->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  }
  EXPECT_EQ(Emulator().DemoSelection, 2);
  EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(dialog.Frame1->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(dialog.Command1->palette().color(QPalette::Button), QColor(0x40, 0x50, 0x60));
}

TEST(DemoSelect, ButtonTakesTheCheckedOptionAndHides) {
  App();
  platform::ResetModuleState<EmulatorState>();
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    DemoSelect dialog;
    dialog.show();
    // For k = 2 the option is checked already and this changes nothing; the click still has to
    // deliver the 2.
    dialog.Option(k)->setChecked(true);
    dialog.Command1->click();
    EXPECT_EQ(Emulator().DemoSelection, k);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
}

TEST(DemoSelect, ClosingOtherwiseKeepsTheSecondDevice) {
  App();
  platform::ResetModuleState<EmulatorState>();
  // Data set 2 at the end shows that neither this earlier 4 nor the unconfirmed option 3 got
  // through.
  Emulator().DemoSelection = 4;
  DemoSelect dialog;
  dialog.show();
  dialog.Option(3)->setChecked(true);
  dialog.reject();
  ApplyDemoSelection();
  EXPECT_EQ(Emulator().DemoDataSet, 2);
}
