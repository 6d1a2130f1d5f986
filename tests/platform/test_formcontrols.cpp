// The shared control helpers: bold captions, option groups cleared without
// running a handler, and the busy pointer scope on the Qt back end.
#include <gtest/gtest.h>

#include <QButtonGroup>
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
