#pragma once
// The self-test window "Hardware Diagnostics": the stages' verdict boxes,
// Start Tests, the error-term export and, in Tavrin, the receiver capture
// and the two correction option groups.
//
// TavrinLink shows the same window from VNA_17R.InsDiag (its build of this
// library, KX_TAVRINLINK_BUILD): one per client apartment, with TavrinLink's
// run of the stages and its fifth row "Receiver DC Offset"; Exit only hides
// it, and there are no option groups, no receiver capture and no
// temperature timer.
#include <array>
#include <QDialog>
#include <cstdint>

#include "service/selftest.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class DiagnosticsTests : public QDialog {
 public:
  explicit DiagnosticsTests(QWidget* parent = nullptr);

  void RunDiagnosticsTests();   // Start Tests
  void ExportCalTerms();        // Cal Terms
  void CaptureReceiverData();   // Receiver data (Tavrin)
  // Tools > "Diagnostic Tests": the first showing disables the temperature
  // timer; Close enables it again.
  void ShowWindow();

  QLineEdit* Text1 = nullptr;  // "Synthesiser Range"
  QLineEdit* Text3 = nullptr;  // "Test Signal Levels"
  QLineEdit* Text4 = nullptr;  // "Receiver Levels"
  QLineEdit* Text5 = nullptr;  // "Receiver Crosstalk"
  QLineEdit* Text6 = nullptr;  // "Receiver DC Offset" (TavrinLink)
  QPushButton* Command1 = nullptr;  // "Start Tests"
  QPushButton* Command2 = nullptr;  // "Close" (TavrinLink: "Exit")
  QPushButton* Command3 = nullptr;  // "Cal Terms"
  QPushButton* Command4 = nullptr;  // "Receiver data" (Tavrin)
  QRadioButton* Option1 = nullptr;  // corrections "ON" (Tavrin)
  QRadioButton* Option2 = nullptr;  // corrections "OFF"
  QRadioButton* Option3 = nullptr;  // return to start "Yes"
  QRadioButton* Option4 = nullptr;  // return to start "No"
  QProgressBar* ProgressBar1 = nullptr;

  // Escape and the close box act as the Close button, once no run waits.
  void reject() override;

 private:
  struct Busy;
  std::array<QPushButton*, 4> Buttons() const;
  bool busy_ = false;
  void Close();
  void ReturnToStartChosen(int16_t flag);
  service::DiagnosticsBoxes boxes_;
  bool loaded_ = false;
};
// The program's window (TavrinLink: this apartment's), created on first use.
DiagnosticsTests& DiagnosticsTestsWindow();
