#pragma once
// The calibration window ("Calibration"): the frequency-plan fields, the six
// calibration kinds, one button per standard, "Apply Cal" and "Close". The
// steps behind the buttons are calsteps.h; the window's shared state
// (done flags, running and abort flags) is CalWindow().
//
// Created once and never destroyed while the program runs: closing only
// hides it, so its fields and the measured standards survive between
// showings. Its constructor is the window's load: it fills the fields from
// the plan and calibration in force and installs the hooks through which
// the state files, Apply Cal and the time-domain dialog reach its controls.
//
// TavrinLink shows the same window (its build of this library,
// KX_TAVRINLINK_BUILD): one per client apartment, kept hidden and driven by
// the automation methods (calibration/CalibrationRemote.h), shown modally by
// SelectCal("?"). What differs there: the plan rules of its build
// (sweepplan::kBuildRuleSet), no demo refusal, no time-domain options window
// and no graphs to redraw.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <functional>

enum class CalKind;

class Calibration : public QDialog {
 public:
  explicit Calibration(QWidget* parent = nullptr);
  ~Calibration() override;

  // The hooks other code calls on this window (the constructor installs
  // them; a test that reset the shared hook state installs them again).
  void InstallHooks();

  // The kind's step buttons, their colours and captions and the prompt
  // windows' buttons; clears the done flags for the four kinds that do not
  // measure port pairings. Arms the 50-ohm notice.
  void SetCalTypeButtons();
  // After a calibration/status file was read: enables and captions only.
  void SetCalButtons();
  // The plan fields from the plan in force.
  void UpdateCalFreqParameters();

  // The kind selected by the six options.
  CalKind SelectedKind() const;

  // Every plan box, the level, the CW boxes and the kit names from the
  // state in force (TavrinLink shows the window after its methods changed
  // them without the window).
  void ShowStateInForce();

  // The standard buttons: pre-checks, settling, the step of the kind, then
  // the button's caption, colour and done flag. The "Through" button is
  // the same skeleton.
  void M_Cal_Click();
  void S_Cal_Click();
  void O_Cal_Click();
  void Iso_Cal_Click();
  void Thru_Cal_Click();
  void App_Cal_Click();   // "Apply Cal", or "Abort Cal" while a step runs
  void Cls_Cal_Click();   // "Close"
  void Command1_Click();  // "Apply": the frequency-plan entry
  void Command2_Click();  // "TDR Opts"
  void Command3_Click();  // "Info"

  // Places the window centred over the main window's "Calibration" button
  // and directly above it; the first showing does it (the window's load).
  void PlaceAbove(const QWidget& mainButton);
  bool Placed() const { return placed_; }

  // "Set Sweep Frequency"
  QGroupBox* Frame1 = nullptr;
  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
  QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr;  // start, stop, step
  QComboBox* PntsCombo = nullptr;
  QLabel* Label9 = nullptr;
  QRadioButton *Option2 = nullptr, *Option1 = nullptr, *Option8 = nullptr;  // kHz, MHz, GHz
  QCheckBox* Check1 = nullptr;  // "Centre/Span format"
  QLabel *Label6 = nullptr, *Label11 = nullptr;
  QLineEdit* Text6 = nullptr;  // level, dBm
  QLabel *Label12 = nullptr, *Label13 = nullptr;
  QCheckBox* Check2 = nullptr;  // CW mode
  QLabel* Label10 = nullptr;
  QLineEdit* Text7 = nullptr;  // CW time per point, ms
  QPushButton* Command2 = nullptr;  // "TDR Opts"
  QPushButton* Command1 = nullptr;  // "Apply"

  // "Measurement": the six kinds, one group.
  QGroupBox* Frame2 = nullptr;
  QRadioButton* Option3 = nullptr;  // "S11"
  QRadioButton* Option4 = nullptr;  // "S21"
  QRadioButton* Option6 = nullptr;  // "S11 + S21"
  QRadioButton* Option5 = nullptr;  // "Insertable DUT(2 cal kits)"
  QRadioButton* Option7 = nullptr;  // "Non-insertable DUT (1 cal kit)"
  QRadioButton* Option9 = nullptr;  // "Non-insertable DUT (unknown thru cal)"
  QLabel* Label8 = nullptr;         // "All"
  // The bracket round the three two-port options that Label8 names.
  QFrame *Line1 = nullptr, *Line2 = nullptr, *Line3 = nullptr, *Line4 = nullptr;

