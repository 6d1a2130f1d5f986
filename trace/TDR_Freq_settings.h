#pragma once
// "TDR Sweep settings" (TDR_Freq_settings): computes a harmonic sweep (start
// equal to the step, 512..4096 points) for the time-domain transform from a
// start frequency and a point count, shows its time range and resolution,
// sets TDSpan, and on request writes the plan into the calibration window's
// plan fields (TDWindowHooks) and the dielectric constant into RefPlaneEr and
// the enhancement dialog. Loaded once and hidden on "Close", so a computed
// plan can be applied again later.
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdint>

class TDR_Freq_settings : public QDialog {
 public:
  explicit TDR_Freq_settings(QWidget* parent = nullptr);

  void Command1_Click();  // "Calculate range"
  void Command2_Click();  // "Apply parameters to calibration window"
  void Command3_Click();  // "Close"

  double PlanStartHz = 0;    // start = step, Hz
  double PlanStopHz = 0;     // PlanPoints * PlanStartHz
  int32_t PlanPoints = 0;    // 512, 1024, 2048 or 4096
  int16_t RangeCalculated = 0;

  QLabel *Label1 = nullptr, *Label2 = nullptr;
  QLineEdit* Text1 = nullptr;  // start, MHz
  QLineEdit* Text2 = nullptr;  // stop, MHz (shown only)
  QGroupBox* Frame1 = nullptr;  // "Select number of sweep points"
  QRadioButton *Option1 = nullptr, *Option2 = nullptr, *Option3 = nullptr, *Option4 = nullptr;
  QRadioButton* Option5 = nullptr;  // "Effective dielectric constant"
  QLineEdit* Text3 = nullptr;
  QRadioButton* Option6 = nullptr;  // "Velocity factor"
  QLineEdit* Text7 = nullptr;
  QLabel *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr;
  QLineEdit* Text4 = nullptr;  // range, ns
  QLineEdit* Text5 = nullptr;  // metres
  QLineEdit* Text6 = nullptr;  // resolution, ps
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;

 private:
  void Calculate();
  void ApplyToCalibration();
};

// The program's dialog, created hidden on first use (a QApplication must exist).
TDR_Freq_settings& TDRFreqSettingsDialog();
