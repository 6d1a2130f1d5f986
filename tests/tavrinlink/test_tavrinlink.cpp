// The library's measurement file window: TavrinLink's build (a
// "Touchstone" option, S11 ticked, no S1p option, memory-math or raw-data
// boxes, "Exit"), shown modally.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QTimer>
#include <functional>

extern "C" void TavrinLink_SelectSaveMeas();

namespace {

QApplication& App() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  if (!qApp) new QApplication(argc, argv);
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

template <class W>
W* Child(QWidget* w, const char* name) {
  return w->findChild<W*>(name);
}

// Runs SelectSaveMeas; `inspect` sees the modal window, then "Exit" closes
// it. Returns the window shown.
QWidget* SelectSaveMeas(const std::function<void(QWidget*)>& inspect) {
  QWidget* shown = nullptr;
  QTimer::singleShot(0, [&] {
    shown = QApplication::activeModalWidget();
    if (!shown) return;
    inspect(shown);
    if (auto* exit = Child<QAbstractButton>(shown, "Command2")) exit->click();
  });
  TavrinLink_SelectSaveMeas();
  return shown;
}

TEST(TavrinLink, SelectSaveMeasShowsTheLinksSaveWindowModally) {
  App();
  QWidget* first = SelectSaveMeas([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "SaveMeas");
    EXPECT_EQ(w->windowTitle(), "Save Measurements");
    auto* touchstone = Child<QAbstractButton>(w, "Option3");
    ASSERT_NE(touchstone, nullptr);
    EXPECT_EQ(touchstone->text(), "Touchstone");
    EXPECT_TRUE(touchstone->isChecked());
    EXPECT_EQ(Child<QAbstractButton>(w, "Command2")->text(), "Exit");
    for (const char* absent : {"Option5", "Check5", "Check6"})
      EXPECT_EQ(Child<QWidget>(w, absent), nullptr) << absent;
    const char* boxes[] = {"Check1", "Check2", "Check3", "Check4"};
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(Child<QCheckBox>(w, boxes[k])->isChecked(), k == 0) << boxes[k];
    // The Tavrin build's S2p option would tick all four.
    Child<QAbstractButton>(w, "Option1")->click();
    touchstone->click();
    EXPECT_FALSE(Child<QCheckBox>(w, "Check2")->isChecked());
  });
  ASSERT_NE(first, nullptr) << "no modal window was shown";
  EXPECT_FALSE(first->isVisible());
  // The window is hidden, not destroyed: a second call shows the same one
  // with its selections.
  QWidget* again = SelectSaveMeas([](QWidget* w) {
    EXPECT_TRUE(Child<QAbstractButton>(w, "Option3")->isChecked());
  });
  EXPECT_EQ(again, first);
}

}  // namespace
