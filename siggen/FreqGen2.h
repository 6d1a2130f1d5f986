#pragma once
// "Signal generator utility" (FreqGen2): the analyser's source as a
// stand-alone generator. CW frequency, phase and level, set or stepped; FM
// and AM (modulation.h); and the frames of the frequency and level sweeps,
// the hops and the complex sweep, with their plan files (plans.h).
//
// Synthan's ShowUI shows it modally; Tavrin and TavrinLink carry it without
// showing it (TavrinLink's remote generator operations are its procedures).
// TavrinLink's build (KX_TAVRINLINK_BUILD): the exit button reads "Exit",
// the steps and Set level stop at 6.08 GHz, Set frequency at FreqMax, FM
// and AM at 6.08 GHz, and FM and AM untick only the complex sweep's "Get
// plan from file".
//
// Every handler runs to completion on the user-interface thread: it reads
// its boxes, corrects what is out of range (with a message where one is
// due), writes the corrected values back, programs the instrument and shows
// the mode in the status bar. Option and check-box handlers run on a change
// made by code too (their toggled signal), and not when the value stays, so
// selecting an Off option that is already selected runs nothing.
//
// The close box runs the exit steps and only hides the window, so its
// entries last until the program ends.
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "siggen/modulation.h"
#include "siggen/plans.h"

class FreqGen2 : public QDialog {
 public:
  explicit FreqGen2(QWidget* parent = nullptr);

  // Form-level state.
  bool ReloadSweepOnExit = false;  // a mode loaded a table into the table memory
  bool ModulationOn = false;       // FM or AM runs
  // The point lists of the sweeps and hops and the three loaded plans.
  siggen::SigGenPlan SigPlan;

  // TriggerModeNew 0 and "YT", then "Free run" of both sweep frames.
  void SetFreeRunTrigger();

