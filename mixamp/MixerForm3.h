#pragma once
// MixerForm3, "Mixer measurements 3 (output compression)": at fixed RF, IF
// and LO the port-1 level steps by 0.5 dB and the port-2 receiver reads the
// IF; the conversion gain's fall against the first step gives the input
// levels of 0.1 dB and 1 dB compression, found on a cubic spline. The input
// levels are the analyser's own readings of its port-1 output, corrected by
// a power-meter reading at one step. Exit hides the window, so plan,
// calibrations and results stay. Page 3 of the mixer calibration file
// holds the plan and the calibrations.
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "mixamp/mixerplan.h"

namespace rt {
class TextReader;
}
class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class SelectInstrument;

namespace platform {
class ResultChart;
}

inline constexpr double kMixCmpNotFound = 1000;  // a compression point not found

struct MixerForm3Data {
  int16_t MixCmpStepCount = 0;
  MixArray MixCmpLevels{};  // dBm, step n at [n - 1]
  std::array<MixPlanPoint, kMixMaxPoints> MixCmpPlan{};
  float MixCmpLOLevel = 0;  // dBm
  int16_t MixCmpPlanSet = 0, MixCmpPowerCalDone = 0, MixCmpThruDone = 0;  // -1 true
  double MixCmpMeterVolts = 0;   // V RMS, the power meter's reading
  int16_t MixCmpMeterStep = 0;   // the step the meter read at
  double MixCmpMeterCorrection = 0;  // dB, added to every analyser level reading
  MixArray MixCmpIFVolts{};      // |b2| at the IF, per step
  double MixCmpRefRatio = 0;     // IF volts over RF volts at step 1
  MixArray MixCmpCompression{};  // dB against step 1
  double MixCmpP01 = 0, MixCmpP1 = 0;  // dBm input levels; kMixCmpNotFound = not found
};

class MixerForm3 : public QDialog, public MixerForm3Data {
 public:
  // instruments: the program's SelectInstrumentWindow() unless given.
  explicit MixerForm3(QWidget* parent = nullptr, SelectInstrument* instruments = nullptr);
  ~MixerForm3() override;

  void Form_Load();
  void Populate_MixMeas3_Form();

  void Command1_Click();  // plan Apply
  void Command2_Click();  // power calibration
  void Check2_Click();    // "Skip this step"
  void Command5_Click();  // through calibration
  void Command3_Click();  // Measure
  void Command4_Click();  // Exit
  void SaveMixMeas_Click();
  void Print_Click();
  void LoadCal_Click();
  void SaveCal_Click();
  void InstSelect_Click();
  void Cable_loss_Click();

  // The input level of step d (from 1): the analyser's reading plus the
  // meter correction, dBm.
  double InputLevel(int d) const;
  // Page 3 of the mixer calibration file, as bytes; and reading one back:
  // the state changes only when the whole page was read (raises rt::Error
  // otherwise). Neither checks the calibration or the demo mode.
  std::string CalFilePage() const;
  void ReadCalFilePage(rt::TextReader& r);
  // The text "Save measurements" writes.
  std::string MeasurementReport() const;

  QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr,
            *Text5 = nullptr, *Text6 = nullptr, *Text7 = nullptr, *Text8 = nullptr;
  QCheckBox *Check1 = nullptr, *Check2 = nullptr;
  QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr,
              *Command5 = nullptr;
  platform::ResultChart* NTGraph1 = nullptr;
  QAction *LoadCal = nullptr, *SaveCal = nullptr, *SaveMixMeas = nullptr, *Print = nullptr,
          *InstSelect = nullptr, *Cable_loss = nullptr;

 private:
  bool CalibrationGuards();
  void PaintButton(QPushButton* b, bool active);
  SelectInstrument& Inst();

  SelectInstrument* instruments_;
  bool busy_ = false;
};

MixerForm3& MixerForm3Window();
