#pragma once
// MixerForm2, "Mixer measurements 2 (port to port isolation)": RF-to-IF
// isolation over an RF sweep, LO-to-IF and LO-to-RF isolation over an LO
// sweep, each a voltage ratio against a through calibration with the test
// cables joined. Exit hides the window, so plan, calibrations and results
// stay for the next opening. Page 2 of the mixer calibration file holds the
// plan and the calibrations.
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "mixamp/mixerplan.h"
#include "rfmath/movingaver.h"

namespace rt {
class TextReader;
}
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SelectInstrument;
class MixerHelpWindow;

namespace platform {
class ResultChart;
}

// One point of either isolation sweep.
struct MixIsoPoint {
  double RFFreq = 0;  // Hz, analyser source
  double LOFreq = 0;  // Hz, external source
  double IFFreq = 0;  // Hz, the sweep's IF
  int16_t HiSide = 0;       // 1: LO above RF
  int16_t LowFreqFlag = 0;  // 1: the stepped frequency is at or below 900 kHz
  float LOLevel = 0;        // dBm
};

struct MixerForm2Data {
  std::array<MixIsoPoint, kMixMaxPoints> MixIsoRFPlan{}, MixIsoLOPlan{};  // point n at [n - 1]
  int16_t MixIsoPointCount = 0;
  double MixIsoRFStep = 0, MixIsoLOStep = 0;  // Hz
  int16_t MixIsoPlanSet = 0, MixIsoRFThruDone = 0, MixIsoLOThruDone = 0;  // -1 true
  MixComplexArray MixIsoRFThru;  // through at the RF-sweep points
  MixArray MixIsoLOThru{};       // |b2| of the LO through
  MixComplexArray MixIsoRFtoIF;
  MixArray MixIsoLOtoIF{}, MixIsoLOtoRF{};
  double MixIsoYMin = 0, MixIsoYMax = 0;  // dB
};

class MixerForm2 : public QDialog, public MixerForm2Data {
 public:
  // instruments: the program's SelectInstrumentWindow() unless given.
  explicit MixerForm2(QWidget* parent = nullptr, SelectInstrument* instruments = nullptr);
  ~MixerForm2() override;

  void Form_Load();
  void MixForm2_Init();
  void Populate_MixMeas2_Form();

  void Command3_Click();  // plan Apply
  void Command1_Click();  // RF to IF through
  void Command2_Click();  // LO to IF/RF through
  void Command4_Click();  // RF to IF and LO to IF
  void Command6_Click();  // LO to RF
  void Command7_Click();  // Exit
  void Help_Click();      // either Help button
  void Set_graph_scale_Click();
  void Save_meas_Click();
  void Print_Click();
  void Load_cal_plan_Click();
  void Save_cal_plan_Click();
  void Select_LO_pwrmeter_Click();

  // Page 2 of the mixer calibration file, as bytes; and reading one back:
  // the state changes only when the whole page was read (raises rt::Error
  // otherwise). Neither checks the calibration or the demo mode.
  std::string CalFilePage() const;
  void ReadCalFilePage(rt::TextReader& r);
  // The text "Save measurements" writes; raises rt::Error with no plan.
  std::string MeasurementReport() const;

  QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr,
            *Text5 = nullptr, *Text6 = nullptr, *Text7 = nullptr, *Text8 = nullptr,
            *Text9 = nullptr;
  QCheckBox *Check1 = nullptr, *Check2 = nullptr;
  QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr,
              *Command5 = nullptr, *Command6 = nullptr, *Command7 = nullptr, *Command8 = nullptr;
  // The set-up pictures: the two through calibrations', the two runs'.
  QLabel *Picture1 = nullptr, *Picture2 = nullptr, *Picture3 = nullptr, *Picture4 = nullptr;
  platform::ResultChart* NTGraph1 = nullptr;
  QAction *Load_cal_plan = nullptr, *Save_cal_plan = nullptr, *Save_meas = nullptr,
          *Set_graph_scale = nullptr, *Print = nullptr, *Select_LO_pwrmeter = nullptr;

 private:
  enum class Run { RFThru, LOThru, RFandLOtoIF, LOtoRF };
  void DoRun(Run run);
  void ThruChart(double startHz, double stopHz, double yMin, double yMax);
  // The RF reading of RF-sweep point i (from 1): b2/a1. The LO reading of
  // LO-sweep point i: |b2| at the LO frequency.
  void RFReading(int i, double& re, double& im);
  double LOReading(int i);
  void MeasurementChart();
  void PlotResults(int i);
  // The guards and the prompt of a run, whose set-up `picture` shows.
  bool MeasureGuards(const QLabel& picture);
  void PaintButton(QPushButton* b, bool active);
  SelectInstrument& Inst();

  SelectInstrument* instruments_;
  bool busy_ = false;
  MovingAver MixIsoAverager, MixIsoLOIFAverager;
};

MixerForm2& MixerForm2Window();
MixerHelpWindow& MixIso_Overview();
