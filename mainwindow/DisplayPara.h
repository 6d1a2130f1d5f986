#pragma once
// "Display Set Up" (DisplayPara): one graph ("channel") at a time, its
// parameter, format, vertical axis and marker readout, plus the layout, the
// active channel and the grid values of all graphs. The state-file refresh
// selects the active channel and fills the controls from each graph's record
// through the hooks the window installs while it exists.
//
// Created once, hidden, on first use, and kept until the program ends.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <functional>
#include <string>

class QCloseEvent;
class QShowEvent;

class DisplayPara : public QDialog {
 public:
  explicit DisplayPara(QWidget* parent = nullptr);
  ~DisplayPara() override;

  // The controls from GraphSetup(channel 1..4): units, parameter, format,
  // reference value and position, scale, layout; Check2 enabled by the
  // readout rule only. Another channel number changes nothing.
  void ShowChannelDisplaySettings(int channel);
  // The same, and Check2 ticked as ConvertMarkerReadout(channel) says. The
  // channel options, ActChSel and Check1 stay as they are; no notice shows.
  void RestoreDisplay(int channel);

  // After a change to a graph made elsewhere (the on-graph scale editor): the
  // controls show the selected graph again when its record changed, so that
  // Apply does not write the old values back; otherwise they stay as edited.
  void ShowChangedGraph();

  // Handlers, also run when code changes the control.
  void ApplyDisplay_Click();
  void SelectAutoscale_Click();
  void CloseDisplayPara_Click();

  // Run when Close or the close box hides the dialog: the main window's
  // "Display" button goes back to ButtonColour and Timer1 runs again.
  std::function<void()> OnHide;

  // "Select "
  QGroupBox* SelectCH = nullptr;
  std::array<QRadioButton*, 4> CHSelect{};  // CH1Select .. CH4Select

  // "Parameter / Graph Type"
  QGroupBox* SetGraph = nullptr;
  QComboBox* ListParameters = nullptr;  // "S11", "S21", "S12", "S22"
  QComboBox* ListGraphType = nullptr;   // formats; "Smith (S11, S22)" stored as "Smith"

  // "Vertical Axis"
  QGroupBox* SetScale = nullptr;
  QComboBox* ListUnits = nullptr;   // "ps", "ns", "us", "U", "mU", "dB", "deg"
  QComboBox* ListRefPos = nullptr;  // "1" (top) .. "10"
  QLineEdit* SensInput = nullptr;   // scale per division
  QLineEdit* REFinput = nullptr;    // reference value

  // "Display Channels": "ALL", "CH1", "CH1, CH2", "CH3, CH4"
  QGroupBox* DisplayChannels = nullptr;
  QRadioButton *Option1 = nullptr, *Option2 = nullptr, *Option3 = nullptr, *Option4 = nullptr;

  QComboBox* ActChSel = nullptr;            // active channel "1".."4", index = DisplayOption - 1
  QCheckBox* Check2 = nullptr;              // "Convert marker readout"
  QCheckBox* Check1 = nullptr;              // "Display values on graph"
  QPushButton* SelectAutoscale = nullptr;   // "Autoscale"
  QPushButton* ApplyDisplay = nullptr;      // "Apply"
  QPushButton* CloseDisplayPara = nullptr;  // "Close"

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The channel whose CHnSelect option is selected, 1..4.
  int SelectedChannel() const;
  // Steps 1 to 7 of the fill; the readout rule on Check2.
  void Fill(int channel);
  void ListGraphType_Click();
  void Check2_Click(bool ticked);
  void BuildControls();
  void InstallHooks();
  void RemoveHooks();
  void ApplyReadoutRule();
  void Check1_Click();

  // What a graph's record held when the controls were filled from it: a
  // record that differs when the dialog is shown again was changed by
  // someone else (the on-graph editor, a caption drag, a file), and the
  // controls show it again rather than write the old values back at Apply.
  struct Filled {
    std::string units, parameter, format, layout;
    double refValue = 0, scale = 0;
    int refPosition = 0;
    bool operator==(const Filled&) const = default;
  };
  static Filled Of(int channel);

  bool loaded_ = false;    // the load has finished: a format pick preselects units
  int shownChannel_ = 1;   // the graph whose record the controls were last filled from
  Filled filled_;          // that record as the fill found it
  bool userEdit_ = false;  // false while the controls are filled from a record
};

// The program's display dialog, created hidden on first use (a QApplication
// must exist).
DisplayPara& DisplayParaWindow();

// The main window's procedure of that name: loads the dialog if needed.
void ShowChannelDisplaySettings(int channel);
