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
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <string>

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
  QPushButton* App_Cal = nullptr;  // "Apply Cal": solves and applies the kind selected
  QPushButton* Cls_Cal = nullptr;  // "Close": hides the window
  QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr, *Frame4 = nullptr,
            *Frame5 = nullptr;

  // The five kind marks (LoadDone .. ThruDone) and SysZoWarningArmed are
  // CalWindow()'s, which the steps read; the window clears them when it is
  // made. The per-port marks of the one-kit kinds are the window's own.
  bool ShortP1Done = false, ShortP2Done = false, OpenP1Done = false, OpenP2Done = false;
  bool LoadP1Done = false, LoadP2Done = false;

  // The step buttons for the kind option selected: enabled, captions, and
  // the kind's marks cleared.
  void SetCalTypeButtons();
  // Only which step buttons the kind option selected enables.
  void ShowKindButtons();

  // The kind option selected as the word MeasCal and AppCal take ("S11",
  // "S21", "S11+S21", "ALL", "ALLN", "ALLUT").
  std::string KindWord() const;
  // The plan, level and kits in force shown in the boxes (SelectCal "?").
  void ShowPlan();
  // A step button: measures the standard of the kind selected, directly or
  // through the kind's step window.
  void StepClicked(const char* standard);
  void ApplyClicked();

 protected:
  // The close box only hides: the window is never unloaded.
  void reject() override { hide(); }
};

// The step windows; Calibration.RemoteApp sets their captions. A frame
// "Click to Measure" with the measure buttons, and "Exit", which hides the
// window. A measure button that completed its step gets " *" after its
// caption.
class StepWindow : public QDialog {
 public:
  StepWindow(const char* objectName, const QString& caption, const QString& first,
             const QString& second);
  QGroupBox* Frame1 = nullptr;  // "Click to Measure"
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;  // none in ThruCalForm
  QPushButton* Command3 = nullptr;  // "Exit"
  QGroupBox* Frame2 = nullptr;      // ThruCalForm: "Unknown thru' default values"
  QLineEdit* Text1 = nullptr;       // ThruCalForm: "Appx length (mm)"
  QLineEdit* Text2 = nullptr;       // ThruCalForm: "Appx eff dielectric"
};

// This apartment's windows, created hidden on first use (a QApplication
// must exist).
Calibration& CalibrationWindow();
StepWindow& OpenCalWindow();
StepWindow& ShortCalWindow();
StepWindow& MatchCalWindow();
StepWindow& ThruCalFormWindow();  // Command1 "Measure"

// Calibration.RemoteMCal: measures one standard of a kind ("S11", "S21",
// "S11+S21", "ALL", "ALLN", "ALLUT"; both words in any case) with the step
// the pair selects. "OK" once the step completed and its marks are set;
// "Error" for a pair outside the table, "ALLN" without the kit's thru data,
// or a step that did not complete (it has shown why; no mark is set).
std::string RemoteMCal(const std::string& kind, const std::string& standard);
// Calibration.RemoteApp: solves and applies the kind (compared exactly) from
// the marked standards. "OK"; "Error (incomplete cal)" with nothing changed
// when a standard the kind needs is not marked; "Error" with nothing changed
// for a word that names no kind, a cancelled length prompt of the unknown
// thru or a solver failure (shown by Apply Cal).
std::string RemoteApp(const std::string& kind);

// Points the hooks through which the link, the calibration steps, the kit
// window and the file reader reach the calibration window at this
// apartment's window; each creates it when it first runs.
void InstallCalibrationHooks();

}  // namespace tavrinlink
