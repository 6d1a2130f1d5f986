#pragma once
// "Limit Lines Set Up" (LimitsSet): the older four-segment limit editor.
// Nothing shows it any more; its text fields and channel boxes are where the
// calibration/status file keeps the "[limits]" values between a read and the
// next write, and the plan entry clears its "Show Limits" box. It holds them
// through the hooks it installs while it exists.
//
// Created once, hidden, on first use, and kept until the program ends.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <array>

class LimitsSet : public QDialog {
 public:
  explicit LimitsSet(QWidget* parent = nullptr);
  ~LimitsSet() override;

  // Text1..Text16: four per segment (start MHz, stop MHz, upper, lower).
  // Null for other numbers.
  QLineEdit* Text(int number) const;
  // Check1..Check19 without Check5, Check10 and Check15: four per segment,
  // channels 1..4 (segment 1 Check1..Check4, 2 Check6..Check9, 3
  // Check11..Check14, 4 Check16..Check19). Null for other numbers.
  QCheckBox* Check(int number) const;

  QCheckBox* Check5 = nullptr;      // "Show Limits"
  QPushButton* Command5 = nullptr;  // "Apply"

  // Window state of segments 1..4; false from creation. Creating the window
  // leaves LimitsActive alone, so a first state-file write keeps limits on.
  std::array<bool, 4> SegmentUsed{};

 private:
  void BuildControls();
  void InstallHooks();
  void RemoveHooks();

  std::array<QLineEdit*, 16> texts_{};
  std::array<QCheckBox*, 19> checks_{};  // by number - 1; Check5 included
};

// The program's older limit editor, created hidden on first use (a
// QApplication must exist).
LimitsSet& LimitsSetWindow();
