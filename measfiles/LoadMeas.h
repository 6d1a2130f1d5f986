#pragma once
// "Load Touchstone Data" (LoadMeas): reads a Touchstone file of one or two
// ports and puts its S-parameters, resampled onto the sweep plan, into the
// memory traces or the live traces of the graphs that show them. Hidden,
// never destroyed, so the option chosen lasts while the program runs.
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

class LoadMeas : public QDialog {
 public:
  explicit LoadMeas(QWidget* parent = nullptr);

  QGroupBox* Frame1 = nullptr;      // "Load Data  "
  QRadioButton* Option1 = nullptr;  // "Load to memory"
  QRadioButton* Option2 = nullptr;  // "Load to live trace"
  QPushButton* Command1 = nullptr;  // "Select Data File", the default button
  QPushButton* Command2 = nullptr;  // "Close", the cancel button

  void Command1_Click();
  void Command2_Click();
};

LoadMeas& LoadMeasWindow();

// File > "Load Measurements": refused while "Convert to System Zo" is on,
// else shows the window modeless.
void LoadMeasFile_Click();
