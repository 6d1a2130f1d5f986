// The shared control helpers: bold captions, option groups cleared without
// running a handler, and the busy pointer scope on the Qt back end.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScreen>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <stdexcept>

#include "platform/formcontrols.h"
#include "platform/ui.h"
#include "platform/ui_qt.h"
#include "tests/qt_app.h"

namespace {

namespace controls = platform::controls;
namespace ui = platform::ui;

TEST(FormControls, BoldOnAndOffReadsBack) {
  kxtest::App();
  QPushButton stop("Stop");
  controls::SetBold(&stop, true);
  EXPECT_TRUE(stop.font().bold());
  controls::SetBold(&stop, false);
  EXPECT_FALSE(stop.font().bold());
}

struct Group {
  QWidget frame;
  QRadioButton* o[3];
  int toggles = 0;
  explicit Group(bool buttonGroup) {
    auto* g = buttonGroup ? new QButtonGroup(&frame) : nullptr;
    for (auto*& b : o) {
      b = new QRadioButton(&frame);
      if (g) g->addButton(b);
      QObject::connect(b, &QRadioButton::toggled, [this] { ++toggles; });
    }
    if (g) QObject::connect(g, &QButtonGroup::buttonToggled, [this] { ++toggles; });
  }
  std::array<bool, 3> Checked() const {
    return {o[0]->isChecked(), o[1]->isChecked(), o[2]->isChecked()};
  }
};

// Cleared, no option is selected and no handler ran; the group is still
// exclusive afterwards.
TEST(FormControls, ClearOptionsRunsNoHandlerAndKeepsTheGroupExclusive) {
  kxtest::App();
  for (bool buttonGroup : {false, true}) {
    Group g(buttonGroup);
    g.o[1]->setChecked(true);
    g.toggles = 0;
    controls::ClearOptions({g.o[0], g.o[1], g.o[2]});
    EXPECT_EQ(g.Checked(), (std::array<bool, 3>{false, false, false})) << buttonGroup;
    EXPECT_EQ(g.toggles, 0) << buttonGroup;
    g.o[0]->setChecked(true);
    g.o[2]->setChecked(true);
    EXPECT_EQ(g.Checked(), (std::array<bool, 3>{false, false, true})) << buttonGroup;
  }
}

// A box filled by the program shows its text from the start; typing keeps
// the cursor where the user is.
TEST(FormControls, LineEditShowsProgramTextFromItsStart) {
  kxtest::App();
  QWidget window;
  QLineEdit* box = controls::Make<QLineEdit>(&window, "Text1");
  box->resize(40, box->sizeHint().height());
  window.show();
  box->setText("Typical SMA with data, a name wider than its box");
  EXPECT_EQ(box->cursorPosition(), 0);
  // Typing: the box has the focus, and the cursor follows what is typed.
  window.activateWindow();
  box->setFocus();
  QCoreApplication::processEvents();
  if (!box->hasFocus()) GTEST_SKIP() << "no focus on this platform";
  box->end(false);
  box->insert("!");
  EXPECT_EQ(box->cursorPosition(), box->text().size());
}

// A window with no place of its own opens centred over the main window, on
// the screen, the first time only.
TEST(FormControls, PlaceOverMainWindowCentresOnceOnTheScreen) {
  kxtest::App();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget main;
  main.setObjectName("Form1");
  main.setGeometry(screen.left() + 100, screen.top() + 80, 400, 300);
  main.show();
  QWidget w;
  w.setFixedSize(100, 60);
  controls::PlaceOverMainWindow(w);
  w.show();
  const QRect m = main.frameGeometry(), g = w.frameGeometry();
  EXPECT_NEAR(g.center().x(), m.center().x(), 2);
  EXPECT_NEAR(g.center().y(), m.center().y(), 2);
  w.hide();
  w.move(screen.left() + 5, screen.top() + 5);  // where the user put it
  controls::PlaceOverMainWindow(w);
  EXPECT_EQ(w.pos(), QPoint(screen.left() + 5, screen.top() + 5));
  // Larger than the room to its right: kept on the screen.
  QWidget wide;
  wide.setFixedSize(screen.width() - 20, 50);
  main.move(screen.right() - 300, main.y());
  controls::PlaceOverMainWindow(wide);
  EXPECT_GE(wide.x(), screen.left());
  EXPECT_LE(wide.x() + wide.frameGeometry().width(), screen.right() + 1);
}

TEST(BusyPointer, ScriptedBackEndRecordsAndAnExceptionRestores) {
  ui::ScriptedScope scripted;
  try {
    ui::BusyPointerScope busy;
    EXPECT_EQ(scripted.backend.MousePointer(), ui::vbHourglass);
    {
      ui::BusyPointerScope inner;
    }
    EXPECT_EQ(scripted.backend.MousePointer(), ui::vbHourglass);
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(scripted.backend.MousePointer(), ui::vbDefault);
  EXPECT_EQ(scripted.backend.PointerChanges(),
            (std::vector<int>{ui::vbHourglass, ui::vbHourglass, ui::vbHourglass, ui::vbDefault}));
}

TEST(BusyPointer, QtBackEndSetsTheWaitCursorOnceAndTakesItBack) {
  kxtest::App();
  ui::InstallQtBackend();
  {
    ui::BusyPointerScope busy;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    { ui::BusyPointerScope inner; }
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  ui::SetBackend(nullptr);
}

}  // namespace
