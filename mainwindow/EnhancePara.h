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
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "rfmath/cspline.h"

class QCloseEvent;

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
  QCheckBox* Check1 = nullptr;       // "Port 1 network"
  QCheckBox* Check2 = nullptr;       // "Port 2 network"
  QRadioButton* Option1 = nullptr;   // "De-embed on"
  QRadioButton* Option2 = nullptr;   // "De-embed off"
  QCheckBox* Check3 = nullptr;      // "Convert to System Zo"
  QLineEdit* Text1 = nullptr;       // system impedance, ohms
  QCheckBox* Check4 = nullptr;      // "External Zo match"
  QPushButton* Command2 = nullptr;  // "Help"

  // "Current active channel"
  QGroupBox* Frame4 = nullptr;
  QLabel* Label4 = nullptr;  // "Ch 1, measuring S11"

  QPushButton* ApplyEnhance = nullptr;  // "Apply"
  QPushButton* CloseEnhance = nullptr;  // "Close"

  // Run by the main window when Close or the close box hides the dialog:
  // its opening button goes back to ButtonColour.
  std::function<void()> OnHide;

  // Handlers, also run when code changes the control.
  void ApplyEnhance_Click();
  void CloseEnhance_Click();
  void Command1_Click();  // Auto Ref
  void Command2_Click();  // Help
  void Check1_Click();
  void Check2_Click();
  void Option1_Click();
  void Option2_Click();
  void Option3_Click();
  void Option4_Click();
  void Check5_Click();

  // The length (m) at which the residual phase of `parameter` at point
  // `index` after an extension of `length` would be zero; 0 for a name other
  // than "S11", "S21", "S12", "S22".
  double GetEnRefPlane(int16_t index, const std::string& parameter, double length);
  // The reference-plane entry follows a newly active channel: its
  // parameter's length, delay and loss become the active values and the
  // boxes show them (the display set-up and the marker pick call this).
  void ShowChannelRefPlane(int channel);
  // The port's fixture network from a Touchstone file the user picks (port
  // 0 is port 1, any other value port 2).
  void LoadTouchstoneNetwork(int port);
  // A new point grid: each ticked port's network again from its file, onto
  // the plan in force. A file that no longer reads is named and its port
  // is no longer de-embedded.
  void ResampleFixtureNetworks();

  // The network spline over the dialog's tables SplineX, SplineY, SplineY2.
  NetworkSpline Spline{10001};
  void spline2(int16_t n) { Spline.spline2(n); }
  double splint2(double t, int16_t n) { return Spline.splint2(t, n); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void Form_Load();
  void InstallHooks();
  void RemoveHooks();
  void ApplyRefPlane();
  // Every box Apply reads holds a number that fits where Apply keeps it;
  // else the message names the first that does not, and nothing changes.
  bool BoxesFit();
  // The reference-plane extension (m) Apply would keep from the boxes.
  double RefPlaneFromBoxes() const;
  void SetDielectricFromBoxes();
  // Apply step 10; false ends Apply without a redraw.
  bool ApplySystemZo();
  void PortBox_Click(int port);
  // The file each port's network was last loaded from.
  std::array<std::string, 2> fixtureFiles_;
};

// The program's enhancement dialog, created hidden on first use (a
// QApplication must exist).
EnhancePara& EnhanceParaWindow();
