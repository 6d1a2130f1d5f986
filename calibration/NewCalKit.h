#pragma once
// The cal kit editor ("Cal Kit Editor"): builds kit files from typed model
// values, measured data files for the standards, or a modelled ideal
// through. It edits its own working copy and never changes the two kits in
// use; a kit it writes reaches a port only when the user loads the file in
// the selection window.
//
// Created once and only hidden afterwards, so the working copy, the held
// flags and the boxes persist between openings.
//
// TavrinLink's editor has no "Short/Open data available" box (Check4 stays
// null there), so the kits it writes never carry the short/open tables; its
// chart runs to 8 GHz, and its calculate and close buttons read "Show
// response" and "Exit".
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QValueAxis>
#include <QWidget>
#include <memory>

#include "calibration/kitfile.h"

class NewCalKit : public QWidget {
 public:
  explicit NewCalKit(QWidget* parent = nullptr);
  ~NewCalKit() override;

  // Command4 "New Kit".
  void NewKit();
  // Command1 "Load Existing Kit": a kit file into the working copy.
  void LoadExistingKit();
  // Command2 "Save Kit": gathers the chosen data and writes a kit file.
  void SaveNewKit();
  // Command5 "Calculate": plots the ideal through's loss.
  void CalculateThruLoss();

  // Each returns 0 when done and 1 when failed or cancelled.
  int ReadLoadData();
  int ReadShortData();
  int ReadOpenData();
  int ReadThruData();
  int MakeThruModel();

  // The working copy. Its losses are not used: a save takes them from the
  // loss boxes.
  KitFile& WorkingKit() { return *working_; }
  // The matching tables were filled by loading a kit file and are saved
  // without asking for a data file.
  bool LoadDataHeld = false;
  bool ThruDataHeld = false;
  bool ShortOpenDataHeld = false;

  QLabel* Label3 = nullptr;  // "Kit Values"
  QLabel* Label1 = nullptr;
  QLineEdit* Text1 = nullptr;  // kit name
  QGroupBox* Frame2 = nullptr;
  QRadioButton* Option1 = nullptr;  // "Female"
  QRadioButton* Option2 = nullptr;  // "Male"
  QLabel* Label2 = nullptr;
  QLineEdit* Text2 = nullptr;  // open offset, mm
  QLabel* Label12 = nullptr;
  QLineEdit* Text11 = nullptr;  // short offset, mm
  QLabel* Label14 = nullptr;
  QLineEdit* Text12 = nullptr;  // open offset loss, Gohm/s
  QLineEdit* Text13 = nullptr;  // short offset loss, Gohm/s
  QGroupBox* Frame3 = nullptr;
  QLabel *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
  QLineEdit *Text4 = nullptr, *Text5 = nullptr, *Text6 = nullptr, *Text7 = nullptr;  // C0..C3
  QLabel* Label13 = nullptr;
  QLineEdit* Text3 = nullptr;   // short inductance, pH
  QCheckBox* Check1 = nullptr;  // "Load data available"
  QCheckBox* Check2 = nullptr;  // "Thru data available"
  QCheckBox* Check4 = nullptr;  // "Short/Open data available"; null in TavrinLink
  QCheckBox* Check3 = nullptr;  // "Use ideal Thru model"
  QGroupBox* Frame4 = nullptr;
  QLabel* Label9 = nullptr;
  QLineEdit* Text8 = nullptr;  // electrical length, mm
  QLabel* Label10 = nullptr;
  QLineEdit* Text9 = nullptr;  // thru loss, Gohm/s
  QLabel* Label11 = nullptr;
  QLineEdit* Text10 = nullptr;      // loss value frequency, GHz
  QPushButton* Command5 = nullptr;  // "Calculate"
  QChartView* NTGraph1 = nullptr;   // the thru-loss chart
  QLineSeries* ThruLoss = nullptr;  // its plot element
  QPushButton* Command4 = nullptr;  // "New Kit"
  QPushButton* Command1 = nullptr;  // "Load Existing Kit"
  QPushButton* Command2 = nullptr;  // "Save Kit"
  QPushButton* Command3 = nullptr;  // "Close"

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void FormLoad();
  void PrepareChart();
  void ShowWorkingKit();
  // "Short/Open data available" is ticked (never in TavrinLink, which has no box).
  bool ShortOpenTicked() const { return Check4 && Check4->isChecked(); }
  int ReadStandardFile(KitStandardTable& target, const char* errorTitle);

  std::unique_ptr<KitFile> working_;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
};
