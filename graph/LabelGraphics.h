#pragma once
// "Add Label" (LabelGraphics): the user label that the print and save
// commands draw along the top of the graph picture when "Show" is ticked,
// composed from a typed label, the date and the instrument status, with the
// five labels used last in LabList. The calibration/status file keeps the
// label text, the three boxes and the labels; the window holds them through
// the hooks it installs while it exists.
//
// Created once, hidden, on first use, and kept until the program ends.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

class LabelGraphics : public QDialog {
 public:
  explicit LabelGraphics(QWidget* parent = nullptr);
  ~LabelGraphics() override;

  // Check1..Check3 by number; null for others.
  QCheckBox* Check(int number) const;

  QComboBox* LabList = nullptr;     // a new label, or one of the five recent ones
  QLineEdit* Text1 = nullptr;       // the label that is drawn
  QCheckBox* Check1 = nullptr;      // "Date"
  QCheckBox* Check2 = nullptr;      // "Status"
  QCheckBox* Check3 = nullptr;      // "Show"
  QPushButton* Command1 = nullptr;  // "Add"
  QPushButton* Command2 = nullptr;  // "Close"

 private:
  void BuildControls();
  void InstallHooks();
  void RemoveHooks();
};

// The program's label window, created hidden on first use (a QApplication
// must exist).
LabelGraphics& LabelGraphicsWindow();
