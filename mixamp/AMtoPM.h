#pragma once
// AMtoPM ("AM to PM Utility"): how many degrees the phase of an amplifier's
// output moves per dB of its output power, at one plan point. A through
// calibration at the point stores the reference phase at each port-1 level
// from 0 to -20 dBm; a measurement reads the DUT at the same levels, takes
// the phase change over 2 dB steps less the through's, per dB of output
// power change, and reads a fit of it at an input power the user chose.
#include <QDialog>
#include <array>
#include <cstdint>

#include "mixamp/ampreading.h"
#include "rfmath/regression.h"

class QGroupBox;
class QShowEvent;
class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class ResultChart;
}

class AMtoPM : public QDialog {
 public:
  explicit AMtoPM(QWidget* parent = nullptr);

  void Form_Load();
  void Command5_Click();  // Calibrate
  void Command1_Click();  // Start
  void Command2_Click();  // Save
  void Command3_Click();  // Print
  void Command4_Click();  // Close: hides the window

  // One level run at plan point n (from 1): RefPhase when calibrating, else
  // DutPhase, and LevelS21 and LevelPout. False when a probe failed.
  bool RunAMPMSweep(int16_t n, bool calibration);
  // The input power at the DUT of level index i.
  double Pin(int i) const { return LevelPout[i] - LevelS21[i] - AttIn; }

#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  // TavrinLink's remote entry points (AmpRemote.cpp): the through
  // calibration at the plan point nearest Ftest (MHz), and the measurement
  // there with the conversion read at Ptest (dBm at the amplifier input).
  std::string RemAMPMCal(float Loss1, float Loss2, double Ftest);
  std::string RemAMPMMeas(float Ptest);
#endif

  QGroupBox* Frame1 = nullptr;
  QLineEdit* Text7 = nullptr;  // title
  QLineEdit* Text1 = nullptr;  // test frequency, MHz
  QLineEdit* Text2 = nullptr;  // input attenuation
  QLineEdit* Text3 = nullptr;  // output attenuation
  QLineEdit* Text6 = nullptr;  // readout input power, dBm
  QGroupBox* Frame2 = nullptr;
  QPushButton* Command5 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command4 = nullptr;
  QLineEdit* Text4 = nullptr;  // readout result, deg/dB
  platform::ResultChart* NTGraph1 = nullptr;

  double AttIn = 0, AttOut = 0;  // dB
  int32_t TestPoint = 0;
  bool CalDone = false;
  int32_t CalPoint = -1;
  // By level index i = minus the level, 0..20.
  std::array<double, amp::kAmPmLevels> LevelS21{}, LevelPout{}, RefPhase{}, DutPhase{},
      AmpmSlope{};
  double AmpmResult = 100;
  bool ResultDoubtful = false;
  RegressionObject AmpmFit;
  amp::LevelTable LevelTable{};

 protected:
  // Under a plan other than the one Text1 was set from, Text1 takes the new
  // plan's middle point.
  void showEvent(QShowEvent* e) override;

 private:
  amp::PlanMiddle planMiddle_;
  void ReadAttenuations();
  bool SnapTestFrequency(const char* title);

  amp::ThruCalRecord thru_;
  bool busy_ = false;
};
AMtoPM& AMtoPMWindow();
