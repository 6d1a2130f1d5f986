#pragma once
// The main window. Its Load handler (Form_Load) is the whole start-up of the
// program: defaults, the USB link or demo mode, the model check, the
// instrument's identity and tables, the log file and the restore of the last
// state. File > Exit and the close box end the program, Tools > Re-Start
// Program runs the start-up again.
//
// Controls carry the names the program's procedures use, also as objectName,
// so tests find them. The fixed controls are placed in twips from the layout
// table (layoutscale.h) and scaled to the screen once.
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <array>

#include "mainwindow/layoutscale.h"

class QAction;
class QCloseEvent;

class Form1 : public QMainWindow {
 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  static constexpr int kPanelCount = 10;
  // Status-bar panel n (from 1, as the program numbers them).
  QLabel* Panel(int n) const;
  void SetPanelText(int n, const QString& text);
  QString PanelText(int n) const;

  // --- handlers -----------------------------------------------------------
  // The start-up. Never throws: its failures end in messages, or end the
  // program through the terminator (mainstate.h).
  void Form_Load();
  void Exit_Click();     // File > Exit
  void ReStart_Click();  // Tools > Re-Start Program
  void ViewLog_Click();  // Tools > View Log
  // The orderly end: saves the state (not in demo mode), logs "Shut down. ",
  // ends the program. Throws ProgramEnd; call it from a handler.
  [[noreturn]] void ShutDownProgram();
  // The close box (the QueryUnload handler): true when the close may go on.
  bool Form_QueryUnload();
  // The Averaging frame's "Off" option.
  void AverOff_Click();
  // Scales the window and its fixed controls to the primary screen.
  void ScaleMainWindow();
  // The same for a given screen size in twips.
  void ScaleMainWindow(double screenWidthTwips, double screenHeightTwips);
  // Puts the layout table's geometry onto the widgets.
  void ApplyLayout();
  const layout::MainLayout& Layout() const { return layout_; }

  // --- controls -----------------------------------------------------------
  QMenu* FileMenu = nullptr;
  QMenu* ToolsMenu = nullptr;
  QMenu* HelpMenu = nullptr;
  QAction* Exit = nullptr;
  QAction* ReStart = nullptr;
  QAction* ViewLog = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QWidget* PicGraph = nullptr;

  QGroupBox* Measurement = nullptr;
  QPushButton* StartMeasurement = nullptr;
  QPushButton* StopMeasurement = nullptr;
  QGroupBox* AveragingCtrl = nullptr;
  QRadioButton* AverOff = nullptr;
  QRadioButton* AverOn = nullptr;
  QGroupBox* SmootCtrl = nullptr;
  QRadioButton* SmoothOff = nullptr;
  QRadioButton* SmoothOn = nullptr;
  QGroupBox* DisplaySelect = nullptr;
  QRadioButton* DisplayData = nullptr;
  QRadioButton* DisplayMem_Data = nullptr;
  QRadioButton* MemoryMath = nullptr;
  QGroupBox* TriggerSelect = nullptr;
  QRadioButton* FreeRun = nullptr;
  QRadioButton* PosTrigger = nullptr;
  QRadioButton* NegTrigger = nullptr;
  QRadioButton* ManTrigger = nullptr;
  QPushButton* ManTrigButton = nullptr;
  QGroupBox* SetParameters = nullptr;
  QPushButton* SetDisplay = nullptr;
  QPushButton* SetEnhancement = nullptr;
  QPushButton* SetCal = nullptr;
  QPushButton* SetMemory = nullptr;
  QPushButton* SetDomain = nullptr;
  QPushButton* Cursors = nullptr;
  QPushButton* LimiLines = nullptr;

  // Timer1 temperature (10 s), Timer2 status restore (5 s), Timer3 limit
  // alarm (2 s), Timer4 sweep redraw tick, Timer5 the in-place editor's blink.
  QTimer Timer1;
  QTimer Timer2;
  QTimer Timer3;
  QTimer Timer4;
  QTimer Timer5;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void BuildStatusBar();
  void BuildControls();
  void InstallHooks();
  void RemoveHooks();
  void LoadSteps();
  void SelectTriggerOption(int mode);

  std::array<QLabel*, kPanelCount> panels_{};
  std::array<QWidget*, layout::kControlCount> controls_{};
  layout::MainLayout layout_;
  int hourglass_ = 0;  // busy pointers the state files' hourglass has pushed
};
