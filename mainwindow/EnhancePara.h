#pragma once
// "Enhancement Set Up" (EnhancePara): averages, CW time, smoothing, extra
// settling, IF bandwidth, port-1 level, the reference-plane extension of the
// active channel and the system-impedance conversion. Several of its boxes
// are shared state: the state-file reader and its refresh, the time-domain
// dialogs, Apply Cal and the bandwidth command write into them, through the
// hooks the window installs while it exists.
//
// Created once, hidden, on first use, and kept until the program ends.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

class EnhancePara : public QDialog {
 public:
  explicit EnhancePara(QWidget* parent = nullptr);
  ~EnhancePara() override;

  // "Set Values"
  QGroupBox* Frame1 = nullptr;
  QLineEdit* InputAverages = nullptr;   // 1..255
  QLineEdit* InputSmoothing = nullptr;  // 0..10 %
  QLineEdit* SmoothAper = nullptr;      // smoothing aperture, points (display only)
  QComboBox* ListDwell = nullptr;       // IF bandwidth, index = IFBWIndexSet
  QLineEdit* Text2 = nullptr;           // port-1 level, dBm
  QLineEdit* Text3 = nullptr;           // CW time per point, ms
  QLineEdit* Text5 = nullptr;           // extra synthesizer settling, ms

  // "Ref Plane (applies to active channel)"
  QGroupBox* Frame2 = nullptr;
  QLineEdit* TimeInput = nullptr;          // extension in the unit of ListRefPlaneInput
  QComboBox* ListRefPlaneInput = nullptr;  // "cm", "mm", "ns", "ps"
  QRadioButton* Option3 = nullptr;         // "Eff dielectric"
  QLineEdit* Text4 = nullptr;              // effective dielectric constant
  QRadioButton* Option4 = nullptr;         // "Velocity factor"
  QLineEdit* Text6 = nullptr;              // velocity factor
  QPushButton* Command1 = nullptr;         // "Auto Ref"
  QCheckBox* Check5 = nullptr;             // include the loss in Auto Ref
  QLabel* Label6 = nullptr;                // "Enhanced"
  QLineEdit* Text7 = nullptr;              // loss, dB at 1 GHz

  // "De-embedding"
  QGroupBox* Frame3 = nullptr;
  QCheckBox* Check3 = nullptr;      // "Convert to System Zo"
  QLineEdit* Text1 = nullptr;       // system impedance, ohms
  QCheckBox* Check4 = nullptr;      // "External Zo match"
  QPushButton* Command2 = nullptr;  // "Help"

  // "Current active channel"
  QGroupBox* Frame4 = nullptr;
  QLabel* Label4 = nullptr;  // "Ch 1, measuring S11"

  QPushButton* ApplyEnhance = nullptr;  // "Apply"
  QPushButton* CloseEnhance = nullptr;  // "Close"

 private:
  void BuildControls();
  void InstallHooks();
  void RemoveHooks();
  void Check5_Click();
};

// The program's enhancement dialog, created hidden on first use (a
// QApplication must exist).
EnhancePara& EnhanceParaWindow();