  // Frequency set
  QGroupBox* Frame1 = nullptr;      // "Frequency set"
  QLineEdit* Text1 = nullptr;       // frequency, MHz
  QLineEdit* Text2 = nullptr;       // frequency step, MHz
  QPushButton* Command1 = nullptr;  // "Set frequency"
  QPushButton* Command2 = nullptr;  // "Up"
  QPushButton* Command3 = nullptr;  // "Down"
  // Phase set
  QGroupBox* Frame2 = nullptr;
  QLineEdit* Text3 = nullptr;       // phase, degrees
  QLineEdit* Text4 = nullptr;       // phase step
  QPushButton* Command4 = nullptr;  // "Set phase"
  QPushButton* Command5 = nullptr;  // "Up"
  QPushButton* Command6 = nullptr;  // "Down"
  // Amplitude set
  QGroupBox* Frame3 = nullptr;
  QLineEdit* Text5 = nullptr;       // output level, dBm
  QLineEdit* Text6 = nullptr;       // amplitude step
  QPushButton* Command7 = nullptr;  // "Set level"
  QPushButton* Command8 = nullptr;  // "Up"
  QPushButton* Command9 = nullptr;  // "Down"
  // FM Modulation
  QGroupBox* Frame4 = nullptr;
  QRadioButton* Option1 = nullptr;  // "Off"
  QRadioButton* Option2 = nullptr;  // "400Hz"
  QRadioButton* Option3 = nullptr;  // "1kHz"
  QLineEdit* Text7 = nullptr;       // deviation, kHz
  // AM Modulation
  QGroupBox* Frame10 = nullptr;
  QRadioButton* Option10 = nullptr;  // "Off"
  QRadioButton* Option11 = nullptr;  // "400Hz"
  QRadioButton* Option12 = nullptr;  // "1kHz"
  QLineEdit* Text24 = nullptr;       // depth, %
  // Frequency sweep
  QGroupBox* Frame5 = nullptr;
  QLineEdit* Text8 = nullptr;        // start, MHz
  QLineEdit* Text9 = nullptr;        // stop
  QLineEdit* Text10 = nullptr;       // step
  QLineEdit* Text11 = nullptr;       // dwell, us
  QPushButton* Command11 = nullptr;  // "Start"
  QPushButton* Command12 = nullptr;  // "Stop"
  QCheckBox* Check1 = nullptr;       // "Get plan from file"
  QRadioButton* Option4 = nullptr;   // "Free run"
  QRadioButton* Option5 = nullptr;   // "Ext +edge"
  QRadioButton* Option6 = nullptr;   // "Ext -edge"
  // Level sweep
  QGroupBox* Frame6 = nullptr;
  QLineEdit* Text20 = nullptr;       // start level, dBm
  QLineEdit* Text21 = nullptr;       // stop level
  QLineEdit* Text22 = nullptr;       // step
  QLineEdit* Text23 = nullptr;       // dwell, us
  QPushButton* Command19 = nullptr;  // "Start"
  QPushButton* Command20 = nullptr;  // "Stop"
  QCheckBox* Check2 = nullptr;       // "Get plan from file"
  QRadioButton* Option7 = nullptr;   // "Free run"
  QRadioButton* Option8 = nullptr;   // "Ext +edge"
  QRadioButton* Option9 = nullptr;   // "Ext -edge"
  // Frequency hop
  QGroupBox* Frame7 = nullptr;
  QLineEdit* Text12 = nullptr;       // first frequency, MHz
  QLineEdit* Text13 = nullptr;       // second frequency
  QLineEdit* Text14 = nullptr;       // dwell, us
  QPushButton* Command13 = nullptr;  // "Start"
  QPushButton* Command14 = nullptr;  // "Stop"
  // Phase hop
  QGroupBox* Frame8 = nullptr;
  QLineEdit* Text15 = nullptr;       // phase step
  QLineEdit* Text16 = nullptr;       // dwell, us
  QPushButton* Command15 = nullptr;  // "Start"
  QPushButton* Command16 = nullptr;  // "Stop"
  // Level hop
  QGroupBox* Frame9 = nullptr;
  QLineEdit* Text17 = nullptr;       // first level, dBm
  QLineEdit* Text18 = nullptr;       // second level
  QLineEdit* Text19 = nullptr;       // dwell, us
  QPushButton* Command17 = nullptr;  // "Start"
  QPushButton* Command18 = nullptr;  // "Stop"
  // Complex sweep
  QGroupBox* Frame11 = nullptr;
  QPushButton* Command21 = nullptr;  // "Start"
  QPushButton* Command22 = nullptr;  // "Stop"
  QCheckBox* Check3 = nullptr;       // "Get plan from file"
  // The window
  QPushButton* Command10 = nullptr;  // "Close window" ("Exit" in TavrinLink)
  QStatusBar* StatusBar1 = nullptr;
  QLabel* Panel1 = nullptr;  // running mode
  QLabel* Panel2 = nullptr;  // trigger mode
  // Synthan's build only (null in the others): the RF switch, the external
  // modulation options, the step-mode boxes and the identity and lock panels.
  QGroupBox* Frame12 = nullptr;      // "Swtich RF Off"
  QPushButton* Command23 = nullptr;  // "ON" / "OFF"
  QRadioButton* Option13 = nullptr;  // external FM ("Ext")
  QRadioButton* Option14 = nullptr;  // external AM ("Ext")
  QCheckBox* Check4 = nullptr;       // "Step mode" of the frequency sweep
  QCheckBox* Check5 = nullptr;       // ... of the level sweep
  QCheckBox* Check6 = nullptr;       // ... of the complex sweep
  QLabel* Panel3 = nullptr;          // "SN: "
  QLabel* Panel4 = nullptr;          // "SW: V"
  QLabel* Panel5 = nullptr;          // "HW ID: "
  QLabel* Panel6 = nullptr;          // "UI SW: "
  QLabel* Panel7 = nullptr;          // lock status

