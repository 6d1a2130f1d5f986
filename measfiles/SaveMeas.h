#pragma once
// "Save Measurements" (SaveMeas): writes the last sweep's S-parameters as
// column data or Touchstone through the writer of measfile.h. The window is
// hidden, never destroyed, so its ticks and comment history last while the
// program runs. The sweep controls enable "Apply memory math" through the
// hook the window installs.
//
// TavrinLink's build has no "Touchstone (S1p)", "Apply memory math" and
// "Save uncorrected data" (those members stay null), and its close button
// reads "Exit".
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cstdint>
#include <string>

class SaveMeas : public QDialog {
 public:
  explicit SaveMeas(QWidget* parent = nullptr);
  ~SaveMeas() override;

  // The writer's memory math, with "Apply memory math" as ticked now.
  void ApplyMemoryMathToPoint(const std::string& param, int16_t point, double re, double im,
                              double& outRe, double& outIm) const;

  // Newest first; fills Tcomment's list.
  std::array<std::string, 5> CommentHistory;

  QGroupBox* Frame1 = nullptr;      // "Select"
  QCheckBox* Check1 = nullptr;      // "S11"
  QCheckBox* Check2 = nullptr;      // "S21"
  QCheckBox* Check3 = nullptr;      // "S12"
  QCheckBox* Check4 = nullptr;      // "S22"
  QCheckBox* Check5 = nullptr;      // "Apply memory math"
  QCheckBox* Check6 = nullptr;      // "Save uncorrected data"
  QGroupBox* Frame2 = nullptr;      // "Format"
  QRadioButton* Option4 = nullptr;  // "LogMag+Phase"
  QRadioButton* Option1 = nullptr;  // "Mag + Phase"
  QRadioButton* Option2 = nullptr;  // "Real + Imag"
  QRadioButton* Option3 = nullptr;  // "Touchstone (S2p)"
  QRadioButton* Option5 = nullptr;  // "Touchstone (S1p)"
  QLabel* Label1 = nullptr;         // "Touchstone  comment"
  QComboBox* Tcomment = nullptr;
  QPushButton* Command1 = nullptr;  // "Save "
  QPushButton* Command2 = nullptr;  // "Close"

  void Command1_Click();
  void Command2_Click();

 private:
  void BuildControls();
  void Form_Load();
  void ShowCommentHistory();
};

// The one window (in TavrinLink's build, one per calling thread), created
// hidden on first use (a QApplication must exist).
SaveMeas& SaveMeasWindow();

// File > "Save Measurements": shows the window modally.
void SaveMeasurements_Click();
