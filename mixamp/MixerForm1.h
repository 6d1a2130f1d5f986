#pragma once
// MixerForm1, "Mixer measurements 1 (conversion loss and RF/IF port return
// loss)": the plan, the calibration of the two test cables (short, open,
// load on each, and a through), the test-level calibration, the
// conversion-loss run, its report, printing and chart scales. Exit hides the
// window, so plan, calibration and results stay for the next opening.
#include <QDialog>
#include <cstdint>
#include <string>

#include "mixamp/mixerplan.h"
#include "rfmath/cspline.h"
#include "rfmath/movingaver.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class SelectInstrument;
class MixerForm1;

namespace platform {
class ResultChart;
}

// "Set up graph scales": the y ranges of MixerForm1's two charts.
class GraphScales : public QDialog {
 public:
  explicit GraphScales(MixerForm1& owner, QWidget* parent = nullptr);
  void Command1_Click();  // Apply
  void Command2_Click();  // Exit
  QLineEdit* Text1 = nullptr;  // graph 1 Ymin
  QLineEdit* Text2 = nullptr;  // graph 1 Ymax
  QLineEdit* Text3 = nullptr;  // graph 2 Ymin
  QLineEdit* Text4 = nullptr;  // graph 2 Ymax
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;

 private:
  MixerForm1& owner_;
};

class MixerForm1 : public QDialog, public MixerForm1Data {
 public:
  // instruments: the program's SelectInstrumentWindow() unless given.
  explicit MixerForm1(QWidget* parent = nullptr, SelectInstrument* instruments = nullptr);
  ~MixerForm1() override;

  void Form_Load();

  // --- plan ---
  void MixerRF_IF_Sweep();
  void Command2_Click();  // plan Apply
  void Populate_MixMeas1_Form();

  // --- calibration steps and buttons ---
  void Command3_Click();  // Short / Open
  void Command5_Click();  // Load
  void Command6_Click();  // Through
  void Command7_Click();  // calibration Apply
  void Command11_Click();  // Calibrate power level
  void Command8_Click();   // Measure
  void Command1_Click();   // Exit
  void Command4_Click();   // Help (overview)
  void Command9_Click();   // Help (mismatch)
  void Command10_Click();  // Help (level calibration)
  void SelectInst_Click();
  void SetIF_Cable_value_Click();
  void Graph_scales_Click();
  void Mixer_save_meas_Click();
  void PrintMixGraphics_Click();
  void Mixer_load_cal_Click();
  void Mixer_save_cal_Click();
  void ReleaseLOSource(int16_t unused);

  // --- measurement procedures ---
  void ShortOpen_MixCal(int16_t P1Flag);
  void Load_MixCal(int16_t P1Flag);
  void Thru_MixCal();
  // One error-term set from the load, short and open readings at the
  // frequencies f[0..points-1], with the port-1 kit's actual standards.
  void MixOnePortTerms(const double* f, int points, bool loadTable, bool shortOpenTable,
                       const MixComplexArray& load, const MixComplexArray& shrt,
                       const MixComplexArray& open, MixErrTermSet& out);
  void Init_ErrTerms();
  static void Compute_Corr_SingleRefl(double mRe, double mIm, double e11Re, double e11Im,
                                      double e22Re, double e22Im, double e121Re, double e121Im,
                                      double& re, double& im);
  void Meas_Refl_Coeff(int port, int16_t FFlag, int Pt, double& REFR, double& REFI,
                       double& RX_REFR, double& RX_REFI);
  void Meas_IF_Refl_Coeff(int16_t FFlag, int Pt, double& REFR, double& REFI);
  void Init_Thru_data();
  void Get_Thru_Spara(double f, double& s11r, double& s11i, double& s21r, double& s21i,
                      double& s12r, double& s12i, double& s22r, double& s22i) const;
  void Mix_CLoss(int Pt, int16_t RefCorr, double& result);
  void UpdateGraphScales(double g1Min, double g1Max, double g2Min, double g2Max);

  // The report "Save Measurements" writes, as bytes.
  std::string MeasurementReport() const;

  // --- controls ---
  QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr,
            *Text5 = nullptr, *Text6 = nullptr, *Text7 = nullptr, *Text8 = nullptr,
            *Text10 = nullptr, *Text11 = nullptr, *Text12 = nullptr, *Text13 = nullptr,
            *Text14 = nullptr, *Text15 = nullptr;
  QCheckBox* Check1 = nullptr;  // High side
  QCheckBox* Check2 = nullptr;  // Ignore (reflection calibration)
  QRadioButton *Option1 = nullptr, *Option2 = nullptr, *Option3 = nullptr;
  QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr,
              *Command5 = nullptr, *Command6 = nullptr, *Command7 = nullptr, *Command8 = nullptr,
              *Command9 = nullptr, *Command10 = nullptr, *Command11 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  platform::ResultChart* NTGraph1 = nullptr;
  platform::ResultChart* NTGraph2 = nullptr;
  QAction *Mixer_load_cal = nullptr, *Mixer_save_cal = nullptr, *Mixer_save_meas = nullptr,
          *Graph_scales = nullptr, *PrintMixGraphics = nullptr, *SelectInst = nullptr,
          *SetIF_Cable_value = nullptr;
  GraphScales* GraphScalesDialog = nullptr;

  // A step or run is going (they let events run).
  bool Busy() const { return busy_; }

 private:
  enum class Step { ShortOpen, Load, Thru };
  void MeasureStandards(Step step, int16_t P1Flag);
  void PlanBoxChanged();
  void PaintButton(QPushButton* b, bool active);
  bool Ignoring() const;
  SelectInstrument& Inst();

  SelectInstrument* instruments_;
  bool busy_ = false;
  MovingAver avP1RF_, avP1IF_, avP2IF_;
  CSplineObject thru_[8];
};
