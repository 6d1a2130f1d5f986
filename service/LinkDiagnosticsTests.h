#pragma once
// TavrinLink's self-test window, which VNA_17R.InsDiag shows modally: the
// four stages and the dc-offset stage of TavrinLink's run, their verdict
// boxes, and the error-term export. Exit only hides it; there is no
// temperature timer, no option group and no receiver capture.
//
// Namespaced apart from Tavrin's own DiagnosticsTests: the two builds'
// windows differ, and neither program holds both.
#include <QDialog>

#include "service/selftest.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tavrinlink {

class DiagnosticsTests : public QDialog {
 public:
  explicit DiagnosticsTests(QWidget* parent = nullptr);

  void RunDiagnosticsTests();  // Start Tests
  void ExportCalTerms();       // Cal Terms

  QLineEdit* Text1 = nullptr;  // "Synthesiser Range"
  QLineEdit* Text3 = nullptr;  // "Test Signal Levels"
  QLineEdit* Text4 = nullptr;  // "Receiver Levels"
  QLineEdit* Text5 = nullptr;  // "Receiver Crosstalk"
  QLineEdit* Text6 = nullptr;  // "Receiver DC Offset"
  QPushButton* Command1 = nullptr;  // "Start Tests"
  QPushButton* Command2 = nullptr;  // "Exit"
  QPushButton* Command3 = nullptr;  // "Cal Terms"
  QProgressBar* ProgressBar1 = nullptr;

  // Escape and the close box act as Exit: the window is hidden.
  void reject() override { hide(); }

 private:
  service::DiagnosticsBoxes boxes_;
};

// This apartment's window, created hidden on first use.
DiagnosticsTests& DiagnosticsTestsWindow();

}  // namespace tavrinlink
