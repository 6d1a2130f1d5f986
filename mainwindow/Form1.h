#pragma once
// The main window. Later subsystems add their controls and handlers here;
// controls carry the names the program's procedures use, also as objectName,
// so tests find them.
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QWidget>
#include <array>

class Form1 : public QMainWindow {
 public:
  explicit Form1(QWidget* parent = nullptr);

  static constexpr int kPanelCount = 10;
  // Status-bar panel n (from 1, as the program numbers them).
  QLabel* Panel(int n) const;
  void SetPanelText(int n, const QString& text);

  QMenu* FileMenu = nullptr;
  QMenu* ToolsMenu = nullptr;
  QMenu* HelpMenu = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QWidget* PicGraph = nullptr;

 private:
  void BuildMenus();
  void BuildStatusBar();
  std::array<QLabel*, kPanelCount> panels_{};
};
