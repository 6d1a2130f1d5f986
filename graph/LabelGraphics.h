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
#include <functional>
#include <string>

#include "platform/state.h"

// What "Add" reads of the main window: the text of status-bar panel n (from 1).
struct LabelGraphicsHostHooks {
  std::function<std::string(int panel)> PanelText;
};
inline LabelGraphicsHostHooks& LabelGraphicsHost() {
  return platform::ModuleState<LabelGraphicsHostHooks>();
}

class LabelGraphics : public QDialog {
 public:
  explicit LabelGraphics(QWidget* parent = nullptr);
  ~LabelGraphics() override;

  // Check1..Check3 by number; null for others.
  QCheckBox* Check(int number) const;

  // "Add": files the combo box's text first among the recent labels and
  // composes Text1 from it, the status panels 3, 4, 5 and the date.
  void Command1_Click();
  // "Close" and the close box only hide the window.
  void Command2_Click();

  QComboBox* LabList = nullptr;     // a new label, or one of the five recent ones
  QLineEdit* Text1 = nullptr;       // the label that is drawn
  QCheckBox* Check1 = nullptr;      // "Date"
  QCheckBox* Check2 = nullptr;      // "Status"
  QCheckBox* Check3 = nullptr;      // "Show"
  QPushButton* Command1 = nullptr;  // "Add"
  QPushButton* Command2 = nullptr;  // "Close"

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void LoadSteps();
  void ListUserLabels();
  void BuildControls();
  void InstallHooks();
  void RemoveHooks();
};

// The program's label window, created hidden on first use (a QApplication
// must exist).
LabelGraphics& LabelGraphicsWindow();
