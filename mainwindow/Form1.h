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
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clocktimer.h"
#include "platform/ui.h"
#include "program/layoutscale.h"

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
  // The link closed and the start-up run again, unscaled (Re-Start's OK).
  void RestartNow();
  void ViewLog_Click();  // Tools > View Log
  // The orderly end: saves the state (not in demo mode), logs "Shut down. ",
  // ends the program. Throws ProgramEnd; call it from a handler.
  [[noreturn]] void ShutDownProgram();
  // ShutDownProgram's save of the state and calibration to "DefCal.cal".
  void SaveStateAtExit();
  // The close box (the QueryUnload handler): true when the close may go on.
  bool Form_QueryUnload();
  // The sweep controls. START and STOP are StartMeasurement_Click and
  // StopMeasurement_Click (sweep/sweeploops.h). While a sweep is active the
  // options only raise pending flags or change the display; the loop applies
  // the flags between two sweeps.
  void AverOn_Click();
  void AverOff_Click();
  void SmoothOn_Click();
  void SmoothOff_Click();
  void DisplayData_Click();
  void DisplayMem_Data_Click();
  void MemoryMath_Click();
  void FreeRun_Click();
  void PosTrigger_Click();
  void NegTrigger_Click();
  void ManTrigger_Click();
  void ManTrigButton_Click();
  // "Calibration": ends a running sweep first, then the calibration window.
  void SetCal_Click();
  // "TD Options": the time-domain options dialog, not blocking.
  void SetDomain_Click();
  // "Markers": the marker set-up dialog, not blocking.
  void Cursors_Click();
  void SetEnhancement_Click();  // the enhancement dialog, modeless
  void SetMemory_Click();       // the memory dialog, modeless
  void SetDisplay_Click();      // stops Timer1, then the display dialog, modeless
  void LimiLines_Click();       // the limit editor, modeless
  // Enables the menu entries whose command or window is available.
  void UpdateMenuEntries();

  // The timers' ticks: Timer1 temperature, Timer2 calibration status (one
  // shot), Timer3 limit alarm. Timer4 is Timer4_Timer (sweep/sweeploops.h);
  // Timer5 is the scale editor's caret (Timer5Tick, graph/scaleeditor.h).
  void Timer1_Timer();
  void Timer2_Timer();
  void Timer3_Timer();

  // The graph picture's events; buttons 1 left, 2 right; x, y in pixels.
  void PicGraph_MouseDown(int button, int shift, float x, float y);
  void PicGraph_MouseMove(int button, int shift, float x, float y);
  void PicGraph_MouseUp(int button, int shift, float x, float y);
  void PicGraph_KeyPress(int keyAscii);
  void PicGraph_KeyDown(int keyCode, int shift);

  // The system beep of the limit alarm; a test replaces it to listen.
  std::function<void()> Beep;
  // The colour scheme over every window of the program (Tools > Colour
  // Scheme, the start-up and the loads call it); windows not created yet
  // are created hidden.
  void SetDefaultScheme();

  // Scales the window and its fixed controls to the primary screen.
  void ScaleMainWindow();
  // The same for a given screen size in twips.
  void ScaleMainWindow(double screenWidthTwips, double screenHeightTwips);
  // Puts the layout table's geometry onto the widgets.
  void ApplyLayout();
  const layout::MainLayout& Layout() const { return layout_; }

  // --- controls -----------------------------------------------------------
  // File, Tools, Utilities, Help; their entries come from the window
  // registry (programwindows.h), named and captioned as the commands.
  QMenu* Files = nullptr;
  QMenu* ToolItems = nullptr;
  QMenu* Utilities = nullptr;
  QMenu* UserHelp = nullptr;
  QAction* LoadCal = nullptr;     // "Load Cal and Status"
  QAction* LoadFacCal = nullptr;  // "Load factory cal"
  QAction* SaveCal = nullptr;     // "Save Cal and Status"
  QAction* SaveStatus = nullptr;  // "Save Status"
  QAction* SaveMeasurements = nullptr;  // "Save Measurements"
  QAction* LoadMeasFile = nullptr;      // "Load Measurements"
  QAction* Printgraphics = nullptr;  // "Print Graphics"
  QAction* SaveGraphics = nullptr;   // "Save Graphics"
  QAction* UserLabel = nullptr;      // "Add  Graphics Label"
  QAction* CalKit = nullptr;      // Tools > "Calibration Kit"
  QAction* SetColour = nullptr;   // Tools > "Colour Scheme"
  QAction* UsersGuide = nullptr;  // Help > "Users Guide"
  QAction* About = nullptr;       // Help > "About"
  QAction* HardwareID = nullptr;     // Tools > "Hardware ID"
  QAction* Diagnostics = nullptr;    // Tools > "Diagnostic Tests"
  QAction* SaveEEPROM = nullptr;     // Tools > "Back Up EEPROM"
  QAction* RestoreEEPROM = nullptr;  // Tools > "Restore EEPROM"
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
  // The alarm runs on the program's clock: its beeps keep their pace on the
  // virtual clock too.
  QTimer Timer1;
  QTimer Timer2;
  platform::ClockTimer Timer3;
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
  // FreeRun, PosTrigger, NegTrigger and ManTrigger together.
  void SetTriggerOptionsEnabled(bool on);
  void ConnectSweepControls();
  // The windows the main window opens or whose state it holds: created here,
  // so a state file read at start-up reaches their controls.
  void CreateWindows();
  void InstallWindowHooks();
  void RemoveWindowHooks();
  void TriggerOption_Click(int16_t mode);
  // Selects an option "from code": its click runs also when it is already
  // selected, as an option set to True from code does.
  void SelectOption(QRadioButton* option, void (Form1::*click)());
  void PaintSweepButtons(bool sweeping);
  void Redraw();
  // A set-up button's opening: its active colour, then its window beside
  // the main window, placed over the button the first time.
  void OpenSetupWindow(QPushButton* button, const char* window);

  std::array<QLabel*, kPanelCount> panels_{};
  std::array<QWidget*, layout::kControlCount> controls_{};
  layout::MainLayout layout_;
  // Busy pointers the state files' hourglass has pushed, innermost last.
  std::vector<std::unique_ptr<platform::ui::BusyPointerScope>> hourglass_;
  // SetTriggerMode selects the option of the mode it sent; that selection
  // must not send the mode a second time.
  bool selectingTrigger_ = false;
  // EEPROM tables that came back short while the instrument was set up; told
  // to the user once the log file has its name (the serial number).
  std::vector<std::string> shortTableReads_;
};

// Names the active channel ("Ch 1, measuring S11") on the enhancement and
// marker dialogs; the display set-up's Apply and the state refresh call it.
void ShowActiveChannel();
