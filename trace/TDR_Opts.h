#pragma once
// "Time Domain Options" (TDR_Opts): the displayed time range, the DC
// termination the transform assumes and the window function. Apply stores
// them in the shared time-domain settings (Plan().TimeStart/TimeStop/
// TimeStep, TimeDomain().TDDCMode/TDTermR/TDWindow/TDKaiserOrder) and
// redraws the graphs. Created once and hidden, never destroyed, so its
// selections survive between showings; the state loader sets its controls.
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

class QCloseEvent;

class TDR_Opts : public QDialog {
 public:
  explicit TDR_Opts(QWidget* parent = nullptr);

  void Command1_Click();  // "Apply"
  void Command2_Click();  // "Close"

  QGroupBox* Frame1 = nullptr;  // "X-Axis Range"
  QRadioButton* Option4 = nullptr;  // "Full"
  QRadioButton* Option5 = nullptr;  // "Enter T1, T2"
  QLabel *Label1 = nullptr, *Label2 = nullptr;
  QLineEdit* Text1 = nullptr;  // T1, ns
  QLineEdit* Text2 = nullptr;  // T2, ns

  QGroupBox* Frame2 = nullptr;  // "dc Termination"
  QRadioButton* Option6 = nullptr;  // "Auto"
  QRadioButton* Option7 = nullptr;  // "Open circuit"
  QRadioButton* Option8 = nullptr;  // "Short circuit"
  QRadioButton* Option9 = nullptr;  // "Resitive"
  QLineEdit* Text3 = nullptr;       // termination, ohms

  QGroupBox* Frame3 = nullptr;  // "Window Function"
  QRadioButton* Option1 = nullptr;  // "Rectangular"
  QRadioButton* Option2 = nullptr;  // "Hanning"
  QRadioButton* Option3 = nullptr;  // "Kaiser Bessel"
  QLabel* Label3 = nullptr;
  QLineEdit* Text4 = nullptr;  // Kaiser-Bessel order

  QPushButton* Command1 = nullptr;  // "Apply"
  QPushButton* Command2 = nullptr;  // "Close"

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Apply();
};

// The program's dialog, created hidden on first use (a QApplication must exist).
TDR_Opts& TDROptsDialog();
