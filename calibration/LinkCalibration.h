#pragma once
// TavrinLink's copy of the calibration window and its step windows. They
// are never shown by the engine: routines fill their boxes and read their
// options, so they exist hidden, one of each per client apartment, created
// the first time a routine touches one of their controls.
//
// Namespaced apart from Tavrin's own Calibration: the two builds' windows
// differ, and neither program holds both.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace tavrinlink {

class Calibration : public QDialog {
 public:
  explicit Calibration(QWidget* parent = nullptr);

  QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr;  // start, stop, step
  QComboBox* PntsCombo = nullptr;  // the 19 point counts
  QLineEdit* Text6 = nullptr;      // test level, dBm
  QCheckBox* Check2 = nullptr;     // CW mode
  QLineEdit* Text7 = nullptr;      // CW time per point, ms
  QRadioButton *Option3 = nullptr, *Option4 = nullptr, *Option6 = nullptr;  // S11, S21, S11 + S21
  QRadioButton* Option5 = nullptr;  // "Insertable DUT(2 cal kits)"
  QRadioButton* Option7 = nullptr;  // "Non-insertable DUT (1 cal kit)"
  QRadioButton* Option9 = nullptr;  // "Non-insertable DUT (unknown thru cal)"
  QLineEdit* Text4 = nullptr;       // port-1 kit name
  QLineEdit* Text5 = nullptr;       // port-2 kit name
  QPushButton *M_Cal = nullptr, *S_Cal = nullptr, *O_Cal = nullptr, *Iso_Cal = nullptr,
              *Thru_Cal = nullptr;
  QCheckBox* Check3 = nullptr;  // "Enhanced isolation"
  QProgressBar* ProgressBar1 = nullptr;

  bool LoadDone = false, ShortDone = false, OpenDone = false, IsoDone = false, ThruDone = false;
  bool ShortP1Done = false, ShortP2Done = false, OpenP1Done = false, OpenP2Done = false;
  bool LoadP1Done = false, LoadP2Done = false;
  bool SysZoWarningArmed = false;
};

// The two-button step windows; Calibration.RemoteApp sets their captions.
class StepWindow : public QDialog {
 public:
  StepWindow(const char* objectName, const QString& caption, const QString& first,
             const QString& second);
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
};

// This apartment's windows, created hidden on first use (a QApplication
// must exist).
Calibration& CalibrationWindow();
StepWindow& OpenCalWindow();
StepWindow& ShortCalWindow();
StepWindow& MatchCalWindow();
StepWindow& ThruCalFormWindow();  // Command1 "Measure"

// Points the hooks through which the link, the calibration steps, the kit
// window and the file reader reach the calibration window at this
// apartment's window; each creates it when it first runs.
void InstallCalibrationHooks();

}  // namespace tavrinlink
