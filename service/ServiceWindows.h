#pragma once
// Tavrin's service windows: hardware information (HardwareInfo), the
// self-tests with their two service files (DiagnosticsTests), and the EEPROM
// backup and restore (EepromBk, EepromRest), with the Tools menu handlers
// that open them.
//
// Each window pauses the main window's temperature timer (Form1Host) around
// its instrument exchanges, so no temperature request comes between them.
#include <QDialog>
#include <functional>

#include "service/DiagnosticsTests.h"
#include "service/selftest.h"

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class HardwareInfo : public QDialog {
 public:
  explicit HardwareInfo(QWidget* parent = nullptr);
  ~HardwareInfo() override;

  // Reads the 15 identity records and the firmware version into Text1. Demo
  // mode changes nothing (start-up wrote the emulated identity). The
  // temperature timer runs again at every end, "No Response" included.
  void LoadHardwareInfo();
  // Tools > "Hardware ID": shown modeless; the first showing reads the
  // instrument, a later one shows the text it holds.
  void ShowWindow();

  QPlainTextEdit* Text1 = nullptr;
  QPushButton* Command1 = nullptr;  // "Close"
  QPushButton* Command2 = nullptr;  // "Refresh"

 private:
  bool loaded_ = false;
};
HardwareInfo& HardwareInfoWindow();


class EepromBk : public QDialog {
 public:
  explicit EepromBk(QWidget* parent = nullptr);
  void BackupEeprom();
  QPushButton* Command1 = nullptr;  // "Back Up"
  QPushButton* Command2 = nullptr;  // "Close / Abort"
  QProgressBar* ProgressBar1 = nullptr;
};
EepromBk& EepromBkWindow();

class EepromRest : public QDialog {
 public:
  explicit EepromRest(QWidget* parent = nullptr);
  void RestoreEeprom();
  void CloseAbort();
  // Escape and the close box act as "Close / Abort".
  void reject() override { CloseAbort(); }
  QPushButton* Command1 = nullptr;  // "Start"
  QPushButton* Command2 = nullptr;  // "Close / Abort"
  QProgressBar* ProgressBar1 = nullptr;
  bool EepromWriting = false;
};
EepromRest& EepromRestWindow();

// The Tools menu handlers, with their refusals.
