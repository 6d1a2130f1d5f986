#pragma once
// TavrinLink's "Save / Load calibration" window: the calibration in force
// saved to or loaded from a file chosen in the file dialogs, and the
// dialog-free load of a named file. Hidden when it is not shown, one per
// client apartment.
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <string>

#include "platform/ui.h"

class SaveLoad : public QDialog {
 public:
  explicit SaveLoad(QWidget* parent = nullptr);

  // "OK", or "Error" after the reader's answer was shown in a "Load Cal" box.
  std::string RemoteLoadCal(const std::string& file);

  void Command1_Click();  // "Load Calibration"
  void Command2_Click();  // "Save Calibration"
  void Command3_Click();  // "Exit": hidden, stays loaded

  QGroupBox* Frame1 = nullptr;  // "Select"
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  // CommonDialog1: what both file dialogs are opened with.
  platform::ui::FileDialogOptions CommonDialog1;
};

// This apartment's window, created hidden on first use.
SaveLoad& SaveLoadWindow();

// The hooks through which TavrinLink's engine reaches its hidden windows
// (the calibration window's boxes, the kit window before a file is read),
// for the calling apartment. The class factory runs it for every object.
void InstallRemoteWindows();

// The utility windows' hooks (remote/utilitywindows.h) for the calling
// apartment; InstallRemoteWindows runs it.
void InstallUtilityWindows();
