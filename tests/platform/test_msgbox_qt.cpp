// The Qt message box shows its buttons in the program's order, left to right,
// and answers with the button pressed; Escape gives the cancelling button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/ui.h"
#include "platform/ui_qt.h"
#include "tests/qt_app.h"

namespace {

namespace ui = platform::ui;

struct BoxRow {
  const char* name;
  int style;
  QStringList order;
  int press;  // index into order, -1 for Escape
  int result;
};

const BoxRow kBoxes[] = {
    {"abortRetryIgnore", ui::vbAbortRetryIgnore, {"Abort", "Retry", "Ignore"}, 2, ui::vbIgnore},
    {"abortByEscape", ui::vbAbortRetryIgnore, {"Abort", "Retry", "Ignore"}, -1, ui::vbAbort},
    {"yesNoCancel", ui::vbYesNoCancel, {"Yes", "No", "Cancel"}, 0, ui::vbYes},
    {"okCancelByEscape", ui::vbOKCancel, {"OK", "Cancel"}, -1, ui::vbCancel},
    {"retryCancel", ui::vbRetryCancel, {"Retry", "Cancel"}, 0, ui::vbRetry},
};

class QtMsgBox : public ::testing::TestWithParam<BoxRow> {};

TEST_P(QtMsgBox, ButtonsInTheProgramsOrder) {
  kxtest::App();
  ui::InstallQtBackend();
  const BoxRow& row = GetParam();
  QStringList shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
      return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    for (QAbstractButton* b : buttons) shown << b->text();
    if (row.press >= 0) {
      buttons[row.press]->click();
    } else {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &escape);
    }
  });
  EXPECT_EQ(ui::MsgBox("No instrument found.", row.style, "ZID Idirazu"), row.result);
  EXPECT_EQ(shown, row.order);
}

INSTANTIATE_TEST_SUITE_P(Styles, QtMsgBox, ::testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

// The Qt save dialog tells which filter the user left chosen, and a name
// typed without an extension takes that filter's.
TEST(QtSaveDialog, BareNameTakesTheChosenFiltersExtension) {
  kxtest::App();
  ui::InstallQtBackend();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->selectNameFilter("PNG_files(*.png)");
    dlg->selectFile(dir.filePath("pic1"));
    static_cast<QDialog*>(dlg)->accept();  // QFileDialog::accept, as the Save button
  });
  ui::FileDialogOptions o;
  o.filter = "Bitmat (*.bmp)|*.bmp|PNG_files(*.png)|*.png|JPEG_files(*.jpg)|*.jpg|";
  o.filterIndex = 3;
  o.initialDir = dir.path().toStdString();
  const std::optional<std::string> name = ui::SaveFileDialog(o);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, dir.filePath("pic1.png").toStdString());
}

// A loop waiting on the instrument sleeps in Qt's event loop: the first event
// (a click, a timer) runs and ends the wait at once, and with none the wait
// lasts its time rather than returning at once (which would spin the loop).
TEST(QtWait, EndsAtTheFirstEventElseLastsItsTime) {
  kxtest::App();
  ui::InstallQtBackend();
  using Clock = std::chrono::steady_clock;
  bool ran = false;
  QTimer::singleShot(5, [&] { ran = true; });
  Clock::time_point t0 = Clock::now();
  while (!ran && Clock::now() - t0 < std::chrono::seconds(5)) ui::WaitForEvents(10000);
  EXPECT_TRUE(ran);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));

  // Nothing pending: 30 ms pass (the timer tolerates a millisecond early).
  QCoreApplication::processEvents();
  t0 = Clock::now();
  ui::WaitForEvents(30);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(29));
}

// Offscreen no window system maps the window later: a notice is shown and
// painted at once, without a wait and without running any event (a posted
// call stays posted, the clock stands).
TEST(QtShowPainted, OffscreenShowsAtOnceWithoutRunningEvents) {
  kxtest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  platform::clock::VirtualScope clock(0, 0);
  QWidget notice;
  notice.resize(200, 80);
  bool ran = false;
  QTimer::singleShot(0, &notice, [&] { ran = true; });
  ui::ShowPainted(notice);
  EXPECT_TRUE(notice.isVisible());
  EXPECT_FALSE(ran);
  EXPECT_EQ(platform::clock::Now(), 0u);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
}

}  // namespace
