#pragma once
// "Compare data" (CompareDataForm): loads the uncertainty budgets of this
// instrument and of the reference measurement, compares the corrected
// two-port measurement with the reference in the memory traces, shows the
// result rows a page at a time and saves them. Modeless; Close only hides
// it, so tables, rows and the page position last while the program runs.
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

#include "measfiles/comparedata.h"

class CompareDataForm : public QDialog {
 public:
  explicit CompareDataForm(QWidget* parent = nullptr);

  measfiles::CompareState State;

  QGroupBox* Frame1 = nullptr;        // "Set Measurement Uncertainty"
  QLabel* Label1 = nullptr;           // "This instrument"
  QPushButton* Command1 = nullptr;    // the instrument file
  QLabel* Label2 = nullptr;           // "Reference measurement"
  QPushButton* Command2 = nullptr;    // the reference file
  QCheckBox* Check1 = nullptr;        // "Ignore reference uncertainty"
  QPushButton* Command3 = nullptr;    // "Compare"
  QPlainTextEdit* Text1 = nullptr;    // the page of results
  QGroupBox* Frame2 = nullptr;        // the heading's frame
  QLineEdit* Text2 = nullptr;         // the user's heading
  QPushButton* Command5 = nullptr;    // "Page down"
  QPushButton* Command7 = nullptr;    // "Page up"
  QPushButton* Command6 = nullptr;    // "Save results"
  QPushButton* Command4 = nullptr;    // "Close"

  // Text1's text with CR LF line ends, as the pages write it.
  std::string Text1Value() const;

  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();
  void Command5_Click();
  void Command6_Click();
  void Command7_Click();
  void Check1_Click();
  void ShowNextPage();
  void ShowPrevPage();

 private:
  void Form_Load();
  void LoadUncertainty(bool instrument);
  void SetText1(const std::string& text);
};

// Created on first use (Utilities > "Compare Data").
CompareDataForm& CompareDataFormWindow();