  // CW output
  void Command1_Click();   // Set frequency
  void Command2_Click();   // frequency Up
  void Command3_Click();   // frequency Down
  void Command4_Click();   // Set phase
  void Command5_Click();   // phase Up
  void Command6_Click();   // phase Down
  void Command7_Click();   // Set level
  void Command8_Click();   // level Up
  void Command9_Click();   // level Down
  void Command10_Click();  // Close window: the exit steps, then hide
  // Modulation (run when the option becomes selected)
  void Option1_Click();   // FM Off
  void Option2_Click();   // FM 400 Hz
  void Option3_Click();   // FM 1 kHz
  void Option10_Click();  // AM Off
  void Option11_Click();  // AM 400 Hz
  void Option12_Click();  // AM 1 kHz

  // Sweeps, hops and the complex sweep.
  void Command11_Click();  // frequency sweep Start
  void Command12_Click();  // frequency sweep Stop
  void Command13_Click();  // frequency hop Start
  void Command14_Click();  // frequency hop Stop
  void Command15_Click();  // phase hop Start
  void Command16_Click();  // phase hop Stop
  void Command17_Click();  // level hop Start
  void Command18_Click();  // level hop Stop
  void Command19_Click();  // level sweep Start
  void Command20_Click();  // level sweep Stop
  void Command21_Click();  // complex sweep Start
  void Command22_Click();  // complex sweep Stop
  void Check1_Click();     // frequency plan from file (ticked or cleared)
  void Check2_Click();     // level plan from file
  void Check3_Click();     // complex plan from file
  void Command23_Click();  // Synthan: RF off
  void Option13_Click();   // Synthan: external FM
  void Option14_Click();   // Synthan: external AM
  void Option4_Click();    // frequency sweep trigger: free run (writes panel 2)
  void Option5_Click();    // ... external rising edge
  void Option6_Click();    // ... external falling edge
  void Option7_Click();    // level sweep trigger: free run
  void Option8_Click();    // ... external rising edge
  void Option9_Click();    // ... external falling edge

  // The plan readers: the open dialog (for the complex plan only when the
  // name is empty), then the file; true for a valid plan. A failed read
  // has shown its message, a plan of another kind none.
  bool ReadFreqPlan();
  bool ReadPowerPlan();
  bool ReadComplexPlan(const std::string& name);
  // The band-change list of FreqList, "Too many band changes." on overflow.
  void GenerateSweepPlan();
  // The CW output of Text1 and Text5 back after a Stop (-15..+17 dBm).
  void RestoreCwOutput();
  void ResetPlanState();     // the plan state at load: flags and count cleared

  // The remote operations (remoteops.cpp): the hops, sweeps and plan reads
  // run from program code with plain arguments, on the build's generator
  // (siggen/remoteops.h). The switch "ON" starts a mode, anything else stops
  // it; the result is a status text, or for the readers true for a valid plan.
  std::string GoSigGenFHop(double f1MHz, double f2MHz, float level, int32_t dwell,
                           const std::string& onOff);
  std::string GoSigGenPhHop(int32_t phase1, int32_t phase2, int32_t dwell,
                            const std::string& onOff);
  std::string GoSigGenLevelHop(double fMHz, float level1, float level2, int32_t dwell,
                               const std::string& onOff);
  bool ReadFreqPlan2(const std::string& fileName);
  bool ReadPowerPlan2(const std::string& fileName);
  std::string GoSigGenFreqSweep(const std::string& onOff);
  std::string GoSigGenLevSweep(const std::string& onOff);
  std::string GoSigGenCplxSweep(const std::string& onOff);

 protected:
  void closeEvent(QCloseEvent* event) override;  // the close box: as Close
  void reject() override;                        // Escape: as Close

