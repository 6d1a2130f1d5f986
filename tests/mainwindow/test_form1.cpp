/*
 * Shows one main window and checks what other code looks up by name or number: the child widgets,
 * the status panels and the menus in their order.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "mainwindow/Form1.h"
#include "tests/qt_app.h"

TEST(Form1, HasMenuBarStatusPanelsAndGraphPicture) {
  kxtest::App();
  Form1 form;
  form.show();
  EXPECT_NE(form.findChild<QWidget*>("PicGraph"), nullptr);
  EXPECT_NE(form.findChild<QStatusBar*>("StatusBar1"), nullptr);
  for (int n = 1; n <= Form1::kPanelCount; ++n) {
    ASSERT_NE(form.Panel(n), nullptr) << n;
    EXPECT_EQ(form.Panel(n)->objectName(), QString("Panel%1").arg(n));
  }
  // Panel numbers start at 1, so 0 and 11 lie just outside the range and give null.
  EXPECT_EQ(form.Panel(0), nullptr);
  EXPECT_EQ(form.Panel(11), nullptr);
  form.SetPanelText(3, "UNCAL");
  EXPECT_EQ(form.Panel(3)->text(), "UNCAL");
  QStringList menus;
  for (QAction* a : form.menuBar()->actions()) menus << a->menu()->objectName();
  EXPECT_EQ(menus, QStringList({"Files", "ToolItems", "Utilities", "UserHelp"}));
}