  // "Cal Kit Loaded"
  QGroupBox* Frame3 = nullptr;
  QLabel *Label5 = nullptr, *Label7 = nullptr;
  QLineEdit* Text4 = nullptr;  // port-1 kit name
  QLineEdit* Text5 = nullptr;  // port-2 kit name

  // "Reflection" and "Transmission"
  QGroupBox* Frame4 = nullptr;
  QGroupBox* Frame5 = nullptr;
  QPushButton* M_Cal = nullptr;     // "Load"
  QPushButton* S_Cal = nullptr;     // "Short" / "Short/Open"
  QPushButton* O_Cal = nullptr;     // "Open"
  QPushButton* Iso_Cal = nullptr;   // "Isolation"
  QPushButton* Thru_Cal = nullptr;  // "Through"
  QCheckBox* Check3 = nullptr;      // "Enhanced isolation"
  QPushButton* Command3 = nullptr;  // "Info"

  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* App_Cal = nullptr;  // "Apply Cal" / "Abort Cal"
  QPushButton* Cls_Cal = nullptr;  // "Close"

  // The per-port marks of the one-kit kinds that the automation interface
  // measures one port pair at a time (CalibrationRemote.h); the window's own
  // steps keep them in the prompt windows' captions. Cleared with the kind
  // marks after an Apply Cal.
  bool ShortP1Done = false, ShortP2Done = false, OpenP1Done = false, OpenP2Done = false;
  bool LoadP1Done = false, LoadP2Done = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape: the cancel button "Close"

 private:
  enum class Standard { Load, Short, Open, Isolation };
  // While a step runs the window stays up, so that its result is seen: Close,
  // Escape and the close box wait for the step's end.
  void StepStarted();
  void StepEnded();
  void BuildControls();
  void ConnectHandlers();
  void Form_Load();
  void StandardCaptions();
  void ClearDoneFlags();
  void KindClicked(QRadioButton* option);
  void Check1_Click();
  void Check2_Click();
  void Check3_Click();
  void UnitClicked(double freqUnit);
  void ResetAfterApplyCal();
  // The plan boxes from the plan in force in the unit in force: centre,
  // span and step in the centre/span format, else start, stop and step.
  void RewritePlanBoxes(bool afterApply = false);
  void StandardClick(Standard which);
  void ApplyFrequencyPlan();
  // The window and display resets of an accepted plan: step captions and
  // done flags, memory traces and their display, limit testing.
  // gridChanged: the points lie at other frequencies (or times) than
  // before, so what is held per point of the old plan goes too.
  void ResetForNewPlan(bool gridChanged);
  // The time-domain options window's two time boxes from the plan.
  void ShowTimeAxis();
  // The level boxes and panels 4 and 7 from the plan.
  void ShowLevelAndPoints();
  // Every box and panel the entry writes, from the plan in force.
  void ShowPlanInForce();
  bool NonInsertableKind() const;

  bool placed_ = false;
};

// What the window sets on the main window, installed by it; unset hooks do
// nothing.
struct CalibrationHostHooks {
  // Form1.SetCal ("Calibration") back colour: ButtonColour once this window closes.
  std::function<void(int oleColour)> SetMainCalButtonColour;
};
CalibrationHostHooks& CalibrationHost();

// The program's calibration window (TavrinLink: this apartment's), created
// on first use (a QApplication must exist) and kept until the program ends.
Calibration& CalibrationWindow();

// The main window's "Calibration" button (Form1.SetCal). With no sweep
// active the window is shown modally, placed over mainButton the first time;
// during a sweep SweepRunning is cleared and CalStepState set, and the sweep
// loop shows the window when it ends (ShowCalibrationWindow). The button
// colours and the trigger options stay with the main window. Returns true
// when the window was shown now.
bool ShowCalibrationFromMain(QWidget* mainButton);
// Shows the window modally (placed over mainButton the first time, when
// given); returns when it is hidden.
void ShowCalibrationWindow(QWidget* mainButton = nullptr);
