#pragma once
// "Signal Generator" (FreqGen): the analyser's source as a CW generator with
// one frequency, one level and an ON/OFF switch, opened modally from the
// main window's Utilities menu (and by TavrinLink's generator window method).
//
// The output point is the CW point at word 130064, output with "YI", like the
// generator utility's, except that the receiver LO is parked far from the
// output: at 6 GHz below 3 GHz and at 10 MHz from 3 GHz up. The switch's
// off state is an RF-off point at 6 GHz.
//
// "Close" (and Escape) only hides the window, keeping its entries; the close
// box unloads it, so the next opening starts again in the "ON" state.
//
// TavrinLink's build (KX_TAVRINLINK_BUILD): no demo refusal, no temperature
// timer, "Freq exceeds maximum allowed." with the frequency set to FreqMax,
// and the first point's low-frequency flag left as the download set it.
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>

class FreqGen : public QDialog {
 public:
  explicit FreqGen(QWidget* parent = nullptr);

  int16_t GeneratorOutputOn = 1;  // 1 while the output is on

  QGroupBox* Frame1 = nullptr;      // "Frequency and Level"
  QLabel* Label1 = nullptr;         // "Freq (MHz)"
  QLineEdit* Text1 = nullptr;       // frequency, MHz
  QLabel* Label2 = nullptr;         // "Level (dBm)"
  QLabel* Label3 = nullptr;         // "(+6 to -20)"
  QLineEdit* Text2 = nullptr;       // level, dBm
  QPushButton* Command1 = nullptr;  // "Apply" (Enter)
  QPushButton* Command2 = nullptr;  // "Close" (Escape)
  QPushButton* Command3 = nullptr;  // "ON" / "OFF": the output switch

  void Command1_Click();  // Apply
  void Command2_Click();  // Close
  void Command3_Click();  // the switch

 protected:
  void reject() override;                        // Escape: Close
  void closeEvent(QCloseEvent* event) override;  // the close box: Close, then unload

 private:
  void BuildControls();
  void Form_Load();
};

// The window (in TavrinLink's build, one per calling thread), created on
// first use and again after the close box unloaded it.
FreqGen& FreqGenWindow();