 private:
  enum class Entry { SetFrequency, SetLevel, FrequencyUp, FrequencyDown, LevelUp, LevelDown };
  void BuildControls();
  void Form_Load();
  // The boxes read and corrected for the handler, written back.
  double FrequencyEntry(Entry entry);
  float LevelEntry(Entry entry, double f);
  // One point at word 130064 and "YI"; false when the instrument did not
  // answer (shown as "No Response").
  bool CwOutput(double f, float level);
  void SetCw(Entry entry);   // Set frequency, Set level
  void StepCw(Entry entry);  // the four step buttons
  void SendPhase(double phaseDegrees);
  void StepPhase(int direction);
  void FmOn(const siggen::ModulationRate& rate, const char* status);
  void AmOn(const siggen::ModulationRate& rate, const char* status);
  void ModulationOff(bool am);
  void Exit();
  void ClearStopBold(std::initializer_list<QPushButton*> buttons);
  bool ReadPlanFile(siggen::PlanKind kind, const std::string& name);
  // A Start's level box: rounded to 0.1 dB, limited and shown ("#0.0").
  float StartLevel(QLineEdit* box, double f, bool linkLimits);
  void ForceFreeRun();
  void TriggerChoice(int mode, QRadioButton* other, QPushButton* stop, const char* text);
  void ShowStatus(const char* text);
  // Synthan's hooks where they are set, else the analyser's own commands.
  void AfterOutput(bool lock, const std::string& previous, double f);
  void SendToSource(const std::string& command);
  void SendTrigger(int16_t mode);
  // Synthan's build: the hops, the complex sweep's Start, the Stops' and
  // the exit's commands on the build's generator (remoteops.cpp), with its
  // limits, loader, level words and the step-mode letter of Check6.
  void GeneratorFreqHop();
  void GeneratorPhaseHop();
  void GeneratorLevelHop();
  void GeneratorComplexSweep();
  bool GeneratorSend(const std::string& command);
  void GeneratorProbe();  // "Q" and its reply byte, not examined

  // SetFreeRunTrigger is selecting the free-run options: their clicks
  // only show the trigger, it has been sent.
  bool selectingFreeRun_ = false;
};

// The one window (in TavrinLink's build, one per calling thread; in
// Synthan's, one per apartment), created hidden on first use (a QApplication
// must exist).
FreqGen2& FreqGen2Window();
// The window when it has been loaded, else null (nothing is created).
FreqGen2* FreqGen2IfLoaded();
// Deletes the window, so that the next use loads it afresh (tests).
void DiscardFreqGen2Window();

// What Synthan's build of the window does with the VexaSource generator in
// place of the analyser; Synthan's engine installs it (synthan/genwindow.h).
// Unset members leave the window's own behaviour.
struct FreqGen2Hooks {
  std::function<void(FreqGen2&)> Load;  // the rest of the load handler
  // One CW point output; false when the output did not happen.
  std::function<bool(FreqGen2&, double f, float level)> CwOutput;
  std::function<void(const std::string& command)> Send;  // one command to the generator
  std::function<void(int16_t mode)> SendTrigger;          // TriggerModeNew and "YT"
  // After an output handler: lock = the handler reads the lock status and
  // switches the RF button on (set frequency and the level buttons);
  // previous = status panel 1 before the handler.
  std::function<void(FreqGen2&, bool lock, const std::string& previous, double f)> AfterOutput;
  std::function<void(FreqGen2&)> Command23_Click, Option13_Click, Option14_Click;
  // The 400 Hz and 1 kHz FM (am false) and AM options.
  std::function<void(FreqGen2&, bool am, bool at400Hz)> Modulation;
  std::function<void(FreqGen2&)> Command11_Click;  // the frequency sweep's Start
  // The level sweep's Start: point j of its table, then the table run.
  std::function<bool(double f, float level, int32_t j)> LevelPoint;
  std::function<void(FreqGen2&, int32_t count, int32_t dwell)> LevelSweepRun;
};
FreqGen2Hooks& FreqGen2Host();
