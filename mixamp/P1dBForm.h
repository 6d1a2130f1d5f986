#pragma once
// P1dBForm ("P1dB Utility"): the 1 dB gain compression point of an amplifier
// at one test frequency or over the sweep plan. A through calibration first
// stores, per plan point and port-1 level, the response-corrected ratio of a
// through; a measurement then reads the DUT at every level, takes its gain
// against that reference, finds the level whose gain is nearest 1 dB below
// the gain at -20 dBm, and fits the receiver magnitude over the gain around
// it to read the output power there.
//
// Also here, shared with AMtoPM: printing an amplifier window and the result
// file's dialog and first lines.
#include <QDialog>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "mixamp/ampreading.h"
#include "platform/textfile.h"
#include "rfmath/regression.h"
#include "state/sweepplan.h"

class QCheckBox;
class QGroupBox;
class QShowEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
namespace platform {
class ResultChart;
}

class P1dBForm : public QDialog {
 public:
  explicit P1dBForm(QWidget* parent = nullptr);

  void Form_Load();
  void Check1_Click();
  void Check2_Click();
  void Check3_Click();
  void Command5_Click();  // Calibrate
  void Command1_Click();  // Start
  void Command4_Click();  // Save
  void Command3_Click();  // Print
  void Command2_Click();  // Close: hides the window

  // The through reference of plan point n (from 1) at every level; false
  // when a probe failed.
  bool RunP1dBCal(int16_t n, double attIn, double attOut, float inCableLoss);
  // The DUT at point n: the small-signal gain and P1dB by reference. False,
  // leaving both, when a probe failed. P1dB stays as it was when the fit has
  // no solution or the level table is unusable.
  bool RunP1dBTest(int16_t n, double attIn, double attOut, float inCableLoss, float& gain,
                   double& p1db);

#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  // TavrinLink's remote entry points (AmpRemote.cpp): the through
  // calibration at the plan point nearest Ftest (MHz), or over the plan when
  // Ftest <= 0, and the measurement at the calibrated point or over the
  // plan. Ftest below freqMinHz / 10^6 is refused. Status or result texts.
  std::string RemP1dBCal(float Loss1, float Loss2, double Ftest, double freqMinHz);
  std::string RemP1dBMeas();
  bool SingleFrequency = false;  // the last remote calibration was at one point
  int16_t RemFlagWord = 0;       // passed to the runs in the input cable loss's place
#endif

  // Controls.
  QGroupBox* Frame2 = nullptr;
  QLineEdit* Text7 = nullptr;  // title
  QLineEdit* Text1 = nullptr;  // test frequency, MHz
  QCheckBox* Check1 = nullptr; // "Use sweep plan"
  QLineEdit* Text2 = nullptr;  // input attenuation
  QCheckBox* Check2 = nullptr;
  QLineEdit* Text3 = nullptr;  // output attenuation
  QCheckBox* Check3 = nullptr;
  QLineEdit* Text5 = nullptr;  // input cable loss
  QGroupBox* Frame1 = nullptr;
  QPushButton* Command5 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command4 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command2 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLineEdit* Text4 = nullptr;  // P1dB
  QLineEdit* Text6 = nullptr;  // gain
  platform::ResultChart* NTGraph1 = nullptr;

  // Window state.
  double AttIn = 0, AttOut = 0;  // dB
  float InCableLoss = 0;         // dB
  std::array<float, kMaxPoints> AttInTable{}, AttOutTable{};
  bool AttFileNoteShown = false;
  int32_t TestPoint = 0;
  bool CalDone = false;
  int32_t CalPoint = 0;
  // Per plan point and level index: the through's corrected ratio.
  struct ThruReference {
    std::array<std::array<float, amp::kMaxLevels>, kMaxPoints> Re{}, Im{};
  };
  std::unique_ptr<ThruReference> RefThru = std::make_unique<ThruReference>();
  std::array<double, amp::kMaxLevels> LevelGain{}, LevelPout{};
  float GainResult = -99;
  double P1dBResult = 100;
  bool ResultDoubtful = false;
  std::array<double, kMaxPoints> PointGain{}, PointP1dB{};
  RegressionObject P1dBFit;
  amp::LevelTable LevelTable{};

 protected:
  // Under a plan other than the one Text1 was set from, Text1 takes the new
  // plan's middle point.
  void showEvent(QShowEvent* e) override;

 private:
  amp::PlanMiddle planMiddle_;
  void ReadAttenuationFile(bool input);
  void ReadAttenuations();
  void DrawLevelChart(double attIn, float inCableLoss);
  void DrawPlanChart();
  double PointAttIn(int32_t i) const;
  double PointAttOut(int32_t i) const;

  amp::ThruCalRecord thru_;
  std::array<bool, kMaxPoints> pointFound_{};  // a plan run's point gave a P1dB
  bool busy_ = false;                          // a run is in progress
};
P1dBForm& P1dBFormWindow();

namespace amp {

// The Print buttons: the printer dialog, then the window's picture at 80 %
// of the page.
void PrintAmplifierWindow(QWidget& window);
// The Save buttons: the save dialog on the data folder; nothing on cancel or
// in demo mode (having said so).
std::optional<std::filesystem::path> ChooseResultFile();
// The title line, the date and time, and a line of one carriage return.
void WriteResultHead(rt::TextWriter& w, const std::string& title);
// Writes the file; a failure shows its reason titled `errorTitle`.
void CommitResultFile(const rt::TextWriter& w, const std::filesystem::path& path,
                      const char* errorTitle);

// The pointer and Timer1 as a run found them: the scope pauses Timer1 and
// on every way out restores the pointer and resumes Timer1.
class RunScope {
 public:
  RunScope();
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  void Hourglass();

 private:
  int pointer_;
};

}  // namespace amp
