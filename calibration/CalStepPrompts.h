#pragma once
// The step-prompt windows of the two non-insertable kinds: one button per
// port arrangement of a standard, which runs the public step of the
// arrangement and then shows " *" in its caption. The calibration window's
// step buttons show them modally and judge completeness from the captions.
// Closing hides them; they are never destroyed, so the done marks carry from
// one showing to the next until the kind's button set-up resets them.
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "calibration/calsteps.h"
#include "platform/formcontrols.h"
#include "platform/picturebox.h"

// A button's back colour (an OLE colour), kept as its "BackColor" property
// and shown through its style sheet.
void SetButtonBackColour(QPushButton& button, platform::OleColor colour);
platform::OleColor ButtonBackColour(const QPushButton& button);

// Shows a window modally through the program's one modal seam
// (platform::controls::ModalWindowHost), which tests replace.
void ShowPromptModal(QDialog& window);

// What the three two-button prompts share.
class StepPrompt : public QDialog {
 public:
  QGroupBox* Frame1 = nullptr;     // "Click to Measure"
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;  // "Close"

  // The two not-done captions (Form_Load).
  const QString& NotDone1() const { return notDone1_; }
  const QString& NotDone2() const { return notDone2_; }
  // "Close": asks when a button is still not done; hides unless answered No.
  void Close_Click();
  void Command1_Click();
  void Command2_Click();

 protected:
  StepPrompt(const char* objectName, const QString& caption, const QString& notDone1,
             const QString& notDone2, const QString& done1, const QString& done2,
             const char* question, const char* questionTitle, bool colourDone,
             QWidget* parent);
  virtual StepResult Measure(bool port1) = 0;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Done(QPushButton& button, const QString& caption);
  QString notDone1_, notDone2_, done1_, done2_;
  const char* question_;
  const char* questionTitle_;
  bool colourDone_;
};

// "Load Cal": Match_Cal4 (one kit) or Match_Cal5.
class MatchCal : public StepPrompt {
 public:
  explicit MatchCal(QWidget* parent = nullptr);

 protected:
  StepResult Measure(bool port1) override;
};

// "Short/Open Cal": ShortOpen_Cal (one kit) or ShortOpen_Cal2.
class ShortCal : public StepPrompt {
 public:
  explicit ShortCal(QWidget* parent = nullptr);

 protected:
  StepResult Measure(bool port1) override;
};

// "Open Calibration": Open_Cal4 for both kinds; done buttons keep their colour.
class OpenCal : public StepPrompt {
 public:
  explicit OpenCal(QWidget* parent = nullptr);

 protected:
  StepResult Measure(bool port1) override;
};

// "Through Cal (unknown thru calibration)": "Measure" runs ThruCal5 with the
// unknown thru's starting estimates.
class ThruCalForm : public QDialog {
 public:
  explicit ThruCalForm(QWidget* parent = nullptr);
  QGroupBox* Frame1 = nullptr;
  QPushButton* Command1 = nullptr;  // "Measure"
  QPushButton* Command2 = nullptr;  // "Close"
  // TavrinLink's build: "Unknown thru' default values", the solver's locked
  // starting length (mm) and effective dielectric constant.
  QGroupBox* Frame2 = nullptr;
  QLineEdit* Text1 = nullptr;
  QLineEdit* Text2 = nullptr;
  void Command1_Click();
  // Whether the last "Measure" since the window was shown completed.
  bool MeasuredThisShowing() const { return measured_; }
  void BeginShowing() { measured_ = false; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool measured_ = false;
};

// "Enhanced isolation cal information".
class Iso_Info : public QDialog {
 public:
  explicit Iso_Info(QWidget* parent = nullptr);
  QLabel* Label1 = nullptr;
  QPushButton* Command1 = nullptr;  // "Close"

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// The program's prompt windows, created on first use.
MatchCal& MatchCalWindow();
ShortCal& ShortCalWindow();
OpenCal& OpenCalWindow();
ThruCalForm& ThruCalFormWindow();
Iso_Info& Iso_InfoWindow();
